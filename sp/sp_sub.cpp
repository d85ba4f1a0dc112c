// The class layer over double vectors and matrices. Its numeric conventions
// are those of the record library; what differs is the storage (array new)
// and that the operator strings never warn.
#include "sp/sp_sub.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/voperate.h"

namespace quil {

// Implements owning vector and matrix objects, a small random generator and static helpers that
// forward their arithmetic to the free functions of quil. An object's arrays are lent to those
// functions through a short-lived DVECTOR_STRUCT holding the same pointers, so element changes
// land in the object, but a pointer replaced in the view would not. The helpers with an x prefix
// build a new object, usually by cloning and then running the in-place form, and the caller must
// delete it. Allocation failure goes to heapover(), which exits, so no caller tests for null. The
// unsuffixed random functions share one atomic seed.
void heapover()
{
    std::fputs("Can't malloc\n", stderr);
    std::exit(1);
}

// n doubles from array new, never throwing: failure ends the process.
static double *_doubles(long n)
{
    // The limit is checked before the size is formed, because array new may throw on an impossible
    // length even in its nothrow form. A length of 0 passes and still yields a non-null pointer.
    if (n < 0 || static_cast<unsigned long>(n) > PTRDIFF_MAX / sizeof(double))
        heapover();
    double *p = new (std::nothrow) double[static_cast<size_t>(n)];
    if (p == nullptr)
        heapover();
    return p;
}

// The nothrow new covers only the object itself; its arrays are obtained inside the constructor by
// _doubles, which has its own failure path.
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

// re and im must each hold at least n values when given. The imaginary array is created only for a
// non-null im, so cloning a real vector gives a real vector.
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

// The old array is released, not resized, so earlier values are lost and any view taken before
// this call holds a stale imag pointer.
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

// Only data is searched. The strict comparison keeps the first of equal values: {1, 3, 3} gives 3
// at position 1. A NaN in element 0 stays the answer, because no comparison with it is true; a
// later NaN is passed over.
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

// The whole real part is drawn before the imaginary part, and each value takes two generator
// steps. Changing that order changes the sequence a given seed produces.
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
    // Guards the byte count of the pointer table; _doubles guards each row. Rows are separate
    // allocations, so data[0] + col does not lead to data[1].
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

// One generator step; 128-bit so that any caller seed steps without
// overflow (64 bits suffice for every seed the generator itself makes).
static long _lcg(long x)
{
    // Within this range 419 * x stays below about 1.9e18, which fits in 64 bits. Seed 1 steps to
    // 6592, then to 15713. The remainder takes the sign of its dividend, so -100 steps to -6445.
    if (x >= -(1L << 52) && x <= (1L << 52))
        return (419 * x + 6173) % 29282;
    return static_cast<long>((419 * static_cast<__int128>(x) + 6173) % 29282);
}

// The generator's values are k / 29282 with k in [0, 29282) (a negative
// caller seed can give a negative one): the radius and the cosine of each k
// are made once, by the same expressions, so a deviate is two look-ups.
namespace {
const long _LCG_M = 29282;
struct _GnoiseTables {
    std::vector<double> radius, cosine;
    _GnoiseTables() : radius(_LCG_M), cosine(_LCG_M)
    {
        for (long k = 0; k < _LCG_M; k++) {
            const double r = static_cast<double>(k) / 29282.0;
            // The 1e-30 keeps the logarithm finite at k = 0, where the radius is about 11.75. For
            // k of 1 and up it is too small to alter r.
            radius[k] = std::sqrt(-2.0 * std::log(r + 1e-30));
            cosine[k] = std::cos(2.0 * M_PI * r);
        }
    }
};
const _GnoiseTables &_gnoise_tables()
{
    // Built on first use, with the language guaranteeing a single construction across threads;
    // after that the tables are only read.
    static const _GnoiseTables t;
    return t;
}
}  // namespace

// The class's own seed, shared by every thread: one exchange per step.
static std::atomic<long> _basic_seed{1};

double BASIC::simple_random()
{
    // A failed exchange reloads x, so y is recomputed from the newer seed and no step is lost or
    // handed out twice. Relaxed order is enough since no other data is published through the seed.
    // The first draw is 6592 / 29282, about 0.225.
    long x = _basic_seed.load(std::memory_order_relaxed), y;
    do
        y = _lcg(x);
    while (!_basic_seed.compare_exchange_weak(x, y, std::memory_order_relaxed));
    return static_cast<double>(y) / 29282.0;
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

// sigma * radius(r1) * cosine(r2) for generator states k1 and k2.
static double _gnoise_of(double sigma, long k1, long k2)
{
    // Guards the table indexes. States outside the range use the formula, whose factors are
    // multiplied in the same order, so both routes must be changed together.
    if (k1 >= 0 && k1 < _LCG_M && k2 >= 0 && k2 < _LCG_M) {
        const _GnoiseTables &t = _gnoise_tables();
        return sigma * t.radius[k1] * t.cosine[k2];
    }
    return _gnoise(sigma, static_cast<double>(k1) / 29282.0, static_cast<double>(k2) / 29282.0);
}

double BASIC::simple_gnoise(double sigma)
{
    // Drawn in separate statements because the evaluation order of function arguments is not
    // fixed, and swapping radius and angle would change the result. Another thread may step the
    // seed between the two draws.
    double r1 = simple_random();
    double r2 = simple_random();
    return _gnoise(sigma, r1, r2);
}

double BASIC::simple_gnoise_r(double sigma, long *seed)
{
    const long s = *seed;
    if (s >= 0 && s < _LCG_M) {
        // Two steps at once (419^2 and 420 * 6173 reduced modulo 29282), so
        // the next deviate does not wait for the first step.
        const long k1 = (419 * s + 6173) % _LCG_M, k2 = (29151 * s + 15844) % _LCG_M;
        *seed = k2;
        return _gnoise_of(sigma, k1, k2);
    }
    // Seeds outside [0, 29282) step one at a time. A large positive seed lands in range after the
    // first step, so the next call takes the shorter route.
    const long k1 = *seed = _lcg(*seed);
    const long k2 = *seed = _lcg(*seed);
    return _gnoise_of(sigma, k1, k2);
}

double BASIC::randn() { return simple_gnoise(1.0); }
double BASIC::randn_r(long *seed) { return simple_gnoise_r(1.0, seed); }
// The quil:: qualifier is needed here and in the other forwarders: the bare name would find the
// member itself.
void BASIC::clog(double *re, double *im) { quil::clog(re, im); }
void BASIC::cexp(double *re, double *im) { quil::cexp(re, im); }
// The quotient is cut towards zero, so the result takes the sign of x: rem(-7, 3) is -1.
double BASIC::rem(double x, double y) { return x - y * std::trunc(x / y); }
// Halves go upwards, unlike std::round: 2.5 gives 3 and -2.5 gives -2.
double BASIC::roundt(double x) { return std::floor(x + 0.5); }

// ----------------------------------------------------------------- VOPERATE

// The record library's element-wise code runs over a view of the object's
// arrays; the class never warns.
static DVECTOR_STRUCT _view(DVECTOR_CLASS *x) { return DVECTOR_STRUCT{x->length, x->data, x->imag}; }

void VOPERATE::dvpaste(DVECTOR_CLASS *dst, DVECTOR_CLASS *src, long pos, long len, int add)
{
    DVECTOR_STRUCT vd = _view(dst), vs = _view(src);
    quil::dvpaste(&vd, &vs, pos, len, add);
}

void VOPERATE::dvcumsum(DVECTOR_CLASS *x)
{
    DVECTOR_STRUCT v = _view(x);
    quil::dvcumsum(&v);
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
    // Starts as zeros, so positions that fall outside x read as 0. Offset -1 and length 3 give 0,
    // x[0], x[1]. A negative len gives an empty vector.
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

// The shorter input sets the length, and a null input leaves its part zero. Two nulls give an
// empty complex vector, not a null pointer.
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

void VOPERATE::dvoper(DVECTOR_CLASS *a, const char *op, DVECTOR_CLASS *b)
{
    // The object allocates its own imaginary part, so the record code never has to.
    if (b->imag != nullptr && a->imag == nullptr)
        a->dvialloc(0.0);
    // The views copy the pointers, so they must be taken after the allocation above; an earlier
    // view of a would still carry a null imag.
    DVECTOR_STRUCT va = _view(a), vb = _view(b);
    quil::dvoper(&va, op, &vb, "dvoper", nullptr);
}

void VOPERATE::dvscoper(DVECTOR_CLASS *a, const char *op, double s)
{
    DVECTOR_STRUCT va = _view(a);
    quil::dvscoper(&va, op, s, "dvscoper", nullptr);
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
    // The transform works in place and needs somewhere to put its imaginary results, so a real
    // vector becomes complex here and stays so.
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
    // A small fftl never truncates the input: with fftl 256 and length 300, it is 300 that is
    // handed to nextpow2.
    long n = 1L << quil::nextpow2(std::max(fftl, x->length));
    DVECTOR_CLASS *y = _newvec(n, 0.0);
    y->dvialloc(0.0);
    // The paste touches y->imag only when x has an imaginary part, so for a real x the zeros set
    // above serve as the input.
    VOPERATE::dvpaste(y, x, 0, x->length, 0);
    quil::fft(y->data, y->imag, n, inverse);
    return y;
}

DVECTOR_CLASS *FFTOPE::xdvfft(DVECTOR_CLASS *x, long fftl) { return _xfft(x, fftl, 0); }
DVECTOR_CLASS *FFTOPE::xdvifft(DVECTOR_CLASS *x, long fftl) { return _xfft(x, fftl, 1); }

} // namespace quil
