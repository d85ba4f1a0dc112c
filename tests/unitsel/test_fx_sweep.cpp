/* Every extractor of the catalog over every unit an utterance has (and
   one before and two past it), on empty, one-phone, ordinary and
   inconsistent utterances, on diphone and half-phone voices, in run and
   build mode with and without build data, into outputs and records of
   exactly the extractor's width on the heap: under the sanitizers any
   read outside the records and any write past the width shows. Also the
   extraction pass over an architecture of the whole catalog. */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "feat_fixture.h"
#include "front/xml.h"
#include "unitsel/ZEVA_array.h"
#include "unitsel/fx_catalog.h"
#include "voice/voice.h"

namespace {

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

/* Phone k has dur 0.05 (k + 1), F0 100 + k and 140 + k in its halves, log
   energy k - 2, cluster slot 100 k + i; the context slots 9000 + i and
   9500 + i. */
void fill(ZEVA_spurt *s, ZEVA_voice *v, const std::vector<Word> &words, bool add_words)
{
    for (size_t i = 0; i < words.size(); i++) {
        int wi = (int)i;
        if (add_words) {
            ZEVA_spurt_add_word(s);
            s->words[wi].id = 100 + wi;
        }
        s->words[wi].freq = words[i].freq;
        s->words[wi].syl = s->no_syls;
        s->words[wi].phone = s->no_phones;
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
                q->stress = sy.stress;
                q->sylpos = p.flag;
                q->dur = 0.05f * (float)(k + 1);
                q->start = 0.05f * (float)k;
                q->end = q->start + q->dur;
                q->f0h1 = 100.0f + (float)k;
                q->f0h2 = 140.0f + (float)k;
                q->lognrg = (float)k - 2.0f;
                for (int c = 0; c < ZEVA_SPURT_HTSC; c++)
                    q->htsc[c] = 100 * k + c;
            }
        }
        s->words[wi].no_syls = s->no_syls - s->words[wi].syl;
        s->words[wi].no_phones = s->no_phones - s->words[wi].phone;
    }
    for (int c = 0; c < ZEVA_SPURT_HTSC; c++) {
        s->htsc_lead[c] = 9000 + c;
        s->htsc_trail[c] = 9500 + c;
    }
}

/* Four words (six syllables, 15 phones, the archiphone among them) under
   a "spurt" element with a name and the count attributes, two "usel"
   genres, a mark and breaks before and after. */
const char ORDINARY_MARKUP[] =
    "<spurt spurt_id=\"u7\" phrases=\"3\" phrase=\"2\" utt_syls=\"9\" utt_words=\"5\" pre_syls=\"2\" "
    "pre_words=\"1\" pst_syls=\"3\" pst_words=\"1\"><break type=\"2\"/><usel genre=\"news\">w x</usel> y "
    "<mark name=\"m1\"/><usel genre=\"poem\">z</usel><break time=\"0.3\" type=\"3\"/></spurt>";
const std::vector<Word> ORDINARY_WORDS = {
    {{{{{"b", 2}, {"t", 2}, {"a", 1}}, 1}, {{{"e", 1}, {"n", 3}}, 0}}, 1},
    {{{{{"m", 2}, {"a", 1}, {"r", 3}}, 2}}, 3},
    {{{{{"t", 2}, {"r", 2}, {"e", 1}, {"l", 3}}, 0}}, 0},
    {{{{{"ng", 2}, {"A", 1}}, 1}, {{{"rr", 2}}, 0}}, 2}};

enum Shape { EMPTY, BARE_PHONE, ONE_PHONE_WORD, ORDINARY, INCONSISTENT, NSHAPES };
const char *const SHAPE_NAMES[] = {"empty", "bare phone", "one-phone word", "ordinary", "inconsistent"};

ZEVA_spurt *make_utt(ZEVA_voice *v, Shape shape)
{
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    switch (shape) {
    case EMPTY:
        break;
    case BARE_PHONE: /* before syllabification: no syllable, no word */
        ZEVA_spurt_add_phone(s)->pidx = featfix::pid(v, "a");
        break;
    case ONE_PHONE_WORD:
        fill(s, v, {{{{{{"e", 1}}, 1}}, 1}}, true);
        break;
    case ORDINARY:
    case INCONSISTENT:
        ZEVA_spurt_parse(s, ORDINARY_MARKUP, -1);
        EXPECT_EQ(ZEVA_spurt_no_words(s), (int)ORDINARY_WORDS.size()) << ZEVA_buf_get(ZEVA_spurt_error(s));
        if (ZEVA_spurt_no_words(s) != (int)ORDINARY_WORDS.size())
            break;
        fill(s, v, ORDINARY_WORDS, false);
        EXPECT_EQ(s->no_phones, 15);
        if (shape == ORDINARY)
            break;
        /* indexes naming no record, counts running past the arrays, flags,
           stresses and breaks out of every range, phone ids the voice
           does not have */
        s->phones[0].sidx = 99;
        s->phones[1].widx = -5;
        s->phones[2].sylpos = -1;
        s->phones[3].sylpos = 7;
        s->phones[4].pidx = 999;
        s->phones[5].pidx = -1;
        s->phones[6].pidx = 0;
        s->phones[7].stress = INT32_MAX;
        s->phones[13].sidx = -3;
        s->phones[13].widx = 40;
        s->syls[0].phone = -2;
        s->syls[1].no_phones = 40;
        s->syls[2].widx = -1;
        s->syls[3].widx = 77;
        s->syls[4].stress = -9;
        s->words[0].syl = 50;
        s->words[1].no_syls = 9;
        s->words[2].phone = -7;
        s->words[3].no_phones = 100;
        s->words[3].freq = INT32_MIN;
        s->words[2].id = 0;
        s->pre_break = INT32_MIN;
        s->pst_break = INT32_MAX;
        break;
    default:
        break;
    }
    return s;
}

/* Modes of the direct calls: the building flag and the build data. */
enum Mode { RUN, BUILD_NO_DATA, BUILD_DATA, BUILD_SHORT_DATA, NMODES };
const char *const MODE_NAMES[] = {"run", "build, no data", "build, data", "build, short data"};

/* Dictionaries a dictionary entry may borrow. */
enum Dict { NO_DICT, PHONE_DICT, WORD_DICT, SYL_DICT, OTHER_DICT, READ_ONLY, NDICTS };
const char *const DICT_NAMES[] = {"none", "phone", "word", "syllable", "other", "read-only"};

int32_t build_width()
{
    int32_t w = 0;
    for (int i = 0; i < ZEVA_FX_NCAT; i++)
        if (ZEVA_FX_BUILD[i])
            w += ZEVA_FX_WIDTH[i];
    return w;
}

/* Build column of a catalog build feature as an architecture of the whole
   catalog gives it; -1 for run features. */
int32_t build_column(int aidx)
{
    if (!ZEVA_FX_BUILD[aidx])
        return -1;
    int32_t b = 0;
    for (int i = 0; i < aidx; i++)
        if (ZEVA_FX_BUILD[i])
            b += ZEVA_FX_WIDTH[i];
    return b;
}

/* Build data of rows x cols: ordinary values with a few that no
   recording gives (not a number, far out of the integer range). */
ZEVA_farray *build_data(int32_t rows, int32_t cols)
{
    ZEVA_farray *a = ZEVA_farray_new(rows, cols);
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c < cols; c++) {
            float x = (float)r + 0.25f * (float)c - 3.0f;
            if ((r + c) % 11 == 5)
                x = __builtin_nanf("");
            else if ((r + c) % 13 == 6)
                x = (r & 1) ? 3.0e30f : -3.0e30f;
            ZEVA_farray_set(a, r, c, x);
        }
    return a;
}

const char *level_text(int level)
{
    switch (level) {
    case ZEVA_FX_LEVEL_PHONE: return "phone";
    case ZEVA_FX_LEVEL_WORD: return "word";
    case ZEVA_FX_LEVEL_SYL: return "syllable";
    default: return "other";
    }
}

const int32_t UNWRITTEN = -0x5EADBEEF;

} // namespace

struct FxSweep : ::testing::Test {
    ZUTA_dict *rodict = nullptr;
    std::vector<char> roimage;
    /* first fault of each extractor, so that one fault does not flood */
    std::map<std::string, std::string> faults;

    FxSweep()
    {
        ZUTA_dict *e = ZUTA_dict_new_empty(16);
        for (const char *w : {"-", "-1", "N1", "O2", "news", "a", "u7", "Mono"})
            ZUTA_dict_add_entry(e, w, (int32_t)strlen(w));
        roimage.assign((size_t)ZUTA_dict_data_sz(e) + 8, 0);
        ZUTA_dict_fill_data(e, roimage.data());
        ZUTA_dict_delete(e);
        rodict = ZUTA_dict_new_const(roimage.data());
    }
    ~FxSweep() override { ZUTA_dict_delete(rodict); }

    void fault(int aidx, const std::string &where, const std::string &what)
    {
        std::string &f = faults[ZEVA_FX_LBL[aidx]];
        if (f.empty())
            f = what + " (" + where + ")";
    }

    ZEVA_feat entry(ZEVA_voice *v, int aidx, Dict dict, int precision)
    {
        ZEVA_feat f{};
        f.aidx = aidx;
        f.fidx = aidx;
        f.bidx = build_column(aidx);
        f.precision = precision;
        if (ZEVA_FX_TYPES[aidx] == ZEVA_FX_DICTIONARY) {
            static const int levels[] = {0, ZEVA_FX_LEVEL_PHONE, ZEVA_FX_LEVEL_WORD, ZEVA_FX_LEVEL_SYL,
                                         ZEVA_FX_LEVEL_OTHER, ZEVA_FX_LEVEL_OTHER};
            f.level = levels[dict];
            ZUTA_dict *d[] = {nullptr, ZEVA_voice_pdict(v), ZEVA_voice_wdict(v), ZEVA_voice_sdict(v),
                              ZEVA_voice_mdict(v), rodict};
            f.dictionary = d[dict];
        }
        return f;
    }

    /* One call into an exact-size output (and record array when diag),
       checking that every column is written and every record describes
       its column. */
    std::vector<int32_t> call(ZEVA_spurt *s, int aidx, int u, const ZEVA_feat &f, bool diag,
                              const std::string &where)
    {
        const int w = ZEVA_FX_WIDTH[aidx];
        std::unique_ptr<int32_t[]> out(new int32_t[(size_t)w]);
        for (int k = 0; k < w; k++)
            out[(size_t)k] = UNWRITTEN;
        ZEVA_diag *d = diag ? ZEVA_diag_new(w) : nullptr;
        ZEVA_FX_FUNCTIONS[aidx](s, out.get(), u, &f, d);
        std::vector<int32_t> r(out.get(), out.get() + w);
        for (int k = 0; k < w; k++) {
            if (r[(size_t)k] == UNWRITTEN)
                fault(aidx, where, "column " + std::to_string(k) + " not written");
            if (!d)
                continue;
            const ZEVA_diag &e = d[k];
            if (!e.label || strcmp(e.label, ZEVA_FX_LBL[aidx]))
                fault(aidx, where, "record " + std::to_string(k) + " has label " + (e.label ? e.label : "NULL"));
            else if (e.type != ZEVA_FX_TYPES[aidx])
                fault(aidx, where, "record " + std::to_string(k) + " has type " + std::to_string(e.type));
            else if (e.type == ZEVA_FX_DICTIONARY && !e.text)
                fault(aidx, where, "record " + std::to_string(k) + " has no text");
            else if (e.type == ZEVA_FX_FIXED_POINT && e.fval != ZEVA_feat_int2ext_float(&f, r[(size_t)k]))
                fault(aidx, where, "record " + std::to_string(k) + " value differs from its column");
            else if (e.type != ZEVA_FX_DICTIONARY && e.type != ZEVA_FX_FIXED_POINT && e.ival != r[(size_t)k])
                fault(aidx, where, "record " + std::to_string(k) + " value differs from its column");
        }
        ZEVA_diag_delete(d);
        return r;
    }

    void report()
    {
        for (auto &f : faults)
            ADD_FAILURE() << f.first << ": " << f.second;
    }
};

TEST_F(FxSweep, CatalogIsComplete)
{
    int built = 0, build = 0;
    for (int i = 0; i < ZEVA_FX_NCAT; i++) {
        EXPECT_NE(ZEVA_FX_FUNCTIONS[i], nullptr) << ZEVA_FX_LBL[i];
        EXPECT_GE(ZEVA_FX_WIDTH[i], 1) << ZEVA_FX_LBL[i];
        if (i > 0) {
            EXPECT_LT(strcmp(ZEVA_FX_LBL[i - 1], ZEVA_FX_LBL[i]), 0) << ZEVA_FX_LBL[i];
        }
        built += ZEVA_FX_FUNCTIONS[i] != nullptr;
        build += ZEVA_FX_BUILD[i];
    }
    EXPECT_EQ(built, 161);
    EXPECT_EQ(build, 18);
    EXPECT_EQ(build_width(), 62);
}

/* The values of a call do not depend on whether records are asked for,
   nor on the building flag or the build data for run features. */
TEST_F(FxSweep, EveryExtractorStaysInBounds)
{
    const int32_t bw = build_width();
    for (int unittype : {0, 2}) {
        ZEVA_voice *v = featfix::voice();
        ZEVA_voice_set_unittype(v, unittype);
        for (int shape = 0; shape < NSHAPES; shape++) {
            ZEVA_spurt *s = make_utt(v, (Shape)shape);
            const int units = ZEVA_spurt_no_units(s);
            EXPECT_EQ(units, unittype ? 2 * s->no_phones + 2 : s->no_phones + 1);
            /* run values of run mode, by extractor, unit and dictionary */
            std::map<std::string, std::vector<int32_t>> run_values;
            for (int mode = 0; mode < NMODES; mode++) {
                s->building = mode != RUN; /* the flag the utterance took from its voice */
                ZEVA_farray *sup = mode == BUILD_DATA         ? build_data(units, bw)
                                   : mode == BUILD_SHORT_DATA ? build_data(1, 1)
                                                              : nullptr;
                ZEVA_spurt_set_sup(s, sup);
                for (int i = 0; i < ZEVA_FX_NCAT; i++) {
                    if (!ZEVA_FX_FUNCTIONS[i])
                        continue;
                    const int ndicts = ZEVA_FX_TYPES[i] == ZEVA_FX_DICTIONARY ? NDICTS : 1;
                    for (int dict = 0; dict < ndicts; dict++)
                        for (int precision : {0, 3}) {
                            if (precision && ZEVA_FX_TYPES[i] != ZEVA_FX_FIXED_POINT)
                                continue;
                            ZEVA_feat f = entry(v, i, (Dict)dict, precision);
                            for (int u = -1; u <= units + 1; u++) {
                                std::string where = std::string(unittype ? "half-phone" : "diphone") + ", " +
                                                    SHAPE_NAMES[shape] + ", " + MODE_NAMES[mode] +
                                                    ", dictionary " + DICT_NAMES[dict] + ", precision " +
                                                    std::to_string(precision) + ", unit " + std::to_string(u);
                                std::vector<int32_t> plain = call(s, i, u, f, false, where);
                                std::vector<int32_t> rec = call(s, i, u, f, true, where + ", records");
                                if (plain != rec)
                                    fault(i, where, "values differ with records");
                                if (ZEVA_FX_BUILD[i])
                                    continue;
                                std::string key = std::to_string(dict) + "/" + std::to_string(precision) + "/" +
                                                  std::to_string(u) + "/" + ZEVA_FX_LBL[i];
                                if (mode == RUN)
                                    run_values[key] = plain;
                                else if (run_values[key] != plain)
                                    fault(i, where, "run value differs from run mode");
                            }
                        }
                }
                ZEVA_spurt_set_sup(s, nullptr);
                ZEVA_farray_delete(sup);
            }
            ZEVA_spurt_delete(s);
        }
        ZEVA_voice_delete(v);
    }
    report();
}

/* An architecture of every run feature followed by every build feature:
   the pass in build mode fills each row as the extractors called alone
   do, collects the tokens, and a run-mode pass over the same utterance
   gives the same run columns. */
TEST_F(FxSweep, PassOverTheWholeCatalog)
{
    for (int unittype : {0, 2}) {
        SCOPED_TRACE(unittype ? "half-phone" : "diphone");
        ZEVA_voice *v = featfix::voice();
        ZEVA_voice_set_unittype(v, unittype);
        ZEVA_featmgr *m = ZEVA_featmgr_new(ZEVA_FX_NCAT);
        for (int build = 0; build <= 1; build++)
            for (int i = 0; i < ZEVA_FX_NCAT; i++)
                if (ZEVA_FX_BUILD[i] == build) {
                    const char *lv = level_text(featfix::natural_level(ZEVA_FX_LBL[i]));
                    EXPECT_EQ(featfix::add(v, m, ZEVA_FX_LBL[i], lv, 2), 1) << ZEVA_FX_LBL[i];
                }
        ASSERT_EQ(ZEVA_featmgr_no_feats_mgr(m), ZEVA_FX_NCAT);
        const int32_t W = ZEVA_featmgr_width_mgr(m), RW = ZEVA_featmgr_runwidth_mgr(m);
        EXPECT_EQ(W - RW, build_width());
        featfix::finalise(v, m);

        ZEVA_spurt *s = make_utt(v, ORDINARY);
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_PROS_END);
        ASSERT_EQ(s->building, 1);
        const int units = ZEVA_spurt_no_units(s);
        ZEVA_farray *sup = build_data(units, W - RW);
        ZEVA_spurt_set_sup(s, sup);
        s->diag = ZEVA_diag_new(units * W);
        ZEVA_featmgr_fx_mgr(m, s);
        EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_FEAT_END);
        EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_OK) << ZEVA_buf_get(ZEVA_spurt_error(s));
        auto rows = featfix::rows(s);
        ASSERT_EQ((int)rows.size(), units);
        ASSERT_EQ(s->fx_width, W);
        for (int k = 0; k < ZEVA_FX_NCAT; k++) {
            const ZEVA_feat *f = ZEVA_feat_feat_mgr(m, k);
            for (int u = 0; u < units; u++) {
                std::vector<int32_t> one = call(s, f->aidx, u, *f, false, "unit " + std::to_string(u));
                std::vector<int32_t> got(rows[(size_t)u].begin() + f->offset,
                                         rows[(size_t)u].begin() + f->offset + (long)one.size());
                if (got != one)
                    fault(f->aidx, "unit " + std::to_string(u), "pass row differs from the extractor");
                const ZEVA_diag *d = s->diag + (size_t)u * (size_t)W + (size_t)f->offset;
                if (!d->label || strcmp(d->label, ZEVA_FX_LBL[f->aidx]))
                    fault(f->aidx, "unit " + std::to_string(u), "pass record has another label");
            }
        }
        /* tokens went to the voice; the archiphone's units are refused */
        EXPECT_NE(std::string(ZEVA_buf_get(ZEVA_voice_error(v))).find("Feat: bad phone name: "), std::string::npos);

        ZEVA_voice_buildfinished(v);
        ZEVA_spurt *rs = make_utt(v, ORDINARY);
        ZEVA_spurt_overide_status(rs, ZEVA_SPURT_PROS_END);
        ZEVA_featmgr_fx_mgr(m, rs);
        EXPECT_EQ(ZEVA_spurt_status(rs), ZEVA_SPURT_FEAT_END) << ZEVA_buf_get(ZEVA_spurt_error(rs));
        ASSERT_EQ(rs->fx_width, RW);
        auto run_rows = featfix::rows(rs);
        ASSERT_EQ(run_rows.size(), rows.size());
        for (size_t u = 0; u < rows.size(); u++)
            EXPECT_EQ(run_rows[u], std::vector<int32_t>(rows[u].begin(), rows[u].begin() + RW)) << "unit " << u;

        ZEVA_spurt_delete(rs);
        ZEVA_diag_delete(s->diag);
        s->diag = nullptr;
        ZEVA_spurt_set_sup(s, nullptr);
        ZEVA_farray_delete(sup);
        ZEVA_spurt_delete(s);
        ZEVA_featmgr_delete(m);
        ZEVA_voice_delete(v);
    }
    report();
}
