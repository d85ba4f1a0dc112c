/* Cost architecture: building and its refusals, weights and parameters,
   evaluation in the three combination modes, the image block (written,
   read back, evaluating identically; measure names surviving a catalog
   reorder; damaged blocks refused). */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "front/ZEVA_buf.h"
#include "unitsel/cf.h"
#include "unitsel/features.h"
#include "unitsel/fx_catalog.h"
#include "voice/voice.h"
#include "zuta/floatarray.h"

namespace {

/* Vector layout: xphon 0, yphon 1, p0full 2..4, p1 5 (width 6, all run
   features: the extractors every build has). */
enum { W = 6 };

// Holds a voice, the feature architecture above it and an empty cost architecture for one test.
// cap is the number of cost functions that fit, and keep set to 1 makes written blocks carry the
// measure names. The helpers pass -1 as the length of their zero-terminated strings.
struct Arch {
    ZEVA_voice *voice = ZEVA_voice_new_empty();
    ZEVA_featmgr *fm = ZEVA_featmgr_new(8);
    ZEVA_cfmgr *cf;
    explicit Arch(int keep = 0, int cap = 16) : cf(ZEVA_cfmgr_new(cap, 2, keep))
    {
        for (const char *n : {"xphon", "yphon", "p0full", "p1"})
            EXPECT_EQ(ZEVA_featmgr_add_mgr(voice, fm, n, (int32_t)strlen(n), 0, 0), 1) << n;
        // Empties the error text left by the setup, because later checks compare the whole log
        // exactly.
        log();
    }
    ~Arch()
    {
        // Taken down in the reverse order of building.
        ZEVA_cfmgr_delete(cf);
        ZEVA_featmgr_delete(fm);
        ZEVA_voice_delete(voice);
    }
    std::string log()
    {
        // The text is copied before the buffer is cleared, so each call returns just the messages
        // since the previous one.
        std::string s = ZEVA_buf_get(ZEVA_voice_error(voice));
        ZEVA_buf_clear(ZEVA_voice_error(voice));
        return s;
    }
    // With an empty post the function is a target cost; with features in post it is a join cost
    // that compares pre of the left unit with post of the right.
    int add(const char *name, const char *dm, const char *pre, const char *post = "", const char *mtx = "")
    {
        return ZEVA_cfmgr_add_cf_mgr(voice, cf, fm, name, -1, dm, -1, pre, -1, post, -1, mtx, -1);
    }
    int weight(const char *name, float w, float s = 1.0f)
    {
        return ZEVA_cfmgr_set_weights_mgr(voice, cf, fm, name, -1, w, s);
    }
    int params(const char *name, const char *text)
    {
        return ZEVA_cfmgr_set_params_mgr(voice, cf, fm, name, -1, text, -1);
    }
    /* 4 target functions, 3 join functions */
    void standard()
    {
        // The matrix has to exist before j_x names it, or the add is refused. The one cost set
        // here lies in sub-matrix 1 at classes 3 and 5, which the evaluation test then looks up.
        ASSERT_EQ(ZEVA_cmtxmgr_add_cmtx_in(cf->cmtxmgr, NULL, "m", 2, 8), 1);
        ZEVA_cmtxmgr_set_cost_in(cf->cmtxmgr, NULL, "m", 1, 3, 5, 0.4f);
        ASSERT_EQ(add("t_abs", "abs", "xphon"), 1);
        ASSERT_EQ(add("t_tgtp", "tg", "yphon"), 1);
        ASSERT_EQ(add("t_yeq", "yeqctx", "p0full"), 1);
        ASSERT_EQ(add("t_eqs", "eqs", "p1"), 1);
        // Joins follow the targets because a target is refused once a join is present.
        ASSERT_EQ(add("j_abs", "abs", "xphon", "yphon"), 1);
        ASSERT_EQ(add("j_eqsor", "eqsor", "xphon yphon", "yphon xphon"), 1);
        // The second list has a leading blank, a tab and a trailing blank, so this also checks
        // that feature names are split on any of these.
        ASSERT_EQ(add("j_x", "xmatrix", "xphon yphon", " xphon\typhon ", "m"), 1);
        // Labels may be shortened and given in any order. "ma" begins both max and maxgrad and
        // selects the first, max; the values are stored as min, max, mingrad, maxgrad, here -20,
        // 20, 5, 10.
        ASSERT_EQ(params("t_tgtp", "maxg=10 min=-20 ma=20 ming=5"), 1);
        const char *names[] = {"t_abs", "t_tgtp", "t_yeq", "t_eqs", "j_abs", "j_eqsor", "j_x"};
        const float w[] = {2.0f, 1.0f, 10.0f, 3.0f, 0.5f, 4.0f, 10.0f};
        for (int k = 0; k < 7; k++)
            ASSERT_EQ(weight(names[k], w[k]), 1);
        // Marks t_eqs as a pruning function: a candidate that differs in p1 is then flagged by the
        // prune call.
        ZEVA_cfmgr_set_prn_mgr(voice, cf, "t_eqs", -1, 1);
        ASSERT_EQ(ZEVA_cfmgr_finalise_mgr(voice, cf, fm), 1);
        EXPECT_EQ(log(), "");
    }
};

// Returns the block as the library writes it; a null architecture gives the empty block. The 16
// spare bytes keep a small overrun inside the buffer, where the comparison of the end pointer with
// the announced size reports it. They are cut off before returning, so blocks can be compared byte
// for byte.
std::vector<char> write(const ZEVA_cfmgr *m)
{
    int32_t n = ZEVA_cfmgr_data_sz(m);
    std::vector<char> out((size_t)n + 16, (char)0x5a);
    char *end = ZEVA_cfmgr_fill_data(m, out.data());
    EXPECT_EQ(end - out.data(), n);
    out.resize((size_t)n);
    return out;
}

/* A 4-aligned copy that the view may point into. */
struct Block {
    // Using int32_t elements gives the alignment, and the extra word covers a size that is not a
    // multiple of 4. n keeps the exact byte count. An architecture read from p() points into these
    // words, so the Block must outlive it.
    std::vector<int32_t> words;
    int64_t n;
    explicit Block(const std::vector<char> &b) : words(b.size() / 4 + 1), n((int64_t)b.size())
    {
        memcpy(words.data(), b.data(), b.size());
    }
    char *p() { return (char *)words.data(); }
};

} // namespace

TEST(CostArch, BuildRefusalsLeaveNothing)
{
    // Room for three functions: t1, j1 and j2 fill it, which the last refusal relies on.
    Arch a(0, 3);
    ASSERT_EQ(ZEVA_cmtxmgr_add_cmtx_in(a.cf->cmtxmgr, NULL, "m", 1, 4), 1);
    ASSERT_EQ(a.add("t1", "ab", "xphon"), 1);
    EXPECT_EQ(a.cf->cfs[0].dmidx, 0); /* "ab" selects "abs" */
    // Each row breaks one rule. A measure name may be shortened, as "ab" above, but a feature name
    // must match whole, so "xph" fails. abs takes one feature and eqsor two on each side; yeqctx
    // needs a feature three columns wide, so p0full fits it and xphon does not.
    struct {
        const char *name, *dm, *pre, *post, *mtx, *log;
    } bad[] = {
        {"t2", "zz", "xphon", "", "", "Cf: Distance metric not in architecture: t2\n"},
        {"t2", "", "xphon", "", "", "Cf: Distance metric not in architecture: t2\n"},
        {"t1", "abs", "xphon", "", "", "Cf: Cf already added: t1\n"},
        {"j1", "abs", "xphon", "xphon yphon", "", "Cf: Cf join must have same number or pre/pst features: j1\n"},
        {"t2", "abs", "xphon yphon", "", "", "Cf: Wrong number of features for distance metric: abs - xphon yphon\n"},
        {"t2", "eqsor", "xphon", "", "", "Cf: Wrong number of features for distance metric: eqsor - xphon\n"},
        {"t2", "abs", "xphon", "", "q", "Cf: Matrix doesn't exist: must be added before cost functionq\n"},
        {"t2", "abs", "nosuch", "", "", "Cf: feature not found: nosuch\n"},
        {"t2", "abs", "xph", "", "", "Cf: feature not found: xph\n"},
        {"t2", "abs", "p0full", "", "", "Cf: feature width mismatch with distance metric: p0full\n"},
        {"j1", "yeqctx", "p0full", "xphon", "", "Cf: feature width mismatch with distance metric: xphon\n"},
        {"", "abs", "xphon", "", "", "Cf: Cf needs a name\n"},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(a.add(b.name, b.dm, b.pre, b.post, b.mtx), 0) << b.log;
        EXPECT_EQ(a.log(), b.log);
        // The counts must stay as t1 left them. A reference or parameter left behind by a refused
        // add would shift the start index of the next function.
        EXPECT_EQ(a.cf->ncf, 1);
        EXPECT_EQ(a.cf->nfref, 1);
        EXPECT_EQ(a.cf->nparam, 0);
    }
    EXPECT_EQ(ZEVA_cfmgr_cfstr_mgr(a.cf, "t2", -1), nullptr);
    ASSERT_EQ(a.add("j1", "abs", "xphon", "yphon"), 1);
    // Two of three places are taken, so the refusal comes from the order alone: targets fill the
    // front of the array and joins follow them.
    EXPECT_EQ(a.add("t2", "abs", "xphon"), 0);
    EXPECT_EQ(a.log(), "Cf: Trying to add target cf after join cf: t2\n");
    ASSERT_EQ(a.add("j2", "xmatrix", "xphon yphon", "yphon xphon", "m"), 1);
    EXPECT_EQ(a.add("j3", "abs", "xphon", "yphon"), 0);
    EXPECT_EQ(a.log(), "Cf: cf array is full: j3\n");
    EXPECT_EQ(a.cf->ntgt, 1);
    EXPECT_EQ(a.cf->njoin, 2);
    // A join stores its pre and post references, so j1 adds 2 and j2 adds 4. j2 therefore starts
    // at reference 1 + 2 = 3.
    EXPECT_EQ(a.cf->nfref, 1 + 2 + 4);
    const ZEVA_cf *j2 = ZEVA_cfmgr_cfstr_mgr(a.cf, "j2", -1);
    ASSERT_TRUE(j2);
    EXPECT_EQ(j2->cidx, 2);
    EXPECT_EQ(j2->ffidx, 3);
    EXPECT_EQ(j2->mtx, 0);
    // Positions in the feature architecture, xphon 0 and yphon 1, in the order added: t1 has 0, j1
    // has 0 and 1, and j2 has its pre pair 0, 1 followed by its post pair 1, 0.
    const int32_t frefs[] = {0, 0, 1, 0, 1, 1, 0};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(a.cf->frefs[i], frefs[i]);
    EXPECT_STREQ(ZEVA_cfmgr_cost_name_mgr(a.cf, 1), "j1");
    EXPECT_EQ(ZEVA_cfmgr_cost_name_mgr(a.cf, 3), nullptr);
    EXPECT_EQ(ZEVA_cfmgr_cost_name_mgr(a.cf, -1), nullptr);

    Arch e;
    EXPECT_EQ(ZEVA_cfmgr_finalise_mgr(e.voice, e.cf, e.fm), 0);
    EXPECT_EQ(e.log(), "Cf: Trying to finalise with no cost functions\n");
    EXPECT_EQ(ZEVA_cfmgr_add_cf_mgr(e.voice, e.cf, NULL, "t", -1, "abs", -1, "xphon", -1, "", 0, "", 0), 0);
    EXPECT_EQ(e.log(), "Cf: Feature or voice not set up\n");
}

TEST(CostArch, WeightsParamsPruneTij)
{
    Arch a;
    ASSERT_EQ(a.add("t", "tgtp", "xphon"), 1);
    ASSERT_EQ(a.add("l", "localp", "xphon yphon"), 1);
    ASSERT_EQ(a.add("d", "lax", "yphon"), 1);
    ASSERT_EQ(a.add("e", "lax", "p1"), 1);
    // Parameters of all functions share one array in the order added: tgtp and localp take four
    // each and the two lax functions one each, so they start at 0, 4, 8 and 9.
    EXPECT_EQ(a.cf->nparam, 10);
    EXPECT_EQ(a.cf->cfs[1].pridx, 4);
    EXPECT_EQ(a.cf->cfs[2].pridx, 8);

    EXPECT_EQ(a.weight("t", 3.0f, 4.0f), 1);
    EXPECT_EQ(a.cf->intw[0], (float)(3.0 / 4.0)); /* integer feature: extw / scale */
    EXPECT_EQ(ZEVA_cfmgr_get_weights_mgr(a.cf, "t", -1), 3.0f);
    EXPECT_EQ(ZEVA_cfmgr_get_scaling_mgr(a.cf, "t", -1), 4.0f);
    // A scale of 0 gives an internal weight of 0 instead of a division by zero.
    EXPECT_EQ(a.weight("t", 3.0f, 0.0f), 1);
    EXPECT_EQ(a.cf->intw[0], 0.0f);
    EXPECT_EQ(a.weight("t", 1.0f, 3.0f), 1);
    EXPECT_EQ(a.cf->intw[0], (float)(1.0 / 3.0));
    EXPECT_EQ(a.weight("zz", 1.0f), 0);
    EXPECT_EQ(a.log(), "Cf: Unknown cost function: zz\n");
    EXPECT_EQ(a.weight("t", NAN), 0);
    EXPECT_EQ(a.log(), "Cf: Weight and scale must be finite: t\n");
    // This getter has no voice to log to, so an unknown name simply reads as 0, the same as a
    // weight of 0.
    EXPECT_EQ(ZEVA_cfmgr_get_weights_mgr(a.cf, "zz", -1), 0.0f);

    EXPECT_EQ(a.params("t", "min=-3 max=7 mingrad=2 maxgrad=9"), 1);
    EXPECT_EQ(a.params("l", "maxgrad=4 mingrad=3 max=2 min=1"), 1);
    EXPECT_EQ(a.params("d", "lax=12"), 1);
    // Values land in the measure's own label order whatever the order in the text: "l" was given
    // backwards and still reads 1, 2, 3, 4.
    const int32_t want[] = {-3, 7, 2, 9, 1, 2, 3, 4, 12};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(a.cf->params[i], want[i]) << i;
    /* "min" is the exact label; "ming" begins only "mingrad" */
    EXPECT_EQ(a.params("t", "ming=5 min=6 max=0 maxgrad=1"), 1);
    EXPECT_EQ(a.cf->params[0], 6);
    EXPECT_EQ(a.cf->params[2], 5);
    // A text must supply every parameter of the measure, and each label must be known and not
    // empty. The two rows with one bad label put it last, after three good ones; the later check
    // that params[0] is still 6 shows that nothing is stored until the whole text has been
    // accepted.
    struct {
        const char *name, *text, *log;
    } bad[] = {
        {"zz", "a=1", "Cf: Unknown cost function: zz\n"},
        {"t", "min=1", "Cf: Wrong number of parameters for distance metric: tgtp - min=1\n"},
        {"t", "min=1 max=2 mingrad=3 bogus=4", "Cf: parameter not found in distance metric: bogus=4\n"},
        {"t", "min=1 max=2 mingrad=3 =4", "Cf: parameter not found in distance metric: =4\n"},
        {"d", "", "Cf: Wrong number of parameters for distance metric: lax - \n"},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(a.params(b.name, b.text), 0) << b.text;
        EXPECT_EQ(a.log(), b.log);
    }
    /* a dictionary feature's parameter is the id of the word */
    const ZEVA_feat *p1 = ZEVA_feat_featstr_mgr(a.fm, "p1", 2);
    ASSERT_TRUE(p1 && p1->dictionary);
    // Another word goes in first, so the id of "ab" is not simply the first one handed out.
    ZUTA_dict_add_entry(p1->dictionary, "xx", 2);
    int32_t id = ZUTA_dict_add_entry(p1->dictionary, "ab", 2);
    EXPECT_EQ(a.params("e", "lax=ab"), 1);
    EXPECT_EQ(a.cf->params[9], id);
    // An unknown word is accepted and stored as 0, replacing the id set before.
    EXPECT_EQ(a.params("e", "lax=nosuchword"), 1);
    EXPECT_EQ(a.cf->params[9], 0);
    EXPECT_EQ(a.cf->params[0], 6); /* a refused text changes nothing */
    EXPECT_EQ(a.cf->params[1], 0);

    EXPECT_EQ(ZEVA_cfmgr_get_prn_mgr(a.voice, a.cf, "l", -1), 0);
    EXPECT_EQ(ZEVA_cfmgr_set_prn_mgr(a.voice, a.cf, "l", -1, 1), 1);
    EXPECT_EQ(ZEVA_cfmgr_get_prn_mgr(a.voice, a.cf, "l", -1), 1);
    EXPECT_EQ(ZEVA_cfmgr_set_prn_mgr(a.voice, a.cf, "q", -1, 1), 0);
    EXPECT_EQ(a.log(), "Cf: Unknown cost function: q\n");

    ZUTA_dict *pd = ZEVA_voice_pdict(a.voice);
    ZUTA_dict_add_entry(pd, "aa", 2);
    ZUTA_dict_add_entry(pd, "bb", 2);
    ZUTA_dict_add_entry(pd, "cc", 2);
    // Space is made for phones 0 and 1 only. "cc" is in the dictionary at position 2 and is still
    // refused, so being a known phone is not enough.
    ASSERT_EQ(ZEVA_cfmgr_init_tij(a.cf, 2), 1);
    EXPECT_EQ(ZEVA_cfmgr_set_tij_mgr(a.voice, a.cf, "bb", -1, 0.5f), 1);
    EXPECT_EQ(ZEVA_cfmgr_get_tij_mgr(a.voice, a.cf, "bb", -1), 0.5f);
    EXPECT_EQ(a.cf->tij[1], 0.5f);
    EXPECT_EQ(ZEVA_cfmgr_set_tij_mgr(a.voice, a.cf, "cc", -1, 0.5f), 0); /* beyond the phones given tij */
    EXPECT_EQ(a.log(), "Cf: Invalid phone: ccFor tij cost\n");
    // Unlike the weight getter, this one has the voice and logs an unknown phone as well as
    // returning 0.
    EXPECT_EQ(ZEVA_cfmgr_get_tij_mgr(a.voice, a.cf, "zz", -1), 0.0f);
    EXPECT_EQ(a.log(), "Cf: Invalid phone: zzFor tij cost\n");
}

TEST(CostArch, EvaluationModes)
{
    Arch a;
    a.standard();
    const ZEVA_cfmgr *m = a.cf;
    EXPECT_EQ(m->ntgt, 4);
    EXPECT_EQ(m->njoin, 3);
    EXPECT_EQ(m->cfs[1].dmidx, 12); /* "tg" -> tgtp */
    const int32_t tp[] = {-20, 20, 5, 10};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(m->params[i], tp[i]);
    /* target: xphon 10, yphon 100, p0full (5,7,9), p1 2 */
    const int32_t t[W] = {10, 100, 5, 7, 9, 2};
    /* |10-13|*2 + tgtp(100, 135): (135-100-20)/10 = 1.5 + 10*0.1 + 3*1 */
    const int32_t c[W] = {13, 135, 7, 5, 9, 3};
    const float *w = m->intw;
    // Summed in single precision and in the order of the functions, because the comparison is
    // exact and another order could round differently. The parts are 6, 1.5, 1 and 3, in total
    // 11.5.
    float want = 0.0f;
    want += 3.0f * 2.0f;
    want += 1.5f * 1.0f;
    want += (float)(1 / 10.0) * 10.0f;
    want += 1.0f * 3.0f;
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost(m, t, c, w, m->params), want);
    EXPECT_EQ(ZEVA_cfmgr_calc_prune(m, t, c, w, m->params), 1);
    // Same as c except that p1 equals the target's 2, so the pruning function sees no difference.
    int32_t c2[W] = {13, 135, 7, 5, 9, 2};
    EXPECT_EQ(ZEVA_cfmgr_calc_prune(m, t, c2, w, m->params), 0);

    const int32_t l[W] = {3, 1, 0, 0, 0, 0}, r[W] = {5, 9, 0, 0, 0, 0};
    /* abs: A0 = l.xphon 3, B0 = r.yphon 9: 6 x 0.5 = 3; eqsor(3,1 | 9,5): 1 x 4;
       xmatrix: classes 3 and r.xphon 5 in sub-matrix l.yphon 1: 0.4 x 10 */
    float jw = 3.0f + 4.0f + 0.4f * 10.0f;
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost(m, l, r, w, m->params, 1e9f), jw);
    /* threshold below the first weighted distance: stops after it */
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost(m, l, r, w, m->params, 2.0f), 3.0f);
    // The running sum is compared after each function: 3 is not above 6.5, 3 + 4 = 7 is, so the
    // matrix cost is not added. A result above the threshold is therefore a lower bound on the
    // cost, not the full cost.
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost(m, l, r, w, m->params, 6.5f), 7.0f);

    /* zero weights are skipped; all zero gives 0 */
    std::vector<float> w0(w, w + 7);
    // Weights are indexed over all functions, so the first join comes after the four targets at
    // index 4. Without it the sum is 4 + 4 = 8.
    w0[4] = 0.0f;
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost(m, l, r, w0.data(), m->params, 1e9f), 8.0f);
    std::vector<float> wz(7, 0.0f);
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost(m, l, r, wz.data(), m->params, 1e9f), 0.0f);
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost(m, t, c, wz.data(), m->params), 0.0f);
    // A pruning function with weight 0 does not prune, though p1 differs here.
    EXPECT_EQ(ZEVA_cfmgr_calc_prune(m, t, c, wz.data(), m->params), 0);

    /* partial: from start, stopping above limit */
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost_partial(m, t, c, w, m->params, 5.0f, 1e9f), 5.0f + want);
    // The start value 5 is already above the limit 4, so it comes back with nothing added. In the
    // next case 5 + 6 = 11 passes the limit 10 after the first function.
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost_partial(m, t, c, w, m->params, 5.0f, 4.0f), 5.0f);
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost_partial(m, t, c, w, m->params, 5.0f, 10.0f), 11.0f);

    /* maximum */
    a.cf->calc = ZEVA_CF_CALC_MAX;
    // The largest weighted part wins: 6 among 6, 1.5, 1 and 3, and 4 among 3, 4 and 4.
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost(m, t, c, w, m->params), 6.0f);
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost(m, l, r, w, m->params, 1e9f), 4.0f);
    /* product: the first contribution is added, later ones multiply */
    a.cf->calc = ZEVA_CF_CALC_PRODUCT;
    const float yeq = (float)(1 / 10.0) * 10.0f;
    // 6 * 1.5 * 1 * 3 = 27.
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost(m, t, c, w, m->params), 6.0f * 1.5f * yeq * 3.0f);
    /* a first contribution of 0 keeps 0 only until the next is added */
    const int32_t c3[W] = {10, 135, 7, 5, 9, 3};
    // xphon now equals the target, so the first part is 0. A total of 0 is treated as not started:
    // 1.5 is added to it and the rest multiply, giving 4.5 where a plain product would give 0.
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost(m, t, c3, w, m->params), 1.5f * yeq * 3.0f);
    // An unknown combination mode evaluates to 0.
    a.cf->calc = 7;
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost(m, t, c, w, m->params), 0.0f);
    a.cf->calc = ZEVA_CF_CALC_SUM;

    /* no NaN: a NaN weight and an infinite weight on a zero distance add
       nothing */
    std::vector<float> wn(w, w + 7);
    wn[0] = NAN;
    wn[2] = INFINITY;
    const int32_t c4[W] = {13, 135, 5, 7, 9, 3}; /* yeqctx distance 0 */
    float v = ZEVA_cfmgr_calc_tgtcost(m, t, c4, wn.data(), m->params);
    EXPECT_EQ(v, 1.5f + 3.0f);
    a.cf->calc = ZEVA_CF_CALC_PRODUCT;
    // The same weights under multiplication, where one NaN factor would spoil the whole product.
    EXPECT_FALSE(std::isnan(ZEVA_cfmgr_calc_tgtcost(m, t, c4, wn.data(), m->params)));
    a.cf->calc = ZEVA_CF_CALC_SUM;

    /* diagnostics: every function, weight 0 included */
    ZUTA_floatarray *costs = ZUTA_floatarray_new(), *ws = ZUTA_floatarray_new();
    // A leftover entry, there to show that the call empties the list before filling it: the size
    // afterwards is 3, not 4.
    ZUTA_floatarray_add(costs, 99.0f);
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost_diag_mgr(m, l, r, w0.data(), m->params, costs, ws), 8.0f);
    ASSERT_EQ(ZUTA_floatarray_sz(costs), 3);
    // The list holds distances before weighting, so j_abs shows 6 even though its weight of 0
    // keeps it out of the total.
    EXPECT_EQ(ZUTA_floatarray_idx(costs, 0), 6.0f);
    EXPECT_EQ(ZUTA_floatarray_idx(costs, 1), 1.0f);
    EXPECT_EQ(ZUTA_floatarray_idx(costs, 2), 0.4f);
    EXPECT_EQ(ZUTA_floatarray_idx(ws, 0), 0.0f);
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost_diag_mgr(m, t, c, w, m->params, costs, NULL), want);
    EXPECT_EQ(ZUTA_floatarray_sz(costs), 4);
    EXPECT_EQ(ZUTA_floatarray_idx(costs, 1), 1.5f);
    ZUTA_floatarray_delete(costs);
    ZUTA_floatarray_delete(ws);
    // One column more than there are join functions; the fourth must stay 0.
    ZEVA_farray *fc = ZEVA_farray_new(1, 4), *fw = ZEVA_farray_new(1, 4);
    EXPECT_EQ(ZEVA_cfmgr_calc_joincost_diag_legacy_mgr(m, l, r, w, m->params, fc, fw), jw);
    EXPECT_EQ(ZEVA_farray_val(fc, 0, 2), 0.4f);
    EXPECT_EQ(ZEVA_farray_val(fw, 0, 2), 10.0f);
    EXPECT_EQ(ZEVA_farray_val(fc, 0, 3), 0.0f);
    ZEVA_farray_delete(fc);
    ZEVA_farray_delete(fw);
    testing::internal::CaptureStdout();
    TEMP_print_cost_architecture_mgr(a.voice, m, a.fm);
    std::string out = testing::internal::GetCapturedStdout();
    // The inner find locates the first line end and the outer one the second, so this compares
    // exactly the first two lines printed.
    EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n') + 1) + 1),
              "t_abs cidx:0 dmidx:0 abs p:0 f:1 pridx:0 ffidx:0 extw:2.000 scale: 1.000 intw: 2.0000000\n"
              "\tTarget Cost: No Matrix\n");
    EXPECT_NE(out.find("min=-20\nmax=20\nmingrad=5\nmaxgrad=10\nTgt Feats: yphon \n"), std::string::npos);
    EXPECT_NE(out.find("Pre Feats: xphon yphon \nPst Feats: xphon yphon \nTij costs:\n"), std::string::npos);
    const char *n1[4], *n2[4];
    // Fills one label per target function into each array, so both need room for ntgt entries,
    // here 4.
    ZEVA_cfmgr_calc_tgtcost_labels_mgr(m, n1, n2);
    EXPECT_STREQ(n1[3], "t_eqs");
    EXPECT_STREQ(n2[0], "t_abs");
}

namespace {

// Compares two architectures by what they compute, each with its own weights and parameters, so a
// difference in those shows up too. The narrow range -2 to 9 makes equal columns frequent and
// includes negative values; the fixed seed makes a failure repeatable. The exact comparison
// demands equal floats.
void expect_same(const ZEVA_cfmgr *x, const ZEVA_cfmgr *y)
{
    ASSERT_EQ(x->ncf, y->ncf);
    ASSERT_EQ(x->ntgt, y->ntgt);
    ASSERT_EQ(x->nparam, y->nparam);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> val(-2, 9);
    for (int i = 0; i < 3000; i++) {
        int32_t a[W], b[W];
        for (int k = 0; k < W; k++)
            a[k] = val(rng), b[k] = val(rng);
        ASSERT_EQ(ZEVA_cfmgr_calc_tgtcost(x, a, b, x->intw, x->params),
                  ZEVA_cfmgr_calc_tgtcost(y, a, b, y->intw, y->params));
        ASSERT_EQ(ZEVA_cfmgr_calc_joincost(x, a, b, x->intw, x->params, 1e9f),
                  ZEVA_cfmgr_calc_joincost(y, a, b, y->intw, y->params, 1e9f));
        ASSERT_EQ(ZEVA_cfmgr_calc_prune(x, a, b, x->intw, x->params),
                  ZEVA_cfmgr_calc_prune(y, a, b, y->intw, y->params));
    }
}

/* Offset of the stored measure-name list (its count) in a block with
   measure names. */
size_t dm_list(const std::vector<char> &b)
{
    // Searches byte by byte for the marker and rounds its end up to a multiple of 4, where the
    // count is stored: a marker at 101 ends at 109 and gives 112. The names follow the count, each
    // with its terminating zero. 0 means not found, which no real list can be, since the marker
    // comes before it.
    for (size_t i = 0; i + 8 <= b.size(); i++)
        if (memcmp(b.data() + i, "DMLOOKUP", 8) == 0)
            return (i + 8 + 3) & ~(size_t)3;
    return 0;
}

} // namespace

TEST(CostArch, BlockRoundTrip)
{
    for (int keep = 0; keep <= 1; keep++) {
        SCOPED_TRACE(keep);
        Arch a(keep);
        a.standard();
        ZUTA_dict_add_entry(ZEVA_voice_pdict(a.voice), "aa", 2);
        // Gives the block a tij table with one phone, so that its copy is checked below as well.
        ASSERT_EQ(ZEVA_cfmgr_init_tij(a.cf, 1), 1);
        ZEVA_cfmgr_set_tij_mgr(a.voice, a.cf, "aa", 2, 0.25f);
        std::vector<char> blk = write(a.cf);
        std::vector<ZEVA_voice_desc> d((size_t)ZEVA_cfmgr_desc_sz(a.cf));
        // The names add two descriptors to the usual seven.
        EXPECT_EQ(d.size(), keep ? 9u : 7u);
        EXPECT_EQ(ZEVA_cfmgr_fill_desc(a.cf, d.data()), d.data() + d.size());
        int64_t covered = 0;
        // A descriptor counts elements, one byte each for characters and four for the others. The
        // sum must equal the block's size, so no byte, padding included, may be left undescribed.
        for (const auto &e : d)
            covered += e.type == ZEVA_CHAR ? e.n : 4 * (int64_t)e.n;
        EXPECT_EQ(covered, (int64_t)blk.size());

        Block bb(blk);
        int64_t used = -1;
        // The result does not own its arrays but points into bb, which therefore has to live until
        // r is deleted.
        ZEVA_cfmgr *r = ZEVA_cfmgr_new_const_sz(bb.p(), bb.n, &used);
        ASSERT_TRUE(r);
        EXPECT_EQ(used, bb.n);
        EXPECT_EQ(r->owns, 0);
        EXPECT_EQ(r->dmnames != NULL, keep == 1);
        ASSERT_EQ(ZEVA_cfmgr_finalise_mgr(NULL, r, a.fm), 1);
        EXPECT_EQ(r->tij[0], 0.25f);
        // The function's matrix pointer must lead into r's own matrix manager, not to an address
        // carried over from the architecture that was written.
        EXPECT_EQ(r->cfs[6].matrix, &r->cmtxmgr->matrices[0]);
        EXPECT_STREQ(ZEVA_cfmgr_cost_name_mgr(r, 5), "j_eqsor");
        expect_same(a.cf, r);
        EXPECT_EQ(write(r), blk); /* a viewed architecture writes the same block */
        ZEVA_cfmgr_delete(r);

        /* every cut gives NULL */
        for (int64_t cut = 0; cut < bb.n; cut++) {
            // The full block stays in memory and only the stated length shrinks. A reader that
            // looked past the cut would find valid data and succeed, which is what this loop would
            // catch.
            ZEVA_cfmgr *t = ZEVA_cfmgr_new_const_sz(bb.p(), cut, NULL);
            EXPECT_EQ(t, nullptr) << cut;
            ZEVA_cfmgr_delete(t);
        }
    }
}

TEST(CostArch, EmptyBlock)
{
    std::vector<char> blk = write(NULL);
    // Six header counts take 24 bytes and the remaining 4 follow them. Reading this block
    // succeeds, but finalising it fails further down because it has no functions.
    EXPECT_EQ(blk.size(), 28u);
    ZEVA_voice_desc d[7];
    EXPECT_EQ(ZEVA_cfmgr_desc_sz(NULL), 7);
    EXPECT_EQ(ZEVA_cfmgr_fill_desc(NULL, d), d + 7);
    EXPECT_EQ(d[0].n, 6);
    Block b(blk);
    int64_t used = 0;
    ZEVA_cfmgr *r = ZEVA_cfmgr_new_const_sz(b.p(), b.n, &used);
    ASSERT_TRUE(r);
    EXPECT_EQ(used, 28);
    EXPECT_EQ(r->ncf, 0);
    Arch a;
    EXPECT_EQ(ZEVA_cfmgr_finalise_mgr(a.voice, r, a.fm), 0);
    EXPECT_EQ(write(r), blk);
    ZEVA_cfmgr_delete(r);
}

TEST(CostArch, MeasureNamesSurviveACatalogReorder)
{
    Arch a(1);
    a.standard();
    std::vector<char> blk = write(a.cf);
    // The list can be found only because keep is 1; without names the block has no marker.
    size_t list = dm_list(blk);
    ASSERT_GT(list, 0u);
    /* As if written by a build whose catalog runs backwards: the stored
       list reversed and each stored dmidx pointing into it. */
    std::vector<char> rev = blk;
    // Skips the count. The names are written back to back in reverse, which keeps the total
    // length, so everything after the list stays in its place.
    size_t p = list + 4;
    for (int i = ZEVA_DM_COUNT - 1; i >= 0; i--) {
        size_t n = strlen(ZEVA_DM_LBL[i]) + 1;
        memcpy(rev.data() + p, ZEVA_DM_LBL[i], n);
        p += n;
    }
    // Ahead of the function records lie the 24-byte header, the feature references, their columns
    // and the parameters, four bytes each. A record is 32 bytes long and its second word is the
    // measure index.
    size_t recs = 24 + 4 * (2 * (size_t)a.cf->nfref + (size_t)a.cf->nparam);
    for (int k = 0; k < a.cf->ncf; k++) {
        // The mirrored position: index 0 becomes the last one, and so on.
        int32_t dm = ZEVA_DM_COUNT - 1 - a.cf->cfs[k].dmidx;
        memcpy(rev.data() + recs + 32 * (size_t)k + 4, &dm, 4);
    }
    Block rb(rev);
    ZEVA_cfmgr *r = ZEVA_cfmgr_new_const_sz(rb.p(), rb.n, NULL);
    ASSERT_TRUE(r);
    for (int k = 0; k < a.cf->ncf; k++)
        EXPECT_EQ(r->cfs[k].dmidx, a.cf->cfs[k].dmidx) << k;
    ASSERT_EQ(ZEVA_cfmgr_finalise_mgr(NULL, r, a.fm), 1);
    expect_same(a.cf, r);
    /* written again it carries this build's catalog, and reads the same */
    std::vector<char> again = write(r);
    EXPECT_EQ(again, blk);
    ZEVA_cfmgr_delete(r);

    /* a used measure the catalog no longer has: NULL; an unused one: fine */
    std::vector<char> gone = blk;
    size_t q = list + 4; /* "abs" is stored first and used */
    // The replacement is as long as "abs", so only the name changes and not the layout.
    memcpy(gone.data() + q, "qqq", 3);
    Block gb(gone);
    EXPECT_EQ(ZEVA_cfmgr_new_const_sz(gb.p(), gb.n, NULL), nullptr);
    gone = blk;
    // Past the count (4 bytes) and "abs" with its zero (4 bytes) the next name begins. No function
    // uses it, so its absence does no harm.
    q = list + 8; /* "absst", not used */
    memcpy(gone.data() + q, "qqqqq", 5);
    Block ub(gone);
    r = ZEVA_cfmgr_new_const_sz(ub.p(), ub.n, NULL);
    EXPECT_TRUE(r);
    ZEVA_cfmgr_delete(r);
}

TEST(CostArch, DamagedBlocksAndColumns)
{
    Arch a;
    a.standard();
    std::vector<char> blk = write(a.cf);
    struct {
        size_t off;
        int32_t value;
    } bad[] = {
        {0, -1},                         /* ncf */
        {4, 5},                          /* ntgt + njoin != ncf */
        {12, 3},                         /* nparam */
        {16, 100000},                    /* nfref beyond the block */
        {20, 1 << 28},                   /* ntij */
    };
    for (const auto &b : bad) {
        // Every case starts from a fresh copy, so exactly one field is wrong at a time.
        std::vector<char> c = blk;
        memcpy(c.data() + b.off, &b.value, 4);
        Block cb(c);
        EXPECT_EQ(ZEVA_cfmgr_new_const_sz(cb.p(), cb.n, NULL), nullptr) << b.off;
    }
    size_t recs = 24 + 4 * (2 * (size_t)a.cf->nfref + (size_t)a.cf->nparam);
    // k selects the function and field the 32-bit word within its record. Measure 12 takes four
    // parameters while function 0 is recorded with none, so a valid index still has to agree with
    // the stored counts.
    struct {
        int k, field;
        int32_t value;
    } badrec[] = {
        {0, 0, 1},  /* cidx */
        {0, 1, 17}, /* dmidx outside the catalog */
        {0, 1, 12}, /* a measure of another parameter count */
        {1, 3, 1},  /* pridx */
        {2, 4, 2},  /* f */
        {3, 5, 0},  /* ffidx */
        {6, 6, 1},  /* matrix outside the manager */
        {6, 6, -2},
        /* counts of a rejected record that the walk must not add up (the
           sanitizer build saw 2 * f overflow) */
        {6, 4, 1818589039},
        {5, 2, INT32_MAX},
        {5, 4, INT32_MIN},
    };
    for (const auto &b : badrec) {
        std::vector<char> c = blk;
        // For the matrix word of function 6 the offset is recs + 192 + 24.
        memcpy(c.data() + recs + 32 * (size_t)b.k + 4 * (size_t)b.field, &b.value, 4);
        Block cb(c);
        EXPECT_EQ(ZEVA_cfmgr_new_const_sz(cb.p(), cb.n, NULL), nullptr) << b.k << " " << b.field;
    }
    /* columns are checked against the feature architecture at finalise */
    size_t cols = 24 + 4 * (size_t)a.cf->nfref;
    // A feature must fit within the 6 columns from its start. Reference 0 is one wide, so 5 is the
    // last valid start. Reference 2 is p0full, three wide: starting at 3 it ends at 5, starting at
    // 4 it would reach 6. Reference 4 belongs to the first join.
    struct {
        int ref;
        int32_t col;
        int ok;
    } colcases[] = {{0, 5, 1}, {0, 6, 0}, {0, -1, 0}, {2, 3, 1}, {2, 4, 0}, {4, 5, 1}, {4, 6, 0}};
    for (const auto &cc : colcases) {
        std::vector<char> c = blk;
        memcpy(c.data() + cols + 4 * (size_t)cc.ref, &cc.col, 4);
        Block cb(c);
        ZEVA_cfmgr *r = ZEVA_cfmgr_new_const_sz(cb.p(), cb.n, NULL);
        // Reading succeeds even with a wrong column, because the width of the features is not
        // known until finalise is given the feature architecture.
        ASSERT_TRUE(r);
        EXPECT_EQ(ZEVA_cfmgr_finalise_mgr(NULL, r, a.fm), cc.ok) << cc.ref << " " << cc.col;
        ZEVA_cfmgr_delete(r);
    }
    /* a feature reference beyond the architecture */
    std::vector<char> c = blk;
    // Four features are numbered 0 to 3, so 4 is the first invalid reference. Byte 24 holds the
    // first reference, right after the header.
    int32_t f = 4;
    memcpy(c.data() + 24, &f, 4);
    Block cb(c);
    ZEVA_cfmgr *r = ZEVA_cfmgr_new_const_sz(cb.p(), cb.n, NULL);
    ASSERT_TRUE(r);
    EXPECT_EQ(ZEVA_cfmgr_finalise_mgr(NULL, r, a.fm), 0);
    ZEVA_cfmgr_delete(r);
}

namespace {

// A name can be listed in the catalog without an extractor, so finding the label is not enough:
// the function pointer must be set too.
bool have(const char *name)
{
    for (int i = 0; i < ZEVA_FX_NCAT; i++)
        if (strcmp(ZEVA_FX_LBL[i], name) == 0)
            return ZEVA_FX_FUNCTIONS[i] != NULL;
    return false;
}

} // namespace

/* Fixed-point and build features: run once their extractors are in the
   catalog. */
TEST(CostArch, FixedPointScalesAndBuildFeatures)
{
    if (!have("f0dh1") || !have("lsfp1") || !have("lsfp2"))
        GTEST_SKIP() << "extractors f0dh1, lsfp1, lsfp2 not in this build";
    ZEVA_voice *voice = ZEVA_voice_new_empty();
    ZEVA_featmgr *fm = ZEVA_featmgr_new(4);
    // The last argument is the number of decimals: 1 means values are kept in tenths, which gives
    // the scale of 10 checked below.
    ASSERT_EQ(ZEVA_featmgr_add_mgr(voice, fm, "f0dh1", 5, 0, 1), 1);
    ASSERT_EQ(ZEVA_featmgr_add_mgr(voice, fm, "lsfp1", 5, 0, 0), 1);
    ASSERT_EQ(ZEVA_featmgr_add_mgr(voice, fm, "lsfp2", 5, 0, 0), 1);
    ZEVA_cfmgr *cf = ZEVA_cfmgr_new(4, 0, 0);
    ZEVA_buf *err = ZEVA_voice_error(voice);
    ZEVA_buf_clear(err);
    ASSERT_EQ(ZEVA_cfmgr_add_cf_mgr(voice, cf, fm, "st", -1, "absst", -1, "f0dh1", -1, "", 0, "", 0), 1);
    // A build feature is refused as a target cost but accepted in a join, as the add after this
    // one shows. The refused add leaves nothing behind, so the name "l" can be used again there.
    EXPECT_EQ(ZEVA_cfmgr_add_cf_mgr(voice, cf, fm, "l", -1, "lsf", -1, "lsfp1", -1, "", 0, "", 0), 0);
    EXPECT_STREQ(ZEVA_buf_get(err), "Cf: Adding build feature to target cost: lsfp1\n");
    ASSERT_EQ(ZEVA_cfmgr_add_cf_mgr(voice, cf, fm, "l", -1, "lsf", -1, "lsfp2", -1, "lsfp1", -1, "", 0), 1);
    ASSERT_EQ(ZEVA_cfmgr_set_weights_mgr(voice, cf, fm, "st", -1, 3.0f, 4.0f), 1);
    EXPECT_EQ(cf->intw[0], (float)(3.0 / (4.0 * 10.0))); /* fixed point: extw / (scale x 10^d) */
    ASSERT_EQ(ZEVA_cfmgr_finalise_mgr(voice, cf, fm), 1);
    EXPECT_EQ(cf->cfs[0].dscale, 10);
    EXPECT_EQ(cf->cfs[0].dinv, 0.1f);
    // Sized by the full width, build features included, and filled with zeros; f0dh1 is column 0.
    std::vector<int32_t> a((size_t)ZEVA_featmgr_width_mgr(fm)), b(a.size());
    a[0] = 2200, b[0] = 1100;
    // The weights are passed in at each call, so with 1 here the result is the bare distance,
    // untouched by the internal weight set above.
    float w[2] = {1.0f, 1.0f};
    EXPECT_EQ(ZEVA_cfmgr_calc_tgtcost(cf, a.data(), b.data(), w, cf->params), 121.999977f);
    ZEVA_cfmgr_delete(cf);
    ZEVA_featmgr_delete(fm);
    ZEVA_voice_delete(voice);
}

/* The search lays out a time step's functions once for all candidates; the
   laid-out forms must give the same bits as the general evaluation for
   every mode, weight table (zero, NaN and infinite weights included) and
   join threshold. */
TEST(CostArch, LaidOutStepsMatchEvaluation)
{
    Arch a;
    ASSERT_EQ(ZEVA_cmtxmgr_add_cmtx_in(a.cf->cmtxmgr, NULL, "m", 2, 8), 1);
    ZEVA_cmtxmgr_set_cost_in(a.cf->cmtxmgr, NULL, "m", 1, 3, 5, 0.4f);
    struct {
        const char *name, *dm, *pre, *post, *mtx;
        float w;
    } fns[] = {
        {"t_abs", "abs", "xphon", "", "", 2.0f},      {"t_tgtp", "tg", "yphon", "", "", 1.0f},
        {"t_eqs", "eqs", "p1", "", "", 3.0f},         {"t_yeq", "yeqctx", "p0full", "", "", 10.0f},
        {"t_eqsz", "eqsz", "yphon", "", "", 0.5f},    {"t_abs2", "abs", "p1", "", "", 0.25f},
        {"j_abs", "abs", "xphon", "yphon", "", 0.5f}, {"j_eqsz", "eqsz", "p1", "xphon", "", 2.0f},
        {"j_eqs", "eqs", "yphon", "p1", "", 1.5f},    {"j_x", "xmatrix", "xphon yphon", "xphon yphon", "m", 10.0f},
    };
    for (const auto &f : fns) {
        ASSERT_EQ(a.add(f.name, f.dm, f.pre, f.post, f.mtx), 1) << f.name;
        ASSERT_EQ(a.weight(f.name, f.w), 1) << f.name;
    }
    ASSERT_EQ(a.params("t_tgtp", "maxg=10 min=-20 ma=20 ming=5"), 1);
    ZEVA_cfmgr_set_prn_mgr(a.voice, a.cf, "t_eqs", -1, 1);
    // t_abs2 prunes as well, and one of the weight tables sets its weight to 0, which must switch
    // its pruning off in both forms.
    ZEVA_cfmgr_set_prn_mgr(a.voice, a.cf, "t_abs2", -1, 1);
    ASSERT_EQ(ZEVA_cfmgr_finalise_mgr(a.voice, a.cf, a.fm), 1);
    ASSERT_EQ(a.log(), "");
    const ZEVA_cfmgr *m = a.cf;
    ASSERT_EQ(m->ntgt, 6);
    ASSERT_EQ(m->ncf, 10);

    // Four tables: the weights as set; t_abs, t_abs2 and j_eqsz at 0; t_tgtp at NaN with t_yeq and
    // j_abs infinite; and all weights 0.
    std::vector<std::vector<float>> weights;
    weights.emplace_back(m->intw, m->intw + m->ncf);
    std::vector<float> w = weights[0];
    w[0] = w[5] = w[7] = 0.0f;
    weights.push_back(w);
    w = weights[0];
    w[1] = NAN;
    w[3] = INFINITY;
    w[6] = INFINITY;
    weights.push_back(w);
    weights.emplace_back(m->ncf, 0.0f);

    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> small(-2, 9);
    // Values from the whole 32-bit range, used in every fifth round, make differences that do not
    // fit in an int32_t. Both forms must treat them alike.
    std::uniform_int_distribution<int32_t> wide(INT32_MIN, INT32_MAX);
    std::uniform_real_distribution<float> lim(-1.0f, 40.0f);
    // A function gives at most one step, so ncf entries are enough for either kind.
    std::vector<ZEVA_cf_step> tsteps((size_t)m->ncf), jsteps((size_t)m->ncf);
    // 7 is no valid mode; the general evaluation returns 0 for it and the laid-out form must as
    // well.
    for (int mode : {(int)ZEVA_CF_CALC_SUM, (int)ZEVA_CF_CALC_MAX, (int)ZEVA_CF_CALC_PRODUCT, 7}) {
        a.cf->calc = mode;
        for (const auto &ws : weights)
            for (int i = 0; i < 2000; i++) {
                int32_t t[W], c[W];
                for (int k = 0; k < W; k++) {
                    t[k] = i % 5 == 0 ? wide(rng) : small(rng);
                    c[k] = i % 5 == 0 ? wide(rng) : small(rng);
                }
                /* a step's layout depends only on the target: the same
                   layout serves every candidate */
                int32_t nt = ZEVA_cfmgr_tgt_steps(m, t, ws.data(), m->params, tsteps.data());
                // Starts at a value that is neither 0 nor 1, so a run that forgot to set it would
                // be noticed.
                int32_t prune = -1;
                float got = ZEVA_cfmgr_tgt_run(m, tsteps.data(), nt, t, c, &prune);
                float want = ZEVA_cfmgr_calc_tgtcost(m, t, c, ws.data(), m->params);
                // Comparing bytes is stricter than ==, which takes 0 and -0 as equal.
                ASSERT_EQ(memcmp(&got, &want, sizeof got), 0) << mode << " " << got << " " << want;
                ASSERT_EQ(prune, ZEVA_cfmgr_calc_prune(m, t, c, ws.data(), m->params));
                // A join layout takes no unit values, just weights and parameters, so one layout
                // serves all the thresholds below.
                int32_t nj = ZEVA_cfmgr_join_steps(m, ws.data(), m->params, jsteps.data());
                // A high threshold, a random one that may be negative, and 0: the laid-out form
                // has to stop after the same function as the general one, or the partial sums
                // differ.
                for (float th : {1e9f, lim(rng), 0.0f}) {
                    float jg = ZEVA_cfmgr_join_run(m, jsteps.data(), nj, t, c, th);
                    float jw = ZEVA_cfmgr_calc_joincost(m, t, c, ws.data(), m->params, th);
                    ASSERT_EQ(memcmp(&jg, &jw, sizeof jg), 0) << mode << " " << jg << " " << jw;
                }
            }
    }
    a.cf->calc = ZEVA_CF_CALC_SUM;
}
