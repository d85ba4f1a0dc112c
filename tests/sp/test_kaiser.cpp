/*
 * Checks the Bessel function I0, the two Kaiser windows built around it, and the formulas that
 * turn attenuation and width into beta and order. The window functions fill a caller's buffer and
 * return 1, or 0 when the length is too short.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sp/kaiser.h"

using namespace quil;

TEST(SpKaiser, Bessel)
{
    EXPECT_EQ(ai0(0), 1.0);
    // I0(1e-5) is about 1 + 2.5e-11, which a double can hold, so exact equality requires so small
    // a term to be dropped.
    EXPECT_EQ(ai0(1e-5), 1.0);
    // I0(1) and I0(5) from tables.
    EXPECT_NEAR(ai0(1), 1.2660658777520082, 1e-8);
    EXPECT_NEAR(ai0(5), 27.239871823604442, 1e-6);
    EXPECT_NEAR(ai0_org(1), 1.2660658777520082, 1e-11);
    EXPECT_NEAR(ai0_org(5), 27.239871823604442, 1e-9);
    EXPECT_EQ(ai0_org(0), 1.0);
}

TEST(SpKaiser, Window)
{
    double w[9] = {};
    // A length of 1 is refused and the buffer keeps its zero.
    EXPECT_EQ(kaiser(w, 1, 5), 0);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(kaiser(w, 2, 5), 1);
    EXPECT_DOUBLE_EQ(w[0], 1 / ai0(5));
    EXPECT_DOUBLE_EQ(w[1], 1 / ai0(5));
    EXPECT_EQ(kaiser(w, 9, 0), 1);
    for (double v : w)
        EXPECT_EQ(v, 1);
    kaiser(w, 9, 6);
    EXPECT_EQ(w[4], 1);
    for (int k = 0; k < 4; k++) {
        EXPECT_DOUBLE_EQ(w[k], w[8 - k]);
        EXPECT_LT(w[k], w[k + 1]);
    }
    std::vector<double> o(20);
    EXPECT_EQ(kaiser_org(o.data(), 1, 3), 0);
    EXPECT_EQ(kaiser_org(o.data(), 20, 3), 1);
    double e = 0;
    for (double v : o)
        e += v * v;
    // kaiser_org scales its window to a mean square of 1, so 20 squared samples sum to 20.
    EXPECT_NEAR(e / 20, 1, 1e-14);
}

TEST(SpKaiser, Parameters)
{
    double beta;
    long order;
    // (60 - 8) / (7.1785 * 0.05) is about 144.9, cut down to 144. Beta is 0.1102 * (60 - 8.7) =
    // 5.65326.
    EXPECT_EQ(getkaiserparam(60, 0.05, &beta, &order), 144);
    EXPECT_EQ(order, 144);
    EXPECT_NEAR(beta, 5.65326, 1e-12);
    // The attenuations 21, 40 and 10 exercise the lower beta ranges: zero up to 21, then a power
    // formula in 40 - 21 = 19.
    getkaiserparam(21, 0.1, &beta, &order);
    EXPECT_EQ(beta, 0);
    getkaiserparam(40, 0.1, &beta, &order);
    EXPECT_DOUBLE_EQ(beta, 0.5842 * std::pow(19, 0.4) + 0.07886 * 19);
    getkaiserparam(10, 0.1, &beta, &order);
    EXPECT_EQ(beta, 0);
    // A zero width counts as 0.0001.
    getkaiserparam(30, 0, &beta, &order);
    EXPECT_EQ(order, static_cast<long>(22 / (7.1785392134526775 * 0.0001)));
}
