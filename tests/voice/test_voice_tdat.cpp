/*
 * Tests the token rows of a voice, grouped by unit type, where the pair (p1, p2) over S sub-units
 * is type p1 * S + p2. Rows are gathered per type, and finalise_tdat joins them into one matrix in
 * type order. A type without tokens can then borrow the rows of another, and soft lists append the
 * rows of further types to its own. Offsets into the matrix count integers, that is row times
 * width.
 */
#include <gtest/gtest.h>

#include <string>

#include "unitsel/features_voice.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"

namespace {

/* A diphone voice of n real phones and width-2 rows, model and features
   finalised, ready for tokens. */
ZEVA_voice *voice(int n)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    for (int i = 0; i < n; i++) {
        std::string p = "p" + std::to_string(i + 1);
        ZEVA_voice_set_phone(v, p.c_str(), (int)p.size(), "", 0, "", 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    // The features p0 and p1 give a row its two columns, the width that add() relies on.
    ZEVA_featmgr_add_featmgr(v, 2);
    ZEVA_featmgr_set_feat(v, "p0", 2, "phone", 5, 0);
    ZEVA_featmgr_set_feat(v, "p1", 2, "phone", 5, 0);
    ZEVA_voice_finalise_features(v);
    ZEVA_voice_finalise_model(v);
    return v;
}

void add(ZEVA_voice *v, int t, int n)
{
    for (int r = 0; r < n; r++) {
        // Column 0 names the type and column 1 the position within it, so a test can tell from a
        // returned row where it came from.
        int32_t row[2] = {t, r};
        ZEVA_voice_add_tkn(v, t, row);
    }
}

TEST(ZevaVoiceTdat, UnitTypeIndexes)
{
    ZEVA_voice *v = voice(40);
    EXPECT_EQ(ZEVA_voice_no_sunits(v), 41);
    EXPECT_EQ(ZEVA_voice_no_unittypes(v), 1681);
    // 130 = 3 * 41 + 7 is the pair (3, 7), and 1680 = 40 * 41 + 40 is the last type.
    add(v, 130, 2);
    add(v, 1680, 1);
    EXPECT_EQ(ZEVA_voice_finalise_tdat(v), 1);
    EXPECT_EQ(ZEVA_voice_no_tkns(v, 3, 7), 2);
    EXPECT_EQ(ZEVA_voice_tk(v, 3, 7, 1)[0], 130);
    EXPECT_EQ(ZEVA_voice_tk(v, 40, 40, 0)[0], 1680);
    int p1, p2;
    ZEVA_voice_default_type(v, &p1, &p2);
    EXPECT_EQ(p1, 3);
    EXPECT_EQ(p2, 7);
    /* types outside the voice's phones and sub-units */
    struct { int p1, p2; } bad[] = {{-1, 0}, {0, -1}, {41, 0}, {0, 41}, {40, 41}};
    for (auto b : bad) {
        EXPECT_EQ(ZEVA_voice_no_tkns(v, b.p1, b.p2), -1);
        EXPECT_EQ(ZEVA_voice_no_tkns_nb(v, b.p1, b.p2), -1);
        EXPECT_EQ(ZEVA_voice_tknsidx_nb(v, b.p1, b.p2, 0, NULL), -1);
        EXPECT_EQ(ZEVA_voice_tk(v, b.p1, b.p2, 0), nullptr);
        EXPECT_EQ(ZEVA_voice_tk_isnb(v, b.p1, b.p2, 0), -1);
        EXPECT_EQ(ZEVA_voice_type_stats_f0p1(v, b.p1, b.p2), nullptr);
    }
    ZEVA_voice_delete(v);

    /* before the model is finalised there is no target data */
    ZEVA_voice *e = ZEVA_voice_new_empty();
    // Counts answer 0 here, not the -1 given for a type out of range, while the offset lookup
    // still answers -1.
    EXPECT_EQ(ZEVA_voice_no_tkns(e, 0, 0), 0);
    EXPECT_EQ(ZEVA_voice_no_tkns_nb(e, 0, 0), 0);
    EXPECT_EQ(ZEVA_voice_tknsidx_nb(e, 0, 0, 0, NULL), -1);
    EXPECT_EQ(ZEVA_voice_finalise_tdat(e), 0);
    EXPECT_EQ(ZEVA_voice_add_tkn(e, 0, nullptr), 0);
    ZEVA_voice_delete(e);
}

TEST(ZevaVoiceTdat, NextBestSubstitution)
{
    ZEVA_voice *v = voice(2); /* S = 3, T = 9 */
    add(v, 4, 3);
    add(v, 7, 2);
    ZEVA_voice_finalise_tdat(v);
    EXPECT_EQ(ZEVA_voice_set_nextbest(v, 1, 2, 1, 1), 1); /* type 5 borrows type 4 */
    EXPECT_EQ(ZEVA_voice_set_nextbest(v, 1, 1, 2, 1), 0); /* type 4 has tokens */
    EXPECT_EQ(ZEVA_voice_set_nextbest(v, 0, 1, 0, 2), 0); /* type 2 has none to lend */
    EXPECT_EQ(ZEVA_voice_set_nextbest(v, 0, 1, 1, 2), 0); /* nor has a borrowing type */
    EXPECT_EQ(ZEVA_voice_set_nextbest(v, 0, 1, 0, 0), 0); /* type 0 is never a lender */
    EXPECT_EQ(ZEVA_voice_no_tkns(v, 1, 2), 0);
    EXPECT_EQ(ZEVA_voice_no_tkns_nb(v, 1, 2), 3);
    int left = -7;
    for (int tk = 0; tk < 3; tk++) {
        EXPECT_EQ(ZEVA_voice_tk_isnb(v, 1, 2, tk), 1);
        EXPECT_EQ(ZEVA_voice_tknsidx_nb(v, 1, 2, tk, &left), 2 * tk);
        // The borrowed row is the lender's own row in the matrix, at the same address, not a copy.
        EXPECT_EQ(ZEVA_voice_tk_nb(v, 1, 2, tk), ZEVA_voice_tk(v, 1, 1, tk));
    }
    EXPECT_EQ(left, -7); /* left is written only with soft lists */
    EXPECT_EQ(ZEVA_voice_tk_isnb(v, 1, 2, 3), -1);
    EXPECT_EQ(ZEVA_voice_tk_nb(v, 1, 2, 3), nullptr);
    EXPECT_EQ(ZEVA_voice_tk_nb(v, 1, 1, 0), nullptr); /* own tokens */
    EXPECT_EQ(ZEVA_voice_tk_isnb(v, 1, 1, 0), 0);
    // Type 7 is (2, 1). Its rows follow the three of type 4, so its second token is row 3 + 1 = 4,
    // at offset 8.
    EXPECT_EQ(ZEVA_voice_tknsidx_nb(v, 2, 1, 1, NULL), 2 * 4);
    ZEVA_voice_delete(v);
}

TEST(ZevaVoiceTdat, SoftListsWidenTheCandidates)
{
    ZEVA_voice *v = voice(2);
    add(v, 1, 3); /* t = (0, 1) */
    add(v, 4, 2); /* a = (1, 1) */
    add(v, 8, 4); /* b = (2, 2) */
    ZEVA_voice_finalise_tdat(v);
    // The lists are made in two steps: setup_no_nb and a length for the type, then setup_nb and
    // the entries, which are checked against that length.
    ASSERT_EQ(ZEVA_voice_softnb_setup_no_nb(v), 1);
    EXPECT_EQ(ZEVA_voice_softnb_set(v, 0, 1, 1, 1, 0), 0); /* no list made yet */
    EXPECT_EQ(ZEVA_voice_softnb_set_no_nb(v, 0, 1, 2), 1);
    EXPECT_EQ(ZEVA_voice_softnb_get_no_nb(v, 0, 1), 2);
    ASSERT_EQ(ZEVA_voice_softnb_setup_nb(v), 1);
    EXPECT_EQ(ZEVA_voice_softnb_set(v, 0, 1, 1, 1, 0), 1);
    EXPECT_EQ(ZEVA_voice_softnb_set(v, 0, 1, 2, 2, 1), 1);
    EXPECT_EQ(ZEVA_voice_softnb_set(v, 0, 1, 2, 2, 2), 0);
    EXPECT_EQ(ZEVA_voice_softnb_set(v, 0, 1, 3, 0, 1), 0); /* not a type */
    EXPECT_EQ(ZEVA_voice_softnb_get(v, 0, 1, 1), 8);
    EXPECT_EQ(ZEVA_voice_softnb_get(v, 0, 1, 2), -1);

    EXPECT_EQ(ZEVA_voice_no_tkns_nb(v, 0, 1), 9);
    // tk counts through the type's own tokens first and then the lists in order. tk 7 is 7 - 3 - 2
    // = 2 within b, whose rows start at 3 + 2 = 5, so it is row 7, and 4 - 2 = 2 tokens are left
    // counting itself. isnb is 0 for own tokens, otherwise the list position plus 1.
    struct { int tk, isnb, row, left; } c[] = {
        {0, 0, 0, 3}, {2, 0, 2, 1}, {3, 1, 3, 2}, {4, 1, 4, 1}, {7, 2, 7, 2}, {8, 2, 8, 1}};
    for (auto x : c) {
        int left = -7;
        EXPECT_EQ(ZEVA_voice_tknsidx_nb(v, 0, 1, x.tk, &left), 2 * x.row) << x.tk;
        EXPECT_EQ(left, x.left) << x.tk;
        EXPECT_EQ(ZEVA_voice_tk_isnb(v, 0, 1, x.tk), x.isnb) << x.tk;
    }
    EXPECT_EQ(ZEVA_voice_tk(v, 0, 1, 4)[0], 4); /* a's second token */
    EXPECT_EQ(ZEVA_voice_tk(v, 0, 1, 7)[1], 2); /* b's third */
    EXPECT_EQ(ZEVA_voice_tk_isnb(v, 0, 1, 9), -1);
    EXPECT_EQ(ZEVA_voice_tknsidx_nb(v, 0, 1, 9, NULL), -1);
    EXPECT_EQ(ZEVA_voice_no_tkns_nb(v, 1, 1), 2); /* no list of its own */
    ZEVA_voice_delete(v);
}

TEST(ZevaVoiceTdat, StatisticsAndTokenBuffers)
{
    ZEVA_voice *v = voice(1);
    EXPECT_EQ(ZEVA_voice_type_stats_durp2(v, 1, 1), nullptr); /* flag not set */
    ASSERT_EQ(ZEVA_voice_type_stats_set(v), 1);
    ZEVA_voice_type_stats_vals *s[] = {ZEVA_voice_type_stats_f0p1(v, 1, 1), ZEVA_voice_type_stats_nrgp1(v, 1, 1),
                                       ZEVA_voice_type_stats_durp1(v, 1, 1), ZEVA_voice_type_stats_f0p2(v, 1, 1),
                                       ZEVA_voice_type_stats_nrgp2(v, 1, 1), ZEVA_voice_type_stats_durp2(v, 1, 1)};
    for (int k = 1; k < 6; k++)
        EXPECT_EQ((const float *)s[k] - (const float *)s[k - 1], 11);
    // A type holds six groups of 11 floats in the order of s, 66 in all, and type 3 lies three
    // such blocks after type 0.
    EXPECT_EQ((const float *)s[0] - (const float *)ZEVA_voice_type_stats_f0p1(v, 0, 0), 3 * 66);

    /* buffers grow by 200 rows and are joined in type order */
    add(v, 3, 450);
    // Type 0 is added last but its single row comes first in the matrix, so type 3 starts at row
    // 1, offset 2.
    add(v, 0, 1);
    EXPECT_EQ(ZEVA_voice_no_tkns(v, 1, 1), 450);
    ASSERT_EQ(ZEVA_voice_finalise_tdat(v), 1);
    EXPECT_EQ(ZEVA_voice_no_tokens(v), 451);
    EXPECT_EQ(ZEVA_voice_tk(v, 0, 0, 0)[0], 0);
    EXPECT_EQ(ZEVA_voice_tk(v, 1, 1, 449)[1], 449);
    EXPECT_EQ(ZEVA_voice_tknsidx_nb(v, 1, 1, 0, NULL), 2);
    // s[0] serves only as a row pointer that is not null, so the refusal cannot be put down to a
    // missing row.
    EXPECT_EQ(ZEVA_voice_add_tkn(v, 3, s[0] ? (const int32_t *)s[0] : nullptr), 0); /* buffers are gone */
    ZEVA_voice_delete(v);
}

} // namespace
