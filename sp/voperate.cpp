// Element-wise operations over the vector records. One template per
// operation serves the element types; the named functions instantiate them.
// Integer forms wrap (64-bit) or keep the low 16 bits (short) rather than
// overflow, and real-valued results are truncated toward zero, saturating.
#include "sp/voperate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "sp/basic.h"

namespace quil {

// The element type is read off the data member, so a template given a record type such as
// SVECTOR_STRUCT works with short without naming it separately.
template <class V>
using _elem = std::remove_pointer_t<decltype(std::declval<V>().data)>;

// Record helpers of vector.cpp, chosen by type.
static void _ialloc(DVECTOR x) { dvialloc(x); }
static void _ialloc(FVECTOR x) { fvialloc(x); }
static void _ialloc(LVECTOR x) { lvialloc(x); }
static void _ialloc(SVECTOR x) { svialloc(x); }
static void _ifree(DVECTOR x) { dvifree(x); }
static void _ifree(FVECTOR x) { fvifree(x); }
static void _ifree(LVECTOR x) { lvifree(x); }
static void _ifree(SVECTOR x) { svifree(x); }
static DVECTOR _clone(DVECTOR x) { return xdvclone(x); }
static FVECTOR _clone(FVECTOR x) { return xfvclone(x); }
static LVECTOR _clone(LVECTOR x) { return xlvclone(x); }
static SVECTOR _clone(SVECTOR x) { return xsvclone(x); }
static void _clog(double *re, double *im) { clog(re, im); }
static void _clog(float *re, float *im) { clogf(re, im); }
static void _cexp(double *re, double *im) { cexp(re, im); }
static void _cexp(float *re, float *im) { cexpf(re, im); }

// The return type cannot be deduced from a long, so callers name the record type, as in
// _alloc<V>(n). The primary template has no body; a further record type needs its own
// specialization here.
template <class V>
static V *_alloc(long n);
template <>
DVECTOR _alloc<DVECTOR_STRUCT>(long n) { return xdvalloc(n); }
template <>
FVECTOR _alloc<FVECTOR_STRUCT>(long n) { return xfvalloc(n); }
template <>
LVECTOR _alloc<LVECTOR_STRUCT>(long n) { return xlvalloc(n); }
template <>
SVECTOR _alloc<SVECTOR_STRUCT>(long n) { return xsvalloc(n); }

// Integer results from wrapped 64-bit arithmetic.
template <class T>
static T _wrap(unsigned long v)
{
    // The cast to long reinterprets the bits, then the short form cuts to 16. For short, 32767 + 1
    // arrives as 32768 and leaves as -32768.
    if constexpr (std::is_same_v<T, short>)
        return sp_wrap16(static_cast<long>(v));
    else
        return static_cast<long>(v);
}

// Integers are added as unsigned long because signed overflow is undefined in C++ while unsigned
// arithmetic wraps. A negative operand is sign-extended by the cast, so -1 + 3 still gives 2 after
// the wrap. _sub and _mul rely on the same property.
template <class T>
static T _add(T a, T b)
{
    if constexpr (std::is_integral_v<T>)
        return _wrap<T>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b));
    else
        return a + b;
}

template <class T>
static T _sub(T a, T b)
{
    if constexpr (std::is_integral_v<T>)
        return _wrap<T>(static_cast<unsigned long>(a) - static_cast<unsigned long>(b));
    else
        return a - b;
}

template <class T>
static T _mul(T a, T b)
{
    if constexpr (std::is_integral_v<T>)
        return _wrap<T>(static_cast<unsigned long>(a) * static_cast<unsigned long>(b));
    else
        return a * b;
}

// Built on _sub so that negating the most negative integer wraps back to itself instead of
// overflowing. As a short, -32768 stays -32768.
template <class T>
static T _neg(T a)
{
    return _sub<T>(0, a);
}

// Integer division truncating toward zero; b != 0. The one overflowing
// quotient (most negative / -1) wraps.
template <class T>
static T _div(T a, T b)
{
    // Dividing by -1 is the same as negating, and _neg can wrap where the native division of the
    // most negative long by -1 would be undefined.
    if (b == -1)
        return _neg(a);
    return static_cast<T>(a / b);
}

// A real-valued result stored in the element type.
template <class T>
static T _from_real(double v)
{
    // Short goes through the 64-bit conversion first and is then cut to 16 bits, so 40000.7
    // becomes 40000 and is stored as -25536 rather than being clamped to the short range.
    if constexpr (std::is_same_v<T, short>)
        return sp_wrap16(sp_dtol(v));
    else if constexpr (std::is_same_v<T, long>)
        return sp_dtol(v);
    else
        return static_cast<T>(v);
}

// The quotient by a zero divisor: n / 1e-10, 0 / 0 staying 0.
template <class T>
static T _divzero(T n)
{
    // Tested first so that a zero numerator gives exactly 0. Other numerators keep their sign and
    // grow by about 1e10: 3.0 becomes roughly 3e10.
    if (n == 0)
        return 0;
    if constexpr (std::is_integral_v<T>)
        return _from_real<T>(static_cast<double>(n) / 1e-10);
    else
        return n / static_cast<T>(1e-10);
}

// Prints only when the library-wide sp_warning flag is set. A null message is accepted and keeps
// the caller quiet, which the overloads taking a warning argument pass through.
static void _warn(const char *msg)
{
    if (sp_warning && msg != nullptr)
        std::fputs(msg, stderr);
}

// The result has the argument's own type, so the most negative integer stays negative. _abssum
// avoids this for short by calling it with the wider R.
template <class T>
static T _iabs(T a)
{
    return a < 0 ? _neg(a) : a;
}

// ---------------------------------------------------------------- reductions

template <class R, class V>
static R _sum(V *x)
{
    R s = 0;
    for (long k = 0; k < x->length; k++)
        s = _add<R>(s, x->data[k]);
    return s;
}

// Elements are converted to R before the multiplication, not after it. For short, 300 * 300 is
// therefore formed as 90000 in long; multiplying in the element type would keep only its low 16
// bits.
template <class R, class V>
static R _sqsum(V *x)
{
    R s = 0;
    for (long k = 0; k < x->length; k++)
        s = _add<R>(s, _mul<R>(x->data[k], x->data[k]));
    return s;
}

// Widening to R happens before the sign is dropped, so a short -32768 contributes 32768.
template <class R, class V>
static R _abssum(V *x)
{
    R s = 0;
    for (long k = 0; k < x->length; k++)
        s = _add<R>(s, _iabs<R>(x->data[k]));
    return s;
}

// Linear scan of the real part that remembers a position rather than a value, so the index and the
// returned element agree. The comparison is strict, so the first of equal elements wins: the
// maximum of {4, 9, 9} reports index 1. A NaN in a later place is never picked, while one in
// element 0 stays the result.
template <bool MAX, class V>
static _elem<V> _extreme(V *x, long *index)
{
    // An empty record reports index 0 and returns data[0], which can be read because data holds at
    // least one element even at length 0.
    long best = 0;
    for (long k = 1; k < x->length; k++)
        if (MAX ? x->data[k] > x->data[best] : x->data[k] < x->data[best])
            best = k;
    if (index != nullptr)
        *index = best;
    return x->data[best];
}

// Sum of products over the real parts, accumulated in the element type. A null operand gives 0,
// but two records of different length end the process with fname in the message.
template <class V>
static _elem<V> _dot(V *a, V *b, const char *fname)
{
    if (a == nullptr || b == nullptr)
        return 0;
    if (a->length != b->length) {
        std::fprintf(stderr, "%s: vector length must agree\n", fname);
        std::exit(1);
    }
    _elem<V> s = 0;
    for (long k = 0; k < a->length; k++)
        s += a->data[k] * b->data[k];
    return s;
}

long svsum(SVECTOR x) { return _sum<long>(x); }
long lvsum(LVECTOR x) { return _sum<long>(x); }
float fvsum(FVECTOR x) { return _sum<float>(x); }
double dvsum(DVECTOR x) { return _sum<double>(x); }
long svsqsum(SVECTOR x) { return _sqsum<long>(x); }
long lvsqsum(LVECTOR x) { return _sqsum<long>(x); }
float fvsqsum(FVECTOR x) { return _sqsum<float>(x); }
double dvsqsum(DVECTOR x) { return _sqsum<double>(x); }
long svabssum(SVECTOR x) { return _abssum<long>(x); }
long lvabssum(LVECTOR x) { return _abssum<long>(x); }
float fvabssum(FVECTOR x) { return _abssum<float>(x); }
double dvabssum(DVECTOR x) { return _abssum<double>(x); }
short svmax(SVECTOR x, long *index) { return _extreme<true>(x, index); }
long lvmax(LVECTOR x, long *index) { return _extreme<true>(x, index); }
float fvmax(FVECTOR x, long *index) { return _extreme<true>(x, index); }
double dvmax(DVECTOR x, long *index) { return _extreme<true>(x, index); }
short svmin(SVECTOR x, long *index) { return _extreme<false>(x, index); }
long lvmin(LVECTOR x, long *index) { return _extreme<false>(x, index); }
float fvmin(FVECTOR x, long *index) { return _extreme<false>(x, index); }
double dvmin(DVECTOR x, long *index) { return _extreme<false>(x, index); }
float fvdot(FVECTOR a, FVECTOR b) { return _dot(a, b, "fvdot"); }
double dvdot(DVECTOR a, DVECTOR b) { return _dot(a, b, "dvdot"); }

// ------------------------------------------------------- element-wise forms

template <class V, class F>
static void _each_part(V *x, F f)
{
    f(x->data, x->length);
    if (x->imag != nullptr)
        f(x->imag, x->length);
}

template <class V>
static void _cumsum(V *x)
{
    // Starts at 1 because element 0 is already its own total. p[k - 1] has been updated by then,
    // so {1, 2, 3} becomes {1, 3, 6}; running the loop backwards would add only neighbours.
    // Lengths 0 and 1 are left as they are.
    _each_part(x, [](_elem<V> *p, long n) {
        for (long k = 1; k < n; k++)
            p[k] = _add(p[k - 1], p[k]);
    });
}

template <class V>
static void _cumprod(V *x)
{
    _each_part(x, [](_elem<V> *p, long n) {
        for (long k = 1; k < n; k++)
            p[k] = _mul(p[k - 1], p[k]);
    });
}

// Turns an in-place operation into its x form: f works on a clone, the argument keeps its
// contents, and the caller owns the result. f may drop or add the clone's imaginary part, since it
// receives the record itself.
template <class V, class F>
static V *_xform(V *x, F f)
{
    V *y = _clone(x);
    f(y);
    return y;
}

void lvcumsum(LVECTOR x) { _cumsum(x); }
void fvcumsum(FVECTOR x) { _cumsum(x); }
void dvcumsum(DVECTOR x) { _cumsum(x); }
// The template argument is spelled out because F cannot be deduced from the bare name of a
// function template.
LVECTOR xlvcumsum(LVECTOR x) { return _xform(x, _cumsum<LVECTOR_STRUCT>); }
FVECTOR xfvcumsum(FVECTOR x) { return _xform(x, _cumsum<FVECTOR_STRUCT>); }
DVECTOR xdvcumsum(DVECTOR x) { return _xform(x, _cumsum<DVECTOR_STRUCT>); }
void lvcumprod(LVECTOR x) { _cumprod(x); }
void fvcumprod(FVECTOR x) { _cumprod(x); }
void dvcumprod(DVECTOR x) { _cumprod(x); }
LVECTOR xlvcumprod(LVECTOR x) { return _xform(x, _cumprod<LVECTOR_STRUCT>); }
FVECTOR xfvcumprod(FVECTOR x) { return _xform(x, _cumprod<FVECTOR_STRUCT>); }
DVECTOR xdvcumprod(DVECTOR x) { return _xform(x, _cumprod<DVECTOR_STRUCT>); }

// With MAX set, v is a lower bound: {1, 5} and 3 give {3, 5}. Without it, v is an upper bound and
// the same input gives {1, 3}. The imaginary part is not looked at, and NaN elements stay because
// both comparisons fail.
template <bool MAX, class V>
static void _scclamp(V *x, _elem<V> v)
{
    for (long k = 0; k < x->length; k++)
        if (MAX ? x->data[k] < v : x->data[k] > v)
            x->data[k] = v;
}

void svscmax(SVECTOR x, short v) { _scclamp<true>(x, v); }
void lvscmax(LVECTOR x, long v) { _scclamp<true>(x, v); }
void fvscmax(FVECTOR x, float v) { _scclamp<true>(x, v); }
void dvscmax(DVECTOR x, double v) { _scclamp<true>(x, v); }
void svscmin(SVECTOR x, short v) { _scclamp<false>(x, v); }
void lvscmin(LVECTOR x, long v) { _scclamp<false>(x, v); }
void fvscmin(FVECTOR x, float v) { _scclamp<false>(x, v); }
void dvscmin(DVECTOR x, double v) { _scclamp<false>(x, v); }

// Real-valued arithmetic of the integer forms runs in double.
template <class T>
using _real = std::conditional_t<std::is_integral_v<T>, double, T>;

// A real element becomes -1, 0 or 1. A complex one is divided by its magnitude, so 3 + 4i becomes
// 0.6 + 0.8i in the floating-point forms. The integer forms truncate those quotients, and both
// parts become 0.
template <class V>
static void _sign(V *x)
{
    using T = _elem<V>;
    using R = _real<T>;
    T *re = x->data, *im = x->imag;
    for (long k = 0; k < x->length; k++) {
        if (im == nullptr) {
            re[k] = re[k] > 0 ? 1 : (re[k] < 0 ? -1 : 0);
        } else if (re[k] != 0 || im[k] != 0) {
            R a = static_cast<R>(re[k]), b = static_cast<R>(im[k]);
            R m = std::sqrt(a * a + b * b);
            re[k] = _from_real<T>(a / m);
            im[k] = _from_real<T>(b / m);
        }
    }
}

// The result is real: re * re for a real record, re * re + im * im for a complex one. For 3 + 4i
// this gives 25.
template <class V>
static void _square(V *x)
{
    using T = _elem<V>;
    T *re = x->data, *im = x->imag;
    for (long k = 0; k < x->length; k++) {
        // The square of the real part is held in v, so re[k] is written once, after both parts
        // have been read.
        T v = _mul(re[k], re[k]);
        re[k] = im == nullptr ? v : _add(v, _mul(im[k], im[k]));
    }
    // Freed last, because the loop reads through the im pointer taken before it. Afterwards the
    // record is real.
    _ifree(x);
}

// Real integers go through _iabs and stay exact. Complex ones take the square root in double and
// truncate: 1 + 1i in an integer record gives 1, and 3 + 4i gives 5. Like _square, it leaves the
// record real.
template <class V>
static void _abs(V *x)
{
    using T = _elem<V>;
    using R = _real<T>;
    T *re = x->data, *im = x->imag;
    for (long k = 0; k < x->length; k++) {
        if (im == nullptr) {
            re[k] = _iabs(re[k]);
        } else {
            R a = static_cast<R>(re[k]), b = static_cast<R>(im[k]);
            re[k] = _from_real<T>(std::sqrt(a * a + b * b));
        }
    }
    _ifree(x);
}

// Power in decibels, computed as 10 log10 of the squared magnitude. An element of 10 is squared to
// 100 and gives 20; 3 + 4i gives 10 log10(25), about 13.98.
template <class V>
static void _decibel(V *x, const char *warning)
{
    using T = _elem<V>;
    // Squaring comes first and drops the imaginary part, so the loop below needs to handle data
    // alone.
    _square(x);
    for (long k = 0; k < x->length; k++) {
        if (x->data[k] > 0) {
            x->data[k] = static_cast<T>(10) * std::log10(x->data[k]);
        } else {
            // Reached for a zero square, including one that underflowed, and for NaN, since the
            // test above is false for it. The warning is issued once per such element, and -100
            // stands in for minus infinity.
            _warn(warning);
            x->data[k] = -100;
        }
    }
}

// A real record turns complex as soon as one negative element is found, because the logarithm of a
// negative number has an imaginary part. A record with no negative elements stays real.
template <class V>
static void _log(V *x)
{
    if (x->imag == nullptr) {
        for (long k = 0; k < x->length; k++) {
            if (x->data[k] < 0) {
                _ialloc(x);
                // One allocation serves the whole record, and a second would only replace it with
                // fresh zeros.
                break;
            }
        }
    }
    // imag is read again from the record here, since the scan above may have just created it. Real
    // records pass null for the imaginary part.
    for (long k = 0; k < x->length; k++)
        _clog(&x->data[k], x->imag != nullptr ? &x->imag[k] : nullptr);
}

template <class V>
static void _exp(V *x)
{
    if (x->imag == nullptr) {
        for (long k = 0; k < x->length; k++)
            x->data[k] = std::exp(x->data[k]);
    } else {
        for (long k = 0; k < x->length; k++)
            _cexp(&x->data[k], &x->imag[k]);
    }
}

void svsign(SVECTOR x) { _sign(x); }
void lvsign(LVECTOR x) { _sign(x); }
void fvsign(FVECTOR x) { _sign(x); }
void dvsign(DVECTOR x) { _sign(x); }
SVECTOR xsvsign(SVECTOR x) { return _xform(x, _sign<SVECTOR_STRUCT>); }
LVECTOR xlvsign(LVECTOR x) { return _xform(x, _sign<LVECTOR_STRUCT>); }
FVECTOR xfvsign(FVECTOR x) { return _xform(x, _sign<FVECTOR_STRUCT>); }
DVECTOR xdvsign(DVECTOR x) { return _xform(x, _sign<DVECTOR_STRUCT>); }
void svsquare(SVECTOR x) { _square(x); }
void lvsquare(LVECTOR x) { _square(x); }
void fvsquare(FVECTOR x) { _square(x); }
void dvsquare(DVECTOR x) { _square(x); }
SVECTOR xsvsquare(SVECTOR x) { return _xform(x, _square<SVECTOR_STRUCT>); }
LVECTOR xlvsquare(LVECTOR x) { return _xform(x, _square<LVECTOR_STRUCT>); }
FVECTOR xfvsquare(FVECTOR x) { return _xform(x, _square<FVECTOR_STRUCT>); }
DVECTOR xdvsquare(DVECTOR x) { return _xform(x, _square<DVECTOR_STRUCT>); }
void svabs(SVECTOR x) { _abs(x); }
void lvabs(LVECTOR x) { _abs(x); }
void fvabs(FVECTOR x) { _abs(x); }
void dvabs(DVECTOR x) { _abs(x); }
SVECTOR xsvabs(SVECTOR x) { return _xform(x, _abs<SVECTOR_STRUCT>); }
LVECTOR xlvabs(LVECTOR x) { return _xform(x, _abs<LVECTOR_STRUCT>); }
FVECTOR xfvabs(FVECTOR x) { return _xform(x, _abs<FVECTOR_STRUCT>); }
DVECTOR xdvabs(DVECTOR x) { return _xform(x, _abs<DVECTOR_STRUCT>); }

void fvdecibel(FVECTOR x) { _decibel(x, "warning: fvdecibel: log of zero\n"); }
void dvdecibel(DVECTOR x) { _decibel(x, "warning: dvdecibel: log of zero\n"); }
// Passing fvdecibel itself, rather than the template, supplies the warning text, so messages from
// this form carry the name fvdecibel.
FVECTOR xfvdecibel(FVECTOR x) { return _xform(x, fvdecibel); }
DVECTOR xdvdecibel(DVECTOR x) { return _xform(x, dvdecibel); }
void fvlog(FVECTOR x) { _log(x); }
void dvlog(DVECTOR x) { _log(x); }
FVECTOR xfvlog(FVECTOR x) { return _xform(x, _log<FVECTOR_STRUCT>); }
DVECTOR xdvlog(DVECTOR x) { return _xform(x, _log<DVECTOR_STRUCT>); }
void fvexp(FVECTOR x) { _exp(x); }
void dvexp(DVECTOR x) { _exp(x); }
FVECTOR xfvexp(FVECTOR x) { return _xform(x, _exp<FVECTOR_STRUCT>); }
DVECTOR xdvexp(DVECTOR x) { return _xform(x, _exp<DVECTOR_STRUCT>); }

// Blends a toward b in place as a * (1 - rate) + b * rate. With rate 0.25, 10 and 20 give 12.5.
// The length of a is kept: where b is shorter or null it counts as 0, so the 10 would become 7.5,
// and extra elements of b are ignored.
void dvmorph(DVECTOR a, DVECTOR b, double rate)
{
    if (a == nullptr)
        return;
    double keep = 1.0 - rate;
    long n = b == nullptr ? 0 : (b->length < a->length ? b->length : a->length);
    for (long k = 0; k < a->length; k++)
        a->data[k] = k < n ? a->data[k] * keep + b->data[k] * rate : a->data[k] * keep;
    // The imaginary part of b takes part only when a has one. If a is complex and b is real, ni is
    // 0 and the imaginary part of a is just scaled down.
    if (a->imag != nullptr) {
        long ni = b != nullptr && b->imag != nullptr ? n : 0;
        for (long k = 0; k < a->length; k++)
            a->imag[k] = k < ni ? a->imag[k] * keep + b->imag[k] * rate : a->imag[k] * keep;
    }
}

DVECTOR xdvmorph(DVECTOR a, DVECTOR b, double rate)
{
    // With no b the result is a plain copy of a, without the scaling by 1 - rate that dvmorph
    // applies for a null b. Two nulls give null.
    if (b == nullptr)
        return a == nullptr ? nullptr : xdvclone(a);
    // A missing a is replaced by a real record of b->length zeros, since an increment of 0 makes
    // the third argument a count. The result is then b * rate, real part only.
    DVECTOR y = a == nullptr ? xdvinit(0, 0, static_cast<double>(b->length)) : xdvclone(a);
    dvmorph(y, b, rate);
    return y;
}

// Ascending order for sp_sort. The sign comes from comparisons, not from a subtraction converted
// to int, which would turn a difference of 0.5 into 0. NaN compares equal to everything.
static int _dcmp(const void *p, const void *q)
{
    double a, b;
    std::memcpy(&a, p, sizeof(a));
    std::memcpy(&b, q, sizeof(b));
    return a < b ? -1 : (a > b ? 1 : 0);
}

void dvsort(DVECTOR x)
{
    // Null and records too short to need sorting return at once. For a complex record only data is
    // reordered; imag stays in its old order.
    if (x == nullptr || x->length < 2)
        return;
    // The merge sort stays in bounds when NaN makes the order inconsistent.
    sp_sort(x->data, static_cast<size_t>(x->length), sizeof(double), _dcmp);
}

FVECTOR xfvrandn(long n)
{
    FVECTOR x = xfvalloc(n);
    // The bound is x->length rather than n, because the allocator takes a negative n as 0. Each
    // element is a separate draw from simple_gnoise.
    for (long k = 0; k < x->length; k++)
        x->data[k] = static_cast<float>(simple_gnoise(1.0));
    return x;
}

DVECTOR xdvrandn(long n)
{
    DVECTOR x = xdvalloc(n);
    for (long k = 0; k < x->length; k++)
        x->data[k] = simple_gnoise(1.0);
    return x;
}

// ---------------------------------------------------------------- selection

DVECTOR xdvsceval(DVECTOR x, const char *op, double v)
{
    // The mask is real and as long as x, holding 1.0 where the comparison with v is true and 0.0
    // elsewhere. Only the real part of x is compared.
    DVECTOR y = xdvinit(0, 0, static_cast<double>(x->length));
    enum { LE, LT, GE, GT, EQ, NE } c;
    if (op == nullptr) {
        std::fprintf(stderr, "xdvsceval: unknouwn operation: %s\n", "(null)");
        std::exit(1);
    }
    // Two-character operators are tested before their one-character prefixes; otherwise "<=" would
    // be taken as "<". Only the leading characters are matched, so text after the operator is
    // ignored.
    if (std::strncmp(op, "<=", 2) == 0)
        c = LE;
    else if (op[0] == '<')
        c = LT;
    else if (std::strncmp(op, ">=", 2) == 0)
        c = GE;
    else if (op[0] == '>')
        c = GT;
    else if (std::strncmp(op, "==", 2) == 0)
        c = EQ;
    else if (std::strncmp(op, "!=", 2) == 0)
        c = NE;
    else {
        std::fprintf(stderr, "xdvsceval: unknouwn operation: %s\n", op);
        std::exit(1);
    }
    for (long k = 0; k < y->length; k++) {
        double e = x->data[k];
        // For a NaN element or a NaN v, the != case alone is true.
        bool r = c == LE ? e <= v : c == LT ? e < v : c == GE ? e >= v : c == GT ? e > v : c == EQ ? e == v : e != v;
        y->data[k] = r ? 1.0 : 0.0;
    }
    return y;
}

// A complex element counts as nonzero when either part is, so 0 + 2i is found. NaN counts as
// nonzero too.
template <class V>
static bool _nonzero(V *x, long k)
{
    return x->data[k] != 0 || (x->imag != nullptr && x->imag[k] != 0);
}

// Two passes: the first counts the matches so the index record can be allocated at its exact size,
// the second fills it. Indices are 0-based and ascending, so {0, 7, 0, 3} gives {1, 3}. Both
// passes must use the same test, or the second could write past the end.
template <class V>
static LVECTOR _find(V *x)
{
    long n = 0;
    for (long k = 0; k < x->length; k++)
        n += _nonzero(x, k);
    LVECTOR y = xlvalloc(n);
    for (long k = 0, j = 0; k < x->length; k++)
        if (_nonzero(x, k))
            y->data[j++] = k;
    return y;
}

LVECTOR xsvfind(SVECTOR x) { return _find(x); }
LVECTOR xlvfind(LVECTOR x) { return _find(x); }
LVECTOR xfvfind(FVECTOR x) { return _find(x); }
LVECTOR xdvfind(DVECTOR x) { return _find(x); }

// Collects the nonzero elements themselves by looking up their indices with xdvremap, which also
// carries over an imaginary part. The temporary index record is freed here; the result belongs to
// the caller.
DVECTOR xdvfindv(DVECTOR x)
{
    LVECTOR idx = xdvfind(x);
    DVECTOR y = xdvremap(x, idx);
    xlvfree(idx);
    return y;
}

// Runs the comparison to a 0/1 mask and then asks for the nonzero places of that mask. For {5, 1,
// 8}, ">" and 4, the mask is {1, 0, 1} and the result {0, 2}.
LVECTOR xdvscfind(DVECTOR x, const char *op, double v)
{
    DVECTOR mask = xdvsceval(x, op, v);
    LVECTOR idx = xdvfind(mask);
    xdvfree(mask);
    return idx;
}

DVECTOR xdvscfindv(DVECTOR x, const char *op, double v)
{
    LVECTOR idx = xdvscfind(x, op, v);
    DVECTOR y = xdvremap(x, idx);
    xlvfree(idx);
    return y;
}

// Difference of neighbours with a coefficient: y[k] = x[k + 1] - c * x[k], one element shorter
// than x. With c = 0.5, {2, 4, 6} gives {3, 4}. C is float for float records, which keeps their
// arithmetic in float.
template <class V, class C>
static V *_codiff(V *x, C c)
{
    using T = _elem<V>;
    // With fewer than two elements there is no pair to subtract, and the result is an empty real
    // record even for a complex x.
    if (x->length < 2)
        return _alloc<V>(0);
    V *y = _alloc<V>(x->length - 1);
    if (x->imag != nullptr)
        _ialloc(y);
    auto part = [&](T *dst, const T *src) {
        for (long k = 0; k + 1 < x->length; k++) {
            // For integers the product is truncated before the subtraction, not the final
            // difference. With c = 0.5, the pair 3 and 10 gives 10 - 1 = 9, where truncating 8.5
            // would give 8.
            if constexpr (std::is_integral_v<T>)
                dst[k] = _sub(src[k + 1], _from_real<T>(c * static_cast<double>(src[k])));
            else
                dst[k] = src[k + 1] - c * src[k];
        }
    };
    part(y->data, x->data);
    if (x->imag != nullptr)
        part(y->imag, x->imag);
    return y;
}

SVECTOR xsvcodiff(SVECTOR x, double c) { return _codiff(x, c); }
LVECTOR xlvcodiff(LVECTOR x, double c) { return _codiff(x, c); }
FVECTOR xfvcodiff(FVECTOR x, float c) { return _codiff(x, c); }
DVECTOR xdvcodiff(DVECTOR x, double c) { return _codiff(x, c); }

// Gathers x at the given positions, so the result has the length of index and may repeat elements.
// For x = {5, 6, 7}, the index {2, -1, 0} gives {7, 0, 5}.
template <class V>
static V *_remap(V *x, LVECTOR index)
{
    V *y = _alloc<V>(index->length);
    if (x->imag != nullptr)
        _ialloc(y);
    for (long k = 0; k < y->length; k++) {
        long i = index->data[k];
        // Positions outside x are skipped, leaving the zero that the allocation put there.
        if (i < 0 || i >= x->length)
            continue;
        y->data[k] = x->data[i];
        if (y->imag != nullptr)
            y->imag[k] = x->imag[i];
    }
    return y;
}

SVECTOR xsvremap(SVECTOR x, LVECTOR index) { return _remap(x, index); }
LVECTOR xlvremap(LVECTOR x, LVECTOR index) { return _remap(x, index); }
FVECTOR xfvremap(FVECTOR x, LVECTOR index) { return _remap(x, index); }
DVECTOR xdvremap(DVECTOR x, LVECTOR index) { return _remap(x, index); }

// --------------------------------------------------------- operator strings

// The operator character, *rev set for a leading "!"; anything else ends
// the process.
static char _parse_op(const char *op, const char *fname, bool *rev)
{
    const char *s = op;
    *rev = s != nullptr && s[0] == '!';
    if (*rev)
        s++;
    // The empty string is tested before strchr, because strchr also finds the terminating zero and
    // would accept it as an operator. Only one character is examined; whatever follows it is
    // ignored.
    if (s == nullptr || s[0] == '\0' || std::strchr("+-*/^", s[0]) == nullptr) {
        std::fprintf(stderr, "%s: unknouwn operation: %s\n", fname, s != nullptr ? s : "(null)");
        std::exit(1);
    }
    return s[0];
}

// a = exp(b log a) on one complex element.
template <class T>
static void _cpow(T *ar, T *ai, T br, T bi)
{
    // The work is done on copies, and the results are stored at the end. For a = i and b = 2, log
    // a is 0 + i pi/2, the product is i pi, and the exponential is -1 up to rounding.
    T lr = *ar, li = *ai;
    _clog(&lr, &li);
    T pr = br * lr - bi * li;
    T pi = br * li + bi * lr;
    _cexp(&pr, &pi);
    *ar = pr;
    *ai = pi;
}

// Applies a = a op b in place, or a = b op a with "!". The length of a does not change. Where b is
// shorter its missing elements act as zeros, which the loops from n to na carry out; a longer b is
// cut off.
template <class V>
static void _voper(V *a, const char *op, V *b, const char *fname, const char *warning)
{
    using T = _elem<V>;
    bool rev;
    char c = _parse_op(op, fname, &rev);
    // This must come before ai is read below, since it changes a->imag. After it, a complex b
    // implies a complex a, so the cases need not handle bi without ai.
    if (b->imag != nullptr && a->imag == nullptr)
        _ialloc(a);
    long na = a->length;
    long n = b->length < na ? b->length : na;
    T *ar = a->data, *ai = a->imag;
    const T *br = b->data, *bi = b->imag;

    switch (c) {
    case '+':
        // No tail loop is needed: adding or subtracting a missing zero changes nothing. The "!"
        // flag is not consulted for + and *, where the order of the operands does not matter.
        for (long k = 0; k < n; k++)
            ar[k] += br[k];
        if (ai != nullptr && bi != nullptr)
            for (long k = 0; k < n; k++)
                ai[k] += bi[k];
        break;
    case '-':
        if (!rev) {
            for (long k = 0; k < n; k++)
                ar[k] -= br[k];
            if (ai != nullptr && bi != nullptr)
                for (long k = 0; k < n; k++)
                    ai[k] -= bi[k];
        } else {
            for (long k = 0; k < n; k++)
                ar[k] = br[k] - ar[k];
            // Reversed subtraction does reach the tail, because 0 - a is the negated element. For
            // a = {1, 2} and b = {5}, "!-" gives {4, -2}.
            for (long k = n; k < na; k++)
                ar[k] = -ar[k];
            if (ai != nullptr) {
                for (long k = 0; k < n; k++)
                    ai[k] = bi != nullptr ? bi[k] - ai[k] : -ai[k];
                for (long k = n; k < na; k++)
                    ai[k] = -ai[k];
            }
        }
        break;
    case '*':
        if (ai == nullptr) {
            for (long k = 0; k < n; k++)
                ar[k] *= br[k];
        } else if (bi != nullptr) {
            for (long k = 0; k < n; k++) {
                // The new real part waits in r because the imaginary part on the next line still
                // needs the old ar[k].
                T r = ar[k] * br[k] - ai[k] * bi[k];
                ai[k] = ar[k] * bi[k] + ai[k] * br[k];
                ar[k] = r;
            }
        } else {
            // A real b scales both parts, which saves the full complex product.
            for (long k = 0; k < n; k++) {
                ar[k] *= br[k];
                ai[k] *= br[k];
            }
        }
        // Past the end of b the product is with zero, so the tail is cleared.
        for (long k = n; k < na; k++) {
            ar[k] = 0;
            if (ai != nullptr)
                ai[k] = 0;
        }
        break;
    case '/':
        for (long k = 0; k < n; k++) {
            if (!rev) {
                if (ai != nullptr && bi != nullptr) {
                    if (br[k] == 0 && bi[k] == 0) {
                        _warn(warning);
                        ar[k] = _divzero(ar[k]);
                        ai[k] = _divzero(ai[k]);
                    } else {
                        // Multiplies by the conjugate of b and divides by its squared magnitude d.
                        // For (1 + 2i) / (3 + 4i), d is 25 and the result is 11/25 + 2/25 i, or
                        // 0.44 + 0.08i. r is held back for the same reason as in the product.
                        T d = br[k] * br[k] + bi[k] * bi[k];
                        T r = (ar[k] * br[k] + ai[k] * bi[k]) / d;
                        ai[k] = (ai[k] * br[k] - ar[k] * bi[k]) / d;
                        ar[k] = r;
                    }
                } else if (br[k] == 0) {
                    _warn(warning);
                    ar[k] = _divzero(ar[k]);
                    if (ai != nullptr)
                        ai[k] = _divzero(ai[k]);
                } else {
                    ar[k] /= br[k];
                    if (ai != nullptr)
                        ai[k] /= br[k];
                }
            } else if (ai == nullptr) {
                if (ar[k] == 0) {
                    _warn(warning);
                    ar[k] = _divzero(br[k]);
                } else {
                    ar[k] = br[k] / ar[k];
                }
            } else {
                // A real b takes part in the reversed complex division with an imaginary part of
                // 0. The divisor is now a, so it is a that is tested for zero.
                T bim = bi != nullptr ? bi[k] : 0;
                if (ar[k] == 0 && ai[k] == 0) {
                    _warn(warning);
                    ar[k] = _divzero(br[k]);
                    ai[k] = _divzero(bim);
                } else {
                    T d = ar[k] * ar[k] + ai[k] * ai[k];
                    T r = (br[k] * ar[k] + bim * ai[k]) / d;
                    ai[k] = (bim * ar[k] - br[k] * ai[k]) / d;
                    ar[k] = r;
                }
            }
        }
        // The tail is set to 0 in both directions, without a warning, and does not go through
        // _divzero.
        for (long k = n; k < na; k++) {
            ar[k] = 0;
            if (ai != nullptr)
                ai[k] = 0;
        }
        break;
    case '^':
        for (long k = 0; k < n; k++) {
            if (ai == nullptr) {
                ar[k] = rev ? std::pow(br[k], ar[k]) : std::pow(ar[k], br[k]);
                continue;
            }
            T bim = bi != nullptr ? bi[k] : 0;
            if (!rev) {
                // A zero base is left at 0, since _cpow would need its logarithm.
                if (ar[k] == 0 && ai[k] == 0)
                    continue;
                // When both operands have zero imaginary parts, the real pow is used and ai[k]
                // stays exactly 0, free of the rounding that a logarithm and exponential would
                // bring in.
                if (ai[k] == 0 && bim == 0)
                    ar[k] = std::pow(ar[k], br[k]);
                else
                    _cpow(&ar[k], &ai[k], br[k], bim);
            } else {
                if (br[k] == 0 && bim == 0) {
                    ar[k] = 0;
                    ai[k] = 0;
                } else if (ai[k] == 0 && bim == 0) {
                    ar[k] = std::pow(br[k], ar[k]);
                } else {
                    // exp(a log b): the exponent is a, the base b.
                    T er = ar[k], ei = ai[k];
                    // _cpow overwrites its base, so b is first placed in the slots of a, where the
                    // result must end up. The exponent has to be saved in er and ei before that.
                    ar[k] = br[k];
                    ai[k] = bim;
                    _cpow(&ar[k], &ai[k], er, ei);
                }
            }
        }
        for (long k = n; k < na; k++) {
            // Follows from b counting as 0 past its end: a to the power 0 is 1, and 0 to the power
            // a is set to 0.
            ar[k] = rev ? 0 : 1;
            if (ai != nullptr)
                ai[k] = 0;
        }
        break;
    }
}

// The scalar form of _voper. s is real and applies to the whole of a, so there is no tail to treat
// and a real record stays real.
template <class V>
static void _vscoper(V *a, const char *op, _elem<V> s, const char *fname, const char *warning)
{
    using T = _elem<V>;
    bool rev;
    char c = _parse_op(op, fname, &rev);
    long n = a->length;
    T *ar = a->data, *ai = a->imag;

    switch (c) {
    case '+':
        // A real scalar shifts only the real part. In the reversed subtraction below, the
        // imaginary part still changes sign, because s - (x + iy) is (s - x) - iy.
        for (long k = 0; k < n; k++)
            ar[k] += s;
        break;
    case '-':
        if (!rev) {
            for (long k = 0; k < n; k++)
                ar[k] -= s;
        } else {
            for (long k = 0; k < n; k++)
                ar[k] = s - ar[k];
            if (ai != nullptr)
                for (long k = 0; k < n; k++)
                    ai[k] = -ai[k];
        }
        break;
    case '*':
        for (long k = 0; k < n; k++)
            ar[k] *= s;
        if (ai != nullptr)
            for (long k = 0; k < n; k++)
                ai[k] *= s;
        break;
    case '/':
        if (!rev) {
            if (s == 0) {
                for (long k = 0; k < n; k++)
                    ar[k] = _divzero(ar[k]);
                if (ai != nullptr)
                    for (long k = 0; k < n; k++)
                        ai[k] = _divzero(ai[k]);
            } else {
                for (long k = 0; k < n; k++)
                    ar[k] /= s;
                if (ai != nullptr)
                    for (long k = 0; k < n; k++)
                        ai[k] /= s;
            }
        } else {
            for (long k = 0; k < n; k++) {
                // For a zero element only the real part is replaced; an imaginary part, if
                // present, is already 0, and so is that of s.
                if (ar[k] == 0 && (ai == nullptr || ai[k] == 0)) {
                    _warn(warning);
                    ar[k] = _divzero(s);
                } else if (ai == nullptr) {
                    ar[k] = s / ar[k];
                } else {
                    // s / a is s times the conjugate of a over its squared magnitude. For s = 10
                    // and a = 1 + 2i, d is 5 and the result is 2 - 4i. d must be computed before
                    // ar[k] is overwritten.
                    T d = ar[k] * ar[k] + ai[k] * ai[k];
                    ar[k] = s * ar[k] / d;
                    ai[k] = -s * ai[k] / d;
                }
            }
        }
        break;
    case '^':
        for (long k = 0; k < n; k++) {
            // The choice is made per element: those with a zero imaginary part use the real pow
            // even in a complex record, and their imaginary part remains 0.
            if (ai != nullptr && ai[k] != 0) {
                if (!rev) {
                    _cpow(&ar[k], &ai[k], s, static_cast<T>(0));
                } else {
                    // exp(a ln s), ln 0 taken as ln(1e-10).
                    T ls = s == 0 ? static_cast<T>(SP_LOG_ZERO) : std::log(s);
                    ar[k] *= ls;
                    ai[k] *= ls;
                    _cexp(&ar[k], &ai[k]);
                }
            } else {
                ar[k] = rev ? std::pow(s, ar[k]) : std::pow(ar[k], s);
            }
        }
        break;
    }
}

// Integer counterpart of _voper with the same rules for a shorter b, using the wrapping helpers.
// It works on data only: the imaginary parts of a and b are neither read nor changed.
template <class V>
static void _ivoper(V *a, const char *op, V *b, const char *fname, const char *warning)
{
    using T = _elem<V>;
    bool rev;
    char c = _parse_op(op, fname, &rev);
    long na = a->length;
    long n = b->length < na ? b->length : na;
    T *ar = a->data;
    const T *br = b->data;

    switch (c) {
    case '+':
        for (long k = 0; k < n; k++)
            ar[k] = _add(ar[k], br[k]);
        break;
    case '-':
        if (!rev) {
            for (long k = 0; k < n; k++)
                ar[k] = _sub(ar[k], br[k]);
        } else {
            for (long k = 0; k < n; k++)
                ar[k] = _sub(br[k], ar[k]);
            for (long k = n; k < na; k++)
                ar[k] = _neg(ar[k]);
        }
        break;
    case '*':
        for (long k = 0; k < n; k++)
            ar[k] = _mul(ar[k], br[k]);
        for (long k = n; k < na; k++)
            ar[k] = 0;
        break;
    case '/':
        for (long k = 0; k < n; k++) {
            // Both operands are copied before ar[k] is written, so one path serves both
            // directions. With a = 7 and b = 2, "/" gives 3 and "!/" gives 0.
            T num = rev ? br[k] : ar[k], den = rev ? ar[k] : br[k];
            if (den == 0) {
                _warn(warning);
                ar[k] = _divzero(num);
            } else {
                ar[k] = _div(num, den);
            }
        }
        for (long k = n; k < na; k++)
            ar[k] = 0;
        break;
    case '^':
        for (long k = 0; k < n; k++) {
            // The power is computed in double and truncated, so 2 to the power -1 is 0.5 and is
            // stored as 0. Operands and results beyond 2^53 can lose low digits.
            double x = static_cast<double>(ar[k]), y = static_cast<double>(br[k]);
            ar[k] = _from_real<T>(rev ? std::pow(y, x) : std::pow(x, y));
        }
        for (long k = n; k < na; k++)
            ar[k] = rev ? 0 : 1;
        break;
    }
}

// Takes the scalar as a double so that fractions count where they can. Like _ivoper, it leaves an
// imaginary part alone.
template <class V>
static void _ivscoper(V *a, const char *op, double s, const char *fname, const char *warning)
{
    using T = _elem<V>;
    bool rev;
    char c = _parse_op(op, fname, &rev);
    long n = a->length;
    T *ar = a->data;
    // The scalar in the element type, used by + and - only. With s = 2.7, adding to 10 gives 12,
    // while multiplication uses the full s and gives 27.
    T i = _from_real<T>(s);

    switch (c) {
    case '+':
        for (long k = 0; k < n; k++)
            ar[k] = _add(ar[k], i);
        break;
    case '-':
        for (long k = 0; k < n; k++)
            ar[k] = rev ? _sub(i, ar[k]) : _sub(ar[k], i);
        break;
    case '*':
        for (long k = 0; k < n; k++)
            ar[k] = _from_real<T>(static_cast<double>(ar[k]) * s);
        break;
    case '/':
        for (long k = 0; k < n; k++) {
            double x = static_cast<double>(ar[k]);
            // Division also runs in double and truncates once at the end: 7 / 2.5 is 2.8 and is
            // stored as 2. Converting s to an integer first would give 3.
            double num = rev ? s : x, den = rev ? x : s;
            if (den == 0) {
                _warn(warning);
                // _divzero works on the double here, and the large quotient is then converted to
                // the element type.
                ar[k] = _from_real<T>(_divzero(num));
            } else {
                ar[k] = _from_real<T>(num / den);
            }
        }
        break;
    case '^':
        for (long k = 0; k < n; k++) {
            double x = static_cast<double>(ar[k]);
            ar[k] = _from_real<T>(rev ? std::pow(s, x) : std::pow(x, s));
        }
        break;
    }
}

void dvoper(DVECTOR a, const char *op, DVECTOR b)
{
    _voper(a, op, b, "dvoper", "warning: dvoper: divide by zero\n");
}

// Lets a caller have errors and warnings reported under its own name. A null warning silences the
// zero-divisor message, but fname is printed for an unknown operator and must be a valid string.
void dvoper(DVECTOR a, const char *op, DVECTOR b, const char *fname, const char *warning)
{
    _voper(a, op, b, fname, warning);
}

void fvoper(FVECTOR a, const char *op, FVECTOR b)
{
    _voper(a, op, b, "fvoper", "warning: fvoper: divide by zero\n");
}

void lvoper(LVECTOR a, const char *op, LVECTOR b)
{
    _ivoper(a, op, b, "lvoper", "warning: lvoper: divide by zero\n");
}

void svoper(SVECTOR a, const char *op, SVECTOR b)
{
    _ivoper(a, op, b, "svoper", "warning: svoper: divide by zero\n");
}

void dvscoper(DVECTOR a, const char *op, double s)
{
    _vscoper(a, op, s, "dvscoper", "warning: dvscoper: divide by zero\n");
}

void dvscoper(DVECTOR a, const char *op, double s, const char *fname, const char *warning)
{
    _vscoper(a, op, s, fname, warning);
}

void fvscoper(FVECTOR a, const char *op, float s)
{
    _vscoper(a, op, s, "fvscoper", "warning: fvscoper: divide by zero\n");
}

void lvscoper(LVECTOR a, const char *op, double s)
{
    _ivscoper(a, op, s, "lvscoper", "warning: lvscoper: divide by zero\n");
}

void svscoper(SVECTOR a, const char *op, double s)
{
    _ivscoper(a, op, s, "svscoper", "warning: svscoper: divide by zero\n");
}

// The lambda ties op and b to the in-place form, which then runs on a clone of a. b is used as it
// stands and not modified, and the result takes its length from a. The other x forms below work
// the same way.
DVECTOR xdvoper(DVECTOR a, const char *op, DVECTOR b) { return _xform(a, [&](DVECTOR y) { dvoper(y, op, b); }); }
FVECTOR xfvoper(FVECTOR a, const char *op, FVECTOR b) { return _xform(a, [&](FVECTOR y) { fvoper(y, op, b); }); }
LVECTOR xlvoper(LVECTOR a, const char *op, LVECTOR b) { return _xform(a, [&](LVECTOR y) { lvoper(y, op, b); }); }
SVECTOR xsvoper(SVECTOR a, const char *op, SVECTOR b) { return _xform(a, [&](SVECTOR y) { svoper(y, op, b); }); }
DVECTOR xdvscoper(DVECTOR a, const char *op, double s) { return _xform(a, [&](DVECTOR y) { dvscoper(y, op, s); }); }
FVECTOR xfvscoper(FVECTOR a, const char *op, float s) { return _xform(a, [&](FVECTOR y) { fvscoper(y, op, s); }); }
LVECTOR xlvscoper(LVECTOR a, const char *op, double s) { return _xform(a, [&](LVECTOR y) { lvscoper(y, op, s); }); }
SVECTOR xsvscoper(SVECTOR a, const char *op, double s) { return _xform(a, [&](SVECTOR y) { svscoper(y, op, s); }); }

} // namespace quil
