// Parameter generation on a voice of realistic size (5 states, mel-cepstrum
// order 44, 800 pdfs per stream, GV; see support/htsgen.h) over ten
// sentences of 40 to 90 phones: frames per second without and with the GV
// refinement, the refinement alone, label setting per phone, voice load,
// and the Newton steps per dimension that the refinement takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/hts/support/htsgen.h"
#include "hts/htsspurt.h"
#include "hts/htsvoice.h"

namespace {

struct Setup {
    htsfix::TempDir td{"quil_bench_generation"};
    std::string dir = td.path;
    std::vector<std::string> sentences = htsgen::Sentences();
    ZEVA_htsvoice *hv = nullptr;
    int phones = 0;
    Setup()
    {
        htsgen::Shape shape;
        // QUIL_BENCH_HTS_DIR: a model directory to use instead, such as a
        // trained voice converted by convert_htsvoice.py.
        if (const char *d = getenv("QUIL_BENCH_HTS_DIR"))
            dir = d;
        else if (!htsgen::MakeVoice(shape).WriteDir(td.path))
            abort();
        hv = ZEVA_htsvoice_new_empty();
        if (ZEVA_htsvoice_load(hv, dir.c_str(), (int)dir.size()) != 1)
            abort();
        for (const std::string &s : sentences)
            phones += (int)std::count(s.begin(), s.end(), '\n');
    }
    ~Setup() { ZEVA_htsvoice_delete(hv); }
};

Setup &S()
{
    static Setup s;
    return s;
}

// Labels and generation of one sentence.
bool Generate(ZEVA_htsspurt *spt, const std::string &labels)
{
    ZEVA_htsspurt_clear(spt);
    return ZEVA_htsspurt_set_labels(spt, labels.data(), (int)labels.size()) == 1 &&
           ZEVA_htsspurt_pdf2speech(spt) == 1;
}

void Sentences(benchmark::State &state, int gv, int threads)
{
    Setup &s = S();
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(s.hv);
    spt->gv = gv;
    ZEVA_htsspurt_set_threads(spt, threads);
    int64_t frames = 0;
    for (auto _ : state)
        for (const std::string &l : s.sentences) {
            if (!Generate(spt, l)) {
                state.SkipWithError("generation failed");
                break;
            }
            frames += spt->nframes;
        }
    state.counters["frames/s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    ZEVA_htsspurt_delete(spt);
}

void BM_GenerateNoGV(benchmark::State &state)
{
    Sentences(state, 0, 1);
}
void BM_GenerateGV(benchmark::State &state)
{
    Sentences(state, 1, (int)state.range(0));
}

// The refinement of the mel-cepstrum and log F0 alone, as generation runs
// it, on the plain trajectories of the ten sentences; with the Newton steps
// per dimension (mean, median and largest over the sentences' dimensions).
void BM_GVRefinement(benchmark::State &state)
{
    Setup &s = S();
    std::vector<ZEVA_htsspurt *> utts;
    for (const std::string &l : s.sentences) {
        ZEVA_htsspurt *spt = ZEVA_htsspurt_new(s.hv);
        spt->gv = 0;
        if (!Generate(spt, l))
            abort();
        utts.push_back(spt);
    }
    quil::GVRun run;
    run.threads = (int)state.range(0);
    std::vector<int> steps;
    int64_t frames = 0;
    // As generation runs them: the refinement takes mlpg's normal equations.
    quil::GVNormal normal;
    quil::GVRun kept = run;
    kept.normal = &normal;
    for (auto _ : state)
        for (ZEVA_htsspurt *spt : utts) {
            quil::mlpg(&spt->mceppst, 3, -1, &normal);
            quil::mlpgGradNW(&spt->mceppst, 10000, 0.05, 0.01, -1.0, 1, 1, 3, -1, kept);
            quil::mlpg(&spt->lf0pst, 0, -1, &normal);
            quil::mlpgGradNW(&spt->lf0pst, 10000, 0.01, 0.01, -1.0, 1, 1, 0, -1, kept);
            frames += spt->mceppst.T;
        }
    for (ZEVA_htsspurt *spt : utts) {
        std::vector<int> it(spt->mceppst.order + 1);
        run.iterations = it.data();
        quil::mlpg(&spt->mceppst);
        quil::mlpgGradNW(&spt->mceppst, 10000, 0.05, 0.01, -1.0, 1, 1, 3, -1, run);
        steps.insert(steps.end(), it.begin() + 3, it.end());
        int lf0 = 0;
        run.iterations = &lf0;
        quil::mlpg(&spt->lf0pst);
        quil::mlpgGradNW(&spt->lf0pst, 10000, 0.01, 0.01, -1.0, 1, 1, 0, -1, run);
        state.counters["lf0_steps"] += lf0 / (double)utts.size();
        ZEVA_htsspurt_delete(spt);
    }
    std::sort(steps.begin(), steps.end());
    double sum = 0;
    for (int x : steps)
        sum += x;
    state.counters["mcep_steps_mean"] = sum / (double)steps.size();
    state.counters["mcep_steps_median"] = steps[steps.size() / 2];
    state.counters["mcep_steps_max"] = steps.back();
    state.counters["frames/s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

void BM_SetLabels(benchmark::State &state)
{
    Setup &s = S();
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(s.hv);
    for (auto _ : state)
        for (const std::string &l : s.sentences) {
            ZEVA_htsspurt_clear(spt);
            ZEVA_htsspurt_set_labels(spt, l.data(), (int)l.size());
        }
    state.counters["us/phone"] = benchmark::Counter(
        (double)s.phones * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ZEVA_htsspurt_delete(spt);
}

void BM_VoiceLoad(benchmark::State &state)
{
    const std::string &dir = S().dir;
    for (auto _ : state) {
        ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
        if (ZEVA_htsvoice_load(hv, dir.c_str(), (int)dir.size()) != 1)
            state.SkipWithError("load failed");
        ZEVA_htsvoice_delete(hv);
    }
}

}  // namespace

BENCHMARK(BM_GenerateNoGV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateGV)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GVRefinement)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoiceLoad)->Unit(benchmark::kMillisecond);
