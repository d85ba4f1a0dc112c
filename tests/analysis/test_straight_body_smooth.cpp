// Frequency and time smoothing, optimum smoothing, reshaping and blending.
#include "analysis/straight_body_smooth.h"

#include <random>

#include "analysis_fixture.h"
#include "sp/interp.h"
#include "sp/voperate.h"

using namespace quil;

// Checks the smoothing, reshaping and blending of spectra against results that can be worked out
// by hand: a kept level, a known peak shape, finite output, untouched rows and refusals. The
// helper builds flat input, for which smoothing should give back the same level, and its caller
// frees the vector. The frequency smoothers return a new vector, or null when they refuse, while
// time smoothing, reshaping and blending change their first argument in place. Blending also keeps
// its weight tables in globals between calls, so its test clears them before and after use.
static DVECTOR constant(long n, double v)
{
    DVECTOR x = xdvalloc(n);
    for (long k = 0; k < n; k++)
        x->data[k] = v;
    return x;
}

TEST(HalfRect, ValuesWithoutOverflow)
{
    // The expected curve is (4x + 1.4 log(2 cosh(4x / 1.4))) / 8. For large positive x it tends to
    // (4x + 4x) / 8 = x, and for large negative x to 0. At x = 300 the cosh argument is about 857,
    // beyond the range of a double, so a direct evaluation would give infinity.
    DVECTOR x = make({0, -300, 300, -1e6, 1e6, -1, 1});
    sb_halfrectspec(x);
    EXPECT_NEAR(x->data[0], 1.4 * std::log(2.0) / 8, 1e-15);
    EXPECT_NEAR(x->data[1], 0, 1e-12);
    EXPECT_NEAR(x->data[2], 300, 1e-12);
    EXPECT_NEAR(x->data[3], 0, 1e-9);
    EXPECT_NEAR(x->data[4], 1e6, 1e-9);
    // Away from overflow it agrees with the direct formula.
    EXPECT_NEAR(x->data[5], (-4 + 1.4 * std::log(2 * std::cosh(-4 / 1.4))) / 8, 1e-15);
    EXPECT_NEAR(x->data[6], (4 + 1.4 * std::log(2 * std::cosh(4 / 1.4))) / 8, 1e-15);
    xdvfree(x);
}

TEST(SmoothFreq, ConstantStaysAndWideWindowsCrop)
{
    const long n = 64;
    DVECTOR S = constant(n, 2.0);
    // The triangle spans about n / b bins to each side of its centre. With n = 64, a width of 2
    // gives 32 bins and still fits, while a width of 1 gives 64 and is cropped, which lowers the
    // level. The last two widths push n / b to about 6e201 and to almost 0.
    for (double b : {16.0, 4.0, 2.0, 1.0, 0.5, 1e-200, 1e300}) {
        DVECTOR y = sb_xsmoothfreq(S, b, n);
        ASSERT_EQ(y->length, n) << b;
        double lo = dvmin(y, nullptr), hi = dvmax(y, nullptr);
        EXPECT_TRUE(all_finite(y));
        EXPECT_LE(hi, 2.0 + 1e-12) << b;
        if (b >= 2.0) {
            // The whole window fits: the smoothing keeps the level.
            EXPECT_NEAR(lo, 2.0, 1e-12) << b;
        }
        xdvfree(y);
    }
    // NaN fails every ordered comparison, so it has to be refused explicitly or by a check written
    // as "not above zero".
    for (double b : {0.0, -1.0, static_cast<double>(NAN)})
        EXPECT_NE(stderr_of([&] { EXPECT_EQ(sb_xsmoothfreq(S, b, n), nullptr); }), "");
    xdvfree(S);
}

TEST(SmoothFreq, TriangleSmoothsAPeak)
{
    const long n = 32;
    DVECTOR S = xdvalloc(n);
    // The unscaled triangle of half-width 2.5 has the taps 0.2, 0.6, 1, 0.6, 0.2, which add up to
    // 2.6. A peak of 2.6 cancels that normalisation, so the output shows the taps themselves
    // around bin 5. The zeros expected elsewhere rely on xdvalloc clearing its memory.
    S->data[5] = 2.6;
    DVECTOR y = sb_xsmoothfreq(S, n / 2.5, n);
    const dv want = {0.2, 0.6, 1, 0.6, 0.2};
    for (long k = 0; k < n; k++)
        EXPECT_NEAR(y->data[k], k >= 3 && k <= 7 ? want[k - 3] : 0.0, 1e-12) << k;
    xdvfree(S);
    xdvfree(y);
}

TEST(SmoothFreq, CompensatedFormsNearAConstant)
{
    const long n = 256;
    DVECTOR S = constant(n, 3.0);
    const double c[3] = {1.0, 0.0, 0.0};
    DVECTOR outs[] = {sb_xsmoothfreq_s(S, 20, n), sb_xsmoothfreq_s2(S, 20, n), sb_xsmoothfreq_c03(S, 20, n, c)};
    for (DVECTOR y : outs) {
        ASSERT_EQ(y->length, n);
        for (long k = 0; k < n; k++)
            EXPECT_NEAR(y->data[k], 3.0, 0.01) << k;
        xdvfree(y);
    }
    // A length of 100 neither matches the 256 bins of S nor is a power of two, and the call must
    // return null.
    EXPECT_EQ(sb_xsmoothfreq_c03(S, 20, 100, c), nullptr);
    // Widths that would make the lag windows NaN are refused.
    for (double b : {0.0, -4.0, double(NAN), double(INFINITY)}) {
        DVECTOR y = nullptr;
        std::string msg = stderr_of([&] { y = sb_xsmoothfreq_c03(S, b, n, c); });
        EXPECT_EQ(y, nullptr) << b;
        // rfind with start position 0 can match only at the beginning, so this tests that the
        // message starts with the function name and "width".
        EXPECT_EQ(msg.rfind("sb_xsmoothfreq_c03: width", 0), 0u) << b;
        xdvfree(y);
    }
    // A harmonic comb comes out positive and smoother than it went in.
    DVECTOR comb = xdvalloc(n);
    // The comb has a period of 8 bins and runs from 0 to 2. The output must therefore lift the
    // zeros above 0 and at least halve the peak-to-peak range of 2.
    for (long k = 0; k < n; k++)
        comb->data[k] = 1.0 + std::cos(2 * M_PI * k / 8.0);
    DVECTOR z[] = {sb_xsmoothfreq_s2(comb, 32, n), sb_xsmoothfreq_c03(comb, 8, n, c)};
    for (DVECTOR y : z) {
        EXPECT_TRUE(all_finite(y));
        EXPECT_GT(dvmin(y, nullptr), 0.0);
        EXPECT_LT(dvmax(y, nullptr) - dvmin(y, nullptr), 1.0);
        xdvfree(y);
    }
    // Silence: zero divisors follow the library's rule, no NaN.
    DVECTOR zero = xdvalloc(n);
    DVECTOR q[] = {sb_xsmoothfreq_s(zero, 20, n), sb_xsmoothfreq_s2(zero, 20, n), sb_xsmoothfreq_c03(zero, 20, n, c)};
    for (DVECTOR y : q) {
        EXPECT_TRUE(all_finite(y));
        xdvfree(y);
    }
    xdvfree(S);
    xdvfree(comb);
    xdvfree(zero);
}

TEST(SmoothTime, MeansAlongThePhaseAndBounds)
{
    const long R = 10, H = 4;
    DMATRIX S = xdmalloc(R, H);
    // Even rows hold 3 and odd rows hold 1, so averaging over neighbouring rows pulls each towards
    // 2. The tolerance of 0.5 rejects a row that kept its value, and rows 0 and 5 are left out
    // because they sit at the ends of the track.
    for (long i = 0; i < R; i++)
        for (long c = 0; c < H; c++)
            S->data[i][c] = i % 2 ? 1.0 : 3.0;
    DVECTOR f = constant(6, 100); // shorter than the spectrogram
    sb_xsmoothtime_c03(S, f, 50, 5);
    for (long i = 1; i < 5; i++)
        EXPECT_NEAR(S->data[i][0], 2.0, 0.5) << i;
    for (long i = 6; i < R; i++)
        EXPECT_EQ(S->data[i][0], i % 2 ? 1.0 : 3.0) << i; // past the track
    xdmfree(S);
    xdvfree(f);

    // Unvoiced everywhere: every weight is 0, every row stays.
    DMATRIX U = xdmalloc(3, 2);
    // The two values lie in different rows and columns, so any mixing between rows would change at
    // least one of them.
    U->data[0][0] = 5;
    U->data[1][1] = 7;
    DVECTOR z = constant(8, 0); // longer than the spectrogram
    sb_xsmoothtime_c03(U, z, 50, 5);
    EXPECT_EQ(U->data[0][0], 5.0);
    EXPECT_EQ(U->data[1][1], 7.0);
    // A zero in either of the last two arguments is refused with a message, and the matrix must
    // stay as it was.
    EXPECT_NE(stderr_of([&] { sb_xsmoothtime_c03(U, z, 50, 0); }), "");
    EXPECT_NE(stderr_of([&] { sb_xsmoothtime_c03(U, z, 0, 5); }), "");
    EXPECT_EQ(U->data[0][0], 5.0);
    xdmfree(U);
    xdvfree(z);
}

TEST(OptimumSmoothing, FourFiniteValues)
{
    for (auto c : {std::pair<double, double>{1.4, 0.6}, {1, 1}, {0.3, 2}, {2, 0.5}}) {
        DVECTOR o = optimumsmoothing(c.first, c.second);
        EXPECT_EQ(o->length, 4);
        EXPECT_TRUE(all_finite(o));
        xdvfree(o);
    }
}

TEST(SpecReshape, FloorFramesAndRefusal)
{
    // 129 columns are 256 / 2 + 1, the half spectrum of a 256-point FFT. The matrix of 100 columns
    // further down has no such power of two behind it and is refused.
    const long R = 5, H = 129;
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(0, 2);
    DMATRIX S = xdmalloc(R, H);
    for (long i = 0; i < R; i++)
        for (long c = 0; c < H; c++)
            S->data[i][c] = u(g) * std::exp(-0.02 * c);
    double last = S->data[4][7];
    // Four F0 values for five rows: rows 0 to 3 are reshaped, including the unvoiced row 1, and
    // row 4 must stay as it was.
    DVECTOR f = make({120, 0, 200, 150});
    std::string msg = stderr_of([&] { specreshape(S, f, 16000, 1.4, 0.6, 1.0, 1); });
    EXPECT_EQ(msg, "spectrogram reshaping done\n");
    for (long i = 0; i < 4; i++)
        for (long c = 0; c < H; c++) {
            EXPECT_GE(S->data[i][c], 0.1);
            EXPECT_TRUE(std::isfinite(S->data[i][c]));
        }
    EXPECT_EQ(S->data[4][7], last); // past the F0 track
    xdmfree(S);
    DMATRIX B = xdmalloc(2, 100);
    B->data[0][0] = 0.5;
    EXPECT_NE(stderr_of([&] { specreshape(B, f, 16000, 1.4, 0.6, 1.0, 0); }), "");
    EXPECT_EQ(B->data[0][0], 0.5);
    xdmfree(B);
    xdvfree(f);
}

TEST(BlendSpec, EndsWeightsAndMirror)
{
    const long n = 16;
    // The weight tables are globals, so tables left by an earlier test would make the first call
    // below blend instead of doing nothing.
    sb_xfree_sub();
    DVECTOR S = xdvalloc(n), R = xdvalloc(n);
    for (long k = 0; k < n; k++) {
        S->data[k] = 1.0 + k;
        R->data[k] = 100.0 + k;
    }
    // No weights yet and n = 0: nothing changes.
    sb_blendspec(S, R, 0, 0, 8000, 0);
    EXPECT_EQ(S->data[n - 1], 16.0);

    // Passing n = 16 builds the tables, with 9 entries for bins 0 to 8. With both factors at 1 the
    // result is S itself.
    sb_blendspec(S, R, 1, 1, 8000, n);
    ASSERT_NE(sb_cutwindhigh, nullptr);
    EXPECT_EQ(sb_cutwindhigh->length, n / 2 + 1);
    for (long k = 0; k <= n / 2; k++)
        EXPECT_NEAR(S->data[k], 1.0 + k, 1e-12);
    // The upper half is rewritten as a mirror of the lower: bin 15 held 16 before the call and now
    // equals bin 1, which is 2.
    for (long k = 1; k < n / 2; k++)
        EXPECT_EQ(S->data[n - k], S->data[k]);

    // a = b = 0 gives the reference, with the stored weights (n = 0).
    sb_blendspec(S, R, 0, 0, 8000, 0);
    for (long k = 0; k <= n / 2; k++)
        EXPECT_NEAR(S->data[k], 100.0 + k, 1e-12);
    // High band from S, low band from R: the ends take each side.
    DVECTOR S2 = constant(n, 1), R2 = constant(n, 0);
    sb_blendspec(S2, R2, 1, 0, 8000, n);
    DVECTOR w = sb_xlowcutwin(8000, 100, 600, n);
    for (long k = 0; k <= n / 2; k++)
        EXPECT_NEAR(S2->data[k], w->data[k], 1e-15);
    sb_xfree_sub();
    EXPECT_EQ(sb_cutwindhigh, nullptr);
    EXPECT_EQ(sb_cutwindlow, nullptr);
    for (DVECTOR d : {S, R, S2, R2, w})
        xdvfree(d);
}
