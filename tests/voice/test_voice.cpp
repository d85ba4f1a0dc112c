/*
 * Checks that a voice written as one binary image reads back, whole or in pieces, with the same
 * answers. An image is a header, whose first word is its own size, and a data block; the offsets
 * from ZEVA_voice_data_sz_offsets count from the start of that block, so the header size is added
 * to find a place in the image. Tests write a fixture voice, then read, split or damage the image,
 * and compare fixture::answers or expect null. Later ones add recordings and leave audio in a
 * file. Others cover setters, copied lookups and the error log.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/audio.h"
#include "front/ZEVA_buf.h"
#include "front/spurt.h"
#include "unitsel/cf.h"
#include "unitsel/features.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice_fixture.h"

namespace {

// Copies the bytes instead of casting the pointer, so any offset works whatever its alignment. The
// value is in the machine's byte order, and the caller must keep off + 4 within the image.
int32_t get32(const std::vector<char> &img, size_t off)
{
    int32_t x;
    memcpy(&x, img.data() + off, 4);
    return x;
}

void put32(std::vector<char> &img, size_t off, int32_t x) { memcpy(img.data() + off, &x, 4); }

struct Built {
    // Members are initialised in the order they are declared, so v has to stay above img, which is
    // written from it.
    ZEVA_voice *v = fixture::build();
    std::vector<char> img = fixture::image(v);
    ~Built() { ZEVA_voice_delete(v); }
    size_t hs() const { return (size_t)get32(img, 0); }
    /* where the target data block starts in the image */
    size_t tdat() const
    {
        int32_t ts;
        ZEVA_voice_data_sz_offsets(v, &ts, NULL, NULL, NULL);
        // ts is where the token matrix starts. Before it lie three 4-byte words (unit type count,
        // token count, statistics flag) and two 4-byte tables with one row per unit type, hence 12
        // + 8 * types bytes back.
        return hs() + (size_t)ts - 12 - 8 * (size_t)ZEVA_voice_no_unittypes(v);
    }
};

TEST(ZevaVoiceImage, ReadBackAnswersEveryQuestionAsBuilt)
{
    Built b;
    ASSERT_FALSE(b.img.empty());
    ZEVA_voice *r = fixture::read(b.img);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_voice_type(r), ZEVA_VOICE_CONST);
    EXPECT_EQ(ZEVA_voice_error(r), nullptr);
    EXPECT_EQ(fixture::answers(r), fixture::answers(b.v));
    /* in place: the token matrix and the phone table are the image's */
    const char *base = (const char *)ZEVA_voice_data(r);
    // A pointer inside the image's own range shows that the reader made a view and not a copy, so
    // the image must live as long as the voice.
    EXPECT_GE((const char *)ZEVA_voice_tdat(r), base);
    EXPECT_LT((const char *)ZEVA_voice_tdat(r), base + b.img.size());
    EXPECT_EQ((const char *)ZEVA_voice_pidx2phone(r, 1) - base > 0, true);

    /* the figures of the header describe the image */
    ZEVA_voice_header *h = ZEVA_voice_get_header(r);
    // The header keeps its figures as text, and VOICE_DATA_SZ leaves out the header itself.
    EXPECT_EQ(atoi(ZEVA_voice_header_keyval(h, "VOICE_DATA_SZ", -1)), (int)(b.img.size() - b.hs()));
    EXPECT_EQ(atoi(ZEVA_voice_header_keyval(h, "VOICE_DESC_SZ", -1)), ZEVA_voice_desc_sz(b.v));
    EXPECT_EQ(ZEVA_voice_check_load_version(h), 1);

    /* a read voice writes the same image again */
    std::vector<char> again(b.img.size() - b.hs());
    // The return value is the address just past the last byte written, so this also checks that
    // the size was predicted exactly.
    EXPECT_EQ((char *)ZEVA_voice_fill_data(r, again.data()), again.data() + again.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), b.img.begin() + (long)b.hs()));
    ZEVA_voice_delete(r);
}

TEST(ZevaVoiceImage, DescriptorsCoverTheDataBlock)
{
    Built b;
    int n = ZEVA_voice_desc_sz(b.v);
    /* the empty lexicon and letter-to-sound managers' one and two,
       dictionaries, phones, archiphone rules, raw prosody, the feature
       architecture, the (empty) cost architecture, target data, no audio
       store's one, then the empty audio library's four */
    int nfeat = ZEVA_featmgr_desc_sz(ZEVA_voice_featmgr(b.v)), ncf = ZEVA_cfmgr_desc_sz(ZEVA_voice_cfmgr(b.v));
    // The first three terms give 1 + 2 + 14 = 17 descriptors, which puts the phones at index 17,
    // the archiphone rules at 18 and the raw prosody at 19. The end is counted backwards: four for
    // the audio library, one for the missing store at n - 5, and target data at n - 6 and n - 7.
    EXPECT_EQ(n, 1 + 2 + 7 * 2 + 1 + 1 + 1 + nfeat + ncf + 2 + 1 + 4);
    ZEVA_voice_desc *d = ZEVA_voice_desc_new(n);
    EXPECT_EQ(ZEVA_voice_fill_desc(b.v, d), d + n);
    int64_t bytes = 0;
    // Descriptors count elements, not bytes, so each count is weighted by its type: 1 for chars, 2
    // for shorts and 4 for the rest.
    for (int i = 0; i < n; i++)
        bytes += (int64_t)d[i].n * (d[i].type == ZEVA_CHAR ? 1 : d[i].type == ZEVA_SHORT ? 2 : 4);
    EXPECT_EQ(bytes, ZEVA_voice_data_sz(b.v));
    // Three leading words and 18 values per phone: the fixture's 4 phones give 75.
    EXPECT_EQ(d[17].n, ZEVA_voice_no_phones(b.v) * 18 + 3);
    EXPECT_EQ(d[18].n, 16); /* archiphone A, no rules */
    EXPECT_EQ(d[18].type, ZEVA_INT);
    EXPECT_EQ(d[19].n, 136);
    EXPECT_EQ(d[19].type, ZEVA_FLOAT);
    EXPECT_EQ(d[n - 6].n, ZEVA_voice_no_unittypes(b.v) * 66);
    EXPECT_EQ(d[n - 5].n, 1);
    EXPECT_EQ(d[n - 5].type, ZEVA_INT);
    ZEVA_voice_desc_delete(d);
}

TEST(ZevaVoiceImage, SplitImageAnswersAsTheWholeOne)
{
    Built b;
    int32_t ts, te, as, ae;
    int32_t ds = ZEVA_voice_data_sz_offsets(b.v, &ts, &te, &as, &ae);
    ASSERT_EQ((size_t)ds + b.hs(), b.img.size());
    ASSERT_LT(ts, te);
    /* no audio store: its empty audio sits before its zero word, which the
       audio library (empty: 8 bytes) follows in pstaudio */
    EXPECT_EQ(as, ds - 12);
    EXPECT_EQ(ae, as);
    /* the voice file holds the whole image, at an offset */
    char path[] = "/tmp/quil_voiceXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const int32_t offset = 100;
    // The filler in front makes a reader that forgets the offset land on x bytes instead of the
    // header.
    std::vector<char> file(offset + b.img.size(), 'x');
    memcpy(file.data() + offset, b.img.data(), b.img.size());
    ASSERT_EQ(write(fd, file.data(), file.size()), (ssize_t)file.size());
    close(fd);

    // The image is cut at ts, te and as. With hs added, data covers everything up to the token
    // matrix, tsz is the matrix left in the file, and pst runs from its end to the audio.
    size_t dsz = b.hs() + (size_t)ts, tsz = (size_t)(te - ts), psz = (size_t)(as - te);
    // The pieces come from ZEVA_voice_data_new because a voice that is created takes them over:
    // r's deletion below is their only release.
    auto block = [&](size_t from, size_t n) {
        void *p = ZEVA_voice_data_new((int32_t)n);
        if (n)
            memcpy(p, b.img.data() + from, n);
        return p;
    };
    size_t asz = (size_t)(ds - ae);
    void *data = block(0, dsz), *pst = block(dsz + tsz, psz), *psta = block(b.hs() + (size_t)ae, asz);
    // The pairs after the path are flag and size, first for the token matrix and then for the
    // audio. The audio is flagged as being in the file with size 0, since this voice has no store.
    ZEVA_voice *r = ZEVA_voice_new_const_emb_offset((int32_t)b.img.size(), data, (int32_t)dsz, pst, (int32_t)psz,
                                                    psta, (int32_t)asz, path, 1, (int32_t)tsz, 1, 0, offset);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_voice_tdat(r), nullptr);
    EXPECT_EQ(ZEVA_voice_tdat_file_offset(r), offset + (int64_t)dsz);
    EXPECT_EQ(ZEVA_voice_audio_file_offset(r), offset + (int64_t)(dsz + tsz + psz));
    EXPECT_STREQ(ZEVA_voice_file_name(r), path);
    EXPECT_EQ(fixture::answers(r), fixture::answers(b.v));
    EXPECT_EQ(ZEVA_voice_data_psttdat(r), pst);
    EXPECT_EQ(ZEVA_voice_data_pstaudio(r), psta);
    /* a voice whose matrix stayed on disk cannot write it out */
    std::vector<char> out(b.img.size());
    EXPECT_EQ(ZEVA_voice_fill_data(r, out.data()), nullptr);
    ZEVA_voice_delete(r);

    /* the token matrix must fit in the part of the file given for it */
    data = block(0, dsz), pst = block(dsz + tsz, psz);
    EXPECT_EQ(ZEVA_voice_new_const_emb((int32_t)b.img.size(), data, (int32_t)dsz, pst, (int32_t)psz, NULL, 0, path,
                                       1, (int32_t)tsz - 4, 0, 0),
              nullptr);
    /* nor may the statistics run past their piece */
    EXPECT_EQ(ZEVA_voice_new_const_emb((int32_t)b.img.size(), data, (int32_t)dsz, pst, (int32_t)psz - 4, NULL, 0,
                                       path, 1, (int32_t)tsz, 0, 0),
              nullptr);
    ZEVA_voice_data_delete(data);
    ZEVA_voice_data_delete(pst);
    unlink(path);
}

TEST(ZevaVoiceImage, EveryTruncationIsRefused)
{
    Built b;
    // Stops one byte short of the full size, so each proper prefix is tried, from the empty one
    // up. The delete is a no-op on the expected null.
    for (size_t n = 0; n < b.img.size(); n++) {
        ZEVA_voice *r = fixture::read(b.img.data(), n);
        EXPECT_EQ(r, nullptr) << n;
        ZEVA_voice_delete(r);
    }
    /* longer than its blocks: used as read */
    std::vector<char> longer = b.img;
    longer.insert(longer.end(), 4, 0);
    ZEVA_voice *r = fixture::read(longer);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(fixture::answers(r), fixture::answers(b.v));
    ZEVA_voice_delete(r);
}

TEST(ZevaVoiceImage, CorruptImagesAreRefused)
{
    Built b;
    const size_t hs = b.hs(), td = b.tdat();
    const int T = ZEVA_voice_no_unittypes(b.v);
    const size_t first = td + 12, counts = first + 4 * (size_t)T;
    /* the phone table follows the two managers and the seven dictionaries */
    const size_t dicts = hs + (size_t)ZEVA_lexmgr_data_sz(ZEVA_voice_lexmgr(b.v)) +
                         (size_t)ZEVA_ltsmgr_data_sz(ZEVA_voice_ltsmgr(b.v));
    size_t phones = dicts;
    for (ZUTA_dict *d : {ZEVA_voice_wdict(b.v), ZEVA_voice_sdict(b.v), ZEVA_voice_pdict(b.v), ZEVA_voice_xdict(b.v),
                         ZEVA_voice_adict(b.v), ZEVA_voice_mdict(b.v), ZEVA_voice_odict(b.v)})
        phones += (size_t)ZUTA_dict_data_sz(d);
    // Proves that the computed offsets hit the intended fields. Otherwise a case below could be
    // refused for damage to some other field.
    ASSERT_EQ(get32(b.img, phones), ZEVA_voice_no_phones(b.v));
    ASSERT_EQ(get32(b.img, td), T);

    // Some counts are chosen to overflow 32-bit sizes as well as the image: with 1 << 29 unit
    // types the two row tables would need 8 * 2^29 = 2^32 bytes, which wraps to 0. In the
    // first-row table a negative value -k means that the type borrows from type k, so -T names
    // type T, one past the last, and -8 in row 0 points at type 8, which borrows itself.
    struct Case { const char *what; size_t off; int32_t value; } cases[] = {
        {"word count past the end", dicts, 1 << 30},
        {"negative word count", dicts, -1},
        {"phone count past the end", phones, 1 << 28},
        {"real and archiphones do not add up", phones + 4, 1},
        {"fewer phone records than phones", phones, 3},
        {"unit types disagree with the phone table", td, T - 1},
        {"unit types with no tables", td, 1 << 29},
        {"token count past the end", td + 4, 1 << 28},
        {"statistics flag not 0 or 1", td + 8, 7},
        {"first row past the tokens", first + 4, 1 << 20},
        {"count past the tokens", counts + 4, 1 << 20},
        {"negative count", counts + 4, -1},
        {"borrowing from outside the types", first + 8 * 4, -T},
        {"borrowing from a type that borrows", first, -8},
        {"borrowing type with own tokens", first + 5 * 4, -1},
    };
    for (const Case &c : cases) {
        // Starts from a clean copy each time, so a refusal is due to this one change.
        std::vector<char> img = b.img;
        put32(img, c.off, c.value);
        ZEVA_voice *r = fixture::read(img);
        EXPECT_EQ(r, nullptr) << c.what;
        ZEVA_voice_delete(r);
    }

    /* a dictionary image that repeats a word does not parse */
    std::vector<char> img = b.img;
    // The phone dictionary is the third, after wdict and sdict. Its image is a 4-byte count and
    // then words ending in a zero byte, so "b" is at 4 + 2 = 6, and overwriting it makes the list
    // "a", "a".
    size_t pdict = dicts + (size_t)ZUTA_dict_data_sz(ZEVA_voice_wdict(b.v)) + (size_t)ZUTA_dict_data_sz(ZEVA_voice_sdict(b.v));
    ASSERT_EQ(memcmp(img.data() + pdict + 4, "a\0b\0", 4), 0);
    img[pdict + 6] = 'a';
    EXPECT_EQ(fixture::read(img), nullptr);

    /* a header of the other byte order, and one whose size word lies */
    img = b.img;
    // Swaps the bytes of the first three 4-byte words, as a machine of the other byte order would
    // have written them.
    for (int w = 0; w < 3; w++)
        std::reverse(img.begin() + 4 * w, img.begin() + 4 * w + 4);
    EXPECT_EQ(fixture::read(img), nullptr);
    // 11 is one byte less than the three words swapped above, and hs + 2 would shift the start of
    // the data block. The comma expression restores the image before each size is written.
    for (int32_t size : {0, 11, (int32_t)hs + 2, 12000 + 4})
        EXPECT_EQ((img = b.img, put32(img, 0, size), fixture::read(img)), nullptr) << size;
    img = b.img;
    put32(img, 4, 5000); /* more values than the header holds */
    EXPECT_EQ(fixture::read(img), nullptr);

    /* views need a 4-aligned image */
    void *d = ZEVA_voice_data_new((int32_t)b.img.size() + 1);
    memcpy((char *)d + 1, b.img.data(), b.img.size());
    EXPECT_EQ(ZEVA_voice_new_const((char *)d + 1, (int32_t)b.img.size()), nullptr);
    ZEVA_voice_data_delete(d);
    EXPECT_EQ(ZEVA_voice_new_const(NULL, 100), nullptr);
}

/* Rewrites an image with another LOAD_VERSION, keeping only the first
   `rawpros` raw prosody values. */
std::vector<char> with_version(ZEVA_voice *v, const char *version, int rawpros)
{
    // The version is part of the header, so it has to be set before the image is written. It is
    // put back to "2.3" afterwards, which lets a caller use the same voice for several versions.
    ZEVA_voice_header *h = ZEVA_voice_get_header(v);
    ZEVA_voice_header_set_value(h, "LOAD_VERSION", -1, version, (int)strlen(version));
    std::vector<char> img = fixture::image(v);
    ZEVA_voice_header_set_value(h, "LOAD_VERSION", -1, "2.3", 3);
    std::vector<float> rp(ZEVA_get_raw_pros(v), ZEVA_get_raw_pros(v) + 136);
    // Finds the block by its content: 136 floats, or 544 bytes. Keeping 45 values leaves the first
    // 180 bytes and removes 364; keeping 136 removes nothing.
    auto at = std::search(img.begin(), img.end(), (const char *)rp.data(), (const char *)rp.data() + 544);
    img.erase(at + 4 * rawpros, at + 544);
    return img;
}

TEST(ZevaVoiceImage, VersionsChooseTheRawProsodyLayout)
{
    Built b;
    std::vector<char> old = with_version(b.v, "2.1", 45);
    ZEVA_voice *r = fixture::read(old);
    ASSERT_NE(r, nullptr);
    // The fixture's value i is 1000 + i, so 1044 at index 44 is the last one stored in the short
    // layout. The reader fills the rest, up to index 135, with zeros.
    const float *rp = ZEVA_get_raw_pros(r);
    EXPECT_EQ(rp[44], 1044.0f);
    EXPECT_EQ(rp[45], 0.0f);
    EXPECT_EQ(rp[135], 0.0f);
    EXPECT_EQ(ZEVA_voice_no_tokens(r), ZEVA_voice_no_tokens(b.v));
    EXPECT_EQ(ZEVA_voice_check_load_version(ZEVA_voice_get_header(r)), 1);
    ZEVA_voice_delete(r);

    for (const char *v : {"2.25", "2.3"}) {
        std::vector<char> img = with_version(b.v, v, 136);
        r = fixture::read(img);
        ASSERT_NE(r, nullptr) << v;
        EXPECT_EQ(ZEVA_get_raw_pros(r)[135], 1135.0f);
        EXPECT_EQ(ZEVA_voice_check_load_version(ZEVA_voice_get_header(r)), 1) << v;
        ZEVA_voice_delete(r);
    }
    /* a "2.1" image holding the long raw prosody has bytes left over */
    std::vector<char> img = with_version(b.v, "2.1", 136);
    EXPECT_EQ(fixture::read(img), nullptr);
}

TEST(ZevaVoice, LifecycleAndModifiableVoices)
{
    Built b;
    EXPECT_EQ(ZEVA_voice_type(b.v), ZEVA_VOICE_DYNAM);
    // A voice under construction has an error buffer, while one read from an image has none until
    // it is made modifiable.
    EXPECT_NE(ZEVA_voice_error(b.v), nullptr);
    ZEVA_voice *r = fixture::read(b.img);
    ASSERT_NE(r, nullptr);
    /* read-only: setters refuse */
    EXPECT_EQ(ZEVA_voice_set_phone_avg_dur(r, "a", 1, 0.5f), 0);
    EXPECT_EQ(ZEVA_voice_set_phone(r, "a", 1, "", 0, "", 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    ZEVA_voice_make_modifiable(r);
    EXPECT_EQ(ZEVA_voice_type(r), ZEVA_VOICE_MODIF);
    ASSERT_NE(ZEVA_voice_error(r), nullptr);
    /* a modifiable voice changes phones it has, adds none */
    EXPECT_EQ(ZEVA_voice_set_phone_avg_dur(r, "a", 1, 0.5f), 1);
    EXPECT_EQ(ZEVA_voice_get_phone_avg_dur(r, "a", 1), 0.5f);
    EXPECT_EQ(ZEVA_voice_set_phone(r, "z", 1, "", 0, "", 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    // "b" exists, so its record is overwritten in place: the last argument lands in props[6] and
    // the phone count stays at 4.
    EXPECT_EQ(ZEVA_voice_set_phone(r, "b", 1, "stop", 4, "", 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 9), 1);
    EXPECT_EQ(ZEVA_voice_phonerec_get(r, 2)->props[6], 9);
    EXPECT_EQ(ZEVA_voice_no_phones(r), 4);
    ZEVA_voice_make_modifiable(r); /* nothing to do the second time */
    ZEVA_voice_delete(r);

    /* lookups of one voice copied into another */
    ZEVA_voice *c = ZEVA_voice_new_empty();
    EXPECT_EQ(ZEVA_voice_copy_lookups(c, b.v), 1);
    // The numbers must survive the copy along with the words, since other data refers to phones by
    // number.
    EXPECT_EQ(ZUTA_dict_lookup_word(ZEVA_voice_pdict(c), "A", 1), 4);
    EXPECT_EQ(ZUTA_dict_lookup_word(ZEVA_voice_odict(c), "bl", 2), 1);
    ZEVA_voice_delete(c);
    ZEVA_voice_delete(NULL);
    ZEVA_voice_data_set_memmap(b.v);
    EXPECT_EQ(ZEVA_voice_data_memmap(b.v), 1);
}

TEST(ZevaVoice, EmptyVoiceWritesAndReadsBack)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    std::vector<char> img = fixture::image(v);
    ASSERT_FALSE(img.empty());
    ZEVA_voice *r = fixture::read(img);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(fixture::answers(r), fixture::answers(v));
    EXPECT_EQ(ZEVA_voice_has_tdat(r), 0);
    // Without target data there are no row tables to index, so these queries must answer 0 and
    // null by themselves.
    EXPECT_EQ(ZEVA_voice_no_tkns(r, 0, 0), 0);
    EXPECT_EQ(ZEVA_voice_tk(r, 0, 0, 0), nullptr);
    ZEVA_voice_delete(r);
    ZEVA_voice_delete(v);
}

} // namespace

namespace {

/* The fixture voice with a linear store of three short recordings, one of
   an odd length. */
struct WithStore {
    ZEVA_voice *v = fixture::build();
    std::vector<char> img;
    std::vector<std::vector<int16_t>> rec;
    const char *names[3] = {"utt1", "utt2", "utt3"};
    // The recordings hold 10, 15 and 20 samples, 45 in all, so the store needs padding. Sample
    // values start at 1000, 2000 and 3000, which makes a mix-up of recordings or a shifted start
    // show. Sizes are passed in bytes, hence 2 * s.size(), and the image is written only after the
    // last recording is in.
    WithStore()
    {
        ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_LINEAR, 8, 100, 16000);
        for (int k = 0; k < 3; k++) {
            std::vector<int16_t> s((size_t)(10 + 5 * k));
            for (size_t i = 0; i < s.size(); i++)
                s[i] = (int16_t)(1000 * (k + 1) + (int)i);
            ZEVA_audmgr_addspt(v, names[k], s.data(), (int)(2 * s.size()), (float)k, -(float)k);
            rec.push_back(s);
        }
        img = fixture::image(v);
    }
    ~WithStore() { ZEVA_voice_delete(v); }
    size_t hs() const { return (size_t)get32(img, 0); }
};

/* Each recording of the voice's store as ZEVA_audmgr_get_spt gives it. */
std::vector<std::vector<int16_t>> fetch_all(ZEVA_voice *v, ZEVA_spurt *sp, const WithStore &w)
{
    // A failed fetch adds nothing to the list, so comparing it with w.rec also checks that all
    // three were found, in order. wav_sz counts samples, not bytes.
    std::vector<std::vector<int16_t>> out;
    for (const char *n : w.names) {
        ZEVA_abuf *ab = ZEVA_abuf_new(16000);
        if (ZEVA_audmgr_get_spt(sp, v, ab, n))
            out.emplace_back(ab->wav, ab->wav + ab->wav_sz);
        ZEVA_abuf_delete(ab);
    }
    return out;
}

} // namespace

TEST(ZevaVoiceAudio, StoreRoundTripsThroughTheImage)
{
    WithStore w;
    ASSERT_FALSE(w.img.empty());
    int32_t ts, te, as, ae;
    int32_t ds = ZEVA_voice_data_sz_offsets(w.v, &ts, &te, &as, &ae);
    ASSERT_EQ((size_t)ds + w.hs(), w.img.size());
    /* rows of 3 recordings, then 45 samples and one of padding, then the
       names */
    EXPECT_EQ(ae - as, 92);
    const ZEVA_audmgr *m = ZEVA_voice_audmgr(w.v);
    // The store begins sixteen 4-byte words before the audio, and its first word is the number of
    // recordings.
    EXPECT_EQ(get32(w.img, w.hs() + (size_t)as - 4 * 16), 3);
    EXPECT_EQ(memcmp(w.img.data() + w.hs() + as, m->samples, 90), 0);
    // In little-endian order the last word has the final sample in its low half and the padding in
    // its high half, which must be zero.
    EXPECT_EQ(get32(w.img, w.hs() + (size_t)ae - 4) >> 16, 0);
    ZEVA_voice_header *h = ZEVA_voice_get_header(w.v);
    EXPECT_EQ(atoi(ZEVA_voice_header_keyval(h, "VOICE_AUDIO_START", -1)), as);
    EXPECT_EQ(atoi(ZEVA_voice_header_keyval(h, "VOICE_AUDIO_END", -1)), ae);
    EXPECT_EQ(atoi(ZEVA_voice_header_keyval(h, "VOICE_DESC_SZ", -1)), ZEVA_voice_desc_sz(w.v));
    /* descriptors still cover the block */
    int n = ZEVA_voice_desc_sz(w.v);
    std::vector<ZEVA_voice_desc> d((size_t)n);
    ZEVA_voice_fill_desc(w.v, d.data());
    int64_t bytes = 0;
    for (auto &x : d)
        bytes += (int64_t)x.n * (x.type == ZEVA_CHAR ? 1 : x.type == ZEVA_SHORT ? 2 : 4);
    EXPECT_EQ(bytes, ds);
    // The padding sample is counted here too: 45 + 1.
    EXPECT_EQ(d[(size_t)n - 8].n, 46);
    EXPECT_EQ(d[(size_t)n - 8].type, ZEVA_SHORT);

    ZEVA_voice *r = fixture::read(w.img);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(fixture::answers(r), fixture::answers(w.v));
    const ZEVA_audmgr *rm = ZEVA_voice_audmgr(r);
    ASSERT_NE(rm, nullptr);
    // The samples belong to the image, so the store must not free them.
    EXPECT_EQ(rm->owns, 0);
    EXPECT_EQ(rm->count, 3);
    EXPECT_EQ(ZEVA_audmgr_samplerate(r), 16000);
    EXPECT_EQ((const char *)rm->samples, (const char *)ZEVA_voice_data(r) + w.hs() + as); /* in place */
    EXPECT_EQ(rm->val_b[2], -2.0f);
    ZEVA_spurt *sp = ZEVA_spurt_new(r);
    EXPECT_EQ(fetch_all(r, sp, w), w.rec);
    ZEVA_spurt_delete(sp);
    /* the read voice writes the same image */
    std::vector<char> again((size_t)ds);
    EXPECT_EQ((char *)ZEVA_voice_fill_data(r, again.data()), again.data() + ds);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), w.img.begin() + (long)w.hs()));
    /* a read-only voice's store takes nothing new */
    EXPECT_EQ(ZEVA_audmgr_addspt(r, "utt4", w.rec[0].data(), 20, 0, 0), 0);
    EXPECT_EQ(ZEVA_audmgr_add_audmgr(r, ZEVA_CODEC_LINEAR, 1, 1, 8000), nullptr);
    ZEVA_voice_delete(r);

    /* the store's count damaged: no voice */
    std::vector<char> bad = w.img;
    // A count of 4 claims a row that was never written, so everything after the rows is looked for
    // in the wrong place. A count of 0 ends the store at once, and its old rows are then taken for
    // the audio library.
    put32(bad, w.hs() + (size_t)as - 4 * 16, 4);
    EXPECT_EQ(fixture::read(bad), nullptr);
    put32(bad, w.hs() + (size_t)as - 4 * 16, 0); /* "no store", then garbage */
    EXPECT_EQ(fixture::read(bad), nullptr);
}

TEST(ZevaVoiceAudio, SplitImageKeepsTheAudioInTheFile)
{
    WithStore w;
    int32_t ts, te, as, ae;
    int32_t ds = ZEVA_voice_data_sz_offsets(w.v, &ts, &te, &as, &ae);
    char path[] = "/tmp/quil_voiceaudXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const int32_t offset = 24;
    std::string file(offset, 'x');
    file.append(w.img.begin(), w.img.end());
    ASSERT_EQ(write(fd, file.data(), file.size()), (ssize_t)file.size());
    close(fd);
    auto piece = [&](size_t from, size_t n) {
        void *p = ZEVA_voice_data_new((int32_t)n);
        if (n)
            memcpy(p, w.img.data() + from, n);
        return p;
    };
    // asz is the audio left in the file, and post is what follows it: the recordings' names and
    // the audio library.
    const size_t hs = w.hs(), asz = (size_t)(ae - as), post = (size_t)(ds - ae);
    const int32_t total = (int32_t)w.img.size();

    /* the audio only, left in the file */
    {
        // With no flag for the token matrix, data must hold it, so this piece runs all the way to
        // the audio and the middle piece is null.
        size_t dsz = hs + (size_t)as;
        void *data = piece(0, dsz), *psta = piece(hs + (size_t)ae, post);
        ZEVA_voice *r = ZEVA_voice_new_const_emb_offset(total, data, (int32_t)dsz, NULL, 0, psta, (int32_t)post,
                                                        path, 0, 0, 1, (int32_t)asz, offset);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ZEVA_voice_audio_file_offset(r), offset + (int64_t)dsz);
        const ZEVA_audmgr *m = ZEVA_voice_audmgr(r);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->samples, nullptr);
        EXPECT_EQ(fixture::answers(r), fixture::answers(w.v));
        ZEVA_spurt *sp = ZEVA_spurt_new(r);
        // The open file belongs to the spurt, not to the voice. That is why each spurt can read
        // the audio, and why the fetch with a null spurt further down returns nothing.
        ASSERT_NE(sp->audio_fp, nullptr);
        EXPECT_EQ(fetch_all(r, sp, w), w.rec);
        /* the joiner's fetch reads the same from the file */
        ZEVA_abuf *ab = ZEVA_abuf_new(16000);
        // The linear store gives the whole recording here, all 15 samples of "utt2", whatever the
        // 3 and 4 ask for.
        ASSERT_EQ(_audmgr_get_partialspt(sp, m, ab, "utt2", 3, 4), 1);
        EXPECT_EQ(std::vector<int16_t>(ab->wav, ab->wav + ab->wav_sz), w.rec[1]);
        ZEVA_abuf_delete(ab);
        ZEVA_spurt_delete(sp);
        /* a voice without its file fetches nothing */
        EXPECT_TRUE(fetch_all(r, nullptr, w).empty());
        /* nor can it write its audio out */
        std::vector<char> out((size_t)ds);
        EXPECT_EQ(ZEVA_voice_fill_data(r, out.data()), nullptr);
        ZEVA_voice_delete(r);
    }
    /* token matrix and audio both left in the file */
    {
        // Three pieces stay in memory, with a gap for the matrix between ts and te and one for the
        // audio between as and ae. The audio's place in the file is the same as before, since it
        // depends on the image and not on how it was cut.
        size_t dsz = hs + (size_t)ts, tsz = (size_t)(te - ts), psz = (size_t)(as - te);
        void *data = piece(0, dsz), *pst = piece(dsz + tsz, psz), *psta = piece(hs + (size_t)ae, post);
        ZEVA_voice *r = ZEVA_voice_new_const_emb_offset(total, data, (int32_t)dsz, pst, (int32_t)psz, psta,
                                                        (int32_t)post, path, 1, (int32_t)tsz, 1, (int32_t)asz,
                                                        offset);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ZEVA_voice_audio_file_offset(r), offset + (int64_t)(hs + as));
        EXPECT_EQ(fixture::answers(r), fixture::answers(w.v));
        ZEVA_spurt *sp = ZEVA_spurt_new(r);
        EXPECT_EQ(fetch_all(r, sp, w), w.rec);
        ZEVA_spurt_delete(sp);
        ZEVA_voice_delete(r);
    }
    /* the audio's size must be the one the store's rows give, and the
       names must be in the piece after it */
    {
        size_t dsz = hs + (size_t)as;
        void *data = piece(0, dsz), *psta = piece(hs + (size_t)ae, post);
        // The rows give 92 bytes, so 88, 96 and 0 must all be refused. The pieces can be used
        // again after each refusal, and are freed once at the end.
        for (int32_t a : {(int32_t)asz - 4, (int32_t)asz + 4, 0})
            EXPECT_EQ(ZEVA_voice_new_const_emb_offset(total, data, (int32_t)dsz, NULL, 0, psta, (int32_t)post, path,
                                                      0, 0, 1, a, offset),
                      nullptr)
                << a;
        EXPECT_EQ(ZEVA_voice_new_const_emb_offset(total, data, (int32_t)dsz, NULL, 0, psta, (int32_t)post - 4, path,
                                                  0, 0, 1, (int32_t)asz, offset),
                  nullptr);
        ZEVA_voice_data_delete(data);
        ZEVA_voice_data_delete(psta);
    }
    unlink(path);
}

TEST(ZevaVoiceAudio, CodedSplitImageDecodesFromTheFile)
{
    /* coded audio sits in the file by bytes, not samples */
    ZEVA_voice *v = fixture::build();
    ASSERT_NE(ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_SPEEX_NB, 3, 20000, 8000), nullptr);
    const char *names[3] = {"utt1", "utt2", "utt3"};
    for (int k = 0; k < 3; k++) {
        // 800, 1500 and 2200 samples, each a sine of a different pitch, so that a wrong byte range
        // would decode to something visibly different.
        std::vector<int16_t> x((size_t)(800 + 700 * k));
        for (size_t i = 0; i < x.size(); i++)
            x[i] = (int16_t)(5000 * sin(0.05 * (k + 1) * (double)i));
        ASSERT_EQ(ZEVA_audmgr_addspt(v, names[k], x.data(), (int)(2 * x.size()), 0, 0), 1);
    }
    std::vector<char> img = fixture::image(v);
    int32_t ts, te, as, ae;
    int32_t ds = ZEVA_voice_data_sz_offsets(v, &ts, &te, &as, &ae);
    char path[] = "/tmp/quil_voicecodedXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, img.data(), img.size()), (ssize_t)img.size());
    close(fd);
    const size_t hs = (size_t)get32(img, 0), dsz = hs + (size_t)as, post = (size_t)(ds - ae);
    void *data = ZEVA_voice_data_new((int32_t)dsz), *psta = ZEVA_voice_data_new((int32_t)post);
    memcpy(data, img.data(), dsz);
    memcpy(psta, img.data() + hs + (size_t)ae, post);
    // For coded audio ae - as is the size of the coded bytes, not of the samples they decode to.
    // The image starts at the beginning of the file, so the offset is 0.
    ZEVA_voice *r = ZEVA_voice_new_const_emb_offset((int32_t)img.size(), data, (int32_t)dsz, NULL, 0, psta,
                                                    (int32_t)post, path, 0, 0, 1, ae - as, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_voice_audmgr(r)->coded, nullptr);
    // Speex is lossy, so the decoded audio cannot be compared with the input. Instead s1 decodes
    // from memory and s2 from the file, and the two must agree sample for sample.
    ZEVA_spurt *s1 = ZEVA_spurt_new(v), *s2 = ZEVA_spurt_new(r);
    for (const char *n : names) {
        ZEVA_abuf *a = ZEVA_abuf_new(8000), *b = ZEVA_abuf_new(8000);
        ASSERT_EQ(ZEVA_audmgr_get_spt(s1, v, a, n), 1);
        ASSERT_EQ(ZEVA_audmgr_get_spt(s2, r, b, n), 1);
        // Two empty buffers would also compare equal, so this makes sure that something was
        // decoded.
        EXPECT_GT(a->wav_sz, 0);
        EXPECT_EQ(std::vector<int16_t>(a->wav, a->wav + a->wav_sz), std::vector<int16_t>(b->wav, b->wav + b->wav_sz))
            << n;
        ZEVA_abuf_delete(a);
        ZEVA_abuf_delete(b);
    }
    ZEVA_spurt_delete(s1);
    ZEVA_spurt_delete(s2);
    ZEVA_voice_delete(r);
    ZEVA_voice_delete(v);
    unlink(path);
}

/* A voice may live for a whole build or server session: its error log is
   bounded, restarting rather than growing without limit. */
TEST(ZevaVoice, ErrorLogIsBounded)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ASSERT_NE(v, nullptr);
    std::string line(100, 'e');
    line += "\n";
    // Each line is 101 bytes, so 30000 of them make 3,030,000 bytes against a limit of 1,048,576,
    // and the log has to restart at least twice.
    for (int i = 0; i < 30000; i++) /* 3 MB of messages */
        ZEVA_buf_add(ZEVA_voice_error(v), line.c_str());
    std::string t = ZEVA_buf_get(ZEVA_voice_error(v));
    EXPECT_LE(t.size(), (size_t)1 << 20);
    // A restart leaves its marker as the first text, and the newest message must still be there in
    // full at the end.
    EXPECT_EQ(t.rfind("Buffer Reset\n", 0), 0u);
    EXPECT_EQ(t.substr(t.size() - line.size()), line);
    ZEVA_voice_delete(v);
}
