#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "hts/mlpg.h"

using namespace quil;

namespace {

typedef std::vector<std::vector<float>> Windows;  // dynamic windows only

const Windows kDeltas = {{-0.5f, 0.0f, 0.5f}, {1.0f, -2.0f, 1.0f}};

void MakeDWin(DWin *dw, const Windows &w)
{
    *dw = DWin{};
    dw->num = (int)w.size() + 1;
    AllocDWin(dw);
    for (size_t i = 0; i < w.size(); i++)
        SetDWinCoef(dw, (int)i + 1, w[i].data(), (int)w[i].size());
    CalcDWinMaxL(dw);
}

// A stream with its own storage and GV arrays.
struct Stream {
    PStreamGV p{};
    std::vector<double> gvm, gvi;
    Stream(const Windows &w, int order, int T)
    {
        MakeDWin(&p.dw, w);
        p.order = order;
        p.T = T;
        p.vSize = p.dw.num * (order + 1);
        InitPStreamGV(&p);
    }
    void set_gv(std::vector<double> m, std::vector<double> inv)
    {
        gvm = std::move(m);
        gvi = std::move(inv);
        p.gvmean = gvm.data();
        p.gvcovInv = gvi.data();
    }
    ~Stream()
    {
        p.gvmean = p.gvcovInv = nullptr;  // not ours to free
        FreePStreamGV(&p);
        FreeDWin(&p.dw);
    }
    std::vector<double> column(int m) const
    {
        std::vector<double> v(p.T);
        for (int t = 0; t < p.T; t++)
            v[t] = p.c[t][m];
        return v;
    }
};

// Random means and precisions. With msd, the frames are the voiced frames of
// a longer voiced/unvoiced sequence, and a dynamic window that reaches an
// unvoiced frame or the edge gets the boundary precision of the engine
// (1 / (0.002 n)) or of the file-driven generator (0).
void Fill(Stream *s, std::mt19937 *rng, bool msd)
{
    std::uniform_real_distribution<double> mean(-2.0, 2.0), var(0.1, 2.0), u01(0, 1);
    PStreamGV &p = s->p;
    const int L = p.order + 1;
    std::vector<int> frame;  // original frame of each voiced frame
    std::vector<char> voiced;
    if (msd) {
        while ((int)frame.size() < p.T) {
            bool v = u01(*rng) < 0.7;
            voiced.push_back(v);
            if (v)
                frame.push_back((int)voiced.size() - 1);
        }
        voiced.push_back(u01(*rng) < 0.5);
    }
    for (int t = 0; t < p.T; t++)
        for (int i = 0; i < p.dw.num; i++)
            for (int m = 0; m < L; m++) {
                p.mseq[t][i * L + m] = mean(*rng);
                p.ivseq[t][i * L + m] = finv(var(*rng));
                if (!msd || i == 0)
                    continue;
                bool inside = true;
                for (int k = p.dw.width[i][0]; k <= p.dw.width[i][1]; k++) {
                    int f = frame[t] + k;
                    if (f < 0 || f >= (int)voiced.size() || !voiced[f])
                        inside = false;
                }
                if (!inside)
                    p.ivseq[t][i * L + m] = (m % 2) ? 0.0 : finv(0.002 * (1 + (int)(u01(*rng) * 4)));
            }
}

// The same least-squares problem written out densely: W'UW and W'UM from
// the explicit window matrix, rows of frames outside 0..T-1 dropped.
struct Dense {
    int T;
    std::vector<double> R, r;
    Dense(const PStreamGV &p, const Windows &w, int m, int band = -1) : T(p.T), R((size_t)T * T), r(T)
    {
        const int L = p.order + 1;
        std::vector<std::vector<float>> win{{1.0f}};
        win.insert(win.end(), w.begin(), w.end());
        for (size_t i = 0; i < win.size(); i++) {
            const int n = (int)win[i].size(), lo = -(n / 2);
            for (int s = 0; s < T; s++) {
                std::vector<double> row(T, 0.0);
                for (int k = 0; k < n; k++)
                    if (s + lo + k >= 0 && s + lo + k < T)
                        row[s + lo + k] = win[i][k];
                const double u = p.ivseq[s][i * L + m], mu = p.mseq[s][i * L + m];
                for (int a = 0; a < T; a++) {
                    if (row[a] == 0.0)
                        continue;
                    r[a] += u * mu * row[a];
                    for (int b = 0; b < T; b++)
                        R[(size_t)a * T + b] += u * row[a] * row[b];
                }
            }
        }
        if (band >= 0)
            for (int a = 0; a < T; a++)
                for (int b = 0; b < T; b++)
                    if (std::abs(a - b) >= band)
                        R[(size_t)a * T + b] = 0.0;
    }
    // Dense Cholesky solution of R x = r.
    std::vector<double> solve() const
    {
        std::vector<double> C(R);
        for (int j = 0; j < T; j++) {
            double *cj = &C[(size_t)j * T];
            for (int k = 0; k < j; k++)
                cj[j] -= cj[k] * cj[k];
            cj[j] = std::sqrt(cj[j]);
            for (int i = j + 1; i < T; i++) {
                double *ci = &C[(size_t)i * T];
                double s = ci[j];
                for (int k = 0; k < j; k++)
                    s -= ci[k] * cj[k];
                ci[j] = s / cj[j];
            }
        }
        std::vector<double> x(r);
        for (int i = 0; i < T; i++) {
            for (int k = 0; k < i; k++)
                x[i] -= C[(size_t)i * T + k] * x[k];
            x[i] /= C[(size_t)i * T + i];
        }
        for (int i = T - 1; i >= 0; i--) {
            for (int k = i + 1; k < T; k++)
                x[i] -= C[(size_t)k * T + i] * x[k];
            x[i] /= C[(size_t)i * T + i];
        }
        return x;
    }
};

void Stats(const std::vector<double> &c, double *mean, double *var)
{
    double s = 0, v = 0;
    for (double x : c)
        s += x;
    *mean = s / c.size();
    for (double x : c)
        v += (x - *mean) * (x - *mean);
    *var = v / c.size();
}

// The GV refinement of one dimension on the dense problem.
void DenseGV(const Dense &d, std::vector<double> *c, double gvmean, double gvinv, int max_iter, double th,
             double e, double alpha, double n)
{
    const int T = d.T;
    double w1 = 1, w2 = 1;
    if (alpha >= 0 && alpha <= 1) {
        w1 = alpha;
        w2 = 1 - alpha;
    }
    double mean, var;
    Stats(*c, &mean, &var);
    for (double &x : *c)
        x = (x - mean) / std::sqrt(var) * std::sqrt(gvmean) + mean;
    const double limit = std::sqrt(gvmean) * th;
    std::vector<double> step(T);
    for (int it = 0; it < max_iter; it++) {
        Stats(*c, &mean, &var);
        const double dv = var - gvmean;
        for (int t = 0; t < T; t++) {
            double grad = d.r[t];
            for (int x = 0; x < T; x++)
                grad -= d.R[(size_t)t * T + x] * (*c)[x];
            const double dev = (*c)[t] - mean;
            const double g = w1 * grad / n - w2 * 2.0 * gvinv / T * dv * dev;
            // Curvature never below that of the model term alone.
            const double hm = -w1 * d.R[(size_t)t * T + t] / n;
            const double h = std::min(hm, hm - (2 * dev * dev + (T - 1) * dv) * w2 * 2 * gvinv / ((double)T * T));
            step[t] = h != 0 ? g / h : 0;
        }
        double sum = 0;
        for (int t = 0; t < T; t++) {
            (*c)[t] -= e * step[t];
            sum += step[t] * step[t];
        }
        const double rms = std::sqrt(sum / T);
        if (rms < limit || rms == 0)
            break;
    }
}

// The model sequences of one stream into another of the same shape.
template <typename S>
void CopyModel(const PStreamGV &from, S *to)
{
    for (int t = 0; t < from.T; t++)
        for (int k = 0; k < from.vSize; k++) {
            to->mseq[t][k] = from.mseq[t][k];
            to->ivseq[t][k] = from.ivseq[t][k];
        }
}

double RelErr(const std::vector<double> &a, const std::vector<double> &b)
{
    double num = 0, den = 0;
    for (size_t i = 0; i < a.size(); i++) {
        num = std::max(num, std::fabs(a[i] - b[i]));
        den = std::max(den, std::fabs(b[i]));
    }
    return num / (den > 0 ? den : 1);
}

}  // namespace

struct DenseCase {
    int T, order;
    bool msd, gv;
    double alpha;
    int max_iter;
    Windows win;
};

class HtsMlpgDense : public testing::TestWithParam<DenseCase> {};

TEST_P(HtsMlpgDense, MatchesDenseSolution)
{
    const DenseCase &dc = GetParam();
    std::mt19937 rng(dc.T * 31 + dc.order * 7 + dc.msd * 3 + dc.gv);
    Stream s(dc.win, dc.order, dc.T);
    Fill(&s, &rng, dc.msd);
    mlpg(&s.p);
    std::vector<std::vector<double>> ref;
    for (int m = 0; m <= dc.order; m++) {
        Dense d(s.p, dc.win, m);
        ref.push_back(d.solve());
        ASSERT_LT(RelErr(s.column(m), ref[m]), 1e-8) << "dimension " << m;
    }
    if (!dc.gv)
        return;
    // GV weights small enough that the Newton curvature stays negative: with
    // larger ones the steps can blow up and any rounding difference with them.
    std::uniform_real_distribution<double> scale(1.2, 2.0), inv(0.01, 0.1);
    std::vector<double> gvm, gvi;
    for (int m = 0; m <= dc.order; m++) {
        double mean, var;
        Stats(ref[m], &mean, &var);
        gvm.push_back(var * scale(rng));
        gvi.push_back(inv(rng));
    }
    s.set_gv(gvm, gvi);
    const double n = (double)((s.p.vSize * s.p.T) / (s.p.order + 1));
    mlpgGradNW(&s.p, dc.max_iter, 0.05, 0.01, dc.alpha, 1, 1, 0, -1);
    for (int m = 0; m <= dc.order; m++) {
        Dense d(s.p, dc.win, m);
        const std::vector<double> plain = ref[m];
        DenseGV(d, &ref[m], gvm[m], gvi[m], dc.max_iter, 0.05, 0.01, dc.alpha, n);
        EXPECT_LT(RelErr(s.column(m), ref[m]), 1e-8) << "dimension " << m;
        EXPECT_GT(RelErr(plain, ref[m]), 1e-6) << "the refinement moved nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtsMlpgDense,
    testing::Values(DenseCase{2, 2, false, false, -1.0, 0, kDeltas}, DenseCase{2, 1, false, true, -1.0, 50, kDeltas},
                    DenseCase{3, 1, true, true, -1.0, 50, kDeltas}, DenseCase{5, 3, false, true, 0.3, 200, kDeltas},
                    DenseCase{17, 2, true, false, -1.0, 0, kDeltas}, DenseCase{64, 2, true, true, -1.0, 300, kDeltas},
                    DenseCase{200, 1, false, true, 0.3, 100, kDeltas},
                    DenseCase{333, 1, true, true, -1.0, 60, kDeltas},
                    // even-length and wider windows
                    DenseCase{40, 1, false, true, -1.0, 100, {{-1.0f, 0.0f, 0.5f, 0.5f}, {1.0f, -1.0f}}},
                    DenseCase{60, 1, true, false, -1.0, 0, {{0.1f, -0.2f, 0.0f, 0.2f, -0.1f}}},
                    DenseCase{2000, 0, false, false, -1.0, 0, kDeltas},
                    DenseCase{2000, 0, true, true, -1.0, 15, kDeltas}));

// mlpg solves dimensions side by side; it must give exactly what the steps
// give one dimension at a time.
TEST(HtsMlpg, SameAsStepByStep)
{
    for (int order : {0, 15, 16, 39}) {
        Stream s(kDeltas, order, 120);
        std::mt19937 rng(order);
        Fill(&s, &rng, true);
        mlpg(&s.p);
        for (int m = 0; m <= order; m++) {
            std::vector<double> whole = s.column(m);
            calc_R_and_r(&s.p, m);
            Cholesky(&s.p);
            Cholesky_forward(&s.p);
            Cholesky_backward(&s.p, m);
            ASSERT_EQ(s.column(m), whole) << order << " " << m;
        }
        // The refinement, likewise, against its steps written out.
        std::vector<double> gvm, gvi;
        for (int m = 0; m <= order; m++) {
            double mean, var;
            Stats(s.column(m), &mean, &var);
            gvm.push_back(1.5 * var);
            gvi.push_back(0.05);
        }
        s.set_gv(gvm, gvi);
        std::vector<std::vector<double>> manual;
        for (int m = 0; m <= order; m++) {
            calc_R_and_r(&s.p, m);
            varconv(s.p.c, m, s.p.T, gvm[m]);
            for (int it = 0; it < 20; it++) {
                calc_stepNW(&s.p, m, -1.0, 3.0 * s.p.T);
                double sum = 0;
                for (int t = 0; t < s.p.T; t++) {
                    s.p.c[t][m] -= 0.01 * s.p.dc[t];
                    sum += s.p.dc[t] * s.p.dc[t];
                }
                if (std::sqrt(sum / s.p.T) < std::sqrt(gvm[m]) * 0.05)
                    break;
            }
            manual.push_back(s.column(m));
        }
        for (int lanes : {2, 0}) {
            GVRun run;
            run.lanes = lanes;
            mlpg(&s.p);
            mlpgGradNW(&s.p, 20, 0.05, 0.01, -1.0, 1, 1, 0, -1, run);
            for (int m = 0; m <= order; m++)
                ASSERT_EQ(s.column(m), manual[m]) << order << " " << m << " lanes " << lanes;
        }
    }
}

// mlpg can keep the normal equations for the refinement that follows; the
// results are those of the refinement building its own, and kept
// equations of other dimensions are not taken, even of the same count.
TEST(HtsMlpgGV, KeptNormalEquations)
{
    const int order = 20, T = 200;
    struct Case {
        int start, end;  // of the refinement
        int kstart, kend;  // of the kept equations
    } cases[] = {{3, -1, 3, -1}, {0, -1, 0, -1}, {2, 9, 2, 9}, {5, 30, 5, -1}, {3, -1, 0, -1}, {3, -1, 0, 17}};
    for (const Case &c : cases) {
        Stream a(kDeltas, order, T), b(kDeltas, order, T);
        std::mt19937 rng(7);
        Fill(&a, &rng, false);
        CopyModel(a.p, &b.p);
        GVNormal normal;
        ASSERT_EQ(mlpg(&a.p), 1);
        ASSERT_EQ(mlpg(&b.p, c.kstart, c.kend, &normal), 1);
        std::vector<double> gvm, gvi;
        for (int m = 0; m <= order; m++) {
            double mean, var;
            Stats(a.column(m), &mean, &var);
            gvm.push_back((1.5 + 0.1 * m) * var);
            gvi.push_back(1.0 / (0.1 * gvm.back() * gvm.back()));
        }
        a.set_gv(gvm, gvi);
        b.set_gv(gvm, gvi);
        for (int m = 0; m <= order; m++)
            ASSERT_EQ(a.column(m), b.column(m)) << m;
        GVRun kept;
        kept.normal = &normal;
        mlpgGradNW(&a.p, 10000, 0.05, 0.01, -1.0, 1, 1, c.start, c.end);
        mlpgGradNW(&b.p, 10000, 0.05, 0.01, -1.0, 1, 1, c.start, c.end, kept);
        for (int m = 0; m <= order; m++)
            ASSERT_EQ(a.column(m), b.column(m)) << c.start << " " << c.kstart << " " << m;
    }
}

// Threads share the dimensions out; every dimension's result and step
// count are the same whichever thread (and lane) refined it.
TEST(HtsMlpgGV, ThreadsGiveTheSameResult)
{
    const int order = 44, T = 300;
    Stream a(kDeltas, order, T), b(kDeltas, order, T);
    std::mt19937 rng(44);
    Fill(&a, &rng, false);
    CopyModel(a.p, &b.p);
    mlpg(&a.p);
    mlpg(&b.p);
    std::vector<double> gvm, gvi;
    for (int m = 0; m <= order; m++) {
        double mean, var;
        Stats(a.column(m), &mean, &var);
        gvm.push_back((1.5 + 0.1 * m) * var);  // uneven step counts
        gvi.push_back(1.0 / (0.1 * gvm.back() * gvm.back()));
    }
    a.set_gv(gvm, gvi);
    b.set_gv(gvm, gvi);
    std::vector<int> ia(order + 1, -1), ib(order + 1, -1);
    GVRun one, four;
    one.iterations = ia.data();
    four.threads = 4;
    four.iterations = ib.data();
    one.lanes = 2;  // also the narrow vectors against the widest the processor has
    mlpgGradNW(&a.p, 10000, 0.05, 0.01, -1.0, 1, 1, 3, -1, one);
    mlpgGradNW(&b.p, 10000, 0.05, 0.01, -1.0, 1, 1, 3, -1, four);
    EXPECT_EQ(ia, ib);
    for (int m = 0; m <= order; m++) {
        ASSERT_EQ(a.column(m), b.column(m)) << m;
        EXPECT_EQ(ia[m] > 0, m >= 3) << m;
    }
}

TEST(HtsMlpg, StaticWindowOnly)
{
    Stream s({}, 2, 9);
    EXPECT_EQ(s.p.width, 1);
    std::mt19937 rng(3);
    Fill(&s, &rng, false);
    mlpg(&s.p);
    for (int t = 0; t < 9; t++)
        for (int m = 0; m <= 2; m++)
            EXPECT_NEAR(s.p.c[t][m], s.p.mseq[t][m], 1e-12);
}

// A band narrower than the windows need (the engine's band of 2) solves the
// band-limited system and reads nothing outside it.
TEST(HtsMlpg, NarrowBand)
{
    Stream s(kDeltas, 0, 30);
    std::mt19937 rng(5);
    Fill(&s, &rng, false);
    s.p.width = 2;
    mlpg(&s.p);
    Dense d(s.p, kDeltas, 0, 2);
    EXPECT_LT(RelErr(s.column(0), d.solve()), 1e-8);
}

// A system without a Cholesky factor (a band of 2 under heavy
// delta-delta weights, or no weight at all on a frame) is reported, by the
// solver and by the step, instead of producing NaN.
TEST(HtsMlpg, NotPositiveDefinite)
{
    struct Case {
        int width;
        double static_iv, dyn_iv;
        int solved;
    };
    const Case cases[] = {{2, 1.0, 100.0, 0}, {3, 1.0, 100.0, 1}, {3, 0.0, 0.0, 0}, {2, 100.0, 1.0, 1}};
    for (const Case &c : cases) {
        Stream s(kDeltas, 1, 40);
        for (int t = 0; t < 40; t++)
            for (int k = 0; k < s.p.vSize; k++) {
                s.p.mseq[t][k] = k < 2 ? std::sin(0.3 * t) : 0.0;
                s.p.ivseq[t][k] = k < 2 ? c.static_iv : c.dyn_iv;
            }
        s.p.width = c.width;
        EXPECT_EQ(mlpg(&s.p), c.solved) << c.width << " " << c.dyn_iv;
        calc_R_and_r(&s.p, 1);
        EXPECT_EQ(Cholesky(&s.p), c.solved) << c.width << " " << c.dyn_iv;
        if (c.solved) {
            for (int t = 0; t < 40; t++)
                ASSERT_TRUE(std::isfinite(s.p.c[t][0]) && std::isfinite(s.p.c[t][1]));
        }
    }
}

TEST(HtsMlpg, FloatStreamMatches)
{
    Stream s(kDeltas, 1, 50);
    std::mt19937 rng(9);
    Fill(&s, &rng, true);
    PStream f{};
    f.dw = s.p.dw;
    f.order = 1;
    f.T = 50;
    f.vSize = s.p.vSize;
    InitPStream(&f);
    CopyModel(s.p, &f);
    mlpg(&s.p);
    mlpg(&f);
    for (int t = 0; t < 50; t++)
        for (int m = 0; m < 2; m++)
            EXPECT_EQ(f.par[t][m], (float)s.p.c[t][m]);
    FreePStream(&f);
}

TEST(HtsMlpgGV, Controls)
{
    std::mt19937 rng(11);
    auto make = [&](Stream *s) {
        Fill(s, &rng, false);
        mlpg(&s->p);
        std::vector<double> m, i;
        for (int k = 0; k <= s->p.order; k++) {
            double mean, var;
            Stats(s->column(k), &mean, &var);
            m.push_back(2.0 * var);
            i.push_back(10.0);
        }
        s->set_gv(m, i);
    };
    {  // max_iter 0 only converts the variance
        Stream s(kDeltas, 1, 100);
        make(&s);
        mlpgGradNW(&s.p, 0, 0.05, 0.01, -1.0, 1, 1, 0, -1);
        for (int m = 0; m < 2; m++) {
            double mean, var;
            Stats(s.column(m), &mean, &var);
            EXPECT_NEAR(var, s.gvm[m], 1e-9 * s.gvm[m]);
        }
    }
    {  // start 3, end -1: dimensions 0..2 keep the mlpg result
        Stream s(kDeltas, 5, 80);
        make(&s);
        std::vector<std::vector<double>> before;
        for (int m = 0; m <= 5; m++)
            before.push_back(s.column(m));
        mlpgGradNW(&s.p, 10000, 0.05, 0.01, -1.0, 1, 1, 3, -1);
        for (int m = 0; m <= 5; m++)
            EXPECT_EQ(s.column(m) == before[m], m < 3) << m;
    }
    {  // the refinement stops after the first step whose RMS is below the limit
        Stream a(kDeltas, 0, 60), b(kDeltas, 0, 60);
        make(&a);
        CopyModel(a.p, &b.p);
        mlpg(&b.p);
        b.set_gv(a.gvm, a.gvi);
        mlpgGradNW(&a.p, 10000, 1e9, 0.01, -1.0, 1, 1, 0, -1);
        mlpgGradNW(&b.p, 1, 0.0, 0.01, -1.0, 1, 1, 0, -1);
        EXPECT_EQ(a.column(0), b.column(0));
        Stream c(kDeltas, 0, 60);
        CopyModel(a.p, &c.p);
        mlpg(&c.p);
        c.set_gv(a.gvm, a.gvi);
        mlpgGradNW(&c.p, 2, 0.0, 0.01, -1.0, 1, 1, 0, -1);
        EXPECT_NE(a.column(0), c.column(0));
    }
    {  // no GV: nothing happens
        Stream s(kDeltas, 0, 10);
        Fill(&s, &rng, false);
        mlpg(&s.p);
        std::vector<double> before = s.column(0);
        mlpgGradNW(&s.p, 100, 0.05, 0.01, -1.0, 1, 1, 0, -1);
        mlpgGrad(&s.p, 100, 0.05, 0.01, -1.0, 1, 1);
        EXPECT_EQ(s.column(0), before);
    }
    {  // plain gradient steps move the variance towards the GV
        Stream s(kDeltas, 0, 100);
        make(&s);
        mlpgGrad(&s.p, 50, 0.05, 0.001, -1.0, 1, 0);
        double mean, var;
        Stats(s.column(0), &mean, &var);
        EXPECT_GT(var, s.gvm[0] / 2.0 * 1.001);
    }
}

// Where the GV term cancels the model's curvature (h near 0 or positive), a
// Newton step g / h throws single frames far away (here 15 to 29 GV
// standard deviations on the long utterances). The curvature is never taken
// below the model term's, so every frame stays within 5 GV standard
// deviations of the plain trajectory, and the variance still grows.
TEST(HtsMlpgGV, CurvatureCrossingZeroThrowsNoFrame)
{
    struct Case {
        int T;
        double scale, inv;  // GV mean over the plain variance; GV precision
    };
    const Case cases[] = {{1000, 2.0, 1e3}, {1000, 2.0, 1e4}, {200, 2.0, 1e2}, {50, 1.2, 1e5}};
    for (const Case &c : cases) {
        Stream s(kDeltas, 0, c.T);
        std::mt19937 rng(c.T);
        Fill(&s, &rng, false);
        mlpg(&s.p);
        const std::vector<double> plain = s.column(0);
        double mean, var;
        Stats(plain, &mean, &var);
        s.set_gv({c.scale * var}, {c.inv});
        mlpgGradNW(&s.p, 10000, 0.05, 0.01, -1.0, 1, 1, 0, -1);
        double worst = 0;
        for (int t = 0; t < c.T; t++) {
            ASSERT_TRUE(std::isfinite(s.p.c[t][0])) << c.T << " " << c.inv;
            worst = std::max(worst, std::fabs(s.p.c[t][0] - plain[t]));
        }
        EXPECT_LT(worst, 5.0 * std::sqrt(c.scale * var)) << c.T << " " << c.inv;
        double gmean, gvar;
        Stats(s.column(0), &gmean, &gvar);
        EXPECT_GT(gvar, var) << c.T << " " << c.inv;
    }
}

TEST(HtsMlpg, Finv)
{
    EXPECT_EQ(finv(0.0), 1e38);
    EXPECT_EQ(finv(1e-19), 1e38);
    EXPECT_EQ(finv(-1e-20), -1e38);
    EXPECT_EQ(finv(2e19), 0.0);
    EXPECT_EQ(finv(-1e19), 0.0);
    EXPECT_EQ(finv(4.0), 0.25);
}

TEST(HtsMlpg, Smoothing)
{
    Stream s({}, 0, 4);
    for (int t = 0; t < 4; t++)
        s.p.c[t][0] = t == 1 ? 4.0 : 0.0;
    sm_par(&s.p, 1);  // weights 1 2 1 over 4, no renormalising at the edges
    EXPECT_EQ(s.column(0), (std::vector<double>{1.0, 2.0, 1.0, 0.0}));
}

TEST(HtsDWin, Files)
{
    char dir[] = "/tmp/htsdwinXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string f3 = std::string(dir) + "/d3", f4 = std::string(dir) + "/d4", f0 = std::string(dir) + "/d0";
    float c3[3] = {-0.5f, 0.0f, 0.5f}, c4[4] = {1, 2, 3, 4};
    FILE *fp = fopen(f3.c_str(), "wb");
    fwrite(c3, 4, 3, fp);
    fclose(fp);
    fp = fopen(f4.c_str(), "wb");
    fwrite(c4, 4, 4, fp);
    fputc(0, fp);  // a trailing partial float is not a coefficient
    fclose(fp);
    fclose(fopen(f0.c_str(), "wb"));

    std::string inl = "  1 -2.5\t1 ";
    char *fn[4] = {nullptr, &f3[0], &f4[0], &inl[0]};
    DWin dw{};
    dw.num = 4;
    dw.fn = fn;
    InitDWin(&dw);
    EXPECT_EQ(dw.width[1][0], -1);
    EXPECT_EQ(dw.width[1][1], 1);
    EXPECT_EQ(dw.width[2][0], -2);
    EXPECT_EQ(dw.width[2][1], 1);
    EXPECT_EQ(dw.coef[2][-2], 1.0f);
    EXPECT_EQ(dw.coef[2][1], 4.0f);
    EXPECT_EQ(dw.coef[3][-1], 1.0f);
    EXPECT_EQ(dw.coef[3][0], -2.5f);
    EXPECT_EQ(dw.maxw[0], -2);
    EXPECT_EQ(dw.maxw[1], 1);
    EXPECT_EQ(dw.max_L, 2);  // the left reach of the even window counts
    FreeDWin(&dw);

    std::string err;
    std::string missing = std::string(dir) + "/none";
    char *bad[2] = {nullptr, &missing[0]};
    DWin b{};
    b.num = 2;
    b.fn = bad;
    EXPECT_FALSE(TryInitDWin(&b, &err));
    EXPECT_EQ(err, "file " + missing + " not found\n");
    EXPECT_EXIT(InitDWin(&b), testing::ExitedWithCode(1), "file .*/none not found\n");
    bad[1] = &f0[0];
    EXPECT_FALSE(TryInitDWin(&b, &err));  // an empty window has no centre
    EXPECT_EQ(b.coef, nullptr);

    float *a = nullptr;
    EXPECT_EQ(str2farray("", &a), 0);
    free(a);
    EXPECT_EQ(str2farray("  0.5 1e1   -3", &a), 3);
    EXPECT_EQ(a[1], 10.0f);
    EXPECT_EQ(a[2], -3.0f);
    free(a);
    remove(f3.c_str());
    remove(f4.c_str());
    remove(f0.c_str());
    rmdir(dir);
}

TEST(HtsPStreamGV, GVFile)
{
    char dir[] = "/tmp/htsgvXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string good = std::string(dir) + "/gv", zero = std::string(dir) + "/gv0",
                shortf = std::string(dir) + "/gvs";
    double v[4] = {1.0, 2.0, 0.5, 4.0}, z[4] = {1.0, 2.0, 0.5, 0.0};
    FILE *fp = fopen(good.c_str(), "wb");
    fwrite(v, 8, 4, fp);
    fclose(fp);
    fp = fopen(zero.c_str(), "wb");
    fwrite(z, 8, 4, fp);
    fclose(fp);
    fp = fopen(shortf.c_str(), "wb");
    fwrite(v, 8, 3, fp);
    fclose(fp);

    PStreamGV p{};
    MakeDWin(&p.dw, kDeltas);
    p.order = 1;
    p.T = 5;
    p.vSize = 6;
    p.gvfile = &good[0];
    std::string err;
    ASSERT_TRUE(TryInitPStreamGV(&p, &err)) << err;
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.gvmean[1], 2.0);
    EXPECT_EQ(p.gvcovInv[0], 2.0);
    EXPECT_EQ(p.gvcovInv[1], 0.25);
    FreePStreamGV(&p);
    p.gvfile = &zero[0];
    EXPECT_FALSE(TryInitPStreamGV(&p, &err));
    EXPECT_EQ(err, "Error: determinant of variance vector\n");
    // GV means are variances: 0, negative or not finite is refused.
    for (double bad : {0.0, -1.0, (double)NAN, (double)INFINITY}) {
        double m[4] = {1.0, bad, 0.5, 4.0};
        fp = fopen(zero.c_str(), "wb");
        fwrite(m, 8, 4, fp);
        fclose(fp);
        EXPECT_FALSE(TryInitPStreamGV(&p, &err)) << bad;
        EXPECT_EQ(err, "Error: GV mean is not positive and finite: " + zero + "\n");
    }
    p.gvfile = &shortf[0];
    EXPECT_FALSE(TryInitPStreamGV(&p, &err));
    EXPECT_EQ(err, "Error: different vector size: " + shortf + "\n");
    std::string none = std::string(dir) + "/none";
    p.gvfile = &none[0];
    EXPECT_EXIT(InitPStreamGV(&p), testing::ExitedWithCode(1), "Can't open file: .*/none\n");
    FreeDWin(&p.dw);
    remove(good.c_str());
    remove(zero.c_str());
    remove(shortf.c_str());
    rmdir(dir);
}
