/*
 * Checks the cubic spline fit and the functions that evaluate it, its slope and its integral.
 * spline turns knots into the coefficients b, c and d and reports through iflag; the other calls
 * need those arrays and the knots, and keep the last interval in a variable the caller owns.
 * Expected values come mainly from a line and a cubic with known closed forms.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "hts/spline.h"

using namespace quil;

TEST(HtsSpline, TwoKnotsGiveTheLine)
{
    double x[2] = {1, 3}, y[2] = {2, 6}, b[2], c[2], d[2];
    int iflag = -1, last = 0;
    EXPECT_EQ(spline(2, 0, 0, 0, 0, x, y, b, c, d, &iflag), 0);
    EXPECT_EQ(iflag, 0);
    EXPECT_EQ(b[0], 2.0);
    EXPECT_EQ(b[1], 2.0);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_DOUBLE_EQ(seval(2, 2.0, x, y, b, c, d, &last), 4.0);
    EXPECT_DOUBLE_EQ(seval(2, 5.0, x, y, b, c, d, &last), 10.0);  // past the end
    EXPECT_DOUBLE_EQ(seval(2, 0.0, x, y, b, c, d, &last), 0.0);   // before the start
    // The line is y = 2u, so the integral from the first knot is 9 - 1 = 8.
    EXPECT_DOUBLE_EQ(sinteg(2, 3.0, x, y, b, c, d, &last), 8.0);
}

static double Cubic(double u) { return 0.5 * u * u * u - 2 * u * u + u - 3; }
static double CubicD(double u) { return 1.5 * u * u - 4 * u + 1; }
static double CubicI(double u) { return 0.125 * u * u * u * u - 2.0 / 3 * u * u * u + 0.5 * u * u - 3 * u; }

TEST(HtsSpline, ReproducesACubic)
{
    const int n = 6;
    double x[n] = {-1.0, 0.0, 0.5, 2.0, 3.0, 4.5}, y[n], b[n], c[n], d[n];
    for (int i = 0; i < n; i++)
        y[i] = Cubic(x[i]);
    for (int k : {4, n}) {  // four knots and more
        int iflag = -1, last = 0;
        // The cubic's second derivative 3u - 4 is -7 at the first knot, so a fit that forced zero
        // curvature at the ends would miss it.
        spline(k, 0, 0, 0, 0, x, y, b, c, d, &iflag);
        ASSERT_EQ(iflag, 0);
        for (double u = x[0]; u <= x[k - 1]; u += 0.125) {  // increasing points reuse the interval
            EXPECT_NEAR(seval(k, u, x, y, b, c, d, &last), Cubic(u), 1e-9) << u;
            EXPECT_NEAR(deriv(k, u, x, b, c, d, &last), CubicD(u), 1e-9) << u;
            EXPECT_NEAR(sinteg(k, u, x, y, b, c, d, &last), CubicI(u) - CubicI(x[0]), 1e-9) << u;
        }
        // Before the first knot the first piece extends.
        EXPECT_NEAR(seval(k, -2.0, x, y, b, c, d, &last), Cubic(-2.0), 1e-9);
    }
    // Imposed end slopes equal to the cubic's reproduce it with three knots.
    int iflag = -1, last = 0;
    spline(3, 1, 1, CubicD(x[0]), CubicD(x[2]), x, y, b, c, d, &iflag);
    for (double u = x[0]; u <= x[2]; u += 0.1)
        EXPECT_NEAR(seval(3, u, x, y, b, c, d, &last), Cubic(u), 1e-9) << u;
}

TEST(HtsSpline, Refusals)
{
    // Two knots coincide at 1, which is refused with 2; the sevens show that the outputs were left
    // untouched.
    double x[3] = {0, 1, 1}, y[3] = {0, 1, 2}, b[3] = {7, 7, 7}, c[3] = {7, 7, 7}, d[3] = {7, 7, 7};
    int iflag = 0;
    spline(3, 0, 0, 0, 0, x, y, b, c, d, &iflag);
    EXPECT_EQ(iflag, 2);
    EXPECT_EQ(b[0], 7.0);
    EXPECT_EQ(c[2], 7.0);
    EXPECT_EQ(d[1], 7.0);
    spline(1, 0, 0, 0, 0, x, y, b, c, d, &iflag);
    EXPECT_EQ(iflag, 1);
    int last = 5;  // a stale cache is not trusted
    double xs[3] = {0, 1, 2}, ys[3] = {0, 1, 4};
    spline(3, 0, 0, 0, 0, xs, ys, b, c, d, &iflag);
    EXPECT_DOUBLE_EQ(seval(3, 0.0, xs, ys, b, c, d, &last), 0.0);
    EXPECT_EQ(last, 0);
    // Exactly on the last knot, the cached index is that knot's own, 2, and not the interval
    // before it.
    EXPECT_DOUBLE_EQ(seval(3, 2.0, xs, ys, b, c, d, &last), 4.0);
    EXPECT_EQ(last, 2);
}
