/*
 * Exercises a growable string that keeps a NUL after its text, so it can be read as a C string at
 * any time. The tests drive it through creation, appending, inserting, deleting, replacing and
 * reading lines, and compare text and size after the steps. Some look at the underlying array,
 * whose size and capacity include the NUL. Several calls pass the string's own text as the source,
 * which must survive the buffer being moved or overwritten.
 */
#include <gtest/gtest.h>

#include <string>

#include "zuta/dystr.h"

// Built from the recorded size rather than up to the first NUL, so a wrong size shows up in
// comparisons.
static std::string _s(const ZUTA_dystr *d) { return std::string(ZUTA_dystr_cstr(d), ZUTA_dystr_sz(d)); }

TEST(ZutaDystr, NewCopiesAndReservesRoom)
{
    ZUTA_dystr *d = ZUTA_dystr_new(NULL, 0);
    EXPECT_EQ(ZUTA_dystr_sz(d), 0);
    EXPECT_STREQ(ZUTA_dystr_cstr(d), "");
    ZUTA_dystr_delete(d);
    d = ZUTA_dystr_new("abcdef", 3);
    EXPECT_EQ(ZUTA_dystr_sz(d), 3);
    EXPECT_STREQ(ZUTA_dystr_cstr(d), "abc");
    EXPECT_GE(d->a->capacity - d->a->sz, 3u); /* three more bytes fit without growth */
    ZUTA_dystr_delete(d);
    d = ZUTA_dystr_newcustom(NULL, 32, 32, 32);
    EXPECT_EQ(ZUTA_dystr_sz(d), 0);
    // Room for 32 bytes of text plus the NUL.
    EXPECT_GE(d->a->capacity, 33u);
    ZUTA_dystr_delete(d);
}

TEST(ZutaDystr, AppendForms)
{
    ZUTA_dystr *d = ZUTA_dystr_new(NULL, 0);
    EXPECT_EQ(ZUTA_dystr_append(d, "ab", -1), 1);
    // A length of 0 appends nothing and still succeeds, whereas -1 means up to the NUL.
    EXPECT_EQ(ZUTA_dystr_append(d, "xyz", 0), 1);
    EXPECT_EQ(_s(d), "ab");
    EXPECT_EQ(ZUTA_dystr_append2(d, "c", 1, "dd", -1), 1);
    EXPECT_EQ(ZUTA_dystr_append3(d, "e", -1, "f", 1, "g", -1), 1);
    EXPECT_EQ(ZUTA_dystr_append4(d, "1", -1, "2", -1, "3", -1, "4", -1), 1);
    EXPECT_EQ(_s(d), "abcddefg1234");
    // The smallest int is written as a difference because 2147483648 does not fit an int literal.
    EXPECT_EQ(ZUTA_dystr_appendint(d, -2147483647 - 1), 1);
    EXPECT_EQ(ZUTA_dystr_append2intCR(d, " n=", -1, 42), 1);
    EXPECT_EQ(_s(d), "abcddefg1234-2147483648 n=42\n");
    /* appending our own text survives the growth that moves it */
    ZUTA_dystr_truncate(d, 4);
    // Each pass doubles the text, from 4 bytes to 4 * 64 = 256 after six.
    for (int i = 0; i < 6; i++)
        ZUTA_dystr_append(d, ZUTA_dystr_cstr(d), -1);
    EXPECT_EQ(ZUTA_dystr_sz(d), 4 * 64);
    EXPECT_EQ(_s(d).substr(0, 8), "abcdabcd");
    EXPECT_EQ(ZUTA_dystr_cstr(d)[ZUTA_dystr_sz(d)], '\0');
    ZUTA_dystr_delete(d);
}

TEST(ZutaDystr, InsertAndDeleteRangesKeepTheNul)
{
    ZUTA_dystr *d = ZUTA_dystr_new("abc", 3);
    // The length comes before the position: two bytes of XYZ go in at index 1.
    EXPECT_EQ(ZUTA_dystr_insert_range(d, "XYZ", 2, 1), 1);
    EXPECT_EQ(_s(d), "aXYbc");
    // A position past the end is taken as the end.
    EXPECT_EQ(ZUTA_dystr_insert_range(d, "!", -1, 99), 1);
    EXPECT_EQ(ZUTA_dystr_insert_range(d, "?", -1, -1), 1); /* unsigned: past the end */
    EXPECT_EQ(_s(d), "aXYbc!?");
    EXPECT_EQ(ZUTA_dystr_delete_range(d, 1, 2), 1);
    EXPECT_EQ(_s(d), "abc!?");
    // The range is cut at the end of the text, so only the two bytes from index 3 go.
    EXPECT_EQ(ZUTA_dystr_delete_range(d, 3, 100), 1);
    EXPECT_EQ(_s(d), "abc");
    // Truncating to more than the current size changes nothing and still reports success.
    EXPECT_EQ(ZUTA_dystr_truncate(d, 10), 1);
    EXPECT_EQ(_s(d), "abc");
    EXPECT_EQ(ZUTA_dystr_delete_upto(d, 5), 1);
    EXPECT_EQ(ZUTA_dystr_sz(d), 0);
    EXPECT_STREQ(ZUTA_dystr_cstr(d), "");
    ZUTA_dystr_replace(d, "hello", -1);
    EXPECT_EQ(ZUTA_dystr_truncate(d, 2), 1);
    EXPECT_EQ(_s(d), "he");
    EXPECT_EQ(ZUTA_dystr_truncate(d, 0), 1);
    EXPECT_STREQ(ZUTA_dystr_cstr(d), "");
    ZUTA_dystr_delete(d);
}

TEST(ZutaDystr, ClearAndTruncateGiveBackLargeStorage)
{
    ZUTA_dystr *d = ZUTA_dystr_new(NULL, 0);
    std::string big(300, 'x');
    ZUTA_dystr_append(d, big.c_str(), -1);
    // 300 bytes of text need more than 256 of storage, so the limit below shows that clearing
    // shrinks it.
    ZUTA_dystr_clear(d);
    EXPECT_EQ(ZUTA_dystr_sz(d), 0);
    EXPECT_LE(d->a->capacity, 256u);
    // Filled again so that truncating to 0 has large storage to give back as well.
    ZUTA_dystr_append(d, big.c_str(), -1);
    ZUTA_dystr_truncate(d, 0);
    EXPECT_LE(d->a->capacity, 256u);
    EXPECT_STREQ(ZUTA_dystr_cstr(d), "");
    ZUTA_dystr_delete(d);
}

TEST(ZutaDystr, ReplaceMayOverlapItsOwnText)
{
    ZUTA_dystr *d = ZUTA_dystr_new("abcdef", 6);
    // The source lies inside the text being replaced, so its bytes must be moved before they are
    // lost.
    EXPECT_EQ(ZUTA_dystr_replace(d, ZUTA_dystr_cstr(d) + 2, 3), 1);
    EXPECT_EQ(_s(d), "cde");
    EXPECT_EQ(ZUTA_dystr_replace(d, "0123456789012345678901234567890123456789", -1), 1);
    EXPECT_EQ(ZUTA_dystr_sz(d), 40);
    ZUTA_dystr_delete(d);
}

TEST(ZutaDystr, ReadlineTakesOneLine)
{
    ZUTA_dystr *d = ZUTA_dystr_new(NULL, 0);
    const char *text = "ab\ncd";
    const char *rest = ZUTA_dystr_readline(d, text);
    EXPECT_EQ(_s(d), "ab\n");
    EXPECT_EQ(rest, text + 3);
    // Each call replaces the previous line instead of adding to it, and the newline stays with its
    // line.
    rest = ZUTA_dystr_readline(d, rest);
    EXPECT_EQ(_s(d), "cd");
    EXPECT_EQ(*rest, '\0');
    // At the end the result points to the NUL itself, so a loop can stop on it.
    EXPECT_EQ(rest, text + 5);
    ZUTA_dystr_delete(d);
}

TEST(ZutaDystr, AsciiMappingLeavesOtherBytes)
{
    ZUTA_dystr *d = ZUTA_dystr_new("aB-\xC3\x89z", -1);
    EXPECT_EQ(ZUTA_dystr_sz(d), 0); /* an explicit count here: -1 copies nothing */
    ZUTA_dystr_append(d, "aB-\xC3\x89z", -1);
    // Only ASCII letters change; the two bytes of the accented capital stay as they are in both
    // directions.
    ZUTA_dystr_asciiupper(d);
    EXPECT_EQ(_s(d), "AB-\xC3\x89Z");
    ZUTA_dystr_asciilower(d);
    EXPECT_EQ(_s(d), "ab-\xC3\x89z");
    ZUTA_dystr_asciireplace(d, '-', '_');
    EXPECT_EQ(_s(d), "ab_\xC3\x89z");
    ZUTA_dystr_delete(d);
}
