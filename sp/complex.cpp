// Complex vector records over two real vector records.
#include "sp/complex.h"

#include <cmath>
#include <cstdlib>

#include "sp/memory.h"

namespace quil {

// Wraps two part vectors in a new record without copying them, so the record takes them over and
// xdcfree or xfcfree later releases all three blocks. The length is read from re alone, so callers
// must pass parts of equal length.
template <class C>
static C *_record(decltype(C::real) re, decltype(C::imag) im)
{
    C *c = static_cast<C *>(safe_malloc(sizeof(C)));
    c->length = re->length;
    c->real = re;
    c->imag = im;
    return c;
}

DCOMPLEX xdcalloc(long n) { return _record<DCOMPLEX_STRUCT>(xdvalloc(n), xdvalloc(n)); }
FCOMPLEX xfcalloc(long n) { return _record<FCOMPLEX_STRUCT>(xfvalloc(n), xfvalloc(n)); }

DCOMPLEX xdczeros(long n)
{
    return _record<DCOMPLEX_STRUCT>(xdvinit(0, 0, static_cast<double>(n)), xdvinit(0, 0, static_cast<double>(n)));
}

FCOMPLEX xfczeros(long n)
{
    return _record<FCOMPLEX_STRUCT>(xfvinit(0, 0, static_cast<float>(n)), xfvinit(0, 0, static_cast<float>(n)));
}

void dccopy(DCOMPLEX c, DVECTOR re, DVECTOR im)
{
    // A null part leaves that half of c as it was, rather than clearing it.
    if (re != nullptr)
        dvcopy(c->real, re);
    if (im != nullptr)
        dvcopy(c->imag, im);
}

void fccopy(FCOMPLEX c, FVECTOR re, FVECTOR im)
{
    if (re != nullptr)
        fvcopy(c->real, re);
    if (im != nullptr)
        fvcopy(c->imag, im);
}

DCOMPLEX xdccreate(DVECTOR re, DVECTOR im, long n)
{
    // Zeros go in first because dccopy may fill only a prefix or skip a part: with n = 4, re = {5,
    // 6} and a null im, the result is real {5, 6, 0, 0} and imag all 0.
    DCOMPLEX c = xdczeros(n);
    dccopy(c, re, im);
    return c;
}

FCOMPLEX xfccreate(FVECTOR re, FVECTOR im, long n)
{
    FCOMPLEX c = xfczeros(n);
    fccopy(c, re, im);
    return c;
}

void xdcfree(DCOMPLEX c)
{
    if (c == nullptr)
        return;
    // The parts go before the record, which holds the only pointers used to reach them.
    xdvfree(c->real);
    xdvfree(c->imag);
    std::free(c);
}

void xfcfree(FCOMPLEX c)
{
    if (c == nullptr)
        return;
    xfvfree(c->real);
    xfvfree(c->imag);
    std::free(c);
}

void dcexp(DCOMPLEX c)
{
    for (long k = 0; k < c->length; k++) {
        // Both inputs are read before the first store, since real[k] is overwritten while the sine
        // line still needs its old value.
        double a = std::exp(c->real->data[k]), b = c->imag->data[k];
        c->real->data[k] = a * std::cos(b);
        c->imag->data[k] = a * std::sin(b);
    }
}

DCOMPLEX xdcexp(DCOMPLEX c)
{
    DCOMPLEX y = xdccreate(c->real, c->imag, c->length);
    dcexp(y);
    return y;
}

// Element k of an optional part; 0 when absent or past its end.
static double _at(DVECTOR v, long k)
{
    return v != nullptr && k < v->length ? v->data[k] : 0.0;
}

DCOMPLEX xdvcexp(DVECTOR re, DVECTOR im, long n)
{
    DCOMPLEX c = xdcalloc(n);
    // Bounded by the allocated length, not n, so a negative n runs no iterations.
    for (long k = 0; k < c->length; k++) {
        // A missing re gives a = e^0 = 1, so a phase alone yields unit-magnitude values.
        double a = std::exp(_at(re, k)), b = _at(im, k);
        c->real->data[k] = a * std::cos(b);
        c->imag->data[k] = a * std::sin(b);
    }
    return c;
}

DVECTOR xdvcpower(DVECTOR re, DVECTOR im, long n)
{
    DVECTOR y = xdvalloc(n);
    for (long k = 0; k < y->length; k++) {
        double a = _at(re, k), b = _at(im, k);
        y->data[k] = a * a + b * b;
    }
    return y;
}

DVECTOR xdvcabs(DVECTOR re, DVECTOR im, long n)
{
    // The power vector is reused as the result and rooted in place: (3, 4) gives 25, then 5.
    DVECTOR y = xdvcpower(re, im, n);
    for (long k = 0; k < y->length; k++)
        y->data[k] = std::sqrt(y->data[k]);
    return y;
}

DVECTOR xdcpower(DCOMPLEX c) { return xdvcpower(c->real, c->imag, c->length); }
DVECTOR xdcabs(DCOMPLEX c) { return xdvcabs(c->real, c->imag, c->length); }

} // namespace quil
