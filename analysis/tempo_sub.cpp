// Filter design, zero-phase filtering, decimation and table interpolation
// of the analysis routines.
#include "analysis/tempo_sub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/straight_body_sub.h"
#include "sp/fft.h"
#include "sp/voperate.h"

namespace quil {

// Designs low-pass, high-pass and band filters, runs recursive ones over signals without phase
// shift, and interpolates in tables. Recursive designs start as analog poles from buttap or
// chebap, are moved to the cut-off by butter or cheby, and become digital coefficients in a2dbil.
// decimate joins the parts: cheby supplies the filter, xdvfiltfilt applies it in both directions,
// and every r-th sample is kept. Frequencies are fractions of half the sampling rate. Refused
// input mostly gives null, but fir1bp ends the process for bad band edges.
static double _clamp01(double w)
{
    if (std::isnan(w))
        return 1.0;
    return std::min(std::max(w, 0.0), 1.0);
}

// Multiplies the ideal low-pass response by a Hamming window. For n = 2 and wc = 0.5 the centre
// tap is 0.5 and the outer two are 0.08 / pi, about 0.0255. The taps are not normalised.
DVECTOR fir1(long n, double wc)
{
    if (n < 0) {
        std::fprintf(stderr, "fir1: order %ld below 0\n", n);
        return nullptr;
    }
    wc = _clamp01(wc);
    DVECTOR h = xdvalloc(n + 1);
    // The window formula divides by n, so a single tap is handled apart.
    if (n == 0) {
        h->data[0] = wc;
        return h;
    }
    double half = static_cast<double>(n) / 2.0;
    for (long k = 0; k <= n; k++) {
        double w = 0.54 - 0.46 * std::cos(2.0 * M_PI * static_cast<double>(k) / static_cast<double>(n));
        double t = static_cast<double>(k) - half;
        // t reaches 0 only for even n, at the centre tap, where the quotient would be 0 / 0 and
        // its limit wc is used.
        h->data[k] = t == 0.0 ? w * wc : w * std::sin(wc * M_PI * t) / (M_PI * t);
    }
    return h;
}

DVECTOR fir1bp(long n, double f1, double f2)
{
    // The negated form makes a NaN edge fail the test as well.
    if (!(f1 >= 0.0 && f1 <= 1.0 && f2 >= 0.0 && f2 <= 1.0)) {
        std::fprintf(stderr, "0 <= freq <= 1, freq = %f, %f\n", f1, f2);
        std::exit(1);
    }
    if (f1 > f2) {
        std::fprintf(stderr, "start-freq(%f) < end-freq(%f)\n", f1, f2);
        std::exit(1);
    }
    DVECTOR h = fir1(n, (f2 - f1) / 2.0);
    if (!h)
        return nullptr;
    // The cosine moves a low-pass of half the band's width to the band centre c. Edges 0.2 and 0.6
    // give a half width of 0.2 and c = 0.4.
    double c = f1 + (f2 - f1) / 2.0, half = static_cast<double>(n) / 2.0;
    for (long k = 0; k <= n; k++) {
        double t = static_cast<double>(k) - half;
        // sin(pi c (t + 0.5 / c)) is cos(pi c t); the cosine form keeps c = 0 finite.
        double m = c > 0.0 ? std::sin(M_PI * c * (t + 0.5 / c)) : std::cos(M_PI * c * t);
        h->data[k] *= m;
    }
    double sum = dvsum(h);
    for (long k = 0; k <= n; k++)
        h->data[k] = sb_div(h->data[k], sum);
    return h;
}

// The angles lie past 90 degrees, so positive scales give negative real parts, as a stable filter
// needs. Conjugate pairs sit at 2k and 2k + 1, and an odd order puts its real pole last. With both
// scales 1 and n = 3 the pair is -0.5 +/- 0.866i and the last pole is -1.
static DVECTOR _poles(long n, double re_scale, double im_scale)
{
    DVECTOR p = xdvrialloc(std::max(n, 0L));
    for (long k = 0; k < n / 2; k++) {
        double th = M_PI * static_cast<double>(2 * k + n + 1) / static_cast<double>(2 * n);
        p->data[2 * k] = p->data[2 * k + 1] = re_scale * std::cos(th);
        p->imag[2 * k] = im_scale * std::sin(th);
        p->imag[2 * k + 1] = -im_scale * std::sin(th);
    }
    if (n % 2 == 1)
        p->data[n - 1] = re_scale * std::cos(M_PI * static_cast<double>(1 + n + 2 * (n / 2)) / static_cast<double>(2 * n));
    return p;
}

DVECTOR buttap(long n) { return _poles(n, 1.0, 1.0); }

// The poles lie on an ellipse whose half-axes are the two scales passed to _poles. rp is the
// passband ripple in dB and must be above 0, because e would otherwise be 0 or NaN and is divided
// by.
DVECTOR chebap(long n, double rp, double *gain)
{
    double e = std::sqrt(std::pow(10.0, rp / 10.0) - 1.0);
    if (gain)
        *gain = std::pow(0.5, static_cast<double>(n - 1)) / e;
    double mu = 1.0 / e + std::sqrt(1.0 + 1.0 / (e * e));
    double r = std::pow(mu, 1.0 / static_cast<double>(n));
    return _poles(n, (r - 1.0 / r) / 2.0, (r + 1.0 / r) / 2.0);
}

typedef std::vector<double> _Poly;

// Polynomial product by convolution: {1, 1} times {1, 2} gives {1, 3, 2}.
static _Poly _mul(const _Poly &a, const _Poly &b)
{
    _Poly c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++)
            c[i + j] += a[i] * b[j];
    return c;
}

// Neighbours multiplied pairwise, level by level.
static _Poly _product(std::vector<_Poly> s)
{
    while (s.size() > 1) {
        std::vector<_Poly> next;
        for (size_t k = 0; k + 1 < s.size(); k += 2)
            next.push_back(_mul(s[k], s[k + 1]));
        if (s.size() % 2)
            next.push_back(s.back());
        s.swap(next);
    }
    return s.empty() ? _Poly{1.0} : s[0];
}

// Bilinear transform, one section per pole pair. The poles arrive scaled by wn, so multiplying by
// q leaves the prototype pole times tan(pi wn / 2), the pre-warped cut-off; pi / 2 is the limit of
// q at wn = 0. vector[0] receives the numerator and vector[1] the denominator.
DVECTORS a2dbil(DVECTOR p, double g, double wn, int highpass)
{
    long n = p->length;
    double q = wn == 0.0 ? M_PI / 2.0 : std::tan(M_PI * wn / 2.0) / wn;
    double gain = highpass ? g : std::pow(q, static_cast<double>(n)) * g;
    double sgn = highpass ? -1.0 : 1.0;
    std::vector<_Poly> num, den;
    long k = 0;
    for (; k + 1 < n; k += 2) {
        // Only the first pole of each pair is read, so the second must be its conjugate.
        double x = p->data[k], y = p->imag ? p->imag[k] : 0.0;
        double m = x * x + y * y;
        den.push_back({1.0 - 2.0 * x * q + q * q * m, 2.0 * q * q * m - 2.0, 1.0 + 2.0 * x * q + q * q * m});
        num.push_back({1.0, 2.0 * sgn, 1.0});
    }
    if (k < n) {
        double x = p->data[k];
        den.push_back({1.0 - x * q, -1.0 - q * x, 0.0});
        num.push_back({1.0, sgn, 0.0});
    }
    size_t sections = static_cast<size_t>(1) << (nextpow2(std::max(n, 1L)) - 1);
    // The added sections are the constant 1, so they affect how the factors are paired but not the
    // product.
    while (den.size() < sections) {
        den.push_back({1.0, 0.0, 0.0});
        num.push_back({1.0, 0.0, 0.0});
    }
    _Poly A = _product(den), B = _product(num);
    DVECTORS ba = xdvsalloc(2);
    ba->vector[0] = xdvalloc(n + 1);
    ba->vector[1] = xdvalloc(n + 1);
    // Coefficients past n are zeros from padding and from the first-order section, so they are
    // dropped. Dividing by A[0] makes the leading denominator coefficient 1, which xdvfiltfilt
    // expects.
    for (long i = 0; i <= n && i < static_cast<long>(A.size()); i++) {
        ba->vector[0]->data[i] = gain * B[i] / A[0];
        ba->vector[1]->data[i] = A[i] / A[0];
    }
    return ba;
}

static bool _order_ok(long n)
{
    if (n < 2 || n > 16) {
        std::fputs("2 <= Order <= 16\n", stderr);
        return false;
    }
    return true;
}

// This is a high-pass design. The poles of buttap have magnitude 1, so gain comes out as 1 apart
// from rounding.
DVECTORS butter(long n, double wn)
{
    if (!_order_ok(n))
        return nullptr;
    wn = _clamp01(wn);
    DVECTOR p = buttap(n);
    double gain = 1.0;
    for (long k = 0; k + 1 < n; k += 2)
        gain *= p->data[k] * p->data[k] + p->imag[k] * p->imag[k];
    if (n % 2)
        gain *= -p->data[n - 1];
    // Low-pass to high-pass: each pole inverted, then scaled.
    for (long k = 0; k < n; k++) {
        double re = p->data[k], im = p->imag[k], m = re * re + im * im;
        p->data[k] = re / m * wn;
        p->imag[k] = -im / m * wn;
    }
    DVECTORS ba = a2dbil(p, gain, wn, 1);
    xdvfree(p);
    return ba;
}

DVECTORS cheby(long n, double rp, double wn)
{
    if (!_order_ok(n))
        return nullptr;
    wn = _clamp01(wn);
    double gain = 0.0;
    DVECTOR p = chebap(n, rp, &gain);
    for (long k = 0; k < n; k++) {
        p->data[k] *= wn;
        p->imag[k] *= wn;
    }
    // Scaling n poles by wn changes the level of the response, and the factor wn^n makes up for
    // it.
    gain *= std::pow(wn, static_cast<double>(n));
    DVECTORS ba = a2dbil(p, gain, wn, 0);
    xdvfree(p);
    return ba;
}

// y[t] = sum b[k] x[t - k] - sum_{k>=1} a[k] y[t - k], walking x from first
// to last (step 1) or from last to first (step -1).
static void _direct(const double *b, const double *a, long order, const double *x, double *y, long len, long step)
{
    long first = step > 0 ? 0 : len - 1;
    for (long c = 0; c < len; c++) {
        long t = first + c * step;
        // c counts the samples already handled, so the filter starts from zero history at either
        // end. x and y must be separate arrays, because earlier inputs are read again after
        // outputs have been written.
        long kmax = std::min(c, order - 1);
        double fb = 0.0, fa = 0.0;
        for (long k = 0; k <= kmax; k++)
            fb += b[k] * x[t - k * step];
        for (long k = 1; k <= kmax; k++)
            fa += a[k] * y[t - k * step];
        y[t] = fb - fa;
    }
}

// The backward pass cancels the phase shift of the forward pass and squares the magnitude
// response. A leading coefficient other than 1 is reported and divided out; zero, non-finite or
// absent, it gives null.
DVECTOR xdvfiltfilt(DVECTOR b, DVECTOR a, DVECTOR x)
{
    long order = std::max(a->length, b->length);
    double a0 = a->length > 0 ? a->data[0] : 0.0;
    if (a0 != 1.0)
        std::fputs("normalize filter-coefficient\n", stderr);
    if (a0 == 0.0 || !std::isfinite(a0))
        return nullptr;
    std::vector<double> bb(static_cast<size_t>(order), 0.0), aa(static_cast<size_t>(order), 0.0);
    for (long k = 0; k < b->length; k++)
        bb[k] = b->data[k] / a0;
    for (long k = 0; k < a->length; k++)
        aa[k] = a->data[k] / a0;
    DVECTOR y = xdvalloc(x->length);
    DVECTOR z = xdvalloc(x->length);
    _direct(bb.data(), aa.data(), order, x->data, y->data, x->length, 1);
    _direct(bb.data(), aa.data(), order, y->data, z->data, x->length, -1);
    xdvfree(y);
    return z;
}

// The low-pass cut-off is 0.8 of the new half rate, to limit aliasing. The length is rounded up:
// 10 samples with r = 3 give 4, taken at 0, 3, 6 and 9. A factor of 1 still filters.
DVECTOR decimate(DVECTOR x, long r)
{
    if (r < 1) {
        std::fprintf(stderr, "decimate: factor %ld below 1\n", r);
        return nullptr;
    }
    DVECTORS ba = cheby(8, 0.05, 0.8 / static_cast<double>(r));
    if (!ba) {
        std::fputs("Failed: Chebyshev Filter\n", stderr);
        return nullptr;
    }
    DVECTOR y = xdvfiltfilt(ba->vector[0], ba->vector[1], x);
    xdvsfree(ba);
    if (!y)
        return nullptr;
    DVECTOR d = xdvalloc((x->length + r - 1) / r);
    for (long k = 0; k < d->length; k++)
        d->data[k] = y->data[k * r];
    xdvfree(y);
    return d;
}

DVECTOR interp1l(DVECTOR x, DVECTOR y, DVECTOR q)
{
    long n = std::min(x->length, y->length);
    if (q->length == 0)
        return xdvalloc(0);
    if (n < 2) {
        std::fputs("Failed: Interpolation\n", stderr);
        return nullptr;
    }
    // Visiting the queries in ascending order lets i move only forwards through the table, whose x
    // must ascend. Results are stored at at, so they keep the order of q.
    LVECTOR idx = ss_xqsortidx(q->data, q->length);
    DVECTOR r = xdvalloc(q->length);
    const double *xv = x->data, *yv = y->data;
    long i = 0;
    for (long k = 0; k < q->length; k++) {
        long at = idx->data[k];
        double v = q->data[at];
        while (i < n - 1 && !(xv[i] <= v && v <= xv[i + 1]))
            i++;
        // One query outside the table, or a NaN, fails the whole call, and the partial result is
        // released.
        if (i >= n - 1) {
            xlvfree(idx);
            xdvfree(r);
            std::fputs("Failed: Interpolation\n", stderr);
            return nullptr;
        }
        // A repeated x would divide by zero, so the first y is taken. For x = 0, 10 with y = 1, 3,
        // the query 2.5 gives (7.5 * 1 + 2.5 * 3) / 10 = 1.5.
        r->data[at] = xv[i + 1] == xv[i] ? yv[i]
                                         : ((xv[i + 1] - v) * yv[i] + (v - xv[i]) * yv[i + 1]) / (xv[i + 1] - xv[i]);
    }
    xlvfree(idx);
    return r;
}

// Marks a frame with 1 when its F0 is 0 or its value squared exceeds 0.99: 0.995 is marked and
// 0.99 is not. Frames of f past the length of r are ignored.
DVECTOR getf0var(DVECTOR f, DVECTOR r)
{
    if (f->length < r->length) {
        std::fputs("getf0var: F0 track shorter than the values\n", stderr);
        return nullptr;
    }
    DVECTOR v = xdvalloc(r->length);
    for (long k = 0; k < r->length; k++) {
        // The floor keeps a negative value such as -2 from passing the squared test, and it also
        // replaces a NaN.
        double m = std::max(1e-5, r->data[k]);
        v->data[k] = (m * m > 0.99 || f->data[k] == 0.0) ? 1.0 : 0.0;
    }
    return v;
}

} // namespace quil
