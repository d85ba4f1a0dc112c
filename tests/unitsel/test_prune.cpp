/* Symbolic pruning on a small built voice: one unit type with many tokens
   whose scores and symbolic contexts each case lays out. */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "feat_fixture.h"
#include "front/xml.h"
#include "unitsel/cf.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features_voice.h"
#include "unitsel/lattice.h"
#include "unitsel/prune.h"
#include "voice/voice_tdat.h"

#if defined(ZEVA_VOICE_COST_MANAGERS) && defined(ZEVA_VOICE_FEATMGR)

namespace {

/* Vector columns of the features a row generator writes. */
struct Cols {
    int xp, yp, p0, p3, sp1, sp2;
};

using RowFn = std::function<void(int i, int32_t *row, const Cols &c)>;

struct Pruning {
    ZEVA_voice *v = nullptr;
    ZEVA_spurt *s = nullptr;
    Cols c{};
    ~Pruning()
    {
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
    ZEVA_ltc *ltc() { return ZEVA_ltcmgr_get_ltc(s, 1); }
    /* Rules stand-in, then pruning of unit 1 (type a-b). */
    void prune(int t = 1)
    {
        ZEVA_ltcmgr_get_ltc(s, t)->status = ZEVA_LTC_STATUS_RULES;
        ZEVA_prnmgr_symprn(s, t);
    }
    std::set<int> kept()
    {
        std::set<int> k;
        for (int i = 0; i < ltc()->nslots; i++)
            if (!ltc()->slots[i].pruned)
                k.insert(ltc()->slots[i].tkid);
        return k;
    }
};

/* Type a-b gets n tokens from fn (own tokens, then, with soft > 0, that
   many more lent by type b-a through a soft next-best list); the target of
   unit 1 has 0 everywhere. A prune function flags tokens whose yphon is
   not 0. */
void build(Pruning &P, int n, const RowFn &fn, int soft = 0)
{
    ZEVA_voice *v = featfix::voice();
    P.v = v;
    ASSERT_NE(ZEVA_featmgr_add_featmgr(v, 8), nullptr);
    for (const char *f : {"xphon", "yphon", "p0", "p3", "sp1", "sp2"})
        ASSERT_EQ(ZEVA_featmgr_set_feat(v, f, (int32_t)strlen(f), "phone", 5, 0), 1) << f;
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_finalise_features(v);
    auto col = [&](const char *f) {
        const ZEVA_feat *e = ZEVA_feat_featstr(v, f, (int32_t)strlen(f));
        EXPECT_NE(e, nullptr) << f;
        return e ? e->offset : 0;
    };
    P.c = {col("xphon"), col("yphon"), col("p0"), col("p3"), col("sp1"), col("sp2")};
    ASSERT_NE(ZEVA_cfmgr_add_cfmgr(v, 4, 1, 1), nullptr);
    ASSERT_EQ(ZEVA_cfmgr_add_cf(v, "t_abs", -1, "abs", -1, "xphon", -1, "", -1, "", -1), 1);
    ASSERT_EQ(ZEVA_cfmgr_set_weights(v, "t_abs", -1, 1.0f, 1.0f), 1);
    ASSERT_EQ(ZEVA_cfmgr_add_cf(v, "t_prn", -1, "abs", -1, "yphon", -1, "", -1, "", -1), 1);
    ASSERT_EQ(ZEVA_cfmgr_set_weights(v, "t_prn", -1, 1.0f, 1.0f), 1);
    ASSERT_EQ(ZEVA_cfmgr_set_prn(v, "t_prn", -1, 1), 1);
    ASSERT_EQ(ZEVA_cfmgr_add_cf(v, "j_abs", -1, "abs", -1, "yphon", -1, "xphon", -1, "", -1), 1);
    ASSERT_EQ(ZEVA_voice_finalise_cfs(v), 1);

    int a = featfix::pid(v, "a"), b = featfix::pid(v, "b"), S = ZEVA_voice_no_sunits(v);
    int W = ZEVA_voice_feat_width(v);
    std::vector<int32_t> row((size_t)W);
    auto add = [&](int type, int i) {
        std::fill(row.begin(), row.end(), 1);
        fn(i, row.data(), P.c);
        ASSERT_EQ(ZEVA_voice_add_tkn(v, type, row.data()), 1);
    };
    for (int i = 0; i < n - soft; i++)
        add(a * S + b, i);
    for (int i = n - soft; i < n; i++)
        add(b * S + a, i);
    for (int type : {0 * S + a, b * S + 0})
        for (int i = 0; i < 3; i++)
            add(type, i);
    ASSERT_EQ(ZEVA_voice_finalise_tdat(v), 1);
    if (soft) {
        ASSERT_EQ(ZEVA_voice_softnb_setup_no_nb(v), 1);
        ASSERT_EQ(ZEVA_voice_softnb_set_no_nb(v, a, b, 1), 1);
        ASSERT_EQ(ZEVA_voice_softnb_setup_nb(v), 1);
        ASSERT_EQ(ZEVA_voice_softnb_set(v, a, b, b, a, 0), 1);
    }
    ZEVA_voice_buildfinished(v);
    ASSERT_EQ(ZEVA_voice_no_tkns_nb(v, a, b), n);

    P.s = ZEVA_spurt_new(v);
    ASSERT_NE(P.s->prn, nullptr);
    for (int id : {a, b})
        ZEVA_spurt_add_phone(P.s)->pidx = id;
    for (int u = 0; u < ZEVA_spurt_no_units(P.s); u++)
        memset(ZEVA_spurt_tgt(P.s, u), 0, sizeof(int32_t) * (size_t)P.s->fx_width);
    ZEVA_spurt_overide_status(P.s, ZEVA_SPURT_FEAT_END);
    ZEVA_ltcmgr_reset(P.s);
    ASSERT_EQ(ZEVA_spurt_status(P.s), ZEVA_SPURT_LTC_START) << ZEVA_buf_get(ZEVA_spurt_error(P.s));
}

/* Score i (xphon = i), no prune penalty, and a symbolic context that never
   matches the target (p0 differs). */
void ranked(int i, int32_t *r, const Cols &c)
{
    r[c.xp] = i;
    r[c.yp] = 0;
}

} // namespace

TEST(SymPrune, SmallTypesKeepEveryTokenLargeOnesAreCut)
{
    for (int n : {124, 125, 300}) {
        SCOPED_TRACE(n);
        Pruning P;
        build(P, n, ranked);
        P.prune();
        ZEVA_ltc *l = P.ltc();
        EXPECT_EQ(l->status, ZEVA_LTC_STATUS_PRN);
        EXPECT_EQ(P.s->prn->ncand, n);
        int want = n < 125 ? n : 100;
        ASSERT_EQ(ZEVA_ltcmgr_no_slots(l), want);
        for (int i = 0; i < want; i++) {
            const ZEVA_ltc_slot &sl = l->slots[i];
            EXPECT_EQ(sl.tkid, i);
            EXPECT_EQ(sl.vec, ZEVA_voice_tk(P.v, l->p1, l->p2, i));
            EXPECT_EQ(sl.tkidx, ZEVA_voice_tknsidx_nb(P.v, l->p1, l->p2, i, NULL) / ZEVA_voice_feat_width(P.v));
            /* a pruned type carries its score as target cost; a small
               one is costed by the target pass */
            EXPECT_EQ(sl.tgt, n < 125 ? 0.0f : (float)i);
            EXPECT_EQ(sl.score, n < 125 ? 0.0f : (float)i);
        }
        ZEVA_ltcmgr_calc_tgt(P.s, 1);
        for (int i = 0; i < want; i++)
            EXPECT_EQ(l->slots[i].tgt, (float)i);
    }
}

TEST(SymPrune, TiesExactMatchesAndThePrunePenalty)
{
    struct Case {
        const char *what;
        RowFn fn;
        std::set<int> extra; /* kept beyond tokens 0 .. 99 */
        int last;            /* last of the ranked tokens kept */
    };
    auto match = [](int32_t *r, const Cols &c) {
        for (int col : {c.p0, c.p3, c.sp1, c.sp2})
            r[col] = 0;
    };
    std::vector<Case> cases = {
        /* scores i / 3: the 100th best is 33, and all of 99, 100, 101
           score it */
        {"ties at the threshold", [](int i, int32_t *r, const Cols &c) { ranked(i / 3, r, c), (void)i; }, {}, 101},
        /* token 150 matches the target symbolically and survives despite
           its cost; 151 differs only in p3 and 152 only in sp2 (each
           also raises the bit of the feature after it); 153 matches but
           is flagged by the prune function */
        {"exact symbolic matches",
         [&](int i, int32_t *r, const Cols &c) {
             ranked(i, r, c);
             if (i >= 150 && i <= 153) {
                 r[c.xp] = 5000;
                 match(r, c);
             }
             if (i == 151)
                 r[c.p3] = 7;
             if (i == 152)
                 r[c.sp2] = 7;
             if (i == 153)
                 r[c.yp] = 1;
         },
         {150},
         99},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Pruning P;
        build(P, 200, k.fn);
        P.prune();
        std::set<int> want = k.extra;
        for (int i = 0; i <= k.last; i++)
            want.insert(i);
        EXPECT_EQ(P.kept(), want);
    }
}

TEST(SymPrune, ForcedTokenPassZeroAndExistingSlots)
{
    {
        /* a forced token turns pruning off: the loader gives it alone */
        Pruning P;
        build(P, 200, ranked);
        P.ltc()->tkid = 150;
        P.prune();
        ASSERT_EQ(P.ltc()->nslots, 1);
        EXPECT_EQ(P.ltc()->slots[0].tkid, 150);
        EXPECT_EQ(P.ltc()->slots[0].tgt, 0.0f);
    }
    {
        /* pass 0: everything scoring up to 65535 survives, prune
           penalty included; the penalty stays in the target cost */
        Pruning P;
        build(P, 200, [](int i, int32_t *r, const Cols &c) {
            ranked(i, r, c);
            if (i % 2)
                r[c.xp] = 70000;
            if (i == 10)
                r[c.yp] = 3;
        });
        ZEVA_prnmgr_set_symprn_pass(P.s, 0);
        EXPECT_EQ(ZEVA_prnmgr_get_symprn_pass(P.s), 0);
        P.prune();
        ASSERT_EQ(P.ltc()->nslots, 100);
        ZEVA_ltcmgr_calc_tgt(P.s, 1);
        for (int i = 0; i < 100; i++) {
            EXPECT_EQ(P.ltc()->slots[i].tkid, 2 * i);
            EXPECT_EQ(P.ltc()->slots[i].tgt, i == 5 ? 2048.0f + 10.0f + 3.0f : (float)(2 * i));
        }
    }
    {
        /* a time step that already has slots is pruned in place */
        Pruning P;
        build(P, 130, ranked);
        ASSERT_EQ(ZEVA_ltcmgr_loadltc_alltkns(P.s, 1), 1);
        P.prune();
        ZEVA_ltc *l = P.ltc();
        ASSERT_EQ(l->nslots, 130);
        EXPECT_EQ(l->npruned, 30);
        for (int i = 0; i < 130; i++) {
            EXPECT_EQ(l->slots[i].pruned, i >= 100) << i;
            EXPECT_EQ(l->slots[i].tgt, (float)i);
        }
    }
}

TEST(SymPrune, SoftNextBestTokensAreCandidates)
{
    /* 60 own tokens and 140 lent: the scratch holds all 200; the best
       (scores 199 - i) are the lent ones */
    Pruning P;
    build(P, 200, [](int i, int32_t *r, const Cols &c) { ranked(199 - i, r, c); }, 140);
    P.prune();
    ZEVA_ltc *l = P.ltc();
    ASSERT_EQ(l->nslots, 100);
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(l->slots[i].tkid, 100 + i);
        EXPECT_EQ(l->slots[i].vec, ZEVA_voice_tk(P.v, l->p1, l->p2, 100 + i));
        EXPECT_EQ(ZEVA_voice_tk_isnb(P.v, l->p1, l->p2, l->slots[i].tkid), 1);
    }
}

TEST(SymPrune, Refusals)
{
    Pruning P;
    build(P, 10, ranked);
    ZEVA_spurt *s = P.s;
    struct {
        std::function<void()> act;
        const char *msg;
    } cases[] = {
        {[&] { ZEVA_prnmgr_symprn(s, 1); }, "PRUNE: lattice status error, expect ZEVA_LTC_STATUS_RULES\n"},
        {[&] { ZEVA_prnmgr_symprn(s, 3); }, "PRUNE: lattice error, invalid timestep\n"},
        {[&] { ZEVA_prnmgr_symprn(s, -1); }, "PRUNE: lattice error, invalid timestep\n"},
        {[&] {
             ZEVA_spurt_overide_status(s, ZEVA_SPURT_LTC_END);
             P.prune();
             ZEVA_spurt_overide_status(s, ZEVA_SPURT_LTC_START);
         },
         "PRUNE: spurt status error, expects ZEVA_SPURT_LTC_START\n"},
    };
    for (const auto &c : cases) {
        ZEVA_buf_clear(ZEVA_spurt_error(s));
        s->error_type = ZEVA_OK;
        c.act();
        EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), c.msg);
        EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_ERROR);
        EXPECT_EQ(P.ltc()->nslots, 0);
    }
    EXPECT_EQ(P.ltc()->status, ZEVA_LTC_STATUS_RULES);
    /* the manager finds the symbolic features the voice has */
    EXPECT_EQ(s->prn->count, 4);
    EXPECT_STREQ(s->prn->names[0], "p3");
    EXPECT_EQ(s->prn->pos[1], P.c.p0);
    EXPECT_EQ(s->prn->pos[4], 0);
    EXPECT_EQ(s->prn->pass, 100);
    EXPECT_EQ(s->prn->reserve, 25);
    EXPECT_GE(s->prn->scratch_sz, 10);
    ZEVA_prnmgr_delete(s->prn);
    s->prn = nullptr;
    EXPECT_EQ(ZEVA_prnmgr_get_symprn_pass(s), 0);
    ZEVA_prnmgr_set_symprn_pass(s, 3);
    EXPECT_EQ(ZEVA_prnmgr_new(nullptr), nullptr);
}

#endif
