// Filter design, zero-phase filtering, decimation and table interpolation.
#include "analysis/tempo_sub.h"

#include <complex>

#include "analysis_fixture.h"
#include "sp/voperate.h"

using namespace quil;

// Checks the filter designers, the forward-backward filter, the decimator and the table lookup
// against closed forms, worked numbers and refusal cases. The recursive designs come back as a
// pair of vectors, numerator first and denominator second; response() turns such a pair into a
// gain at one frequency, and xdvfiltfilt takes the same two vectors. Refusals take two shapes: a
// null result, in places with a message on stderr, or an exit with code 1 for a bad fir1bp band.
// The tests own both the vectors they make and the results they receive, so an added case has to
// free both.
typedef std::complex<double> cd;

// |H(e^(i pi w))| of b / a, w a fraction of the Nyquist frequency.
static double response(DVECTORS ba, double w)
{
    // p runs through the powers of z, so w = 0 adds up the coefficients and w = 1 adds them with
    // alternating signs. One loop reads both polynomials over the numerator's length, so the
    // denominator must be at least that long.
    cd z = std::exp(cd(0, -M_PI * w)), num = 0, den = 0, p = 1;
    for (long k = 0; k < ba->vector[0]->length; k++, p *= z) {
        num += ba->vector[0]->data[k] * p;
        den += ba->vector[1]->data[k] * p;
    }
    return std::abs(num / den);
}

TEST(Fir1, TapsOfTheWorkedCase)
{
    // Tap 3 is one step from the centre: 1 / pi = 0.3183 times the Hamming weight 0.8653 gives
    // 0.2754. Tap 1, three steps away, is -1 / (3 pi) times 0.2147, or -0.0228. Even distances
    // fall on zeros of the sinc. The taps are not rescaled; they add up to about 1.005.
    DVECTOR h = fir1(8, 0.5);
    const dv want = {0, -0.0227836540603933, 0, 0.275423714897314, 0.5, 0.275423714897314, 0, -0.0227836540603933, 0};
    ASSERT_EQ(h->length, 9);
    for (long k = 0; k < 9; k++) {
        EXPECT_NEAR(h->data[k], want[k], 1e-14) << k;
        EXPECT_DOUBLE_EQ(h->data[k], h->data[8 - k]);
    }
    xdvfree(h);
}

TEST(Fir1, EdgesOfOrderAndCutoff)
{
    // Order 0 leaves only the centre tap, whose value is the cutoff itself; a negative order gives
    // null.
    DVECTOR h = fir1(0, 0.3);
    EXPECT_EQ(re(h), dv({0.3}));
    xdvfree(h);
    EXPECT_EQ(fir1(-1, 0.3), nullptr);
    // Clamped: 2 and NaN act as 1 (sinc zeros at every other tap), -1 as 0.
    for (double wc : {1.0, 2.0, static_cast<double>(NAN)}) {
        h = fir1(4, wc);
        for (long k = 0; k < 5; k++)
            EXPECT_NEAR(h->data[k], k == 2 ? 1.0 : 0.0, 1e-15);
        xdvfree(h);
    }
    h = fir1(4, -1);
    EXPECT_EQ(re(h), dv({0, 0, 0, 0, 0}));
    xdvfree(h);
    // Odd order: no centre tap, still symmetric.
    h = fir1(5, 0.4);
    for (long k = 0; k < 6; k++)
        EXPECT_DOUBLE_EQ(h->data[k], h->data[5 - k]);
    xdvfree(h);
}

TEST(Fir1bp, UnitSumAndFiniteEdges)
{
    // Unlike the fir1 taps above, these are scaled to add up to 1.
    DVECTOR h = fir1bp(64, 0.2, 0.4);
    EXPECT_NEAR(dvsum(h), 1.0, 1e-12);
    xdvfree(h);
    // Equal edges are accepted although the band has no width, and scaling the taps must not turn
    // them into NaN or infinity.
    for (auto band : {std::pair<double, double>{0.3, 0.3}, {0, 0}, {1, 1}, {0, 1}}) {
        h = fir1bp(16, band.first, band.second);
        EXPECT_TRUE(all_finite(h)) << band.first << " " << band.second;
        xdvfree(h);
    }
    // A bad band ends the process instead of returning null. Comparisons with NaN are false, so a
    // check that only looks for freq < 0 or freq > 1 would let the second case through.
    EXPECT_EXIT(fir1bp(8, -0.1, 0.5), testing::ExitedWithCode(1), "0 <= freq <= 1, freq = -0.100000, 0.500000\n");
    EXPECT_EXIT(fir1bp(8, 0.1, NAN), testing::ExitedWithCode(1), "0 <= freq <= 1");
    EXPECT_EXIT(fir1bp(8, 0.5, 0.1), testing::ExitedWithCode(1), "start-freq\\(0.500000\\) < end-freq\\(0.100000\\)\n");
}

TEST(Prototypes, ButterworthAndChebyshevPoles)
{
    // The poles lie on the unit circle at 120, 240 and 180 degrees: the conjugate pair first, the
    // real pole last.
    DVECTOR p = buttap(3);
    ASSERT_EQ(p->length, 3);
    EXPECT_NEAR(p->data[0], -0.5, 1e-15);
    EXPECT_NEAR(p->imag[0], std::sqrt(3.0) / 2, 1e-15);
    EXPECT_NEAR(p->imag[1], -std::sqrt(3.0) / 2, 1e-15);
    EXPECT_NEAR(p->data[2], -1, 1e-15);
    EXPECT_NEAR(p->imag[2], 0, 1e-15);
    xdvfree(p);
    double gain = 0;
    p = chebap(3, 1, &gain);
    double e = std::sqrt(std::pow(10, 0.1) - 1);
    // For order 3 the gain is 1 / (2^2 e); 1 dB of ripple gives e = 0.5088 and a gain of about
    // 0.4913.
    EXPECT_NEAR(gain, 0.25 / e, 1e-15);
    for (long k = 0; k < 3; k++)
        EXPECT_LT(p->data[k], 0); // stable
    xdvfree(p);
}

TEST(Butter, WorkedSecondOrder)
{
    // With d = 3.4142, b is [0.2929, -0.5858, 0.2929] and a[2] is 0.1716. The b terms cancel at w
    // = 0, and at w = 1 the gain is 1.1716 / 1.1716 = 1, so this is a high-pass.
    DVECTORS ba = butter(2, 0.5);
    double d = 2 + std::sqrt(2.0);
    const dv b = {1 / d, -2 / d, 1 / d}, a = {1, 0, (2 - std::sqrt(2.0)) / d};
    for (long k = 0; k < 3; k++) {
        EXPECT_NEAR(ba->vector[0]->data[k], b[k], 1e-15);
        EXPECT_NEAR(ba->vector[1]->data[k], a[k], 1e-15);
    }
    xdvsfree(ba);
}

TEST(Butter, HighPassResponses)
{
    const struct {
        long n;
        double wn;
    } cases[] = {{2, 0.5}, {3, 0.3}, {8, 0.1}, {16, 0.6}};
    for (auto &c : cases) {
        DVECTORS ba = butter(c.n, c.wn);
        EXPECT_EQ(ba->vector[0]->length, c.n + 1);
        EXPECT_NEAR(response(ba, 0), 0, 1e-9) << c.n;
        // The cutoff is the half-power point whatever the order.
        EXPECT_NEAR(response(ba, c.wn), std::sqrt(0.5), 1e-9) << c.n;
        EXPECT_NEAR(response(ba, 1), 1, 1e-9) << c.n;
        xdvsfree(ba);
    }
}

TEST(Cheby, DcGainAndRipple)
{
    const struct {
        long n;
        double rp, wn;
    } cases[] = {{8, 0.05, 0.4}, {8, 0.05, 0.8 / 3}, {3, 1, 0.5}, {4, 0.5, 0.2}, {2, 3, 0.7}};
    for (auto &c : cases) {
        DVECTORS ba = cheby(c.n, c.rp, c.wn);
        double ripple = std::pow(10, -c.rp / 20);
        // An odd order starts at gain 1, an even one at the bottom of its ripple: 0.05 dB gives
        // 10^-0.0025 = 0.9943. At wn both stand at that lower bound.
        EXPECT_NEAR(response(ba, 0), c.n % 2 ? 1.0 : ripple, 1e-9) << c.n;
        EXPECT_NEAR(response(ba, c.wn), ripple, 1e-9) << c.n;
        // The probe stops at the Nyquist frequency: for wn = 0.7, 1.5 wn would be 1.05.
        EXPECT_LT(response(ba, std::min(1.0, 1.5 * c.wn)), ripple) << c.n;
        xdvsfree(ba);
    }
}

TEST(IirDesign, OrderLimits)
{
    // Both limits are inclusive, so 1 and 17 are the nearest refused orders; 2 and 16 are designed
    // below.
    for (long n : {-1L, 0L, 1L, 17L}) {
        EXPECT_EQ(stderr_of([&] { EXPECT_EQ(butter(n, 0.5), nullptr); }), "2 <= Order <= 16\n");
        EXPECT_EQ(stderr_of([&] { EXPECT_EQ(cheby(n, 0.5, 0.5), nullptr); }), "2 <= Order <= 16\n");
    }
    DVECTORS ba = butter(16, 2.0); // wn clamped to 1
    EXPECT_TRUE(all_finite(ba->vector[0]));
    xdvsfree(ba);
    ba = cheby(2, 1, 0); // wn 0: an all-stop filter, still finite
    EXPECT_TRUE(all_finite(ba->vector[0]) && all_finite(ba->vector[1]));
    xdvsfree(ba);
}

TEST(FiltFilt, IdentityNormaliseAndRefusal)
{
    DVECTOR x = make({1, -2, 3, 0.5});
    DVECTOR one = make({1}), two = make({2}), zero = make({0, 1}), none = xdvalloc(0);
    DVECTOR y = xdvfiltfilt(one, one, x);
    EXPECT_EQ(re(y), re(x));
    xdvfree(y);
    DVECTOR b = make({0.5, 0.25}), a = make({2, -0.5}), bn = make({0.25, 0.125}), an = make({1, -0.25});
    // Dividing b and a by a[0] = 2 gives bn and an. Halving is exact in binary, so the two results
    // can be compared for equality.
    DVECTOR ref = xdvfiltfilt(bn, an, x);
    EXPECT_EQ(stderr_of([&] { y = xdvfiltfilt(b, a, x); }), "normalize filter-coefficient\n");
    EXPECT_EQ(re(y), re(ref));
    EXPECT_EQ(a->data[0], 2.0); // the caller's coefficients stay
    xdvfree(y);
    // A leading 0 in a cannot be divided out: the message still appears, but the result is null.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(xdvfiltfilt(one, zero, x), nullptr); }), "normalize filter-coefficient\n");
    EXPECT_EQ(xdvfiltfilt(one, none, x), nullptr);
    // Unequal lengths are padded: b = [1, 1] twice is [1, 2, 1].
    DVECTOR b2 = make({1, 1}), imp = make({0, 0, 1, 0, 0});
    // The forward pass gives [0, 0, 1, 1, 0]; the backward pass adds each sample's right
    // neighbour, which puts the peak back at index 2.
    y = xdvfiltfilt(b2, one, imp);
    EXPECT_EQ(re(y), dv({0, 1, 2, 1, 0}));
    xdvfree(y);
    // An empty signal is valid and gives an empty vector, whereas empty coefficients give null.
    y = xdvfiltfilt(b2, one, none);
    EXPECT_EQ(y->length, 0);
    xdvfree(y);
    for (DVECTOR d : {x, one, two, zero, none, b, a, bn, an, ref, b2, imp})
        xdvfree(d);
}

TEST(FiltFilt, SymmetricImpulseStaysSymmetric)
{
    DVECTORS filters[] = {butter(4, 0.3), cheby(8, 0.05, 0.2)};
    for (DVECTORS ba : filters) {
        // Input even about sample 2000 must stay even, because the backward pass cancels the phase
        // of the forward one. A single pass would leave a tail on the right only.
        DVECTOR x = xdvalloc(4001);
        x->data[2000] = 1;
        x->data[1990] = x->data[2010] = -0.5;
        DVECTOR y = xdvfiltfilt(ba->vector[0], ba->vector[1], x);
        double peak = 0;
        for (long k = 0; k < 4001; k++)
            peak = std::max(peak, std::fabs(y->data[k]));
        // Offsets stop at 1499, which keeps the last 500 samples at either end out of the
        // comparison.
        for (long k = 0; k < 1500; k++)
            EXPECT_NEAR(y->data[2000 - k], y->data[2000 + k], 1e-10 * peak) << k;
        xdvfree(x);
        xdvfree(y);
        xdvsfree(ba);
    }
}

TEST(Decimate, CountsAndRefusal)
{
    // Columns are length, factor and expected count, which is the length over the factor rounded
    // up: 10 by 3 keeps samples 0, 3, 6 and 9.
    const long cases[][3] = {{10, 3, 4}, {9, 3, 3}, {1, 5, 1}, {0, 2, 0}, {7, 1, 7}, {100, 7, 15}};
    for (auto &c : cases) {
        DVECTOR x = xdvalloc(c[0]);
        for (long k = 0; k < c[0]; k++)
            x->data[k] = 1;
        DVECTOR y = decimate(x, c[1]);
        EXPECT_EQ(y->length, c[2]) << c[0] << "/" << c[1];
        xdvfree(x);
        xdvfree(y);
    }
    DVECTOR x = make({1, 2});
    EXPECT_NE(stderr_of([&] { EXPECT_EQ(decimate(x, 0), nullptr); }), "");
    EXPECT_EQ(decimate(x, -3), nullptr);
    xdvfree(x);
}

TEST(Decimate, BandLimitedSineKeepsItsFrequency)
{
    const double fs = 16000;
    for (auto c : {std::pair<double, long>{500, 4}, {1800, 2}, {230, 8}}) {
        DVECTOR x = xdvalloc(16000);
        for (long k = 0; k < x->length; k++)
            x->data[k] = std::sin(2 * M_PI * c.first * static_cast<double>(k) / fs);
        DVECTOR y = decimate(x, c.second);
        double f2 = fs / static_cast<double>(c.second);
        // Project the inner part on the sine and cosine of the frequency.
        double s = 0, co = 0, e = 0;
        long n = 0;
        // The middle half lasts 0.5 s at all three rates, a whole number of cycles (250, 900 and
        // 115), so the sine and cosine sums do not leak into each other, and the filter's end
        // effects stay out.
        for (long k = y->length / 4; k < 3 * y->length / 4; k++, n++) {
            double ph = 2 * M_PI * c.first * static_cast<double>(k) / f2;
            s += y->data[k] * std::sin(ph);
            co += y->data[k] * std::cos(ph);
            e += y->data[k] * y->data[k];
        }
        double amp = 2 * std::sqrt(s * s + co * co) / static_cast<double>(n);
        EXPECT_NEAR(amp, 1.0, 0.02) << c.first;
        // A pure sine of amplitude amp has mean power amp^2 / 2; power beyond that would be
        // aliasing or distortion.
        EXPECT_NEAR(amp * amp / 2, e / static_cast<double>(n), 1e-3) << c.first;
        EXPECT_NEAR(std::atan2(co, s), 0, 1e-3) << c.first; // no phase shift
        xdvfree(x);
        xdvfree(y);
    }
}

TEST(Interp1l, UnsortedQueriesAndFailures)
{
    DVECTOR x = make({0, 1, 2}), y = make({0, 10, 20}), q = make({1.5, 0.5}), q2 = make({2, 0, 1, 1});
    // Results follow the order of the queries: 1.5 reads 15 and 0.5 reads 5.
    DVECTOR r = interp1l(x, y, q);
    EXPECT_EQ(re(r), dv({15, 5}));
    xdvfree(r);
    r = interp1l(x, y, q2);
    EXPECT_EQ(re(r), dv({20, 0, 10, 10}));
    xdvfree(r);
    DVECTOR out = make({0.5, 2.5}), nan = make({NAN}), none = xdvalloc(0), one = make({1});
    // One query past the table's end (2.5 > 2) fails the whole call, although 0.5 could be read.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(interp1l(x, y, out), nullptr); }), "Failed: Interpolation\n");
    EXPECT_EQ(interp1l(x, y, nan), nullptr);
    EXPECT_EQ(interp1l(one, one, q), nullptr);
    r = interp1l(x, y, none);
    EXPECT_EQ(r->length, 0);
    xdvfree(r);
    // Where an abscissa occurs twice, the query takes the first of its values: 5, not 7.
    DVECTOR xs = make({0, 1, 1, 2}), ys = make({0, 5, 7, 9}), q3 = make({1});
    r = interp1l(xs, ys, q3);
    EXPECT_EQ(re(r), dv({5}));
    xdvfree(r);
    for (DVECTOR d : {x, y, q, q2, out, nan, none, one, xs, ys, q3})
        xdvfree(d);
}

TEST(GetF0Var, Table)
{
    // Frame 1 has F0 0 and gets 1 in spite of its low 0.1. Among the frames with an F0, 0.999 and
    // 0.995 give 1, while 0.5 and -3 give 0.
    DVECTOR f = make({100, 0, 120, 130, 140}), r = make({0.999, 0.1, 0.5, -3, 0.995});
    DVECTOR v = getf0var(f, r);
    EXPECT_EQ(re(v), dv({1, 1, 0, 0, 1}));
    xdvfree(v);
    // Vectors of unequal length are refused with null.
    DVECTOR shortf = make({100});
    EXPECT_EQ(getf0var(shortf, r), nullptr);
    for (DVECTOR d : {f, r, shortf})
        xdvfree(d);
}
