/* Windows, prediction, LSP conversion, filters and the double-precision
   estimators. Where Debian's static speex archive is at hand, the LSP
   conversions are checked against the codec's own at orders 8 and 10. */
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "dsp/dsputils.h"

#ifdef QUIL_HAVE_SPEEX_STATIC
// These are declared by hand with C linkage so that the names match the archive. The linker
// doesn't check argument types, so the signatures must agree with the codec's exactly.
extern "C" int lpc_to_lsp(float *a, int lpcrdr, float *freq, int nb, float delta, char *stack);
extern "C" void lsp_to_lpc(const float *freq, float *ak, int lpcrdr, char *stack);
#endif

namespace {

const double PI = 3.14159265358979323846;

/* A vowel-like stretch: harmonics of f0 under two resonances, a little noise. */
std::vector<float> vowel(int n, int srate, double f0, uint32_t seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<float> x((size_t)n);
    for (int i = 0; i < n; i++) {
        double t = (double)i / srate, v = 0;
        // Harmonics stop below half the sample rate, since higher ones would fold back as false
        // tones.
        for (int k = 1; f0 * k < srate / 2; k++) {
            double f = f0 * k;
            // Two bell curves centred on 700 and 1200 Hz weight the harmonics, and the 0.05 keeps
            // the others faintly present. Adding k to the phase keeps the harmonics from starting
            // in step.
            v += (exp(-pow((f - 700) / 150, 2)) + 0.6 * exp(-pow((f - 1200) / 200, 2)) + 0.05) *
                 sin(2 * PI * f * t + k);
        }
        x[(size_t)i] = (float)(3000 * v + 30 * u(g));
    }
    return x;
}

// Gives p angles in ascending order at least margin apart. Random draws may fall close together,
// so the margin rule runs after the sort. The margin must leave room for p angles below pi: 12
// angles at 0.15 need about 1.95.
std::vector<float> random_lsps(std::mt19937 &g, int p, float margin = 0.02f)
{
    std::uniform_real_distribution<double> u(0.05, PI - 0.05);
    std::vector<float> l((size_t)p);
    for (auto &v : l)
        v = (float)u(g);
    std::sort(l.begin(), l.end());
    ZEVA_lsp_enforce_margin(l.data(), p, margin);
    return l;
}

bool ascending_inside(const std::vector<float> &l)
{
    // The conditions are written as negated comparisons so that a NaN, which compares false with
    // everything, makes the check fail.
    for (size_t i = 0; i < l.size(); i++)
        if (!(l[i] > 0 && l[i] < PI) || (i && !(l[i] > l[i - 1])))
            return false;
    return true;
}

TEST(Windows, HanningAndBlackmanValues)
{
    EXPECT_EQ(1.0f, ZEVA_hanning(7, 0));
    EXPECT_EQ(1.0f, ZEVA_hanning(100, 0));
    // The index counts from the centre of the window: the weight is 1 at 0, one half at a quarter
    // of the length and 0 at half the length.
    EXPECT_NEAR(0.0f, ZEVA_hanning(2 * 40, -40), 1e-7);
    EXPECT_NEAR(0.5f, ZEVA_hanning(8, 2), 1e-7);
    // a window of length 0: only its first sample passes
    EXPECT_EQ(1.0f, ZEVA_hanning(0, 0));
    EXPECT_EQ(0.0f, ZEVA_hanning(0, -1));
    // clamped index, symmetric shape, single point passes
    EXPECT_FLOAT_EQ(ZEVA_blackman(9, -3, 0.84), ZEVA_blackman(9, 0, 0.84));
    EXPECT_FLOAT_EQ(ZEVA_blackman(9, 2, 0.84), ZEVA_blackman(9, 6, 0.84));
    // Here the index runs from 0 to n - 1, so 9 points have their peak at index 4 and reach 0 at
    // both ends.
    EXPECT_NEAR(0.0f, ZEVA_blackman(9, 0, 0.84), 1e-7);
    EXPECT_NEAR(1.0f, ZEVA_blackman(9, 4, 0.84), 1e-6);
    EXPECT_EQ(1.0f, ZEVA_blackman(1, 0, 0.84));

    ZUTA_doublearray *x = ZUTA_doublearray_new(), *o = ZUTA_doublearray_new();
    for (int i = 0; i < 5; i++)
        ZUTA_doublearray_add(x, 1.0);
    // The window is centred on sample 0, so output k stands for input k - 4. Output 3 would be
    // input -1, which counts as 0, and output 4 is input 0 under the peak.
    ZEVA_blackman_window(x, o, 0, 9, 0.84); // half of it before the start
    ASSERT_EQ(9, ZUTA_doublearray_sz(o));
    EXPECT_EQ(0.0, ZUTA_doublearray_idx(o, 3));
    EXPECT_NEAR(1.0, ZUTA_doublearray_idx(o, 4), 1e-6);
    // A length of 0 must empty the output, which still holds the nine values of the call before.
    ZEVA_blackman_window(x, o, 2, 0, 0.84);
    EXPECT_EQ(0, ZUTA_doublearray_sz(o));
    // Five samples put the window's peak at index 2 and its zero at index 0. Where the weight is
    // under the floor of 0.1 the result is 0.
    ZEVA_blackman_window_rev(x, o, 0.84, 0.1);
    ASSERT_EQ(5, ZUTA_doublearray_sz(o));
    EXPECT_EQ(0.0, ZUTA_doublearray_idx(o, 0)); // window under the floor
    EXPECT_NEAR(1.0, ZUTA_doublearray_idx(o, 2), 1e-6);
    ZUTA_doublearray_delete(x);
    ZUTA_doublearray_delete(o);
}

TEST(Windows, VariableWindowHalvesAndClipping)
{
    std::vector<float> s(20);
    // Sample i holds i + 1, so an output value shows which sample it was taken from.
    for (int i = 0; i < 20; i++)
        s[(size_t)i] = (float)(i + 1);
    ZUTA_floatarray *o = ZUTA_floatarray_new();
    // prev = mid: the falling half only, starting at weight 1
    float m = ZEVA_getvarwin_at(nullptr, s.data(), 4, 4, 8, o);
    // The output covers prev up to, but not including, next: samples 4 to 7. The first is 5 at
    // full weight, and the second is 6 with the weight one quarter of the way down.
    ASSERT_EQ(4, ZUTA_floatarray_sz(o));
    EXPECT_EQ(5.0f, ZUTA_floatarray_idx(o, 0));
    EXPECT_FLOAT_EQ(6.0f * 0.5f * (1 + cosf((float)PI / 4)), ZUTA_floatarray_idx(o, 1));
    float sum = 0;
    for (int k = 0; k < 4; k++)
        sum += ZUTA_floatarray_idx(o, k);
    // The return value is the mean of the windowed samples, not of the raw ones.
    EXPECT_FLOAT_EQ(sum / 4, m);
    // two halves from 16-bit samples: rising from 0, peak at mid
    int16_t s16[12] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    ZEVA_getvarwin_at(s16, nullptr, 0, 4, 8, o);
    ASSERT_EQ(8, ZUTA_floatarray_sz(o));
    EXPECT_NEAR(0.0f, ZUTA_floatarray_idx(o, 0), 1e-6);
    EXPECT_EQ(8.0f, ZUTA_floatarray_idx(o, 4));
    // the two halves of neighbouring windows add up to 1
    ZUTA_floatarray *o2 = ZUTA_floatarray_new();
    // This window rises over samples 4 to 7, where the previous one falls. The weights add up to
    // 1, so overlapped windows rebuild the constant 8.
    ZEVA_getvarwin_at(s16, nullptr, 4, 8, 12, o2);
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(8.0f, ZUTA_floatarray_idx(o, 4 + k) + ZUTA_floatarray_idx(o2, k), 1e-5);
    // empty window
    EXPECT_EQ(0.0f, ZEVA_getvarwin_at(nullptr, s.data(), 3, 3, 3, o));
    EXPECT_EQ(0, ZUTA_floatarray_sz(o));
    // clipped at the data end; nothing read past it
    EXPECT_GT(ZEVA_getvarwin_at_n(nullptr, s.data(), 20, 12, 16, 28, o), 0.0f);
    EXPECT_EQ(8, ZUTA_floatarray_sz(o));
    // frame windows: frame i spans the ends of frames i-1 .. i+1
    ZUTA_intarray *fr = ZUTA_intarray_new();
    ZUTA_floatarray *w = ZUTA_floatarray_new();
    for (int e : {5, 10, 30})
        ZUTA_intarray_add(fr, e);
    for (float v : s)
        ZUTA_floatarray_add(w, v);
    // The ends are 5, 10 and 30. Frame 0 has no frame before it and starts at sample 0, so its
    // window runs to 10.
    ZEVA_track_getvarwin(fr, w, 0, o);
    EXPECT_EQ(10, ZUTA_floatarray_sz(o));
    ZEVA_track_getvarwin(fr, w, 1, o);
    EXPECT_EQ(15, ZUTA_floatarray_sz(o)); // 5 + 20, clipped at 20 samples
    // The extra 99 makes the size 16, so a call that cleared or rewrote the output would show.
    // Frame 2 has no following end to close its window, and -1 is no frame, so both return 0.
    ZUTA_floatarray_add(o, 99);
    EXPECT_EQ(0.0f, ZEVA_track_getvarwin(fr, w, 2, o));
    EXPECT_EQ(16, ZUTA_floatarray_sz(o)); // left alone
    EXPECT_EQ(0.0f, ZEVA_track_getvarwin(fr, w, -1, o));
    ZUTA_intarray_delete(fr);
    ZUTA_floatarray_delete(w);
    ZUTA_floatarray_delete(o);
    ZUTA_floatarray_delete(o2);
}

TEST(Lsp, FlatPredictorGivesEvenlySpacedAngles)
{
    // With zero coefficients the two polynomials behind the angles have roots spaced evenly on the
    // unit circle, pi / (p + 1) apart. Order 2 gives pi / 3 and 2 pi / 3. Odd orders are included
    // because they split the roots unevenly between the two polynomials.
    for (int p : {1, 2, 7, 8, 10, 11, 12, 16}) {
        std::vector<float> lpc((size_t)p, 0.0f), lsp((size_t)p), back((size_t)p);
        ASSERT_EQ(p, ZEVA_lpc_to_lsp(lpc.data(), p, lsp.data())) << p;
        for (int k = 0; k < p; k++)
            EXPECT_NEAR(PI * (k + 1) / (p + 1), lsp[(size_t)k], 2e-3) << p << " " << k;
        ZEVA_lsp_to_lpc(lsp.data(), p, back.data());
        for (int k = 0; k < p; k++)
            EXPECT_NEAR(0.0, back[(size_t)k], 5e-3) << p;
    }
}

TEST(Lsp, ConversionRoundTripsAtEveryOrder)
{
    std::mt19937 g(7);
    // float coefficients limit how well close roots can be told apart, so
    // the angles here keep 0.05 apart (and orders stay at the tracks' 16 or less)
    for (int p = 1; p <= 16; p++)
        for (int trial = 0; trial < 20; trial++) {
            std::vector<float> lsp = random_lsps(g, p, 0.05f), lpc((size_t)p), back((size_t)p);
            ZEVA_lsp_to_lpc(lsp.data(), p, lpc.data());
            // The return value is the number of angles found. A fine step of 0.002 is used here
            // because the angles themselves are compared.
            ASSERT_EQ(p, ZEVA_lpc_to_lsp_grid(lpc.data(), p, back.data(), 30, 0.002f)) << p;
            for (int k = 0; k < p; k++)
                EXPECT_NEAR(lsp[(size_t)k], back[(size_t)k], 5e-4) << "order " << p << " k " << k;
            // the coarse search of the tracks stays within its grid
            ASSERT_EQ(p, ZEVA_lpc_to_lsp(lpc.data(), p, back.data()));
            EXPECT_TRUE(ascending_inside(back)) << p;
        }
}

TEST(Lsp, WindowAnalysisAtOrder12)
{
    std::vector<float> x = vowel(400, 16000, 140, 1), lsp(12, -1), lpc(12);
    std::vector<float> win(400);
    // The window is centred on sample 200, where its weight is 1, and falls to 0 at sample 0.
    for (int i = 0; i < 400; i++)
        win[(size_t)i] = x[(size_t)i] * ZEVA_hanning(400, i - 200);
    EXPECT_EQ(12, ZEVA_lsp_win(win.data(), 400, 12, lsp.data(), lpc.data()));
    EXPECT_TRUE(ascending_inside(lsp));
    // the angles are the predictor's: back to coefficients within the grid
    std::vector<float> back(12);
    ZEVA_lsp_to_lpc(lsp.data(), 12, back.data());
    // The tolerance is wide because small errors in the angles add up when they are multiplied
    // back into coefficients.
    for (int k = 0; k < 12; k++)
        EXPECT_NEAR(lpc[(size_t)k], back[(size_t)k], 0.05) << k;
    // the first resonance sits near 700 Hz
    EXPECT_NEAR(700.0, lsp[0] / PI * 8000, 250.0);
    // silence: a flat filter and evenly spaced angles
    std::vector<float> zero(400, 0.0f);
    // Silence has no energy to predict from, so the coefficients must come out as exact zeros. The
    // angles are then those of the flat predictor, pi / 13 apart.
    EXPECT_EQ(12, ZEVA_lsp_win(zero.data(), 400, 12, lsp.data(), lpc.data()));
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(0.0f, lpc[(size_t)k]);
        EXPECT_NEAR(PI * (k + 1) / 13, lsp[(size_t)k], 2e-3);
    }
}

TEST(Lsp, NoStaleAnglesWhateverTheInput)
{
    // three angles closer than the grid: a coarse search loses roots
    std::vector<float> lsp = {0.3f, 0.8f, 1.5f, 1.5030f, 1.5060f, 2.0f, 2.3f, 2.6f}, lpc(8), got(8);
    // The angles 1.5, 1.503 and 1.506 lie 0.003 apart. Two roots within one search step cancel
    // each other's sign change and go unnoticed, so the first search returns fewer than 8 and a
    // step of 0.001 finds the full set.
    ZEVA_lsp_to_lpc(lsp.data(), 8, lpc.data());
    EXPECT_LT(ZEVA_lpc_to_lsp(lpc.data(), 8, got.data()), 8);
    EXPECT_EQ(8, ZEVA_lpc_to_lsp_grid(lpc.data(), 8, got.data(), 20, 0.001f));
    // the window analysis hands out a full ascending set for any stretch
    std::vector<float> imp(600, 0.0f), huge(600, 3e38f), nan(600, NAN), one(1, 5.0f);
    // The inputs are a single impulse, values whose squares overflow a float, NaN, and a stretch
    // much shorter than the order. The loop below also gives each of them a length of 0.
    imp[0] = 1.0f;
    std::vector<float> *inputs[] = {&imp, &huge, &nan, &one};
    for (auto *x : inputs)
        for (int n : {0, (int)x->size()}) {
            // 77 lies above pi, so an angle that was not written fails the check below.
            std::vector<float> out(12, 77.0f), a(12, 77.0f);
            ZEVA_lsp_win(x->data(), n, 12, out.data(), a.data());
            EXPECT_TRUE(ascending_inside(out)) << (*x)[0] << " " << n;
            // NaN, infinity and very large coefficients would upset a filter that uses them, so
            // they must not come out whatever went in.
            for (float v : a)
                EXPECT_TRUE(std::isfinite(v) && fabsf(v) < 1e4f);
        }
}

TEST(Lsp, MarginRule)
{
    // The first angle may not go below m nor the last above pi - m, and neighbours keep at least m
    // apart.
    const float m = 0.002f, top = (float)PI - 0.002f;
    struct { std::vector<float> in, want; } cases[] = {
        {{0.1f, 0.5f, 1.0f}, {0.1f, 0.5f, 1.0f}},              // already fine
        {{0.0f, 0.5f, 1.0f}, {m, 0.5f, 1.0f}},                  // off 0
        {{0.1f, 0.5f, 3.2f}, {0.1f, 0.5f, top}},                // off pi
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.502f, 0.504f}},           // pushed apart upwards
        {{0.5f, 0.4f, 1.0f}, {0.5f, 0.502f, 1.0f}},             // order restored
        {{3.2f, 3.2f, 3.2f}, {top - 2 * m, top - m, top}},      // pushed down from pi
        {{0.1f, NAN, 1.0f}, {0.1f, 0.102f, 1.0f}},              // no NaN handed on
    };
    for (auto &c : cases) {
        std::vector<float> v = c.in;
        // Works in place and lifts values without swapping them: in {0.5, 0.4, 1.0} the 0.4
        // becomes 0.502. A NaN is likewise replaced by its lower neighbour plus m, 0.1 + 0.002.
        ZEVA_lsp_enforce_margin(v.data(), (int)v.size(), m);
        for (size_t k = 0; k < v.size(); k++)
            EXPECT_NEAR(c.want[k], v[k], 1e-6) << c.in[0] << " " << k;
    }
}

#ifdef QUIL_HAVE_SPEEX_STATIC
TEST(Lsp, AgreesWithTheCodecAtOrders8And10)
{
    std::mt19937 g(11);
    // Scratch memory that the codec's functions take from their caller.
    char stack[65536];
    for (int p : {8, 10})
        for (int trial = 0; trial < 200; trial++) {
            std::vector<float> lsp = random_lsps(g, p), ours((size_t)p), theirs((size_t)p);
            // coefficients: ours equal the codec's (which sums in single precision)
            ZEVA_lsp_to_lpc(lsp.data(), p, ours.data());
            // The codec takes the output before the order, the reverse of the call above.
            lsp_to_lpc(lsp.data(), theirs.data(), p, stack);
            // The allowed difference grows with the coefficient, as rounding in single precision
            // does.
            for (int k = 0; k < p; k++)
                ASSERT_NEAR(theirs[(size_t)k], ours[(size_t)k], 1e-3 * (1 + fabsf(theirs[(size_t)k]))) << p;
            // angles: the same roots, within the codec's grid resolution
            std::vector<float> lpc = ours, a((size_t)p), b((size_t)p);
            int ra = ZEVA_lpc_to_lsp(lpc.data(), p, a.data());
            int rb = lpc_to_lsp(lpc.data(), p, b.data(), 4, 0.02f, stack);
            // Both searches may miss a root, so the counts are compared with each other rather
            // than with p, and the loop below stops at the number found.
            ASSERT_EQ(rb, ra) << p << " trial " << trial;
            for (int k = 0; k < ra; k++)
                EXPECT_NEAR(cosf(b[(size_t)k]), cosf(a[(size_t)k]), 2e-3) << p << " " << k;
        }
}
#endif

TEST(Filters, Order12SplitCallsEqualOneCallEqualTheFormula)
{
    const int p = 12, n = 300;
    std::mt19937 g(3);
    // Angles that lie close together put poles near the unit circle. The wide margin of 0.15 keeps
    // the all-pole filter from ringing so strongly that rounding would hide the result.
    std::vector<float> lsp = random_lsps(g, p, 0.15f), a(p), x = vowel(n, 16000, 120, 2);
    ZEVA_lsp_to_lpc(lsp.data(), p, a.data());
    // Kind 0 runs the all-pole filter and kind 1 the FIR, with the same coefficients.
    for (int kind = 0; kind < 2; kind++) {
        auto run = [&](float *in, float *out, int len, float *mem) {
            kind ? ZEVA_fir_mem(in, a.data(), out, len, p, mem) : ZEVA_iir_mem(in, a.data(), out, len, p, mem);
        };
        std::vector<float> one((size_t)n), two = x, mem1(p, 0.0f), mem2(p, 0.0f);
        run(x.data(), one.data(), n, mem1.data());
        // The filter state in mem2 has to carry across the cut at sample 137 and input and output
        // share a buffer, so a sample overwritten too early or a lost state would show.
        run(two.data(), two.data(), 137, mem2.data()); // in place, in two pieces
        run(two.data() + 137, two.data() + 137, n - 137, mem2.data());
        // the direct formula in double
        std::vector<double> y((size_t)n);
        for (int j = 0; j < n; j++) {
            double acc = x[(size_t)j];
            // Samples before the start count as 0, like the cleared memories. The leading
            // coefficient 1 is not stored, so a[k - 1] belongs to delay k. The FIR adds past
            // inputs, and the all-pole filter subtracts past outputs.
            for (int k = 1; k <= p && j - k >= 0; k++)
                acc += kind ? a[(size_t)k - 1] * x[(size_t)(j - k)] : -a[(size_t)k - 1] * y[(size_t)(j - k)];
            y[(size_t)j] = acc;
        }
        double peak = 0;
        for (double v : y)
            peak = std::max(peak, fabs(v));
        for (int j = 0; j < n; j++) {
            // Splitting the run must not change a single bit, so equality is exact. Against the
            // double formula only closeness relative to the peak can be asked.
            ASSERT_EQ(one[(size_t)j], two[(size_t)j]) << kind << " " << j;
            ASSERT_NEAR(y[(size_t)j], one[(size_t)j], 1e-4 * peak) << kind << " " << j;
        }
        // The final states must match too, or a further call would continue differently.
        for (int k = 0; k < p; k++)
            EXPECT_EQ(mem1[(size_t)k], mem2[(size_t)k]);
    }
    // the FIR undoes the all-pole filter
    std::vector<float> y((size_t)n), z((size_t)n), m1(p, 0.0f), m2(p, 0.0f);
    // The two filters are inverses when both start from cleared memories. Rounding errors in y
    // return scaled to its size, so the tolerance grows with y.
    ZEVA_iir_mem(x.data(), a.data(), y.data(), n, p, m1.data());
    ZEVA_fir_mem(y.data(), a.data(), z.data(), n, p, m2.data());
    for (int j = 0; j < n; j++)
        ASSERT_NEAR(x[(size_t)j], z[(size_t)j], 1e-2 + 1e-5 * fabsf(y[(size_t)j]));
}

TEST(Filters, NarrowbandHighpass)
{
    // Measures the peak output for a sine of amplitude 1, which is the gain at that frequency.
    auto gain = [](double f) {
        std::vector<float> x(8000), mem(2, 0.0f);
        for (int i = 0; i < 8000; i++)
            x[(size_t)i] = (float)sin(2 * PI * f * i / 8000);
        ZEVA_highpass_nb(x.data(), x.data(), 8000, mem.data());
        double peak = 0;
        // The first half second is skipped so that the filter's start-up has died away before the
        // peak is taken.
        for (int i = 4000; i < 8000; i++)
            peak = std::max(peak, (double)fabsf(x[(size_t)i]));
        return peak;
    };
    EXPECT_NEAR(1.0, gain(1000), 0.01);
    EXPECT_NEAR(1.0 / sqrt(2.0), gain(80), 0.02); // the corner
    EXPECT_LT(gain(10), 0.02);
    // A constant has to vanish as well: after half a second, less than 0.01 of the 1000 may be
    // left.
    std::vector<float> dc(4000, 1000.0f), mem(2, 0.0f);
    ZEVA_highpass_nb(dc.data(), dc.data(), 4000, mem.data());
    EXPECT_LT(fabsf(dc[3999]), 1e-2);
}

TEST(Estimators, LfilterRecursionAndHistories)
{
    ZUTA_doublearray *x = ZUTA_doublearray_new(), *b = ZUTA_doublearray_new(), *a = ZUTA_doublearray_new(),
                     *y = ZUTA_doublearray_new(), *xh = ZUTA_doublearray_new(), *yh = ZUTA_doublearray_new();
    // The input is a unit impulse, so the output is the filter's own response.
    for (int i = 0; i < 6; i++)
        ZUTA_doublearray_add(x, i == 0 ? 1.0 : 0.0);
    ZUTA_doublearray_add(b, 1.0);
    ZUTA_doublearray_add(a, 1.0);
    ZUTA_doublearray_add(a, -0.9);
    // The recursion is y[n] = x[n] + 0.9 y[n-1], as the feedback coefficient enters with its sign
    // reversed. The impulse gives 1, 0.9, 0.81 and so on.
    EXPECT_EQ(1, ZEVA_lfilter(x, b, a, nullptr, nullptr, y));
    ASSERT_EQ(6, ZUTA_doublearray_sz(y));
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(pow(0.9, i), ZUTA_doublearray_idx(y, i), 1e-12);
    // an output history of 10 adds 9 * 0.9^n
    ZUTA_doublearray_add(yh, 10.0);
    ZEVA_lfilter(x, b, a, nullptr, yh, y);
    EXPECT_NEAR(1 + 9.0, ZUTA_doublearray_idx(y, 0), 1e-12);
    EXPECT_NEAR(0.9 * 10, ZUTA_doublearray_idx(y, 1), 1e-12);
    // input history: FIR (1, 1) sees the last history sample, and none past it
    ZUTA_doublearray_add(b, 1.0);
    ZUTA_doublearray_clear(a);
    // The history is stored oldest first, so the 2 comes just before the input: y[0] = 1 + 2 = 3.
    // y[1] reaches back only to the impulse and gives 1.
    ZUTA_doublearray_add(xh, 5.0);
    ZUTA_doublearray_add(xh, 2.0);
    ZEVA_lfilter(x, b, a, xh, nullptr, y); // empty a counts as (1)
    EXPECT_EQ(3.0, ZUTA_doublearray_idx(y, 0));
    EXPECT_EQ(1.0, ZUTA_doublearray_idx(y, 1));
    ZUTA_doublearray_add(b, 1.0);
    ZEVA_lfilter(x, b, a, nullptr, nullptr, y); // missing history is 0
    EXPECT_EQ(1.0, ZUTA_doublearray_idx(y, 0));
    // A leading coefficient of 0 can't be divided by, so the call returns 0 and leaves the output
    // empty instead of keeping the earlier result.
    ZUTA_doublearray_add(a, 0.0);
    EXPECT_EQ(0, ZEVA_lfilter(x, b, a, nullptr, nullptr, y));
    EXPECT_EQ(0, ZUTA_doublearray_sz(y));
    for (auto *p : {x, b, a, y, xh, yh})
        ZUTA_doublearray_delete(p);
}

TEST(Estimators, PolynomialsAndResponses)
{
    ZUTA_doublearray *c = ZUTA_doublearray_new();
    for (double v : {1.0, -2.0, 3.0}) // 1 - 2z + 3z^2
        ZUTA_doublearray_add(c, v);
    // Coefficients are stored from the constant term upwards, so 2 gives 1 - 4 + 12 = 9.
    EXPECT_DOUBLE_EQ(1 - 4 + 12, ZEVA_realpolyval(c, 2.0));
    ZUTA_complexdouble v = polyval(c, {0.0, 1.0}); // 1 - 2i - 3
    EXPECT_DOUBLE_EQ(-2.0, v.real);
    EXPECT_DOUBLE_EQ(-2.0, v.imag);
    ZUTA_complexdoublearray *f = ZUTA_complexdoublearray_new(), *g = ZUTA_complexdoublearray_new();
    ZEVA_freqz_partial(c, 4, f);
    ASSERT_EQ(4, ZUTA_complexdoublearray_sz(f));
    for (int k = 0; k < 4; k++) {
        // The points go clockwise along the upper frequencies' half circle in steps of pi / 4,
        // from 0 up to but not including pi, hence the minus sign.
        double w = -k * PI / 4;
        ZUTA_complexdouble got = ZUTA_complexdoublearray_idx(f, k);
        EXPECT_NEAR(1 - 2 * cos(w) + 3 * cos(2 * w), got.real, 1e-12);
        EXPECT_NEAR(-2 * sin(w) + 3 * sin(2 * w), got.imag, 1e-12);
    }
    ZEVA_freqz_partial(c, 4, g);
    // Equal responses give 1. With one side empty there is nothing to compare, and the result is
    // 0.
    EXPECT_NEAR(1.0, ZEVA_mean_freqz(f, g), 1e-12);
    ZUTA_complexdoublearray_clear(g);
    EXPECT_EQ(0.0, ZEVA_mean_freqz(f, g));
    ZUTA_doublearray *x = ZUTA_doublearray_new();
    EXPECT_EQ(0.0, ZEVA_norm_signal(x));
    ZUTA_doublearray_add(x, 0.0);
    ZUTA_doublearray_add(x, 0.0);
    // Silence has a norm of 0. The samples must stay 0 and not become NaN through a division.
    EXPECT_EQ(0.0, ZEVA_norm_signal(x));
    EXPECT_EQ(0.0, ZUTA_doublearray_idx(x, 0));
    ZUTA_doublearray_replace(x, 0, 3.0);
    ZUTA_doublearray_replace(x, 1, 4.0);
    // The scale is the Euclidean length over the number of samples, not the root mean square: 5 /
    // 2 = 2.5. The samples are divided by it in place, so 3 becomes 1.2.
    EXPECT_DOUBLE_EQ(2.5, ZEVA_norm_signal(x));
    EXPECT_DOUBLE_EQ(1.2, ZUTA_doublearray_idx(x, 0));
    EXPECT_DOUBLE_EQ(1.6, ZUTA_doublearray_idx(x, 1));
    ZUTA_doublearray_delete(x);
    ZUTA_doublearray_delete(c);
    ZUTA_complexdoublearray_delete(f);
    ZUTA_complexdoublearray_delete(g);
}

TEST(Estimators, PredictorsOfAnAutoregressiveSignal)
{
    // x[n] = 1.3 x[n-1] - 0.6 x[n-2] + e[n]
    std::mt19937 gen(5);
    std::normal_distribution<double> nd(0, 1);
    ZUTA_doublearray *x = ZUTA_doublearray_new(), *imp = ZUTA_doublearray_new();
    double y1 = 0, y2 = 0, i1 = 0, i2 = 0;
    for (int n = 0; n < 20000; n++) {
        double v = nd(gen) + 1.3 * y1 - 0.6 * y2;
        ZUTA_doublearray_add(x, v);
        // The older value must be moved before the newer one is overwritten. imp follows the same
        // recursion, but is driven by a single impulse at n = 0.
        y2 = y1, y1 = v;
        double w = (n == 0) + 1.3 * i1 - 0.6 * i2;
        ZUTA_doublearray_add(imp, w);
        i2 = i1, i1 = w;
    }
    struct { const char *name; int which; double tol; } methods[] = {
        {"auto", 0, 0.03}, {"covar", 1, 0.03}, {"dap", 2, 0.1}};
    // The size 3 counts the leading 1, so it means two predictor terms. The polynomial moves the
    // prediction to the other side, which turns 1.3 and -0.6 into -1.3 and 0.6.
    for (auto &m : methods) {
        ZUTA_doublearray *a = ZUTA_doublearray_new();
        if (m.which == 0)
            ZEVA_lpc_auto(x, 3, a);
        else if (m.which == 1)
            ZEVA_lpc_covar(x, nullptr, 3, a);
        else
            ZEVA_lpc_dap(x, 3, a, 0.5, 1e-6);
        ASSERT_EQ(3, ZUTA_doublearray_sz(a)) << m.name;
        EXPECT_EQ(1.0, ZUTA_doublearray_idx(a, 0)) << m.name;
        EXPECT_NEAR(-1.3, ZUTA_doublearray_idx(a, 1), m.tol) << m.name;
        EXPECT_NEAR(0.6, ZUTA_doublearray_idx(a, 2), m.tol) << m.name;
        ZUTA_doublearray_delete(a);
    }
    // the covariance method is exact on a response free of excitation
    ZUTA_doublearray *a = ZUTA_doublearray_new();
    // After its first sample imp follows the recursion with no noise, so the equations have an
    // exact solution and the tolerance can be tiny.
    ZEVA_lpc_covar(imp, nullptr, 3, a);
    EXPECT_NEAR(-1.3, ZUTA_doublearray_idx(a, 1), 1e-9);
    EXPECT_NEAR(0.6, ZUTA_doublearray_idx(a, 2), 1e-9);
    // auto agrees with the float Levinson recursion
    ZUTA_doublearray *r = ZUTA_doublearray_new();
    // Order 2 needs lags 0 to 2. The float recursion leaves out the leading 1, so lpc[0] pairs
    // with index 1 of the double result.
    ZEVA_autocorrelation(x, 3, r);
    float ac[3] = {(float)ZUTA_doublearray_idx(r, 0), (float)ZUTA_doublearray_idx(r, 1),
                   (float)ZUTA_doublearray_idx(r, 2)}, lpc[2];
    ZEVA_levinson(lpc, ac, 2);
    ZUTA_doublearray_clear(a);
    ZEVA_lpc_auto(x, 3, a);
    EXPECT_NEAR(ZUTA_doublearray_idx(a, 1), lpc[0], 1e-4);
    EXPECT_NEAR(ZUTA_doublearray_idx(a, 2), lpc[1], 1e-4);
    // edge cases: p = 1, silence, order not below the length
    ZUTA_doublearray *z = ZUTA_doublearray_new();
    ZUTA_doublearray_add(z, 0.0);
    ZUTA_doublearray_add(z, 0.0);
    // Here which selects 0 for auto, 1 for covar and 2 for dap. A size of 1 leaves just the
    // leading 1, and z has two zero samples, fewer than the size of 3 asked for.
    struct { ZUTA_doublearray *in; int p, which; std::vector<double> want; } edge[] = {
        {x, 1, 0, {1.0}}, {z, 3, 0, {1, 0, 0}}, {z, 3, 2, {1, 0, 0}}, {z, 3, 1, {1, 0, 0}}, {x, 1, 1, {1.0}}};
    for (auto &e : edge) {
        ZUTA_doublearray_clear(a);
        e.which == 0 ? ZEVA_lpc_auto(e.in, e.p, a)
                     : e.which == 1 ? ZEVA_lpc_covar(e.in, nullptr, e.p, a) : ZEVA_lpc_dap(e.in, e.p, a, 0.5, 1e-6);
        ASSERT_EQ((int)e.want.size(), ZUTA_doublearray_sz(a));
        for (size_t k = 0; k < e.want.size(); k++)
            EXPECT_EQ(e.want[k], ZUTA_doublearray_idx(a, (int)k));
    }
    // weights at both indices: uniform weights change nothing
    ZUTA_doublearray *w = ZUTA_doublearray_new(), *aw = ZUTA_doublearray_new();
    // One weight per sample of x. A common factor scales both sides of the equations alike and
    // drops out of the solution.
    for (int n = 0; n < 20000; n++)
        ZUTA_doublearray_add(w, 2.0);
    ZEVA_lpc_covar(x, w, 3, aw);
    ZEVA_lpc_covar(x, nullptr, 3, a);
    EXPECT_NEAR(ZUTA_doublearray_idx(a, 1), ZUTA_doublearray_idx(aw, 1), 1e-9);
    for (auto *p : {x, imp, a, r, z, w, aw})
        ZUTA_doublearray_delete(p);
}

TEST(Estimators, LevinsonOnSilenceAndUnstableInput)
{
    // The 9s show whether the call really writes its output.
    float lpc[4] = {9, 9, 9, 9};
    float zero[5] = {0, 0, 0, 0, 0};
    ZEVA_levinson(lpc, zero, 4);
    for (float v : lpc)
        EXPECT_EQ(0.0f, v);
    // An energy of NaN can't be normalised, so it is treated like silence and gives zeros.
    float nan[5] = {NAN, 1, 1, 1, 1};
    ZEVA_levinson(lpc, nan, 4);
    for (float v : lpc)
        EXPECT_EQ(0.0f, v);
    // not an autocorrelation: the recursion stops before a reflection of 1
    float bad[3] = {1, 1, 0.2f};
    ZEVA_levinson(lpc, bad, 2);
    EXPECT_EQ(0.0f, lpc[0]);
    EXPECT_EQ(0.0f, lpc[1]);
}

} // namespace
