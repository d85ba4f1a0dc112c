/*
 * Checks the timing, pitch and energy that the prosody model gives to each phone, and how targets
 * from markup override it. Words go through markup, pronunciation and syllables first, because
 * ZEVA_pros_raw refuses a spurt in another state. It then fills in durations and start times, two
 * pitch values per phone and a log energy. Tests change the voice's model through the raw float
 * array, and such a change affects later spurts on the same voice, so the order of steps within a
 * test matters. The last tests cover merging values from outside and editing a curve point.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "front/front_fixture.h"
#include "front/pron.h"
#include "front/prosody.h"
#include "front/syl.h"
#include "front/xml.h"

using namespace front_fixture;

namespace {

// An empty usel list means the word gets no tag, and so no targets.
struct Word {
    const char *text, *pron;
    std::vector<std::pair<std::string, std::string>> usel;
};

/* Parsed, pronounced and syllabified. */
ZEVA_spurt *ready(ZEVA_voice *v, std::vector<Word> ws, int pst_break = -1)
{
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    Builder b{s};
    for (const Word &w : ws) {
        // The tag is created before its word but referenced after it, since a reference applies to
        // the word added last. The value -1 stands for no tag.
        int t = w.usel.empty() ? -1 : b.tag("usel", w.usel);
        b.word(w.text);
        if (t >= 0)
            b.ref(t, ZEVA_XML_START_END);
    }
    s->pst_break = pst_break;
    for (size_t i = 0; i < ws.size(); i++)
        ZEVA_set_pronunciation(s, (int)i, ws[i].pron, -1, 0);
    EXPECT_EQ(ZEVA_syl_max_onset(s), 1);
    return s;
}

const char *TENTH4 = "0.1 0.1 0.1 0.1", *TENTH6 = "0.1 0.1 0.1 0.1 0.1 0.1";

/* Ten phones of 0.1 s, last nucleus a ending at 1.0 s. */
ZEVA_spurt *ten(ZEVA_voice *v, int pst_break = -1, const char *f0 = NULL)
{
    // Six phones after the four of "one", so this word's f0 targets start at phone 4.
    Word w1{"two", "w er l d e a", {{"dur_tgt", TENTH6}}};
    if (f0)
        w1.usel.push_back({"f0_tgt", f0});
    return ready(v, {{"one", "h e l ou", {{"dur_tgt", TENTH4}}}, w1}, pst_break);
}

// Each half of a phone is sampled at its middle: a 0.1 s phone starting at 0 is read at 0.025 and
// 0.075 s.
float t_of(const ZEVA_spurt *s, int i, int half) { return s->phones[i].start + (half ? 0.75f : 0.25f) * s->phones[i].dur; }

// Each curve takes 22 floats from index 46, as up to 11 x, y pairs, so curve 1 starts at 68. One
// count serves all curves. It is an integer kept in a float slot, hence memcpy: an assignment
// would convert the value. More than 11 points would run into the next curve.
void set_points(ZEVA_voice *v, int k, std::vector<std::pair<float, float>> pts)
{
    float *rp = ZEVA_get_raw_pros(v);
    int32_t n = (int32_t)pts.size();
    memcpy(&rp[ZEVA_PROS_CURVE_N], &n, 4);
    for (size_t j = 0; j < pts.size(); j++) {
        rp[46 + 22 * k + 2 * j] = pts[j].first;
        rp[47 + 22 * k + 2 * j] = pts[j].second;
    }
}

struct V {
    ZEVA_voice *v;
    // The voice is finished before a test can use it, and the destructor deletes it, so delete
    // spurts before leaving the scope.
    explicit V(bool stats = false, int unittype = 0) : v(voice({"l", "w"}, stats, unittype)) { ZEVA_voice_buildfinished(v); }
    ~V() { ZEVA_voice_delete(v); }
};

} // namespace

TEST(ZevaProsody, DeclinationLine)
{
    V voice;
    float *rp = ZEVA_get_raw_pros(voice.v);
    // With both entries at 0 the test expects a bare line, without the rise and fall that the
    // accent test adds.
    rp[30] = rp[31] = 0.0f;
    ZEVA_spurt *s = ten(voice.v);
    ZEVA_pros_raw(s);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PROS_END);
    EXPECT_NEAR(s->phones[9].end, 1.0f, 1e-6);
    // The line drops from 150 to 100 Hz over 1.0 s, and the first sample lies at 0.025 s: 150 - 50
    // x 0.025 = 148.75.
    EXPECT_NEAR(s->phones[0].f0h1, 148.75f, 1e-4);
    for (int i = 0; i < 10; i++) {
        EXPECT_NEAR(s->phones[i].f0h1, 150.0f - 50.0f * t_of(s, i, 0), 1e-3);
        EXPECT_NEAR(s->phones[i].f0h2, 150.0f - 50.0f * t_of(s, i, 1), 1e-3);
        EXPECT_GE(s->phones[i].f0h2, 100.0f);
    }
    ZEVA_spurt_delete(s);

    /* post break type 4 ends at model value 27 */
    s = ten(voice.v, 4);
    ZEVA_pros_raw(s);
    // The end is now 80 Hz, so the drop is 70 Hz over the same second, giving 148.25.
    EXPECT_NEAR(s->phones[0].f0h1, 150.0f - 70.0f * 0.025f, 1e-3);
    ZEVA_spurt_delete(s);

    /* a model with no usable ends falls back to 150 and 100 Hz */
    rp[26] = 0.0f;
    s = ten(voice.v);
    ZEVA_pros_raw(s);
    EXPECT_NEAR(s->phones[0].f0h1, 148.75f, 1e-3);
    ZEVA_spurt_delete(s);
}

TEST(ZevaProsody, AccentRisesToTheNucleusAndFalls)
{
    V voice;
    const float S = 150, A = 20, F = 30;
    for (int brk : {-1, 4}) {
        ZEVA_spurt *s = ready(voice.v, {{"he", "h e1", {{"dur_tgt", "0.1 0.1"}}}}, brk);
        ZEVA_pros_raw(s);
        // The contour ends at 0.2 s, so the slope is 250 Hz per second, or 350 with the lower end.
        float E = brk == 4 ? 80.0f : 100.0f, rate = (S - E) / 0.2f;
        float base[4] = {S - rate * 0.025f, S - rate * 0.075f, S - rate * 0.125f, S - rate * 0.175f};
        // The accent climbs from 0 to A across h, peaks where the nucleus begins, then falls by F
        // across the nucleus: 5, 15, 12.5 and -2.5 Hz. Added to the line without a break, this
        // gives 148.75, 146.25, 131.25 and 103.75.
        float acc[4] = {A * 0.25f, A * 0.75f, A - F * 0.25f, A - F * 0.75f};
        if (brk == 4) /* the final syllable before a type 4 break has none */
            acc[0] = acc[1] = acc[2] = acc[3] = 0.0f;
        EXPECT_NEAR(s->phones[0].f0h1, base[0] + acc[0], 1e-3) << brk;
        EXPECT_NEAR(s->phones[0].f0h2, base[1] + acc[1], 1e-3) << brk;
        EXPECT_NEAR(s->phones[1].f0h1, base[2] + acc[2], 1e-3) << brk;
        // The fall can take the accent below zero, so the sum is held at or above the end value.
        EXPECT_NEAR(s->phones[1].f0h2, std::max(E, base[3] + acc[3]), 1e-3) << brk;
        ZEVA_spurt_delete(s);
    }
}

TEST(ZevaProsody, DurationsFromMarkupAndModel)
{
    V voice;
    // Targets are matched to phones by position. The x leaves e to the model, and the third value
    // has no phone in this word; it does not carry over to the next.
    ZEVA_spurt *s = ready(voice.v, {{"he", "h e", {{"dur_tgt", "0.12 x 0.5"}}}, {"lo", "l ou", {}}});
    s->pre_pau = 0.3f;
    ZEVA_pros_raw(s);
    /* h given; e open: its average; l ou the last syllable, factor 1.5 */
    EXPECT_NEAR(s->phones[0].dur, 0.12f, 1e-6);
    auto avg = [&](const char *n) { return ZEVA_voice_get_phone_avg_dur(voice.v, n, (int)strlen(n)); };
    EXPECT_NEAR(avg("l"), 0.0599f, 1e-6) << "stored in 1/10000 s, truncated";
    EXPECT_NEAR(s->phones[1].dur, avg("e"), 1e-6);
    EXPECT_NEAR(s->phones[2].dur, avg("l") * 1.5f, 1e-6);
    EXPECT_NEAR(s->phones[3].dur, avg("ou") * 1.5f, 1e-6);
    // The pause before the spurt shifts the first start to 0.3, and later starts follow from the
    // durations: 0.3 + 0.12 = 0.42.
    EXPECT_NEAR(s->phones[0].start, 0.3f, 1e-6);
    EXPECT_NEAR(s->phones[1].start, 0.42f, 1e-6);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(s->phones[i].end, s->phones[i].start + s->phones[i].dur, 1e-6);
    ZEVA_spurt_delete(s);

    /* decimals past the third are dropped; phone id 0 takes value 32 */
    s = ready(voice.v, {{"x", "h zz e", {{"dur_tgt", "0.0809"}}}});
    ZEVA_pros_raw(s);
    EXPECT_NEAR(s->phones[0].dur, 0.08f, 1e-6);
    // The unknown name zz has id 0 and so no average of its own. It is in the last syllable, so
    // the factor 1.5 applies: 0.07 x 1.5 = 0.105.
    EXPECT_NEAR(s->phones[1].dur, 0.07f * 1.5f, 1e-6);
    ZEVA_spurt_delete(s);
}

TEST(ZevaProsody, MarkupF0AndEnergy)
{
    V voice;
    // Two values belong to each phone, one per half. The dash leaves the first half of phone 5 to
    // the model while its second half takes 140.
    ZEVA_spurt *s = ten(voice.v, -1, "120 130 - 140");
    ZEVA_spurt_phonerec *p = s->phones;
    ZEVA_pros_raw(s);
    EXPECT_EQ(p[4].f0h1, 120.0f);
    EXPECT_EQ(p[4].f0h2, 130.0f);
    EXPECT_EQ(p[5].f0h2, 140.0f);
    EXPECT_NE(p[5].f0h1, 0.0f);
    ZEVA_spurt_delete(s);

    s = ready(voice.v, {{"he", "h e", {{"nrg_tgt", "1000 -2"}}}});
    ZEVA_pros_raw(s);
    // The target is linear and is stored as its natural logarithm, ln 1000 = 6.9078. A negative
    // target has no logarithm and counts as open.
    EXPECT_NEAR(s->phones[0].lognrg, 6.9078f, 1e-4);
    EXPECT_EQ(s->phones[1].lognrg, 0.0f) << "no statistics";
    ZEVA_spurt_delete(s);
}

TEST(ZevaProsody, CurveRunsThroughMarkupValues)
{
    V voice;
    set_points(voice.v, 0, {{0.0f, 200.0f}, {1.0f, 100.0f}});
    ZEVA_spurt *s = ten(voice.v);
    ZEVA_pros_raw(s);
    // The contour ends at 1.0 s here, so a curve's x equals the time in seconds.
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(s->phones[i].f0h1, 200.0f - 100.0f * t_of(s, i, 0), 1e-3) << i;
    ZEVA_spurt_delete(s);

    s = ten(voice.v, -1, "120 130");
    ZEVA_pros_raw(s);
    const ZEVA_spurt_phonerec *p = s->phones;
    float t4 = t_of(s, 4, 0), t4b = t_of(s, 4, 1), t5 = t_of(s, 5, 0);
    // Markup values become points of the curve, and open halves are interpolated between them and
    // the curve's ends. Phone 4 is sampled at 0.425 s, so the first value is 200 - 80 x 0.025 /
    // 0.425, about 195.3.
    EXPECT_NEAR(p[0].f0h1, 200.0f + (120.0f - 200.0f) * (0.025f / t4), 1e-3);
    EXPECT_NEAR(p[3].f0h2, 200.0f + (120.0f - 200.0f) * (t_of(s, 3, 1) / t4), 1e-3);
    EXPECT_EQ(p[4].f0h1, 120.0f);
    EXPECT_EQ(p[4].f0h2, 130.0f);
    // From the second target, 130 at 0.475 s, down to 100 at 1.0 s: at 0.525 s about 127.1.
    EXPECT_NEAR(p[5].f0h1, 130.0f + (100.0f - 130.0f) * (t5 - t4b) / (1.0f - t4b), 1e-3);
    ZEVA_spurt_delete(s);

    /* interior points, and S and E from the model when the curve leaves
       the ends open */
    set_points(voice.v, 0, {{0.2f, 180.0f}, {0.6f, 120.0f}});
    s = ten(voice.v);
    ZEVA_pros_raw(s);
    // Three segments are checked: from the model's 150 up to 180 (153.75), between the two points
    // (131.25), and from 120 down to the model's 100 (108.75).
    EXPECT_NEAR(s->phones[0].f0h1, 150.0f + 30.0f * 0.025f / 0.2f, 1e-3);
    EXPECT_NEAR(s->phones[5].f0h1, 180.0f - 60.0f * (0.525f - 0.2f) / 0.4f, 1e-3);
    EXPECT_NEAR(s->phones[8].f0h1, 120.0f - 20.0f * (0.825f - 0.6f) / 0.4f, 1e-3);
    ZEVA_spurt_delete(s);
}

/* The nucleus that ends the contour is the last one that is not a schwa;
   the first syllable ends it whatever it holds. */
TEST(ZevaProsody, EndOfContourSkipsSchwas)
{
    V voice;
    float *rp = ZEVA_get_raw_pros(voice.v);
    rp[30] = rp[31] = 0.0f;
    ZEVA_spurt *s = ready(voice.v, {{"x", "h @ l @ w @", {{"dur_tgt", "0.1 0.1 0.1 0.1 0.1 0.1"}}}});
    ZEVA_pros_raw(s);
    /* Te = 0.2: the first half of phone 0 is 150 - 0.025 x 250 */
    EXPECT_NEAR(s->phones[0].f0h1, 150.0f - 0.025f * 250.0f, 1e-3);
    ZEVA_spurt_delete(s);
    /* ax is a schwa for the curve only */
    s = ready(voice.v, {{"x", "h e l ax", {{"dur_tgt", "0.1 0.1 0.1 0.1"}}}});
    ZEVA_pros_raw(s);
    // For the line, ax counts as a full vowel, so the contour runs to 0.4 s and the value is
    // 146.875.
    EXPECT_NEAR(s->phones[0].f0h1, 150.0f - 0.025f * 50.0f / 0.4f, 1e-3);
    ZEVA_spurt_delete(s);
    set_points(voice.v, 0, {{0.0f, 200.0f}, {1.0f, 100.0f}});
    s = ready(voice.v, {{"x", "h e l ax", {{"dur_tgt", "0.1 0.1 0.1 0.1"}}}});
    ZEVA_pros_raw(s);
    // With a curve set, ax is skipped and e ends the contour at 0.2 s. The sample is at x = 0.125,
    // giving 187.5.
    EXPECT_NEAR(s->phones[0].f0h1, 200.0f - 100.0f * 0.025f / 0.2f, 1e-3);
    EXPECT_EQ(s->phones[3].f0h2, 100.0f) << "after the end: E";
    ZEVA_spurt_delete(s);
}

TEST(ZevaProsody, DegenerateModelsStayFinite)
{
    V voice;
    float *rp = ZEVA_get_raw_pros(voice.v);
    rp[33] = rp[34] = 0.0f; /* every duration 0: a declination over no time */
    ZEVA_spurt *s = ready(voice.v, {{"x", "h e1 l ou", {}}});
    ZEVA_pros_raw(s);
    for (int i = 0; i < 4; i++) {
        // Total time and nucleus length are both 0 here, so dividing by either unguarded would
        // give an infinity or NaN.
        EXPECT_TRUE(std::isfinite(s->phones[i].f0h1) && std::isfinite(s->phones[i].f0h2)) << i;
        EXPECT_EQ(s->phones[i].dur, 0.0f);
    }
    ZEVA_spurt_delete(s);

    /* a curve count beyond 11 is taken as 11; a negative one as the line */
    for (int32_t n : {1000, -5}) {
        // The count is written directly because set_points would also write that many points.
        memcpy(&rp[ZEVA_PROS_CURVE_N], &n, 4);
        s = ready(voice.v, {{"x", "h e l ou", {}}});
        ZEVA_pros_raw(s);
        for (int i = 0; i < 4; i++)
            EXPECT_TRUE(std::isfinite(s->phones[i].f0h1)) << n;
        ZEVA_spurt_delete(s);
    }

    /* no phones: nothing to model */
    s = ZEVA_spurt_new(voice.v);
    // The status is set by hand, so that the empty spurt passes the entry check without going
    // through the earlier stages.
    s->status = ZEVA_SPURT_SYL_END;
    ZEVA_pros_raw(s);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PROS_END);
    ZEVA_spurt_delete(s);
}

TEST(ZevaProsody, EnergyFromStatistics)
{
    V voice(true);
    ZEVA_voice *v = voice.v;
    int h = pid(v, "h"), e = pid(v, "e");
    // A phone's energy is the mean of two medians: the one for its join with the phone before and
    // the one for its join with the phone after, with id 0 where there is no neighbour. So h gets
    // (4 + 6) / 2 = 5 and e gets (1 + 2) / 2 = 1.5.
    ZEVA_voice_type_stats_nrgp2(v, 0, h)->p50 = 4.0f;
    ZEVA_voice_type_stats_nrgp1(v, h, e)->p50 = 6.0f;
    ZEVA_voice_type_stats_nrgp2(v, h, e)->p50 = 1.0f;
    ZEVA_voice_type_stats_nrgp1(v, e, 0)->p50 = 2.0f;
    // Neither target is usable, as 0 has no logarithm, so both phones fall back to the statistics.
    ZEVA_spurt *s = ready(v, {{"he", "h e", {{"nrg_tgt", "0 -"}}}});
    ZEVA_pros_raw(s);
    EXPECT_EQ(s->phones[0].lognrg, 5.0f);
    EXPECT_EQ(s->phones[1].lognrg, 1.5f);
    ZEVA_spurt_delete(s);

    /* with sub-units a phone id is no sub-unit: the energy stays open */
    V sub(true, 2);
    s = ready(sub.v, {{"he", "h e", {}}});
    ZEVA_pros_raw(s);
    EXPECT_EQ(s->phones[0].lognrg, 0.0f);
    EXPECT_EQ(s->phones[1].lognrg, 0.0f);
    ZEVA_spurt_delete(s);
}

TEST(ZevaProsody, PreconditionsAndMerges)
{
    V voice;
    ZEVA_spurt *s = ready(voice.v, {{"he", "h e", {}}});
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_PRON_END);
    ZEVA_pros_raw(s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "PROS: spurt status error, expects ZEVA_SPURT_SYL_END\n");
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PRON_END);
    // Merge arrays hold one extra entry at each end, so two phones need length 4 and other lengths
    // are refused. The 9s are padding and must not reach a phone: phone 0 takes entry 1.
    float d[4] = {9, 0.2f, 0.3f, 9}, f1[4] = {9, 110, 120, 9}, f2[4] = {9, 115, 125, 9};
    EXPECT_EQ(ZEVA_merge_prosody_dur(s, d, 3), 0);
    EXPECT_EQ(ZEVA_merge_prosody_dur(s, d, 4), 1);
    EXPECT_EQ(ZEVA_merge_prosody_f0(s, f1, f2, 5), 0);
    EXPECT_EQ(ZEVA_merge_prosody_f0(s, f1, f2, 4), 1);
    EXPECT_EQ(s->phones[1].dur, 0.3f);
    EXPECT_EQ(s->phones[0].f0h1, 110.0f);
    EXPECT_EQ(s->phones[1].f0h2, 125.0f);
    ZEVA_spurt_delete(s);

    s = ZEVA_spurt_new(NULL);
    // The status is made valid so that the missing voice is what causes the refusal.
    s->status = ZEVA_SPURT_SYL_END;
    ZEVA_pros_raw(s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "PROS: Cannot add prosody model without valid voice\n");
    ZEVA_spurt_delete(s);
}

TEST(ZevaProsody, ModifyCurvePoint)
{
    float model[136] = {};
    // The count is still 0, so there is no point to change and the result is 0.
    EXPECT_EQ(ZEVA_modify_prosody_f0curve(model, 1, 0.5f, 180.0f), 0);
    int32_t n = 5;
    memcpy(&model[45], &n, 4);
    // The result is 22 + 11 x curve + point. An x of 0.5 picks the middle of five points, number
    // 2, so curve 1 gives 35.
    EXPECT_EQ(ZEVA_modify_prosody_f0curve(model, 1, 0.5f, 180.0f), 22 + 11 + 2);
    EXPECT_EQ(model[46 + 22 + 4], 0.5f);
    EXPECT_EQ(model[47 + 22 + 4], 180.0f);
    EXPECT_EQ(ZEVA_modify_prosody_f0curve(model, 4, 0.5f, 180.0f), 5);
    // An x beyond the range picks the last point, 4.
    EXPECT_EQ(ZEVA_modify_prosody_f0curve(model, 0, 7.0f, 90.0f), 22 + 4);
    EXPECT_EQ(model[46 + 8], 7.0f) << "x is stored unclamped";
    n = 99; /* beyond 11 points: the last point of the curve, never past it */
    memcpy(&model[45], &n, 4);
    // The point is held to 10, the eleventh, so the write stays inside curve 3.
    EXPECT_EQ(ZEVA_modify_prosody_f0curve(model, 3, 1.0f, 90.0f), 22 + 33 + 10);
}
