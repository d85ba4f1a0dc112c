/* Prosody modification on the unit-selection road: sig mark-up through the
   driver on the example voice reaches the prosody records of the phones it
   covers, and only those, also across pipe breaks, half-phone voices and
   utterances appended to one buffer. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "audio/pmod.h"
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "voice/voice.h"
#include "tests/front/synth_fixture.h"

using namespace synthfix;

namespace {

/* Prosody records of the phone entries from entry `from`, silences left
   out: one per phone of the utterance. */
std::vector<ZEVA_abuf_dsp> phone_dsps(const ZEVA_abuf *ab, int from = 0)
{
    std::vector<ZEVA_abuf_dsp> r;
    // Entries without a prosody record are dropped too, so an index into the result is a phone
    // number only when the size equals the phone count. The tests compare sizes before they index
    // by phone.
    for (const Entry &e : entries(ab, from))
        if (e.type == ZEVA_ABUF_TRANS_PHONE && e.name != "sil" && e.dsp)
            r.push_back(*e.dsp);
    return r;
}

/* Phones of words [w0, w1]. */
std::vector<int> covered(const ZEVA_spurt *s, int w0, int w1)
{
    // Word numbers start at 0 and both ends are included. With words in order the first and last
    // elements are the first and last phone of the range, which the pipe break test relies on
    // through front() and back().
    std::vector<int> p;
    for (int w = w0; w <= w1; w++)
        for (int k = 0; k < s->words[w].no_phones; k++)
            p.push_back(s->words[w].phone + k);
    return p;
}

bool has(const std::vector<int> &v, int x)
{
    for (int y : v)
        if (y == x)
            return true;
    return false;
}

struct Factors {
    float dur, f0h1, f0h2, nrg;
    // Exact float comparison on purpose: runs cut into different steps must end in the same
    // values, not in close ones. A factor of 0 stands for no request on that phone.
    bool operator==(const Factors &o) const
    {
        return dur == o.dur && f0h1 == o.f0h1 && f0h2 == o.f0h2 && nrg == o.nrg;
    }
};

// Reads the phone records of the spurt, not the audio buffer, so it also serves runs that pass no
// buffer.
std::vector<Factors> factors(const ZEVA_spurt *s)
{
    std::vector<Factors> r;
    for (int p = 0; p < s->no_phones; p++)
        r.push_back({s->phones[p].dsp_dur, s->phones[p].dsp_f0h1, s->phones[p].dsp_f0h2, s->phones[p].dsp_nrg});
    return r;
}

const char *const PLAIN = "<spurt>this is a small test</spurt>";

TEST(SynthPmod, RateAndDurationChangeOnlyTheCoveredPhones)
{
    Say plain(example());
    ASSERT_EQ(plain.synth(PLAIN), ZEVA_OK) << plain.error();
    const std::vector<ZEVA_abuf_dsp> base = phone_dsps(plain.ab);
    // One record per phone, which lets base be indexed by phone number below.
    ASSERT_EQ((int)base.size(), ZEVA_spurt_no_phones(plain.s));
    for (const ZEVA_abuf_dsp &d : base)
        EXPECT_EQ(d.status, ZEVA_ABUF_TRANS_STATUS_NODSP);
    const std::vector<int> in = covered(plain.s, 2, 3);  // "a small"
    // Total duration of the units chosen for the tagged words, taken from the plain run. The
    // duration row below is built from it, which works because the tagged runs must pick the same
    // units.
    float units = 0.0f;
    for (int p : in)
        units += plain.s->phones[p].usel_dur;
    ASSERT_GT(units, 0.0f);

    // A rate goes into the duration factor as it stands. A duration gives units / duration and
    // wins over a rate in the same tag: units of 0.4 s with a wanted 0.8 s give 0.5, not 1.5.
    struct { std::string xml; float want; } rows[] = {
        {"<spurt>this is <sig rate=\"1.5\">a small</sig> test</spurt>", 1.5f},
        {"<spurt>this is <sig duration=\"" + std::to_string(2.0 * units) + "\" rate=\"1.5\">a small</sig> test</spurt>",
         0.5f},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.xml);
        Say r(example());
        ASSERT_EQ(r.synth(row.xml), ZEVA_OK) << r.error();
        // The same units and samples: only the records differ.
        ASSERT_EQ(r.ab->wav_sz, plain.ab->wav_sz);
        EXPECT_EQ(memcmp(r.ab->wav, plain.ab->wav, sizeof(int16_t) * (size_t)r.ab->wav_sz), 0);
        const std::vector<ZEVA_abuf_dsp> got = phone_dsps(r.ab);
        ASSERT_EQ(got.size(), base.size());
        for (size_t p = 0; p < got.size(); p++) {
            SCOPED_TRACE("phone " + std::to_string(p));
            // Start from the record of the plain run and change only what a covered phone may
            // change. An uncovered phone must then match the plain run byte for byte.
            ZEVA_abuf_dsp want = base[p];
            if (has(in, (int)p)) {
                const ZEVA_spurt_phonerec &ph = r.s->phones[p];
                want.status = ZEVA_ABUF_TRANS_STATUS_DSPTODO;
                want.usel_dur = ph.usel_dur;
                want.usel_f0h1 = ph.usel_f0h1;
                want.usel_f0h2 = ph.usel_f0h2;
                want.usel_lognrg = ph.usel_nrg;
                // The duration went through decimal text, so the factor is checked with a
                // tolerance. It is then copied into the expected record so that the byte
                // comparison judges the remaining fields.
                EXPECT_NEAR(got[p].dsp_dur, row.want, 1e-4);
                want.dsp_dur = got[p].dsp_dur;
            }
            EXPECT_EQ(memcmp(&got[p], &want, sizeof want), 0);
        }
        for (int t = 0; t < r.s->ltc->n; t++)
            EXPECT_EQ(ZEVA_ltcmgr_get_ltc(r.s, t)->status, ZEVA_LTC_STATUS_PMOD) << t;
    }
}

TEST(SynthPmod, PipeBreaksGiveTheFactorsOfOneCall)
{
    const char *xml = "<spurt>this <sig rate=\"1.5\" amplitude=\"2\" f0=\"+20\">is a small test of the</sig> "
                      "example voice</spurt>";
    Say one(example()), piped(example());
    // The pipe window is set before synthesis and on this spurt only; the other one searches
    // without breaks.
    ZEVA_ltc_vtbctrl *c = ZEVA_ltcmgr_vtbctrl(piped.s);
    c->pipe = 1;
    c->start = 0;
    c->len = 3;
    ASSERT_EQ(one.synth(xml), ZEVA_OK) << one.error();
    ASSERT_EQ(piped.synth(xml), ZEVA_OK) << piped.error();
    int breaks = 0;
    // The last step is left out because the utterance ends there anyway. More than one break is
    // required, so the audio is made in at least three stretches.
    for (int t = 0; t + 1 < piped.s->ltc->n; t++)
        breaks += ZEVA_ltcmgr_pipe(ZEVA_ltcmgr_get_ltc(piped.s, t));
    ASSERT_GT(breaks, 1);
    // Rate and amplitude depend on no statistics: the same on both roads.
    const std::vector<Factors> a = factors(one.s), b = factors(piped.s);
    ASSERT_EQ(a.size(), b.size());
    // Words 1 to 6 run from "is" to "the", the extent of the tag.
    const std::vector<int> in = covered(one.s, 1, 6);
    for (size_t p = 0; p < a.size(); p++) {
        EXPECT_EQ(a[p].dur, has(in, (int)p) ? 1.5f : 0.0f) << p;
        EXPECT_EQ(b[p].dur, a[p].dur) << p;
        EXPECT_EQ(b[p].nrg, a[p].nrg) << p;
    }

    // With the same units the F0 factors agree too: the requests run again
    // over the piped utterance, once in steps and once in one call.
    auto rerun = [&](const std::vector<int> &steps) {
        ZEVA_spurt *s = piped.s;
        // Steps already done are refused by the request call, so each one is put back to the state
        // it has after its audio was made.
        for (int t = 0; t < s->ltc->n; t++)
            s->ltc->ts[t].status = ZEVA_LTC_STATUS_AUDIO;
        for (int p = 0; p < s->no_phones; p++) {
            ZEVA_spurt_phonerec &r = s->phones[p];
            r.usel_dur = 0.1f;
            // Made-up F0 values that repeat every three phones: 90, 100, 110 for the first half
            // and 110, 100, 90 for the second. Both runs see the same units whatever the search
            // chose.
            r.usel_f0h1 = 90.0f + (float)(p % 3) * 10.0f;
            r.usel_f0h2 = 110.0f - (float)(p % 3) * 10.0f;
            // Cleared so that factors left from an earlier run cannot make the comparison pass.
            r.dsp_dur = r.dsp_f0h1 = r.dsp_f0h2 = r.dsp_nrg = 0.0f;
        }
        EXPECT_EQ(ZEVA_pmdmgr_set_sigtags(s), 1);
        // A call handles the open steps up to and including t, so the steps must rise and end with
        // the last one. Each call must find work, hence the 1. Without a buffer only the phone
        // records are filled.
        for (int t : steps)
            EXPECT_EQ(ZEVA_pmdmgr_set_requests(s, t, nullptr), 1) << t;
        return factors(s);
    };
    const int last = piped.s->ltc->n - 1;
    const std::vector<Factors> whole = rerun({last});
    // A shift of +20 becomes a ratio to the F0 of the unit: if the first covered phone has 90, the
    // factor is 110 / 90, about 1.222.
    const float u1 = 90.0f + (float)(in[0] % 3) * 10.0f;
    EXPECT_NEAR(whole[in[0]].f0h1, (u1 + 20.0f) / u1, 1e-5);
    EXPECT_TRUE(rerun({2, 5, last}) == whole);
    EXPECT_TRUE(rerun({1, 2, 3, 4, 5, 6, 7, 8, last}) == whole);
}

/* Factors that depend on the units' statistics (duration, absolute F0,
   range, contour points) are those of the tag's units all together, however
   the steps are cut: a tag across pipe breaks waits for its last phone. */
TEST(SynthPmod, TagsAcrossCallsUseAllTheirUnits)
{
    const char *plain = "<spurt>this is a small test of the example voice</spurt>";
    // Untagged run with the same window, used to learn the unit durations and where the breaks
    // fall.
    Say probe(example());
    ZEVA_ltc_vtbctrl *pc = ZEVA_ltcmgr_vtbctrl(probe.s);
    pc->pipe = 1;
    pc->start = 0;
    pc->len = 3;
    ASSERT_EQ(probe.synth(plain), ZEVA_OK) << probe.error();
    const std::vector<int> in = covered(probe.s, 1, 6);
    float units = 0.0f;
    for (int p : in)
        units += probe.s->phones[p].usel_dur;
    ASSERT_GT(units, 0.0f);
    // A break inside the tag's phones: the piped search still gives the
    // tag's duration over all of its units.
    int inside = 0;
    for (int t = 1; t + 1 < probe.s->ltc->n; t++) {
        // The break must follow a phone of the tag that is not its last one, so that the tag still
        // has units to come when the audio before the break is made.
        const int p = ZEVA_spurt_uidx_pidx(probe.s, t);
        inside += ZEVA_ltcmgr_pipe(ZEVA_ltcmgr_get_ltc(probe.s, t)) && p >= in.front() && p < in.back();
    }
    ASSERT_GT(inside, 0);

    // Dividing the summed duration by 1.3 makes the expected factor units / (units / 1.3) = 1.3. A
    // sum over only the phones before a break would give a smaller factor.
    const std::string xml = "<spurt>this <sig duration=\"" + std::to_string(units / 1.3f) +
                            "\" f0=\"a130\" f0range=\"1.5\">is a <sig f0contour=\"0 +10 100 -10\">small test</sig> of "
                            "the</sig> example voice</spurt>";
    Say piped(example());
    ZEVA_ltc_vtbctrl *c = ZEVA_ltcmgr_vtbctrl(piped.s);
    *c = *pc;
    ASSERT_EQ(piped.synth(xml), ZEVA_OK) << piped.error();
    ASSERT_EQ(piped.ab->wav_sz, probe.ab->wav_sz);
    const std::vector<Factors> got = factors(piped.s);
    for (size_t p = 0; p < got.size(); p++)
        EXPECT_NEAR(got[p].dur, has(in, (int)p) ? 1.3f : 0.0f, 1e-4) << p;
    // The records in the buffer must carry the same factors, including those of phones whose audio
    // was made before the tag's last phone was reached.
    const std::vector<ZEVA_abuf_dsp> d = phone_dsps(piped.ab);
    ASSERT_EQ(d.size(), got.size());
    for (size_t p = 0; p < d.size(); p++)
        EXPECT_EQ(d[p].dsp_dur, got[p].dur) << p;

    // Units whose running mean and extremes move from phone to phone: one
    // call, calls at a few steps and a call at every step agree.
    auto rerun = [&](const std::vector<int> &steps) {
        ZEVA_spurt *s = piped.s;
        for (int t = 0; t < s->ltc->n; t++)
            s->ltc->ts[t].status = ZEVA_LTC_STATUS_AUDIO;
        for (int p = 0; p < s->no_phones; p++) {
            ZEVA_spurt_phonerec &r = s->phones[p];
            // The three cycles have lengths 3, 5 and 4, so the combination repeats only after 60
            // phones. Statistics taken over part of the tag would differ from those over all of
            // it.
            r.usel_dur = 0.05f + 0.01f * (float)(p % 3);
            r.usel_f0h1 = 80.0f + 7.0f * (float)(p % 5);
            r.usel_f0h2 = 120.0f - 3.0f * (float)(p % 4);
            r.dsp_dur = r.dsp_f0h1 = r.dsp_f0h2 = r.dsp_nrg = 0.0f;
        }
        EXPECT_EQ(ZEVA_pmdmgr_set_sigtags(s), 1);
        for (int t : steps)
            EXPECT_EQ(ZEVA_pmdmgr_set_requests(s, t, nullptr), 1) << t;
        for (int t = 0; t < s->ltc->n; t++)
            EXPECT_EQ(s->ltc->ts[t].status, ZEVA_LTC_STATUS_PMOD) << t;
        return factors(s);
    };
    const int last = piped.s->ltc->n - 1;
    const std::vector<Factors> whole = rerun({last});
    // Guards the comparisons below, which would also hold if no F0 factor were set at all.
    for (int p : in)
        EXPECT_NE(whole[p].f0h1, 0.0f) << p;
    // Step 0 gets no call of its own; the call for step 1 has to take it along, as the status
    // check in rerun demands.
    std::vector<int> every;
    for (int t = 1; t <= last; t++)
        every.push_back(t);
    EXPECT_TRUE(rerun({2, 5, 9, last}) == whole);
    EXPECT_TRUE(rerun(every) == whole);
}

TEST(SynthPmod, AnAppendedUtteranceWritesOnlyItsOwnPhones)
{
    Say r(example());
    ASSERT_EQ(r.synth(PLAIN), ZEVA_OK) << r.error();
    // The entries of the second utterance start at this index.
    const int first_entries = r.ab->trans_sz;
    const std::vector<ZEVA_abuf_dsp> before = phone_dsps(r.ab);
    ASSERT_EQ(ZEVA_spurt_synth("<spurt><sig rate=\"2\">a small</sig> test</spurt>", r.s, r.lx, r.lts, r.ab), ZEVA_OK)
        << r.error();
    // The first list holds the phones of both utterances, so only its leading part, as long as the
    // earlier list, is compared.
    const std::vector<ZEVA_abuf_dsp> first = phone_dsps(r.ab), second = phone_dsps(r.ab, first_entries);
    for (size_t p = 0; p < before.size(); p++)
        EXPECT_EQ(memcmp(&first[p], &before[p], sizeof before[p]), 0) << p;
    // The spurt now describes the second utterance alone, so "a small" is words 0 and 1 and phone
    // numbers start again at 0.
    const std::vector<int> in = covered(r.s, 0, 1);
    ASSERT_EQ((int)second.size(), ZEVA_spurt_no_phones(r.s));
    for (size_t p = 0; p < second.size(); p++)
        EXPECT_EQ(second[p].dsp_dur, has(in, (int)p) ? 2.0f : 0.0f) << p;
}

TEST(SynthPmod, HalfPhoneVoice)
{
    ExampleVoiceOptions o;
    o.subunits = 2;
    std::string err;
    ZEVA_voice *v = example_voice_new(o, &err, nullptr);
    ASSERT_NE(v, nullptr) << err;
    {
        // The inner block ends the life of the spurt and buffer before the voice they use is
        // deleted.
        Say r(v);
        ASSERT_EQ(r.synth("<spurt>a <sig amplitude=\"0.5\">small</sig> test</spurt>"), ZEVA_OK) << r.error();
        // Two steps per phone and two more: 8 phones give 18 steps. The records stay one per
        // phone, as checked below.
        ASSERT_EQ(r.s->ltc->n, 2 * ZEVA_spurt_no_phones(r.s) + 2);
        for (int t = 0; t < r.s->ltc->n; t++)
            EXPECT_EQ(ZEVA_ltcmgr_get_ltc(r.s, t)->status, ZEVA_LTC_STATUS_PMOD) << t;
        const std::vector<ZEVA_abuf_dsp> d = phone_dsps(r.ab);
        ASSERT_EQ((int)d.size(), ZEVA_spurt_no_phones(r.s));
        const std::vector<int> in = covered(r.s, 1, 1);
        for (size_t p = 0; p < d.size(); p++) {
            EXPECT_EQ(d[p].dsp_lognrg, has(in, (int)p) ? 0.5f : 0.0f) << p;
            EXPECT_EQ(d[p].status, has(in, (int)p) ? ZEVA_ABUF_TRANS_STATUS_DSPTODO : ZEVA_ABUF_TRANS_STATUS_NODSP);
        }
    }
    ZEVA_voice_delete(v);
}

TEST(SynthPmod, RequestRefusals)
{
    Say r(example());
    ASSERT_EQ(r.synth(PLAIN), ZEVA_OK) << r.error();
    const int n = r.s->ltc->n;
    // Every step is done: nothing more to do, nothing logged.
    EXPECT_EQ(ZEVA_pmdmgr_set_requests(r.s, n - 1, r.ab), 0);
    // Opens step 2 alone. A call for step 0 does not reach it and returns 0 without an error,
    // while the call for step 2 does the work.
    r.s->ltc->ts[2].status = ZEVA_LTC_STATUS_AUDIO;
    EXPECT_EQ(ZEVA_pmdmgr_set_requests(r.s, 0, r.ab), 0);
    EXPECT_EQ(r.error(), "");
    // A step after the last done one: its phones only.
    EXPECT_EQ(ZEVA_pmdmgr_set_requests(r.s, 2, r.ab), 1);
    EXPECT_EQ(r.s->ltc->ts[2].status, ZEVA_LTC_STATUS_PMOD);
    // The values just outside the valid range 0 to n - 1. The error text is cleared each time
    // because it is compared as a whole.
    for (int t : {-1, n}) {
        ZEVA_buf_clear(ZEVA_spurt_error(r.s));
        EXPECT_EQ(ZEVA_pmdmgr_set_requests(r.s, t, r.ab), 0);
        EXPECT_EQ(r.error(), "PMOD: lattice error, invalid timestep\n");
    }
    ZEVA_buf_clear(ZEVA_spurt_error(r.s));
    // Comes after the other spurt checks because it leaves the spurt in a state that requests
    // refuse. Step 1 is a valid step, so the status alone causes the error.
    ZEVA_spurt_overide_status(r.s, ZEVA_SPURT_FEAT_END);
    EXPECT_EQ(ZEVA_pmdmgr_set_requests(r.s, 1, r.ab), 0);
    EXPECT_EQ(r.error(), "PMOD: spurt status error, expects ZEVA_SPURT_LTC_START or ZEVA_SPURT_LTC_END\n");
    EXPECT_EQ(ZEVA_spurt_error_type(r.s), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_pmdmgr_set_requests(nullptr, 1, r.ab), 0);
}

}  // namespace
