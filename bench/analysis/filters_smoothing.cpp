// Zero-phase filtering, decimation and spectral smoothing over speech-like
// audio at 16 kHz, for 15, 30 and 60 seconds (the time should grow linearly).
// The smoothing runs the triangle frequency smoother on every 5 ms frame of
// a 1024-point power spectrogram, then the F0-guided time smoothing over it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "analysis/straight_body_smooth.h"
#include "analysis/tempo_sub.h"
#include "sp/matrix.h"
#include "sp/vector.h"

using namespace quil;

namespace {

// Each benchmark builds its input from the length in seconds before the timed loop and frees it
// afterwards, so only the library calls and the copying between them are measured. The random
// generators have fixed seeds, which gives repeated runs the same data. Vectors returned by the
// library are freed inside the loop, so memory does not grow with the iteration count, and the
// times include allocation.
const double FS = 16000;

DVECTOR speech_like(long seconds)
{
    std::mt19937 g(1);
    std::normal_distribution<double> n(0, 0.05);
    DVECTOR x = xdvalloc(static_cast<long>(FS) * seconds);
    double ph = 0;
    for (long k = 0; k < x->length; k++) {
        double f0 = 120 + 40 * std::sin(2 * M_PI * 0.5 * k / FS);
        // The phase is summed sample by sample because f0 moves between 80 and 160 Hz; computing
        // it as f0 * k would distort the pitch. The tenth harmonic stays at or below 1600 Hz, well
        // under the 8000 Hz limit.
        ph += 2 * M_PI * f0 / FS;
        double v = 0;
        for (int h = 1; h <= 10; h++)
            v += std::sin(h * ph) / h;
        x->data[k] = v + n(g);
    }
    return x;
}

void BM_filtfilt(benchmark::State &st)
{
    DVECTOR x = speech_like(st.range(0));
    // The cutoff is a fraction of half the sampling rate: 70 / 8000 = 0.00875.
    DVECTORS ba = butter(4, 70 / (FS / 2));
    for (auto _ : st) {
        DVECTOR y = xdvfiltfilt(ba->vector[0], ba->vector[1], x);
        benchmark::DoNotOptimize(y->data);
        xdvfree(y);
    }
    st.SetItemsProcessed(st.iterations() * x->length);
    xdvsfree(ba);
    xdvfree(x);
}

void BM_decimate(benchmark::State &st)
{
    DVECTOR x = speech_like(st.range(0));
    for (auto _ : st) {
        DVECTOR y = decimate(x, 4);
        benchmark::DoNotOptimize(y->data);
        xdvfree(y);
    }
    st.SetItemsProcessed(st.iterations() * x->length);
    xdvfree(x);
}

void BM_smoothing(benchmark::State &st)
{
    const long fftl = 1024, hop = 80;
    long frames = static_cast<long>(FS) * st.range(0) / hop;
    std::mt19937 g(2);
    std::uniform_real_distribution<double> u(0.1, 1);
    DMATRIX S = xdmalloc(frames, fftl);
    DVECTOR f0 = xdvalloc(frames);
    for (long i = 0; i < frames; i++) {
        // In each 200 frames the first 150 are voiced and the last 50 have F0 0.
        f0->data[i] = i % 200 < 150 ? 120 + 20 * std::sin(i * 0.01) : 0;
        for (long k = 0; k < fftl; k++)
            S->data[i][k] = u(g);
    }
    DVECTOR row = xdvalloc(fftl);
    DMATRIX half = xdmalloc(frames, fftl / 2 + 1);
    for (auto _ : st) {
        // half is refilled from S on every pass, so nothing the time smoothing leaves in it
        // reaches the next iteration.
        for (long i = 0; i < frames; i++) {
            std::copy(S->data[i], S->data[i] + fftl, row->data);
            // An F0 of 0 cannot be divided by; 160 Hz replaces it, a period of 100 samples.
            double f = f0->data[i] > 0 ? f0->data[i] : 160;
            DVECTOR y = sb_xsmoothfreq(row, FS / f, fftl);
            std::copy(y->data, y->data + fftl / 2 + 1, half->data[i]);
            xdvfree(y);
        }
        sb_xsmoothtime_c03(half, f0, 40, 5);
        benchmark::DoNotOptimize(half->data[0][0]);
    }
    // Items are frames here, not samples: 15 s gives 240000 / 80 = 3000.
    st.SetItemsProcessed(st.iterations() * frames);
    xdmfree(S);
    xdmfree(half);
    xdvfree(f0);
    xdvfree(row);
}

} // namespace

BENCHMARK(BM_filtfilt)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decimate)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_smoothing)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
