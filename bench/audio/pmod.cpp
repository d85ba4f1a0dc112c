/* Prosody requests of an utterance of n words, three phones each, every
   word inside its own sig element (rate, f0, amplitude) and every fourth
   word also inside an f0contour element, as the parametric road runs them:
   signal tags once, then all phones at once. The time per word should not
   grow with n. */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "audio/pmod.h"
#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/lattice.h"
#include "voice/voice.h"

namespace {

ZEVA_spurt *_utterance(ZEVA_voice *v, int words, bool enclosed = false)
{
    std::string xml = enclosed ? "<spurt><sig duration=\"10\" f0=\"a120\">" : "<spurt>";
    for (int w = 0; w < words; w++) {
        if (w % 4 == 0)
            xml += "<sig f0contour=\"0 1.0 50 1.3 100 0.9\">";
        xml += "<sig rate=\"1.2\" f0=\"+10\" amplitude=\"1.5\">w" + std::to_string(w) + "</sig> ";
        if (w % 4 == 3 || w == words - 1)
            xml += "</sig>";
    }
    xml += enclosed ? "</sig></spurt>" : "</spurt>";
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    ZEVA_spurt_parse(s, xml.c_str(), (int)xml.size());
    for (int w = 0; w < s->no_words; w++) {
        s->words[w].phone = s->no_phones;
        s->words[w].no_phones = 3;
        for (int k = 0; k < 3; k++) {
            ZEVA_spurt_phonerec *r = ZEVA_spurt_add_phone(s);
            r->widx = w;
            r->usel_dur = 0.08f;
            r->usel_f0h1 = 100.0f + (float)k;
            r->usel_f0h2 = 105.0f;
        }
    }
    return s;
}

void BM_PmodRequests(benchmark::State &state)
{
    const int words = (int)state.range(0);
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_spurt *s = _utterance(v, words);
    for (auto _ : state) {
        ZEVA_pmdmgr_set_sigtags(s);
        ZEVA_pmdmgr_set_requests_hts(s, nullptr);
        benchmark::DoNotOptimize(s->phones[0].dsp_dur);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * words);  // words per second
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}
BENCHMARK(BM_PmodRequests)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

/* The unit-selection road: requests after every time step of a diphone
   lattice, the whole text inside one more sig element (so every phone waits
   for the last one) besides the per-word ones. */
void BM_PmodStepRequests(benchmark::State &state)
{
    const int words = (int)state.range(0);
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_spurt *s = _utterance(v, words, true);
    const int n = s->no_phones + 1;
    // Only the time steps' statuses are read: a bare lattice will do.
    ZEVA_ltcmgr *own = s->ltc;
    ZEVA_ltcmgr bare = {};
    bare.ts = (ZEVA_ltc *)calloc((size_t)n, sizeof(ZEVA_ltc));
    bare.n = n;
    s->ltc = &bare;
    for (auto _ : state) {
        for (int t = 0; t < n; t++)
            s->ltc->ts[t].status = ZEVA_LTC_STATUS_AUDIO;
        for (int p = 0; p < s->no_phones; p++)
            s->phones[p].dsp_dur = s->phones[p].dsp_f0h1 = s->phones[p].dsp_f0h2 = s->phones[p].dsp_nrg = 0.0f;
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_LTC_START);
        ZEVA_pmdmgr_set_sigtags(s);
        for (int t = 1; t < n; t++)
            ZEVA_pmdmgr_set_requests(s, t, nullptr);
        benchmark::DoNotOptimize(s->phones[0].dsp_dur);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * words);
    free(bare.ts);
    s->ltc = own;
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}
BENCHMARK(BM_PmodStepRequests)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
