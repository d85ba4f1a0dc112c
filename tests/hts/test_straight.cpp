#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "hts/straight/straight_synth_sub.h"
#include "hts/straight/straight_synth_tb06.h"
#include "hts/straight/straight_vconv_sub.h"
#include "hts/vocoder.h"
#include "road_fixture.h"
#include "sp/interp.h"
#include "sp/voperate.h"

using namespace quil;

namespace {

// Frames of a flat spectrum (H columns) at f0 Hz (0 unvoiced), bands of ap dB.
struct Input {
    DMATRIX sg, ap;
    DVECTOR f0;
    Input(long F, long H, double hz, double db = -20.0, long bands = 5)
    {
        sg = xdmnums(F, H, 100.0);
        ap = xdmnums(F, bands, db);
        f0 = xdvalloc(F);
        for (long t = 0; t < F; t++)
            f0->data[t] = hz;
    }
    ~Input()
    {
        xdmfree(sg);
        xdmfree(ap);
        xdvfree(f0);
    }
    DVECTOR Run(double fs = 16000, double pitch = 1.0, double shift = 5.0)
    {
        return straight_synth_tb06ca(sg, f0, fs, shift, 1.2, pitch, 1.0, 1.0, 70.0, 0.5, 3500.0, 0.2, ap, nullptr, 1,
                                     0, 1, 0);
    }
};

// The active-segment level of ss_waveampcheck_tb06 (15 ms segments).
double Level(DVECTOR x, double fs)
{
    const long s = std::lround(0.015 * fs), K = (x->length + s - 1) / s;
    std::vector<double> p;
    for (long k = 0; k + 1 < K; k++) {
        double sum = 0;
        for (long i = k * s; i < (k + 1) * s; i++)
            sum += x->data[i] == 0.0 ? 1e-6 : x->data[i] * x->data[i];
        p.push_back(sum / s);
    }
    double mean = 0, level = 0;
    for (double v : p)
        mean += v / p.size();
    int n = 0;
    for (double v : p)
        if (v > mean / 30)
            level += v, n++;
    return level / n;
}

TEST(Straight, FormatAndParameterChecks)
{
    struct Case {
        long F, H;
        double fs, pitch;
        bool ok;
    } cases[] = {{20, 513, 16000, 1.0, true}, {20, 500, 16000, 1.0, false}, {20, 513, 0, 1.0, false},
                 {20, 513, 16000, 0.1, false}, {1, 513, 16000, 1.0, false},  {20, 2, 16000, 1.0, true}};
    for (const Case &c : cases) {
        Input in(c.F, c.H, 120.0);
        DVECTOR w = in.Run(c.fs, c.pitch);
        EXPECT_EQ(w != nullptr, c.ok) << c.F << " " << c.H << " " << c.fs << " " << c.pitch;
        xdvfree(w);
        EXPECT_EQ(ss_frphstable, nullptr);  // the tables are freed on every way out
        EXPECT_EQ(ss_phstransw, nullptr);
    }
}

TEST(Straight, LengthLevelAndVoicing)
{
    // 200 frames at 16 kHz, 5 ms: L = 199 x 80 + 1 samples.
    Input voiced(200, 513, 120.0), unvoiced(200, 513, 0.0);
    const double target = std::pow(32768.0 * std::pow(10.0, -22.0 / 20.0), 2.0);
    for (Input *in : {&voiced, &unvoiced}) {
        DVECTOR w = in->Run();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->length, 199 * 80 + 1);
        EXPECT_NEAR(Level(w, 16000) / target, 1.0, 0.05);  // 22 dB below full scale
        double peak = 0;
        for (long i = 0; i < w->length; i++) {
            ASSERT_TRUE(std::isfinite(w->data[i]));
            peak = std::max(peak, std::fabs(w->data[i]));
        }
        EXPECT_GT(peak, 1000.0);
        xdvfree(w);
    }
    // An all-zero spectrogram gives finite samples (the logarithm of 0 is
    // ln(1e-10)) and a finite gain.
    Input zero(50, 513, 120.0);
    dmnums(zero.sg, 50, 513, 0.0);
    DVECTOR w = zero.Run();
    ASSERT_TRUE(w);
    for (long i = 0; i < w->length; i++)
        ASSERT_TRUE(std::isfinite(w->data[i]));
    xdvfree(w);
}

// Inputs that would loop without end (a step that never moves on) or hand
// on NaN samples are refused with the usual messages.
TEST(Straight, RunawayAndNonFiniteInputsAreRefused)
{
    const double inf = INFINITY, nan = NAN;
    struct Case {
        const char *what;
        double fs, shift, pitch, fc, f0, sg, ap;
        const char *msg;
    } cases[] = {
        {"negative rate and shift", -16000, -5, 1, 1, 120, 100, -20, "straight synth: wrong parameter value\n"},
        {"infinite pitch scale", 16000, 5, inf, 1, 120, 100, -20, "straight synth: wrong parameter value\n"},
        {"NaN frequency scale", 16000, 5, 1, nan, 120, 100, -20, "straight synth: wrong parameter value\n"},
        {"infinite F0", 16000, 5, 1, 1, inf, 100, -20, "straight synth: wrong format of analysis data\n"},
        {"F0 above the rate", 16000, 5, 1, 1, 1e12, 100, -20, "straight synth: wrong format of analysis data\n"},
        {"infinite spectrum", 16000, 5, 1, 1, 120, inf, -20, "straight synth: wrong format of analysis data\n"},
        {"NaN spectrum", 16000, 5, 1, 1, 120, nan, -20, "straight synth: wrong format of analysis data\n"},
        {"NaN aperiodicity", 16000, 5, 1, 1, 120, 100, nan, "straight synth: wrong format of analysis data\n"},
    };
    for (const Case &c : cases) {
        Input in(20, 33, 120.0);
        in.f0->data[7] = c.f0;
        in.sg->data[7][3] = c.sg;
        in.ap->data[7][1] = c.ap;
        testing::internal::CaptureStderr();
        DVECTOR w = straight_synth_tb06ca(in.sg, in.f0, c.fs, c.shift, 1.2, c.pitch, c.fc, 1.0, 70.0, 0.5, 3500.0,
                                          0.2, in.ap, nullptr, 1, 0, 1, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.msg) << c.what;
        EXPECT_EQ(w, nullptr) << c.what;
        xdvfree(w);
        EXPECT_EQ(ss_phstransw, nullptr) << c.what;
    }
    // Values past the frames in use, and an aperiodicity of minus infinity
    // (no aperiodic part), still render finite samples.
    Input in(20, 33, 120.0);
    in.ap->data[4][0] = -INFINITY;
    DVECTOR f0 = xdvalloc(25);
    for (long t = 0; t < 25; t++)
        f0->data[t] = 120.0;
    f0->data[22] = INFINITY;
    DVECTOR w = straight_synth_tb06ca(in.sg, f0, 16000, 5, 1.2, 1, 1, 1, 70, 0.5, 3500, 0.2, in.ap, nullptr, 1, 0,
                                      1, 0);
    ASSERT_TRUE(w);
    for (long i = 0; i < w->length; i++)
        ASSERT_TRUE(std::isfinite(w->data[i])) << i;
    xdvfree(w);
    xdvfree(f0);
    // The per-frame variant takes the same checks.
    DVECTOR ap = xdvalloc(20);
    for (double fs : {-16000.0, 16000.0}) {
        Input v(20, 33, 120.0);
        v.f0->data[5] = fs > 0 ? INFINITY : 120.0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(straight_synth_tb06(v.sg, v.f0, ap, fs, fs > 0 ? 5 : -5, 1, 1, 1, 70, 0.5, 3500, 0.2, 1, 0, 1, 0),
                  nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << fs;
    }
    xdvfree(ap);
}

TEST(Straight, Subroutines)
{
    EXPECT_DOUBLE_EQ(sigmoid(0.0, 1.2, 0.25), 0.0);
    EXPECT_DOUBLE_EQ(sigmoid(1.0, 1.2, 0.25), 1.0);
    DVECTOR t = ss_xfractpitchtbl(64);
    EXPECT_EQ(t->data[0], 0.0);
    EXPECT_NEAR(t->data[32], 0.0, 1e-15);
    for (long i = 1; i < 32; i++)
        EXPECT_NEAR(t->data[32 + i], -t->data[32 - i], 1e-12);
    xdvfree(t);
    // Minimum-phase folding: doubled below N/2, zero from N/2.
    DVECTOR c = xdvinit(1.0, 0.0, 8.0);
    ss_ceptompc(c, 8);
    EXPECT_EQ(std::vector<double>(c->data, c->data + 8), (std::vector<double>{1, 2, 2, 2, 0, 0, 0, 0}));
    xdvfree(c);
    // The level normalisation puts any signal at the same level; zeros stay
    // zeros with a finite gain.
    DVECTOR x = xdvrandn(16000);
    for (long i = 0; i < x->length; i++)
        x->data[i] *= 5.0;
    ss_waveampcheck_tb06(x, 16000, 15.0);
    EXPECT_NEAR(Level(x, 16000) / std::pow(32768.0 * std::pow(10.0, -22.0 / 20.0), 2.0), 1.0, 0.01);
    xdvfree(x);
    DVECTOR z = xdvalloc(1000);
    ss_waveampcheck_tb06(z, 16000, 15.0);
    EXPECT_EQ(z->data[10], 0.0);
    xdvfree(z);
    // Unit all-pass from a random group delay.
    DVECTOR G = ss_xfgrpdlywin(16000, 70, 1024), Q = ss_xgdweight(16000, 300, 3500, 1024);
    EXPECT_DOUBLE_EQ(Q->data[223], 0.5);
    DVECTOR a = ss_xgetrandomapf(G, Q, 16000, 70, 0.5, 1024);
    for (long j = 0; j < 1024; j += 17)
        EXPECT_NEAR(std::hypot(a->data[j], a->imag[j]), 1.0, 1e-12);
    xdvfree(a);
    xdvfree(G);
    xdvfree(Q);
    ss_xfree_sub();
}

TEST(StraightConversions, WarpingAndSpectra)
{
    const double c1[4] = {0.5, -0.25, 0.125, 0.0625};
    double c2[6];
    freqt(c1, 3, c2, 5, 0.0);
    for (int k = 0; k < 6; k++)
        EXPECT_DOUBLE_EQ(c2[k], k < 4 ? c1[k] : 0.0);
    freqt(c1, -1, c2, 5, 0.42);
    for (double v : c2)
        EXPECT_EQ(v, 0.0);
    // [c0, 0, ...] is a flat row exp(c0): 257 magnitudes for fftl 512.
    DVECTOR c = xdvalloc(25);
    c->data[0] = 2.0;
    DVECTOR lin = xcep2mpmcep(c, 256, 512, 1, 1, 0.42);
    DVECTOR row = xget_cep2vec(lin, 512);
    ASSERT_EQ(row->length, 257);
    for (long k = 0; k < row->length; k += 16)
        EXPECT_NEAR(row->data[k], std::exp(2.0), 1e-9);
    xdvfree(lin);
    xdvfree(row);
    // alpha 0, m = fftl/2: the input with c[1..fftl/2 - 1] halved.
    DVECTOR in = xdvalloc(9);
    for (long k = 0; k < 9; k++)
        in->data[k] = 1.0 + k;
    DVECTOR out = xcep2mpmcep(in, 8, 16, 1, 1, 0.0);
    for (long k = 0; k < 9; k++)
        EXPECT_DOUBLE_EQ(out->data[k], (1.0 + k) * (k >= 1 && k <= 7 ? 0.5 : 1.0)) << k;
    xdvfree(out);
    // The round trip through the spectrum gives the cepstrum back.
    DVECTOR sp = xget_cep2vec(in, 16);
    DVECTOR back = xget_vec2cep(sp, 3, 1);
    xdvfree(sp);
    EXPECT_EQ(back->length, 4);
    xdvfree(back);
    xdvfree(in);
    xdvfree(c);
    // Powers.
    DVECTOR ones = xdvinit(1.0, 0.0, 9.0);
    EXPECT_DOUBLE_EQ(spvec2pow(ones, 0), 1.0);
    EXPECT_NEAR(spvec2pow(ones, 1), 0.0, 1e-12);
    xdvfree(ones);
    // Frame powers about their mean: a silent spectrogram is 0 dB throughout.
    DMATRIX sg = xdmnums(2, 5, 1.0);
    for (long j = 0; j < 5; j++)
        sg->data[1][j] = 3.0;  // 9 times the power of row 0
    DVECTOR norm = xspg2pow_norm(sg);
    EXPECT_NEAR(norm->data[0], 10.0 * std::log10(0.2), 1e-12);
    EXPECT_NEAR(norm->data[1], 10.0 * std::log10(1.8), 1e-12);
    xdvfree(norm);
    dmnums(sg, 2, 5, 0.0);
    norm = xspg2pow_norm(sg);
    EXPECT_EQ(norm->data[0], 0.0);
    EXPECT_EQ(norm->data[1], 0.0);
    xdvfree(norm);
    xdmfree(sg);
    DVECTOR wave = xdvrandn(1000);
    DVECTOR p = xget_wave2powvec(wave, 16000, 25, 5, 0, 1);
    EXPECT_EQ(p->length, 13);
    xdvfree(p);
    xdvfree(wave);
}

TEST(StraightConversions, CepstrumFile)
{
    std::string path = "/tmp/quil_dfcep_test.bin";
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_TRUE(fp);
    const float recs[3][3] = {{1.0f, 0, 0}, {0.5f, 0.1f, 0}, {0, 0, 0}};
    fwrite(recs, sizeof recs, 1, fp);
    fwrite(recs, 4, 2, fp);  // a trailing partial record is ignored
    fclose(fp);
    DMATRIX s = xread_dfcep2spg(path.c_str(), 3, 64, 1, 1, 0, 16000, 5, 0.42);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->row, 3);
    EXPECT_EQ(s->col, 33);
    EXPECT_NEAR(s->data[0][5], std::exp(1.0), 1e-9);
    xdmfree(s);
    remove(path.c_str());
    EXPECT_EQ(xread_dfcep2spg("/nonexistent/x", 3, 64, 1, 1, 0, 16000, 5, 0.42), nullptr);
}

TEST(StraightRoad, ExampleMarkupAndTheVoiceSwitch)
{
    using namespace roadfix;
    ASSERT_EQ(example_htsmgr_add(Voice()), 1);
    // A voice whose configuration says straight = 1 renders by STRAIGHT.
    ExampleHtsOptions o;
    o.straight = true;
    std::string err;
    ZEVA_htsvoice *hv = example_htsvoice_new(o, &err);
    ASSERT_TRUE(hv) << err;
    ASSERT_EQ(ZEVA_htsvoice_straight(hv), 1);
    ZEVA_htsspurt *hs = ZEVA_htsspurt_new(hv);
    Utt u(Voice());
    ZEVA_spurt_set_htsspurt(u.s, hs);
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    ASSERT_EQ(ZEVAHTS_spurt_synth(EXAMPLE_MARKUP, u.s, u.lx, u.lts, ab, 0), ZEVA_OK)
        << ZEVA_buf_get(ZEVA_spurt_error(u.s));
    // N = P + (frames - first - last) x R / 200 + Q
    const int R = 16000;
    const long P = (long)(int)(0.3f * R), Q = (long)(int)(0.2f * R);
    const long mid = (long)(hs->nframes - hs->firstphone - hs->lastphone) * R / 200;
    EXPECT_EQ(ZEVA_abuf_wav_sz(ab), P + mid + Q);
    EXPECT_EQ(ZEVA_abuf_wav_srate(ab), R);
    // Through ZEVA_htsspurt_synth, which asks the voice.
    hs->state = 2;
    ASSERT_EQ(ZEVA_htsspurt_synth(hs, ab, 0.1f, 0.1f), 1);
    EXPECT_EQ(ZEVA_abuf_wav_sz(ab), 1600 + mid + 1600);
    // Refusals: state unchanged, buffer cleared, message.
    struct Case {
        int srate, fft;
        long frames;
    } cases[] = {{0, 512, -1}, {192001, 512, -1}, {16000, 500, -1}, {16000, 512, 1}, {16000, 1 << 30, -1}};
    for (const Case &c : cases) {
        hs->state = 2;
        hs->params.srate = c.srate;
        hs->params.straight_fft = c.fft;
        const int keep = hs->nframes;
        if (c.frames >= 0)
            hs->nframes = (int)c.frames;
        EXPECT_EQ(quil::TryHtsspurtStraightSynth(hs, ab, 0.1f, 0.1f, &err), 0) << c.fft;
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(hs->state, 2);
        EXPECT_EQ(ZEVA_abuf_wav_sz(ab), 0);
        hs->nframes = keep;
    }
    ZEVA_abuf_delete(ab);
    ZEVA_htsspurt_delete(hs);
    ZEVA_htsvoice_delete(hv);
}

}  // namespace

namespace {

TEST(StraightSpare, F0AndMixingRates)
{
    struct Case {
        double p, c, n, t, want;
    } cases[] = {{100, 0, 7, 0.3, 100}, {0, 120, 130, 0.3, 120}, {0, 120, 0, 0.3, 0}, {100, 120, 9, 0.25, 105},
                 {0, 0, 5, 0.5, 0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ss_getexactf0(c.p, c.c, c.n, c.t), c.want) << c.p << " " << c.c;
    double r1 = -1;
    EXPECT_DOUBLE_EQ(ss_getmixrate(0.25, 0.0, &r1, nullptr, 0), 1.0);
    EXPECT_DOUBLE_EQ(r1, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(ss_getmixrate(0.25, 0.0, &r1, nullptr, 1), 0.0);
    EXPECT_DOUBLE_EQ(r1, std::sqrt(0.5));
    DVECTOR f0 = xdvinit(100.0, 10.0, 130.0);  // 100 110 120 130
    EXPECT_DOUBLE_EQ(ss_extractf0(f0, 1.5), 115.0);
    xdvfree(f0);
}

TEST(StraightSpare, TimeMapsAndResampling)
{
    // Rows alternating 0 and 16 dB move the same in every window of 4 (a
    // movement of about 9 dB, where the search from -4 and 4 converges).
    const long R = 40;
    DMATRIX s = xdmalloc(R, 9);
    for (long r = 0; r < R; r++)
        for (long c = 0; c < 9; c++)
            s->data[r][c] = r % 2 ? std::pow(10.0, 0.8) : 1.0;
    DVECTOR m = makeimaptm(s, 5.0, 20.0, 5.0, 16000, 1.0);
    ASSERT_TRUE(m);
    EXPECT_NEAR((double)m->length, (R - 1) * 80.0 + 1.0, 0.02 * R * 80.0);
    for (long i = 1; i < m->length; i++)
        ASSERT_GE(m->data[i], m->data[i - 1]);
    xdvfree(m);
    EXPECT_EQ(makeimaptm(s, 5.0, 20.0, 5.0, 16000, 1e6), nullptr);  // out of reach
    // No movement at all: floored, and the search gives up instead of looping.
    dmnums(s, R, 9, 1.0);
    EXPECT_EQ(makeimaptm(s, 5.0, 20.0, 5.0, 16000, 1.0), nullptr);
    EXPECT_EQ(spcmovedb(s, 5.0, 1000.0, 5.0), nullptr);  // no window fits
    xdmfree(s);
    DMATRIX a = xdmnums(10, 2, 3.0);
    DVECTOR v = xdvalloc(25);
    DMATRIX b = aperiodiccomp(a, 5.0, v, 2.0);
    EXPECT_EQ(b->row, 25);
    EXPECT_DOUBLE_EQ(b->data[24][1], 3.0);
    xdmfree(b);
    const long span[2] = {10, 40};
    DMATRIX c = aperiodiccomp_unit(a, 5.0, span, 5.0);
    EXPECT_EQ(c->row, 8);
    xdmfree(c);
    xdvfree(v);
    xdmfree(a);
}

TEST(StraightSpare, WindowsWeightsAndTheVariant)
{
    // The low-cut window is the sigmoid of sb_xlowcutwin at frequency k fs/n
    // and 20 times the slope.
    DVECTOR ss = ss_xlowcutwin(16000, 200, 1000, 64), sb = sb_xlowcutwin(16000, 10, 1000 + 250, 64);
    for (long k = 0; k <= 32; k++)
        EXPECT_NEAR(ss->data[k], sb->data[k], 1e-12) << k;
    EXPECT_DOUBLE_EQ(ss->data[63], ss->data[1]);
    xdvfree(ss);
    xdvfree(sb);
    LVECTOR idx = xlvinit(0, 1, 32);
    ss_xfree_sub();
    EXPECT_EQ(ss_xgetmixweight(idx, 1.0, 0.5, 16000, 0), nullptr);  // no windows yet
    DVECTOR w = ss_xgetmixweight(idx, 1.0, 0.0, 16000, 64);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->length, 64);
    EXPECT_GT(w->data[32], 0.99);  // high band passes
    xdvfree(w);
    w = ss_xgetmixweight(idx, 1.0, 1.0, 16000, 0);
    ASSERT_TRUE(w);
    EXPECT_NEAR(w->data[5], 1.0, 1e-12);  // high + low
    xdvfree(w);
    xlvfree(idx);
    ss_xfree_sub();
    DVECTOR x = xdvinit(0.0, 0.0, 3.0);
    x->data[1] = 40000.0;
    ss_waveampcheck(x);
    EXPECT_DOUBLE_EQ(x->data[1], 32000.0);
    xdvfree(x);
    // The per-frame-aperiodicity variant: R frames of 80 samples, and an
    // aperiodicity at or below -0.25 taken as 0.
    Input in(50, 513, 120.0);
    DVECTOR ap = xdvalloc(50);
    for (long t = 0; t < 50; t++)
        ap->data[t] = t < 25 ? -0.3 : 2.0;
    DVECTOR out = straight_synth_tb06(in.sg, in.f0, ap, 16000, 5, 1, 1, 1, 70, 0.5, 3500, 0.2, 1, 0, 1, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->length, 50 * 80);
    for (long i = 0; i < out->length; i++)
        ASSERT_TRUE(std::isfinite(out->data[i]));
    xdvfree(out);
    ap->length = 10;
    EXPECT_EQ(straight_synth_tb06(in.sg, in.f0, ap, 16000, 5, 1, 1, 1, 70, 0.5, 3500, 0.2, 1, 0, 1, 0), nullptr);
    ap->length = 50;
    xdvfree(ap);
}

}  // namespace
