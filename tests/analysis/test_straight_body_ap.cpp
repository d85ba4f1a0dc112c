// Aperiodicity extraction, its window and upsampler, and power mixing.
#include "analysis/straight_body_ap.h"

#include "analysis_fixture.h"
#include "sp/voperate.h"
#include "tempo_signals.h"

using namespace quil;

// Each expected reference is a whole number of transform bins: 10 * 16000 / 4096 = 39.0625 and 7 *
// 48000 / 8192 = 41.015625. The length is the return value, the reference comes back through the
// pointer.
TEST(Aperiodicity, TransformLengthAndReference)
{
    const struct {
        double fs;
        long N;
        double ref;
    } cases[] = {{16000, 4096, 39.0625}, {22050, 4096, 7.0 / 4096 * 22050}, {48000, 8192, 41.015625}, {8000, 2048, 39.0625}};
    for (auto &c : cases) {
        double ref = 0;
        EXPECT_EQ(aperiodic_fftl(c.fs, &ref), c.N) << c.fs;
        EXPECT_DOUBLE_EQ(ref, c.ref) << c.fs;
    }
}

TEST(Aperiodicity, WindowSumsToOneWithinTheTransform)
{
    // The last pair asks for 256 points at 16 kHz, where aperiodic_fftl itself picks 4096, so the
    // window has to fit a transform much shorter than the usual one. Only the reference is taken
    // from that call.
    for (auto c : {std::pair<long, double>{4096, 16000}, {2048, 8000}, {256, 16000}}) {
        double ref = 0;
        aperiodic_fftl(c.second, &ref);
        DVECTOR w = xdvwin_aperiodicpart4(c.first, c.second, ref);
        EXPECT_LE(w->length, c.first);
        EXPECT_GT(w->length, 1);
        // A sum of 1 means that smoothing with this window leaves a constant level unchanged.
        EXPECT_NEAR(dvsum(w), 1.0, 1e-12);
        EXPECT_GE(dvmin(w, nullptr), 0.0);
        xdvfree(w);
    }
}

TEST(Interp, UpsamplesASine)
{
    // Doubling the rate halves the frequency per sample, from 0.05 to 0.025 cycles. Output k is
    // compared with the sine at input position k / 2, so a delay left in by the filter would fail.
    const long n = 400;
    DVECTOR x = xdvalloc(n);
    for (long k = 0; k < n; k++)
        x->data[k] = std::sin(2 * M_PI * 0.05 * k);
    DVECTOR y = interp(x, 2);
    ASSERT_EQ(y->length, 2 * n);
    // The first and last 100 output samples are left out because the filter has no full signal
    // around it there.
    for (long k = 100; k < 2 * n - 100; k++)
        EXPECT_NEAR(y->data[k], std::sin(2 * M_PI * 0.025 * k), 0.02) << k;
    xdvfree(y);
    EXPECT_EQ(interp(x, 0), nullptr);
    xdvfree(x);
}

namespace {

// Mean over the inner rows and lower columns. For 80 rows, 17 columns and from_row 10 it takes
// rows 10 to 69 and columns 1 to 4, as 17 / 3 is 5. It needs more than 2 * from_row rows and at
// least 6 columns, or it divides 0 by 0.
double mean_low_band(DMATRIX ap, long from_row)
{
    double s = 0;
    long n = 0;
    for (long i = from_row; i < ap->row - from_row; i++)
        for (long k = 1; k < ap->col / 3; k++, n++) // 0 .. 2.7 kHz
            s += ap->data[i][k];
    return s / static_cast<double>(n);
}

} // namespace

TEST(Aperiodicity, HarmonicWellBelowNoise)
{
    const double fs = 16000;
    Synthetic harm = synthesize({{0.4, 200, 200}}, fs), noise = synthesize({{0.4, -1000, 0}}, fs);
    // 0.4 s at 5 ms per frame makes 80 frames. f0n keeps its zeros, which marks the noise as
    // unvoiced throughout.
    DVECTOR f0 = xdvalloc(80), f0n = xdvalloc(80);
    for (long t = 0; t < 80; t++)
        f0->data[t] = 200;
    DMATRIX a = aperiodicpart4(harm.x, f0, fs, 5, 5, 17, 0);
    DMATRIX b = aperiodicpart4(noise.x, f0n, fs, 5, 5, 17, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->row, 80);
    EXPECT_EQ(a->col, 17);
    double ha = mean_low_band(a, 10), na = mean_low_band(b, 10);
    // Valleys of a random spectrum lie a few dB under its peaks; those of a
    // harmonic spectrum tens of dB.
    EXPECT_GT(na, -12.0);
    EXPECT_LE(na, 0.0);
    EXPECT_LT(ha, na - 15.0);
    // Checks every cell, including the edge rows and upper columns that the means skip.
    for (DMATRIX m : {a, b})
        for (long i = 0; i < m->row; i++)
            for (long k = 0; k < m->col; k++)
                ASSERT_TRUE(std::isfinite(m->data[i][k]));
    xdmfree(a);
    xdmfree(b);
    xdvfree(f0);
    xdvfree(f0n);
    xdvfree(harm.x);
    xdvfree(noise.x);
}

TEST(Aperiodicity, RowCountsAndEdges)
{
    const double fs = 16000;
    DVECTOR x = xdvalloc(1600); // 100 ms
    for (long k = 0; k < x->length; k++)
        x->data[k] = 1000 * std::sin(k * 0.1);
    // The shorter of track and signal sets the row count: 30 frames of 5 ms outlast the 100 ms
    // signal, so 100 / 5 = 20 rows, while 10 frames cover 50 ms and give 10. In the last case 400
    // ms of track is cut to 100 ms, and a 2 ms step gives 50.
    const struct {
        long f0len;
        double shift, step;
        long rows;
    } cases[] = {{30, 5, 5, 20}, {10, 5, 5, 10}, {1, 5, 5, 1}, {400, 1, 2, 50}};
    for (auto &c : cases) {
        DVECTOR f0 = xdvalloc(c.f0len);
        // Frames 0, 3, 6 and so on are unvoiced, so longer tracks keep switching voicing and the
        // one-frame track has no voiced frame.
        for (long t = 0; t < c.f0len; t++)
            f0->data[t] = t % 3 ? 150 : 0;
        // The final argument 1 turns the progress message on. A failing ASSERT inside the lambda
        // leaves only the lambda, so the capture still ends properly.
        std::string msg = stderr_of([&] {
            DMATRIX ap = aperiodicpart4(x, f0, fs, c.shift, c.step, 9, 1);
            ASSERT_NE(ap, nullptr);
            EXPECT_EQ(ap->row, c.rows) << c.f0len;
            xdmfree(ap);
        });
        EXPECT_EQ(msg, "extraction of MBE-source information done\n");
        xdvfree(f0);
    }
    // A NaN or an infinity in the track analyses as unvoiced with slope 0:
    // finite rows.
    for (double bad : {double(NAN), double(INFINITY)}) {
        // The bad value has good frames on both sides, so one that leaked into a neighbour's slope
        // would show up in their rows too.
        DVECTOR fn = make({150, bad, 150, 160});
        DMATRIX apn = aperiodicpart4(x, fn, fs, 5, 5, 9, 0);
        ASSERT_EQ(apn->row, 4);
        for (long i = 0; i < 4; i++)
            for (long k = 0; k < 9; k++)
                EXPECT_TRUE(std::isfinite(apn->data[i][k])) << bad << " " << i << " " << k;
        xdmfree(apn);
        xdvfree(fn);
    }
    DVECTOR f0 = make({150});
    DVECTOR tiny = xdvalloc(7); // under half a millisecond
    // Too short a signal yields a matrix with no rows, not a null, so it still has to be freed.
    // The refusals below, one column and a zero shift, return null.
    DMATRIX ap = aperiodicpart4(tiny, f0, fs, 5, 5, 9, 0);
    EXPECT_EQ(ap->row, 0);
    xdmfree(ap);
    EXPECT_EQ(aperiodicpart4(x, f0, fs, 5, 5, 1, 0), nullptr);
    EXPECT_EQ(aperiodicpart4(x, f0, fs, 0, 5, 9, 0), nullptr);
    xdvfree(f0);
    xdvfree(tiny);
    xdvfree(x);
}

TEST(PowerMixing, WindowsAndPowerTrack)
{
    DVECTOR w = xgethannexpwin(16000, 40);
    // 16 + 81 - 1 is the length of a full convolution of 16 and 81 points.
    EXPECT_EQ(w->length, 16 + 81 - 1);
    EXPECT_TRUE(all_finite(w));
    xdvfree(w);
    DVECTOR x = make({1, 2, 3, 4}), one = make({1});
    DVECTOR p = xgetpowsig(x, one, 10, 2, 0, 4);
    // Frames at 0, 2, then past the signal and its padding: 0.
    EXPECT_EQ(re(p), dv({10.0 / 10, 90.0 / 10, 0, 0}));
    xdvfree(p);
    DVECTOR z = xdvalloc(4);
    p = xgetpowsig(z, one, 10, 1, 1, 3);
    EXPECT_EQ(re(p), dv({0, 0, 0}));
    for (DVECTOR d : {p, x, one, z})
        xdvfree(d);
}

TEST(PowerMixing, SilenceGivesBaseAndRefusals)
{
    const double fs = 16000, shift = 5;
    const long n = 40;
    DMATRIX m = xdmalloc(n, 1);
    // 3200 samples are 200 ms, which is 40 frames of 5 ms and matches n. The base differs in each
    // frame, so a result shifted by a frame would fail.
    DVECTOR silent = xdvalloc(3200), base = xdvalloc(n);
    for (long i = 0; i < n; i++)
        base->data[i] = 0.5 + i;
    DVECTOR r = sb_xtconstuv_c03(m, silent, silent, base, 1, 1, fs, shift, 40);
    ASSERT_NE(r, nullptr);
    for (long i = 0; i < n; i++)
        EXPECT_NEAR(r->data[i], base->data[i], 1e-5 * base->data[i]) << i;
    xdvfree(r);

    // x2 bursting on and off: where it changes x1's power stays, where it
    // is steady the base takes over.
    DVECTOR x1 = xdvalloc(3200), x2 = xdvalloc(3200), base2 = xdvalloc(n);
    // x2 switches every 800 samples, or 10 frames, so its changes fall around frames 10, 20 and
    // 30; x1 stays steady.
    for (long k = 0; k < 3200; k++) {
        x1->data[k] = 100 * std::sin(k * 0.3);
        x2->data[k] = (k / 800) % 2 ? 1000 * std::sin(k * 0.2) : 0;
    }
    for (long i = 0; i < n; i++)
        base2->data[i] = 1000 + i;
    r = sb_xtconstuv_c03(m, x1, x2, base2, 1, 50, fs, shift, 40);
    DVECTOR W = xgethannexpwin(fs, 40);
    // Recomputes x1's power with the same window, the same 50 and a hop of 5 * 16000 / 1000 = 80
    // samples, to compare r with it frame by frame.
    DVECTOR p1 = xgetpowsig(x1, W, 50, shift * fs / 1000, 40, n);
    long near_p1 = 0, near_base = 0;
    for (long i = 0; i < n; i++) {
        // Each comparison adds 0 or 1. The 1e-9 lets a frame whose power is 0 still count under
        // the strict less-than.
        near_p1 += std::fabs(r->data[i] - p1->data[i]) < 0.01 * p1->data[i] + 1e-9;
        near_base += std::fabs(r->data[i] - base2->data[i]) < 0.01 * base2->data[i];
    }
    EXPECT_GT(near_p1, 2);
    EXPECT_GT(near_base, 2);
    EXPECT_TRUE(all_finite(r));
    for (DVECTOR d : {r, W, p1, base2})
        xdvfree(d);

    // One element fewer than m has rows: the call must return null and write something to stderr.
    // For the zero shift only the null is checked.
    DVECTOR shortbase = xdvalloc(n - 1);
    EXPECT_NE(stderr_of([&] { EXPECT_EQ(sb_xtconstuv_c03(m, x1, x2, shortbase, 1, 1, fs, shift, 40), nullptr); }), "");
    EXPECT_EQ(sb_xtconstuv_c03(m, x1, x2, base, 1, 1, fs, 0, 40), nullptr);
    for (DVECTOR d : {silent, base, x1, x2, shortbase})
        xdvfree(d);
    xdmfree(m);
}
