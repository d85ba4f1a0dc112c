/*
 * Checks the order in which a word's pronunciation is looked for: first in the lexicons, narrowed
 * by entry and lexicon name, then through letter-to-sound rules or spelling. The fixture gives
 * each test a new voice, two lexicons, a rule set and two search records. A lexicon hit returns 1
 * and leaves its result in lx; otherwise the call returns 0 and the result, if there is one, is in
 * ls. Failed steps add lines to the spurt's info buffer, and the tests read the path taken from
 * that text.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "front/spurt.h"
#include "voice/lexicon.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/spurt_pron.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"

namespace {

int S(const char *s) { return (int)strlen(s); }

/* Two lexicons (A before B), a rule set with letter backoff, and the
   utterance whose info buffer receives the chain's lines. */
struct PronChain : ::testing::Test {
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_spurt *sp = nullptr;
    ZEVA_lexmgr *lex = ZEVA_lexmgr_new_empty();
    ZEVA_ltsmgr *lts = ZEVA_ltsmgr_new_empty();
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *ls = ZEVA_lts_search_new(0);

    void SetUp() override
    {
        for (const char *p : {"k", "a", "t"})
            ZEVA_voice_set_phone(v, p, 1, "c", 1, "c", 1, "c", 1, 0, p[0] == 'a', 0, 0, 0, 0, 0, 0);
        sp = ZEVA_spurt_new(v);
        ZEVA_lexicon *a = ZEVA_lexmgr_add_lexicon_back_in(lex, "A", 1);
        ZEVA_lexicon *b = ZEVA_lexmgr_add_lexicon_back_in(lex, "B", 1);
        ZEVA_lexicon_add_entry(a, "tea", 3, "n", 1, "t ii1", 5, 1, 4);
        // The last two numbers are the primary flag and the frequency. "metal" is added first but
        // has flag 0, so a lookup of "lead" that matches no entry gives the verb's "l ii1 d".
        ZEVA_lexicon_add_entry(b, "lead", 4, "metal", 5, "l e1 d", 6, 0, 2);
        ZEVA_lexicon_add_entry(b, "lead", 4, "verb", 4, "l ii1 d", 7, 1, 3);
        // Spelling takes its sounds from these "letter" entries: "ca" becomes "s ii1" followed by
        // "ei1".
        ZEVA_lexicon_add_entry(a, "c", 1, "letter", 6, "s ii1", 5, 1, 0);
        ZEVA_lexicon_add_entry(a, "a", 1, "letter", 6, "ei1", 3, 1, 0);
        ZEVA_ltsmgr_add_lts_in(lts, v, "en", 2, 5, 1, 1, 10);
        // The letter c maps to phone k, while a and t map to themselves, which is how "cat" comes
        // out as "k a1 t".
        for (const char *l : {"c", "a", "t"})
            ZEVA_ltsmgr_add_backoff_in(lts, v, "en", 2, l, 1, l[0] == 'c' ? "k" : l, 1);
    }
    void TearDown() override
    {
        ZEVA_lts_search_delete(ls);
        ZEVA_lexicon_search_delete(lx);
        ZEVA_ltsmgr_delete(lts);
        ZEVA_lexmgr_delete(lex);
        ZEVA_spurt_delete(sp);
        ZEVA_voice_delete(v);
    }
    int pron(const char *w, const char *e = "", const char *l = "", int spell = 0)
    {
        // Emptied first, so that info() shows the lines of one call only.
        ZEVA_buf_clear(ZEVA_spurt_info(sp));
        return ZEVA_spurt_pron_multilts_in(sp, lex, lts, lx, ls, w, S(w), e, S(e), l, S(l), "", 0, spell);
    }
    std::string info() const { return ZEVA_buf_get(ZEVA_spurt_info(sp)); }
};

TEST_F(PronChain, FoundInTheFirstLexiconWritesNothing)
{
    EXPECT_EQ(pron("tea"), 1);
    EXPECT_EQ(info(), "");
    EXPECT_STREQ(lx->pron, "t ii1");
    EXPECT_EQ(lx->freq, 4);
}

TEST_F(PronChain, UnknownWordFallsToTheRules)
{
    // Old text is planted so that a match below can only come from this call.
    strcpy(ls->pron, "stale");
    EXPECT_EQ(pron("cat"), 0);
    EXPECT_EQ(info(), "no pron for 'cat' (entry '') in lexicon ''\n"
                      "no pron for 'cat', using internal LTS\n");
    EXPECT_STREQ(ls->pron, "k a1 t");
    /* no rule set at all: the record is emptied, not inherited */
    ZEVA_ltsmgr *none = ZEVA_ltsmgr_new_empty();
    strcpy(ls->pron, "stale");
    EXPECT_EQ(ZEVA_spurt_pron_multilts_in(sp, lex, none, lx, ls, "cat", 3, "", 0, "", 0, "", 0, 0), 0);
    EXPECT_STREQ(ls->pron, "");
    ZEVA_ltsmgr_delete(none);
}

TEST_F(PronChain, SpellingWhenAsked)
{
    EXPECT_EQ(pron("ca", "", "", 1), 0);
    EXPECT_EQ(info(), "no pron for 'ca' (entry '') in lexicon ''\n"
                      "no pron for 'ca', spelling word\n");
    EXPECT_STREQ(ls->pron, "s ii1 ei1");
}

TEST_F(PronChain, EntryAndLexiconNamesNarrowFirst)
{
    // The number of info lines tells how far the search went: none for a hit on entry and lexicon
    // together, one when the named lexicon gives the word under another entry, two when the search
    // had to go beyond that.
    struct {
        const char *w, *e, *l;
        int found;
        const char *info, *pron;
    } cases[] = {
        /* only B holds it under that entry: found at step 4 */
        {"lead", "metal", "A", 1,
         "no pron for 'lead' (entry 'metal') in lexicon 'A'\n"
         "no pron for 'lead' in lexicon 'A'\n",
         "l e1 d"},
        /* the named lexicon has the word, not the entry: step 3 */
        {"lead", "noun", "B", 1, "no pron for 'lead' (entry 'noun') in lexicon 'B'\n", "l ii1 d"},
        {"lead", "metal", "B", 1, "", "l e1 d"},
        /* an entry nobody has: the primary entry of any lexicon, step 5 */
        {"lead", "noun", "", 1,
         "no pron for 'lead' (entry 'noun') in lexicon ''\n"
         "no pron for 'lead' (entry 'noun') in any lexicon\n",
         "l ii1 d"},
        /* a lexicon that does not exist */
        {"tea", "", "Z", 1,
         "no pron for 'tea' (entry '') in lexicon 'Z'\n"
         "no pron for 'tea' in lexicon 'Z'\n",
         "t ii1"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.w) + "/" + c.e + "/" + c.l);
        EXPECT_EQ(pron(c.w, c.e, c.l), c.found);
        EXPECT_EQ(info(), c.info);
        EXPECT_STREQ(lx->pron, c.pron);
    }
    // Both names are given and neither lexicon has the word, so this shows the longest chain:
    // three lexicon messages, then the rules.
    EXPECT_EQ(pron("cat", "n", "B"), 0);
    EXPECT_EQ(info(), "no pron for 'cat' (entry 'n') in lexicon 'B'\n"
                      "no pron for 'cat' in lexicon 'B'\n"
                      "no pron for 'cat' (entry 'n') in any lexicon\n"
                      "no pron for 'cat', using internal LTS\n");
}

TEST_F(PronChain, MissingRecordsDoNothing)
{
    // With all records present "cat" would write two lines, so the empty buffer below shows that
    // these calls stop before reporting any step.
    EXPECT_EQ(ZEVA_spurt_pron_multilts_in(sp, lex, lts, nullptr, ls, "cat", 3, "", 0, "", 0, "", 0, 0), 0);
    EXPECT_EQ(ZEVA_spurt_pron_multilts_in(nullptr, lex, lts, lx, ls, "cat", 3, "", 0, "", 0, "", 0, 0), 0);
    EXPECT_EQ(info(), "");
}

} // namespace
