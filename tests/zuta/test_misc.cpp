/*
 * Tests the low-level helpers for integers of 1, 2 or 4 bytes, blocks of 32-bit integers, strings
 * led by a length byte, and buffers of fixed size. The writers return the position just past what
 * they wrote, so calls can be chained and sizes taken as pointer differences. The readers return
 * how much they got, which is how short input is noticed. Expected bytes assume a little-endian
 * machine, which the first check confirms.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "zuta/misc.h"

TEST(ZutaMiscBytes, VariableWidthIntegers)
{
    EXPECT_EQ(ZUTA_littleendian(), 1);
    EXPECT_EQ(ZUTA_nobytes(255), 1);
    EXPECT_EQ(ZUTA_nobytes(256), 2);
    EXPECT_EQ(ZUTA_nobytes(65535), 2);
    // 65536 would fit three bytes, but widths are 1, 2 or 4, so it takes four.
    EXPECT_EQ(ZUTA_nobytes(65536), 4);
    EXPECT_EQ(ZUTA_nobytes(-5), 1);

    char b[8] = {0};
    EXPECT_EQ(ZUTA_write_bytes(b, 0x1234, 2), b + 2);
    EXPECT_EQ((unsigned char)b[0], 0x34);
    EXPECT_EQ((unsigned char)b[1], 0x12);
    EXPECT_EQ(ZUTA_read_bytes(b, 2), 0x1234u);
    EXPECT_EQ(ZUTA_swap_bytes(b, 2), b + 2);
    EXPECT_EQ((unsigned char)b[0], 0x12);
    EXPECT_EQ((unsigned char)b[1], 0x34);

    // Unaligned values of every width round-trip, in both byte orders.
    for (int w : {1, 2, 4}) {
        // Each value has its top bit set, so a read that extended the sign would not compare
        // equal.
        uint32_t v = w == 1 ? 0xABu : w == 2 ? 0xBEEFu : 0xDEADBEEFu;
        // The offset of one makes the address unaligned for the wider values.
        EXPECT_EQ(ZUTA_write_bytes(b + 1, v, w), b + 1 + w);
        EXPECT_EQ(ZUTA_read_bytes(b + 1, w), v);
        // Swapping twice restores the original bytes.
        ZUTA_swap_bytes(b + 1, w);
        ZUTA_swap_bytes(b + 1, w);
        EXPECT_EQ(ZUTA_read_bytes(b + 1, w), v);
    }
    // The filler shows that a write of unsupported width touches nothing.
    memset(b, 0x55, sizeof b);
    EXPECT_EQ(ZUTA_write_bytes(b, 1, 3), nullptr);
    EXPECT_EQ((unsigned char)b[0], 0x55);
    EXPECT_EQ(ZUTA_read_bytes(b, 3), 0u);
    EXPECT_EQ(ZUTA_swap_bytes(b, 8), nullptr);
    ZUTA_write_bytes(b, 0x01020304u, 4);
    ZUTA_swap_bytes(b, 4);
    EXPECT_EQ(ZUTA_read_bytes(b, 4), 0x04030201u);
}

TEST(ZutaMiscBytes, IntBlocksBothOrders)
{
    const int32_t v[3] = {1, -2, 0x12345678};
    // Twelve bytes for the integers and one guard byte to catch an overrun.
    char m[13];
    memset(m, 0x77, sizeof m);
    EXPECT_EQ(ZUTA_int_write(v, m, 3, 1), m + 12);
    EXPECT_EQ(std::string(m, 4), std::string("\0\0\0\1", 4));
    EXPECT_EQ((unsigned char)m[12], 0x77);
    EXPECT_EQ(ZUTA_int_write(v, m, 0, 0), m);

    // Written swapped, read back swapped (a file of the other order) and as is.
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite(m, 1, 12, f);
    ZUTA_int_write(v, m, 3, 0);
    fwrite(m, 1, 12, f);
    rewind(f);
    int32_t r[4] = {0, 0, 0, 99};
    EXPECT_EQ(ZUTA_int_read(f, r, 3, 1), 3);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], -2);
    EXPECT_EQ(r[2], 0x12345678);
    EXPECT_EQ(r[3], 99);
    // Four integers are asked for but only the second block of three is left.
    EXPECT_EQ(ZUTA_int_read(f, r, 4, 0), 3); // short stream: the count read
    EXPECT_EQ(r[2], 0x12345678);
    fclose(f);
}

TEST(ZutaMiscBytes, ShortStrings)
{
    char d[300];
    // One length byte plus three characters; no NUL is stored.
    EXPECT_EQ(ZUTA_char255_write_sz("abc", -1), 4);
    EXPECT_EQ(ZUTA_char255_write("abc", -1, d), d + 4);
    EXPECT_EQ(std::string(d, 4), "\x03" "abc");
    EXPECT_EQ(ZUTA_char255_write("abcdef", 2, d), d + 3);
    EXPECT_EQ(std::string(d, 3), "\x02" "ab");

    // The length byte cannot say more than 255: longer texts are cut there.
    std::string big(300, 'x');
    EXPECT_EQ(ZUTA_char255_write_sz(big.c_str(), -1), 256);
    EXPECT_EQ(ZUTA_char255_write(big.c_str(), -1, d), d + 256);
    EXPECT_EQ((unsigned char)d[0], 255);

    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    char w[8];
    // The returned end minus the start is the number of bytes to put in the file.
    fwrite(w, 1, ZUTA_char255_write("hello", 5, w) - w, f);
    fwrite(w, 1, ZUTA_char255_write("", 0, w) - w, f);
    fwrite("\x09" "cut", 1, 4, f); // announces 9, holds 3
    rewind(f);
    // Holds the longest possible text of 255 bytes and the NUL that reading adds.
    char buf[256];
    int len = -1;
    EXPECT_EQ(ZUTA_char255_read(f, buf, &len), 6);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(len, 5);
    // An empty string still consumes its length byte, so it returns 1 and differs from the 0 at
    // the end of the file.
    EXPECT_EQ(ZUTA_char255_read(f, buf, &len), 1);
    EXPECT_STREQ(buf, "");
    // The result counts bytes really read: the length byte and the three that were there.
    EXPECT_EQ(ZUTA_char255_read(f, buf, &len), 4);
    EXPECT_STREQ(buf, "cut");
    EXPECT_EQ(len, 3);
    EXPECT_EQ(ZUTA_char255_read(f, buf, &len), 0);
    EXPECT_EQ(len, 0);
    fclose(f);
}

TEST(ZutaMiscFixedbuf, NewCopyDelete)
{
    ZUTA_fixedbuf *fb = ZUTA_fixedbuf_new(16);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->size, 16u);
    for (uint32_t i = 0; i < fb->size; i++)
        EXPECT_EQ(ZUTA_fixedbuf_get(fb)[i], 0);
    ZUTA_fixedbuf_delete(fb);

    // The size is explicit, so a NUL in the middle is copied like any other byte.
    fb = ZUTA_fixedbuf_frombytes("a\0b", 3);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->size, 3u);
    EXPECT_EQ(std::string(ZUTA_fixedbuf_get(fb), 3), std::string("a\0b", 3));
    ZUTA_fixedbuf_delete(fb);

    fb = ZUTA_fixedbuf_new(0);
    ASSERT_NE(fb, nullptr);
    // Even an empty buffer has a non-null address, so null from the getter is left to mean no
    // buffer.
    EXPECT_NE(ZUTA_fixedbuf_get(fb), nullptr);
    ZUTA_fixedbuf_delete(fb);
    ZUTA_fixedbuf_delete(NULL);
    EXPECT_EQ(ZUTA_fixedbuf_get(NULL), nullptr);
}
