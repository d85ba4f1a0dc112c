/* Dense matrices and the Cholesky inverter. */
#include <gtest/gtest.h>

#include <math.h>

#include "dsp/matrix.h"

namespace {

// Checks the dense matrix routines against small systems worked by hand and, for a larger one, by
// multiplying back to the identity. The wrapper here owns one matrix for the length of a test: its
// constructor allocates and fills it, the call operator reads through the library's getter, and
// the destructor deletes it. Inverters are separate objects that each test creates for a given
// order and deletes itself.
struct M {
    ZEVA_matrix *p;
    M(int m, int n, std::initializer_list<double> v = {}) : p(ZEVA_matrix_new(m, n))
    {
        int k = 0;
        for (double x : v) {
            // Values arrive row by row: with n = 3, k = 4 lands in row 1, column 1. An empty list
            // never reaches this division, so n = 0 is allowed.
            ZEVA_matrix_set(p, k / n, k % n, x);
            k++;
        }
    }
    ~M() { ZEVA_matrix_delete(p); }
    double operator()(int i, int j) const { return ZEVA_matrix_get(p, i, j); }
};

TEST(Matrix, CholeskyAndInverseOfTheWorkedExample)
{
    M a(2, 2, {4, 2, 2, 3}), l(2, 2), x(2, 2);
    // By hand: sqrt(4) = 2, then 2 / 2 = 1, then sqrt(3 - 1 * 1) = sqrt(2).
    ZEVA_matrix_cholesky(a.p, l.p);
    EXPECT_DOUBLE_EQ(2.0, l(0, 0));
    EXPECT_DOUBLE_EQ(0.0, l(0, 1));
    EXPECT_DOUBLE_EQ(1.0, l(1, 0));
    EXPECT_DOUBLE_EQ(sqrt(2.0), l(1, 1));
    ZEVA_cholesky_inverter *inv = ZEVA_cholesky_inverter_new(2);
    EXPECT_EQ(1, ZEVA_matrix_cholesky_invert(inv, a.p, x.p));
    // The determinant is 4 * 3 - 2 * 2 = 8, so the inverse is {3, -2, -2, 4} / 8.
    const double want[2][2] = {{0.375, -0.25}, {-0.25, 0.5}};
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            EXPECT_NEAR(want[i][j], x(i, j), 1e-15) << i << j;
    // reused without clearing, and again after clearing (the identity comes back)
    M b(2, 2, {2, 0, 0, 8}), y(2, 2);
    for (int round = 0; round < 2; round++) {
        ZEVA_matrix_cholesky_invert(inv, b.p, y.p);
        EXPECT_DOUBLE_EQ(0.5, y(0, 0));
        EXPECT_DOUBLE_EQ(0.125, y(1, 1));
        EXPECT_DOUBLE_EQ(0.0, y(0, 1));
        ZEVA_cholesky_inverter_clear(inv);
    }
    ZEVA_cholesky_inverter_delete(inv);
}

TEST(Matrix, InverseOfALargerSystemTimesItselfIsTheIdentity)
{
    const int n = 6;
    M a(n, n), x(n, n), c(n, n);
    // Symmetric with 2 on the diagonal, then 1/2, 1/3 and so on outwards, which keeps it positive
    // definite.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            ZEVA_matrix_set(a.p, i, j, 1.0 / (1.0 + abs(i - j)) + (i == j ? 1.0 : 0.0));
    ZEVA_cholesky_inverter *inv = ZEVA_cholesky_inverter_new(n);
    ZEVA_matrix_cholesky_invert(inv, a.p, x.p);
    ZEVA_matrix_dot(a.p, x.p, c.p);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            EXPECT_NEAR(i == j ? 1.0 : 0.0, c(i, j), 1e-12);
    ZEVA_cholesky_inverter_delete(inv);
}

TEST(Matrix, NotPositiveDefiniteGivesNaNQuietly)
{
    // The second pivot is 1 - 2 * 2 = -3, whose square root is NaN.
    M a(2, 2, {1, 2, 2, 1}), l(2, 2), x(2, 2);
    ZEVA_matrix_cholesky(a.p, l.p);
    EXPECT_TRUE(std::isnan(l(1, 1)));
    ZEVA_cholesky_inverter *inv = ZEVA_cholesky_inverter_new(2);
    ZEVA_matrix_cholesky_invert(inv, a.p, x.p);
    EXPECT_TRUE(std::isnan(x(0, 0)));
    ZEVA_cholesky_inverter_delete(inv);
}

TEST(Matrix, AccessIsCheckedByTheFlatIndex)
{
    M a(2, 3, {1, 2, 3, 4, 5, 6});
    // With 3 columns the flat index is i * 3 + j and must lie in 0..5: (-1, 4) gives 1 and reads
    // 2, while (1, 3) gives 6 and reads 0.
    struct { int i, j; double want; } reads[] = {
        {0, 0, 1}, {1, 2, 6},
        {0, 3, 4},  // a column past the end reaches into the next row
        {2, 0, 0}, {1, 3, 0}, {-1, 0, 0}, {0, -1, 0}, {-1, 4, 2}};
    for (auto &r : reads)
        EXPECT_EQ(r.want, a(r.i, r.j)) << r.i << "," << r.j;
    // Flat indexes 6 and -1 are both outside, so these writes must leave all six values alone.
    ZEVA_matrix_set(a.p, 2, 0, 9);
    ZEVA_matrix_set(a.p, 0, -1, 9);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(k + 1, a(k / 3, k % 3));
    EXPECT_EQ(0.0, ZEVA_matrix_get(nullptr, 0, 0));
}

TEST(Matrix, ResizeClearsAndKeepsWritable)
{
    M a(2, 2, {1, 2, 3, 4});
    ASSERT_EQ(1, ZEVA_matrix_resize(a.p, 3, 2));
    EXPECT_EQ(3, ZEVA_matrix_m(a.p));
    EXPECT_EQ(2, ZEVA_matrix_n(a.p));
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(0.0, a(k / 2, k % 2));
    ZEVA_matrix_set(a.p, 2, 1, 7);
    EXPECT_EQ(7.0, a(2, 1));
    ZEVA_matrix_clear(a.p);
    EXPECT_EQ(0.0, a(2, 1));
    // A refused resize returns 0 and keeps the old shape.
    EXPECT_EQ(0, ZEVA_matrix_resize(a.p, -1, 2));
    EXPECT_EQ(3, ZEVA_matrix_m(a.p));
    EXPECT_EQ(nullptr, ZEVA_matrix_new(1 << 15, 1 << 15));
}

TEST(Matrix, ElementwiseHelpers)
{
    M a(2, 2, {1, 2, 3, 4}), b(2, 2, {3, 2, 1, 0}), t(2, 2);
    // The differences are -2, 0, 2, 4: their absolute mean is 2, whereas a signed mean would be 1.
    EXPECT_DOUBLE_EQ(2.0, ZEVA_matrix_meandiff(a.p, b.p));
    ZEVA_matrix_SqTranspose(a.p, t.p);
    EXPECT_EQ(3.0, t(0, 1));
    EXPECT_EQ(2.0, t(1, 0));
    // The result replaces a, weighted 0.75 to a and 0.25 to b: 0.75 * 1 + 0.25 * 3 = 1.5. The
    // division below starts from it.
    ZEVA_matrix_interpolate(a.p, b.p, 0.25);
    EXPECT_DOUBLE_EQ(1.5, a(0, 0));
    EXPECT_DOUBLE_EQ(3.0, a(1, 1));
    ZEVA_matrix_divide(a.p, 2.0);
    EXPECT_DOUBLE_EQ(0.75, a(0, 0));
    M id(0, 0);
    ZEVA_matrix *i3 = ZEVA_matrix_identity(3);
    EXPECT_EQ(1.0, ZEVA_matrix_get(i3, 2, 2));
    EXPECT_EQ(0.0, ZEVA_matrix_get(i3, 2, 1));
    ZEVA_matrix_delete(i3);
    // Shapes that differ, here 0 by 0 against 2 by 2, give 0.
    EXPECT_EQ(0.0, ZEVA_matrix_meandiff(id.p, a.p));
}

} // namespace
