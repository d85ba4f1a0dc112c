/* LSP analysis and rendering of tracks at order 12, 16 kHz: one second of
   a voiced signal cut into 5 ms frames (200 frames). Reports frames per
   second: the analysis (windows, prediction, LSP search, residual), the
   whole-track resynthesis from rows in Hz, and the streaming renderer over
   rows in radians with its carried history. */
#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

#include "dsp/dsputils.h"
#include "dsp/dsputils2.h"

namespace {

const int SR = 16000, STEP = 80, FRAMES = SR / STEP;

std::vector<int16_t> voiced()
{
    std::vector<int16_t> s((size_t)SR);
    double ph = 0;
    for (int i = 0; i < SR; i++) {
        double f0 = 120 + 30 * sin(2 * M_PI * i / SR), v = 0;
        ph += 2 * M_PI * f0 / SR;
        for (int k = 1; k * f0 < SR / 2; k++) {
            double f = k * f0;
            v += (exp(-pow((f - 600 - 200 * sin(3.0 * i / SR)) / 150, 2)) +
                  0.6 * exp(-pow((f - 1500) / 250, 2)) + 0.05) *
                 sin(k * ph);
        }
        s[(size_t)i] = (int16_t)(4000 * v);
    }
    return s;
}

ZEVA_track *framed(const std::vector<int16_t> &s)
{
    ZEVA_track *t = ZEVA_track_new(1, ZEVA_TRACK_LSP);
    ZEVA_track_set_wav(t, SR, s.data(), (int)s.size());
    for (int e = STEP; e <= SR; e += STEP)
        ZUTA_intarray_add(t->frames, e);
    return t;
}

void BM_LspAnalysis(benchmark::State &state)
{
    std::vector<int16_t> s = voiced();
    ZEVA_track *t = framed(s);
    for (auto _ : state) {
        ZEVA_track_lsp(t);
        benchmark::DoNotOptimize(t->exc->data);
    }
    state.SetItemsProcessed(state.iterations() * (FRAMES - 1));
    ZEVA_track_delete(t);
}
BENCHMARK(BM_LspAnalysis)->Unit(benchmark::kMillisecond);

void BM_LspResynthesis(benchmark::State &state)
{
    std::vector<int16_t> s = voiced();
    ZEVA_track *t = framed(s);
    ZEVA_track_lsp(t);
    for (auto _ : state) {
        ZEVA_track_lsprender(t);
        benchmark::DoNotOptimize(t->wav->data);
    }
    state.SetItemsProcessed(state.iterations() * (FRAMES - 1));
    ZEVA_track_delete(t);
}
BENCHMARK(BM_LspResynthesis)->Unit(benchmark::kMillisecond);

void BM_LspStreamingRender(benchmark::State &state)
{
    std::vector<int16_t> s = voiced();
    ZEVA_track *src = framed(s);
    ZEVA_track_lsp(src);
    /* rows to radians, one row per frame (the last repeats) */
    ZUTA_floatarray *rows = src->lsps;
    for (int i = 0; i < ZUTA_floatarray_sz(rows); i++)
        ZUTA_floatarray_replace(rows, i, ZUTA_floatarray_idx(rows, i) / (SR / 2) * (float)M_PI);
    for (int c = 0; c < 12; c++)
        ZUTA_floatarray_add(rows, ZUTA_floatarray_idx(rows, ZUTA_floatarray_sz(rows) - 12));
    ZEVA_track *t = ZEVA_track_new(1, ZEVA_TRACK_LSP);
    for (auto _ : state) {
        state.PauseTiming();
        ZEVA_track_copy(t, src);
        ZUTA_floatarray_clear(t->wav);
        ZUTA_floatarray_clear(t->history);
        state.ResumeTiming();
        /* ten calls of 20 frames, as a streaming join renders */
        for (int k = 0; k < 10; k++)
            ZEVA_track_lsp_render_upto(t, 19, 1);
        benchmark::DoNotOptimize(t->wav->data);
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    ZEVA_track_delete(t);
    ZEVA_track_delete(src);
}
BENCHMARK(BM_LspStreamingRender)->Unit(benchmark::kMillisecond);

} // namespace
