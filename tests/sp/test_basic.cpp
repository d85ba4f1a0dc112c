/*
 * Checks scalar numeric helpers against values worked out by hand, including their edge cases at
 * zero, null and overflow. Warnings are observed by capturing stderr while the warning switch is
 * on; the switch outlives a call, so a test that turns it on also turns it off. The random
 * generator's state is shared by the whole process, so its start-up sequence is checked in a child
 * process, where no earlier draw can have moved it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sp/basic.h"

using namespace quil;

static bool _sequence_from_start_up_seed()
{
    // These follow from a seed of 1: 419 x 1 + 6173 = 6592, then 419 x 6592 + 6173 = 2768221,
    // which leaves 15713 modulo 29282, and then 1470.
    long want[] = {6592, 15713, 1470};
    for (long w : want)
        if (simple_random() != w / 29282.0)
            return false;
    // The generator continues x = (419 x + 6173) mod 29282.
    long x = 1470;
    for (int k = 0; k < 100; k++) {
        x = (419 * x + 6173) % 29282;
        if (simple_random() != x / 29282.0)
            return false;
    }
    // simple_gnoise draws r1 then r2.
    long x1 = (419 * x + 6173) % 29282, x2 = (419 * x1 + 6173) % 29282;
    // The 1e-30 keeps the logarithm finite when x1 is 0. The result is compared with ==, so the
    // order of operations here matters.
    double g = std::sqrt(-2 * std::log(x1 / 29282.0 + 1e-30)) * std::cos(2 * M_PI * (x2 / 29282.0));
    return simple_gnoise(2.0) == 2 * g && sp_warning == 0;
}

// The seed is process-wide: check it in a freshly started process.
TEST(SpBasicSeedDeathTest, SequenceFromTheStartUpSeed)
{
    // The threadsafe style starts the test binary again for the child instead of only forking, so
    // draws made by earlier tests are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(_sequence_from_start_up_seed() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(SpBasic, RoundingAndRemainders)
{
    // Halves round upwards, so 2.5 gives 3 but -2.5 gives -2, while fix drops the fraction towards
    // zero.
    struct {
        double x, round, fix;
    } cases[] = {{2.5, 3, 2}, {-2.5, -2, -2}, {-2.6, -3, -2}, {-2.7, -3, -2}, {0.49, 0, 0}};
    for (auto &c : cases) {
        EXPECT_EQ(quil::round(c.x), c.round) << c.x;
        EXPECT_EQ(fix(c.x), c.fix) << c.x;
    }
    // The remainder takes the sign of the dividend: -7 = -3 x 2 - 1.
    EXPECT_EQ(rem(-7, 2), -1);
    EXPECT_EQ(rem(7, -2), 1);
    EXPECT_EQ(rem(7.5, 2), 1.5);
    EXPECT_EQ(factorial(0), 1);
    EXPECT_EQ(factorial(-3), 1);
    EXPECT_EQ(factorial(5), 120);
    // 20! is the largest factorial that fits a signed 64-bit long.
    EXPECT_EQ(factorial(20), 2432902008176640000L);
}

TEST(SpBasic, DecibelsAndWarnings)
{
    // The magnitude is what counts, so -1 gives 0 dB, and zero is floored at -100.
    double x[] = {10, 0, -1};
    testing::internal::CaptureStderr();
    decibel(x, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_DOUBLE_EQ(x[0], 20);
    EXPECT_EQ(x[1], -100);
    EXPECT_DOUBLE_EQ(x[2], 0);
    double p[] = {100, 0};
    sp_warn_on();
    testing::internal::CaptureStderr();
    decibelp(p, 2);
    // With length 0 the element must stay untouched: converting 100 or -100 here would leave 40 in
    // p[1].
    decibel(p + 1, 0);
    std::string err = testing::internal::GetCapturedStderr();
    sp_warn_off();
    EXPECT_EQ(err, "warning: decibelp: log of zero\n");
    EXPECT_DOUBLE_EQ(p[0], 20);
    EXPECT_EQ(p[1], -100);
}

TEST(SpBasic, NumberText)
{
    // The cases straddle both switches to exponent form: 9999 and 0.001 stay plain, 12345 and
    // 0.0001 do not.
    struct {
        double x;
        const char *text;
    } cases[] = {{0, "0"},          {1.5, "1.5"},   {2, "2"},           {0.001, "0.001"},
                 {12345, "1.2345e4"}, {0.0001, "1e-4"}, {-0.25, "-0.25"}, {100000, "1e5"},
                 {9999, "9999"},    {-123456, "-1.23456e5"}};
    for (auto &c : cases) {
        char buf[64];
        ftos(buf, c.x);
        EXPECT_STREQ(buf, c.text) << c.x;
    }
}

TEST(SpBasic, ComplexLogAndExp)
{
    struct {
        double re, im, want_re, want_im;
    } logs[] = {{0, 0, -23.025850929940457, 0}, {-1, 0, 0, M_PI}, {0, 1, 0, M_PI / 2}, {M_E, 0, 1, 0}};
    for (auto &c : logs) {
        double re = c.re, im = c.im;
        clog(&re, &im);
        EXPECT_DOUBLE_EQ(re, c.want_re);
        EXPECT_NEAR(im, c.want_im, 1e-15);
    }
    double re = 0;
    sp_warn_on();
    testing::internal::CaptureStderr();
    clog(&re, nullptr);
    float fr = 0;
    clogf(&fr, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    sp_warn_off();
    EXPECT_EQ(err, "warning: clog: log of zero\nwarning: clogf: log of zero\n");
    EXPECT_EQ(re, SP_LOG_ZERO);
    EXPECT_EQ(fr, -23.02585f);
    // A negative real without an imaginary location keeps ln |x|.
    re = -M_E;
    clog(&re, nullptr);
    EXPECT_DOUBLE_EQ(re, 1);

    struct {
        double re, im, want_re, want_im;
    } exps[] = {{0, M_PI, -1, 0}, {1, 0, M_E, 0}, {1, M_PI / 2, 0, M_E}};
    for (auto &c : exps) {
        double r = c.re, i = c.im;
        cexp(&r, &i);
        EXPECT_NEAR(r, c.want_re, 1e-15);
        EXPECT_NEAR(i, c.want_im, 1e-15);
    }
    re = 0;
    cexp(&re, nullptr);
    EXPECT_EQ(re, 1);
    cexp(nullptr, nullptr);
    float a = 0, b = 0;
    cexpf(&a, &b);
    EXPECT_EQ(a, 1.0f);
}

TEST(SpBasic, SaturatingConversions)
{
    EXPECT_EQ(sp_dtol(-1.9), -1);
    EXPECT_EQ(sp_dtol(1e300), __LONG_MAX__);
    EXPECT_EQ(sp_dtol(-1e300), -__LONG_MAX__ - 1);
    EXPECT_EQ(sp_dtol(NAN), 0);
    EXPECT_EQ(sp_dtoi(3e9), __INT_MAX__);
    EXPECT_EQ(sp_dtoi(-2147483648.5), -__INT_MAX__ - 1);
    // Wrapping is modulo 65536: 32768 - 65536 = -32768, and -32769 + 65536 = 32767.
    EXPECT_EQ(sp_wrap16(32768), -32768);
    EXPECT_EQ(sp_wrap16(-32769), 32767);
}

TEST(SpBasic, RandomOrderKeepsTheElements)
{
    std::vector<int> v(200);
    for (int k = 0; k < 200; k++)
        v[k] = k;
    randsort(v.data(), 200, sizeof(int));
    std::vector<int> s = v;
    std::sort(s.begin(), s.end());
    for (int k = 0; k < 200; k++)
        ASSERT_EQ(s[k], k);
    // A shuffle that moved nothing would pass the sorted comparison above, so the order must also
    // differ.
    EXPECT_NE(v, s);
    // Multiplying by 0 discards the arbitrary result; only surviving null arguments is tested.
    EXPECT_EQ(randsort_numcmp(nullptr, nullptr) * 0, 0);
    randsort(nullptr, 5, 4);
}
