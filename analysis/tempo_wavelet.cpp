// Wavelet bank, instantaneous frequency, fixed points, map smoothing and
// frame powers of the TEMPO-style analysis.
#include "analysis/tempo_wavelet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/straight_body_sub.h"
#include "analysis/straight_sub.h"
#include "analysis/tempo_sub.h"
#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/filter.h"
#include "sp/voperate.h"
#include "sp/window.h"

namespace quil {

// Finds F0 candidates by filtering a signal through scaled wavelets and reading where a channel's
// measured frequency falls through its own centre. The complex map of multanalytFineCSPB goes to
// zwvlt2ifq for frequencies, and zifq2gpm2 turns those into slopes across channels; zfixpfreq3
// then picks the crossings from one frame's values. zsmoothmapB smooths maps over time, while
// cleaninglownoise and plotcpower work on the waveform itself with shared FIR helpers. Channel k
// sits at 2^(k / nvo) times f_low, so both parameters must agree between the calls.
static long _support(double x) { return 1L << std::max(1L, sp_dtol(std::ceil(std::log2(std::floor(x + 0.5))))); }

// Returns the scaled times, not their indices. At the limit of 3.5 eta T0 the Gaussian later built
// from them is down to about 2e-17. Doubling s keeps about half as many samples, which makes
// higher channels shorter.
DVECTOR cspb_xgetiregion(DVECTOR t, double T0, double s, double eta)
{
    std::vector<double> u;
    double lim = 3.5 * eta * T0;
    for (long i = 0; i < t->length; i++) {
        double v = s * t->data[i];
        if (std::fabs(v) < lim)
            u.push_back(v);
    }
    return xdvsetnew(u.data(), static_cast<long>(u.size()));
}

// The envelope is a Gaussian convolved with a triangle, trimmed where it is 1e-5 or less; the
// carrier makes h cycles per T0 of scaled time. As u already contains s, the channel centre comes
// out at h s / T0 without s being passed.
DVECTOR cspb_xgetwavelet(DVECTOR u, double T0, double eta, int h)
{
    const long n = u->length;
    DVECTOR g = xdvalloc(n);
    std::vector<double> tri;
    for (long i = 0; i < n; i++) {
        double v = u->data[i] / T0 / eta;
        g->data[i] = std::exp(-M_PI * v * v);
        if (1.0 - std::fabs(v) > 0.0)
            tri.push_back(1.0 - std::fabs(v));
    }
    DVECTOR t = xdvsetnew(tri.data(), static_cast<long>(tri.size()));
    DVECTOR e = xdvconv(t, g);
    std::vector<double> env;
    for (long i = 0; i < e->length; i++)
        if (std::fabs(e->data[i]) > 1e-5)
            env.push_back(std::fabs(e->data[i]));
    const long len = static_cast<long>(env.size());
    DVECTOR w = xdvrialloc(len);
    // Convolution and trimming changed the length, so the middles of envelope and u are lined up
    // again. With len = 6 and n = 8, c is 3 and sample j = 3 takes its phase from u[4].
    const double c = std::floor(static_cast<double>(len - 1) / 2.0 + 0.5);
    for (long j = 0; j < len; j++) {
        // Real division: an odd-length region centres between two samples.
        long m = sp_dtol(std::round(static_cast<double>(j) - c + static_cast<double>(n) / 2.0));
        if (m >= 0 && m < n) {
            double p = 2.0 * M_PI * h * u->data[m] / T0;
            w->data[j] = env[j] * std::cos(p);
            w->imag[j] = env[j] * std::sin(p);
        } else {
            w->data[j] = env[j];
        }
    }
    xdvfree(g);
    xdvfree(t);
    xdvfree(e);
    return w;
}

namespace {

// Overlap-add convolution of one real signal with many complex filters of
// at most maxlen taps at one transform size. The filter spectra are kept
// (a few hundred kB) and the signal is walked once, block by block, each
// block's spectrum serving every filter while it is in cache: memory does
// not grow with the signal and the cost stays linear in its length.
class _Bank {
public:
    // A block of step_ samples and maxlen taps give step_ + maxlen - 1 = m_ values, so the
    // circular product does not wrap. For maxlen 300 and m_ 1024, step_ is 725. A longer filter
    // would fold its tail onto the start of the block.
    explicit _Bank(long maxlen)
        : m_(1L << nextpow2(2 * std::max(maxlen, 1L))), step_(m_ - std::max(maxlen, 1L) + 1), bre_(m_), bim_(m_),
          wre_(m_), wim_(m_)
    {
    }

    // Filter w, read from output offset c and scaled by g.
    void add(DVECTOR w, long c, double g)
    {
        // The position in fre_, fim_, c_ and g_ is also the output row in run, so filters must be
        // added in channel order.
        fre_.emplace_back(m_, 0.0);
        fim_.emplace_back(m_, 0.0);
        std::vector<double> &re = fre_.back(), &im = fim_.back();
        for (long k = 0; k < w->length && k < m_; k++) {
            re[k] = w->data[k];
            im[k] = w->imag ? w->imag[k] : 0.0;
        }
        fft(re.data(), im.data(), m_, 0);
        c_.push_back(c);
        g_.push_back(g);
    }

    // Row k of (ore, oim) = g_k (w_k * x)[c_k + j] for j < n.
    void run(const double *x, long n, double **ore, double **oim)
    {
        const long nf = static_cast<long>(c_.size());
        for (long f = 0; f < nf; f++) {
            // Blocks are added into the rows, which therefore have to start at zero.
            std::fill(ore[f], ore[f] + n, 0.0);
            std::fill(oim[f], oim[f] + n, 0.0);
        }
        const long blocks = std::max(1L, (n + step_ - 1) / step_);
        for (long b = 0; b < blocks; b++) {
            std::fill(bre_.begin(), bre_.end(), 0.0);
            std::fill(bim_.begin(), bim_.end(), 0.0);
            for (long k = 0; k < step_ && b * step_ + k < n; k++)
                bre_[k] = x[b * step_ + k];
            fft(bre_.data(), bim_.data(), m_, 0);
            for (long f = 0; f < nf; f++) {
                const double *re = fre_[f].data(), *im = fim_[f].data();
                for (long k = 0; k < m_; k++) {
                    wre_[k] = bre_[k] * re[k] - bim_[k] * im[k];
                    wim_[k] = bre_[k] * im[k] + bim_[k] * re[k];
                }
                fft(wre_.data(), wim_.data(), m_, 1);
                const long c = c_[f];
                const double g = g_[f];
                // Clips the block to outputs 0 .. n - 1. With step_ 725 and c 150, block 0 starts
                // at k = 150 for j = 0, and block 1 at k = 0 for j = 575, where it overlaps the
                // tail of block 0.
                long lo = std::max(0L, c - b * step_), hi = std::min(m_, c + n - b * step_);
                double *yr = ore[f], *yi = oim[f];
                for (long k = lo; k < hi; k++) {
                    long j = b * step_ + k - c;
                    yr[j] += g * wre_[k];
                    yi[j] += g * wim_[k];
                }
            }
        }
    }

private:
    // Declaration order matters: step_ and the work buffers are initialised from m_.
    long m_, step_;
    std::vector<double> bre_, bim_, wre_, wim_;
    std::vector<std::vector<double>> fre_, fim_;
    std::vector<long> c_;
    std::vector<double> g_;
};

} // namespace

DMATRIX multanalytFineCSPB(DVECTOR x, double fs, double f_low, long nch, long nvo, double eta, int h)
{
    nch = std::max(nch, 0L);
    DMATRIX W = xdmrialloc(nch, x->length);
    if (nch == 0 || x->length == 0 || !(f_low > 0.0) || !(fs > 0.0) || nvo < 1)
        return W;
    const double T0 = 1.0 / f_low;
    // A power of two that reaches at least 3 eta T0 to either side of time zero, which falls on
    // index L / 2 - 1. With eta 1, fs 8000 and f_low 40, 1200 samples become 2048.
    const long L = _support(6.0 * eta * fs * T0);
    DVECTOR tt = xdvalloc(L);
    for (long i = 0; i < L; i++)
        tt->data[i] = static_cast<double>(i + 1 - L / 2) / fs;
    // The first channel has the widest wavelet; later ones are shorter.
    DVECTOR r0 = cspb_xgetiregion(tt, T0, 1.0, eta);
    DVECTOR w0 = cspb_xgetwavelet(r0, T0, eta, h);
    _Bank bank(std::max(w0->length, 1L));
    xdvfree(r0);
    xdvfree(w0);
    double s = 1.0;
    const double ds = std::pow(2.0, 1.0 / static_cast<double>(nvo));
    for (long k = 0; k < nch; k++, s *= ds) {
        DVECTOR r = cspb_xgetiregion(tt, T0, s, eta);
        DVECTOR w = cspb_xgetwavelet(r, T0, eta, h);
        // The offset removes the filter's delay, so column j of each row belongs to sample j of x.
        // A wavelet s times shorter at equal height has 1 / s of the energy, which the gain
        // sqrt(s) makes up.
        bank.add(w, sp_dtol(std::round(static_cast<double>(w->length - 1) / 2.0)), std::sqrt(s));
        xdvfree(r);
        xdvfree(w);
    }
    bank.run(x->data, x->length, W->data, W->imag);
    xdvfree(tt);
    return W;
}

DMATRIX zwvlt2ifq(DMATRIX W, double fs)
{
    const long R = W->row, C = W->col;
    DMATRIX F = xdmalloc(R, C);
    if (C < 2)
        return F;
    for (long k = 0; k < R; k++) {
        const double *re = W->data[k], *im = W->imag ? W->imag[k] : nullptr;
        double pr = 0.0, pi = 0.0;
        for (long j = 0; j < C; j++) {
            double a = re[j], b = im ? im[j] : 0.0, mag = std::sqrt(a * a + b * b);
            double zr = sb_div(a, mag), zi = sb_div(b, mag);
            if (j > 0) {
                // Unit vectors an angle d apart have a chord of 2 sin(d / 2), so asin(chord / 2)
                // fs / pi equals d fs / (2 pi): d = pi / 2 at fs 8000 gives 2000 Hz. The sign of d
                // is lost, and the clamp keeps rounding from handing asin a value above 1.
                double chord = std::sqrt((zr - pr) * (zr - pr) + (zi - pi) * (zi - pi)) / 2.0;
                F->data[k][j] = std::asin(std::min(std::max(chord, 0.0), 1.0)) * fs / M_PI;
            }
            pr = zr;
            pi = zi;
        }
        F->data[k][0] = F->data[k][1];
    }
    return F;
}

DMATRICES zifq2gpm2(DMATRIX F, double f_low, long nvo)
{
    const long R = F->row, C = F->col;
    DMATRICES out = xdmsalloc(2);
    if (R < 3 || nvo < 1) {
        out->matrix[0] = xdmalloc(0, C);
        out->matrix[1] = xdmalloc(0, C);
        return out;
    }
    const double c = std::pow(2.0, 1.0 / static_cast<double>(nvo));
    // The linear coefficient of the parabola through three neighbours.
    DMATRIX Q = xdmalloc(3, 3);
    const double q[3][3] = {{1.0 / (c * c), 1.0 / c, 1.0}, {1.0, 1.0, 1.0}, {c * c, c, 1.0}};
    for (long i = 0; i < 3; i++)
        for (long j = 0; j < 3; j++)
            Q->data[i][j] = q[i][j];
    // Neighbours are spaced by the same ratio c everywhere, so one inversion serves the whole map;
    // row 1 holds the weights of the linear term.
    DMATRIX P = ss_xinvmat_svd(Q, 1e-12);
    DMATRIX slope = xdmalloc(R, C), fit = xdmalloc(R, C);
    for (long k = 1; k < R - 1; k++)
        for (long j = 0; j < C; j++) {
            double a = F->data[k - 1][j], b = F->data[k][j], d = F->data[k + 1][j];
            // Mean of the two one-sided slopes over relative frequency. With nvo = 1 and values
            // 100, 200, 400 they are 100 / 0.5 and 200 / 1, mean 200; the parabola also gives 200.
            slope->data[k][j] = ((b - a) / (1.0 - 1.0 / c) + (d - b) / (c - 1.0)) / 2.0;
            fit->data[k][j] = P->data[1][0] * a + P->data[1][1] * b + P->data[1][2] * d;
        }
    for (DMATRIX m : {slope, fit}) {
        // The outer channels lack a neighbour and borrow the slope beside them. Copying before the
        // division lets each be divided by its own centre frequency.
        std::copy(m->data[1], m->data[1] + C, m->data[0]);
        std::copy(m->data[R - 2], m->data[R - 2] + C, m->data[R - 1]);
        for (long k = 0; k < R; k++) {
            double wk = 2.0 * M_PI * f_low * std::pow(2.0, static_cast<double>(k) / static_cast<double>(nvo));
            for (long j = 0; j < C; j++)
                m->data[k][j] = sb_div(m->data[k][j], wk);
        }
    }
    xdmfree(Q);
    xdmfree(P);
    out->matrix[0] = slope;
    out->matrix[1] = fit;
    return out;
}

DVECTORS zfixpfreq3(DVECTOR fc, DVECTOR ifq, DVECTOR cn, DVECTOR g1, DVECTOR g2, int extra)
{
    long n = std::min({fc->length, ifq->length, cn->length});
    // g1 and g2 are read only with extra, so they may be null without it.
    if (extra)
        n = std::min({n, g1->length, g2->length});
    std::vector<double> ff, fcn, fg1, fg2;
    for (long k = 0; k + 1 < n; k++) {
        double m = ifq->data[k] - fc->data[k], m1 = ifq->data[k + 1] - fc->data[k + 1];
        if (!(m * m1 < 0.0 && m1 - m < 0.0))
            continue;
        // Centres 100 and 110 with frequencies 104 and 108 give m = 4 and m1 = -2, hence f = 104 +
        // 4 x 4 / 6 = 106.67 and pos = 0.667.
        double f = ifq->data[k] + (ifq->data[k + 1] - ifq->data[k]) * m / (m - m1);
        double pos = sb_div(f - fc->data[k], fc->data[k + 1] - fc->data[k]);
        auto lin = [&](double a, double b) { return a + pos * (b - a); };
        ff.push_back(f);
        fcn.push_back(lin(cn->data[k], cn->data[k + 1]));
        if (extra) {
            fg1.push_back(lin(g1->data[k], g1->data[k + 1]));
            // Magnitudes are taken before interpolating so that opposite signs do not cancel: -2
            // and 2 give 2 midway, not 0.
            fg2.push_back(lin(std::fabs(g2->data[k]), std::fabs(g2->data[k + 1])));
        }
    }
    DVECTORS out = xdvsalloc(extra ? 4 : 2);
    out->vector[0] = xdvsetnew(ff.data(), static_cast<long>(ff.size()));
    out->vector[1] = xdvsetnew(fcn.data(), static_cast<long>(fcn.size()));
    if (extra) {
        out->vector[2] = xdvsetnew(fg1.data(), static_cast<long>(fg1.size()));
        out->vector[3] = xdvsetnew(fg2.data(), static_cast<long>(fg2.size()));
    }
    return out;
}

// Gaussian weights over the distances r, normalised so that smoothing keeps the level of a
// constant stretch. The scale enters squared, so its sign is irrelevant, but it must not be zero.
static DVECTOR _unit_sum(const std::vector<double> &r, double scale)
{
    DVECTOR w = xdvalloc(static_cast<long>(r.size()));
    double sum = 0.0;
    for (size_t i = 0; i < r.size(); i++) {
        double v = r[i] / scale;
        w->data[i] = std::exp(-M_PI * v * v);
        sum += w->data[i];
    }
    for (long i = 0; i < w->length; i++)
        w->data[i] = sb_div(w->data[i], sum);
    return w;
}

DMATRIX zsmoothmapB(DMATRIX M, double fs, double f_low, long nvo, double mu, double mlim, double pex)
{
    // mu not above 0 leaves both smoothing windows empty.
    if (std::fabs(pex) == 1.0 || !(f_low > 0.0) || nvo < 1 || !(mu > 0.0) || !(fs > 0.0)) {
        std::fputs("zsmoothmapB: |pex| must differ from 1, f_low, mu and the rate be above 0\n", stderr);
        return nullptr;
    }
    const long R = M->row, C = M->col;
    const double T0 = 1.0 / f_low;
    const long L = _support(6.0 * T0 * fs * mu);
    DMATRIX out = xdmalloc(R, C);
    // Only the first C values are rewritten per row; the L behind them are padding that lets
    // results be read c samples late.
    DVECTOR a_in = xdvalloc(C + L), b_in = xdvalloc(C + L);
    double s = 1.0;
    const double ds = std::pow(2.0, 1.0 / static_cast<double>(nvo));
    for (long k = 0; k < R; k++) {
        std::vector<double> r;
        for (long i = 0; i < L; i++) {
            double v = std::fabs(s * static_cast<double>(i + 1 - L / 2) / fs);
            if (v < 3.5 * mu * T0)
                r.push_back(v);
        }
        long c = sp_dtol(std::round(static_cast<double>(static_cast<long>(r.size()) - 1) / 2.0));
        // pex shares the smoothing between the passes: 0.5 gives windows of 0.5 and 1.5 times the
        // nominal width. At |pex| = 1 one width would be zero.
        DVECTOR w1 = _unit_sum(r, (1.0 - pex) * T0 * mu), w2 = _unit_sum(r, (1.0 + pex) * T0 * mu);
        std::copy(M->data[k], M->data[k] + C, a_in->data);
        DVECTOR a = xdvfftfiltm(w1, a_in, 0);
        std::fill(b_in->data, b_in->data + b_in->length, 0.0);
        for (long j = 0; j < C; j++) {
            double v = c + j < a->length ? a->data[c + j] : 0.0;
            b_in->data[j] = 1.0 / std::max(v, 1e-6);
        }
        DVECTOR d = xdvfftfiltm(w2, b_in, 0);
        for (long j = 0; j < C; j++)
            out->data[k][j] = sb_div(1.0, c + j < d->length ? d->data[c + j] : 0.0);
        xdvfree(w1);
        xdvfree(w2);
        xdvfree(a);
        xdvfree(d);
        // Windows narrow row by row until the width is no longer above mlim, then stay. With T0 mu
        // = 25 ms, nvo = 1 and mlim = 10, rows use 25, 12.5, 6.25, 6.25 ms.
        if (T0 * mu / s * 1000.0 > mlim)
            s *= ds;
    }
    xdvfree(a_in);
    xdvfree(b_in);
    return out;
}

DVECTOR zGcBs(DVECTOR x, double p)
{
    DVECTOR g = xdvalloc(x->length);
    for (long i = 0; i < x->length; i++) {
        // Both offsets guard x = 0: y stays positive for a negative power p, and sin(a) / a does
        // not become 0 / 0.
        double y = x->data[i] + 1e-7, a = M_PI * y + 0.0001, sn = std::sin(a) / a;
        g->data[i] = std::pow(y, p) * std::exp(-M_PI * y * y) * sn * sn;
    }
    return g;
}

// Sums over x = 0 .. 3 in steps of 0.01. In c1 the 2 pi f of y cancels against that of dg, while
// c2 keeps its square, so doubling f leaves c1 alone and makes c2 four times as large.
DVECTOR znrmlcf(double f)
{
    if (f == 0.0 || !std::isfinite(f)) {
        std::fprintf(stderr, "znrmlcf: frequency %g\n", f);
        return nullptr;
    }
    const long n = 301;
    DVECTOR x = xdvalloc(n);
    for (long i = 0; i < n; i++)
        x->data[i] = static_cast<double>(i) / 100.0;
    DVECTOR g = zGcBs(x, 0.0);
    double c1 = 0.0, c2 = 0.0;
    for (long i = 0; i < n; i++) {
        double dg = i + 1 < n ? (g->data[i + 1] - g->data[i]) * 100.0 * 0.5 / M_PI / f : 0.0;
        double y = 2.0 * M_PI * f * x->data[i];
        c1 += (y * dg) * (y * dg);
        c2 += (y * y * dg) * (y * y * dg);
    }
    DVECTOR c = xdvalloc(2);
    c->data[0] = c1 / 100.0;
    c->data[1] = c2 / 100.0;
    xdvfree(x);
    xdvfree(g);
    return c;
}

DVECTOR znrmlcf2(double f)
{
    DVECTOR c = znrmlcf(f);
    if (c) {
        c->data[0] *= 2.0;
        c->data[1] *= 2.0;
    }
    return c;
}

// The spectral inversion of the fir1(2L) low-pass at fc: a high-pass.
static DVECTOR _highpass(long L, double fc, double fs)
{
    DVECTOR h = fir1(2 * L, fc / (fs / 2.0));
    // The even order 2L gives the filter a middle tap, L, where the unit impulse can be
    // subtracted.
    h->data[L] -= 1.0;
    for (long k = 0; k < h->length; k++)
        h->data[k] = -h->data[k];
    return h;
}

// (x followed by pad zeros) filtered by h, len values from offset.
static DVECTOR _filtered(DVECTOR h, const double *x, long n, long pad, long offset, long len, bool full)
{
    // The zeros behind x carry the filter past the end, so that len values remain after skipping
    // offset.
    DVECTOR p = xdvalloc(n + pad);
    std::copy(x, x + n, p->data);
    DVECTOR y = full ? xdvfftfilt(h, p, 0) : xdvfftfiltm(h, p, 0);
    DVECTOR out = xdvalloc(len);
    for (long i = 0; i < len; i++)
        out->data[i] = offset + i < y->length ? y->data[offset + i] : 0.0;
    xdvfree(p);
    xdvfree(y);
    return out;
}

void cleaninglownoise(DVECTOR x, double fs, double fc)
{
    // Half the filter length, 50 ms: at fs 16000 L is 800, the filter has 1601 taps and the offset
    // skips its delay of 800. When L rounds to 0, x stays as it is.
    long L = sp_dtol(std::round(50.0 * fs / 1000.0));
    if (L < 1)
        return;
    DVECTOR h = _highpass(L, fc, fs);
    DVECTOR y = _filtered(h, x->data, x->length, 2 * L, L, x->length, false);
    std::copy(y->data, y->data + x->length, x->data);
    xdvfree(h);
    xdvfree(y);
}

DVECTORS plotcpower(DVECTOR x, double fs, double shift)
{
    const long n = x->length;
    const long L = std::max(1L, sp_dtol(std::round(8.0 * fs / 1000.0)));
    DVECTOR hw = xdvhanning(2 * L + 1);
    double hs = dvsum(hw);
    // Weights summing to 1 turn the filtered squares into a weighted mean power.
    for (long k = 0; k < hw->length; k++)
        hw->data[k] /= hs;
    const long M = std::max(1L, sp_dtol(std::round(40.0 * fs / 1000.0)));
    DVECTOR h = _highpass(M, 70.0, fs);
    DVECTOR y = _filtered(h, x->data, n, 2 * h->length, M, n, false);
    DVECTOR y2 = xdvalloc(n);
    for (long i = 0; i < n; i++)
        y2->data[i] = y->data[i] * y->data[i];
    DVECTOR p = _filtered(hw, y2->data, n, 2 * (2 * L + 1), 0, n + 2 * (2 * L + 1), false);

    std::vector<long> pos{0};
    for (long j = 1;; j++) {
        // Rounding from j each time keeps a fractional shift from accumulating error. At 16000 Hz
        // and 1 ms with n = 40 the positions are 0, 16, 32, and 48 ends the loop.
        long q = sp_dtol(std::round(static_cast<double>(j) * shift * fs / 1000.0));
        if (!(q < n - 1))
            break;
        if (q > pos.back())
            pos.push_back(q);
        // Without a positive shift q would not advance and the loop would not end.
        if (!(shift > 0.0))
            break;
    }
    if (n == 0)
        pos.clear();

    DVECTOR g = fir1bp(2 * L + 1, 0.0001, 3000.0 / (fs / 2.0));
    // Taking the impulse off the low band leaves the upper band with its sign flipped; the
    // squaring below makes a negation needless.
    g->data[L] -= 1.0;
    DVECTOR z = _filtered(g, y->data, n, 2 * (2 * L + 1), L, n, false);
    for (long i = 0; i < n; i++)
        z->data[i] *= z->data[i];
    DVECTOR ph = _filtered(hw, z->data, n, 10 * (2 * L + 1), 0, n + 10 * (2 * L + 1) + hw->length - 1, true);

    DVECTORS out = xdvsalloc(2);
    out->vector[0] = xdvalloc(static_cast<long>(pos.size()));
    out->vector[1] = xdvalloc(static_cast<long>(pos.size()));
    for (size_t j = 0; j < pos.size(); j++) {
        // Both powers were filtered with the delay of hw left in, and L makes up for it here. Only
        // the total gets the added 0.0001 that keeps it above zero.
        long at = L + pos[j];
        out->vector[0]->data[j] = (at < p->length ? p->data[at] : 0.0) + 0.0001;
        out->vector[1]->data[j] = at < ph->length ? ph->data[at] : 0.0;
    }
    for (DVECTOR v : {hw, h, y, y2, p, g, z, ph})
        xdvfree(v);
    return out;
}

} // namespace quil
