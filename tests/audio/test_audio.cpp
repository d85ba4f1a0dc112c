/*
 * Builds audio stores by hand, fetches recordings back, and writes and rereads the binary block
 * that holds a store, comparing each result with exact counts, bytes and error texts. A store
 * belongs to a voice, recordings go in through the voice, and the block is its rows, its padded
 * audio and then its names. Reading accepts the block in one piece or split, with the audio left
 * in a file that the spurt must have open. Fetches put samples in an abuf and their origin in the
 * spurt's decode_offset. A store that reads a block points into the caller's buffer, so that
 * buffer has to outlive it.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/compression.h"
#include "codec_fixture.h"
#include "front/spurt.h"
#include "voice/voice.h"

namespace {

// Consecutive values make a misplaced sample visible: ramp(3, -4) is -4, -3, -2, so an offset
// wrong by one changes every element. Bases differ between recordings so that one cannot pass for
// another.
std::vector<int16_t> ramp(int n, int16_t base)
{
    std::vector<int16_t> s((size_t)n);
    for (int i = 0; i < n; i++)
        s[(size_t)i] = (int16_t)(base + i);
    return s;
}

/* A voice being built with a linear store of the given recordings. */
struct Store {
    // The voice is created by the member initializer, before the constructor body hangs the store
    // on it. The voice owns m, so the destructor deletes v alone; deleting m as well would free it
    // twice.
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_audmgr *m = nullptr;
    Store(int capacity = 4, int audio_cap = 1000, int srate = 16000)
    {
        m = ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_LINEAR, capacity, audio_cap, srate);
    }
    ~Store() { ZEVA_voice_delete(v); }
    // The store takes its size in bytes, hence twice the number of samples. An empty vector passes
    // a size of 0, and its data() may be null.
    int add(const char *name, const std::vector<int16_t> &s, float a = 0, float b = 0)
    {
        return ZEVA_audmgr_addspt(v, name, s.data(), (int)(2 * s.size()), a, b);
    }
    // Messages pile up in the voice's error buffer and are not cleared here, so a later comparison
    // must repeat the earlier messages too.
    std::string errors() const { return ZEVA_buf_get(ZEVA_voice_error(v)); }
};

// Copies the samples out, so the result stays usable after the abuf is refilled or deleted.
std::vector<int16_t> samples(const ZEVA_abuf *ab)
{
    return std::vector<int16_t>(ab->wav, ab->wav + ab->wav_sz);
}

/* The store's block written alone, in a 4-aligned buffer. */
std::vector<int32_t> block(const ZEVA_audmgr *m)
{
    // The size must be a multiple of 4, because the division below would otherwise give a buffer
    // shorter than what fill_data writes.
    int64_t sz = ZEVA_audmgr_data_sz(m, nullptr, nullptr);
    // The non-zero fill exposes bytes the writer skips: padding that was never written would read
    // as 0x5555 instead of 0.
    std::vector<int32_t> b((size_t)(sz / 4), 0x55555555);
    char *end = ZEVA_audmgr_fill_data(m, (char *)b.data());
    // The returned end pointer ties the two functions together: fill_data has to write exactly as
    // many bytes as data_sz announced.
    EXPECT_EQ(end, (char *)b.data() + sz);
    return b;
}

} // namespace

// A store made without a voice is owned by the caller and deleted directly. Failure is a null
// return, with no voice to carry a message.
TEST(AudmgrBuild, NewEmptyTakesTheKnownCodecs)
{
    ZEVA_audmgr *m = ZEVA_audmgr_new_empty(ZEVA_CODEC_LINEAR, 3, 10, 22050);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->owns, 1);
    EXPECT_EQ(m->capacity, 3);
    EXPECT_EQ(m->audio_cap, 10);
    EXPECT_EQ(m->count, 0);
    EXPECT_EQ(m->srate, 22050);
    EXPECT_FLOAT_EQ(m->dspctrl.max_warp, 1.1f);
    EXPECT_FLOAT_EQ(m->dspctrl.min_warp, 0.9f);
    EXPECT_EQ(m->dspctrl.mode, 0);
    EXPECT_EQ(m->dspctrl.join_method, 0);
    EXPECT_EQ(m->dspctrl.overlap, 0.0f);
    ZEVA_audmgr_delete(m);
    // Deleting null must do nothing; the damaged-block cases rely on it when they delete the null
    // result of a refused read.
    ZEVA_audmgr_delete(nullptr);
    /* coded stores hold bytes and their encoder */
    struct {
        int codec, srate;
        bool speex;
    } coded[] = {{1, 16000, true}, {2, 8000, true}, {3, 32000, true}, {8, 48000, false}, {8, 22050, false}};
    // Exactly one encoder exists for each coded store, and samples stays null because the audio is
    // kept as bytes in coded.
    for (auto c : coded) {
        m = ZEVA_audmgr_new_empty(c.codec, 3, 10, c.srate);
        ASSERT_NE(m, nullptr) << c.codec;
        EXPECT_EQ(m->samples, nullptr);
        EXPECT_NE(m->coded, nullptr);
        EXPECT_EQ(m->speex_enc != nullptr, c.speex);
        EXPECT_EQ(m->celt_enc != nullptr, !c.speex);
        ZEVA_audmgr_delete(m);
    }
    /* unknown codecs, CELT where the library is unsafe, bad sizes fail */
    for (int codec : {4, -1, 9})
        EXPECT_EQ(ZEVA_audmgr_new_empty(codec, 3, 10, 16000), nullptr) << codec;
    // The rate is judged together with the codec: 16000 is accepted for codec 1 above but refused
    // for codec 8.
    for (int srate : {8000, 16000, 11025, 96000})
        EXPECT_EQ(ZEVA_audmgr_new_empty(8, 3, 10, srate), nullptr) << srate;
    // Negative sizes and a zero rate are refused, while a zero audio capacity is legal and is used
    // further down for a store of silent recordings.
    EXPECT_EQ(ZEVA_audmgr_new_empty(0, -1, 10, 16000), nullptr);
    EXPECT_EQ(ZEVA_audmgr_new_empty(0, 3, -1, 16000), nullptr);
    EXPECT_EQ(ZEVA_audmgr_new_empty(0, 3, 10, 0), nullptr);
}

// A failed replacement must leave the voice's present store attached, so the new store has to be
// complete before the old one is given up.
TEST(AudmgrBuild, AddAudmgrReplacesTheStoreOrSaysWhyNot)
{
    Store s;
    ASSERT_NE(s.m, nullptr);
    EXPECT_EQ(ZEVA_voice_audmgr(s.v), s.m);
    EXPECT_EQ(ZEVA_audmgr_samplerate(s.v), 16000);
    EXPECT_EQ(ZEVA_audmgr_dspctrl(s.v), &s.m->dspctrl);
    EXPECT_EQ(ZEVA_audmgr_add_audmgr(s.v, 42, 1, 1, 8000), nullptr);
    EXPECT_EQ(ZEVA_audmgr_add_audmgr(s.v, ZEVA_CODEC_CELT_0_11, 1, 1, 16000), nullptr);
    EXPECT_EQ(s.errors(), "Audmgr: unknown codec\nAudmgr: Celt is not supported at this sample rate\n");
    EXPECT_EQ(ZEVA_voice_audmgr(s.v), s.m); /* kept */
    // From here the voice's store is m2, and s.m must not be used again.
    ZEVA_audmgr *m2 = ZEVA_audmgr_add_audmgr(s.v, ZEVA_CODEC_LINEAR, 1, 1, 8000);
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(ZEVA_voice_audmgr(s.v), m2);
    EXPECT_EQ(ZEVA_audmgr_samplerate(s.v), 8000);
    /* no voice, no store */
    EXPECT_EQ(ZEVA_audmgr_add_audmgr(nullptr, 0, 1, 1, 8000), nullptr);
    // A voice without a store answers with neutral values, rate 0 and null pointers, and refuses
    // recordings instead of failing on the missing store.
    ZEVA_voice *bare = ZEVA_voice_new_empty();
    EXPECT_EQ(ZEVA_voice_audmgr(bare), nullptr);
    EXPECT_EQ(ZEVA_audmgr_samplerate(bare), 0);
    EXPECT_EQ(ZEVA_audmgr_dspctrl(bare), nullptr);
    std::vector<int16_t> x = ramp(4, 0);
    EXPECT_EQ(ZEVA_audmgr_addspt(bare, "a", x.data(), 8, 0, 0), 0);
    ZEVA_voice_delete(bare);
}

// Starts and lengths count samples in a linear store. Lengths 5, 7 and 2 give starts 0, 5 and 12
// and 14 samples used, so sample 13 is the second one of the last recording, 301.
TEST(AudmgrBuild, AddsptStoresEachRecordingAfterTheLast)
{
    Store s(4, 20);
    EXPECT_EQ(s.add("one", ramp(5, 100), 1.5f, -2.0f), 1);
    EXPECT_EQ(s.add("two", ramp(7, 200), 3.0f, 4.0f), 1);
    std::vector<int16_t> x = ramp(3, 300);
    EXPECT_EQ(ZEVA_audmgr_addspt(s.v, "odd", x.data(), 5, 0, 0), 1); /* 2 samples: the odd byte is dropped */
    EXPECT_EQ(s.m->count, 3);
    EXPECT_EQ(s.m->audio_used, 14);
    EXPECT_EQ(std::vector<int32_t>(s.m->start, s.m->start + 3), (std::vector<int32_t>{0, 5, 12}));
    EXPECT_EQ(std::vector<int32_t>(s.m->length, s.m->length + 3), (std::vector<int32_t>{5, 7, 2}));
    EXPECT_EQ(s.m->val_a[0], 1.5f);
    EXPECT_EQ(s.m->val_b[1], 4.0f);
    EXPECT_EQ(s.m->samples[5], 200);
    EXPECT_EQ(s.m->samples[13], 301);
    EXPECT_EQ(s.errors(), "");
}

// A refusal must undo everything, including the entry in the name dictionary. A name left behind
// would make a later attempt with it look like a duplicate and put the dictionary out of step with
// count.
TEST(AudmgrBuild, RefusalsChangeNothing)
{
    // Room for 2 recordings and 10 samples. After the first 4 samples, 7 more would make 11 and
    // are refused, while 6 make exactly 10 and fit.
    Store s(2, 10);
    ASSERT_EQ(s.add("a", ramp(4, 1)), 1);
    std::vector<int16_t> x = ramp(4, 9);
    struct {
        const char *what, *name;
        const int16_t *samples;
        int nbytes;
    } cases[] = {
        {"known name", "a", x.data(), 8}, {"empty name", "", x.data(), 8}, {"no name", nullptr, x.data(), 8},
        {"negative count", "b", x.data(), -2}, {"no samples", "b", nullptr, 8},
    };
    // These refusals are silent: the error buffer is still empty after all five.
    for (auto &c : cases) {
        EXPECT_EQ(ZEVA_audmgr_addspt(s.v, c.name, c.samples, c.nbytes, 0, 0), 0) << c.what;
        EXPECT_EQ(s.m->count, 1) << c.what;
        EXPECT_EQ(s.m->audio_used, 4) << c.what;
        EXPECT_EQ(ZUTA_dict_size(s.m->names), 1) << c.what;
    }
    EXPECT_EQ(s.errors(), "");
    /* too long: refused whole, with a message, and the name is free again */
    EXPECT_EQ(s.add("big", ramp(7, 0)), 0);
    EXPECT_EQ(s.errors(), "Audmgr: ran out of audio buffer: big not added\n");
    EXPECT_EQ(s.m->count, 1);
    EXPECT_EQ(s.add("big", ramp(6, 0)), 1); /* exactly fills it */
    EXPECT_EQ(s.m->audio_used, 10);
    /* full store: no message */
    EXPECT_EQ(s.add("c", {}), 0);
    EXPECT_EQ(s.errors(), "Audmgr: ran out of audio buffer: big not added\n");
    /* an empty recording is a recording */
    Store e(2, 0);
    // Zero samples need no audio room, so this succeeds even with capacity 0. Only a null pointer
    // together with a positive size counts as missing samples.
    EXPECT_EQ(e.add("silent", {}), 1);
    EXPECT_EQ(e.m->length[0], 0);
}

TEST(AudmgrBuild, AddsptEncIsForCodedStores)
{
    Store s;
    const unsigned char bytes[4] = {1, 2, 3, 4};
    // The codec named here is the store's own and is still a mismatch, because a linear store
    // keeps samples and has nowhere to put encoded bytes.
    EXPECT_EQ(ZEVA_audmgr_addspt_enc(s.v, ZEVA_CODEC_LINEAR, "x", bytes, 4, 0, 0), 0);
    EXPECT_EQ(ZEVA_audmgr_addspt_enc(s.v, ZEVA_CODEC_SPEEX_NB, "x", bytes, 4, 0, 0), 0);
    EXPECT_EQ(s.errors(), "Audmgr: codec mismatch\nAudmgr: codec mismatch\n");
    EXPECT_EQ(s.m->count, 0);
}

// Linear audio needs no decoding, so the requested range is ignored, even when it is negative or
// past the end. The caller finds its range through decode_offset, which is then 0.
TEST(AudmgrFetch, LinearFetchGivesTheWholeRecordingWithOriginZero)
{
    Store s;
    s.add("one", ramp(5, 100));
    s.add("two", ramp(7, 200));
    ZEVA_spurt *sp = ZEVA_spurt_new(s.v);
    // The buffer starts at another rate than the store, so the 16000 expected below can only come
    // from the fetch.
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    struct { int offset, length; } ranges[] = {{0, 0}, {3, 2}, {-5, 100}, {1000, 1}, {6, 0}};
    for (auto r : ranges) {
        // A stale value is planted so that the 0 checked below proves the fetch wrote it.
        sp->decode_offset = 77;
        ASSERT_EQ(_audmgr_get_partialspt(sp, s.m, ab, "two", r.offset, r.length), 1);
        EXPECT_EQ(samples(ab), ramp(7, 200));
        EXPECT_EQ(sp->decode_offset, 0);
        EXPECT_EQ(ab->srate, 16000);
        EXPECT_EQ(ab->wav_mem, 0); /* a view of the store, no copy */
    }
    /* an unknown name leaves the buffer cleared */
    EXPECT_EQ(_audmgr_get_partialspt(sp, s.m, ab, "three", 0, 0), 0);
    EXPECT_EQ(ab->wav_sz, 0);
    EXPECT_EQ(_audmgr_get_partialspt(sp, s.m, ab, nullptr, 0, 0), 0);
    EXPECT_EQ(_audmgr_get_partialspt(sp, nullptr, ab, "one", 0, 0), 0);
    EXPECT_EQ(_audmgr_get_partialspt(sp, s.m, nullptr, "one", 0, 0), 0);
    /* a buffer that owned samples gives them up for the view */
    ZEVA_abuf_wav_extend(ab, 50);
    ab->wav_sz = 50;
    // The spurt may be null here: linear audio in memory needs neither its file nor its decoders.
    ASSERT_EQ(_audmgr_get_partialspt(nullptr, s.m, ab, "one", 0, 0), 1);
    EXPECT_EQ(samples(ab), ramp(5, 100));
    ZEVA_abuf_delete(ab);
    ZEVA_spurt_delete(sp);
}

// Unlike the partial fetch, which replaces the buffer's contents, this one adds to them: 5 samples
// and then 3 give 8. Failed fetches in between must leave those 8 as they were.
TEST(AudmgrFetch, GetSptAppendsTheWholeRecording)
{
    Store s;
    s.add("one", ramp(5, 100));
    s.add("two", ramp(3, -4));
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    EXPECT_EQ(ZEVA_audmgr_get_spt(nullptr, s.v, ab, "one"), 1);
    EXPECT_EQ(ZEVA_audmgr_get_spt(nullptr, s.v, ab, "two"), 1);
    EXPECT_EQ(ZEVA_audmgr_get_spt(nullptr, s.v, ab, "three"), 0);
    EXPECT_EQ(ZEVA_audmgr_get_spt(nullptr, nullptr, ab, "one"), 0);
    EXPECT_EQ(ZEVA_audmgr_get_spt(nullptr, s.v, nullptr, "one"), 0);
    std::vector<int16_t> want = ramp(5, 100), tail = ramp(3, -4);
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(samples(ab), want);
    /* the store is untouched by writes into the caller's buffer */
    ab->wav[0] = 9999;
    EXPECT_EQ(s.m->samples[0], 100);
    ZEVA_abuf_delete(ab);
}

// Null and a store with no recordings have the same image, a single zero count. There are no rows,
// audio or names after it, and reading it back gives null, not an empty store.
TEST(AudmgrBlock, NoStoreAndEmptyStoreWriteOneZeroWord)
{
    Store s;
    for (const ZEVA_audmgr *m : {(const ZEVA_audmgr *)nullptr, (const ZEVA_audmgr *)s.m}) {
        int64_t pre = -1, post = -1;
        EXPECT_EQ(ZEVA_audmgr_data_sz(m, &pre, &post), 4);
        EXPECT_EQ(pre, 0);
        EXPECT_EQ(post, 0);
        EXPECT_EQ(ZEVA_audmgr_desc_sz(m), 1);
        EXPECT_EQ(ZEVA_audmgr_sz_postaudio(m), 0);
        ZEVA_voice_desc d[2] = {};
        EXPECT_EQ(ZEVA_audmgr_fill_desc(m, d), d + 1);
        EXPECT_EQ(d[0].n, 1);
        EXPECT_EQ(d[0].type, ZEVA_INT);
        std::vector<int32_t> b = block(m);
        EXPECT_EQ(b, std::vector<int32_t>{0});
        EXPECT_EQ(ZEVA_audmgr_new_const_sz(nullptr, (const char *)b.data(), 4), nullptr);
    }
}

TEST(AudmgrBlock, WritesRowsPadsOddAudioAndReadsBackInPlace)
{
    Store s(4, 100, 22050);
    s.add("one", ramp(5, 100), 0.5f, 1.5f);
    s.add("three", ramp(3, -7), 2.5f, 3.5f);
    // Four header words and four words per recording come before the audio: for two recordings 4 *
    // (4 * 2 + 4) = 48 bytes, then 16 bytes of samples, so the names start at byte 64.
    int64_t pre = 0, post = 0, sz = ZEVA_audmgr_data_sz(s.m, &pre, &post);
    int64_t dict = ZEVA_audmgr_sz_postaudio(s.m);
    EXPECT_EQ(pre, 4 * (4 * 2 + 4));
    EXPECT_EQ(post, pre + 2 * 8); /* 8 samples: even already */
    EXPECT_EQ(sz, post + dict);
    s.add("x", ramp(1, 5)); /* 9 samples: one zero sample of padding */
    // With a third recording the rows take 64 bytes and the audio 9 samples plus 1 of padding, 20
    // bytes. The names then start at 84, still a multiple of 4, as their leading int requires.
    sz = ZEVA_audmgr_data_sz(s.m, &pre, &post);
    EXPECT_EQ(post - pre, 2 * 10);
    ASSERT_EQ(ZEVA_audmgr_desc_sz(s.m), 6);
    ZEVA_voice_desc d[7] = {};
    EXPECT_EQ(ZEVA_audmgr_fill_desc(s.m, d), d + 6);
    // Starts and lengths share the INT entry with the header (10 words), and the two values per
    // recording form the FLOAT entry (6). Audio has both a SHORT and a CHAR entry, and the one
    // that does not apply has length 0, so the number of entries stays the same for coded stores.
    int want[6][2] = {{3 * 2 + 4, ZEVA_INT}, {6, ZEVA_FLOAT}, {10, ZEVA_SHORT}, {0, ZEVA_CHAR},
                      {1, ZEVA_INT}, {(int)dict - 4, ZEVA_CHAR}};
    int64_t covered = 0;
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(d[i].n, want[i][0]) << i;
        EXPECT_EQ(d[i].type, want[i][1]) << i;
        // Summing the entries in bytes, 40 + 24 + 20 + 0 + dict, must give the block's size; a
        // type or count that disagreed with fill_data would show up here.
        covered += (int64_t)d[i].n * (d[i].type == ZEVA_CHAR ? 1 : d[i].type == ZEVA_SHORT ? 2 : 4);
    }
    EXPECT_EQ(covered, sz);

    std::vector<int32_t> b = block(s.m);
    // The header is count, audio used, rate and codec. The audio count is 9, without the padding,
    // so a reader has to round up by itself to find the names.
    EXPECT_EQ(std::vector<int32_t>(b.begin(), b.begin() + 4), (std::vector<int32_t>{3, 9, 22050, 0}));
    const int16_t *audio = (const int16_t *)(const void *)((const char *)b.data() + pre);
    EXPECT_EQ(audio[8], 5);
    EXPECT_EQ(audio[9], 0); /* padding */
    ZEVA_audmgr *r = ZEVA_audmgr_new_const_sz(nullptr, (const char *)b.data(), sz);
    ASSERT_NE(r, nullptr);
    // A store that does not own its arrays leaves them alone when deleted; here they stay part of
    // b. Its capacities equal what is in use, so it has no room to grow.
    EXPECT_EQ(r->owns, 0);
    EXPECT_EQ(r->count, 3);
    EXPECT_EQ(r->capacity, 3);
    EXPECT_EQ(r->audio_used, 9);
    EXPECT_EQ(r->audio_cap, 9);
    EXPECT_EQ(r->srate, 22050);
    EXPECT_EQ(r->codec, ZEVA_CODEC_LINEAR);
    EXPECT_EQ((const char *)r->samples, (const char *)audio); /* in place */
    EXPECT_EQ(r->val_b[1], 3.5f);
    EXPECT_FLOAT_EQ(r->dspctrl.max_warp, 1.1f);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    ASSERT_EQ(_audmgr_get_partialspt(nullptr, r, ab, "three", 1, 1), 1);
    EXPECT_EQ(samples(ab), ramp(3, -7));
    /* the read store writes the same block again */
    EXPECT_EQ(block(r), b);
    // This variant is given no length and depends wholly on the counts inside the block, so the
    // caller must pass a complete one.
    ZEVA_audmgr *unbounded = ZEVA_audmgr_new_const(nullptr, (const char *)b.data());
    ASSERT_NE(unbounded, nullptr);
    EXPECT_EQ(unbounded->count, 3);
    ZEVA_audmgr_delete(unbounded);
    ZEVA_abuf_delete(ab);
    ZEVA_audmgr_delete(r);
}

// One changed word, or any missing byte, must give null before a row or name is used. With two
// recordings, words 0 to 3 are the header, 4 and 5 the starts, and 6 and 7 the lengths.
TEST(AudmgrBlock, DamagedBlocksReadAsNothing)
{
    Store s(4, 100);
    s.add("one", ramp(5, 100));
    s.add("three", ramp(3, 7)); /* the names end in padding */
    const std::vector<int32_t> good = block(s.m);
    int64_t sz = (int64_t)good.size() * 4;
    /* word index, new value */
    struct { const char *what; int word; int32_t value; } cases[] = {
        {"count beyond the block", 0, 1000000},    {"count above the names", 0, 3},
        {"count below the names", 0, 1},           {"audio beyond the block", 1, 1000},
        {"negative audio", 1, -1},                 {"recording past the audio", 5, 7},
        {"negative start", 4, -1},                 {"negative length", 6, -2},
        {"huge length", 7, 0x7fffffff},            {"unknown codec", 3, 5},
        {"no rate", 2, 0},
    };
    // Each case starts from a fresh copy of the good block, so exactly one word is wrong at a
    // time.
    for (auto &c : cases) {
        std::vector<int32_t> b = good;
        b[(size_t)c.word] = c.value;
        ZEVA_audmgr *r = ZEVA_audmgr_new_const_sz(nullptr, (const char *)b.data(), sz);
        EXPECT_EQ(r, nullptr) << c.what;
        ZEVA_audmgr_delete(r);
    }
    /* every truncation */
    for (int64_t n = 0; n < sz; n++) {
        ZEVA_audmgr *r = ZEVA_audmgr_new_const_sz(nullptr, (const char *)good.data(), n);
        EXPECT_EQ(r, nullptr) << n;
        ZEVA_audmgr_delete(r);
    }
    /* a coded block is viewed as bytes; its frames decode until one does
       not fit */
    std::vector<int32_t> b = good;
    // Only the codec and the audio count change. The rows, 0 to 5 and 5 to 8, are now read as byte
    // ranges and still lie inside the 16 bytes, so the block is valid although its contents are no
    // real frames.
    b[3] = ZEVA_CODEC_SPEEX_WB;
    b[1] = 16; /* bytes: the 8 samples' 16 */
    ZEVA_audmgr *r = ZEVA_audmgr_new_const_sz(nullptr, (const char *)b.data(), sz);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->samples, nullptr);
    ASSERT_NE(r->coded, nullptr);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    // Bytes that form no complete frame do not make the fetch fail: it returns 1 with whole frames
    // of 320 samples, possibly none.
    EXPECT_EQ(_audmgr_get_partialspt(nullptr, r, ab, "one", 0, 5), 1);
    EXPECT_EQ(ab->wav_sz % 320, 0);
    ZEVA_voice_desc d[6] = {};
    ZEVA_audmgr_fill_desc(r, d);
    EXPECT_EQ(d[2].n, 0);
    EXPECT_EQ(d[3].n, 16);
    EXPECT_EQ(block(r), b);
    ZEVA_abuf_delete(ab);
    ZEVA_audmgr_delete(r);
}

// The rows and names are in memory and the audio is in a file. A fetch adds the file offset to the
// recording's start: "two" starts at sample 5, so its bytes begin at 40 + 2 * 5 = 50.
TEST(AudmgrBlock, SplitBlockFetchesFromTheVoiceFile)
{
    Store s(4, 100, 8000);
    s.add("one", ramp(5, 100));
    s.add("two", ramp(3, 7));
    std::vector<int32_t> b = block(s.m);
    int64_t pre = 0, post = 0, sz = ZEVA_audmgr_data_sz(s.m, &pre, &post);
    const char *bytes = (const char *)b.data();
    /* the file holds the audio at offset 40 */
    char path[] = "/tmp/quil_audmgrXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string file(40, 'x');
    file.append(bytes + pre, bytes + post);
    ASSERT_EQ(write(fd, file.data(), file.size()), (ssize_t)file.size());
    close(fd);
    // The names are copied out on their own so that the reader cannot find them by stepping over
    // audio in the same buffer.
    std::vector<int32_t> names(b.begin() + post / 4, b.end());
    ZEVA_audmgr *r = ZEVA_audmgr_new_const_split(nullptr, bytes, pre, post - pre, (const char *)names.data(),
                                                 sz - post, 40);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->samples, nullptr);
    EXPECT_EQ(r->file_offset, 40);
    /* the audio left in the file must be the size the rows say */
    EXPECT_EQ(ZEVA_audmgr_new_const_split(nullptr, bytes, pre, post - pre - 4, (const char *)names.data(),
                                          sz - post, 40),
              nullptr);
    // The spurt needs no voice here. It carries the open file into the fetch and the origin back
    // out.
    ZEVA_spurt *sp = ZEVA_spurt_new(nullptr);
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    /* without the file open there is nothing to fetch */
    EXPECT_EQ(_audmgr_get_partialspt(sp, r, ab, "two", 0, 0), 0);
    sp->audio_fp = fopen(path, "rb");
    ASSERT_NE(sp->audio_fp, nullptr);
    sp->decode_offset = 5;
    ASSERT_EQ(_audmgr_get_partialspt(sp, r, ab, "two", 2, 1), 1);
    EXPECT_EQ(samples(ab), ramp(3, 7));
    EXPECT_GT(ab->wav_mem, 0); /* read into samples the buffer owns */
    EXPECT_EQ(sp->decode_offset, 0);
    EXPECT_EQ(ftell(sp->audio_fp), 0); /* rewound */
    ZEVA_abuf_clear(ab);
    ASSERT_EQ(ZEVA_audmgr_get_spt(sp, nullptr, ab, "one"), 0); /* no voice */
    ZEVA_abuf_delete(ab);
    /* a store whose audio is in the file cannot be written */
    std::vector<char> out((size_t)sz);
    // Null tells the caller that no block was written, as the store has no audio in memory to
    // copy.
    EXPECT_EQ(ZEVA_audmgr_fill_data(r, out.data()), nullptr);
    /* a file cut short fails the fetch */
    ASSERT_EQ(truncate(path, 40 + 12), 0);
    ab = ZEVA_abuf_new(8000);
    EXPECT_EQ(_audmgr_get_partialspt(sp, r, ab, "two", 0, 0), 0);
    EXPECT_EQ(_audmgr_get_partialspt(sp, r, ab, "one", 0, 0), 1);
    EXPECT_EQ(samples(ab), ramp(5, 100));
    ZEVA_abuf_delete(ab);
    fclose(sp->audio_fp);
    // The file was closed here, so the pointer is cleared before the spurt is deleted and no
    // closed FILE is left in it.
    sp->audio_fp = nullptr;
    ZEVA_spurt_delete(sp);
    ZEVA_audmgr_delete(r);
    unlink(path);
}

namespace {

/* Writes bytes to a new temporary file; its path. */
std::string temp_file(const std::string &bytes)
{
    // mkstemp writes the chosen name into this array, so it must be writable and cannot be a
    // string literal. The caller has to unlink the returned path.
    char path[] = "/tmp/quil_codedXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    return path;
}

} // namespace

// Takes the same recording through four routes, the built store, the reread block, a partial fetch
// and a file, and compares them. Whole decodes and file reads must match exactly, while a partial
// decode only has to come close.
TEST(AudmgrCoded, RoundTripsThroughTheImageAtEveryCodecAndRate)
{
    struct {
        int codec, srate;
        double snr; /* of a partial fetch against the whole decode */
    } cases[] = {{1, 16000, 20}, {2, 8000, 20}, {3, 32000, 20}, {8, 22050, 20},
                 {8, 24000, 20}, {8, 32000, 20}, {8, 44100, 20}, {8, 48000, 20}};
    for (auto c : cases) {
        SCOPED_TRACE(c.codec * 100000 + c.srate);
        ZEVA_voice *v = ZEVA_voice_new_empty();
        ZEVA_audmgr *m = ZEVA_audmgr_add_audmgr(v, c.codec, 3, 4 * c.srate, c.srate);
        ASSERT_NE(m, nullptr);
        std::vector<int16_t> a = codecfix::voiced(c.srate * 3 / 2, c.srate, 6000, 3);
        std::vector<int16_t> b = codecfix::voiced(c.srate / 3, c.srate, 4000, 4);
        ASSERT_EQ(ZEVA_audmgr_addspt(v, "a", a.data(), (int)(2 * a.size()), 1, 2), 1);
        ASSERT_EQ(ZEVA_audmgr_addspt(v, "b", b.data(), (int)(2 * b.size()), 3, 4), 1);
        // Coded rows count bytes, not samples, and recordings are packed without gaps. Only the
        // end of the whole audio is padded, for instance from 5 bytes to 8.
        EXPECT_EQ(m->start[1], m->length[0]);
        EXPECT_EQ(m->audio_used, m->length[0] + m->length[1]);
        /* the block: coded bytes, padded, as CHAR */
        std::vector<int32_t> blk = block(m);
        int64_t pre = 0, post = 0, sz = ZEVA_audmgr_data_sz(m, &pre, &post);
        EXPECT_EQ(post - pre, (m->audio_used + 3) / 4 * 4);
        ZEVA_voice_desc d[8] = {};
        ZEVA_audmgr_fill_desc(m, d);
        EXPECT_EQ(d[2].n, 0);
        EXPECT_EQ(d[3].n, post - pre);
        ZEVA_audmgr *r = ZEVA_audmgr_new_const_sz(nullptr, (const char *)blk.data(), sz);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->codec, c.codec);
        EXPECT_EQ(memcmp(r->coded, m->coded, (size_t)m->audio_used), 0);

        /* whole recordings, delay dropped, from the store built and read */
        ZEVA_abuf *w1 = ZEVA_abuf_new(c.srate), *w2 = ZEVA_abuf_new(c.srate);
        ZEVA_spurt *sp = ZEVA_spurt_new(nullptr);
        ASSERT_EQ(ZEVA_audmgr_get_spt(sp, v, w1, "a"), 1);
        ZEVA_voice *v2 = ZEVA_voice_new_empty();
        ZEVA_voice_set_audmgr(v2, r); /* v2 deletes it */
        ASSERT_EQ(ZEVA_audmgr_get_spt(sp, v2, w2, "a"), 1);
        // The same spurt served both fetches, so equality also requires that the first decode
        // leaves nothing behind that changes the second.
        EXPECT_EQ(samples(w1), samples(w2));
        int N = c.codec == 8 ? ZEVA_celt_frame_size(c.srate) : ZEVA_speex_frame_size(c.codec);
        int D = c.codec == 8 ? N / 8 : ZEVA_speex_delay(c.codec);
        // One frame more than the samples fill is coded, so the end survives dropping the delay.
        // With 12000 samples, 160 per frame and a delay of 80, that is 76 * 160 - 80 = 12080
        // samples.
        EXPECT_EQ(w1->wav_sz, ((int)a.size() / N + 1) * N - D);
        // Decoders are made on demand and kept in the spurt; only the kind that the codec needs
        // may exist.
        EXPECT_NE(sp->speex_dec != nullptr, c.codec == 8);
        EXPECT_EQ(sp->celt_dec != nullptr, c.codec == 8);

        /* a partial fetch decodes about the range asked for */
        int off = c.srate, len = c.srate / 10;
        ZEVA_abuf *part = ZEVA_abuf_new(c.srate);
        ASSERT_EQ(_audmgr_get_partialspt(sp, r, part, "a", off, len), 1);
        // decode_offset is the position in the recording of the first sample in part, so sample
        // off is found at off - origin. The two assertions below keep the comparison inside the
        // buffer.
        int origin = sp->decode_offset;
        EXPECT_LE(part->wav_sz, len + (c.codec == 8 ? 23 : 43) * N);
        ASSERT_GE(off - origin, 0);
        ASSERT_LE(off - origin + len, part->wav_sz);
        // The samples are similar and not identical, because decoding starts partway in, without
        // the decoder state that the earlier frames would have left.
        EXPECT_GT(codecfix::snr(w1->wav + off, part->wav + off - origin, len), c.snr);

        /* split: the coded bytes stay in the file and fetches read them */
        std::string file(12, 'x');
        file.append((const char *)blk.data() + pre, (const char *)blk.data() + post);
        std::string path = temp_file(file);
        std::vector<int32_t> names(blk.begin() + post / 4, blk.end());
        ZEVA_audmgr *s = ZEVA_audmgr_new_const_split(nullptr, (const char *)blk.data(), pre, post - pre,
                                                     (const char *)names.data(), sz - post, 12);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->coded, nullptr);
        ZEVA_abuf *part2 = ZEVA_abuf_new(c.srate);
        EXPECT_EQ(_audmgr_get_partialspt(sp, s, part2, "a", off, len), 0); /* no file open */
        sp->audio_fp = fopen(path.c_str(), "rb");
        ASSERT_EQ(_audmgr_get_partialspt(sp, s, part2, "a", off, len), 1);
        EXPECT_EQ(sp->decode_offset, origin);
        EXPECT_EQ(samples(part2), samples(part));
        EXPECT_EQ(ftell(sp->audio_fp), 0);
        fclose(sp->audio_fp);
        sp->audio_fp = nullptr;
        unlink(path.c_str());

        // s and r both point into blk, so they go before it does. r is deleted through v2, which
        // took it over, and must not be deleted here as well.
        ZEVA_audmgr_delete(s);
        ZEVA_abuf_delete(part);
        ZEVA_abuf_delete(part2);
        ZEVA_abuf_delete(w1);
        ZEVA_abuf_delete(w2);
        ZEVA_spurt_delete(sp);
        ZEVA_voice_delete(v2);
        ZEVA_voice_delete(v);
    }
}

// Fetches the same range from memory and from a file that lacks the later frames. Equal samples
// and equal origins show that the file route decodes the same frames and does not ask for more.
TEST(AudmgrCoded, FileFetchReadsOnlyTheFramesItDecodes)
{
    /* the voice file holds a long recording's frames only up to a little
       past a range: fetching that range must not need the rest */
    struct {
        int codec, srate;
    } cases[] = {{2, 8000}, {1, 16000}, {8, 48000}};
    for (auto c : cases) {
        SCOPED_TRACE(c.codec);
        ZEVA_voice *v = ZEVA_voice_new_empty();
        ZEVA_audmgr *m = ZEVA_audmgr_add_audmgr(v, c.codec, 1, 20 * c.srate, c.srate);
        ASSERT_NE(m, nullptr);
        std::vector<int16_t> a = codecfix::voiced(c.srate * 20, c.srate);
        ASSERT_EQ(ZEVA_audmgr_addspt(v, "a", a.data(), (int)(2 * a.size()), 0, 0), 1);
        int N = c.codec == 8 ? ZEVA_celt_frame_size(c.srate) : ZEVA_speex_frame_size(c.codec);
        struct {
            int off, len;
        } ranges[] = {{c.srate * 3, c.srate / 10}, {c.srate, c.srate / 2}, {100, 300}, {0, 1}};
        for (auto r : ranges) {
            SCOPED_TRACE(r.off);
            /* bytes up to a frame past where the decoder stops: W frames
               before the range's, then len + (W + 1) N samples and a frame */
            int W = c.codec == 8 ? 20 : 40, skip = r.off > W * N ? (r.off - W * N + N - 1) / N : 0;
            int64_t keep = 0;
            for (int64_t f = 0, last = skip + (r.len + (W + 1) * N) / N + 2; f <= last && keep < m->length[0]; f++)
                keep += 1 + m->coded[keep];
            // Keeps the case meaningful: if the kept part were nearly the whole recording, reading
            // too much would go unnoticed.
            ASSERT_LT(keep, m->length[0] / 2);
            std::string file(8, 'x');
            file.append((const char *)m->coded, (size_t)keep);
            std::string path = temp_file(file);
            // This copy shares its tables with m. Clearing coded and setting the offset sends
            // fetches to the file; the copy must never go to ZEVA_audmgr_delete, as the voice
            // frees those tables.
            ZEVA_audmgr split = *m;
            split.coded = nullptr;
            split.file_offset = 8;
            ZEVA_spurt *sp = ZEVA_spurt_new(nullptr);
            ZEVA_abuf *mem = ZEVA_abuf_new(c.srate), *disk = ZEVA_abuf_new(c.srate);
            ASSERT_EQ(_audmgr_get_partialspt(sp, m, mem, "a", r.off, r.len), 1);
            int origin = sp->decode_offset;
            sp->audio_fp = fopen(path.c_str(), "rb");
            ASSERT_EQ(_audmgr_get_partialspt(sp, &split, disk, "a", r.off, r.len), 1);
            EXPECT_EQ(sp->decode_offset, origin);
            EXPECT_EQ(samples(disk), samples(mem));
            EXPECT_EQ(ftell(sp->audio_fp), 0);
            /* the whole recording is not in the file */
            EXPECT_EQ(_audmgr_get_partialspt(sp, &split, disk, "a", 0, 0), 0);
            fclose(sp->audio_fp);
            sp->audio_fp = nullptr;
            unlink(path.c_str());
            ZEVA_abuf_delete(mem);
            ZEVA_abuf_delete(disk);
            ZEVA_spurt_delete(sp);
        }
        ZEVA_voice_delete(v);
    }
}

// The encoded size is known only after encoding, so a recording may run out of room partway.
// Count, bytes used and the name must then be as they were before.
TEST(AudmgrCoded, RecordingsThatDoNotFitAreNotStored)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_audmgr *m = ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_SPEEX_NB, 4, 300, 8000);
    ASSERT_NE(m, nullptr);
    std::vector<int16_t> x = codecfix::voiced(8000, 8000);
    EXPECT_EQ(ZEVA_audmgr_addspt(v, "long", x.data(), (int)(2 * x.size()), 0, 0), 0);
    EXPECT_EQ(std::string(ZEVA_buf_get(ZEVA_voice_error(v))),
              "Audmgr: ran out of Speex compression buffer: long not added\n");
    EXPECT_EQ(m->count, 0);
    EXPECT_EQ(m->audio_used, 0);
    /* the name is still free, and a short one fits */
    EXPECT_EQ(ZEVA_audmgr_addspt(v, "long", x.data(), 400, 0, 0), 1);
    EXPECT_EQ(m->count, 1);
    EXPECT_GT(m->length[0], 0);
    /* coded bytes go in as they are */
    unsigned char bytes[3] = {2, 9, 9};
    EXPECT_EQ(ZEVA_audmgr_addspt_enc(v, ZEVA_CODEC_SPEEX_NB, "raw", bytes, 3, 0, 0), 1);
    EXPECT_EQ(memcmp(m->coded + m->start[1], bytes, 3), 0);
    /* coded bytes that do not fit leave no name behind either */
    ZEVA_buf_clear(ZEVA_voice_error(v));
    // As large as the entire store, so the bytes already used are enough to make it overflow.
    std::vector<unsigned char> big(300, 0);
    EXPECT_EQ(ZEVA_audmgr_addspt_enc(v, ZEVA_CODEC_SPEEX_NB, "big", big.data(), 300, 0, 0), 0);
    EXPECT_EQ(std::string(ZEVA_buf_get(ZEVA_voice_error(v))), "Audmgr: ran out of compression buffer: big not added\n");
    EXPECT_EQ(m->count, 2);
    EXPECT_EQ(ZEVA_audmgr_addspt_enc(v, ZEVA_CODEC_SPEEX_NB, "big", bytes, 3, 0, 0), 1);
    EXPECT_EQ(m->count, 3);
    ZEVA_voice_delete(v);

    v = ZEVA_voice_new_empty();
    m = ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_CELT_0_11, 4, 100, 48000);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ZEVA_audmgr_addspt(v, "c", x.data(), (int)(2 * x.size()), 0, 0), 0);
    EXPECT_EQ(std::string(ZEVA_buf_get(ZEVA_voice_error(v))),
              "Audmgr: ran out of Celt compression buffer: c not added\n");
    EXPECT_EQ(m->count, 0);
    ZEVA_voice_delete(v);
}

// With join_method 1 or 2 the fetch hands out filter rows, excitation and frame sizes and leaves
// wav empty. 4000 samples are coded as 4000 / 160 + 1 = 26 frames of 4 subframes each.
TEST(AudmgrCoded, NarrowbandFetchForLspJoinsHandsOutParameters)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_audmgr *m = ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_SPEEX_NB, 2, 20000, 8000);
    ASSERT_NE(m, nullptr);
    std::vector<int16_t> x = codecfix::voiced(4000, 8000);
    ASSERT_EQ(ZEVA_audmgr_addspt(v, "a", x.data(), (int)(2 * x.size()), 0, 0), 1);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000); /* another rate: the -1 row stays */
    ZUTA_floatarray_delete(ab->lsps);
    ab->lsps = nullptr; /* made when missing */
    // Method 0 comes last, so that it also shows that a buffer used for parameters can take plain
    // samples again.
    for (int method : {1, 2, 0}) {
        m->dspctrl.join_method = method;
        ASSERT_EQ(_audmgr_get_partialspt(nullptr, m, ab, "a", 0, 0), 1);
        if (method == 0) {
            // The full 26 * 160 = 4160 samples: this fetch keeps the codec's delay, which
            // ZEVA_audmgr_get_spt removes.
            EXPECT_EQ(ab->wav_sz, 26 * 160); /* samples again */
            break;
        }
        EXPECT_EQ(ab->lpcsize, 10);
        EXPECT_EQ(ab->wav_sz, 0);
        EXPECT_EQ(ZUTA_floatarray_sz(ab->exc), 26 * 160);
        /* the -1 row, then 26 x 4 lagged rows less the last */
        ASSERT_EQ(ZUTA_floatarray_sz(ab->lsps), (1 + 26 * 4 - 1) * 10);
        EXPECT_EQ(ZUTA_floatarray_idx(ab->lsps, 0), -1.0f);
        EXPECT_EQ(ZUTA_floatarray_idx(ab->lsps, 10), 0.0f);
        EXPECT_GT(ZUTA_floatarray_idx(ab->lsps, 20), 0.0f);
        EXPECT_EQ(ZUTA_intarray_sz(ab->framesizes), 26 * 4);
    }
    ZEVA_abuf_delete(ab);
    ZEVA_voice_delete(v);
}

TEST(AudmgrFetch, RecordingsLongerThanTheBufferGrowthStepComeWhole)
{
    /* the buffer grows by 10 s at a time: ask for more than that at once */
    for (int codec : {ZEVA_CODEC_LINEAR, ZEVA_CODEC_SPEEX_NB}) {
        ZEVA_voice *v = ZEVA_voice_new_empty();
        // Twelve seconds at 8000 Hz, 96000 samples, which is more than a single growth step can
        // hold.
        int n = 8000 * 12;
        ASSERT_NE(ZEVA_audmgr_add_audmgr(v, codec, 1, n, 8000), nullptr);
        std::vector<int16_t> x = codecfix::voiced(n, 8000);
        ASSERT_EQ(ZEVA_audmgr_addspt(v, "long", x.data(), 2 * n, 0, 0), 1);
        ZEVA_abuf *ab = ZEVA_abuf_new(8000);
        ASSERT_EQ(ZEVA_audmgr_get_spt(nullptr, v, ab, "long"), 1) << codec;
        // The linear codec is 0, so codec serves as the condition. Coded, the length is 601 * 160
        // - 80 = 96080; linear audio comes back with exactly n samples and can be compared one by
        // one.
        EXPECT_EQ(ab->wav_sz, codec ? (n / 160 + 1) * 160 - 80 : n);
        if (!codec) {
            EXPECT_EQ(samples(ab), x);
        }
        ZEVA_abuf_delete(ab);
        ZEVA_voice_delete(v);
    }
}
