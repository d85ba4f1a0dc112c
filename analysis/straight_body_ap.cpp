// Band aperiodicity by peak and valley envelopes of the liftered spectrum
// of each F0-warped frame, and the power mixing of two signals.
#include "analysis/straight_body_ap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/straight_body_sub.h"
#include "analysis/tempo_sub.h"
#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/filter.h"
#include "sp/interp.h"
#include "sp/voperate.h"
#include "sp/window.h"

namespace quil {

// Measures how far spectral valleys lie below the harmonic peaks in F0-warped frames, and mixes
// frame powers by how strongly one of them fluctuates. On the first path aperiodic_fftl fixes the
// transform length and reference frequency that window and warp both need, interp doubles the
// rate, and aperiodicpart4 warps, windows and lifters frame after frame, then joins the extrema
// into two envelopes. On the second, sb_xtconstuv_c03 turns two signals into frame powers through
// one shared window. Returned vectors and matrices belong to the caller.
DVECTOR xdvwin_aperiodicpart4(long n, double fs, double f_ref)
{
    n = std::max(n, 1L);
    DVECTOR g = xdvalloc(2 * n);
    std::vector<double> tri;
    for (long i = 0; i < n; i++) {
        // u counts periods of f_ref from sample n/2 - 1. The triangle keeps the samples less than
        // two periods away: at fs 8000 and f_ref 40, fewer than 400 on either side.
        double u = static_cast<double>(i + 1 - n / 2) / fs * f_ref;
        g->data[i] = std::exp(-M_PI * u * u);
        double t = 1.0 - std::fabs(u) / 2.0;
        if (t > 0.0)
            tri.push_back(t);
    }
    DVECTOR t = xdvsetnew(tri.data(), static_cast<long>(tri.size()));
    DVECTOR c = xdvfftfiltm(t, g, 0);
    double top = dvmax(c, nullptr);
    std::vector<double> kept;
    long peak = 0;
    for (long i = 0; i < c->length; i++) {
        double v = sb_div(c->data[i], top);
        // Drops the faint tails of the convolution and takes the same 2e-5 off the rest, so the
        // cut ends start near zero instead of with a step.
        if (v > 2e-5) {
            // The maximum divided by itself is exactly 1.0, so the equality finds it; among equal
            // maxima the last one wins.
            if (v == 1.0)
                peak = static_cast<long>(kept.size());
            kept.push_back(v - 2e-5);
        }
    }
    // Never longer than the transform: the n values around the peak.
    long first = 0, len = static_cast<long>(kept.size());
    if (len > n) {
        first = std::min(std::max(peak - n / 2, 0L), len - n);
        len = n;
    }
    DVECTOR w = xdvsetnew(kept.data() + first, len);
    double sum = dvsum(w);
    for (long i = 0; i < w->length; i++)
        w->data[i] = sb_div(w->data[i], sum);
    xdvfree(g);
    xdvfree(t);
    xdvfree(c);
    return w;
}

DVECTOR interp(DVECTOR x, long L)
{
    if (L < 1) {
        std::fprintf(stderr, "interp: factor %ld below 1\n", L);
        return nullptr;
    }
    DVECTOR y = xdvalloc(L * x->length);
    // Leaves L - 1 zeros between samples for the filter to fill. Its order 8L delays the output by
    // 4L, hence the read at i + 4L, and the factor L makes up for the level lost to the zeros. L =
    // 2 gives order 16 and delay 8.
    for (long k = 0; k < x->length; k++)
        y->data[k * L] = x->data[k];
    DVECTOR h = fir1(8 * L, 0.5);
    DVECTOR z = xdvfftfilt(h, y, 0);
    for (long i = 0; i < y->length; i++)
        y->data[i] = z->data[i + 4 * L] * static_cast<double>(L);
    xdvfree(h);
    xdvfree(z);
    return y;
}

namespace {

// A table of (frequency, level) points, for the envelopes.
struct _Table {
    std::vector<double> f, v;
};

} // namespace

static DVECTOR _envelope(const _Table &t, double first, double last, double scale, double fs, DVECTOR fx)
{
    // The nodes at 0 and at the scaled half rate close the table, so a frame without extrema still
    // gives a line from first to last.
    std::vector<double> f{0.0}, v{t.v.empty() ? first : t.v[0]};
    for (size_t k = 0; k < t.f.size(); k++) {
        f.push_back(t.f[k] * scale);
        v.push_back(t.v[k]);
    }
    f.push_back(fs / 2.0 * scale);
    v.push_back(last);
    DVECTOR tf = xdvsetnew(f.data(), static_cast<long>(f.size()));
    DVECTOR tv = xdvsetnew(v.data(), static_cast<long>(v.size()));
    DVECTOR e = interp1q(tf, tv, fx);
    xdvfree(tf);
    xdvfree(tv);
    return e;
}

long aperiodic_fftl(double fs, double *f_ref)
{
    // Smallest power of two holding 6.7 periods of 40 Hz. At fs 8000, 1340 samples give N = 2048;
    // 40 Hz lies at bin 10.24, so f_ref becomes 10 x 8000 / 2048 = 39.0625 Hz.
    const long N = 1L << std::min(30L, std::max(1L, sp_dtol(std::ceil(std::log2(6.7 * fs / 40.0)))));
    *f_ref = std::floor(40.0 * static_cast<double>(N) / fs + 0.5) / static_cast<double>(N) * fs;
    return N;
}

DMATRIX aperiodicpart4(DVECTOR x, DVECTOR f0, double fs, double shift, double step, long nbins, int verbose)
{
    if (!(fs > 0.0) || !(shift > 0.0) || !(step > 0.0) || nbins < 2) {
        std::fputs("aperiodicpart4: rate, shift, step and bins must be positive\n", stderr);
        return nullptr;
    }
    double f_ref;
    const long N = aperiodic_fftl(fs, &f_ref);
    const long h = N / 2;
    const long nf = f0->length;

    // F0 slope per second on the input track (unvoiced 0); then unvoiced
    // frames, and an infinite F0 that would make every time 0, analyse at
    // 160 Hz.
    std::vector<double> d(std::max(nf, 1L), 0.0), F(std::max(nf, 1L), 160.0);
    const double per = 1000.0 / shift;
    // Central differences inside the track, one-sided at its ends. At a 5 ms shift per is 200:
    // 100, 102, 104 Hz gives 400 Hz/s in the middle, while a frame between 0 and 120 Hz gives
    // 12000 and counts as 0.
    for (long i = 0; i < nf && nf > 1; i++) {
        double v = i == 0 ? f0->data[1] - f0->data[0]
                          : (i == nf - 1 ? f0->data[i] - f0->data[i - 1] : (f0->data[i + 1] - f0->data[i - 1]) / 2.0);
        // Implausible slopes (and those of a NaN in the track) count as 0.
        d[i] = std::fabs(v * per) <= 2000.0 ? v * per : 0.0;
    }
    for (long i = 0; i < nf; i++)
        F[i] = f0->data[i] > 0.0 && std::isfinite(f0->data[i]) ? f0->data[i] : 160.0;

    DVECTOR w = xdvwin_aperiodicpart4(N, fs, f_ref);
    const long nw = w->length;
    DVECTOR tt = xdvalloc(nw);
    for (long i = 0; i < nw; i++)
        tt->data[i] = (static_cast<double>(i) + 1.0 - static_cast<double>(nw) / 2.0) / fs;

    DVECTOR up = interp(x, 2);
    DVECTOR pad = xdvalloc(up->length + 4 * N);
    // Front and back draw in turn from the shared generator, so another loop order would change
    // the result for the same generator state.
    for (long i = 0; i < 2 * N; i++) {
        pad->data[i] = 0.0001 * simple_gnoise(1.0);
        pad->data[pad->length - 1 - i] = 0.0001 * simple_gnoise(1.0);
    }
    std::copy(up->data, up->data + up->length, pad->data + 2 * N);
    xdvfree(up);
    DVECTOR tx = xdvalloc(pad->length);
    for (long i = 0; i < tx->length; i++)
        tx->data[i] = (static_cast<double>(i) - 2.0 * static_cast<double>(N) - 1.0) / (2.0 * fs);

    std::vector<double> q(N);
    // Logistic lifter, one half at 35 ms. After the warp the harmonics lie about 40 Hz apart;
    // their ripple near 25 ms passes at 0.98, its double at 50 ms at 0.0025.
    for (long i = 0; i < N; i++)
        q[i] = 1.0 / (1.0 + std::exp(400.0 * (std::fabs((static_cast<double>(i) + 1.0 - static_cast<double>(h)) / fs) - 0.035)));
    fftshift(q.data(), nullptr, N);
    DVECTOR fx = xdvalloc(nbins);
    for (long k = 0; k < nbins; k++)
        fx->data[k] = static_cast<double>(k) / static_cast<double>(nbins - 1) * fs / 2.0;

    const double dur = std::floor(static_cast<double>(x->length) / fs * 1000.0 + 0.5);
    long frames = 0;
    while (frames < nf && static_cast<double>(frames) * step < dur)
        frames++;
    DMATRIX ap = xdmalloc(frames, nbins);
    DVECTOR tau = xdvalloc(nw);
    std::vector<double> re(N), im(N);
    bool failed = false;
    for (long fr = 0; fr < frames && !failed; fr++) {
        double t = static_cast<double>(fr) * step;
        long i0 = std::min(std::max(sp_dtol(std::round(t / shift)), 0L), nf - 1);
        // The centre time comes from the chosen F0 frame, not from t, so rows that map to one F0
        // frame come out equal.
        double Fi = F[i0], c = f_ref / Fi, T = static_cast<double>(i0 + 1) * shift / 1000.0;
        for (long k = 0; k < nw; k++) {
            double u = tt->data[k];
            // Second-order solution of Fi tau + d tau^2 / 2 = f_ref u, which turns a gliding F0
            // into a constant f_ref. For Fi 160 and f_ref 40, u = 25 ms maps to 6.25 ms; a rise of
            // 400 Hz/s takes off about 0.05 ms.
            tau->data[k] = c * u - 0.5 * (d[i0] / Fi) * c * c * u * u + T;
        }
        DVECTOR s = interp1lq(tx, pad, tau);
        double mean = dvsum(s) / static_cast<double>(nw);
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        for (long k = 0; k < nw && k < N; k++)
            re[k] = (s->data[k] - mean) * w->data[k];
        xdvfree(s);
        fft(re.data(), im.data(), N, 0);
        for (long k = 0; k < N; k++) {
            // The 1e-8 keeps the logarithm finite: an empty bin reads -160 dB.
            re[k] = 20.0 * std::log10(1e-8 + std::sqrt(re[k] * re[k] + im[k] * im[k]));
            im[k] = 0.0;
        }
        fft(re.data(), im.data(), N, 1);
        for (long k = 0; k < N; k++) {
            re[k] *= q[k];
            im[k] = 0.0;
        }
        fft(re.data(), im.data(), N, 0);
        const std::vector<double> &Ls = re;

        _Table peaks, valleys;
        for (long j = 1; j < h; j++) {
            if (Ls[j - 1] == 0.0)
                continue;
            // Both slopes must be nonzero and of opposite sign: levels 3, 7, 5 give a = 4 and b =
            // -2, a peak, while a flat top adds nothing.
            double a = Ls[j] - Ls[j - 1], b = Ls[j + 1] - Ls[j];
            double fj = static_cast<double>(j) / static_cast<double>(N) * fs;
            if (a > 0.0 && b < 0.0) {
                peaks.f.push_back(fj);
                peaks.v.push_back(Ls[j]);
            } else if (a < 0.0 && b > 0.0) {
                valleys.f.push_back(fj);
                valleys.v.push_back(Ls[j]);
            }
        }
        // Undoes the warp on the frequency axis: with Fi 160 and f_ref 40, a peak at 80 Hz belongs
        // at 320 Hz.
        double scale = Fi / f_ref;
        DVECTOR pe = _envelope(peaks, Ls[0], Ls[h + 1], scale, fs, fx);
        DVECTOR ve = _envelope(valleys, Ls[0], Ls[h + 1], scale, fs, fx);
        if (!pe || !ve) {
            std::fputs(!pe ? "aperiodicpart4: Failed (2)\n" : "aperiodicpart4: Failed (3)\n", stderr);
            failed = true;
        } else {
            for (long k = 0; k < nbins; k++)
                ap->data[fr][k] = ve->data[k] - pe->data[k];
        }
        xdvfree(pe);
        xdvfree(ve);
    }
    xdvfree(w);
    xdvfree(tt);
    xdvfree(pad);
    xdvfree(tx);
    xdvfree(fx);
    xdvfree(tau);
    if (failed) {
        xdmfree(ap);
        return nullptr;
    }
    if (verbose == 1)
        std::fputs("extraction of MBE-source information done\n", stderr);
    return ap;
}

DVECTOR xgethannexpwin(double fs, long L)
{
    DVECTOR hw = xdvhanning(std::max(1L, sp_dtol(std::round(fs / 1000.0))));
    if (hw->length == 1)
        hw->data[0] = 0.5 - 0.5 * std::cos(2.0 * M_PI / 2.0);
    DVECTOR e = xdvalloc(2 * std::max(L, 0L) + 1);
    for (long i = 0; i < e->length; i++)
        e->data[i] = std::exp(-1400.0 * static_cast<double>(i) / fs);
    DVECTOR w = xdvconv(hw, e);
    xdvfree(hw);
    xdvfree(e);
    return w;
}

DVECTOR xgetpowsig(DVECTOR x, DVECTOR w, double total, double step, long pad, long n)
{
    DVECTOR s = xdvalloc(x->length + 10 * std::max(pad, 0L));
    for (long k = 0; k < x->length; k++)
        s->data[k] = x->data[k] * x->data[k];
    DVECTOR f = xdvfftfiltm(w, s, 0);
    DVECTOR out = xdvalloc(std::max(n, 0L));
    for (long k = 0; k < out->length; k++) {
        // Nearest sample to the frame time: a step of 40 puts frame 3 at sample 120.
        long p = sp_dtol(std::round(static_cast<double>(k) * step));
        out->data[k] = p >= 0 && p < f->length ? f->data[p] : 0.0;
    }
    double sum = dvsum(out), g = sb_div(total, sum);
    for (long k = 0; k < out->length; k++)
        out->data[k] *= g;
    xdvfree(s);
    xdvfree(f);
    return out;
}

// v smoothed by the normalised window g: v followed by 2 len(g) zeros,
// filtered, the K-frame delay cut away; n values.
static std::vector<double> _smooth(const std::vector<double> &v, DVECTOR g, long K, long n)
{
    DVECTOR p = xdvalloc(static_cast<long>(v.size()) + 2 * g->length);
    std::copy(v.begin(), v.end(), p->data);
    DVECTOR y = xdvfftfiltm(g, p, 0);
    std::vector<double> out(n);
    for (long i = 0; i < n; i++)
        out[i] = i + K < y->length ? y->data[i + K] : 0.0;
    xdvfree(p);
    xdvfree(y);
    return out;
}

DVECTOR sb_xtconstuv_c03(DMATRIX m, DVECTOR x1, DVECTOR x2, DVECTOR base, double a, double b, double fs, double shift,
                         long L)
{
    long n = m->row;
    if (base->length < n || !(shift > 0.0)) {
        std::fputs("sb_xtconstuv_c03: base shorter than the frames or shift not above 0\n", stderr);
        return nullptr;
    }
    double hop = shift * fs / 1000.0;
    DVECTOR W = xgethannexpwin(fs, L);
    // The totals are crossed: b scales the power of x1, a that of x2. Scaling to a total also
    // cancels the gain of W, which is not normalised.
    DVECTOR p1 = xgetpowsig(x1, W, b, hop, L, n);
    DVECTOR p2 = xgetpowsig(x2, W, a, hop, L, n);
    // Seven milliseconds to either side: a 5 ms shift gives K = 1 and three taps. Shifts above 14
    // ms give K = 0, where the single tap is set to 1 to pass the track unchanged.
    long K = std::max(0L, sp_dtol(std::round(7.0 / shift)));
    DVECTOR g = xdvhanning(2 * K + 1);
    if (g->length == 1)
        g->data[0] = 1.0;
    double gs = dvsum(g);
    for (long k = 0; k < g->length; k++)
        g->data[k] /= gs;
    std::vector<double> v(p2->data, p2->data + n), dd(n);
    // The last difference reaches into the zero padding after the track.
    for (long i = 0; i < n; i++) {
        double next = i + 1 < n ? v[i + 1] : 0.0;
        dd[i] = (next - v[i]) * (next - v[i]);
    }
    std::vector<double> p2s = _smooth(v, g, K, n), ds = _smooth(dd, g, K, n);
    double top = n ? *std::max_element(p2s.begin(), p2s.end()) : 0.0;
    for (long i = 0; i < n; i++) {
        double di = ds[i] > 0.0 ? ds[i] : 0.0;
        double div = p2s[i] > 0.0 ? p2s[i] : top;
        double r = div > 0.0 ? std::sqrt(di) / div : 0.0;
        // r is the size of the frame-to-frame change relative to the smoothed power. A steady
        // track (r = 0) gives s near 0 and so base; r = 0.5625 gives one half; r = 1 gives 0.993
        // and so almost pure x1 power.
        double s = 1.0 / (1.0 + std::exp(-20.0 * (std::sqrt(r) - 0.75)));
        p1->data[i] = s * p1->data[i] + (1.0 - s) * base->data[i];
    }
    xdvfree(W);
    xdvfree(p2);
    xdvfree(g);
    return p1;
}

} // namespace quil
