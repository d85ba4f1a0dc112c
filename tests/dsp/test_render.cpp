/* Rendering of LSP tracks: the streaming renderer and its history, the
   buffer renderers, the whole-track resynthesis and the LSP smoothing
   across a join. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "dsp/dsputils.h"
#include "track_fixture.h"

using trkfix::floats;
using trkfix::frames;

namespace {

const float PI = 3.14159265f;

std::vector<float> noise(int n, uint32_t seed, float amp = 1000.0f)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-amp, amp);
    std::vector<float> v((size_t)n);
    for (auto &x : v)
        x = u(g);
    return v;
}

/* A 10th-order track of n frames of 80 samples with gently moving rows. */
ZEVA_track *lsp_track(int n, uint32_t seed)
{
    std::vector<int> ends;
    std::vector<float> rows;
    for (int f = 0; f < n; f++) {
        ends.push_back(80 * (f + 1));
        for (int c = 0; c < 10; c++)
            rows.push_back(PI * (c + 1) / 11 + 0.05f * sinf(0.3f * f + c));
    }
    return trkfix::make(1, 10, noise(80 * n, seed), ends, rows);
}

/* Frames 0..n-1 of a fresh copy rendered in one call. */
std::vector<float> render_all(const ZEVA_track *src, int k)
{
    ZEVA_track *t = ZEVA_track_new(1, 1);
    ZEVA_track_copy(t, src);
    EXPECT_EQ(1, ZEVA_track_lsp_render_upto(t, k, 0));
    std::vector<float> w = floats(t->wav);
    ZEVA_track_delete(t);
    return w;
}

TEST(Render, HistoryLayout)
{
    ZEVA_track *t = trkfix::make(1, 10, {}, {}, {});
    ZUTA_floatarray_add(t->history, 5.0f);
    ZEVA_track_clear_history(t);
    EXPECT_EQ(std::vector<float>(12, 0.0f), floats(t->history));
    t->domain = 2;
    ZEVA_track_clear_history(t);
    EXPECT_EQ(0, ZUTA_floatarray_sz(t->history));
    ZEVA_track_delete(t);
}

TEST(Render, StreamingInPiecesEqualsOneCall)
{
    ZEVA_track *t = lsp_track(12, 1);
    std::vector<float> whole = render_all(t, 11);
    ASSERT_EQ(960u, whole.size());
    // three calls, the later ones appending with the carried history
    EXPECT_EQ(1, ZEVA_track_lsp_render_upto(t, 3, 1));
    EXPECT_EQ(8, ZUTA_intarray_sz(t->frames));
    EXPECT_EQ(80, ZUTA_intarray_idx(t->frames, 0));
    EXPECT_EQ(8 * 80, ZUTA_floatarray_sz(t->exc));
    EXPECT_EQ(8 * 10, ZUTA_floatarray_sz(t->lsps));
    EXPECT_EQ(1, ZEVA_track_lsp_render_upto(t, 4, 1));
    EXPECT_EQ(1, ZEVA_track_lsp_render_upto(t, 2, 1));
    EXPECT_EQ(0, ZUTA_intarray_sz(t->frames));
    EXPECT_EQ(0, ZEVA_track_lsp_render_upto(t, 0, 1)); // nothing left
    std::vector<float> pieces = floats(t->wav);
    ASSERT_EQ(whole.size(), pieces.size());
    for (size_t i = 0; i < whole.size(); i++)
        ASSERT_EQ(whole[i], pieces[i]) << i;
    ZEVA_track_delete(t);
}

TEST(Render, LeadAndTailAreNotRendered)
{
    ZEVA_track *t = lsp_track(6, 2);
    std::vector<float> whole = render_all(t, 5);
    t->lead = 25;
    t->tail = 30;
    EXPECT_EQ(1, ZEVA_track_lsp_render_upto(t, 5, 0));
    std::vector<float> w = floats(t->wav);
    ASSERT_EQ(480u - 25 - 30, w.size());
    // the lead only advanced the filters: the rest is the full rendering's
    for (size_t i = 0; i < w.size(); i++)
        ASSERT_EQ(whole[i + 25], w[i]) << i;
    EXPECT_EQ(0, ZUTA_intarray_sz(t->frames));
    EXPECT_EQ(0, t->tail);
    EXPECT_EQ(0, t->lead);
    ZEVA_track_delete(t);

    // a frame shorter than lead plus tail, and frames out of range
    t = lsp_track(2, 3);
    t->lead = 100;
    t->tail = 70;
    EXPECT_EQ(0, ZEVA_track_lsp_render_upto(t, 1, 0));
    EXPECT_EQ(0, ZEVA_track_lsp_render_upto(t, 2, 0));
    EXPECT_EQ(0, ZEVA_track_lsp_render_upto(t, -1, 0));
    EXPECT_EQ(2, ZUTA_intarray_sz(t->frames));
    EXPECT_EQ(0, ZEVA_track_lsp_render_upto(t, 0, 0)); // frame 0 is shorter than the lead alone
    t->lead = 30;
    EXPECT_EQ(1, ZEVA_track_lsp_render_upto(t, 0, 0)); // the tail belongs to the last frame only
    EXPECT_EQ(50u, floats(t->wav).size());
    ZEVA_track_delete(t);
}

TEST(Render, AppendWithoutHistoryStartsAfresh)
{
    // appending to a waveform whose history is gone: the waveform is
    // emptied first, so the length counts the lead again
    ZEVA_track *t = lsp_track(3, 6);
    std::vector<float> whole = render_all(t, 2);
    trkfix::set_wav(t, std::vector<float>(50, 7.0f));
    t->lead = 20;
    ASSERT_EQ(1, ZEVA_track_lsp_render_upto(t, 2, 1));
    std::vector<float> w = floats(t->wav);
    ASSERT_EQ(240u - 20, w.size());
    EXPECT_EQ(whole[20], w[0]);
    ZEVA_track_delete(t);
}

TEST(Render, BufferLspTable)
{
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    ZEVA_abuf_wav_extend(ab, 800);
    for (int i = 0; i < 800; i++)
        ab->wav[i] = (int16_t)(3000 * sin(0.3 * i) + 2000 * sin(1.1 * i) + (i * 7919 % 61) - 30);
    ab->wav_sz = 800;
    fflush(stdout);
    testing::internal::CaptureStdout();
    ZEVA_abuf_lsp(ab);
    ab->srate = 99; // under one sample per 10 ms: nothing
    ZEVA_abuf_lsp(ab);
    std::string out = testing::internal::GetCapturedStdout();
    // a 201-sample window every 80 samples while it fits before the end
    int lines = 0;
    for (size_t p = 0, q; (q = out.find('\n', p)) != std::string::npos; p = q + 1, lines++) {
        std::vector<float> v;
        float x;
        int used;
        std::string line = out.substr(p, q - p);
        for (const char *c = line.c_str(); sscanf(c, "%f%n", &x, &used) == 1; c += used)
            v.push_back(x);
        ASSERT_EQ(12u, v.size()) << lines;
        for (size_t k = 1; k < v.size(); k++)
            EXPECT_GT(v[k], v[k - 1]);
        EXPECT_GT(v[0], 0.0f);
        EXPECT_LT(v[11], 4000.0f);
    }
    EXPECT_EQ(8, lines); // p = 0, 80, ..., 560 (< 800 - 201)
    ZEVA_abuf_delete(ab);
}

TEST(Render, FlatRowIsTheHighPassedExcitation)
{
    std::vector<float> e = noise(160, 4);
    ZEVA_track *t = trkfix::make(1, 4, e, {80, 160}, {-1, -1, -1, -1, 0, 0.5f, 1, 2});
    ASSERT_EQ(1, ZEVA_track_lsp_render_upto(t, 1, 0));
    std::vector<float> want = e, mem(2, 0.0f);
    ZEVA_highpass_nb(want.data(), want.data(), 160, mem.data());
    std::vector<float> w = floats(t->wav);
    ASSERT_EQ(160u, w.size());
    for (int i = 0; i < 160; i++)
        ASSERT_FLOAT_EQ(want[(size_t)i], w[(size_t)i]) << i; // both rows start at or below 0
    ZEVA_track_delete(t);
}

TEST(Render, HistoryRebuildsTheFilterState)
{
    ZEVA_track *t = lsp_track(25, 5);
    EXPECT_EQ(0, ZEVA_track_lsp_history(t, 25));
    // k = 3: rows 0..3 from the start, the state a full rendering has there
    ASSERT_EQ(1, ZEVA_track_lsp_history(t, 3));
    EXPECT_EQ(4u * 80, floats(t->wav).size());
    std::vector<float> h3 = floats(t->history);
    ZEVA_track *c = ZEVA_track_new(1, 1);
    ZEVA_track_copy(c, t);
    ZEVA_track_lsp_render_upto(c, 3, 0);
    EXPECT_EQ(floats(c->history), h3);
    EXPECT_EQ(floats(c->wav), floats(t->wav));
    // k = 20: rows 11..20 from the end of frame 10
    ASSERT_EQ(1, ZEVA_track_lsp_history(t, 20));
    EXPECT_EQ(10u * 80, floats(t->wav).size());
    EXPECT_EQ(25, ZUTA_intarray_sz(t->frames)); // nothing consumed
    ZEVA_track_delete(c);
    ZEVA_track_delete(t);
}

TEST(Render, BufferRenderersScaleAndClip)
{
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    for (float v : {40000.0f, -40000.0f, 2.5f, -2.5f, 32767.4f, NAN, 0.49f})
        ZUTA_floatarray_add(ab->exc, v);
    ab->wav_done = 100;
    ZEVA_exc_render(ab);
    ASSERT_EQ(7, ab->wav_sz);
    std::vector<int> want = {32767, -32768, 3, -2, 32767, 0, 0};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(want[(size_t)i], ab->wav[i]) << i;
    EXPECT_LE(ab->wav_done, ab->wav_sz);
    ZEVA_abuf_delete(ab);

    // two flat frames: one whose high-passed peak is twice full scale is
    // halved, one under full scale is left as it is
    ab = ZEVA_abuf_new(8000);
    ab->lpcsize = 2;
    std::vector<float> e(200, 0.0f);
    e[0] = 1000.0f;
    e[100] = 2.0f * 32767.0f;
    for (float v : e)
        ZUTA_floatarray_add(ab->exc, v);
    for (int f : {100, 200})
        ZUTA_intarray_add(ab->framesizes, f);
    for (float v : {1.0f, 2.0f, -1.0f, 2.0f}) // row 0 is always flat; row 1 marked flat
        ZUTA_floatarray_add(ab->lsps, v);
    ZEVA_lsp_render(ab);
    ASSERT_EQ(200, ab->wav_sz);
    std::vector<float> hp = e, mem(2, 0.0f);
    ZEVA_highpass_nb(hp.data(), hp.data(), 100, mem.data());
    ZEVA_highpass_nb(hp.data() + 100, hp.data() + 100, 100, mem.data());
    float peak1 = 0;
    for (int i = 100; i < 200; i++)
        peak1 = fmaxf(peak1, fabsf(hp[(size_t)i]));
    ASSERT_GT(peak1, 32767.0f);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ((int)floorf(hp[(size_t)i] + 0.5f), ab->wav[i]) << i;
    EXPECT_EQ(32767, abs(ab->wav[100 + 0]));
    for (int i = 100; i < 200; i++)
        EXPECT_EQ((int)floorf(hp[(size_t)i] * (32767.0f / peak1) + 0.5f), ab->wav[i]) << i;
    // width 0 does nothing
    ab->lpcsize = 0;
    ZEVA_lsp_render(ab);
    EXPECT_EQ(200, ab->wav_sz);
    ZEVA_abuf_delete(ab);
}

TEST(Render, InterpolationMeetsAtTheMidpoint)
{
    std::vector<int> ends;
    for (int k = 1; k <= 10; k++)
        ends.push_back(80 * k);
    ZEVA_track *a = trkfix::make(1, 1, {}, ends, std::vector<float>(10, 1.0f));
    ZEVA_track *b = trkfix::make(1, 1, {}, ends, std::vector<float>(10, 2.0f));
    // a: target 800 - 80 = 720, i = 7 (640 < 720); b: target 80, j = 0
    ZEVA_interpolate_lsps(a, b, 160, 160);
    std::vector<float> ra = floats(a->lsps), rb = floats(b->lsps);
    // a's rows 5..8 ramp up to the midpoint 1.5 (d = -0.5 over 4 rows),
    // row 9 takes b's row 1
    std::vector<float> wa = {1, 1, 1, 1, 1, 1.125f, 1.25f, 1.375f, 1.5f, 1.625f};
    for (int r = 0; r < 10; r++)
        EXPECT_FLOAT_EQ(wa[(size_t)r], ra[(size_t)r]) << r;
    // b's rows 0..3 ramp from the midpoint back up
    std::vector<float> wb = {1.5f, 1.625f, 1.75f, 1.875f, 2, 2, 2, 2, 2, 2};
    for (int r = 0; r < 10; r++)
        EXPECT_FLOAT_EQ(wb[(size_t)r], rb[(size_t)r]) << r;
    ZEVA_track_delete(a);
    ZEVA_track_delete(b);

    // no row pair: b without rows; a with fewer rows than frames
    a = trkfix::make(1, 1, {}, ends, std::vector<float>(10, 1.0f));
    b = trkfix::make(1, 1, {}, ends, {});
    ZEVA_interpolate_lsps(a, b, 160, 160);
    EXPECT_EQ(std::vector<float>(10, 1.0f), floats(a->lsps));
    ZEVA_track *c = trkfix::make(1, 1, {}, ends, std::vector<float>(3, 2.0f));
    ZEVA_interpolate_lsps(a, c, 1400, 0); // i = 0: a's rows 0..1 change, then take c's rows 1..2
    std::vector<float> ra2 = floats(a->lsps);
    EXPECT_FLOAT_EQ(1.25f, ra2[0]);
    EXPECT_FLOAT_EQ(1.5f, ra2[1]);
    EXPECT_FLOAT_EQ(floats(c->lsps)[1], ra2[2]);
    EXPECT_EQ(10u, ra2.size());
    EXPECT_EQ(3u, floats(c->lsps).size());
    ZEVA_track_delete(a);
    ZEVA_track_delete(b);
    ZEVA_track_delete(c);
}

} // namespace
