/*
 * Checks window shapes against known values, then the unit-energy variants, whose squares sum to
 * 1, and the forms that return a new vector. The raw functions fill a caller's buffer of n values
 * and leave it alone for n <= 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sp/window.h"

using namespace quil;

TEST(SpWindow, Shapes)
{
    // The fourth value is a guard: with n = 3 it must stay 9.
    double w[4] = {9, 9, 9, 9};
    hanning(w, 3);
    EXPECT_DOUBLE_EQ(w[0], 0.5);
    EXPECT_DOUBLE_EQ(w[1], 1);
    EXPECT_DOUBLE_EQ(w[2], 0.5);
    EXPECT_EQ(w[3], 9);
    hamming(w, 3);
    EXPECT_DOUBLE_EQ(w[0], 0.08);
    EXPECT_DOUBLE_EQ(w[1], 1);
    EXPECT_DOUBLE_EQ(w[2], 0.08);
    blackman(w, 3);
    EXPECT_NEAR(w[0], 0, 1e-16);
    EXPECT_DOUBLE_EQ(w[1], 1);
    nboxcar(w, 4);
    // Four equal values of unit energy are each 1/sqrt(4) = 0.5.
    for (double v : w)
        EXPECT_EQ(v, 0.5);
    // Nothing is written for n <= 1.
    double one = 7;
    hanning(&one, 1);
    nboxcar(&one, 1);
    EXPECT_EQ(one, 7);
}

TEST(SpWindow, UnitEnergyAndAllocatingForms)
{
    // The two tables are paired by index, so their order must match; the float result is the
    // double one rounded.
    void (*fd[])(double *, long) = {nhanning, nhamming, nblackman, nboxcar};
    void (*ff[])(float *, long) = {nhanningf, nhammingf, nblackmanf, nboxcarf};
    for (int i = 0; i < 4; i++) {
        std::vector<double> w(33);
        std::vector<float> f(33);
        fd[i](w.data(), 33);
        ff[i](f.data(), 33);
        double e = 0;
        for (int k = 0; k < 33; k++) {
            e += w[k] * w[k];
            EXPECT_EQ(f[k], static_cast<float>(w[k]));
        }
        EXPECT_NEAR(e, 1, 1e-14) << i;
    }
    DVECTOR x = xdvhanning(1);
    EXPECT_EQ(x->length, 1);
    // The window function writes nothing for length 1, so the 0 comes from the allocation.
    EXPECT_EQ(x->data[0], 0);
    xdvfree(x);
    x = xdvhanning(5);
    double w[5];
    hanning(w, 5);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(x->data[k], w[k]);
    xdvfree(x);
    FVECTOR f = xfvnboxcar(16);
    EXPECT_EQ(f->data[15], 0.25f);
    xfvfree(f);
    DVECTOR forms[] = {xdvhamming(4), xdvblackman(4), xdvnhanning(4), xdvnhamming(4), xdvnblackman(4),
                       xdvnboxcar(4)};
    for (DVECTOR v : forms) {
        EXPECT_EQ(v->length, 4);
        EXPECT_GT(v->data[1], 0);
        xdvfree(v);
    }
    FVECTOR fforms[] = {xfvhanning(4), xfvhamming(4), xfvblackman(4), xfvnhanning(4), xfvnhamming(4),
                        xfvnblackman(4)};
    for (FVECTOR v : fforms) {
        EXPECT_GT(v->data[1], 0);
        xfvfree(v);
    }
}
