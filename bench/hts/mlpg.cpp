// Parameter generation of a 40-dimensional stream with static, delta and
// delta-delta windows: the banded solution alone, and with the GV
// refinement as the engine runs it for the mel-cepstrum. Frames per second
// at 200, 2,000 and 20,000 frames show the cost growing linearly; per frame
// it rises only as the working set (about 2.3 KB a frame) leaves the caches,
// which the one-dimensional case, whose frames stay in cache, does not.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "hts/mlpg.h"

using namespace quil;

namespace {


struct Stream {
    PStreamGV p{};
    std::vector<double> gvm, gvi;
    explicit Stream(int T, int kOrder = 39)
    {
        const float d1[3] = {-0.5f, 0.0f, 0.5f}, d2[3] = {1.0f, -2.0f, 1.0f};
        p.dw.num = 3;
        AllocDWin(&p.dw);
        SetDWinCoef(&p.dw, 1, d1, 3);
        SetDWinCoef(&p.dw, 2, d2, 3);
        CalcDWinMaxL(&p.dw);
        p.order = kOrder;
        p.T = T;
        p.vSize = 3 * (kOrder + 1);
        InitPStreamGV(&p);
        // Piecewise-constant state means of 5 to 15 frames, as the models give.
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(-1.0, 1.0), v(0.005, 0.05);
        const int L = kOrder + 1;
        for (int t = 0; t < T;) {
            int len = 5 + (int)(rng() % 11);
            std::vector<double> mean(p.vSize), var(p.vSize);
            for (int k = 0; k < p.vSize; k++) {
                mean[k] = (k < L ? 1.0 : 0.05) * u(rng) / (1 + k % L);
                var[k] = v(rng) / (1 + k % L);
            }
            for (int f = 0; f < len && t < T; f++, t++)
                for (int k = 0; k < p.vSize; k++) {
                    p.mseq[t][k] = mean[k];
                    p.ivseq[t][k] = finv(var[k]);
                }
        }
        mlpg(&p);
        for (int m = 0; m < L; m++) {
            double mu, var;
            calc_varstats(p.c, m, T, &mu, &var, nullptr);
            gvm.push_back(1.5 * var);
            gvi.push_back(1.0 / (0.1 * var * var));
        }
        p.gvmean = gvm.data();
        p.gvcovInv = gvi.data();
    }
    ~Stream()
    {
        p.gvmean = p.gvcovInv = nullptr;
        FreePStreamGV(&p);
        FreeDWin(&p.dw);
    }
};

void BM_mlpg(benchmark::State &state)
{
    Stream s((int)state.range(0));
    for (auto _ : state) {
        mlpg(&s.p);
        benchmark::DoNotOptimize(s.p.c[0][0]);
    }
    state.counters["frames/s"] = benchmark::Counter((double)s.p.T, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_mlpg_gv(benchmark::State &state)
{
    Stream s((int)state.range(0));
    for (auto _ : state) {
        mlpg(&s.p);
        mlpgGradNW(&s.p, 10000, 0.05, 0.01, -1.0, 1, 1, 3, -1);
        benchmark::DoNotOptimize(s.p.c[0][0]);
    }
    state.counters["frames/s"] = benchmark::Counter((double)s.p.T, benchmark::Counter::kIsIterationInvariantRate);
}

// One dimension: the working set of 20,000 frames still fits the caches, so
// this shows the cost per frame of the banded solution alone.
void BM_mlpg_1dim(benchmark::State &state)
{
    Stream s((int)state.range(0), 0);
    for (auto _ : state) {
        mlpg(&s.p);
        benchmark::DoNotOptimize(s.p.c[0][0]);
    }
    state.counters["frames/s"] = benchmark::Counter((double)s.p.T, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_mlpg_1dim)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_mlpg)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mlpg_gv)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
