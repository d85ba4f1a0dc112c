/* One shared voice in 8 threads, for both roads: each thread has its own
   utterances, search records and buffers, and every output must equal the
   one-threaded output of the same request. The ThreadSanitizer build of
   the test script runs this test; it guards the process-wide state of the
   parametric road (the vocoders' tables and generators) as it grows. */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "apps/example/example_htsvoice.h"
#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "front/synth.h"
#include "hts/htsspurt.h"
#include "hts/htsvoice.h"
#include "hts/synth.h"
#include "voice/voice.h"

namespace {

const char *const TEXTS[] = {
    "<spurt>hello world</spurt>",
    "<spurt><break time=\"0.1\"/>this is a small test<mark name=\"m\"/> of the voice</spurt>",
    "<spurt><usel pitch=\"1.2\">hello</usel> small world<break time=\"0.2\"/></spurt>",
    "<spurt>the example voice speaks</spurt>",
};
const int NTEXTS = 4;

struct Voices {
    ZEVA_voice *v = nullptr;
    ZEVA_htsvoice *hv = nullptr;
    Voices()
    {
        ExampleVoiceOptions o;
        o.label_features = true;
        std::string err;
        v = example_voice_new(o, &err, nullptr);
        EXPECT_NE(v, nullptr) << err;
        EXPECT_EQ(example_htsmgr_add(v), 1);
        hv = example_htsvoice_new(ExampleHtsOptions(), &err);
        EXPECT_NE(hv, nullptr) << err;
    }
    ~Voices()
    {
        ZEVA_htsvoice_delete(hv);
        ZEVA_voice_delete(v);
    }
};

/* One request on the shared voices with objects of its own. */
std::vector<int16_t> say(const Voices &vs, int text, bool parametric)
{
    ZEVA_spurt *s = ZEVA_spurt_new(vs.v);
    ZEVA_htsspurt *hs = parametric ? ZEVA_htsspurt_new(vs.hv) : nullptr;
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    int r;
    if (parametric) {
        ZEVA_spurt_set_htsspurt(s, hs);
        r = ZEVAHTS_spurt_synth(TEXTS[text], s, lx, lts, ab, 1);
    } else {
        r = ZEVA_spurt_synth(TEXTS[text], s, lx, lts, ab);
    }
    std::vector<int16_t> out;
    if (r == ZEVA_OK)
        out.assign(ab->wav, ab->wav + ab->wav_sz);
    ZEVA_abuf_delete(ab);
    ZEVA_lts_search_delete(lts);
    ZEVA_lexicon_search_delete(lx);
    ZEVA_spurt_delete(s);
    ZEVA_htsspurt_delete(hs);
    return out;
}

} // namespace

TEST(SharedVoiceThreads, BothRoadsGiveTheOneThreadedOutput)
{
    Voices vs;
    ASSERT_TRUE(vs.v && vs.hv);
    std::vector<int16_t> ref[2][NTEXTS];
    for (int road = 0; road < 2; road++)
        for (int t = 0; t < NTEXTS; t++) {
            ref[road][t] = say(vs, t, road == 1);
            ASSERT_GT(ref[road][t].size(), 1000u) << road << " " << t;
        }
    const int threads = 8, rounds = 6;
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; k++)
        pool.emplace_back([&, k] {
            for (int i = 0; i < rounds * NTEXTS; i++) {
                int t = (i + k) % NTEXTS, road = (i + k / 2) % 2;
                wrong[(size_t)k] += say(vs, t, road == 1) != ref[road][t];
            }
        });
    for (std::thread &th : pool)
        th.join();
    for (int k = 0; k < threads; k++)
        EXPECT_EQ(wrong[(size_t)k], 0) << "thread " << k;
}
