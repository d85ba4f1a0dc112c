// Scalar numerics of the signal-processing library and its process-wide
// state: the warning switch and the seed of the shared generator.
#include "sp/basic.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sp/memory.h"

namespace quil {

// Draws uniform and Gaussian noise, sorts and shuffles arrays, and converts numbers to decibels,
// logarithms, text and clamped integers. Noise and shuffling advance one seed, so a draw in one
// place changes what later callers get; a shuffle is the merge sort run with a comparison that
// answers from noise. The warning switch only decides whether a log of zero is reported: the
// substitute value is stored either way.
int sp_warning = 0;

void sp_warn_on()
{
    sp_warning = 1;
}

void sp_warn_off()
{
    sp_warning = 0;
}

// Shared by every thread: each draw takes its steps in one exchange, so no
// step is lost or repeated and a noise value's two steps are consecutive.
static std::atomic<long> _seed{1};

// Keeps the state within 0..29281, so the product stays far from overflow: 1 steps to 6592, then
// to 15713.
static long _step(long x) { return (419 * x + 6173) % 29282; }

double simple_random()
{
    long x = _seed.load(std::memory_order_relaxed), y;
    // A failed exchange reloads x with the current seed, so the step is worked out again from
    // there. From seed 1 the first draw is 6592 / 29282, about 0.225; the result never reaches 1.
    do
        y = _step(x);
    while (!_seed.compare_exchange_weak(x, y, std::memory_order_relaxed));
    return static_cast<double>(y) / 29282.0;
}

double simple_gnoise(double sigma)
{
    long x = _seed.load(std::memory_order_relaxed), y1, y2;
    do {
        y1 = _step(x);
        y2 = _step(y1);
    } while (!_seed.compare_exchange_weak(x, y2, std::memory_order_relaxed));
    double r1 = static_cast<double>(y1) / 29282.0;
    double r2 = static_cast<double>(y2) / 29282.0;
    // Box-Muller transform of the two uniforms. The 1e-30 keeps the logarithm finite when r1 is 0,
    // which limits the magnitude to about 11.75 sigma.
    return sigma * std::sqrt(-2.0 * std::log(r1 + 1e-30)) * std::cos(2.0 * M_PI * r2);
}

// Ignores its arguments, so the same pair may compare differently each time.
int randsort_numcmp(const void *, const void *)
{
    double g1 = simple_gnoise(1.0);
    double g2 = simple_gnoise(1.0);
    if (g2 > g1)
        return -1;
    if (g1 > g2)
        return 1;
    return 0;
}

void randsort(void *base, int n, int size)
{
    if (base == nullptr || n < 2 || size < 1)
        return;
    // Standard library sorts require a consistent comparison, which randsort_numcmp does not give;
    // the merge sort does not depend on one.
    sp_sort(base, static_cast<size_t>(n), static_cast<size_t>(size), randsort_numcmp);
}

// Merges [lo, mid) and [mid, hi) of a through the scratch block t. Every
// index stays inside its run whatever cmp answers.
static void _merge_sort(char *a, char *t, size_t lo, size_t hi, size_t size,
                        int (*cmp)(const void *, const void *))
{
    if (hi - lo < 2)
        return;
    size_t mid = lo + (hi - lo) / 2;
    _merge_sort(a, t, lo, mid, size, cmp);
    _merge_sort(a, t, mid, hi, size, cmp);
    size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
        // The right-hand element goes first only when strictly smaller, so equal elements keep
        // their order.
        if (cmp(a + j * size, a + i * size) < 0)
            std::memcpy(t + (k++) * size, a + (j++) * size, size);
        else
            std::memcpy(t + (k++) * size, a + (i++) * size, size);
    }
    // One run is used up by now, so one of the two tail copies moves zero bytes.
    std::memcpy(t + k * size, a + i * size, (mid - i) * size);
    k += mid - i;
    std::memcpy(t + k * size, a + j * size, (hi - j) * size);
    std::memcpy(a + lo * size, t + lo * size, (hi - lo) * size);
}

void sp_sort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *))
{
    if (base == nullptr || n < 2 || size == 0)
        return;
    char *t = static_cast<char *>(safe_malloc_array(n, size));
    _merge_sort(static_cast<char *>(base), t, 0, n, size, cmp);
    std::free(t);
}

long factorial(int n)
{
    long r = 1;
    // Unsigned multiplication wraps where signed overflow would be undefined. With a 64-bit long,
    // 20! is the last exact result; n below 2 gives 1.
    for (int k = 2; k <= n; k++)
        r = static_cast<long>(static_cast<unsigned long>(r) * static_cast<unsigned long>(k));
    return r;
}

static void _decibel(double *x, long n, bool square, const char *warning)
{
    for (long k = 0; k < n; k++) {
        // An amplitude of 10 gives 20 dB, a power of 10 gives 10 dB.
        double v = square ? x[k] * x[k] : x[k];
        if (v <= 0.0) {
            if (sp_warning)
                std::fprintf(stderr, "%s", warning);
            // Replaces only values without a logarithm; it is no floor, as a power of 1e-12 still
            // gives -120.
            x[k] = -100.0;
        } else {
            x[k] = 10.0 * std::log10(v);
        }
    }
}

void decibel(double *x, long n)
{
    _decibel(x, n, true, "warning: decibel: log of zero\n");
}

void decibelp(double *x, long n)
{
    _decibel(x, n, false, "warning: decibelp: log of zero\n");
}

double round(double x)
{
    // Halves go upwards: -2.5 gives -2, where std::round gives -3.
    return std::floor(x + 0.5);
}

double fix(double x)
{
    return std::trunc(x);
}

double rem(double x, double y)
{
    // The result takes the sign of x: rem(-7, 3) is -7 - 3 * -2 = -1. A zero y gives NaN.
    return x - y * fix(x / y);
}

void ftos(char *dst, double x)
{
    if (x == 0.0) {
        std::strcpy(dst, "0");
        return;
    }
    double e = std::floor(std::log10(std::fabs(x)));
    // 12345 has e = 4 and becomes "1.2345e4"; 0.5 has e = -1 and stays "0.5". The caller's dst
    // must have room for the text and its terminator.
    bool with_exp = std::fabs(e) >= 4.0;
    double m = with_exp ? x / std::pow(10.0, e) : x;
    // "%f" of a double below 1e4 in magnitude, or of a mantissa, is short.
    char text[400];
    std::snprintf(text, sizeof(text), "%f", m);
    if (std::strchr(text, '.') != nullptr) {
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == '0')
            text[--n] = '\0';
        // The zero stripping stops at the point, so "100.000000" is now "100." and only the point
        // is left to drop.
        if (n > 0 && text[n - 1] == '.')
            text[--n] = '\0';
    }
    if (with_exp)
        std::sprintf(dst, "%se%.0f", text, e);
    else
        std::strcpy(dst, text);
}

template <class T>
static void _clog(T *re, T *im, const char *warning)
{
    if (re == nullptr)
        return;
    if (*re >= 0 && (im == nullptr || *im == 0)) {
        if (*re == 0) {
            if (sp_warning)
                std::fprintf(stderr, "%s", warning);
            *re = static_cast<T>(SP_LOG_ZERO);
        } else {
            *re = std::log(*re);
        }
        return;
    }
    if (im == nullptr) {
        // A negative real without a place for its angle keeps ln |x|.
        *re = std::log(-*re);
        return;
    }
    // The modulus must be taken before the angle overwrites *im, and *re must stay intact until
    // atan2 has read it.
    T r = std::sqrt(*re * *re + *im * *im);
    *im = std::atan2(*im, *re);
    *re = std::log(r);
}

template <class T>
static void _cexp(T *re, T *im)
{
    if (re == nullptr)
        return;
    if (im != nullptr && *re == 0) {
        T a = *im;
        *re = std::cos(a);
        *im = std::sin(a);
    } else if (im != nullptr && *im != 0) {
        // Both values are copied first because the two results overwrite their own inputs.
        T g = std::exp(*re), a = *im;
        *re = g * std::cos(a);
        *im = g * std::sin(a);
    } else {
        *re = std::exp(*re);
    }
}

void clog(double *re, double *im)
{
    _clog(re, im, "warning: clog: log of zero\n");
}

void clogf(float *re, float *im)
{
    _clog(re, im, "warning: clogf: log of zero\n");
}

void cexp(double *re, double *im)
{
    _cexp(re, im);
}

void cexpf(float *re, float *im)
{
    _cexp(re, im);
}

long sp_dtol(double x)
{
    // NaN and out-of-range values are caught first, since casting them to an integer is undefined.
    if (std::isnan(x))
        return 0;
    // 2^63 is exact in double; anything at or beyond it does not fit.
    if (x >= 9223372036854775808.0)
        return __LONG_MAX__;
    if (x <= -9223372036854775808.0)
        return -__LONG_MAX__ - 1;
    return static_cast<long>(x);
}

int sp_dtoi(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483648.0)
        return __INT_MAX__;
    // The bound is one below the smallest int because the cast truncates: -2147483648.7 still fits
    // as -2147483648.
    if (x <= -2147483649.0)
        return -__INT_MAX__ - 1;
    return static_cast<int>(x);
}

} // namespace quil
