/*
 * These tests pin down, with small hand-computed vectors, the element-wise arithmetic, reductions,
 * transforms, selection and sorting of the double, float, long and short vector types. Two styles
 * of call run through them: functions whose name begins with x return a new vector that the test
 * frees, the rest mostly change their first argument in place, so inputs are rebuilt or copied
 * before a second use. Expected values sit in tables of operator, inputs and results, and warnings
 * are checked by capturing stderr around a global switch. Bad operators and mismatched lengths end
 * the process, so those cases run in child processes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sp/basic.h"
#include "sp/voperate.h"
#include "sp/sp_fixture.h"

using namespace quil;

namespace {

// The tolerance is absolute near zero and relative for large values: for want 2e10 it is about
// 0.02, for want 0 it is 1e-12. An empty want demands an empty got, which is how the tables state
// that a result has no imaginary part. The size check comes first because the loop indexes want by
// got's length.
void expect_near(const dv &got, const dv &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); k++)
        EXPECT_NEAR(got[k], want[k], 1e-12 * (1 + std::fabs(want[k]))) << what << " [" << k << "]";
}

// The caller owns the result and releases it with xlvfree. An empty v asks for a vector of length
// 0.
LVECTOR makel(std::vector<long> v)
{
    return xlvsetnew(v.data(), static_cast<long>(v.size()));
}

// Copies the real part only, so a comparison through lv says nothing about imag.
std::vector<long> lv(LVECTOR x)
{
    return std::vector<long>(x->data, x->data + x->length);
}

// Runs f with the warning switch on; returns what went to stderr.
template <class F>
std::string warned(F f)
{
    // The switch stays on until it is turned off again, and other tests expect silence by default,
    // so it is reset before returning. Capture starts before f runs and must be ended by the
    // matching get call.
    sp_warn_on();
    testing::internal::CaptureStderr();
    f();
    std::string s = testing::internal::GetCapturedStderr();
    sp_warn_off();
    return s;
}

} // namespace

TEST(SpVoperate, VectorOperatorTable)
{
    // A leading "!" swaps the operands, so "!-" is b - a. Elements that b lacks count as 0: 4 - 0
    // = 4, 4 * 0 = 0, 4^0 = 1 and 0^3 = 0, while a quotient in the tail is plainly 0. Dividing by
    // a zero that is present multiplies the numerator by 1e10 instead, so 2/0 is 2e10 and 0/0 is
    // 0. Text after the operator character is ignored, as "+xyz" shows. Complex rows follow the
    // usual rules: (1+i)(2+i) = 1+3i.
    struct Case {
        const char *op;
        dv a, ai, b, bi;
        dv want, want_i; // want_i empty: result real
    } cases[] = {
        // b shorter than a: the tail follows each operator's rule.
        {"-", {1, 2, 3, 4, 5}, {}, {1, 1, 1}, {}, {0, 1, 2, 4, 5}, {}},
        {"!-", {1, 2, 3, 4, 5}, {}, {1, 1, 1}, {}, {0, -1, -2, -4, -5}, {}},
        {"*", {1, 2, 3, 4, 5}, {}, {2, 2, 2}, {}, {2, 4, 6, 0, 0}, {}},
        {"^", {1, 2, 3, 4, 5}, {}, {2, 2, 2}, {}, {1, 4, 9, 1, 1}, {}},
        {"!^", {1, 2, 3}, {}, {2, 2}, {}, {2, 4, 0}, {}},
        {"^", {2, 3}, {1, 0}, {2}, {}, {3, 1}, {4, 0}},
        {"+", {1, 2}, {}, {1, 1}, {5, 6}, {2, 3}, {5, 6}},
        {"+xyz", {1}, {}, {2}, {}, {3}, {}},
        {"!+", {1}, {}, {2}, {}, {3}, {}},
        {"!-", {1, 2}, {3, 4}, {1}, {}, {0, -2}, {-3, -4}},
        {"*", {1, 2}, {1, 1}, {2, 3}, {1, 0}, {1, 6}, {3, 3}},
        {"*", {1, 2}, {1, 1}, {2}, {}, {2, 0}, {2, 0}},
        {"/", {2, 0}, {}, {0, 0}, {}, {2e10, 0}, {}},
        {"/", {1, 4}, {1, 0}, {0, 2}, {1, 0}, {1, 2}, {-1, 0}},
        {"/", {4, 3}, {2, 1}, {2, 0}, {}, {2, 3e10}, {1, 1e10}},
        {"!/", {2, 0}, {}, {4, 3}, {}, {2, 3e10}, {}},
        {"!/", {0, 1}, {1, 0}, {1, 1}, {}, {0, 1}, {-1, 0}},
        {"!/", {0}, {0}, {3}, {2}, {3e10}, {2e10}},
        {"/", {1, 1}, {}, {1}, {}, {1, 0}, {}},
        {"^", {0}, {0}, {2}, {1}, {0}, {0}},
        {"!^", {1}, {0}, {0}, {0}, {0}, {0}},
        {"!^", {2}, {0}, {3}, {0}, {9}, {0}},
    };
    for (const Case &c : cases) {
        DVECTOR a = make(c.a, c.ai), b = make(c.b, c.bi);
        // The allocating form is used here so that a still holds its input for the check below and
        // for the float copy.
        DVECTOR y = xdvoper(a, c.op, b);
        std::string what = std::string("dvoper ") + c.op;
        expect_near(re(y), c.want, what);
        expect_near(im(y), c.want_i, what);
        EXPECT_EQ(re(a), c.a) << "xdvoper must leave its argument";
        // The float twin follows the same table.
        FVECTOR fa = xdvtof(a), fb = xdvtof(b);
        // This form works in place on the converted copy. Only real parts are compared, and the
        // tolerance is 1e-5 because a float carries about seven decimal digits.
        fvoper(fa, c.op, fb);
        for (size_t k = 0; k < c.want.size(); k++)
            EXPECT_NEAR(fa->data[k], c.want[k], 1e-5 * (1 + std::fabs(c.want[k]))) << "f" << what;
        xfvfree(fa);
        xfvfree(fb);
        xdvfree(a);
        xdvfree(b);
        xdvfree(y);
    }
}

TEST(SpVoperate, ComplexPowerGoesThroughLogAndExp)
{
    // The results are near -1, not exact: M_PI is a rounded pi whose sine is about 1.2e-16, which
    // is why the imaginary parts are given 1e-15 of room.
    DVECTOR a = make({0}, {1});
    DVECTOR b = make({2});
    dvoper(a, "^", b); // i^2 = -1
    EXPECT_NEAR(a->data[0], -1, 1e-15);
    EXPECT_NEAR(a->imag[0], 0, 1e-15);
    DVECTOR e = make({M_E});
    DVECTOR p = make({0}, {M_PI});
    dvoper(p, "!^", e); // e^(i pi)
    EXPECT_NEAR(p->data[0], -1, 1e-15);
    EXPECT_NEAR(p->imag[0], 0, 1e-15);
    for (DVECTOR v : {a, b, e, p})
        xdvfree(v);
}

TEST(SpVoperate, DivideByZeroWarnsOnlyWithTheSwitch)
{
    DVECTOR a = make({2, 0}), b = make({0, 0});
    testing::internal::CaptureStderr();
    dvoper(a, "/", b);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The division changed a in place to {2e10, 0}, so it has to be rebuilt before the same
    // division is repeated with warnings on.
    xdvfree(a);
    a = make({2, 0});
    // One warning is written for each zero divisor, the 0/0 element included.
    EXPECT_EQ(warned([&] { dvoper(a, "/", b); }), "warning: dvoper: divide by zero\nwarning: dvoper: divide by zero\n");
    EXPECT_EQ(re(a), (dv{2e10, 0}));

    DVECTOR s = make({3});
    // A zero scalar divisor is silent for doubles though the result is still 3 * 1e10. With "!/"
    // the vector holds the divisors, so the next case does warn.
    EXPECT_EQ(warned([&] { dvscoper(s, "/", 0); }), "");
    EXPECT_EQ(s->data[0], 3e10);
    DVECTOR z = make({0});
    EXPECT_EQ(warned([&] { dvscoper(z, "!/", 3); }), "warning: dvscoper: divide by zero\n");
    EXPECT_EQ(z->data[0], 3e10);
    FVECTOR fz = xfvalloc(1);
    EXPECT_EQ(warned([&] { fvscoper(fz, "!/", 0); }), "warning: fvscoper: divide by zero\n");
    EXPECT_EQ(fz->data[0], 0);
    LVECTOR l = makel({7, 0}), lb = makel({0, 0});
    EXPECT_EQ(warned([&] { lvoper(l, "/", lb); }), "warning: lvoper: divide by zero\nwarning: lvoper: divide by zero\n");
    // 7/0 becomes 7 * 1e10 = 70000000000, which needs a long of 64 bits.
    EXPECT_EQ(lv(l), (std::vector<long>{70000000000L, 0}));
    SVECTOR sv = xsvalloc(1);
    // Unlike the double form above, the short form warns when the scalar divisor is zero.
    EXPECT_EQ(warned([&] { svscoper(sv, "/", 0); }), "warning: svscoper: divide by zero\n");
    for (DVECTOR v : {b, a, s, z})
        xdvfree(v);
    xfvfree(fz);
    xlvfree(l);
    xlvfree(lb);
    xsvfree(sv);
}

TEST(SpVoperate, ScalarOperatorTable)
{
    // The scalar is real, so "+" and "-" leave the imaginary part alone, while "!-" negates it: 1
    // - (1+3i) = -3i. Division by 0 scales both parts by 1e10, turning 4i into 4e10i. For "!/",
    // 2/(1+i) = 1-i.
    struct Case {
        const char *op;
        double s;
        dv a, ai, want, want_i;
    } cases[] = {
        {"+", 1, {1, 2}, {3, 4}, {2, 3}, {3, 4}},
        {"!+", 1, {1}, {}, {2}, {}},
        {"-", 1, {1, 2}, {}, {0, 1}, {}},
        {"!-", 1, {1, 2}, {3, 4}, {0, -1}, {-3, -4}},
        {"*", 2, {1, 2}, {3, 4}, {2, 4}, {6, 8}},
        {"/", 2, {1, 2}, {3, 4}, {0.5, 1}, {1.5, 2}},
        {"/", 0, {1, 0}, {0, 4}, {1e10, 0}, {0, 4e10}},
        {"!/", 2, {4}, {}, {0.5}, {}},
        {"!/", 2, {1}, {1}, {1}, {-1}},
        {"^", 2, {3, 0}, {0, 1}, {9, -1}, {0, 0}},
        {"!^", 2, {3}, {}, {8}, {}},
        {"!^", M_E, {0}, {M_PI}, {-1}, {0}},
    };
    for (const Case &c : cases) {
        DVECTOR a = make(c.a, c.ai);
        DVECTOR y = xdvscoper(a, c.op, c.s);
        std::string what = std::string("dvscoper ") + c.op;
        expect_near(re(y), c.want, what);
        expect_near(im(y), c.want_i, what);
        xdvfree(a);
        xdvfree(y);
    }
}

TEST(SpVoperate, IntegerOperators)
{
    // Integer quotients drop the fraction toward zero, so -7/2 is -3. Short operands are again
    // filled with 0: for "!^" the second element is 0^3 = 0. The last row divides the smallest
    // long by -1, whose true result does not fit in a long; the expected answer is the smallest
    // long itself.
    struct Case {
        const char *op;
        std::vector<long> a, b, want;
    } cases[] = {
        {"/", {7, -7}, {2, 2}, {3, -3}},
        {"!/", {2, 2}, {7, -7}, {3, -3}},
        {"!/", {0, 0}, {1, 0}, {10000000000L, 0}},
        {"+", {1, 2, 3}, {1}, {2, 2, 3}},
        {"!-", {1, 2, 3}, {1}, {0, -2, -3}},
        {"*", {1, 2, 3}, {2}, {2, 0, 0}},
        {"^", {2, 3}, {3}, {8, 1}},
        {"!^", {2, 3}, {3}, {9, 0}},
        {"/", {-__LONG_MAX__ - 1}, {-1}, {-__LONG_MAX__ - 1}},
    };
    for (const Case &c : cases) {
        LVECTOR a = makel(c.a), b = makel(c.b);
        LVECTOR y = xlvoper(a, c.op, b);
        EXPECT_EQ(lv(y), c.want) << "lvoper " << c.op;
        xlvfree(a);
        xlvfree(b);
        xlvfree(y);
    }
    // The scalar keeps its fraction and only the result is truncated: 3 * 0.5 = 1.5 gives 1 and
    // 2.9 - 1 = 1.9 gives 1. Truncating the scalar first would turn 0.5 into 0. Results beyond the
    // range of long stop at its limits, as the 1e300 row shows.
    struct SCase {
        const char *op;
        double s;
        std::vector<long> a, want;
    } scases[] = {
        {"*", 0.5, {3, -3}, {1, -1}},
        {"+", 2.9, {1}, {3}},
        {"!-", 2.9, {1}, {1}},
        {"/", 2, {7, -7}, {3, -3}},
        {"!/", 7, {2, 0}, {3, 70000000000L}},
        {"^", 0.5, {9}, {3}},
        {"!^", 2, {10}, {1024}},
        {"*", 1e300, {1, -1}, {__LONG_MAX__, -__LONG_MAX__ - 1}},
    };
    for (const SCase &c : scases) {
        LVECTOR a = makel(c.a);
        lvscoper(a, c.op, c.s);
        EXPECT_EQ(lv(a), c.want) << "lvscoper " << c.op << " " << c.s;
        xlvfree(a);
    }
    // Short results keep their low 16 bits.
    SVECTOR s = xsvinit(32767, 0, 2);
    SVECTOR one = xsvinit(1, 0, 1);
    // 32767 + 1 = 32768 wraps to -32768. The second element has no partner in one, so it stays
    // 32767. Doubling then gives -65536, whose low 16 bits are 0, and 65534, which reads as -2.
    svoper(s, "+", one);
    EXPECT_EQ(s->data[0], -32768);
    EXPECT_EQ(s->data[1], 32767);
    svscoper(s, "*", 2);
    EXPECT_EQ(s->data[0], 0);
    EXPECT_EQ(s->data[1], -2);
    xsvfree(s);
    xsvfree(one);
}

TEST(SpVoperateDeathTest, UnknownOperatorEndsTheProcess)
{
    DVECTOR a = xdvalloc(1);
    LVECTOR l = xlvalloc(1);
    // Each EXPECT_EXIT statement runs in a child process, so a and l stay usable here and are
    // freed at the end. A null operator is reported as an unknown one with empty text, and "!%" is
    // reported as "%" because the "!" is taken off first.
    EXPECT_EXIT(dvoper(a, "x", a), ::testing::ExitedWithCode(1), "dvoper: unknouwn operation: x\n");
    EXPECT_EXIT(dvoper(a, "!%", a), ::testing::ExitedWithCode(1), "dvoper: unknouwn operation: %\n");
    EXPECT_EXIT(dvscoper(a, nullptr, 1), ::testing::ExitedWithCode(1), "dvscoper: unknouwn operation: ");
    EXPECT_EXIT(lvscoper(l, "!", 1), ::testing::ExitedWithCode(1), "lvscoper: unknouwn operation: \n");
    EXPECT_EXIT(xdvsceval(a, "=<", 1), ::testing::ExitedWithCode(1), "xdvsceval: unknouwn operation: =<\n");
    EXPECT_EXIT(xdvsceval(a, nullptr, 1), ::testing::ExitedWithCode(1), "xdvsceval: unknouwn operation");
    DVECTOR b = xdvalloc(2);
    EXPECT_EXIT(dvdot(a, b), ::testing::ExitedWithCode(1), "dvdot: vector length must agree\n");
    xdvfree(a);
    xdvfree(b);
    xlvfree(l);
}

TEST(SpVoperate, Reductions)
{
    DVECTOR x = make({3, 7, 7, -2});
    EXPECT_EQ(dvsum(x), 15);
    EXPECT_EQ(dvsqsum(x), 111);
    EXPECT_EQ(dvabssum(x), 19);
    long i = -1;
    // The maximum 7 stands at positions 1 and 2, and the first one is reported. The position
    // pointer may be null when only the value is wanted.
    EXPECT_EQ(dvmax(x, &i), 7);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(dvmin(x, &i), -2);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(dvmax(x, nullptr), 7);
    EXPECT_EQ(dvdot(x, x), 111);
    // A null operand gives 0, whereas two vectors of different lengths end the process.
    EXPECT_EQ(dvdot(x, nullptr), 0);
    DVECTOR e = xdvalloc(0);
    EXPECT_EQ(dvsum(e), 0);
    SVECTOR s = xdvtos(x);
    EXPECT_EQ(svsum(s), 15);
    EXPECT_EQ(svabssum(s), 19);
    EXPECT_EQ(svmax(s, &i), 7);
    FVECTOR f = xdvtof(x);
    EXPECT_EQ(fvsqsum(f), 111.0f);
    EXPECT_EQ(fvdot(f, f), 111.0f);
    LVECTOR l = makel({-__LONG_MAX__ - 1, 5});
    EXPECT_EQ(lvmin(l, &i), -__LONG_MAX__ - 1);
    // The smallest long plus 5 equals -LONG_MAX + 4, so the sum stays in range.
    EXPECT_EQ(lvsum(l), -__LONG_MAX__ + 4);
    xdvfree(x);
    xdvfree(e);
    xsvfree(s);
    xfvfree(f);
    xlvfree(l);
}

TEST(SpVoperate, ElementWiseTransforms)
{
    DVECTOR x = make({1, 2, 3}, {1, 0, 1});
    DVECTOR c = xdvcumsum(x);
    EXPECT_EQ(re(c), (dv{1, 3, 6}));
    EXPECT_EQ(im(c), (dv{1, 1, 2}));
    // Real and imaginary parts run separately: 1 * 2 * 3 = 6 and 1 * 0 * 1 = 0.
    DVECTOR p = xdvcumprod(x);
    EXPECT_EQ(re(p), (dv{1, 2, 6}));
    EXPECT_EQ(im(p), (dv{1, 0, 0}));
    // The square is that of the magnitude, 3*3 + 1*1 = 10 for 3+i, so the result is real and
    // carries no imag array. The sign further down is the element divided by its magnitude.
    DVECTOR sq = xdvsquare(x);
    EXPECT_EQ(re(sq), (dv{2, 4, 10}));
    EXPECT_EQ(sq->imag, nullptr);
    DVECTOR ab = xdvabs(x);
    expect_near(re(ab), {std::sqrt(2.0), 2, std::sqrt(10.0)}, "abs");
    DVECTOR sg = xdvsign(x);
    expect_near(re(sg), {1 / std::sqrt(2.0), 1, 3 / std::sqrt(10.0)}, "sign");
    for (DVECTOR v : {x, c, p, sq, ab, sg})
        xdvfree(v);

    DVECTOR r = make({-3, 0, 2});
    dvsign(r);
    EXPECT_EQ(re(r), (dv{-1, 0, 1}));
    dvscmax(r, 0);
    EXPECT_EQ(re(r), (dv{0, 0, 1}));
    dvscmin(r, 0.5);
    EXPECT_EQ(re(r), (dv{0, 0, 0.5}));
    xdvfree(r);

    DVECTOR d = make({10, 0});
    // 20 log10(10) = 20; a zero has no logarithm and is given -100 dB with one warning.
    EXPECT_EQ(warned([&] { dvdecibel(d); }), "warning: dvdecibel: log of zero\n");
    EXPECT_EQ(re(d), (dv{20, -100}));
    xdvfree(d);

    DVECTOR lg = make({1, -1, 0});
    // The logarithm of -1 is i pi, so a real vector gains an imaginary part here. Zero maps to the
    // finite SP_LOG_ZERO, and exp therefore brings it back as 1e-10 and not as 0.
    dvlog(lg);
    ASSERT_NE(lg->imag, nullptr);
    expect_near(re(lg), {0, 0, SP_LOG_ZERO}, "log");
    expect_near(im(lg), {0, M_PI, 0}, "log");
    dvexp(lg);
    expect_near(re(lg), {1, -1, 1e-10}, "exp");
    xdvfree(lg);
    DVECTOR ex = make({0, 1});
    dvexp(ex);
    expect_near(re(ex), {1, M_E}, "exp");
    xdvfree(ex);

    LVECTOR li = makel({3, -4});
    lvialloc(li);
    // The first element is now 3+4i with magnitude 5, so its sign 0.6+0.8i truncates to 0 in both
    // parts.
    li->imag[0] = 4;
    LVECTOR la = xlvabs(li);
    EXPECT_EQ(lv(la), (std::vector<long>{5, 4}));
    LVECTOR ls = xlvsign(li);
    EXPECT_EQ(lv(ls), (std::vector<long>{0, -1}));
    EXPECT_EQ(ls->imag[0], 0); // 0.8 truncated
    xlvfree(li);
    xlvfree(la);
    xlvfree(ls);
    SVECTOR s = xsvinit(-32768, 0, 1);
    svabs(s);
    // 32768 does not fit in a short, so the magnitude of -32768 stays -32768.
    EXPECT_EQ(s->data[0], -32768);
    xsvfree(s);
}

TEST(SpVoperate, MorphSortAndRandn)
{
    DVECTOR a = make({1, 1, 1}, {2, 2, 2});
    DVECTOR b = make({3});
    dvmorph(a, b, 0.5);
    // Each element is (1-t)a + tb with a missing b taken as 0: 0.5 + 1.5 = 2, then 0.5 alone. A
    // null a likewise counts as zeros, giving 3 * 0.25 = 0.75 below.
    EXPECT_EQ(re(a), (dv{2, 0.5, 0.5}));
    EXPECT_EQ(im(a), (dv{1, 1, 1}));
    DVECTOR z = xdvmorph(nullptr, b, 0.25);
    EXPECT_EQ(re(z), (dv{0.75}));
    EXPECT_EQ(xdvmorph(nullptr, nullptr, 1), nullptr);
    dvmorph(nullptr, b, 1);
    xdvfree(a);
    xdvfree(b);
    xdvfree(z);

    DVECTOR s = make({3, -1, 2, 2, 0});
    dvsort(s);
    EXPECT_EQ(re(s), (dv{-1, 0, 2, 2, 3}));
    xdvfree(s);
    // A NaN compares false with everything, so no sorted order is defined and none is checked.
    DVECTOR n = make({NAN, 1, NAN, 0});
    dvsort(n); // stays in bounds; every element is kept
    xdvfree(n);

    DVECTOR g = xdvrandn(2000);
    EXPECT_EQ(g->length, 2000);
    double m = dvsum(g) / 2000, v = dvsqsum(g) / 2000 - m * m;
    // For 2000 samples the standard error is about 0.022 for the mean and 0.032 for the variance,
    // so both bounds lie more than four errors away.
    EXPECT_NEAR(m, 0, 0.1);
    EXPECT_NEAR(v, 1, 0.15);
    xdvfree(g);
    FVECTOR fg = xfvrandn(3);
    EXPECT_EQ(fg->length, 3);
    xfvfree(fg);
}

TEST(SpVoperate, SelectionAndRemap)
{
    DVECTOR x = make({1, 2, 3});
    struct {
        const char *op;
        dv want;
    } cases[] = {{"<", {1, 0, 0}},   {"<=", {1, 1, 0}}, {">", {0, 0, 1}},
                 {">=", {0, 1, 1}}, {"==", {0, 1, 0}}, {"!=", {1, 0, 1}}};
    for (auto &c : cases) {
        DVECTOR y = xdvsceval(x, c.op, 2);
        EXPECT_EQ(re(y), c.want) << c.op;
        xdvfree(y);
    }
    LVECTOR f = xdvscfind(x, ">=", 2);
    EXPECT_EQ(lv(f), (std::vector<long>{1, 2}));
    DVECTOR fv = xdvscfindv(x, ">=", 2);
    EXPECT_EQ(re(fv), (dv{2, 3}));
    xlvfree(f);
    xdvfree(fv);
    xdvfree(x);

    DVECTOR z = make({0, 3, 0, -1});
    f = xdvfind(z);
    EXPECT_EQ(lv(f), (std::vector<long>{1, 3}));
    xlvfree(f);
    // An element counts as nonzero when either part is, so 0+5i is found at position 1.
    DVECTOR c = make({0, 0}, {0, 5});
    f = xdvfind(c);
    EXPECT_EQ(lv(f), (std::vector<long>{1}));
    fv = xdvfindv(c);
    EXPECT_EQ(im(fv), (dv{5}));
    xlvfree(f);
    xdvfree(fv);
    xdvfree(c);

    LVECTOR idx = makel({3, -1, 0, 9});
    DVECTOR r = xdvremap(z, idx);
    // Element k is z[idx[k]], and an index outside z gives 0: index 3 picks -1, while -1 and 9 are
    // out of range.
    EXPECT_EQ(re(r), (dv{-1, 0, 0, 0}));
    xdvfree(r);
    xlvfree(idx);
    xdvfree(z);

    DVECTOR cd = make({1, 2, 4});
    DVECTOR y = xdvcodiff(cd, 1);
    EXPECT_EQ(re(y), (dv{1, 2}));
    xdvfree(y);
    LVECTOR lc = makel({1, 2, 4});
    LVECTOR ly = xlvcodiff(lc, 0.9);
    // Each output is x[k+1] minus the coefficient times x[k], and for longs that product is
    // truncated first: 2 - 0 = 2 and 4 - 1 = 3. The result is one shorter than the input, hence
    // empty for a single element.
    EXPECT_EQ(lv(ly), (std::vector<long>{2, 3}));
    xlvfree(lc);
    xlvfree(ly);
    DVECTOR one = make({5});
    y = xdvcodiff(one, 1);
    EXPECT_EQ(y->length, 0);
    xdvfree(y);
    xdvfree(one);
    xdvfree(cd);
}
