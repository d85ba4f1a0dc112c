/* Transcription of joined audio: marks and pauses, word and phone entries
   timed from the samples in the buffer, and the silent utterance. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../unitsel/feat_fixture.h"
#include "audio_fixture.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/trans.h"
#include "front/xml.h"
#include "voice/voice.h"

namespace {

struct Entry {
    std::string name;
    int type;
    float start, end;
};

std::vector<Entry> entries(const ZEVA_abuf *ab)
{
    std::vector<Entry> r;
    for (int i = 0; i < ZEVA_abuf_trans_sz(ab); i++) {
        const ZEVA_abuf_trans *t = ZEVA_abuf_get_trans(ab, i);
        r.push_back({ZEVA_abuf_trans_name(t), ZEVA_abuf_trans_type(t), ZEVA_abuf_trans_start(t),
                     ZEVA_abuf_trans_end(t)});
    }
    return r;
}

void expect_entries(const ZEVA_abuf *ab, const std::vector<Entry> &want)
{
    auto got = entries(ab);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(want[i].name, got[i].name) << i;
        EXPECT_EQ(want[i].type, got[i].type) << i;
        EXPECT_NEAR(want[i].start, got[i].start, 1e-5) << i << " " << got[i].name;
        EXPECT_NEAR(want[i].end, got[i].end, 1e-5) << i << " " << got[i].name;
    }
}

const int P = ZEVA_ABUF_TRANS_PHONE, W = ZEVA_ABUF_TRANS_WORD, M = ZEVA_ABUF_TRANS_MARK;

/* A voice with a linear store at 16 kHz and an utterance parsed from
   mark-up, its words given phones by hand. */
struct Utt {
    ZEVA_voice *v = nullptr;
    ZEVA_spurt *s = nullptr;
    ZEVA_abuf *ab = nullptr;
    explicit Utt(const char *markup, const std::vector<std::vector<const char *>> &phones = {}, int srate = 16000)
    {
        v = featfix::voice();
        /* after the archiphone A, so it must be one too */
        ZEVA_voice_set_phone(v, "abcdefghij", 10, "c", 1, "", 0, "", 0, 1, 0, 0, 0, 0, 0, 0, 0);
        ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_LINEAR, 4, 1000, srate);
        s = ZEVA_spurt_new(v);
        ZEVA_spurt_parse(s, markup, -1);
        audfix::give_phones(s, v, phones);
        ab = ZEVA_abuf_new(srate);
    }
    ~Utt()
    {
        ZEVA_abuf_delete(ab);
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
    void samples(int n)
    {
        ZEVA_abuf_wav_extend(ab, n);
        ab->wav_sz += n;
    }
};

ZEVA_tkctx ctx(int len, float h1dur, float h2dur)
{
    ZEVA_tkctx c;
    memset(&c, 0, sizeof c);
    c.name = "";
    c.len = len;
    c.h1dur = h1dur;
    c.h2dur = h2dur;
    return c;
}

TEST(TransMarks, LeadingPauseSplitsAtMarkOffsets)
{
    // marks carry the pause accumulated before them as offset
    Utt u("<spurt ><break time=\"0.2\"/><mark name=\"a\"/><break time=\"0.3\"/>hi</spurt>");
    ASSERT_FLOAT_EQ(0.5f, u.s->pre_pau);
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_LEADING, -1, 0.0f);
    expect_entries(u.ab, {{"sil", P, 0.0f, 0.2f}, {"a", M, 0.2f, 0.2f}, {"sil", P, 0.2f, 0.5f}});

    // the same from a later start time
    ZEVA_abuf_clear(u.ab);
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_LEADING, -1, 2.0f);
    expect_entries(u.ab, {{"sil", P, 2.0f, 2.2f}, {"a", M, 2.2f, 2.2f}, {"sil", P, 2.2f, 2.5f}});
}

TEST(TransMarks, PositionsAndKinds)
{
    Utt u("<spurt ><mark name=\"lead\"/><nzaudio id=\"x\" loop=\"2\"/>hello <break time=\"0.3\"/>"
          "<mark name=\"mid\"/>world<break time=\"0.4\"/><mark name=\"end\"/></spurt>");
    ASSERT_EQ(2, u.s->no_words);
    // leading, no pause: both at t, the bookmark text of nzaudio lists its attributes
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_LEADING, -1, 0.0f);
    expect_entries(u.ab, {{"lead", M, 0, 0}, {"nzaudio_id:x_loop:2_", M, 0, 0}});

    // after a word that is not the last: at the boundary, offset ignored, no "sil"
    ZEVA_abuf_clear(u.ab);
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_AFTER_WORD, 0, 1.0f);
    expect_entries(u.ab, {{"mid", M, 1.0f, 1.0f}});

    // after the last word: its offset (0.7 accumulated) is cut to the audio left (0.25 s)
    ZEVA_abuf_clear(u.ab);
    u.samples(16000 + 4000);
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_AFTER_WORD, 1, 1.0f);
    expect_entries(u.ab, {{"sil", P, 1.0f, 1.25f}, {"end", M, 1.25f, 1.25f}});

    // a time past the end of the audio leaves no pause: the mark stays at t
    ZEVA_abuf_clear(u.ab);
    u.samples(8000);
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_AFTER_WORD, 1, 1.0f);
    expect_entries(u.ab, {{"end", M, 1.0f, 1.0f}});

    // words out of range give nothing
    ZEVA_abuf_clear(u.ab);
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_AFTER_WORD, 2, 0.0f);
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_AFTER_WORD, -1, 0.0f);
    EXPECT_EQ(0, ZEVA_abuf_trans_sz(u.ab));
}

TEST(TransMarks, WithoutTagsOnlySilence)
{
    Utt u("<spurt ><break time=\"0.25\"/>hi</spurt>");
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_LEADING, -1, 0.0f);
    ZEVA_add_trans_mark_sil(u.s, u.ab, ZEVA_TRANS_AFTER_WORD, 0, 0.5f); // last word, no audio left
    expect_entries(u.ab, {{"sil", P, 0.0f, 0.25f}});
}

TEST(TransEntries, WordEndAndPhoneEnd)
{
    Utt u("<spurt >a</spurt>");
    ZEVA_add_word_end(u.ab, 1.0f); // no word: nothing
    EXPECT_EQ(0.0f, _pre_phone_end(u.ab));
    ZEVA_abuf_trans_append(u.ab, "w1", 2, W, 0.0f, -1.0f, 0.0f);
    ZEVA_abuf_trans_append(u.ab, "p", 1, P, 0.1f, 0.3f, 0.2f);
    ZEVA_abuf_trans_append(u.ab, "m", 1, M, 0.3f, 0.3f, 0.0f);
    ZEVA_add_word_end(u.ab, 0.4f);
    EXPECT_FLOAT_EQ(0.4f, ZEVA_abuf_trans_end(ZEVA_abuf_get_trans(u.ab, 0)));
    EXPECT_FLOAT_EQ(0.3f, _pre_phone_end(u.ab));
}

TEST(TransEntries, DiphoneUnitsTimedFromSamples)
{
    Utt u("<spurt ><break time=\"0.1\"/>ab <mark name=\"k\"/>t<break time=\"0.2\"/></spurt>", {{"a", "b"}, {"t"}});
    ZEVA_audmgr *am = ZEVA_voice_audmgr(u.v);
    u.s->phones[0].stress = 1;
    // one second already in the buffer: every time comes after it
    u.samples(16000);
    ZEVA_tkctx prev = ctx(0, 0, 0), cur = ctx(2400, 0.1f, 0.05f);
    u.samples(2400); // unit 0: 0.1 s of leading pause + 0.05 s of phone a
    _add_trans(u.s, am, u.ab, 0, 0, ZEVA_JOIN_FIRST, 0, &prev, &cur);
    prev = cur;
    cur = ctx(1600, 0.04f, 0.06f);
    u.samples(1600);
    _add_trans(u.s, am, u.ab, 1, 0, ZEVA_JOIN_MIDDLE, 3, &prev, &cur);
    prev = cur;
    cur = ctx(1600, 0.03f, 0.07f);
    u.samples(1600);
    _add_trans(u.s, am, u.ab, 2, 0, ZEVA_JOIN_MIDDLE, 3, &prev, &cur);
    prev = cur;
    cur = ctx(1600, 0.05f, 0.05f);
    u.samples(1600 + 1600); // the last unit gets 0.1 s of zeros
    _add_trans(u.s, am, u.ab, 3, 1600, ZEVA_JOIN_LAST, 3, &prev, &cur);
    // joins at 1.15, 1.25 and 1.35 s; phones start half a unit earlier
    expect_entries(u.ab, {{"sil", P, 1.0f, 1.1f},
                          {"ab", W, 1.1f, 1.28f},
                          {"a", P, 1.1f, 1.19f},
                          {"b", P, 1.19f, 1.28f},
                          {"k", M, 1.28f, 1.28f},
                          {"t", W, 1.28f, 1.40f},
                          {"t", P, 1.28f, 1.40f},
                          {"sil", P, 1.40f, 1.55f}});
    // the full phone text keeps stress and syllable position
    const ZEVA_abuf_trans *a = ZEVA_abuf_get_trans(u.ab, 2);
    EXPECT_STREQ("a12", a->phone);
    EXPECT_EQ('1', ZEVA_abuf_trans_phone_stress(a));
    EXPECT_EQ(1, ZEVA_abuf_trans_phone_sylval(a));
    EXPECT_STREQ("b 2", ZEVA_abuf_get_trans(u.ab, 3)->phone);
}

TEST(TransEntries, PhoneLabels)
{
    Utt u("<spurt >x y</spurt>", {{"abcdefghij"}, {"b"}});
    ZEVA_audmgr *am = ZEVA_voice_audmgr(u.v);
    u.s->phones[0].stress = 7;
    u.s->phones[0].sylpos = -1;
    u.s->phones[1].pidx = 0; // no name
    u.s->phones[1].sylpos = 3;
    ZEVA_tkctx prev = ctx(0, 0, 0), cur = ctx(100, 0.001f, 0.001f);
    u.samples(100);
    _add_trans(u.s, am, u.ab, 1, 0, ZEVA_JOIN_MIDDLE, 3, &prev, &cur);
    u.samples(100);
    _add_trans(u.s, am, u.ab, 2, 0, ZEVA_JOIN_MIDDLE, 3, &prev, &cur);
    std::vector<std::string> phones;
    for (int i = 0; i < ZEVA_abuf_trans_sz(u.ab); i++)
        if (ZEVA_abuf_get_trans(u.ab, i)->type == P)
            phones.push_back(std::string(ZEVA_abuf_get_trans(u.ab, i)->name) + "|" + ZEVA_abuf_get_trans(u.ab, i)->phone);
    EXPECT_EQ((std::vector<std::string>{"abcdefgh|abcdefgh70", "_|_ 4"}), phones);
}

TEST(TransEntries, HalfPhoneUnits)
{
    Utt u("<spurt ><break time=\"0.1\"/>ab<break time=\"0.1\"/></spurt>", {{"a", "b"}});
    u.s->sunit = 2; // units: lead, a0, a1, b0, b1, trail
    ZEVA_audmgr *am = ZEVA_voice_audmgr(u.v);
    ZEVA_tkctx prev = ctx(0, 0, 0), cur = ctx(1600, 0.05f, 0.05f);
    u.samples(1600);
    _add_hptrans(u.s, am, u.ab, 0, 0, ZEVA_JOIN_FIRST, 0, &prev, &cur);
    for (int k = 1; k <= 4; k++) {
        u.samples(800);
        cur = ctx(800, 0.025f, 0.025f);
        _add_hptrans(u.s, am, u.ab, k, 0, ZEVA_JOIN_MIDDLE, 3, &prev, &cur);
    }
    u.samples(1600);
    _add_hptrans(u.s, am, u.ab, 5, 0, ZEVA_JOIN_LAST, 3, &prev, &cur);
    // a phone is entered at its second sub-unit, from the end of the last phone entry
    expect_entries(u.ab, {{"sil", P, 0.0f, 0.1f},
                          {"ab", W, 0.1f, 0.3f},
                          {"a", P, 0.1f, 0.2f},
                          {"b", P, 0.2f, 0.3f},
                          {"sil", P, 0.3f, 0.4f}});
    EXPECT_FLOAT_EQ(0.25f, ZEVA_abuf_get_trans(u.ab, 3)->dsp->usel_mid);
}

TEST(TransSilent, PausesAndMarks)
{
    Utt u("<spurt ><break time=\"0.1\"/><mark name=\"a\"/><break time=\"0.2\"/></spurt>");
    u.s->pst_pau = 0.2f; // breaks before any word all count as leading pause
    ASSERT_FLOAT_EQ(0.3f, u.s->pre_pau);
    ASSERT_EQ(1, ZEVA_audmgr_silent_spurt(u.s, u.ab));
    EXPECT_EQ(8000, ZEVA_abuf_wav_sz(u.ab));
    EXPECT_EQ(8000, ZEVA_abuf_wav_done(u.ab));
    for (int i = 0; i < 8000; i += 997)
        EXPECT_EQ(0, ZEVA_abuf_wav(u.ab, i));
    expect_entries(u.ab, {{"sil", P, 0.0f, 0.1f}, {"a", M, 0.1f, 0.1f}, {"sil", P, 0.1f, 0.3f}, {"sil", P, 0.3f, 0.5f}});

    // a second silent utterance is timed after the first
    ASSERT_EQ(1, ZEVA_audmgr_silent_spurt(u.s, u.ab));
    EXPECT_EQ(16000, ZEVA_abuf_wav_sz(u.ab));
    auto e = entries(u.ab);
    ASSERT_EQ(8u, e.size());
    EXPECT_NEAR(0.5f, e[4].start, 1e-6);
    EXPECT_NEAR(1.0f, e[7].end, 1e-6);
}

TEST(TransSilent, TakesTheStoreRate)
{
    Utt u("<spurt ><break time=\"0.1\"/></spurt>", {}, 8000);
    ZEVA_abuf_delete(u.ab);
    u.ab = ZEVA_abuf_new(16000);
    u.samples(500);
    ZEVA_abuf_trans_append(u.ab, "old", 3, W, 0, 0, 0);
    ASSERT_EQ(1, ZEVA_audmgr_silent_spurt(u.s, u.ab));
    EXPECT_EQ(8000, ZEVA_abuf_wav_srate(u.ab));
    EXPECT_EQ(800, ZEVA_abuf_wav_sz(u.ab));
    expect_entries(u.ab, {{"sil", P, 0.0f, 0.1f}});

    EXPECT_EQ(0, ZEVA_audmgr_silent_spurt(nullptr, u.ab));
    EXPECT_EQ(0, ZEVA_audmgr_silent_spurt(u.s, nullptr));
    ZEVA_spurt *bare = ZEVA_spurt_new(nullptr);
    EXPECT_EQ(0, ZEVA_audmgr_silent_spurt(bare, u.ab));
    ZEVA_spurt_delete(bare);
}

} // namespace
