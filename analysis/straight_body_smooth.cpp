// Frequency and time smoothing, optimum smoothing, reshaping and band
// blending of spectra.
#include "analysis/straight_body_smooth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/straight_body_sub.h"
#include "analysis/straight_sub.h"
#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/filter.h"
#include "sp/interp.h"
#include "sp/voperate.h"

namespace quil {

// Smooths spectra across frequency and time, sharpens a spectrogram in the lag domain and blends
// two spectra by band. The frequency smoothers with compensating kernels share one scheme: divide
// by a broad local level, convolve, rectify softly because negative kernel lobes can push values
// below zero, then multiply the level back. optimumsmoothing feeds specreshape through a single
// correction number. The two band windows here are the state kept between calls: sb_blendspec
// fills them when n is nonzero and reuses them when n is 0, and sb_xfree_sub releases them.
DVECTOR sb_cutwindhigh = nullptr;
DVECTOR sb_cutwindlow = nullptr;

static double _tri(double v) { return std::max(0.0, 1.0 - std::fabs(v)); }

static bool _pow2(long n) { return n >= 2 && (n & (n - 1)) == 0; }

// Window of n values centred at n/2, moved to lag 0, circularly convolved
// with S.
static DVECTOR _conv_centred(DVECTOR S, DVECTOR w, long n)
{
    // Takes ownership of w, which is shifted in place and freed, so callers hand over a fresh
    // window and must not use it afterwards.
    dvfftshift(w);
    DVECTOR y = xdvfftconv(S, w, n);
    xdvfree(w);
    return y;
}

// a / b over the shorter of the two, by the library's zero-divisor rule.
static DVECTOR _xdiv(DVECTOR a, DVECTOR b)
{
    DVECTOR y = xdvalloc(std::min(a->length, b->length));
    for (long k = 0; k < y->length; k++)
        y->data[k] = sb_div(a->data[k], b->data[k]);
    return y;
}

DVECTOR sb_xleveleqspec(DVECTOR S, double b, long n)
{
    DVECTOR v = xdvalloc(n);
    double sum = 0.0;
    for (long i = 0; i < n; i++) {
        // The triangle reaches zero 3n / b bins from its centre: 48 bins for n = 1024 and b = 64.
        // The sum is taken over the n bins present, so a cropped window is still normalised.
        v->data[i] = _tri(static_cast<double>(i - n / 2) * b / static_cast<double>(n) / 3.0);
        sum += v->data[i];
    }
    for (long i = 0; i < n; i++)
        v->data[i] = sb_div(v->data[i], sum);
    return _conv_centred(S, v, n);
}

DVECTOR sb_xsmoothfreq(DVECTOR S, double b, long n)
{
    if (!(b > 0.0) || n < 1) {
        std::fprintf(stderr, "sb_xsmoothfreq: width %g not above 0\n", b);
        return nullptr;
    }
    double x = static_cast<double>(n) / b;
    double m = x >= 1.0 ? std::floor(x) : 0.0;
    // The window's own sum, also where it is cropped (closed form for the
    // very wide ones).
    double sum = 1.0;
    // Both branches give the same sum. For n = 8 and b = 2, x and m are 4: the loop adds 1 + 2
    // (0.75 + 0.5 + 0.25 + 0) = 4, and the closed form is 1 + 8 - 20 / 4 = 4.
    if (m <= 4.0 * static_cast<double>(n))
        for (long j = 1; j <= static_cast<long>(m); j++)
            sum += 2.0 * (1.0 - static_cast<double>(j) / x);
    else
        sum = 1.0 + 2.0 * m - m * (m + 1.0) / x;
    DVECTOR w = xdvalloc(n);
    long c = n / 2;
    for (long i = 0; i < n; i++) {
        double j = std::fabs(static_cast<double>(i - c));
        // The centre is set to 1 directly because an infinite b makes x zero, and 0 / 0 would be
        // NaN; the convolution then leaves S as it is.
        if (j <= m)
            w->data[i] = (i == c ? 1.0 : 1.0 - j / x) / sum;
    }
    return _conv_centred(S, w, n);
}

static DVECTOR _smooth_level(DVECTOR S, double b, long n, DVECTOR win, DVECTOR *level)
{
    *level = sb_xleveleqspec(S, b, n);
    // Dividing by the level first keeps strong regions from dominating weak ones under the kernel.
    // The caller multiplies the level back and frees it.
    DVECTOR r = _xdiv(S, *level);
    DVECTOR c = _conv_centred(r, win, n);
    xdvfree(r);
    return c;
}

DVECTOR sb_xsmoothfreq_s(DVECTOR S, double b, long n)
{
    DVECTOR L;
    DVECTOR c = _smooth_level(S, b, n, sb_xgetsmoothwin_s(b, n), &L);
    for (long k = 0; k < c->length; k++) {
        double v = 4.0 * c->data[k];
        // Soft rectifier: a smoothed ratio of 1 stays near 1.002, 0 becomes 0.125 and -1 becomes
        // about 0.002, so the factor on the level stays above zero for moderate negative values.
        c->data[k] = (v + std::fabs(v) + std::exp(-std::fabs(v))) / 8.0 * (k < L->length ? L->data[k] : 0.0);
    }
    xdvfree(L);
    return c;
}

DVECTOR sb_xsmoothfreq_s2(DVECTOR S, double b, long n)
{
    DVECTOR L;
    DVECTOR c = _smooth_level(S, b, n, sb_xgetsmoothwin_s2(b, n), &L);
    sb_halfrectspec(c);
    for (long k = 0; k < c->length; k++)
        c->data[k] *= k < L->length ? L->data[k] : 0.0;
    xdvfree(L);
    return c;
}

void sb_halfrectspec(DVECTOR x)
{
    for (long k = 0; k < x->length; k++) {
        double v = 4.0 * x->data[k];
        // ln(2 cosh y) = |y| + ln(1 + e^(-2|y|)), which cannot overflow.
        double y = std::fabs(v / 1.4);
        // Large positive x passes nearly unchanged (1 gives 1.0006), 0 gives about 0.121, and
        // negative x decays towards 0.
        x->data[k] = (v + 1.4 * (y + std::log1p(std::exp(-2.0 * y)))) / 8.0;
    }
}

// Real part of IFFT(FFT(s) x h) over n points, in re (im is scratch).
static void _lagfilter(std::vector<double> &re, std::vector<double> &im, const std::vector<double> &h, long n)
{
    std::fill(im.begin(), im.end(), 0.0);
    fft(re.data(), im.data(), n, 0);
    for (long k = 0; k < n; k++) {
        re[k] *= h[k];
        im[k] *= h[k];
    }
    fft(re.data(), im.data(), n, 1);
}

DVECTOR sb_xsmoothfreq_c03(DVECTOR S, double b, long n, const double *c)
{
    if (!_pow2(n)) {
        std::fprintf(stderr, "sb_xsmoothfreq_c03: %ld points is not a power of two\n", n);
        return nullptr;
    }
    // A zero, infinite or NaN width makes every lag window NaN.
    if (!(b > 0.0) || std::isinf(b)) {
        std::fprintf(stderr, "sb_xsmoothfreq_c03: width %g not above 0\n", b);
        return nullptr;
    }
    std::vector<double> h1(n), h2(n), t(n, 0.0), u(n, 0.0), im(n);
    for (long k = 0; k < n; k++) {
        // Indices above n/2 stand for negative lags, which keeps both lag windows even and the
        // filtered spectrum real. Lag 0 is set apart because sin(x) / x would be 0 / 0; the values
        // used there are its limits.
        double x = M_PI * static_cast<double>(k <= n / 2 ? k : k - n) / b;
        if (k == 0) {
            h1[k] = c[0] + 2.0 * c[1] + 2.0 * c[2];
            h2[k] = 1.0;
            continue;
        }
        double s = std::sin(x) / x, s3 = std::sin(3.0 * x) / (3.0 * x);
        h1[k] = s * s * (c[0] + 2.0 * c[1] * std::cos(2.0 * x) + 2.0 * c[2] * std::cos(4.0 * x));
        h2[k] = s3 * s3;
    }
    for (long k = 0; k < std::min(n, S->length); k++)
        t[k] = S->data[k];
    _lagfilter(t, im, h2, n);
    // t is S smoothed by the kernel three times as wide as that of h1 and plays the part of the
    // local level: S is divided by it here and the rectified result multiplied by it at the end.
    for (long k = 0; k < std::min(n, S->length); k++)
        u[k] = sb_div(S->data[k], t[k]);
    _lagfilter(u, im, h1, n);
    DVECTOR y = xdvalloc(n);
    // h1[0] is the kernel's gain for a constant spectrum; dividing by it brings that gain to 1
    // whatever the three coefficients are.
    for (long k = 0; k < n; k++)
        y->data[k] = sb_div(u[k], h1[0]);
    sb_halfrectspec(y);
    for (long k = 0; k < n; k++)
        y->data[k] *= t[k];
    return y;
}

void sb_xsmoothtime_c03(DMATRIX S, DVECTOR f, double f_low, double shift)
{
    if (!(shift > 0.0) || !(f_low > 0.0)) {
        std::fputs("sb_xsmoothtime_c03: shift and lowest F0 must be above 0\n", stderr);
        return;
    }
    long R = S->row, M = std::min(f->length, R), H = S->col;
    if (M < 1)
        return;
    double per = 1000.0 / shift;
    std::vector<double> ph(M);
    double acc = 0.0;
    // ph holds the F0 phase in cycles. At a 5 ms shift, 100 Hz adds half a cycle per frame.
    for (long i = 0; i < M; i++) {
        acc += f->data[i];
        ph[i] = acc / per;
    }
    // Frames that can lie within 1.1 cycles at the lowest F0: a 5 ms shift and f_low 40 give 5.5,
    // rounded up to 6. An F0 below f_low would need a wider search.
    long K = std::min(sp_dtol(std::ceil(1.1 * per / f_low)), M);
    // Rows of S are overwritten as the loop runs, so the means must read from this copy.
    DMATRIX src = xdmalloc(M, H);
    for (long i = 0; i < M; i++)
        std::copy(S->data[i], S->data[i] + H, src->data[i]);
    std::vector<double> row(H);
    for (long i = 0; i < M; i++) {
        std::fill(row.begin(), row.end(), 0.0);
        double wsum = 0.0;
        for (long j = std::max(0L, i - K); j <= std::min(M - 1, i + K); j++) {
            double d = ph[j] - ph[i];
            if (!(std::fabs(d) < 1.1))
                continue;
            double same = sb_div(std::fabs(f->data[i] - f->data[j]), f->data[i]) < 0.25 ? 1.0 : 0.0;
            // The triangle falls to zero one cycle away. The factor f[j + 1] is proportional to
            // the phase step after frame j, so the sum approximates an integral over phase; the
            // last frame uses its own F0. Neighbours whose F0 differs by a quarter or more drop
            // out.
            double w = _tri(d) * f->data[std::min(j + 1, M - 1)] * same;
            if (w == 0.0)
                continue;
            wsum += w;
            for (long c = 0; c < H; c++)
                row[c] += w * src->data[j][c];
        }
        if (wsum != 0.0)
            for (long c = 0; c < H; c++)
                S->data[i][c] = row[c] / wsum;
    }
    xdmfree(src);
}

DVECTOR optimumsmoothing(double eta, double p)
{
    const long G = 321;
    DVECTOR tri = xdvalloc(G), gau = xdvalloc(G);
    for (long i = 0; i < G; i++) {
        double x = -8.0 + 0.05 * static_cast<double>(i);
        tri->data[i] = _tri(x);
        gau->data[i] = std::pow(std::exp(-M_PI * (eta * x) * (eta * x)), p);
    }
    DVECTOR full = xdvconv(tri, gau);
    // The full convolution has 641 points with its centre at 320; this slice puts the centre at
    // 160, on the same -8 .. 8 axis as the inputs.
    std::vector<double> s(full->data + 160, full->data + 160 + G);
    double top = *std::max_element(s.begin(), s.end());
    DMATRIX A = xdmalloc(34, 17);
    // Column j is the kernel sampled at whole units (every 20 points) and moved down by j rows, so
    // its peak sits in row j + 8. The least-squares weights q should combine the columns into a
    // single 1 in row 17, where column 9 peaks; hence the output starts at q[9] and takes the
    // three weights after it.
    for (long j = 0; j < 17; j++)
        for (long r = 0; r < 17; r++)
            A->data[j + r][j] = sb_div(s[20 * r], top);
    DMATRIX At = ss_xtrans_mat(A);
    DMATRIX AtA = ss_xmulti_mat(At, A);
    DMATRIX inv = ss_xinvmat_svd(AtA, 1e-12);
    DMATRIX b = xdmalloc(34, 1);
    b->data[17][0] = 1.0;
    DMATRIX Atb = ss_xmulti_mat(At, b);
    DMATRIX q = ss_xmulti_mat(inv, Atb);
    DVECTOR o = xdvalloc(4);
    for (long k = 0; k < 4; k++)
        o->data[k] = q->data[9 + k][0];
    xdvfree(tri);
    xdvfree(gau);
    xdvfree(full);
    xdmfree(A);
    xdmfree(At);
    xdmfree(AtA);
    xdmfree(inv);
    xdmfree(b);
    xdmfree(Atb);
    xdmfree(q);
    return o;
}

// e = r0 + 4 r1 + 9 r2 + 16 r3 with r = M^+ o.
static double _reshape_e(double eta, double p)
{
    DVECTOR o = optimumsmoothing(eta, p);
    DMATRIX M = xdmalloc(4, 4);
    const double rows[4][4] = {{1, 1, 1, 1}, {0, 0.5, 2.0 / 3.0, 0.75}, {0, 0, 1.0 / 3.0, 0.5}, {0, 0, 0, 0.25}};
    for (long i = 0; i < 4; i++)
        for (long j = 0; j < 4; j++)
            M->data[i][j] = rows[i][j];
    DMATRIX Mi = ss_xinvmat_svd(M, 1e-12);
    DMATRIX oc = ss_xvec2matcol(o);
    DMATRIX r = ss_xmulti_mat(Mi, oc);
    double e = r->data[0][0] + 4.0 * r->data[1][0] + 9.0 * r->data[2][0] + 16.0 * r->data[3][0];
    xdvfree(o);
    xdmfree(M);
    xdmfree(Mi);
    xdmfree(oc);
    xdmfree(r);
    return e;
}

void specreshape(DMATRIX S, DVECTOR f, double fs, double eta, double p, double m, int verbose)
{
    long H = S->col, N = 2 * H - 2;
    if (!_pow2(N)) {
        std::fprintf(stderr, "specreshape: %ld bins do not make a power-of-two transform\n", H);
        return;
    }
    double e = _reshape_e(eta, p);
    std::vector<double> g(N), re(N), im(N);
    for (long i = 0; i < N; i++) {
        double t = static_cast<double>(i) / fs;
        g[i] = t * t * (M_PI / (eta * eta) + e * 3.289868133696453);
    }
    long frames = std::min(S->row, f->length);
    for (long t = 0; t < frames; t++) {
        double f2 = f->data[t] * f->data[t];
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        std::copy(S->data[t], S->data[t] + H, re.begin());
        fftturn(re.data(), nullptr, N);
        fft(re.data(), im.data(), N, 0);
        std::fill(im.begin(), im.end(), 0.0);
        // The gain is 1 at lag 0 and grows with the square of lag times F0, up to 20. Frames with
        // F0 0 keep gain 1 throughout. The lags up to N / 2 are scaled, then mirrored to restore
        // symmetry before the inverse transform.
        for (long i = 0; i < H; i++)
            re[i] *= std::min(20.0, g[i] * m * f2 + 1.0);
        fftturn(re.data(), nullptr, N);
        fft(re.data(), im.data(), N, 1);
        // Negative results become 0 and 0.1 is added to the rest as well: -2 gives 0.1, 3 gives
        // 3.1.
        for (long i = 0; i < H; i++)
            S->data[t][i] = (std::fabs(re[i]) + re[i]) / 2.0 + 0.1;
    }
    if (verbose == 1)
        std::fputs("spectrogram reshaping done\n", stderr);
}

void sb_blendspec(DVECTOR S, DVECTOR R, double a, double b, double fs, long n)
{
    if (n != 0) {
        sb_xfree_sub();
        sb_cutwindhigh = sb_xlowcutwin(fs, 100.0, 600.0, n);
        sb_cutwindlow = xdvalloc(sb_cutwindhigh->length);
        for (long k = 0; k < sb_cutwindlow->length; k++)
            sb_cutwindlow->data[k] = 1.0 - sb_cutwindhigh->data[k];
    } else if (!sb_cutwindhigh || !sb_cutwindlow) {
        return;
    }
    long bins = std::min({S->length, R->length, sb_cutwindhigh->length, sb_cutwindlow->length});
    const double *hi = sb_cutwindhigh->data, *lo = sb_cutwindlow->data;
    for (long k = 0; k < bins; k++) {
        double s = S->data[k], r = R->data[k];
        // With a = 1, b = 0, hi = 0.75, lo = 0.25, s = 8 and r = 4 this gives 8 x 0.75 + 4 x 0.25
        // = 7.
        S->data[k] = (a * s + (1.0 - a) * r) * hi[k] + (b * s + (1.0 - b) * r) * lo[k];
    }
    dvfftturn(S);
}

void sb_xfree_sub()
{
    xdvfree(sb_cutwindhigh);
    xdvfree(sb_cutwindlow);
    // The nulls let sb_blendspec see that no weights are stored and make a second release harmless
    // to the pointers.
    sb_cutwindhigh = nullptr;
    sb_cutwindlow = nullptr;
}

} // namespace quil
