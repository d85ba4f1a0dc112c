/*
 * Checks a dictionary that numbers words from 1 in order of first insertion, and the flat memory
 * image it can be written to and read from. The editing tests add words, then look them up by word
 * and by id, also after the arrays have grown. The image tests fill a buffer from an editable
 * dictionary and open a read-only one directly on those bytes, so the buffer has to outlive it.
 * The mode field separates editable, read-only and corrupt dictionaries, and an add to a read-only
 * one returns 0.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "voice/voice_desc.h"
#include "zuta/ZUTA_string.h"
#include "zuta/dict.h"

TEST(ZutaDict, IdsInOrderOfFirstInsertion)
{
    // A requested size of 0 falls back to room for 100 words.
    ZUTA_dict *d = ZUTA_dict_new_empty(0);
    EXPECT_EQ(d->capacity, 100);
    EXPECT_EQ(d->mode, (uint32_t)ZUTA_DICT_EDIT);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "a", 1), 1);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "b", 1), 2);
    // Adding a known word returns its existing id and leaves the size at 2.
    EXPECT_EQ(ZUTA_dict_add_entry(d, "a", 1), 1);
    EXPECT_EQ(ZUTA_dict_size(d), 2);
    // Each stored word counts its NUL, so a and b take 2 + 2 bytes and the repeated a takes none.
    EXPECT_EQ(d->word_bytes, 4u);
    EXPECT_STREQ(ZUTA_dict_lookup_index(d, 2), "b");
    EXPECT_EQ(ZUTA_dict_lookup_index(d, 3), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZUTA_dict_lookup_index(d, 0), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZUTA_dict_lookup_index(d, -1), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "b", 1), 2);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "c", 1), 0);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "b", 0), 0); /* lengths must agree */
    // An empty or negative length is refused with 0, which is no word's id; the next new word
    // still gets 3, so no id is used up.
    EXPECT_EQ(ZUTA_dict_add_entry(d, "", 0), 0);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "x", -1), 0);
    /* case-sensitive, any byte but NUL */
    EXPECT_EQ(ZUTA_dict_add_entry(d, "A", 1), 3);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "\xC3\xA9", 2), 4);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "\xC3\xA9", 2), 4);
    ZUTA_dict_delete(d);
}

TEST(ZutaDict, LocFactorNegatesIdsBothWays)
{
    ZUTA_dict *d = ZUTA_dict_new_empty(20);
    EXPECT_EQ(ZUTA_dict_set_loc(d, -1), 1);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "a", 1), -1);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "b", 1), -2);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "a", 1), -1);
    EXPECT_STREQ(ZUTA_dict_lookup_index(d, -2), "b");
    // The sign has to match the factor: a positive id finds nothing while ids are negative.
    EXPECT_EQ(ZUTA_dict_lookup_index(d, 2), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "b", 1), -2);
    ZUTA_dict_delete(d);
}

TEST(ZutaDict, SmallDictionaryGrowsWordsBy100AndKeepsItsBuckets)
{
    ZUTA_dict *d = ZUTA_dict_new_empty(1);
    EXPECT_EQ(d->capacity, 1);
    EXPECT_EQ(d->hash->nbuckets, 2u);
    for (int i = 0; i < 1000; i++) {
        std::string w = "w" + std::to_string(i);
        ASSERT_EQ(ZUTA_dict_add_entry(d, w.c_str(), (int32_t)w.size()), i + 1);
    }
    // Capacity goes 1, 101, 201 and so on, and the tenth step reaches 1001, the first value that
    // holds 1000 words.
    EXPECT_EQ(d->capacity, 1001);
    // The bucket count is fixed at creation, so the two chains hold 500 words each on average.
    EXPECT_EQ(d->hash->nbuckets, 2u);
    // A second pass, after all growth, shows that moving the arrays lost neither words nor hash
    // links.
    for (int i = 0; i < 1000; i++) {
        std::string w = "w" + std::to_string(i);
        ASSERT_EQ(ZUTA_dict_lookup_word(d, w.c_str(), (int32_t)w.size()), i + 1);
        ASSERT_EQ(w, ZUTA_dict_lookup_index(d, i + 1));
    }
    ZUTA_dict_delete(d);
}

TEST(ZutaDict, ReadOnlyDictionaryRefusesAdds)
{
    ZUTA_dict *d = ZUTA_dict_new_empty(4);
    ZUTA_dict_add_entry(d, "a", 1);
    d->mode = ZUTA_DICT_CONST;
    EXPECT_EQ(ZUTA_dict_add_entry(d, "b", 1), 0);
    // Even a word that is present gives 0 in this mode; finding its id takes a lookup.
    EXPECT_EQ(ZUTA_dict_add_entry(d, "a", 1), 0);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "a", 1), 1);
    ZUTA_dict_delete(d);
    ZUTA_dict_delete(NULL);
    EXPECT_EQ(ZUTA_dict_lookup_index(NULL, 1), ZUTA_EMPTY_STRING);
}

namespace {

std::vector<char> dict_image(const ZUTA_dict *d)
{
    // The x filler makes any byte that the fill leaves unwritten visible, padding included.
    std::vector<char> img((size_t)ZUTA_dict_data_sz(d), 'x');
    EXPECT_EQ(ZUTA_dict_fill_data(d, img.data()), img.data() + img.size());
    return img;
}

} // namespace

TEST(ZutaDictImage, LayoutAndDescriptors)
{
    ZUTA_dict *d = ZUTA_dict_new_empty(4);
    ZUTA_dict_add_entry(d, "a", 1);
    ZUTA_dict_add_entry(d, "bc", 2);
    std::vector<char> img = dict_image(d);
    // The count comes first as a little-endian 32-bit integer. The words with their NULs take 2 +
    // 3 = 5 bytes and are padded with zeros to 8, for 12 in total.
    const char want[] = {2, 0, 0, 0, 'a', 0, 'b', 'c', 0, 0, 0, 0};
    ASSERT_EQ(img.size(), sizeof want);
    EXPECT_EQ(memcmp(img.data(), want, sizeof want), 0);
    ZEVA_voice_desc desc[2];
    EXPECT_EQ(ZUTA_dict_desc_sz(d), 2);
    EXPECT_EQ(ZUTA_dict_fill_desc(d, desc), desc + 2);
    // The descriptors match the layout: one integer for the count, then 8 characters including the
    // padding.
    EXPECT_EQ(desc[0].n, 1);
    EXPECT_EQ(desc[0].type, ZEVA_INT);
    EXPECT_EQ(desc[1].n, 8);
    EXPECT_EQ(desc[1].type, ZEVA_CHAR);

    /* read in place: the words are the image's own bytes */
    ZUTA_dict *r = ZUTA_dict_new_const(img.data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mode, (uint32_t)ZUTA_DICT_CONST);
    EXPECT_EQ(ZUTA_dict_lookup_word(r, "bc", 2), 2);
    // The word bc starts at 6, after 4 count bytes and the two bytes of a. Equal pointers prove
    // that nothing was copied.
    EXPECT_EQ(ZUTA_dict_lookup_index(r, 2), img.data() + 6);
    EXPECT_EQ(ZUTA_dict_add_entry(r, "d", 1), 0);
    EXPECT_EQ(ZUTA_dict_data_sz(r), 12);
    EXPECT_EQ(dict_image(r), img);
    ZUTA_dict_delete(r);
    ZUTA_dict_delete(d);

    ZUTA_dict *e = ZUTA_dict_new_empty(1);
    std::vector<char> ei = dict_image(e);
    // Without words the image is just the four zero bytes of the count.
    EXPECT_EQ(ei, std::vector<char>(4, 0));
    ZUTA_dict_fill_desc(e, desc);
    EXPECT_EQ(desc[1].n, 0);
    ZUTA_dict *er = ZUTA_dict_new_const(ei.data());
    EXPECT_EQ(ZUTA_dict_size(er), 0);
    ZUTA_dict_delete(er);
    ZUTA_dict_delete(e);
}

TEST(ZutaDictImage, BrokenImagesAreMarkedOrRefused)
{
    /* a repeated word: corrupt, the words before it stay */
    const char dup[] = {2, 0, 0, 0, 'a', 0, 'a', 0};
    ZUTA_dict *d = ZUTA_dict_new_const(dup);
    // The count promises two words but the second repeats the first, so loading stops there with
    // one usable word.
    EXPECT_EQ(d->mode, (uint32_t)ZUTA_DICT_CORRUPT);
    EXPECT_EQ(ZUTA_dict_size(d), 1);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "a", 1), 1);
    ZUTA_dict_delete(d);

    /* words of 5000 bytes load, of 5001 do not */
    for (int len : {5000, 5001}) {
        // Room for the count, the word, its NUL and 8 spare zero bytes.
        std::vector<char> img(4 + (size_t)len + 1 + 8, 0);
        img[0] = 1;
        memset(img.data() + 4, 'w', (size_t)len);
        d = ZUTA_dict_new_const(img.data());
        EXPECT_EQ(d->mode, len == 5000 ? (uint32_t)ZUTA_DICT_CONST : (uint32_t)ZUTA_DICT_CORRUPT) << len;
        ZUTA_dict_delete(d);
    }

    /* bounded reading: counts and words that pass the bytes there are */
    const char img[] = {3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 'c'};
    // Three bytes cannot hold the count, so there is no dictionary at all, not even a corrupt one.
    EXPECT_EQ(ZUTA_dict_new_const_sz(img, 3), nullptr);
    d = ZUTA_dict_new_const_sz(img, sizeof img);
    EXPECT_EQ(d->mode, (uint32_t)ZUTA_DICT_CORRUPT);
    // a and b are complete; the third word reaches the end of the bytes without a NUL and is
    // dropped.
    EXPECT_EQ(ZUTA_dict_size(d), 2);
    ZUTA_dict_delete(d);
    const char huge[] = {0, 0, 0, 0x40, 0, 0, 0, 0};
    // A count of 0x40000000 cannot fit in the four bytes that follow, so it is refused outright.
    EXPECT_EQ(ZUTA_dict_new_const_sz(huge, sizeof huge), nullptr);
    const char neg[] = {(char)0xff, (char)0xff, (char)0xff, (char)0xff};
    EXPECT_EQ(ZUTA_dict_new_const_sz(neg, sizeof neg), nullptr);
}
