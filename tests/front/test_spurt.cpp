/*
 * Checks ZEVA_spurt, the record of one utterance, by itself: how its arrays grow and shrink, what
 * clearing resets, how it follows its voice and what its accessors return at the edges. The tests
 * build small voices with Voice, attach a spurt, fill it by hand through add_phones and the add
 * functions, and read it back. A voice gives feature rows once arch has set its architecture, and
 * they are wider while the voice is being built. A spurt borrows its voice's phone dictionary, so
 * each spurt is deleted before the Voice goes out of scope.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "front/spurt.h"
#include "unitsel/features.h"
#include "voice/voice.h"
#include "zuta/ZUTA_string.h"

namespace {

/* A voice with phones a, b, c (ids 1..3) and the word "known" (id 1). */
struct Voice {
    ZEVA_voice *v;
    // k goes to the voice as its unit type; the tests use 0 for diphones and 2 for two sub-units
    // per phone. With building set, ZEVA_voice_buildfinished is left out, so the voice stays in
    // build mode, where spurts get full-width feature rows.
    explicit Voice(int k = 0, bool building = false)
    {
        v = ZEVA_voice_new_empty();
        ZEVA_voice_set_unittype(v, k);
        for (const char *p : {"a", "b", "c"})
            ZUTA_dict_add_entry(ZEVA_voice_pdict(v), p, 1);
        ZUTA_dict_add_entry(ZEVA_voice_wdict(v), "known", 5);
        if (!building)
            ZEVA_voice_buildfinished(v);
    }
    ~Voice() { ZEVA_voice_delete(v); }
};

void add_phones(ZEVA_spurt *s, std::vector<int> ids, int widx = 0)
{
    // Each record is filled before the next one is added, since growing the array may move it. The
    // ASSERT returns from this helper alone; the calling test goes on.
    for (int id : ids) {
        ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
        ASSERT_NE(p, nullptr);
        p->pidx = id;
        p->widx = widx;
    }
}

/* Gives v a feature architecture of run and build widths: run features of
   width 1, then build features. It is defined on a scratch voice being
   built and read back against v, so that a finished voice can take one. */
void arch(ZEVA_voice *v, int run, int build)
{
    static const char *const runs[] = {"p0", "p1", "p2", "p3", "p4", "xphon", "yphon"};
    ZEVA_voice *scratch = ZEVA_voice_new_empty();
    ZEVA_featmgr *m = ZEVA_featmgr_new(16);
    auto add = [&](const char *f) { ZEVA_featmgr_set_feat_mgr(scratch, m, f, (int32_t)strlen(f), "phone", 5, 0); };
    for (int i = 0; i < run; i++)
        add(runs[i]);
    // lsfp1 counts for six build columns at once: arch(v, 4, 6) adds p0 to p3 and lsfp1, which
    // gives rows of 4 values or, in build mode, 4 + 6 = 10.
    if (build >= 6)
        add("lsfp1"), build -= 6;
    // Fills what is left one column at a time; 2 would add f0p2 and then f0p1. The callers here
    // pass 6 or 0, which leaves nothing.
    for (; build > 0; build--)
        add(build == 1 ? "f0p1" : "f0p2");
    std::vector<char> b((size_t)ZEVA_featmgr_data_sz(m));
    ZEVA_featmgr_fill_data(m, b.data());
    ZEVA_featmgr_delete(m);
    ZEVA_voice_delete(scratch);
    ZEVA_voice_set_featmgr(v, ZEVA_featmgr_new_const_sz(v, b.data(), (int64_t)b.size()));
    ZEVA_voice_finalise_features(v);
}

} // namespace

TEST(ZevaSpurt, NewWithoutVoiceIsEmptyAndLocal)
{
    ZEVA_spurt *s = ZEVA_spurt_new(NULL);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_EMPTY);
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK);
    EXPECT_EQ(ZEVA_spurt_no_words(s), 0);
    EXPECT_EQ(ZEVA_spurt_no_phones(s), 0);
    // With one sub-unit, n phones have n + 1 units, because the silence at either end needs a
    // diphone too; so 0 phones give 1 unit. A NULL spurt, checked below, gives 0.
    EXPECT_EQ(ZEVA_spurt_no_units(s), 1);
    EXPECT_EQ(ZEVA_spurt_pst_break(s), -1);
    EXPECT_EQ(ZEVA_spurt_pre_pau(s), 0.0f);
    EXPECT_EQ(ZEVA_spurt_fx(s), nullptr);
    EXPECT_EQ(ZEVA_spurt_tgt(s, 0), nullptr);
    EXPECT_EQ(ZEVA_spurt_voice(s), nullptr);
    // loc is -1 for a dictionary of the spurt's own, whose entries get negative ids; this keeps
    // them apart from the voice's positive ids.
    EXPECT_EQ(s->pdict->loc, -1);
    EXPECT_EQ(s->wdict->loc, -1);
    EXPECT_STREQ(s->language, "");
    EXPECT_EQ(s->cap_phones, 80);
    EXPECT_EQ(s->cap_units, 81);
    EXPECT_EQ(ZEVA_buf_get(ZEVA_spurt_error(s))[0], '\0');
    EXPECT_EQ(ZEVA_spurt_hts(s)->step, 4000);
    EXPECT_EQ(ZEVA_spurt_spurtxml(s)->step, 4000);
    EXPECT_EQ(ZEVA_spurt_info(s)->step, 512);
    EXPECT_EQ(ZEVA_spurt_no_units(NULL), 0);
    ZEVA_spurt_delete(s);
    ZEVA_spurt_delete(NULL);
}

TEST(ZevaSpurt, UnitsOfDiphoneAndSubUnitVoices)
{
    Voice d(0), k2(2);
    ZEVA_spurt *s = ZEVA_spurt_new(d.v);
    EXPECT_EQ(ZEVA_spurt_no_units(s), 1);
    EXPECT_EQ(s->pdict, ZEVA_voice_pdict(d.v)); /* borrowed */
    add_phones(s, {1, 2, 3});
    ASSERT_EQ(ZEVA_spurt_no_units(s), 4);
    // Unit u runs from phone u - 1 into phone u. p1 and p2 are phone ids, 0 for the silence
    // outside, and pidx is the position of the left phone. For u = 1 that is a (1) to b (2),
    // position 0.
    int want[4][4] = {/* p1, p2, pidx, sunit_idx */
                      {0, 1, -1, 1}, {1, 2, 0, 1}, {2, 3, 1, 1}, {3, 0, 2, 1}};
    for (int u = 0; u < 4; u++) {
        EXPECT_EQ(ZEVA_spurt_uidx_p1(s, u), want[u][0]) << u;
        EXPECT_EQ(ZEVA_spurt_uidx_p2(s, u), want[u][1]) << u;
        EXPECT_EQ(ZEVA_spurt_uidx_pidx(s, u), want[u][2]) << u;
        EXPECT_EQ(ZEVA_spurt_sunit_idx(s, u), want[u][3]) << u;
    }
    ZEVA_spurt_delete(s);

    s = ZEVA_spurt_new(k2.v);
    EXPECT_EQ(ZEVA_spurt_no_units(s), 2);
    EXPECT_EQ(s->cap_units, 2 * 80 + 2);
    add_phones(s, {1, 2, 3});
    ASSERT_EQ(ZEVA_spurt_no_units(s), 8);
    // Here p1 is the id of the phone the unit lies in, and p2 repeats the sub-unit index. For u =
    // 4, (4 - 1) / 2 = 1 gives the phone at position 1, id 2, and its second half. The first and
    // last units are halves of the silence around the phones.
    int want2[8][4] = {{0, 1, -1, 1}, {1, 0, 0, 0}, {1, 1, 0, 1}, {2, 0, 1, 0},
                       {2, 1, 1, 1}, {3, 0, 2, 0}, {3, 1, 2, 1}, {0, 0, 3, 0}};
    for (int u = 0; u < 8; u++) {
        EXPECT_EQ(ZEVA_spurt_uidx_p1(s, u), want2[u][0]) << u;
        EXPECT_EQ(ZEVA_spurt_uidx_p2(s, u), want2[u][1]) << u;
        EXPECT_EQ(ZEVA_spurt_uidx_pidx(s, u), want2[u][2]) << u;
        EXPECT_EQ(ZEVA_spurt_sunit_idx(s, u), want2[u][3]) << u;
    }
    ZEVA_spurt_delete(s);
}

TEST(ZevaSpurt, PhoneArrayGrowsAndClearGivesMemoryBack)
{
    Voice v(0);
    arch(v.v, 4, 6);
    ZEVA_spurt *s = ZEVA_spurt_new(v.v);
    ASSERT_NE(ZEVA_spurt_fx(s), nullptr);
    EXPECT_EQ(s->fx_width, 4);
    // Eighty phones fill the first block exactly, without growth; the next one adds a second block
    // of 80, and the units and feature rows grow along to 160 + 1.
    add_phones(s, std::vector<int>(80, 1));
    EXPECT_EQ(s->cap_phones, 80);
    add_phones(s, {2});
    EXPECT_EQ(s->cap_phones, 160);
    EXPECT_EQ(s->cap_units, 161);
    EXPECT_EQ(s->fx_rows, 161);
    EXPECT_EQ(ZEVA_spurt_no_units(s), 82);
    /* the last unit's row lies inside the matrix */
    int32_t *last = ZEVA_spurt_tgt(s, 81);
    ASSERT_NE(last, nullptr);
    last[3] = 7;
    // The limit is the number of units, 82, and not the 161 rows allocated, so a row not yet in
    // use is refused too.
    EXPECT_EQ(ZEVA_spurt_tgt(s, 82), nullptr);
    EXPECT_EQ(ZEVA_spurt_tgt(s, -1), nullptr);
    EXPECT_EQ(ZEVA_spurt_tgt(s, 1) - ZEVA_spurt_tgt(s, 0), 4);

    add_phones(s, std::vector<int>(400, 3));
    ASSERT_GT(s->cap_phones, 400);
    ZEVA_spurt_clear(s);
    EXPECT_EQ(s->cap_phones, 80);
    EXPECT_EQ(s->cap_units, 81);
    EXPECT_EQ(ZEVA_spurt_no_phones(s), 0);
    EXPECT_EQ(ZEVA_spurt_no_units(s), 1);
    for (int i = 0; i < s->fx_rows * s->fx_width; i++)
        ASSERT_EQ(s->fx[i], 0);
    ZEVA_spurt_delete(s);
}

TEST(ZevaSpurt, ArraysGrowByTheirStepsAndShrinkAboveLimits)
{
    ZEVA_spurt *s = ZEVA_spurt_new(NULL);
    for (int i = 0; i < 26; i++)
        ZEVA_spurt_add_tag(s)->id = -(i + 1);
    EXPECT_EQ(s->cap_tags, 30);
    // An attribute takes two slots, so 10 calls fill 20; the tenth value, -10, ends up in slot 19.
    for (int i = 0; i < 10; i++)
        ZEVA_spurt_add_attrib(s)->value = -(i + 1);
    EXPECT_EQ(s->no_attribs, 20);
    EXPECT_EQ(s->cap_attribs, 20);
    ZEVA_spurt_add_attrib(s); /* count + 1 reached the capacity */
    EXPECT_EQ(s->cap_attribs, 40);
    EXPECT_EQ(s->attribs[19], -10);
    for (int i = 0; i < 11; i++)
        ZEVA_spurt_add_word(s);
    EXPECT_EQ(s->cap_words, 20);
    for (int i = 0; i < 6; i++)
        ZEVA_spurt_add_tagref(s);
    EXPECT_EQ(s->cap_tagrefs, 10);
    for (int i = 0; i < 21; i++)
        ZEVA_spurt_add_syl(s);
    EXPECT_EQ(s->cap_syls, 40);
    EXPECT_EQ(s->tags[25].id, -26);
    EXPECT_EQ(s->tags[26].id, 0); /* grown storage is zeroed */

    ZEVA_spurt_clear(s);
    EXPECT_EQ(s->cap_tags, 5);     /* 30 > 25 */
    EXPECT_EQ(s->cap_attribs, 40); /* 40 <= 100: kept */
    EXPECT_EQ(s->attribs[19], 0);  /* but zeroed */
    EXPECT_EQ(s->cap_words, 20);
    EXPECT_EQ(s->cap_tagrefs, 10);
    EXPECT_EQ(s->cap_syls, 40);
    EXPECT_EQ(s->no_tags + s->no_attribs + s->no_words + s->no_tagrefs + s->no_syls, 0);
    ZEVA_spurt_delete(s);
}

TEST(ZevaSpurt, ClearResetsStateAndReplacesFullLocalDictionaries)
{
    ZEVA_spurt *s = ZEVA_spurt_new(NULL);
    ZUTA_dict *small = s->sdict;
    // 201 words put both dictionaries over the size at which clear replaces them; sdict, with one
    // word, stays under it.
    for (int i = 0; i < 201; i++) {
        std::string w = "w" + std::to_string(i);
        ZUTA_dict_add_entry(s->wdict, w.c_str(), (int32_t)w.size());
        ZUTA_dict_add_entry(s->pdict, w.c_str(), (int32_t)w.size());
    }
    ZUTA_dict_add_entry(s->sdict, "syl", 3);
    ZEVA_buf_add(ZEVA_spurt_error(s), "SYL: spurt status error, expects ZEVA_SPURT_PRON_END\n");
    ZEVA_buf_add(ZEVA_spurt_info(s), "info\n");
    s->error_type = ZEVA_ERROR;
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    s->pre_pau = 0.5f;
    s->pst_pau = 0.25f;
    s->pre_break = 3;
    s->pst_break = 2;
    s->lead_tags[1] = 4;
    s->pending_tags[0] = 2;
    ZEVA_spurt_phone_htsc(s, -1)[0] = 9;
    // Any non-null pointer will do: the test just looks whether clear sets sup back to NULL.
    ZEVA_spurt_set_sup(s, (struct ZEVA_farray *)s);

    EXPECT_EQ(ZEVA_spurt_clear(s), s);
    EXPECT_EQ(ZUTA_dict_size(s->wdict), 0);
    EXPECT_EQ(s->wdict->loc, -1);
    EXPECT_EQ(ZUTA_dict_size(s->pdict), 0); /* own phone dictionary, too */
    EXPECT_EQ(s->sdict, small);             /* 1 word: kept */
    EXPECT_EQ(ZUTA_dict_size(s->sdict), 1);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "");
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_info(s)), "");
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_EMPTY);
    EXPECT_EQ(ZEVA_spurt_pre_pau(s), 0.0f);
    EXPECT_EQ(ZEVA_spurt_pst_pau(s), 0.0f);
    EXPECT_EQ(s->pre_break, 0);
    EXPECT_EQ(ZEVA_spurt_pst_break(s), -1);
    EXPECT_EQ(s->lead_tags[1] + s->pending_tags[0], 0);
    EXPECT_EQ(s->sup, nullptr);
    EXPECT_EQ(ZEVA_spurt_phone_htsc(s, -1)[0], 9); /* cluster slots survive */
    ZEVA_spurt_delete(s);
}

TEST(ZevaSpurt, WordSyllableAndPhoneAccessors)
{
    Voice v(0);
    ZEVA_spurt *s = ZEVA_spurt_new(v.v);
    /* word 0 is the voice's "known", word 1 a local word */
    ZEVA_spurt_wordrec *w = ZEVA_spurt_add_word(s);
    w->id = 1;
    w = ZEVA_spurt_add_word(s);
    // A positive word id is looked up in the voice and a negative one in the spurt's own
    // dictionary, where the first entry gets -1.
    w->id = ZUTA_dict_add_entry(s->wdict, "novel", 5);
    EXPECT_EQ(w->id, -1);
    s->words[0].phone = 0, s->words[0].no_phones = 2, s->words[0].syl = 0, s->words[0].no_syls = 1;
    s->words[1].phone = 2, s->words[1].no_phones = 2, s->words[1].syl = 1, s->words[1].no_syls = 2;
    add_phones(s, {1, 2}, 0);
    add_phones(s, {3, 1}, 1);
    // sylpos 1 marks the nucleus. Phones 1 and 3 get it, so the syllable made of phone 2 alone has
    // none and ZEVA_spurt_syl_nuc returns -1 for it.
    s->phones[1].sylpos = 1;
    s->phones[3].sylpos = 1;
    // The first value is the word, the last three are the first phone, the number of phones and
    // the stress: {1, 0, 3, 1, 2} is phone 3 of word 1 with stress 2.
    ZEVA_spurt_sylrec *y = ZEVA_spurt_add_syl(s);
    *y = {0, 0, 0, 2, 1};
    y = ZEVA_spurt_add_syl(s);
    *y = {1, 0, 2, 1, 0};
    y = ZEVA_spurt_add_syl(s);
    *y = {1, 0, 3, 1, 2};

    EXPECT_STREQ(ZEVA_spurt_word(s, 0), "known");
    EXPECT_STREQ(ZEVA_spurt_word(s, 1), "novel");
    // Compares pointers, not text: an index out of range gives ZUTA_EMPTY_STRING itself.
    EXPECT_EQ(ZEVA_spurt_word(s, 2), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZEVA_spurt_word(s, -1), ZUTA_EMPTY_STRING);
    EXPECT_STREQ(ZEVA_spurt_pidx_word(s, 3), "novel");
    EXPECT_EQ(ZEVA_spurt_pidx_word(s, 4), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZEVA_spurt_pidx(s, 2), 3);
    EXPECT_EQ(ZEVA_spurt_pidx(s, 4), 0);
    EXPECT_EQ(ZEVA_spurt_words_no_syl(s, 1), 2);
    EXPECT_EQ(ZEVA_spurt_words_no_syl(s, 2), 0);
    // The syllable index counts within the word: word 1 starts at syllable 1, so its syllable 1 is
    // record 2, with stress 2.
    EXPECT_EQ(ZEVA_spurt_words_syl_stress(s, 1, 1), 2);
    EXPECT_EQ(ZEVA_spurt_words_syl_stress(s, 1, 2), 0);
    EXPECT_EQ(ZEVA_spurt_words_syl_no_phones(s, 0, 0), 2);
    EXPECT_STREQ(ZEVA_spurt_words_syl_phone(s, 0, 0, 1), "b");
    EXPECT_STREQ(ZEVA_spurt_words_syl_phone(s, 1, 0, 0), "c");
    // Phone 3 exists, but it lies outside this one-phone syllable; the next line likewise asks for
    // a syllable beyond word 0.
    EXPECT_EQ(ZEVA_spurt_words_syl_phone(s, 1, 0, 1), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZEVA_spurt_words_syl_phone(s, 0, 1, 0), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZEVA_spurt_phone_word_initial(s, 0), 0);
    EXPECT_EQ(ZEVA_spurt_phone_word_initial(s, 1), -1);
    EXPECT_EQ(ZEVA_spurt_phone_word_initial(s, 2), 1);
    EXPECT_EQ(ZEVA_spurt_phone_word_initial(s, 9), -1);
    EXPECT_EQ(ZEVA_spurt_syl_nuc(s, 0), 1);
    EXPECT_EQ(ZEVA_spurt_syl_nuc(s, 1), -1);
    EXPECT_EQ(ZEVA_spurt_syl_nuc(s, 2), 3);
    EXPECT_EQ(ZEVA_spurt_syl_nuc(s, 3), -1);

    EXPECT_EQ(ZEVA_spurt_phone_set_dur(s, 1, 0.08f), 1);
    EXPECT_EQ(ZEVA_spurt_phone_set_start(s, 1, 0.1f), 1);
    EXPECT_EQ(ZEVA_spurt_phone_set_end(s, 1, 0.18f), 1);
    EXPECT_EQ(ZEVA_spurt_phone_set_f0h1(s, 1, 120.0f), 1);
    EXPECT_EQ(ZEVA_spurt_phone_set_f0h2(s, 1, 110.0f), 1);
    EXPECT_EQ(ZEVA_spurt_phone_set_dur(s, 4, 1.0f), 0);
    EXPECT_EQ(ZEVA_spurt_phone_dur(s, 1), 0.08f);
    EXPECT_EQ(ZEVA_spurt_phone_start(s, 1), 0.1f);
    EXPECT_EQ(ZEVA_spurt_phone_end(s, 1), 0.18f);
    EXPECT_EQ(ZEVA_spurt_phone_f0h1(s, 1), 120.0f);
    EXPECT_EQ(ZEVA_spurt_phone_f0h2(s, 1), 110.0f);
    for (int bad : {-1, 4}) {
        EXPECT_EQ(ZEVA_spurt_phone_dur(s, bad), -1.0f);
        EXPECT_EQ(ZEVA_spurt_phone_lognrg(s, bad), -1.0f);
    }

    /* unit arrays: element i + 1 belongs to phone i */
    float dur[5] = {9, 1, 2, 3, 4}, f1[5] = {9, 11, 12, 13, 14}, f2[5] = {9, 21, 22, 23, 24};
    ZEVA_spurt_set_spurttgt(s, dur, f1, f2);
    // The arrays are passed in another order than above, so a value landing in a wrong field
    // shows: usel_dur of phone 0 is f2[1] = 21. The 9s in element 0 belong to no phone.
    ZEVA_spurt_set_spurtusel(s, f2, dur, f1);
    EXPECT_EQ(s->phones[0].dur, 1.0f);
    EXPECT_EQ(s->phones[3].f0h2, 24.0f);
    EXPECT_EQ(s->phones[0].usel_dur, 21.0f);
    EXPECT_EQ(s->phones[3].usel_f0h1, 4.0f);
    EXPECT_EQ(s->phones[3].usel_f0h2, 14.0f);

    // -1 and the phone count, 4, address the slots before and after the phones; anything beyond
    // them gives NULL.
    EXPECT_EQ(ZEVA_spurt_phone_htsc(s, -1), s->htsc_lead);
    EXPECT_EQ(ZEVA_spurt_phone_htsc(s, 4), s->htsc_trail);
    EXPECT_EQ(ZEVA_spurt_phone_htsc(s, 2), s->phones[2].htsc);
    EXPECT_EQ(ZEVA_spurt_phone_htsc(s, 5), nullptr);
    EXPECT_EQ(ZEVA_spurt_phone_htsc(s, -2), nullptr);
    ZEVA_spurt_delete(s);
}

TEST(ZevaSpurt, BuildModeRowsAreFullWidthAndFollowTheVoice)
{
    Voice v(0, true);
    arch(v.v, 4, 6);
    ZEVA_spurt *s = ZEVA_spurt_new(v.v);
    EXPECT_EQ(s->building, 1);
    EXPECT_EQ(s->fx_width, 10);
    add_phones(s, {1});
    EXPECT_EQ(ZEVA_spurt_tgt(s, 0), ZEVA_spurt_fx(s));
    EXPECT_EQ(ZEVA_spurt_tgt(s, 1) - ZEVA_spurt_tgt(s, 0), 10);
    // The voice leaves build mode while the spurt exists; clear then reads the mode again and
    // reshapes the rows from 10 to 4 values.
    ZEVA_voice_buildfinished(v.v);
    ZEVA_spurt_clear(s);
    EXPECT_EQ(s->building, 0);
    EXPECT_EQ(s->fx_width, 4);
    EXPECT_EQ(s->fx_rows, s->cap_units);
    ZEVA_spurt_delete(s);

    /* a voice whose features are finalised after the utterance was made */
    Voice late(0);
    s = ZEVA_spurt_new(late.v);
    EXPECT_EQ(ZEVA_spurt_fx(s), nullptr);
    arch(late.v, 6, 0);
    ZEVA_spurt_clear(s);
    ASSERT_NE(ZEVA_spurt_fx(s), nullptr);
    EXPECT_EQ(s->fx_width, 6);
    ZEVA_spurt_delete(s);
}

TEST(ZevaSpurt, ResetVoiceNeverLeavesTheMatrixTooNarrow)
{
    // In build mode a has rows of 10, and b has rows of 12 and two sub-units, so the switch makes
    // the matrix grow in both directions; plain has no features.
    Voice a(0, true), b(2, true), plain(0);
    arch(a.v, 4, 6);
    arch(b.v, 6, 6);
    ZEVA_spurt *s = ZEVA_spurt_new(a.v);
    add_phones(s, {1, 2, 3});
    ASSERT_EQ(s->fx_width, 10);
    EXPECT_EQ(ZEVA_spurt_reset_voice(s, NULL), 0);
    ASSERT_EQ(ZEVA_spurt_reset_voice(s, b.v), 1);
    EXPECT_EQ(ZEVA_spurt_voice(s), b.v);
    EXPECT_EQ(s->pdict, ZEVA_voice_pdict(b.v));
    EXPECT_EQ(s->sunit, 2);
    EXPECT_EQ(s->cap_units, 2 * 80 + 2);
    /* in build mode rows are full width: 12, not the run width 6 */
    EXPECT_EQ(s->fx_width, 12);
    EXPECT_GE(s->fx_rows, s->cap_units);
    ZEVA_spurt_clear(s);
    add_phones(s, {1, 2, 3});
    int32_t *last = ZEVA_spurt_tgt(s, ZEVA_spurt_no_units(s) - 1);
    ASSERT_NE(last, nullptr);
    last[11] = 1; /* the sanitizer build sees a write past the matrix */

    /* a voice without features leaves no matrix of the old voice's shape */
    ASSERT_EQ(ZEVA_spurt_reset_voice(s, plain.v), 1);
    EXPECT_EQ(ZEVA_spurt_fx(s), nullptr);
    EXPECT_EQ(ZEVA_spurt_tgt(s, 0), nullptr);
    ZEVA_spurt_delete(s);

    ZEVA_spurt *lone = ZEVA_spurt_new(NULL);
    EXPECT_EQ(ZEVA_spurt_reset_voice(lone, a.v), 0); /* no current voice */
    ZEVA_spurt_delete(lone);
}

TEST(ZevaSpurt, LanguageCodeIsTheFirstThreeCharacters)
{
    Voice v(0), none(0);
    ZEVA_voice_set_language(v.v, "en-GB");
    ZEVA_spurt *s = ZEVA_spurt_new(v.v);
    // Three characters are taken as they stand, hyphen included; without a language the code is
    // empty.
    EXPECT_STREQ(s->language, "en-");
    ZEVA_spurt *t = ZEVA_spurt_new(none.v);
    EXPECT_STREQ(t->language, "");
    ZEVA_spurt_delete(s);
    ZEVA_spurt_delete(t);
}
