// FFT time for 256 to 8192 points next to FFTW (FFTW_MEASURE plans), in
// two layouts: split real / imaginary arrays in place, as ours, and FFTW's
// native interleaved complex array. Each iteration runs a forward and an
// inverse transform (FFTW's inverse followed by the same 1/n scaling that
// ours includes), so the data stay bounded; the ns figures are per
// transform. BM_fft reports split_ratio and interleaved_ratio = our time /
// FFTW's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "sp/fft.h"

#ifdef QUIL_HAVE_FFTW
#include <fftw3.h>
#endif

using namespace quil;

namespace {

struct Data {
    std::vector<double> re, im;
    explicit Data(long n) : re(n), im(n)
    {
        std::mt19937_64 g(1);
        std::uniform_real_distribution<double> u(-1, 1);
        for (long k = 0; k < n; k++) {
            re[k] = u(g);
            im[k] = u(g);
        }
    }
};

void quil_pair(Data &d, long n)
{
    fft(d.re.data(), d.im.data(), n, 0);
    fft(d.re.data(), d.im.data(), n, 1);
}

#ifdef QUIL_HAVE_FFTW
struct FftwPair {
    fftw_plan fwd, inv;
    FftwPair(Data &d, long n)
    {
        fftw_iodim dim = {static_cast<int>(n), 1, 1};
        double *r = d.re.data(), *i = d.im.data();
        std::vector<double> keep_r = d.re, keep_i = d.im;
        fwd = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, r, i, r, i, FFTW_MEASURE);
        // The inverse of a split transform swaps the real and imaginary parts.
        inv = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, i, r, i, r, FFTW_MEASURE);
        d.re = keep_r;
        d.im = keep_i;
    }
    ~FftwPair()
    {
        fftw_destroy_plan(fwd);
        fftw_destroy_plan(inv);
    }
    void run(Data &d, long n)
    {
        double *r = d.re.data(), *i = d.im.data();
        fftw_execute_split_dft(fwd, r, i, r, i);
        fftw_execute_split_dft(inv, i, r, i, r);
        const double s = 1.0 / static_cast<double>(n);
        for (long k = 0; k < n; k++) {
            r[k] *= s;
            i[k] *= s;
        }
    }
};

struct FftwInterleaved {
    fftw_complex *x;
    fftw_plan fwd, inv;
    FftwInterleaved(const Data &d, long n)
    {
        x = fftw_alloc_complex(static_cast<size_t>(n));
        fwd = fftw_plan_dft_1d(static_cast<int>(n), x, x, FFTW_FORWARD, FFTW_MEASURE);
        inv = fftw_plan_dft_1d(static_cast<int>(n), x, x, FFTW_BACKWARD, FFTW_MEASURE);
        for (long k = 0; k < n; k++) {
            x[k][0] = d.re[k];
            x[k][1] = d.im[k];
        }
    }
    ~FftwInterleaved()
    {
        fftw_destroy_plan(fwd);
        fftw_destroy_plan(inv);
        fftw_free(x);
    }
    void run(long n)
    {
        fftw_execute(fwd);
        fftw_execute(inv);
        const double s = 1.0 / static_cast<double>(n);
        for (long k = 0; k < n; k++) {
            x[k][0] *= s;
            x[k][1] *= s;
        }
    }
};
#endif

template <class F>
double ns_per_transform(F f, long n)
{
    long reps = std::max(20L, (1L << 24) / (n * 13));
    f();
    auto t0 = std::chrono::steady_clock::now();
    for (long r = 0; r < reps; r++)
        f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / (2.0 * reps);
}

} // namespace

static void BM_fft(benchmark::State &state)
{
    long n = state.range(0);
    Data d(n);
    for (auto _ : state) {
        quil_pair(d, n);
        benchmark::DoNotOptimize(d.re.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
#ifdef QUIL_HAVE_FFTW
    Data e(n);
    FftwPair w(e, n);
    FftwInterleaved c(e, n);
    // Best of five, interleaved, to keep the ratios steady on a busy host.
    double q = 1e300, f = 1e300, g = 1e300;
    for (int k = 0; k < 5; k++) {
        q = std::min(q, ns_per_transform([&] { quil_pair(d, n); }, n));
        f = std::min(f, ns_per_transform([&] { w.run(e, n); }, n));
        g = std::min(g, ns_per_transform([&] { c.run(n); }, n));
    }
    state.counters["quil_ns"] = q;
    state.counters["fftw_split_ns"] = f;
    state.counters["fftw_interleaved_ns"] = g;
    state.counters["split_ratio"] = q / f;
    state.counters["interleaved_ratio"] = q / g;
#endif
}
BENCHMARK(BM_fft)->RangeMultiplier(2)->Range(256, 8192);

#ifdef QUIL_HAVE_FFTW
static void BM_fftw(benchmark::State &state)
{
    long n = state.range(0);
    Data d(n);
    FftwPair w(d, n);
    for (auto _ : state) {
        w.run(d, n);
        benchmark::DoNotOptimize(d.re.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_fftw)->RangeMultiplier(2)->Range(256, 8192);

static void BM_fftw_interleaved(benchmark::State &state)
{
    long n = state.range(0);
    Data d(n);
    FftwInterleaved c(d, n);
    for (auto _ : state) {
        c.run(n);
        benchmark::DoNotOptimize(c.x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_fftw_interleaved)->RangeMultiplier(2)->Range(256, 8192);
#endif
