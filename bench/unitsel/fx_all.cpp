/* Every run feature of the catalog over a 100-phone utterance (25 words,
   50 syllables, mark-up with genres and the count attributes, prosody
   targets and cluster slots): the extraction pass on diphone and
   half-phone read-time voices, reported as units per second; then the ten
   run extractors that cost most, each called alone over the 101 units of
   the diphone utterance, reported as nanoseconds a unit. The ten are
   picked by a short timing at start-up. */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "front/spurt.h"
#include "front/xml.h"
#include "tests/unitsel/feat_fixture.h"
#include "unitsel/features.h"
#include "unitsel/fx_catalog.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"

namespace {

/* A read-time voice holding every run feature, and the utterance over it. */
struct Setup {
    // These initialisers run in order before the constructor body. The spurt stays null until the
    // voice is complete, because it is created over that voice.
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_featmgr *m = ZEVA_featmgr_new(ZEVA_FX_NCAT);
    ZEVA_spurt *s = nullptr;
    int runfeats = 0;

    explicit Setup(int unittype)
    {
        const char *phones[] = {"a", "e", "i", "n", "m", "ng", "l", "r", "t", "k", "s", "b"};
        // The flag is true for a, e and i only; the length test keeps two-letter names out of the
        // strchr lookup.
        for (const char *p : phones)
            ZEVA_voice_set_phone(v, p, (int)strlen(p), "c", 1, "", 0, "", 0, 0,
                                 p[1] == 0 && strchr("aei", p[0]) != nullptr, 0, 0, 0, 0, 0, 0);
        ZEVA_voice_set_unittype(v, unittype);
        for (int i = 0; i < ZEVA_FX_NCAT; i++) {
            // A read-time voice has no build data, so build features are left out.
            if (ZEVA_FX_BUILD[i])
                continue;
            // Only dictionary features get a level of their own; the other types are added at
            // level 0.
            int level = ZEVA_FX_TYPES[i] == ZEVA_FX_DICTIONARY ? featfix::natural_level(ZEVA_FX_LBL[i]) : 0;
            // Sums the return values, which ok() later compares with the manager's own count.
            runfeats += ZEVA_featmgr_add_mgr(v, m, ZEVA_FX_LBL[i], (int32_t)strlen(ZEVA_FX_LBL[i]), level, 2);
        }
        /* the voice keeps its own copy, as one read from an image does */
        std::vector<char> b((size_t)ZEVA_featmgr_data_sz(m));
        // The features pass through a flat block into a second manager, which goes to the voice.
        // Setup goes on using m and deletes it itself.
        ZEVA_featmgr_fill_data(m, b.data());
        ZEVA_voice_set_featmgr(v, ZEVA_featmgr_new_const_sz(v, b.data(), (int64_t)b.size()));
        ZEVA_voice_finalise_features(v);
        ZEVA_voice_finalise_model(v);
        ZEVA_voice_buildfinished(v);
        s = ZEVA_spurt_new(v);
        // The word counts agree with the mark-up below: 60 in all, less 10 before and 25 after,
        // leaves the 25 words of this spurt.
        std::string mk = "<spurt spurt_id=\"b1\" phrases=\"3\" phrase=\"2\" utt_syls=\"120\" utt_words=\"60\" "
                         "pre_syls=\"20\" pre_words=\"10\" pst_syls=\"50\" pst_words=\"25\"><break type=\"2\"/>";
        for (int w = 0; w < 25; w++) {
            // Every fifth word opens an element and the fifth word in it closes it, so the tags
            // balance at word 24. Words 0, 10 and 20 start news blocks, words 5 and 15 poem
            // blocks.
            if (w % 5 == 0)
                mk += w % 10 ? "<usel genre=\"poem\">" : "<usel genre=\"news\">";
            mk += " w";
            if (w % 5 == 4)
                mk += "</usel>";
        }
        mk += "<break type=\"4\"/></spurt>";
        // Parsing supplies the word records; the syllables and phones are added by hand below.
        ZEVA_spurt_parse(s, mk.c_str(), (int)mk.size());
        /* each word: "C V" and "C V C" syllables, 4 phones */
        uint32_t seed = 7;
        // A linear congruential generator with wrapping 32-bit arithmetic, so the phones are the
        // same in every run. The shift drops the low bits, which have short periods in such a
        // generator.
        auto pick = [&](const char *const *set, int n) {
            seed = seed * 1103515245u + 12345u;
            const char *p = set[(seed >> 8) % (uint32_t)n];
            return ZEVA_voice_phone2pidx(v, p, (int)strlen(p));
        };
        const char *cons[] = {"n", "m", "ng", "l", "r", "t", "k", "s", "b"};
        const char *vow[] = {"a", "e", "i"};
        for (int w = 0; w < s->no_words; w++) {
            s->words[w].freq = w % 4;
            // The start positions are noted before anything is added, so that the counts can be
            // taken as differences after the inner loop.
            s->words[w].syl = s->no_syls;
            s->words[w].phone = s->no_phones;
            // A word takes a syllable of two phones and one of three. The running total goes 0, 2,
            // 5, 7, 10 and so on and meets the limit exactly at 100, after twenty words; a word
            // past that point gets counts of zero.
            for (int n = 2; n <= 3 && s->no_phones < 100; n++) {
                int j = s->no_syls;
                ZEVA_spurt_sylrec *y = ZEVA_spurt_add_syl(s);
                y->widx = w;
                y->id = j + 1;
                y->phone = s->no_phones;
                y->no_phones = n;
                // Cycles through 0, 1 and 2: word 0 has stress 2 on its first syllable and 0 on
                // its second.
                y->stress = (w + n) % 3;
                for (int k = 0; k < n; k++) {
                    int q = s->no_phones;
                    ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
                    p->widx = w;
                    p->sidx = j;
                    p->pidx = k == 1 ? pick(vow, 3) : pick(cons, 9);
                    // The vowel gets 1, the consonant before it 2 and the one after it 3.
                    p->sylpos = k == 1 ? 1 : k == 0 ? 2 : 3;
                    p->stress = y->stress;
                    // The moduli 7, 13, 11 and 5 share no factor, so no two of the 100 phones have
                    // the same set of four targets.
                    p->dur = 0.06f + 0.001f * (float)(q % 7);
                    p->f0h1 = 110.0f + (float)(q % 13);
                    p->f0h2 = 115.0f + (float)(q % 11);
                    p->lognrg = 4.0f + 0.1f * (float)(q % 5);
                    // Steps of 16 per phone keep the values distinct as long as a phone has no
                    // more than 16 slots.
                    for (int c = 0; c < ZEVA_SPURT_HTSC; c++)
                        p->htsc[c] = 16 * q + c;
                }
            }
            s->words[w].no_syls = s->no_syls - s->words[w].syl;
            s->words[w].no_phones = s->no_phones - s->words[w].phone;
        }
    }
    ~Setup()
    {
        // The spurt was created over the voice, so it goes first and the voice last.
        ZEVA_spurt_delete(s);
        ZEVA_featmgr_delete(m);
        ZEVA_voice_delete(v);
    }
    // Both benchmarks and the start-up timing assume the full utterance; a setup that fails this
    // is not timed by BM_ExtractAllRunFeatures or register_slowest.
    bool ok() const { return s->no_phones == 100 && runfeats == ZEVA_featmgr_no_feats_mgr(m); }
};

void BM_ExtractAllRunFeatures(benchmark::State &state)
{
    Setup u((int)state.range(0));
    if (!u.ok()) {
        state.SkipWithError("setup failed");
        return;
    }
    int units = ZEVA_spurt_no_units(u.s);
    for (auto _ : state) {
        // The previous pass moved the status on to the end of extraction; setting it back lets
        // each iteration start from the same stage.
        ZEVA_spurt_overide_status(u.s, ZEVA_SPURT_PROS_END);
        ZEVA_featmgr_fx_mgr(u.m, u.s);
        benchmark::DoNotOptimize(ZEVA_spurt_fx(u.s));
    }
    // Checks the state left by the last pass, so a failed extraction is reported as an error and
    // not as a speed.
    if (ZEVA_spurt_status(u.s) != ZEVA_SPURT_FEAT_END)
        state.SkipWithError("extraction failed");
    state.SetLabel(std::to_string(ZEVA_featmgr_no_feats_mgr(u.m)) + " features, " +
                   std::to_string(ZEVA_featmgr_runwidth_mgr(u.m)) + " columns, " + std::to_string(units) +
                   " units");
    state.counters["units/s"] =
        benchmark::Counter((double)units * (double)state.iterations(), benchmark::Counter::kIsRate);
}
/* 0: diphone voice, 2: half-phone voice */
BENCHMARK(BM_ExtractAllRunFeatures)->Arg(0)->Arg(2);

/* All units of the utterance through one extractor. */
void over_units(const Setup &u, const ZEVA_feat *f, int32_t *out, int units)
{
    // Each unit overwrites the same output row, so out needs room for one row of this feature
    // only. The feature's aidx selects its function in the catalog table.
    for (int k = 0; k < units; k++)
        ZEVA_FX_FUNCTIONS[f->aidx](u.s, out, k, f, nullptr);
}

void BM_SlowExtractor(benchmark::State &state, int fidx)
{
    // Each run builds its own setup. The index picked at start-up still names the same feature,
    // because features are added in catalog order every time.
    Setup u(0);
    const ZEVA_feat *f = ZEVA_feat_feat_mgr(u.m, fidx);
    int units = ZEVA_spurt_no_units(u.s);
    std::vector<int32_t> out((size_t)ZEVA_FX_WIDTH[f->aidx]);
    for (auto _ : state) {
        over_units(u, f, out.data(), units);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Inverting the rate gives elapsed time over units: 1000 iterations over 101 units divide the
    // time by 101,000.
    state.counters["ns/unit"] = benchmark::Counter((double)units * (double)state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/* Picks the ten costliest run extractors by the best of a few timed
   rounds and registers a benchmark for each, slowest first. */
int register_slowest()
{
    Setup u(0);
    // With a failed setup nothing is registered here, and the other benchmarks can still run.
    if (!u.ok())
        return 0;
    int units = ZEVA_spurt_no_units(u.s);
    int n = ZEVA_featmgr_no_feats_mgr(u.m);
    std::vector<std::pair<double, int>> cost;
    // Shared by all the extractors timed here, so its 16 columns have to cover the widest of them.
    std::vector<int32_t> out(16);
    for (int k = 0; k < n; k++) {
        const ZEVA_feat *f = ZEVA_feat_feat_mgr(u.m, k);
        double best = 1e30;
        // The minimum of five rounds is kept, since interruptions can only lengthen a round. A
        // round makes 20 passes, or 2020 calls with 101 units.
        for (int round = 0; round < 5; round++) {
            auto t0 = std::chrono::steady_clock::now();
            for (int rep = 0; rep < 20; rep++)
                over_units(u, f, out.data(), units);
            auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / (20.0 * units));
        }
        cost.emplace_back(best, k);
    }
    // Sorted by descending cost, so rank 1 in the names below is the slowest.
    std::sort(cost.begin(), cost.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (size_t r = 0; r < cost.size() && r < 10; r++) {
        int k = cost[r].second;
        // The rank is part of the name, so a feature's full name can change from run to run when
        // timings are close.
        std::string name = "BM_SlowExtractor/" + std::to_string(r + 1) + "/" + ZEVA_featmgr_featname_mgr(u.m, k);
        benchmark::RegisterBenchmark(name.c_str(), BM_SlowExtractor, k);
    }
    return 1;
}
// The initialiser runs during static initialisation, so that the benchmarks are registered before
// main starts the library. The value itself is not read.
const int registered = register_slowest();

} // namespace
