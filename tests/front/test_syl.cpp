/*
 * Checks ZEVA_syl_max_onset, which groups the phones of an utterance into syllables. pronounced
 * makes a spurt whose words have pronunciations; the call then needs the status
 * ZEVA_SPURT_PRON_END and leaves ZEVA_SPURT_SYL_END. It writes syllable records and sets each
 * phone's place in its syllable, which syls and positions turn into short strings for comparing.
 * Whether the voice is finished decides if new syllables stay with the spurt or go to the voice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/pron.h"
#include "front/syl.h"
#include "front/front_fixture.h"

using namespace front_fixture;

namespace {

/* Syllables as "text/word" joined by blanks, and positions as digits. */
std::string syls(const ZEVA_spurt *s)
{
    std::string r;
    for (int y = 0; y < s->no_syls; y++) {
        const ZEVA_spurt_sylrec &sy = s->syls[y];
        // A negative id belongs to the spurt's own dictionary, any other to the voice's; id 0
        // names no syllable and prints as "?".
        const char *t = sy.id < 0 ? ZUTA_dict_lookup_index(s->sdict, sy.id)
                                  : ZUTA_dict_lookup_index(ZEVA_voice_sdict(s->voice), sy.id);
        r += (y ? " " : "") + std::string(sy.id ? t : "?") + "/" + std::to_string(sy.widx);
    }
    return r;
}

// The digits are 1 for the nucleus, 2 for a consonant before it and 3 for one after: h_e_l ou
// gives 2131.
std::string positions(const ZEVA_spurt *s)
{
    std::string r;
    for (int i = 0; i < s->no_phones; i++)
        r += std::to_string(s->phones[i].sylpos);
    return r;
}

// The caller deletes the spurt. prons[i] goes to word i; phones are parted by blanks, a digit
// after a vowel is its stress and a lone dot a syllable break.
ZEVA_spurt *pronounced(ZEVA_voice *v, std::vector<const char *> prons)
{
    std::vector<std::string> ws;
    for (size_t i = 0; i < prons.size(); i++)
        ws.push_back("w" + std::to_string(i));
    ZEVA_spurt *s = words(v, ws);
    for (size_t i = 0; i < prons.size(); i++)
        ZEVA_set_pronunciation(s, (int)i, prons[i], -1, 0);
    return s;
}

} // namespace

TEST(ZevaSyl, MaximumOnsetCases)
{
    struct Case {
        // The onsets the voice allows. Of the consonants between two vowels, the longest listed
        // onset that ends the run goes to the next syllable: for a s t r e with t_r listed, s_t_r
        // fails and t_r fits, so s closes the first syllable, 13221. With t alone, nothing ending
        // in r fits and all three close it.
        std::vector<const char *> onsets;
        std::vector<const char *> prons;
        const char *syls, *pos;
    } cases[] = {
        {{"l", "w"}, {"h e l ou", "w er l d"}, "h_e/0 l_ou/0 w_er_l_d/1", "21212133"},
        {{}, {"h e l ou"}, "h_e_l/0 ou/0", "2131"},
        {{}, {"e a"}, "e/0 a/0", "11"},
        {{"s_t_r"}, {"a s t r e"}, "a/0 s_t_r_e/0", "12221"},
        {{"t_r"}, {"a s t r e"}, "a_s/0 t_r_e/0", "13221"},
        {{"t"}, {"a s t r e"}, "a_s_t_r/0 e/0", "13331"},
        /* at most three consonants go to the onset */
        {{"s_t_r", "p_s_t_r"}, {"a p s t r e"}, "a_p/0 s_t_r_e/0", "132221"},
        /* across a word boundary the onset needs its WB form */
        {{"d"}, {"e d", "a"}, "e_d/0 a/1", "131"},
        {{"d_WB"}, {"e d", "a"}, "e/0 d_a/1", "121"},
        /* a one-phone word is no word end */
        {{"d"}, {"e", "d", "a"}, "e/0 d_a/2", "121"},
        /* no syllabic phone at all: one syllable */
        {{}, {"s t", "d"}, "s_t_d/1", "222"},
    };
    for (const Case &c : cases) {
        ZEVA_voice *v = voice(c.onsets);
        ZEVA_voice_buildfinished(v);
        ZEVA_spurt *s = pronounced(v, c.prons);
        ASSERT_EQ(ZEVA_syl_max_onset(s), 1);
        EXPECT_EQ(syls(s), c.syls) << c.prons[0];
        EXPECT_EQ(positions(s), c.pos) << c.prons[0];
        EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_SYL_END);
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
}

TEST(ZevaSyl, WordsPhonesAndIds)
{
    ZEVA_voice *v = voice();
    ZUTA_dict_add_entry(ZEVA_voice_sdict(v), "l_ou", 4);
    ZEVA_voice_buildfinished(v);
    ZEVA_spurt *s = pronounced(v, {"h e1 l ou", "w er2 l d"});
    ASSERT_EQ(ZEVA_syl_max_onset(s), 1);
    EXPECT_EQ(s->words[0].syl, 0);
    EXPECT_EQ(s->words[0].no_syls, 2);
    EXPECT_EQ(s->words[1].syl, 2);
    EXPECT_EQ(s->words[1].no_syls, 1);
    EXPECT_EQ(s->syls[0].stress, 1);
    EXPECT_EQ(s->syls[2].stress, 2);
    EXPECT_EQ(s->syls[1].id, 1) << "found in the voice";
    EXPECT_LT(s->syls[0].id, 0) << "the utterance's own";
    EXPECT_EQ(s->syls[2].phone, 4);
    EXPECT_EQ(s->syls[2].no_phones, 4);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(s->phones[i].sidx, i < 2 ? 0 : i < 4 ? 1 : 2);
    EXPECT_EQ(ZEVA_spurt_syl_nuc(s, 2), 5);
    // A finished voice learns nothing: it still has l_ou alone.
    EXPECT_EQ(ZUTA_dict_size(ZEVA_voice_sdict(v)), 1);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);

    /* a voice being built learns its syllables */
    v = voice();
    // Without ZEVA_voice_buildfinished both syllables, h_e and l_ou, go into the voice and get
    // positive ids.
    s = pronounced(v, {"h e l ou"});
    ASSERT_EQ(ZEVA_syl_max_onset(s), 1);
    EXPECT_EQ(ZUTA_dict_size(ZEVA_voice_sdict(v)), 2);
    EXPECT_GT(s->syls[0].id, 0);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}

/* Breaks given in the pronunciation are used as they are; the last phone
   always closes a syllable, so none is left open. */
TEST(ZevaSyl, GivenBreaks)
{
    ZEVA_voice *v = voice();
    for (const char *p : {"h e . l ou", "h e . l ou ."}) {
        ZEVA_spurt *s = pronounced(v, {p});
        ASSERT_EQ(ZEVA_syl_max_onset(s), 1);
        EXPECT_EQ(syls(s), "h_e/0 l_ou/0") << p;
        EXPECT_EQ(s->words[0].no_syls, 2) << p;
        ZEVA_spurt_delete(s);
    }
    /* given breaks win over maximum onset: no break between e and a */
    ZEVA_spurt *s = pronounced(v, {"h e a . l"});
    ASSERT_EQ(ZEVA_syl_max_onset(s), 1);
    // The l after the break stays a syllable of its own although it has no vowel.
    EXPECT_EQ(syls(s), "h_e_a/0 l/0");
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}

TEST(ZevaSyl, Preconditions)
{
    ZEVA_voice *v = voice();
    ZEVA_spurt *s = pronounced(v, {"h e"});
    ASSERT_EQ(ZEVA_syl_max_onset(s), 1);
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK);
    EXPECT_EQ(ZEVA_syl_max_onset(s), 0);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "SYL: spurt status error, expects ZEVA_SPURT_PRON_END\n");
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_ERROR);
    // Puts the status back so that the call gets past the first check and meets the second, which
    // finds the syllables of the first run. Messages are appended, hence the search in the text.
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_PRON_END);
    EXPECT_EQ(ZEVA_syl_max_onset(s), 0);
    EXPECT_NE(std::string(ZEVA_buf_get(ZEVA_spurt_error(s))).find("SYL: Syllables already present in spurt\n"),
              std::string::npos);
    ZEVA_spurt_delete(s);

    s = ZEVA_spurt_new(NULL);
    s->status = ZEVA_SPURT_PRON_END;
    EXPECT_EQ(ZEVA_syl_max_onset(s), 0);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "Syl: Cannot syllabify without valid voice\n");
    ZEVA_spurt_delete(s);

    s = ZEVA_spurt_new(v); /* no phones */
    s->status = ZEVA_SPURT_PRON_END;
    // An utterance without phones is no error: the status still moves on, with no syllables.
    EXPECT_EQ(ZEVA_syl_max_onset(s), 1);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_SYL_END);
    EXPECT_EQ(s->no_syls, 0);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}
