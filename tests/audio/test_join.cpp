/* The joiner on a small built voice with a linear store of generated
   recordings: unit contexts from nominee vectors, the choice of join,
   join method 0 (plain append, fixed overlap, alignment, pitch-synchronous
   warp), pauses, transcription, wav_done and the library prompt. Nominees
   are put into the lattice by hand. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "../unitsel/feat_fixture.h"
#include "audio_fixture.h"
#include "audio/abuf.h"
#include "audio/abuf_library.h"
#include "audio/pmod.h"
#include "audio/audio.h"
#include "audio/join.h"
#include "audio/trans.h"
#include "front/xml.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features_voice.h"
#include "unitsel/lattice.h"
#include "voice/voice.h"
#include "voice/voice_tdat.h"

namespace {

// Sample rate shared by the voice, the buffers and the expected values. Positions are stored in
// units of 0.1 ms, so one stored unit is 1.6 samples: 0.05 s is 500 units and 800 samples.
const int SR = 16000;

// Builds the voice, its recordings and one output buffer, and holds the current utterance. A test
// calls utt() first, then tok() and nominee() to choose a recording stretch for a unit, then fills
// or joins into ab. The buffer outlives the utterance, so a second utt() appends to the same
// output.
struct Rig {
    ZEVA_voice *v = nullptr;
    ZEVA_spurt *s = nullptr;
    ZEVA_abuf *ab = nullptr;
    int W = 0;
    int col_sptid = 0, col_srcs = 0, col_srcm = 0, col_srce = 0, col_p1 = 0, col_p2 = 0, col_f1 = 0, col_f2 = 0,
        col_nrg = 0;
    std::vector<int16_t> rec1, rec2, flat, dc, ramp, noise;
    // Nominee slots hold bare pointers into these rows. A deque leaves existing elements in place
    // on push_back, so earlier pointers stay valid while tok() adds more; a vector could move
    // them.
    std::deque<std::vector<int32_t>> rows;

    Rig()
    {
        v = featfix::voice();
        ZEVA_featmgr_add_featmgr(v, 16);
        struct { const char *name, *level; int prec; } feats[] = {
            {"xphon", "phone", 0}, {"yphon", "phone", 0}, {"f0dh1", "phone", 0}, {"f0dh2", "phone", 0},
            {"nrgp1", "phone", 0}, {"sptid", "other", 0}, {"srcs", "phone", 4},  {"srcm", "phone", 4},
            {"srce", "phone", 4},  {"vce_p1", "phone", 4}, {"vce_p2", "phone", 4}}; // run features first
        for (auto &f : feats)
            EXPECT_EQ(1, ZEVA_featmgr_set_feat(v, f.name, (int32_t)strlen(f.name), f.level, (int32_t)strlen(f.level),
                                               f.prec))
                << f.name;
        ZEVA_voice_finalise_model(v);
        ZEVA_voice_finalise_features(v);
        EXPECT_NE(nullptr, ZEVA_cfmgr_add_cfmgr(v, 4, 1, 1));
        EXPECT_EQ(1, ZEVA_cfmgr_add_cf(v, "t_abs", -1, "abs", -1, "xphon", -1, "", -1, "", -1));
        EXPECT_EQ(1, ZEVA_cfmgr_add_cf(v, "tgtf0p1", -1, "abs", -1, "f0dh1", -1, "", -1, "", -1));
        EXPECT_EQ(1, ZEVA_cfmgr_add_cf(v, "tgtnrgp1x", -1, "abs", -1, "nrgp1", -1, "", -1, "", -1));
        EXPECT_EQ(1, ZEVA_cfmgr_add_cf(v, "j_abs", -1, "abs", -1, "yphon", -1, "xphon", -1, "", -1));
        for (const char *c : {"t_abs", "tgtf0p1", "tgtnrgp1x", "j_abs"})
            EXPECT_EQ(1, ZEVA_cfmgr_set_weights(v, c, -1, 1.0f, 2.0f));
        EXPECT_EQ(1, ZEVA_voice_finalise_cfs(v));

        // Column offsets are looked up by name once the features are finalised, so tok() can write
        // straight into a row without knowing the feature order.
        auto col = [&](const char *n) { return ZEVA_feat_featstr(v, n, (int32_t)strlen(n))->offset; };
        col_sptid = col("sptid");
        col_srcs = col("srcs");
        col_srcm = col("srcm");
        col_srce = col("srce");
        col_p1 = col("vce_p1");
        col_p2 = col("vce_p2");
        col_f1 = col("f0dh1");
        col_f2 = col("f0dh2");
        col_nrg = col("nrgp1");
        W = ZEVA_voice_feat_width(v);
        // The voice's own data is a single row of zeros. The vectors that the tests join come from
        // tok() and are not part of it.
        std::vector<int32_t> row((size_t)W, 0);
        EXPECT_EQ(1, ZEVA_voice_add_tkn(v, 0, row.data()));
        EXPECT_EQ(1, ZEVA_voice_finalise_tdat(v));

        rec1.resize(SR);
        rec2.resize(SR);
        // At 16000 Hz the 200 Hz tone repeats after exactly 80 samples, which matches the pitch
        // period of 80 used with rec1 later. The second tone is offset by 1000 and runs from about
        // -5000 to 7000, so the two recordings are easy to tell apart.
        for (int i = 0; i < SR; i++) {
            rec1[i] = (int16_t)lrint(8000.0 * sin(2 * M_PI * 200.0 * i / SR));
            rec2[i] = (int16_t)lrint(6000.0 * sin(2 * M_PI * 310.0 * i / SR) + 1000.0);
        }
        // Near full scale, so that summing two overlapping fades passes the int16 limit and shows
        // whether the sum is clamped.
        flat.assign(4000, 32000);
        dc.assign(8000, 1000);
        ramp.resize(8000);
        // Each sample equals its own index, so an output value tells directly which recording
        // position was read.
        for (int i = 0; i < 8000; i++)
            ramp[i] = (int16_t)(i % 8000);
        noise.resize(4000);
        // A fixed seed gives the same noise in each run. The unsigned multiply wraps by
        // definition, and the upper 16 bits reduced modulo 20000 give values from -10000 to 9999.
        // Noise has no period, so an alignment search finds one clear match.
        uint32_t x = 12345;
        for (auto &n : noise) {
            x = x * 1103515245u + 12345u;
            n = (int16_t)((int32_t)(x >> 16) % 20000 - 10000);
        }
        EXPECT_NE(nullptr, ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_LINEAR, 8, 1 << 20, SR));
        const ZEVA_feat *idf = ZEVA_feat_featstr(v, "sptid", 5);
        // The names need dictionary ids before tok() can turn a recording name into the integer
        // stored in a row. The ids are checked to be nonzero, which leaves 0 free to mean a name
        // without a recording.
        for (const char *n : {"rec1", "rec2", "flat", "dc", "ramp", "noise"})
            EXPECT_NE(0, ZEVA_feat_dict_id(idf, n, (int32_t)strlen(n))) << n;
        // The six recordings hold 16000, 16000, 4000, 8000, 8000 and 4000 samples, 56000 in all;
        // the context test relies on that sum.
        add("rec1", rec1);
        add("rec2", rec2);
        add("flat", flat);
        add("dc", dc);
        add("ramp", ramp);
        add("noise", noise);

        // The prompt is 800 samples, 0.05 s, counting from 1 to 800, with one phone entry from
        // 0.01 to 0.04 s. Counting from 1 keeps its first sample distinct from silence.
        ZEVA_abuf *prompt = ZEVA_abuf_new(SR);
        ZEVA_abuf_wav_extend(prompt, 800);
        for (int i = 0; i < 800; i++)
            prompt->wav[i] = (int16_t)(i + 1);
        prompt->wav_sz = 800;
        ZEVA_abuf_trans_append(prompt, "pp", 2, ZEVA_ABUF_TRANS_PHONE, 0.01f, 0.04f, 0.025f);
        EXPECT_EQ(1, ZEVA_abuf_library_add(v, prompt, "p1", 2, "a prompt", 8));
        ZEVA_abuf_delete(prompt);
        ZEVA_voice_buildfinished(v);
        ab = ZEVA_abuf_new(SR);
    }
    ~Rig()
    {
        // The utterance was created from the voice, so it goes before the voice does.
        drop();
        ZEVA_abuf_delete(ab);
        ZEVA_voice_delete(v);
    }
    void add(const char *name, const std::vector<int16_t> &w)
    {
        // The store takes the length in bytes, hence two per sample.
        EXPECT_EQ(1, ZEVA_audmgr_addspt(v, name, w.data(), (int)(w.size() * 2), 0, 0)) << name;
    }
    void drop()
    {
        if (!s)
            return;
        ZEVA_spurt_delete(s);
        // Clearing the pointer lets both utt() and the destructor call this freely, whether or not
        // an utterance exists.
        s = nullptr;
    }
    /* An utterance from mark-up, its words given phones, ready for audio. */
    void utt(const char *markup, const std::vector<std::vector<const char *>> &phones, int sunit = 0)
    {
        drop();
        s = ZEVA_spurt_new(v);
        ZEVA_spurt_parse(s, markup, -1);
        s->sunit = sunit;
        audfix::give_phones(s, v, phones);
        ZEVA_spurt_update_units(s);
        // The status is set by hand so that the lattice can be reset straight after the units are
        // made. The reset must leave ZEVA_SPURT_LTC_START, one of the two states in which
        // ZEVA_audmgr_fill_abuf accepts a lattice. A failed ASSERT here returns from this helper
        // only, and the calling test runs on.
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
        ASSERT_NE(nullptr, s->ltc);
        ZEVA_ltcmgr_reset(s);
        ASSERT_EQ(ZEVA_SPURT_LTC_START, ZEVA_spurt_status(s)) << ZEVA_buf_get(ZEVA_spurt_error(s));
        s->scratch = ZEVA_abuf_new(SR);
        // With the text emptied, a test can compare the whole error string and see just what the
        // joiner wrote.
        ZEVA_buf_clear(ZEVA_spurt_error(s)); // the voice knows no mark-up names
    }
    // Converts seconds to the stored 0.1 ms units. Rounding matters because 0.1234 x 10000 may
    // land just below 1234 in floating point, and truncation would then lose a unit.
    static int32_t fx(double sec) { return (int32_t)lrint(sec * 10000.0); }
    // Makes a feature row for one stretch of a recording: start, middle and end in seconds, then
    // the pitch marks before the start and before the end. A mark left at 0 means unvoiced. Pitch
    // and energy are raw integers, which the joiner scales with rf_scale.
    const int32_t *tok(const char *rec, double st, double mid, double en, double p1 = 0, double p2 = 0, int f1 = 0,
                       int f2 = 0, int nrg = 0)
    {
        std::vector<int32_t> r((size_t)W, 0);
        r[(size_t)col_sptid] = ZEVA_feat_ext2int_dict(ZEVA_feat_featstr(v, "sptid", 5), rec);
        r[(size_t)col_srcs] = fx(st);
        r[(size_t)col_srcm] = fx(mid);
        r[(size_t)col_srce] = fx(en);
        r[(size_t)col_p1] = fx(p1);
        r[(size_t)col_p2] = fx(p2);
        r[(size_t)col_f1] = f1;
        r[(size_t)col_f2] = f2;
        r[(size_t)col_nrg] = nrg;
        rows.push_back(r);
        return rows.back().data();
    }
    ZEVA_ltc *ltc(int u) { return ZEVA_ltcmgr_get_ltc(s, u); }
    // Puts a vector into the lattice as if the search had chosen it. The slot keeps the pointer,
    // so the row must outlive the fill; rows from tok() do, as the rig holds them.
    void nominee(int u, const int32_t *vec)
    {
        ZEVA_ltc *l = ltc(u);
        ASSERT_NE(nullptr, l);
        memset(&l->nominee, 0, sizeof l->nominee);
        l->nominee.vec = vec;
        l->status = ZEVA_LTC_STATUS_NOMINEE;
    }
    const ZEVA_audmgr *store() const { return ZEVA_voice_audmgr(v); }
    /* Appends n samples of w from position at, as the previous output. */
    void out(const std::vector<int16_t> &w, int at, int n)
    {
        // Room is made first, then the samples go in behind wav_sz, and only then does the size
        // move. The caller must keep at + n within w, as there is no check here.
        ZEVA_abuf_wav_extend(ab, n);
        for (int i = 0; i < n; i++)
            ab->wav[ab->wav_sz + i] = w[(size_t)(at + i)];
        ab->wav_sz += n;
    }
};

// Makes a context directly in samples, without a lattice. Without h1len the middle falls halfway:
// start 2000 and length 500 give end 2500 and mid 2250. The pitch periods stay 0, which means
// unvoiced, so a test that wants a pitch-synchronous join sets pstper and preper itself.
ZEVA_tkctx ctx(const char *name, int start, int len, int h1len = -1)
{
    ZEVA_tkctx c;
    memset(&c, 0, sizeof c);
    c.name = name;
    c.start = start;
    c.end = start + len;
    c.len = len;
    c.h1len = h1len < 0 ? len / 2 : h1len;
    c.mid = start + c.h1len;
    c.h1dur = (float)c.h1len / SR;
    c.h2dur = (float)(len - c.h1len) / SR;
    return c;
}

// Zero mode, overlap and lag range leave the choice of join to the periods, and the warp ratio is
// bounded to 0.9 to 1.1.
ZEVA_dspctrl defaults()
{
    ZEVA_dspctrl c;
    memset(&c, 0, sizeof c);
    c.max_warp = 1.1f;
    c.min_warp = 0.9f;
    return c;
}

TEST(JoinContext, FromNomineeVector)
{
    Rig r;
    r.utt("<spurt >ab</spurt>", {{"a", "b"}});
    const int32_t *v = r.tok("rec2", 0.1234, 0.1875, 0.25, 0.1230, 0.2450, 120, 140, 7);
    ZEVA_ltc_slot slot;
    memset(&slot, 0, sizeof slot);
    slot.vec = v;
    ZEVA_tkctx c;
    ASSERT_EQ(1, _set_tkctx(r.s, r.s->ltc, r.store(), &slot, &c));
    EXPECT_STREQ("rec2", c.name);
    // seconds x rate, truncated
    EXPECT_EQ(1974, c.start);
    // The exact values follow from the stored units: 0.1875 s x 16000 is 3000, while 0.1234 s
    // gives 1974.4 and is cut to 1974. The first half is then 3000 - 1974 = 1026 samples.
    EXPECT_EQ(3000, c.mid);
    EXPECT_EQ(4000, c.end);
    EXPECT_EQ(1968, c.prepm);
    EXPECT_EQ(3920, c.pstpm);
    EXPECT_EQ(2026, c.len);
    EXPECT_EQ(1026, c.h1len);
    EXPECT_FLOAT_EQ(1026.0f / SR, c.h1dur);
    EXPECT_FLOAT_EQ(1000.0f / SR, c.h2dur);
    EXPECT_FLOAT_EQ(120 * r.s->ltc->rf_scale[0], c.f0h1);
    EXPECT_FLOAT_EQ(140 * r.s->ltc->rf_scale[0], c.f0h2);
    EXPECT_FLOAT_EQ(7 * r.s->ltc->rf_scale[1], c.nrg);
    EXPECT_NE(0.0f, c.f0h1);
    // The periods are set by this second step, as distances from a pitch mark to the position
    // after it: 1974 - 1968 = 6 before the start and 4000 - 3920 = 80 before the end.
    _set_pms(r.s, &c);
    EXPECT_EQ(6, c.preper);
    EXPECT_EQ(80, c.pstper);
    EXPECT_STREQ("", ZEVA_buf_get(ZEVA_spurt_error(r.s)));

    // pitch marks past the positions are unvoiced, logged without the flag
    slot.vec = r.tok("rec1", 0.1234, 0.1875, 0.25, 0.13, 0.26);
    // Here the first mark, 0.13 s, lies after the start and the second, 0.26 s, after the end, so
    // neither gives a positive period. Both fall back to 0, and the text is logged while the error
    // type stays ZEVA_OK.
    ASSERT_EQ(1, _set_tkctx(r.s, r.s->ltc, r.store(), &slot, &c));
    _set_pms(r.s, &c);
    EXPECT_EQ(0, c.preper);
    EXPECT_EQ(0, c.pstper);
    EXPECT_STREQ("Bad pre pitchmark value in: rec1, set to unvoiced\n"
                 "Bad pst pitchmark value in: rec1, set to unvoiced\n",
                 ZEVA_buf_get(ZEVA_spurt_error(r.s)));
    EXPECT_EQ(ZEVA_OK, ZEVA_spurt_error_type(r.s));

    // no pitch marks: unvoiced; reversed positions give no negative length
    slot.vec = r.tok("rec1", 0.3, 0.2, 0.1);
    // Start, middle and end run backwards as 4800, 3200 and 1600 samples. Both differences would
    // be negative and are held at 0.
    ASSERT_EQ(1, _set_tkctx(r.s, r.s->ltc, r.store(), &slot, &c));
    _set_pms(r.s, &c);
    EXPECT_EQ(0, c.preper);
    EXPECT_EQ(0, c.len);
    EXPECT_EQ(0, c.h1len);

    // damaged positions stay inside their recording (dc: 8000 samples; a
    // name the store lacks: all 56000 of it), so no length overflows
    const int32_t *d = r.tok("dc", 0, 0, 0);
    // The damage goes into a copy, so the row held by the rig keeps its values. The slot points
    // into this copy, so later edits to it show without setting the slot again.
    std::vector<int32_t> bad(d, d + r.W);
    bad[(size_t)r.col_srcs] = INT32_MIN;
    bad[(size_t)r.col_srcm] = 5;
    bad[(size_t)r.col_srce] = INT32_MAX;
    bad[(size_t)r.col_p1] = INT32_MIN;
    bad[(size_t)r.col_p2] = INT32_MAX;
    slot.vec = bad.data();
    ASSERT_EQ(1, _set_tkctx(r.s, r.s->ltc, r.store(), &slot, &c));
    EXPECT_EQ(0, c.start);
    // The middle of 5 stored units is 0.0005 s, or 8 samples. It lies inside the recording and
    // comes through unchanged, while the extreme start and end are pulled to 0 and 8000.
    EXPECT_EQ(8, c.mid);
    EXPECT_EQ(8000, c.end);
    EXPECT_EQ(8000, c.len);
    EXPECT_EQ(0, c.prepm);
    EXPECT_EQ(8000, c.pstpm);
    // Id 0 names no recording, so the end is bounded by the size of the whole store rather than by
    // one recording.
    bad[(size_t)r.col_sptid] = 0;
    ASSERT_EQ(1, _set_tkctx(r.s, r.s->ltc, r.store(), &slot, &c));
    EXPECT_EQ(56000, c.end);
    EXPECT_EQ(ZEVA_audmgr_rec_samples(r.store(), "dc"), 8000);
    EXPECT_EQ(ZEVA_audmgr_rec_samples(nullptr, "dc"), 0);

    slot.vec = nullptr;
    // A slot without a vector is refused, but the context still gets an empty name, so it can be
    // read afterwards.
    EXPECT_EQ(0, _set_tkctx(r.s, r.s->ltc, r.store(), &slot, &c));
    EXPECT_STREQ("", c.name);
}

TEST(JoinParams, ChoiceOfJoin)
{
    // One row is a control setting and a pair of units, with the join expected from them. A and B
    // are overlap and lag range in seconds, p and q the periods either side of the join, and start
    // is the number of samples before the new unit in its recording. That start limits the
    // fade-in, which reads ahead of the unit: with start 50 and overlap 32 (0.00205 x 16000,
    // truncated) only 18 samples remain for the lag instead of 65.
    struct Case {
        int mode;
        float A, B;
        int p, q, start, joins;
        int type, overlap, lag;
    } cases[] = {
        {0, 0, 0, 80, 100, 1000, 1, ZEVA_JOIN_PSYNC, 90, 0},   // both voiced, short periods
        {0, 0, 0, 0, 100, 1000, 1, ZEVA_JOIN_FIXED, 8, 0},     // unvoiced side: srate/2000
        {0, 0, 0, 80, 320, 1000, 1, ZEVA_JOIN_FIXED, 8, 0},    // period not below srate/50
        {0, 0, 0, 319, 319, 1000, 1, ZEVA_JOIN_PSYNC, 319, 0}, // just below
        {2, 0, 0, 80, 100, 1000, 1, ZEVA_JOIN_FIXED, 8, 0},    // overlap only
        {1, 0, 0, 80, 100, 1000, 1, ZEVA_JOIN_NONE, 0, 0},     // no cross-fade
        {0, 0, 0, 80, 100, 1000, 0, ZEVA_JOIN_NONE, 0, 0},     // contiguous or first
        {0, 0, 0, 0, 0, 5, 1, ZEVA_JOIN_FIXED, 5, 0},          // overlap bounded by the recording
        {0, 0.00205f, 0.0041f, 0, 0, 1000, 1, ZEVA_JOIN_ALIGN, 32, 65},
        {0, 0.00205f, 0.0041f, 0, 0, 50, 1, ZEVA_JOIN_ALIGN, 32, 18},
        {0, 0.00205f, 0.0041f, 0, 0, 20, 1, ZEVA_JOIN_ALIGN, 20, 0},
    };
    for (const Case &c : cases) {
        ZEVA_dspctrl ctl = defaults();
        ctl.mode = c.mode;
        ctl.overlap = c.A;
        ctl.lag_range = c.B;
        ZEVA_tkctx prev = ctx("r", 0, 2000), cur = ctx("r", c.start, 1000);
        prev.pstper = c.p;
        cur.preper = c.q;
        ZEVA_joinparams jp;
        _set_join_params(&ctl, SR, &prev, &cur, c.joins, &jp);
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.p << " " << c.q << " " << c.start);
        EXPECT_EQ(c.type, jp.type);
        EXPECT_EQ(c.overlap, jp.overlap);
        EXPECT_EQ(c.lag, jp.lag);
        // Fixed and aligned joins fade both sides over the same length. A pitch-synchronous join
        // does not, since its fades follow two different warped periods.
        if (c.type == ZEVA_JOIN_FIXED || c.type == ZEVA_JOIN_ALIGN) {
            EXPECT_EQ(jp.overlap, jp.fade_out);
            EXPECT_EQ(jp.overlap, jp.fade_in);
        }
        if (c.type == ZEVA_JOIN_NONE) {
            EXPECT_EQ(0, jp.fade_out + jp.fade_in);
        }
    }
}

TEST(JoinParams, PitchSynchronousWarp)
{
    ZEVA_dspctrl ctl = defaults();
    ZEVA_tkctx prev = ctx("r", 0, 2000, 1200), cur = ctx("r", 3000, 1000, 400);
    // Both sides are warped towards the mean period, and each ratio is that mean over the side's
    // own period. For 80 and 100 the mean is 90, giving 90/80 = 1.125, held to 1.1, and 90/100 =
    // 0.9. The third row raises only the upper bound, so 1.5 passes while 0.75 is still held to
    // 0.9.
    struct Case {
        int p, q;
        float max_warp, r1, r2;
    } cases[] = {
        {80, 100, 1.1f, 1.1f, 0.9f},   // 1.125 and 0.9
        {100, 200, 1.1f, 1.1f, 0.9f},  // 1.5 and 0.75, both clamped
        {100, 200, 2.0f, 1.5f, 0.9f},  // a wider bound
        {100, 100, 1.1f, 1.0f, 1.0f},  // equal periods: no warp
    };
    for (const Case &c : cases) {
        ctl.max_warp = c.max_warp;
        prev.pstper = c.p;
        cur.preper = c.q;
        ZEVA_joinparams jp;
        _set_join_params(&ctl, SR, &prev, &cur, 1, &jp);
        SCOPED_TRACE(testing::Message() << c.p << " " << c.q);
        ASSERT_EQ(ZEVA_JOIN_PSYNC, jp.type);
        EXPECT_FLOAT_EQ(c.r1, jp.prv_eratio);
        EXPECT_FLOAT_EQ(c.r2, jp.cur_sratio);
        EXPECT_FLOAT_EQ(1.0f, jp.prv_sratio);
        EXPECT_FLOAT_EQ(1.0f, jp.cur_eratio);
        // the ratio runs linearly along each unit: lengths are the mean ratio
        EXPECT_NEAR(2000 * (1 + c.r1) / 2, jp.prv_wlen, 0.01);
        // The warped stretch of the new unit includes the period before its start, which the
        // fade-in reads. With q = 100 and ratio 0.9 it is 1100 x 1.9 / 2 = 1045 samples.
        EXPECT_NEAR((1000 + c.q) * (1 + c.r2) / 2, jp.cur_wlen, 0.01);
        // the fades cover the periods at the joined ends, warped
        EXPECT_NEAR(c.p * c.r1, jp.fade_out, 3.0);
        EXPECT_NEAR(c.q * c.r2, jp.fade_in, 3.0);
        // With both ratios at 1 the middles must come out exactly where they were, not just near.
        if (c.r1 == 1.0f && c.r2 == 1.0f) {
            EXPECT_EQ(1200, jp.prv_wmid);
            EXPECT_EQ(400, jp.cur_wh1);
        }
    }
}

/* Joins one unit after what the buffer holds. */
void join(Rig &r, ZEVA_tkctx &prev, ZEVA_tkctx &cur, const ZEVA_dspctrl &ctl, int joins, int position = 1,
          int zeros = 0, int contiguous = 0)
{
    // The join is chosen from the two contexts and then carried out. The contexts are passed as
    // modifiable references because the joiner writes the realised lengths back, so read them
    // after the call. The ASSERT ends this helper only.
    ZEVA_joinparams jp;
    _set_join_params(&ctl, SR, &prev, &cur, joins, &jp);
    ASSERT_EQ(1, _add_audio2(r.s, r.store(), r.ab, cur.name, &prev, &cur, contiguous, cur.end, zeros, position, &jp));
}

TEST(JoinMethod0, PlainAppendAndContiguousUnits)
{
    Rig r;
    r.utt("<spurt >ab</spurt>", {{"a", "b"}});
    r.out(r.rec2, 0, 100);
    ZEVA_tkctx prev = ctx("", 0, 0), cur = ctx("rec1", 1000, 500);
    // An empty previous context with no join means a plain append behind the 100 samples already
    // there. The next unit starts at 1500, where this one ends, so the 800 samples must come out
    // as one unbroken piece of rec1.
    join(r, prev, cur, defaults(), 0);
    prev = cur;
    cur = ctx("rec1", 1500, 300);
    join(r, prev, cur, defaults(), 0, 1, 0, 1); // continues in the scratch buffer
    ASSERT_EQ(900, r.ab->wav_sz);
    for (int i = 0; i < 800; i++)
        ASSERT_EQ(r.rec1[1000 + i], r.ab->wav[100 + i]) << i;
}

TEST(JoinMethod0, FixedOverlapSaturates)
{
    Rig r;
    r.utt("<spurt >ab</spurt>", {{"a", "b"}});
    r.out(r.flat, 0, 1000);
    ZEVA_tkctx prev = ctx("flat", 0, 1000), cur = ctx("flat", 2000, 500);
    join(r, prev, cur, defaults(), 1);
    // The 8 overlapped samples cover the end of the existing output and are read from before the
    // new unit's start, so the output still grows by the full 500.
    ASSERT_EQ(1500, r.ab->wav_sz);
    // fade-out and fade-in of full-scale sides sum past the limit: clamped, never wrapped
    EXPECT_EQ(32767, r.ab->wav[992]);
    for (int i = 0; i < 1500; i++)
        ASSERT_GE(r.ab->wav[i], 0) << i;
    for (int i = 1000; i < 1500; i++)
        ASSERT_EQ(32000, r.ab->wav[i]) << i;
    // the fade-out alone reaches 0 at its end; the cross-fade never drops far
    int lo = 32767;
    // Looks only at the cross-fade, samples 992 to 999. A fade-out with no matching fade-in would
    // drop close to 0 here.
    for (int i = 992; i < 1000; i++)
        lo = std::min<int>(lo, r.ab->wav[i]);
    EXPECT_GT(lo, 10000);
}

TEST(JoinMethod0, FadeOfOneSample)
{
    Rig r;
    r.utt("<spurt >ab</spurt>", {{"a", "b"}});
    r.out(r.dc, 0, 100);
    ZEVA_dspctrl ctl = defaults();
    ctl.overlap = 1.5f / SR; // one sample, no search
    // A constant side and a ramp make the single mixed sample easy to work out: it takes 1000 from
    // the output and ramp sample 1999, the one just before the unit. Ramp sample 2000 then lands
    // at output index 100.
    ZEVA_tkctx prev = ctx("dc", 0, 100), cur = ctx("ramp", 2000, 50);
    ZEVA_joinparams jp;
    _set_join_params(&ctl, SR, &prev, &cur, 1, &jp);
    ASSERT_EQ(1, jp.fade_in);
    ASSERT_EQ(1, jp.fade_out);
    ASSERT_EQ(1, _add_audio2(r.s, r.store(), r.ab, cur.name, &prev, &cur, 0, cur.end, 0, 1, &jp));
    ASSERT_EQ(150, r.ab->wav_sz);
    EXPECT_EQ(1000, r.ab->wav[98]);
    EXPECT_EQ(1499, r.ab->wav[99]); // 1000 x 0.5 + 1999 x 0.5, truncated
    EXPECT_EQ(2000, r.ab->wav[100]);
    EXPECT_EQ(2048, r.ab->wav[148]);
}

TEST(JoinMethod0, ReadsOutsideTheRecordingAreSilent)
{
    Rig r;
    r.utt("<spurt >ab</spurt>", {{"a", "b"}});
    ZEVA_tkctx prev = ctx("", 0, 0);
    // This unit asks for samples 7900 to 8199, so 100 are real and 200 are silent. The next one
    // asks for -100 to 99, silent first and then real. Lengths are kept in both cases, so later
    // audio does not move.
    ZEVA_tkctx past = ctx("dc", 7900, 300); // the recording has 8000 samples
    join(r, prev, past, defaults(), 0);
    ZEVA_tkctx before = ctx("dc", -100, 200);
    join(r, past, before, defaults(), 0);
    ZEVA_tkctx unknown = ctx("nosuch", 0, 100);
    // A join is asked for, but the unit starts at 0 and nothing lies before it to fade in, so the
    // overlap shrinks to 0. That is why samples 492 to 499 still hold the full 1000.
    join(r, before, unknown, defaults(), 1);
    ASSERT_EQ(600, r.ab->wav_sz);
    for (int i = 0; i < 600; i++) {
        bool inside = i < 100 || (i >= 400 && i < 500);
        ASSERT_EQ(inside ? 1000 : 0, r.ab->wav[i]) << i;
    }
}

TEST(JoinMethod0, AlignmentCutsTheOutputBack)
{
    Rig r;
    r.utt("<spurt >ab</spurt>", {{"a", "b"}});
    r.out(r.noise, 0, 1000);
    ZEVA_dspctrl ctl = defaults();
    ctl.overlap = 0.00105f; // 16 samples
    ctl.lag_range = 0.0013f; // 20: shifts -10 .. 0
    // the recording before the token matches the output 5 samples before its end
    ZEVA_tkctx prev = ctx("noise", 0, 1000), cur = ctx("noise", 995, 400, 100);
    ZEVA_joinparams jp;
    _set_join_params(&ctl, SR, &prev, &cur, 1, &jp);
    ASSERT_EQ(ZEVA_JOIN_ALIGN, jp.type);
    ASSERT_EQ(16, jp.overlap);
    ASSERT_EQ(20, jp.lag);
    ASSERT_EQ(1, _add_audio2(r.s, r.store(), r.ab, cur.name, &prev, &cur, 0, cur.end, 0, 1, &jp));
    // The joiner rewrites the context: the 5 extra samples all go to the first half, 100 to 105,
    // while the second half keeps its 300. Code that times units must use these lengths rather
    // than the ones asked for.
    EXPECT_EQ(405, cur.len);
    EXPECT_EQ(105, cur.h1len);
    EXPECT_FLOAT_EQ(105.0f / SR, cur.h1dur);
    EXPECT_EQ(1400, r.ab->wav_sz); // the unit still ends where its recording does
    EXPECT_EQ(r.noise[1394], r.ab->wav[1399]);

    // an output shorter than the search: shifts stop at its start
    Rig q;
    q.utt("<spurt >ab</spurt>", {{"a", "b"}});
    q.out(q.noise, 0, 3);
    ZEVA_tkctx p2 = ctx("noise", 0, 3), c2 = ctx("noise", 500, 50);
    ZEVA_joinparams j2;
    // The lag becomes 161 samples, so half of it is far more than the 3 samples of output. A shift
    // can take back at most those 3, which bounds the unit to 50 + 3 = 53 samples.
    ctl.lag_range = 0.0101f;
    _set_join_params(&ctl, SR, &p2, &c2, 1, &j2);
    ASSERT_EQ(1, _add_audio2(q.s, q.store(), q.ab, c2.name, &p2, &c2, 0, c2.end, 0, 1, &j2));
    EXPECT_GE(q.ab->wav_sz, 50);
    EXPECT_LE(c2.len, 53);
}

/* Previous unit of n samples of w, then a pitch-synchronous join to a dc
   unit; returns the join parameters. */
ZEVA_joinparams psync(Rig &r, const std::vector<int16_t> &w, int p, int q, ZEVA_tkctx &prev, ZEVA_tkctx &cur)
{
    r.out(w, 0, 2000);
    prev = ctx("ramp", 0, 2000, 1000);
    prev.pstper = p;
    cur = ctx("dc", 3000, 1000, 500);
    cur.preper = q;
    ZEVA_joinparams jp;
    // Joins with a null control pointer, unlike the other tests, so the joiner's own defaults must
    // still lead to a pitch-synchronous join for two short periods.
    _set_join_params(nullptr, SR, &prev, &cur, 1, &jp);
    EXPECT_EQ(ZEVA_JOIN_PSYNC, jp.type);
    EXPECT_EQ(1, _add_audio2(r.s, r.store(), r.ab, cur.name, &prev, &cur, 0, cur.end, 0, 1, &jp));
    return jp;
}

TEST(JoinMethod0, PitchSynchronousWarpsInPlace)
{
    for (auto pq : {std::pair<int, int>{80, 100}, {100, 80}}) { // stretch (backwards), shrink (forwards)
        Rig r;
        r.utt("<spurt >ab</spurt>", {{"a", "b"}});
        ZEVA_tkctx prev, cur;
        ZEVA_joinparams jp = psync(r, r.ramp, pq.first, pq.second, prev, cur);
        SCOPED_TRACE(pq.first);
        // Length of the output once the previous unit has been warped where it lies: 2000 samples
        // plus what the warp adds or removes. The joiner must report the same number in prev.len.
        const int n4 = (int)(2000 + jp.prv_wlen - jp.prv_len);
        // realised lengths add up to the output
        EXPECT_EQ(n4, prev.len);
        EXPECT_EQ(r.ab->wav_sz, n4 + cur.len);
        // The overlap is counted with the previous unit, so the new unit's length is its warped
        // length less the overlap.
        EXPECT_NEAR(jp.cur_wlen - jp.overlap, cur.len, 2.0);
        EXPECT_EQ(jp.prv_wmid, prev.h1len);
        // the warped ramp follows x(y) without being overwritten while read
        const double s1 = jp.prv_slope;
        // With a ratio growing linearly as 1 + s1 x, input position x lands at y = x + s1 x x / 2;
        // solving for x gives the expression below. As the ramp holds its own index, the output
        // sample is x itself. A slope of 0 would divide by zero, so both pairs use unequal
        // periods. The loop stops before the faded end.
        for (int y = 0; y < n4 - std::max(jp.fade_out, jp.overlap); y++) {
            double x = (sqrt(1 + 2 * s1 * y) - 1) / s1;
            ASSERT_NEAR(x, r.ab->wav[y], 1.0) << y;
        }
        // the dc unit after the fade-in is untouched
        for (int i = n4 - jp.overlap + jp.fade_in; i < r.ab->wav_sz; i++)
            ASSERT_EQ(1000, r.ab->wav[i]) << i;
    }
}

/* Three units over two phones: rec1 0.10-0.25 and 0.25-0.35 continue
   each other, rec2 0.50-0.70 is joined; pre-pause 0.05 s cuts the first
   unit's leading silence, post-pause 0.1 s the last unit's tail. */
void three_units(Rig &r, const char *markup = "<spurt ><break time=\"0.05\"/>ab<break time=\"0.1\"/></spurt>")
{
    // Two phones make three units, each running from the middle of one sound to the middle of the
    // next. Without pitch marks the join to rec2 is a fixed overlap. The pitch and energy numbers
    // all differ, so a test can tell which unit a phone record was filled from.
    r.utt(markup, {{"a", "b"}});
    r.nominee(0, r.tok("rec1", 0.10, 0.20, 0.25, 0, 0, 100, 110, 1));
    r.nominee(1, r.tok("rec1", 0.25, 0.30, 0.35, 0, 0, 120, 130, 2));
    r.nominee(2, r.tok("rec2", 0.50, 0.55, 0.70, 0, 0, 140, 150, 3));
}

TEST(JoinFill, WholeUtterance)
{
    Rig r;
    three_units(r);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab)) << ZEVA_buf_get(ZEVA_spurt_error(r.s));
    const ZEVA_abuf *ab = r.ab;
    // The first unit loses 800 of its 2400 samples to the short pause, the second gives 1600, and
    // the third keeps 800 plus a tail cut from 2400 to 1600: 1600 + 1600 + 2400 = 5600.
    ASSERT_EQ(5600, ab->wav_sz);
    EXPECT_EQ(5600, ab->wav_done);
    for (int u = 0; u < 3; u++)
        EXPECT_EQ(ZEVA_LTC_STATUS_AUDIO, r.ltc(u)->status);
    // join samples reach the end of each continuous stretch
    EXPECT_EQ(5600, r.ltc(0)->join_sample);
    // These are positions in the recording, not in the output: 0.35 s of rec1 is sample 5600,
    // which only happens to equal the output size. Units 0 and 1 share it because they form one
    // stretch; rec2 ends at 0.70 s, sample 11200.
    EXPECT_EQ(5600, r.ltc(1)->join_sample);
    EXPECT_EQ(11200, r.ltc(2)->join_sample);

    // no leading zeros: the unit starts 800 samples later and fades in over 800
    EXPECT_EQ(0, ab->wav[0]);
    // The expected value repeats the float arithmetic and the truncation to int16, so the
    // comparison can be exact.
    for (int k = 1; k < 800; k++)
        ASSERT_EQ((int16_t)((float)r.rec1[2400 + k] * (float)k / 800.0f), ab->wav[k]) << k;
    // the continuation follows without cross-fade
    for (int i = 800; i < 3192; i++)
        ASSERT_EQ(r.rec1[2400 + i], ab->wav[i]) << i;
    // rec2 joined with a fixed overlap of 8, its tail cut to the pause and faded out
    for (int k = 0; k < 800; k++)
        ASSERT_EQ(r.rec2[8000 + k], ab->wav[3200 + k]) << k;
    // The tail fades from full level at the unit's middle, recording sample 8800, down to 1/1600
    // of it at the last sample.
    for (int k = 0; k < 1600; k++)
        ASSERT_EQ((int16_t)((float)r.rec2[8800 + k] * (float)(1600 - k) / 1600.0f), ab->wav[4000 + k]) << k;

    std::vector<std::string> names;
    std::vector<float> starts, ends;
    for (int i = 0; i < ab->trans_sz; i++) {
        names.push_back(ab->trans[i].name);
        starts.push_back(ab->trans[i].start);
        ends.push_back(ab->trans[i].end);
    }
    EXPECT_EQ((std::vector<std::string>{"sil", "ab", "a", "b", "sil"}), names);
    // A phone runs from the middle of one unit to the middle of the next. The first one takes 0.05
    // s from unit 0 and 0.05 s from unit 1, so it spans 0.05 to 0.15 s. The word entry comes
    // before its phones and shares their outer times.
    std::vector<float> ws = {0.0f, 0.05f, 0.05f, 0.15f, 0.25f}, we = {0.05f, 0.25f, 0.15f, 0.25f, 0.35f};
    for (size_t i = 0; i < ws.size() && i < starts.size(); i++) {
        EXPECT_NEAR(ws[i], starts[i], 1e-6) << names[i];
        EXPECT_NEAR(we[i], ends[i], 1e-6) << names[i];
    }
    // the phone records get the chosen units' durations, pitch and energy
    const float f = r.s->ltc->rf_scale[0], e = r.s->ltc->rf_scale[1];
    EXPECT_NEAR(0.1f, r.s->phones[0].usel_dur, 1e-6);
    EXPECT_NEAR(0.1f, r.s->phones[1].usel_dur, 1e-6);
    // A phone's first half is the second half of the unit before it, and its second half the first
    // half of the unit after. Phone 0 therefore gets 110 from unit 0 and 120 from unit 1, with its
    // energy from unit 1.
    EXPECT_FLOAT_EQ(110 * f, r.s->phones[0].usel_f0h1);
    EXPECT_FLOAT_EQ(120 * f, r.s->phones[0].usel_f0h2);
    EXPECT_FLOAT_EQ(2 * e, r.s->phones[0].usel_nrg);
    EXPECT_FLOAT_EQ(130 * f, r.s->phones[1].usel_f0h1);
    EXPECT_FLOAT_EQ(3 * e, r.s->phones[1].usel_nrg);

    // rendered once
    EXPECT_EQ(0, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    EXPECT_EQ(5600, ab->wav_sz);
}

TEST(JoinFill, LongPausesBecomeZeros)
{
    Rig r;
    // Both pauses are longer than the recorded silence at the ends, 0.1 s and 0.15 s, so zeros
    // have to make up the rest.
    three_units(r, "<spurt ><break time=\"0.2\"/>ab<break time=\"0.3\"/></spurt>");
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    // 0.2 s = 0.1 s of zeros + the 0.1 s first half; 0.3 s = 0.15 s second half + 0.15 s zeros
    EXPECT_EQ(1600 + 2400 + 1600 + 8 * 0 + 3200 + 2400, r.ab->wav_sz);
    for (int i = 0; i < 1600; i++)
        ASSERT_EQ(0, r.ab->wav[i]);
    for (int i = r.ab->wav_sz - 2400; i < r.ab->wav_sz; i++)
        ASSERT_EQ(0, r.ab->wav[i]);
    EXPECT_EQ(0, r.ab->wav[1600]); // the fade-in starts at the recording
    const ZEVA_abuf_trans *first = ZEVA_abuf_get_trans(r.ab, 0), *last = ZEVA_abuf_get_trans(r.ab, r.ab->trans_sz - 1);
    EXPECT_STREQ("sil", first->name);
    EXPECT_NEAR(0.2f, first->end, 1e-6);
    EXPECT_STREQ("sil", last->name);
    // The output is 11200 samples, 0.7 s, so the final silence starts at 0.4 s. Its entry covers
    // the recorded tail as well as the zeros behind it.
    EXPECT_NEAR((float)r.ab->wav_sz / SR - 0.3f, last->start, 1e-6);
}

TEST(JoinFill, PipeBreakKeepsWavDoneBehind)
{
    Rig r, one;
    three_units(one);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(one.s, 2, one.ab));

    three_units(r);
    // The last unit is still undecided, as when audio is made while the search runs. While
    // no_break is set on the unit where the output would stop, the call returns 0; once it is
    // cleared, the same request gives audio.
    r.ltc(2)->status = ZEVA_LTC_STATUS_JOIN; // not fixed yet
    r.ltc(1)->no_break = 1;
    EXPECT_EQ(0, ZEVA_audmgr_fill_abuf(r.s, 1, r.ab)); // must wait
    r.ltc(1)->no_break = 0;
    r.ltc(1)->pipe = 1;
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 1, r.ab));
    EXPECT_EQ(3200, r.ab->wav_sz);
    // The last 320 samples are held back from wav_done, because the next join can still change the
    // end of the output. Only 2880 of the 3200 samples are final at this point.
    EXPECT_EQ(3200 - SR / 50, r.ab->wav_done);
    EXPECT_EQ(ZEVA_LTC_STATUS_JOIN, r.ltc(2)->status);
    r.ltc(2)->status = ZEVA_LTC_STATUS_NOMINEE;
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    EXPECT_EQ(r.ab->wav_sz, r.ab->wav_done);
    // the same audio as in one call
    ASSERT_EQ(one.ab->wav_sz, r.ab->wav_sz);
    // Cutting the work in two must not show in the result, so the samples have to be identical,
    // including the join made by the second call.
    EXPECT_EQ(0, memcmp(one.ab->wav, r.ab->wav, sizeof(int16_t) * (size_t)r.ab->wav_sz));
    EXPECT_EQ(one.ab->trans_sz, r.ab->trans_sz);

    // wav_done never goes below 0
    Rig z;
    three_units(z, "<spurt >ab</spurt>");
    z.ltc(2)->status = ZEVA_LTC_STATUS_JOIN;
    // Units of 0.002 s are 32 samples each, so the output is at most 64 samples. Taking 320 from
    // that would be negative, and wav_done is held at 0.
    z.ltc(0)->nominee.vec = z.tok("rec1", 0.10, 0.101, 0.102);
    z.ltc(1)->nominee.vec = z.tok("rec1", 0.102, 0.103, 0.104);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(z.s, 1, z.ab));
    EXPECT_LT(z.ab->wav_sz, SR / 50);
    EXPECT_EQ(0, z.ab->wav_done);
}

TEST(JoinFill, SecondUtteranceTimedAfterTheFirst)
{
    Rig r;
    three_units(r);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    const int n1 = r.ab->wav_sz, e1 = r.ab->trans_sz;
    // The old utterance is dropped and a new one made while r.ab keeps its audio and entries. The
    // new entries must be shifted by the 5600 samples, 0.35 s, already there, and the samples
    // themselves must be the same again.
    three_units(r);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    ASSERT_EQ(2 * n1, r.ab->wav_sz);
    ASSERT_EQ(2 * e1, r.ab->trans_sz);
    const float t1 = (float)n1 / SR;
    for (int i = 0; i < e1; i++) {
        EXPECT_NEAR(r.ab->trans[i].start + t1, r.ab->trans[e1 + i].start, 1e-5) << i;
        EXPECT_NEAR(r.ab->trans[i].end + t1, r.ab->trans[e1 + i].end, 1e-5) << i;
    }
    EXPECT_EQ(0, memcmp(r.ab->wav, r.ab->wav + n1, sizeof(int16_t) * (size_t)n1));
}

TEST(JoinFill, VoicedJoinsKeepTranscriptionInStep)
{
    Rig r;
    r.utt("<spurt ><break time=\"0.05\"/>ab <mark name=\"m\"/>a<break time=\"0.1\"/></spurt>", {{"a", "b"}, {"a"}});
    r.nominee(0, r.tok("rec1", 0.10, 0.20, 0.25, 0, 0.245));
    r.nominee(1, r.tok("rec2", 0.30, 0.35, 0.40, 0.2960, 0.3950)); // periods 80 / 64
    r.nominee(2, r.tok("rec1", 0.60, 0.65, 0.70, 0.5950, 0.6950));
    r.nominee(3, r.tok("rec2", 0.80, 0.85, 0.90, 0.7950, 0));
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 3, r.ab));
    std::vector<std::string> names;
    // Warping changes unit lengths, so entry times have to follow the realised lengths. Each phone
    // must start where the last one ended and the final end must match the sample count. Word and
    // mark entries are passed over, as they lie across or between phones.
    float t = 0.0f;
    for (int i = 0; i < r.ab->trans_sz; i++) {
        const ZEVA_abuf_trans *e = &r.ab->trans[i];
        names.push_back(e->name);
        if (e->type == ZEVA_ABUF_TRANS_PHONE) {
            EXPECT_NEAR(t, e->start, 1e-5) << i; // phones tile the output
            EXPECT_GE(e->end, e->start) << i;
            t = e->end;
        }
    }
    EXPECT_NEAR((float)r.ab->wav_sz / SR, t, 1e-5);
    EXPECT_EQ((std::vector<std::string>{"sil", "ab", "a", "b", "m", "a", "a", "sil"}), names);
    for (int p = 0; p < 3; p++)
        EXPECT_GT(r.s->phones[p].usel_dur, 0.03f) << p;
}

TEST(JoinFill, HalfPhoneUnitsCountWhole)
{
    Rig r;
    r.utt("<spurt ><break time=\"0.05\"/>ab<break time=\"0.05\"/></spurt>", {{"a", "b"}}, 2);
    // With two units to a phone, phone a is units 1 and 2 and phone b units 3 and 4; units 0 and 5
    // belong to the pauses.
    ASSERT_EQ(6, ZEVA_spurt_no_units(r.s));
    r.nominee(0, r.tok("rec1", 0.10, 0.15, 0.20));
    r.nominee(1, r.tok("rec1", 0.20, 0.225, 0.25));
    r.nominee(2, r.tok("rec1", 0.25, 0.275, 0.30));
    r.nominee(3, r.tok("rec2", 0.50, 0.525, 0.55));
    r.nominee(4, r.tok("rec2", 0.55, 0.575, 0.60));
    r.nominee(5, r.tok("rec2", 0.60, 0.65, 0.70));
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 5, r.ab));
    // the pauses cut whole sub-units: 800 samples of each end unit remain
    ASSERT_EQ(4800, r.ab->wav_sz);
    EXPECT_EQ(0, r.ab->wav[0]);
    // The first unit starts at recording sample 2400 after the cut. The check ends at 2392 because
    // the 8 samples before 2400 are mixed with rec2.
    for (int i = 400; i < 2392; i++) // past the fade-in over the shortened first half
        ASSERT_EQ(r.rec1[2400 + i], r.ab->wav[i]) << i;
    std::vector<std::string> names;
    for (int i = 0; i < r.ab->trans_sz; i++)
        names.push_back(r.ab->trans[i].name);
    EXPECT_EQ((std::vector<std::string>{"sil", "ab", "a", "b", "sil"}), names);
    std::vector<float> ws = {0.0f, 0.05f, 0.05f, 0.15f, 0.25f}, we = {0.05f, 0.25f, 0.15f, 0.25f, 0.3f};
    for (size_t i = 0; i < ws.size() && i < names.size(); i++) {
        EXPECT_NEAR(ws[i], r.ab->trans[i].start, 1e-6) << i;
        EXPECT_NEAR(we[i], r.ab->trans[i].end, 1e-6) << i;
    }
    // The phone's middle is the border between its two units, 0.05 s of pause plus 0.05 s of unit
    // 1.
    EXPECT_NEAR(0.1f, r.ab->trans[2].dsp->usel_mid, 1e-6);
}

TEST(JoinFill, LibraryPrompt)
{
    Rig r;
    three_units(r, "<spurt audio=\"p1\">ab</spurt>");
    r.out(r.dc, 0, 1600);
    EXPECT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 1, r.ab)); // before the last step: nothing yet
    EXPECT_EQ(1600, r.ab->wav_sz);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    // The prompt's 800 samples follow the 1600 already present, and its single entry moves by 0.1
    // s. No entries are made for the units, although nominees are in place.
    ASSERT_EQ(2400, r.ab->wav_sz);
    EXPECT_EQ(2400, r.ab->wav_done);
    EXPECT_EQ(1, r.ab->wav[1600]);
    EXPECT_EQ(800, r.ab->wav[2399]);
    ASSERT_EQ(1, r.ab->trans_sz);
    EXPECT_NEAR(0.11f, r.ab->trans[0].start, 1e-6);
    EXPECT_NEAR(0.14f, r.ab->trans[0].end, 1e-6);
    EXPECT_NEAR(0.125f, r.ab->trans[0].dsp->usel_mid, 1e-6);

    // an unknown prompt name renders the units
    three_units(r, "<spurt audio=\"nosuch\">ab</spurt>");
    // The buffer is emptied so that the size shows this fill alone. More than 1000 samples cannot
    // be the 800-sample prompt, so the units were rendered.
    ZEVA_abuf_clear(r.ab);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    EXPECT_GT(r.ab->wav_sz, 1000);
}

/* A prompt appended after an earlier utterance's entries takes the sig
   rate and amplitude; the earlier entries keep their records. */
TEST(JoinFill, LibraryPromptTakesSigRateAndAmplitude)
{
    Rig r;
    three_units(r, "<spurt audio=\"p1\"><sig rate=\"1.5\" amplitude=\"2\">ab</sig></spurt>");
    // Must run before the fill, as it carries the sig values from the mark-up to where the
    // prompt's entry picks them up.
    ASSERT_EQ(1, ZEVA_pmdmgr_set_sigtags(r.s));
    // Stands in for an earlier utterance's entry. It sits at index 0, so a fill that started from
    // the first entry instead of from its own would change it.
    ZEVA_abuf_trans_append(r.ab, "x", 1, ZEVA_ABUF_TRANS_PHONE, 0.0f, 0.1f, 0.05f);
    EXPECT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 1, r.ab));
    EXPECT_EQ(ZEVA_ABUF_TRANS_STATUS_NODSP, r.ab->trans[0].dsp->status);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    ASSERT_EQ(2, r.ab->trans_sz);
    EXPECT_EQ(ZEVA_ABUF_TRANS_STATUS_NODSP, r.ab->trans[0].dsp->status);
    EXPECT_EQ(0.0f, r.ab->trans[0].dsp->dsp_dur);
    const ZEVA_abuf_dsp *d = r.ab->trans[1].dsp;
    EXPECT_EQ(ZEVA_ABUF_TRANS_STATUS_DSPTODO, d->status);
    EXPECT_EQ(1.5f, d->dsp_dur);
    EXPECT_EQ(2.0f, d->dsp_lognrg);
}

/* The prompt's mid is the middle of the shifted times, formed from those
   floats: after 3333 samples (s + o + e + o) / 2 and (s + e) / 2 + o differ
   in the last bit. */
TEST(JoinFill, LibraryPromptMidFromShiftedTimes)
{
    Rig r;
    three_units(r, "<spurt audio=\"p1\">ab</spurt>");
    r.out(r.dc, 0, 3333);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    ASSERT_EQ(1, r.ab->trans_sz);
    // Volatile makes the compiler store each step as a float, so no extra precision or regrouping
    // can alter the last bit. The exact comparisons below depend on that.
    volatile float o = 3333.0f / (float)SR;
    volatile float st = 0.01f + o, en = 0.04f + o;
    volatile float mid = (st + en) / 2.0f;
    EXPECT_EQ((float)st, r.ab->trans[0].start);
    EXPECT_EQ((float)en, r.ab->trans[0].end);
    ASSERT_NE(nullptr, r.ab->trans[0].dsp);
    EXPECT_EQ((float)mid, r.ab->trans[0].dsp->usel_mid);
}

TEST(JoinFill, RefusalsAndRate)
{
    Rig r;
    three_units(r);
    EXPECT_EQ(0, ZEVA_audmgr_fill_abuf(nullptr, 2, r.ab));
    EXPECT_EQ(0, ZEVA_audmgr_fill_abuf(r.s, 2, nullptr));
    // Three units have steps 0 to 2, so step 3 is outside the lattice. Unlike the null arguments
    // above, this is reported in the utterance's error text.
    EXPECT_EQ(0, ZEVA_audmgr_fill_abuf(r.s, 3, r.ab));
    EXPECT_STREQ("AUDIO: lattice error, invalid timestep\n", ZEVA_buf_get(ZEVA_spurt_error(r.s)));
    EXPECT_EQ(ZEVA_ERROR, ZEVA_spurt_error_type(r.s));
    ZEVA_buf_clear(ZEVA_spurt_error(r.s));
    // A unit without a nominee is an ordinary wait, not an error, so the call returns 0 and writes
    // no message.
    r.ltc(1)->status = ZEVA_LTC_STATUS_JOIN;
    EXPECT_EQ(0, ZEVA_audmgr_fill_abuf(r.s, 1, r.ab)); // silently
    EXPECT_STREQ("", ZEVA_buf_get(ZEVA_spurt_error(r.s)));
    r.ltc(1)->status = ZEVA_LTC_STATUS_NOMINEE;
    ZEVA_spurt_overide_status(r.s, ZEVA_SPURT_FEAT_END);
    EXPECT_EQ(0, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    EXPECT_STREQ("AUDIO: spurt status error, expects ZEVA_SPURT_LTC_START or ZEVA_SPURT_LTC_END\n",
                 ZEVA_buf_get(ZEVA_spurt_error(r.s)));
    // After all these refusals the buffer is still empty: a refused call leaves no partial audio
    // behind.
    EXPECT_EQ(0, r.ab->wav_sz);

    // the buffer takes the voice's rate, emptied first
    ZEVA_spurt_overide_status(r.s, ZEVA_SPURT_LTC_END);
    ZEVA_abuf_delete(r.ab);
    // The new buffer has half the voice's rate. Its 100 samples and the old entry would be wrongly
    // timed at 16000 Hz, so both must be gone afterwards and the size is again 5600.
    r.ab = ZEVA_abuf_new(8000);
    r.out(r.dc, 0, 100);
    ZEVA_abuf_trans_append(r.ab, "old", 3, ZEVA_ABUF_TRANS_WORD, 0, 0, 0);
    ASSERT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 2, r.ab));
    EXPECT_EQ(SR, r.ab->srate);
    EXPECT_EQ(5600, r.ab->wav_sz);
    EXPECT_STREQ("sil", r.ab->trans[0].name);

    // a parsed utterance without phones is rendered as silence
    r.utt("<spurt ><break time=\"0.1\"/></spurt>", {});
    // There are no phones and so no units to join; the fill works from the parsed state alone and
    // turns the 0.1 s break into 1600 samples.
    ZEVA_spurt_overide_status(r.s, ZEVA_SPURT_XML_END);
    ZEVA_abuf_clear(r.ab);
    EXPECT_EQ(1, ZEVA_audmgr_fill_abuf(r.s, 0, r.ab));
    EXPECT_EQ(1600, r.ab->wav_sz);
}

} // namespace
