/* Lattice rules on a small built voice with the rule cost functions and
   unit-type statistics: the sentence-final and phone-class weights, and the
   usel windows (targets moved, min/max parameters from the statistics). */
#include <gtest/gtest.h>

#include <functional>

#include "feat_fixture.h"
#include "front/xml.h"
#include "unitsel/cf.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features_voice.h"
#include "unitsel/prune.h"
#include "unitsel/rules.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"

#if defined(ZEVA_VOICE_COST_MANAGERS) && defined(ZEVA_VOICE_FEATMGR)

namespace {

enum { NTOK = 100 }; /* tokens of every unit type */

const char *const kCfs[] = {"tgtf0p1",  "tgtf0p2",   "tgtf0p1x",  "tgtf0p2x", "tgtdurp1x", "tgtdurp2x",
                            "tgtnrgp1x", "tgtnrgp2x", "joinlsf",  "joinstate", "joingenre"};

/* f0 in Hz (precision 1): boundaries max .. min of every type */
const ZEVA_voice_type_stats_vals kF0 = {150, 20, 300, 250, 200, 170, 150, 130, 110, 90, 50};
/* durations in seconds (precision 3) */
const ZEVA_voice_type_stats_vals kDur = {0.1f, 0.02f, 0.4f, 0.3f, 0.2f, 0.15f, 0.1f, 0.08f, 0.06f, 0.04f, 0.02f};

struct Rig {
    ZEVA_voice *v = nullptr;
    ZEVA_spurt *s = nullptr;
    Rig() = default;
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;
    ~Rig()
    {
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
    ZEVA_ltc *ts(int t) const { return ZEVA_ltcmgr_get_ltc(s, t); }
    int cf(const char *name) const
    {
        const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(v);
        const ZEVA_cf *c = ZEVA_cfmgr_cfstr_mgr(cm, name, (int32_t)strlen(name));
        return c ? (int)(c - cm->cfs) : -1;
    }
    float w(int t, const char *name) const { return ts(t)->w[cf(name)]; }
    float w0(const char *name) const { return ZEVA_voice_cfmgr(v)->intw[cf(name)]; }
    int32_t param(int t, const char *name, int j) const
    {
        return ts(t)->param[ZEVA_voice_cfmgr(v)->cfs[cf(name)].pridx + j];
    }
    int32_t col(const char *feat) const
    {
        return ZEVA_feat_featstr_mgr(ZEVA_voice_featmgr(v), feat, (int32_t)strlen(feat))->offset;
    }
    int32_t &tgt(int t, const char *feat) const { return ZEVA_spurt_tgt(s, t)[col(feat)]; }
};

/* Phone b has second property 0 (spectral joins off inside it), a has 1.
   Without stats the voice has no unit-type statistics. */
void build(Rig &R, bool stats = true, bool all_cfs = true)
{
    ZEVA_voice *v = featfix::voice();
    R.v = v;
    ZEVA_voice_set_phone(v, "a", 1, "c", 1, "", 0, "", 0, 0, 1, 1, 0, 0, 0, 0, 0);
    ASSERT_NE(ZEVA_featmgr_add_featmgr(v, 16), nullptr);
    const struct { const char *name, *level; int prec; } feats[] = {
        {"xphon", "phone", 0}, {"yphon", "phone", 0}, {"f0dh1", "phone", 1}, {"f0dh2", "phone", 1},
        {"durp1", "phone", 3}, {"durp2", "phone", 3}, {"nrgp1", "phone", 2}, {"nrgp2", "phone", 2},
        {"sptid", "other", 0}, {"srcs", "phone", 3},  {"srcm", "phone", 3},  {"srce", "phone", 3},
        {"vce_p1", "phone", 0}, {"vce_p2", "phone", 0}};
    for (const auto &f : feats)
        ASSERT_EQ(ZEVA_featmgr_set_feat(v, f.name, (int32_t)strlen(f.name), f.level, (int32_t)strlen(f.level),
                                        f.prec),
                  1)
            << f.name;
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_finalise_features(v);
    ASSERT_NE(ZEVA_cfmgr_add_cfmgr(v, 12, 1, 1), nullptr);
    const struct { const char *name, *dm, *pre, *post; } cfs[] = {
        {"tgtf0p1", "abs", "f0dh1", ""},       {"tgtf0p2", "abs", "f0dh2", ""},
        {"tgtf0p1x", "tgtp", "f0dh1", ""},     {"tgtf0p2x", "tgtp", "f0dh2", ""},
        {"tgtdurp1x", "tgtp", "durp1", ""},   {"tgtdurp2x", "tgtp", "durp2", ""},
        {"tgtnrgp1x", "tgtp", "nrgp1", ""},   {"tgtnrgp2x", "tgtp", "nrgp2", ""},
        {"joinlsf", "abs", "yphon", "xphon"}, {"joinstate", "abs", "yphon", "xphon"},
        {"joingenre", "abs", "yphon", "xphon"}};
    for (const auto &c : cfs) {
        if (!all_cfs && strcmp(c.name, "tgtf0p1x") && strcmp(c.name, "tgtf0p1"))
            continue;
        ASSERT_EQ(ZEVA_cfmgr_add_cf(v, c.name, -1, c.dm, -1, c.pre, -1, c.post, -1, "", -1), 1) << c.name;
        ASSERT_EQ(ZEVA_cfmgr_set_weights(v, c.name, -1, 2.0f, 1.0f), 1);
    }
    ASSERT_EQ(ZEVA_voice_finalise_cfs(v), 1);

    int W = ZEVA_voice_feat_width(v), sunits = ZEVA_voice_no_sunits(v);
    int ids[] = {0, featfix::pid(v, "a"), featfix::pid(v, "b")};
    for (int p1 : ids)
        for (int p2 : ids)
            for (int i = 0; i < NTOK; i++) {
                std::vector<int32_t> row((size_t)W, 0);
                row[0] = i % 7;
                ASSERT_EQ(ZEVA_voice_add_tkn(v, p1 * sunits + p2, row.data()), 1);
            }
    ASSERT_EQ(ZEVA_voice_finalise_tdat(v), 1);
    if (stats) {
        ASSERT_EQ(ZEVA_voice_type_stats_set(v), 1);
        for (int p1 : ids)
            for (int p2 : ids) {
                *ZEVA_voice_type_stats_f0p1(v, p1, p2) = kF0;
                *ZEVA_voice_type_stats_f0p2(v, p1, p2) = kF0;
                *ZEVA_voice_type_stats_durp1(v, p1, p2) = kDur;
                *ZEVA_voice_type_stats_durp2(v, p1, p2) = kDur;
                *ZEVA_voice_type_stats_nrgp1(v, p1, p2) = kF0;
                *ZEVA_voice_type_stats_nrgp2(v, p1, p2) = kF0;
            }
    }
    ZEVA_voice_buildfinished(v);
    ZEVA_get_raw_pros(v)[29] = 3.0f;
}

/* An utterance of the mark-up's words, phones given per word, at the start
   of the search, with f0 140 Hz, 0.09 s and energy 1.4 as targets. */
void utter(Rig &R, const char *markup, const std::vector<std::vector<std::string>> &words)
{
    ZEVA_spurt *s = ZEVA_spurt_new(R.v);
    R.s = s;
    ZEVA_spurt_parse(s, markup, -1);
    /* names the voice's dictionaries lack are reported, and kept */
    ZEVA_buf_clear(ZEVA_spurt_error(s));
    ASSERT_EQ(ZEVA_spurt_no_words(s), (int)words.size());
    for (size_t w = 0; w < words.size(); w++) {
        s->words[w].phone = s->no_phones;
        s->words[w].no_phones = (int32_t)words[w].size();
        for (const std::string &p : words[w]) {
            ZEVA_spurt_phonerec *r = ZEVA_spurt_add_phone(s);
            r->pidx = featfix::pid(R.v, p.c_str());
            r->widx = (int32_t)w;
        }
    }
    for (int u = 0; u < ZEVA_spurt_no_units(s); u++) {
        R.tgt(u, "f0dh1") = R.tgt(u, "f0dh2") = 1400;
        R.tgt(u, "durp1") = R.tgt(u, "durp2") = 90;
        R.tgt(u, "nrgp1") = R.tgt(u, "nrgp2") = 140;
    }
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    ASSERT_NE(s->ltc, nullptr);
    ZEVA_ltcmgr_reset(s);
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_LTC_START) << ZEVA_buf_get(ZEVA_spurt_error(s));
    ASSERT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "");
}

void rules_all(Rig &R)
{
    for (int t = 0; t < ZEVA_spurt_no_units(R.s); t++)
        ZEVA_ltcmgr_rules(R.s, t);
}

} // namespace

TEST(Rules, RefusalsChangeNothing)
{
    struct Case {
        const char *what;
        std::function<void(Rig &)> setup;
        int t;
        const char *msg;
    };
    const std::vector<Case> cases = {
        {"twice", [](Rig &R) { ZEVA_ltcmgr_rules(R.s, 1); }, 1,
         "RULES: lattice status error, expect ZEVA_LTC_STATUS_EMPTY\n"},
        {"past the units", [](Rig &) {}, 3, "RULES: lattice error, invalid timestep\n"},
        {"at -1", [](Rig &) {}, -1, "RULES: lattice error, invalid timestep\n"},
        {"before reset", [](Rig &R) { ZEVA_spurt_overide_status(R.s, ZEVA_SPURT_FEAT_END); }, 0,
         "RULES: spurt status error, expects ZEVA_SPURT_LTC_START\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig R;
        build(R);
        utter(R, "<spurt><usel pitch=\"2\">w1</usel></spurt>", {{"a", "b"}});
        c.setup(R);
        ZEVA_ltcmgr *m = R.s->ltc;
        std::vector<ZEVA_ltc> ts(m->ts, m->ts + m->n);
        std::vector<float> w(m->w, m->w + m->n * m->ncf);
        std::vector<int32_t> p(m->param, m->param + m->n * m->nparam);
        std::vector<int32_t> tgt(ZEVA_spurt_tgt(R.s, 0), ZEVA_spurt_tgt(R.s, 0) + 3 * R.s->fx_width);
        ZEVA_ltcmgr_rules(R.s, c.t);
        EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(R.s)), c.msg);
        EXPECT_EQ(ZEVA_spurt_error_type(R.s), ZEVA_ERROR);
        EXPECT_EQ(memcmp(m->ts, ts.data(), sizeof(ZEVA_ltc) * ts.size()), 0);
        EXPECT_EQ(std::vector<float>(m->w, m->w + m->n * m->ncf), w);
        EXPECT_EQ(std::vector<int32_t>(m->param, m->param + m->n * m->nparam), p);
        EXPECT_EQ(std::vector<int32_t>(ZEVA_spurt_tgt(R.s, 0), ZEVA_spurt_tgt(R.s, 0) + 3 * R.s->fx_width), tgt);
    }
}

TEST(Rules, RequestsMoveTargetsAndSwitchWindowsOff)
{
    /* value text -> f0 and duration targets; 140 Hz and 0.09 s to start */
    const struct { const char *pitch, *speed; int32_t f0, dur; } cases[] = {
        {"2", "2", 2800, 45},      {"0.5", "0.5", 700, 180}, {"20", "20", 14000, 9},
        {"0.01", "0.01", 140, 900}, {"x", "x", 140, 9}, /* no number: 0, not inverted */
        {"nan", "-3", 14000, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pitch);
        Rig R;
        build(R);
        std::string xml = std::string("<spurt><usel pitch=\"") + c.pitch + "\" speed=\"" + c.speed +
                          "\">w1</usel> <usel loudness=\"1\">w2</usel> w3</spurt>";
        utter(R, xml.c_str(), {{"a"}, {"b"}, {"a"}});
        rules_all(R);
        EXPECT_EQ(ZEVA_spurt_error_type(R.s), ZEVA_OK) << ZEVA_buf_get(ZEVA_spurt_error(R.s));
        /* unit t follows the word of its second phone t (the last unit, the
           last word): unit 0 follows w1 */
        EXPECT_EQ(R.tgt(0, "f0dh1"), c.f0);
        EXPECT_EQ(R.tgt(0, "f0dh2"), c.f0);
        EXPECT_EQ(R.tgt(0, "durp1"), c.dur);
        EXPECT_EQ(R.tgt(0, "durp2"), c.dur);
        EXPECT_EQ(R.tgt(0, "nrgp1"), 140);
        EXPECT_EQ(R.w(0, "tgtf0p1x"), R.w0("tgtf0p1x"));
        EXPECT_EQ(R.w(0, "tgtdurp2x"), R.w0("tgtdurp2x"));
        EXPECT_EQ(R.w(0, "tgtnrgp1x"), 0.0f);
        /* w2 asks only for loudness; w3 for nothing: windows off, targets
           kept */
        EXPECT_EQ(R.w(1, "tgtf0p1x"), 0.0f);
        EXPECT_EQ(R.w(1, "tgtf0p2x"), 0.0f);
        EXPECT_EQ(R.w(1, "tgtdurp1x"), 0.0f);
        EXPECT_EQ(R.w(1, "tgtnrgp1x"), R.w0("tgtnrgp1x"));
        EXPECT_EQ(R.tgt(1, "f0dh1"), 1400);
        EXPECT_EQ(R.tgt(1, "nrgp1"), 140);
        for (int t = 2; t <= 3; t++) {
            for (const char *f : {"tgtf0p1x", "tgtf0p2x", "tgtdurp1x", "tgtdurp2x", "tgtnrgp1x", "tgtnrgp2x"})
                EXPECT_EQ(R.w(t, f), 0.0f) << f;
            EXPECT_EQ(R.tgt(t, "f0dh1"), 1400);
        }
        for (int t = 0; t < 4; t++)
            EXPECT_EQ(R.ts(t)->status, ZEVA_LTC_STATUS_RULES);
    }
}

TEST(Rules, WindowsFollowTheStatistics)
{
    /* f0 boundaries x10: max 3000, p95 2500, p80 2000, p65 1700, p50 1500,
       p35 1300, p20 1100, p05 900, min 500; 100 tokens give shares 5, 15
       x 6, 5; the target 140 Hz lies in bucket 3 (1300, 1500]. */
    const struct { const char *pitch, *var; int pass; int32_t min, max; } cases[] = {
        {"1", "", 100, 500 - 1400 - 1, 3000 + 1 - 1400},  /* never more than the pass: everything */
        {"1", "", 20, 1100 - 1400 - 1, 1700 + 1 - 1400},  /* level 2: one widening */
        {"1", "0", 10, 1300 - 1400 - 1, 1500 + 1 - 1400}, /* 0 acts as 1: the bucket alone */
        {"1", "1", 10, 1300 - 1400 - 1, 1500 + 1 - 1400},
        {"1", "-4", 10, 1300 - 1400 - 1, 1500 + 1 - 1400},
        {"1", "1", 20, 1100 - 1400 - 1, 1700 + 1 - 1400}, /* 15 is not above 20: widen */
        {"1", "3", 10, 900 - 1400 - 1, 2000 + 1 - 1400},
        {"1", "9", 10, 900 - 1400 - 1, 2000 + 1 - 1400},
        /* 280 Hz: the top bucket's 5 tokens are too few, one widening */
        {"2", "1", 10, 2000 - 2800 - 1, 3000 + 1 - 2800},
        {"2", "1", 4, 2500 - 2800 - 1, 3000 + 1 - 2800},
        {"0.5", "1", 10, 500 - 700 - 1, 1100 + 1 - 700}, /* 70 Hz: bottom bucket */
        {"1", "1", 0, 1300 - 1400 - 1, 1500 + 1 - 1400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " var '" << c.var << "' pass " << c.pass);
        Rig R;
        build(R);
        std::string xml = std::string("<spurt><usel pitch=\"") + c.pitch + "\"" +
                          (*c.var ? std::string(" pitchvar=\"") + c.var + "\"" : "") + ">w1</usel></spurt>";
        utter(R, xml.c_str(), {{"a", "b"}});
        ZEVA_prnmgr_set_symprn_pass(R.s, c.pass);
        ZEVA_ltcmgr_rules(R.s, 1);
        for (const char *f : {"tgtf0p1x", "tgtf0p2x"}) {
            EXPECT_EQ(R.param(1, f, 0), c.min) << f;
            EXPECT_EQ(R.param(1, f, 1), c.max) << f;
            /* the slopes are not the window's */
            EXPECT_EQ(R.param(1, f, 2), 0);
            EXPECT_EQ(R.param(1, f, 3), 0);
        }
        /* the other time steps keep the architecture's parameters */
        EXPECT_EQ(R.param(0, "tgtf0p1x", 0), 0);
    }
    {
        /* speed 2 halves 0.09 s to 45 ms: durations x1000 (in float, so
           0.04 s gives 39), bucket (p05, p20] */
        Rig R;
        build(R);
        utter(R, "<spurt><usel speed=\"2\" speedvar=\"1\">w1</usel></spurt>", {{"a", "b"}});
        ZEVA_prnmgr_set_symprn_pass(R.s, 10);
        ZEVA_ltcmgr_rules(R.s, 1);
        const float sc = ZEVA_voice_cfmgr(R.v)->cfs[R.cf("tgtdurp1x")].dinv;
        EXPECT_EQ(R.param(1, "tgtdurp1x", 0), (int32_t)(kDur.p05 / sc) - 45 - 1);
        EXPECT_EQ(R.param(1, "tgtdurp1x", 1), (int32_t)(kDur.p20 / sc) + 1 - 45);
        EXPECT_EQ(R.param(1, "tgtdurp1x", 0), 39 - 45 - 1);
    }
}

TEST(Rules, SentenceFinalAndPhoneClassWeights)
{
    struct Case {
        const char *lang;
        int brk;
        float factor; /* on the f0 weights of the units whose first phone is in the last word */
    };
    /* w1 = a b, w2 = a b: units 3 and 4 start in the last word */
    const std::vector<Case> cases = {
        {"es", 3, 3.0f}, {"fr", 3, 3.0f}, {"it", 3, 3.0f}, {"en", 3, 1.0f},
        {"esp", 3, 1.0f}, {"en", 4, 3.0f}, {"es", 4, 3.0f}, {"es", 2, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.brk);
        Rig R;
        build(R);
        utter(R, "<spurt>w1 w2</spurt>", {{"a", "b"}, {"a", "b"}});
        strncpy(R.s->language, c.lang, sizeof R.s->language - 1);
        R.s->pst_break = c.brk;
        rules_all(R);
        EXPECT_EQ(ZEVA_spurt_error_type(R.s), ZEVA_OK);
        for (const char *f : {"tgtf0p1", "tgtf0p2"})
            for (int t = 0; t < 5; t++)
                EXPECT_EQ(R.w(t, f), R.w0(f) * (t >= 3 ? c.factor : 1.0f)) << f << " " << t;
        /* inside b (second property 0) every spectral join is off; inside a
           none; time step 0 lies in no phone */
        for (const char *f : {"joinlsf", "joinstate", "joingenre"}) {
            EXPECT_EQ(R.w(0, f), R.w0(f)) << f;
            EXPECT_EQ(R.w(1, f), R.w0(f)) << f;
            EXPECT_EQ(R.w(2, f), 0.0f) << f;
            EXPECT_EQ(R.w(3, f), R.w0(f)) << f;
            EXPECT_EQ(R.w(4, f), 0.0f) << f;
        }
    }
}

TEST(Rules, HalfPhonesKeepLsfAndStateInTheFirstHalf)
{
    Rig R;
    build(R);
    ZEVA_spurt *s = ZEVA_spurt_new(R.v);
    R.s = s;
    ZEVA_spurt_parse(s, "<spurt>w1</spurt>", -1);
    s->words[0].phone = 0;
    s->words[0].no_phones = 1;
    ZEVA_spurt_phonerec *r = ZEVA_spurt_add_phone(s);
    r->pidx = featfix::pid(R.v, "b");
    s->sunit = 2;
    ZEVA_spurt_update_units(s);
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    ZEVA_ltcmgr_reset(s);
    ASSERT_EQ(s->ltc->n, 4);
    rules_all(R);
    /* time step 1: first half of b; 2: its second half */
    EXPECT_EQ(R.w(1, "joinlsf"), R.w0("joinlsf"));
    EXPECT_EQ(R.w(1, "joinstate"), R.w0("joinstate"));
    EXPECT_EQ(R.w(1, "joingenre"), 0.0f);
    for (const char *f : {"joinlsf", "joinstate", "joingenre"})
        EXPECT_EQ(R.w(2, f), 0.0f) << f;
}

TEST(Rules, RequestsTheVoiceCannotServeAreRefused)
{
    /* without type statistics a pitch request cannot place a window: it is
       refused once per time step, the rows stay as they were, and the
       search goes on */
    Rig R;
    build(R, false);
    utter(R, "<spurt><usel pitch=\"2\">w1</usel> w2</spurt>", {{"a"}, {"b"}});
    ZEVA_ltcmgr *m = R.s->ltc;
    std::vector<int32_t> p(m->param, m->param + m->n * m->nparam);
    rules_all(R);
    /* unit 0 follows w1, both its f0 functions refused with one line */
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(R.s)), "RULES: voice has no type statistics\n");
    EXPECT_EQ(ZEVA_spurt_error_type(R.s), ZEVA_ERROR);
    EXPECT_EQ(std::vector<int32_t>(m->param, m->param + m->n * m->nparam), p);
    EXPECT_EQ(R.tgt(0, "f0dh1"), 1400);
    EXPECT_EQ(R.w(0, "tgtf0p1x"), R.w0("tgtf0p1x"));
    EXPECT_EQ(R.w(0, "tgtf0p2x"), R.w0("tgtf0p2x"));
    /* a word without the request needs no statistics */
    EXPECT_EQ(R.w(1, "tgtf0p1x"), 0.0f);
    EXPECT_EQ(R.w(2, "tgtf0p1x"), 0.0f);
    for (int t = 0; t < 3; t++)
        EXPECT_EQ(R.ts(t)->status, ZEVA_LTC_STATUS_RULES);

    /* setparams itself logs and refuses */
    ZEVA_buf_clear(ZEVA_spurt_error(R.s));
    EXPECT_EQ(setparams(R.s, 0, "2", "", R.cf("tgtf0p1x"), NTOK, nullptr, 0, 0.1f), 0);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(R.s)), "RULES: voice has no type statistics\n");
    EXPECT_EQ(setparams(R.s, 9, "2", "", R.cf("tgtf0p1x"), NTOK, &kF0, 0, 0.1f), 0);
    EXPECT_EQ(setparams(R.s, 0, "2", "", 99, NTOK, &kF0, 0, 0.1f), 0);
    EXPECT_EQ(setparams(R.s, 0, "2", "", R.cf("tgtf0p1x"), NTOK, &kF0, 0, 0.1f), 1);
    EXPECT_EQ(R.tgt(0, "f0dh1"), 2800);
}

TEST(Rules, MissingRuleFunctionsDoNothing)
{
    /* only tgtf0p1 and tgtf0p1x: speed and loudness requests are ignored */
    Rig R;
    build(R, true, false);
    utter(R, "<spurt><usel pitch=\"2\" speed=\"2\" loudness=\"2\">w1</usel></spurt>", {{"b"}});
    rules_all(R);
    EXPECT_EQ(ZEVA_spurt_error_type(R.s), ZEVA_OK) << ZEVA_buf_get(ZEVA_spurt_error(R.s));
    EXPECT_EQ(R.tgt(0, "f0dh1"), 2800);
    EXPECT_EQ(R.tgt(0, "f0dh2"), 1400);
    EXPECT_EQ(R.tgt(0, "durp1"), 90);
    EXPECT_EQ(R.tgt(0, "nrgp1"), 140);
}

#endif
