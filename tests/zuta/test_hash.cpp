#include <gtest/gtest.h>

#include <string.h>

#include "zuta/hash.h"

TEST(ZutaHash, BucketCountIsLeastPowerOfTwo)
{
    struct {
        uint32_t size, buckets;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {100, 128}, {1000, 1024}};
    for (auto c : cases) {
        ZUTA_hash *h = ZUTA_hash_new(c.size, 1);
        EXPECT_EQ(h->nbuckets, c.buckets) << c.size;
        ZUTA_hash_delete(h);
    }
}

TEST(ZutaHash, WholeValuesUseSignedBytes)
{
    /* 0xC3 enters as -61: with unsigned bytes it would be 1106791987 */
    EXPECT_EQ(ZUTA_hash_value("\xC3", 1), 2781826611u);
    EXPECT_NE(ZUTA_hash_value("\xC3", 1), 1106791987u);
    EXPECT_EQ(ZUTA_hash_value("", 0), 0u);
    /* NUL-terminated text hashes as its bytes with their length */
    EXPECT_EQ(ZUTA_hash_value("abc", 0), ZUTA_hash_value("abc", 3));
    EXPECT_EQ(ZUTA_hash_value("abc", -1), ZUTA_hash_value("abc", 3));
    /* pairs: ((('a'<<8)+'b')*M + 2)*M, a trailing odd byte as (c<<8) */
    const uint32_t M = 17109811u;
    EXPECT_EQ(ZUTA_hash_value("ab", 2), ((('a' << 8) + 'b') * M + 2u) * M);
    EXPECT_EQ(ZUTA_hash_value("abc", 3), (((('a' << 8) + 'b') * M + ('c' << 8)) * M + 3u) * M);
}

TEST(ZutaHash, SignatureBytesMaskedWithZerosAsOne)
{
    uint32_t h = ZUTA_hash_value("\xC3", 1); /* 0xA5CF4E33 */
    unsigned char out[4] = {0, 0, 0, 0};
    EXPECT_EQ(ZUTA_hash_function("\xC3", 1, out, 32), h);
    EXPECT_EQ(out[0], h & 0xff);
    memset(out, 0xee, sizeof out);
    EXPECT_EQ(ZUTA_hash_function("\xC3", 1, out, 12), 0x0E33u);
    EXPECT_EQ(out[2], 0xee); /* ceil(12/8) = 2 bytes written */
    EXPECT_EQ(ZUTA_hash_function("\xC3", 1, out, 0), 0u);
    /* bit 8 of the value is 0: the masked byte is written as 1 */
    EXPECT_EQ(ZUTA_hash_function("\xC3", 1, out, 9), 0x0133u);
    EXPECT_EQ(out[1], 1);
}

TEST(ZutaHash, OwningInsertCopiesKeysAndRefusesDuplicates)
{
    ZUTA_hash *h = ZUTA_hash_new(2, 1);
    char key[3] = {'a', 'b', 0};
    const char *k1 = ZUTA_hash_insert_uniq(h, key, 2, 7);
    ASSERT_NE(k1, nullptr);
    EXPECT_NE(k1, key);
    EXPECT_STREQ(k1, "ab");
    EXPECT_EQ(ZUTA_hash_insert_uniq(h, "ab", 2, 8), nullptr);
    /* a, b and a, b, NUL are different keys */
    EXPECT_NE(ZUTA_hash_insert_uniq(h, key, 3, 9), nullptr);
    EXPECT_EQ(h->count, 2u);
    key[0] = 'z';
    EXPECT_EQ(ZUTA_hash_match(h, "ab", 2)->value, 7);
    EXPECT_EQ(ZUTA_hash_match(h, "ab\0", 3)->value, 9);
    EXPECT_EQ(ZUTA_hash_match(h, "ab", 0), nullptr); /* recorded with length 2 */
    EXPECT_EQ(ZUTA_hash_match(h, "a", 1), nullptr);
    ZUTA_hash_node node = {NULL, "x", 1, 1};
    EXPECT_EQ(ZUTA_hash_insert_uniq_const(h, &node), 0); /* owning table */
    ZUTA_hash_delete(h);
}

TEST(ZutaHash, ChainsKeepInsertionOrderAtTheTail)
{
    ZUTA_hash *h = ZUTA_hash_new(2, 0);
    ZUTA_hash_node n[6] = {};
    const char *words[6] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 6; i++) {
        n[i].key = words[i];
        n[i].len = 1;
        n[i].value = i + 1;
        EXPECT_EQ(ZUTA_hash_insert_uniq_const(h, &n[i]), 1);
    }
    ZUTA_hash_node dup = {NULL, "c", 1, 99};
    EXPECT_EQ(ZUTA_hash_insert_uniq_const(h, &dup), 0);
    EXPECT_EQ(ZUTA_hash_insert_uniq(h, "g", 1, 1), nullptr); /* caller-node table */
    for (uint32_t b = 0; b < h->nbuckets; b++) {
        int last = 0;
        for (ZUTA_hash_node *p = h->buckets[b]; p; p = p->next) {
            EXPECT_GT(p->value, last);
            last = p->value;
        }
    }
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(ZUTA_hash_match(h, words[i], 1), &n[i]);
    ZUTA_hash_delete(h); /* nodes are ours, on the stack */
}

TEST(ZutaHash, EmptyWordOfAnImageMatchesOnlyAtLengthZero)
{
    ZUTA_hash *h = ZUTA_hash_new(2, 0);
    ZUTA_hash_node empty = {NULL, "", 0, 1};
    ASSERT_EQ(ZUTA_hash_insert_uniq_const(h, &empty), 1);
    EXPECT_EQ(ZUTA_hash_match(h, "", 0), &empty);
    /* hash of "ab" lands in some bucket; it must not match the empty word */
    EXPECT_EQ(ZUTA_hash_match(h, "ab", 0), nullptr);
    EXPECT_EQ(ZUTA_hash_match(h, "", 1), nullptr);
    ZUTA_hash_delete(h);
}
