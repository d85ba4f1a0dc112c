// The parametric road at realistic size: a generated voice with about 860
// leaves per state and stream (each phone split on 40 right neighbours),
// mel-cepstrum order 24 at 16 kHz and order 44 at 32 kHz, 5 ms frames, Bark
// aperiodicity bands (21 and 24), GV on. For 1 to 60 s of speech it times
// parameter generation (labels to trajectories), the MLSA vocoder (mixed
// excitation with random phase, postfilter) and the whole road from mark-up
// to samples, and the STRAIGHT renderer on the same parameters; the counter "rtf" is seconds of work per second of speech, so
// linear growth shows as a flat rtf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "apps/example/example_htsvoice.h"
#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "front/synth.h"
#include "hts/htsfeat.h"
#include "hts/htsspurt.h"
#include "hts/htsvoice.h"
#include "hts/synth.h"
#include "support/htsgen.h"

namespace {

struct Rig {
    ZEVA_voice *voice = nullptr;
    ZEVA_htsvoice *hv = nullptr;
    ZEVA_htsspurt *hs = nullptr;
    ZEVA_spurt *s = nullptr;
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
};

// One rig per rate, kept for the whole run.
Rig *GetRig(int srate)
{
    static std::map<int, Rig *> rigs;
    Rig *&r = rigs[srate];
    if (r)
        return r;
    r = new Rig;
    ExampleVoiceOptions vo;
    vo.label_features = true;
    vo.srate = srate;
    std::string err;
    r->voice = example_voice_new(vo, &err, nullptr);
    ExampleHtsOptions ho;
    ho.srate = srate;
    ho.mcep_order = srate >= 32000 ? 44 : 24;
    ho.bands = srate >= 32000 ? 24 : 21;
    ho.alpha = srate >= 32000 ? 0.55f : 0.42f;
    ho.contexts = 40;
    r->hv = example_htsvoice_new(ho, &err);
    if (!r->voice || !r->hv || !example_htsmgr_add(r->voice))
        return nullptr;
    r->hs = ZEVA_htsspurt_new(r->hv);
    r->s = ZEVA_spurt_new(r->voice);
    ZEVA_spurt_set_htsspurt(r->s, r->hs);
    return r;
}

// Mark-up of about `seconds` of speech (about three words a second).
std::string Markup(int seconds)
{
    static const char *words[] = {"hello", "world", "this", "is", "a", "small", "test", "of", "the", "voice"};
    std::string m = "<spurt><break time=\"0.2\"/>";
    for (int k = 0; k < seconds * 3; k++)
        m += std::string(words[k % 10]) + " ";
    return m + "<break time=\"0.2\"/></spurt>";
}

// Labels of the mark-up, and the seconds of speech it makes.
std::string Labels(Rig *r, const std::string &m, double *seconds)
{
    ZEVA_spurt_synth_front(m.c_str(), r->s, r->lx, r->lts);
    ZEVA_spurt_set_hts(r->s, ZEVA_HTS_MODE_SYNTH);
    std::string text = ZEVA_buf_get(ZEVA_spurt_hts(r->s));
    ZEVA_htsspurt_clear(r->hs);
    ZEVA_htsspurt_set_labels(r->hs, text.c_str(), (int)text.size());
    ZEVA_htsspurt_pdf2speech(r->hs);
    *seconds = r->hs->nframes * 0.005;
    return text;
}

void Report(benchmark::State &st, double speech)
{
    st.counters["speech_s"] = speech;
    st.counters["rtf"] = benchmark::Counter(speech * (double)st.iterations(),
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Generation(benchmark::State &st)
{
    Rig *r = GetRig((int)st.range(0));
    if (!r) {
        st.SkipWithError("example voices not built");
        return;
    }
    double speech = 0;
    const std::string text = Labels(r, Markup((int)st.range(1)), &speech);
    for (auto _ : st) {
        ZEVA_htsspurt_clear(r->hs);
        ZEVA_htsspurt_set_labels(r->hs, text.c_str(), (int)text.size());
        ZEVA_htsspurt_pdf2speech(r->hs);
    }
    Report(st, speech);
}

void BM_Vocoder(benchmark::State &st)
{
    Rig *r = GetRig((int)st.range(0));
    if (!r) {
        st.SkipWithError("example voices not built");
        return;
    }
    double speech = 0;
    Labels(r, Markup((int)st.range(1)), &speech);
    for (auto _ : st) {
        r->hs->state = 2;
        r->hs->seed = 1;
        ZEVA_htsspurt_mlsa_synth(r->hs, r->ab, 0.2f, 0.2f);
    }
    Report(st, speech);
}

// The STRAIGHT renderer on the same parameters (FFT length 512 at 16 kHz,
// 1024 at 32 kHz).
void BM_Straight(benchmark::State &st)
{
    Rig *r = GetRig((int)st.range(0));
    if (!r) {
        st.SkipWithError("example voices not built");
        return;
    }
    double speech = 0;
    Labels(r, Markup((int)st.range(1)), &speech);
    r->hs->params.straight_fft = st.range(0) >= 32000 ? 1024 : 512;
    for (auto _ : st) {
        r->hs->state = 2;
        ZEVA_htsspurt_straight_synth(r->hs, r->ab, 0.2f, 0.2f);
    }
    Report(st, speech);
}

void BM_Road(benchmark::State &st)
{
    Rig *r = GetRig((int)st.range(0));
    if (!r) {
        st.SkipWithError("example voices not built");
        return;
    }
    const std::string m = Markup((int)st.range(1));
    for (auto _ : st)
        ZEVAHTS_spurt_synth(m.c_str(), r->s, r->lx, r->lts, r->ab, 1);
    Report(st, (double)ZEVA_abuf_wav_sz(r->ab) / ZEVA_abuf_wav_srate(r->ab));
}

void Args(benchmark::internal::Benchmark *b)
{
    for (int rate : {16000, 32000})
        for (int s : {1, 4, 15, 60})
            b->Args({rate, s});
    b->Unit(benchmark::kMillisecond);
}

// A trained voice as a model directory (QUIL_BENCH_HTS_DIR, e.g. converted
// by convert_htsvoice.py; 32 kHz, alpha 0.45 as the packaged one), on the
// ten benchmark sentences in the usual English full-context layout: labels
// to samples with MLSA, the work of the whole parametric road after the
// front end. QUIL_BENCH_LABELS_OUT=<dir> also writes the labels (one file
// per sentence) for a run of another engine on the same input.
void BM_TrainedRoad(benchmark::State &st)
{
    const char *dir = getenv("QUIL_BENCH_HTS_DIR");
    if (!dir) {
        st.SkipWithError("QUIL_BENCH_HTS_DIR not set");
        return;
    }
    static ZEVA_htsvoice *hv = nullptr;
    if (!hv) {
        hv = ZEVA_htsvoice_new_empty();
        if (ZEVA_htsvoice_load(hv, dir, (int)std::string(dir).size()) != 1) {
            st.SkipWithError("model directory did not load");
            return;
        }
    }
    const std::vector<std::string> sentences = htsgen::Sentences();
    if (const char *out = getenv("QUIL_BENCH_LABELS_OUT"))
        for (size_t i = 0; i < sentences.size(); i++) {
            FILE *fp = fopen((std::string(out) + "/s" + std::to_string(i) + ".lab").c_str(), "w");
            if (fp) {
                fputs(sentences[i].c_str(), fp);
                fclose(fp);
            }
        }
    ZEVA_htsspurt *hs = ZEVA_htsspurt_new(hv);
    ZEVA_abuf *ab = ZEVA_abuf_new(32000);
    double speech = 0;
    for (auto _ : st) {
        speech = 0;
        for (const std::string &l : sentences) {
            ZEVA_htsspurt_clear(hs);
            hs->params.srate = 32000;
            hs->params.ALPHA = 0.45f;
            ZEVA_htsspurt_set_labels(hs, l.c_str(), (int)l.size());
            ZEVA_htsspurt_pdf2speech(hs);
            ZEVA_htsspurt_mlsa_synth(hs, ab, 0.0f, 0.0f);
            speech += hs->nframes * 0.005;
        }
    }
    ZEVA_abuf_delete(ab);
    ZEVA_htsspurt_delete(hs);
    Report(st, speech);
}
BENCHMARK(BM_TrainedRoad)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_Generation)->Apply(Args);
BENCHMARK(BM_Vocoder)->Apply(Args);
BENCHMARK(BM_Straight)->Apply(Args);
BENCHMARK(BM_Road)->Apply(Args);

}  // namespace
