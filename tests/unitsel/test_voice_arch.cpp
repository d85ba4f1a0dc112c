/* A voice's feature and cost architectures together: defined on a voice
   being built, written with its image, read back; extraction and costs
   must come out the same on both sides. */
#include <gtest/gtest.h>

#include "feat_fixture.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features_voice.h"
#include "voice/voice_fixture.h"

#if defined(ZEVA_VOICE_COST_MANAGERS) && defined(ZEVA_VOICE_FEATMGR)

namespace {

/* Run columns: p0 0, p1 1, xphon 2, yphon 3, p0full 4..6; build: f0p1 7. */
enum { RUNW = 7, W = 8 };

// The caller owns the voice returned and deletes it. Checks here are EXPECT, not ASSERT: a fatal
// check returns without a value, which a function returning a pointer cannot do.
ZEVA_voice *built()
{
    ZEVA_voice *v = featfix::voice();
    EXPECT_NE(ZEVA_featmgr_add_featmgr(v, 8), nullptr);
    // The order of the names fixes each feature's index and its columns. f0p1 comes last, so it
    // has index 5 but column 7, since p0full takes three columns.
    for (const char *n : {"p0", "p1", "xphon", "yphon", "p0full", "f0p1"})
        EXPECT_EQ(ZEVA_featmgr_set_feat(v, n, (int32_t)strlen(n), "phone", 5, 0), 1) << n;
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_finalise_features(v);

    EXPECT_NE(ZEVA_cfmgr_add_cfmgr(v, 8, 2, 1), nullptr);
    EXPECT_EQ(ZEVA_cmtxmgr_add_cmtx(v, "m", 2, 16), 1);
    // The two entries differ in every index and in value, so finding 0.4 at 1, 3, 5 in the read
    // voice shows that the indexes kept their order.
    EXPECT_EQ(ZEVA_cmtxmgr_set_cost(v, "m", 1, 3, 5, 0.4f), 1);
    EXPECT_EQ(ZEVA_cmtxmgr_set_cost(v, "m", 0, 2, 4, 0.7f), 1);
    // Rows with an empty post are target costs, the two with a post are joins; hence the 3 and 2
    // counted after reading, and j_x at index 4.
    struct {
        const char *name, *dm, *pre, *post, *mtx;
        float w;
    } cfs[] = {
        {"t_abs", "abs", "xphon", "", "", 2.0f},
        {"t_eqs", "eqs", "p1", "", "", 3.0f},
        {"t_yeq", "yeqctx", "p0full", "", "", 10.0f},
        {"j_abs", "abs", "xphon", "yphon", "", 0.5f},
        {"j_x", "xmatrix", "xphon yphon", "xphon yphon", "m", 4.0f},
    };
    for (const auto &c : cfs) {
        EXPECT_EQ(ZEVA_cfmgr_add_cf(v, c.name, -1, c.dm, -1, c.pre, -1, c.post, -1, c.mtx, -1), 1) << c.name;
        EXPECT_EQ(ZEVA_cfmgr_set_weights(v, c.name, -1, c.w, 1.0f), 1) << c.name;
    }
    EXPECT_EQ(ZEVA_cfmgr_set_tij(v, "b", 1, 0.25f), 1);
    EXPECT_EQ(ZEVA_voice_finalise_cfs(v), 1);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_voice_error(v)), "");
    ZEVA_voice_buildfinished(v);
    return v;
}

/* Each unit's cost against every unit, target then join. */
std::vector<float> costs(const ZEVA_voice *v, const std::vector<std::vector<int32_t>> &rows)
{
    const ZEVA_cfmgr *cf = ZEVA_voice_cfmgr(v);
    std::vector<float> out;
    for (const auto &a : rows)
        for (const auto &b : rows) {
            // Weights and parameters come from the voice itself, so a value changed by the image
            // would change the costs. For n rows the result holds 2 * n * n floats.
            out.push_back(ZEVA_cfmgr_calc_tgtcost(cf, a.data(), b.data(), cf->intw, cf->params));
            // The last argument is the bound on a join's cost; 1e30 is high enough that no join is
            // cut short by it.
            out.push_back(ZEVA_cfmgr_calc_joincost(cf, a.data(), b.data(), cf->intw, cf->params, 1e30f));
        }
    return out;
}

} // namespace

TEST(VoiceArch, FeaturesAndCostsSurviveTheImage)
{
    ZEVA_voice *v = built();
    ASSERT_EQ(ZEVA_voice_feat_width(v), W);
    ASSERT_EQ(ZEVA_voice_feat_runwidth(v), RUNW);
    std::vector<std::string> ph = {"a", "ng", "b", "b", "e", "l", "t", "A"};
    ZEVA_spurt *s = featfix::spurt(v, ph);
    ZEVA_featmgr_fx(s);
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_FEAT_END);
    std::vector<std::vector<int32_t>> before = featfix::rows(s);

    std::vector<char> img = fixture::image(v);
    ASSERT_FALSE(img.empty());
    ZEVA_voice *r = fixture::read(img);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_voice_features_finalised(r), 1);
    EXPECT_EQ(ZEVA_voice_feat_width(r), W);
    EXPECT_EQ(ZEVA_voice_feat_runwidth(r), RUNW);
    EXPECT_EQ(ZEVA_featmgr_no_feats(r), 6);
    EXPECT_STREQ(ZEVA_featmgr_featname(r, 5), "f0p1");
    EXPECT_EQ(ZEVA_cfmgr_no_tgts(r), 3);
    EXPECT_EQ(ZEVA_cfmgr_no_joins(r), 2);
    EXPECT_STREQ(ZEVA_cfmgr_cost_name(r, 4), "j_x");
    EXPECT_FLOAT_EQ(ZEVA_cfmgr_get_weights(r, "t_yeq", -1), 10.0f);
    EXPECT_FLOAT_EQ(ZEVA_cfmgr_get_tij(r, "b", 1), 0.25f);
    EXPECT_FLOAT_EQ(ZEVA_cmtx_cost_check(ZEVA_cfmgr_cmtx(r, "m"), 1, 3, 5), 0.4f);

    /* a read voice extracts its run columns only: the same values */
    ZEVA_spurt *rs = featfix::spurt(r, ph);
    ZEVA_featmgr_fx(rs);
    ASSERT_EQ(ZEVA_spurt_status(rs), ZEVA_SPURT_FEAT_END);
    std::vector<std::vector<int32_t>> after = featfix::rows(rs);
    // The loop below indexes after by before's units, so a differing count has to stop the test
    // here.
    ASSERT_EQ(after.size(), before.size());
    for (size_t u = 0; u < before.size(); u++)
        EXPECT_EQ(after[u], std::vector<int32_t>(before[u].begin(), before[u].begin() + RUNW)) << u;

    // Rows of 8 and of 7 columns can be costed alike because no cost function names f0p1, the one
    // column the shorter rows lack.
    std::vector<float> c0 = costs(v, before), c1 = costs(r, after);
    EXPECT_EQ(c1, c0);
    float total = 0.0f;
    for (float c : c0)
        total += c;
    // Two lists of zeros would also compare equal above.
    EXPECT_GT(total, 0.0f); /* the functions do see differing units */

    /* the read voice writes the same image again */
    std::vector<char> again = fixture::image(r);
    EXPECT_EQ(again, img);
    // Utterances go before the voices they were made on.
    ZEVA_spurt_delete(rs);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(r);
    ZEVA_voice_delete(v);
}

#endif
