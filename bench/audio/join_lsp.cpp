/* Synthesis on the example voice with a narrowband Speex store, joined by
   method 0 (time domain), 1 (excitation and LSP rows) and 2 (LSP
   interpolation with streaming rendering), over utterances of about 100
   and 200 units. The whole road runs (front end, search, decoding); the
   difference between the methods is their joining. Reports the real-time
   factor; per unit it must not grow with the utterance. */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "front/spurt.h"
#include "front/synth.h"
#include "voice/lexicon.h"
#include "voice/lts.h"
#include "voice/voice.h"

namespace {

ZEVA_voice *nb_voice()
{
    static ZEVA_voice *v = [] {
        ExampleVoiceOptions o;
        o.codec = ZEVA_CODEC_SPEEX_NB;
        o.srate = 8000;
        std::string err;
        ZEVA_voice *r = example_voice_new(o, &err, nullptr);
        if (!r) {
            fprintf(stderr, "join_lsp benchmark: %s\n", err.c_str());
            abort();
        }
        return r;
    }();
    return v;
}

void run(benchmark::State &state)
{
    ZEVA_voice *v = nb_voice();
    ZEVA_audmgr_dspctrl(v)->join_method = (int)state.range(0);
    std::string m = "<spurt>";
    for (int i = 0; i < state.range(1); i++)
        m += "this is a small test of the example voice ";
    m += "</spurt>";
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    double seconds = 0;
    int units = 0;
    for (auto _ : state) {
        ZEVA_abuf_clear(ab);
        ZEVA_spurt_synth(m.c_str(), s, lx, lts, ab);
        seconds = (double)ab->wav_sz / 8000;
        units = ZEVA_spurt_no_units(s);
    }
    state.counters["units"] = units;
    state.counters["audio_s"] = seconds;
    state.counters["rtf"] = benchmark::Counter(seconds * (double)state.iterations(),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ZEVA_abuf_delete(ab);
    ZEVA_lts_search_delete(lts);
    ZEVA_lexicon_search_delete(lx);
    ZEVA_spurt_delete(s);
    ZEVA_audmgr_dspctrl(v)->join_method = 0;
}

BENCHMARK(run)->ArgsProduct({{0, 1, 2}, {3, 6}})->ArgNames({"method", "sentences"})->Unit(benchmark::kMillisecond);

} // namespace
