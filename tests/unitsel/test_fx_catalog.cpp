/*
 * Checks the catalog's parallel tables, which share one row number per feature, and then checks
 * the manager against them. The first test pins the order of names, the totals and some sample
 * rows. The second adds the run features by full name and compares the outcome with what the
 * tables predict.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <set>

#include "feat_fixture.h"
#include "unitsel/fx_catalog.h"

TEST(FxCatalog, Shape)
{
    int build = 0, runw = 0, buildw = 0;
    for (int i = 0; i < ZEVA_FX_NCAT; i++) {
        // Strict order rules out duplicates as well. It also puts a name before its longer forms,
        // as p0 before p0full, which decides what a prefix selects.
        if (i > 0) {
            EXPECT_LT(strcmp(ZEVA_FX_LBL[i - 1], ZEVA_FX_LBL[i]), 0) << i;
        }
        EXPECT_NE(ZEVA_FX_TYPES[i], ZEVA_FX_INDEX);
        EXPECT_TRUE(std::set<int>({1, 3, 6, 7, 12}).count(ZEVA_FX_WIDTH[i])) << ZEVA_FX_LBL[i];
        // The flag is 0 or 1, so its sum is the number of build features. Widths go to one of two
        // totals by the same flag.
        build += ZEVA_FX_BUILD[i];
        (ZEVA_FX_BUILD[i] ? buildw : runw) += ZEVA_FX_WIDTH[i];
    }
    EXPECT_EQ(build, 18);
    EXPECT_EQ(runw, 147);
    EXPECT_EQ(buildw, 62);
    struct { int i; const char *name; int type, width, build; } rows[] = {
        {0, "acc_s0p2", ZEVA_FX_BOOLEAN, 1, 0},  {12, "flsfp1", ZEVA_FX_FIXED_POINT, 7, 1},
        {84, "lsf12p1", ZEVA_FX_FIXED_POINT, 12, 1}, {114, "p0", ZEVA_FX_DICTIONARY, 1, 0},
        {115, "p0full", ZEVA_FX_INTEGER, 3, 0},  {138, "sptid", ZEVA_FX_DICTIONARY, 1, 1},
        {160, "yphon", ZEVA_FX_INTEGER, 1, 0}};
    for (auto &r : rows) {
        EXPECT_STREQ(ZEVA_FX_LBL[r.i], r.name);
        EXPECT_EQ(ZEVA_FX_TYPES[r.i], r.type) << r.name;
        EXPECT_EQ(ZEVA_FX_WIDTH[r.i], r.width) << r.name;
        EXPECT_EQ(ZEVA_FX_BUILD[r.i], r.build) << r.name;
    }
}

/* Every built extractor is taken by its full name and lands on its own
   row; every other row is refused with the not-in-architecture message. */
TEST(FxCatalog, FullNamesSelectThemselves)
{
    ZEVA_voice *v = featfix::voice();
    // Room for the whole catalog, so a refusal cannot come from a full array.
    ZEVA_featmgr *m = ZEVA_featmgr_new(ZEVA_FX_NCAT);
    int built = 0, expect_built = 0, expect_width = 0;
    /* run features only: a build feature must come after every run feature */
    for (int i = 0; i < ZEVA_FX_NCAT; i++)
        if (ZEVA_FX_FUNCTIONS[i] && !ZEVA_FX_BUILD[i]) {
            expect_built++;
            expect_width += ZEVA_FX_WIDTH[i];
        }
    for (int i = 0; i < ZEVA_FX_NCAT; i++) {
        if (ZEVA_FX_BUILD[i])
            continue;
        // Emptied for each row, or an earlier refusal would remain in front of the expected
        // message.
        ZEVA_buf_clear(ZEVA_voice_error(v));
        int ok = featfix::add(v, m, ZEVA_FX_LBL[i]);
        if (ZEVA_FX_FUNCTIONS[i]) {
            ASSERT_EQ(ok, 1) << ZEVA_FX_LBL[i];
            const ZEVA_feat *f = ZEVA_feat_featstr_mgr(m, ZEVA_FX_LBL[i], (int32_t)strlen(ZEVA_FX_LBL[i]));
            ASSERT_NE(f, nullptr);
            // Would fail if a full name had been taken as a prefix of some other row.
            EXPECT_EQ(f->aidx, i);
            built++;
        } else {
            EXPECT_EQ(ok, 0) << ZEVA_FX_LBL[i];
            EXPECT_EQ(std::string(ZEVA_buf_get(ZEVA_voice_error(v))),
                      std::string("Feat: Feature not in architecture: ") + ZEVA_FX_LBL[i]);
        }
    }
    EXPECT_GE(built, 9); /* the phone extractors at least */
    EXPECT_EQ(built, expect_built);
    // Refused names must add neither entries nor columns, so both totals come from the built run
    // features alone.
    EXPECT_EQ(ZEVA_featmgr_no_feats_mgr(m), expect_built);
    EXPECT_EQ(ZEVA_featmgr_width_mgr(m), expect_width);
    ZEVA_featmgr_delete(m);
    ZEVA_voice_delete(v);
}
