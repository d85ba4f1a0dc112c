/* The search against its definition and against input it must survive:
   the join pass's shortcuts, one chain of decisions under every control,
   usel variant counts beyond the tokens, precisions and candidate counts
   read from a voice, and time steps loaded out of the driver's order
   (each step is callable on its own). */
#include <gtest/gtest.h>

#include <string.h>

#include <random>

#include "feat_fixture.h"
#include "ltc_fixture.h"
#include "unitsel/cf.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features.h"
#include "unitsel/features_voice.h"
#include "unitsel/nominee.h"
#include "voice/voice.h"

#if defined(ZEVA_VOICE_COST_MANAGERS) && defined(ZEVA_VOICE_FEATMGR)

using ltcfix::build;
using ltcfix::Lattice;

namespace {

ZEVA_ltc *ts(ZEVA_spurt *s, int t) { return ZEVA_ltcmgr_get_ltc(s, t); }

bool in_pool(const ZEVA_ltcmgr *m, const ZEVA_ltc_slot *p) { return p >= m->pool && p < m->pool + m->pool_cap; }

/* One join of the pass written out step by step as the search defines it,
   over the predecessors in the order the pass left them (sorted): the cost
   and the back pointer of current slot c. */
void literal_join(ZEVA_spurt *s, int t, const ZEVA_ltc_slot &c, float *cum, int32_t *back)
{
    const ZEVA_ltcmgr *m = s->ltc;
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(s->voice);
    const ZEVA_ltc *cur = ts(s, t), *q = ts(s, t - 1), *r = t >= 2 ? ts(s, t - 2) : nullptr;
    const ZEVA_ltc_vtbctrl &ctl = m->vtbctrl;
    const int32_t ss = m->col[ZEVA_LTC_SRCS], se = m->col[ZEVA_LTC_SRCE], id = m->col[ZEVA_LTC_SPTID];
    float b = cur->p1 ? cm->tij[cur->p1 - 1] : 0.0f;
    float best = ZEVA_LTC_INF;
    int32_t bk = 0;
    const ZEVA_feat *idf = ZEVA_feat_featstr_mgr(ZEVA_voice_featmgr(s->voice), "sptid", 5);
    const char *txt = ZEVA_feat_int2ext_dict(idf, c.vec[id]);
    bool excluded = ctl.excl_sptid[0] && strncmp(ctl.excl_sptid, txt, strlen(txt)) == 0;
    for (int32_t i = 0; i < q->nslots; i++) {
        const ZEVA_ltc_slot &p = q->slots[i];
        if (p.pruned)
            continue;
        float pen = 0.0f;
        if (t >= 2 && ctl.two_joins != 0) {
            const ZEVA_ltc_slot &rr = r->slots[p.back];
            if (rr.vec[se] != p.vec[ss] || rr.vec[id] != p.vec[id])
                pen = (float)ctl.two_joins;
        }
        float cost;
        if (excluded) {
            cost = ZEVA_LTC_INF;
        } else if (p.vec[se] == c.vec[ss] && p.vec[id] == c.vec[id]) {
            cost = ctl.block_natural ? ZEVA_LTC_INF : p.cum + c.tgt;
        } else {
            float partial = b + c.tgt + p.cum + pen;
            if (!(partial < best))
                continue;
            cost = partial + ZEVA_cfmgr_calc_joincost(cm, p.vec, c.vec, cur->w, cur->param, best - partial);
        }
        if (cost < best) {
            best = cost;
            bk = i;
        }
    }
    *cum = best;
    *back = bk;
}

} // namespace

/* The pass's shortcuts (predecessors passed over once they cannot win,
   natural continuations looked up by where their recordings end) give
   exactly what the step-by-step definition gives, ties included: costs
   are sums of small multiples of 1/4, so equal costs are common. */
TEST(Search, JoinPassEqualsItsDefinition)
{
    for (unsigned seed = 1; seed <= 10; seed++)
        for (int variant = 0; variant < 4; variant++) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " variant " << variant);
            Lattice L;
            ltcfix::Options o;
            o.min_tokens = 4;
            o.max_tokens = 16;
            o.tij_b = variant == 3 ? 0.0f : 6.0f;
            build(L, {"b", "a", "b", "e", "b"}, seed, o);
            ZEVA_spurt *s = L.s;
            ZEVA_ltc_vtbctrl *ctl = ZEVA_ltcmgr_vtbctrl(s);
            ctl->block_natural = variant == 1;
            ctl->two_joins = variant >= 2 ? 1 : 0;
            if (variant == 3)
                strcpy(ctl->excl_sptid, "rec2");
            std::mt19937 rng(seed);
            for (int t = 0; t < ZEVA_spurt_no_units(s); t++) {
                ltcfix::to_prn(s, t);
                ZEVA_ltcmgr_calc_tgt(s, t);
                ZEVA_ltc *l = ts(s, t);
                /* a few pruned slots on both sides */
                for (int i = 0; i < l->nslots; i++)
                    if (rng() % 5 == 0)
                        ZEVA_ltcmgr_prune_out(s, t, i);
                if (t == 0)
                    continue;
                ZEVA_ltcmgr_calc_join(s, t);
                ASSERT_EQ(l->status, ZEVA_LTC_STATUS_JOIN);
                for (int i = 0; i < l->nslots; i++) {
                    if (l->slots[i].pruned)
                        continue;
                    float cum;
                    int32_t back;
                    literal_join(s, t, l->slots[i], &cum, &back);
                    EXPECT_EQ(l->slots[i].cum, cum) << "t " << t << " slot " << i;
                    EXPECT_EQ(l->slots[i].back, back) << "t " << t << " slot " << i;
                }
            }
        }
}

/* Rules, pruning, target and join passes and the nominee step for every
   time step, as the driver runs them. */
void drive(ZEVA_spurt *s)
{
    for (int t = 0; t < ZEVA_spurt_no_units(s); t++) {
        ltcfix::step(s, t);
        if (t >= 1)
            ZEVA_ltcmgr_set_nominees(s, t);
    }
}

/* The usel variant count comes from the mark-up: asking for more
   alternatives than a unit has tokens excludes them all but one and then
   ends, as soon as nothing is left to exclude (a count near 2^31 used to
   run that many rounds of join passes). */
TEST(Search, HugeVariantCountsEndOnceNothingIsLeftToExclude)
{
    for (unsigned seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(seed);
        ltcfix::Options o;
        o.min_tokens = 3;
        o.max_tokens = 5;
        std::vector<std::vector<int>> got;
        for (int32_t v : {40, 2000000000}) {
            Lattice L;
            build(L, {"n", "a", "b", "l"}, seed, o);
            ZEVA_spurt *s = L.s;
            /* unit 2 asks for alternatives; unit 4, the last, too */
            ts(s, 2)->variants = v;
            ts(s, 2)->no_break = ts(s, 3)->no_break = 1;
            ts(s, 4)->variants = 1;
            drive(s);
            ASSERT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK);
            ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_LTC_END);
            std::vector<int> r;
            for (int t = 0; t < ZEVA_spurt_no_units(s); t++) {
                ZEVA_ltc *l = ts(s, t);
                ASSERT_NE(l->nominee.vec, nullptr) << t;
                ASSERT_TRUE(l->chosen >= 0 && l->chosen < l->nslots);
                EXPECT_EQ(l->slots[l->chosen].tkid, l->nominee.tkid);
                r.push_back(l->nominee.tkid);
                EXPECT_EQ(l->variants, 0) << t;
            }
            /* all but one token of unit 2 were excluded */
            EXPECT_EQ(ts(s, 2)->nslots - ts(s, 2)->npruned, 1);
            got.push_back(r);
        }
        EXPECT_EQ(got[0], got[1]);
    }
}

/* Whatever the controls, the search ends with every time step fixed, in
   one chain: each nominee's back pointer names the chosen slot of the time
   step before, so the units rendered are the path that was costed. */
TEST(Search, ControlsKeepTheChosenPathOneChain)
{
    struct Case {
        int save, pipe, start, len, two_joins, variant;
    };
    const Case cases[] = {{0, 1, 0, 3, 0, 0}, {0, 1, 1, 3, 0, 0}, {0, 1, 1, 2, 1, 0}, {1, 1, 1, 3, 1, 0},
                          {1, 0, 0, 0, 1, 0}, {0, 1, 0, 4, 0, 1}, {1, 1, 1, 3, 0, 2}, {0, 0, 0, 0, 1, 2}};
    for (const Case &c : cases)
        for (unsigned seed = 1; seed <= 8; seed++) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " seed " << seed);
            Lattice L;
            ltcfix::Options o;
            o.max_tokens = 6;
            build(L, {"n", "a", "b", "l", "e", "b", "a"}, seed, o);
            ZEVA_spurt *s = L.s;
            ZEVA_ltc_vtbctrl *ctl = ZEVA_ltcmgr_vtbctrl(s);
            ctl->save = c.save;
            ctl->pipe = c.pipe;
            ctl->start = c.start;
            ctl->len = c.len;
            ctl->two_joins = c.two_joins;
            if (c.pipe) {
                /* the reset places the first break */
                ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
                ZEVA_ltcmgr_reset(s);
            }
            if (c.variant) {
                ts(s, 3)->variants = c.variant;
                ts(s, 3)->no_break = ts(s, 4)->no_break = 1;
            }
            drive(s);
            ASSERT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK) << ZEVA_buf_get(ZEVA_spurt_error(s));
            ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_LTC_END);
            for (int t = 0; t < ZEVA_spurt_no_units(s); t++) {
                ZEVA_ltc *l = ts(s, t);
                ASSERT_NE(l->nominee.vec, nullptr) << t;
                EXPECT_EQ(l->status, ZEVA_LTC_STATUS_NOMINEE) << t;
                if (t >= 1) {
                    EXPECT_EQ(l->nominee.back, ts(s, t - 1)->chosen) << t;
                }
            }
        }
}

/* The source columns' scales come from precisions read from the voice,
   which may be anything: 10^d beyond int32 is held at its largest value
   (the conversion used to be undefined) and large d does not loop. */
TEST(Search, SourceScalesOfLargePrecisions)
{
    struct Case {
        int32_t srcs, lsf;
        int32_t scale;
        float inv, lsf_scale;
    };
    const Case cases[] = {{3, 2, 1000, 1.0f / 1000.0f, 1.0f / 100.0f},
                          {9, 0, 1000000000, 1.0f / 1e9f, 1.0f},
                          {10, 12, INT32_MAX, 1.0f / 1e10f, 1.0f / 1e12f},
                          {2000000000, 2000000000, INT32_MAX, 0.0f, 0.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.srcs);
        ZEVA_voice *v = featfix::voice();
        ASSERT_NE(ZEVA_featmgr_add_featmgr(v, 8), nullptr);
        for (const char *n : {"xphon", "sptid", "srcs", "srcm", "srce", "vce_p1", "vce_p2", "lsf12p2"}) {
            int32_t prec = !strcmp(n, "srcs") ? c.srcs : !strcmp(n, "lsf12p2") ? c.lsf : 0;
            ASSERT_EQ(ZEVA_featmgr_set_feat(v, n, (int32_t)strlen(n), strcmp(n, "sptid") ? "phone" : "other", 5,
                                            prec),
                      1)
                << n;
        }
        ZEVA_voice_finalise_model(v);
        ZEVA_voice_finalise_features(v);
        ASSERT_NE(ZEVA_cfmgr_add_cfmgr(v, 4, 1, 1), nullptr);
        ASSERT_EQ(ZEVA_cfmgr_add_cf(v, "t_abs", -1, "abs", -1, "xphon", -1, "", -1, "", -1), 1);
        ASSERT_EQ(ZEVA_voice_finalise_cfs(v), 1);
        ZEVA_spurt *s = ZEVA_spurt_new(v);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->ltc, nullptr);
        EXPECT_EQ(s->ltc->srcs_scale, c.scale);
        EXPECT_EQ(s->ltc->srcs_inv, c.inv);
        EXPECT_EQ(s->ltc->lsf_scale, c.lsf_scale);
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
}

/* Every step checks only its own time step's status, so a later time step
   may get its slots first; growing the pool for an earlier one must move
   them too. */
TEST(Search, PoolGrowthKeepsSlotsOfLaterTimeSteps)
{
    Lattice L;
    build(L, {"a", "b", "e"}, 3);
    ZEVA_ltcmgr *m = L.s->ltc;
    ASSERT_EQ(ZEVA_ltcmgr_allocate_slots(m, 3, 10), 1);
    ts(L.s, 3)->slots[9].tkid = 77;
    ASSERT_EQ(ZEVA_ltcmgr_allocate_slots(m, 1, 2000), 1);
    ASSERT_GE(m->pool_cap, 2010);
    EXPECT_TRUE(in_pool(m, ts(L.s, 3)->slots));
    EXPECT_EQ(ts(L.s, 3)->slots, m->pool);
    EXPECT_EQ(ts(L.s, 3)->slots[9].tkid, 77);
    EXPECT_EQ(ts(L.s, 1)->slots, m->pool + 10);
    /* a count that would take the pool past int32 (soft next-best lists of
       a voice image can sum to INT32_MAX) is refused, not wrapped into a
       pool too small for it */
    const int32_t used = m->used;
    EXPECT_EQ(ZEVA_ltcmgr_allocate_slots(m, 2, INT32_MAX - 5), 0);
    EXPECT_EQ(m->used, used);
    EXPECT_EQ(ts(L.s, 2)->nslots, 0);
}

#endif
