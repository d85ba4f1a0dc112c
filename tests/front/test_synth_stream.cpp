/* Streaming with pipe breaks on the example voice: audio becomes final at
   the breaks, samples once final never change, and the whole buffer is the
   one a search without breaks gives, except where a break falls between
   two units that continue each other in a recording (a break re-fetches,
   so that pair is cross-faded). The example voice's paths converge at
   nearly every time step, which is what used to hold every break off. */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/join.h"
#include "audio/pmod.h"
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "unitsel/prune.h"
#include "unitsel/rules.h"
#include "tests/front/synth_fixture.h"

using namespace synthfix;

namespace {

struct Step {
    int t;
    bool brk;        /* t carried a break after its nominee step */
    int status;      /* of t after the audio call */
    int32_t done;    /* wav_done after the audio call */
    std::vector<int16_t> final_samples;
};

/* ZEVA_spurt_synth's steps, looking at the buffer after each audio call. */
std::vector<Step> stream(Say &r, const std::string &xml)
{
    ZEVA_spurt *s = r.s;
    ZEVA_spurt_synth_front(xml.c_str(), s, r.lx, r.lts);
    ZEVA_pmdmgr_set_sigtags(s);
    ZEVA_ltcmgr_reset(s);
    ZEVA_ltcmgr_set_tkid(s);
    const int T = ZEVA_spurt_no_units(s);
    ZEVA_ltcmgr_rules(s, 0);
    ZEVA_prnmgr_symprn(s, 0);
    ZEVA_ltcmgr_calc_tgt(s, 0);
    std::vector<Step> steps;
    for (int k = 1; k < T; k++) {
        ZEVA_ltcmgr_rules(s, k);
        ZEVA_prnmgr_symprn(s, k);
        ZEVA_ltcmgr_calc_tgt(s, k);
        ZEVA_ltcmgr_calc_join(s, k);
        ZEVA_ltcmgr_set_nominees(s, k);
        const bool brk = ZEVA_ltcmgr_pipe(ZEVA_ltcmgr_get_ltc(s, k));
        ZEVA_audmgr_fill_abuf(s, k, r.ab);
        ZEVA_pmdmgr_set_requests(s, k, r.ab);
        const ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, k);
        steps.push_back({k, brk, l->status, r.ab->wav_done,
                         std::vector<int16_t>(r.ab->wav, r.ab->wav + r.ab->wav_done)});
    }
    return steps;
}

std::vector<int> tokens(const ZEVA_spurt *s)
{
    std::vector<int> r;
    for (int t = 0; t < s->ltc->n; t++)
        r.push_back(s->ltc->ts[t].nominee.vec ? s->ltc->ts[t].nominee.tkid : -1);
    return r;
}

} // namespace

TEST(SynthStream, PipeBreaksGiveFinalAudioBeforeTheLastStep)
{
    struct Case {
        const char *text;
        int start, len;
    };
    const Case cases[] = {
        {"this is a small test of the example voice", 0, 3},
        {"this is a small test of the example voice", 1, 4},
        {"this is a small test of the example voice", 2, 8}, /* windows that start past the next step */
        {"hello world", 0, 3},
        {"hello world", 2, 8},
        {"the quick brown fox jumps over the lazy dog again and again", 0, 6},
        {"the quick brown fox jumps over the lazy dog again and again", 3, 5},
    };
    int splits_seen = 0, whole_seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " window " + std::to_string(c.start) + "/" + std::to_string(c.len));
        const std::string xml = std::string("<spurt>") + c.text + "</spurt>";
        Say plain(example()), piped(example()), driver(example());
        ASSERT_EQ(plain.synth(xml), ZEVA_OK) << plain.error();
        for (Say *r : {&piped, &driver}) {
            ZEVA_ltc_vtbctrl *ctl = ZEVA_ltcmgr_vtbctrl(r->s);
            ctl->pipe = 1;
            ctl->start = c.start;
            ctl->len = c.len;
        }
        const std::vector<Step> steps = stream(piped, xml);
        ASSERT_EQ(ZEVA_spurt_error_type(piped.s), ZEVA_OK) << piped.error();
        ASSERT_EQ(driver.synth(xml), ZEVA_OK) << driver.error();
        const ZEVA_abuf *ab = piped.ab;
        ASSERT_FALSE(steps.empty());

        // Every break is taken: rendered at its own call, with audio final
        // up to near its end, and breaks come at least once per window.
        int breaks = 0, prev_break = 0;
        const int T = piped.s->ltc->n;
        for (const Step &st : steps) {
            if (!st.brk || st.t == T - 1)
                continue;
            breaks++;
            EXPECT_EQ(st.status, ZEVA_LTC_STATUS_PMOD) << st.t;
            EXPECT_GT(st.done, 0) << st.t;
            if (prev_break + 1 < T - c.len) {
                EXPECT_LE(st.t - prev_break, c.len) << st.t;
            }
            prev_break = st.t;
        }
        EXPECT_GT(breaks, 0);
        EXPECT_GT(steps[steps.size() - 2].done, 0);

        // Final samples stay final: nothing reported done is rewritten.
        ASSERT_EQ(ab->wav_done, ab->wav_sz);
        for (const Step &st : steps) {
            ASSERT_LE((size_t)st.done, (size_t)ab->wav_sz) << st.t;
            EXPECT_TRUE(std::equal(st.final_samples.begin(), st.final_samples.end(), ab->wav))
                << "samples final after step " << st.t << " changed later";
        }

        // The driver gives the same as the steps taken one by one.
        ASSERT_EQ(driver.ab->wav_sz, ab->wav_sz);
        EXPECT_EQ(memcmp(driver.ab->wav, ab->wav, sizeof(int16_t) * (size_t)ab->wav_sz), 0);

        // The same tokens as without breaks; the same samples up to the
        // first break between two units that continue each other, and all
        // of them (with the transcription) when there is none.
        ASSERT_EQ(tokens(piped.s), tokens(plain.s));
        int32_t same_upto = -1;
        for (const Step &st : steps) {
            const ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(piped.s, st.t);
            if (st.brk && st.t + 1 < T &&
                ZEVA_ltcmgr_natural(piped.s, l->nominee.vec, ZEVA_ltcmgr_get_ltc(piped.s, st.t + 1)->nominee.vec)) {
                same_upto = st.done;
                break;
            }
        }
        if (same_upto < 0) {
            whole_seen++;
            ASSERT_EQ(ab->wav_sz, plain.ab->wav_sz);
            EXPECT_EQ(memcmp(ab->wav, plain.ab->wav, sizeof(int16_t) * (size_t)ab->wav_sz), 0);
            const std::vector<Entry> a = entries(ab), b = entries(plain.ab);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); i++) {
                EXPECT_EQ(a[i].name, b[i].name) << i;
                EXPECT_EQ(a[i].start, b[i].start) << i;
                EXPECT_EQ(a[i].end, b[i].end) << i;
            }
            for (int p = 0; p < piped.s->no_phones; p++)
                EXPECT_EQ(piped.s->phones[p].usel_dur, plain.s->phones[p].usel_dur) << p;
        } else {
            splits_seen++;
            ASSERT_LE(same_upto, plain.ab->wav_sz);
            EXPECT_TRUE(std::equal(ab->wav, ab->wav + same_upto, plain.ab->wav));
        }
    }
    // The table holds both kinds.
    EXPECT_GT(whole_seen, 0);
    EXPECT_GT(splits_seen, 0);
}
