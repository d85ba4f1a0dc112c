/*
 * Tests the vocoder from its smallest parts up to whole renders: the spectral filter and its
 * coefficient conversions, the random sources, the windows, the noise and pulse mixing, the frame
 * loop and the two synthesis bodies. Small builders supply constant parameter tracks, so expected
 * samples can be worked out by hand or by a second, plainer computation. Filter delays, random
 * state and the previous coefficient row live in the vocoder setup and carry over between calls,
 * so tests that compare two paths give each its own setup. Exact comparisons are used where two
 * computations must agree to the bit, tolerances where rounding may differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "hts/vocoder.h"

using namespace quil;

namespace {

globalP Params(int srate, float alpha, float beta)
{
    globalP p{};
    p.srate = srate;
    p.framerate = 0.005f;
    p.ALPHA = alpha;
    p.BETA = beta;
    return p;
}

// Ties init_vocoder and free_vocoder to a scope, so the setup is released even when a failed
// ASSERT leaves the test early. The order m given here is the one the filter calls in the test
// work with.
struct VSetup {
    VocoderSetup vs;
    explicit VSetup(int m) { init_vocoder(m, &vs); }
    ~VSetup() { free_vocoder(&vs); }
};

// T frames of order m, every coefficient v (c0 c0v).
std::unique_ptr<DMATRIX_CLASS> Mcep(long T, int m, double c0 = 0.0, double v = 0.0)
{
    // A row holds c0 to cm, hence m + 1 columns for order m.
    auto mc = std::make_unique<DMATRIX_CLASS>(T, m + 1);
    for (long t = 0; t < T; t++)
        for (int k = 0; k <= m; k++)
            mc->data[t][k] = k == 0 ? c0 : v;
    return mc;
}

// A constant aperiodicity track in dB, one column per band. The mixing tests fix the scale: 0 dB
// leaves only noise, and far negative values leave only the pulse.
std::unique_ptr<DMATRIX_CLASS> Ap(long T, long bands, double db)
{
    auto ap = std::make_unique<DMATRIX_CLASS>(T, bands);
    for (long t = 0; t < T; t++)
        for (long b = 0; b < bands; b++)
            ap->data[t][b] = db;
    return ap;
}

// A constant pitch track. T may be 0, which gives an empty track for renders whose frames are to
// be unvoiced throughout.
std::unique_ptr<DVECTOR_CLASS> F0(long T, double hz)
{
    return std::make_unique<DVECTOR_CLASS>(T, hz);
}

TEST(Mlsa, ZeroCoefficientsAreTheIdentity)
{
    for (double alpha : {0.0, 0.42, 0.55}) {
        const int m = 24;
        VSetup s(m);
        // The delay memory starts at zero and is kept over all 500 samples, so anything leaking
        // into it would show up in later outputs.
        std::vector<double> b(m + 1, 0.0), d(5 * (m + 2) + 18, 0.0);
        std::mt19937 g(7);
        std::normal_distribution<double> n;
        for (int i = 0; i < 500; i++) {
            double x = 1000.0 * n(g);
            // The comparison is exact: with zero coefficients the filter must return x itself, not
            // a value that went through rounding.
            ASSERT_EQ(mlsadf(x, b.data(), m, alpha, 5, d.data(), &s.vs), x) << alpha;
        }
    }
}

TEST(Mlsa, FirStageFollowsItsRecurrence)
{
    // The stage against its recurrence written out plainly.
    std::mt19937 g(13);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int m : {2, 3, 24, 44}) {
        const double alpha = 0.45;
        // Both delay arrays need m + 2 elements, because the recurrence reads r[i + 1] at i = m.
        std::vector<double> b(m + 1), d(m + 2, 0.0), r(m + 2, 0.0);
        for (double &x : b)
            x = u(g);
        for (int n = 0; n < 200; n++) {
            const double x = u(g);
            r[0] = x;
            r[1] = (1 - alpha * alpha) * r[0] + alpha * r[1];
            double y = 0.0;
            // Going upwards matters: r[i - 1] is already updated for this sample while r[i + 1]
            // still holds the old value. The sum starts at b[2], so b[0] and b[1] have no effect
            // here. For m = 2 the loop runs once, with r[2] += alpha * (r[3] - r[1]) and y = r[2]
            // * b[2].
            for (int i = 2; i <= m; i++) {
                r[i] = r[i] + alpha * (r[i + 1] - r[i - 1]);
                y += r[i] * b[i];
            }
            // The shift runs from the top down so that no value is overwritten before it is moved
            // on. For m = 2 it sets r[3] = r[2], then r[2] = r[1]; r[1] stays in place as the
            // memory of the next sample's first step.
            for (int i = m + 1; i > 1; i--)
                r[i] = r[i - 1];
            ASSERT_NEAR(mlsafir(x, b.data(), m, alpha, d.data()), y, 1e-12) << m << " " << n;
            // The delays are compared as well as the output, since an error in an element with a
            // small coefficient could otherwise hide for many samples.
            for (int i = 0; i <= m + 1; i++)
                ASSERT_NEAR(d[i], r[i], 1e-12);
        }
    }
}

TEST(Mlsa, Mc2bAndBackReturnsTheInput)
{
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (double alpha : {-0.3, 0.42, 0.55}) {
        const int m = 44;
        std::vector<double> mc(m + 1), b(m + 1), back(m + 1);
        for (double &x : mc)
            x = u(g);
        mc2b(mc.data(), b.data(), m, alpha);
        b2mc(b.data(), back.data(), m, alpha);
        // The bound is absolute below magnitude 1 and relative above it: 1e-15 for a coefficient
        // of 0.1, 2e-15 for one of 2.
        for (int k = 0; k <= m; k++)
            EXPECT_NEAR(back[k], mc[k], 1e-15 * std::max(1.0, std::fabs(mc[k]))) << k;
    }
}

TEST(Mlsa, PostfilterKeepsTheImpulseResponseEnergy)
{
    const int m = 24;
    const double alpha = 0.42;
    VSetup s(m);
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<double> mc(m + 1), b(m + 1), plain(m + 1);
    // Dividing by k + 1 makes the coefficients fall off with k: at k = 24 they stay within 0.5 /
    // 25 = 0.02.
    for (int k = 0; k <= m; k++)
        mc[k] = k == 0 ? 1.5 : u(g) / (k + 1);
    mc2b(mc.data(), b.data(), m, alpha);
    plain = b;
    // The energy has to be taken first, because postfilter changes b in place.
    const double e1 = b2en(b.data(), m, alpha, &s.vs);
    postfilter(mc.data(), b.data(), m, alpha, 0.4, &s.vs);
    // Without this check a postfilter that did nothing would pass the energy comparison below.
    EXPECT_NE(b[2], plain[2]);
    EXPECT_NEAR(b2en(b.data(), m, alpha, &s.vs), e1, 1e-12 * e1);
    // Off for beta 0 and for orders below 2.
    std::vector<double> b0 = plain;
    postfilter(mc.data(), b0.data(), m, alpha, 0.0, &s.vs);
    EXPECT_EQ(b0, plain);
    std::vector<double> small = {0.3, 0.2};
    postfilter(mc.data(), small.data(), 1, alpha, 0.4, &s.vs);
    EXPECT_EQ(small, (std::vector<double>{0.3, 0.2}));
}

TEST(Mlsa, PostfilterGainIsTheRatioOfTheTwoEnergies)
{
    // The postfilter's energies come from one interleaved pass; its gain
    // must be exactly the one b2en gives for the sets before and after.
    std::mt19937 g(17);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (int m : {2, 3, 24, 44, 130}) {
        for (double alpha : {0.0, 0.42, 0.55}) {
            const double beta = 0.4;
            // The expected values use a setup of their own, so the postfilter under test cannot
            // profit from work data that b2en left behind.
            VSetup s(m), ref(m);
            std::vector<double> mc(m + 1), b(m + 1);
            for (int k = 0; k <= m; k++)
                mc[k] = k == 0 ? 1.5 : u(g) / (k + 1);
            mc2b(mc.data(), b.data(), m, alpha);
            std::vector<double> want = b;
            const double e1 = b2en(want.data(), m, alpha, &ref.vs);
            // With alpha 0 this leaves b[1] alone; with alpha 0.42 it takes off 0.4 * 0.42 = 0.168
            // times mc[2].
            want[1] -= beta * alpha * mc[2];
            for (int k = 2; k <= m; k++)
                want[k] *= 1.0 + beta;
            // Element 0 is a log amplitude and energy goes with amplitude squared, hence the
            // factor 0.5. If the sharpening doubled the energy, the term would be 0.5 * log(0.5),
            // about -0.347, which scales the amplitude by 0.707 and halves the energy again.
            want[0] += 0.5 * std::log(e1 / b2en(want.data(), m, alpha, &ref.vs));
            postfilter(mc.data(), b.data(), m, alpha, beta, &s.vs);
            // The match is to the bit, so a change in the order of the postfilter's arithmetic can
            // fail here even when the formula stays the same.
            EXPECT_EQ(b, want) << m << " " << alpha;
        }
    }
}

TEST(Mlsa, FreqtWithZeroAlphaCopiesAndC2irOfAGainIsItsExponential)
{
    VSetup s(4);
    const double c1[4] = {0.5, -0.25, 0.125, 0.0625};
    double c2[6];
    // freqt takes orders, so 3 and 5 mean four values in and six out; the two extra outputs must
    // be zero. c2ir below is given the array lengths instead.
    freqt(c1, 3, c2, 5, 0.0, &s.vs);
    for (int k = 0; k < 6; k++)
        EXPECT_DOUBLE_EQ(c2[k], k < 4 ? c1[k] : 0.0);
    const double g[3] = {std::log(3.0), 0.0, 0.0};
    double h[4];
    c2ir(g, 3, h, 4);
    EXPECT_DOUBLE_EQ(h[0], 3.0);
    EXPECT_EQ(h[1], 0.0);
}

TEST(RandomSources, FirstValues)
{
    unsigned long st = 1;
    const double want[4] = {16838, 5758, 10113, 17515};
    // Each call steps st, so the values depend on the order of the draws. The division brings them
    // into 0 to 1: 16838 / 32767 is about 0.514.
    for (double w : want)
        EXPECT_DOUBLE_EQ(rnd(&st), w / 32767.0);
    VSetup s(2);
    EXPECT_NEAR(nrandom(&s.vs), 0.056183875494638796, 1e-15);
    EXPECT_NEAR(nrandom(&s.vs), -1.3134912410743287, 1e-15);  // the waiting deviate
    EXPECT_EQ(srnd(42), 42UL);
    // M-sequence from the alternating register.
    const int seq[4] = {-1, 1, -1, 1};
    for (int w : seq)
        EXPECT_EQ(mseq(&s.vs), w);
    EXPECT_LT(s.vs.x, 0);  // bit 31 set after the fourth step
}

TEST(Windows, PitchSynchronousHann)
{
    // The fill value 9.0 is outside a window's range, so an element that pshannwin failed to write
    // would stand out in the checks.
    DVECTOR_CLASS w(2048, 9.0);
    pshannwin(&w, 0, 100);  // the first segment: no rising half
    const long c = 1023;
    EXPECT_EQ(w.data[c - 1], 0.0);
    EXPECT_DOUBLE_EQ(w.data[c], 1.0);
    EXPECT_GT(w.data[c + 99], 0.0);
    EXPECT_EQ(w.data[c + 101], 0.0);
    pshannwin(&w, 50, 20);
    EXPECT_GT(w.data[c - 50], 0.0);
    EXPECT_EQ(w.data[c - 51], 0.0);
    EXPECT_DOUBLE_EQ(w.data[c], 1.0);
    // The rising half spans 50 + 1 steps, half of a Hann period of 102. The centre is step 51 and
    // gives 1, c - 51 is step 0 and gives 0, and c - 25 is step 26, about 0.515.
    EXPECT_NEAR(w.data[c - 25], 0.5 - 0.5 * std::cos(2 * M_PI * 26 / 102.0), 1e-15);
    DVECTOR_CLASS s(9, 5.0);
    pshannwin(&s, 10);  // wider than the window: the full Hann window
    // The period of 10 puts the peak at k = 4, and the zeros fall just outside the nine samples,
    // so the first and last are about 0.095 rather than 0.
    for (long k = 0; k < 9; k++)
        EXPECT_DOUBLE_EQ(s.data[k], 0.5 - 0.5 * std::cos(2 * M_PI * (k + 1) / 10.0));
}

TEST(Windows, WaveampcheckScalesOnlyFrom32000)
{
    struct Case {
        double peak, factor;
    } cases[] = {{31999.0, 1.0}, {32000.0, 1.0}, {40000.0, 0.8}, {-40000.0, 0.8}};
    // The factor is 32000 over the largest magnitude: 32000 / 40000 = 0.8, for a negative peak
    // too. It applies to the whole signal, which is why the small first sample is checked along
    // with the peak.
    for (const Case &c : cases) {
        DVECTOR_CLASS x(3);
        x.data[0] = 100.0;
        x.data[1] = c.peak;
        x.data[2] = -50.0;
        waveampcheck(&x, 0);
        EXPECT_DOUBLE_EQ(x.data[0], 100.0 * c.factor) << c.peak;
        EXPECT_DOUBLE_EQ(x.data[1], c.peak * c.factor) << c.peak;
    }
}

TEST(Mixing, BandsByRateAndCount)
{
    // The return value tells whether the Bark layout was chosen. That takes a matching pair of
    // rate and count: 21 bands are Bark at 16 kHz but not at 48 kHz.
    struct Case {
        double fs;
        long bands;
        bool bark;
    } cases[] = {{16000, 21, true}, {16000, 5, false}, {48000, 25, true}, {48000, 21, false}, {32000, 24, true}};
    long lo, hi;
    for (const Case &c : cases)
        EXPECT_EQ(psres_band(0, c.bands, 1024, c.fs, &lo, &hi), c.bark) << c.fs << " " << c.bands;
    // The fixed bands at 16 kHz: 0-1, 1-2, 2-4, 4-6, 6-8 kHz.
    const long want[5][2] = {{0, 64}, {64, 128}, {128, 256}, {256, 384}, {384, 513}};
    // One bin is 16000 / 1024 = 15.625 Hz, so 1 kHz falls on bin 64. The upper limit is exclusive:
    // each band starts where the one before ended, and the last ends at 513 to take in bin 512,
    // the Nyquist bin.
    for (long i = 0; i < 5; i++) {
        psres_band(i, 5, 1024, 16000, &lo, &hi);
        EXPECT_EQ(lo, want[i][0]);
        EXPECT_EQ(hi, want[i][1]);
    }
    // The last Bark band reaches the Nyquist bin.
    psres_band(20, 21, 1024, 16000, &lo, &hi);
    EXPECT_EQ(hi, 513);
}

TEST(Mixing, AperiodicityWeightsNoiseAgainstPulse)
{
    const long n = 1024;
    std::mt19937 g(5);
    std::normal_distribution<double> nd;
    std::vector<double> noise(n), pulse(n, 0.0);
    for (double &x : noise)
        x = nd(g);
    pulse[511] = 10.0;
    // Builds fresh records with zeroed imaginary parts for each run, so one mixing cannot affect
    // the next. The 0 after the pulse is the row of ap to use.
    auto run = [&](DMATRIX_CLASS *ap, int mix, int rndphs, RPHAPF_CLASS *f) {
        DVECTOR_CLASS N(n, noise.data(), nullptr), P(n, pulse.data(), nullptr), out(n, 0.0);
        N.dvialloc(0.0);
        P.dvialloc(0.0);
        psres_mix_rndphs(ap, &N, &P, 0, &out, f, 16000, mix, rndphs);
        return std::vector<double>(out.data, out.data + n);
    };
    auto close = [&](const std::vector<double> &a, const std::vector<double> &b, double tol) {
        for (long k = 0; k < n; k++)
            if (std::fabs(a[k] - b[k]) > tol)
                return false;
        return true;
    };
    std::vector<double> sum(n);
    for (long k = 0; k < n; k++)
        sum[k] = noise[k] + pulse[k];
    EXPECT_EQ(run(nullptr, 0, 0, nullptr), pulse);  // nothing asked: the pulse
    EXPECT_TRUE(close(run(nullptr, 1, 0, nullptr), sum, 1e-12));  // no ap: noise untouched
    auto zero = Ap(1, 5, 0.0), low = Ap(1, 5, -200.0);
    EXPECT_TRUE(close(run(zero.get(), 1, 0, nullptr), noise, 1e-12));  // 0 dB: noise only
    // At -200 dB the noise is tiny but not zero, so the tolerance is wider than in the other
    // comparisons.
    EXPECT_TRUE(close(run(low.get(), 1, 0, nullptr), pulse, 1e-6));     // far below: pulse only
    // A random phase spreads the pulse in time and roughly keeps its energy
    // (the all-pass is not conjugate-symmetric; its real part is taken).
    long seed = 1;
    RPHAPF_CLASS f(16000, n, &seed);
    std::vector<double> r = run(nullptr, 0, 1, &f);
    // The pulse of height 10 has energy 100. Its own sample is left out of spread, which would
    // stay near 0 if the phase had not been altered.
    double e = 0, spread = 0;
    for (long k = 0; k < n; k++) {
        e += r[k] * r[k];
        if (k != 511)
            spread += r[k] * r[k];
    }
    EXPECT_NEAR(e, 100.0, 30.0);
    EXPECT_GT(spread, 1.0);
    EXPECT_NE(seed, 1);  // the draws stepped the caller's seed
}

TEST(Mixing, ImpulseFormMatchesTheGeneralMixing)
{
    // The renderer's form (pulse spectrum from a table, one inverse
    // transform) against the general one, same noise, same seed.
    const long n = 2048, C = 1023;
    std::mt19937 g(9);
    std::normal_distribution<double> nd;
    std::vector<double> noise(n);
    for (double &x : noise)
        x = nd(g);
    std::vector<double> roots(2 * n);
    vocoder_roots(n, roots.data());
    auto ap21 = Ap(3, 21, -12.0), ap5 = Ap(3, 5, -3.0);
    // Row 1 is the one the mixing calls below ask for, so this makes its last Bark band pure noise
    // while the other bands stay at -12 dB.
    ap21->data[1][20] = 0.0;
    struct Case {
        DMATRIX_CLASS *ap;
        int mix, rndphs;
    } cases[] = {{ap21.get(), 1, 1}, {ap5.get(), 1, 0}, {nullptr, 1, 1}, {ap5.get(), 0, 1}, {nullptr, 0, 0}};
    for (const Case &c : cases) {
        // Two seeds with the same start give both forms the same random phases without one using
        // up the draws of the other.
        long s1 = 5, s2 = 5;
        RPHAPF_CLASS f1(16000, 1024, &s1), f2(16000, 1024, &s2);
        DVECTOR_CLASS N1(n, noise.data(), nullptr), N2(n, noise.data(), nullptr), P1(n, 0.0), P2(n, 0.0);
        DVECTOR_CLASS o1(n, 0.0), o2(n, 0.0);
        N1.dvialloc(0.0);
        N2.dvialloc(0.0);
        P1.dvialloc(0.0);
        P2.dvialloc(0.0);
        // Only the general form gets the pulse as samples. P2 stays zero, because the impulse form
        // is told the height and the position C as arguments.
        P1.data[C] = std::sqrt(133.3);
        psres_mix_rndphs(c.ap, &N1, &P1, 1, &o1, &f1, 16000, c.mix, c.rndphs);
        psres_mix_impulse(c.ap, &N2, &P2, std::sqrt(133.3), C, roots.data(), 1, &o2, &f2, 16000, c.mix, c.rndphs);
        for (long k = 0; k < n; k++)
            ASSERT_NEAR(o1.data[k], o2.data[k], 1e-9) << c.mix << c.rndphs << " at " << k;
        // Equal seeds afterwards show that both forms made the same draws; otherwise they could
        // agree on this pulse and part on the next.
        EXPECT_EQ(s1, s2);
    }
}

TEST(Mixing, GroupDelayWeightAndAllPass)
{
    // Element k stands for frequency (k + 1) fs / n: 3500 Hz is element 223.
    std::unique_ptr<DVECTOR_CLASS> w(xgdweight(16000, 300, 3500, 1024));
    EXPECT_EQ(w->length, 513);
    // Element 223 lies at 224 * 16000 / 1024 = 3500 Hz, the given boundary, where the weight is
    // halfway.
    EXPECT_DOUBLE_EQ(w->data[223], 0.5);
    std::unique_ptr<DVECTOR_CLASS> g(xgrpdlywin(16000, 70, 1024));
    double sum = 0;
    for (long k = 0; k < g->length; k++)
        sum += g->data[k];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_GT(g->data[512], g->data[511]);  // peak at n/2
    EXPECT_GT(g->data[512], g->data[513]);
    long seed = 3;
    RPHAPF_CLASS f(16000, 1024, &seed);
    f.getrandomapf();
    // Magnitude 1 in each tested bin is what makes the filter an all-pass: it alters phase only.
    for (long k = 0; k < 1024; k += 13)
        EXPECT_NEAR(std::hypot(f.apf->data[k], f.apf->imag[k]), 1.0, 1e-12);
    // A pulse spectrum longer than the all-pass loses its upper bins.
    DVECTOR_CLASS spc(2048, 1.0);
    spc.dvialloc(0.0);
    // The all-pass has 1024 bins, so the spectrum is cleared from bin 1024 up, while bin 100 keeps
    // its magnitude of 1 and only turns in phase.
    f.randomspec(&spc);
    EXPECT_EQ(spc.data[1024], 0.0);
    EXPECT_EQ(spc.imag[2047], 0.0);
    EXPECT_NEAR(std::hypot(spc.data[100], spc.imag[100]), 1.0, 1e-12);
}

TEST(Frames, CoefficientsMoveTowardsTheNextRowAndTheLastIsHeld)
{
    // A gain-only cepstrum with alpha 0 makes the filter a pure gain.
    const int m = 4, n = 80;
    // The postfilter is on, but with all coefficients above c0 at zero it has nothing to sharpen
    // and the gain stays as given.
    globalP gp = Params(16000, 0.0f, 0.1f);
    VSetup s(m);
    std::vector<double> r0(m + 1, 0.0), r1(m + 1, 0.0);
    r0[0] = std::log(2.0);
    r1[0] = std::log(4.0);
    std::vector<double> x(n, 1.0);
    // The first call on a setup has no earlier row to start from, so it stores this one and leaves
    // the samples alone.
    vocoder(x.data(), r0.data(), m, n, nullptr, &gp, &s.vs);  // loads only
    EXPECT_EQ(x[0], 1.0);
    vocoder(x.data(), r1.data(), m, n, nullptr, &gp, &s.vs);
    // The log gain moves in a straight line from the stored row to the new one: 2 at j = 0 and
    // about 2.83 at j = 40. The full 4 is only reached where the next frame begins.
    for (int j = 0; j < n; j += 7)
        EXPECT_NEAR(x[j], std::exp(std::log(2.0) + j * (std::log(4.0) - std::log(2.0)) / n), 1e-12) << j;
    std::vector<double> y(n, 1.0);
    // Passing the same row again makes both ends of the interpolation equal, which is how a last
    // frame is held.
    vocoder(y.data(), r1.data(), m, n, nullptr, &gp, &s.vs);
    for (int j = 0; j < n; j += 9)
        EXPECT_NEAR(y[j], 4.0, 1e-12);
}

TEST(Frames, FilteringWithoutAStreamGivesTheSamplesOfThePlainFilter)
{
    // Without a stream the frame loop runs its filter stages side by side;
    // with one it calls mlsadf per sample. Both must give the same bits,
    // frame after frame (the delays carry over).
    std::mt19937 g(29);
    std::normal_distribution<double> u(0.0, 1.0);
    // The stream serves only to select the per-sample path; what is written to it is discarded.
    FILE *sink = fopen("/dev/null", "wb");
    ASSERT_NE(sink, nullptr);
    for (int m : {2, 3, 24, 44, 127}) {
        for (float alpha : {0.0f, 0.42f, 0.55f}) {
            const int n = 160;
            globalP gp = Params(32000, alpha, 0.4f);
            // The paths need separate setups, since each must carry its own delays and previous
            // row from frame to frame.
            VSetup fast(m), plain(m);
            // Frame 0 only loads the coefficients, so the filters are really compared in the five
            // frames after it.
            for (int f = 0; f < 6; f++) {
                std::vector<double> row(m + 1);
                for (int k = 0; k <= m; k++)
                    row[k] = (k == 0 ? 2.0 : 0.0) + u(g) / (1.0 + k);
                std::vector<double> x(n);
                for (double &v : x)
                    v = 100.0 * u(g);
                std::vector<double> y = x;
                vocoder(x.data(), row.data(), m, n, nullptr, &gp, &fast.vs);
                vocoder(y.data(), row.data(), m, n, sink, &gp, &plain.vs);
                // The path with a stream also leaves its filtered samples in the buffer, which
                // allows a direct comparison.
                for (int j = 0; j < n; j++)
                    ASSERT_EQ(x[j], y[j]) << "m " << m << " alpha " << alpha << " frame " << f << " sample " << j;
            }
        }
    }
    fclose(sink);
}

// Samples of a render with a flat spectrum and pulses only: the pitch
// marks show as isolated values sqrt(period).
std::vector<long> Marks(const DVECTOR_CLASS &w)
{
    std::vector<long> at;
    // The threshold removes rounding residue only; the pulses here are sqrt(period), above 11.
    for (long k = 0; k < w.length; k++)
        if (std::fabs(w.data[k]) > 1e-9)
            at.push_back(k);
    return at;
}

TEST(Synthesis, PitchMarksFollowThePeriod)
{
    struct Case {
        double f0, period;
    } cases[] = {{123.0, 16000.0 / 123.0}, {50.0, 16000.0 / 70.0}};  // 70 Hz floor
    for (const Case &c : cases) {
        globalP gp = Params(16000, 0.42f, 0.0f);
        const long T = 20;
        auto mc = Mcep(T, 24);
        auto f0 = F0(T, c.f0);
        long seed = 1;
        // The caller owns the returned waveform, hence the unique_ptr.
        std::unique_ptr<DVECTOR_CLASS> w(synthesis_body(mc.get(), nullptr, f0.get(), 16000, 5, &gp, nullptr, 0, 0, &seed));
        ASSERT_TRUE(w);
        std::vector<long> at = Marks(*w);
        ASSERT_GE(at.size(), 3u);
        for (size_t k = 0; k < at.size(); k++) {
            // Each mark is rounded from the exact multiple of the period, so rounding errors do
            // not add up. At the 70 Hz floor the period is 228.57 and the marks are 0, 229, 457,
            // 686; stepping by a rounded 229 would give 458 for the third.
            EXPECT_EQ(at[k], (long)std::floor(k * c.period + 0.5)) << c.f0 << " mark " << k;
            EXPECT_NEAR(w->data[at[k]], std::sqrt(c.period), 1e-9);
        }
        EXPECT_EQ(w->length, at.back() + 1025);
    }
}

TEST(Synthesis, UnvoicedMarksLieTwoFramesApart)
{
    // 10 unvoiced frames of 80 samples: marks at 0, 160 .. 800 (frame 9),
    // and the output ends 1025 samples after the last mark.
    globalP gp = Params(16000, 0.42f, 0.1f);
    auto mc = Mcep(10, 24, 2.0, 0.01);
    auto f0 = F0(0, 0.0);  // frames beyond F0 are unvoiced
    long seed = 1;
    std::unique_ptr<DVECTOR_CLASS> w(synthesis_body(mc.get(), nullptr, f0.get(), 16000, 5, &gp, nullptr, 1, 1, &seed));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->length, 800 + 1025);
    for (long k = 0; k < w->length; k++)
        ASSERT_TRUE(std::isfinite(w->data[k]));
}

TEST(Synthesis, SeedMakesTheWaveform)
{
    globalP gp = Params(16000, 0.42f, 0.1f);
    const long T = 40;
    auto mc = Mcep(T, 24, 3.0, 0.05);
    auto ap = Ap(T, 5, -10.0);
    auto f0 = F0(T, 140.0);
    // The last 15 frames are unvoiced, so one render covers both kinds of frame and the change
    // between them.
    for (long t = 25; t < T; t++)
        f0->data[t] = 0.0;
    // The seed is passed by value, so each render starts from the number given, whatever the
    // synthesis does to it through the pointer.
    auto render = [&](long seed) {
        std::unique_ptr<DVECTOR_CLASS> w(synthesis_body(mc.get(), ap.get(), f0.get(), 16000, 5, &gp, nullptr, 1, 1, &seed));
        return std::vector<double>(w->data, w->data + w->length);
    };
    std::vector<double> a = render(1), b = render(1), c = render(2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double peak = 0;
    for (double x : a)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 1.0);
    EXPECT_LE(peak, 32000.0);
}

TEST(Synthesis, RefusesRatesTheBuffersCannotTake)
{
    auto mc = Mcep(4, 24);
    auto f0 = F0(4, 100.0);
    long seed = 1;
    struct Case {
        double fs, shiftms;
        bool ok, psola_ok;
    } cases[] = {{16000, 5, true, true},   {48000, 5, true, false}, {0, 5, false, false},
                 {-8000, 5, false, false}, {50, 5, false, false},  {72000, 5, false, false},
                 {20000, 5, true, false},  {16000, 70, false, false}};
    // A refusal is a null result. The frame lengths are 80 samples at 16 kHz, 0.25 at 50 Hz, 360
    // at 72 kHz and 1120 for the 70 ms shift. Of these cases the PSOLA body takes only 16 kHz with
    // 5 ms, so 20 and 48 kHz pass in one body and not in the other.
    for (const Case &c : cases) {
        globalP gp = Params((int)c.fs, 0.42f, 0.1f);
        std::unique_ptr<DVECTOR_CLASS> w(synthesis_body(mc.get(), nullptr, f0.get(), c.fs, c.shiftms, &gp, nullptr, 1, 1, &seed));
        EXPECT_EQ(w != nullptr, c.ok) << c.fs << " " << c.shiftms;
        std::unique_ptr<DVECTOR_CLASS> p(synthesis_body_psola(mc.get(), nullptr, f0.get(), c.fs, c.shiftms, &gp, 1, 0));
        EXPECT_EQ(p != nullptr, c.psola_ok) << c.fs << " " << c.shiftms;
    }
}

TEST(Synthesis, PsolaAndClassicFrameVocoderRender)
{
    globalP gp = Params(16000, 0.42f, 0.0f);
    const long T = 12;
    auto mc = Mcep(T, 24);
    auto f0 = F0(T, 100.0);
    std::unique_ptr<DVECTOR_CLASS> w(synthesis_body_psola(mc.get(), nullptr, f0.get(), 16000, 5, &gp, 0, 0));
    ASSERT_TRUE(w);
    // Flat filter, pulses only: marks every 160 samples, each sqrt(160).
    std::vector<long> at = Marks(*w);
    ASSERT_GE(at.size(), 3u);
    // The distance between marks is tested, not their absolute place: 16000 / 100 = 160 samples.
    EXPECT_EQ(at[1] - at[0], 160);
    EXPECT_NEAR(w->data[at[0]], std::sqrt(160.0), 1e-9);

    // Classic frame vocoder: 100 Hz pulses of sqrt(160) into a stream.
    FILE *fp = tmpfile();
    ASSERT_TRUE(fp);
    VSetup s(2);
    // The frame length and rate are set by hand, because init_vocoder was given only the order. 80
    // samples at 16 kHz are one 5 ms frame.
    s.vs.fprd = 80;
    s.vs.rate = 16000;
    const float flat[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 5; k++)
        vocoder(100.0, flat, 2, fp, &gp, &s.vs);
    // Four written frames of 80 samples at 2 bytes each make 640 bytes.
    EXPECT_EQ(ftell(fp), 4 * 80 * 2);  // the first frame only loads
    // Besides going back to the start, this is the repositioning that C requires between writing
    // to a stream and reading from it.
    rewind(fp);
    std::vector<short> out(320);
    ASSERT_EQ(fread(out.data(), 2, 320, fp), 320u);
    fclose(fp);
    int pulses = 0;
    for (short v : out)
        if (v) {
            // sqrt(160) is 12.65 and the conversion cuts off the fraction; rounding would give 13.
            EXPECT_EQ(v, 12);  // (int) sqrt(160)
            pulses++;
        }
    EXPECT_EQ(pulses, 3);  // the counter reaches the pitch at 0, 159, 319
}

}  // namespace
