/* The extraction pass over a 100-phone utterance with every phone
   feature (13 columns a unit), on a read-time voice: no build features,
   no token collection. Reported as units per second. */
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "front/spurt.h"
#include "unitsel/features.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"

static void BM_ExtractPhoneFeatures(benchmark::State &state)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    const char *phones[] = {"a", "e", "i", "n", "m", "ng", "l", "r", "t", "k", "s", "b"};
    for (const char *p : phones)
        ZEVA_voice_set_phone(v, p, (int)strlen(p), "c", 1, "", 0, "", 0, 0, p[1] == 0 && strchr("aei", p[0]) != nullptr,
                             0, 0, 0, 0, 0, 0);
    ZEVA_featmgr *m = ZEVA_featmgr_new(16);
    for (const char *n : {"p0", "p1", "p2", "p3", "p4", "p0full", "p3full", "xphon", "yphon"})
        ZEVA_featmgr_set_feat_mgr(v, m, n, (int32_t)strlen(n), "phone", 5, 0);
    /* the voice takes a copy through the block, so that m stays ours */
    std::vector<char> b((size_t)ZEVA_featmgr_data_sz(m));
    ZEVA_featmgr_fill_data(m, b.data());
    ZEVA_voice_set_featmgr(v, ZEVA_featmgr_new_const_sz(v, b.data(), (int64_t)b.size()));
    ZEVA_voice_finalise_features(v);
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_buildfinished(v);
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    uint32_t seed = 7;
    for (int i = 0; i < 100; i++) {
        seed = seed * 1103515245u + 12345u;
        const char *p = phones[(seed >> 8) % 12];
        ZEVA_spurt_add_phone(s)->pidx = ZEVA_voice_phone2pidx(v, p, (int)strlen(p));
    }
    int units = ZEVA_spurt_no_units(s);
    for (auto _ : state) {
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_PROS_END);
        ZEVA_featmgr_fx_mgr(m, s);
        benchmark::DoNotOptimize(ZEVA_spurt_fx(s));
    }
    if (ZEVA_spurt_status(s) != ZEVA_SPURT_FEAT_END)
        state.SkipWithError("extraction failed");
    state.counters["units/s"] = benchmark::Counter((double)units * (double)state.iterations(), benchmark::Counter::kIsRate);
    ZEVA_spurt_delete(s);
    ZEVA_featmgr_delete(m);
    ZEVA_voice_delete(v);
}
BENCHMARK(BM_ExtractPhoneFeatures);
