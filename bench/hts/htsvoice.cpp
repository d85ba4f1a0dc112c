// Loading a parametric voice of about 1,000 leaves per stream, and the
// parameter generation (with GV) of a 60-phone utterance over it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "hts/htsspurt.h"
#include "hts/htsvoice.h"
#include "tests/hts/htsvoice_fixture.h"

namespace {

// Times two stages over one synthetic voice, which is written to a temporary directory on first
// use. Voice() keeps that directory and a matching label text in a static, so both benchmarks
// share them and the set-up stays outside their timed loops. Each benchmark then loads the model
// by its path and frees its own handles.
const int kPhones = 40;

struct BigVoice {
    htsfix::TempDir td{"quil_bench_htsvoice"};
    std::string labels;
    BigVoice()
    {
        htsfix::Voice v;
        v.Big(1000, 120, kPhones);
        if (!v.WriteDir(td.path))
            abort();
        for (int i = 0; i < 60; i++) {
            // 7 shares no factor with 40, so the first 40 labels take each phone once as the
            // centre; i = 1 gives "x^y-p7+p16=z".
            int a = (i * 7) % kPhones, b = (i * 13 + 3) % kPhones;
            labels += "x^y-p" + std::to_string(a) + "+p" + std::to_string(b) + "=z\n";
        }
    }
};

BigVoice &Voice()
{
    static BigVoice v;
    return v;
}

void BM_HtsvoiceLoad(benchmark::State &state)
{
    const std::string &dir = Voice().td.path;
    for (auto _ : state) {
        ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
        if (ZEVA_htsvoice_load(hv, dir.c_str(), (int)dir.size()) != 1)
            state.SkipWithError("load failed");
        // Freeing sits inside the loop, so its time counts towards the load figure.
        ZEVA_htsvoice_delete(hv);
    }
}
BENCHMARK(BM_HtsvoiceLoad)->Unit(benchmark::kMillisecond);

void BM_HtsspurtGenerate60(benchmark::State &state)
{
    const std::string &dir = Voice().td.path, &labels = Voice().labels;
    ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
    if (ZEVA_htsvoice_load(hv, dir.c_str(), (int)dir.size()) != 1) {
        state.SkipWithError("load failed");
        return;
    }
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(hv);
    int64_t frames = 0;
    for (auto _ : state) {
        ZEVA_htsspurt_clear(spt);
        ZEVA_htsspurt_set_labels(spt, labels.data(), (int)labels.size());
        ZEVA_htsspurt_pdf2speech(spt);
        frames += spt->nframes;
    }
    state.counters["frames"] = (double)spt->nframes;
    state.counters["voiced"] = (double)spt->lf0pst.T;
    // frames sums over the iterations and kIsRate divides it by the elapsed time; the two counters
    // above describe one pass.
    state.counters["frames_per_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    ZEVA_htsspurt_delete(spt);
    ZEVA_htsvoice_delete(hv);
}
BENCHMARK(BM_HtsspurtGenerate60)->Unit(benchmark::kMillisecond);

}  // namespace
