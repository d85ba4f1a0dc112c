// The TEMPO-style F0 analysis over 15, 30 and 60 seconds of speech-like
// audio at 16 kHz (the time should grow linearly): the wavelet bank (48
// channels, 12 per octave from 40 Hz, on the signal decimated to 4 kHz),
// and the tracking stage after it (instantaneous frequency and its slope,
// fixed points of every 5 ms frame, frame powers, f0track5), and the
// refinement of a track.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "analysis/tempo_sub.h"
#include "analysis/tempo_track.h"
#include "analysis/tempo_wavelet.h"
#include "sp/matrix.h"
#include "sp/vector.h"

using namespace quil;

namespace {

// The stages of the analysis are timed separately on one kind of synthetic signal. The signal is
// decimated once, and the wavelet bank turns it into a matrix of channels by samples; the tracking
// benchmark computes that matrix before its loop, then times candidates(), the frame powers and
// f0track5 together. The refinement needs neither stage, since it gets its track from the formula
// that generated the signal. Throughput is counted in samples of the 16 kHz signal throughout, so
// the figures can be compared.
const double FS = 16000, FL = 40, SHIFT = 5;
const long NVO = 12, NCH = 48, DEC = 4, SLOTS = 8;

// Voiced stretches of 400 ms with a moving F0, pauses of 100 ms with noise.
DVECTOR speech_like(long seconds)
{
    std::mt19937 g(1);
    std::normal_distribution<double> n(0, 30);
    DVECTOR x = xdvalloc(static_cast<long>(FS) * seconds);
    double ph = 0;
    for (long k = 0; k < x->length; k++) {
        double t = k / FS, f0 = 120 + 60 * std::sin(2 * M_PI * 0.3 * t);
        double v = n(g);
        // The noise is added in pauses too, while the phase stands still there and resumes where
        // it stopped.
        if (std::fmod(t, 0.5) < 0.4) {
            ph += 2 * M_PI * f0 / FS;
            // Harmonics stop below 2000 Hz, half the decimated rate of 4000 Hz. At f0 = 120 that
            // is 16 of them, the last at 1920 Hz.
            for (int h = 1; h * f0 < 2000; h++)
                v += 3000 * std::sin(h * ph) / h;
        }
        x->data[k] = v;
    }
    return x;
}

// Turns the wavelet output into the tracker's input: up to SLOTS fixed points per frame,
// frequencies in matrix 0 and their sort values in matrix 1, best first. The caller frees the
// result; W stays the caller's.
DMATRICES candidates(DMATRIX W, double fsd, long frames)
{
    DMATRIX F = zwvlt2ifq(W, fsd);
    DMATRICES gp = zifq2gpm2(F, FL, NVO);
    DMATRICES K = xdmsalloc(2);
    K->matrix[0] = xdmnums(SLOTS, frames, 0);
    // Slots left over keep frequency 0 and the huge value 1e8, so a frame with few or no fixed
    // points still has defined entries that rank last.
    K->matrix[1] = xdmnums(SLOTS, frames, 1e8);
    DVECTOR fc = xdvalloc(NCH), ifq = xdvalloc(NCH), cn = xdvalloc(NCH);
    // Channel centres rise by a twelfth of an octave: channel 0 is 40 Hz, channel 12 is 80 Hz and
    // channel 47 about 604 Hz.
    for (long k = 0; k < NCH; k++)
        fc->data[k] = FL * std::pow(2.0, static_cast<double>(k) / NVO);
    std::vector<long> order;
    for (long t = 0; t < frames; t++) {
        // Frame time to decimated sample: frame 3 is 3 * 5 * 4000 / 1000 = column 60. The clamp
        // keeps the last frames inside W when rounding would pass its end.
        long j = std::min(static_cast<long>(std::lround(t * SHIFT * fsd / 1000)), W->col - 1);
        for (long k = 0; k < NCH; k++) {
            ifq->data[k] = F->data[k][j];
            double s = 2 * M_PI * gp->matrix[0]->data[k][j];
            cn->data[k] = s * s;
        }
        DVECTORS fp = zfixpfreq3(fc, ifq, cn, nullptr, nullptr, 0);
        order.resize(fp->vector[0]->length);
        for (size_t i = 0; i < order.size(); i++)
            order[i] = static_cast<long>(i);
        // Indices are sorted instead of the values, so that frequency and sort value stay paired
        // when copied to the slots.
        std::sort(order.begin(), order.end(), [&](long a, long b) { return fp->vector[1]->data[a] < fp->vector[1]->data[b]; });
        for (long c = 0; c < SLOTS && c < static_cast<long>(order.size()); c++) {
            K->matrix[0]->data[c][t] = fp->vector[0]->data[order[c]];
            K->matrix[1]->data[c][t] = fp->vector[1]->data[order[c]];
        }
        xdvsfree(fp);
    }
    xdmfree(F);
    xdmsfree(gp);
    xdvfree(fc);
    xdvfree(ifq);
    xdvfree(cn);
    return K;
}

void BM_wavelet_bank(benchmark::State &st)
{
    DVECTOR x = speech_like(st.range(0));
    DVECTOR xd = decimate(x, DEC);
    for (auto _ : st) {
        DMATRIX W = multanalytFineCSPB(xd, FS / DEC, FL, NCH, NVO, 1.0, 1);
        benchmark::DoNotOptimize(W->data[0][0]);
        xdmfree(W);
    }
    st.SetItemsProcessed(st.iterations() * x->length);
    xdvfree(x);
    xdvfree(xd);
}

void BM_tracking(benchmark::State &st)
{
    DVECTOR x = speech_like(st.range(0));
    DVECTOR xd = decimate(x, DEC);
    DMATRIX W = multanalytFineCSPB(xd, FS / DEC, FL, NCH, NVO, 1.0, 1);
    // A frame covers 80 samples, and ceil keeps a partly filled last one.
    long frames = static_cast<long>(std::ceil(x->length / (SHIFT * FS / 1000)));
    for (auto _ : st) {
        DMATRICES K = candidates(W, FS / DEC, frames);
        DVECTORS P = plotcpower(x, FS, SHIFT);
        DVECTORS tr = f0track5(K, P, SHIFT, 0);
        benchmark::DoNotOptimize(tr->vector[0]->data[0]);
        xdvsfree(tr);
        xdvsfree(P);
        xdmsfree(K);
    }
    st.SetItemsProcessed(st.iterations() * x->length);
    xdmfree(W);
    xdvfree(x);
    xdvfree(xd);
}

// Refinement of a 5 ms track from the harmonics' instantaneous frequencies
// (1024-point transforms, three harmonics), both forms.
void BM_refinement(benchmark::State &st)
{
    DVECTOR x = speech_like(st.range(0));
    long frames = static_cast<long>(std::ceil(x->length / (SHIFT * FS / 1000)));
    DVECTOR f0 = xdvalloc(frames);
    for (long t = 0; t < frames; t++) {
        double tt = t * SHIFT / 1000;
        // The same contour and pauses as speech_like, taken at the frame times, with 0 for
        // unvoiced frames.
        f0->data[t] = std::fmod(tt, 0.5) < 0.4 ? 120 + 60 * std::sin(2 * M_PI * 0.3 * tt) : 0;
    }
    for (auto _ : st) {
        // The second benchmark argument chooses the form: 1 runs refineF06, 0 runs refineF02.
        DVECTORS r = st.range(1) ? refineF06(x, FS, f0, 1024, 1.4, 3, SHIFT, -1, 1, 1)
                                 : refineF02(x, FS, f0, 1024, 1.4, 3, SHIFT, -1, 1, 1);
        benchmark::DoNotOptimize(r->vector[0]->data[0]);
        xdvsfree(r);
    }
    st.SetItemsProcessed(st.iterations() * x->length);
    xdvfree(x);
    xdvfree(f0);
}

} // namespace

BENCHMARK(BM_refinement)->ArgsProduct({{15, 30, 60}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wavelet_bank)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tracking)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
