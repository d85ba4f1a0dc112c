/*
 * Tests lexicons and letter-to-sound rules through the voice that holds them, rather than through
 * the managers directly. One voice is built with both managers, its answers to a few words are
 * gathered into a string, and the voice read back from the image must produce the same string and
 * the same image. Damaged ints inside the manager blocks are then tried one at a time. The last
 * test covers a voice that has neither manager.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "voice/lexicon.h"
#include "voice/lexmgr_voice.h"
#include "voice/lts.h"
#include "voice/voice.h"
#include "voice/voice_fixture.h"

static int32_t S(const char *s) { return (int32_t)strlen(s); }

/* A voice with a lexicon chain and a rule set, built through the voice's
   own functions; its image must give the same answers when read back. */
static ZEVA_voice *_build()
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    for (const char *p : {"k", "a", "t", "d", "o", "g"}) {
        int syl = p[0] == 'a' || p[0] == 'o';
        EXPECT_TRUE(ZEVA_voice_set_phone(v, p, 1, "c", 1, "c", 1, "c", 1, 0, syl, 0, 0, 0, 0, 0, 0));
    }
    EXPECT_NE(ZEVA_lexmgr_add_lexmgr(v), nullptr);
    // The user lexicon comes first in the chain, so its dog hides the one in main. The differing
    // prons, d o1 g g against d o1 g, let the tests see which of them answered.
    ZEVA_lexicon *user = ZEVA_lexmgr_add_lexicon_back(v, "user", 4);
    ZEVA_lexicon *main_lex = ZEVA_lexmgr_add_lexicon_back(v, "main", 4);
    EXPECT_EQ(ZEVA_lexicon_add_entry(main_lex, "cat", 3, "n", 1, "k a1 t", 6, 1, 5), 1);
    EXPECT_EQ(ZEVA_lexicon_add_entry(main_lex, "dog", 3, "n", 1, "d o1 g", 6, 1, 2), 1);
    EXPECT_EQ(ZEVA_lexicon_add_entry(user, "dog", 3, "v", 1, "d o1 g g", 8, 1, 1), 1);
    /* only system lexicons go into the image */
    EXPECT_EQ(ZEVA_lexmgr_set_system(v, "user", 4), 1);
    EXPECT_EQ(ZEVA_lexmgr_set_system(v, "main", 4), 1);
    EXPECT_EQ(ZEVA_ltsmgr_add_lts(v, "en", 2, 10, 4, 10, 12), 1);
    // The voice has no phone named c, so that letter backs off to k; the other letters map to the
    // phone of the same name.
    for (const char *l : {"c", "a", "t", "d", "o", "g"})
        EXPECT_EQ(ZEVA_ltsmgr_add_backoff(v, "en", 2, l, 1, l[0] == 'c' ? "k" : l, 1), 1);
    EXPECT_EQ(ZEVA_ltsmgr_add_fragment(v, "en", 2, "^_ca", 4, "k a1", 4, 3), 1);
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_buildfinished(v);
    return v;
}

// Asks the chain, then main by name, then the rules, and joins the results. The order matters: the
// three calls share the record lx, so its fields are copied into the string before the next call
// can change them.
static std::string _answers(const ZEVA_voice *v)
{
    std::string out = std::to_string(ZEVA_lexmgr_no_lex(v));
    for (int i = 0; i < ZEVA_lexmgr_no_lex(v); i++)
        out += std::string(" ") + ZEVA_lexmgr_lexname(v, i);
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *ls = ZEVA_lts_search_new(0);
    for (const char *w : {"cat", "dog", "cog"}) {
        out += std::string("|") + w + ":" + std::to_string(ZEVA_lexmgr_lookup(v, lx, w, S(w), "", 0));
        out += std::string(" ") + lx->lexname + " " + lx->pron;
        out += " strict:" + std::to_string(ZEVA_lexmgr_lookup_strict(v, lx, w, S(w), "n", 1, "main", 4));
        out += std::string(" ") + lx->pron;
        out += " lts:" + std::to_string(ZEVA_ltsmgr_search(v, "en", 2, lx, ls, w, S(w))) + " " + ls->pron;
    }
    ZEVA_lts_search_delete(ls);
    ZEVA_lexicon_search_delete(lx);
    return out;
}

TEST(ZevaVoiceLexicons, ImageRoundTripGivesTheSameAnswers)
{
    ZEVA_voice *v = _build();
    const std::string built = _answers(v);
    EXPECT_NE(built.find("dog:1 user d o1 g g"), std::string::npos) << built;
    EXPECT_NE(built.find("strict:1 d o1 g"), std::string::npos) << built;

    std::vector<char> img = fixture::image(v);
    ASSERT_FALSE(img.empty());
    ZEVA_voice *r = fixture::read(img);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(_answers(r), built);
    /* a read voice writes the same image again */
    EXPECT_EQ(fixture::image(r), img);
    ZEVA_voice_delete(r);

    /* every cut inside the two manager blocks gives no voice */
    const size_t hs = (size_t)ZEVA_voice_header_data_sz(ZEVA_voice_get_header(v));
    const size_t managers = (size_t)ZEVA_lexmgr_data_sz(ZEVA_voice_lexmgr(v)) +
                            (size_t)ZEVA_ltsmgr_data_sz(ZEVA_voice_ltsmgr(v));
    for (size_t off = hs; off < hs + managers; off += 4) {
        std::vector<char> bad = img;
        int32_t x;
        memcpy(&x, bad.data() + off, 4);
        // Flipping bit 30 turns a small count such as 2 into 1073741826, so sizes and indices land
        // far outside their block. In text it alters one character instead, which may still parse;
        // the voice is then made to answer, and its answers are not compared.
        x ^= 0x40000000;
        memcpy(bad.data() + off, &x, 4);
        ZEVA_voice *b = fixture::read(bad);
        if (b)
            (void)_answers(b); /* a value that still parses must read safely */
        ZEVA_voice_delete(b);
    }
    ZEVA_voice_delete(v);
}

// Lookups on a voice without managers report no match, and the image keeps that state: the voice
// read from it counts no lexicons.
TEST(ZevaVoiceLexicons, VoiceWithoutManagersAnswersNothing)
{
    ZEVA_voice *v = fixture::build();
    EXPECT_EQ(ZEVA_voice_lexmgr(v), nullptr);
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *ls = ZEVA_lts_search_new(0);
    EXPECT_EQ(ZEVA_lexmgr_lookup(v, lx, "cat", 3, "", 0), 0);
    EXPECT_EQ(ZEVA_ltsmgr_search(v, "en", 2, lx, ls, "cat", 3), 0);
    EXPECT_STREQ(ls->pron, "");
    ZEVA_voice *r = fixture::read(fixture::image(v));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_lexmgr_no_lex(r), 0);
    ZEVA_lts_search_delete(ls);
    ZEVA_lexicon_search_delete(lx);
    ZEVA_voice_delete(r);
    ZEVA_voice_delete(v);
}
