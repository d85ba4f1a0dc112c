// F0 tracking over candidates, refinement from harmonic instantaneous
// frequencies, pruning and the candidate writers.
#include "analysis/tempo_track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/straight_body_sub.h"
#include "analysis/tempo_wavelet.h"
#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/filter.h"
#include "sp/interp.h"
#include "sp/option.h"
#include "sp/voperate.h"
#include "sp/window.h"

namespace quil {

// The square root of a squared candidate error; a NaN error is unusable
// (infinite), never the best.
static double _root_error(double e2) { return std::isnan(e2) ? HUGE_VAL : std::sqrt(std::max(0.0, e2)); }

namespace {

// The tracker's view of the candidates of one utterance.
struct _Cands {
    // K2 and K3 are null unless f0track5 carries the extra maps, so they may be read only behind
    // its carry flag.
    DMATRIX K0, K2, K3;
    std::vector<std::vector<double>> E; // [slot][frame] square-rooted errors
    long slots, T;

    // Nearest slot to f at frame s (the first on ties); false (no match)
    // for f not above 0. A NaN frequency is no candidate, and does not hide
    // the other slots.
    bool near(double f, long s, long *c, double *v, double *d) const
    {
        // Written as a negated comparison so that a NaN f is refused along with zero and negative
        // values, before f is used as a divisor.
        if (!(f > 0.0))
            return false;
        long best = -1;
        double bd = 0.0;
        for (long k = 0; k < slots; k++) {
            // The distance is relative to f: for f = 200 a candidate at 210 lies at 0.05, whatever
            // the absolute scale.
            double dk = std::fabs(K0->data[k][s] - f) / f;
            if (!std::isnan(dk) && (best < 0 || dk < bd)) {
                bd = dk;
                best = k;
            }
        }
        // Reached when there are no slots or when every distance is NaN; the output arguments are
        // then left unwritten, so callers must test the result before reading them.
        if (best < 0)
            return false;
        *c = best;
        *v = K0->data[best][s];
        *d = bd;
        return true;
    }
};

} // namespace

// Tracks F0 by picking a reliable frame, walking back from it to pick up the onset, then moving
// forward while the nearest candidate stays close to the last accepted value. The result holds F0
// and its error, plus the values of the third and fourth input maps when extra is set. The
// caller's power vectors are modified where they are not positive.
DVECTORS f0track5(DMATRICES K, DVECTORS P, double shift, int extra)
{
    _Cands k;
    k.K0 = K->matrix[0];
    DMATRIX K1 = K->matrix[1];
    // Without four input matrices the extra vectors are still returned, but they keep their
    // starting values.
    bool carry = extra && K->num_matrix >= 4;
    k.K2 = carry ? K->matrix[2] : nullptr;
    k.K3 = carry ? K->matrix[3] : nullptr;
    DVECTOR Pa = P->vector[0], Ph = P->vector[1];
    k.slots = std::min(k.K0->row, K1->row);
    // T is the shortest length shared by the inputs, so every frame index below T is valid in all
    // of them.
    long T = std::min({Pa->length, Ph->length, k.K0->col, K1->col});
    if (carry)
        T = std::min({T, k.K2->col, k.K3->col});
    k.T = T;

    // One value per candidate frame; frames past the powers stay unvoiced.
    const long frames = k.K0->col;
    DVECTORS out = xdvsalloc(extra ? 4 : 2);
    for (long i = 0; i < out->num_vector; i++)
        out->vector[i] = xdvalloc(frames);
    DVECTOR F0 = out->vector[0], Er = out->vector[1];
    for (long t = 0; t < frames; t++) {
        Er->data[t] = 1.0;
        if (extra)
            out->vector[2]->data[t] = 1.0;
    }
    // Must come before the divisions by shift below; the negated test also refuses a NaN shift.
    if (T < 1 || k.slots < 1 || !(shift > 0.0))
        return out;

    k.E.assign(k.slots, std::vector<double>(T));
    std::vector<double> minE(T), R(T);
    std::vector<long> idx(T);
    for (long t = 0; t < T; t++) {
        for (long c = 0; c < k.slots; c++) {
            k.E[c][t] = _root_error(K1->data[c][t]);
            // Slot 0 seeds the minimum and the strict comparison keeps the lowest slot on ties. If
            // every error is NaN, minE is infinite and the frame cannot start a track.
            if (c == 0 || k.E[c][t] < minE[t]) {
                minE[t] = k.E[c][t];
                idx[t] = c;
            }
        }
        // The caller's powers are floored in place.
        if (Pa->data[t] <= 0.0)
            Pa->data[t] = 1e-6;
        if (Ph->data[t] <= 0.0)
            Ph->data[t] = 1e-6;
        // Power ratio in dB, finite for ordinary powers because both were floored above. Ph at
        // half of Pa gives about -3.01, just under the -3 limit used below; two floored powers
        // give 0 and fail it.
        R[t] = 10.0 * std::log10(Ph->data[t] / Pa->data[t]);
    }
    // The allowed relative jump between frames grows with the square root of the shift: 0.04 for
    // shift 1, 0.08 for shift 4.
    const double th = 0.04 * std::sqrt(shift);
    // Limits the backward walk to 100 / shift frames, for example 20 frames at shift 5.
    const long back = sp_dtol(100.0 / shift);
    // Writes all outputs of frame s from the same slot, so F0, error and carried values stay
    // consistent. A later call for the same frame overwrites the earlier choice.
    auto accept = [&](long s, long c, double v) {
        F0->data[s] = v;
        Er->data[s] = k.E[c][s];
        if (carry) {
            out->vector[2]->data[s] = k.K2->data[c][s];
            out->vector[3]->data[s] = k.K3->data[c][s];
        }
    };
    // Distance with the penalties for values past 10 kHz.
    auto penalised = [](double d, double v, double f) { return d + (v > 10000.0 ? 1.0 : 0.0) + (f > 10000.0 ? 1.0 : 0.0); };

    // tracking and f carry the state between frames: f is the last accepted frequency, against
    // which the next frame is matched. Each path through the loop moves t forward, which is what
    // ends it.
    bool tracking = false;
    double f = 0.0;
    long t = 0;
    while (t < T) {
        long c;
        double v, d;
        // A track starts only at a frame with a low best error and a power ratio under -3 dB.
        if (!tracking && minE[t] < 0.12 && R[t] < -3.0) {
            f = k.K0->data[idx[t]][t];
            // Starts at t itself, where the distance is normally 0, and follows f into the past.
            // It may run over frames that an earlier track already filled and replace them. A
            // starting value of 0 finds no match and stops at once.
            for (long s = t; s >= 0 && s >= t - back; s--) {
                if (!k.near(f, s, &c, &v, &d))
                    break;
                double m = penalised(d, v, f);
                // A close candidate still needs support: a usable error together with a low power
                // ratio, or a frequency of at least 1000, or a power ratio down at -18 dB.
                if (m <= th && ((k.E[c][s] <= 0.9 && R[s] <= -3.0) || v >= 1000.0 || R[s] <= -18.0)) {
                    accept(s, c, v);
                    f = v;
                } else {
                    break;
                }
            }
            tracking = true;
            // The backward walk has moved f to an earlier frame's value, so it is set back to the
            // starting frame before going forward.
            f = k.K0->data[idx[t]][t];
        }
        // D stays at 10 when nothing matches, which is far above th at ordinary shifts and so
        // fails the test below.
        double D = 10.0, vD = 0.0;
        long cD = 0;
        if (f > 0.0 && f < 10000.0 && k.near(f, t, &cD, &vD, &d))
            D = d;
        if (!tracking) {
            t++;
            continue;
        }
        // At a reliable frame the track either continues or is dropped. Frequencies over 1000 are
        // excused from the power test. The frame that started the track passes through here as
        // well, in the same turn of the loop.
        if (minE[t] <= 0.12) {
            if (D < th && (vD > 1000.0 || R[t] < -3.0)) {
                accept(t, cD, vD);
                f = vD;
            } else {
                // The old f may stay, since the next start assigns it anew before it is used for
                // an accepted frame.
                tracking = false;
            }
            t++;
            continue;
        }
        // Forward walk through unreliable frames.
        long s = t, prev = -1;
        for (;;) {
            // prev is the frame just visited, so the gap is 1 and this triggers only for a shift
            // above 10. The main loop then takes over at frame s with tracking still on.
            if (prev >= 0 && static_cast<double>(s - prev) > 10.0 / shift) {
                t = prev + 1;
                break;
            }
            bool match = k.near(f, s, &c, &v, &d);
            // On no match c and v are unset; the huge m and the leading match tests keep them from
            // being read.
            double m = match ? penalised(d, v, f) : 1e300;
            if (match && m < th && (v >= 1000.0 || R[s] < -3.0)) {
                accept(s, c, v);
                f = v;
            }
            // This test is not the complement of the one above. A close frame with an error over
            // 0.9 is accepted and then ends the track, while one with m exactly th is neither
            // accepted nor ends it, and the walk goes on with the old f.
            if (!match || m > th || k.E[c][s] > 0.9 || (v < 1000.0 && R[s] > -3.0)) {
                f = 0.0;
                tracking = false;
                t = s + 1;
                break;
            }
            if (s == T - 1) {
                t = T;
                break;
            }
            prev = s;
            s++;
        }
    }
    return out;
}

// out[t] = sum_i w[i] in[t - i] over len values (zero state). Tap by tap
// over the whole row: each output still sums its terms in tap order, and
// the inner loop runs over independent outputs.
static void _fir(const std::vector<double> &w, const std::vector<double> &in, std::vector<double> &out)
{
    const long n = static_cast<long>(in.size()), m = static_cast<long>(w.size());
    // This clears out before in is read, so the two must be different vectors.
    out.assign(n, 0.0);
    double *y = out.data();
    const double *x = in.data();
    for (long i = 0; i < m && i < n; i++) {
        const double wi = w[i];
        // Starts at i because inputs before index 0 count as zero.
        for (long t = i; t < n; t++)
            y[t] += wi * x[t - i];
    }
}

void refine_error_row(const double *A, const double *B, long H, double c1, double c2, double fs, long fftl, double *err)
{
    // c2 grows bin after bin (from the caller's start value, so each frame
    // restarts) until the next step would pass 1.7e308.
    bool capped = false;
    for (long k = 0; k < H; k++) {
        // A and B are differences between neighbouring bins, so the last bin has none and its
        // error becomes 0.
        double a = k + 1 < H ? A[k] : 0.0, b = k + 1 < H ? B[k] : 0.0;
        // Centre between bins k and k + 1 in Hz. With fs = 16000 and fftl = 1024 it is 7.8125 for
        // bin 0 and 23.4375 for bin 1, so c2 is multiplied by about 61 and then by about 549.
        double fac = (static_cast<double>(k) + 0.5) * fs / static_cast<double>(fftl);
        fac *= fac;
        if (!capped && c2 * fac < 1.7e308) {
            c2 *= fac;
            err[k] = a * a / c1 + b * b / c2;
        } else {
            // Once capped, the flag holds for the remaining bins, and the second term, divided by
            // a huge c2 by then, is left out.
            capped = true;
            err[k] = a * a / c1;
        }
    }
}

// Averages the errors over time, then takes a weighted harmonic mean of those averages, so small
// errors dominate: averages 1 and 0.01 at equal weight give about 0.02 rather than 0.505. The 1e-5
// keeps zero errors away from the inversion. The input is copied before out is written, so out may
// be e itself, as _refine uses it.
void refine_smooth_error(const double *e, long nf, const double *win, long nwin, double *out)
{
    // Each pass is causal, so the result is read delay samples later; the padding of 2 nwin frames
    // keeps t + delay inside the filtered row.
    const long L = (nwin - 1) / 2, pad = 2 * nwin, delay = std::max(2 * L - 1, 0L);
    std::vector<double> w(win, win + nwin), a(nf + pad), b, c;
    for (long t = 0; t < nf + pad; t++)
        a[t] = t < nf ? e[t] + 1e-5 : 1e-5;
    _fir(w, a, b);
    for (long t = 0; t < nf + pad; t++)
        a[t] = sb_div(1.0, b[t]);
    _fir(w, a, c);
    for (long t = 0; t < nf; t++)
        out[t] = sb_div(1.0, c[t + delay]);
}

// Refines F0 in three stages: spectra taken one sample apart give each bin's instantaneous
// frequency and an error, both maps are smoothed over time, and each voiced frame then averages
// its harmonics weighted by their errors. The caller's f0 is left as it is. Null is returned on
// bad arguments or a failed helper; v06 selects the constants and the smoothing window.
static DVECTORS _refine(DVECTOR x, double fs, DVECTOR f0, long fftl, double eta, long nhmx, double shift, long nl,
                        long nu, int reliability, bool v06)
{
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1000 & 999 is
    // not.
    if (fftl < 2 || (fftl & (fftl - 1)) != 0 || !(fs > 0.0) || !(shift > 0.0)) {
        std::fputs("refineF: the transform length must be a power of two, rate and shift above 0\n", stderr);
        return nullptr;
    }
    const long nf = f0->length, H = fftl / 2 + 1;
    std::vector<double> f(nf);
    // Unvoiced frames are analysed as if at 160 Hz, so they still supply values to the smoothing
    // over time; their output is set back to 0 at the end.
    for (long t = 0; t < nf; t++)
        f[t] = f0->data[t] == 0.0 ? 160.0 : f0->data[t];

    // Reference window: triangle convolved with a Gaussian, on the axis 0..1.
    std::vector<double> tri, gau;
    for (long k = 0; k < fftl; k++) {
        // u is time in units of eta times 10 ms, centred on k = fftl / 2 - 1. The triangle covers
        // |u| < 1, and the Gaussian is cut at 0.0002, near |u| = 1.65.
        double u = (static_cast<double>(k) + 1.0 - static_cast<double>(fftl) / 2.0) / fs * 100.0 / eta;
        if (1.0 - std::fabs(u) > 0.0)
            tri.push_back(1.0 - std::fabs(u));
        double g = std::exp(-M_PI * u * u);
        if (std::fabs(g) > 0.0002)
            gau.push_back(g);
    }
    DVECTOR tv = xdvsetnew(tri.data(), static_cast<long>(tri.size())), gv = xdvsetnew(gau.data(), static_cast<long>(gau.size()));
    DVECTOR w = xdvconv(tv, gv);
    xdvfree(tv);
    xdvfree(gv);
    const long lw = w->length;
    DVECTOR ax = xdvalloc(lw);
    for (long j = 0; j < lw; j++)
        ax->data[j] = lw > 1 ? static_cast<double>(j) / static_cast<double>(lw - 1) : 0.0;

    // nl and nu count from 1 and are inclusive: 3 and 10 select frames 2 to 9. A negative product
    // selects all frames, and two zeros select none.
    long lo = 0, hi = nf - 1;
    if (nl * nu >= 0) {
        lo = std::max(nl - 1, 0L);
        hi = std::min(nu - 1, nf - 1);
    }
    DVECTOR c12 = znrmlcf(v06 ? shift : 1.0);
    if (!c12) {
        xdvfree(w);
        xdvfree(ax);
        return nullptr;
    }
    const double c1 = c12->data[0], c2base = c12->data[1];
    xdvfree(c12);

    // Maps bin by bin over the frames: the error map (smoothed in place
    // later) and the two terms of the amplitude-weighted IF mean, kept with
    // their 1e-5 already added (frames not refined hold AMP = IF = 0).
    std::vector<double> Err(static_cast<size_t>(H * nf), 0.0), AI(Err.size(), 1e-5), AP(Err.size(), 1e-5);
    std::vector<double> IFt(H), dIFt(H), A(H), B(H), row(H);
    std::vector<double> er(fftl), ei(fftl), r0(fftl), i0(fftl), r1(fftl), i1(fftl), r2(fftl), i2(fftl);
    // Factors exp(-2 pi i k / fftl) that undo the phase a bin's centre frequency gains over one
    // sample.
    for (long k = 0; k < fftl; k++) {
        er[k] = std::cos(-2.0 * M_PI * static_cast<double>(k) / static_cast<double>(fftl));
        ei[k] = std::sin(-2.0 * M_PI * static_cast<double>(k) / static_cast<double>(fftl));
    }
    auto sample = [&](long p) { // the signal between fftl zeros on either side
        long q = p - fftl;
        return q >= 0 && q < x->length ? x->data[q] : 0.0;
    };
    // IF (Hz) of bin k from a spectrum X and the next one Y: D = Y e - X.
    auto ifq = [&](const std::vector<double> &xr, const std::vector<double> &xi, const std::vector<double> &yr,
                   const std::vector<double> &yi, long k) {
        // For a tone lying exactly on bin k, the rotated Y equals X and D is 0, leaving the bin's
        // own frequency. Otherwise the imaginary part of D / X is about the phase advance per
        // sample relative to the bin, which the scaling below turns into Hz.
        double dr = yr[k] * er[k] - yi[k] * ei[k] - xr[k], di = yr[k] * ei[k] + yi[k] * er[k] - xi[k];
        double mag = xr[k] * xr[k] + xi[k] * xi[k];
        return sb_div(di * xr[k] - dr * xi[k], mag) * fs / M_PI * 0.5 +
               static_cast<double>(k) * fs / static_cast<double>(fftl);
    };
    DVECTORS res = nullptr;
    for (long t = lo; t <= hi; t++) {
        // The 40 Hz floor limits the window length and also turns a NaN F0 into 40. The floored
        // value is stored because the harmonic stage reads it again.
        double F = std::max(40.0, f[t]);
        f[t] = F;
        // The window shrinks as F0 rises: with lw = 401 it has 401 samples at 100 Hz and 201 at
        // 200 Hz. The floor keeps the last query within the 0..1 axis, up to rounding.
        long m = sp_dtol(std::floor(100.0 * static_cast<double>(lw - 1) / F)) + 1;
        DVECTOR q = xdvalloc(std::max(m, 1L));
        for (long j = 0; j < q->length; j++)
            q->data[j] = static_cast<double>(j) * F / static_cast<double>(lw - 1) / 100.0;
        DVECTOR wr = interp1q(ax, w, q);
        xdvfree(q);
        if (!wr) {
            std::fputs("Error: refineF02\n", stderr);
            xdvfree(w);
            xdvfree(ax);
            return nullptr;
        }
        // At a low F0 the window can be longer than the transform; the excess samples are dropped.
        const long M = std::min(m, fftl);
        // Centres the window on the frame's time, shifted by the fftl leading zeros. With fs =
        // 16000, shift 1, t = 100, m = 400 and fftl = 1024 it is 2424, which sample maps to
        // x[1400].
        long start = sp_dtol(std::round(-static_cast<double>(m) / 2.0 + static_cast<double>(fftl) +
                                        static_cast<double>(t) * shift / 1000.0 * fs));
        double mean = 0.0;
        for (long i = 0; i < M; i++)
            mean += sample(start + i);
        mean /= static_cast<double>(M);
        std::vector<double> *re[3] = {&r0, &r1, &r2}, *im[3] = {&i0, &i1, &i2};
        // Segments begin one sample before, at, and one sample after start. All three use the same
        // mean and window, so their differences come from the signal.
        for (int o = 0; o < 3; o++) {
            std::fill(re[o]->begin(), re[o]->end(), 0.0);
            std::fill(im[o]->begin(), im[o]->end(), 0.0);
            for (long i = 0; i < M; i++)
                (*re[o])[i] = (sample(start - 1 + o + i) - mean) * wr->data[i];
            fft(re[o]->data(), im[o]->data(), fftl, 0);
        }
        xdvfree(wr);
        for (long k = 0; k < H; k++) {
            // Two instantaneous frequencies one sample apart; their difference is the change over
            // time used for B.
            double if1 = ifq(r1, i1, r2, i2, k), if0 = ifq(r0, i0, r1, i1, k);
            IFt[k] = 2.0 * M_PI * if1;
            dIFt[k] = 2.0 * M_PI * (if1 - if0);
            double amp = std::sqrt(r1[k] * r1[k] + i1[k] * i1[k]);
            AI[k * nf + t] = amp * IFt[k] + 1e-5;
            AP[k * nf + t] = amp + 1e-5;
        }
        for (long k = 0; k + 1 < H; k++) {
            // Slope of the instantaneous frequency across bins. Where one tone dominates,
            // neighbouring bins report the same frequency, so A and B approach 0 and the error is
            // small.
            A[k] = (IFt[k + 1] - IFt[k]) / (2.0 * M_PI * fs / static_cast<double>(fftl));
            B[k] = (dIFt[k + 1] - dIFt[k]) / (2.0 * M_PI / static_cast<double>(fftl));
        }
        refine_error_row(A.data(), B.data(), H, c1, c2base, fs, fftl, row.data());
        for (long k = 0; k < H; k++)
            Err[k * nf + t] = row[k];
    }
    xdvfree(w);
    xdvfree(ax);

    // Smoothing over time, bin by bin.
    long L = v06 ? sp_dtol(std::round(0.75 * fs / 1000.0 / shift)) : sp_dtol(std::round(2.0 * fs / 1000.0));
    // With fs = 16000, L is 12 / shift rounded, so shift 5 gives a 5-tap window and shift 30 a
    // single tap, which ends the process here.
    if (v06 && 2 * L + 1 < 2) {
        std::fputs("Shift is too long\n", stderr);
        std::exit(1);
    }
    L = std::max(L, 0L);
    std::vector<double> win(2 * L + 1, 1.0);
    if (L > 0)
        hanning(win.data(), 2 * L + 1);
    // The two variants normalise differently, but the window's scale cancels in both uses below:
    // the error is inverted between its two passes, and the frequency is a quotient of two
    // filtered rows.
    double norm = 0.0;
    for (double v : win)
        norm += v06 ? v * v : v;
    for (double &v : win)
        v /= norm;
    // Smoothed in place: Err becomes the harmonic-mean error, AI the IF.
    const long pad = 2 * (2 * L + 1);
    std::vector<double> a(nf + pad), b, c, d(nf + pad);
    for (long k = 0; k < H; k++) {
        double *ek = Err.data() + k * nf, *ak = AI.data() + k * nf, *pk = AP.data() + k * nf;
        refine_smooth_error(ek, nf, win.data(), 2 * L + 1, ek);
        for (long t = 0; t < nf + pad; t++) {
            a[t] = t < nf ? ak[t] : 1e-5;
            d[t] = t < nf ? pk[t] : 1e-5;
        }
        _fir(win, a, b);
        _fir(win, d, c);
        // A symmetric window of 2L + 1 taps lags by L, so reading L later centres it on t. The
        // quotient is an amplitude-weighted mean: 100 at amplitude 3 and 200 at amplitude 1 give
        // about 125.
        for (long t = 0; t < nf; t++)
            ak[t] = sb_div(b[t + L], c[t + L]);
    }
    const std::vector<double> &Es = Err, &IFs = AI;

    // Starting from a clone of f0 means frames outside lo..hi return their input value, with
    // reliability 1.
    res = xdvsalloc(reliability ? 2 : 1);
    res->vector[0] = xdvclone(f0);
    if (reliability) {
        res->vector[1] = xdvalloc(nf);
        for (long t = 0; t < nf; t++)
            res->vector[1]->data[t] = 1.0;
    }
    for (long t = lo; t <= hi; t++) {
        // F0 as a fractional bin: 200 Hz at fs = 16000 and fftl = 1024 is 12.8, so the second
        // harmonic at 25.6 interpolates between bins 25 and 26.
        double bpos = std::max(0.0, f[t] / fs * static_cast<double>(fftl));
        double num = 0.0, den = 0.0, rel = 0.0;
        for (long h = 1; h <= nhmx; h++) {
            double p = bpos * static_cast<double>(h);
            // At or past half the rate (also an absurd or infinite F0,
            // tested before the conversion can overflow).
            if (!(p + 1.0 < static_cast<double>(H)))
                break;
            // The test above guarantees that bin i + 1 exists, so next stays inside the maps.
            long i = static_cast<long>(p);
            double al = p - static_cast<double>(i), hh = static_cast<double>(h * h);
            const long at = i * nf + t, next = at + nf;
            // Dividing a harmonic's frequency by h divides its squared error by h * h, so higher
            // harmonics weigh more at equal error.
            double e = (Es[at] + al * (Es[next] - Es[at])) / hh;
            double qv = (IFs[at] + al * (IFs[next] - IFs[at])) * 0.5 / M_PI;
            // For example, 200 Hz at h = 1 with e = 0.04 weighs 5 and 404 Hz at h = 2 with e =
            // 0.01 weighs 10, giving (1000 + 2020) / 15, about 201.3. The reliability is then the
            // root of 25 + 100, about 11.2.
            num += qv / static_cast<double>(h) / std::sqrt(e);
            den += 1.0 / std::sqrt(e);
            rel += 1.0 / e;
        }
        bool voiced = f0->data[t] > 0.0;
        res->vector[0]->data[t] = voiced ? sb_div(num, den) : 0.0;
        if (reliability)
            res->vector[1]->data[t] = voiced ? std::sqrt(rel) : 1.0;
    }
    return res;
}

// In this variant the error constants and the smoothing length depend on shift, and a shift too
// long for the smoothing window ends the process.
DVECTORS refineF06(DVECTOR x, double fs, DVECTOR f0, long fftl, double eta, long nhmx, double shift, long nl, long nu,
                   int reliability)
{
    return _refine(x, fs, f0, fftl, eta, nhmx, shift, nl, nu, reliability, true);
}

// In this variant the error constants use a fixed argument of 1, and the smoothing spans about fs
// / 250 frames whatever the shift.
DVECTORS refineF02(DVECTOR x, double fs, DVECTOR f0, long fftl, double eta, long nhmx, double shift, long nl, long nu,
                   int reliability)
{
    return _refine(x, fs, f0, fftl, eta, nhmx, shift, nl, nu, reliability, false);
}

// Slots of frame t by increasing square-rooted error, and those errors.
static void _order(DMATRIX err, long slots, long t, std::vector<long> &idx, std::vector<double> &e)
{
    e.resize(slots);
    idx.resize(slots);
    for (long c = 0; c < slots; c++) {
        e[c] = _root_error(err->data[c][t]);
        idx[c] = c;
    }
    // Afterwards e[j] belongs to slot idx[j], not to slot j. NaN errors were made infinite, so
    // they sort behind the finite ones.
    quicksort(e.data(), 0, slots - 1, idx.data());
}

static bool _in(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Replaces each nonzero F0 outside fmin..fmax, in place, by the in-range candidate of lowest
// error, or by 0 if there is none. With a range of 60 to 400, an F0 of 520 and candidates 260 and
// 130 at errors 0.04 and 0.09, the result is 260. Unvoiced frames stay unvoiced.
void pruningf0(DMATRIX K0, DMATRIX err, DVECTOR f, double fmax, double fmin)
{
    long slots = std::min(K0->row, err->row), T = std::min({f->length, K0->col, err->col});
    std::vector<long> idx;
    std::vector<double> e;
    for (long t = 0; t < T; t++) {
        if (f->data[t] == 0.0 || _in(f->data[t], fmin, fmax))
            continue;
        _order(err, slots, t, idx, e);
        double v = 0.0;
        for (long c : idx)
            if (_in(K0->data[c][t], fmin, fmax)) {
                v = K0->data[c][t];
                break;
            }
        f->data[t] = v;
    }
}

static FILE *_open(const char *path, long step)
{
    // The plot loops advance by step, so a step of 0 would never finish; callers get null and
    // write nothing.
    if (step < 1) {
        std::fprintf(stderr, "%s: frame step %ld below 1\n", path, step);
        return nullptr;
    }
    check_dir(path);
    FILE *fp = std::fopen(path, "wt");
    if (!fp) {
        std::fprintf(stderr, "Can't open file: %s\n", path);
        std::exit(1);
    }
    std::fprintf(fp, "# FrameShift=%ld\n", step);
    return fp;
}

void writecandf0file(DVECTOR a, DVECTOR f0, const char *path, long shift)
{
    FILE *fp = _open(path, shift);
    if (!fp)
        return;
    for (long t = 0; t < std::min(a->length, f0->length); t++)
        std::fprintf(fp, "%.1f 1 %.1f 0\n", f0->data[t], a->data[t]);
    std::fclose(fp);
}

static void _plot2(DMATRIX K0, DMATRIX err, DVECTOR f, const char *path, double fmax, double fmin, long step, bool prun)
{
    FILE *fp = _open(path, step);
    if (!fp)
        return;
    long slots = std::min(K0->row, err->row), T = std::min({f->length, K0->col, err->col});
    std::vector<long> idx;
    std::vector<double> e;
    // k numbers the written frames, not the input frames: at step 5, frame 10 is listed as 2.
    for (long t = 0, k = 0; t < T; t += step, k++) {
        double ft = f->data[t];
        if (ft == 0.0)
            std::fprintf(fp, "%ld\t0.0\n", k);
        for (long c = 0; c < slots; c++)
            if (K0->data[c][t] == ft) {
                if (!prun || _in(ft, fmin, fmax))
                    std::fprintf(fp, "%ld\t%.1f\n", k, K0->data[c][t]);
                break;
            }
        _order(err, slots, t, idx, e);
        for (long j = 0; j < slots; j++) {
            double v = K0->data[idx[j]][t];
            // The remaining in-range candidates follow by increasing error; the chosen F0 is
            // skipped, as are slots whose root error is exactly 10000.
            if (_in(v, fmin, fmax) && v != ft && e[j] != 10000.0)
                std::fprintf(fp, "%ld\t%.1f\n", k, v);
        }
    }
    std::fclose(fp);
}

void plotcandf0file2(DMATRIX K0, DMATRIX err, DVECTOR f0, const char *path, double fmax, double fmin, long step)
{
    _plot2(K0, err, f0, path, fmax, fmin, step, false);
}

void plotcandf0file2_prun(DMATRIX K0, DMATRIX err, DVECTOR f0, const char *path, double, double, double fmax, double fmin,
                          long step)
{
    _plot2(K0, err, f0, path, fmax, fmin, step, true);
}

// Writes one line per visited frame as pairs of frequency and percentage, the chosen F0 first and
// the other in-range candidates by increasing error. efmin..efmax selects the candidates that set
// the reference error, fmin..fmax those that are listed. With prun it also changes f in place,
// only at frames that are multiples of step.
static void _plot(DMATRIX K0, DMATRIX err, DVECTOR f, const char *path, double efmax, double efmin, double fmax,
                  double fmin, long step, bool prun)
{
    FILE *fp = _open(path, step);
    if (!fp)
        return;
    long slots = std::min(K0->row, err->row), T = std::min({f->length, K0->col, err->col});
    std::vector<long> idx;
    std::vector<double> e;
    for (long t = 0; t < T; t += step) {
        double ft = f->data[t];
        bool wrote = false;
        if (ft == 0.0) {
            std::fputs("0.0 100.0 ", fp);
            wrote = true;
        }
        _order(err, slots, t, idx, e);
        // The reference error reads the sorted errors at each in-range
        // slot's own number (kept as the listing has always done).
        double emax = 0.0;
        for (long c = 0; c < slots; c++)
            if (_in(K0->data[c][t], efmin, efmax) && e[c] != 10000.0 && std::isfinite(e[c]))
                emax = std::max(emax, e[c]);
        // Keeps the divisor of the percentages above 0 when no candidate qualifies or all errors
        // are 0.
        emax = std::max(emax, 1e-6);
        long match = -1;
        for (long c = 0; c < slots && match < 0; c++)
            if (K0->data[c][t] == ft)
                match = c;
        if (match >= 0 && (!prun || _in(ft, fmin, fmax))) {
            std::fprintf(fp, "%.1f %.1f ", ft, (emax - err->data[match][t]) / emax * 100.0);
            wrote = true;
        }
        // first keeps the lowest-error candidate listed, which replaces an out-of-range F0 below.
        double first = 0.0;
        bool any = false;
        for (long j = 0; j < slots; j++) {
            double v = K0->data[idx[j]][t];
            if (_in(v, fmin, fmax) && v != ft && e[j] != 10000.0) {
                // With emax = 0.4, an error of 0.1 is listed as 75 and an error equal to emax as
                // 0.
                std::fprintf(fp, "%.1f %.1f ", v, (emax - e[j]) / emax * 100.0);
                if (!any)
                    first = v;
                any = wrote = true;
            }
        }
        // The line is finished before f is corrected, so the file does not repeat the replacement
        // as the chosen F0.
        std::fputs(prun && !wrote ? "0.0 0.0\n" : "\n", fp);
        // An unvoiced frame has no candidate to correct, even where an
        // empty slot holds 0.
        if (prun && ft != 0.0 && match >= 0 && !_in(ft, fmin, fmax))
            f->data[t] = any ? first : 0.0;
    }
    std::fclose(fp);
}

// One range serves both the reference error and the listing, and f0 is left unchanged.
void plotcandf0file(DMATRIX K0, DMATRIX err, DVECTOR f0, const char *path, double fmax, double fmin, long step)
{
    _plot(K0, err, f0, path, fmax, fmin, fmax, fmin, step, false);
}

// The reference error has its own range here, and f0 may be corrected in place, so it should be
// written or used afterwards if the pruned track is wanted.
void plotcandf0file_prun(DMATRIX K0, DMATRIX err, DVECTOR f0, const char *path, double emax_fmax, double emax_fmin,
                         double fmax, double fmin, long step)
{
    _plot(K0, err, f0, path, emax_fmax, emax_fmin, fmax, fmin, step, true);
}

} // namespace quil
