/*
 * Checks complex records, which hold separate real and imaginary vectors, from allocation through
 * copying to exponentials and spectra. Routines that return a new record or vector leave it to the
 * test to free, while the in-place ones overwrite their argument.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sp/complex.h"

using namespace quil;

TEST(SpComplex, AllocationAndCopy)
{
    DCOMPLEX c = xdcalloc(-5);
    EXPECT_EQ(c->length, 0);
    xdcfree(c);
    xdcfree(nullptr);
    testing::internal::CaptureStderr();
    // Length 0 draws two messages but still yields an empty record that has to be freed.
    c = xdczeros(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "wrong value\nwrong value\n");
    EXPECT_EQ(c->length, 0);
    xdcfree(c);

    DVECTOR re = xdvalloc(2);
    re->data[0] = 1, re->data[1] = 2;
    // Three elements are asked of a two-element real part: the third becomes 0, as does the whole
    // absent imaginary part.
    c = xdccreate(re, nullptr, 3);
    EXPECT_EQ(c->length, 3);
    EXPECT_EQ(c->real->data[1], 2);
    EXPECT_EQ(c->real->data[2], 0);
    EXPECT_EQ(c->imag->data[0], 0);
    dccopy(c, nullptr, re);
    EXPECT_EQ(c->imag->data[1], 2);
    xdcfree(c);

    FVECTOR fr = xfvalloc(2);
    fr->data[1] = 3;
    FCOMPLEX f = xfccreate(nullptr, fr, 2);
    EXPECT_EQ(f->imag->data[1], 3);
    EXPECT_EQ(f->real->data[1], 0);
    fccopy(f, fr, nullptr);
    EXPECT_EQ(f->real->data[1], 3);
    xfcfree(f);
    f = xfcalloc(4);
    EXPECT_EQ(f->length, 4);
    xfcfree(f);
    f = xfczeros(2);
    EXPECT_EQ(f->real->length, 2);
    xfcfree(f);
    xfvfree(fr);
    xdvfree(re);
}

TEST(SpComplex, ExponentialAndSpectra)
{
    // With both parts absent the exponent is 0 throughout, so each element is exp(0) = 1.
    DCOMPLEX e = xdvcexp(nullptr, nullptr, 3);
    for (long k = 0; k < 3; k++) {
        EXPECT_EQ(e->real->data[k], 1);
        EXPECT_EQ(e->imag->data[k], 0);
    }
    xdcfree(e);

    DCOMPLEX c = xdcalloc(1);
    c->imag->data[0] = M_PI;
    DCOMPLEX x = xdcexp(c);
    EXPECT_EQ(x->real->data[0], -1);
    // M_PI is slightly less than pi, so its sine is this small residue and not 0.
    EXPECT_EQ(x->imag->data[0], 1.2246467991473532e-16);
    EXPECT_EQ(c->imag->data[0], M_PI);
    dcexp(c);
    EXPECT_EQ(c->real->data[0], -1);
    xdcfree(x);
    xdcfree(c);

    DVECTOR re = xdvalloc(2), im = xdvalloc(1);
    re->data[0] = 3, re->data[1] = 1;
    im->data[0] = 4;
    e = xdvcexp(re, nullptr, 2);
    EXPECT_DOUBLE_EQ(e->real->data[0], std::exp(3.0));
    EXPECT_EQ(e->imag->data[0], 0);
    xdcfree(e);
    // Elements past a part's end count as 0.
    DVECTOR p = xdvcpower(re, im, 2), a = xdvcabs(re, im, 2);
    // 3 x 3 + 4 x 4 = 25; the next element has only its real part, 1.
    EXPECT_EQ(p->data[0], 25);
    EXPECT_EQ(p->data[1], 1);
    EXPECT_EQ(a->data[0], 5);
    xdvfree(p);
    xdvfree(a);
    c = xdccreate(re, re, 2);
    p = xdcpower(c);
    a = xdcabs(c);
    EXPECT_EQ(p->data[0], 18);
    EXPECT_DOUBLE_EQ(a->data[1], std::sqrt(2.0));
    xdvfree(p);
    xdvfree(a);
    xdcfree(c);
    xdvfree(re);
    xdvfree(im);
}
