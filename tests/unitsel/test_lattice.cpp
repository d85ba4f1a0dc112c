/* The lattice on a small built voice: the passes driven step by step must
   find, for every candidate, the cost of the cheapest path ending in it
   (checked against all paths), and refuse out-of-order steps. */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <functional>

#include "feat_fixture.h"
#include "ltc_fixture.h"
#include "unitsel/cf.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features_voice.h"
#include "front/xml.h"
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "unitsel/prune.h"
#include "voice/voice_tdat.h"

#if defined(ZEVA_VOICE_COST_MANAGERS) && defined(ZEVA_VOICE_FEATMGR)

using ltcfix::build;
using ltcfix::copy_utterance;
using ltcfix::Lattice;
using ltcfix::SplitVoice;
using ltcfix::SPTID;
using ltcfix::SRCE;
using ltcfix::SRCS;

namespace {

/* Stand-ins for the rules and pruning steps, which move a time step from
   EMPTY to PRN. */
void rules_hook(ZEVA_spurt *s, int t) { ZEVA_ltcmgr_get_ltc(s, t)->status = ZEVA_LTC_STATUS_RULES; }
// Only the status changes here: no slot is marked pruned, so each loaded candidate goes on to the
// cost passes. The target pass accepts a time step at PRN and refuses it at RULES, so this has to
// run before ZEVA_ltcmgr_calc_tgt.
void prune_hook(ZEVA_spurt *s, int t) { ZEVA_ltcmgr_get_ltc(s, t)->status = ZEVA_LTC_STATUS_PRN; }

// Loading allocates slots from one shared pool that may move as it grows, so tests load all time
// steps first and take references to slots only afterwards. A failed assertion returns from this
// helper only; the calling test carries on.
void load_all(ZEVA_spurt *s)
{
    for (int t = 0; t < ZEVA_spurt_no_units(s); t++)
        ASSERT_EQ(ZEVA_ltcmgr_loadltc_alltkns(s, t), 1) << t;
}

// Takes one time step through the whole sequence. Callers go upwards from t = 0, because the join
// pass at t builds on the cumulative costs and back pointers already left at t - 1. Step 0 has no
// predecessor, so it stops after the target pass.
void step(ZEVA_spurt *s, int t)
{
    rules_hook(s, t);
    prune_hook(s, t);
    ZEVA_ltcmgr_calc_tgt(s, t);
    if (t >= 1)
        ZEVA_ltcmgr_calc_join(s, t);
}

// b continues a when a's source end is b's source start within the same recording. With sources
// false the test stops before reading the three columns, which a voice built without them does not
// have.
bool natural(const int32_t *a, const int32_t *b, bool sources)
{
    return sources && a[SRCE] == b[SRCS] && a[SPTID] == b[SPTID];
}

/* Cost of stepping from predecessor a into candidate c at t, in the pass's
   own order of additions. */
float step_cost(ZEVA_spurt *s, int t, const ZEVA_ltc_slot &a, const ZEVA_ltc_slot &c, float cum, bool sources,
                bool block, float penalty)
{
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(s->voice);
    ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t);
    // A natural continuation pays neither base cost, penalty nor join cost, only the target cost
    // on top of the path so far. When such steps are blocked it becomes infinite instead of
    // falling back to the price of an ordinary join.
    if (natural(a.vec, c.vec, sources))
        return block ? ZEVA_LTC_INF : cum + c.tgt;
    // Phone ids start at 1 in tij, so phone p1 has its base cost at p1 - 1. A p1 of 0, as at the
    // start of the utterance, has no entry and costs nothing; without the test the index would be
    // -1.
    float base = l->p1 > 0 ? cm->tij[l->p1 - 1] : 0.0f;
    // Float addition is not associative, so summing these terms in another order could change the
    // last bits and make equal paths compare as different.
    return base + c.tgt + cum + penalty + ZEVA_cfmgr_calc_joincost(cm, a.vec, c.vec, l->w, l->param, 1e30f);
}

/* Minimum over every path of the cost ending in each slot, by tkid. */
std::vector<std::vector<float>> exhaustive(ZEVA_spurt *s, bool sources, bool block, float penalty)
{
    // The work grows with the product of the candidate counts: five time steps of 14 candidates
    // give 14^5 = 537824 full paths. That is why the utterances checked this way have at most four
    // phones.
    int n = ZEVA_spurt_no_units(s);
    std::vector<std::vector<float>> best(n);
    for (int t = 0; t < n; t++)
        best[t].assign(ZEVA_ltcmgr_no_slots(ZEVA_ltcmgr_get_ltc(s, t)), 2e9f);
    std::vector<const ZEVA_ltc_slot *> path;
    // Depth-first walk: on entry for time step t, path holds the chosen slots of steps 0 to t - 1
    // and cum their cost. It returns after the last step, so each prefix of a path is also scored
    // as a path ending at its own last slot.
    std::function<void(int, float)> walk = [&](int t, float cum) {
        if (t == n)
            return;
        ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t);
        for (int i = 0; i < l->nslots; i++) {
            const ZEVA_ltc_slot &c = l->slots[i];
            // The penalty falls on a join that directly follows another join, so it needs two
            // earlier slots and starts at t = 2. With a penalty of 3 and joins into steps 1 and 2,
            // step 1 pays nothing extra and step 2 pays 3. step_cost drops it again if the current
            // step is natural.
            float pen = t >= 2 && penalty != 0.0f && !natural(path[t - 2]->vec, path[t - 1]->vec, sources)
                            ? penalty
                            : 0.0f;
            float cost = t == 0 ? c.tgt : step_cost(s, t, *path[t - 1], c, cum, sources, block, pen);
            // Clamping keeps the sum from growing past infinity on later steps, so a path through
            // a blocked slot ends at the same value that the lattice stores.
            if (cost >= ZEVA_LTC_INF)
                cost = ZEVA_LTC_INF;
            // Results are filed by token id, not by slot position. This needs ids from 0 to nslots
            // - 1, which holds when all tokens of a type are loaded but not after a forced token,
            // where slot 0 may hold token 1.
            float &b = best[t][(size_t)c.tkid];
            b = std::min(b, cost);
            path.push_back(&c);
            walk(t + 1, cost);
            // Removing the slot again lets the next candidate at this time step see the same
            // predecessors.
            path.pop_back();
        }
    };
    walk(0, 0.0f);
    return best;
}

// Checks the stored cost against the exhaustive minimum and then recomputes the step named by the
// back pointer. With a nonzero penalty this holds only if the penalty does not depend on the path,
// as when nothing continues naturally; otherwise expect_best_steps is the right check.
void expect_optimal(ZEVA_spurt *s, bool sources, bool block = false, float penalty = 0.0f)
{
    auto ref = exhaustive(s, sources, block, penalty);
    for (int t = 0; t < ZEVA_spurt_no_units(s); t++) {
        // At t = 0 the second lookup gives a null pointer. It is not used then, because the loop
        // body moves on before reading q.
        ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t), *q = ZEVA_ltcmgr_get_ltc(s, t - 1);
        for (int i = 0; i < l->nslots; i++) {
            const ZEVA_ltc_slot &c = l->slots[i];
            EXPECT_FLOAT_EQ(c.cum, ref[t][(size_t)c.tkid]) << "t " << t << " tkid " << c.tkid;
            if (t == 0 || c.cum >= ZEVA_LTC_INF)
                continue;
            /* the back pointer names a predecessor that achieves the cost */
            ASSERT_TRUE(c.back >= 0 && c.back < q->nslots);
            const ZEVA_ltc_slot &a = q->slots[c.back];
            float pen = 0.0f;
            if (t >= 2 && penalty != 0.0f) {
                // The penalty depends on how a itself was reached, so this follows a's own back
                // pointer one step further, to t - 2.
                const ZEVA_ltc_slot &r = ZEVA_ltcmgr_get_ltc(s, t - 2)->slots[a.back];
                pen = natural(r.vec, a.vec, sources) ? 0.0f : penalty;
            }
            EXPECT_FLOAT_EQ(step_cost(s, t, a, c, a.cum, sources, block, pen), c.cum) << t << " " << i;
        }
    }
}

/* With the two-joins penalty a step's cost depends on the predecessor's
   own back pointer, so the search keeps, for each candidate, the cheapest
   step from the predecessors as they stand (first of equals). */
void expect_best_steps(ZEVA_spurt *s, bool sources, float penalty)
{
    // Starts at 1 because step 0 has no predecessors. Each expected value is computed from the
    // stored cum and back of the step before, so this proves each step right given the previous
    // one, not that the whole path is cheapest.
    for (int t = 1; t < ZEVA_spurt_no_units(s); t++) {
        ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t), *q = ZEVA_ltcmgr_get_ltc(s, t - 1);
        for (int i = 0; i < l->nslots; i++) {
            const ZEVA_ltc_slot &c = l->slots[i];
            // These starting values are also the expected result when no predecessor gives a
            // finite cost: infinity with back pointer 0.
            float best = ZEVA_LTC_INF;
            int back = 0;
            for (int k = 0; k < q->nslots; k++) {
                const ZEVA_ltc_slot &a = q->slots[k];
                float pen = 0.0f;
                if (t >= 2) {
                    const ZEVA_ltc_slot &r = ZEVA_ltcmgr_get_ltc(s, t - 2)->slots[a.back];
                    pen = natural(r.vec, a.vec, sources) ? 0.0f : penalty;
                }
                float cost = step_cost(s, t, a, c, a.cum, sources, false, pen);
                // The strict comparison keeps the lowest index among ties: costs 5, 4, 4 give back
                // pointer 1. Using <= would give 2 and no longer match the search.
                if (cost < best)
                    best = cost, back = k;
            }
            EXPECT_FLOAT_EQ(c.cum, best) << t << " " << i;
            EXPECT_EQ(c.back, back) << t << " " << i;
        }
    }
}

// Two to four phones give three to five time steps, one more than the phones, which keeps the walk
// over all paths short. "b" is the phone with a base cost of its own, so its place in the list
// changes which steps pay it.
const std::vector<std::vector<std::string>> kPhones = {
    {"a", "b"}, {"a", "b", "e"}, {"b", "a", "b", "e"}, {"n", "a", "b", "l"}};

} // namespace

// Runs each phone list on six seeded voices. Status and first costs are checked while the passes
// run, since a later step changes the status of an earlier one; the full comparison waits until
// the last join is done.
TEST(Lattice, PassesFindTheCheapestPathToEveryCandidate)
{
    for (size_t k = 0; k < kPhones.size(); k++)
        for (unsigned seed = 1; seed <= 6; seed++) {
            SCOPED_TRACE(testing::Message() << "phones " << k << " seed " << seed);
            Lattice L;
            build(L, kPhones[k], seed);
            load_all(L.s);
            ZEVA_spurt *s = L.s;
            for (int t = 0; t < ZEVA_spurt_no_units(s); t++) {
                step(s, t);
                ASSERT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK) << ZEVA_buf_get(ZEVA_spurt_error(s));
                if (t == 0) {
                    ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, 0);
                    // Looked at before step 1 runs: with no join pass of its own, step 0 stays at
                    // TGT and its cumulative cost is just its target cost.
                    EXPECT_EQ(l->status, ZEVA_LTC_STATUS_TGT);
                    for (int i = 0; i < l->nslots; i++)
                        EXPECT_EQ(l->slots[i].cum, l->slots[i].tgt);
                }
                if (t == 1) {
                    // Step 0 never has a join pass of its own; joining step 1 to it is what moves
                    // it to JOIN.
                    EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, 0)->status, ZEVA_LTC_STATUS_JOIN);
                }
            }
            expect_optimal(s, true);
        }
}

TEST(Lattice, WideLatticesMatchExhaustiveSearch)
{
    /* up to 14 candidates a step: most predecessors are passed over, and
       natural continuations (free of the large base cost of b) must still
       be found among them */
    for (unsigned seed = 1; seed <= 8; seed++)
        for (int variant = 0; variant < 3; variant++) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " variant " << variant);
            Lattice L;
            ltcfix::Options o;
            o.max_tokens = 14;
            // A base cost this large makes an ordinary join out of b far dearer than a natural
            // continuation, so a search that skipped a predecessor too early would show a clearly
            // wrong cost.
            o.tij_b = 40.0f;
            build(L, {"b", "a", "b", "e"}, seed, o);
            load_all(L.s);
            // Variant 0 is the plain search, variant 1 blocks natural continuations and variant 2
            // charges 2 for a join after a join. The controls are read by the join pass, so they
            // are set before the first step.
            ZEVA_ltcmgr_vtbctrl(L.s)->block_natural = variant == 1;
            ZEVA_ltcmgr_vtbctrl(L.s)->two_joins = variant == 2 ? 2 : 0;
            for (int t = 0; t < ZEVA_spurt_no_units(L.s); t++)
                step(L.s, t);
            // With the penalty the search may miss the cheapest whole path, because each slot
            // keeps one predecessor. If a slot is reached by a join at cost 5 or naturally at 6,
            // the 5 is kept; a following join then starts from 5 + 2 = 7, where 6 would have been
            // cheaper. So only the single steps are compared here.
            if (variant == 2)
                expect_best_steps(L.s, true, 2.0f);
            else
                expect_optimal(L.s, true, variant == 1);
        }
}

TEST(Lattice, SearchControls)
{
    for (unsigned seed = 1; seed <= 4; seed++) {
        SCOPED_TRACE(seed);
        {
            /* a natural continuation is free of base and join cost, or
               never chosen when blocked */
            for (int block = 0; block < 2; block++) {
                Lattice L;
                build(L, {"a", "b", "e"}, seed);
                load_all(L.s);
                // Set after the build and before the first join, since the join pass is where
                // natural continuations are priced.
                ZEVA_ltcmgr_vtbctrl(L.s)->block_natural = block;
                for (int t = 0; t < ZEVA_spurt_no_units(L.s); t++)
                    step(L.s, t);
                expect_optimal(L.s, true, block != 0);
            }
        }
        {
            /* excluding recording 1 (prefix match on the id) puts every
               one of its tokens at infinity from t = 1 on */
            Lattice L;
            build(L, {"a", "b", "e"}, seed);
            load_all(L.s);
            // The recording's id has to be a prefix of this setting, not the other way round:
            // "rec1" matches because "rec1x" begins with it.
            strcpy(ZEVA_ltcmgr_vtbctrl(L.s)->excl_sptid, "rec1x");
            for (int t = 0; t < ZEVA_spurt_no_units(L.s); t++)
                step(L.s, t);
            const ZEVA_feat *idf = ZEVA_feat_featstr_mgr(ZEVA_voice_featmgr(L.v), "sptid", 5);
            // Step 0 is left out because exclusion acts in the join pass; an excluded token there
            // still carries its plain target cost.
            for (int t = 1; t < ZEVA_spurt_no_units(L.s); t++) {
                ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(L.s, t);
                for (int i = 0; i < l->nslots; i++) {
                    // The vector holds a dictionary index, so the id has to be turned back into
                    // its string before comparing.
                    bool rec1 = !strcmp(ZEVA_feat_int2ext_dict(idf, l->slots[i].vec[SPTID]), "rec1");
                    // Compared as an equality, so it fails in both directions: an excluded token
                    // with a finite cost, and a token of another recording that was put at
                    // infinity.
                    EXPECT_EQ(l->slots[i].cum >= ZEVA_LTC_INF, rec1) << t << " " << i;
                }
            }
        }
    }
}

TEST(Lattice, PrunedAndMissingPredecessors)
{
    Lattice L;
    build(L, {"a", "b", "e"}, 3);
    load_all(L.s);
    ZEVA_spurt *s = L.s;
    // Steps 0 and 1 are finished before anything is pruned, so the slots of step 1 already have
    // valid costs and only the pruned flag can keep step 2 from using them.
    step(s, 0);
    step(s, 1);
    ZEVA_ltc *l1 = ZEVA_ltcmgr_get_ltc(s, 1), *l2 = ZEVA_ltcmgr_get_ltc(s, 2);
    /* the last live slot is never pruned out; the search still copes
       when a caller prunes it */
    for (int i = 0; i + 1 < l1->nslots; i++)
        EXPECT_EQ(ZEVA_ltcmgr_prune_out(s, 1, i), 1);
    // Pruning a slot that is already out still reports success but is not counted twice, as the
    // count below shows. The last live slot and an index past the end are both refused with 0.
    EXPECT_EQ(ZEVA_ltcmgr_prune_out(s, 1, 0), 1);
    EXPECT_EQ(ZEVA_ltcmgr_prune_out(s, 1, l1->nslots - 1), 0);
    EXPECT_EQ(ZEVA_ltcmgr_prune_out(s, 1, l1->nslots), 0);
    EXPECT_EQ(l1->npruned, l1->nslots - 1);
    // Writing the flag directly goes round the refusal above and leaves step 1 with no live
    // predecessor at all.
    l1->slots[l1->nslots - 1].pruned = 1;
    /* a pruned current slot keeps its values */
    ASSERT_EQ(ZEVA_ltcmgr_prune_out(s, 2, 0), 1);
    // Marker values that the join pass would overwrite if it did not skip the pruned slot.
    l2->slots[0].cum = 7.0f;
    l2->slots[0].back = 5;
    step(s, 2);
    EXPECT_EQ(l2->slots[0].cum, 7.0f);
    EXPECT_EQ(l2->slots[0].back, 5);
    for (int i = 1; i < l2->nslots; i++) {
        // With no predecessor to come from, a live slot gets infinity and back pointer 0, so the
        // index stays inside the array of step 1.
        EXPECT_EQ(l2->slots[i].cum, ZEVA_LTC_INF);
        EXPECT_EQ(l2->slots[i].back, 0);
    }
    EXPECT_EQ(l1->cnvg, 1);
    EXPECT_EQ(l2->status, ZEVA_LTC_STATUS_JOIN);
}

TEST(Lattice, RefusalsLeaveTheLatticeUnchanged)
{
    // setup brings the lattice to the state under test without raising an error, act makes the one
    // call that must be refused, and msg is the complete error text expected afterwards.
    struct Case {
        const char *what;
        std::function<void(ZEVA_spurt *)> setup, act;
        const char *msg;
    };
    // Brings a time step to PRN, the state the target pass asks for, without computing any cost.
    auto prn = [](ZEVA_spurt *s, int t) {
        rules_hook(s, t);
        prune_hook(s, t);
    };
    // Three phones give time steps 0 to 3, so 4 is the first index past the end. The lambdas that
    // use prn capture it by reference, which works because the table is used up within this same
    // function.
    std::vector<Case> cases = {
        {"tgt at RULES", [](ZEVA_spurt *s) { rules_hook(s, 0); }, [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_tgt(s, 0); },
         "TGT: lattice status error, expect ZEVA_LTC_STATUS_PRN\n"},
        {"tgt twice", [&](ZEVA_spurt *s) { prn(s, 0), ZEVA_ltcmgr_calc_tgt(s, 0); },
         [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_tgt(s, 0); }, "TGT: lattice status error, expect ZEVA_LTC_STATUS_PRN\n"},
        {"tgt past the units", [](ZEVA_spurt *) {}, [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_tgt(s, 4); },
         "TGT: lattice error, invalid timestep\n"},
        {"tgt at -1", [](ZEVA_spurt *) {}, [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_tgt(s, -1); },
         "TGT: lattice error, invalid timestep\n"},
        {"tgt before reset", [](ZEVA_spurt *s) { ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END); },
         [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_tgt(s, 0); }, "TGT: spurt status error, expects ZEVA_SPURT_LTC_START\n"},
        {"join at 0", [](ZEVA_spurt *) {}, [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_join(s, 0); },
         "JOIN: lattice error, invalid timestep\n"},
        {"join past the units", [](ZEVA_spurt *) {}, [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_join(s, 4); },
         "JOIN: lattice error, invalid timestep\n"},
        {"join before target", [&](ZEVA_spurt *s) { prn(s, 0), ZEVA_ltcmgr_calc_tgt(s, 0), prn(s, 1); },
         [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_join(s, 1); }, "JOIN: lattice status error, expect ZEVA_LTC_STATUS_TGT\n"},
        {"join 1 with 0 not at TGT", [&](ZEVA_spurt *s) { prn(s, 1), ZEVA_ltcmgr_calc_tgt(s, 1); },
         [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_join(s, 1); }, "JOIN: lattice status error, expect ZEVA_LTC_STATUS_TGT\n"},
        {"join twice", [&](ZEVA_spurt *s) { step(s, 0), step(s, 1); },
         [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_join(s, 1); }, "JOIN: lattice status error, expect ZEVA_LTC_STATUS_TGT\n"},
        {"join before reset", [](ZEVA_spurt *s) { ZEVA_spurt_overide_status(s, ZEVA_SPURT_LTC_END); },
         [](ZEVA_spurt *s) { ZEVA_ltcmgr_calc_join(s, 1); },
         "JOIN: spurt status error, expects ZEVA_SPURT_LTC_START\n"},
        {"reset twice", [](ZEVA_spurt *) {}, [](ZEVA_spurt *s) { ZEVA_ltcmgr_reset(s); },
         "LTC: spurt status error, expects ZEVA_SPURT_FEAT_END\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Lattice L;
        build(L, {"a", "b", "e"}, 5);
        load_all(L.s);
        c.setup(L.s);
        // Makes sure the error seen later comes from act and not from the preparation.
        ASSERT_EQ(ZEVA_spurt_error_type(L.s), ZEVA_OK) << ZEVA_buf_get(ZEVA_spurt_error(L.s));
        ZEVA_ltcmgr *m = L.s->ltc;
        // Both the time steps and the slot pool are copied before the refused call, so that a
        // half-done change in either shows in the byte comparisons below.
        std::vector<ZEVA_ltc> ts(m->ts, m->ts + m->n);
        std::vector<ZEVA_ltc_slot> pool(m->pool, m->pool + m->used);
        int status = ZEVA_spurt_status(L.s);
        c.act(L.s);
        EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(L.s)), c.msg);
        EXPECT_EQ(ZEVA_spurt_error_type(L.s), ZEVA_ERROR);
        EXPECT_EQ(ZEVA_spurt_status(L.s), status);
        // The sizes are compared first, and fatally, because the memcmp that follows would
        // otherwise read past the shorter of the two arrays.
        ASSERT_EQ(m->n, (int32_t)ts.size());
        EXPECT_EQ(memcmp(m->ts, ts.data(), sizeof(ZEVA_ltc) * ts.size()), 0);
        ASSERT_EQ(m->used, (int32_t)pool.size());
        EXPECT_EQ(memcmp(m->pool, pool.data(), sizeof(ZEVA_ltc_slot) * pool.size()), 0);
    }
}

TEST(Lattice, EdgeUtterances)
{
    {
        /* no phones: one unit of silence, then sub-units past the phones */
        Lattice L;
        build(L, {"a"}, 2);
        ZEVA_spurt *s = L.s;
        while (s->no_phones)
            s->no_phones--;
        // Lowering no_phones alone does not bring the unit data up to date. The status is then
        // forced back to FEAT_END because ZEVA_ltcmgr_reset refuses any other.
        ZEVA_spurt_update_units(s);
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
        ZEVA_ltcmgr_reset(s);
        ASSERT_EQ(s->ltc->n, 1);
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, 0)->p1, 0);
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, 0)->p2, 0);
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, 1), nullptr);
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, -1), nullptr);
        // With two sub-units the count is twice the phones plus 2, so an utterance without phones
        // has 2 time steps; with one sub-unit it is phones plus 1, hence the 1 above.
        s->sunit = 2;
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
        ZEVA_ltcmgr_reset(s);
        ASSERT_EQ(s->ltc->n, 2);
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, 1)->p1, 0);
        // Valid time steps are 0 to n - 1. With n = 2, both 2 and -1 are refused with 0 and no
        // slots are handed out.
        EXPECT_EQ(ZEVA_ltcmgr_allocate_slots(s->ltc, 2, 1), 0);
        EXPECT_EQ(ZEVA_ltcmgr_allocate_slots(s->ltc, -1, 1), 0);
    }
    {
        /* forced tokens; a forced id past the candidates falls back to all */
        Lattice L;
        build(L, {"a", "b"}, 4);
        ZEVA_spurt *s = L.s;
        // Forced ids must be in place before loading, because loading is what reads them. Here
        // step 1 gets a token that exists and step 2 one far past its candidates.
        ZEVA_ltcmgr_get_ltc(s, 1)->tkid = 1;
        ZEVA_ltcmgr_get_ltc(s, 2)->tkid = 99;
        load_all(s);
        ZEVA_ltc *l1 = ZEVA_ltcmgr_get_ltc(s, 1), *l2 = ZEVA_ltcmgr_get_ltc(s, 2);
        ASSERT_EQ(ZEVA_ltcmgr_no_slots(l1), 1);
        EXPECT_EQ(ZEVA_ltcmgr_slot_tkid(l1, 0), 1);
        // The single slot sits at position 0 although it holds token 1, so slot position and token
        // id must not be mixed up. Asking for a position past the slots gives -1.
        EXPECT_EQ(ZEVA_ltcmgr_slot_tkid(l1, 1), -1);
        EXPECT_EQ(l1->slots[0].vec, ZEVA_voice_tk(L.v, l1->p1, l1->p2, 1));
        EXPECT_EQ(ZEVA_ltcmgr_no_slots(l2), ZEVA_voice_no_tkns_nb(L.v, l2->p1, l2->p2));
        for (int i = 0; i < l2->nslots; i++)
            EXPECT_EQ(l2->slots[i].vec, ZEVA_voice_tk(L.v, l2->p1, l2->p2, i));
    }
}

TEST(Lattice, VoiceWithoutSourceColumns)
{
    /* no srcs, srce or sptid: nothing continues naturally, so every join
       after a join pays the two-joins penalty, and nothing is excluded */
    for (unsigned seed = 1; seed <= 4; seed++) {
        SCOPED_TRACE(seed);
        Lattice L;
        ltcfix::Options o;
        o.sources = false;
        build(L, {"b", "a", "b", "e"}, seed, o);
        // The build succeeds with only this message: the error type checked further down is still
        // OK, so a voice without these columns remains usable.
        EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(L.s)),
                     "Ltc: Can't find source start (srcs), or source end (srce), or spurt id (sptid)\n");
        for (int c : L.s->ltc->col)
            EXPECT_EQ(c, -1);
        ZEVA_ltcmgr_vtbctrl(L.s)->two_joins = 3;
        strcpy(ZEVA_ltcmgr_vtbctrl(L.s)->excl_sptid, "-");
        load_all(L.s);
        for (int t = 0; t < ZEVA_spurt_no_units(L.s); t++)
            step(L.s, t);
        EXPECT_EQ(ZEVA_spurt_error_type(L.s), ZEVA_OK);
        // The whole-path check is valid despite the penalty: no step is natural, so each path pays
        // the same amount. Over five time steps that is 3 at steps 2, 3 and 4, or 9 in total.
        expect_optimal(L.s, false, false, 3.0f);
    }
}

/* Many time steps loaded one after another, as a long utterance does: the
   capacity keeps its fixed steps, the storage moves only now and then, and
   every time step still reaches its own slots after each move. */
TEST(Lattice, LongPoolGrowthRepointsEveryTimeStep)
{
    Lattice L;
    std::vector<std::string> ph;
    for (int i = 0; i < 300; i++)
        ph.push_back(i % 2 ? "a" : "e");
    build(L, ph, 1);
    ZEVA_ltcmgr *m = L.s->ltc;
    ASSERT_GE(m->n, 300);
    int moves = 0;
    const ZEVA_ltc_slot *pool = m->pool;
    for (int t = 0; t < 300; t++) {
        // Requests run from 50 to 249 slots and add up to 39850, so the pool has to grow many
        // times at varying fill levels.
        int32_t cap = m->pool_cap, k = 50 + t % 200;
        bool full = (int64_t)m->used + k > cap;
        ASSERT_EQ(ZEVA_ltcmgr_allocate_slots(m, t, k), 1);
        // Capacity changes only when the request does not fit: 3990 used plus 60 wanted exceeds
        // 4000, so it becomes 5000. If 1000 more were still too few, it would be exactly what is
        // used.
        ASSERT_EQ(m->pool_cap, full ? std::max(cap + 1000, m->used) : cap) << t;
        // Marking the first and last slot of each block lets the loop below detect both a block
        // that moved without its contents and two blocks that overlap.
        m->ts[t].slots[0].tkid = t;
        m->ts[t].slots[k - 1].tkid = -t;
        // Counts changes of address, not of capacity. The reported capacity grows by 1000 at a
        // time while the storage behind it may move less often.
        moves += m->pool != pool;
        pool = m->pool;
    }
    EXPECT_LT(moves, 15); /* about 44 fixed steps of 1000 slots */
    int32_t at = 0;
    for (int t = 0; t < 300; t++) {
        // Blocks lie back to back in the order they were allocated, so each one starts at the sum
        // of the counts before it.
        ASSERT_EQ(m->ts[t].slots, m->pool + at) << t;
        ASSERT_EQ(m->ts[t].slots[0].tkid, t);
        ASSERT_EQ(m->ts[t].slots[m->ts[t].nslots - 1].tkid, -t);
        at += m->ts[t].nslots;
    }
    // Emptying the pool also takes the capacity back to 4000 and detaches each time step, so slot
    // pointers taken earlier must not be used after it.
    ZEVA_ltcmgr_reset_slots(m);
    EXPECT_EQ(m->pool_cap, 4000);
    EXPECT_EQ(m->used, 0);
    for (int t = 0; t < 300; t++)
        ASSERT_EQ(m->ts[t].slots, nullptr);
    /* emptied slots come out zeroed again */
    ASSERT_EQ(ZEVA_ltcmgr_allocate_slots(m, 5, 3000), 1);
    // This memory carried the marks written above, so zeros here show that slots are cleared when
    // handed out again and not just when the storage is new.
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(m->ts[5].slots[i].tkid, 0) << i;
}

TEST(Lattice, PoolGrowthKeepsEarlierSlots)
{
    Lattice L;
    build(L, {"a", "b", "e"}, 1);
    ZEVA_ltcmgr *m = L.s->ltc;
    ASSERT_EQ(ZEVA_ltcmgr_allocate_slots(m, 0, 600), 1);
    m->ts[0].slots[599].tkid = 42;
    ASSERT_EQ(ZEVA_ltcmgr_allocate_slots(m, 1, 700), 1);
    // 600 and 700 slots need 1300 places. Step 0 must still start the pool and keep its mark in
    // the last slot, with step 1 starting right after it at 600.
    EXPECT_GE(m->pool_cap, 1300);
    EXPECT_EQ(m->ts[0].slots, m->pool);
    EXPECT_EQ(m->ts[0].slots[599].tkid, 42);
    EXPECT_EQ(m->ts[1].slots, m->pool + 600);
    // Brings the total to 4300, past the 4000 that the reset returns to, so the check below sees a
    // real shrink.
    ASSERT_EQ(ZEVA_ltcmgr_allocate_slots(m, 2, 3000), 1);
    ZEVA_ltcmgr_reset_slots(m);
    EXPECT_EQ(m->pool_cap, 4000);
    EXPECT_EQ(m->used, 0);
}

TEST(Lattice, CapacityGrowsAndShrinksBack)
{
    Lattice L;
    build(L, {"a"}, 1);
    ZEVA_spurt *s = L.s;
    int a = featfix::pid(L.v, "a");
    /* units wanted -> capacity after the reset; a long utterance reuses a
       large lattice that holds it, so repeated resets do not grow it */
    const int plan[][2] = {{401, 401}, {402, 482}, {400, 400}, {10, 400},  {402, 481},
                           {401, 481}, {402, 481}, {402, 481}, {490, 562}, {400, 400}};
    // Growing adds 81 to the old capacity in these entries: 402 wanted gives 482 from 401 and 481
    // from 400, and 490 gives 562 from 481. A count that fits, such as 401 or 402 in 481, changes
    // nothing, and 400 or fewer takes the capacity back to 400.
    for (const auto &p : plan) {
        while (ZEVA_spurt_no_units(s) < p[0])
            ZEVA_spurt_add_phone(s)->pidx = a;
        // Units are phones plus one, so 401 units need 400 phones. The loop above only adds
        // phones; this line also brings the count down for the smaller entries.
        s->no_phones = p[0] - 1;
        ZEVA_spurt_update_units(s);
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
        ZEVA_ltcmgr_reset(s);
        ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_LTC_START);
        EXPECT_EQ(s->ltc->n, p[0]);
        EXPECT_EQ(s->ltc->cap, p[1]) << p[0];
        // The last time step is the one most likely to lie in newly added storage, so its fields
        // show that the reset fills the whole range: no forced token, no phone to the right, and
        // the weights in place.
        ZEVA_ltc *last = ZEVA_ltcmgr_get_ltc(s, p[0] - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->tkid, -1);
        EXPECT_EQ(last->p2, 0);
        EXPECT_EQ(ZEVA_ltcmgr_int_weights(last)[0], 1.25f);
    }
}

TEST(Lattice, ResetWithoutManagerIsRefused)
{
    Lattice L;
    build(L, {"a"}, 1);
    ZEVA_ltcmgr *m = L.s->ltc;
    // Takes the manager off the utterance while keeping its pointer, so the reset meets a null
    // manager with the status otherwise as it should be.
    L.s->ltc = nullptr;
    ZEVA_spurt_overide_status(L.s, ZEVA_SPURT_FEAT_END);
    ZEVA_ltcmgr_reset(L.s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(L.s)), "Ltc: Cannot extract features without valid ltcmgr\n");
    EXPECT_EQ(ZEVA_spurt_error_type(L.s), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_spurt_status(L.s), ZEVA_SPURT_FEAT_END);
    // Without this the manager could no longer be reached from the utterance when L is destroyed.
    L.s->ltc = m;
}

TEST(Lattice, ForcedTokensFromMarkup)
{
    Lattice L;
    build(L, {"a", "b", "e"}, 2);
    ZEVA_spurt *s = ZEVA_spurt_new(L.v);
    ZEVA_spurt_parse(s, "<spurt><usel tkid=\"1 x 0 5\">w1</usel> w2 w3</spurt>", -1);
    ASSERT_EQ(ZEVA_spurt_no_words(s), 3);
    // Parsing yields words but no phones, so the test adds one phone to each word and links the
    // two in both directions: the phone names its word, and the word its first phone and phone
    // count.
    for (int w = 0; w < 3; w++) {
        ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
        p->pidx = featfix::pid(L.v, "a");
        p->widx = w;
        s->words[w].phone = w;
        s->words[w].no_phones = 1;
    }
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    ZEVA_ltcmgr_reset(s);
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_LTC_START);
    // Has to follow the reset, which leaves the time steps without a forced token (-1); run before
    // it, the ids would be lost.
    ZEVA_ltcmgr_set_tkid(s);
    /* the list runs from the word's first phone; "x" uses up time step 1 */
    const int want[] = {1, -1, 0, 5};
    // Three phones give four time steps. The list belongs to a word of one phone but is not cut
    // off there: its four entries fill steps 0 to 3, and "x" leaves step 1 at -1.
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, t)->tkid, want[t]) << t;
    ZEVA_spurt_delete(s);
}

TEST(Lattice, UselVariantsAndNoBreak)
{
    Lattice L;
    build(L, {"a"}, 2);
    ZEVA_spurt *s = ZEVA_spurt_new(L.v);
    /* the last usel tag of a word that has a variant attribute counts */
    ZEVA_spurt_parse(s,
                     "<spurt><usel variant=\"2\">w1</usel> <usel variant=\"0 3 x\">w2</usel> "
                     "<usel variant=\"7\"><usel variant=\"0\"><usel tkid=\"1\">w3</usel></usel></usel></spurt>",
                     -1);
    ASSERT_EQ(ZEVA_spurt_no_words(s), 3);
    const int words_of[] = {0, 1, 1, 1, 2};
    // Phones 0, 1 to 3 and 4 belong to the three words, so the middle word has phones enough for
    // its list of variants to be spread over several units.
    for (int w : words_of) {
        ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
        p->pidx = featfix::pid(L.v, "a");
        p->widx = w;
    }
    s->words[0].phone = 0, s->words[0].no_phones = 1;
    s->words[1].phone = 1, s->words[1].no_phones = 3;
    s->words[2].phone = 4, s->words[2].no_phones = 1;
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    ZEVA_ltcmgr_reset(s);
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_LTC_START);
    /* unit 1 crosses from w1 into w2 and takes the larger value of unit 0;
       "x" does not parse; w3's "0" raises nothing */
    const int variants[] = {2, 2, 3, 0, 0, 0}, no_break[] = {1, 1, 1, 1, 1, 0};
    ASSERT_EQ(s->ltc->n, 6);
    for (int t = 0; t < 6; t++) {
        // Unit t covers phones t - 1 and t. Unit 1 has 2 from w1 and 0 from the start of w2's list
        // and keeps 2; unit 2 takes the 3. For w3 the inner "0" counts and not the outer "7",
        // because the innermost tag has no variant attribute.
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, t)->variants, variants[t]) << t;
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, t)->no_break, no_break[t]) << t;
    }
    ZEVA_spurt_delete(s);
}

TEST(Lattice, BorrowedTypeAndUtteranceWithoutPhones)
{
    Lattice L;
    build(L, {"a", "b"}, 3);
    ZEVA_spurt *s = L.s;
    int a = featfix::pid(L.v, "a"), b = featfix::pid(L.v, "b"), e = featfix::pid(L.v, "e");
    int S = ZEVA_voice_no_sunits(L.v);
    // Makes the type a-e borrow the tokens of a-b. The phone change below then gives time step 1
    // exactly the type a-e.
    ASSERT_EQ(ZEVA_voice_set_nextbest(L.v, a, e, a, b), 1);
    s->phones[1].pidx = e;
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    ZEVA_ltcmgr_reset(s);
    ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, 1);
    // The time step keeps the phone that was asked for, while its type names the pair whose tokens
    // are used. Types are numbered p1 * S + p2: with 10 sub-units, a = 3 and b = 4 would give 34.
    EXPECT_EQ(l->p2, e);
    EXPECT_EQ(l->type, a * S + b);
    ASSERT_EQ(ZEVA_ltcmgr_loadltc_alltkns(s, 1), 1);
    ASSERT_EQ(l->nslots, ZEVA_voice_no_tkns(L.v, a, b));
    EXPECT_EQ(l->slots[0].vec, ZEVA_voice_tk(L.v, a, b, 0));

    /* no phones: the only time step reads no phone and no word */
    s->no_phones = 0;
    s->no_words = 0;
    ZEVA_spurt_update_units(s);
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    ZEVA_ltcmgr_reset(s);
    ASSERT_EQ(s->ltc->n, 1);
    EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, 0)->variants, 0);
    EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, 0)->no_break, 0);
    ZEVA_ltcmgr_get_ltc(s, 0)->status = ZEVA_LTC_STATUS_RULES;
    // The real pruning pass stands here in place of prune_hook. The target pass below refuses
    // anything but PRN, so reaching TGT also shows that pruning ran to its end without a phone or
    // word to read.
    ZEVA_prnmgr_symprn(s, 0);
    ZEVA_ltcmgr_calc_tgt(s, 0);
    EXPECT_EQ(ZEVA_ltcmgr_get_ltc(s, 0)->status, ZEVA_LTC_STATUS_TGT);
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK) << ZEVA_buf_get(ZEVA_spurt_error(s));
}

namespace {

/* Rules stand-in, pruning, target and join passes over every time step. */
void search(ZEVA_spurt *s)
{
    // Unlike step, this uses the real pruning pass, and its callers do not run load_all first. The
    // order within a time step is fixed by the status checks, and the order of time steps by the
    // join with t - 1.
    for (int t = 0; t < ZEVA_spurt_no_units(s); t++) {
        rules_hook(s, t);
        ZEVA_prnmgr_symprn(s, t);
        ZEVA_ltcmgr_calc_tgt(s, t);
        if (t >= 1)
            ZEVA_ltcmgr_calc_join(s, t);
    }
}

/* Sends every type through scoring; with no symbolic features every token
   matches and stays. */
void score_every_type(ZEVA_spurt *s)
{
    // These settings live in the utterance's own pruning manager, not in the voice, so each
    // utterance needs this call before its search.
    s->prn->reserve = 0;
    ZEVA_prnmgr_set_symprn_pass(s, 1);
}

} // namespace

TEST(Lattice, SplitImageReadsCandidateRowsFromTheVoiceFile)
{
    Lattice L;
    build(L, {"b", "a", "b", "e"}, 4);
    SplitVoice sv(L.v);
    ASSERT_NE(sv.r, nullptr);
    // Confirms the premise of the test: this voice holds no token data in memory, so its candidate
    // rows can only come from the file.
    ASSERT_EQ(ZEVA_voice_tdat(sv.r), nullptr);
    int W = ZEVA_voice_feat_width(L.v);
    for (int prune = 0; prune < 2; prune++) {
        SCOPED_TRACE(prune);
        // The same utterance is set up over both voices, one with the token data in memory and one
        // reading it from the file, so that the two searches can be compared slot by slot.
        ZEVA_spurt *mem = copy_utterance(L.v, L.s), *disk = copy_utterance(sv.r, L.s);
        ASSERT_NE(disk->tdat_fp, nullptr);
        // The slots own copies of their rows here instead of pointing into the voice, so the
        // lattice has to free them.
        ASSERT_EQ(disk->ltc->owns_vectors, 1);
        if (prune) {
            /* scoring reads the rows from the file as well */
            score_every_type(mem);
            score_every_type(disk);
        }
        search(mem);
        search(disk);
        ASSERT_EQ(ZEVA_spurt_error_type(disk), ZEVA_OK) << ZEVA_buf_get(ZEVA_spurt_error(disk));
        for (int t = 0; t < ZEVA_spurt_no_units(mem); t++) {
            ZEVA_ltc *a = ZEVA_ltcmgr_get_ltc(mem, t), *b = ZEVA_ltcmgr_get_ltc(disk, t);
            ASSERT_EQ(a->nslots, b->nslots) << t;
            for (int i = 0; i < a->nslots; i++) {
                const ZEVA_ltc_slot &x = a->slots[i], &y = b->slots[i];
                // Different addresses with equal bytes show that the rows really were read
                // separately. The costs can then be compared exactly, since the same additions run
                // on the same values.
                EXPECT_NE(x.vec, y.vec);
                EXPECT_EQ(memcmp(x.vec, y.vec, sizeof(int32_t) * (size_t)W), 0) << t << " " << i;
                EXPECT_EQ(x.tkid, y.tkid);
                EXPECT_EQ(x.tkidx, y.tkidx);
                EXPECT_EQ(x.tgt, y.tgt);
                EXPECT_EQ(x.cum, y.cum);
                EXPECT_EQ(x.back, y.back);
            }
        }
        /* a second utterance reuses and then frees the slots' own rows */
        ZEVA_spurt_overide_status(disk, ZEVA_SPURT_FEAT_END);
        ZEVA_ltcmgr_reset(disk);
        search(disk);
        // Both utterances go before the voices they were made from, which are destroyed only at
        // the end of the test.
        ZEVA_spurt_delete(mem);
        ZEVA_spurt_delete(disk);
    }
}

TEST(Lattice, ATruncatedVoiceFileLeavesNoUnreadRows)
{
    Lattice L;
    build(L, {"b", "a"}, 2);
    SplitVoice sv(L.v);
    ASSERT_NE(sv.r, nullptr);
    // Leaves 8 bytes of token data, two 32-bit values and so less than one row. The voice is
    // already open by then, so the failure falls on reading candidates and not on loading the
    // voice.
    ASSERT_EQ(truncate(sv.path, ZEVA_voice_tdat_file_offset(sv.r) + 8), 0);
    for (int prune = 0; prune < 2; prune++) {
        SCOPED_TRACE(prune);
        ZEVA_spurt *s = copy_utterance(sv.r, L.s);
        if (prune)
            score_every_type(s);
        search(s);
        EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_ERROR);
        std::string err = ZEVA_buf_get(ZEVA_spurt_error(s));
        // The position must be 0: the read failure has to be the first thing reported, ahead of
        // errors that follow from it in later passes.
        EXPECT_EQ(err.find("Ltc: Cannot read token data from the voice file\n"), 0u) << err;
        /* one message a time step at most */
        size_t n = 0;
        for (size_t at = 0; (at = err.find("Ltc:", at)) != std::string::npos; at++)
            n++;
        EXPECT_LE(n, (size_t)ZEVA_spurt_no_units(s));
        // A slot whose row could not be read has to be pruned, because the cost passes read the
        // vector of each live slot.
        for (int t = 0; t < ZEVA_spurt_no_units(s); t++) {
            ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t);
            for (int i = 0; i < l->nslots; i++)
                EXPECT_TRUE(l->slots[i].pruned || l->slots[i].vec) << t << " " << i;
        }
        ZEVA_spurt_delete(s);
    }
}

TEST(Lattice, VoiceChangeRemakesTheManagers)
{
    Lattice L;
    build(L, {"a", "b"}, 1);
    SplitVoice sv(L.v);
    ASSERT_NE(sv.r, nullptr);
    ZEVA_spurt *s = L.s;
    ZEVA_ltcmgr *m = s->ltc;
    // A value other than the default of 100, so that finding 100 after the voice change proves
    // that the pruning settings were not carried over.
    ZEVA_prnmgr_set_symprn_pass(s, 7);
    // Puts real contents into the lattice and moves step 0 to PRN, so the refusal of step 0 after
    // the change can only come from the lattice having been emptied.
    load_all(s);
    rules_hook(s, 0);
    prune_hook(s, 0);
    ASSERT_EQ(ZEVA_spurt_reset_voice(s, sv.r), 1);
    // The manager object stays the same, so a pointer to it remains good, but its time steps and
    // slots are gone. A new reset is needed before any pass can run.
    EXPECT_EQ(s->ltc, m);
    /* nothing of the old voice's lattice is left to read */
    EXPECT_EQ(m->n, 0);
    EXPECT_EQ(m->used, 0);
    ZEVA_ltcmgr_calc_tgt(s, 0);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "TGT: lattice error, invalid timestep\n");
    // Ownership of the rows follows the voice: 1 while they are read from a file, 0 again once the
    // utterance is back on the voice with its data in memory.
    EXPECT_EQ(s->ltc->owns_vectors, 1);
    ASSERT_NE(s->prn, nullptr);
    EXPECT_EQ(ZEVA_prnmgr_get_symprn_pass(s), 100);
    ZEVA_spurt_delete(copy_utterance(sv.r, s));
    /* and back, before the split voice goes */
    ASSERT_EQ(ZEVA_spurt_reset_voice(s, L.v), 1);
    EXPECT_EQ(s->ltc->owns_vectors, 0);

    /* an utterance over a voice without costs has no lattice until it
       moves to one that has them */
    ZEVA_voice *bare = featfix::voice();
    // Gives the voice features but no costs. That is enough for a pruning manager but not for a
    // lattice, as the two checks on the new utterance show.
    ASSERT_NE(ZEVA_featmgr_add_featmgr(bare, 2), nullptr);
    ZEVA_spurt *u = ZEVA_spurt_new(bare);
    EXPECT_EQ(u->ltc, nullptr);
    EXPECT_NE(u->prn, nullptr);
    ASSERT_EQ(ZEVA_spurt_reset_voice(u, L.v), 1);
    ASSERT_NE(u->ltc, nullptr);
    EXPECT_EQ(u->ltc->owns_vectors, 0);
    ZEVA_spurt_delete(u);
    ZEVA_voice_delete(bare);
}

TEST(Lattice, InspectionOfTheChosenUnits)
{
    Lattice L;
    build(L, {"a", "b", "e"}, 3);
    ZEVA_spurt *s = L.s;
    load_all(s);
    const int n = ZEVA_spurt_no_units(s);
    for (int t = 0; t < n; t++)
        step(s, t);
    // Choosing the path from the last time step fills in the nominee of each step, which the
    // checks below read, and moves the utterance to LTC_END.
    ASSERT_EQ(ZEVA_ltcmgr_set_nominees(s, n - 1), 0);
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_LTC_END) << ZEVA_buf_get(ZEVA_spurt_error(s));

    /* join base costs: tij of b is 0.5 */
    for (int t = 0; t < n; t++) {
        ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t), *q = ZEVA_ltcmgr_get_ltc(s, t - 1);
        float base = l->p1 == featfix::pid(L.v, "b") ? 0.5f : 0.0f;
        // This form gives the base cost of a time step whether or not it was paid. The nominee
        // form below gives 0 at step 0, which joins to nothing, and where the chosen unit
        // continues the one before it.
        EXPECT_EQ(ZEVA_cfmgr_calc_tijcost_diag(s, t), base) << t;
        bool nat = q && natural(q->nominee.vec, l->nominee.vec, true);
        EXPECT_EQ(ZEVA_cfmgr_calc_tijcost_tk_diag(s, t), q && !nat ? base : 0.0f) << t;
    }
    EXPECT_EQ(ZEVA_cfmgr_calc_tijcost_diag(s, n), 0.0f);
    /* the half-phone bias counts in a two-sub-unit utterance */
    s->sunit = 2;
    ZEVA_ltcmgr_vtbctrl(s)->hp_bias = 3;
    // Step 3 starts from e, whose base is 0, so the 3 is the bias alone.
    EXPECT_EQ(ZEVA_cfmgr_calc_tijcost_diag(s, n - 1), 3.0f);
    ZEVA_ltcmgr_vtbctrl(s)->hp_bias = -3;
    // Step 2 starts from b, so this is 0.5 + 3: a negative bias is added by its size and does not
    // lower the cost.
    EXPECT_EQ(ZEVA_cfmgr_calc_tijcost_diag(s, 2), 3.5f);
    // Goes back to one sub-unit, which the lattice was built with, before the records are read.
    s->sunit = 0;

    /* the nominee's records, with the target's over its run columns */
    const int W = ZEVA_voice_feat_width(L.v), R = ZEVA_voice_feat_runwidth(L.v);
    // If there were no build columns, the second comparison below would cover zero bytes and pass
    // without proving anything.
    ASSERT_LT(R, W);
    ZEVA_diag *got = ZEVA_diag_new(W), *tok = ZEVA_diag_new(W), *tgt = ZEVA_diag_new(W);
    ZEVA_featmgr_spurt_tk_ext(s, 1, got);
    ZEVA_featmgr_tk_ext(L.v, ZEVA_ltcmgr_get_ltc(s, 1)->nominee.vec, tok);
    ZEVA_featmgr_spurt_ext(s, 1, tgt);
    // The records are compared byte by byte, label pointers included, so both calls have to point
    // at the same strings and not just at equal text. The first R records come from the target and
    // the rest from the token.
    EXPECT_EQ(memcmp(got, tgt, sizeof(ZEVA_diag) * (size_t)R), 0);
    EXPECT_EQ(memcmp(got + R, tok + R, sizeof(ZEVA_diag) * (size_t)(W - R)), 0);
    ZEVA_diag_delete(got);
    ZEVA_diag_delete(tok);
    ZEVA_diag_delete(tgt);
}

#endif

/* The voice-level inspection forms answer as the manager forms over the
   voice's own architecture; a voice without one gives 0 and no names. */
TEST(Lattice, VoiceLevelCostDiagnostics)
{
    Lattice L;
    build(L, {"a", "b", "e"}, 3);
    const ZEVA_cfmgr *m = ZEVA_voice_cfmgr(L.v);
    ASSERT_NE(m, nullptr);
    const int32_t *tgt = ZEVA_spurt_tgt(L.s, 1), *tok = ZEVA_voice_tdat(L.v);
    ASSERT_NE(tgt, nullptr);
    ASSERT_NE(tok, nullptr);
    // Token rows lie one after another, each as wide as the full feature vector, so this is the
    // second row.
    const int32_t *tok2 = tok + ZEVA_voice_feat_width(L.v);
    const float *w = L.s->ltc->ts[1].w;
    const int32_t *pr = L.s->ltc->ts[1].param;
    ZUTA_floatarray *c1 = ZUTA_floatarray_new(), *c2 = ZUTA_floatarray_new();
    // Each voice-level call is paired with its manager form on the same inputs and with a separate
    // output, so that both the returned sum and the single costs can be compared.
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost_diag(L.v, tgt, tok, w, pr, c1, NULL),
              ZEVA_cfmgr_calc_tgtcost_diag_mgr(m, tgt, tok, w, pr, c2, NULL));
    ASSERT_EQ(ZUTA_floatarray_sz(c1), m->ntgt);
    for (int k = 0; k < m->ntgt; k++)
        EXPECT_EQ(ZUTA_floatarray_idx(c1, k), ZUTA_floatarray_idx(c2, k));
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost_diag(L.v, tok, tok2, w, pr, c1, c2),
              ZEVA_cfmgr_calc_joincost_diag_mgr(m, tok, tok2, w, pr, NULL, NULL));
    // One column for each cost function, target and join together. Both legacy calls write to the
    // same array, so the comparison after them covers the two kinds at once.
    ZEVA_farray *f1 = ZEVA_farray_new(1, m->ncf), *f2 = ZEVA_farray_new(1, m->ncf);
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost_diag_legacy(L.v, tgt, tok, w, pr, f1, NULL),
              ZEVA_cfmgr_calc_tgtcost_diag_legacy_mgr(m, tgt, tok, w, pr, f2, NULL));
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost_diag_legacy(L.v, tok, tok2, w, pr, f1, NULL),
              ZEVA_cfmgr_calc_joincost_diag_legacy_mgr(m, tok, tok2, w, pr, f2, NULL));
    for (int k = 0; k < m->ncf; k++)
        EXPECT_EQ(ZEVA_farray_val(f1, 0, k), ZEVA_farray_val(f2, 0, k));
    std::vector<const char *> n1((size_t)m->ntgt), n2((size_t)m->ntgt);
    ZEVA_cfmgr_calc_tgtcost_labels(L.v, tgt, tok, w, pr, n1.data(), n2.data());
    // The name dictionary counts from 1, so target cost k has its name at k + 1.
    for (int k = 0; k < m->ntgt; k++)
        EXPECT_STREQ(n1[k], ZUTA_dict_lookup_index(m->names, k + 1));

    ZEVA_voice *bare = ZEVA_voice_new_empty();
    // A leftover entry, so that a size of 0 afterwards shows that the call empties the array even
    // when the voice has no costs to report.
    ZUTA_floatarray_add(c1, 5.0f);
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost_diag(bare, tgt, tok, w, pr, c1, NULL), 0.0f);
    EXPECT_EQ(ZUTA_floatarray_sz(c1), 0);
    // A marker that must survive the call: without costs there are no names to write, and the
    // caller's array is left as it was.
    const char *none = "unset";
    ZEVA_cfmgr_calc_tgtcost_labels(bare, tgt, tok, w, pr, &none, NULL);
    EXPECT_STREQ(none, "unset");
    ZEVA_voice_delete(bare);
    ZEVA_farray_delete(f1);
    ZEVA_farray_delete(f2);
    ZUTA_floatarray_delete(c1);
    ZUTA_floatarray_delete(c2);
}
