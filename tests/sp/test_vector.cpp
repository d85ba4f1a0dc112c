/*
 * Covers the record vectors in their short, long, float and double forms: allocation, ramps,
 * pasting, cutting, complex parts, resizing, lists and conversion. Functions that return a vector
 * hand over something to be released with the free call of the same type, while the others alter
 * their argument. Most tests run the double form in detail and sample the other types where their
 * range matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sp/vector.h"
#include "sp/sp_fixture.h"

using namespace quil;

TEST(SpVector, AllocationTakesNegativeAsEmpty)
{
    // The length becomes 0, yet one zeroed element can still be read.
    DVECTOR x = xdvalloc(-5);
    EXPECT_EQ(x->length, 0);
    EXPECT_EQ(x->data[0], 0.0);
    EXPECT_EQ(x->imag, nullptr);
    xdvfree(x);
    SVECTOR s = xsvrialloc(3);
    EXPECT_EQ(s->length, 3);
    EXPECT_EQ(s->imag[2], 0);
    xsvfree(s);
    xdvfree(nullptr);
}

TEST(SpVector, RampsCountAndRefuse)
{
    // With a nonzero increment, end is the last value allowed: 0, 2, 5 gives 0, 2, 4. With
    // increment 0, end is the number of elements: 2, 0, 3 gives three twos, and 0.5 is refused. An
    // increment that leads away from end is refused too.
    struct Case {
        double start, incr, end;
        std::vector<double> want;
        const char *err;
    } cases[] = {
        {0, 1, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
        {0, 0, 5, {0, 0, 0, 0, 0}, ""},
        {2, 0, 3, {2, 2, 2}, ""},
        {1, -0.5, 0, {1, 0.5, 0}, ""},
        {0, 2, 5, {0, 2, 4}, ""},
        {5, 1, 0, {}, "bad increment value\n"},
        {0, -1, 3, {}, "bad increment value\n"},
        {0, 0, 0.5, {}, "wrong value\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        DVECTOR x = xdvinit(c.start, c.incr, c.end);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(re(x), c.want) << c.start << " " << c.incr << " " << c.end;
        xdvfree(x);
    }
    LVECTOR l = xlvinit(0, 3, 10);
    ASSERT_EQ(l->length, 4);
    EXPECT_EQ(l->data[3], 9);
    xlvfree(l);
    // Three values are counted before narrowing to short; the last one, 32768, then wraps to
    // -32768.
    SVECTOR s = xsvinit(32766, 1, 32768);
    ASSERT_EQ(s->length, 3);
    EXPECT_EQ(s->data[2], -32768);
    xsvfree(s);
    FVECTOR f = xfvriinit(1, 1, 3);
    ASSERT_EQ(f->length, 3);
    EXPECT_EQ(f->imag[2], 3.0f);
    xfvfree(f);
}

TEST(SpVector, InPlaceRamps)
{
    DVECTOR x = xdvalloc(4);
    // With increment 0 and end 0 the constant fills the existing length.
    dvinit(x, 7, 0, 0);
    EXPECT_EQ(re(x), (std::vector<double>{7, 7, 7, 7}));
    // The ramp has two values, so the sevens behind them stay.
    dvinit(x, 1, 1, 2);
    EXPECT_EQ(re(x), (std::vector<double>{1, 2, 7, 7}));
    testing::internal::CaptureStderr();
    dvinit(x, 5, 1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad increment value\n");
    EXPECT_EQ(re(x), (std::vector<double>{1, 2, 7, 7}));
    // Eleven values are asked for, but the vector keeps its length of 4. Its missing imaginary
    // part is created on the way.
    dviinit(x, 0, 1, 10);
    EXPECT_EQ(im(x), (std::vector<double>{0, 1, 2, 3}));
    xdvfree(x);
}

TEST(SpVector, PasteClipsAndAdds)
{
    DVECTOR src = make({1, 2, 3, 4, 5});
    DVECTOR dst = xdvalloc(10);
    // Offset -2 puts the first two source elements before the start, so 3, 4, 5 arrive at index 0.
    dvpaste(dst, src, -2, 0, 0);
    EXPECT_EQ(re(dst), (std::vector<double>{3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
    dvpaste(dst, src, 8, 0, 1);
    EXPECT_EQ(dst->data[8], 1);
    EXPECT_EQ(dst->data[9], 2);
    // Length 2 limits the paste: 3 + 1 = 4 and 4 + 2 = 6, while index 2 keeps its 5.
    dvpaste(dst, src, 0, 2, 1);
    EXPECT_EQ(dst->data[0], 4);
    EXPECT_EQ(dst->data[1], 6);
    EXPECT_EQ(dst->data[2], 5);
    // The offset is already past the last element, so there is nothing to paste.
    dvpaste(dst, src, 10, 0, 0);
    xdvfree(src);
    // A complex source adds only real parts into a real destination.
    DVECTOR c = make({1, 1}, {5, 5});
    DVECTOR r = make({1, 1});
    dvpaste(r, c, 0, 0, 1);
    EXPECT_EQ(re(r), (std::vector<double>{2, 2}));
    EXPECT_EQ(r->imag, nullptr);
    xdvfree(c);
    xdvfree(r);
    xdvfree(dst);
}

TEST(SpVector, CutCatCplxAndClone)
{
    DVECTOR x = xdvinit(0, 1, 9);
    DVECTOR c = xdvcut(x, 8, 5);
    EXPECT_EQ(re(c), (std::vector<double>{8, 9, 0, 0, 0}));
    xdvfree(c);
    // Positions -2 and -1 read as 0, and position 0 holds a real 0.
    c = xdvcut(x, -2, 3);
    EXPECT_EQ(re(c), (std::vector<double>{0, 0, 0}));
    xdvfree(c);
    // The offset is so large that adding the length would overflow a long.
    c = xdvcut(x, __LONG_MAX__, 2);
    EXPECT_EQ(re(c), (std::vector<double>{0, 0}));
    xdvfree(c);
    xdvfree(x);

    DVECTOR a = make({1, 2});
    DVECTOR b = make({3, 4, 5}, {6, 7, 8});
    DVECTOR ab = xdvcat(a, b);
    EXPECT_EQ(re(ab), (std::vector<double>{1, 2, 3, 4, 5}));
    // The real vector a contributes zeros for its share of the imaginary part.
    EXPECT_EQ(im(ab), (std::vector<double>{0, 0, 6, 7, 8}));
    DVECTOR cl = xdvclone(b);
    EXPECT_EQ(im(cl), im(b));
    DVECTOR z = xdvcplx(nullptr, a);
    EXPECT_EQ(re(z), (std::vector<double>{0, 0}));
    EXPECT_EQ(im(z), (std::vector<double>{1, 2}));
    DVECTOR z2 = xdvcplx(b, a);
    EXPECT_EQ(re(z2), (std::vector<double>{3, 4}));
    EXPECT_EQ(im(z2), (std::vector<double>{1, 2}));
    EXPECT_EQ(xdvcplx(nullptr, nullptr), nullptr);
    for (DVECTOR v : {a, b, ab, cl, z, z2})
        xdvfree(v);
}

TEST(SpVector, RealImaginarySwapAndConjugate)
{
    DVECTOR x = make({1, 2});
    // A real vector gains an imaginary part from its data, and the real part is left as zeros.
    dvriswap(x);
    EXPECT_EQ(re(x), (std::vector<double>{0, 0}));
    EXPECT_EQ(im(x), (std::vector<double>{1, 2}));
    DVECTOR cj = xdvconj(x);
    EXPECT_EQ(im(cj), (std::vector<double>{-1, -2}));
    EXPECT_EQ(im(x), (std::vector<double>{1, 2}));
    DVECTOR xi = xdvimag(x);
    EXPECT_EQ(re(xi), (std::vector<double>{1, 2}));
    EXPECT_EQ(xi->imag, nullptr);
    DVECTOR xr = xdvreal(x);
    EXPECT_EQ(re(xr), (std::vector<double>{0, 0}));
    // Unlike xdvimag this works in place: the imaginary part becomes the data and the vector is
    // real afterwards. A second call finds no imaginary part and so leaves zeros.
    dvimag(x);
    EXPECT_EQ(re(x), (std::vector<double>{1, 2}));
    EXPECT_EQ(x->imag, nullptr);
    dvimag(x);
    EXPECT_EQ(re(x), (std::vector<double>{0, 0}));
    DVECTOR zi = xdvimag(xr);
    EXPECT_EQ(re(zi), (std::vector<double>{0, 0}));
    for (DVECTOR v : {x, cj, xi, xr, zi})
        xdvfree(v);
    LVECTOR l = xlvrialloc(1);
    l->imag[0] = -__LONG_MAX__ - 1;
    lvconj(l); // the most negative value wraps rather than overflows
    EXPECT_EQ(l->imag[0], -__LONG_MAX__ - 1);
    lvreal(l);
    EXPECT_EQ(l->imag, nullptr);
    xlvfree(l);
}

TEST(SpVector, ReallocShrinksAndZeroFillsGrowth)
{
    DVECTOR x = xdvinit(1, 1, 10);
    // The result replaces x because the vector may move.
    x = xdvrealloc(x, 3);
    EXPECT_EQ(re(x), (std::vector<double>{1, 2, 3}));
    x = xdvrealloc(x, 6);
    // The values 4, 5 and 6 from before the shrink must not reappear; the new places are zeros.
    EXPECT_EQ(re(x), (std::vector<double>{1, 2, 3, 0, 0, 0}));
    dvialloc(x);
    x->imag[5] = 4;
    // The imaginary part grows along with the data and keeps its 4.
    x = xdvrealloc(x, 8);
    EXPECT_EQ(im(x), (std::vector<double>{0, 0, 0, 0, 0, 4, 0, 0}));
    xdvfree(x);
    x = xdvrealloc(nullptr, 2);
    EXPECT_EQ(re(x), (std::vector<double>{0, 0}));
    xdvfree(x);
}

TEST(SpVector, SetWrapsWithoutCopying)
{
    // Allocated with malloc because the vector takes the array over: xdvfree releases it, so the
    // test does not.
    double *a = static_cast<double *>(std::malloc(2 * sizeof(double)));
    a[0] = 1;
    a[1] = 2;
    DVECTOR x = xdvset(a, 2);
    EXPECT_EQ(x->data, a);
    xdvfree(x);
    DVECTOR e = xdvset(nullptr, -3);
    EXPECT_EQ(e->length, 0);
    xdvfree(e);
}

TEST(SpVector, ListsOwnTheirMembers)
{
    DVECTORS xs = xdvsalloc(0);
    EXPECT_EQ(xs->num_vector, 0);
    EXPECT_EQ(xs->vector[0], nullptr);
    xdvsfree(xs);
    xs = xdvsalloc(3);
    xs->vector[0] = xdvalloc(4);
    // Slot 1 stays null on purpose; freeing the list has to cope with gaps between members.
    xs->vector[2] = xdvrialloc(2);
    xdvsfree(xs);
    SVECTORS ss = xsvsalloc(1);
    ss->vector[0] = xsvalloc(1);
    xsvsfree(ss);
    xdvsfree(nullptr);
}

TEST(SpVector, ConversionsTruncateSaturateAndWrap)
{
    DVECTOR d = make({32768, -1.9, 1.9, 1e10, -1e300, 65537}, {1, 2, 3, 4, 5, 6});
    // Fractions are cut towards zero, then the low 16 bits are kept: 32768 turns into -32768 and
    // 65537 into 1. -1e300 saturates to the lowest int, whose low 16 bits are 0.
    SVECTOR s = xdvtos(d);
    std::vector<short> sw(s->data, s->data + s->length);
    // 1e10 saturates to INT_MAX before the low 16 bits are kept.
    EXPECT_EQ(sw, (std::vector<short>{-32768, -1, 1, -1, 0, 1}));
    EXPECT_EQ(s->imag[5], 6);
    LVECTOR l = xdvtol(d);
    EXPECT_EQ(l->data[1], -1);
    // A long holds 1e10 exactly, while -1e300 saturates at the most negative value.
    EXPECT_EQ(l->data[3], 10000000000L);
    EXPECT_EQ(l->data[4], -__LONG_MAX__ - 1);
    // Starts from the short vector, so the wrapped -32768 is carried on, not the original 32768.
    FVECTOR f = xsvtof(s);
    EXPECT_EQ(f->data[0], -32768.0f);
    DVECTOR back = xfvtod(f);
    EXPECT_EQ(back->imag[1], 2.0);
    FVECTOR f2 = xdvtof(d);
    EXPECT_EQ(f2->data[1], -1.9f);
    DVECTOR sd = xsvtod(s);
    LVECTOR sl = xsvtol(s);
    EXPECT_EQ(sd->data[0], -32768.0);
    EXPECT_EQ(sl->data[0], -32768);
    xdvfree(d);
    xsvfree(s);
    xlvfree(l);
    xfvfree(f);
    xdvfree(back);
    xfvfree(f2);
    xdvfree(sd);
    xlvfree(sl);
}

TEST(SpVectorDeathTest, HugeCountEndsWithTheMemoryMessage)
{
    EXPECT_EXIT(xdvalloc(__LONG_MAX__), ::testing::ExitedWithCode(255), "can't malloc [0-9]+ bytes\n");
    // The tiny increment asks for about 1e300 elements, far more than a long can count, and must
    // end in the same memory message.
    EXPECT_EXIT(xdvinit(0, 1e-300, 1), ::testing::ExitedWithCode(255), "can't malloc");
}
