// The F0 chain end to end on synthetic speech-like signals, the way an
// analysis tool calls it: fixed points per frame into the candidate
// matrices (empty slots: frequency 0, squared error 1e8), frame powers,
// tracking, refinement, pruning, and the F0 file written and read back.
#include "analysis/straight_body_sub.h"
#include "analysis_fixture.h"
#include "tempo_signals.h"

using namespace quil;

class Chain : public SpTmpDir {};

namespace {

struct Result {
    DVECTOR track = nullptr, refined = nullptr, error = nullptr;
    ~Result()
    {
        xdvfree(track);
        xdvfree(refined);
        xdvfree(error);
    }
};

void run_chain(const Synthetic &s, double fs, Result &r)
{
    const double shift = 5;
    Candidates c;
    candidates(s.x, fs, c);
    DVECTORS P = plotcpower(s.x, fs, shift);
    DVECTORS tr = f0track5(c.K, P, shift, 0);
    DVECTORS rf = refineF06(s.x, fs, tr->vector[0], 1024, 1.4, 3, shift, -1, 1, 1);
    ASSERT_NE(rf, nullptr);
    r.track = xdvclone(tr->vector[0]);
    r.error = xdvclone(tr->vector[1]);
    r.refined = xdvclone(rf->vector[0]);
    pruningf0(c.K->matrix[0], c.K->matrix[1], r.refined, 500, 60);
    xdvsfree(P);
    xdvsfree(tr);
    xdvsfree(rf);
}

// Every inner frame within 1 Hz of the truth (0 in silence and noise).
void expect_truth(const Synthetic &s, DVECTOR f, const char *what)
{
    long checked = 0;
    for (long t = 0; t < f->length && t < static_cast<long>(s.truth.size()); t++) {
        ASSERT_TRUE(std::isfinite(f->data[t])) << what << " " << t;
        if (!s.inner[t])
            continue;
        checked++;
        if (s.truth[t] == 0)
            EXPECT_EQ(f->data[t], 0.0) << what << " frame " << t;
        else
            EXPECT_NEAR(f->data[t], s.truth[t], 1.0) << what << " frame " << t;
    }
    EXPECT_GT(checked, f->length / 3);
}

} // namespace

TEST_F(Chain, SteadyAndGlidingHarmonicsThroughToTheFile)
{
    const double fs = 16000;
    Synthetic s = synthesize({{0.2, 0, 0}, {0.5, 200, 200}, {0.3, -1000, 0}, {0.6, 100, 300}, {0.2, 0, 0}}, fs);
    Result r;
    run_chain(s, fs, r);
    ASSERT_EQ(r.track->length, static_cast<long>(s.truth.size()));
    expect_truth(s, r.track, "track");
    expect_truth(s, r.refined, "refined");

    std::string p = path("out/a.f0");
    writecandf0file(r.error, r.refined, p.c_str(), 5);
    double shift = 0;
    DVECTOR back = xdvread_cf0file(p.c_str(), &shift);
    EXPECT_EQ(shift, 5.0);
    ASSERT_EQ(back->length, r.refined->length);
    for (long t = 0; t < back->length; t++)
        EXPECT_NEAR(back->data[t], r.refined->data[t], 0.05 + 1e-9);
    xdvfree(back);
    xdvfree(s.x);
}

TEST_F(Chain, OtherRateAndLevels)
{
    // 22.05 kHz, a lower voice and a quieter one.
    const double fs = 22050;
    Synthetic s = synthesize({{0.3, 0, 0}, {0.4, 120, 120}, {0.3, -500, 0}, {0.4, 250, 180}, {0.3, 0, 0}}, fs);
    for (long k = s.x->length / 2; k < s.x->length; k++)
        s.x->data[k] *= 0.05;
    Result r;
    run_chain(s, fs, r);
    expect_truth(s, r.track, "track");
    expect_truth(s, r.refined, "refined");
    xdvfree(s.x);
}
