// F0 tracking, refinement, pruning and the candidate writers.
#include "analysis/tempo_track.h"

#include "analysis/straight_body_sub.h"
#include "analysis_fixture.h"
#include "sp/window.h"
#include "tempo_signals.h"

using namespace quil;

namespace {

// A power ratio whose 10 log10 is exactly r (r = -3 sits on the tracker's
// boundary, where the nearest double matters).
double ratio(double r)
{
    double x = std::pow(10.0, r / 10);
    for (int i = 0; i < 64 && 10 * std::log10(x) != r; i++)
        x = std::nextafter(x, 10 * std::log10(x) < r ? 1e9 : 0.0);
    return x;
}

// Candidates from per-frame rows of (frequency, sqrt error) per slot, and
// powers giving the high-band ratio R (dB) per frame.
struct Fixture {
    DMATRICES K;
    DVECTORS P;
    Fixture(const std::vector<std::vector<std::pair<double, double>>> &frames, const dv &R, bool extra = false)
    {
        long T = static_cast<long>(frames.size()), S = static_cast<long>(frames[0].size());
        K = xdmsalloc(extra ? 4 : 2);
        for (long i = 0; i < K->num_matrix; i++)
            K->matrix[i] = xdmalloc(S, T);
        for (long t = 0; t < T; t++)
            for (long c = 0; c < S; c++) {
                K->matrix[0]->data[c][t] = frames[t][c].first;
                K->matrix[1]->data[c][t] = frames[t][c].second * frames[t][c].second;
                if (extra) {
                    K->matrix[2]->data[c][t] = 10 * t + c;
                    K->matrix[3]->data[c][t] = -(10 * t + c);
                }
            }
        P = xdvsalloc(2);
        P->vector[0] = xdvalloc(T);
        P->vector[1] = xdvalloc(T);
        for (long t = 0; t < T; t++) {
            P->vector[0]->data[t] = 1.0;
            P->vector[1]->data[t] = ratio(R[t]);
        }
    }
    ~Fixture()
    {
        xdmsfree(K);
        xdvsfree(P);
    }
};

} // namespace

TEST(Track, ThreeFrameTracks)
{
    const double shift = 5; // th = 0.04 sqrt(5) = 0.089
    const std::pair<double, double> pad{0, 1e4};
    struct Case {
        const char *name;
        std::vector<std::vector<std::pair<double, double>>> frames;
        dv R, f0, err;
    } cases[] = {
        {"steady", {{{200, 0.01}, pad}, {{201, 0.02}, pad}, {{202, 0.01}, pad}}, {-20, -20, -20}, {200, 201, 202}, {0.01, 0.02, 0.01}},
        {"octave jump breaks the track", {{{200, 0.01}, pad}, {{400, 0.01}, pad}, {{202, 0.01}, pad}}, {-20, -20, -20}, {200, 0, 202}, {0.01, 1, 0.01}},
        {"no seed", {{{200, 0.2}, pad}, {{200, 0.5}, pad}, {{200, 0.3}, pad}}, {-20, -20, -20}, {0, 0, 0}, {1, 1, 1}},
        {"high band too strong", {{{200, 0.01}, pad}, {{200, 0.01}, pad}, {{200, 0.01}, pad}}, {-1, -2, -2.5}, {0, 0, 0}, {1, 1, 1}},
        {"nearest of two slots", {{{200, 0.01}, {350, 0.05}}, {{330, 0.05}, {205, 0.1}}, {{210, 0.03}, {100, 0.02}}}, {-20, -20, -20}, {200, 205, 210}, {0.01, 0.1, 0.03}},
        {"walk through an unreliable frame", {{{200, 0.01}, pad}, {{203, 0.5}, pad}, {{204, 0.01}, pad}}, {-20, -20, -20}, {200, 203, 204}, {0.01, 0.5, 0.01}},
        // Accepted first, then the error over 0.9 ends the walk.
        {"walk ends on a bad frame", {{{200, 0.01}, pad}, {{203, 0.95}, pad}, {{204, 0.5}, pad}}, {-20, -20, -20}, {200, 203, 0}, {0.01, 0.95, 1}},
        {"no match past the walk's end", {{{200, 0.01}, pad}, {{300, 0.5}, pad}, {{204, 0.5}, pad}}, {-20, -20, -20}, {200, 0, 0}, {0.01, 1, 1}},
        // A NaN frequency in the first slot does not hide the second.
        {"NaN frequency", {{{200, 0.01}, pad}, {{NAN, 0.5}, {201, 0.02}}, {{202, 0.01}, pad}}, {-20, -20, -20}, {200, 201, 202}, {0.01, 0.02, 0.01}},
        // A NaN error is no seed, nor reliable enough for the backward walk.
        {"NaN error", {{{200, NAN}, pad}, {{201, 0.5}, pad}, {{202, 0.01}, pad}}, {-10, -10, -10}, {0, 201, 202}, {1, 0.5, 0.01}},
    };
    for (auto &c : cases) {
        Fixture fx(c.frames, c.R);
        DVECTORS tr = f0track5(fx.K, fx.P, shift, 0);
        ASSERT_EQ(tr->num_vector, 2) << c.name;
        for (long t = 0; t < 3; t++) {
            EXPECT_NEAR(tr->vector[0]->data[t], c.f0[t], 1e-12) << c.name << " " << t;
            EXPECT_NEAR(tr->vector[1]->data[t], c.err[t], 1e-12) << c.name << " " << t;
        }
        xdvsfree(tr);
    }
}

TEST(Track, ExtrasPowersInPlaceAndSeedBackwards)
{
    const std::pair<double, double> pad{0, 1e4};
    // Frame 2 seeds; the backward walk takes frames 1 and 0. Frame 3's
    // floored powers give R = 0 dB: not voiced.
    Fixture fx({{{200, 0.3}, pad}, {{201, 0.3}, pad}, {{202, 0.01}, pad}, {{203, 0.01}, pad}}, {-20, -20, -20, -20}, true);
    fx.P->vector[1]->data[3] = 0; // floored to 1e-6 in place
    fx.P->vector[0]->data[3] = -5;
    DVECTORS tr = f0track5(fx.K, fx.P, 5, 1);
    ASSERT_EQ(tr->num_vector, 4);
    EXPECT_EQ(re(tr->vector[0]), dv({200, 201, 202, 0}));
    EXPECT_EQ(re(tr->vector[2]), dv({0, 10, 20, 1}));
    EXPECT_EQ(re(tr->vector[3]), dv({0, -10, -20, 0}));
    EXPECT_EQ(fx.P->vector[1]->data[3], 1e-6);
    EXPECT_EQ(fx.P->vector[0]->data[3], 1e-6);
    xdvsfree(tr);
}

TEST(Track, OutputHasTheCandidatesFrameCount)
{
    const std::pair<double, double> pad{0, 1e4};
    Fixture fx({{{200, 0.01}, pad}, {{201, 0.01}, pad}, {{202, 0.01}, pad}}, {-20, -20, -20});
    fx.P->vector[0]->length = fx.P->vector[1]->length = 2; // powers for two frames only
    DVECTORS tr = f0track5(fx.K, fx.P, 5, 0);
    EXPECT_EQ(re(tr->vector[0]), dv({200, 201, 0}));
    EXPECT_EQ(re(tr->vector[1]), dv({0.01, 0.01, 1}));
    xdvsfree(tr);
    // No frames at all, or a shift of 0: unvoiced throughout, no crash.
    tr = f0track5(fx.K, fx.P, 0, 0);
    EXPECT_EQ(re(tr->vector[0]), dv({0, 0, 0}));
    xdvsfree(tr);
    fx.P->vector[0]->length = fx.P->vector[1]->length = 3;
}

TEST(Track, GapFrameInTheWalkIsPassedOver)
{
    // Shift 1 ms: th = 0.04, and 208 lies exactly 0.04 from 200, so the
    // walk neither accepts nor ends at frame 1; frame 2 is accepted.
    const std::pair<double, double> pad{0, 1e4};
    Fixture fx({{{200, 0.01}, pad}, {{208, 0.5}, pad}, {{201, 0.5}, pad}}, {-20, -20, -20});
    DVECTORS tr = f0track5(fx.K, fx.P, 1, 0);
    EXPECT_EQ(re(tr->vector[0]), dv({200, 0, 201}));
    EXPECT_EQ(re(tr->vector[1]), dv({0.01, 1, 0.5}));
    xdvsfree(tr);
}

TEST(Track, LongShiftEndsTheWalkAfterOneFrame)
{
    // With 20 ms frames the forward walk stops after its first frame but
    // keeps tracking: frame 2 (reliable again) then continues the track.
    const std::pair<double, double> pad{0, 1e4};
    Fixture fx({{{200, 0.01}, pad}, {{203, 0.5}, pad}, {{205, 0.5}, pad}, {{206, 0.01}, pad}}, {-20, -20, -20, -20});
    DVECTORS tr = f0track5(fx.K, fx.P, 20, 0);
    EXPECT_EQ(re(tr->vector[0]), dv({200, 203, 205, 206}));
    xdvsfree(tr);
}

TEST(Prune, OutOfRangeValuesTakeTheBestInRange)
{
    DMATRIX K0 = make_matrix({{900, 100, 0}, {150, 700, 0}, {80, 50, 0}});
    DMATRIX E = make_matrix({{0.01, 0.01, 1}, {0.04, 0.01, 1}, {0.09, 0.04, 1}});
    DVECTOR f = make({900, 100, 0});
    pruningf0(K0, E, f, 500, 60);
    EXPECT_EQ(re(f), dv({150, 100, 0}));
    DVECTOR g = make({900, 700, 30});
    pruningf0(K0, E, g, 500, 60);
    EXPECT_EQ(re(g), dv({150, 100, 0}));
    // A slot with a NaN error comes last, not first.
    E->data[2][0] = NAN;
    g->data[0] = 900;
    pruningf0(K0, E, g, 500, 60);
    EXPECT_EQ(g->data[0], 150);
    xdmfree(K0);
    xdmfree(E);
    xdvfree(f);
    xdvfree(g);
}

class Writers : public SpTmpDir {};

TEST_F(Writers, CandidateF0FileReadsBack)
{
    DVECTOR f0 = make({120, 0}), a = make({0.5, 0.9});
    std::string p = path("x/c.f0");
    writecandf0file(a, f0, p.c_str(), 5);
    EXPECT_EQ(slurp(p), "# FrameShift=5\n120.0 1 0.5 0\n0.0 1 0.9 0\n");
    double shift = 0;
    DVECTOR back = xdvread_cf0file(p.c_str(), &shift);
    EXPECT_EQ(shift, 5.0);
    EXPECT_EQ(re(back), dv({120, 0}));
    xdvfree(back);
    std::string q = path("zero.f0");
    EXPECT_NE(stderr_of([&] { writecandf0file(a, f0, q.c_str(), 0); }), "");
    EXPECT_FALSE(std::filesystem::exists(q));
    write_text(path("file"), "x");
    std::string bad = path("file/c.f0");
    EXPECT_EXIT(writecandf0file(a, f0, bad.c_str(), 5), testing::ExitedWithCode(1), "Can't open file: .*file/c.f0\n");
    xdvfree(f0);
    xdvfree(a);
}

TEST_F(Writers, Listings)
{
    // Two frames, three slots; squared errors.
    DMATRIX K0 = make_matrix({{200, 0}, {400, 150}, {900, 300}});
    DMATRIX E = make_matrix({{0.01, 1e8}, {0.04, 0.09}, {0.0001, 0.01}});
    DVECTOR f = make({200, 0});
    std::string p = path("p2.txt");
    plotcandf0file2(K0, E, f, p.c_str(), 500, 60, 1);
    EXPECT_EQ(slurp(p), "# FrameShift=1\n0\t200.0\n0\t400.0\n1\t0.0\n1\t0.0\n1\t300.0\n1\t150.0\n");
    plotcandf0file2_prun(K0, E, f, p.c_str(), 0, 0, 150, 60, 1);
    EXPECT_EQ(slurp(p), "# FrameShift=1\n1\t0.0\n1\t150.0\n");
    plotcandf0file(K0, E, f, p.c_str(), 500, 60, 1);
    std::string text = slurp(p);
    EXPECT_EQ(text.substr(0, 21), "# FrameShift=1\n200.0 ");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("\n0.0 100.0 "), std::string::npos);
    // The matching slot 200 lies outside [250, 500]: the track takes the
    // best candidate written (400); unvoiced frame 1 stays unvoiced although
    // its empty slot holds the value 0.
    DVECTOR g = make({200, 0});
    plotcandf0file_prun(K0, E, g, p.c_str(), 500, 60, 500, 250, 1);
    EXPECT_EQ(g->data[0], 400.0);
    EXPECT_EQ(g->data[1], 0.0);
    EXPECT_NE(stderr_of([&] { plotcandf0file(K0, E, f, path("s0").c_str(), 500, 60, 0); }), "");
    EXPECT_FALSE(std::filesystem::exists(path("s0")));
    xdmfree(K0);
    xdmfree(E);
    xdvfree(f);
    xdvfree(g);
}

TEST(Refine, HarmonicSignalWithinAHertz)
{
    const double fs = 16000, shift = 5;
    Synthetic s = synthesize({{0.2, 0, 0}, {0.5, 210, 210}}, fs);
    DVECTOR f0 = xdvalloc(static_cast<long>(s.truth.size()));
    for (long t = 0; t < f0->length; t++)
        f0->data[t] = s.truth[t] > 0 ? s.truth[t] * 1.02 : 0; // 2 % off
    for (int v06 = 0; v06 < 2; v06++) {
        DVECTORS r = v06 ? refineF06(s.x, fs, f0, 1024, 1.4, 3, shift, -1, 1, 1)
                         : refineF02(s.x, fs, f0, 1024, 1.4, 3, shift, -1, 1, 1);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->num_vector, 2);
        for (long t = 0; t < f0->length; t++) {
            ASSERT_TRUE(std::isfinite(r->vector[0]->data[t]));
            if (!s.inner[t])
                continue;
            if (s.truth[t] == 0) {
                EXPECT_EQ(r->vector[0]->data[t], 0.0);
                EXPECT_EQ(r->vector[1]->data[t], 1.0);
            } else {
                EXPECT_NEAR(r->vector[0]->data[t], 210, 1.0) << v06 << " " << t;
                EXPECT_GT(r->vector[1]->data[t], 1.0);
            }
        }
        xdvsfree(r);
    }
    // A frame range: frames outside keep the input value.
    DVECTORS r = refineF06(s.x, fs, f0, 1024, 1.4, 3, shift, 60, 70, 0);
    EXPECT_EQ(r->num_vector, 1);
    EXPECT_EQ(r->vector[0]->data[80], f0->data[80]);
    EXPECT_NEAR(r->vector[0]->data[65], 210, 1.0);
    xdvsfree(r);
    // A range past the track is clamped to it.
    r = refineF06(s.x, fs, f0, 1024, 1.4, 3, shift, 90, 100000, 0);
    EXPECT_EQ(r->vector[0]->length, f0->length);
    EXPECT_NEAR(r->vector[0]->data[f0->length - 10], 210, 1.0);
    EXPECT_EQ(r->vector[0]->data[50], f0->data[50]);
    xdvsfree(r);
    // Harmonics past half the rate are not read, silence gives no NaN.
    DVECTOR z = xdvalloc(3200), hi = make({7000, 7000, 7000});
    r = refineF06(z, fs, hi, 1024, 1.4, 5, shift, -1, 1, 1);
    for (long t = 0; t < 3; t++)
        EXPECT_TRUE(std::isfinite(r->vector[0]->data[t]));
    xdvsfree(r);
    EXPECT_EQ(refineF06(s.x, fs, f0, 1000, 1.4, 3, shift, -1, 1, 0), nullptr);
    EXPECT_EXIT(refineF06(s.x, fs, f0, 1024, 1.4, 3, 2000, -1, 1, 0), testing::ExitedWithCode(1), "Shift is too long\n");
    xdvfree(z);
    xdvfree(hi);
    xdvfree(f0);
    xdvfree(s.x);
}

TEST(Refine, F0WithNoHarmonicBelowHalfTheRate)
{
    // A frame whose first harmonic is at or past half the rate, however
    // large its F0 (a finite 1e300 reads from an F0 file), has nothing to
    // read: 0 with reliability 0, never NaN; the other frames stay finite.
    const double fs = 16000, shift = 5;
    Synthetic s = synthesize({{0.3, 200, 200}}, fs);
    for (double bad : {9000.0, 1e25, 1e300, double(INFINITY)}) {
        DVECTOR f0 = xdvalloc(static_cast<long>(s.truth.size()));
        for (long t = 0; t < f0->length; t++)
            f0->data[t] = t == 30 ? bad : 200;
        for (int v06 = 0; v06 < 2; v06++) {
            DVECTORS r = v06 ? refineF06(s.x, fs, f0, 1024, 1.4, 3, shift, -1, 1, 1)
                             : refineF02(s.x, fs, f0, 1024, 1.4, 3, shift, -1, 1, 1);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->vector[0]->data[30], 0.0) << bad << " " << v06;
            EXPECT_EQ(r->vector[1]->data[30], 0.0) << bad << " " << v06;
            EXPECT_TRUE(all_finite(r->vector[0])) << bad << " " << v06;
            EXPECT_TRUE(all_finite(r->vector[1])) << bad << " " << v06;
            xdvsfree(r);
        }
        xdvfree(f0);
    }
    xdvfree(s.x);
}

TEST(Refine, ErrorRowKeepsTheGrowingC2)
{
    // c2 is multiplied by ((k + 0.5) fs / fftl)^2 cumulatively: after three
    // bins it holds 3 x 7.8125^2 x 23.4375^2 x 39.0625^2, and the B term is
    // lost to rounding soon after; the last bin reads no differences.
    const long H = 513;
    std::vector<double> A(H, 1.0), B(H, 1.0), err(H);
    refine_error_row(A.data(), B.data(), H, 2.0, 3.0, 16000, 1024, err.data());
    double c2 = 3.0;
    for (long k = 0; k < 3; k++) {
        double f = (k + 0.5) * 15.625;
        c2 *= f * f;
        EXPECT_DOUBLE_EQ(err[k], 0.5 + 1.0 / c2) << k;
    }
    EXPECT_EQ(err[40], 0.5);
    EXPECT_EQ(err[H - 1], 0.0);
    // A start near the limit stops the growth at once: A alone.
    refine_error_row(A.data(), B.data(), H, 2.0, 1e307, 16000, 1024, err.data());
    EXPECT_EQ(err[0], 0.5);
}

TEST(Refine, SmoothedErrorIsReadOneFrameLate)
{
    // Both passes delay by L; 2L - 1 is taken away, so a spike at frame 20
    // comes out at frame 21.
    const long L = 2, n = 50;
    std::vector<double> win(2 * L + 1), e(n, 0.0), out(n);
    hanning(win.data(), 2 * L + 1);
    e[20] = 1.0;
    refine_smooth_error(e.data(), n, win.data(), 2 * L + 1, out.data());
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 21);
    for (double v : out)
        EXPECT_TRUE(std::isfinite(v) && v > 0);
}
