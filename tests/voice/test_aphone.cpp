/*
 * Checks how archiphones, placeholder phones such as AA, are replaced by real phones chosen from
 * their neighbours. A voice gets its archiphone records first and their rules second, because a
 * rule is refused unless its record has room for it. A spurt then needs its pronunciations set,
 * and must not have syllables yet, before the pass runs over it. The helper resolve turns the
 * outcome into one string, used both for a voice just built and for one read back from its image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "front/pron.h"
#include "front/syl.h"
#include "front/front_fixture.h"
#include "voice/aphone.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice_desc.h"
#include "voice/voice_fixture.h"

using namespace front_fixture;

namespace {

/* AA: word-final p AA | t gives t, final before t gives d, p AA | gives
   s and r, default nothing (deletes) or e. EE (syllabic): word-initial
   rules. */
ZEVA_voice *ruled(bool aa_default = true)
{
    // The seven numbers after the name and its length are the room for rules of types 0 to 6. AA
    // gets one slot each for types 0, 1 and 2 and, with aa_default, one for type 6; EE gets one
    // each for types 3, 4 and 5. A further rule here needs its number raised too.
    ZEVA_voice *v = voice();
    EXPECT_EQ(ZEVA_voice_add_aphone(v, "AA", 2, 1, 1, 1, 0, 0, 0, aa_default ? 1 : 0), 1);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 0, "p AA | t", -1, "t", -1), 1);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 1, "p AA |", -1, "s r2", -1), 1);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 2, "AA | t", -1, "d", -1), 1);
    if (aa_default) {
        EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 6, "AA", -1, "e1", -1), 1);
    }
    EXPECT_EQ(ZEVA_voice_add_aphone(v, "EE", 2, 0, 0, 0, 1, 1, 1, 0), 1);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "EE", 2, 3, "d | EE t", -1, "a", -1), 1);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "EE", 2, 4, "t | EE", -1, "ou1 h", -1), 1);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "EE", 2, 5, "| EE l", -1, "-", -1), 1);
    return v;
}

// Gives each word one pronunciation, runs the pass and spells out the spurt: a bar opens a word
// and the stress digit follows each phone. The words are counted after the pass, so a word that
// vanished has no bar.
std::string resolve(ZEVA_voice *v, std::vector<const char *> prons)
{
    std::vector<std::string> ws(prons.size(), "w");
    ZEVA_spurt *s = words(v, ws);
    for (size_t i = 0; i < prons.size(); i++)
        ZEVA_set_pronunciation(s, (int)i, prons[i], -1, 0);
    ZEVA_voice_aphone_apply_all(s);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PRON_END);
    std::string r;
    for (int w = 0; w < s->no_words; w++) {
        r += w ? " |" : "|";
        for (int i = s->words[w].phone; i < s->words[w].phone + s->words[w].no_phones; i++)
            r += " " + std::string(ZEVA_voice_pidx2phone(v, s->phones[i].pidx)) + std::to_string(s->phones[i].stress);
    }
    ZEVA_spurt_delete(s);
    return r;
}

} // namespace

// When several rules fit, the one with more context wins. In the first case types 0, 1, 2 and the
// default would all match, and the answer is the t of type 0, not s r2, d or e1. Context crosses
// the word break: AA looks at the first phone of the next word, EE at the last phone of the word
// before.
TEST(ZevaAphone, RulesByPositionAndContext)
{
    ZEVA_voice *v = ruled();
    struct Case { std::vector<const char *> prons; const char *out; } cases[] = {
        {{"p AA", "t e"}, "| p0 t0 | t0 e0"},       /* type 0 */
        {{"p AA", "d e"}, "| p0 s0 r2 | d0 e0"},    /* type 1, two phones */
        {{"e AA", "t e"}, "| e0 d0 | t0 e0"},       /* type 2 */
        {{"e AA", "d e"}, "| e0 e1 | d0 e0"},       /* default */
        {{"AA"}, "| e1"},                             /* one phone: word-final */
        {{"p AA e", "t"}, "| p0 e1 e0 | t0"},       /* word-internal: default only */
        {{"d", "EE t"}, "| d0 | a0 t0"},              /* type 3 */
        {{"t", "EE d"}, "| t0 | ou1 h0 d0"},          /* type 4 */
        {{"e", "EE l"}, "| e0 | l0"},                 /* type 5: a result naming no phone deletes */
        {{"e", "EE d"}, "| e0 | d0"},                 /* no rule: removed */
        {{"AA AA", "t"}, "| e1 d0 | t0"},             /* each archiphone on its own */
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolve(v, c.prons), c.out) << c.prons[0];
    ZEVA_voice_delete(v);

    /* without a default an unmatched archiphone disappears, and so does a
       word made of it */
    v = ruled(false);
    // AA has neither p before it nor t after it, so types 0 to 2 fail and the spurt shrinks from
    // three words to two.
    EXPECT_EQ(resolve(v, {"e", "AA", "d"}), "| e0 | d0");
    ZEVA_voice_delete(v);
}

// AA grows into two phones here, so what follows must shift: word 1 starts at phone 3 instead of
// 2, and the break written after AA ends up on r, the second of the new phones.
TEST(ZevaAphone, ResultsEditTheUtterance)
{
    ZEVA_voice *v = ruled();
    ZEVA_spurt *s = words(v, {"a", "b"});
    ZEVA_set_pronunciation(s, 0, "p AA .", -1, 0);
    ZEVA_set_pronunciation(s, 1, "d e", -1, 0);
    ZEVA_voice_aphone_apply_all(s);
    ASSERT_EQ(phones(s), "p s r d e");
    EXPECT_EQ(s->words[0].no_phones, 3);
    EXPECT_EQ(s->words[1].phone, 3);
    EXPECT_EQ(s->phones[2].sylpos, -1) << "the break follows the last placed phone";
    EXPECT_EQ(s->phones[1].sylpos, 0);
    EXPECT_EQ(ZEVA_spurt_no_units(s), 6);
    /* a second pass finds nothing to do */
    ZEVA_voice_aphone_apply_all(s);
    EXPECT_EQ(phones(s), "p s r d e");
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK);
    /* with syllables the pass refuses */
    ASSERT_EQ(ZEVA_syl_max_onset(s), 1);
    // Puts the status back so that the status check passes and the syllables themselves cause the
    // refusal.
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_PRON_END);
    ZEVA_voice_aphone_apply_all(s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "SYL: Syllables already present in spurt\n");
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_ERROR);
    ZEVA_spurt_delete(s);

    s = words(v, {"a"});
    ZEVA_voice_aphone_apply_all(s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "SYL: spurt status error, expects ZEVA_SPURT_PRON_END\n");
    ZEVA_spurt_delete(s);
    s = ZEVA_spurt_new(NULL);
    ZEVA_voice_aphone_apply_all(s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "Syl: Cannot syllabify without valid voice\n");
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}

// A refusal returns 0, and those after finalising append one line to the voice's error buffer, so
// the text compared below lists them in call order. AA has room for one rule of type 6 and none of
// type 5: type 5 is full at the first try, type 6 at the second.
TEST(ZevaAphone, BuilderRefusals)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_voice_set_phone(v, "a", 1, "", 0, "", 0, "", 0, 0, 1, 0, 0, 0, 0, 0, 0);
    ZEVA_voice_set_phone(v, "AA", 2, "", 0, "", 0, "", 0, 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 6, "AA", 2, "a", 1), 0) << "no records before finalising";
    ZEVA_voice_finalise_model(v);
    EXPECT_EQ(ZEVA_voice_add_aphone(v, "a", 1, 1, 1, 1, 1, 1, 1, 1), 0);
    EXPECT_EQ(ZEVA_voice_add_aphone(v, "AA", 2, 0, 0, 0, 0, 0, 0, 1), 1);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 7, "AA", 2, "a", 1), 0);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "zz", 2, 6, "AA", 2, "a", 1), 0);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 5, "| AA a", -1, "a", 1), 0);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 6, "AA", 2, "a", 1), 1);
    EXPECT_EQ(ZEVA_voice_add_rule(v, "AA", 2, 6, "AA", 2, "a", 1), 0);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_voice_error(v)), "Aphones: not an archiphone: a\n"
                                                     "Aphones add rule: rule id invalid\n"
                                                     "Aphones add rule: not an archiphone: zz\n"
                                                     "Aphones add rule: rule type is full\n"
                                                     "Aphones add rule: rule type is full\n");
    EXPECT_EQ(ZEVA_voice_aphone_no_rules(), 7);
    EXPECT_STREQ(ZEVA_voice_aphone_regex(0), "\\S+ [A-Z]+ \\| \\S+");
    EXPECT_STREQ(ZEVA_voice_aphone_regex(6), "[A-Z]+");
    EXPECT_STREQ(ZEVA_voice_aphone_regex(7), "");
    const ZEVA_voice_aphone *a = ZEVA_voice_aphone_get(v, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->total, 1);
    EXPECT_EQ(a->start[6], 0);
    EXPECT_EQ(a->count[6], 1);
    // The result phones of a rule begin at int 4; the value 1 is the index of a, while AA has
    // index 2.
    EXPECT_EQ(a->rules[4], 1);
    ZEVA_voice_delete(v);
}

/* The rules survive the image, and damaged counts are refused. */
TEST(ZevaAphone, ImageBlock)
{
    ZEVA_voice *v = ruled();
    ZEVA_voice_buildfinished(v);
    std::vector<char> img = fixture::image(v);
    ASSERT_FALSE(img.empty());
    ZEVA_voice *r = fixture::read(img);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(resolve(r, {"p AA", "d e"}), "| p0 s0 r2 | d0 e0");
    EXPECT_EQ(resolve(r, {"t", "EE d"}), "| t0 | ou1 h0 d0");
    // Archiphone indices follow those of the real phones, so AA is the real phone count plus 1.
    // Its four rules lie in type order, 0, 1, 2 and 6, which puts type 6 at start 3.
    const ZEVA_voice_aphone *a = ZEVA_voice_aphone_get(r, ZEVA_voice_no_rphones(r) + 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->total, 4);
    EXPECT_EQ(a->start[6], 3);
    EXPECT_EQ(a->cap[6], 0);
    // Two records of 16 ints, four AA rules and three EE rules of 12 ints: 32 + 48 + 36 = 116
    // ints, or 464 bytes.
    EXPECT_EQ(ZEVA_voice_aphone_data_sz(r), (2 * 16 + 4 * 12 + 3 * 12) * 4);
    ZEVA_voice_desc d[1];
    EXPECT_EQ(ZEVA_voice_aphone_fill_desc(r, d), d + 1);
    EXPECT_EQ(d[0].n, 2 * 16 + 7 * 12);
    EXPECT_EQ(d[0].type, ZEVA_INT);
    /* the read voice writes the same block again */
    size_t hs = (size_t)ZEVA_voice_header_data_sz(ZEVA_voice_get_header(v));
    std::vector<char> again(img.size() - hs);
    EXPECT_EQ((char *)ZEVA_voice_fill_data(r, again.data()), again.data() + again.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), img.begin() + (long)hs));

    /* the block starts right after the phone table */
    size_t at = hs + (size_t)ZEVA_lexmgr_data_sz(ZEVA_voice_lexmgr(v)) +
                (size_t)ZEVA_ltsmgr_data_sz(ZEVA_voice_ltsmgr(v));
    for (ZUTA_dict *dd : {ZEVA_voice_wdict(v), ZEVA_voice_sdict(v), ZEVA_voice_pdict(v), ZEVA_voice_xdict(v),
                          ZEVA_voice_adict(v), ZEVA_voice_mdict(v), ZEVA_voice_odict(v)})
        at += (size_t)ZUTA_dict_data_sz(dd);
    // The phone table takes 12 bytes plus 72 per phone. A block added to the image ahead of this
    // one must be added to the sum too; the check on the first int catches a wrong offset.
    at += 12 + 72 * (size_t)ZEVA_voice_no_phones(v);
    auto get = [&](size_t off) { int32_t x; memcpy(&x, img.data() + off, 4); return x; };
    ASSERT_EQ(get(at), ZEVA_voice_no_rphones(v) + 1);
    /* the length-less reader over the same block (trusted input) */
    EXPECT_EQ(ZEVA_voice_aphone_new_const(r, img.data() + at), nullptr); /* r has records */
    ZEVA_voice_aphone_delete(r);
    ASSERT_NE(ZEVA_voice_aphone_new_const(r, img.data() + at), nullptr);
    EXPECT_EQ(resolve(r, {"p AA", "d e"}), "| p0 s0 r2 | d0 e0");
    EXPECT_EQ(resolve(r, {"t", "EE d"}), "| t0 | ou1 h0 d0");
    {
        std::vector<char> big = img;
        int32_t huge = 1 << 24;
        memcpy(big.data() + at + 4, &huge, 4);
        ZEVA_voice_aphone_delete(r);
        EXPECT_EQ(ZEVA_voice_aphone_new_const(r, big.data() + at), nullptr);
        // The refused block must leave no records behind, or this read would be turned down as
        // well.
        EXPECT_EQ(ZEVA_voice_aphone_new_const(r, img.data() + at) != nullptr, true);
    }
    EXPECT_EQ(ZEVA_voice_aphone_new_const(v, img.data() + at), nullptr); /* a voice being built */
    // A record starts with 16 ints, the id, the total, seven starts and seven counts: 4 + 4 + 28 +
    // 28 = 64 bytes, then its rules. Type 6 comes last in both groups, so its start is at 8 + 24
    // and its count at 8 + 28 + 24.
    const size_t rule0 = at + 64;
    struct Bad { const char *what; size_t off; int32_t value; } bad[] = {
        {"wrong archiphone id", at, 1},
        {"total past the block", at + 4, 1 << 24},
        {"negative total", at + 4, -1},
        {"count past the total", at + 8 + 28 + 24, 5},
        {"negative start", at + 8 + 24, -1},
        {"context phone past the table", rule0, 999},
        {"result phone past the table", rule0 + 16, 999},
        {"negative result phone", rule0 + 16, -3},
    };
    for (const Bad &b : bad) {
        std::vector<char> c = img;
        memcpy(c.data() + b.off, &b.value, 4);
        ZEVA_voice *x = fixture::read(c);
        EXPECT_EQ(x, nullptr) << b.what;
        ZEVA_voice_delete(x);
    }
    ZEVA_voice_delete(r);
    ZEVA_voice_delete(v);
}
