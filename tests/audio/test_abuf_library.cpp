/*
 * Checks a library of named and described audio buffers, first by itself, then as a block of
 * bytes, and last as part of a voice. Inserting copies the buffer, so the tests delete their own
 * buffers afterwards. Read back from bytes, a library is a view whose names are read-only, and
 * adding to it is refused; the bytes have to outlive it. The voice tests put clips into the
 * fixture voice, write its image, read that whole or in separate pieces, and compare the
 * library_answers of both voices. Damaged or shortened images must give a null result.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/abuf_library.h"
#include "unitsel/cf.h"
#include "unitsel/features.h"
#include "voice/voice_fixture.h"

namespace {

// Makes a buffer of n equal samples with one phone entry, so that length and value together tell
// which buffer a test got back. The caller has to delete it.
ZEVA_abuf *tone(int n, int16_t v)
{
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    ZEVA_abuf_wav_extend(ab, n);
    for (int i = 0; i < n; i++)
        ab->wav[i] = v;
    ab->wav_sz = n;
    ZEVA_abuf_trans_append(ab, "p11", 3, ZEVA_ABUF_TRANS_PHONE, 0, 0.1f, 0.05f);
    return ab;
}

} // namespace

TEST(AbufLibrary, AddReplacesUnderTheSameName)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->capacity, 100);
    ZEVA_abuf *a = tone(10, 1), *b = tone(20, 2);
    // The description length of 5 decides what is stored, so "first one" becomes "first"; the
    // text's own NUL is not what ends it.
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, a, "beep", 4, "first one", 5), 1);
    // the library holds a copy: the caller's buffer stays the caller's
    a->wav[0] = 99;
    ZEVA_abuf *got = ZEVA_abuf_library_find(lib, "beep", 4);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, a);
    EXPECT_EQ(got->wav[0], 1);
    EXPECT_STREQ(ZEVA_abuf_library_description(lib, 0), "first");
    EXPECT_STREQ(got->trans[0].phone, "p11");

    // Inserting under a known name keeps its index and replaces both buffer and description, so
    // the count stays at 1.
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, b, "beep", 4, "second", 6), 1);
    EXPECT_EQ(ZEVA_abuf_library_count(lib), 1);
    got = ZEVA_abuf_library_find(lib, "beep", 4);
    EXPECT_EQ(got->wav_sz, 20);
    EXPECT_STREQ(ZEVA_abuf_library_description(lib, 0), "second");
    EXPECT_STREQ(ZEVA_abuf_library_name(lib, 0), "beep");

    // an empty name adds nothing; absent names and bad indices are neutral
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, b, "", 0, "x", 1), 0);
    // A negative length is treated like an empty name; it does not mean that the text should be
    // measured.
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, b, "zz", -1, "x", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_count(lib), 1);
    EXPECT_EQ(ZEVA_abuf_library_find(lib, "boop", 4), nullptr);
    EXPECT_STREQ(ZEVA_abuf_library_name(lib, 1), "");
    EXPECT_STREQ(ZEVA_abuf_library_name(lib, -1), "");
    EXPECT_STREQ(ZEVA_abuf_library_description(lib, 1), "");
    // a missing description is empty
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, b, "nodesc", 6, nullptr, 3), 1);
    EXPECT_STREQ(ZEVA_abuf_library_description(lib, 1), "");

    ZEVA_abuf_delete(a);
    ZEVA_abuf_delete(b);
    ZEVA_abuf_library_delete(lib);
}

TEST(AbufLibrary, GrowsPastTheFirstHundred)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    for (int i = 0; i < 101; i++) {
        // Clip i has i + 1 samples of value i, so an entry that is lost or swapped when the
        // library grows is noticed by length and by content.
        ZEVA_abuf *ab = tone(i + 1, (int16_t)i);
        std::string n = "clip" + std::to_string(i), d = "d" + std::to_string(i);
        ASSERT_EQ(ZEVA_abuf_library_insert(lib, ab, n.data(), (int)n.size(), d.data(), (int)d.size()), 1);
        ZEVA_abuf_delete(ab);
    }
    EXPECT_EQ(lib->capacity, 200);
    EXPECT_EQ(ZEVA_abuf_library_count(lib), 101);
    // The library has four descriptors of its own and four more for the buffer of each entry.
    EXPECT_EQ(ZEVA_abuf_library_desc_sz(lib), 4 + 4 * 101);
    for (int i = 0; i < 101; i++) {
        std::string n = "clip" + std::to_string(i);
        ZEVA_abuf *ab = ZEVA_abuf_library_find(lib, n.data(), (int)n.size());
        ASSERT_NE(ab, nullptr) << i;
        EXPECT_EQ(ab->wav_sz, i + 1);
        EXPECT_EQ(ab->wav[i], i);
        EXPECT_EQ(ZEVA_abuf_library_name(lib, i), n);
        EXPECT_EQ(ZEVA_abuf_library_description(lib, i), "d" + std::to_string(i));
    }
    ZEVA_abuf_library_delete(lib);
}

// A library read from a voice image has read-only names: adding is refused
// instead of writing to the slot before the first.
TEST(AbufLibrary, ReadOnlyNamesRefuseAdding)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    ZEVA_abuf *ab = tone(4, 3);
    ASSERT_EQ(ZEVA_abuf_library_insert(lib, ab, "keep", 4, "k", 1), 1);
    // Switching the mode by hand puts the names into the read-only state without writing and
    // reading an image.
    lib->names->mode = ZUTA_DICT_CONST;
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, ab, "more", 4, "m", 1), 0);
    // Replacing is refused as well, although the name is present and would need no new slot.
    EXPECT_EQ(ZEVA_abuf_library_insert(lib, ab, "keep", 4, "m", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_count(lib), 1);
    EXPECT_NE(ZEVA_abuf_library_find(lib, "keep", 4), nullptr);
    // The mode is put back so that the library is deleted in the same state in which it was made.
    lib->names->mode = ZUTA_DICT_EDIT;
    ZEVA_abuf_delete(ab);
    ZEVA_abuf_library_delete(lib);
    ZEVA_abuf_library_delete(nullptr);
}

namespace {

// Writes the library into a block of the size it reports. The 'x' filling exposes bytes left
// unwritten, and the returned end must agree with that size.
std::vector<char> image_of(const ZEVA_abuf_library *lib)
{
    std::vector<char> b((size_t)ZEVA_abuf_library_data_sz(lib), 'x');
    EXPECT_EQ(ZEVA_abuf_library_fill_data(lib, b.data()), b.data() + b.size());
    return b;
}

} // namespace

TEST(AbufLibraryImage, EmptyLibraryBlock)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    std::vector<char> b = image_of(lib);
    // An empty library is two zero ints, its entry count and the count of its names; descriptions
    // and name texts take no bytes.
    EXPECT_EQ(b, std::vector<char>(8, 0));
    ZEVA_voice_desc d[4];
    EXPECT_EQ(ZEVA_abuf_library_desc_sz(lib), 4);
    EXPECT_EQ(ZEVA_abuf_library_fill_desc(lib, d), d + 4);
    EXPECT_EQ(d[0].n, 1);
    EXPECT_EQ(d[0].type, ZEVA_INT);
    EXPECT_EQ(d[1].n, 0);
    EXPECT_EQ(d[1].type, ZEVA_CHAR);
    EXPECT_EQ(d[2].type, ZEVA_INT);
    EXPECT_EQ(d[3].type, ZEVA_CHAR);
    ZEVA_abuf_library *v = ZEVA_abuf_library_new_const(b.data());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ZEVA_abuf_library_count(v), 0);
    ZEVA_abuf_library_delete(v);
    ZEVA_abuf_library_delete(lib);
}

TEST(AbufLibraryImage, RoundTripAndReadOnly)
{
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new();
    const char *names[] = {"door", "bell", "x"};
    const char *descs[] = {"a door closing", "", "odd"};
    for (int i = 0; i < 3; i++) {
        ZEVA_abuf *ab = tone(5 + i, (int16_t)(10 * i));
        ZEVA_abuf_trans_append(ab, names[i], (int)strlen(names[i]), ZEVA_ABUF_TRANS_WORD, 0, 0.1f, 0);
        ZEVA_abuf_library_insert(lib, ab, names[i], (int)strlen(names[i]), descs[i], (int)strlen(descs[i]));
        ZEVA_abuf_delete(ab);
    }
    std::vector<char> b = image_of(lib);
    std::vector<ZEVA_voice_desc> d((size_t)ZEVA_abuf_library_desc_sz(lib));
    ASSERT_EQ(ZEVA_abuf_library_fill_desc(lib, d.data()), d.data() + d.size());
    int64_t covered = 0;
    const int width[4] = {1, 4, 4, 2};
    // The width table is indexed by the type constant. Adding up the described runs must give the
    // whole block, so no byte is left without a descriptor.
    for (const ZEVA_voice_desc &k : d)
        covered += (int64_t)k.n * width[k.type];
    EXPECT_EQ(covered, (int64_t)b.size());

    ZEVA_abuf_library *v = ZEVA_abuf_library_new_const_sz(b.data(), (int64_t)b.size());
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(ZEVA_abuf_library_count(v), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(ZEVA_abuf_library_name(v, i), names[i]);
        EXPECT_STREQ(ZEVA_abuf_library_description(v, i), descs[i]);
        const ZEVA_abuf *o = ZEVA_abuf_library_find(lib, names[i], (int)strlen(names[i]));
        const ZEVA_abuf *c = ZEVA_abuf_library_find(v, names[i], (int)strlen(names[i]));
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->wav_sz, o->wav_sz);
        EXPECT_EQ(memcmp(c->wav, o->wav, 2 * (size_t)o->wav_sz), 0);
        ASSERT_EQ(c->trans_sz, 2);
        EXPECT_STREQ(c->trans[0].phone, "p11");
        // Entry 0 is the phone that tone puts in, so the word named after the clip comes second.
        EXPECT_STREQ(c->trans[1].name, names[i]);
        EXPECT_EQ(c->trans[1].end, 0.1f);
    }
    // A view must write out the very bytes it was read from, padding included.
    EXPECT_EQ(image_of(v), b);

    // its names are read-only: adding is refused, nothing changes
    ZEVA_abuf *ab = tone(3, 1);
    EXPECT_EQ(ZEVA_abuf_library_insert(v, ab, "new", 3, "n", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_insert(v, ab, "door", 4, "n", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_count(v), 3);
    EXPECT_EQ(ZEVA_abuf_library_find(v, "door", 4)->wav_sz, 5);
    ZEVA_abuf_delete(ab);

    // a cut or lying block is refused, never read past
    for (size_t cut = 0; cut < b.size(); cut += 3) {
        // The shortened copy has storage of its own, so a read past the cut leaves the vector
        // instead of landing in the rest of the good block.
        std::vector<char> part(b.begin(), b.begin() + (long)cut);
        ZEVA_abuf_library *p = ZEVA_abuf_library_new_const_sz(part.data(), (int64_t)part.size());
        EXPECT_EQ(p, nullptr) << cut;
        ZEVA_abuf_library_delete(p);
    }
    std::vector<char> lying = b;
    int32_t four = 4;
    // The first int is the entry count; four is one more than the names and buffers that follow.
    memcpy(lying.data(), &four, 4);
    EXPECT_EQ(ZEVA_abuf_library_new_const_sz(lying.data(), (int64_t)lying.size()), nullptr);

    ZEVA_abuf_library_delete(v);
    ZEVA_abuf_library_delete(lib);
}

// ---- the library a voice holds, through its image ----

namespace {

// One library entry for the voice tests: its name and description, and the length n and constant
// value v handed to tone.
struct Clip {
    const char *name, *desc;
    int n;
    int16_t v;
};

// The third name ends in a two-byte UTF-8 character. Lengths are in bytes, so it counts as 5,
// which strlen gives and a count of characters would not.
const Clip kClips[] = {{"door", "a door closing", 5, 10}, {"bell", "", 8, -20}, {"caf\xc3\xa9", "odd one", 3, 7}};

/* The test voice with the clips in its library; bell is added twice, the
   second replacing the first at index 0. */
ZEVA_voice *voice_with_clips()
{
    ZEVA_voice *v = fixture::build();
    ZEVA_abuf *first = tone(40, 1);
    // This buffer of 40 samples takes index 0. The loop then adds door at 1, replaces bell in
    // place and adds the third clip at 2, so the library order differs from that of kClips.
    EXPECT_EQ(ZEVA_abuf_library_add(v, first, "bell", 4, "replaced", 8), 1);
    ZEVA_abuf_delete(first);
    for (const Clip &c : kClips) {
        ZEVA_abuf *ab = tone(c.n, c.v);
        ZEVA_abuf_trans_append(ab, c.name, (int)strlen(c.name), ZEVA_ABUF_TRANS_WORD, 0, 0.25f, 0);
        EXPECT_EQ(ZEVA_abuf_library_add(v, ab, c.name, (int)strlen(c.name), c.desc, (int)strlen(c.desc)), 1);
        ZEVA_abuf_delete(ab);
    }
    return v;
}

/* Every answer of a voice's library, one per line. */
std::string library_answers(const ZEVA_voice *v)
{
    std::string s = "size " + std::to_string(ZEVA_abuf_library_size(v)) + "\n";
    // The loop runs from -1 up to and including the size, so the neutral answers just outside both
    // ends are compared too.
    for (int i = -1; i <= ZEVA_abuf_library_size(v); i++) {
        const char *n = ZEVA_abuf_library_get_name(v, i);
        s += std::to_string(i) + " [" + n + "] [" + ZEVA_abuf_library_get_description(v, i) + "]";
        const ZEVA_abuf *ab = ZEVA_abuf_library_get(v, n, (int)strlen(n));
        if (ab) {
            s += " rate " + std::to_string(ab->srate) + " wav";
            for (int k = 0; k < ab->wav_sz; k++)
                s += " " + std::to_string(ab->wav[k]);
            for (int k = 0; k < ab->trans_sz; k++)
                s += " | " + std::string(ZEVA_abuf_trans_name(&ab->trans[k])) + " " +
                     std::to_string(ab->trans[k].type) + " " + std::to_string(ab->trans[k].end);
        }
        s += "\n";
    }
    return s;
}

size_t library_bytes(const ZEVA_voice *v) { return (size_t)ZEVA_abuf_library_data_sz(ZEVA_voice_abuf_library(v)); }

size_t header_bytes(const std::vector<char> &img)
{
    // An image starts with the size of its header as an int. memcpy reads it without asking for
    // alignment of the vector's bytes.
    int32_t hs;
    memcpy(&hs, img.data(), 4);
    return (size_t)hs;
}

void put32(std::vector<char> &img, size_t off, int32_t x) { memcpy(img.data() + off, &x, 4); }

/* A copy of bytes [from, from + n) of the image in a block of its own. */
void *block_of(const std::vector<char> &img, size_t from, size_t n)
{
    // The block comes from the voice allocator because a voice built on it takes it over and
    // releases it with itself.
    void *p = ZEVA_voice_data_new((int32_t)n);
    if (p && n)
        memcpy(p, img.data() + from, n);
    return p;
}

/* The image rewritten with another LOAD_VERSION, keeping the first
   `rawpros` raw prosody values; without the library block when `library`
   is false. */
std::vector<char> with_version(ZEVA_voice *v, const char *version, int rawpros, bool library)
{
    ZEVA_voice_header *h = ZEVA_voice_get_header(v);
    // The header changes just long enough for the image to be taken. The version then goes back to
    // 2.3, so the caller can go on using the voice.
    ZEVA_voice_header_set_value(h, "LOAD_VERSION", -1, version, (int)strlen(version));
    std::vector<char> img = fixture::image(v);
    ZEVA_voice_header_set_value(h, "LOAD_VERSION", -1, "2.3", 3);
    // The library is the last block of the image, so dropping it is a plain cut at the end.
    if (!library)
        img.resize(img.size() - library_bytes(v));
    const char *rp = (const char *)ZEVA_get_raw_pros(v);
    // The raw prosody values have no offset to ask for, so they are found by their bytes. They are
    // 544 bytes long; with rawpros at 45 the first 180 stay and 364 are removed.
    auto at = std::search(img.begin(), img.end(), rp, rp + 544);
    img.erase(at + 4 * rawpros, at + 544);
    return img;
}

} // namespace

TEST(AbufLibraryVoice, RoundTripsThroughTheWholeImage)
{
    ZEVA_voice *v = voice_with_clips();
    EXPECT_EQ(ZEVA_abuf_library_size(v), 3);
    // 8 samples and not 40 show that the second bell replaced the first.
    EXPECT_EQ(ZEVA_abuf_library_get(v, "bell", 4)->wav_sz, 8);
    EXPECT_STREQ(ZEVA_abuf_library_get_name(v, 0), "bell");
    EXPECT_STREQ(ZEVA_abuf_library_get_description(v, 0), "");
    EXPECT_STREQ(ZEVA_abuf_library_get_name(v, 2), "caf\xc3\xa9");
    std::vector<char> img = fixture::image(v);
    ASSERT_FALSE(img.empty());
    /* the library is the last block, its descriptors the last ones */
    std::vector<char> blk(library_bytes(v));
    ZEVA_abuf_library_fill_data(ZEVA_voice_abuf_library(v), blk.data());
    EXPECT_TRUE(std::equal(blk.begin(), blk.end(), img.end() - (long)blk.size()));
    int nd = ZEVA_voice_desc_sz(v);
    /* the empty lexicon and letter-to-sound managers' three; phones,
       archiphone rules, raw prosody and target data five; the feature and
       (empty) cost architectures' own; no audio store's one */
    int nfeat = ZEVA_featmgr_desc_sz(ZEVA_voice_featmgr(v)), ncf = ZEVA_cfmgr_desc_sz(ZEVA_voice_cfmgr(v));
    // The last two terms are the library's: four descriptors of its own and four for each of the
    // three clips.
    EXPECT_EQ(nd, 3 + 7 * 2 + 5 + nfeat + ncf + 1 + 4 + 4 * 3);
    ZEVA_voice_header *h = ZEVA_voice_get_header(v);
    EXPECT_EQ(atoi(ZEVA_voice_header_keyval(h, "VOICE_DESC_SZ", -1)), nd);
    EXPECT_EQ(atoi(ZEVA_voice_header_keyval(h, "VOICE_DATA_SZ", -1)), (int)(img.size() - header_bytes(img)));
    std::vector<ZEVA_voice_desc> d((size_t)nd);
    ZEVA_voice_fill_desc(v, d.data());
    EXPECT_EQ(d[(size_t)nd - 16].n, 1);
    EXPECT_EQ(d[(size_t)nd - 15].n, 24); /* "", "a door closing", "odd one" with NULs, to 4 */

    ZEVA_voice *r = fixture::read(img);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(library_answers(r), library_answers(v));
    EXPECT_EQ(fixture::answers(r), fixture::answers(v));
    /* viewed in place */
    const char *base = (const char *)ZEVA_voice_data(r);
    const ZEVA_abuf *door = ZEVA_abuf_library_get(r, "door", 4);
    ASSERT_NE(door, nullptr);
    // The samples must lie inside the last block of the voice's own data, which shows that they
    // were not copied out.
    EXPECT_GE((const char *)door->wav, base + img.size() - blk.size());
    EXPECT_LT((const char *)door->wav, base + img.size());
    // The descriptions start after the 4-byte entry count. Bell's empty one takes a single NUL, so
    // the description of door begins at byte 5.
    EXPECT_EQ((const void *)ZEVA_abuf_library_get_description(r, 1), base + img.size() - blk.size() + 5);
    EXPECT_EQ(ZEVA_abuf_library_get(r, "gong", 4), nullptr);
    /* and written out again unchanged */
    const size_t hs = header_bytes(img);
    std::vector<char> again(img.size() - hs);
    // ZEVA_voice_fill_data writes the data without the header, so the result is compared with the
    // image from hs onward.
    EXPECT_EQ((char *)ZEVA_voice_fill_data(r, again.data()), again.data() + again.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), img.begin() + (long)hs));
    ZEVA_voice_delete(r);
    ZEVA_voice_delete(v);
}

TEST(AbufLibraryVoice, RoundTripsThroughASplitImage)
{
    ZEVA_voice *v = voice_with_clips();
    std::vector<char> img = fixture::image(v);
    const std::string want = library_answers(v);
    int32_t ts, te, as, ae;
    // ts to te bounds the token matrix and as to ae the audio, counted from the end of the header;
    // that is why hs is added wherever an offset is used on the image.
    int32_t ds = ZEVA_voice_data_sz_offsets(v, &ts, &te, &as, &ae);
    // The extra 4 bytes are the zero word that stands in the image for the absent audio store,
    // just before the library.
    const size_t hs = header_bytes(img), lib = library_bytes(v) + 4;
    ASSERT_EQ(hs + (size_t)ds, img.size());
    /* no audio store: its (empty) audio lies just before its zero word and
       the library */
    ASSERT_EQ((size_t)(ds - ae), lib);
    // dsz reaches from the start of the image to the token matrix and so includes the header, tsz
    // is the matrix that is left out, and psz is what lies between matrix and audio.
    const size_t dsz = hs + (size_t)ts, tsz = (size_t)(te - ts), psz = (size_t)(as - te);

    /* token matrix and audio left in the file: the library comes in the
       piece after the audio */
    void *data = block_of(img, 0, dsz), *pst = block_of(img, dsz + tsz, psz);
    void *psta = block_of(img, hs + (size_t)ae, lib);
    // The path names no file, so the voice must come up from the three pieces in memory. Matrix
    // and audio are declared as left out, the audio by the second flag from the end.
    ZEVA_voice *r = ZEVA_voice_new_const_emb((int32_t)img.size(), data, (int32_t)dsz, pst, (int32_t)psz, psta,
                                             (int32_t)lib, "/nonexistent", 1, (int32_t)tsz, 1, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(library_answers(r), want);
    const char *wav = (const char *)ZEVA_abuf_library_get(r, "door", 4)->wav;
    EXPECT_TRUE(wav > (const char *)psta && wav < (const char *)psta + lib);
    // Deleting the voice also releases the three pieces: a successful call takes them over, so the
    // test must not free them here.
    ZEVA_voice_delete(r);

    /* only the token matrix left out: the library follows the statistics */
    data = block_of(img, 0, dsz), pst = block_of(img, dsz + tsz, img.size() - dsz - tsz);
    // The second piece now runs to the end of the image and brings the library with it, so there
    // is no third piece and the audio flag is 0.
    r = ZEVA_voice_new_const_emb((int32_t)img.size(), data, (int32_t)dsz, pst, (int32_t)(img.size() - dsz - tsz),
                                 NULL, 0, "/nonexistent", 1, (int32_t)tsz, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(library_answers(r), want);
    ZEVA_voice_delete(r);

    /* a library piece too short, or missing, gives no voice */
    data = block_of(img, 0, dsz), pst = block_of(img, dsz + tsz, psz), psta = block_of(img, hs + (size_t)ae, lib);
    // Both rounds pass the same blocks: a refused call leaves them with the caller, which is why
    // they are freed by hand after the loop.
    for (int32_t n : {(int32_t)lib - 4, 0})
        EXPECT_EQ(ZEVA_voice_new_const_emb((int32_t)img.size(), data, (int32_t)dsz, pst, (int32_t)psz,
                                           n ? psta : NULL, n, "/nonexistent", 1, (int32_t)tsz, 1, 0),
                  nullptr)
            << n;
    ZEVA_voice_data_delete(data);
    ZEVA_voice_data_delete(pst);
    ZEVA_voice_data_delete(psta);
    ZEVA_voice_delete(v);
}

// Only a voice being built takes new entries: a read voice's names are
// the image's, and older images have no library at all.
TEST(AbufLibraryVoice, ReadVoicesRefuseAdding)
{
    ZEVA_voice *v = voice_with_clips();
    std::vector<char> img = fixture::image(v);
    ZEVA_abuf *ab = tone(2, 5);
    EXPECT_EQ(ZEVA_abuf_library_add(v, ab, "", 0, "x", 1), 0);
    EXPECT_EQ(ZEVA_abuf_library_add(v, NULL, "gong", 4, "x", 1), 0);

    ZEVA_voice *r = fixture::read(img);
    ASSERT_NE(r, nullptr);
    const std::string was = library_answers(r);
    // Making the voice modifiable must not open the library, so both additions are tried before
    // and after that call.
    for (int modifiable : {0, 1}) {
        if (modifiable)
            ZEVA_voice_make_modifiable(r);
        EXPECT_EQ(ZEVA_abuf_library_add(r, ab, "gong", 4, "new", 3), 0) << modifiable;
        EXPECT_EQ(ZEVA_abuf_library_add(r, ab, "door", 4, "replace", 7), 0) << modifiable;
        EXPECT_EQ(library_answers(r), was) << modifiable;
    }
    ZEVA_voice_delete(r);

    /* a "2.1" image has no library block: an empty library, still closed */
    std::vector<char> old = with_version(v, "2.1", 45, false);
    r = fixture::read(old);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_abuf_library_size(r), 0);
    EXPECT_EQ(ZEVA_abuf_library_get(r, "door", 4), nullptr);
    // An empty library from an old image refuses additions just like one whose names come from the
    // image.
    EXPECT_EQ(ZEVA_abuf_library_add(r, ab, "gong", 4, "new", 3), 0);
    EXPECT_EQ(ZEVA_abuf_library_size(r), 0);
    ZEVA_voice_delete(r);
    /* from "2.2" on the block is there */
    std::vector<char> v22 = with_version(v, "2.2", 45, true);
    r = fixture::read(v22);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(library_answers(r), library_answers(v));
    ZEVA_voice_delete(r);

    /* no voice: neutral answers */
    EXPECT_EQ(ZEVA_abuf_library_add(NULL, ab, "gong", 4, "new", 3), 0);
    // With no voice the lookups answer as for an absent entry, so a caller gets null, 0 or an
    // empty string.
    EXPECT_EQ(ZEVA_abuf_library_get(NULL, "door", 4), nullptr);
    EXPECT_EQ(ZEVA_abuf_library_size(NULL), 0);
    EXPECT_STREQ(ZEVA_abuf_library_get_name(NULL, 0), "");
    EXPECT_STREQ(ZEVA_abuf_library_get_description(NULL, 0), "");
    ZEVA_abuf_delete(ab);
    ZEVA_voice_delete(v);
}

TEST(AbufLibraryVoice, ADamagedLibraryBlockGivesNoVoice)
{
    ZEVA_voice *v = voice_with_clips();
    std::vector<char> img = fixture::image(v);
    const size_t lib = img.size() - library_bytes(v);
    // The block holds a 4-byte entry count, 24 bytes of descriptions, the names and then the
    // buffers. The offsets for the damage below are built on this order.
    const size_t names = lib + 4 + 24;
    const size_t first = names + (size_t)ZUTA_dict_data_sz(ZEVA_voice_abuf_library(v)->names);
    ASSERT_EQ(memcmp(img.data() + lib + 4, "\0a door closing", 16), 0);
    // The three buffers must reach exactly to the end of the image. This proves that first is
    // right before the cases write there.
    ASSERT_EQ(first + (size_t)ZEVA_abuf_data_sz(ZEVA_abuf_library_get(v, "door", 4)) +
                  (size_t)ZEVA_abuf_data_sz(ZEVA_abuf_library_get(v, "bell", 4)) +
                  (size_t)ZEVA_abuf_data_sz(ZEVA_abuf_library_get(v, "caf\xc3\xa9", 5)),
              img.size());

    /* cut anywhere inside the block */
    for (size_t n = lib; n < img.size(); n++) {
        // n starts where the library starts, so the first round lacks the whole block and the last
        // lacks a single byte.
        ZEVA_voice *r = fixture::read(img.data(), n);
        EXPECT_EQ(r, nullptr) << n - lib;
        ZEVA_voice_delete(r);
    }
    // off is the place in the whole image where one int is overwritten. The names block begins
    // with its own count, and first begins with the sample count of bell, the entry at index 0.
    struct Case { const char *what; size_t off; int32_t value; } cases[] = {
        {"entry count past the end", lib, 1 << 30},
        {"negative entry count", lib, -1},
        {"one entry more than the names", lib, 4},
        {"one entry fewer than the names", lib, 2},
        {"names disagree with the entries", names, 4},
        {"samples past the end", first, 1 << 28},
        {"negative sample count", first, -2},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps the damage to one field, so a refusal can be put down
        // to it.
        std::vector<char> bad = img;
        put32(bad, c.off, c.value);
        ZEVA_voice *r = fixture::read(bad);
        EXPECT_EQ(r, nullptr) << c.what;
        ZEVA_voice_delete(r);
    }
    /* a description without its NUL runs into the names */
    std::vector<char> bad = img;
    // Overwriting the full 24 bytes leaves no NUL in the descriptions, so a reader that does not
    // check would run on into the names.
    memset(bad.data() + lib + 4, 'x', 24);
    EXPECT_EQ(fixture::read(bad), nullptr);
    ZEVA_voice_delete(v);
}
