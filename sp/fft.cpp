// Radix-2 FFT and the spectrum / cepstrum wrappers over vector records.
//
// The transform keeps the classic arithmetic exactly: twiddles of a stage
// come from the recurrence u <- u w with w = e^(-i pi / h), and every
// butterfly computes t = x[p] u, x[p] = x[i] - t, x[i] = x[i] + t. For
// speed the twiddles and the bit-reversal tables of each size are computed
// once and cached process-wide (never freed). The butterflies of a stage are
// independent and the swaps of the bit reversal disjoint, so running them
// span by span, two stages per pass, block by block and several at a time
// in SIMD lanes (no contraction) gives the same bits as the textbook loop.
#include "sp/fft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUIL_FFT_X86 1
#endif

#include "sp/basic.h"
#include "sp/filter.h"
#include "sp/memory.h"
#include "sp/voperate.h"

namespace quil {

long nextpow2(long n)
{
    if (n < 3)
        return 1;
    long m = 2;
    while (m < 62 && (1L << m) < n)
        m++;
    return m;
}

namespace {

// Tables of one size: swap pairs (i, j), i < j, of the bit reversal, and
// the twiddles of the stage of half span h at [h - 1, 2h - 1).
template <class T>
struct _Plan {
    long nswap;
    uint32_t *swap;
    // n >= 16: the bit reversal of each middle value (bits 2 .. m-3) of an
    // index, for the blocked SIMD permutation.
    uint32_t *midrev;
    T *wr;
    T *wi;
};

} // namespace

// Sizes up to 2^20 are cached (a 2^20-point plan holds about 20 MB for
// double); larger ones run the textbook loop without tables.
static const long _MAX_CACHED_M = 20;

template <class T>
static std::atomic<_Plan<T> *> *_plan_slots()
{
    static std::atomic<_Plan<T> *> slots[_MAX_CACHED_M + 1];
    return slots;
}

template <class T>
static void _stage_twiddle(long h, T *wr, T *wi)
{
    const T cr = static_cast<T>(std::cos(M_PI / static_cast<double>(h)));
    const T ci = static_cast<T>(std::sin(-M_PI / static_cast<double>(h)));
    T ur = 1, ui = 0;
    for (long j = 0; j < h; j++) {
        wr[j] = ur;
        wi[j] = ui;
        T t = ur * cr - ui * ci;
        ui = ur * ci + ui * cr;
        ur = t;
    }
}

static long _bitrev(long i, long m)
{
    long r = 0;
    for (long b = 0; b < m; b++)
        r |= ((i >> b) & 1) << (m - 1 - b);
    return r;
}

template <class T>
static _Plan<T> *_build_plan(long m)
{
    long n = 1L << m;
    _Plan<T> *p = static_cast<_Plan<T> *>(safe_malloc(sizeof(_Plan<T>)));
    p->swap = static_cast<uint32_t *>(safe_malloc_array(static_cast<size_t>(n), sizeof(uint32_t)));
    p->wr = static_cast<T *>(safe_malloc_array(static_cast<size_t>(n), sizeof(T)));
    p->wi = static_cast<T *>(safe_malloc_array(static_cast<size_t>(n), sizeof(T)));
    // The swaps are disjoint, so any order gives the same result. Walking
    // i as (high q bits, middle, low q bits) with the middle outermost keeps
    // both ends of the swaps of one middle value in a few cache lines;
    // the plain order strides by n/2 and thrashes a set-associative cache.
    long ns = 0;
    const long q = m >= 6 ? 3 : 0, mid_bits = m - 2 * q;
    for (long mid = 0; mid < (1L << mid_bits); mid++)
        for (long hi = 0; hi < (1L << q); hi++)
            for (long lo = 0; lo < (1L << q); lo++) {
                long i = (hi << (m - q)) | (mid << q) | lo;
                long j = _bitrev(i, m);
                if (j > i) {
                    p->swap[2 * ns] = static_cast<uint32_t>(i);
                    p->swap[2 * ns + 1] = static_cast<uint32_t>(j);
                    ns++;
                }
            }
    p->nswap = ns;
    long nmid = m >= 4 ? 1L << (m - 4) : 1;
    p->midrev = static_cast<uint32_t *>(safe_malloc_array(static_cast<size_t>(nmid), sizeof(uint32_t)));
    for (long k = 0; m >= 4 && k < nmid; k++)
        p->midrev[k] = static_cast<uint32_t>(_bitrev(k, m - 4));
    for (long h = 1; h < n; h *= 2)
        _stage_twiddle(h, p->wr + h - 1, p->wi + h - 1);
    return p;
}

template <class T>
static const _Plan<T> *_plan(long m)
{
    std::atomic<_Plan<T> *> &slot = _plan_slots<T>()[m];
    _Plan<T> *p = slot.load(std::memory_order_acquire);
    if (p != nullptr)
        return p;
    p = _build_plan<T>(m);
    _Plan<T> *expected = nullptr;
    if (!slot.compare_exchange_strong(expected, p, std::memory_order_acq_rel)) {
        std::free(p->swap);
        std::free(p->midrev);
        std::free(p->wr);
        std::free(p->wi);
        std::free(p);
        p = expected;
    }
    return p;
}

// One butterfly on elements i and p = i + h with twiddle (ur, ui).
template <class T>
static inline void _bfly(T *re, T *im, long i, long p, T ur, T ui)
{
    T tr = re[p] * ur - im[p] * ui;
    T ti = re[p] * ui + im[p] * ur;
    re[p] = re[i] - tr;
    im[p] = im[i] - ti;
    re[i] += tr;
    im[i] += ti;
}

// The textbook transform, for sizes beyond the cache.
template <class T>
static void _fft_direct(T *re, T *im, long n, long m)
{
    for (long i = 1, j = 0; i < n - 1; i++) {
        long k = n / 2;
        while (j >= k) {
            j -= k;
            k /= 2;
        }
        j += k;
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (long s = 1; s <= m; s++) {
        long le = 1L << s, h = le / 2;
        const T cr = static_cast<T>(std::cos(M_PI / static_cast<double>(h)));
        const T ci = static_cast<T>(std::sin(-M_PI / static_cast<double>(h)));
        T ur = 1, ui = 0;
        for (long j = 0; j < h; j++) {
            for (long i = j; i < n; i += le)
                _bfly(re, im, i, i + h, ur, ui);
            T t = ur * cr - ui * ci;
            ui = ur * ci + ui * cr;
            ur = t;
        }
    }
}

// Stages 1 and 2 together, four elements at a time.
template <class T>
static void _stages12(T *re, T *im, long n, const _Plan<T> *p)
{
    const T u0r = p->wr[0], u0i = p->wi[0];
    if (n == 2) {
        _bfly(re, im, 0, 1, u0r, u0i);
        return;
    }
    const T s0r = p->wr[1], s0i = p->wi[1], s1r = p->wr[2], s1i = p->wi[2];
    for (long i = 0; i < n; i += 4) {
        _bfly(re, im, i, i + 1, u0r, u0i);
        _bfly(re, im, i + 2, i + 3, u0r, u0i);
        _bfly(re, im, i, i + 2, s0r, s0i);
        _bfly(re, im, i + 1, i + 3, s1r, s1i);
    }
}

template <class T>
static void _stage_scalar(T *re, T *im, long n, long h, const T *wr, const T *wi)
{
    for (long i0 = 0; i0 < n; i0 += 2 * h) {
        T *__restrict ar = re + i0;
        T *__restrict ai = im + i0;
        T *__restrict br = ar + h;
        T *__restrict bi = ai + h;
        for (long j = 0; j < h; j++) {
            T tr = br[j] * wr[j] - bi[j] * wi[j];
            T ti = br[j] * wi[j] + bi[j] * wr[j];
            br[j] = ar[j] - tr;
            bi[j] = ai[j] - ti;
            ar[j] += tr;
            ai[j] += ti;
        }
    }
}

template <class T>
static void _permute(T *x, const _Plan<T> *p)
{
    const uint32_t *sw = p->swap;
    for (long s = 0; s < p->nswap; s++) {
        uint32_t i = sw[2 * s], j = sw[2 * s + 1];
        T t = x[i];
        x[i] = x[j];
        x[j] = t;
    }
}

#ifdef QUIL_FFT_X86
// Four double butterflies: (a, b) <- (a + b u, a - b u).
#define QUIL_BFLY4(ar, ai, br, bi, ur, ui)                                                                    \
    do {                                                                                                     \
        __m256d tr_ = _mm256_sub_pd(_mm256_mul_pd(br, ur), _mm256_mul_pd(bi, ui));                           \
        __m256d ti_ = _mm256_add_pd(_mm256_mul_pd(br, ui), _mm256_mul_pd(bi, ur));                           \
        br = _mm256_sub_pd(ar, tr_);                                                                         \
        bi = _mm256_sub_pd(ai, ti_);                                                                         \
        ar = _mm256_add_pd(ar, tr_);                                                                         \
        ai = _mm256_add_pd(ai, ti_);                                                                         \
    } while (0)

// 4 x 4 transpose of doubles (its own inverse).
#define QUIL_TRANSPOSE4(r0, r1, r2, r3)                                                                       \
    do {                                                                                                     \
        __m256d t0_ = _mm256_unpacklo_pd(r0, r1), t1_ = _mm256_unpackhi_pd(r0, r1);                          \
        __m256d t2_ = _mm256_unpacklo_pd(r2, r3), t3_ = _mm256_unpackhi_pd(r2, r3);                          \
        r0 = _mm256_permute2f128_pd(t0_, t2_, 0x20);                                                         \
        r1 = _mm256_permute2f128_pd(t1_, t3_, 0x20);                                                         \
        r2 = _mm256_permute2f128_pd(t0_, t2_, 0x31);                                                         \
        r3 = _mm256_permute2f128_pd(t1_, t3_, 0x31);                                                         \
    } while (0)

// Bit reversal of one array in 4 x 4 blocks. Writing an index as
// (hi: top 2 bits, mid, lo: low 2 bits), the block of a mid value (rows hi,
// columns lo) trades places with the block of rev(mid), transposed, with
// rows and columns in 2-bit reversed order (0, 2, 1, 3).
__attribute__((target("avx2"))) static void _permute_avx2(double *x, long n, long m, const uint32_t *midrev)
{
    const long rs = n / 4; // row stride: one step of hi
    const long nmid = 1L << (m - 4);
    for (long mid = 0; mid < nmid; mid++) {
        long rmid = midrev[mid];
        if (rmid < mid)
            continue;
        double *a = x + (mid << 2), *b = x + (rmid << 2);
        __m256d a0 = _mm256_loadu_pd(a), a1 = _mm256_loadu_pd(a + rs);
        __m256d a2 = _mm256_loadu_pd(a + 2 * rs), a3 = _mm256_loadu_pd(a + 3 * rs);
        __m256d b0 = _mm256_loadu_pd(b), b1 = _mm256_loadu_pd(b + rs);
        __m256d b2 = _mm256_loadu_pd(b + 2 * rs), b3 = _mm256_loadu_pd(b + 3 * rs);
        QUIL_TRANSPOSE4(a0, a1, a2, a3);
        QUIL_TRANSPOSE4(b0, b1, b2, b3);
        // New row hi of a = transposed row rev2(hi) of b, columns reversed.
        _mm256_storeu_pd(a, _mm256_permute4x64_pd(b0, 0xD8));
        _mm256_storeu_pd(a + rs, _mm256_permute4x64_pd(b2, 0xD8));
        _mm256_storeu_pd(a + 2 * rs, _mm256_permute4x64_pd(b1, 0xD8));
        _mm256_storeu_pd(a + 3 * rs, _mm256_permute4x64_pd(b3, 0xD8));
        if (rmid == mid)
            continue;
        _mm256_storeu_pd(b, _mm256_permute4x64_pd(a0, 0xD8));
        _mm256_storeu_pd(b + rs, _mm256_permute4x64_pd(a2, 0xD8));
        _mm256_storeu_pd(b + 2 * rs, _mm256_permute4x64_pd(a1, 0xD8));
        _mm256_storeu_pd(b + 3 * rs, _mm256_permute4x64_pd(a3, 0xD8));
    }
}

// Stages 1 and 2 on four groups of four at a time (n a multiple of 16):
// after a transpose each lane holds one group.
// negate flips the sign of every imaginary part on the way in (the first
// conjugation of an inverse transform).
__attribute__((target("avx"))) static void _stages12_avx(double *re, double *im, long n, const _Plan<double> *p,
                                                         bool negate)
{
    const __m256d flip = negate ? _mm256_set1_pd(-0.0) : _mm256_setzero_pd();
    const __m256d u0r = _mm256_set1_pd(p->wr[0]), u0i = _mm256_set1_pd(p->wi[0]);
    const __m256d s0r = _mm256_set1_pd(p->wr[1]), s0i = _mm256_set1_pd(p->wi[1]);
    const __m256d s1r = _mm256_set1_pd(p->wr[2]), s1i = _mm256_set1_pd(p->wi[2]);
    for (long i = 0; i < n; i += 16) {
        __m256d r0 = _mm256_loadu_pd(re + i), r1 = _mm256_loadu_pd(re + i + 4);
        __m256d r2 = _mm256_loadu_pd(re + i + 8), r3 = _mm256_loadu_pd(re + i + 12);
        __m256d i0 = _mm256_loadu_pd(im + i), i1 = _mm256_loadu_pd(im + i + 4);
        __m256d i2 = _mm256_loadu_pd(im + i + 8), i3 = _mm256_loadu_pd(im + i + 12);
        i0 = _mm256_xor_pd(i0, flip);
        i1 = _mm256_xor_pd(i1, flip);
        i2 = _mm256_xor_pd(i2, flip);
        i3 = _mm256_xor_pd(i3, flip);
        QUIL_TRANSPOSE4(r0, r1, r2, r3);
        QUIL_TRANSPOSE4(i0, i1, i2, i3);
        QUIL_BFLY4(r0, i0, r1, i1, u0r, u0i);
        QUIL_BFLY4(r2, i2, r3, i3, u0r, u0i);
        QUIL_BFLY4(r0, i0, r2, i2, s0r, s0i);
        QUIL_BFLY4(r1, i1, r3, i3, s1r, s1i);
        QUIL_TRANSPOSE4(r0, r1, r2, r3);
        QUIL_TRANSPOSE4(i0, i1, i2, i3);
        _mm256_storeu_pd(re + i, r0);
        _mm256_storeu_pd(re + i + 4, r1);
        _mm256_storeu_pd(re + i + 8, r2);
        _mm256_storeu_pd(re + i + 12, r3);
        _mm256_storeu_pd(im + i, i0);
        _mm256_storeu_pd(im + i + 4, i1);
        _mm256_storeu_pd(im + i + 8, i2);
        _mm256_storeu_pd(im + i + 12, i3);
    }
}

// One stage of half span h (a multiple of 4). Results are multiplied by
// (sr, si) before they are stored: (1, 1) is exact, (1/n, -1/n) ends an
// inverse transform.
__attribute__((target("avx"))) static void _stage_avx(double *re, double *im, long n, long h, const double *wr,
                                                      const double *wi, double fr, double fi)
{
    const __m256d sr = _mm256_set1_pd(fr), si = _mm256_set1_pd(fi);
    for (long i0 = 0; i0 < n; i0 += 2 * h) {
        double *ar = re + i0, *ai = im + i0, *br = ar + h, *bi = ai + h;
        for (long j = 0; j < h; j += 4) {
            __m256d xr = _mm256_loadu_pd(ar + j), xi = _mm256_loadu_pd(ai + j);
            __m256d yr = _mm256_loadu_pd(br + j), yi = _mm256_loadu_pd(bi + j);
            __m256d ur = _mm256_loadu_pd(wr + j), ui = _mm256_loadu_pd(wi + j);
            QUIL_BFLY4(xr, xi, yr, yi, ur, ui);
            _mm256_storeu_pd(ar + j, _mm256_mul_pd(xr, sr));
            _mm256_storeu_pd(ai + j, _mm256_mul_pd(xi, si));
            _mm256_storeu_pd(br + j, _mm256_mul_pd(yr, sr));
            _mm256_storeu_pd(bi + j, _mm256_mul_pd(yi, si));
        }
    }
}

// The stages of half span h and 2h in one pass over blocks of 4h; w1 are
// the twiddles of the first stage, w2 those of the second. With scale the
// results are multiplied by (fr, fi) as in _stage_avx.
template <bool scale>
__attribute__((target("avx"))) static void _stage2_avx(double *re, double *im, long n, long h, const double *w1r,
                                                       const double *w1i, const double *w2r, const double *w2i,
                                                       double fr, double fi)
{
    const __m256d sr = _mm256_set1_pd(fr), si = _mm256_set1_pd(fi);
    for (long i0 = 0; i0 < n; i0 += 4 * h) {
        double *r = re + i0, *m = im + i0;
        for (long j = 0; j < h; j += 4) {
            __m256d ar = _mm256_loadu_pd(r + j), ai = _mm256_loadu_pd(m + j);
            __m256d br = _mm256_loadu_pd(r + h + j), bi = _mm256_loadu_pd(m + h + j);
            __m256d cr = _mm256_loadu_pd(r + 2 * h + j), ci = _mm256_loadu_pd(m + 2 * h + j);
            __m256d dr = _mm256_loadu_pd(r + 3 * h + j), di = _mm256_loadu_pd(m + 3 * h + j);
            __m256d ur = _mm256_loadu_pd(w1r + j), ui = _mm256_loadu_pd(w1i + j);
            QUIL_BFLY4(ar, ai, br, bi, ur, ui);
            QUIL_BFLY4(cr, ci, dr, di, ur, ui);
            __m256d vr = _mm256_loadu_pd(w2r + j), vi = _mm256_loadu_pd(w2i + j);
            QUIL_BFLY4(ar, ai, cr, ci, vr, vi);
            vr = _mm256_loadu_pd(w2r + h + j);
            vi = _mm256_loadu_pd(w2i + h + j);
            QUIL_BFLY4(br, bi, dr, di, vr, vi);
            if (scale) {
                ar = _mm256_mul_pd(ar, sr);
                br = _mm256_mul_pd(br, sr);
                cr = _mm256_mul_pd(cr, sr);
                dr = _mm256_mul_pd(dr, sr);
                ai = _mm256_mul_pd(ai, si);
                bi = _mm256_mul_pd(bi, si);
                ci = _mm256_mul_pd(ci, si);
                di = _mm256_mul_pd(di, si);
            }
            _mm256_storeu_pd(r + j, ar);
            _mm256_storeu_pd(m + j, ai);
            _mm256_storeu_pd(r + h + j, br);
            _mm256_storeu_pd(m + h + j, bi);
            _mm256_storeu_pd(r + 2 * h + j, cr);
            _mm256_storeu_pd(m + 2 * h + j, ci);
            _mm256_storeu_pd(r + 3 * h + j, dr);
            _mm256_storeu_pd(m + 3 * h + j, di);
        }
    }
}

// The stages of half span h, 2h and 4h in one pass over blocks of 8h; w1,
// w2, w3 are their twiddles. With scale the results are multiplied by
// (fr, fi) as in _stage_avx.
template <bool scale>
__attribute__((target("avx"))) static void _stage3_avx(double *re, double *im, long n, long h, const _Plan<double> *p,
                                                       double fr, double fi)
{
    const double *w1r = p->wr + h - 1, *w1i = p->wi + h - 1;
    const double *w2r = p->wr + 2 * h - 1, *w2i = p->wi + 2 * h - 1;
    const double *w3r = p->wr + 4 * h - 1, *w3i = p->wi + 4 * h - 1;
    const __m256d sr = _mm256_set1_pd(fr), si = _mm256_set1_pd(fi);
    for (long i0 = 0; i0 < n; i0 += 8 * h) {
        double *r = re + i0, *m = im + i0;
        for (long j = 0; j < h; j += 4) {
            __m256d xr[8], xi[8];
#pragma GCC unroll 8
            for (int k = 0; k < 8; k++) {
                xr[k] = _mm256_loadu_pd(r + k * h + j);
                xi[k] = _mm256_loadu_pd(m + k * h + j);
            }
            __m256d ur = _mm256_loadu_pd(w1r + j), ui = _mm256_loadu_pd(w1i + j);
#pragma GCC unroll 8
            for (int k = 0; k < 8; k += 2)
                QUIL_BFLY4(xr[k], xi[k], xr[k + 1], xi[k + 1], ur, ui);
#pragma GCC unroll 4
            for (int b = 0; b < 2; b++) {
                ur = _mm256_loadu_pd(w2r + b * h + j);
                ui = _mm256_loadu_pd(w2i + b * h + j);
                QUIL_BFLY4(xr[b], xi[b], xr[b + 2], xi[b + 2], ur, ui);
                QUIL_BFLY4(xr[b + 4], xi[b + 4], xr[b + 6], xi[b + 6], ur, ui);
            }
#pragma GCC unroll 4
            for (int b = 0; b < 4; b++) {
                ur = _mm256_loadu_pd(w3r + b * h + j);
                ui = _mm256_loadu_pd(w3i + b * h + j);
                QUIL_BFLY4(xr[b], xi[b], xr[b + 4], xi[b + 4], ur, ui);
            }
#pragma GCC unroll 8
            for (int k = 0; k < 8; k++) {
                if (scale) {
                    xr[k] = _mm256_mul_pd(xr[k], sr);
                    xi[k] = _mm256_mul_pd(xi[k], si);
                }
                _mm256_storeu_pd(r + k * h + j, xr[k]);
                _mm256_storeu_pd(m + k * h + j, xi[k]);
            }
        }
    }
}

#undef QUIL_BFLY4
#undef QUIL_TRANSPOSE4

// h a multiple of 8.
__attribute__((target("avx"))) static void _stage_avx(float *re, float *im, long n, long h, const float *wr,
                                                      const float *wi)
{
    for (long i0 = 0; i0 < n; i0 += 2 * h) {
        float *ar = re + i0, *ai = im + i0, *br = ar + h, *bi = ai + h;
        for (long j = 0; j < h; j += 8) {
            __m256 xr = _mm256_loadu_ps(br + j), xi = _mm256_loadu_ps(bi + j);
            __m256 ur = _mm256_loadu_ps(wr + j), ui = _mm256_loadu_ps(wi + j);
            __m256 tr = _mm256_sub_ps(_mm256_mul_ps(xr, ur), _mm256_mul_ps(xi, ui));
            __m256 ti = _mm256_add_ps(_mm256_mul_ps(xr, ui), _mm256_mul_ps(xi, ur));
            __m256 yr = _mm256_loadu_ps(ar + j), yi = _mm256_loadu_ps(ai + j);
            _mm256_storeu_ps(br + j, _mm256_sub_ps(yr, tr));
            _mm256_storeu_ps(bi + j, _mm256_sub_ps(yi, ti));
            _mm256_storeu_ps(ar + j, _mm256_add_ps(yr, tr));
            _mm256_storeu_ps(ai + j, _mm256_add_ps(yi, ti));
        }
    }
}

// __builtin_cpu_init first: a static constructor elsewhere may get here
// before libgcc's own initialisation has run.
static bool _cpu_has(bool avx2)
{
    __builtin_cpu_init();
    return avx2 ? __builtin_cpu_supports("avx2") : __builtin_cpu_supports("avx");
}

static bool _have_avx()
{
    static const bool avx = _cpu_has(false);
    return avx;
}

static bool _have_avx2()
{
    static const bool avx2 = _cpu_has(true);
    return avx2;
}

// The whole double transform, conjugations and scaling folded into the
// first and last passes; false when the host or size does not suit.
static bool _fft_simd(double *re, double *im, long n, const _Plan<double> *p, int inverse)
{
    if (n < 16 || !_have_avx())
        return false;
    if (_have_avx2()) {
        long m = nextpow2(n);
        _permute_avx2(re, n, m, p->midrev);
        _permute_avx2(im, n, m, p->midrev);
    } else {
        _permute(re, p);
        _permute(im, p);
    }
    _stages12_avx(re, im, n, p, inverse != 0);
    const double fr = inverse ? 1.0 / static_cast<double>(n) : 1.0, fi = inverse ? -fr : 1.0;
    // Stages of half span 4 .. n/2, three per pass where they divide well
    // (four left go as two pairs); the last pass applies the scaling.
    long h = 4, left = nextpow2(n) - 2;
    while (left > 0) {
        long k = left == 1 ? 1 : (left == 2 || left == 4) ? 2 : 3;
        bool last = k == left;
        if (k == 3) {
            if (last)
                _stage3_avx<true>(re, im, n, h, p, fr, fi);
            else
                _stage3_avx<false>(re, im, n, h, p, 1.0, 1.0);
        } else if (k == 2) {
            const double *w1r = p->wr + h - 1, *w1i = p->wi + h - 1, *w2r = p->wr + 2 * h - 1,
                         *w2i = p->wi + 2 * h - 1;
            if (last)
                _stage2_avx<true>(re, im, n, h, w1r, w1i, w2r, w2i, fr, fi);
            else
                _stage2_avx<false>(re, im, n, h, w1r, w1i, w2r, w2i, 1.0, 1.0);
        } else {
            _stage_avx(re, im, n, h, p->wr + h - 1, p->wi + h - 1, fr, fi);
        }
        h <<= k;
        left -= k;
    }
    return true;
}

// Float: the stages of at least eight butterflies a span run in SIMD.
static bool _stages_simd(float *re, float *im, long n, const _Plan<float> *p)
{
    if (n < 16 || !_have_avx())
        return false;
    _stages12(re, im, n, p);
    for (long h = 4; h < n; h *= 2) {
        if (h % 8 == 0)
            _stage_avx(re, im, n, h, p->wr + h - 1, p->wi + h - 1);
        else
            _stage_scalar(re, im, n, h, p->wr + h - 1, p->wi + h - 1);
    }
    return true;
}

static bool _fft_simd(float *, float *, long, const _Plan<float> *, int)
{
    return false;
}

static bool _stages_simd(double *, double *, long, const _Plan<double> *)
{
    return false;
}
#endif

template <class T>
static void _fft_planned(T *re, T *im, long n, const _Plan<T> *p)
{
    _permute(re, p);
    _permute(im, p);
#ifdef QUIL_FFT_X86
    if (_stages_simd(re, im, n, p))
        return;
#endif
    _stages12(re, im, n, p);
    for (long h = 4; h < n; h *= 2)
        _stage_scalar(re, im, n, h, p->wr + h - 1, p->wi + h - 1);
}

template <class T>
static void _negate(T *__restrict x, long n)
{
    for (long k = 0; k < n; k++)
        x[k] = -x[k];
}

template <class T>
static void _scale(T *__restrict x, long n, T r)
{
    for (long k = 0; k < n; k++)
        x[k] *= r;
}

template <class T>
static long _fft(T *re, T *im, long n, int inverse)
{
    long m = nextpow2(n);
    if (n < 2 || (1L << m) != n) {
        std::fputs("fft error: fft point must be a power of 2\n", stderr);
        return 0;
    }
#ifdef QUIL_FFT_X86
    if (m <= _MAX_CACHED_M && _fft_simd(re, im, n, _plan<T>(m), inverse))
        return 1;
#endif
    if (inverse)
        _negate(im, n);
    if (m <= _MAX_CACHED_M)
        _fft_planned(re, im, n, _plan<T>(m));
    else
        _fft_direct(re, im, n, m);
    if (inverse) {
        // Exact: n is a power of two, so 1/n is too.
        const T r = static_cast<T>(1) / static_cast<T>(n);
        _scale(re, n, r);
        _scale(im, n, -r);
    }
    return 1;
}

long fft(double *re, double *im, long n, int inverse) { return _fft(re, im, n, inverse); }
long fftf(float *re, float *im, long n, int inverse) { return _fft(re, im, n, inverse); }

long cfft(DCOMPLEX c, int inverse)
{
    return fft(c->real->data, c->imag->data, std::min(c->real->length, c->imag->length), inverse);
}

// ------------------------------------------------------------ rearranging

template <class T>
static void _turn(T *re, T *im, long n)
{
    long h = n - n / 2;
    for (long k = 1; k < h; k++) {
        if (re != nullptr)
            re[n - k] = re[k];
        if (im != nullptr)
            im[n - k] = -im[k];
    }
}

template <class T>
static void _shift(T *re, T *im, long n)
{
    if (n < 2)
        return;
    if (re != nullptr)
        std::rotate(re, re + n / 2, re + n);
    if (im != nullptr)
        std::rotate(im, im + n / 2, im + n);
}

void fftturn(double *re, double *im, long n) { _turn(re, im, n); }
void fftturnf(float *re, float *im, long n) { _turn(re, im, n); }
void dvfftturn(DVECTOR x) { _turn(x->data, x->imag, x->length); }
void fvfftturn(FVECTOR x) { _turn(x->data, x->imag, x->length); }
void cfftturn(DCOMPLEX c) { _turn(c->real->data, c->imag->data, std::min(c->real->length, c->imag->length)); }
void fftshift(double *re, double *im, long n) { _shift(re, im, n); }
void fftshiftf(float *re, float *im, long n) { _shift(re, im, n); }
void dvfftshift(DVECTOR x) { _shift(x->data, x->imag, x->length); }
void fvfftshift(FVECTOR x) { _shift(x->data, x->imag, x->length); }
void cfftshift(DCOMPLEX c) { _shift(c->real->data, c->imag->data, std::min(c->real->length, c->imag->length)); }

// ---------------------------------------------------- real-array spectra

enum _RKind { _R_ABS, _R_POW, _R_ANGLE };

static long _rfft(double *x, long n, _RKind kind)
{
    if (n < 1)
        return 1;
    double *re = static_cast<double *>(safe_malloc_array(static_cast<size_t>(n), sizeof(double)));
    double *im = static_cast<double *>(safe_malloc_array(static_cast<size_t>(n), sizeof(double)));
    std::copy(x, x + n, re);
    fft(re, im, n, 0);
    for (long k = 0; k < n; k++) {
        double p = re[k] * re[k] + im[k] * im[k];
        if (kind == _R_ABS)
            x[k] = std::sqrt(p);
        else if (kind == _R_POW)
            x[k] = p;
        else
            x[k] = re[k] == 0 && im[k] == 0 ? 0.0 : std::atan2(im[k], re[k]);
    }
    std::free(re);
    std::free(im);
    return 1;
}

long rfftabs(double *x, long n) { return _rfft(x, n, _R_ABS); }
long rfftpow(double *x, long n) { return _rfft(x, n, _R_POW); }
long rfftangle(double *x, long n) { return _rfft(x, n, _R_ANGLE); }

// ------------------------------------------------------- vector wrappers

template <class V>
static long _vfft(V x, int inverse, void (*ialloc)(V))
{
    if (x->imag == nullptr)
        ialloc(x);
    return _fft(x->data, x->imag, x->length, inverse);
}

long dvfft(DVECTOR x) { return _vfft(x, 0, dvialloc); }
long dvifft(DVECTOR x) { return _vfft(x, 1, dvialloc); }
long fvfft(FVECTOR x) { return _vfft(x, 0, fvialloc); }
long fvifft(FVECTOR x) { return _vfft(x, 1, fvialloc); }

static long _points(long fftl, long length)
{
    return 1L << nextpow2(std::max(fftl, length));
}

template <class V>
static V _xfft(V x, long fftl, int inverse, V (*rialloc)(long))
{
    long n = _points(fftl, x->length);
    V y = rialloc(n);
    std::copy(x->data, x->data + x->length, y->data);
    if (x->imag != nullptr)
        std::copy(x->imag, x->imag + x->length, y->imag);
    _fft(y->data, y->imag, n, inverse);
    return y;
}

DVECTOR xdvfft(DVECTOR x, long fftl) { return _xfft(x, fftl, 0, xdvrialloc); }
DVECTOR xdvifft(DVECTOR x, long fftl) { return _xfft(x, fftl, 1, xdvrialloc); }
FVECTOR xfvfft(FVECTOR x, long fftl) { return _xfft(x, fftl, 0, xfvrialloc); }
FVECTOR xfvifft(FVECTOR x, long fftl) { return _xfft(x, fftl, 1, xfvrialloc); }

DVECTOR xdvfftabs(DVECTOR x, long fftl)
{
    DVECTOR y = xdvfft(x, fftl);
    dvabs(y);
    return y;
}

FVECTOR xfvfftabs(FVECTOR x, long fftl)
{
    FVECTOR y = xfvfft(x, fftl);
    fvabs(y);
    return y;
}

DVECTOR xdvfftpower(DVECTOR x, long fftl)
{
    DVECTOR y = xdvfft(x, fftl);
    dvsquare(y);
    return y;
}

FVECTOR xfvfftpower(FVECTOR x, long fftl)
{
    FVECTOR y = xfvfft(x, fftl);
    fvsquare(y);
    return y;
}

DVECTOR xdvfftangle(DVECTOR x, long fftl)
{
    DVECTOR y = xdvfft(x, fftl);
    dvangle(y);
    return y;
}

// Both spectra on one size, so that a longer b is not cut to a's length.
DVECTOR xdvfftconv(DVECTOR a, DVECTOR b, long fftl)
{
    long n = _points(std::max(fftl, a->length), b->length);
    DVECTOR sa = xdvfft(a, n);
    DVECTOR sb = xdvfft(b, n);
    dvoper(sa, "*", sb);
    DVECTOR r = xdvifft(sa, n);
    dvreal(r);
    xdvfree(sa);
    xdvfree(sb);
    return r;
}

FVECTOR xfvfftconv(FVECTOR a, FVECTOR b, long fftl)
{
    long n = _points(std::max(fftl, a->length), b->length);
    FVECTOR sa = xfvfft(a, n);
    FVECTOR sb = xfvfft(b, n);
    fvoper(sa, "*", sb);
    FVECTOR r = xfvifft(sa, n);
    fvreal(r);
    xfvfree(sa);
    xfvfree(sb);
    return r;
}

// Re(FFT(k x[k]) / FFT(x)), over the same N points as the spectrum of x so
// that neither array is overrun when x is longer than fftl.
DVECTOR xdvfftgrpdly(DVECTOR x, long fftl)
{
    long n = _points(fftl, x->length);
    DVECTOR sx = xdvfft(x, n);
    DVECTOR sy = xdvrialloc(n);
    for (long k = 0; k < x->length; k++)
        sy->imag[k] = -static_cast<double>(k) * x->data[k];
    dvfft(sy);
    DVECTOR r = xdvalloc(n);
    for (long k = 0; k < n; k++) {
        double d = sx->data[k] * sx->data[k] + sx->imag[k] * sx->imag[k];
        r->data[k] = d == 0 ? 0.0 : -(sx->data[k] * sy->imag[k] - sx->imag[k] * sy->data[k]) / d;
    }
    xdvfree(sx);
    xdvfree(sy);
    return r;
}

// -------------------------------------------------------------- cepstra

void dvceptospec(DVECTOR c)
{
    dvfft(c);
    dvexp(c);
}

void dvspectocep(DVECTOR x)
{
    dvabs(x);
    for (long k = 0; k < x->length; k++)
        x->data[k] = x->data[k] > 0 ? std::log(x->data[k]) : SP_LOG_ZERO;
    dvifft(x);
    dvreal(x);
}

DVECTOR xdvrceps(DVECTOR x, long fftl)
{
    DVECTOR c = xdvfftabs(x, fftl);
    dvspectocep(c);
    return c;
}

DVECTOR xdvmpceps(DVECTOR x, long fftl)
{
    DVECTOR c = xdvrceps(x, fftl);
    dvceptompc(c);
    return c;
}

void dvceptompc(DVECTOR c)
{
    long h = c->length / 2;
    for (long k = 1; k < c->length; k++) {
        c->data[k] = k < h ? 2.0 * c->data[k] : 0.0;
        if (c->imag != nullptr)
            c->imag[k] = k < h ? 2.0 * c->imag[k] : 0.0;
    }
}

void dvlif(DVECTOR c, long n, long lif)
{
    long len = std::min(n, c->length);
    for (long k = 0; k < len; k++) {
        bool zero = lif >= 0 ? (k > lif && k < n - lif) : (k <= -lif || k >= n + lif);
        if (!zero)
            continue;
        c->data[k] = 0;
        if (c->imag != nullptr)
            c->imag[k] = 0;
    }
}

DVECTOR xdvcspec(DVECTOR mag, DVECTOR phs)
{
    if (phs == nullptr)
        return mag != nullptr ? xdvabs(mag) : nullptr;
    DVECTOR r = xdvcplx(nullptr, phs);
    dvexp(r);
    if (mag != nullptr) {
        DVECTOR a = xdvabs(mag);
        dvoper(r, "*", a);
        xdvfree(a);
    }
    return r;
}

DCOMPLEX xvfft(DVECTOR re, DVECTOR im, long n, int inverse)
{
    DCOMPLEX c = xdccreate(re, im, n);
    cfft(c, inverse);
    return c;
}

} // namespace quil
