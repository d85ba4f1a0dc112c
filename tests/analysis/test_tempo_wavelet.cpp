// Wavelet bank, instantaneous frequency, fixed points, map smoothing,
// normalising constants, high-pass cleaning and frame powers.
#include "analysis/tempo_wavelet.h"

#include "analysis_fixture.h"
#include "sp/voperate.h"

using namespace quil;

// One channel rotating by w radians per sample over n samples.
static DMATRIX rotating(double w, long n, double mag = 1)
{
    // The phase starts at 0 in column 0 and grows by w per column. The caller frees the matrix.
    DMATRIX W = xdmrialloc(1, n);
    for (long j = 0; j < n; j++) {
        W->data[0][j] = mag * std::cos(w * j);
        W->imag[0][j] = mag * std::sin(w * j);
    }
    return W;
}

TEST(InstantaneousFrequency, RotationsSilenceAndOneColumn)
{
    const double fs = 16000;
    // The expected value is |w| fs / (2 pi): a quarter turn per sample gives 16000 / 4 = 4000 Hz.
    // The sign of the rotation is lost, so -pi / 2 gives 4000 as well.
    const struct {
        double w, want;
    } cases[] = {{M_PI / 2, fs / 4}, {M_PI, fs / 2}, {-M_PI / 2, fs / 4}, {2 * M_PI * 200 / fs, 200}, {0, 0}};
    for (auto &c : cases) {
        // The small magnitude of 1e-3 must not matter, since only the phase step between samples
        // carries the frequency. Column 0, which has no sample before it, is held to the same
        // value as the rest.
        DMATRIX W = rotating(c.w, 64, 1e-3);
        DMATRIX F = zwvlt2ifq(W, fs);
        for (long j = 0; j < 64; j++)
            EXPECT_NEAR(F->data[0][j], c.want, 1e-6 * fs) << c.w << " " << j;
        xdmfree(W);
        xdmfree(F);
    }
    // Silence, an alternating real signal, and a single column: no NaN.
    DMATRIX S = xdmrialloc(2, 8);
    // Row 0 stays silent, so a division by its magnitude would be 0 / 0. Row 1 flips sign at every
    // sample, half a turn, which is fs / 2.
    for (long j = 0; j < 8; j++)
        S->data[1][j] = j % 2 ? -1 : 1;
    DMATRIX F = zwvlt2ifq(S, fs);
    for (long j = 0; j < 8; j++) {
        EXPECT_EQ(F->data[0][j], 0.0);
        EXPECT_NEAR(F->data[1][j], fs / 2, 1e-9);
    }
    xdmfree(F);
    xdmfree(S);
    // A single column offers no phase step, so the result is 0 even though w is 1.
    DMATRIX one = rotating(1, 1);
    F = zwvlt2ifq(one, fs);
    EXPECT_EQ(F->data[0][0], 0.0);
    xdmfree(F);
    xdmfree(one);
}

TEST(FixedPoints, CrossingDirectionOrderAndExtras)
{
    DVECTOR fc = make({100, 200, 300, 400, 500});
    // Errors: +50 -50 (falls: fixed point between 0 and 1), -50 +50 (rises:
    // none), +50 -50 again between 3 and 4.
    DVECTOR ifq = make({150, 150, 250, 450, 450});
    // cn holds the channel index, so its interpolated value shows where between two channels the
    // crossing lies.
    DVECTOR cn = make({0, 1, 2, 3, 4}), g1 = make({10, 20, 30, 40, 50}), g2 = make({-1, -3, -5, -7, -9});
    DVECTORS r = zfixpfreq3(fc, ifq, cn, g1, g2, 1);
    ASSERT_EQ(r->num_vector, 4);
    // Midway between channels 0 and 1 the error passes through 0, so the values there are
    // averages: frequency 150, position 0.5, g1 15. g2 averages to -2 but comes back as 2, without
    // its sign.
    EXPECT_EQ(re(r->vector[0]), dv({150, 450}));
    EXPECT_EQ(re(r->vector[1]), dv({0.5, 3.5}));
    EXPECT_EQ(re(r->vector[2]), dv({15, 45}));
    EXPECT_EQ(re(r->vector[3]), dv({2, 8}));
    xdvsfree(r);
    // With the last argument 0 the extra vectors may be null, and only frequency and position are
    // returned.
    r = zfixpfreq3(fc, ifq, cn, nullptr, nullptr, 0);
    EXPECT_EQ(r->num_vector, 2);
    EXPECT_EQ(r->vector[0]->length, 2);
    xdvsfree(r);
    DVECTOR one = make({100}), none = xdvalloc(0);
    // Fewer than two channels form no pair to cross between; the result is then a set of empty
    // vectors, not null.
    for (DVECTOR v : {one, none}) {
        r = zfixpfreq3(v, v, v, v, v, 1);
        EXPECT_EQ(r->vector[0]->length, 0);
        xdvsfree(r);
    }
    for (DVECTOR d : {fc, ifq, cn, g1, g2, one, none})
        xdvfree(d);
}

TEST(SlopeAndFit, FlatAndFollowingMaps)
{
    const long nvo = 6, nch = 10, C = 3;
    // c is the ratio of neighbouring centres, 2^(1/6) = 1.1225 for six channels per octave.
    const double fl = 50, c = std::pow(2.0, 1.0 / nvo);
    DMATRIX flat = xdmalloc(nch, C), follow = xdmalloc(nch, C);
    for (long k = 0; k < nch; k++)
        for (long j = 0; j < C; j++) {
            flat->data[k][j] = 220;
            follow->data[k][j] = fl * std::pow(c, static_cast<double>(k));
        }
    DMATRICES a = zifq2gpm2(flat, fl, nvo), b = zifq2gpm2(follow, fl, nvo);
    for (long k = 0; k < nch; k++) {
        EXPECT_NEAR(a->matrix[0]->data[k][1], 0, 1e-12);
        EXPECT_NEAR(a->matrix[1]->data[k][1], 0, 1e-9);
    }
    // IF = centre: d IF / d log-position is the centre itself, so the slope
    // over the angular centre is 1 / (2 pi); the end rows copy their
    // neighbours' values before that division.
    for (long k = 1; k < nch - 1; k++)
        EXPECT_NEAR(b->matrix[0]->data[k][2], 1 / (2 * M_PI), 1e-12) << k;
    // Row 0 takes over row 1's slope, which is c times too large for its own centre: 1.1225 / (2
    // pi) = 0.1786. The last row takes one that is c times too small: 0.1418.
    EXPECT_NEAR(b->matrix[0]->data[0][0], c / (2 * M_PI), 1e-12);
    EXPECT_NEAR(b->matrix[0]->data[nch - 1][0], 1 / (c * 2 * M_PI), 1e-12);
    xdmsfree(a);
    xdmsfree(b);
    // The slope of a row needs a neighbour on both sides, so two rows are too few; the matrices
    // come back with no rows instead of a null result.
    DMATRIX two = xdmalloc(2, C);
    DMATRICES z = zifq2gpm2(two, fl, nvo);
    EXPECT_EQ(z->matrix[0]->row, 0);
    EXPECT_EQ(z->matrix[1]->row, 0);
    for (DMATRIX m : {flat, follow, two})
        xdmfree(m);
    xdmsfree(z);
}

TEST(WaveletBank, ChannelOfASineAndShapes)
{
    const double fs = 4000, fl = 50;
    const long nvo = 12, nch = 36, n = 4000;
    DVECTOR x = xdvalloc(n);
    // This is 50 x 2^(20/12) = 158.7 Hz.
    const double f = fl * std::pow(2.0, 20.0 / nvo); // channel 20's centre
    for (long k = 0; k < n; k++)
        x->data[k] = std::sin(2 * M_PI * f * k / fs);
    DMATRIX W = multanalytFineCSPB(x, fs, fl, nch, nvo, 1.0, 1);
    ASSERT_EQ(W->row, nch);
    ASSERT_EQ(W->col, n);
    ASSERT_NE(W->imag, nullptr);
    DMATRIX F = zwvlt2ifq(W, fs);
    // Channels 16 to 24 have centres from 126 to 200 Hz, yet all must report the sine's 158.7 Hz:
    // the instantaneous frequency follows the input, not the channel. The outer quarters are left
    // out because the filters run past the signal there.
    for (long j = n / 4; j < 3 * n / 4; j += 97)
        for (long k = 16; k <= 24; k++)
            EXPECT_NEAR(F->data[k][j], f, 0.5) << k << " " << j;
    // Steady amplitude inside: the filters are aligned (no delay).
    double a0 = std::hypot(W->data[20][n / 4], W->imag[20][n / 4]);
    EXPECT_NEAR(std::hypot(W->data[20][3 * n / 4], W->imag[20][3 * n / 4]), a0, 1e-3 * a0);
    // Aligned within half a sample (0.25 rad at this frequency).
    EXPECT_NEAR(std::atan2(W->imag[20][n / 2], W->data[20][n / 2]),
                std::remainder(2 * M_PI * f * (n / 2) / fs - M_PI / 2, 2 * M_PI), 0.26);
    xdmfree(W);
    xdmfree(F);
    // An empty signal still gives one row per channel.
    DVECTOR none = xdvalloc(0);
    W = multanalytFineCSPB(none, fs, fl, 3, nvo, 1.0, 1);
    EXPECT_EQ(W->row, 3);
    xdmfree(W);
    xdvfree(none);
    xdvfree(x);
}

TEST(Wavelet, RegionAndCentring)
{
    // An even and an odd length are both tried because the centring below rounds half a length: 65
    // / 2.0 goes to 33, while integer division would give 32.
    for (long L : {64L, 65L}) {
        DVECTOR t = xdvalloc(L);
        for (long i = 0; i < L; i++)
            t->data[i] = static_cast<double>(i + 1 - L / 2) / 1000.0;
        DVECTOR r = cspb_xgetiregion(t, 0.01, 1, 1);
        for (long i = 0; i < r->length; i++)
            EXPECT_LT(std::fabs(r->data[i]), 0.035);
        DVECTOR w = cspb_xgetwavelet(r, 0.01, 1, 1);
        ASSERT_GT(w->length, 2);
        long mid = 0;
        double top = 0;
        // The carrier has magnitude 1, so the largest modulus marks the peak of the envelope
        // whatever the phase there.
        for (long j = 0; j < w->length; j++) {
            double m = std::hypot(w->data[j], w->imag[j]);
            if (m > top) {
                top = m;
                mid = j;
            }
        }
        // The carrier at the envelope's centre c is read at u[round(c - c +
        // len(u) / 2)], the half taken as a real number.
        long m = std::lround(static_cast<double>(r->length) / 2.0);
        // The carrier makes one turn per 0.01 s, so the time at index m gives the phase expected
        // at the peak. A centring error of one sample, 1 ms, would turn it by 0.63 rad, far beyond
        // the tolerance.
        double p = 2 * M_PI * r->data[m] / 0.01;
        EXPECT_NEAR(w->data[mid], top * std::cos(p), 1e-9 * top) << L;
        EXPECT_NEAR(w->imag[mid], top * std::sin(p), 1e-9 * top) << L;
        xdvfree(t);
        xdvfree(r);
        xdvfree(w);
    }
}

TEST(SmoothMap, ConstantStaysAndRefusal)
{
    DMATRIX M = xdmalloc(3, 400);
    for (long k = 0; k < 3; k++)
        for (long j = 0; j < 400; j++)
            M->data[k][j] = 5;
    // Smoothing a constant returns it only if the window weights are normalised to 1. The outer
    // 100 columns are not checked, as the windows reach past the map's ends there.
    DMATRIX S = zsmoothmapB(M, 1000, 50, 12, 1, 10, 0.2);
    ASSERT_NE(S, nullptr);
    for (long k = 0; k < 3; k++)
        for (long j = 100; j < 300; j++)
            EXPECT_NEAR(S->data[k][j], 5, 1e-9);
    xdmfree(S);
    // Both 1 and -1 themselves are refused, with null and some message; its wording is left open.
    for (double pex : {1.0, -1.0})
        EXPECT_NE(stderr_of([&] { EXPECT_EQ(zsmoothmapB(M, 1000, 50, 12, 1, 10, pex), nullptr); }), "");
    // A width mu not above 0 would leave both windows empty.
    for (double mu : {0.0, -1.0})
        EXPECT_NE(stderr_of([&] { EXPECT_EQ(zsmoothmapB(M, 1000, 50, 12, mu, 10, 0.2), nullptr); }), "");
    xdmfree(M);
}

TEST(NormalisingConstants, ValuesAndRefusal)
{
    // At 0 with parameter 0 the function comes out as 1.
    DVECTOR x = make({0});
    DVECTOR g = zGcBs(x, 0);
    EXPECT_NEAR(g->data[0], 1.0, 1e-6);
    xdvfree(g);
    xdvfree(x);
    DVECTOR a = znrmlcf(5), b = znrmlcf2(5);
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->data[0], 0);
    EXPECT_GT(a->data[1], 0);
    // Both constants of the second function are exactly twice those of the first, so a change to
    // one has to be carried over to the other.
    EXPECT_DOUBLE_EQ(b->data[0], 2 * a->data[0]);
    EXPECT_DOUBLE_EQ(b->data[1], 2 * a->data[1]);
    xdvfree(a);
    xdvfree(b);
    EXPECT_NE(stderr_of([&] { EXPECT_EQ(znrmlcf(0), nullptr); }), "");
    EXPECT_EQ(znrmlcf2(0), nullptr);
}

TEST(CleaningLowNoise, RemovesHumKeepsVoice)
{
    const double fs = 8000;
    const long n = 8000;
    DVECTOR x = xdvalloc(n);
    for (long k = 0; k < n; k++)
        x->data[k] = 1 + std::sin(2 * M_PI * 20 * k / fs) + std::sin(2 * M_PI * 500 * k / fs);
    // The signal is filtered in place. The offset of 1 and the 20 Hz hum lie below the 70 Hz limit
    // and must go.
    cleaninglownoise(x, fs, 70);
    // Comparing sample by sample also rules out a delay: one sample at 500 Hz is 0.39 rad, an
    // error of up to 0.39 against the 0.02 allowed.
    for (long k = n / 4; k < 3 * n / 4; k++)
        EXPECT_NEAR(x->data[k], std::sin(2 * M_PI * 500 * k / fs), 0.02) << k;
    xdvfree(x);
}

TEST(FramePowers, PositionsAndBands)
{
    const double fs = 16000;
    const long n = 1600;
    DVECTOR lo = xdvalloc(n), hi = xdvalloc(n);
    // 300 Hz should count only in the total power, vector 0, while 5000 Hz should count in the
    // high band, vector 1, as well.
    for (long k = 0; k < n; k++) {
        lo->data[k] = 1000 * std::sin(2 * M_PI * 300 * k / fs);
        hi->data[k] = 1000 * std::sin(2 * M_PI * 5000 * k / fs);
    }
    // A 5 ms shift is 80 samples. The last frame sits at 1520, since the next position, 1600, is
    // past the end: 20 frames.
    DVECTORS a = plotcpower(lo, fs, 5), b = plotcpower(hi, fs, 5);
    // Frames at 0, 80, ... below n - 1.
    EXPECT_EQ(a->vector[0]->length, 20);
    EXPECT_EQ(a->vector[1]->length, 20);
    // The first and last four frames are skipped, as their windows may reach beyond the signal.
    for (long j = 4; j < 16; j++) {
        EXPECT_LT(10 * std::log10(a->vector[1]->data[j] / a->vector[0]->data[j]), -20) << j;
        EXPECT_NEAR(10 * std::log10(b->vector[1]->data[j] / b->vector[0]->data[j]), 0, 1) << j;
        // A sine of amplitude 1000 has mean power 1000^2 / 2 = 500000; 5 % either way is allowed.
        EXPECT_NEAR(a->vector[0]->data[j], 500000, 25000) << j;
    }
    xdvsfree(a);
    xdvsfree(b);
    DVECTOR z = xdvalloc(n);
    // Silence gives a floor of 0.0001 instead of 0, so a logarithm of the power stays finite.
    a = plotcpower(z, fs, 5);
    EXPECT_DOUBLE_EQ(a->vector[0]->data[3], 0.0001);
    xdvsfree(a);
    // A shift of 0 would never advance; it yields a single frame.
    a = plotcpower(z, fs, 0);
    EXPECT_EQ(a->vector[0]->length, 1);
    xdvsfree(a);
    for (DVECTOR d : {lo, hi, z})
        xdvfree(d);
}
