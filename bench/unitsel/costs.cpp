/* Target and join costs over 10,000 candidate pairs with a typical
   architecture: 10 target and 5 join functions. */
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "unitsel/cf.h"
#include "unitsel/features.h"

namespace {

// Rows per side: row i of a is costed against row i of b.
enum { PAIRS = 10000 };

// Builds the feature set, the cost functions over it and the random rows. The order matters:
// functions name features, weights and parameters name functions, and finalising comes after all
// of them.
struct Setup {
    ZEVA_featmgr *fm = ZEVA_featmgr_new(8);
    ZEVA_cfmgr *cf = ZEVA_cfmgr_new(16, 1, 0);
    int32_t width = 0;
    std::vector<int32_t> a, b;
    Setup()
    {
        for (const char *n : {"xphon", "yphon", "p0full", "p1", "p2", "p3"})
            ZEVA_featmgr_add_mgr(NULL, fm, n, (int32_t)strlen(n), 0, 0);
        // Read only after the last feature has been added, since it sets the row length of both
        // arrays.
        width = ZEVA_featmgr_width_mgr(fm);
        ZEVA_cmtxmgr_add_cmtx_in(cf->cmtxmgr, NULL, "m", 4, 16);
        // The ten t entries leave post empty, while the five j entries name features on both
        // sides; the check after finalising expects exactly this split.
        struct {
            const char *name, *dm, *pre, *post;
        } fns[] = {
            {"t0", "abs", "xphon", ""},     {"t1", "eqs", "p1", ""},          {"t2", "eqs", "p2", ""},
            {"t3", "eqs", "p3", ""},        {"t4", "tgtp", "yphon", ""},      {"t5", "yeqctx", "p0full", ""},
            {"t6", "lax", "xphon", ""},     {"t7", "sqrn", "yphon", ""},      {"t8", "eqsz", "p1", ""},
            {"t9", "absst", "yphon", ""},   {"j0", "abs", "xphon", "xphon"}, {"j1", "eqsor", "p1 p2", "p2 p3"},
            {"j2", "kij", "yphon", "yphon"}, {"j3", "lax", "xphon", "yphon"}, {"j4", "eqs", "p3", "p1"},
        };
        for (const auto &f : fns) {
            ZEVA_cfmgr_add_cf_mgr(NULL, cf, fm, f.name, -1, f.dm, -1, f.pre, -1, f.post, -1, "", 0);
            ZEVA_cfmgr_set_weights_mgr(NULL, cf, fm, f.name, -1, 1.0f, 3.0f);
        }
        ZEVA_cfmgr_set_params_mgr(NULL, cf, fm, "t4", -1, "min=-20 max=20 mingrad=10 maxgrad=10", -1);
        ZEVA_cfmgr_set_params_mgr(NULL, cf, fm, "t6", -1, "lax=3", -1);
        ZEVA_cfmgr_set_params_mgr(NULL, cf, fm, "j3", -1, "lax=3", -1);
        // Stops the program if the setup failed or the split differs from 10 and 5, because the
        // loops would then time another set of functions.
        if (!ZEVA_cfmgr_finalise_mgr(NULL, cf, fm) || cf->ntgt != 10 || cf->njoin != 5)
            abort();
        // A fixed seed gives both benchmarks the same rows.
        std::mt19937 rng(1);
        std::uniform_int_distribution<int32_t> v(0, 40);
        a.resize((size_t)PAIRS * width);
        b.resize((size_t)PAIRS * width);
        // Values are multiples of 50 from 0 to 2000. With 41 possible values, two cells are equal
        // about once in 41 draws, so equality-based functions see both outcomes.
        for (auto &x : a)
            x = v(rng) * 50;
        for (auto &x : b)
            x = v(rng) * 50;
    }
    ~Setup()
    {
        // The cost manager was finalised against the feature manager, so it is released first.
        ZEVA_cfmgr_delete(cf);
        ZEVA_featmgr_delete(fm);
    }
};

void BM_TargetCosts(benchmark::State &state)
{
    // Built outside the timed loop, so only the cost calls are measured.
    Setup s;
    for (auto _ : state) {
        float sum = 0;
        // The cast widens the index before the multiplication by the row width.
        for (int i = 0; i < PAIRS; i++)
            sum += ZEVA_cfmgr_calc_tgtcost(s.cf, &s.a[(size_t)i * s.width], &s.b[(size_t)i * s.width], s.cf->intw,
                                           s.cf->params);
        benchmark::DoNotOptimize(sum);
    }
    // The total number of pairs is divided by the elapsed time: 200 iterations count as 2,000,000
    // evaluations.
    state.counters["evals/s"] = benchmark::Counter((double)PAIRS * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_JoinCosts(benchmark::State &state)
{
    Setup s;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < PAIRS; i++)
            sum += ZEVA_cfmgr_calc_joincost(s.cf, &s.a[(size_t)i * s.width], &s.b[(size_t)i * s.width], s.cf->intw,
                                            s.cf->params, 1e9f);
        // Uses the sum, so that the compiler has to keep the cost calls.
        benchmark::DoNotOptimize(sum);
    }
    state.counters["evals/s"] = benchmark::Counter((double)PAIRS * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_TargetCosts);
BENCHMARK(BM_JoinCosts);
