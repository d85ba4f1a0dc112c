/*
 * Builds word dictionaries, turns them into the compact form and checks that both answer alike,
 * whether the compact form stays in memory, passes through a byte stream or is loaded from a file.
 * A test makes its source dictionary with words, converts it and hands both to same after a trip;
 * stream and read make the trip through memory. Dictionary and compact form are separate objects,
 * and the test that made them deletes both. Damaged streams are expected to come back as a null
 * pointer.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zuta/ZUTA_string.h"
#include "zuta/cdict.h"
#include "zuta/dict.h"
#include "zuta/misc.h"

namespace {

// Word i gets id i + 1, and every seventh word ends in a two-byte character: word 7 is four bytes
// long and has id 8. The caller deletes the result.
ZUTA_dict *words(int n, int buckets = 64)
{
    ZUTA_dict *d = ZUTA_dict_new_empty(buckets);
    for (int i = 0; i < n; i++) {
        std::string w = "w" + std::to_string(i) + (i % 7 ? "" : "\xc3\xa9");
        ZUTA_dict_add_entry(d, w.data(), (int32_t)w.size());
    }
    return d;
}

/* Every word and id of d answered the same way by c. */
void same(const ZUTA_dict *d, const ZUTA_cdict *c)
{
    // A fatal assertion returns from this helper alone; the calling test carries on.
    ASSERT_EQ(ZUTA_cdict_sz(c), ZUTA_dict_size(d));
    for (int id = 1; id <= ZUTA_dict_size(d); id++) {
        const char *w = ZUTA_dict_lookup_index(d, id);
        EXPECT_STREQ(ZUTA_cdict_idx(c, id), w);
        EXPECT_EQ(ZUTA_cdict_word(c, w, (int32_t)strlen(w)), id);
    }
}

std::vector<char> stream(const ZUTA_cdict *c, int swap)
{
    std::vector<char> out((size_t)ZUTA_cdict_write_sz(c));
    EXPECT_EQ(ZUTA_cdict_write(c, out.data(), swap), out.data() + out.size());
    return out;
}

ZUTA_cdict *read(const std::vector<char> &bytes, int swap, int32_t *consumed = nullptr)
{
    FILE *f = fmemopen((void *)bytes.data(), bytes.size(), "rb");
    // Starts null so that a refused stream shows up as null in the caller.
    ZUTA_cdict *c = nullptr;
    int32_t n = ZUTA_cdict_read(f, &c, swap);
    if (consumed)
        *consumed = n;
    fclose(f);
    return c;
}

TEST(ZutaCdict, LayoutAndLookups)
{
    ZUTA_dict *d = ZUTA_dict_new_empty(2);
    ZUTA_dict_add_entry(d, "a", 1);
    ZUTA_dict_add_entry(d, "bc", 2);
    ZUTA_cdict *c = ZUTA_cdict_new(d);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->idw, 1);
    EXPECT_EQ(c->nbuckets, 2);
    /* contents: (1 + 2 + 1) + (2 + 2 + 1) + 2 bucket ends */
    EXPECT_EQ(c->datasz, 2 * 1 + 2 * 1 + 11);
    // The header takes 24 bytes. The 15 data bytes are two word offsets and two bucket offsets of
    // one byte each, then 11 bytes of contents, where an entry is a length byte, the word, its NUL
    // and the id.
    EXPECT_EQ(ZUTA_cdict_write_sz(c), 24 + 15);
    same(d, c);
    // A prefix of a stored word, an extension of one and a zero length must all miss.
    EXPECT_EQ(ZUTA_cdict_word(c, "b", 1), 0);
    EXPECT_EQ(ZUTA_cdict_word(c, "bcd", 3), 0);
    EXPECT_EQ(ZUTA_cdict_word(c, "a", 0), 0);
    // Ids outside 1 to 2 give the shared empty string itself, since the comparison is between
    // pointers.
    for (int id : {0, 3, -1})
        EXPECT_EQ(ZUTA_cdict_idx(c, id), ZUTA_EMPTY_STRING);
    ZUTA_cdict_delete(c);

    /* id width follows the word count */
    for (int n : {255, 300}) {
        ZUTA_dict *w = words(n);
        ZUTA_cdict *cw = ZUTA_cdict_new(w);
        // 255 is the largest id that fits one byte.
        EXPECT_EQ(cw->idw, n < 256 ? 1 : 2);
        same(w, cw);
        ZUTA_cdict_delete(cw);
        ZUTA_dict_delete(w);
    }
    /* words the compact form cannot hold */
    std::string longw(255, 'x');
    ZUTA_dict_add_entry(d, longw.data(), 255);
    // One word of 255 bytes makes the whole conversion fail although a and bc would fit; the size
    // query reports the same refusal as 0.
    EXPECT_EQ(ZUTA_cdict_new(d), nullptr);
    EXPECT_EQ(ZUTA_dict_write_sz(d), 0);
    ZUTA_dict_delete(d);
    ZUTA_cdict_delete(NULL);
}

TEST(ZutaCdict, StreamWithAndWithoutSwap)
{
    ZUTA_dict *d = words(70000, 1024); /* 4-byte ids and offsets */
    ZUTA_cdict *c = ZUTA_cdict_new(d);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->idw, 4);
    for (int swap : {0, 1}) {
        std::vector<char> s = stream(c, swap);
        int32_t n0;
        memcpy(&n0, s.data(), 4);
        // The word count leads the stream: 70000 is 0x00011170 and reads as 0x70110100 when
        // swapped.
        EXPECT_EQ(n0, swap ? (int32_t)__builtin_bswap32(70000) : 70000);
        int32_t consumed = 0;
        ZUTA_cdict *r = read(s, swap, &consumed);
        ASSERT_NE(r, nullptr) << swap;
        EXPECT_EQ(consumed, (int32_t)s.size());
        same(d, r);
        ZUTA_cdict_delete(r);
    }
    ZUTA_cdict_delete(c);

    /* the dictionary's own stream form */
    std::vector<char> s((size_t)ZUTA_dict_write_sz(d));
    EXPECT_EQ(ZUTA_dict_write(d, s.data(), 0), s.data() + s.size());
    FILE *f = fmemopen(s.data(), s.size(), "rb");
    ZUTA_dict *r = nullptr;
    EXPECT_EQ(ZUTA_dict_read(f, &r, 0), (int32_t)s.size());
    fclose(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZUTA_dict_size(r), 70000);
    EXPECT_STREQ(ZUTA_dict_lookup_index(r, 8), "w7\xc3\xa9");
    EXPECT_EQ(ZUTA_dict_lookup_word(r, "w7\xc3\xa9", 4), 8);
    // A dictionary that came from a stream takes no new words.
    EXPECT_EQ(ZUTA_dict_add_entry(r, "new", 3), 0);
    ZUTA_dict_set_loc(r, -1);
    // w1 has id 2, and the factor of -1 negates it in both directions.
    EXPECT_EQ(ZUTA_dict_lookup_word(r, "w1", 2), -2);
    EXPECT_STREQ(ZUTA_dict_lookup_index(r, -2), "w1");
    /* a compact dictionary writes itself back unchanged */
    std::vector<char> again((size_t)ZUTA_dict_write_sz(r));
    // Written while the factor is still -1, so equal bytes show that the factor is not part of the
    // stream.
    ZUTA_dict_write(r, again.data(), 0);
    EXPECT_EQ(again, s);
    ZUTA_dict_delete(r);
    ZUTA_dict_delete(d);
}

TEST(ZutaCdict, DamagedStreamsAreRefused)
{
    ZUTA_dict *d = words(40, 16);
    ZUTA_cdict *c = ZUTA_cdict_new(d);
    std::vector<char> good = stream(c, 0);
    // The cuts start at an empty stream and fall in the header as well as in the data.
    for (size_t n = 0; n < good.size(); n += 7) {
        std::vector<char> cut(good.begin(), good.begin() + (long)n);
        EXPECT_EQ(read(cut, 0), nullptr) << n;
    }
    struct { const char *what; size_t off; int32_t v; } hdr[] = {
        {"negative count", 0, -1}, {"id width 3", 4, 3}, {"offset width 0", 8, 0},
        {"buckets not a power of two", 16, 12}, {"data size too small", 20, 10}, {"huge data", 20, 1 << 30}};
    for (auto h : hdr) {
        // A fresh copy for each case keeps the damage to one header field at a time.
        std::vector<char> bad = good;
        memcpy(bad.data() + h.off, &h.v, 4);
        EXPECT_EQ(read(bad, 0), nullptr) << h.what;
    }
    /* a bucket offset past the contents, a lookup past them, an id past n */
    std::vector<char> bad = good;
    // The bucket offsets follow the 24 header bytes and the n word offsets of lkw bytes each.
    bad[24 + (size_t)c->n * c->lkw] = (char)0xff;
    EXPECT_EQ(read(bad, 0), nullptr);
    bad = good;
    bad[24] = (char)0xff;
    EXPECT_EQ(read(bad, 0), nullptr);
    bad = good;
    size_t q = 0; /* the first entry: empty buckets before it are single 0 bytes */
    while (c->contents[q] == 0)
        q++;
    int l = (uint8_t)c->contents[q];
    // Past the two offset tables, the entry at q holds its length byte, l word bytes and a NUL, so
    // the id is at q + 2 + l. Ids are one byte wide for 40 words, and 99 is beyond them.
    bad[24 + (size_t)(c->contents - c->data) + q + 2 + (size_t)l] = 99;
    EXPECT_EQ(read(bad, 0), nullptr);
    /* read with the wrong swap flag */
    EXPECT_EQ(read(good, 1), nullptr);
    ZUTA_cdict_delete(c);
    ZUTA_dict_delete(d);
}

TEST(ZutaCdict, ScriptingLayerFiles)
{
    ZUTA_dict *d = words(10);
    ZUTA_cdict *c = ZUTA_cdict_new(d);
    // Without a buffer the call returns the number of bytes needed.
    int32_t n = ZUTAPy_cdict_write(c, NULL);
    EXPECT_EQ(n, ZUTA_cdict_write_sz(c));
    ZUTA_fixedbuf *small = ZUTA_fixedbuf_new((uint32_t)n - 1);
    EXPECT_EQ(ZUTAPy_cdict_write(c, small), -1);
    ZUTA_fixedbuf_delete(small);
    ZUTA_fixedbuf *fb = ZUTA_fixedbuf_new((uint32_t)n);
    // Success is 0 here, not a byte count as in the size query above.
    ASSERT_EQ(ZUTAPy_cdict_write(c, fb), 0);
    char path[] = "/tmp/quil_cdictXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, ZUTA_fixedbuf_get(fb), (size_t)n), (ssize_t)n);
    close(fd);
    ZUTA_cdict *r = ZUTAPy_cdict_load(path);
    ASSERT_NE(r, nullptr);
    same(d, r);
    unlink(path);
    // The file is gone, so loading the path fails, while r stays usable below.
    EXPECT_EQ(ZUTAPy_cdict_load(path), nullptr);

    testing::internal::CaptureStdout();
    TEMP_cdict_print(r);
    std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match at the start only, which makes this a prefix
    // test.
    EXPECT_EQ(out.rfind("size: 10 bctsz: 64 datasz: ", 0), 0u);
    // All widths are 1: ten entries take 54 bytes and 64 bucket ends bring the contents to 118, so
    // offsets fit one byte.
    EXPECT_NE(out.find("\nbszlkp: 1 bszbct: 1 bszdat: 1\nLOOKUP\nw0\xc3\xa9 1\n"), std::string::npos);
    EXPECT_NE(out.find("BUCKET OFFSETS\n1 0\n"), std::string::npos);
    EXPECT_NE(out.find("BUCKET CONTENTS\nBUCKET 1"), std::string::npos);
    ZUTA_cdict_delete(r);
    ZUTA_fixedbuf_delete(fb);
    ZUTA_cdict_delete(c);
    ZUTA_dict_delete(d);
}

} // namespace
