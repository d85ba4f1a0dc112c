/* The front end with pronunciations from the voice's lexicon chain and
   letter-to-sound rules rather than from the mark-up. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "front/front_fixture.h"
#include "front/pron.h"
#include "front/prosody.h"
#include "front/syl.h"
#include "front/xml.h"
#include "front/xmlwrite.h"
#include "voice/lexicon.h"
#include "voice/lexmgr_voice.h"
#include "voice/spurt_pron.h"

using namespace front_fixture;

namespace {

ZEVA_voice *lex_voice(std::vector<const char *> onsets)
{
    ZEVA_voice *v = voice(onsets);
    EXPECT_NE(ZEVA_lexmgr_add_lexmgr(v), nullptr);
    ZEVA_lexicon *main_lex = ZEVA_lexmgr_add_lexicon_back(v, "main", 4);
    EXPECT_EQ(ZEVA_lexicon_add_entry(main_lex, "hello", 5, "n", 1, "h e1 l ou", 9, 1, 4), 1);
    EXPECT_EQ(ZEVA_lexicon_add_entry(main_lex, "world", 5, "n", 1, "w er1 l d", 9, 1, 2), 1);
    EXPECT_EQ(ZEVA_lexmgr_set_system(v, "main", 4), 1);
    EXPECT_EQ(ZEVA_ltsmgr_add_lts(v, "en", 2, 10, 4, 10, 12), 1);
    for (const char *l : {"t", "a", "d", "s"})
        EXPECT_EQ(ZEVA_ltsmgr_add_backoff(v, "en", 2, l, 1, l, 1), 1);
    ZEVA_voice_buildfinished(v);
    return v;
}

/* Every word: the lex tag's phonemes, else the voice's chain. */
ZEVA_spurt *front(ZEVA_voice *v, const std::string &m, ZEVA_lexicon_search *lx, ZEVA_lts_search *ls)
{
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    EXPECT_NE(*ZEVA_spurt_parse(s, m.c_str(), (int)m.size()), '\0');
    for (int w = 0; w < ZEVA_spurt_no_words(s); w++) {
        int closed;
        const char *p = ZEVA_spurt_search_tag_attrib(s, w, "lex", 3, "phonemes", 8, &closed);
        if (!*p) {
            const char *word = ZEVA_spurt_word(s, w);
            p = ZEVA_spurt_pron(s, lx, ls, word, (int32_t)strlen(word), "", 0, "", 0, 0) ? lx->pron : ls->pron;
        }
        EXPECT_EQ(ZEVA_set_pronunciation(s, w, p, (int)strlen(p), 0), 1) << w;
    }
    EXPECT_EQ(ZEVA_syl_max_onset(s), 1);
    ZEVA_pros_raw(s);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PROS_END);
    return s;
}

} // namespace

/* With every word on a valid onset, syllables end with their words; with
   "s" and "t" no onsets, they reach into the word before. Either way the
   written mark-up must carry every syllable end. */
class ZevaFrontEndLexicon : public testing::TestWithParam<std::vector<const char *>> {};
INSTANTIATE_TEST_SUITE_P(Onsets, ZevaFrontEndLexicon,
                         testing::Values(std::vector<const char *>{"h", "l", "s", "w", "t"},
                                         std::vector<const char *>{"l", "w"}));

TEST_P(ZevaFrontEndLexicon, WordsTakeTheChainAndReadBack)
{
    ZEVA_voice *v = lex_voice(GetParam());
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *ls = ZEVA_lts_search_new(0);
    const std::string m = "<spurt>hello <lex phonemes=\"s a1 d\">sad</lex> world tad </spurt>";
    ZEVA_spurt *s = front(v, m, lx, ls);
    /* lexicon, mark-up, lexicon, letter-to-sound */
    EXPECT_EQ(phones(s), "h e l ou s a d w er l d t a d");
    EXPECT_EQ(s->no_syls, 5);
    const std::string info = ZEVA_buf_get(ZEVA_spurt_info(s));
    EXPECT_NE(info.find("tad"), std::string::npos) << info; /* the fallback is logged */

    ZEVA_spurt_set_spurtxml(s);
    const std::string doc = ZEVA_buf_get(ZEVA_spurt_spurtxml(s));
    ZEVA_spurt *again = front(v, doc, lx, ls);
    EXPECT_EQ(phones(again), phones(s)) << doc;
    EXPECT_EQ(again->no_syls, s->no_syls) << doc;
    for (int i = 0; i < s->no_phones; i++) {
        EXPECT_EQ(again->phones[i].stress, s->phones[i].stress) << i;
        EXPECT_EQ(again->phones[i].sylpos, s->phones[i].sylpos) << i;
    }
    ZEVA_spurt_delete(again);
    ZEVA_spurt_delete(s);
    ZEVA_lts_search_delete(ls);
    ZEVA_lexicon_search_delete(lx);
    ZEVA_voice_delete(v);
}
