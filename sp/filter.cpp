// Direct-form and transform filtering, low-pass design and phase helpers.
#include "sp/filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/kaiser.h"
#include "sp/memory.h"
#include "sp/voperate.h"

namespace quil {

// Filters, convolves and designs with records that keep real and imaginary parts in separate
// arrays, a null imag meaning real. Mixed inputs are handled by reading a missing imaginary part
// as 0, and results gain an imaginary array as soon as one input has one. The transform filters
// share one overlap-add routine and differ in output length; the low-pass design multiplies a
// Kaiser window by a sinc. Phase unwrapping and phase angles overwrite their argument, whereas the
// x-prefixed functions return a new record for the caller to free.
static bool _cplx(DVECTOR v)
{
    return v->imag != nullptr;
}

// Imaginary element k, 0 for a real record.
static double _im(DVECTOR v, long k)
{
    return v->imag != nullptr ? v->imag[k] : 0.0;
}

// Runs in the time domain, one output per pass, because y[n] needs outputs already divided by
// a[0]. With b = {1}, a = {1, -0.5} and x = {1, 0, 0} the result is 1, 0.5, 0.25.
DVECTOR xdvfilter(DVECTOR b, DVECTOR a, DVECTOR x)
{
    DVECTOR y = xdvinit(0, 0, static_cast<double>(x->length));
    bool cplx = _cplx(b) || _cplx(a) || _cplx(x);
    if (cplx)
        dvialloc(y);
    long ny = y->length, nb = b->length, na = a->length;
    for (long n = 0; n < ny; n++) {
        double fr = 0, fi = 0, gr = 0, gi = 0;
        // Stopping at k <= n treats samples before the record as zero and keeps n - k from going
        // negative.
        for (long k = 0; k < nb && k <= n; k++) {
            if (!cplx) {
                fr += b->data[k] * x->data[n - k];
            } else {
                double br = b->data[k], bi = _im(b, k), xr = x->data[n - k], xi = _im(x, n - k);
                fr += br * xr - bi * xi;
                fi += br * xi + bi * xr;
            }
        }
        for (long k = 1; k < na && k <= n; k++) {
            if (!cplx) {
                gr += a->data[k] * y->data[n - k];
            } else {
                double ar = a->data[k], ai = _im(a, k), yr = y->data[n - k], yi = y->imag[n - k];
                gr += ar * yr - ai * yi;
                gi += ar * yi + ai * yr;
            }
        }
        fr -= gr;
        fi -= gi;
        double a0r = na > 0 ? a->data[0] : 0.0, a0i = na > 0 ? _im(a, 0) : 0.0;
        // Complex division multiplies by the conjugate of a[0] and divides by its squared
        // magnitude; a real a[0] needs just two plain divisions.
        if (cplx && a0i != 0) {
            double d = a0r * a0r + a0i * a0i;
            y->data[n] = (fr * a0r + fi * a0i) / d;
            y->imag[n] = (fi * a0r - fr * a0i) / d;
        } else {
            y->data[n] = fr / a0r;
            if (cplx)
                y->imag[n] = fi / a0r;
        }
    }
    return y;
}

DVECTOR xdvconv(DVECTOR a, DVECTOR b)
{
    DVECTOR y = xdvinit(0, 0, static_cast<double>(a->length + b->length - 1));
    bool cplx = _cplx(a) || _cplx(b);
    if (cplx)
        dvialloc(y);
    long la = a->length, lb = b->length;
    for (long n = 0; n < y->length; n++) {
        double sr = 0, si = 0;
        // These bounds keep both k and n - k inside their records. For la = 3, lb = 2, n = 3 they
        // give k0 = k1 = 2, the single product a[2] * b[1].
        long k0 = std::max(0L, n - lb + 1), k1 = std::min(la - 1, n);
        for (long k = k0; k <= k1; k++) {
            if (!cplx) {
                sr += a->data[k] * b->data[n - k];
            } else {
                double ar = a->data[k], ai = _im(a, k), br = b->data[n - k], bi = _im(b, n - k);
                sr += ar * br - ai * bi;
                si += ar * bi + ai * br;
            }
        }
        y->data[n] = sr;
        if (cplx)
            y->imag[n] = si;
    }
    return y;
}

// Overlap-add over transforms of N points; out_len samples of output.
static DVECTOR _fftfilt(DVECTOR b, DVECTOR x, long fftl, long out_len)
{
    long lb = b->length, lx = x->length;
    // Two empty records make the full form ask for 0 + 0 - 1 = -1 samples, hence the clamp to 0
    // below.
    if (lb < 1) {
        // No taps: silence (the block step below would pass the transform).
        DVECTOR z = xdvalloc(std::max(out_len, 0L));
        if (_cplx(b) || _cplx(x))
            dvialloc(z);
        return z;
    }
    long m = lx < lb ? lb + lx - 1 : lb;
    // Doubling m keeps n at least 2 * lb, so step stays positive. With lb = 5, lx = 100, fftl =
    // 16: n = 16, step = 12 and blocks = 111 / 12 = 9.
    long n = 1L << nextpow2(std::max(2 * m, fftl));
    // A block of step samples convolved with lb taps spans exactly n points, so the circular
    // convolution of the transform does not wrap around.
    long step = n - lb + 1;
    long blocks = std::max(1L, (lx + step - 1) / step);
    bool cplx = _cplx(b) || _cplx(x);

    DVECTOR y = xdvinit(0, 0, static_cast<double>(out_len));
    if (cplx)
        dvialloc(y);
    size_t sz = static_cast<size_t>(n);
    double *bre = static_cast<double *>(safe_malloc_array(sz, sizeof(double)));
    double *bim = static_cast<double *>(safe_malloc_array(sz, sizeof(double)));
    double *sre = static_cast<double *>(safe_malloc_array(sz, sizeof(double)));
    double *sim = static_cast<double *>(safe_malloc_array(sz, sizeof(double)));
    for (long k = 0; k < lb && k < n; k++) {
        bre[k] = b->data[k];
        bim[k] = _im(b, k);
    }
    // The taps are transformed once and their spectrum is reused for each block.
    fft(bre, bim, n, 0);

    for (long i = 0; i < blocks; i++) {
        long p = i * step;
        // The buffers still hold the previous block's output, and a short last block relies on
        // zeros after its samples.
        std::fill(sre, sre + n, 0.0);
        std::fill(sim, sim + n, 0.0);
        for (long k = 0; k < step && p + k < lx; k++) {
            sre[k] = x->data[p + k];
            sim[k] = _im(x, p + k);
        }
        fft(sre, sim, n, 0);
        for (long k = 0; k < n; k++) {
            // Kept in r because the next line still needs the old sre[k].
            double r = sre[k] * bre[k] - sim[k] * bim[k];
            sim[k] = sre[k] * bim[k] + sim[k] * bre[k];
            sre[k] = r;
        }
        fft(sre, sim, n, 1);
        // The last lb - 1 points of a block overlap the next one, so results are added. With n =
        // 16 and step = 12, points 12 to 15 receive both blocks. The length test cuts the tail for
        // the shorter forms.
        for (long k = 0; k < n && p + k < y->length; k++) {
            y->data[p + k] += sre[k];
            if (cplx)
                y->imag[p + k] += sim[k];
        }
    }
    std::free(bre);
    std::free(bim);
    std::free(sre);
    std::free(sim);
    return y;
}

DVECTOR xdvfftfilt(DVECTOR b, DVECTOR x, long fftl) { return _fftfilt(b, x, fftl, x->length + b->length - 1); }
DVECTOR xdvfftfiltm(DVECTOR b, DVECTOR x, long fftl) { return _fftfilt(b, x, fftl, x->length); }
DVECTOR xdvfftfiltm2(DVECTOR b, DVECTOR x, long fftl) { return _fftfilt(b, x, fftl, x->length); }

double sinc(double x, double c)
{
    if (x == 0.0)
        return c;
    return c * std::sin(x) / x;
}

DVECTOR xdvlowpass(double cutoff, double sidelobe, double trans, double gain)
{
    double beta;
    long len;
    getkaiserparam(sidelobe, trans, &beta, &len);
    // Forces an odd length so that one tap sits exactly in the centre: orders 36 and 37 both give
    // half = 18 and 37 taps. A negative order ends as a single tap.
    long half = std::max(len / 2, 0L);
    DVECTOR w = xdvalloc(2 * half + 1);
    // A one-tap design has no taper to apply: its window is 1, not 0.
    if (!kaiser(w->data, w->length, beta))
        w->data[0] = 1.0;
    for (long k = 0; k < w->length; k++)
        w->data[k] *= sinc(static_cast<double>(k - half) * cutoff * M_PI, gain * cutoff);
    return w;
}

void dvunwrap(DVECTOR x, double cutoff)
{
    if (cutoff <= 0)
        cutoff = M_PI;
    long n = x->length;
    if (n < 1)
        return;
    double m = dvmin(x, nullptr);
    // Subtracting the minimum first makes the operand of rem non-negative.
    for (long k = 0; k < n; k++)
        x->data[k] = rem(x->data[k] - m, 2.0 * M_PI) + m;
    DVECTOR c = xdvalloc(n);
    // Jumps are measured on the folded data before it is corrected; the running sum then carries
    // each 2 pi step to later samples. Input 0, 3, 6, 9 folds its last value to 2.717, the
    // difference -3.283 yields +2 pi, and 9 returns.
    for (long k = 1; k < n; k++) {
        double d = x->data[k] - x->data[k - 1];
        if (d > cutoff)
            c->data[k] = -2.0 * M_PI;
        else if (d < -cutoff)
            c->data[k] = 2.0 * M_PI;
    }
    dvcumsum(c);
    dvoper(x, "+", c);
    xdvfree(c);
}

void dvangle(DVECTOR x)
{
    // Negative reals also give 0 here, although atan2(0, -1) would be pi.
    if (x->imag == nullptr) {
        std::fill(x->data, x->data + x->length, 0.0);
        return;
    }
    for (long k = 0; k < x->length; k++) {
        double re = x->data[k], im = x->imag[k];
        // The explicit zero test matters for signed zeros: atan2(0, -0.0) is pi.
        x->data[k] = re == 0 && im == 0 ? 0.0 : std::atan2(im, re);
    }
    dvifree(x);
}

DVECTOR xdvangle(DVECTOR x)
{
    DVECTOR y = xdvclone(x);
    dvangle(y);
    return y;
}

} // namespace quil
