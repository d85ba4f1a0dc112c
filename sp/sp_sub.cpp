// The class layer over double vectors and matrices. Its numeric conventions
// are those of the record library; what differs is the storage (array new)
// and that the operator strings never warn.
#include "sp/sp_sub.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sp/basic.h"
#include "sp/fft.h"

namespace quil {

void heapover()
{
    std::fputs("Can't malloc\n", stderr);
    std::exit(1);
}

// n doubles from array new, never throwing: failure ends the process.
static double *_doubles(long n)
{
    if (n < 0 || static_cast<unsigned long>(n) > PTRDIFF_MAX / sizeof(double))
        heapover();
    double *p = new (std::nothrow) double[static_cast<size_t>(n)];
    if (p == nullptr)
        heapover();
    return p;
}

template <class... A>
static DVECTOR_CLASS *_newvec(A... args)
{
    DVECTOR_CLASS *v = new (std::nothrow) DVECTOR_CLASS(args...);
    if (v == nullptr)
        heapover();
    return v;
}

// ------------------------------------------------------------ DVECTOR_CLASS

DVECTOR_CLASS::DVECTOR_CLASS(long n) : length(std::max(n, 0L)), data(_doubles(length)), imag(nullptr) {}

DVECTOR_CLASS::DVECTOR_CLASS(long n, double v) : DVECTOR_CLASS(n)
{
    std::fill(data, data + length, v);
}

DVECTOR_CLASS::DVECTOR_CLASS(long n, double *re, double *im) : DVECTOR_CLASS(n)
{
    if (re != nullptr)
        std::copy(re, re + length, data);
    if (im != nullptr) {
        imag = _doubles(length);
        std::copy(im, im + length, imag);
    }
}

DVECTOR_CLASS::~DVECTOR_CLASS()
{
    delete[] data;
    delete[] imag;
}

void DVECTOR_CLASS::dvialloc()
{
    delete[] imag;
    imag = nullptr;
    imag = _doubles(length);
}

void DVECTOR_CLASS::dvialloc(double v)
{
    dvialloc();
    std::fill(imag, imag + length, v);
}

void DVECTOR_CLASS::dvifree()
{
    delete[] imag;
    imag = nullptr;
}

double DVECTOR_CLASS::dvmax(long *index)
{
    long at = 0;
    for (long k = 1; k < length; k++)
        if (data[k] > data[at])
            at = k;
    if (index != nullptr)
        *index = at;
    return length > 0 ? data[at] : 0.0;
}

double DVECTOR_CLASS::dvmin(long *index)
{
    long at = 0;
    for (long k = 1; k < length; k++)
        if (data[k] < data[at])
            at = k;
    if (index != nullptr)
        *index = at;
    return length > 0 ? data[at] : 0.0;
}

void DVECTOR_CLASS::dvrandn()
{
    for (long k = 0; k < length; k++)
        data[k] = BASIC::randn();
    if (imag != nullptr)
        for (long k = 0; k < length; k++)
            imag[k] = BASIC::randn();
}

void DVECTOR_CLASS::dvrandn_r(long *seed)
{
    for (long k = 0; k < length; k++)
        data[k] = BASIC::randn_r(seed);
    if (imag != nullptr)
        for (long k = 0; k < length; k++)
            imag[k] = BASIC::randn_r(seed);
}

// ------------------------------------------------------------ DMATRIX_CLASS

DMATRIX_CLASS::DMATRIX_CLASS(long rows, long cols) : row(std::max(rows, 1L)), col(std::max(cols, 1L)), data(nullptr)
{
    if (static_cast<unsigned long>(row) > PTRDIFF_MAX / sizeof(double *))
        heapover();
    data = new (std::nothrow) double *[static_cast<size_t>(row)];
    if (data == nullptr)
        heapover();
    for (long r = 0; r < row; r++)
        data[r] = _doubles(col);
}

DMATRIX_CLASS::~DMATRIX_CLASS()
{
    for (long r = 0; r < row; r++)
        delete[] data[r];
    delete[] data;
}

// -------------------------------------------------------------------- BASIC

// One generator step; 128-bit so that any caller seed steps without overflow.
static long _lcg(long x)
{
    return static_cast<long>((419 * static_cast<__int128>(x) + 6173) % 29282);
}

double BASIC::simple_random()
{
    static long x = 1;
    x = _lcg(x);
    return static_cast<double>(x) / 29282.0;
}

double BASIC::simple_random_r(long *seed)
{
    *seed = _lcg(*seed);
    return static_cast<double>(*seed) / 29282.0;
}

static double _gnoise(double sigma, double r1, double r2)
{
    return sigma * std::sqrt(-2.0 * std::log(r1 + 1e-30)) * std::cos(2.0 * M_PI * r2);
}

double BASIC::simple_gnoise(double sigma)
{
    double r1 = simple_random();
    double r2 = simple_random();
    return _gnoise(sigma, r1, r2);
}

double BASIC::simple_gnoise_r(double sigma, long *seed)
{
    double r1 = simple_random_r(seed);
    double r2 = simple_random_r(seed);
    return _gnoise(sigma, r1, r2);
}

double BASIC::randn() { return simple_gnoise(1.0); }
double BASIC::randn_r(long *seed) { return simple_gnoise_r(1.0, seed); }
void BASIC::clog(double *re, double *im) { quil::clog(re, im); }
void BASIC::cexp(double *re, double *im) { quil::cexp(re, im); }
double BASIC::rem(double x, double y) { return x - y * std::trunc(x / y); }
double BASIC::roundt(double x) { return std::floor(x + 0.5); }

// ----------------------------------------------------------------- VOPERATE

void VOPERATE::dvpaste(DVECTOR_CLASS *dst, DVECTOR_CLASS *src, long pos, long len, int add)
{
    long n = len <= 0 || len > src->length ? src->length : len;
    if (n < 1 || pos >= dst->length)
        return;
    bool im = dst->imag != nullptr && src->imag != nullptr;
    for (long k = 0; k < n && pos + k < dst->length; k++) {
        long j = pos + k;
        if (j < 0)
            continue;
        if (add) {
            dst->data[j] += src->data[k];
            if (im)
                dst->imag[j] += src->imag[k];
        } else {
            dst->data[j] = src->data[k];
            if (im)
                dst->imag[j] = src->imag[k];
        }
    }
}

void VOPERATE::dvcumsum(DVECTOR_CLASS *x)
{
    for (long k = 1; k < x->length; k++)
        x->data[k] += x->data[k - 1];
    if (x->imag != nullptr)
        for (long k = 1; k < x->length; k++)
            x->imag[k] += x->imag[k - 1];
}

DVECTOR_CLASS *VOPERATE::xdvclone(DVECTOR_CLASS *x)
{
    return _newvec(x->length, x->data, x->imag);
}

DVECTOR_CLASS *VOPERATE::xdvcumsum(DVECTOR_CLASS *x)
{
    DVECTOR_CLASS *y = xdvclone(x);
    dvcumsum(y);
    return y;
}

DVECTOR_CLASS *VOPERATE::xdvcut(DVECTOR_CLASS *x, long offset, long len)
{
    DVECTOR_CLASS *y = _newvec(len, 0.0);
    if (x->imag != nullptr)
        y->dvialloc(0.0);
    for (long k = 0; k < y->length; k++) {
        // Compared without forming offset + k, which could overflow.
        if (k < -offset || offset > x->length - 1 - k)
            continue;
        y->data[k] = x->data[offset + k];
        if (y->imag != nullptr)
            y->imag[k] = x->imag[offset + k];
    }
    return y;
}

DVECTOR_CLASS *VOPERATE::xdvcplx(DVECTOR_CLASS *re, DVECTOR_CLASS *im)
{
    long n = 0;
    if (re != nullptr && im != nullptr)
        n = std::min(re->length, im->length);
    else if (re != nullptr)
        n = re->length;
    else if (im != nullptr)
        n = im->length;
    DVECTOR_CLASS *y = _newvec(n, 0.0);
    y->dvialloc(0.0);
    if (re != nullptr)
        std::copy(re->data, re->data + n, y->data);
    if (im != nullptr)
        std::copy(im->data, im->data + n, y->imag);
    return y;
}

// The operator character, *rev set for a leading "!"; anything else ends
// the process.
static char _parse_op(const char *op, const char *fname, bool *rev)
{
    const char *s = op;
    *rev = s != nullptr && s[0] == '!';
    if (*rev)
        s++;
    if (s == nullptr || s[0] == '\0' || std::strchr("+-*/^", s[0]) == nullptr) {
        std::fprintf(stderr, "%s: unknouwn operation: %s\n", fname, s != nullptr ? s : "(null)");
        std::exit(1);
    }
    return s[0];
}

static double _divzero(double n)
{
    return n == 0 ? 0.0 : n / 1e-10;
}

// a = exp(b log a) on one element.
static void _cpow(double *ar, double *ai, double br, double bi)
{
    double lr = *ar, li = *ai;
    quil::clog(&lr, &li);
    double pr = br * lr - bi * li;
    double pi = br * li + bi * lr;
    quil::cexp(&pr, &pi);
    *ar = pr;
    *ai = pi;
}

void VOPERATE::dvoper(DVECTOR_CLASS *a, const char *op, DVECTOR_CLASS *b)
{
    bool rev;
    char c = _parse_op(op, "dvoper", &rev);
    if (b->imag != nullptr && a->imag == nullptr)
        a->dvialloc(0.0);
    long na = a->length;
    long n = std::min(b->length, na);
    double *ar = a->data, *ai = a->imag;
    const double *br = b->data, *bi = b->imag;

    switch (c) {
    case '+':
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
        for (long k = 0; k < n; k++) {
            if (ai == nullptr) {
                ar[k] *= br[k];
            } else if (bi != nullptr) {
                double r = ar[k] * br[k] - ai[k] * bi[k];
                ai[k] = ar[k] * bi[k] + ai[k] * br[k];
                ar[k] = r;
            } else {
                ar[k] *= br[k];
                ai[k] *= br[k];
            }
        }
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
                        ar[k] = _divzero(ar[k]);
                        ai[k] = _divzero(ai[k]);
                    } else {
                        double d = br[k] * br[k] + bi[k] * bi[k];
                        double r = (ar[k] * br[k] + ai[k] * bi[k]) / d;
                        ai[k] = (ai[k] * br[k] - ar[k] * bi[k]) / d;
                        ar[k] = r;
                    }
                } else if (br[k] == 0) {
                    ar[k] = _divzero(ar[k]);
                    if (ai != nullptr)
                        ai[k] = _divzero(ai[k]);
                } else {
                    ar[k] /= br[k];
                    if (ai != nullptr)
                        ai[k] /= br[k];
                }
            } else if (ai == nullptr) {
                ar[k] = ar[k] == 0 ? _divzero(br[k]) : br[k] / ar[k];
            } else {
                double bim = bi != nullptr ? bi[k] : 0;
                if (ar[k] == 0 && ai[k] == 0) {
                    ar[k] = _divzero(br[k]);
                    ai[k] = _divzero(bim);
                } else {
                    double d = ar[k] * ar[k] + ai[k] * ai[k];
                    double r = (br[k] * ar[k] + bim * ai[k]) / d;
                    ai[k] = (bim * ar[k] - br[k] * ai[k]) / d;
                    ar[k] = r;
                }
            }
        }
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
            double bim = bi != nullptr ? bi[k] : 0;
            if (!rev) {
                if (ar[k] == 0 && ai[k] == 0)
                    continue;
                if (ai[k] == 0 && bim == 0)
                    ar[k] = std::pow(ar[k], br[k]);
                else
                    _cpow(&ar[k], &ai[k], br[k], bim);
            } else if (br[k] == 0 && bim == 0) {
                ar[k] = 0;
                ai[k] = 0;
            } else if (ai[k] == 0 && bim == 0) {
                ar[k] = std::pow(br[k], ar[k]);
            } else {
                // exp(a log b): the exponent is a, the base b.
                double er = ar[k], ei = ai[k];
                ar[k] = br[k];
                ai[k] = bim;
                _cpow(&ar[k], &ai[k], er, ei);
            }
        }
        for (long k = n; k < na; k++) {
            ar[k] = rev ? 0 : 1;
            if (ai != nullptr)
                ai[k] = 0;
        }
        break;
    }
}

void VOPERATE::dvscoper(DVECTOR_CLASS *a, const char *op, double s)
{
    bool rev;
    char c = _parse_op(op, "dvscoper", &rev);
    long n = a->length;
    double *ar = a->data, *ai = a->imag;

    switch (c) {
    case '+':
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
            for (long k = 0; k < n; k++) {
                ar[k] = s == 0 ? _divzero(ar[k]) : ar[k] / s;
                if (ai != nullptr)
                    ai[k] = s == 0 ? _divzero(ai[k]) : ai[k] / s;
            }
        } else {
            for (long k = 0; k < n; k++) {
                if (ar[k] == 0 && (ai == nullptr || ai[k] == 0)) {
                    ar[k] = _divzero(s);
                } else if (ai == nullptr) {
                    ar[k] = s / ar[k];
                } else {
                    double d = ar[k] * ar[k] + ai[k] * ai[k];
                    ar[k] = s * ar[k] / d;
                    ai[k] = -s * ai[k] / d;
                }
            }
        }
        break;
    case '^':
        for (long k = 0; k < n; k++) {
            if (ai != nullptr && ai[k] != 0) {
                if (!rev) {
                    _cpow(&ar[k], &ai[k], s, 0.0);
                } else {
                    // exp(a ln s), ln 0 taken as ln(1e-10).
                    double ls = s == 0 ? SP_LOG_ZERO : std::log(s);
                    ar[k] *= ls;
                    ai[k] *= ls;
                    quil::cexp(&ar[k], &ai[k]);
                }
            } else {
                ar[k] = rev ? std::pow(s, ar[k]) : std::pow(ar[k], s);
            }
        }
        break;
    }
}

DVECTOR_CLASS *VOPERATE::xdvoper(DVECTOR_CLASS *a, const char *op, DVECTOR_CLASS *b)
{
    DVECTOR_CLASS *y = xdvclone(a);
    dvoper(y, op, b);
    return y;
}

DVECTOR_CLASS *VOPERATE::xdvscoper(DVECTOR_CLASS *a, const char *op, double s)
{
    DVECTOR_CLASS *y = xdvclone(a);
    dvscoper(y, op, s);
    return y;
}

// ------------------------------------------------------------------- FFTOPE

long FFTOPE::nextpow2(long n) { return quil::nextpow2(n); }
long FFTOPE::fft(double *re, double *im, long n, int inverse) { return quil::fft(re, im, n, inverse); }
void FFTOPE::fftturn(double *re, double *im, long n) { quil::fftturn(re, im, n); }
void FFTOPE::fftshift(double *re, double *im, long n) { quil::fftshift(re, im, n); }
void FFTOPE::dvfftturn(DVECTOR_CLASS *x) { quil::fftturn(x->data, x->imag, x->length); }
void FFTOPE::dvfftshift(DVECTOR_CLASS *x) { quil::fftshift(x->data, x->imag, x->length); }

long FFTOPE::dvfft(DVECTOR_CLASS *x)
{
    if (x->imag == nullptr)
        x->dvialloc(0.0);
    return quil::fft(x->data, x->imag, x->length, 0);
}

long FFTOPE::dvifft(DVECTOR_CLASS *x)
{
    if (x->imag == nullptr)
        x->dvialloc(0.0);
    return quil::fft(x->data, x->imag, x->length, 1);
}

DVECTOR_CLASS *FFTOPE::xdvfft(DVECTOR_CLASS *x)
{
    DVECTOR_CLASS *y = VOPERATE::xdvclone(x);
    dvfft(y);
    return y;
}

DVECTOR_CLASS *FFTOPE::xdvifft(DVECTOR_CLASS *x)
{
    DVECTOR_CLASS *y = VOPERATE::xdvclone(x);
    dvifft(y);
    return y;
}

static DVECTOR_CLASS *_xfft(DVECTOR_CLASS *x, long fftl, int inverse)
{
    long n = 1L << quil::nextpow2(std::max(fftl, x->length));
    DVECTOR_CLASS *y = _newvec(n, 0.0);
    y->dvialloc(0.0);
    VOPERATE::dvpaste(y, x, 0, x->length, 0);
    quil::fft(y->data, y->imag, n, inverse);
    return y;
}

DVECTOR_CLASS *FFTOPE::xdvfft(DVECTOR_CLASS *x, long fftl) { return _xfft(x, fftl, 0); }
DVECTOR_CLASS *FFTOPE::xdvifft(DVECTOR_CLASS *x, long fftl) { return _xfft(x, fftl, 1); }

} // namespace quil
