#include <gtest/gtest.h>

#include <string>

#include "zuta/ZUTA_string.h"
#include "zuta/dict.h"

TEST(ZutaDict, IdsInOrderOfFirstInsertion)
{
    ZUTA_dict *d = ZUTA_dict_new_empty(0);
    EXPECT_EQ(d->capacity, 100);
    EXPECT_EQ(d->mode, (uint32_t)ZUTA_DICT_EDIT);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "a", 1), 1);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "b", 1), 2);
    EXPECT_EQ(ZUTA_dict_add_entry(d, "a", 1), 1);
    EXPECT_EQ(ZUTA_dict_size(d), 2);
    EXPECT_EQ(d->word_bytes, 4u);
    EXPECT_STREQ(ZUTA_dict_lookup_index(d, 2), "b");
    EXPECT_EQ(ZUTA_dict_lookup_index(d, 3), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZUTA_dict_lookup_index(d, 0), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZUTA_dict_lookup_index(d, -1), ZUTA_EMPTY_STRING);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "b", 1), 2);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "c", 1), 0);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "b", 0), 0); /* lengths must agree */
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
    EXPECT_EQ(d->capacity, 1001);
    EXPECT_EQ(d->hash->nbuckets, 2u);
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
    EXPECT_EQ(ZUTA_dict_add_entry(d, "a", 1), 0);
    EXPECT_EQ(ZUTA_dict_lookup_word(d, "a", 1), 1);
    ZUTA_dict_delete(d);
    ZUTA_dict_delete(NULL);
    EXPECT_EQ(ZUTA_dict_lookup_index(NULL, 1), ZUTA_EMPTY_STRING);
}
