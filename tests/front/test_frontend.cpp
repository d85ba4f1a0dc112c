/* The front end from mark-up: parse, pronunciations from the mark-up,
   archiphones, syllables and raw prosody; then the utterance written back
   reads back to the same words, phones, syllables and targets. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "front/front_fixture.h"
#include "front/pron.h"
#include "front/prosody.h"
#include "front/syl.h"
#include "front/xml.h"
#include "front/xmlwrite.h"
#include "voice/aphone.h"

using namespace front_fixture;

namespace {

/* Every word takes the phonemes of its lex tag. */
ZEVA_spurt *front(ZEVA_voice *v, const std::string &m)
{
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    // A result that starts with the terminating zero counts as a failed parse.
    EXPECT_NE(*ZEVA_spurt_parse(s, m.c_str(), (int)m.size()), '\0');
    for (int w = 0; w < ZEVA_spurt_no_words(s); w++) {
        int closed;
        // No lexicon is asked here, so each word of the test mark-up needs a lex tag with
        // phonemes.
        const char *p = ZEVA_spurt_search_tag_attrib(s, w, "lex", 3, "phonemes", 8, &closed);
        ZEVA_set_pronunciation(s, w, p, (int)strlen(p), 0);
    }
    // An archiphone may become more than one phone, so this has to come before syllables are cut
    // and durations and F0 are set over the phone sequence.
    ZEVA_voice_aphone_apply_all(s);
    EXPECT_EQ(ZEVA_syl_max_onset(s), 1);
    ZEVA_pros_raw(s);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PROS_END);
    return s;
}

// Puts all that must survive the round trip into one text, so that a single comparison covers it
// and a failure shows both sides. Each phone reads as name, stress/syllable/position, duration and
// two F0 values.
std::string describe(const ZEVA_spurt *s)
{
    std::string r;
    char buf[128];
    for (int w = 0; w < s->no_words; w++) {
        r += std::string(ZEVA_spurt_word(s, w)) + ":";
        // A word's phones lie together in the utterance's phone array, from its first index for
        // no_phones entries.
        for (int i = s->words[w].phone; i < s->words[w].phone + s->words[w].no_phones; i++) {
            /* F0 targets are read back as whole hertz */
            snprintf(buf, sizeof buf, " %s%d/%d/%d %.3f %d %d", ZUTA_dict_lookup_index(s->pdict, s->phones[i].pidx),
                     s->phones[i].stress, s->phones[i].sidx, s->phones[i].sylpos, s->phones[i].dur,
                     (int)s->phones[i].f0h1, (int)s->phones[i].f0h2);
            r += buf;
        }
        r += "\n";
    }
    snprintf(buf, sizeof buf, "syls %d pre %.3f/%d post %.3f/%d\n", s->no_syls, s->pre_pau, s->pre_break, s->pst_pau,
             s->pst_break);
    return r + buf;
}

} // namespace

// The utterance is run three times: from hand-written mark-up, from the document written for it,
// and from the document written for that. The first two must describe the same, the last two
// documents must be identical.
TEST(ZevaFrontEnd, MarkupThroughProsodyAndBack)
{
    ZEVA_voice *v = voice();
    ZEVA_voice_add_aphone(v, "AA", 2, 0, 1, 0, 0, 0, 0, 1);
    // After e, AA becomes the two phones s t; otherwise the next rule makes it d. So w er AA ends
    // in d, while e AA becomes e s t, and 12 phones in the mark-up turn into 13.
    ZEVA_voice_add_rule(v, "AA", 2, 1, "e AA |", -1, "s t", -1);
    ZEVA_voice_add_rule(v, "AA", 2, 6, "AA", -1, "d", -1);
    ZEVA_voice_buildfinished(v);
    const std::string m =
        "<spurt spurt_id=\"u7\" genre=\"news\"><break time=\"0.25\" type=\"2\"/><mark name=\"start\"/>"
        "<lex phonemes=\"h e1 l ou\">Hello</lex> "
        "<sig rate=\"1.2\"><usel dur_tgt=\"0.2\" variant='a \"b\"'><lex phonemes=\"w er AA\">big</lex></usel>"
        " <lex phonemes=\"e AA\">world</lex></sig><mark name=\"mid\"/>"
        " <lex phonemes=\"a . l a2\">again</lex><break time=\"0.4\"/><mark name=\"end\"/></spurt>";
    ZEVA_spurt *s = front(v, m);
    EXPECT_EQ(phones(s), "h e l ou w er d e s t a l a");
    // Phone 4 is the w that opens the second word. Its dur_tgt is kept as given, neither replaced
    // by the voice's average of 0.05 nor scaled by the rate of the surrounding sig.
    EXPECT_NEAR(s->phones[4].dur, 0.2f, 1e-6);
    ZEVA_spurt_set_spurtxml(s);
    std::string doc = ZEVA_buf_get(ZEVA_spurt_spurtxml(s));
    // The input gave only spurt_id and genre; the writer fills in the other three attributes.
    EXPECT_NE(doc.find("<spurt spurt_id=\"u7\" speaker_id=\"unknown\" paragraph_no=\"0000\" sentence_no=\"000\" "
                       "genre=\"news\">"),
              std::string::npos)
        << doc;
    // A value holding double quotes must be written in single quotes, or it would end early when
    // read back.
    EXPECT_NE(doc.find("variant='a \"b\"'"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<mark name=\"start\"/>"), std::string::npos) << doc;
    // In the input this mark came after the closing sig tag; the writer puts it directly behind
    // the word's lex.
    EXPECT_NE(doc.find("</lex><mark name=\"mid\"/>"), std::string::npos) << doc;

    ZEVA_spurt *again = front(v, doc);
    EXPECT_EQ(describe(again), describe(s)) << doc;
    EXPECT_STREQ(ZEVA_spurt_search_tag_attrib(again, 1, "sig", 3, "rate", 4, NULL), "1.2");
    EXPECT_STREQ(ZEVA_spurt_search_tag_attrib(again, 1, "usel", 4, "variant", 7, NULL), "a \"b\"");
    /* once the F0 targets are whole, the document is a fixed point */
    ZEVA_spurt_set_spurtxml(again);
    // The first document is not compared with this one as text, because its F0 targets may carry
    // fractions that the reading drops.
    std::string doc2 = ZEVA_buf_get(ZEVA_spurt_spurtxml(again));
    EXPECT_NE(doc2.find("f0_tgt=\"149.000 147.000 "), std::string::npos) << doc2;
    ZEVA_spurt *third = front(v, doc2);
    ZEVA_spurt_set_spurtxml(third);
    EXPECT_EQ(std::string(ZEVA_buf_get(ZEVA_spurt_spurtxml(third))), doc2);
    // The utterances were made on the voice, so they go before it.
    ZEVA_spurt_delete(third);
    ZEVA_spurt_delete(again);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}
