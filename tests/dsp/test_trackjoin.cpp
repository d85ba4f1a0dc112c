/* Joining and warping tracks: the alignment search, waveform cross-fades,
   track appends with the LSP ramp, pitch-synchronous smoothing and warps;
   then LSP analysis and resynthesis of the example voice's recordings, and
   a join of two of its units. */
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <string>

#include "apps/example/example_voice.h"
#include "audio/audio.h"
#include "dsp/dsputils.h"
#include "track_fixture.h"
#include "voice/voice.h"

using trkfix::floats;
using trkfix::frames;

namespace {

const double PI = 3.14159265358979323846;

std::vector<float> sine(int n, double w, double amp = 1000.0, double ph = 0.0)
{
    std::vector<float> v((size_t)n);
    for (int i = 0; i < n; i++)
        v[(size_t)i] = (float)(amp * sin(w * i + ph));
    return v;
}

TEST(Join, BestLagOfTheWindowedCrossCorrelation)
{
    std::vector<float> a = sine(400, 0.05), b((size_t)400);
    for (int i = 0; i < 400; i++)
        b[(size_t)i] = (float)(1000 * sin(0.05 * (i - 7)));
    // a and b point at the join, 300 samples in; b lags a by 7
    EXPECT_EQ(7, ZEVA_track_best_cc_position(a.data() + 300, b.data() + 300, 100, 40));
    EXPECT_EQ(0, ZEVA_track_best_cc_position(a.data() + 300, a.data() + 300, 100, 40));
    EXPECT_EQ(5, ZEVA_track_best_cc_position(a.data() + 300, b.data() + 300, 100, 10)); // the edge of the range
    // two equal maxima: the more negative lag
    std::vector<float> z(400, 0.0f), c(400, 0.0f);
    z[290] = 1.0f;
    c[290 - 2] = c[290 + 2] = 1.0f;
    EXPECT_EQ(-2, ZEVA_track_best_cc_position(z.data() + 300, c.data() + 300, 100, 10));
    EXPECT_EQ(0, ZEVA_track_best_cc_position(a.data() + 300, b.data() + 300, 1, 40));
    EXPECT_EQ(0, ZEVA_track_best_cc_position(a.data() + 300, b.data() + 300, 100, -2));
}

TEST(Join, WaveformAppends)
{
    struct { int how, N; } cases[] = {{0, 0}, {1, 0}, {0, 40}, {1, 40}, {2, 40}, {1, 1}, {1, 500}};
    for (auto &c : cases) {
        ZEVA_track *d = ZEVA_track_new(1, 1), *s = ZEVA_track_new(1, 1);
        std::vector<float> dw(100, 3.0f), sw(60, 5.0f);
        trkfix::set_wav(d, dw);
        trkfix::set_wav(s, sw);
        s->srate = 8000;
        int r = c.how == 0 ? ZEVA_track_append_hanning(d, s, c.N)
                           : c.how == 1 ? ZEVA_track_append_nohanning(d, s, c.N)
                                        : ZEVA_track_append_hanningpreonly(d, s, c.N);
        EXPECT_EQ(60, r);
        EXPECT_EQ(8000, d->srate);
        int N = std::min(c.N, 60); // capped at both waveforms
        std::vector<float> w = floats(d->wav);
        ASSERT_EQ((size_t)(160 - N), w.size()) << c.how << " " << c.N;
        for (int k = 0; k < N; k++) {
            float out = ZEVA_hanning(2 * N - 2, k), in = ZEVA_hanning(2 * N - 2, k - N);
            float want = c.how == 0 ? 3 * out + 5 * in : c.how == 1 ? 8.0f : 3 * out + 5;
            ASSERT_FLOAT_EQ(want, w[(size_t)(100 - N + k)]) << c.how << " " << c.N << " " << k;
        }
        EXPECT_EQ(3.0f, w[0]);
        if (N < 60) {
            EXPECT_EQ(5.0f, w.back());
        }
        ZEVA_track_delete(d);
        ZEVA_track_delete(s);
    }
    // the fade weights as they stand: k - N, not k - N + 1
    EXPECT_GT(ZEVA_hanning(78, 0 - 40), 0.0f);
    EXPECT_LT(ZEVA_hanning(78, 39 - 40), 1.0f);
}

TEST(Join, AppendWavLeavesOutTailAndLead)
{
    ZEVA_track *d = ZEVA_track_new(1, 1), *s = trkfix::make(1, 2, trkfix::ramp(30), {10, 30}, {1, 2, 3, 4});
    trkfix::set_wav(d, trkfix::ramp(50));
    d->tail = 10;
    trkfix::set_wav(s, trkfix::ramp(40, 1000));
    s->lead = 5;
    s->tail = 7;
    ZUTA_floatarray_add(s->history, 9.0f);
    ZEVA_track_append_wav(d, s, 4);
    std::vector<float> w = floats(d->wav);
    // [0, 36) of dst, 4 cross-faded, then src from 9
    ASSERT_EQ(36u + 4 + 31, w.size());
    EXPECT_EQ(35.0f, w[35]);
    EXPECT_FLOAT_EQ(36 * ZEVA_hanning(6, 0) + 1005 * ZEVA_hanning(6, -4), w[36]);
    EXPECT_EQ(1009.0f, w[40]);
    EXPECT_EQ(1039.0f, w.back());
    EXPECT_EQ(frames(s), frames(d));
    EXPECT_EQ(floats(s->lsps), floats(d->lsps));
    EXPECT_EQ(floats(s->exc), floats(d->exc));
    EXPECT_EQ(std::vector<float>{9.0f}, floats(d->history));
    EXPECT_EQ(7, d->tail);
    ZEVA_track_delete(d);
    ZEVA_track_delete(s);
}

TEST(Join, TrackAppendFramesRowsAndRamp)
{
    // empty destination: a copy
    ZEVA_track *src = trkfix::make(1, 1, std::vector<float>(150, 5.0f), {50, 150}, {0.9f, 1.0f});
    ZEVA_track *d = ZEVA_track_new(1, 1);
    ZEVA_track_append(d, src, 40, 1);
    EXPECT_EQ(frames(src), frames(d));
    ZEVA_track_delete(d);

    struct {
        int N, smooth;
        std::vector<int> frames;
        std::vector<float> rows;
    } cases[] = {
        {0, 0, {100, 200, 250, 350}, {0.5f, 0.7f, 0.9f, 1.0f}},      // plain concatenation
        {40, 0, {100, 180, 210, 310}, {0.5f, 0.7f, 0.9f, 1.0f}},     // junction at 200 - 20
        // the ramp as it stands: row 0 up to the midpoint of rows 0 and 1,
        // rows 1..3 down from it by 3/3, 2/3 and 1/3 of d = 0.1 (three rows
        // from the junction on)
        {40, 1, {100, 180, 210, 310}, {0.6f, 0.6f, 0.9f - 0.2f / 3, 1.0f - 0.1f / 3}},
        {-5, 0, {100, 200, 250, 350}, {0.5f, 0.7f, 0.9f, 1.0f}},     // negative as 0
        // capped at the source: J = 125, src frames from the one ending at 150
        {1000, 0, {100, 125, 200}, {0.5f, 0.7f, 1.0f}},
    };
    for (auto &c : cases) {
        d = trkfix::make(1, 1, std::vector<float>(200, 3.0f), {100, 200}, {0.5f, 0.7f});
        ZEVA_track_append(d, src, c.N, c.smooth);
        int N = std::min(std::max(c.N, 0), 150);
        ASSERT_EQ(200 + 150 - N, ZUTA_floatarray_sz(d->exc)) << c.N;
        EXPECT_EQ(c.frames, frames(d)) << c.N << " " << c.smooth;
        EXPECT_EQ(frames(d).back(), ZUTA_floatarray_sz(d->exc));
        std::vector<float> r = floats(d->lsps);
        ASSERT_EQ(c.rows.size(), r.size());
        for (size_t k = 0; k < r.size(); k++)
            EXPECT_NEAR(c.rows[k], r[k], 1e-6) << c.N << " " << c.smooth << " " << k;
        // the cross-fade of the excitation
        for (int k = 0; k < N; k++)
            ASSERT_FLOAT_EQ(3 * ZEVA_hanning(2 * N - 2, k) + 5 * ZEVA_hanning(2 * N - 2, k - N),
                            ZUTA_floatarray_idx(d->exc, 200 - N + k));
        ZEVA_track_delete(d);
    }
    ZEVA_track_delete(src);

    // a source frame that ends at the junction has no samples there: it
    // leaves with its row, and every later row stays with its frame
    struct {
        int N;
        std::vector<int> src_frames, frames;
        std::vector<float> rows;
    } empty[] = {
        {40, {20, 150}, {100, 180, 310}, {0.5f, 0.7f, 1.0f}},
        {0, {0, 50, 150}, {100, 200, 250, 350}, {0.5f, 0.7f, 0.9f, 1.0f}},
    };
    for (auto &c : empty) {
        std::vector<float> rows;
        for (size_t k = 0; k < c.src_frames.size(); k++)
            rows.push_back(0.8f + 0.1f * (float)(k + 3 - c.src_frames.size()));
        src = trkfix::make(1, 1, std::vector<float>(150, 5.0f), c.src_frames, rows);
        d = trkfix::make(1, 1, std::vector<float>(200, 3.0f), {100, 200}, {0.5f, 0.7f});
        ZEVA_track_append(d, src, c.N, 0);
        EXPECT_EQ(c.frames, frames(d)) << c.N;
        std::vector<float> r = floats(d->lsps);
        ASSERT_EQ(c.rows.size(), r.size()) << c.N;
        for (size_t k = 0; k < r.size(); k++)
            EXPECT_NEAR(c.rows[k], r[k], 1e-6) << c.N << " " << k;
        ZEVA_track_delete(d);
        ZEVA_track_delete(src);
    }
}

/* One period on each side of a join, voiced, with context LSFs. */
struct Psync {
    ZEVA_track *a, *b;
    ZEVA_tkctx ca{}, cb{};
    ZEVA_joinparams jp{};
    Psync(int P, float spread)
    {
        a = ZEVA_track_new(1, 1);
        b = ZEVA_track_new(1, 1);
        trkfix::set_wav(a, sine(400, 2 * PI / P, 3000));
        trkfix::set_wav(b, sine(400, 2 * PI / P, 3000, 1.0));
        ca.pstper = cb.preper = P;
        for (int c = 0; c < 12; c++) {
            cb.lsf1[c] = (float)(PI * (c + 1) / 13);
            ca.lsf2[c] = cb.lsf1[c] * spread;
        }
    }
    ~Psync()
    {
        ZEVA_track_delete(a);
        ZEVA_track_delete(b);
    }
};

TEST(Join, PitchSynchronousSmoothingClampsAtTenPercent)
{
    struct { float spread, want; } cases[] = {
        {2.0f, 1.1f},     // a third of the gap would be 33%: clamped
        {1.15f, 1.05f},   // a third of 15%
        {0.5f, 0.9f},     // downwards, clamped
    };
    for (auto &c : cases) {
        Psync s(80, c.spread);
        float before[12];
        memcpy(before, s.cb.lsf1, sizeof before);
        ZEVA_track_smooth_psync(s.a, s.b, &s.ca, &s.cb, &s.jp);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(c.want * before[k], s.cb.lsf1[k], 1e-5) << c.spread << " " << k;
        for (int k = 6; k < 12; k++)
            EXPECT_NEAR(before[k], s.cb.lsf1[k], 1e-5);
        for (float v : floats(s.a->wav))
            ASSERT_TRUE(std::isfinite(v));
        for (float v : floats(s.b->wav))
            ASSERT_TRUE(std::isfinite(v));
    }
    // pitch-synchronous join parameters: t = (P LA - Qr LB) g1
    {
        Psync s(80, 1.0f);
        s.jp.type = 1;
        s.jp.prv_pa = 1.3f;
        s.jp.cur_qa = 1.0f;
        s.jp.cur_sratio = 0.3f; // t = 0.09 LB: moves 3%
        float before = s.cb.lsf1[2];
        ZEVA_track_smooth_psync(s.a, s.b, &s.ca, &s.cb, &s.jp);
        EXPECT_NEAR(1.03f * before, s.cb.lsf1[2], 1e-5);
    }
    // a base value of 0 keeps its ratio at 1; a side shorter than two
    // periods is left alone; silence stays silent
    {
        Psync s(300, 2.0f);
        s.cb.lsf1[0] = 0.0f;
        std::vector<float> a0 = floats(s.a->wav), b0 = floats(s.b->wav);
        float l1 = s.cb.lsf1[1];
        ZEVA_track_smooth_psync(s.a, s.b, &s.ca, &s.cb, &s.jp);
        EXPECT_EQ(a0, floats(s.a->wav));
        EXPECT_EQ(b0, floats(s.b->wav));
        EXPECT_EQ(l1, s.cb.lsf1[1]);
    }
    {
        Psync s(80, 2.0f);
        s.cb.lsf1[0] = 0.0f;
        trkfix::set_wav(s.a, std::vector<float>(400, 0.0f));
        trkfix::set_wav(s.b, std::vector<float>(400, 0.0f));
        ZEVA_track_smooth_psync(s.a, s.b, &s.ca, &s.cb, &s.jp);
        EXPECT_NEAR(0.002f, s.cb.lsf1[0], 1e-6); // ratio 1, then the margin
        for (float v : floats(s.a->wav))
            ASSERT_EQ(0.0f, v);
        for (float v : floats(s.b->wav))
            ASSERT_EQ(0.0f, v);
    }
}

TEST(Join, WarpingWaveforms)
{
    ZUTA_floatarray *scratch = ZUTA_floatarray_new();
    ZEVA_track *t = ZEVA_track_new(1, 1);
    std::vector<float> r = trkfix::ramp(300);
    // ratio 1 changes nothing
    for (int at_end : {0, 1}) {
        trkfix::set_wav(t, r);
        int got = ZEVA_track_warp_wav(t, scratch, 100, at_end, 1.0f);
        EXPECT_EQ(at_end ? 100 : 300, got);
        EXPECT_EQ(r, floats(t->wav));
    }
    // the last 100 samples at ratio 1.1 become 105, rising from 200 to 299
    trkfix::set_wav(t, r);
    EXPECT_EQ(105, ZEVA_track_warp_wav(t, scratch, 100, 1, 1.1f));
    std::vector<float> w = floats(t->wav);
    ASSERT_EQ(305u, w.size());
    EXPECT_EQ(199.0f, w[199]);
    EXPECT_EQ(200.0f, w[200]);
    EXPECT_EQ(105, ZUTA_floatarray_sz(scratch));
    for (size_t i = 201; i < w.size(); i++)
        ASSERT_GE(w[i], w[i - 1]);
    EXPECT_NEAR(299.0f, w.back(), 1.0f);
    // at the start: the odd result is the size plus the last frame end; in
    // single precision M = 94.99999 truncates to 94
    ZEVA_track *f = trkfix::make(1, 1, {}, {40, 90}, {});
    trkfix::set_wav(f, r);
    EXPECT_EQ(294 + 90, ZEVA_track_warp_wav(f, scratch, 100, 0, 0.9f));
    EXPECT_EQ(294, ZUTA_floatarray_sz(f->wav));
    EXPECT_EQ(100.0f, ZUTA_floatarray_idx(f->wav, 94)); // the rest kept behind the warped start
    // N is capped at the waveform
    trkfix::set_wav(t, r);
    EXPECT_EQ(315, ZEVA_track_warp_wav(t, scratch, 1000, 1, 1.1f));
    ZEVA_track_delete(f);
    ZEVA_track_delete(t);
    ZUTA_floatarray_delete(scratch);
}

TEST(Join, WarpingTracks)
{
    ZEVA_track *src = trkfix::make(1, 1, trkfix::ramp(400), {100, 200, 300, 400}, {1, 2, 3, 4});
    ZEVA_track *dst = ZEVA_track_new(1, 1);
    ZEVA_track_warp(dst, src, 100, 0, 1.0f);
    EXPECT_EQ((std::vector<int>{100, 200, 300}), frames(dst));
    EXPECT_EQ((std::vector<float>{2, 3, 4}), floats(dst->lsps));
    EXPECT_EQ(300, ZUTA_floatarray_sz(dst->exc));
    EXPECT_EQ(100.0f, ZUTA_floatarray_idx(dst->exc, 0));
    // ratio 1.1 at the end: a = 0.1 / 300, frame ends at a/2 t^2 + t
    ZEVA_track_warp(dst, src, 100, 1, 1.1f);
    EXPECT_EQ(315, ZUTA_floatarray_sz(dst->exc));
    EXPECT_EQ((std::vector<int>{102, 207, 315}), frames(dst));
    // frames squeezed to nothing leave with their rows: from 0.3, a = 0.7 /
    // 300, the ends 2 and 3 both map to 1
    ZEVA_track *fine = trkfix::make(1, 1, trkfix::ramp(400), {102, 103, 200, 400}, {1, 2, 3, 4});
    ZEVA_track_warp(dst, fine, 100, 0, 0.3f);
    EXPECT_EQ((std::vector<int>{1, 42, 195}), frames(dst));
    EXPECT_EQ((std::vector<float>{1, 3, 4}), floats(dst->lsps));
    ZEVA_track_delete(fine);
    // an empty source leaves the destination cleared
    ZEVA_track_warp(dst, src, 400, 1, 1.1f);
    EXPECT_EQ(0, ZUTA_floatarray_sz(dst->exc));
    EXPECT_EQ(0, ZUTA_intarray_sz(dst->frames));
    ZEVA_track_delete(dst);
    ZEVA_track_delete(src);
}

/* The example voice: its recordings from the linear store. */
struct Recordings {
    ZEVA_voice *v = nullptr;
    std::vector<std::vector<int16_t>> recs;
    int srate = 0;
    Recordings()
    {
        std::string err;
        v = example_voice_new(ExampleVoiceOptions(), &err, nullptr);
        ZEVA_audmgr *m = v ? ZEVA_voice_audmgr(v) : nullptr;
        if (!m)
            return;
        srate = m->srate;
        for (int k = 0; k < m->count && k < 4; k++)
            recs.emplace_back(m->samples + m->start[k], m->samples + m->start[k] + m->length[k]);
    }
    ~Recordings() { ZEVA_voice_delete(v); }
};

/* A track of samples with frames every `step` samples, analysed. */
ZEVA_track *analysed(const int16_t *s, int n, int srate, int step)
{
    ZEVA_track *t = ZEVA_track_new(1, ZEVA_TRACK_LSP);
    ZEVA_track_set_wav(t, srate, s, n);
    for (int e = step; e < n; e += step)
        ZUTA_intarray_add(t->frames, e);
    ZUTA_intarray_add(t->frames, n);
    EXPECT_EQ(1, ZEVA_track_lsp(t));
    return t;
}

double snr_db(const std::vector<float> &ref, const std::vector<float> &got, size_t from, size_t to)
{
    double s = 0, e = 0;
    for (size_t i = from; i < to; i++) {
        s += (double)ref[i] * ref[i];
        e += ((double)ref[i] - got[i]) * ((double)ref[i] - got[i]);
    }
    return 10 * log10(s / std::max(e, 1e-9));
}

TEST(ExampleVoice, LspAnalysisAndResynthesisRoundTrip)
{
    static Recordings r;
    ASSERT_GE(r.recs.size(), 2u);
    for (size_t k = 0; k < 2; k++) {
        const std::vector<int16_t> &s = r.recs[k];
        // 10 ms frames: each window's all-pole response is cut at its end,
        // which shorter frames feel more, longer ones miss spectral change
        const int step = r.srate / 100;
        ZEVA_track *t = analysed(s.data(), (int)s.size(), r.srate, step);
        int frames_n = ZUTA_intarray_sz(t->frames);
        EXPECT_EQ(12, t->lpcsize);
        EXPECT_EQ((frames_n - 1) * 12, ZUTA_floatarray_sz(t->lsps));
        for (int i = 0; i + 1 < frames_n; i++) {
            float prev = 0;
            for (int c = 0; c < 12; c++) {
                float hz = ZUTA_floatarray_idx(t->lsps, i * 12 + c);
                ASSERT_TRUE(hz > prev && hz < r.srate / 2) << i << " " << c;
                prev = hz;
            }
        }
        std::vector<float> ref = floats(t->wav);
        ZEVA_track_lsprender(t);
        std::vector<float> got = floats(t->wav);
        ASSERT_EQ(ref.size(), got.size());
        // the last frame has no window of its own: leave it out
        double snr = snr_db(ref, got, 0, ref.size() - step);
        RecordProperty("snr_db_" + std::to_string(k), std::to_string(snr));
        // measured: 19.0 and 14.8 dB
        EXPECT_GT(snr, 12.0) << "recording " << k;
        ZEVA_track_delete(t);
    }
}

double max_step(const std::vector<float> &w, size_t from, size_t to)
{
    double m = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < w.size(); i++)
        m = std::max(m, (double)fabsf(w[i] - w[i - 1]));
    return m;
}

TEST(ExampleVoice, JoinOfTwoUnitsHasNoJumpOfItsOwn)
{
    static Recordings r;
    ASSERT_GE(r.recs.size(), 2u);
    const int step = r.srate / 200, len = r.srate / 4, N = 2 * step;
    // 250 ms from the middle of two recordings
    const int16_t *u1 = r.recs[0].data() + r.recs[0].size() / 2, *u2 = r.recs[1].data() + r.recs[1].size() / 3;
    ZEVA_track *a = analysed(u1, len, r.srate, step), *b = analysed(u2, len, r.srate, step);
    ZEVA_track *ra = ZEVA_track_new(1, 1), *rb = ZEVA_track_new(1, 1);
    ZEVA_track_copy(ra, a);
    ZEVA_track_copy(rb, b);
    ZEVA_track_lsprender(ra);
    ZEVA_track_lsprender(rb);
    double own = std::max(max_step(floats(ra->wav), 0, len), max_step(floats(rb->wav), 0, len));
    ASSERT_GT(own, 0.0);

    // in the excitation domain, rendered through the joined rows
    ZEVA_track_append(a, b, N, 0);
    EXPECT_EQ(2 * len - N, ZUTA_floatarray_sz(a->exc));
    ZEVA_track_lsprender(a);
    std::vector<float> j = floats(a->wav);
    double at = max_step(j, len - 3 * N, len + 2 * N);
    EXPECT_LE(at, own);

    // in the waveform domain, aligned first: b's N samples ending at pb +
    // lag line up with a's last N
    std::vector<float> aw = floats(ra->wav), bw = floats(rb->wav);
    const int pb = N + step;
    int lag = ZEVA_track_best_cc_position(aw.data() + len - 1, bw.data() + pb, N, step);
    ZEVA_track *cut = ZEVA_track_new(1, 1);
    trkfix::set_wav(cut, std::vector<float>(bw.begin() + pb + lag - N + 1, bw.end()));
    ZEVA_track_append_hanning(ra, cut, N);
    std::vector<float> w = floats(ra->wav);
    EXPECT_LE(max_step(w, len - 2 * N, len + N), own);
    for (ZEVA_track *t : {a, b, ra, rb, cut})
        ZEVA_track_delete(t);
}

} // namespace
