/* The voice's own architecture: built through the voice, written with the
   voice image and read back from it. Needs the voice's accessors. */
#include <gtest/gtest.h>

#include "feat_fixture.h"
#include "unitsel/features_voice.h"

#ifdef ZEVA_VOICE_FEATMGR

#include "voice/voice_fixture.h"

// Uses the forms that take a voice or spurt and find the manager through it, so no manager is
// passed around. They must give the same rows before saving and after reading.
TEST(FeatVoice, ImageRoundTrip)
{
    ZEVA_voice *v = featfix::voice();
    EXPECT_EQ(ZEVA_featmgr_set_feat(v, "p0", 2, "phone", 5, 0), 0); /* no architecture yet */
    ASSERT_NE(ZEVA_featmgr_add_featmgr(v, 4), nullptr);
    // The second call replaces the manager. Its 12 places matter, as nine features follow and the
    // first had room for 4.
    ASSERT_NE(ZEVA_featmgr_add_featmgr(v, 12), nullptr); /* the first is freed */
    for (const char *n : {"p0", "p1", "p2", "p3", "p4", "p0full", "p3full", "xphon", "yphon"})
        ASSERT_EQ(ZEVA_featmgr_set_feat(v, n, (int32_t)strlen(n), "phone", 5, 0), 1);
    EXPECT_EQ(ZEVA_featmgr_set_feat(v, "zzz", 3, "phone", 5, 0), 0);
    ZEVA_featmgr_set_diag_lvl(v, 1);
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_finalise_features(v);
    // Seven features of width 1 and two of width 3 make 13; xphon follows at 5 + 3 + 3 = 11.
    EXPECT_EQ(ZEVA_featmgr_width(v), 13);
    EXPECT_EQ(ZEVA_featmgr_fidx(v, "p0full", 6), 5);
    EXPECT_EQ(ZEVA_feat_featstr(v, "xphon", 5)->offset, 11);
    EXPECT_EQ(ZEVA_feat_feat(v, 13), nullptr);
    ZEVA_voice_buildfinished(v);
    std::vector<std::string> ph = {"a", "ng", "b", "b", "e", "l", "t"};
    ZEVA_spurt *s = featfix::spurt(v, ph);
    // The diagnostics array comes with the spurt here, after the level was set to 1 on the voice.
    ASSERT_NE(ZEVA_spurt_diag(s), nullptr);
    ZEVA_featmgr_fx(s);
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_FEAT_END);
    // Unit 1, column 2: p2 of unit 1 is phone 1, "ng".
    EXPECT_STREQ(ZEVA_spurt_diag(s)[13 + 2].text, "ng");

    ZEVA_voice *r = fixture::read(fixture::image(v));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_featmgr_no_feats(r), 9);
    EXPECT_EQ(ZEVA_featmgr_runwidth(r), 13);
    EXPECT_STREQ(ZEVA_featmgr_featname(r, 6), "p3full");
    ZEVA_spurt *rs = featfix::spurt(r, ph);
    ZEVA_featmgr_fx(rs);
    ASSERT_EQ(ZEVA_spurt_status(rs), ZEVA_SPURT_FEAT_END);
    EXPECT_EQ(featfix::rows(rs), featfix::rows(s));
    int32_t *vec = ZEVA_featmgr_fx_lidx(rs, 3);
    EXPECT_EQ(std::vector<int32_t>(vec, vec + 13), featfix::rows(s)[3]);
    ZUTA_free(vec);
    ZEVA_spurt_delete(rs);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(r);
    ZEVA_voice_delete(v);
}

#endif
