/*
 * Checks table lookup by binary search, two linear interpolators and a sigmoid-shaped low-cut
 * window. The interpolators share one signature, so a single helper runs either on plain lists.
 * They differ outside the table: the searching one extends the end segments, the scanning one does
 * not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "sp/interp.h"
#include "sp/sp_fixture.h"

using namespace quil;

namespace {

// Takes table positions, table values and query points in that order. The result is copied out
// before all four vectors are freed.
dv run(DVECTOR (*f)(DVECTOR, DVECTOR, DVECTOR), const dv &x, const dv &y, const dv &xi)
{
    DVECTOR a = make(x), b = make(y), q = make(xi);
    DVECTOR r = f(a, b, q);
    dv out(r->data, r->data + r->length);
    for (DVECTOR v : {a, b, q, r})
        xdvfree(v);
    return out;
}

} // namespace

TEST(SpInterp, Bisearch)
{
    double x[] = {0, 1, 2, 3, 4, 5};
    struct {
        double a;
        long pos;
    } cases[] = {{-1, 0}, {0.5, 0}, {2.5, 2}, {4.9, 4}, {9, 4}, {3, 3}};
    for (auto &c : cases) {
        long len = -1, pos = -1;
        // pos is the lower end of the bracketing interval, held to 0..4 for indices 0 to 5, so 9
        // gives 4 and -1 gives 0.
        bisearch(x, 0, 5, c.a, &len, &pos);
        EXPECT_EQ(pos, c.pos) << c.a;
    }
    long len, pos;
    // Every ordered comparison with NaN is false, yet the search must end on an interval whose
    // upper neighbour exists.
    bisearch(x, 0, 5, NAN, &len, &pos);
    EXPECT_GE(pos, 0);
    EXPECT_LT(pos, 5);
}

TEST(SpInterpDeathTest, TooShortATableEndsTheProcess)
{
    double x[] = {0};
    long len, pos;
    // EXPECT_EXIT runs the call in a child process, so the exit does not stop the test run. The
    // message is matched as spelt here.
    EXPECT_EXIT(bisearch(x, 0, 0, 1, &len, &pos), ::testing::ExitedWithCode(1), "Erorr: binary search\n");
    EXPECT_EXIT(run(interp1lq, {0}, {1}, {0.5}), ::testing::ExitedWithCode(1), "Erorr: binary search\n");
}

TEST(SpInterp, LinearBySearch)
{
    EXPECT_EQ(run(interp1lq, {0, 1, 2}, {0, 10, 20}, {0.5, 2, 3, -1}), (dv{5, 20, 30, -10}));
    // At a repeated position the first value wins, 10 rather than 30, with no division by the
    // zero-width interval.
    EXPECT_EQ(run(interp1lq, {0, 1, 1}, {0, 10, 30}, {1}), (dv{10}));
    // Unevenly spaced table.
    EXPECT_EQ(run(interp1lq, {0, 1, 4}, {0, 1, 7}, {2.5}), (dv{4}));
}

TEST(SpInterp, LinearByScan)
{
    // Queries past the table repeat the last interpolated value, so 5 and 6 give the 15 found at
    // 1.5, not the table's final 20.
    EXPECT_EQ(run(interp1q, {0, 1, 2}, {0, 10, 20}, {0.5, 1.5, 5, 6}), (dv{5, 15, 15, 15}));
    EXPECT_EQ(run(interp1q, {3}, {7}, {-1, 3, 100}), (dv{7, 7, 7}));
    EXPECT_EQ(run(interp1q, {0, 1, 1, 2}, {0, 10, 30, 40}, {0.5, 1}), (dv{5, 10}));
    // A grid that starts below the table brackets nothing: all zeros.
    EXPECT_EQ(run(interp1q, {0, 1}, {5, 6}, {-1, 0.5}), (dv{0, 0}));
    EXPECT_EQ(run(interp1q, {}, {}, {1}), (dv{0}));
}

TEST(SpInterp, LowCutWindow)
{
    DVECTOR w = sb_xlowcutwin(16000, 100, 300, 512);
    ASSERT_EQ(w->length, 257);
    // 0.5 falls between elements 8 (281.25 Hz) and 9 (312.5 Hz).
    EXPECT_NEAR(w->data[8], 0.45326, 5e-6);
    EXPECT_NEAR(w->data[9], 0.53121, 5e-6);
    // Element k stands for (k + 1) * 16000 / 512 Hz, so element 8 is 281.25 Hz and the exponent is
    // (300 - 281.25) / 100 = 0.1875.
    EXPECT_DOUBLE_EQ(w->data[8], 1 / (1 + std::exp(0.1875)));
    for (long k = 1; k < 257; k++)
        EXPECT_GE(w->data[k], w->data[k - 1]);
    // The loop allows equal neighbours because the curve rounds to 1 at high frequencies; this
    // strict check rules out a flat window.
    EXPECT_LT(w->data[0], w->data[1]);
    xdvfree(w);
}
