// Synthetic speech-like signals with a known F0, and the F0 chain built the
// way an analysis tool calls the routines: wavelet bank on the decimated
// signal, fixed points per frame into candidate matrices, frame powers,
// tracking, refinement and pruning.
#ifndef TESTS_ANALYSIS_TEMPO_SIGNALS_H
#define TESTS_ANALYSIS_TEMPO_SIGNALS_H

#include <cmath>
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "analysis/tempo_sub.h"
#include "analysis/tempo_track.h"
#include "analysis/tempo_wavelet.h"
#include "sp/matrix.h"
#include "sp/vector.h"

// One stretch of the signal: F0 from f_start to f_end; f_start 0 is
// digital silence, below 0 white noise of that amplitude.
struct Segment {
    double seconds, f_start, f_end;
};

struct Synthetic {
    quil::DVECTOR x = nullptr;
    std::vector<double> truth; // F0 per 5 ms frame, 0 in silence
    std::vector<bool> inner;   // frames 100 ms or more from a voicing edge
};

// Harmonics up to 2 kHz with falling amplitude and light noise, at the
// 16-bit sample scale the frame powers assume (their floor is 0.0001).
inline Synthetic synthesize(const std::vector<Segment> &segs, double fs, double noise = 10, unsigned seed = 5)
{
    std::mt19937 g(seed);
    std::normal_distribution<double> n(0, noise);
    std::vector<double> x, f0;
    double ph = 0;
    for (const Segment &s : segs) {
        long len = static_cast<long>(s.seconds * fs);
        for (long k = 0; k < len; k++) {
            double f = s.f_start + (s.f_end - s.f_start) * static_cast<double>(k) / static_cast<double>(len);
            double v = 0;
            if (s.f_start > 0) {
                ph += 2 * M_PI * f / fs;
                for (int h = 1; h * f < 2000; h++)
                    v += 3000 * std::sin(h * ph) / h;
                v += n(g);
            } else if (s.f_start < 0) {
                v = -s.f_start * n(g) / noise;
            }
            x.push_back(v);
            f0.push_back(s.f_start > 0 ? f : 0);
        }
    }
    Synthetic out;
    out.x = quil::xdvsetnew(x.data(), static_cast<long>(x.size()));
    const long hop = static_cast<long>(0.005 * fs), edge = static_cast<long>(0.1 * fs); // the lowest wavelet reaches 87.5 ms
    for (long t = 0; t * hop < static_cast<long>(x.size()); t++) {
        long k = t * hop;
        out.truth.push_back(f0[k]);
        bool in = k >= edge && k + edge < static_cast<long>(x.size());
        for (long d = -edge; in && d <= edge; d += edge / 3)
            in = (f0[k + d] > 0) == (f0[k] > 0);
        out.inner.push_back(in);
    }
    return out;
}

// Candidate matrices: [frequencies, squared errors]; empty slots hold
// frequency 0 and error 1e8 (square root 1e4).
struct Candidates {
    quil::DMATRICES K = nullptr;
    ~Candidates() { quil::xdmsfree(K); }
};

const double PAD_F0 = 0.0, PAD_ERROR = 1e8;

// Fixed points of every 5 ms frame of x (at rate fs, decimated by 4 for
// the wavelet bank), errors from the relative IF slope across channels
// (0 where a channel follows one harmonic, about 1 where its IF follows
// its own centre, as in noise). Frames whose wavelet outputs are all below
// 1e-3 of the loudest carry no information and get no candidates.
inline void candidates(quil::DVECTOR x, double fs, Candidates &out, long slots = 8)
{
    using namespace quil;
    const double fl = 40.0, shift = 5.0;
    const long nvo = 12, nch = 60, dec = 4;
    DVECTOR xd = decimate(x, dec);
    double fsd = fs / dec;
    DMATRIX W = multanalytFineCSPB(xd, fsd, fl, nch, nvo, 1.0, 1);
    DMATRIX F = zwvlt2ifq(W, fsd);
    DMATRICES gp = zifq2gpm2(F, fl, nvo);
    long frames = static_cast<long>(std::ceil(static_cast<double>(x->length) / (shift * fs / 1000)));
    out.K = xdmsalloc(2);
    out.K->matrix[0] = xdmnums(slots, frames, PAD_F0);
    out.K->matrix[1] = xdmnums(slots, frames, PAD_ERROR);
    DVECTOR fc = xdvalloc(nch), ifq = xdvalloc(nch), cn = xdvalloc(nch);
    for (long k = 0; k < nch; k++)
        fc->data[k] = fl * std::pow(2.0, static_cast<double>(k) / nvo);
    double loudest = 0;
    for (long k = 0; k < nch; k++)
        for (long j = 0; j < W->col; j++)
            loudest = std::max(loudest, std::hypot(W->data[k][j], W->imag[k][j]));
    for (long t = 0; t < frames; t++) {
        long j = std::min(static_cast<long>(std::lround(t * shift * fsd / 1000)), xd->length - 1);
        double peak = 0;
        for (long k = 0; k < nch; k++)
            peak = std::max(peak, std::hypot(W->data[k][j], W->imag[k][j]));
        if (peak < 1e-3 * loudest)
            continue;
        for (long k = 0; k < nch; k++) {
            ifq->data[k] = F->data[k][j];
            double s = 2 * M_PI * gp->matrix[0]->data[k][j];
            cn->data[k] = s * s;
        }
        DVECTORS fp = zfixpfreq3(fc, ifq, cn, nullptr, nullptr, 0);
        // The most reliable fixed points first.
        std::vector<long> order(fp->vector[0]->length);
        for (size_t i = 0; i < order.size(); i++)
            order[i] = static_cast<long>(i);
        std::sort(order.begin(), order.end(), [&](long a, long b) { return fp->vector[1]->data[a] < fp->vector[1]->data[b]; });
        for (long c = 0; c < slots && c < static_cast<long>(order.size()); c++) {
            out.K->matrix[0]->data[c][t] = fp->vector[0]->data[order[c]];
            out.K->matrix[1]->data[c][t] = fp->vector[1]->data[order[c]];
        }
        xdvsfree(fp);
    }
    for (DVECTOR v : {xd, fc, ifq, cn})
        xdvfree(v);
    xdmfree(W);
    xdmfree(F);
    xdmsfree(gp);
}

#endif
