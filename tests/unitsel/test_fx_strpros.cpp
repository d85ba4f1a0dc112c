#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "feat_fixture.h"
#include "front/xml.h"
#include "unitsel/ZEVA_array.h"
#include "unitsel/fx_catalog.h"
#include "unitsel/fx_strpros.h"

/* The extractors of this group with the catalog row each must agree with. */
struct FxRow {
    const char *name;
    ZEVA_fx_function fn;
    int type, width, build;
};

#define R(n, t, w, b) {#n, fx_##n, ZEVA_FX_##t, w, b}
static const FxRow ROWS[] = {
    R(acc_s0p2, BOOLEAN, 1, 0),    R(acc_s3p2, BOOLEAN, 1, 0),    R(acc_sp2, BOOLEAN, 1, 0),
    R(endtone_fp2, DICTIONARY, 1, 0), R(fin_fsp2, INTEGER, 1, 0), R(genre_wp1, DICTIONARY, 1, 0),
    R(genre_wp2, DICTIONARY, 1, 0), R(ini_fsp1, INTEGER, 1, 0),   R(naccb_sp2, INTEGER, 1, 0),
    R(naccf_sp2, INTEGER, 1, 0),   R(nconb_wp2, INTEGER, 1, 0),   R(nconf_wp2, INTEGER, 1, 0),
    R(nnaccb_sp2, INTEGER, 1, 0),  R(nnaccf_sp2, INTEGER, 1, 0),  R(nnconb_wp2, INTEGER, 1, 0),
    R(nnconf_wp2, INTEGER, 1, 0),  R(nnstrb_sp2, INTEGER, 1, 0),  R(nnstrf_sp2, INTEGER, 1, 0),
    R(nstrb_sp2, INTEGER, 1, 0),   R(nstrf_sp2, INTEGER, 1, 0),   R(pos_w0p2, DICTIONARY, 1, 0),
    R(pos_w3p2, DICTIONARY, 1, 0), R(pos_wp2, DICTIONARY, 1, 0),  R(str_s0p2, BOOLEAN, 1, 0),
    R(str_s3p2, BOOLEAN, 1, 0),    R(str_sp1, INTEGER, 1, 0),     R(str_sp2, INTEGER, 1, 0),
    R(strc_sp1, DICTIONARY, 1, 0), R(strc_sp2, DICTIONARY, 1, 0),
    R(durp1, FIXED_POINT, 1, 0),   R(durp2, FIXED_POINT, 1, 0),   R(f0dh1, FIXED_POINT, 1, 0),
    R(f0dh2, FIXED_POINT, 1, 0),   R(nrgp1, FIXED_POINT, 1, 0),   R(nrgp2, FIXED_POINT, 1, 0),
    R(f0p1, FIXED_POINT, 1, 1),    R(f0p2, FIXED_POINT, 1, 1),    R(flsfp1, FIXED_POINT, 7, 1),
    R(flsfp2, FIXED_POINT, 7, 1),  R(kijp1, FIXED_POINT, 1, 1),   R(kijp2, FIXED_POINT, 1, 1),
    R(lsf12p1, FIXED_POINT, 12, 1), R(lsf12p2, FIXED_POINT, 12, 1), R(lsfp1, FIXED_POINT, 6, 1),
    R(lsfp2, FIXED_POINT, 6, 1),   R(sptid, DICTIONARY, 1, 1),    R(srce, FIXED_POINT, 1, 1),
    R(srcm, FIXED_POINT, 1, 1),    R(srcs, FIXED_POINT, 1, 1),    R(statenp1, INTEGER, 1, 1),
    R(statenp2, INTEGER, 1, 1),    R(vce_p1, FIXED_POINT, 1, 1),  R(vce_p2, FIXED_POINT, 1, 1),
};
#undef R

static int aidx(const char *name)
{
    for (int i = 0; i < ZEVA_FX_NCAT; i++)
        if (!strcmp(ZEVA_FX_LBL[i], name))
            return i;
    return -1;
}

static const FxRow &row(const char *name)
{
    for (const FxRow &r : ROWS)
        if (!strcmp(r.name, name))
            return r;
    ADD_FAILURE() << "no row " << name;
    return ROWS[0];
}

/* A syllable: stress and (phone, position flag) pairs; a word: frequency
   class and syllables. */
struct Syl {
    int stress;
    std::vector<std::pair<const char *, int>> ph;
};
struct Word {
    int freq;
    std::vector<Syl> syls;
};

/* Extractors called directly, the way the pass calls them, over entries
   made by hand (the catalog may not list these extractors yet). */
struct FxStrpros : ::testing::Test {
    ZEVA_voice *v = featfix::voice();
    ZEVA_spurt *s = nullptr;
    ZUTA_dict *dict = ZUTA_dict_new_empty(64);
    ZUTA_dict *rodict = nullptr;
    std::vector<char> roimage;
    ~FxStrpros() override
    {
        ZEVA_spurt_delete(s);
        ZUTA_dict_delete(rodict);
        ZUTA_dict_delete(dict);
        ZEVA_voice_delete(v);
    }

    /* The words of markup (or bare words when NULL) given syllables and
       phones as in ws. */
    void utt(const std::vector<Word> &ws, const char *markup = nullptr)
    {
        ZEVA_spurt_delete(s);
        s = ZEVA_spurt_new(v);
        if (markup) {
            ZEVA_spurt_parse(s, markup, -1);
            ASSERT_EQ(ZEVA_spurt_no_words(s), (int)ws.size()) << ZEVA_buf_get(ZEVA_spurt_error(s));
        } else {
            for (size_t i = 0; i < ws.size(); i++)
                ZEVA_spurt_add_word(s);
        }
        for (size_t i = 0; i < ws.size(); i++) {
            s->words[i].freq = ws[i].freq;
            s->words[i].syl = s->no_syls;
            s->words[i].no_syls = (int32_t)ws[i].syls.size();
            s->words[i].phone = s->no_phones;
            for (const Syl &y : ws[i].syls) {
                int32_t sidx = s->no_syls, first = s->no_phones;
                for (auto &p : y.ph) {
                    ZEVA_spurt_phonerec *r = ZEVA_spurt_add_phone(s);
                    r->widx = (int32_t)i;
                    r->sidx = sidx;
                    r->pidx = featfix::pid(v, p.first);
                    r->sylpos = p.second;
                    r->stress = y.stress;
                }
                ZEVA_spurt_sylrec *r = ZEVA_spurt_add_syl(s);
                r->widx = (int32_t)i;
                r->stress = y.stress;
                r->phone = first;
                r->no_phones = s->no_phones - first;
            }
            s->words[i].no_phones = s->no_phones - s->words[i].phone;
        }
    }

    /* A read-only dictionary holding words. */
    ZUTA_dict *readonly(const std::vector<const char *> &words)
    {
        ZUTA_dict *e = ZUTA_dict_new_empty(16);
        for (const char *w : words)
            ZUTA_dict_add_entry(e, w, (int32_t)strlen(w));
        roimage.assign((size_t)ZUTA_dict_data_sz(e) + 8, 0);
        ZUTA_dict_fill_data(e, roimage.data());
        ZUTA_dict_delete(e);
        ZUTA_dict_delete(rodict);
        rodict = ZUTA_dict_new_const(roimage.data());
        return rodict;
    }

    static ZEVA_feat entry(const char *name, int prec = 0, ZUTA_dict *d = nullptr, int bidx = -1)
    {
        ZEVA_feat f = {};
        f.aidx = aidx(name);
        f.bidx = bidx;
        f.precision = prec;
        f.dictionary = ZEVA_FX_TYPES[f.aidx] == ZEVA_FX_DICTIONARY ? d : nullptr;
        f.level = f.dictionary ? ZEVA_FX_LEVEL_OTHER : 0;
        return f;
    }

    std::vector<int32_t> fx(const char *name, int u, const ZEVA_feat &f, ZEVA_diag *diag = nullptr)
    {
        const FxRow &r = row(name);
        std::vector<int32_t> out((size_t)r.width + 1, -77); /* one guard column */
        r.fn(s, out.data(), u, &f, diag);
        EXPECT_EQ(out[(size_t)r.width], -77) << name << " wrote past its width";
        out.pop_back();
        return out;
    }
    int32_t one(const char *name, int u, int prec = 0) { return fx(name, u, entry(name, prec, dict))[0]; }
    /* A dictionary value as its text; "" for 0. */
    std::string text(const char *name, int u, ZUTA_dict *d = nullptr)
    {
        d = d ? d : dict;
        int32_t id = fx(name, u, entry(name, 0, d))[0];
        return id ? ZUTA_dict_lookup_index(d, id) : "";
    }
};

/* ---- stress, accent, word class and boundary ---- */

TEST_F(FxStrpros, StressClassCodes)
{
    /* t t a n | b e, then a | e: same flags in other syllables do not
       pair */
    utt({{0, {{1, {{"t", 2}, {"t", 2}, {"a", 1}, {"n", 3}}}, {0, {{"b", 2}, {"e", 1}}}}},
         {0, {{1, {{"a", 1}}}, {0, {{"e", 1}}}}}});
    const char *sp2[] = {"O2", "O2", "N1", "C1", "O1", "N1", "N1", "N1", "-1"};
    const char *sp1[] = {"-1", "O2", "O2", "N1", "C1", "O1", "N1", "N1", "N1"};
    for (int u = 0; u <= 8; u++) {
        EXPECT_EQ(text("strc_sp2", u), sp2[u]) << u;
        EXPECT_EQ(text("strc_sp1", u), sp1[u]) << u;
    }
    EXPECT_EQ(text("strc_sp2", -1), "-1");
    EXPECT_EQ(text("strc_sp1", -1), "-1");
    /* the same text always gets the same id */
    EXPECT_EQ(one("strc_sp2", 0), one("strc_sp1", 1));

    /* unit 0 pairs only with a phone of flag 0 outside every syllable;
       flags out of range read as none */
    utt({{0, {{1, {{"a", 0}, {"e", -1}, {"b", 7}}}}}});
    EXPECT_EQ(text("strc_sp1", 0), "-1");
    s->phones[0].sidx = -1;
    EXPECT_EQ(text("strc_sp1", 0), "-2");
    EXPECT_EQ(text("strc_sp2", 1), "-1");
    EXPECT_EQ(text("strc_sp2", 2), "-1");

    /* a read-only dictionary without the code gives 0 */
    readonly({"N1"});
    utt({{0, {{1, {{"t", 2}, {"a", 1}}}}}});
    EXPECT_EQ(text("strc_sp2", 0, rodict), "");
    EXPECT_EQ(text("strc_sp2", 1, rodict), "N1");
}

/* Stresses 0 1 0 0 1, one phone per syllable: unit j has p2 in syllable j. */
TEST_F(FxStrpros, StressAndAccentDistances)
{
    utt({{0, {{0, {{"a", 1}}}, {1, {{"e", 1}}}, {0, {{"a", 1}}}, {0, {{"e", 1}}}, {1, {{"a", 1}}}}}});
    struct { const char *name; int v[5]; } cases[] = {
        {"naccb_sp2", {3, 2, 2, 2, 1}},  {"naccf_sp2", {1, 1, 2, 2, 2}},  {"nstrb_sp2", {3, 2, 2, 2, 1}},
        {"nstrf_sp2", {1, 1, 2, 2, 2}},  {"nnaccb_sp2", {1, 3, 2, 1, 0}}, {"nnaccf_sp2", {0, 1, 1, 2, 3}},
        {"nnstrb_sp2", {1, 3, 2, 1, 0}}, {"nnstrf_sp2", {0, 0, 1, 2, 3}},
    };
    for (auto &c : cases) {
        for (int j = 0; j < 5; j++)
            EXPECT_EQ(one(c.name, j), c.v[j]) << c.name << " syllable " << j;
        EXPECT_EQ(one(c.name, 5), 0) << c.name << " last unit";
        EXPECT_EQ(one(c.name, -1), 0) << c.name << " unit -1";
    }
}

TEST_F(FxStrpros, AccentNeedsAContentWord)
{
    /* stresses 1 1 0 1, the last syllable in a function word: accents
       count only the content words, stresses all */
    utt({{0, {{1, {{"a", 1}}}, {1, {{"e", 1}}}, {0, {{"a", 1}}}}}, {3, {{1, {{"e", 1}}}}}});
    EXPECT_EQ(one("nnaccb_sp2", 1), 2); /* none ahead: distance to the last syllable */
    EXPECT_EQ(one("nnstrb_sp2", 1), 2);
    EXPECT_EQ(one("naccb_sp2", 1), 1);
    EXPECT_EQ(one("nstrb_sp2", 1), 2);
    EXPECT_EQ(one("acc_sp2", 3), 0);
    EXPECT_EQ(one("str_sp2", 3), 1);
    EXPECT_EQ(one("nnaccf_sp2", 3), 2);
    EXPECT_EQ(one("nnstrf_sp2", 3), 2);
    s->syls[1].stress = 0;
    EXPECT_EQ(one("nnaccb_sp2", 1), 2);
    EXPECT_EQ(one("nnstrb_sp2", 1), 2);
    s->syls[3].stress = 0;
    EXPECT_EQ(one("nnstrb_sp2", 1), 0); /* no stress ahead: 0, unlike nnaccb */
}

/* b a | t e n in a content word, a in a function word, m a | l e in a
   content word, the first of them with secondary stress. */
static const std::vector<Word> FOUR = {
    {0, {{0, {{"b", 2}, {"a", 1}}}, {1, {{"t", 2}, {"e", 1}, {"n", 3}}}}},
    {3, {{1, {{"a", 1}}}}},
    {0, {{2, {{"m", 2}, {"a", 1}}}, {1, {{"l", 2}, {"e", 1}}}}},
};

TEST_F(FxStrpros, AccentAndStressAroundTheUnit)
{
    utt(FOUR);
    /* units -1 .. 10 */
    struct { const char *name; int v[12]; } cases[] = {
        {"acc_sp2", {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0}},
        {"acc_s0p2", {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"acc_s3p2", {0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
        {"str_sp1", {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 1, 1}},
        {"str_sp2", {0, 0, 0, 1, 1, 1, 1, 2, 2, 1, 1, 0}},
        {"str_s0p2", {0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 1}},
        {"str_s3p2", {0, 1, 1, 1, 1, 1, 2, 1, 1, 0, 0, 0}},
    };
    for (auto &c : cases)
        for (int u = -1; u <= 10; u++)
            EXPECT_EQ(one(c.name, u), c.v[u + 1]) << c.name << " unit " << u;

    /* the edge units look past the utterance's edges: unit -1 at the first
       syllable, the last unit at the last */
    utt({{0, {{1, {{"a", 1}}}}}});
    EXPECT_EQ(one("acc_s3p2", -1), 1);
    EXPECT_EQ(one("str_s3p2", -1), 1);
    EXPECT_EQ(one("acc_s0p2", 1), 1);
    EXPECT_EQ(one("str_s0p2", 1), 1);
    EXPECT_EQ(one("acc_s3p2", 0), 0);
    EXPECT_EQ(one("acc_s0p2", 0), 0);
}

/* Words content, function, function, content, function. */
TEST_F(FxStrpros, WordClassCountsAndDistances)
{
    utt({{0, {{1, {{"a", 1}}}}}, {3, {{1, {{"e", 1}}}}}, {3, {{1, {{"a", 1}}}}}, {-1, {{1, {{"e", 1}}}}},
         {3, {{1, {{"a", 1}}}}}});
    struct { const char *name; int v[7]; } cases[] = { /* units -1 .. 5 */
        {"nconb_wp2", {0, 1, 1, 1, 0, 0, 0}},  {"nconf_wp2", {0, 1, 2, 2, 2, 3, 0}},
        {"nnconb_wp2", {0, 3, 2, 1, 1, 0, 0}}, {"nnconf_wp2", {0, 0, 1, 2, 3, 1, 0}},
    };
    for (auto &c : cases)
        for (int u = -1; u <= 5; u++)
            EXPECT_EQ(one(c.name, u), c.v[u + 1]) << c.name << " unit " << u;

    const char *wp2[] = {"-", "CONTENT", "AUX", "AUX", "CONTENT", "AUX", "-"};
    const char *w0p2[] = {"-", "-", "CONTENT", "AUX", "AUX", "CONTENT", "AUX"};
    const char *w3p2[] = {"CONTENT", "AUX", "AUX", "CONTENT", "AUX", "-", "-"};
    for (int u = -1; u <= 5; u++) {
        EXPECT_EQ(text("pos_wp2", u), wp2[u + 1]) << u;
        EXPECT_EQ(text("pos_w0p2", u), w0p2[u + 1]) << u;
        EXPECT_EQ(text("pos_w3p2", u), w3p2[u + 1]) << u;
    }
    readonly({"CONTENT", "-"});
    EXPECT_EQ(text("pos_wp2", 1, rodict), "");
    EXPECT_EQ(text("pos_wp2", 0, rodict), "CONTENT");
    EXPECT_EQ(text("pos_wp2", 5, rodict), "-");
}

TEST_F(FxStrpros, BreaksAtTheUtteranceEdges)
{
    utt(FOUR);
    s->pre_break = 2;
    s->pst_break = 4;
    /* units -1 .. 10; unit 8 reaches into the final syllable from the
       nucleus before it, unit 2 from the first syllable's nucleus into an
       onset */
    int fin[] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4};
    int ini[] = {2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int u = -1; u <= 10; u++) {
        EXPECT_EQ(one("fin_fsp2", u), fin[u + 1]) << u;
        EXPECT_EQ(one("ini_fsp1", u), ini[u + 1]) << u;
        EXPECT_EQ(text("endtone_fp2", u), u >= 0 && u < 10 ? "L-L" : "-") << u;
    }

    struct { std::vector<Word> ws; int pre, pst, u, fin, ini; } cases[] = {
        /* a coda before the final syllable: marked */
        {{{0, {{1, {{"a", 1}, {"n", 3}}}, {0, {{"t", 2}, {"e", 1}}}}}}, 1, 3, 2, 3, 1},
        /* the final syllable's nucleus right after the one before */
        {{{0, {{1, {{"a", 1}}}, {0, {{"e", 1}}}}}}, 1, 3, 1, 0, 0},
        /* from the first syllable into the second's nucleus */
        {{{0, {{1, {{"b", 2}, {"a", 1}}}, {0, {{"e", 1}}}}}}, 1, 3, 2, 0, 0},
        /* one syllable: every unit marked */
        {{{0, {{1, {{"b", 2}, {"a", 1}}}}}}, 1, 2, 1, 2, 1},
    };
    for (auto &c : cases) {
        utt(c.ws);
        s->pre_break = c.pre;
        s->pst_break = c.pst;
        EXPECT_EQ(one("fin_fsp2", c.u), c.fin) << c.u;
        EXPECT_EQ(one("ini_fsp1", c.u), c.ini) << c.u;
    }

    /* no break after the words */
    utt(FOUR);
    for (int u : {-1, 8, 9, 10})
        EXPECT_EQ(one("fin_fsp2", u), u == 8 ? 0 : -1) << u;
    EXPECT_EQ(text("endtone_fp2", 9), "-");
    EXPECT_EQ(one("ini_fsp1", 0), 0);
    for (int t : {1, 2, 3}) {
        s->pst_break = t;
        EXPECT_EQ(text("endtone_fp2", 0), "L-H") << t;
    }
    s->pst_break = 0;
    EXPECT_EQ(text("endtone_fp2", 0), "-");
    s->pst_break = 5;
    EXPECT_EQ(text("endtone_fp2", 0), "-");
}

TEST_F(FxStrpros, GenreOfTheWords)
{
    const char *markup = "<spurt><usel genre=\"news\">one two</usel> three <usel genre=\"poem\">four</usel></spurt>";
    utt({{0, {{1, {{"a", 1}}}}}, {0, {{1, {{"e", 1}}}}}, {0, {{1, {{"a", 1}}}}}, {0, {{1, {{"e", 1}}}}}}, markup);
    /* units -1 .. 4: unit -1 reads the first word, unit 0's p1 is p2's
       word, the last unit's p2 is p1's word */
    const char *wp1[] = {"news", "news", "news", "news", "", "poem"};
    const char *wp2[] = {"news", "news", "news", "", "poem", "poem"};
    for (int u = -1; u <= 4; u++) {
        EXPECT_EQ(text("genre_wp1", u), wp1[u + 1]) << u;
        EXPECT_EQ(text("genre_wp2", u), wp2[u + 1]) << u;
    }
    readonly({"poem"});
    EXPECT_EQ(text("genre_wp2", 0, rodict), "");
    EXPECT_EQ(text("genre_wp2", 3, rodict), "poem");
}

/* ---- prosodic targets and build features ---- */

TEST_F(FxStrpros, ProsodyTargetsOfTheTwoPhones)
{
    utt({{0, {{1, {{"b", 2}, {"a", 1}}}}}});
    s->phones[0].dur = 0.0625f;
    s->phones[0].f0h1 = 110.0f;
    s->phones[0].f0h2 = 120.5f;
    s->phones[0].lognrg = -1.5f;
    s->phones[1].dur = 0.1f;
    s->phones[1].f0h1 = 130.25f;
    s->phones[1].f0h2 = 140.0f;
    s->phones[1].lognrg = 2.75f;
    struct { const char *name; int prec; int v[4]; } cases[] = { /* units -1 .. 2 */
        {"durp1", 3, {0, 0, 62, 100}},    {"durp2", 3, {0, 62, 100, 0}},
        {"f0dh1", 1, {0, 0, 1205, 1400}}, {"f0dh2", 1, {0, 1100, 1302, 0}},
        {"nrgp1", 1, {0, 0, -15, 27}},    {"nrgp2", 1, {0, -15, 27, 0}},
    };
    for (auto &c : cases)
        for (int u = -1; u <= 2; u++)
            EXPECT_EQ(one(c.name, u, c.prec), c.v[u + 1]) << c.name << " unit " << u;
    EXPECT_EQ(one("nrgp1", 1, 0), -1); /* toward zero */
}

TEST_F(FxStrpros, BuildColumnsFromTheBuildData)
{
    utt({{0, {{1, {{"b", 2}, {"a", 1}}}}}});
    /* without build data every column is 0 */
    for (const FxRow &r : ROWS) {
        if (!r.build || r.type != ZEVA_FX_FIXED_POINT)
            continue;
        ZEVA_feat f = entry(r.name, 3, nullptr, 0);
        for (int u = 0; u <= 2; u++)
            EXPECT_EQ(fx(r.name, u, f), std::vector<int32_t>((size_t)r.width, 0)) << r.name << " unit " << u;
    }
    EXPECT_EQ(one("statenp1", 1), 0);

    /* 3 units x 10 columns: value (u, c) = u + c / 4, exact in binary */
    ZEVA_farray *sup = ZEVA_farray_new(3, 10);
    for (int u = 0; u < 3; u++)
        for (int c = 0; c < 10; c++)
            ZEVA_farray_set(sup, u, c, (float)u + (float)c * 0.25f);
    ZEVA_spurt_set_sup(s, sup);

    ZEVA_feat f = entry("srcm", 2, nullptr, 4);
    EXPECT_EQ(fx("srcm", 1, f), std::vector<int32_t>({200}));
    f = entry("lsfp2", 2, nullptr, 1);
    EXPECT_EQ(fx("lsfp2", 2, f), std::vector<int32_t>({225, 250, 275, 300, 325, 350}));
    /* too few columns: the missing ones read the matrix's out value */
    f = entry("lsf12p1", 3, nullptr, 3);
    ZEVA_diag *diag = ZEVA_diag_new(12);
    std::vector<int32_t> v = fx("lsf12p1", 1, f, diag);
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(v[(size_t)k], k < 7 ? 1750 + 250 * k : 999999) << k;
        ZEVA_diag *d = ZEVA_diag_val(diag, k);
        EXPECT_STREQ(d->label, "lsf12p1") << k;
        EXPECT_EQ(d->type, ZEVA_FX_FIXED_POINT) << k;
        EXPECT_FLOAT_EQ(d->fval, (float)v[(size_t)k] / 1000.0f) << k;
    }
    ZEVA_diag_delete(diag);
    /* a unit past the matrix's rows, and unit -1 */
    f = entry("kijp2", 3, nullptr, 0);
    EXPECT_EQ(fx("kijp2", -1, f), std::vector<int32_t>({999999}));
    EXPECT_EQ(fx("kijp2", 3, f), std::vector<int32_t>({999999}));

    /* state counts truncate toward zero */
    ZEVA_farray_set(sup, 1, 0, 4.9f);
    ZEVA_farray_set(sup, 1, 1, -4.9f);
    ZEVA_farray_set(sup, 1, 2, NAN);
    ZEVA_farray_set(sup, 1, 3, 1e20f);
    int st[] = {4, -4, 0, INT32_MAX};
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(fx("statenp1", 1, entry("statenp1", 0, nullptr, c))[0], st[c]) << c;
        EXPECT_EQ(fx("statenp2", 1, entry("statenp2", 0, nullptr, c))[0], st[c]) << c;
    }
    EXPECT_EQ(fx("statenp1", 1, entry("statenp1", 0, nullptr, 10))[0], 999);
    /* a negative join value stays negative */
    ZEVA_farray_set(sup, 2, 5, -0.5f);
    EXPECT_EQ(fx("kijp1", 2, entry("kijp1", 2, nullptr, 5))[0], -50);
    EXPECT_EQ(fx("vce_p1", 2, entry("vce_p1", 2, nullptr, 5))[0], -50);

    ZEVA_spurt_set_sup(s, nullptr);
    ZEVA_farray_delete(sup);
}

TEST_F(FxStrpros, SourceUtteranceName)
{
    utt({{0, {{1, {{"a", 1}}}}}}, "<spurt spurt_id=\"utt7\">one</spurt>");
    int32_t id = one("sptid", 0);
    EXPECT_GT(id, 0);
    EXPECT_STREQ(ZUTA_dict_lookup_index(dict, id), "utt7");
    EXPECT_EQ(one("sptid", 1), id);
    EXPECT_EQ(one("sptid", -1), id);
    /* no lookup: a read-only dictionary gives 0 even when it holds the
       name */
    readonly({"utt7"});
    EXPECT_EQ(text("sptid", 0, rodict), "");

    utt({{0, {{1, {{"a", 1}}}}}}, "<spurt>one</spurt>");
    EXPECT_EQ(one("sptid", 0), 0);
}

/* Every extractor of the group on an utterance without records, on one
   phone that has no syllable or word, and on a one-phone word, at every
   unit the pass and the label writer ask for. */
TEST_F(FxStrpros, NoneValuesOnSmallUtterances)
{
    auto check_all = [&](int P, bool none) {
        for (const FxRow &r : ROWS)
            for (int u = -1; u <= P; u++) {
                ZEVA_feat f = entry(r.name, 3, dict, 0);
                std::vector<int32_t> out = fx(r.name, u, f);
                if (!none)
                    continue;
                int32_t want = 0;
                if (!strcmp(r.name, "strc_sp1") || !strcmp(r.name, "strc_sp2"))
                    want = ZUTA_dict_lookup_word(dict, "-1", 2);
                else if (!strncmp(r.name, "pos_", 4) || !strcmp(r.name, "endtone_fp2"))
                    want = ZUTA_dict_lookup_word(dict, "-", 1);
                else if (!strcmp(r.name, "fin_fsp2"))
                    want = -1; /* the unset break type */
                EXPECT_EQ(out, std::vector<int32_t>((size_t)r.width, want)) << r.name << " unit " << u;
            }
    };
    utt({});
    check_all(0, true);
    /* a phone before syllabification and word assignment */
    utt({});
    ZEVA_spurt_add_phone(s)->pidx = featfix::pid(v, "a");
    check_all(1, false);
    for (const char *n : {"acc_sp2", "str_sp2", "naccb_sp2", "naccf_sp2", "nconf_wp2", "nnaccb_sp2", "fin_fsp2",
                          "str_s3p2", "acc_s3p2", "genre_wp2"})
        EXPECT_EQ(one(n, 0), 0) << n;
    EXPECT_EQ(text("pos_w3p2", 0), "-");
    /* out-of-range record indexes read as missing */
    s->phones[0].sidx = 5;
    s->phones[0].widx = -3;
    check_all(1, false);
    EXPECT_EQ(one("str_sp2", 0), 0);
    EXPECT_EQ(text("pos_wp2", 0), "-");
    utt({{0, {{1, {{"a", 1}}}}}});
    check_all(1, false);
}

TEST_F(FxStrpros, RowsAgreeWithTheCatalog)
{
    EXPECT_EQ(sizeof ROWS / sizeof ROWS[0], 53u);
    int build = 0;
    for (const FxRow &r : ROWS) {
        int i = aidx(r.name);
        ASSERT_GE(i, 0) << r.name;
        EXPECT_EQ(ZEVA_FX_TYPES[i], r.type) << r.name;
        EXPECT_EQ(ZEVA_FX_WIDTH[i], r.width) << r.name;
        EXPECT_EQ(ZEVA_FX_BUILD[i], r.build) << r.name;
        /* once the catalog lists the extractor it must be this one */
        if (ZEVA_FX_FUNCTIONS[i]) {
            EXPECT_EQ(ZEVA_FX_FUNCTIONS[i], r.fn) << r.name;
        }
        build += r.build;
    }
    EXPECT_EQ(build, 18);
}
