/* Distance measures: the catalog tables, name lookup, and a table of cases
   with exact values for every measure. */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"
#include "unitsel/matrix.h"

// Checks a catalog of distance measures from the outside: its parallel tables, its name lookup and
// the numeric result of each measure. Catalog position is the shared key, so the expected names,
// the function table and the enum used by the numeric cases must all keep one order. Each numeric
// case is unpacked by run() into zero-filled feature rows and called through the function table.
// The matrix measure gets a further test, because its costs must be set up before the call.
TEST(DmCatalog, TablesMatchTheCatalog)
{
    const char *names[] = {"abs", "absst", "eqs", "eqsor", "eqsz", "example", "kij", "lax", "localp",
                           "lsf", "lsfw", "sqrn", "tgtp", "xmatrix", "yeqctx", "flsf", "lsf12"};
    const int32_t nfeat[] = {1, 1, 1, 2, 1, 2, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1};
    const int32_t nparam[] = {0, 0, 0, 0, 0, 2, 0, 1, 4, 0, 0, 0, 4, 0, 0, 0, 0};
    // Running sum of nfeat: eqsor starts at 3 and has two features, so eqsz starts at 5. Changing
    // one count shifts every later entry.
    const int32_t feat_idx[] = {0, 1, 2, 3, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16, 18, 19, 20};
    // Running sum of nparam. A measure without parameters still holds the position where the next
    // ones begin, so kij and lax both show 2.
    const int32_t param_idx[] = {0, 0, 0, 0, 0, 0, 2, 2, 3, 7, 7, 7, 7, 11, 11, 11, 11};
    // One row per feature, not per measure, reached through feat_idx: row 6 is the first feature
    // of example, row 20 the twelve values of lsf12.
    const int32_t widths[] = {1, 1, 1, 1, 1, 1, 10, 1, 1, 1, 1, 1, 6, 6, 1, 1, 1, 1, 3, 7, 12};
    const char *plbl[] = {"hieght", "width", "lax", "min", "max", "mingrad", "maxgrad",
                          "min", "max", "mingrad", "maxgrad"};
    // Feature number within the owning measure; only the second parameter of example refers to a
    // second feature.
    const int32_t pfeat[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ZEVA_dm_fn fns[] = {dm_abs, dm_absst, dm_eqs, dm_eqsor, dm_eqsz, dm_example, dm_kij, dm_lax, dm_localp,
                              dm_lsf, dm_lsfw, dm_sqrn, dm_tgtp, dm_xmatrix, dm_yeqctx, dm_flsf, dm_lsf12};
    for (int i = 0; i < ZEVA_DM_COUNT; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(ZEVA_DM_LBL[i], names[i]);
        EXPECT_EQ(ZEVA_DM_FUNCTIONS[i], fns[i]);
        EXPECT_EQ(ZEVA_DM_NO_FEATS[i], nfeat[i]);
        EXPECT_EQ(ZEVA_DM_NO_PARAMS[i], nparam[i]);
        EXPECT_EQ(ZEVA_DM_FEAT_IDX[i], feat_idx[i]);
        EXPECT_EQ(ZEVA_DM_PARAM_IDX[i], param_idx[i]);
    }
    for (int i = 0; i < ZEVA_DM_WIDTH_ROWS; i++)
        EXPECT_EQ(ZEVA_DM_FEAT_WIDTHS[i], widths[i]) << i;
    for (int i = 0; i < ZEVA_DM_PARAM_ROWS; i++) {
        EXPECT_STREQ(ZEVA_DM_PLBL[i], plbl[i]) << i;
        EXPECT_EQ(ZEVA_DM_PFEAT[i], pfeat[i]) << i;
    }
}

// An exact name must beat a prefix, and among prefixes the first catalog entry wins: "lsf" gives 9
// although "lsfw" also begins with it, "lsf1" can only give 16, and "a" gives 0 rather than 1. A
// name longer than any entry, such as "lsfwx", gives -1.
TEST(DmCatalog, FindExactThenPrefix)
{
    struct {
        const char *name;
        // With len -1 the whole string counts; otherwise only the first len characters do, so
        // "absXX" with 2 is looked up as "ab" and "lsf12" with 3 as "lsf".
        int32_t len, idx;
    } cases[] = {
        {"abs", -1, 0},   {"ab", -1, 0},     {"a", -1, 0},      {"absst", -1, 1}, {"abss", -1, 1},
        {"eqs", -1, 2},   {"eqsz", -1, 4},   {"lsf", -1, 9},    {"lsf1", -1, 16}, {"lsf12", -1, 16},
        {"lsfw", -1, 10}, {"lsfwx", -1, -1}, {"zzz", -1, -1},   {"", -1, -1},     {"absXX", 2, 0},
        {"lsf12", 3, 9},  {"x", 0, -1},      {"flsf", -1, 15},  {"exam", -1, 5},  {"tgtp", -1, 12},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZEVA_dm_find(c.name, c.len), c.idx) << c.name << " " << c.len;
    EXPECT_EQ(ZEVA_dm_find(NULL, 3), -1);
}

namespace {

/* Vectors of 16 values: the first feature at column 0 (up to 12 values),
   the second feature at column 12. */
struct Case {
    int dm;
    std::vector<int32_t> a, a2, b, b2; /* first feature values, second feature value */
    // For LOCALP and TGTP the order is min, max, mingrad, maxgrad. LOCALP with 50 and 70 has mean
    // 60, which is 40 below min 100, and 40 / 10 gives 4. TGTP with 100 and 135 differs by 35,
    // which is 15 above max 20, and 15 / 10 gives 1.5.
    std::vector<int32_t> p;
    // Nonzero only in ABSST cases, where it sets the level below which a value counts as 1: with
    // 0.1, 198 becomes 1 but 199 stays.
    float dinv;
    float expect;
};

// Nothing is bounds-checked: a case may give at most 12 values per first feature, so that column
// 12 stays free, and at most 4 parameters.
float run(const Case &c, const ZEVA_cmtx *matrix = NULL)
{
    // Zero filling lets a case list only the values that matter; the short FLSF rows rely on the
    // rest comparing as equal.
    int32_t a[16] = {0}, b[16] = {0}, p[4] = {0};
    for (size_t k = 0; k < c.a.size(); k++)
        a[k] = c.a[k];
    for (size_t k = 0; k < c.b.size(); k++)
        b[k] = c.b[k];
    if (!c.a2.empty())
        a[12] = c.a2[0];
    if (!c.b2.empty())
        b[12] = c.b2[0];
    for (size_t k = 0; k < c.p.size(); k++)
        p[k] = c.p[k];
    ZEVA_cf cf = {};
    cf.dinv = c.dinv;
    cf.matrix = matrix;
    // Both sides use the same layout, so one column array serves for a and b.
    const int32_t cols[2] = {0, 12};
    return ZEVA_DM_FUNCTIONS[c.dm](&cf, cols, cols, a, b, p);
}

// Values index ZEVA_DM_FUNCTIONS and ZEVA_DM_LBL directly, so a measure inserted into the catalog
// needs its entry here at the same position.
enum { ABS, ABSST, EQS, EQSOR, EQSZ, EXAMPLE, KIJ, LAX, LOCALP, LSF, LSFW, SQRN, TGTP, XMATRIX, YEQCTX, FLSF,
       LSF12 };
const int32_t MAXI = INT32_MAX, MINI = INT32_MIN;

} // namespace

TEST(DmMeasures, TableOfCases)
{
    // LSFW results fit a weight of 0.2 * span / gap, the gap being to the nearest neighbour and at
    // least 1: span 900 and gap 100 give 1.8, times a difference of 10 is 18. ABSST results fit d
    // = 12 * log2 of the ratio, costing d below 1 and 1 + (d - 1)^2 above, so an octave costs
    // about 122. YEQCTX results fit (i + j) / 10 for the first a[i] equal to b[j], and 1 without a
    // match. LAX charges the full distance once past its limit: 6, not 1.
    const Case cases[] = {
        {ABS, {5}, {}, {12}, {}, {}, 0, 7.0f},
        {ABS, {12}, {}, {5}, {}, {}, 0, 7.0f},
        {ABS, {MAXI}, {}, {MINI}, {}, {}, 0, 4294967296.0f}, /* no 32-bit overflow */
        {EXAMPLE, {5}, {}, {12}, {}, {9, 9}, 0, 7.0f},
        {EQS, {3}, {}, {3}, {}, {}, 0, 0.0f},
        {EQS, {3}, {}, {4}, {}, {}, 0, 1.0f},
        {EQSZ, {0}, {}, {0}, {}, {}, 0, 0.0f},
        {EQSZ, {0}, {}, {5}, {}, {}, 0, 1.0f},
        {EQSZ, {-2}, {}, {0}, {}, {}, 0, 1.0f},
        {EQSZ, {2}, {}, {5}, {}, {}, 0, 0.0f},
        {EQSOR, {1}, {2}, {3}, {2}, {}, 0, 0.0f},  /* A' = B' */
        {EQSOR, {1}, {2}, {2}, {9}, {}, 0, 0.0f},  /* A' = B0 */
        {EQSOR, {1}, {2}, {9}, {1}, {}, 0, 0.0f},  /* A0 = B' */
        {EQSOR, {1}, {2}, {3}, {4}, {}, 0, 1.0f},
        {SQRN, {3000}, {}, {1000}, {}, {}, 0, 4.0f},
        {SQRN, {1}, {}, {0}, {}, {}, 0, (float)(1.0 / 1000.0 / 1000.0)},
        {SQRN, {-1000}, {}, {1000}, {}, {}, 0, 4.0f},
        {LAX, {10}, {}, {5}, {}, {5}, 0, 0.0f},
        {LAX, {11}, {}, {5}, {}, {5}, 0, 6.0f},
        {LAX, {5}, {}, {11}, {}, {5}, 0, 6.0f},
        {KIJ, {3}, {}, {4}, {}, {}, 0, 7.0f},
        {KIJ, {-1}, {}, {4}, {}, {}, 0, 1e9f},
        {KIJ, {3}, {}, {-4}, {}, {}, 0, 1e9f},
        {KIJ, {MAXI}, {}, {MAXI}, {}, {}, 0, 1e9f}, /* capped, not wrapped negative */
        {KIJ, {600000000}, {}, {400000000}, {}, {}, 0, 1e9f},
        {LSF, {10, 20, 30, 40, 50, 60}, {}, {12, 18, 30, 45, 50, 61}, {}, {}, 0, 10.0f},
        {LSF12, {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6}, {}, {12, 18, 30, 45, 50, 61, 9, 9, 9, 9, 9, 9}, {}, {},
         0, 10.0f},
        {LSF12, {10, 20, 30, 40, 50, 60, 7, 7, 7, 7, 7, 7}, {}, {12, 18, 30, 45, 50, 61, 0, 0, 0, 0, 0, 0}, {}, {},
         0, 10.0f},
        {FLSF, {100, 10, 20, 30, 40, 50, 60}, {}, {50, 5, 10, 15, 20, 25, 30}, {}, {}, 0, 0.0f},
        {FLSF, {100, 10, 20, 30, 40, 50, 60}, {}, {100, 11, 20, 30, 40, 50, 66}, {}, {}, 0, 7.0f},
        {FLSF, {100, 10}, {}, {300, 7}, {}, {}, 0, 8.0f}, /* s = 33, 7 * 33 / 100 = 2 */
        {FLSF, {100, 10}, {}, {0, 7}, {}, {}, 0, 1e9f},   /* zero divisor */
        {FLSF, {MAXI, 1, 1, 1, 1, 1, 1}, {}, {1, MAXI, 0, 0, 0, 0, 0}, {}, {}, 0, 1e9f}, /* beyond 64 bits */
        {FLSF, {MAXI, 0, 0, 0, 0, 0, 0}, {}, {1, 1000, 0, 0, 0, 0, 0}, {}, {}, 0, 2147483647000.0f}, /* 64 bits */
        {LSFW, {100, 200, 400, 500, 800, 1000}, {}, {110, 200, 400, 500, 800, 1000}, {}, {}, 0, 18.0f},
        {LSFW, {100, 200, 400, 500, 800, 1000}, {}, {101, 201, 401, 501, 801, 1001}, {}, {}, 0, 9.0f},
        {LSFW, {100, 100, 400, 500, 800, 1000}, {}, {101, 100, 400, 500, 800, 1000}, {}, {}, 0, 180.0f}, /* gap 0 */
        {LSFW, {1000, 800, 500, 400, 200, 100}, {}, {1010, 800, 500, 400, 200, 100}, {}, {}, 0, 1800.0f},
        {LSFW, {5, 5, 5, 5, 5, 5}, {}, {9, 9, 9, 9, 9, 9}, {}, {}, 0, 0.0f}, /* span 0 */
        {ABSST, {2200}, {}, {1100}, {}, {}, 0.1f, 121.999977f},
        {ABSST, {2200}, {}, {2330}, {}, {}, 0.1f, 0.993917108f},
        {ABSST, {150}, {}, {2200}, {}, {}, 0.1f, 17488.2695f}, /* 150 < 199 counts as 1 */
        {ABSST, {198}, {}, {199}, {}, {}, 0.1f, 8216.5166f},   /* t is 199, not 200 */
        {ABSST, {199}, {}, {199}, {}, {}, 0.1f, 0.0f},
        {ABSST, {2}, {}, {1}, {}, {}, 0.0f, 121.999977f}, /* no scale: nothing counts as 1 but < 1 */
        {ABSST, {-5}, {}, {0}, {}, {}, 0.1f, 0.0f},
        {LOCALP, {}, {}, {50}, {70}, {100, 200, 10, 20}, 0, 4.0f},
        {LOCALP, {}, {}, {140}, {160}, {100, 200, 10, 20}, 0, 0.0f},
        {LOCALP, {}, {}, {250}, {251}, {100, 200, 10, 20}, 0, 2.5f},
        {LOCALP, {}, {}, {-3}, {0}, {100, 200, 10, 20}, 0, 101.0f / 10.0f}, /* mean -1 (truncated) */
        {LOCALP, {}, {}, {50}, {70}, {100, 200, 0, 20}, 0, 0.0f},           /* zero slope */
        {LOCALP, {}, {}, {250}, {251}, {100, 200, 10, 0}, 0, 0.0f},
        {LOCALP, {}, {}, {50}, {70}, {100, 200, -10, 20}, 0, 0.0f}, /* negative slope: not a negative cost */
        {LOCALP, {}, {}, {MAXI}, {MAXI}, {0, 0, 1, 1}, 0, 2147483647.0f},
        {TGTP, {100}, {}, {70}, {}, {-20, 20, 10, 10}, 0, 1.0f},
        {TGTP, {100}, {}, {90}, {}, {-20, 20, 10, 10}, 0, 0.0f},
        {TGTP, {100}, {}, {135}, {}, {-20, 20, 10, 10}, 0, 1.5f},
        {TGTP, {0}, {}, {135}, {}, {-20, 20, 10, 10}, 0, 0.0f}, /* no target */
        {TGTP, {100}, {}, {70}, {}, {-20, 20, 0, 10}, 0, 0.0f},
        {TGTP, {100}, {}, {135}, {}, {-20, 20, 10, 0}, 0, 0.0f},
        {TGTP, {100}, {}, {135}, {}, {-20, 20, 10, -5}, 0, 0.0f},
        {YEQCTX, {5, 7, 9}, {}, {7, 5, 9}, {}, {}, 0, (float)(1 / 10.0)},
        {YEQCTX, {1, 2, 3}, {}, {4, 5, 6}, {}, {}, 0, 1.0f},
        {YEQCTX, {1, 2, 3}, {}, {4, 5, 3}, {}, {}, 0, (float)(4 / 10.0)},
        {YEQCTX, {1, 2, 3}, {}, {1, 5, 3}, {}, {}, 0, 0.0f},
        {YEQCTX, {4, 2, 3}, {}, {1, 2, 4}, {}, {}, 0, (float)(2 / 10.0)}, /* i = 0 found first */
        {XMATRIX, {-1}, {0}, {3}, {}, {}, 0, 0.0f},
    };
    for (const Case &c : cases) {
        float got = run(c);
        // Compared exactly, without tolerance, so a change in rounding or in float versus double
        // arithmetic can fail a case. The message reads b[0], so every case needs at least one b
        // value.
        EXPECT_EQ(got, c.expect) << ZEVA_DM_LBL[c.dm] << " a0=" << (c.a.empty() ? 0 : c.a[0])
                                 << " b0=" << c.b[0];
        EXPECT_FALSE(std::isnan(got));
        EXPECT_GE(got, 0.0f);
    }
}

// The second feature of a selects the sub-matrix, and the first features of a and b select the
// classes. Each cost is set for the pair 3, 1 only, yet 1 against 3 must give the same 0.25, so
// lookup is symmetric. Indices outside 2 sub-matrices or 5 classes cost 0 instead of failing.
TEST(DmMeasures, MatrixMeasure)
{
    ZEVA_cmtxmgr *m = ZEVA_cmtxmgr_new(2);
    ASSERT_TRUE(ZEVA_cmtxmgr_add_cmtx_in(m, NULL, "cls", 2, 5));
    ASSERT_TRUE(ZEVA_cmtxmgr_set_cost_in(m, NULL, "cls", 0, 3, 1, 0.25f));
    ASSERT_TRUE(ZEVA_cmtxmgr_set_cost_in(m, NULL, "cls", 1, 3, 1, 0.75f));
    const ZEVA_cmtx *x = ZEVA_cmtx_get(m, "cls");
    struct {
        int32_t a0, a2, b0;
        float expect;
    } cases[] = {
        {1, 0, 3, 0.25f}, {3, 0, 1, 0.25f}, {1, 1, 3, 0.75f}, {3, 0, 3, 0.0f}, {-1, 1, 3, 0.0f},
        {1, 2, 3, 0.0f},  /* sub-matrix outside */
        {5, 0, 1, 0.0f},  /* class outside */
        {1, 0, -7, 0.0f}, {1, -1, 3, 0.0f},
    };
    for (const auto &c : cases) {
        Case k = {XMATRIX, {c.a0}, {c.a2}, {c.b0}, {}, {}, 0, 0};
        EXPECT_EQ(run(k, x), c.expect) << c.a0 << " " << c.a2 << " " << c.b0;
    }
    Case k = {XMATRIX, {1}, {0}, {3}, {}, {}, 0, 0};
    EXPECT_EQ(run(k, NULL), 0.0f); /* a function without its matrix */
    ZEVA_cmtxmgr_delete(m);
}
