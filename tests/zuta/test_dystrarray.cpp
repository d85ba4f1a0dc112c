/*
 * Checks an array of strings packed into one block of bytes. A record is a length byte covering
 * the whole record, the text, and NULs that fill it up to an even size; 255 in the length byte
 * marks a record whose size has to be found by scanning. Finding an element means walking from the
 * first record, so a wrong length byte makes all later ones unreachable. The tests compare the
 * texts seen by such a walk, and in places the raw bytes, after adding, growing, removing, copying
 * and streaming.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "zuta/dystrarray.h"

// The walk starts at element 0 and ends when next returns null. The pointers are to the text, one
// byte past the record's length byte.
static std::vector<std::string> _texts(const ZUTA_dystrarray *a)
{
    std::vector<std::string> r;
    for (const char *p = ZUTA_dystrarray_idx(a, 0); p; p = ZUTA_dystrarray_next(a, p))
        r.push_back(p);
    return r;
}

// Takes the raw block with its length bytes and NULs, which a C string comparison would cut short.
static std::string _bytes(const ZUTA_dystrarray *a) { return std::string(a->data, a->sz); }

TEST(ZutaDystrarray, NewHasEmptyTwoByteRecords)
{
    ZUTA_dystrarray *a = ZUTA_dystrarray_new(3);
    // An empty record of this kind is a length byte of 2 and one NUL, so three of them take 6
    // bytes.
    EXPECT_EQ(a->sz, 6u);
    EXPECT_EQ(ZUTA_dystrarray_sz(a), 3);
    EXPECT_EQ(_texts(a), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(ZUTA_dystrarray_idx(a, 3), nullptr);
    ZUTA_dystrarray_delete(a);
    a = ZUTA_dystrarray_new(0);
    EXPECT_EQ(ZUTA_dystrarray_sz(a), 0);
    EXPECT_EQ(ZUTA_dystrarray_idx(a, 0), nullptr);
    ZUTA_dystrarray_delete(a);
    a = ZUTA_dystrarray_newprealloc(100);
    // Preallocation sets capacity aside without creating records.
    EXPECT_EQ(a->sz, 0u);
    EXPECT_GE(a->capacity, 100u);
    ZUTA_dystrarray_delete(a);
}

TEST(ZutaDystrarray, AddWritesEvenRecordLengths)
{
    struct {
        int n, reclen;
    } cases[] = {{0, 4}, {1, 4}, {2, 6}, {3, 6}, {10, 14}, {252, 256}, {253, 256}};
    // An added record takes n + 3 bytes rounded up to even: 2 gives 5, then 6, and 3 gives 6. Both
    // 252 and 253 give 256, which a length byte cannot hold.
    for (auto c : cases) {
        ZUTA_dystrarray *a = ZUTA_dystrarray_new(0);
        std::string t(c.n, 'q');
        ASSERT_EQ(ZUTA_dystrarray_add(a, t.c_str(), -1), 1);
        EXPECT_EQ(a->sz, (uint32_t)c.reclen) << c.n;
        // The cast matters because char may be signed, and 255 would then read as -1.
        EXPECT_EQ((unsigned char)a->data[0], c.reclen < 255 ? c.reclen : 255);
        EXPECT_EQ(ZUTA_dystrarray_idx(a, 0), t);
        ZUTA_dystrarray_delete(a);
    }
    ZUTA_dystrarray *a = ZUTA_dystrarray_new(0);
    ZUTA_dystrarray_add(a, "abcdef", 2); /* strnlen bound */
    EXPECT_STREQ(ZUTA_dystrarray_idx(a, 0), "ab");
    ZUTA_dystrarray_delete(a);
}

TEST(ZutaDystrarray, LongRecordsAreMeasuredByScanning)
{
    ZUTA_dystrarray *a = ZUTA_dystrarray_new(0);
    std::string longt(253, 'L');
    ZUTA_dystrarray_add(a, "x", -1);
    ZUTA_dystrarray_add(a, longt.c_str(), -1);
    ZUTA_dystrarray_add(a, "after", -1);
    EXPECT_EQ(ZUTA_dystrarray_sz(a), 3);
    EXPECT_STREQ(ZUTA_dystrarray_idx(a, 2), "after");
    EXPECT_EQ(_texts(a), (std::vector<std::string>{"x", longt, "after"}));
    /* a shorter replacement leaves the long record's length as it was */
    ASSERT_EQ(ZUTA_dystrarray_replace(a, 1, "s", -1), 1);
    // x takes 4 bytes, the long record keeps its 256 and after takes 8, though the second text is
    // now one byte long.
    EXPECT_EQ(a->sz, 4u + 256 + 8);
    EXPECT_EQ(_texts(a), (std::vector<std::string>{"x", "s", "after"}));
    ZUTA_dystrarray_delete(a);
}

TEST(ZutaDystrarray, AppendGrowsTheRecordByAnEvenAmount)
{
    ZUTA_dystrarray *a = ZUTA_dystrarray_new(1);
    ASSERT_EQ(ZUTA_dystrarray_append(a, 0, "abc", -1), 1);
    // The literal is split because the hex escape would otherwise swallow the letters a, b and c.
    EXPECT_EQ(_bytes(a), std::string("\x06" "abc\0\0", 6));
    /* 3 + 2 = 5 > 4: x = 1, g = 2 */
    ASSERT_EQ(ZUTA_dystrarray_append(a, 0, "de", -1), 1);
    // The 6-byte record had room for 4 text bytes besides the length byte and a NUL. Five are one
    // too many, and growth by an even amount makes it 8.
    EXPECT_EQ(_bytes(a), std::string("\x08" "abcde\0\0", 8));
    ZUTA_dystrarray_add(a, "next", -1);
    ASSERT_EQ(ZUTA_dystrarray_replace(a, 0, "0123456789", -1), 1);
    // Growing the first record has to shift the one behind it intact.
    EXPECT_EQ(_texts(a), (std::vector<std::string>{"0123456789", "next"}));
    // Indexes outside the array return 0 and leave it unchanged.
    EXPECT_EQ(ZUTA_dystrarray_append(a, 5, "x", -1), 0);
    EXPECT_EQ(ZUTA_dystrarray_replace(a, -1, "x", -1), 0);
    /* growing across 255 switches to the scanned marker */
    std::string big(300, 'b');
    ASSERT_EQ(ZUTA_dystrarray_append(a, 0, big.c_str(), -1), 1);
    EXPECT_EQ((unsigned char)a->data[0], 255);
    EXPECT_EQ(_texts(a), (std::vector<std::string>{"0123456789" + big, "next"}));
    ZUTA_dystrarray_delete(a);
}

TEST(ZutaDystrarray, RemoveAndCopy)
{
    ZUTA_dystrarray *a = ZUTA_dystrarray_new(0);
    ZUTA_dystrarray_add_delim(a, "one two three", -1);
    ZUTA_dystrarray *b = ZUTA_dystrarray_new(2);
    // The source comes first. The two empty records already in b are replaced, not kept in front.
    ASSERT_EQ(ZUTA_dystrarray_copy(a, b), 1);
    EXPECT_EQ(ZUTA_dystrarray_remove(a, 1), 1);
    // Only two records are left after the removal, so index 2 is now out of range.
    EXPECT_EQ(ZUTA_dystrarray_remove(a, 2), 0);
    EXPECT_EQ(_texts(a), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(_texts(b), (std::vector<std::string>{"one", "two", "three"}));
    ZUTA_dystrarray_clear(b, 0);
    EXPECT_EQ(ZUTA_dystrarray_sz(b), 0);
    ZUTA_dystrarray_clearcustom(b, 2, 8);
    // Two records of 8 bytes each.
    EXPECT_EQ(b->sz, 16u);
    EXPECT_EQ(ZUTA_dystrarray_sz(b), 2);
    ZUTA_dystrarray_delete(a);
    ZUTA_dystrarray_delete(b);
}

TEST(ZutaDystrarray, AddDelimSplitsAtEverySpace)
{
    struct {
        const char *text;
        int len;
        std::vector<std::string> want;
    } cases[] = {
        {"a  b", -1, {"a", "", "b"}},
        {"a b", 3, {"a", "b"}},
        {"", -1, {""}},
        {"a b ", -1, {"a", "b", ""}},
        {"ab cd ef", 4, {"ab", "c"}}, /* never reads past len */
    };
    // There is one record more than there are spaces, so two adjacent spaces give an empty record
    // between them and an empty text gives one empty record. With a length of 4, only the bytes of
    // "ab c" are split.
    for (auto &c : cases) {
        ZUTA_dystrarray *a = ZUTA_dystrarray_new(0);
        EXPECT_EQ(ZUTA_dystrarray_add_delim(a, c.text, c.len), 1);
        EXPECT_EQ(_texts(a), c.want) << c.text;
        ZUTA_dystrarray_delete(a);
    }
}

TEST(ZutaDystrarray, ZeroLengthByteEndsTheWalk)
{
    ZUTA_dystrarray *a = ZUTA_dystrarray_new(0);
    ZUTA_dystrarray_add(a, "a", -1);
    ZUTA_dystrarray_add(a, "b", -1);
    ZUTA_dystrarray_add(a, "c", -1);
    // The record of a takes 4 bytes, which puts the next length byte at index 4.
    a->data[4] = 0; /* second record's length byte */
    testing::internal::CaptureStderr();
    // The count stops at the zero byte after 4 of 12 bytes and reports the mismatch on standard
    // error, hence the capture.
    EXPECT_EQ(ZUTA_dystrarray_sz(a), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Internal structure of dystrarray corrupted: expected size 12, found 4.\n");
    EXPECT_EQ(ZUTA_dystrarray_idx(a, 2), nullptr);
    // The pointer is the text of the first record, whose successor can no longer be found.
    EXPECT_EQ(ZUTA_dystrarray_next(a, a->data + 1), nullptr);
    EXPECT_EQ(ZUTA_dystrarray_append(a, 1, "x", -1), 0);
    ZUTA_dystrarray_delete(a);
}

TEST(ZutaDystrarray, StreamFormRoundTripsAndRefusesMalformedBytes)
{
    ZUTA_dystrarray *a = ZUTA_dystrarray_new(1);
    ZUTA_dystrarray_add(a, "hello", -1);
    // A 4-byte size comes first, then records of 2 and 8 bytes.
    ASSERT_EQ(ZUTA_dystrarray_write_sz(a), 4 + 10);
    for (int swap = 0; swap < 2; swap++) {
        char buf[14];
        EXPECT_EQ(ZUTA_dystrarray_write(a, buf, swap), buf + 14);
        // The size of 10 has its low byte first in native order and last when swapped.
        EXPECT_EQ(buf[swap ? 3 : 0], 10);
        FILE *f = fmemopen(buf, sizeof buf, "rb");
        ZUTA_dystrarray *b = NULL;
        EXPECT_EQ(ZUTA_dystrarray_read(f, &b, swap), 14);
        fclose(f);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(_texts(b), (std::vector<std::string>{"", "hello"}));
        ZUTA_dystrarray_delete(b);
    }
    ZUTA_dystrarray_delete(a);

    struct {
        std::string bytes;
    } bad[] = {
        {std::string("\x05\0\0\0\x04" "ab\0", 8)},         /* short */
        {std::string("\x04\0\0\0\x04" "abc", 8)},          /* no final NUL */
        {std::string("\x04\0\0\0\x00\0\0\0", 8)},          /* zero length byte */
        {std::string("\x04\0\0\0\x06" "a\0\0", 8)},        /* record overruns */
        {std::string("\xff\xff\xff\xff", 4)},              /* negative count */
    };
    for (auto &c : bad) {
        FILE *f = fmemopen((void *)c.bytes.data(), c.bytes.size(), "rb");
        // Starts as a non-null dummy to prove that a failed read sets the pointer to null itself.
        ZUTA_dystrarray *b = (ZUTA_dystrarray *)1;
        EXPECT_EQ(ZUTA_dystrarray_read(f, &b, 0), 0);
        EXPECT_EQ(b, nullptr);
        fclose(f);
    }
}
