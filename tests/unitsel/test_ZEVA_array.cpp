/*
 * Exercises the row-and-column arrays of ints and floats: creation, bounds-checked access, and an
 * int array laid over an utterance's target matrix. Reads outside the shape return a marker value
 * and writes there return 0, so callers can probe without checking first. The view shares storage
 * with the utterance, so it has its own way of being released.
 */
#include <gtest/gtest.h>

#include "feat_fixture.h"
#include "unitsel/ZEVA_array.h"

TEST(ZevaArray, RefusesEmptyShapes)
{
    EXPECT_EQ(ZEVA_farray_new(0, 5), nullptr);
    EXPECT_EQ(ZEVA_iarray_new(3, -1), nullptr);
    // 65536 * 65536 is 2^32 elements, too many for a 32-bit count, so the shape is refused.
    EXPECT_EQ(ZEVA_iarray_new(1 << 16, 1 << 16), nullptr);
}

TEST(ZevaArray, OutOfRangeReadsGiveMarkers)
{
    ZEVA_iarray *ia = ZEVA_iarray_new(2, 3);
    ZEVA_farray *fa = ZEVA_farray_new(2, 3);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(ZEVA_iarray_val(ia, r, c), 0);
            EXPECT_EQ(ZEVA_farray_val(fa, r, c), 0.0f);
        }
    int out[][2] = {{2, 0}, {0, 3}, {-1, 0}, {0, -1}};
    for (auto &rc : out) {
        EXPECT_EQ(ZEVA_iarray_val(ia, rc[0], rc[1]), 999);
        EXPECT_EQ(ZEVA_farray_val(fa, rc[0], rc[1]), 999.999f);
        EXPECT_EQ(ZEVA_iarray_set(ia, rc[0], rc[1], 5), 0);
        EXPECT_EQ(ZEVA_farray_set(fa, rc[0], rc[1], 5.0f), 0);
    }
    EXPECT_EQ(ZEVA_iarray_set(ia, 1, 2, -7), 1);
    EXPECT_EQ(ZEVA_farray_set(fa, 1, 2, 2.5f), 1);
    EXPECT_EQ(ZEVA_iarray_val(ia, 1, 2), -7);
    EXPECT_EQ(ZEVA_farray_val(fa, 1, 2), 2.5f);
    EXPECT_EQ(ZEVA_iarray_val(ia, 0, 0), 0); /* nothing else moved */
    EXPECT_EQ(ZEVA_iarray_rows(ia), 2);
    EXPECT_EQ(ZEVA_farray_cols(fa), 3);
    EXPECT_EQ(ZEVA_iarray_val(nullptr, 0, 0), 999);
    ZEVA_iarray_delete(ia);
    ZEVA_farray_delete(fa);
    ZEVA_iarray_delete(nullptr);
    ZEVA_farray_delete(nullptr);
    ZEVA_iarray_delete_ptr(nullptr);
}

TEST(ZevaArray, ViewOfTargetMatrix)
{
    ZEVA_voice *v = featfix::voice();
    ZEVA_featmgr *m = ZEVA_featmgr_new(16);
    for (const char *n : {"p0", "p1", "p2", "p3", "p4", "p0full", "p3full", "xphon", "yphon"})
        featfix::add(v, m, n);
    featfix::finalise(v, m);
    ZEVA_voice_buildfinished(v); /* not in build mode: run width */
    ZEVA_spurt *s = featfix::spurt(v, {"a", "b", "t", "e"});
    // Four phones make five units, so unit 4 is the last row. Seven features of width 1 and two of
    // width 3 make 13 columns, so 12 is the last column and 5 * 13 = 65 the size.
    ZEVA_spurt_tgt(s, 4)[12] = 42;
    ZEVA_iarray *a = ZEVA_iarray_from_spurt(s);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ZEVA_iarray_rows(a), 5);
    EXPECT_EQ(ZEVA_iarray_cols(a), 13);
    EXPECT_EQ(a->size, 65);
    EXPECT_EQ(ZEVA_iarray_val(a, 4, 12), 42);
    EXPECT_EQ(ZEVA_iarray_val(a, 5, 0), 999);
    // Releases the view alone; the matrix belongs to the utterance and is read again on the next
    // line.
    ZEVA_iarray_delete_ptr(a);
    EXPECT_EQ(ZEVA_spurt_tgt(s, 4)[12], 42);
    ZEVA_spurt_delete(s);
    ZEVA_featmgr_delete(m);
    ZEVA_voice_delete(v);
}
