#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "feat_fixture.h"
#include "front/xml.h"
#include "unitsel/fx_catalog.h"
#include "unitsel/fx_hp.h"
#include "voice/voice.h"

namespace {

#define FXHP_ALL(X) \
    X(hp_d) X(hp_dur) X(hp_f0) X(hp_fin_fsp1) X(hp_fin_w) X(hp_ftype) X(hp_genre_wp1) X(hp_h) X(hp_htscap1) \
    X(hp_htscap2) X(hp_htscap3) X(hp_htscdur) X(hp_htscf01) X(hp_htscf02) X(hp_htscf03) X(hp_htscmcep1) \
    X(hp_htscmcep2) X(hp_htscmcep3) X(hp_htscprvmcep) X(hp_htscpstmcep) X(hp_ini_fsp1) X(hp_ini_w) X(hp_nrg) \
    X(hp_nsyl) X(hp_p0) X(hp_p1) X(hp_p2) X(hp_p3) X(hp_pgrp) X(hp_pp1) X(hp_ppos) X(hp_s0) X(hp_s1) X(hp_s2) \
    X(hp_scoda) X(hp_sonset) X(hp_spos) X(hp_str) X(hp_strc_sp1) X(hp_w0) X(hp_w1) X(hp_w1freq) X(hp_w2) \
    X(hp_wpos) X(hp_xphon) X(htscapdh11) X(htscapdh12) X(htscapdh21) X(htscapdh22) X(htscapp1) X(htscapp2) \
    X(htscdurp1) X(htscdurp2) X(htscf0dh11) X(htscf0dh12) X(htscf0dh21) X(htscf0dh22) X(htscf0p1) X(htscf0p2) \
    X(htscmcepdh11) X(htscmcepdh12) X(htscmcepdh21) X(htscmcepdh22) X(htscmcepp1) X(htscmcepp2)

struct Fx {
    const char *name;
    ZEVA_fx_function fn;
};
#define FXHP_ROW(n) {#n, fx_##n},
const Fx ALL[] = {FXHP_ALL(FXHP_ROW)};
#undef FXHP_ROW

int aidx_of(const char *name)
{
    for (int i = 0; i < ZEVA_FX_NCAT; i++)
        if (!strcmp(ZEVA_FX_LBL[i], name))
            return i;
    return -1;
}

ZEVA_fx_function fn_of(const char *name)
{
    for (const Fx &f : ALL)
        if (!strcmp(f.name, name))
            return f.fn;
    return nullptr;
}

/* Cluster slots: phone k holds 1000 (k + 1) + i at index i, the leading
   slot 50000 + i, the trailing slot 60000 + i. */
int32_t slot(int k, int i) { return 1000 * (k + 1) + i; }
const int32_t LEAD = 50000, TRAIL = 60000;

struct Ph {
    const char *name;
    int flag;
};
struct Syl {
    std::vector<Ph> phones;
    int stress;
};
struct Word {
    std::vector<Syl> syls;
    int freq;
};

/* Words 100 + i, syllables 200 + j; phone k has dur 0.25 (k + 1), F0 100 + k
   and 150 + k in its halves, log energy 5 + k. */
void fill(ZEVA_spurt *s, ZEVA_voice *v, const std::vector<Word> &words, bool add_words = true)
{
    for (size_t i = 0; i < words.size(); i++) {
        int wi = (int)i;
        if (add_words)
            ZEVA_spurt_add_word(s);
        ZEVA_spurt_wordrec *w = &s->words[wi];
        w->id = 100 + wi;
        w->freq = words[i].freq;
        w->syl = s->no_syls;
        w->phone = s->no_phones;
        for (const Syl &sy : words[i].syls) {
            int j = s->no_syls;
            ZEVA_spurt_sylrec *r = ZEVA_spurt_add_syl(s);
            r->widx = wi;
            r->id = 200 + j;
            r->phone = s->no_phones;
            r->no_phones = (int)sy.phones.size();
            r->stress = sy.stress;
            for (const Ph &p : sy.phones) {
                int k = s->no_phones;
                ZEVA_spurt_phonerec *q = ZEVA_spurt_add_phone(s);
                q->widx = wi;
                q->sidx = j;
                q->pidx = featfix::pid(v, p.name);
                q->sylpos = p.flag;
                q->dur = 0.25f * (float)(k + 1);
                q->f0h1 = 100.0f + (float)k;
                q->f0h2 = 150.0f + (float)k;
                q->lognrg = 5.0f + (float)k;
                for (int c = 0; c < ZEVA_SPURT_HTSC; c++)
                    q->htsc[c] = slot(k, c);
            }
        }
        w = &s->words[wi];
        w->no_syls = s->no_syls - w->syl;
        w->no_phones = s->no_phones - w->phone;
    }
    for (int c = 0; c < ZEVA_SPURT_HTSC; c++) {
        s->htsc_lead[c] = LEAD + c;
        s->htsc_trail[c] = TRAIL + c;
    }
}

struct FxHp : ::testing::Test {
    ZEVA_voice *v = featfix::voice();
    ZUTA_dict *texts = ZUTA_dict_new_empty(64);
    ZEVA_spurt *s = nullptr;
    FxHp() { ZEVA_voice_set_unittype(v, 2); }
    ~FxHp() override
    {
        ZEVA_spurt_delete(s);
        ZUTA_dict_delete(texts);
        ZEVA_voice_delete(v);
    }
    ZEVA_feat feat(const char *name, int precision = 0)
    {
        ZEVA_feat f{};
        f.aidx = aidx_of(name);
        f.bidx = -1;
        f.precision = precision;
        if (f.aidx >= 0 && ZEVA_FX_TYPES[f.aidx] == ZEVA_FX_DICTIONARY) {
            /* record ids of phones read back through the phone dictionary */
            bool phone = !strcmp(name, "hp_d") || (name[3] == 'p' && name[4] >= '0' && name[4] <= '3') ||
                         !strcmp(name, "hp_pp1");
            bool syl = name[3] == 's' && name[4] >= '0' && name[4] <= '2';
            bool word = name[3] == 'w' && name[4] >= '0' && name[4] <= '2';
            f.level = phone ? ZEVA_FX_LEVEL_PHONE : syl ? ZEVA_FX_LEVEL_SYL : word ? ZEVA_FX_LEVEL_WORD
                                                                                   : ZEVA_FX_LEVEL_OTHER;
            f.dictionary = phone ? ZEVA_voice_pdict(v) : syl ? ZEVA_voice_sdict(v) : word ? ZEVA_voice_wdict(v)
                                                                                           : texts;
        }
        return f;
    }
    /* One call the way the pass makes it, with a guard column and record. */
    int32_t one(const char *name, int u, int precision = 0, ZEVA_diag *rec = nullptr)
    {
        ZEVA_feat f = feat(name, precision);
        EXPECT_GE(f.aidx, 0) << name;
        ZEVA_fx_function fn = fn_of(name);
        EXPECT_NE(fn, nullptr) << name;
        if (f.aidx < 0 || !fn)
            return -12345;
        int32_t out[2] = {-77, -77};
        ZEVA_diag d[2] = {};
        fn(s, out, u, &f, d);
        EXPECT_EQ(out[1], -77) << name << " wrote past its width";
        EXPECT_EQ(d[1].label, nullptr) << name << " wrote a second record";
        EXPECT_STREQ(d[0].label, name);
        EXPECT_EQ(d[0].type, ZEVA_FX_TYPES[f.aidx]);
        if (rec)
            *rec = d[0];
        return out[0];
    }
    std::string text(const char *name, int u)
    {
        ZEVA_diag d{};
        one(name, u, 0, &d);
        return d.text ? d.text : "(null)";
    }
    int id(const char *p) { return featfix::pid(v, p); }
    void utt(const std::vector<Word> &words)
    {
        ZEVA_spurt_delete(s);
        s = ZEVA_spurt_new(v);
        fill(s, v, words);
    }
    /* b t a | e n  /  m a r  /  t r e l: P = 12, S = 4, W = 3. */
    void ordinary()
    {
        utt({{{{{{"b", 2}, {"t", 2}, {"a", 1}}, 1}, {{{"e", 1}, {"n", 3}}, 0}}, 1},
             {{{{{"m", 2}, {"a", 1}, {"r", 3}}, 2}}, 3},
             {{{{{"t", 2}, {"r", 2}, {"e", 1}, {"l", 3}}, 0}}, 2}});
        s->pre_break = 3;
        s->pst_break = 4;
    }
};

/* Units 2k + 1 and 2k + 2 are the halves of phone k. */
int first(int k) { return 2 * k + 1; }
int second(int k) { return 2 * k + 2; }

} // namespace

TEST_F(FxHp, CatalogRowsAgree)
{
    struct { const char *prefix; int type; } types[] = {
        {"hp_htsc", ZEVA_FX_INTEGER}, {"htsc", ZEVA_FX_INTEGER}};
    const char *dict[] = {"hp_d", "hp_genre_wp1", "hp_p0", "hp_p1", "hp_p2", "hp_p3", "hp_pp1", "hp_ppos",
                          "hp_s0", "hp_s1", "hp_s2", "hp_spos", "hp_strc_sp1", "hp_w0", "hp_w1", "hp_w2", "hp_wpos"};
    const char *fixed[] = {"hp_dur", "hp_f0", "hp_nrg"};
    const char *boolean[] = {"hp_fin_w", "hp_ini_w"};
    int hp = 0, htsc = 0;
    for (const Fx &f : ALL) {
        int a = aidx_of(f.name);
        ASSERT_GE(a, 0) << f.name;
        EXPECT_EQ(ZEVA_FX_WIDTH[a], 1) << f.name;
        EXPECT_EQ(ZEVA_FX_BUILD[a], 0) << f.name;
        int want = ZEVA_FX_INTEGER;
        for (const char *n : dict)
            if (!strcmp(n, f.name))
                want = ZEVA_FX_DICTIONARY;
        for (const char *n : fixed)
            if (!strcmp(n, f.name))
                want = ZEVA_FX_FIXED_POINT;
        for (const char *n : boolean)
            if (!strcmp(n, f.name))
                want = ZEVA_FX_BOOLEAN;
        for (auto &t : types)
            if (!strncmp(f.name, t.prefix, strlen(t.prefix)))
                want = t.type;
        EXPECT_EQ(ZEVA_FX_TYPES[a], want) << f.name;
        (strstr(f.name, "htsc") ? htsc : hp)++;
    }
    EXPECT_EQ(hp, 33);
    EXPECT_EQ(htsc, 32);
}

/* ---- parametric-model clusters ---- */

TEST_F(FxHp, WholePhoneClustersPickTheirSlotIndex)
{
    ZEVA_voice_set_unittype(v, 0);
    utt({{{{{{"a", 1}, {"b", 3}}, 1}, {{{"t", 2}, {"e", 1}}, 0}}, 1}}); /* P = 4 */
    const int P = 4;
    /* name, slot index, p1 (else p2) */
    struct { const char *name; int idx; bool p1; } cases[] = {
        {"htscdurp1", 0, true},      {"htscdurp2", 0, false},     {"htscf0p1", 3, true},
        {"htscf0p2", 3, false},      {"htscf0dh11", 4, true},     {"htscf0dh12", 5, true},
        {"htscf0dh21", 1, false},    {"htscf0dh22", 2, false},    {"htscmcepp1", 8, true},
        {"htscmcepp2", 8, false},    {"htscmcepdh11", 9, true},   {"htscmcepdh12", 10, true},
        {"htscmcepdh21", 6, false},  {"htscmcepdh22", 7, false},  {"htscapp1", 13, true},
        {"htscapp2", 13, false},     {"htscapdh11", 14, true},    {"htscapdh12", 15, true},
        {"htscapdh21", 11, false},   {"htscapdh22", 12, false}};
    for (auto &c : cases) {
        int i = c.idx;
        /* units -1, 0, 1, 2, P - 1, P */
        std::vector<int32_t> want = c.p1 ? std::vector<int32_t>{LEAD + i, LEAD + i, slot(0, i), slot(1, i),
                                                                  slot(P - 2, i), slot(P - 1, i)}
                                         : std::vector<int32_t>{TRAIL + i, slot(0, i), slot(1, i), slot(2, i),
                                                                  slot(P - 1, i), TRAIL + i};
        std::vector<int32_t> got;
        for (int u : {-1, 0, 1, 2, P - 1, P})
            got.push_back(one(c.name, u));
        EXPECT_EQ(got, want) << c.name;
    }
    /* the edge cases as named */
    EXPECT_EQ(one("htscf0p1", 0), LEAD + 3);
    EXPECT_EQ(one("htscf0p2", 0), slot(0, 3));
    EXPECT_EQ(one("htscf0p2", P), TRAIL + 3);
}

TEST_F(FxHp, HalfPhoneClustersFollowTheHalf)
{
    utt({{{{{{"a", 1}, {"b", 3}}, 1}}, 1}}); /* P = 2, units 0 .. 5 */
    struct { const char *name; int first, second; } cases[] = {
        {"hp_htscdur", 0, 0},      {"hp_htscf01", 1, 3},    {"hp_htscf02", 2, 4},    {"hp_htscf03", 3, 5},
        {"hp_htscmcep1", 6, 8},    {"hp_htscmcep2", 7, 9},  {"hp_htscmcep3", 8, 10}, {"hp_htscpstmcep", 8, 10},
        {"hp_htscap1", 11, 13},    {"hp_htscap2", 12, 14},  {"hp_htscap3", 13, 15}};
    for (auto &c : cases) {
        int f = c.first, g = c.second;
        /* units -1 .. 5: leading slot at second-half indices, the halves,
           the trailing slot at first-half indices */
        std::vector<int32_t> want = {LEAD + g,   LEAD + g,   slot(0, f), slot(0, g),
                                     slot(1, f), slot(1, g), TRAIL + f};
        std::vector<int32_t> got;
        for (int u = -1; u <= 5; u++)
            got.push_back(one(c.name, u));
        EXPECT_EQ(got, want) << c.name;
    }
    /* left of the left edge: nothing for unit 0 (and -1), the leading slot's
       state 5 for phone 0, the previous phone's state 5 for a first half,
       the phone's own state 3 for a second half, phone P - 1's state 5 for
       the last unit */
    std::vector<int32_t> prv;
    for (int u = -1; u <= 5; u++)
        prv.push_back(one("hp_htscprvmcep", u));
    EXPECT_EQ(prv, std::vector<int32_t>({0, 0, LEAD + 10, LEAD + 10, slot(0, 10), slot(1, 8), slot(1, 10)}));
}

TEST_F(FxHp, HalfPhoneClusterEdgeCasesAsNamed)
{
    utt({{{{{{"a", 1}, {"b", 3}, {"t", 2}}, 1}}, 1}}); /* P = 3 */
    EXPECT_EQ(one("hp_htscap2", 3), slot(1, 12));
    EXPECT_EQ(one("hp_htscprvmcep", 3), slot(0, 10));
    EXPECT_EQ(one("hp_htscap2", 4), slot(1, 14));
    EXPECT_EQ(one("hp_htscprvmcep", 4), slot(1, 8));
    EXPECT_EQ(one("hp_htscf01", 7), TRAIL + 1);
    EXPECT_EQ(one("hp_htscprvmcep", 7), slot(2, 10));
    /* no phones: unit 0 and the last unit 1 still read the two context slots */
    utt({});
    EXPECT_EQ(one("hp_htscf01", 0), LEAD + 3);
    EXPECT_EQ(one("hp_htscf01", 1), TRAIL + 1);
    EXPECT_EQ(one("hp_htscprvmcep", 1), LEAD + 10);
    EXPECT_EQ(one("htscf0p1", 0), LEAD + 3);
    EXPECT_EQ(one("htscf0p2", 0), TRAIL + 3);
}

/* ---- half-phone units ---- */

TEST_F(FxHp, HalfAndOuterPhoneOfTwoPhones)
{
    utt({{{{{{"a", 1}, {"b", 3}}, 1}}, 1}});
    int a = id("a"), b = id("b");
    std::vector<int32_t> h, p1, d;
    for (int u = -1; u <= 5; u++) {
        h.push_back(one("hp_h", u));
        p1.push_back(one("hp_p1", u));
        d.push_back(one("hp_d", u));
    }
    /* unit -1 has no half: "none" for the two that depend on it */
    EXPECT_EQ(h, std::vector<int32_t>({0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(p1, std::vector<int32_t>({0, 0, a, a, b, b, 0}));
    EXPECT_EQ(d, std::vector<int32_t>({0, a, 0, b, a, 0, b}));
    EXPECT_EQ(text("hp_d", 0), "a");
    EXPECT_EQ(text("hp_d", 1), "-");
}

TEST_F(FxHp, PhoneWindow)
{
    ordinary();
    const int P = 12;
    auto ph = [&](int k) { return k >= 0 && k < P ? s->phones[k].pidx : 0; };
    /* unit, phone k: p0 = k - 1, pp1 = k - 2, p2 = k + 1, p3 = k + 2 */
    struct { int u, k; } units[] = {{-1, -1}, {0, -1}, {1, 0}, {2, 0}, {3, 1}, {6, 2}, {first(P - 2), P - 2},
                                    {second(P - 1), P - 1}, {2 * P + 1, P}};
    for (auto &c : units) {
        EXPECT_EQ(one("hp_p1", c.u), ph(c.k)) << c.u;
        EXPECT_EQ(one("hp_p0", c.u), ph(c.k - 1)) << c.u;
        EXPECT_EQ(one("hp_pp1", c.u), ph(c.k - 2)) << c.u;
        EXPECT_EQ(one("hp_p2", c.u), ph(c.k + 1)) << c.u;
        EXPECT_EQ(one("hp_p3", c.u), ph(c.k + 2)) << c.u;
    }
    /* unit 0 looks at phone 0 as its next phone, the last unit at P - 1 as
       the one before */
    EXPECT_EQ(one("hp_p2", 0), id("b"));
    EXPECT_EQ(one("hp_p0", 2 * P + 1), id("l"));
    EXPECT_EQ(one("hp_pp1", 2 * P + 1), id("e"));
}

TEST_F(FxHp, TargetsOfTheHalf)
{
    ordinary();
    struct { int u; int32_t dur, f0, nrg; } cases[] = {
        {-1, 0, 0, 0},      {0, 0, 0, 0},          {1, 25, 1000, 50},
        {2, 25, 1500, 50},  {first(3), 100, 1030, 80}, {second(3), 100, 1530, 80},
        {second(11), 300, 1610, 160}, {25, 0, 0, 0}};
    for (auto &c : cases) {
        EXPECT_EQ(one("hp_dur", c.u, 2), c.dur) << c.u;
        EXPECT_EQ(one("hp_f0", c.u, 1), c.f0) << c.u;
        EXPECT_EQ(one("hp_nrg", c.u, 1), c.nrg) << c.u;
    }
    ZEVA_diag d{};
    one("hp_f0", second(3), 1, &d);
    EXPECT_FLOAT_EQ(d.fval, 153.0f);
}

TEST_F(FxHp, PlaceInTheSyllable)
{
    ordinary();
    /* phones: 0 b 1 t 2 a | 3 e 4 n | 5 m 6 a 7 r | 8 t 9 r 10 e 11 l */
    struct { int u; const char *ppos; int pgrp; const char *strc; } cases[] = {
        {-1, "-", 0, "-1"},
        {0, "-", 0, "-1"},
        {first(0), "O", 2, "O2"},
        {second(1), "O", 2, "O2"},
        {first(2), "N", 1, "N2"}, /* e of the next syllable is a nucleus too */
        {second(3), "N", 1, "N2"},
        {first(4), "C", 1, "C1"},
        {first(5), "O", 1, "O1"},
        {first(8), "O", 2, "O2"}, /* onset cluster outside the first syllable */
        {second(9), "O", 2, "O2"},
        {first(10), "N", 1, "N1"},
        {second(11), "C", 1, "C1"},
        {25, "-", 0, "-1"}, /* after the last phone: class '-', l is no match */
    };
    for (auto &c : cases) {
        EXPECT_EQ(text("hp_ppos", c.u), c.ppos) << c.u;
        EXPECT_EQ(one("hp_pgrp", c.u), c.pgrp) << c.u;
        EXPECT_EQ(text("hp_strc_sp1", c.u), c.strc) << c.u;
    }
}

TEST_F(FxHp, StrcAfterUnsyllabifiedPhones)
{
    /* flags 0 (and -1, a break mark) read as none; after the last phone the
       class '-' then matches a last phone without flag */
    utt({{{{{{"a", -1}, {"b", 0}}, 0}}, 1}});
    EXPECT_EQ(text("hp_strc_sp1", 1), "-2");
    EXPECT_EQ(text("hp_strc_sp1", 5), "-2");
    EXPECT_EQ(text("hp_ppos", 1), "N");
}

TEST_F(FxHp, SyllableContext)
{
    ordinary();
    const int S = 4;
    /* syllables: 0 b t a, 1 e n, 2 m a r, 3 t r e l; ids 200 + j */
    struct { int u; int32_t s0, s1, s2, str, sonset, scoda; const char *spos; } cases[] = {
        {-1, 0, 0, 200, 0, 0, 0, "-"},
        {0, 0, 0, 200, 0, 0, 0, "-"},
        {first(0), 0, 200, 201, 1, 1, 0, "Init"},
        {second(2), 0, 200, 201, 1, 1, 0, "Init"},
        {first(3), 200, 201, 202, 0, 0, 1, "Mid"},
        {second(6), 201, 202, 203, 2, 1, 1, "Mid"},
        {first(8), 202, 203, 0, 0, 1, 1, "Final"},
        {second(11), 202, 203, 0, 0, 1, 1, "Final"},
        {25, 203, 0, 0, 0, 0, 0, "-"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(one("hp_s0", c.u), c.s0) << c.u;
        EXPECT_EQ(one("hp_s1", c.u), c.s1) << c.u;
        EXPECT_EQ(one("hp_s2", c.u), c.s2) << c.u;
        EXPECT_EQ(one("hp_str", c.u), c.str) << c.u;
        EXPECT_EQ(one("hp_sonset", c.u), c.sonset) << c.u;
        EXPECT_EQ(one("hp_scoda", c.u), c.scoda) << c.u;
        EXPECT_EQ(text("hp_spos", c.u), c.spos) << c.u;
        EXPECT_EQ(one("hp_nsyl", c.u), S) << c.u;
    }
}

TEST_F(FxHp, WordContextAndBoundaries)
{
    ordinary();
    /* words: 0 b t a e n (freq 1), 1 m a r (3), 2 t r e l (2); ids 100 + i */
    struct { int u; int32_t w0, w1, w2, freq; const char *wpos; int ini, fin; } cases[] = {
        {-1, 0, 0, 0, 0, "-", 0, 1},
        {0, 0, 0, 0, 0, "-", 0, 1},
        {first(0), 0, 100, 100, 1, "Init", 1, 0},
        {second(0), 0, 100, 100, 1, "Init", 1, 0},
        {first(1), 100, 100, 100, 1, "Init", 0, 0},
        {first(4), 100, 100, 101, 1, "Init", 0, 1}, /* n before m: coda then onset */
        {second(5), 100, 101, 101, 3, "Mid", 1, 0},
        {first(7), 101, 101, 102, 3, "Mid", 0, 1},
        {first(8), 101, 102, 102, 2, "Final", 1, 0},
        {second(11), 102, 102, 0, 2, "Final", 0, 1},
        {25, 0, 0, 0, 0, "-", 1, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(one("hp_w0", c.u), c.w0) << c.u;
        EXPECT_EQ(one("hp_w1", c.u), c.w1) << c.u;
        EXPECT_EQ(one("hp_w2", c.u), c.w2) << c.u;
        EXPECT_EQ(one("hp_w1freq", c.u), c.freq) << c.u;
        EXPECT_EQ(text("hp_wpos", c.u), c.wpos) << c.u;
        EXPECT_EQ(one("hp_ini_w", c.u), c.ini) << c.u;
        EXPECT_EQ(one("hp_fin_w", c.u), c.fin) << c.u;
    }
}

TEST_F(FxHp, WordBoundaryNeedsCodaThenOnset)
{
    /* a | e: nucleus then nucleus, and b | t: coda then coda, are no boundary */
    utt({{{{{{"a", 1}}, 1}}, 1}, {{{{{"e", 1}, {"b", 3}}, 1}}, 1}, {{{{{"t", 3}}, 0}}, 1}});
    EXPECT_EQ(one("hp_ini_w", first(1)), 0);
    EXPECT_EQ(one("hp_fin_w", first(0)), 0);
    EXPECT_EQ(one("hp_ini_w", first(3)), 0);
    EXPECT_EQ(one("hp_fin_w", first(2)), 0);
    /* one word over a coda-onset join is no boundary either */
    utt({{{{{{"a", 1}, {"b", 3}}, 1}, {{{"t", 2}, {"e", 1}}, 0}}, 1}});
    EXPECT_EQ(one("hp_ini_w", first(2)), 0);
    EXPECT_EQ(one("hp_fin_w", first(1)), 0);
}

TEST_F(FxHp, BreaksAtTheEdgeSyllables)
{
    ordinary();
    /* syllable 0 holds phones 0-2 (units 1-6), syllable 3 phones 8-11
       (units 17-24); the edge units count as the first and last phone */
    struct { int u, ini, fin; } cases[] = {{-1, 3, 0}, {0, 3, 0},  {6, 3, 0},  {7, 0, 0},
                                           {16, 0, 0}, {17, 0, 4}, {24, 0, 4}, {25, 0, 4}};
    for (auto &c : cases) {
        EXPECT_EQ(one("hp_ini_fsp1", c.u), c.ini) << c.u;
        EXPECT_EQ(one("hp_fin_fsp1", c.u), c.fin) << c.u;
        EXPECT_EQ(one("hp_ftype", c.u), 4) << c.u;
    }
    s->pst_break = -1; /* no break after the words */
    EXPECT_EQ(one("hp_fin_fsp1", 25), -1);
    EXPECT_EQ(one("hp_ftype", 3), -1);
    EXPECT_EQ(one("hp_fin_fsp1", 16), 0);
}

TEST_F(FxHp, ClassOfTheNextPhone)
{
    utt({{{{{{"a", 1}, {"ng", 3}}, 1}, {{{"b", 2}, {"b", 2}}, 0}}, 1}});
    struct { int u, x; } cases[] = {{-1, 0}, {0, 0}, {first(0), 1}, {second(0), 1}, {first(1), 0},
                                    {first(2), 4}, {second(3), 0}, {9, 0}};
    for (auto &c : cases)
        EXPECT_EQ(one("hp_xphon", c.u), c.x) << c.u;
}

TEST_F(FxHp, GenreOfTheClampedWord)
{
    s = ZEVA_spurt_new(v);
    const char *mk = "<spurt><usel genre=\"news\">x y</usel> <usel genre=\"talk\">z</usel> </spurt>";
    ZEVA_spurt_parse(s, mk, -1);
    ASSERT_EQ(ZEVA_spurt_no_words(s), 3);
    fill(s, v, {{{{{{"a", 1}}, 1}}, 1}, {{{{{"b", 1}}, 1}}, 1}, {{{{{"e", 1}}, 1}}, 1}}, false);
    ZEVA_diag d{};
    struct { int u; const char *genre; } cases[] = {{-1, "news"}, {0, "news"}, {first(1), "news"},
                                                    {second(2), "talk"}, {7, "talk"}};
    for (auto &c : cases) {
        EXPECT_NE(one("hp_genre_wp1", c.u, 0, &d), 0) << c.u;
        EXPECT_STREQ(d.text, c.genre) << c.u;
    }
    /* a word outside any usel element has no genre */
    ZEVA_spurt_delete(s);
    s = ZEVA_spurt_new(v);
    ZEVA_spurt_parse(s, "<spurt>x </spurt>", -1);
    fill(s, v, {{{{{{"a", 1}}, 1}}, 1}}, false);
    EXPECT_EQ(one("hp_genre_wp1", 1), 0);
}

/* Without phones, syllables or words every member gives its none value:
   0, the id of "-" (or "-1" for the stress class), -1 for the unset
   post-break type; the cluster members still read the context slots. */
TEST_F(FxHp, EmptyUtteranceGivesNone)
{
    utt({});
    ASSERT_EQ(ZEVA_spurt_no_units(s), 2);
    ZEVA_feat pp = feat("hp_ppos");
    int32_t hyphen = ZEVA_fx_text(&pp, "-"), minus1 = ZEVA_fx_text(&pp, "-1");
    for (int u = -1; u <= 1; u++)
        for (const Fx &f : ALL) {
            if (strstr(f.name, "htsc"))
                continue;
            int32_t want = 0;
            if (!strcmp(f.name, "hp_ppos") || !strcmp(f.name, "hp_spos") || !strcmp(f.name, "hp_wpos"))
                want = hyphen;
            else if (!strcmp(f.name, "hp_strc_sp1"))
                want = minus1;
            else if (!strcmp(f.name, "hp_ftype"))
                want = -1;
            else if (!strcmp(f.name, "hp_h") && u == 0)
                want = 1;
            EXPECT_EQ(one(f.name, u), want) << f.name << " u " << u;
        }
}

/* Every member over every unit (and one past either end) of empty,
   one-phone, unsyllabified and ordinary utterances, on half-phone and
   diphone voices, with diagnostic records: run under the sanitizers this
   catches any read outside the records. */
TEST_F(FxHp, SweepStaysInBounds)
{
    for (int unittype : {2, 0}) {
        ZEVA_spurt_delete(s); /* it borrows the voice */
        s = nullptr;
        ZEVA_voice_delete(v);
        v = featfix::voice();
        ZEVA_voice_set_unittype(v, unittype);
        for (int shape = 0; shape < 4; shape++) {
            if (shape == 0)
                utt({});
            else if (shape == 1)
                utt({{{{{{"a", 1}}, 1}}, 3}});
            else if (shape == 2) {
                /* phones whose syllable and word indexes name no record */
                utt({{{{{{"a", 1}, {"b", 3}}, 1}}, 1}});
                s->phones[1].sidx = 7;
                s->phones[1].widx = -3;
                s->syls[0].phone = -2;
                s->syls[0].no_phones = 9;
            } else
                ordinary();
            int units = ZEVA_spurt_no_units(s);
            EXPECT_EQ(units, unittype ? 2 * s->no_phones + 2 : s->no_phones + 1);
            for (int u = -1; u <= units; u++)
                for (const Fx &f : ALL)
                    one(f.name, u, 2);
        }
    }
}
