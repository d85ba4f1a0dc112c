/* Band-domain tracks: frame sizes, analysis followed by rendering gives
   the samples back, lead and tail, band smoothing and cross-fades. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "dsp/celttrack.h"
#include "dsp/dsputils.h"
#include "track_fixture.h"

using trkfix::floats;
using trkfix::frames;

namespace {

// Pins the layout numbers the other tests rely on: samples per frame, bands per row and the
// overlap between frames.
TEST(CeltTrack, FrameSizes)
{
    // The last two cases are rates without a size of their own. Both 12000 and 0 get 512, so a
    // frame size comes back even for a rate the analysis itself refuses.
    struct { int srate, F; } cases[] = {{48000, 960}, {44100, 864}, {32000, 640}, {22050, 480},
                                        {16000, 320}, {8000, 160},  {12000, 512}, {0, 512}};
    for (auto &c : cases)
        EXPECT_EQ(c.F, ZEVA_celt_framesize(c.srate)) << c.srate;
    EXPECT_EQ(21, ZEVA_celt_band_count(48000));
    EXPECT_GT(ZEVA_celt_band_count(8000), 10);
    // 80 is a quarter of the 320-sample frame at this rate.
    EXPECT_EQ(80, ZEVA_celt_overlap(16000));
}

// The fixed seed repeats the same samples on each run. Values stay within 20000, inside the range
// of int16_t, so the cast loses nothing.
std::vector<int16_t> noise(int n, uint32_t seed)
{
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> u(-20000, 20000);
    std::vector<int16_t> v((size_t)n);
    for (auto &x : v)
        x = (int16_t)u(g);
    return v;
}

TEST(CeltTrack, AnalysisThenRenderingGivesTheSamplesBack)
{
    for (int srate : {8000, 22050, 44100, 48000}) {
        // Five whole frames and 37 samples more, so that the last frame is partly filled and its
        // padding gets tested too.
        const int F = ZEVA_celt_framesize(srate), n = 5 * F + 37;
        std::vector<int16_t> s = noise(n, (uint32_t)srate);
        ZEVA_track *t = ZEVA_track_new(1, ZEVA_TRACK_CELT);
        ASSERT_EQ(1, ZEVA_track_celt_analyse(t, s.data(), n, srate));
        // The track holds one frame more than the samples need: five full frames and the partial
        // one make K = 6, and a silent frame in front makes 7. Frame K is therefore the last valid
        // index.
        const int K = ZUTA_intarray_sz(t->frames) - 1;
        EXPECT_EQ(6, K);
        EXPECT_EQ((K + 1) * F, ZUTA_floatarray_sz(t->exc));
        EXPECT_EQ((K + 1) * t->lpcsize, ZUTA_floatarray_sz(t->lsps));
        // A row is one amplitude per band followed by a block flag, hence the extra column.
        EXPECT_EQ(ZEVA_celt_band_count(srate) + 1, t->lpcsize);
        for (int r = 0; r <= K; r++)
            EXPECT_EQ(0.0f, ZUTA_floatarray_idx(t->lsps, r * t->lpcsize + t->lpcsize - 1)); // long blocks
        t->lead = F; // the silent frame before the samples
        // Rendering through frame K covers (K + 1) * F samples. The lead drops the first F, which
        // leaves K * F, and w[0] then lines up with s[0].
        ASSERT_EQ(1, ZEVA_track_celt_render_upto(t, K, 0));
        std::vector<float> w = floats(t->wav);
        ASSERT_EQ((size_t)(K * F), w.size());
        // Samples are 16-bit integers while the rendered wave is scaled to plus or minus 1, so the
        // input is divided by 32768 first. The tolerance is less than one 16-bit step, about
        // 3.05e-5.
        for (int i = 0; i < n; i++)
            ASSERT_NEAR(s[(size_t)i] / 32768.0, w[(size_t)i], 2e-5) << srate << " " << i;
        // Past the 37 samples of the sixth frame the input was padded, and the padding must come
        // out as silence.
        for (size_t i = (size_t)n; i < w.size(); i++)
            ASSERT_NEAR(0.0, w[i], 2e-5);
        EXPECT_EQ(K + 1, ZUTA_intarray_sz(t->frames)); // nothing consumed
        // in two calls, appending
        ZUTA_floatarray_clear(t->wav);
        t->tail = 0;
        // Frames 0 to 2 span 3 * F samples and the lead of F is still in force, so 2 * F remain.
        ASSERT_EQ(1, ZEVA_track_celt_render_upto(t, 2, 1));
        EXPECT_EQ((size_t)(2 * F), floats(t->wav).size());
        ZEVA_track_delete(t);
    }
}

TEST(CeltTrack, ASineLandsInItsBand)
{
    // bands of 200 Hz up to 1600 Hz: band b holds 200 b .. 200 (b + 1)
    struct { int srate; double hz; int band; } cases[] = {
        {16000, 300.0, 1}, {16000, 1100.0, 5}, {44100, 700.0, 3}, {22050, 1500.0, 7}, {8000, 500.0, 2},
    };
    // A tone in the middle of a band must make that band the loudest. With 200 Hz bands, 1100 /
    // 200 = 5.5 falls in band 5 and 700 / 200 = 3.5 in band 3.
    for (auto &c : cases) {
        const int F = ZEVA_celt_framesize(c.srate), n = 6 * F;
        std::vector<int16_t> s((size_t)n);
        for (int i = 0; i < n; i++)
            s[(size_t)i] = (int16_t)lrint(8000.0 * sin(2.0 * M_PI * c.hz * i / c.srate));
        ZEVA_track *t = ZEVA_track_new(1, ZEVA_TRACK_CELT);
        ASSERT_EQ(1, ZEVA_track_celt_analyse(t, s.data(), n, c.srate));
        const int w = t->lpcsize;
        // Rows 2 to 4 lie well inside the tone. Row 0 is the silent frame in front, and the onset
        // and the end of the samples would spread energy over other bands.
        for (int r = 2; r <= 4; r++) {
            int best = 0;
            // The search stops at w - 1 because the last column is the block flag, not an
            // amplitude.
            for (int b = 0; b < w - 1; b++)
                if (ZUTA_floatarray_idx(t->lsps, r * w + b) > ZUTA_floatarray_idx(t->lsps, r * w + best))
                    best = b;
            EXPECT_EQ(c.band, best) << c.srate << " " << c.hz << " row " << r;
        }
        ZEVA_track_delete(t);
    }
}

TEST(CeltTrack, LeadTailAndRefusals)
{
    std::vector<int16_t> s = noise(2000, 3);
    ZEVA_track *t = ZEVA_track_new(1, ZEVA_TRACK_CELT);
    // At 16000 a frame is 320 samples, the number behind the sizes expected below.
    ASSERT_EQ(1, ZEVA_track_celt_analyse(t, s.data(), 2000, 16000));
    t->lead = 100;
    // Frame 0 ends at 320 and the lead takes 100, which leaves 220.
    ASSERT_EQ(1, ZEVA_track_celt_render_upto(t, 0, 0));
    EXPECT_EQ(220u, floats(t->wav).size());
    t->tail = 300;
    ASSERT_EQ(1, ZEVA_track_celt_render_upto(t, 1, 0));
    // Two frames give 640, less lead and tail 240. This is the size of the whole buffer, not 240
    // on top of the 220 already rendered.
    EXPECT_EQ(640u - 100 - 300, floats(t->wav).size());
    t->tail = 600; // frame 1 ends before lead plus tail
    // 640 is less than 100 + 600, so nothing can be handed out and the call returns 0. The next
    // two calls are refused for a frame index past the end and a negative one.
    EXPECT_EQ(0, ZEVA_track_celt_render_upto(t, 1, 0));
    EXPECT_EQ(0, ZEVA_track_celt_render_upto(t, 99, 0));
    EXPECT_EQ(0, ZEVA_track_celt_render_upto(t, -1, 0));
    // A track created with 0 as its first argument refuses analysis, while those created with 1
    // accept it.
    ZEVA_track *view = ZEVA_track_new(0, ZEVA_TRACK_CELT);
    EXPECT_EQ(0, ZEVA_track_celt_analyse(view, s.data(), 2000, 16000));
    // The rate is checked separately from the frame size lookup, which would answer 512 for a rate
    // of 0.
    EXPECT_EQ(0, ZEVA_track_celt_analyse(t, s.data(), 2000, 0));
    ZEVA_track_delete(view);
    ZEVA_track_delete(t);
}

TEST(CeltTrack, BandSmoothing)
{
    // rows of 3 bands and a flag; a ends at 10, b starts at 2
    auto rows = [](int n, float v, float flag_at_end) {
        std::vector<float> r;
        for (int i = 0; i < n; i++)
            for (int c = 0; c < 4; c++)
                r.push_back(c < 3 ? v : (i == n - 1 ? flag_at_end : 0.0f));
        return r;
    };
    {
        ZEVA_track *a = trkfix::make(2, 4, {}, {}, rows(5, 10, 0)), *b = trkfix::make(2, 4, {}, {}, rows(8, 2, 0));
        // With 100 per row, 200 allows two copied rows and 400 gives a ramp of four. The
        // difference of 8 is added back in quarters: 2 + 8 = 10, then 8, 6 and 4, after which b's
        // own value 2 stands.
        ZEVA_track_celt_smooth(100, a, b, 400, 200); // at most two of a's rows
        std::vector<float> r = floats(b->lsps);
        // rows 0, 1 copy a's last two; rows 2..5 ramp d = 10 - 2 down: e = 6
        std::vector<float> want = {10, 10, 2 + 4 * 8 / 4.0f, 2 + 3 * 8 / 4.0f, 2 + 2 * 8 / 4.0f, 2 + 1 * 8 / 4.0f, 2, 2};
        for (int row = 0; row < 8; row++)
            for (int c = 0; c < 3; c++)
                EXPECT_FLOAT_EQ(want[(size_t)row], r[(size_t)(row * 4 + c)]) << row << " " << c;
        EXPECT_EQ(0.0f, r[3]); // the flag is left alone
        ZEVA_track_delete(a);
        ZEVA_track_delete(b);
    }
    {
        // a short block at a's end: nothing
        ZEVA_track *a = trkfix::make(2, 4, {}, {}, rows(5, 10, 2)), *b = trkfix::make(2, 4, {}, {}, rows(8, 2, 0));
        // Both calls below must leave b exactly as it was: the first because a's last row carries
        // flag 2, the second because a span of 0 allows no rows.
        std::vector<float> before = floats(b->lsps);
        ZEVA_track_celt_smooth(100, a, b, 400, 200);
        EXPECT_EQ(before, floats(b->lsps));
        ZEVA_track_celt_smooth(100, a, b, 400, 0);
        EXPECT_EQ(before, floats(b->lsps));
        ZEVA_track_delete(a);
        ZEVA_track_delete(b);
    }
    {
        // b with fewer rows than a's span: the scan stays inside; amplitudes stay >= 0
        ZEVA_track *a = trkfix::make(2, 4, {}, {}, rows(5, 0, 0)), *b = trkfix::make(2, 4, {}, {}, rows(3, 1, 0));
        // 1000 / 10 asks for 100 rows where a has 5 and b has 3. The amplitudes rise from 0 to 1
        // here, so the difference is negative and an overshooting ramp would go below 0.
        ZEVA_track_celt_smooth(10, a, b, 1000, 1000);
        for (float v : floats(b->lsps))
            EXPECT_GE(v, 0.0f);
        EXPECT_EQ(12u, floats(b->lsps).size());
        ZEVA_track_delete(a);
        ZEVA_track_delete(b);
    }
}

TEST(CeltTrack, AppendCrossFadesAndTakesTheRows)
{
    // The lengths cover no fade, a fade too short to use, a normal one, and one longer than the 60
    // samples of s.
    for (int N : {0, 1, 40, 500}) {
        ZEVA_track *d = trkfix::make(2, 2, {}, {10}, {1, 0}), *s = trkfix::make(2, 2, {}, {20, 40}, {5, 0, 6, 0});
        trkfix::set_wav(d, std::vector<float>(100, 0.5f));
        trkfix::set_wav(s, std::vector<float>(60, 0.25f));
        s->tail = 7;
        ZEVA_track_append_celt(d, s, N);
        int n = std::min(N, 60);
        // A single sample would give a window of length 0, so no overlap is expected and the waves
        // are simply joined.
        if (n <= 1)
            n = 0;
        std::vector<float> w = floats(d->wav);
        // The overlap is counted once: N = 40 gives 120 samples, and N = 500 is cut to 60 and
        // gives 100.
        ASSERT_EQ((size_t)(160 - n), w.size()) << N;
        // For n = 40 the window length is 78. The weight of d falls from 1 at k = 0 to 0 at k =
        // 39, while the index for s climbs from -40 to -1, towards the peak at 0.
        for (int k = 0; k < n; k++)
            EXPECT_FLOAT_EQ(0.5f * ZEVA_hanning(2 * n - 2, k) + 0.25f * ZEVA_hanning(2 * n - 2, k - n),
                            w[(size_t)(100 - n + k)]);
        // The frames and rows of d are replaced by those of s, not extended: {10} becomes {20,
        // 40}. The tail comes from s as well.
        EXPECT_EQ(frames(s), frames(d));
        EXPECT_EQ(floats(s->lsps), floats(d->lsps));
        EXPECT_EQ(7, d->tail);
        ZEVA_track_delete(d);
        ZEVA_track_delete(s);
    }
}

} // namespace
