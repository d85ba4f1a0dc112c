/*
 * Tests the phone table of a voice: adding and rewriting phones, looking up their properties by
 * name, and the counts that follow from them. Index 0 stands for no phone, so phones are numbered
 * from 1, and a diphone voice has one sub-unit more than it has real phones. Phones can be added
 * only until the build is finished, real ones before archiphones.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"
#include "zuta/ZUTA_string.h"

namespace {

// c1 is the first class name; the other two classes are passed empty and the six properties after
// syl as 0.
int set(ZEVA_voice *v, const char *name, int archi, int syl = 0, const char *c1 = "")
{
    return ZEVA_voice_set_phone(v, name, (int)strlen(name), c1, (int)strlen(c1), "", 0, "", 0, archi, syl, 0, 0, 0,
                                0, 0, 0);
}

TEST(ZevaVoicePhones, SettingAPhoneAgainDoesNotCountItTwice)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    EXPECT_EQ(set(v, "a", 0, 1, "vowel"), 1);
    EXPECT_EQ(set(v, "b", 0), 1);
    EXPECT_EQ(set(v, "a", 0, 0, "schwa"), 1); /* rewrites the record */
    EXPECT_EQ(ZEVA_voice_no_rphones(v), 2);
    EXPECT_EQ(ZEVA_voice_no_phones(v), 2);
    EXPECT_EQ(ZEVA_voice_no_sunits(v), 3);
    EXPECT_EQ(ZEVA_voice_phone_syllabic(v, "a", 1), 0);
    // classes[0] is an index into the mdict dictionary, so the name has to be looked up; schwa
    // shows that the second call replaced vowel.
    EXPECT_STREQ(ZUTA_dict_lookup_index(ZEVA_voice_mdict(v), ZEVA_voice_phonerec_get(v, 1)->classes[0]), "schwa");
    EXPECT_EQ(set(v, "X", 1), 1);
    EXPECT_EQ(set(v, "X", 1), 1);
    EXPECT_EQ(ZEVA_voice_no_aphones(v), 1);
    /* a phone keeps its kind */
    EXPECT_EQ(set(v, "X", 0), 0);
    EXPECT_EQ(set(v, "a", 1), 0);
    EXPECT_EQ(ZEVA_voice_no_rphones(v), 2);
    EXPECT_EQ(ZEVA_voice_no_aphones(v), 1);

    /* all real phones come first */
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_voice_error(v)), "");
    // The two refused kind changes above left the error buffer empty; this refusal writes a
    // message and sets the error flag.
    EXPECT_EQ(set(v, "c", 0), 0);
    EXPECT_EQ(ZEVA_voice_phone2pidx(v, "c", 1), 0);
    EXPECT_NE(strstr(ZEVA_buf_get(ZEVA_voice_error(v)), "Adding a real phone after an archi phone."), nullptr);
    EXPECT_EQ(ZEVA_voice_error_flag(v), 1);
    // The error does not stop the build: a further archiphone is still taken.
    EXPECT_EQ(set(v, "Y", 1), 1);

    /* a voice no longer being built adds no phones */
    ZEVA_voice_buildfinished(v);
    EXPECT_EQ(set(v, "Z", 1), 0);
    EXPECT_EQ(set(v, "", 0), 0);
    ZEVA_voice_delete(v);
}

TEST(ZevaVoicePhones, UnitTypeZeroKeepsDiphoneSubUnits)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    set(v, "a", 0);
    set(v, "b", 0);
    ZEVA_voice_set_unittype(v, 0);
    EXPECT_EQ(ZEVA_voice_no_sunits(v), 3);
    // A nonzero unit type sets the sub-unit count itself, here 4 in place of 2 + 1, and is also
    // written to the header as text.
    ZEVA_voice_set_unittype(v, 4);
    EXPECT_EQ(ZEVA_voice_no_sunits(v), 4);
    EXPECT_STREQ(ZEVA_voice_header_keyval(ZEVA_voice_get_header(v), "UNITTYPE", -1), "4");
    set(v, "c", 0);
    EXPECT_EQ(ZEVA_voice_no_sunits(v), 4); /* sub-units no longer follow the phones */
    ZEVA_voice_set_unittype(v, 0);
    EXPECT_EQ(ZEVA_voice_no_sunits(v), 4);
    ZEVA_voice_set_unittype(v, -1); /* ignored */
    EXPECT_EQ(ZEVA_voice_unittype(v), 0);
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_set_unittype(v, 2); /* the unit types are fixed now */
    EXPECT_EQ(ZEVA_voice_no_sunits(v), 4);
    // The 16 types are 4 * 4: three real phones plus one on the first side, the 4 sub-units on the
    // second.
    EXPECT_EQ(ZEVA_voice_no_unittypes(v), 16);
    ZEVA_voice_delete(v);
}

TEST(ZevaVoicePhones, TableGrowsPastThreeHundredPhones)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    for (int i = 1; i <= 301; i++) {
        std::string n = "p" + std::to_string(i);
        // The index goes in twice, as syl and as the last property, so a record lost or moved when
        // the table grows would show up below.
        ASSERT_EQ(ZEVA_voice_set_phone(v, n.c_str(), (int)n.size(), "", 0, "", 0, "", 0, 0, i, 0, 0, 0, 0, 0, i), 1);
    }
    for (int i : {1, 299, 300, 301}) {
        std::string n = "p" + std::to_string(i);
        EXPECT_EQ(ZEVA_voice_phone_syllabic(v, n.c_str(), (int)n.size()), i);
        EXPECT_EQ(ZEVA_voice_phonerec_get(v, i)->props[6], i);
    }
    EXPECT_EQ(ZEVA_voice_phonerec_get(v, 302), nullptr);
    EXPECT_EQ(ZEVA_voice_no_sunits(v), 302);
    ZEVA_voice_delete(v);
}

TEST(ZevaVoicePhones, PropertiesByNameAndOutOfRangeAnswers)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    set(v, "a", 0, 1);
    // Durations are held in units of 1/10000 second with the fraction cut off: 0.0845f comes to
    // just under 845 and is stored as 844.
    struct { float s; int stored; } durs[] = {{0.125f, 1250}, {0.0845f, 844}, {0.0f, 0}, {1.0f, 10000}};
    for (auto d : durs) {
        ASSERT_EQ(ZEVA_voice_set_phone_avg_dur(v, "a", 1, d.s), 1);
        EXPECT_EQ(ZEVA_voice_phonerec_get(v, 1)->avg_dur, d.stored) << d.s;
    }
    EXPECT_EQ(ZEVA_voice_set_phone_avg_dur(v, "a", 1, -0.1f), 0);
    EXPECT_EQ(ZEVA_voice_set_phone_avg_dur(v, "q", 1, 0.1f), 0);
    EXPECT_EQ(ZEVA_voice_phonerec_get(v, 1)->avg_dur, 10000);

    EXPECT_EQ(ZEVA_voice_set_phone_sapi(v, "a", 1, 7, 8), 1);
    EXPECT_EQ(ZEVA_voice_get_sapi_phone(v, "a", 1), 7);
    EXPECT_EQ(ZEVA_voice_get_sapi_viseme(v, "a", 1), 8);
    EXPECT_EQ(ZEVA_voice_get_sapi_phone(v, "q", 1), -1);
    EXPECT_EQ(ZEVA_voice_get_sapi_viseme(v, "q", 1), -1);
    for (int n = 0; n < 4; n++)
        EXPECT_EQ(ZEVA_voice_set_phone_param(v, "a", 1, n, 10 + n), 1);
    // Parameters run from 0 to 3; outside that range the setter answers 0 and the getter -1.
    EXPECT_EQ(ZEVA_voice_set_phone_param(v, "a", 1, 4, 1), 0);
    EXPECT_EQ(ZEVA_voice_set_phone_param(v, "a", 1, -1, 1), 0);
    EXPECT_EQ(ZEVA_voice_get_phone_param(v, "a", 1, 3), 13);
    EXPECT_EQ(ZEVA_voice_get_phone_param(v, "a", 1, 4), -1);
    EXPECT_EQ(ZEVA_voice_get_phone_param(v, "a", 1, -1), -1);
    EXPECT_EQ(ZEVA_voice_get_phone_param(v, "q", 1, 0), -1);
    EXPECT_EQ(ZEVA_voice_get_phone_avg_dur(v, "q", 1), -1.0f);
    EXPECT_EQ(ZEVA_voice_phone_syllabic(v, "q", 1), 0);
    EXPECT_STREQ(ZEVA_voice_pidx2phone(v, 1), "a");
    // Index 0, one past the only phone and a negative index give the shared hyphen string; the
    // pointers themselves are compared.
    for (int id : {0, 2, -1})
        EXPECT_EQ(ZEVA_voice_pidx2phone(v, id), ZUTA_HYPHEN);

    EXPECT_EQ(ZEVA_voice_add_xml(v, "usel", 4), 1);
    EXPECT_EQ(ZEVA_voice_add_xmlatt(v, "variant", 7), 1);
    EXPECT_EQ(ZEVA_voice_set_onset(v, "bl", 2), 1);
    ZEVA_voice_buildfinished(v);
    EXPECT_EQ(ZEVA_voice_set_onset(v, "st", 2), 0);
    ZEVA_voice_delete(v);
}

} // namespace

namespace {

TEST(ZevaVoicePhones, DebugDumpListsDictionariesAndPhones)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_voice_set_phone(v, "a", 1, "vowel", 5, "front", 5, "", 0, 0, 1, 2, 3, 4, 5, 6, 7);
    ZEVA_voice_set_phone_avg_dur(v, "a", 1, 0.0845f);
    ZEVA_voice_add_xml(v, "usel", 4);
    testing::internal::CaptureStdout();
    TEMP_print_voice(v);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("XDICT\nusel 1\nADICT\n"), std::string::npos);
    EXPECT_NE(out.find("MDICT\n"), std::string::npos);
    // The third class is empty but keeps its separator, hence the two spaces. The stored 844
    // prints to three decimals as 0.084.
    EXPECT_NE(out.find("/a/ vowel front  0 1 2 3 4 5 6 7 0.084\n"), std::string::npos) << out;
    ZEVA_voice_delete(v);
}

} // namespace
