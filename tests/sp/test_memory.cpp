/*
 * Exercises the allocation helpers: zero-filled blocks, counts that would give no memory, string
 * cloning, matrices held as row pointers into one block, and sizes too large to represent, which
 * end the process with status 255.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sp/memory.h"

using namespace quil;

TEST(SpMemory, MallocZeroFillsAndZeroCountsAsOne)
{
    unsigned char *p = static_cast<unsigned char *>(safe_malloc(16));
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(p[i], 0);
    // Growing must keep the old bytes; byte 15 is the last of the original 16.
    p = static_cast<unsigned char *>(safe_realloc(p, 32));
    EXPECT_EQ(p[15], 0);
    std::free(p);
    void *q = safe_malloc(0);
    EXPECT_NE(q, nullptr);
    std::free(q);
    q = safe_realloc(nullptr, 0);
    EXPECT_NE(q, nullptr);
    std::free(q);
}

TEST(SpMemory, StrcloneCopiesAndNullGivesNull)
{
    EXPECT_EQ(strclone(nullptr), nullptr);
    char *s = strclone("abc");
    EXPECT_STREQ(s, "abc");
    std::free(s);
}

TEST(SpMemory, MatricesAreOneBlockOfAtLeastOneElement)
{
    double **m = dmatalloc(3, 4);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(m[i], m[0] + i * 4);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(m[0][i], 0.0);
    dmatfree(m, 3);
    // Zero rows and minus two columns still give one zeroed element, so e[0][0] can be read.
    int **e = imatalloc(0, -2);
    EXPECT_EQ(e[0][0], 0);
    imatfree(e, 0);
    short **s = smatalloc(2, 2);
    EXPECT_EQ(s[1], s[0] + 2);
    smatfree(s, 2);
    float **f = fmatalloc(1, 1);
    fmatfree(f, 1);
    long **l = lmatalloc(2, 1);
    EXPECT_EQ(l[1], l[0] + 1);
    lmatfree(l, 2);
}

TEST(SpMemoryDeathTest, WrappingCountEndsTheProcess)
{
    // The true product does not fit in size_t, so the result sticks at SIZE_MAX instead of
    // wrapping to a small count.
    EXPECT_EQ(sp_size_mul(SIZE_MAX / 2, 3), SIZE_MAX);
    EXPECT_EXIT(safe_malloc_array(SIZE_MAX / 4, 8), ::testing::ExitedWithCode(255), "can't malloc [0-9]+ bytes\n");
    EXPECT_EXIT(dmatalloc(2, __LONG_MAX__ / 2), ::testing::ExitedWithCode(255), "can't malloc");
    void *p = safe_malloc(8);
    EXPECT_EXIT(safe_realloc_array(p, SIZE_MAX / 2, 4), ::testing::ExitedWithCode(255), "can't realloc [0-9]+ bytes\n");
    // The exit above happened in a child process, so p is still valid here.
    std::free(p);
}
