/* One shared voice in 8 threads, for the three roads: each thread has its
   own utterances, search records and buffers. Unit selection and MLSA must
   give the one-threaded output of the same request; STRAIGHT draws from the
   shared generator, so each rendering differs and only its length is
   fixed. The ThreadSanitizer build of the test script runs these tests;
   they guard the process-wide state of the parametric road (the vocoders'
   tables, work buffers and generators) as it grows. */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/example/example_htsvoice.h"
#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "front/synth.h"
#include "hts/htsspurt.h"
#include "hts/htsvoice.h"
#include "hts/straight/straight_vconv_sub.h"
#include "hts/synth.h"
#include "sp/basic.h"
#include "sp/sp_sub.h"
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

enum Road { USEL, MLSA, STRAIGHT, NROADS };

/* One request on the shared voices with objects of its own. */
std::vector<int16_t> say(const Voices &vs, int text, int road)
{
    const bool parametric = road != USEL;
    ZEVA_spurt *s = ZEVA_spurt_new(vs.v);
    ZEVA_htsspurt *hs = parametric ? ZEVA_htsspurt_new(vs.hv) : nullptr;
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    int r;
    if (parametric) {
        ZEVA_spurt_set_htsspurt(s, hs);
        r = ZEVAHTS_spurt_synth(TEXTS[text], s, lx, lts, ab, road == MLSA);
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

/* The warping of a fixed cepstrum to order m2, through the work buffer
   that freqt keeps between calls. */
std::vector<double> warp(long m2)
{
    const double c1[6] = {0.8, -0.4, 0.3, -0.2, 0.1, 0.05};
    std::vector<double> c2((size_t)m2 + 1);
    quil::freqt(c1, 5, c2.data(), m2, 0.42);
    return c2;
}

} // namespace

TEST(SharedVoiceThreads, EveryRoadGivesItsOneThreadedOutput)
{
    Voices vs;
    ASSERT_TRUE(vs.v && vs.hv);
    std::vector<int16_t> ref[NROADS][NTEXTS];
    for (int road = 0; road < NROADS; road++)
        for (int t = 0; t < NTEXTS; t++) {
            ref[road][t] = say(vs, t, road);
            ASSERT_GT(ref[road][t].size(), 1000u) << road << " " << t;
        }
    const int threads = 8, rounds = 6;
    // Orders that differ by thread, so that each grows the warping buffer.
    std::vector<std::vector<double>> warped;
    for (int k = 0; k < threads; k++)
        warped.push_back(warp(8 + 24 * k));
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; k++)
        pool.emplace_back([&, k] {
            for (int i = 0; i < rounds * NTEXTS; i++) {
                const int t = (i + k) % NTEXTS, road = (i + k / 2) % NROADS;
                const std::vector<int16_t> out = say(vs, t, road);
                if (road == STRAIGHT)
                    wrong[(size_t)k] += out.size() != ref[road][t].size();
                else
                    wrong[(size_t)k] += out != ref[road][t];
                wrong[(size_t)k] += warp(8 + 24 * ((i + k) % threads)) != warped[(size_t)((i + k) % threads)];
            }
        });
    for (std::thread &th : pool)
        th.join();
    for (int k = 0; k < threads; k++)
        EXPECT_EQ(wrong[(size_t)k], 0) << "thread " << k;
}

/* Both process-wide generators in 8 threads: every step is taken once, so
   the draws are the next states of the one sequence, none lost or repeated
   (the period, 29282, is longer than the draws). */
TEST(SharedVoiceThreads, GeneratorsTakeEveryStepOnce)
{
    using quil::BASIC;
    struct Gen {
        double (*draw)();
    } gens[] = {{quil::simple_random}, {BASIC::simple_random}};
    for (const Gen &g : gens) {
        const long start = std::lround(g.draw() * 29282.0);
        const int threads = 8, each = 2000;
        std::vector<std::vector<long>> got(threads);
        std::vector<std::thread> pool;
        for (int k = 0; k < threads; k++)
            pool.emplace_back([&, k] {
                for (int i = 0; i < each; i++)
                    got[(size_t)k].push_back(std::lround(g.draw() * 29282.0));
            });
        for (std::thread &th : pool)
            th.join();
        std::multiset<long> drawn, expected;
        for (const std::vector<long> &v : got)
            drawn.insert(v.begin(), v.end());
        long x = start;
        for (int i = 0; i < threads * each; i++) {
            x = (419 * x + 6173) % 29282;
            expected.insert(x);
        }
        EXPECT_EQ(drawn, expected);
    }
}
