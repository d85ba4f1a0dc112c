/*
 * Checks the filter routines against results worked out by hand, against direct convolution and
 * against properties such as symmetry and step size. Short integer or power-of-two inputs allow
 * exact comparison, while the block filters run on seeded random vectors and are compared within a
 * tolerance. Each vector a test makes or receives is a separate allocation, which the test
 * releases with xdvfree. A null imag pointer marks a purely real vector, so its presence is
 * checked before imaginary parts are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "sp/filter.h"
#include "sp/kaiser.h"
#include "sp/voperate.h"
#include "sp/sp_fixture.h"

using namespace quil;

namespace {

// All real parts are drawn before any imaginary part, so the data depends on the generator's state
// and on the order of calls. The caller frees the result.
DVECTOR random_vec(std::mt19937_64 &g, long n, bool cplx)
{
    std::uniform_real_distribution<double> u(-1, 1);
    DVECTOR x = xdvalloc(n);
    for (long k = 0; k < n; k++)
        x->data[k] = u(g);
    if (cplx) {
        dvialloc(x);
        for (long k = 0; k < n; k++)
            x->imag[k] = u(g);
    }
    return x;
}

} // namespace

TEST(SpFilter, DirectFormRecursion)
{
    DVECTOR b = make({1}), a = make({1, -0.5}), x = make({1, 0, 0, 0});
    // The recursion is y[n] = x[n] + 0.5 * y[n-1], so an impulse halves at each step. Powers of
    // two are exact in a double, which is why exact equality holds.
    DVECTOR y = xdvfilter(b, a, x);
    EXPECT_EQ(dv(y->data, y->data + 4), (dv{1, 0.5, 0.25, 0.125}));
    EXPECT_EQ(y->imag, nullptr);
    xdvfree(y);
    // a[0] divides; FIR terms before the signal start are left out.
    DVECTOR b2 = make({1, 2, 3}), a2 = make({2});
    y = xdvfilter(b2, a2, x);
    EXPECT_EQ(dv(y->data, y->data + 4), (dv{0.5, 1, 1.5, 0}));
    xdvfree(y);
    // Complex coefficients: a[0] = i divides as a complex number.
    DVECTOR ac = make({0, 0}, {1, 0}), xc = make({1, 2});
    // Dividing by i multiplies by -i, so 1 and 2 become -i and -2i. The output must turn complex
    // though b and xc are real.
    y = xdvfilter(b, ac, xc);
    ASSERT_NE(y->imag, nullptr);
    EXPECT_EQ(dv(y->data, y->data + 2), (dv{0, 0}));
    EXPECT_EQ(dv(y->imag, y->imag + 2), (dv{-1, -2}));
    xdvfree(y);
    for (DVECTOR v : {b, a, x, b2, a2, ac, xc})
        xdvfree(v);
}

TEST(SpFilter, DirectConvolution)
{
    DVECTOR a = make({1, 1}), b = make({1, 2, 3});
    // The result has 2 + 3 - 1 = 4 elements: 1, 2+1, 3+2, 3.
    DVECTOR y = xdvconv(a, b);
    EXPECT_EQ(dv(y->data, y->data + y->length), (dv{1, 3, 5, 3}));
    xdvfree(y);
    DVECTOR c = make({0}, {1});
    y = xdvconv(c, b);
    ASSERT_NE(y->imag, nullptr);
    EXPECT_EQ(dv(y->data, y->data + 3), (dv{0, 0, 0}));
    EXPECT_EQ(dv(y->imag, y->imag + 3), (dv{1, 2, 3}));
    xdvfree(y);
    for (DVECTOR v : {a, b, c})
        xdvfree(v);
}

// Overlap-add against direct convolution over lengths that give one block,
// several blocks, a signal shorter than the filter, and complex inputs.
TEST(SpFilter, BlockFiltersMatchDirectConvolution)
{
    std::mt19937_64 g(11);
    struct Case {
        // lb and lx are the filter and signal lengths, cb and cx make them complex. fftl goes to
        // the block filters unchanged, as 0 in five of the cases.
        long lb, lx, fftl;
        bool cb, cx;
    } cases[] = {{3, 10, 0, false, false}, {5, 100, 0, false, false}, {17, 1000, 64, false, false},
                 {30, 7, 0, false, false}, {1, 1, 0, false, false},    {8, 50, 0, true, false},
                 {8, 50, 16, false, true}, {64, 3000, 4096, true, true}};
    for (const Case &c : cases) {
        DVECTOR b = random_vec(g, c.lb, c.cb), x = random_vec(g, c.lx, c.cx);
        DVECTOR want = xdvconv(b, x);
        // All three take the same inputs: full keeps the whole tail, lx + lb - 1 elements, while
        // the other two stop at lx. For lb = 3 and lx = 10 that is 12 against 10.
        DVECTOR full = xdvfftfilt(b, x, c.fftl), cut = xdvfftfiltm(b, x, c.fftl), cut2 = xdvfftfiltm2(b, x, c.fftl);
        ASSERT_EQ(full->length, c.lx + c.lb - 1);
        ASSERT_EQ(cut->length, c.lx);
        ASSERT_EQ(cut2->length, c.lx);
        bool cplx = c.cb || c.cx;
        // This must hold before the loop, which reads full->imag and want->imag whenever cplx is
        // set.
        ASSERT_EQ(full->imag != nullptr, cplx);
        for (long k = 0; k < full->length; k++) {
            EXPECT_NEAR(full->data[k], want->data[k], 1e-12) << c.lb << " " << c.lx << " " << k;
            if (cplx) {
                EXPECT_NEAR(full->imag[k], want->imag[k], 1e-12);
            }
            if (k < c.lx) {
                // Exact equality, not a tolerance: the shortened results must equal the head of
                // the full one bit for bit. Only real parts are compared here.
                EXPECT_EQ(cut->data[k], full->data[k]);
                EXPECT_EQ(cut2->data[k], full->data[k]);
            }
        }
        for (DVECTOR v : {b, x, want, full, cut, cut2})
            xdvfree(v);
    }
}

// A filter without taps gives silence of the output's length, without
// writing past its transform blocks (under the address sanitizer).
TEST(SpFilter, EmptyFilterGivesSilence)
{
    std::mt19937_64 g(3);
    for (long lx : {0L, 1L, 2L, 9L}) {
        DVECTOR b = xdvalloc(0), x = random_vec(g, lx, false);
        DVECTOR full = xdvfftfilt(b, x, 0), cut = xdvfftfiltm(b, x, 0);
        // With no taps lx + lb - 1 becomes lx - 1, which would be -1 for an empty signal, so the
        // expected length is held at 0.
        EXPECT_EQ(full->length, std::max(lx - 1, 0L)) << lx;
        EXPECT_EQ(cut->length, lx);
        for (DVECTOR y : {full, cut})
            for (long k = 0; k < y->length; k++)
                EXPECT_EQ(y->data[k], 0.0);
        for (DVECTOR v : {b, x, full, cut})
            xdvfree(v);
    }
}

TEST(SpFilter, LowpassDesign)
{
    double beta;
    long len;
    // The same attenuation and width go to the design below, so len predicts its size. An order of
    // 144 gives 2 * 72 + 1 = 145 taps; halving first keeps the count odd, so there is a single
    // centre tap.
    getkaiserparam(60, 0.05, &beta, &len);
    DVECTOR h = xdvlowpass(0.25, 60, 0.05, 2.0);
    ASSERT_EQ(h->length, 2 * (len / 2) + 1);
    long c = len / 2;
    // The centre tap is gain times cutoff, 2.0 * 0.25 = 0.5, as the window is 1 there.
    EXPECT_DOUBLE_EQ(h->data[c], 0.5);
    for (long k = 0; k < c; k++)
        EXPECT_DOUBLE_EQ(h->data[k], h->data[h->length - 1 - k]);
    // Zeros of the sinc at multiples of 4 taps from the centre.
    EXPECT_NEAR(h->data[c + 4], 0, 1e-15);
    // DC gain close to gain.
    EXPECT_NEAR(dvsum(h), 2.0, 2e-3);
    xdvfree(h);
    EXPECT_EQ(sinc(0, 3), 3);
    // The second argument scales sin(x) / x: 2 * 1 / (pi / 2) = 4 / pi.
    EXPECT_DOUBLE_EQ(sinc(M_PI / 2, 2), 4 / M_PI);
    // A design too short for a taper is a single tap of gain x cutoff.
    h = xdvlowpass(0.5, 10, 100, 1);
    ASSERT_EQ(h->length, 1);
    EXPECT_EQ(h->data[0], 0.5);
    xdvfree(h);
}

TEST(SpFilter, UnwrapAndAngle)
{
    // The steps are 3, 3.2 and 3.3; the last two exceed pi, so the vector has to change to pass.
    DVECTOR x = make({0, 3, 6.2, 9.5});
    dvunwrap(x, 0);
    for (long k = 1; k < 4; k++)
        EXPECT_LE(std::fabs(x->data[k] - x->data[k - 1]), M_PI);
    xdvfree(x);
    // A wrapped ramp comes back as the ramp.
    DVECTOR r = xdvalloc(40);
    for (long k = 0; k < 40; k++)
        r->data[k] = std::remainder(0.4 * k, 2 * M_PI);
    // At k = 8 the ramp value 3.2 was wrapped to about -3.08, and unwrapping has to add 2 pi back
    // from there on.
    dvunwrap(r, M_PI);
    for (long k = 1; k < 40; k++)
        EXPECT_NEAR(r->data[k] - r->data[k - 1], 0.4, 1e-12);
    xdvfree(r);
    DVECTOR e = xdvalloc(0);
    // An empty vector has no first element to start from and must still be accepted.
    dvunwrap(e, 0);
    xdvfree(e);

    DVECTOR z = make({1, 0, -1}, {1, 0, 0});
    DVECTOR a = xdvangle(z);
    EXPECT_EQ(a->imag, nullptr);
    EXPECT_DOUBLE_EQ(a->data[0], M_PI / 4);
    EXPECT_EQ(a->data[1], 0);
    EXPECT_DOUBLE_EQ(a->data[2], M_PI);
    xdvfree(a);
    // The in-place form overwrites the real parts with the angles and drops the imaginary part,
    // where xdvangle left z intact.
    dvangle(z);
    EXPECT_EQ(z->imag, nullptr);
    EXPECT_DOUBLE_EQ(z->data[0], M_PI / 4);
    xdvfree(z);
    DVECTOR re = make({-3, 2});
    // A real input gives 0 throughout, even for -3, whereas -1 with an explicit zero imaginary
    // part gave pi above.
    a = xdvangle(re);
    EXPECT_EQ(dv(a->data, a->data + 2), (dv{0, 0}));
    xdvfree(a);
    xdvfree(re);
}
