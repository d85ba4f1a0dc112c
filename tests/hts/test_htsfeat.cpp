/*
 * Checks the label lines written for an utterance, and the map of fields they are built from. Most
 * tests install a map on a shared voice, run a short utterance through the front end and compare
 * the lines of the synthesis, mono or full mode. The last one hands such lines to the parametric
 * voice and compares the model's durations with those of the example phones. The voices outlive
 * the tests, so a map stays until it is replaced or deleted, and each test installs its own before
 * it expects any label text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "road_fixture.h"

using namespace roadfix;

namespace {

// The newline that ends the text yields no empty last element, so the size is the number of label
// lines.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Gives 1 when the field was appended to the voice's map and 0 when it was refused.
int Field(ZEVA_voice *v, const char *name, const char *prefix)
{
    return ZEVA_htsmgr_set_feat(v, name, (int)strlen(name), prefix, (int)strlen(prefix), 0, 9);
}

// Replaces the voice's map by five fields that make lines like "xx^xx-a+b=xx", with the line's own
// phone in the middle. A failed ASSERT here ends only this helper, and the calling test goes on.
void PhoneWindow(ZEVA_voice *v, int extra = 0)
{
    ASSERT_TRUE(ZEVA_htsmgr_add_htsmgr(v, 5 + extra));
    const char *names[] = {"p0", "p1", "p2", "p3", "p4"}, *pre[] = {"", "^", "-", "+", "="};
    for (int k = 0; k < 5; k++)
        ASSERT_EQ(Field(v, names[k], pre[k]), 1);
}

// Two phones between two pauses, so every mode writes four lines: silence, a, b, silence.
const char *const kAB = "<spurt><break time=\"0.2\"/><lex phonemes=\"a b\">ab</lex><break time=\"0.3\"/></spurt>";

TEST(HtsLabels, SynthLinesOfThePhoneWindow)
{
    ZEVA_voice *v = Voice();
    PhoneWindow(v);
    Utt u(v);
    u.Front(kAB);
    EXPECT_EQ(u.Labels(ZEVA_HTS_MODE_SYNTH), "xx^xx-xx+a=b\n"
                                             "xx^xx-a+b=xx\n"
                                             "xx^a-b+xx=xx\n"
                                             "a^b-xx+xx=xx\n");
}

TEST(HtsLabels, MonoAndFullLinesCarryTheTimes)
{
    ZEVA_voice *v = Voice();
    PhoneWindow(v);
    Utt u(v);
    u.Front(kAB);
    ASSERT_FLOAT_EQ(ZEVA_spurt_pre_pau(u.s), 0.2f);
    ASSERT_FLOAT_EQ(ZEVA_spurt_pst_pau(u.s), 0.3f);
    // Fixed durations make the times exact. They count in units of 100 ns: the pause of 0.2 s ends
    // at 2000000, a adds 1000000, b 1500000 and the last pause 3000000, which gives 7500000.
    ZEVA_spurt_phone_set_dur(u.s, 0, 0.1f);
    ZEVA_spurt_phone_set_dur(u.s, 1, 0.15f);
    EXPECT_EQ(u.Labels(ZEVA_HTS_MODE_MONO), "0 2000000 sil\n"
                                            "2000000 3000000 a\n"
                                            "3000000 4500000 b\n"
                                            "4500000 7500000 sil\n");
    std::vector<std::string> full = Lines(u.Labels(ZEVA_HTS_MODE_FULL));
    ASSERT_EQ(full.size(), 4u);
    EXPECT_EQ(full[1], "2000000 3000000 xx^xx-a+b=xx");
    EXPECT_EQ(ZEVA_spurt_set_hts(u.s, 7), 0);  // no such mode
}

TEST(HtsLabels, NumbersBooleansDummiesAndTheDummyValue)
{
    ZEVA_voice *v = Voice();
    // Room for four fields. The two refused ones take no place, so p2, str_sp2, Xanything and
    // bnd_w fill the map and p3 finds it full.
    ASSERT_TRUE(ZEVA_htsmgr_add_htsmgr(v, 4));
    EXPECT_EQ(Field(v, "p2", ""), 1);
    EXPECT_EQ(Field(v, "str_sp2", "@"), 1);  // integer
    EXPECT_EQ(Field(v, "durp1", "!"), 0);    // fixed point: refused, nothing appended
    EXPECT_EQ(Field(v, "nosuch", "!"), 0);
    EXPECT_EQ(ZEVA_htsmgr_no_feats(v), 2);
    EXPECT_EQ(Field(v, "Xanything", "|"), 1);
    EXPECT_EQ(Field(v, "bnd_w", "/"), 1);
    EXPECT_EQ(Field(v, "p3", "+"), 0);  // full
    Utt u(v);
    u.Front(kAB);
    // str_sp2 is 0 everywhere here: "xx" on the silence lines, "0" on
    // phones; field 0 is "xx" by position on lines -1 and 0.
    EXPECT_EQ(u.Labels(ZEVA_HTS_MODE_SYNTH), "xx@xx|xx/1\n"
                                             "xx@0|xx/1\n"
                                             "b@0|xx/0\n"
                                             "xx@xx|xx/1\n");
    const char *old = ZEVA_HTS_DUMMYVAL;
    ZEVA_HTS_DUMMYVAL = "NA";
    // Dummies and missing words (the silence after) change; the fixed
    // "xx" stay.
    std::vector<std::string> l = Lines(u.Labels(ZEVA_HTS_MODE_SYNTH));
    // The dummy value is global, so it is put back before the checks, and later tests see the
    // usual one.
    ZEVA_HTS_DUMMYVAL = old;
    EXPECT_EQ(l[0], "xx@xx|NA/1");
    EXPECT_EQ(l[3], "NA@xx|NA/1");
}

TEST(HtsLabels, MappingsReplaceValuesAndGrow)
{
    ZEVA_voice *v = Voice();
    PhoneWindow(v);
    EXPECT_EQ(ZEVA_htsmgr_set_mapping(v, 5, "a", 1, "A", 1), 0);  // outside the map
    EXPECT_EQ(ZEVA_htsmgr_set_mapping(v, -1, "a", 1, "A", 1), 0);
    ASSERT_EQ(ZEVA_htsmgr_set_mapping(v, 2, "a", 1, "A", 1), 1);
    // The first count is longer than the word and stops at its end; the second cuts "Bee" to "Be",
    // as the label below shows.
    ASSERT_EQ(ZEVA_htsmgr_set_mapping(v, 3, "b", 5, "Bee", 2), 1);  // lengths stop at the terminator / count
    Utt u(v);
    u.Front(kAB);
    std::vector<std::string> l = Lines(u.Labels(ZEVA_HTS_MODE_SYNTH));
    EXPECT_EQ(l[1], "xx^xx-A+Be=xx");
    ASSERT_EQ(ZEVA_htsmgr_set_mapping(v, 2, "a", 1, "Z", 1), 1);  // again: replaces
    EXPECT_EQ(Lines(u.Labels(ZEVA_HTS_MODE_SYNTH))[1], "xx^xx-Z+Be=xx");
    const ZEVA_htsmgr *m = ZEVA_voice_htsmgr(v);
    EXPECT_EQ(m->fields[2].mapping_cap, 10);
    // With "a" already mapped, these ten words make eleven and go past the capacity of 10, which
    // doubles. The label checked afterwards shows that the old entry survived the growth.
    for (int k = 0; k < 10; k++) {
        std::string w = "w" + std::to_string(k);
        ASSERT_EQ(ZEVA_htsmgr_set_mapping(v, 2, w.c_str(), (int)w.size(), "x", 1), 1);
    }
    EXPECT_EQ(m->fields[2].mapping_cap, 20);  // the eleventh word
    EXPECT_EQ(Lines(u.Labels(ZEVA_HTS_MODE_SYNTH))[1], "xx^xx-Z+Be=xx");
}

TEST(HtsLabels, LayoutLifecycle)
{
    ZEVA_voice *v = Voice();
    // An earlier test may have left its map on the shared voice, and the next checks need a voice
    // without one.
    ZEVA_voice_delete_htsmgr(v);
    Utt u(v);
    u.Front(kAB);
    EXPECT_EQ(ZEVA_spurt_set_hts(u.s, ZEVA_HTS_MODE_SYNTH), 0);  // no map
    EXPECT_EQ(ZEVA_htsmgr_set_feat(v, "p0", 2, "", 0, 0, 0), 0);
    ASSERT_TRUE(ZEVA_htsmgr_add_htsmgr(v, 3));
    EXPECT_EQ(ZEVA_spurt_set_hts(u.s, ZEVA_HTS_MODE_SYNTH), 0);  // no fields
    // A second map replaces the first (the sanitizer run sees no leak).
    PhoneWindow(v);
    // Gives the map a mapping of its own, so that replacing it has to release that as well.
    ASSERT_EQ(ZEVA_htsmgr_set_mapping(v, 0, "a", 1, "A", 1), 1);
    PhoneWindow(v);
    EXPECT_EQ(ZEVA_htsmgr_no_feats(v), 5);
    EXPECT_EQ(ZEVA_htsmgr_add_htsmgr(nullptr, 3), nullptr);
    ZEVA_htsmgr *own = ZEVA_htsmgr_new_empty(nullptr, 2);
    own->owns = 0;
    ZEVA_htsmgr_delete(own);  // a map that does not own is left alone
    own->owns = 1;
    ZEVA_htsmgr_delete(own);
    EXPECT_EQ(ZEVA_voice_get_htsvoice(nullptr), nullptr);
    EXPECT_EQ(ZEVA_voice_set_htsvoice(nullptr, nullptr), 0);
    EXPECT_EQ(ZEVA_voice_set_htsvoice(v, HtsVoice()), 1);
    EXPECT_EQ(ZEVA_voice_get_htsvoice(v), HtsVoice());
}

TEST(HtsLabels, HalfPhoneVoiceWritesOneLinePerPhone)
{
    // In this voice a phone is made of two units, yet a and b still give one line each. The two
    // fields name the phones before and after the line's own: the line of a reads "xx-b", that of
    // b "a-xx".
    ZEVA_voice *v = Voice(true);
    ASSERT_TRUE(ZEVA_htsmgr_add_htsmgr(v, 2));
    ASSERT_EQ(Field(v, "hp_p0", ""), 1);
    ASSERT_EQ(Field(v, "hp_p2", "-"), 1);
    Utt u(v);
    u.Front(kAB);
    std::vector<std::string> l = Lines(u.Labels(ZEVA_HTS_MODE_SYNTH));
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l, (std::vector<std::string>{"xx-a", "xx-b", "a-xx", "b-xx"}));
    // No positional "xx" here: every one is a missing word.
    const char *old = ZEVA_HTS_DUMMYVAL;
    ZEVA_HTS_DUMMYVAL = "NA";
    l = Lines(u.Labels(ZEVA_HTS_MODE_SYNTH));
    ZEVA_HTS_DUMMYVAL = old;
    EXPECT_EQ(l, (std::vector<std::string>{"NA-a", "NA-b", "a-NA", "b-NA"}));
    std::vector<std::string> mono = Lines(u.Labels(ZEVA_HTS_MODE_MONO));
    ASSERT_EQ(mono.size(), 4u);
    EXPECT_EQ(mono[0], "0 2000000 sil");
    // Only the ends of these lines are compared, because the durations come from the front end and
    // are not set here.
    EXPECT_EQ(mono[1].substr(mono[1].size() - 2), " a");
    EXPECT_EQ(mono[3].substr(mono[3].size() - 4), " sil");
    ZEVA_voice_delete_htsmgr(v);
}

TEST(HtsLabels, ExampleLabelsReachTheirPhonesLeaves)
{
    ZEVA_voice *v = Voice();
    ASSERT_EQ(example_htsmgr_add(v), 1);
    Utt u(v);
    u.Front("<spurt>hello world</spurt>");
    std::string text = u.Labels(ZEVA_HTS_MODE_SYNTH);
    ZEVA_htsspurt *hs = ZEVA_htsspurt_new(HtsVoice());
    std::string err;
    ASSERT_TRUE(quil::TryHtsspurtSetLabels(hs, text.c_str(), (int)text.size(), &err)) << err;
    ASSERT_EQ(ZEVA_htsspurt_loadavgmodel(hs), 1);
    // Each phone's model duration is its example phone's (to a frame per
    // state), the silences 100 ms.
    std::vector<ExamplePhone> ph = example_voice_phones();
    // The model counts the silence at each end as a phone, so phone i of the utterance is at i + 1
    // in pdur.
    ASSERT_EQ(hs->nphones, ZEVA_spurt_no_phones(u.s) + 2);
    EXPECT_NEAR(hs->pdur[0], 0.1f, 1e-6);
    EXPECT_NEAR(hs->pdur[hs->nphones - 1], 0.1f, 1e-6);
    for (int i = 0; i < ZEVA_spurt_no_phones(u.s); i++) {
        // Phone indices of the voice start at 1 for the first example phone, those of the vector
        // at 0.
        const ExamplePhone &p = ph[ZEVA_spurt_pidx(u.s, i) - 1];
        EXPECT_NEAR(hs->pdur[i + 1], p.dur, 5 * 0.005 + 1e-6) << p.name;
    }
    ZEVA_htsspurt_delete(hs);
}

}  // namespace
