/*
 * Compares the class-based vector, matrix, random and transform routines with expected values,
 * with formulas written out in place and with the plain functions on records. Small helpers build
 * vectors and turn their parts into std::vector for comparison. Calls that return a new object
 * hand it to the test, which deletes it, while others change their argument in place. Errors that
 * end the process are checked in child processes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/sp_sub.h"
#include "sp/voperate.h"

using namespace quil;

namespace {

typedef std::vector<double> dv;

// An empty i makes a real vector with a null imaginary part. The arrays die when this returns, so
// the object has to hold its own copy; the caller deletes it.
DVECTOR_CLASS *make(dv r, dv i = {})
{
    return new DVECTOR_CLASS(static_cast<long>(r.size()), r.data(), i.empty() ? nullptr : i.data());
}

dv re(const DVECTOR_CLASS *x)
{
    return dv(x->data, x->data + x->length);
}

dv im(const DVECTOR_CLASS *x)
{
    // A real vector gives an empty result, which differs from an imaginary part full of zeros.
    return x->imag ? dv(x->imag, x->imag + x->length) : dv();
}

bool _first_class_random()
{
    // From seed 1 the first state is 419 * 1 + 6173 = 6592, and the next is 2768221 mod 29282 =
    // 15713. The && fixes the order of the two draws.
    return BASIC::simple_random() == 6592 / 29282.0 && BASIC::simple_random() == 15713 / 29282.0;
}

} // namespace

TEST(SpSubDeathTest, OwnSeedStartsAtOne)
{
    // The child starts as a new process, so the class's seed has not been advanced by draws in
    // other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Drawing from the free generator first must not move the class's seed.
    EXPECT_EXIT(std::exit((simple_random(), _first_class_random()) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(SpSub, Generators)
{
    long seed = 1;
    EXPECT_EQ(BASIC::simple_random_r(&seed), 6592 / 29282.0);
    EXPECT_EQ(seed, 6592);
    seed = 1;
    // A deviate uses up two generator steps: x1 sets the radius and x2 the angle. The 1e-30 keeps
    // the logarithm finite when x1 is 0.
    long x1 = 6592, x2 = (419 * x1 + 6173) % 29282;
    double g = std::sqrt(-2 * std::log(x1 / 29282.0 + 1e-30)) * std::cos(2 * M_PI * (x2 / 29282.0));
    EXPECT_EQ(BASIC::simple_gnoise_r(3.0, &seed), 3 * g);
    EXPECT_EQ(seed, x2);
    seed = 1;
    EXPECT_EQ(BASIC::randn_r(&seed), g);
    // A wild caller seed steps without overflow and stays in range.
    seed = 0x7fffffffffffffffL;
    double r = BASIC::simple_random_r(&seed);
    EXPECT_LT(std::fabs(r), 1.0);

    DVECTOR_CLASS v(3), w(3);
    v.dvialloc(0.0);
    w.dvialloc(0.0);
    long s1 = 5, s2 = 5;
    // Replaying the same seed one draw at a time shows the order: the whole real part is filled
    // first, then the imaginary part continues the sequence.
    v.dvrandn_r(&s1);
    for (long k = 0; k < 3; k++)
        EXPECT_EQ(v.data[k], BASIC::randn_r(&s2));
    for (long k = 0; k < 3; k++)
        EXPECT_EQ(v.imag[k], BASIC::randn_r(&s2));
    // No seed is passed here, so the exact values depend on earlier draws and just their
    // finiteness is checked.
    w.dvrandn();
    EXPECT_TRUE(std::isfinite(w.imag[2]));
}

TEST(SpSub, GaussianDeviatesMatchTheirFormulaForEverySeed)
{
    // The generator step and the deviate written out plainly, against the
    // library for every state and for caller seeds that are negative or too
    // large for 64-bit arithmetic.
    auto step = [](long x) { return static_cast<long>((419 * static_cast<__int128>(x) + 6173) % 29282); };
    std::vector<long> seeds;
    // States are remainders modulo 29282, so these are all the non-negative ones.
    for (long k = 0; k < 29282; k++)
        seeds.push_back(k);
    for (long k : {-1L, -6173L, -29281L, -(1L << 52), -(1L << 52) - 1, (1L << 52) + 1, 0x7fffffffffffffffL,
                   -0x7fffffffffffffffL})
        seeds.push_back(k);
    for (long s0 : seeds) {
        const long x1 = step(s0), x2 = step(x1);
        const double want = 0.7 * std::sqrt(-2.0 * std::log(x1 / 29282.0 + 1e-30)) * std::cos(2.0 * M_PI * (x2 / 29282.0));
        long seed = s0;
        const double got = BASIC::simple_gnoise_r(0.7, &seed);
        ASSERT_EQ(seed, x2) << s0;
        // A negative state makes the logarithm NaN: seed -6173 steps to -3498. NaN never equals
        // itself, so it needs its own branch. Seed -1 steps to 5754 and gives an ordinary number.
        if (std::isnan(want))
            ASSERT_TRUE(std::isnan(got)) << s0;
        else
            ASSERT_EQ(got, want) << s0;
    }
}

TEST(SpSub, Scalars)
{
    EXPECT_EQ(BASIC::rem(7, -2), 1);
    // Halves round upwards, so -2.5 gives -2, where the C function round would give -3.
    EXPECT_EQ(BASIC::roundt(-2.5), -2);
    EXPECT_EQ(BASIC::roundt(2.5), 3);
    double a = 0, b = M_PI;
    // Both parts are replaced in place: e to the power i*pi has real part -1. The logarithm below
    // goes back from -1 to 0 and pi.
    BASIC::cexp(&a, &b);
    EXPECT_EQ(a, -1);
    a = -1, b = 0;
    BASIC::clog(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, M_PI);
}

TEST(SpSub, VectorAndMatrixObjects)
{
    // A negative length is taken as zero, but data still points at memory.
    DVECTOR_CLASS e(-3);
    EXPECT_EQ(e.length, 0);
    EXPECT_NE(e.data, nullptr);
    EXPECT_EQ(e.imag, nullptr);
    long at = 7;
    // The maximum of an empty vector is 0, and the index is overwritten with 0 instead of keeping
    // the old 7.
    EXPECT_EQ(e.dvmax(&at), 0.0);
    EXPECT_EQ(at, 0);

    DVECTOR_CLASS f(4, 2.5);
    EXPECT_EQ(re(&f), dv(4, 2.5));
    f.dvialloc(1.0);
    EXPECT_EQ(im(&f), dv(4, 1.0));
    f.dvifree();
    EXPECT_EQ(f.imag, nullptr);

    DVECTOR_CLASS *x = make({3, -1, 7, 7, -1});
    EXPECT_EQ(x->dvmax(&at), 7);
    // 7 stands at indexes 2 and 3, and -1 at 1 and 4; the first one is reported in both cases.
    EXPECT_EQ(at, 2);
    EXPECT_EQ(x->dvmin(&at), -1);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(x->dvmin(nullptr), -1);
    delete x;

    DMATRIX_CLASS m(0, 0);
    EXPECT_EQ(m.row, 1);
    EXPECT_EQ(m.col, 1);
    m.data[0][0] = 4;
    DMATRIX_CLASS m2(3, 5);
    m2.data[2][4] = 1;
    EXPECT_EQ(m2.row * m2.col, 15);
}

TEST(SpSub, CutCloneCumsumCplx)
{
    DVECTOR_CLASS *x = make({1, 2, 3, 4, 5}, {5, 4, 3, 2, 1});
    // Positions -1, 0 and 1 are asked for. Those outside the source read as 0 in both parts, hence
    // 0, 1, 2.
    DVECTOR_CLASS *c = VOPERATE::xdvcut(x, -1, 3);
    EXPECT_EQ(re(c), (dv{0, 1, 2}));
    EXPECT_EQ(im(c), (dv{0, 5, 4}));
    delete c;
    c = VOPERATE::xdvcut(x, 3, 4);
    EXPECT_EQ(re(c), (dv{4, 5, 0, 0}));
    delete c;
    c = VOPERATE::xdvcut(x, 0, -2);
    EXPECT_EQ(c->length, 0);
    delete c;
    // Offset plus length would overflow a long here; the result must simply be zeros.
    c = VOPERATE::xdvcut(x, 0x7fffffffffffffffL, 2);
    EXPECT_EQ(re(c), (dv{0, 0}));
    delete c;

    DVECTOR_CLASS *s = VOPERATE::xdvcumsum(x);
    EXPECT_EQ(re(s), (dv{1, 3, 6, 10, 15}));
    EXPECT_EQ(im(s), (dv{5, 9, 12, 14, 15}));
    EXPECT_EQ(re(x), (dv{1, 2, 3, 4, 5}));
    delete s;

    DVECTOR_CLASS *r = make({1, 2, 3}), *i = make({9, 8});
    // The shorter input sets the length, so the third real value is dropped.
    c = VOPERATE::xdvcplx(r, i);
    EXPECT_EQ(re(c), (dv{1, 2}));
    EXPECT_EQ(im(c), (dv{9, 8}));
    delete c;
    c = VOPERATE::xdvcplx(nullptr, i);
    EXPECT_EQ(re(c), (dv{0, 0}));
    delete c;
    // Two null inputs give an empty object, where the record version in the vector tests returns
    // null.
    c = VOPERATE::xdvcplx(nullptr, nullptr);
    EXPECT_EQ(c->length, 0);
    delete c;

    DVECTOR_CLASS d(4, 0.0);
    // The arguments after the source are offset, length and an add switch. Length 0 takes the
    // whole source, and the part beyond the end of d is clipped.
    VOPERATE::dvpaste(&d, r, 2, 0, 0);
    EXPECT_EQ(re(&d), (dv{0, 0, 1, 2}));
    // Offset -1 drops the first source element, and adding gives 0 + 2 and 0 + 3 in the first two
    // places.
    VOPERATE::dvpaste(&d, r, -1, 0, 1);
    EXPECT_EQ(re(&d), (dv{2, 3, 1, 2}));
    delete r;
    delete i;
    delete x;
}

// The class operators give what the record operators give, and never warn.
TEST(SpSub, OperatorsMatchTheRecordLibrary)
{
    const char *ops[] = {"+", "-", "*", "/", "^", "!+", "!-", "!*", "!/", "!^"};
    // The operands differ in length, 5 against 4, and contain zeros, so short operands and
    // division by zero are compared as well.
    const dv ar = {1, 0, -2, 3, 0.5}, ai = {0.5, 0, 1, -1, 2}, br = {2, 0, 0, -1}, bi = {1, 0, 0, 0.5};
    // Warnings are switched on so that silence from the class operators means something.
    sp_warn_on();
    for (const char *op : ops) {
        for (int mode = 0; mode < 4; mode++) {
            // Bit 0 of mode makes a complex and bit 1 makes b complex, which covers the four
            // combinations.
            bool ca = mode & 1, cb = mode & 2;
            DVECTOR_CLASS *a = make(ar, ca ? ai : dv{}), *b = make(br, cb ? bi : dv{});
            DVECTOR ra = xdvsetnew(ar.data(), 5), rb = xdvsetnew(br.data(), 4);
            if (ca) {
                dvialloc(ra);
                std::copy(ai.begin(), ai.end(), ra->imag);
            }
            if (cb) {
                dvialloc(rb);
                std::copy(bi.begin(), bi.end(), rb->imag);
            }
            testing::internal::CaptureStderr();
            DVECTOR_CLASS *y = VOPERATE::xdvoper(a, op, b);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            testing::internal::CaptureStderr();
            // The record function overwrites ra, whereas xdvoper left a alone and returned y. Its
            // warnings are captured just to keep the output quiet.
            dvoper(ra, op, rb);
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(y->imag != nullptr, ra->imag != nullptr) << op << mode;
            for (long k = 0; k < 5; k++) {
                EXPECT_EQ(y->data[k], ra->data[k]) << op << " " << mode << " " << k;
                if (y->imag != nullptr) {
                    EXPECT_EQ(y->imag[k], ra->imag[k]) << op << " " << mode << " " << k;
                }
            }
            for (double sc : {0.0, 2.0}) {
                DVECTOR_CLASS *z = VOPERATE::xdvscoper(a, op, sc);
                // Built anew for each scalar because dvscoper overwrites its operand.
                DVECTOR rz = xdvsetnew(ar.data(), 5);
                if (ca) {
                    dvialloc(rz);
                    std::copy(ai.begin(), ai.end(), rz->imag);
                }
                testing::internal::CaptureStderr();
                dvscoper(rz, op, sc);
                testing::internal::GetCapturedStderr();
                for (long k = 0; k < 5; k++)
                    EXPECT_EQ(z->data[k], rz->data[k]) << op << " s " << sc << " " << k;
                delete z;
                xdvfree(rz);
            }
            delete y;
            delete a;
            delete b;
            xdvfree(ra);
            xdvfree(rb);
        }
    }
    // Reversed division by a zero scalar: a zero element stays 0, silently.
    DVECTOR_CLASS *z = make({0, 2});
    testing::internal::CaptureStderr();
    VOPERATE::dvscoper(z, "!/", 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The second element is 0 / 2 = 0, an ordinary division.
    EXPECT_EQ(re(z), (dv{0, 0}));
    delete z;
    sp_warn_off();
}

TEST(SpSubDeathTest, UnknownOperatorEndsTheProcess)
{
    DVECTOR_CLASS a(2, 1.0), b(2, 1.0);
    EXPECT_EXIT(VOPERATE::dvoper(&a, "%", &b), ::testing::ExitedWithCode(1), "dvoper: unknouwn operation: %\n");
    // A null operator is handled as an unknown one and ends the process in the same way.
    EXPECT_EXIT(VOPERATE::dvscoper(&a, nullptr, 1), ::testing::ExitedWithCode(1), "dvscoper: unknouwn operation");
}

TEST(SpSub, Transforms)
{
    // The result is the exponent: 2 to the power 3 is 8, the first power of two not below 5.
    EXPECT_EQ(FFTOPE::nextpow2(5), 3);
    DVECTOR_CLASS *x = make({1, 2, 3});
    // Length 0 lets the routine choose: 3 points are padded with a zero to 4, as in wr below.
    DVECTOR_CLASS *y = FFTOPE::xdvfft(x, 0);
    ASSERT_EQ(y->length, 4);
    ASSERT_NE(y->imag, nullptr);
    double wr[4] = {1, 2, 3, 0}, wi[4] = {};
    fft(wr, wi, 4, 0);
    for (long k = 0; k < 4; k++) {
        EXPECT_EQ(y->data[k], wr[k]);
        EXPECT_EQ(y->imag[k], wi[k]);
    }
    DVECTOR_CLASS *z = FFTOPE::xdvifft(y, 4);
    EXPECT_NEAR(z->data[2], 3, 1e-15);
    delete z;
    // Without a length the vector's own one is used, which is 4 for y and therefore valid.
    z = FFTOPE::xdvifft(y);
    EXPECT_NEAR(z->data[1], 2, 1e-15);
    delete z;
    delete y;
    // Same length: 3 points fail and the clone comes back untransformed.
    testing::internal::CaptureStderr();
    y = FFTOPE::xdvfft(x);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fft error: fft point must be a power of 2\n");
    EXPECT_EQ(re(y), (dv{1, 2, 3}));
    EXPECT_EQ(im(y), (dv{0, 0, 0}));
    delete y;
    delete x;

    DVECTOR_CLASS *t = make({0, 1, 2, 3}, {0, 1, 2, 3});
    // Rebuilds the upper half from the lower one: index 3 takes the value of index 1, with the
    // imaginary part negated.
    FFTOPE::dvfftturn(t);
    EXPECT_EQ(re(t), (dv{0, 1, 2, 1}));
    EXPECT_EQ(im(t), (dv{0, 1, 2, -1}));
    // Swaps the two halves, so 0, 1, 2, 1 becomes 2, 1, 0, 1.
    FFTOPE::dvfftshift(t);
    EXPECT_EQ(re(t), (dv{2, 1, 0, 1}));
    // A result of 1 means success; forward then inverse brings the first value back to 2 within
    // rounding.
    EXPECT_EQ(FFTOPE::dvfft(t), 1);
    EXPECT_EQ(FFTOPE::dvifft(t), 1);
    EXPECT_NEAR(t->data[0], 2, 1e-15);
    delete t;
}

// Allocation failure ends the process with the layer's message instead of
// throwing across the interface.
TEST(SpSubDeathTest, ImpossibleSizesEndTheProcess)
{
    // 2 to the power 62 elements of 8 bytes exceed the address range. The exit status is 1 here,
    // not the 255 of the record vectors.
    EXPECT_EXIT(DVECTOR_CLASS v(1L << 62), ::testing::ExitedWithCode(1), "Can't malloc\n");
    EXPECT_EXIT(DVECTOR_CLASS v(1L << 62, 0.0), ::testing::ExitedWithCode(1), "Can't malloc\n");
    EXPECT_EXIT(DMATRIX_CLASS m(1L << 62, 1), ::testing::ExitedWithCode(1), "Can't malloc\n");
    EXPECT_EXIT(DMATRIX_CLASS m(1, 1L << 62), ::testing::ExitedWithCode(1), "Can't malloc\n");
    DVECTOR_CLASS x(2, 1.0);
    EXPECT_EXIT(delete VOPERATE::xdvcut(&x, 0, 1L << 62), ::testing::ExitedWithCode(1), "Can't malloc\n");
}
