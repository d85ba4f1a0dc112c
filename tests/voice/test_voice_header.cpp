/*
 * Tests the voice header, a table of named text values stored behind three leading 32-bit words.
 * Headers are built empty, changed by key and written out as one block, then read back over that
 * block without copying the values. A header made over a block can be queried but not changed, and
 * the block has to outlive it.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "voice/voice_header.h"
#include "zuta/array.h"

namespace {

// The end pointer returned by the writer must land exactly on data_sz bytes, so the size
// computation and the writer are held to agree.
std::vector<char> written(const ZEVA_voice_header *h)
{
    std::vector<char> out((size_t)ZEVA_voice_header_data_sz(h), 'x');
    EXPECT_EQ((char *)ZEVA_voice_header_fill_data(h, out.data()), out.data() + out.size());
    return out;
}

TEST(ZevaVoiceHeader, NewEmptyHeader)
{
    ZEVA_voice_header *h = ZEVA_voice_header_new_empty();
    EXPECT_EQ(ZEVA_voice_header_no_values(h), 32);
    EXPECT_EQ(ZEVA_voice_header_isdynam(h), 1);
    EXPECT_STREQ(ZEVA_voice_header_keyval(h, "HEADER_ID", -1), "QUILLSONG HEADER");
    EXPECT_STREQ(ZEVA_voice_header_index_value(h, 1), "2.3");
    for (int i = 2; i < 32; i++)
        EXPECT_STREQ(ZEVA_voice_header_index_value(h, i), "");
    // The value strings with their terminators take S = 17 + 4 + 30 = 51 bytes: the header id, the
    // version and thirty empty strings. 12 + align4(51 + 1022) = 12 + 1076 = 1088.
    EXPECT_EQ(ZEVA_voice_header_data_sz(h), 1088);
    EXPECT_EQ(ZEVA_voice_header_header_sz(h), 1088u);
    EXPECT_STREQ(ZEVA_voice_header_index_key(h, 31), "UNITTYPE");
    for (int i : {-1, 32})
        EXPECT_STREQ(ZEVA_voice_header_index_key(h, i), "");
    EXPECT_STREQ(ZEVA_voice_header_index_value(h, 32), "");
    ZEVA_voice_desc d[2];
    // The block is described as two runs, 3 words and then 1076 characters: 3 * 4 + 1076 = 1088.
    EXPECT_EQ(ZEVA_voice_header_fill_desc(h, d), d + 2);
    EXPECT_EQ(d[0].n, 3);
    EXPECT_EQ(d[1].n, 1076);
    EXPECT_EQ(d[1].type, ZEVA_CHAR);
    ZEVA_voice_header_delete(h);
}

TEST(ZevaVoiceHeader, KeysMatchByPrefixInSlotOrder)
{
    ZEVA_voice_header *h = ZEVA_voice_header_new_empty();
    EXPECT_EQ(ZEVA_voice_header_set_value(h, "LANGUAGE", 8, "English", 7), 1);
    EXPECT_EQ(ZEVA_voice_header_set_value(h, "LANGUAGE_ID", 11, "en-GBxx", 5), 1);
    EXPECT_EQ(ZEVA_voice_header_set_value(h, "VOICE_DATA_SZ", -1, "1234", 4), 1);
    EXPECT_STREQ(ZEVA_voice_header_keyval(h, "LANGUAGE", 8), "English");
    EXPECT_STREQ(ZEVA_voice_header_keyval(h, "LANGUAGE_ID", 11), "en-GB");
    // A shortened key finds the first slot whose key begins with it. LANGUAGE is also a prefix of
    // LANGUAGE_ID, so slot order decides which of the two it finds.
    EXPECT_STREQ(ZEVA_voice_header_keyval(h, "VOICE_DATA", 10), "1234");
    EXPECT_STREQ(ZEVA_voice_header_keyval(h, "NOSUCHKEY", -1), "");
    EXPECT_EQ(ZEVA_voice_header_set_value(h, "NOSUCHKEY", -1, "x", 1), 0);
    ZEVA_voice_header_delete(h);
}

TEST(ZevaVoiceHeader, ReadInPlaceAndInTheOtherByteOrder)
{
    ZEVA_voice_header *h = ZEVA_voice_header_new_empty();
    ZEVA_voice_header_set_value(h, "SEX", -1, "female", 6);
    std::vector<char> img = written(h);
    ZEVA_voice_header *r = ZEVA_voice_header_new_const(img.data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_voice_header_isdynam(r), 0);
    EXPECT_EQ(ZEVA_voice_header_data(r), img.data());
    EXPECT_EQ(ZEVA_voice_header_header_sz(r), (uint32_t)img.size());
    // SEX is slot 6: 12 bytes of words, 17 for the header id, 4 for the version and four empty
    // values of one byte each lie before it.
    EXPECT_EQ(ZEVA_voice_header_keyval(r, "SEX", 3), img.data() + 12 + 17 + 4 + 4); /* in place */
    EXPECT_STREQ(ZEVA_voice_header_keyval(r, "SEX", 3), "female");
    EXPECT_EQ(ZEVA_voice_header_set_value(r, "SEX", 3, "male", 4), 0);
    EXPECT_EQ(ZEVA_voice_check_load_version(r), 1);
    EXPECT_EQ(ZEVA_voice_header_isswapped(r), 0);
    ZEVA_voice_header_delete(r);

    // Only the leading words are reversed; the values are single bytes and read the same in either
    // order.
    for (int w = 0; w < 3; w++)
        std::reverse(img.begin() + 4 * w, img.begin() + 4 * w + 4);
    r = ZEVA_voice_header_new_const(img.data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_voice_header_isswapped(r), 1);
    EXPECT_EQ(ZEVA_voice_header_no_values(r), 32);
    EXPECT_STREQ(ZEVA_voice_header_keyval(r, "SEX", 3), "female");
    ZEVA_voice_header_delete(r);

    /* two empty values: S = 2 */
    std::vector<char> small(1036, 0);
    int32_t w3[3] = {1036, 2, 0};
    memcpy(small.data(), w3, 12);
    r = ZEVA_voice_header_new_const(small.data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_voice_header_data_sz(r), 1036);
    EXPECT_STREQ(ZEVA_voice_header_keyval(r, "LOAD_VERSION", -1), "");
    EXPECT_STREQ(ZEVA_voice_header_keyval(r, "SEX", -1), ""); /* beyond its values */
    ZEVA_voice_header_delete(r);
    /* values that run past the size */
    std::fill(small.begin() + 12, small.end(), 'a');
    // With no zero byte left after the words, neither value ends inside the block, so it is
    // refused.
    EXPECT_EQ(ZEVA_voice_header_new_const(small.data()), nullptr);
    EXPECT_EQ(ZEVA_voice_header_new_const_sz(img.data(), 100), nullptr);
    ZEVA_voice_header_delete(h);
}

TEST(ZevaVoiceHeader, LoadVersions)
{
    ZEVA_voice_header *h = ZEVA_voice_header_new_empty();
    // Versions are compared as text, not as numbers: 2.30 fails although 2.3 passes, and so does a
    // trailing space.
    struct { const char *v; int ok; } cases[] = {
        {"2.1", 1}, {"2.2", 1}, {"2.25", 1}, {"2.3", 1}, {"2.4", 0}, {"2.30", 0}, {"", 0}, {"2.3 ", 0}};
    for (auto c : cases) {
        ZEVA_voice_header_set_value(h, "LOAD_VERSION", -1, c.v, (int)strlen(c.v));
        EXPECT_EQ(ZEVA_voice_check_load_version(h), c.ok) << c.v;
    }
    EXPECT_STREQ(ZEVA_voice_load_version(), "2.3");
    EXPECT_EQ(ZEVA_voice_header_max_sz(), 12000);
    EXPECT_EQ(ZEVA_voice_header_system_no_values(), 32);
    ZEVA_voice_header_delete(h);
}

TEST(ZevaVoiceHeader, ValuesMayNotPassTheSizeLimit)
{
    ZEVA_voice_header *h = ZEVA_voice_header_new_empty();
    /* 12 + align4(S + 1022) <= 12000 holds up to S = 10966 */
    std::string big(10966 - 51, 'v');
    // BUILD_ID was empty, so S grows from 51 by the 10915 characters to 10966, which lands exactly
    // on the limit.
    EXPECT_EQ(ZEVA_voice_header_set_value(h, "BUILD_ID", -1, big.c_str(), (int)big.size()), 1);
    EXPECT_EQ(ZEVA_voice_header_data_sz(h), 12000);
    EXPECT_EQ(written(h).size(), 12000u);
    // Four more bytes would make the block 12004, so the call fails and the old empty value stays.
    EXPECT_EQ(ZEVA_voice_header_set_value(h, "REGION", -1, "abcd", 4), 0);
    EXPECT_STREQ(ZEVA_voice_header_keyval(h, "REGION", -1), "");
    /* a shorter value frees room again */
    EXPECT_EQ(ZEVA_voice_header_set_value(h, "BUILD_ID", -1, "b1", 2), 1);
    EXPECT_EQ(ZEVA_voice_header_set_value(h, "REGION", -1, "abcd", 4), 1);
    /* a header past the limit by other means is not written */
    char *huge = (char *)ZUTA_malloc(12001);
    memset(huge, 'h', 12000);
    ZUTA_free((void *)h->values[29]);
    h->values[29] = huge;
    // 20000 bytes exceed even the oversized block, and the untouched first x shows that the writer
    // refuses before it starts to store.
    std::vector<char> out(20000, 'x');
    EXPECT_EQ(ZEVA_voice_header_fill_data(h, out.data()), nullptr);
    EXPECT_EQ(out[0], 'x');
    ZEVA_voice_header_delete(h);
    ZEVA_voice_header_delete(NULL);
}

} // namespace
