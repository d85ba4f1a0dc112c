/*
 * Checks how phones get into a spurt, word by word, and how single phones are then inserted or
 * removed. A test builds words through the fixture, gives them pronunciations in word order, and
 * reads the phone and word records directly, because an edit has to keep both in step. Setting the
 * last word's pronunciation moves the status on and closes that stage; building syllables closes
 * phone editing too. Refusals are told apart by the return value, the status and the text gathered
 * in the spurt's error buffer. Spurts are deleted by hand before the voice they were built on.
 */
#include <gtest/gtest.h>

#include <string>

#include "front/pron.h"
#include "front/syl.h"
#include "front/xml.h"
#include "front/front_fixture.h"

using namespace front_fixture;

namespace {
// Deletes the voice when the test's scope ends, including when a failed ASSERT returns early.
// Declare it before any spurt that uses the voice.
struct Voiced {
    ZEVA_voice *v = voice();
    ~Voiced() { ZEVA_voice_delete(v); }
};
// Returns a copy, so the text stays valid after the spurt is deleted. Messages accumulate in the
// buffer until it is cleared.
std::string err(const ZEVA_spurt *s) { return ZEVA_buf_get(ZEVA_spurt_error(s)); }
} // namespace

TEST(ZevaPron, SymbolsStressAndBreaks)
{
    Voiced V;
    ZEVA_spurt *s = words(V.v, {"hello"});
    // The length -1 means up to the terminator. The dot makes no phone: it sets sylpos -1 on the
    // phone before it, here e at index 1, which leaves four phones.
    EXPECT_EQ(ZEVA_set_pronunciation(s, 0, "h e . l ou1", -1, 7), 1);
    ASSERT_EQ(s->no_phones, 4);
    EXPECT_EQ(phones(s), "h e l ou");
    EXPECT_EQ(s->phones[1].sylpos, -1);
    EXPECT_EQ(s->phones[3].stress, 1);
    EXPECT_EQ(s->phones[0].stress, 0);
    EXPECT_EQ(s->words[0].phone, 0);
    EXPECT_EQ(s->words[0].no_phones, 4);
    EXPECT_EQ(s->words[0].freq, 7);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PRON_END);
    // The unit count is one more than the phone count, here 4 + 1.
    EXPECT_EQ(ZEVA_spurt_no_units(s), 5);
    EXPECT_EQ(err(s), "");
    ZEVA_spurt_delete(s);

    /* a final digit is the stress even after a digit in the name */
    s = words(V.v, {"x"});
    // Only the last digit is split off: "ou12" gives the name ou1 with stress 2. The unknown q9
    // still takes a phone slot, with id 0 and stress 9, and the call still returns 1.
    EXPECT_EQ(ZEVA_set_pronunciation(s, 0, "ou12\tq9", -1, 0), 1);
    EXPECT_EQ(phones(s), "ou1 "); /* id 0 names nothing */
    EXPECT_EQ(s->phones[0].stress, 2);
    EXPECT_EQ(s->phones[1].pidx, 0);
    EXPECT_EQ(s->phones[1].stress, 9);
    EXPECT_EQ(err(s), "Unknown Phone:q9\n");
    ZEVA_spurt_delete(s);
}

TEST(ZevaPron, OrderAndStatusRefusals)
{
    Voiced V;
    ZEVA_spurt *s = words(V.v, {"a", "b", "c"});
    // Words are taken strictly in the order 0, 1, 2, so starting at word 1 is refused. A refusal
    // does not advance the expected word, and word 0 is still accepted below.
    EXPECT_EQ(ZEVA_set_pronunciation(s, 1, "e", -1, 0), 0);
    EXPECT_EQ(err(s), "PRON: Attempt to alter pronunciation mid word\n");
    EXPECT_EQ(ZEVA_set_pronunciation(s, 3, "e", -1, 0), 0);
    EXPECT_EQ(ZEVA_set_pronunciation(s, -1, "e", -1, 0), 0);
    EXPECT_EQ(ZEVA_set_pronunciation(s, 0, "h e", -1, 0), 1);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PRON_START);
    EXPECT_EQ(ZEVA_set_pronunciation(s, 0, "h e", -1, 0), 0); /* again */
    EXPECT_EQ(ZEVA_set_pronunciation(s, 2, "h e", -1, 0), 0); /* skips word 1 */
    EXPECT_EQ(ZEVA_set_pronunciation(s, 1, "l", -1, 0), 1);
    EXPECT_EQ(ZEVA_set_pronunciation(s, 2, "ou", -1, 0), 1);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PRON_END);
    // Drops the earlier refusals so that the comparison below sees just the two status messages.
    ZEVA_buf_clear(ZEVA_spurt_error(s));
    EXPECT_EQ(ZEVA_set_pronunciation(s, 2, "ou", -1, 0), 0);
    EXPECT_EQ(ZEVA_spurt_words_set_freq(s, 0, 3), 0);
    EXPECT_EQ(err(s), "PRON: spurt status error, expects ZEVA_SPURT_XML_END\n"
                      "PROSODY: word freq, spurt status error, expects ZEVA_SPURT_XML_END\n");
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK);
    ZEVA_spurt_delete(s);

    s = words(V.v, {"a"});
    // No pronunciation is set yet, so the status check passes and the index check is what refuses:
    // word 1 of a single word.
    EXPECT_EQ(ZEVA_spurt_words_set_freq(s, 1, 3), 0);
    EXPECT_EQ(err(s), "PROSODY: word freq, Word out of bounds\n");
    ZEVA_spurt_delete(s);
}

/* An empty text, white space only or only breaks: one "-" phone, result 0,
   and the next word is still accepted. */
TEST(ZevaPron, EmptyPronunciations)
{
    Voiced V;
    for (const char *p : {"", " \t\n", ".", " . . ", (const char *)NULL}) {
        ZEVA_spurt *s = words(V.v, {"a", "b"});
        EXPECT_EQ(ZEVA_set_pronunciation(s, 0, "h", -1, 0), 1);
        // The result 0 does not mean refusal here: the word gets its placeholder phone and the
        // status still reaches ZEVA_SPURT_PRON_END.
        EXPECT_EQ(ZEVA_set_pronunciation(s, 1, p, p ? -1 : 0, 0), 0) << (p ? p : "NULL");
        EXPECT_EQ(s->words[1].no_phones, 1);
        EXPECT_EQ(s->phones[1].pidx, 0);
        EXPECT_EQ(s->phones[0].sylpos, 0) << "a lone break must not reach the previous word";
        EXPECT_EQ(err(s), "PRON: Attempt add null pronunciation\n");
        EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PRON_END);
        ZEVA_spurt_delete(s);
    }
    ZEVA_spurt *s = words(V.v, {"a", "b"});
    EXPECT_EQ(ZEVA_set_pronunciation(s, 0, "", 0, 0), 0);
    EXPECT_EQ(ZEVA_set_pronunciation(s, 1, "e", 1, 0), 1);
    ZEVA_spurt_delete(s);
}

TEST(ZevaPron, WithoutVoiceNamesAreLocal)
{
    // With no voice to look names up in, each new name gets the next negative id. The second k
    // finds the first one's id, -1, instead of taking -3.
    ZEVA_spurt *s = ZEVA_spurt_new(NULL);
    Builder{s}.word("x");
    EXPECT_EQ(ZEVA_set_pronunciation(s, 0, "k a k", -1, 0), 1);
    EXPECT_EQ(s->phones[0].pidx, -1);
    EXPECT_EQ(s->phones[1].pidx, -2);
    EXPECT_EQ(s->phones[2].pidx, -1);
    EXPECT_EQ(phones(s), "k a k");
    EXPECT_EQ(err(s), "");
    ZEVA_spurt_delete(s);
}

namespace {
// Six phones, h e | l | w er d, so the words start at 0, 2 and 3. The trailing dot puts the break
// on phone 1.
ZEVA_spurt *three(ZEVA_voice *v)
{
    ZEVA_spurt *s = words(v, {"one", "two", "three"});
    ZEVA_set_pronunciation(s, 0, "h e .", -1, 0);
    ZEVA_set_pronunciation(s, 1, "l", -1, 0);
    ZEVA_set_pronunciation(s, 2, "w er d", -1, 0);
    return s;
}
} // namespace

TEST(ZevaPron, InsertPhone)
{
    Voiced V;
    ZEVA_spurt *s = three(V.v);
    int t = pid(V.v, "t");
    /* after a phone with a break: the break moves on */
    EXPECT_EQ(ZEVA_spurt_insert_phone(s, 1, t, 3, 1), 1);
    // Phone t went in after index 1 and joined the word of that phone, so the starts of words 1
    // and 2 move from 2 and 3 to 3 and 4.
    EXPECT_EQ(phones(s), "h e t l w er d");
    EXPECT_EQ(s->phones[1].sylpos, 0);
    EXPECT_EQ(s->phones[2].sylpos, -1);
    EXPECT_EQ(s->phones[2].stress, 3);
    EXPECT_EQ(s->phones[2].widx, 0);
    EXPECT_EQ(s->words[0].no_phones, 3);
    EXPECT_EQ(s->words[1].phone, 3);
    EXPECT_EQ(s->words[2].phone, 4);
    EXPECT_EQ(ZEVA_spurt_no_units(s), 8);
    /* before: the break stays */
    EXPECT_EQ(ZEVA_spurt_insert_phone(s, 2, t, 0, 0), 1);
    EXPECT_EQ(phones(s), "h e t t l w er d");
    EXPECT_EQ(s->phones[3].sylpos, -1);
    EXPECT_EQ(s->phones[2].sylpos, 0);
    /* before the first phone of a word: it becomes the word's first */
    EXPECT_EQ(ZEVA_spurt_insert_phone(s, 5, t, 0, 0), 1);
    EXPECT_EQ(s->words[2].phone, 5);
    EXPECT_EQ(s->phones[5].widx, 2);
    EXPECT_EQ(s->words[2].no_phones, 4);
    // Nine phones now exist, so 8 is the last valid index.
    EXPECT_EQ(ZEVA_spurt_insert_phone(s, 9, t, 0, 0), 0);
    EXPECT_EQ(ZEVA_spurt_insert_phone(s, -1, t, 0, 0), 0);
    /* no edits once syllables exist */
    ASSERT_EQ(ZEVA_syl_max_onset(s), 1);
    EXPECT_EQ(ZEVA_spurt_insert_phone(s, 0, t, 0, 0), 0);
    EXPECT_EQ(ZEVA_spurt_delete_phone(s, 0), 0);
    ZEVA_spurt_delete(s);
}

TEST(ZevaPron, InsertGrowsThePhoneArray)
{
    Voiced V;
    ZEVA_spurt *s = words(V.v, {"a"});
    std::string p;
    for (int i = 0; i < 80; i++)
        p += "e ";
    ZEVA_set_pronunciation(s, 0, p.c_str(), -1, 0);
    // The array is exactly full, so the next insertion has to enlarge it. Enlarging may move it,
    // so read s->phones again afterwards.
    ASSERT_EQ(s->cap_phones, 80);
    EXPECT_EQ(ZEVA_spurt_insert_phone(s, 79, pid(V.v, "t"), 0, 1), 1);
    EXPECT_EQ(s->no_phones, 81);
    EXPECT_EQ(s->words[0].no_phones, 81);
    EXPECT_EQ(s->phones[80].pidx, pid(V.v, "t"));
    ZEVA_spurt_delete(s);
}

TEST(ZevaPron, DeletePhone)
{
    Voiced V;
    ZEVA_spurt *s = three(V.v);
    EXPECT_EQ(ZEVA_spurt_delete_phone(s, 0), 1);
    EXPECT_EQ(phones(s), "e l w er d");
    EXPECT_EQ(s->words[0].no_phones, 1);
    EXPECT_EQ(s->words[1].phone, 1);
    EXPECT_EQ(s->words[2].phone, 2);
    /* the only phone of word 1 of 3 */
    EXPECT_EQ(ZEVA_spurt_delete_phone(s, 1), 1);
    // Deleting a word's last phone removes the word as well. Word 2 becomes word 1, and its phones
    // must be renumbered to match.
    ASSERT_EQ(ZEVA_spurt_no_words(s), 2);
    EXPECT_STREQ(ZEVA_spurt_word(s, 1), "three");
    EXPECT_EQ(s->words[1].phone, 1);
    EXPECT_EQ(s->words[1].no_phones, 3);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(s->phones[i].widx, 1);
    EXPECT_EQ(s->words[2].id, 0); /* the freed record is zeroed */
    EXPECT_EQ(ZEVA_spurt_no_units(s), 5);
    // Four phones are left, so index 4 is just past the end.
    EXPECT_EQ(ZEVA_spurt_delete_phone(s, 4), 0);
    ZEVA_spurt_delete(s);
}

/* A word that opens or closes a tag hands that over to its neighbour when
   it is removed, so no tag is left closing without opening. */
TEST(ZevaPron, DeletedWordHandsOverItsTags)
{
    Voiced V;
    ZEVA_spurt *s = ZEVA_spurt_new(V.v);
    Builder b{s};
    int sig = b.tag("sig", {{"rate", "1.2"}});
    int usel = b.tag("usel");
    b.word("a");
    // A reference attaches to the word added last, so sig spans a to c and usel spans b to c.
    b.ref(sig, ZEVA_XML_START);
    b.word("b");
    b.ref(sig, ZEVA_XML_WITHIN);
    b.ref(usel, ZEVA_XML_START);
    b.word("c");
    b.ref(sig, ZEVA_XML_END);
    b.ref(usel, ZEVA_XML_END);
    // With one phone per word, each deletion below removes a whole word.
    ZEVA_set_pronunciation(s, 0, "e", -1, 0);
    ZEVA_set_pronunciation(s, 1, "a", -1, 0);
    ZEVA_set_pronunciation(s, 2, "er", -1, 0);
    EXPECT_EQ(ZEVA_spurt_delete_phone(s, 0), 1); /* word a opened sig */
    // Word b was inside sig and now opens it; its own opening of usel is unchanged.
    EXPECT_EQ(ZEVA_spurt_word_tagref_pos(s, 0, 0), ZEVA_XML_START);
    EXPECT_EQ(ZEVA_spurt_word_tagref_pos(s, 0, 1), ZEVA_XML_START);
    EXPECT_EQ(ZEVA_spurt_delete_phone(s, 1), 1); /* word c closed both */
    ASSERT_EQ(ZEVA_spurt_no_words(s), 1);
    // Word b already opened both tags and now takes over both closings, so each starts and ends on
    // it.
    EXPECT_EQ(ZEVA_spurt_word_tagref_pos(s, 0, 0), ZEVA_XML_START_END);
    EXPECT_EQ(ZEVA_spurt_word_tagref_pos(s, 0, 1), ZEVA_XML_START_END);
    ZEVA_spurt_delete(s);
}
