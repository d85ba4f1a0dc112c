// F0 text files, F0 resampling and guessing, time expansion, the
// index-carrying quicksort, window tables and FFT helpers.
#include "analysis/straight_body_sub.h"

#include <pthread.h>

#include <numeric>
#include <random>

#include "analysis_fixture.h"
#include "sp/voperate.h"

using namespace quil;

// Checks the F0 file reader, F0 resampling and guessing, time expansion, the quicksort and the
// window and FFT helpers, chiefly against small tables with hand-worked results. The fixture gives
// the file tests a temporary directory, where each writes its input before reading it back.
// Refusals come in two kinds: some functions return null or a fallback value, while others end the
// process with status 1 and are run under EXPECT_EXIT, which executes them in a child process.
// Vectors returned by the helpers belong to the test, which frees them.
class F0File : public SpTmpDir {};

TEST_F(F0File, ReadsTheFormatAndItsQuirks)
{
    // Only the first number on a line counts, and negative, blank, non-numeric or non-finite lines
    // become 0, so the number of frames still follows the lines. A space after the equals sign
    // gives a shift of 0. The overlong line yields two frames: 190 ones, which is about 1e190 / 9,
    // and then 1 from the remaining ten digits.
    struct Case {
        std::string text;
        double shift;
        dv f0;
    } cases[] = {
        {"#FrameShift=5\n120\n0\n-3\n", 5, {120, 0, 0}},
        {"# FrameShift=1.0ms\n100.5 1 0.3 0\n", 1.0, {100.5}},
        {"# FrameShift= 5\n7", 0, {7}},
        {"#FrameShift=2.5\n\nabc\nnan\ninf\n-inf\n1e3\n", 2.5, {0, 0, 0, 0, 0, 1000}},
        {"#FrameShift=10\n", 10, {}},
        // 200 characters: a piece of 190 and a piece of 10 ("0000000001").
        {"#FrameShift=1\n" + std::string(190, '1') + "0000000001\n", 1, {1e190 / 9 * 1.0, 1}},
    };
    for (auto &c : cases) {
        std::string p = path("a.f0");
        write_text(p, c.text);
        // Starting from -1 shows that the expected shift of 0 was written by the reader and not
        // left over.
        double shift = -1;
        DVECTOR f = xdvread_cf0file(p.c_str(), &shift);
        EXPECT_EQ(shift, c.shift) << c.text;
        ASSERT_EQ(f->length, static_cast<long>(c.f0.size())) << c.text;
        for (size_t k = 0; k < c.f0.size(); k++)
            EXPECT_DOUBLE_EQ(f->data[k], c.f0[k]) << c.text;
        xdvfree(f);
    }
}

TEST_F(F0File, FailuresEndTheProcess)
{
    // The three inputs fail in different places: the file cannot be opened, it has no first line,
    // or its first line lacks the "#" of the key.
    std::string nokey = path("nokey.f0"), empty = path("empty.f0"), missing = path("missing.f0");
    write_text(nokey, "FrameShift=5\n100\n");
    write_text(empty, "");
    double shift;
    EXPECT_EXIT(xdvread_cf0file(missing.c_str(), &shift), testing::ExitedWithCode(1), "Can't open file: .*missing.f0\n");
    EXPECT_EXIT(xdvread_cf0file(empty.c_str(), &shift), testing::ExitedWithCode(1), "Error xdvread_cf0file: file format\n");
    // The pattern "^$" requires that this failure prints nothing, unlike the two above.
    EXPECT_EXIT(xdvread_cf0file(nokey.c_str(), &shift), testing::ExitedWithCode(1), "^$");
    // The same three files go through the variant that reports an error code and returns null, so
    // its caller keeps running.
    const std::pair<std::string, int> codes[] = {{missing, CF0_OPEN}, {empty, CF0_FORMAT}, {nokey, CF0_NOKEY}};
    for (auto &c : codes) {
        int e = -1;
        EXPECT_EQ(read_cf0file(c.first.c_str(), &shift, &e), nullptr);
        EXPECT_EQ(e, c.second);
    }
}

TEST(InterpF0, LengthsAndValues)
{
    struct Case {
        long len;
        double d_old, d_new;
        long out;
    } cases[] = {
        {11, 1, 5, 3}, {10, 5, 10, 6}, {10, 10, 5, 19}, {3, 1, 0.3, 7}, {1, 5, 1, 1}, {0, 5, 1, 0}, {2, 1, 100, 2},
    };
    for (auto &c : cases) {
        DVECTOR f = xdvalloc(c.len);
        for (long k = 0; k < c.len; k++)
            f->data[k] = 100.0 + static_cast<double>(k);
        DVECTOR y = xget_interp_f0(f, c.d_old, c.d_new);
        EXPECT_EQ(y->length, c.out) << c.len << " " << c.d_old << " " << c.d_new;
        for (long k = 0; k < y->length; k++) {
            // Output frame k lies at old index k * d_new / d_old and is held at the last value
            // beyond the end. For 10 frames going from shift 5 to 10, output 5 lies at index 10,
            // past the last index 9, and gives 109. For 3 frames going from 1 to 0.3, output 6
            // lies at 1.8 and gives 101.8.
            double want = std::min(100.0 + static_cast<double>(k) * c.d_new / c.d_old, 100.0 + static_cast<double>(c.len - 1));
            EXPECT_NEAR(y->data[k], want, 1e-12);
        }
        xdvfree(f);
        xdvfree(y);
    }
}

TEST(InterpF0, VoicingStaysSharp)
{
    // Linear interpolation is allowed only between two voiced frames: position 3.5 gives 210, the
    // mean of 200 and 220. Next to an unvoiced frame the nearest one is copied, so position 2.5
    // rounds up to frame 3 and gives 200.
    DVECTOR f = make({100, 0, 0, 200, 220});
    DVECTOR y = xget_interp_f0(f, 2, 1);
    // Halfway between 100 and unvoiced rounds up to the unvoiced frame.
    EXPECT_EQ(re(y), dv({100, 0, 0, 0, 0, 200, 200, 210, 220}));
    xdvfree(f);
    xdvfree(y);
    // The outputs lie at 0, 0.25, 0.5, 0.75 and 1. The one at 0.25 takes 100 from the nearest
    // frame, where a linear fade would give a false pitch of 75.
    f = make({100, 0});
    y = xget_interp_f0(f, 4, 1);
    EXPECT_EQ(re(y), dv({100, 100, 0, 0, 0}));
    xdvfree(f);
    xdvfree(y);
}

TEST(InterpF0, RefusesShiftsNotAboveZero)
{
    DVECTOR f = make({100, 110});
    EXPECT_EXIT(xget_interp_f0(f, 0, 5), testing::ExitedWithCode(1), "Error F0shift > 0.0\\[ms\\]\n");
    EXPECT_EXIT(xget_interp_f0(f, 5, 0), testing::ExitedWithCode(1), "Error F0shift");
    EXPECT_EXIT(xget_interp_f0(f, 5, -1), testing::ExitedWithCode(1), "Error F0shift");
    // A test of the form "shift <= 0" would let NaN through, so both positions are tried with it.
    EXPECT_EXIT(xget_interp_f0(f, NAN, 5), testing::ExitedWithCode(1), "Error F0shift");
    EXPECT_EXIT(xget_interp_f0(f, 5, NAN), testing::ExitedWithCode(1), "Error F0shift");
    xdvfree(f);
}

TEST(ExtractF0, Table)
{
    DVECTOR f = make({0, 100, 0, 100, 0, 0, 0, 0, 0, 90});
    // With u the unvoiced share of the frames looked at, the guess is (160 - f) * u * u + f, where
    // f is the voiced F0 found. Looking 15 ahead at shift 5 from frame 0 covers frames 0 to 3, two
    // of them voiced, so u = 0.5 and the result is 60 * 0.25 + 100 = 115. The backward look is
    // used when nothing ahead is voiced, and 160 is the answer when neither side is.
    struct Case {
        long t;
        double ahead, back, shift, want;
    } cases[] = {
        {1, 50, 50, 5, 100},                                     // voiced frame
        {0, 15, 0, 5, 115},                                      // half the look-ahead voiced
        {6, 10, 10, 5, 160},                                     // all zero both ways
        {4, 10, 10, 5, (160 - 100) * (2.0 / 3) * (2.0 / 3) + 100}, // look back over 2 .. 4
        {5, 10, 10, 5, (160 - 100) * (2.0 / 3) * (2.0 / 3) + 100}, // look back over 3 .. 5
        {8, 100, 0, 5, (160 - 90) * 0.25 + 90},                  // ahead cut at the track end
        {4, 10, 10, 0, 160},                                     // no shift: the frame alone
        {4, 10, 10, -5, 160},
        {2, 10, 10, NAN, 160},
    };
    for (auto &c : cases)
        EXPECT_DOUBLE_EQ(sb_extractf0(f, c.t, c.ahead, c.back, c.shift), c.want) << c.t;
    // Frame 10 is one past the end of the ten-frame track. Indices outside the track give 0, which
    // differs from the 160 given for an unvoiced frame.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(sb_extractf0(f, 10, 5, 5, 5), 0.0); }).empty(), false);
    EXPECT_EQ(sb_extractf0(f, -1, 5, 5, 5), 0.0);
    xdvfree(f);
}

TEST(TimeExpand, ClampsAndRefuses)
{
    // Each output is the sample at centre plus offset, minus the sample at the centre. With centre
    // 2 (value 4), offset -9 is clamped to index 0 and gives 1 - 4 = -3. The last argument is an
    // exclusive end: with 4, offset 9 stops at index 3 and gives 8 - 4 = 4, while 100 is cut to
    // the vector's length and gives 16 - 4 = 12.
    DVECTOR x = make({1, 2, 4, 8, 16});
    LVECTOR o = xlvalloc(5);
    const long offs[] = {-9, -1, 0, 1, 9};
    for (long k = 0; k < 5; k++)
        o->data[k] = offs[k];
    DVECTOR y = sb_xtimeexpand(x, o, 2, 4);
    EXPECT_EQ(re(y), dv({-3, -2, 0, 4, 4}));
    xdvfree(y);
    y = sb_xtimeexpand(x, o, 2, 100);
    EXPECT_EQ(re(y), dv({-3, -2, 0, 4, 12}));
    xdvfree(y);
    // The centre must lie inside the vector and the range must not be empty, otherwise the result
    // is null.
    EXPECT_EQ(sb_xtimeexpand(x, o, 5, 5), nullptr);
    EXPECT_EQ(sb_xtimeexpand(x, o, -1, 5), nullptr);
    EXPECT_EQ(sb_xtimeexpand(x, o, 0, 0), nullptr);
    xdvfree(x);
    xlvfree(o);
}

TEST(QuickSort, IndexOrderOfTheWorkedCase)
{
    // The result lists positions in ascending order of value: the two ones at 1 and 3, then the 2
    // at position 2, then the 3 at position 0. The input array itself stays unsorted.
    double a[] = {3, 1, 2, 1};
    LVECTOR idx = ss_xqsortidx(a, 4);
    EXPECT_EQ(std::vector<long>(idx->data, idx->data + 4), std::vector<long>({1, 3, 2, 0}));
    EXPECT_EQ(a[0], 3.0);
    xlvfree(idx);
    LVECTOR none = ss_xqsortidx(a, 0);
    EXPECT_EQ(none->length, 0);
    xlvfree(none);
}

TEST(QuickSort, BothFormsSortAndPermuteAlike)
{
    std::mt19937 g(7);
    for (long n : {1L, 2L, 3L, 10L, 257L, 1000L}) {
        std::vector<double> a(n), b;
        // Only the values 0 to 19 occur, so the longer arrays are full of duplicates. Ties are
        // where two sorts can produce the same values but different indices.
        for (auto &v : a)
            v = static_cast<double>(g() % 20);
        b = a;
        std::vector<double> orig = a;
        LVECTOR li = xlvalloc(n);
        std::vector<long> pi(n);
        for (long k = 0; k < n; k++)
            li->data[k] = pi[k] = k;
        ss_quicksort(a.data(), 0, n - 1, li);
        quicksort(b.data(), 0, n - 1, pi.data());
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
        EXPECT_EQ(a, b);
        for (long k = 0; k < n; k++) {
            EXPECT_EQ(li->data[k], pi[k]);
            // The index must lead back to the original element, which fails if a swap moves a
            // value without its index.
            EXPECT_EQ(orig[li->data[k]], a[k]);
        }
        std::vector<long> perm(li->data, li->data + n);
        std::sort(perm.begin(), perm.end());
        for (long k = 0; k < n; k++)
            EXPECT_EQ(perm[k], k);
        xlvfree(li);
    }
}

// Recursing into the larger part would need one frame per element for
// reversed input; 40000 of them overflow a 256 KiB stack.
static void *_sort_reversed(void *arg)
{
    std::vector<double> &a = *static_cast<std::vector<double> *>(arg);
    // A null index array is accepted and sorts the values alone.
    quicksort(a.data(), 0, static_cast<long>(a.size()) - 1, nullptr);
    return nullptr;
}

TEST(QuickSort, ReversedInputKeepsTheStackSmall)
{
    std::vector<double> a(40000);
    for (size_t k = 0; k < a.size(); k++)
        a[k] = static_cast<double>(a.size() - k);
    // The limit has to be set on a new thread, because the stack size is a thread attribute fixed
    // at creation.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, _sort_reversed, &a), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
}

TEST(QuickSort, NaNsTerminate)
{
    // Comparisons with NaN are false, so no sorted order is defined here. The test asks only that
    // the call returns and that each index survives exactly once, which a scan or swap outside the
    // range would break.
    double a[] = {NAN, 2, NAN, 1, 0};
    long idx[] = {0, 1, 2, 3, 4};
    quicksort(a, 0, 4, idx);
    std::vector<long> perm(idx, idx + 5);
    std::sort(perm.begin(), perm.end());
    EXPECT_EQ(perm, std::vector<long>({0, 1, 2, 3, 4}));
}

TEST(Windows, SmoothWinValues)
{
    DVECTOR w = sb_xgetsmoothwin(2.5);
    // The taps 1 - |k| / 2.5 for k from -2 to 2 are divided by their sum of 2.6.
    dv want = {0.2 / 2.6, 0.6 / 2.6, 1 / 2.6, 0.6 / 2.6, 0.2 / 2.6};
    ASSERT_EQ(w->length, 5);
    for (long k = 0; k < 5; k++)
        EXPECT_NEAR(w->data[k], want[k], 1e-15);
    xdvfree(w);
    // Half-widths too small for a neighbouring tap, down to zero and negative ones, still give a
    // usable window: a single tap of 1, which leaves a signal unchanged.
    for (double x : {0.5, 0.0, -3.0}) {
        w = sb_xgetsmoothwin(x);
        EXPECT_EQ(re(w), dv({1}));
        xdvfree(w);
    }
}

TEST(Windows, NormalisationsAndSums)
{
    double sum = 0;
    DVECTOR t = sb_xwintable(16, &sum);
    EXPECT_NEAR(sum, dvsum(t), 1e-12);
    EXPECT_DOUBLE_EQ(t->data[7], 1.0); // i + 1 = n/2
    // Index 0 is 7 samples before the centre at index 7, and one unit of the Gaussian is 2 samples
    // here, hence 7 / 2 = 3.5.
    EXPECT_NEAR(t->data[0], std::exp(-0.5 * 3.5 * 3.5), 1e-15);
    xdvfree(t);

    const long n = 64;
    DVECTOR s[] = {sb_xgetsmoothwin_s(8, n), sb_xgetsmoothwin_s2(8, n), sb_xgetsinglewin(6, n, &sum), sb_xgetdoublewin(6, n, 0)};
    for (DVECTOR w : s) {
        double abs = 0;
        for (long k = 0; k < n; k++)
            abs += std::fabs(w->data[k]);
        // Either normalisation is accepted, because a window with positive and negative halves can
        // have a plain sum near 0 and is then scaled by the sum of its magnitudes.
        EXPECT_TRUE(std::fabs(dvsum(w) - 1) < 1e-12 || std::fabs(abs - 1) < 1e-12);
        EXPECT_TRUE(all_finite(w));
        xdvfree(w);
    }
    // Centre tap of the compensated triangles.
    DVECTOR c = sb_xgetsmoothwin_s(8, n);
    // Taking a ratio cancels the normalisation. The side triangle is centred 8 bins away, just
    // where the central one of half-width 8 has fallen to 0, so the two taps show the bare
    // coefficients.
    EXPECT_NEAR(c->data[n / 2] / (c->data[n / 2 + 8]), 1.4214 / -0.2107, 1e-9);
    xdvfree(c);
    DVECTOR u = sb_xgetsinglewin2(6, n, 3);
    // This variant is scaled to unit energy, so its squares and not its taps add up to 1.
    EXPECT_NEAR(dvsqsum(u), 1.0, 1e-12);
    xdvfree(u);
    DVECTOR d = sb_xgetdoublewin(6, n, 2.0), d1 = sb_xgetdoublewin(6, n, 0);
    double abs = 0;
    for (long k = 0; k < n; k++)
        abs += std::fabs(d1->data[k]);
    EXPECT_NEAR(d->data[10] * 4.0, d1->data[10] * abs, 1e-12);
    xdvfree(d);
    xdvfree(d1);
    // A zero-sum window follows the library's rule instead of dividing by 0.
    DVECTOR z = sb_xgetsmoothwin_s(1e9, 4);
    EXPECT_TRUE(all_finite(z));
    xdvfree(z);
}

TEST(Windows, DoubleWin2AndPsWin)
{
    DVECTOR w = make({1, 1, 1, 1});
    DVECTOR d = sb_xgetdoublewin2(w, 2, 4, 3);
    // Over a flat window the taps are 3 * sin(pi * (k - 1) / 2), which is -3, 0, 3 and about 0: an
    // odd shape centred on index 1.
    dv want = {3 * std::sin(-M_PI / 2), 0, 3 * std::sin(M_PI / 2), 3 * std::sin(M_PI)};
    for (long k = 0; k < 4; k++)
        EXPECT_NEAR(d->data[k], want[k], 1e-15);
    xdvfree(d);
    // A requested length of 9 is cut to the 4 samples of the given window.
    d = sb_xgetdoublewin2(w, 2, 9, 1);
    EXPECT_EQ(d->length, 4);
    xdvfree(d);
    DVECTOR g = make({0.25, 0.5, 1});
    DVECTOR p = sb_xgetpswin(g, 1, 1);
    EXPECT_NEAR(p->data[2], 1 / 1.75, 1e-15);
    xdvfree(p);
    // Here each weight is squared before normalising: 0.0625, 0.25 and 1, with a sum of 1.3125.
    p = sb_xgetpswin(g, 2, 2 * std::sqrt(2.0));
    EXPECT_NEAR(p->data[0], 0.0625 / (0.0625 + 0.25 + 1), 1e-14);
    xdvfree(p);
    xdvfree(g);
    xdvfree(w);
}

TEST(FftHelpers, CutPowerRegion)
{
    DVECTOR x = make({1, 2, 3, 4, 5, 6});
    // Cutting 4 samples from index 4 takes 5 and 6 and pads with two zeros. The mean of 11 / 4 =
    // 2.75 is then subtracted from all four, padding included.
    DVECTOR c = sb_xcutsig(x, 4, 4);
    EXPECT_EQ(re(c), dv({2.25, 3.25, -2.75, -2.75}));
    xdvfree(c);
    DVECTOR p = make({1, 3, 8}), q = make({3, 6});
    // The two power spectra are added over the shorter length: 1 + 3 = 4 and 3 + 6 = 9. An
    // exponent of 2 returns these powers, and 1 returns their square roots, 2 and 3.
    DVECTOR s = sb_xgetdbfftpow(p, q, 2.0), r = sb_xgetdbfftpow(p, q, 1.0);
    EXPECT_EQ(re(s), dv({4, 9}));
    EXPECT_EQ(re(r), dv({2, 3}));
    xdvfree(s);
    xdvfree(r);
    DVECTOR v = make({-1, 0.5, 2, 1, -0.2});
    // The limit applies to the magnitude, and the last argument decides whether equality counts.
    // With 1 the values -1 and 1 at indices 0 and 3 are included, and with 0 both drop out.
    LVECTOR in = sb_xfindregion(v, 1, 1), ex = sb_xfindregion(v, 1, 0);
    EXPECT_EQ(std::vector<long>(in->data, in->data + in->length), std::vector<long>({0, 1, 3, 4}));
    EXPECT_EQ(std::vector<long>(ex->data, ex->data + ex->length), std::vector<long>({1, 4}));
    // An impulse of height 2 at sample 0 has a flat spectrum, so each bin has power 4 and zero
    // phase and group delay, also after padding from 4 to 8 points.
    DVECTOR imp = make({2, 0, 0, 0}), w = make({1, 1, 1, 1});
    DVECTOR pw = sb_xgetfftpow(imp, w, 8, 2), an = sb_xgetfftangle(imp, w, 8), gd = sb_xgetfftgrpdly(imp, w, 8);
    EXPECT_EQ(pw->length, 8);
    for (long k = 0; k < 8; k++) {
        EXPECT_NEAR(pw->data[k], 4, 1e-12);
        EXPECT_NEAR(an->data[k], 0, 1e-12);
        EXPECT_NEAR(gd->data[k], 0, 1e-12);
    }
    for (DVECTOR d : {x, p, q, v, imp, w, pw, an, gd})
        xdvfree(d);
    xlvfree(in);
    xlvfree(ex);
}
