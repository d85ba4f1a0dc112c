// Element-wise operations on 1,000,000-element vectors; items_per_second is
// elements per second.
#include <benchmark/benchmark.h>

#include "sp/basic.h"
#include "sp/voperate.h"

using namespace quil;

// Length of the test vectors and also the item count per iteration, so the reported rate stays per
// element when it is changed.
static const long N = 1000000;

// The real part repeats every 1000 elements from 1.0 to 1.999 and is never zero, so it can serve
// as a divisor. The imaginary part repeats every 777 elements from 0.5 down to -0.276, so the
// complex pairs do not recur with the period of the real part. The caller frees the vector.
static DVECTOR _ramp(bool complex)
{
    DVECTOR x = xdvalloc(N);
    for (long k = 0; k < N; k++)
        x->data[k] = 1.0 + (k % 1000) * 0.001;
    if (complex) {
        dvialloc(x);
        for (long k = 0; k < N; k++)
            x->imag[k] = 0.5 - (k % 777) * 0.001;
    }
    return x;
}

static void BM_dvoper(benchmark::State &state, const char *op, bool complex)
{
    DVECTOR a = _ramp(complex), b = _ramp(complex);
    for (auto _ : state) {
        // Nothing resets a between iterations, so each one starts from whatever the last left
        // there; b comes from a separate allocation.
        dvoper(a, op, b);
        benchmark::DoNotOptimize(a->data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
    xdvfree(a);
    xdvfree(b);
}

static void BM_dvscoper(benchmark::State &state, const char *op)
{
    DVECTOR a = _ramp(false);
    for (auto _ : state) {
        // The scalar is so close to one that a thousand multiplications by it amount to a factor
        // of only about 1.0001.
        dvscoper(a, op, 1.0000001);
        benchmark::DoNotOptimize(a->data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
    xdvfree(a);
}

static void BM_fvoper_mul(benchmark::State &state)
{
    DVECTOR d = _ramp(false);
    // Both float vectors are converted from the same ramp, which gives equal values in separate
    // storage.
    FVECTOR a = xdvtof(d), b = xdvtof(d);
    for (auto _ : state) {
        fvoper(a, "*", b);
        benchmark::DoNotOptimize(a->data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
    xdvfree(d);
    xfvfree(a);
    xfvfree(b);
}

static void BM_lvoper_add(benchmark::State &state)
{
    LVECTOR a = xlvinit(0, 1, N - 1), b = xlvinit(0, 1, N - 1);
    for (auto _ : state) {
        lvoper(a, "+", b);
        benchmark::DoNotOptimize(a->data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
    xlvfree(a);
    xlvfree(b);
}

static void BM_xdvabs_complex(benchmark::State &state)
{
    DVECTOR a = _ramp(true);
    for (auto _ : state) {
        // The result is a new vector that has to be freed in the loop, or each iteration would
        // leak one; the time therefore includes allocation and release.
        DVECTOR y = xdvabs(a);
        benchmark::DoNotOptimize(y->data);
        xdvfree(y);
    }
    state.SetItemsProcessed(state.iterations() * N);
    xdvfree(a);
}

static void BM_dvsum(benchmark::State &state)
{
    DVECTOR a = _ramp(false);
    // Handing over the returned sum keeps the compiler from dropping a call whose result nothing
    // else reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(dvsum(a));
    state.SetItemsProcessed(state.iterations() * N);
    xdvfree(a);
}

BENCHMARK_CAPTURE(BM_dvoper, add, "+", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_dvoper, mul, "*", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_dvoper, div, "/", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_dvoper, pow, "^", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_dvoper, mul_complex, "*", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_dvoper, div_complex, "/", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_dvscoper, mul, "*")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_dvscoper, rdiv, "!/")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fvoper_mul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lvoper_add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xdvabs_complex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dvsum)->Unit(benchmark::kMillisecond);
