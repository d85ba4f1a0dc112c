/*
 * Runs the syllable, word and phrase context extractors on small made-up utterances and compares
 * the results with tables worked out by hand. The fixture turns a text such as "ab.ba ta" into
 * word, syllable and phone records, and a lookup by name then calls an extractor directly for one
 * unit or for the whole range of units. Tests share the fixture's voice and its current utterance,
 * so utt(), marked() or fresh() has to run before any value is read. Catalog rows are checked
 * against the same tables of names, and the last test compares the feature manager's output with
 * the direct calls.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "feat_fixture.h"
#include "front/xml.h"
#include "unitsel/fx_catalog.h"
#include "unitsel/fx_ctx.h"

namespace {

// type holds the expected catalog type: CatalogRowsAgree compares it with the catalog, and
// DiagnosticRecords uses it to choose between the text and the integer field of a record.
struct Fx {
    const char *name;
    ZEVA_fx_function fn;
    int type;
};

/* Catalog types as the catalog gives them; every member is one column. */
const Fx SYLWORD[] = {
    {"bnd_w", fx_bnd_w, ZEVA_FX_BOOLEAN},     {"nuc_sp2", fx_nuc_sp2, ZEVA_FX_DICTIONARY},
    {"s0p1", fx_s0p1, ZEVA_FX_DICTIONARY},    {"s0p2n", fx_s0p2n, ZEVA_FX_INTEGER},
    {"s3p2", fx_s3p2, ZEVA_FX_DICTIONARY},    {"s3p2n", fx_s3p2n, ZEVA_FX_INTEGER},
    {"sp1", fx_sp1, ZEVA_FX_DICTIONARY},      {"sp2", fx_sp2, ZEVA_FX_DICTIONARY},
    {"sp2fnb", fx_sp2fnb, ZEVA_FX_INTEGER},   {"sp2fnf", fx_sp2fnf, ZEVA_FX_INTEGER},
    {"sp2n", fx_sp2n, ZEVA_FX_INTEGER},       {"sp2nb", fx_sp2nb, ZEVA_FX_INTEGER},
    {"sp2nf", fx_sp2nf, ZEVA_FX_INTEGER},     {"sp2wn", fx_sp2wn, ZEVA_FX_INTEGER},
    {"sp2wnb", fx_sp2wnb, ZEVA_FX_INTEGER},   {"sp2wnf", fx_sp2wnf, ZEVA_FX_INTEGER},
    {"w0p2n", fx_w0p2n, ZEVA_FX_INTEGER},     {"w3p2n", fx_w3p2n, ZEVA_FX_INTEGER},
    {"wp1", fx_wp1, ZEVA_FX_DICTIONARY},      {"wp2", fx_wp2, ZEVA_FX_DICTIONARY},
    {"wp2fnb", fx_wp2fnb, ZEVA_FX_INTEGER},   {"wp2fnf", fx_wp2fnf, ZEVA_FX_INTEGER},
    {"wp2n", fx_wp2n, ZEVA_FX_INTEGER},
};

const Fx COUNTS[] = {
    {"nphr_up2", fx_nphr_up2, ZEVA_FX_INTEGER},   {"nphr_up2nb", fx_nphr_up2nb, ZEVA_FX_INTEGER},
    {"nphr_up2nf", fx_nphr_up2nf, ZEVA_FX_INTEGER}, {"nsyl_f0p2", fx_nsyl_f0p2, ZEVA_FX_INTEGER},
    {"nsyl_f2p2", fx_nsyl_f2p2, ZEVA_FX_INTEGER}, {"nsyl_fp2", fx_nsyl_fp2, ZEVA_FX_INTEGER},
    {"nsyl_up2", fx_nsyl_up2, ZEVA_FX_INTEGER},   {"nwrd_f0p2", fx_nwrd_f0p2, ZEVA_FX_INTEGER},
    {"nwrd_f2p2", fx_nwrd_f2p2, ZEVA_FX_INTEGER}, {"nwrd_fp2", fx_nwrd_fp2, ZEVA_FX_INTEGER},
    {"nwrd_up2", fx_nwrd_up2, ZEVA_FX_INTEGER},
};

std::vector<Fx> all()
{
    std::vector<Fx> r(std::begin(SYLWORD), std::end(SYLWORD));
    r.insert(r.end(), std::begin(COUNTS), std::end(COUNTS));
    return r;
}

// The index returned here is shared by the catalog's parallel arrays of labels, types, widths,
// build flags and functions. A name without a label gives -1, which must not be used as an index.
int aidx(const char *name)
{
    for (int i = 0; i < ZEVA_FX_NCAT; i++)
        if (!strcmp(ZEVA_FX_LBL[i], name))
            return i;
    return -1;
}

const Fx &find(const char *name)
{
    for (const Fx &f : SYLWORD)
        if (!strcmp(f.name, name))
            return f;
    for (const Fx &f : COUNTS)
        if (!strcmp(f.name, name))
            return f;
    // The function returns a reference, so an unknown name still has to yield some entry. The
    // failure is recorded without leaving the function, and the first table entry lets the caller
    // run on.
    ADD_FAILURE() << "no extractor " << name;
    return SYLWORD[0];
}

/* Syllable ids are 101, 102, ... and word ids 201, 202, ... in utterance
   order, so that identities read as positions. */
enum { SYL_ID = 101, WORD_ID = 201 };

} // namespace

/* Utterances written as text: words split by blanks, syllables by "."
   and one letter per phone; a and e are nuclei, consonants before the
   first nucleus of their syllable onsets, the others codas. */
struct FxCtx : ::testing::Test {
    ZEVA_voice *v = featfix::voice();
    // Stays null until fresh() runs, directly or through utt() or marked().
    ZEVA_spurt *s = nullptr;
    // The utterance was created from the voice, so it has to go first.
    ~FxCtx() override
    {
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
    void fresh()
    {
        ZEVA_spurt_delete(s);
        s = ZEVA_spurt_new(v);
    }
    /* Appends the words of text to the utterance. */
    void add(const std::string &text)
    {
        size_t i = 0;
        // Empty text adds no word. After the last word i becomes size + 1, which ends the loop;
        // for "ab ba" the words start at 0 and 3.
        while (i < text.size()) {
            size_t e = text.find(' ', i);
            if (e == std::string::npos)
                e = text.size();
            add_word(text.substr(i, e - i));
            i = e + 1;
        }
    }
    // Takes the current syllable and phone totals as the start of the word, appends the records,
    // then gets the word's own counts from the growth of those totals.
    void add_word(const std::string &w)
    {
        int widx = s->no_words;
        ZEVA_spurt_add_word(s);
        s->words[widx].id = WORD_ID + widx;
        s->words[widx].syl = s->no_syls;
        s->words[widx].phone = s->no_phones;
        size_t i = 0;
        // The test is <= so that an empty piece still makes a syllable: an empty word gets one
        // syllable without phones, and so does a trailing ".". For "ab" i goes from 0 to 3 and the
        // loop ends after one syllable.
        while (i <= w.size()) {
            size_t e = w.find('.', i);
            if (e == std::string::npos)
                e = w.size();
            int sidx = s->no_syls;
            ZEVA_spurt_add_syl(s);
            // The phone range is written before its phones exist: it starts at the current total,
            // and its length is the number of letters because one letter is one phone.
            s->syls[sidx] = {widx, SYL_ID + sidx, s->no_phones, (int32_t)(e - i), 0};
            bool seen = false;
            for (size_t k = i; k < e; k++) {
                char c[2] = {w[k], 0};
                bool nuc = c[0] == 'a' || c[0] == 'e';
                ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
                p->widx = widx;
                p->sidx = sidx;
                p->pidx = featfix::pid(v, c);
                // Codes are 1 for a nucleus, 2 for an onset and 3 for a coda. "bat" gives 2, 1, 3,
                // while "bt" gives 2, 2 because no nucleus has been seen; seen starts again with
                // each syllable.
                p->sylpos = nuc ? 1 : seen ? 3 : 2;
                seen = seen || nuc;
            }
            i = e + 1;
        }
        // In "ab.ba ta.ban.e" the second word starts at syllable 2 and phone 4, so it gets 5 - 2 =
        // 3 syllables and 10 - 4 = 6 phones.
        s->words[widx].no_syls = s->no_syls - s->words[widx].syl;
        s->words[widx].no_phones = s->no_phones - s->words[widx].phone;
    }
    void utt(const std::string &text)
    {
        fresh();
        add(text);
    }
    /* Parses a "spurt" element with the attributes given, then adds the
       words of text as records (the parsed word stays word 0). */
    void marked(const std::string &attrs, const std::string &text)
    {
        fresh();
        // The single x gives the parser exactly one word inside the element, which is what the
        // word count check below relies on.
        std::string m = "<spurt " + attrs + ">x</spurt>";
        // The parse counts as successful when the string it returns does not start with a
        // terminator. A failed assertion leaves marked(), not the test that called it.
        ASSERT_NE(*ZEVA_spurt_parse(s, m.c_str(), (int)m.size()), '\0');
        ASSERT_EQ(s->no_words, 1);
        s->no_words = 0; /* let add() write the word records again */
        add(text);
    }
    // Calls the extractor with a feature that has nothing but its catalog index set, so there is
    // no dictionary, and with no diagnostic record. A result of -77 means the extractor wrote
    // nothing.
    int32_t one(const char *name, int u)
    {
        const Fx &f = find(name);
        ZEVA_feat feat = {};
        feat.aidx = aidx(name);
        int32_t out[2] = {-77, -77}; /* one guard column */
        f.fn(s, out, u, &feat, nullptr);
        // An EXPECT is needed because the function returns a value; the fatal ASSERT forms work
        // only in functions returning void.
        EXPECT_EQ(out[1], -77) << name << " wrote past its column";
        return out[0];
    }
    /* Values of one extractor for units -1 .. P. */
    std::vector<int32_t> row(const char *name)
    {
        std::vector<int32_t> r;
        // Gives P + 2 values, with unit u at index u + 1. Unit u joins phone u - 1 on its left to
        // phone u on its right, so unit 0 has no left phone and unit P no right one.
        for (int u = -1; u <= s->no_phones; u++)
            r.push_back(one(name, u));
        return r;
    }
    int id(const char *p) { return featfix::pid(v, p); }
};

TEST_F(FxCtx, CatalogRowsAgree)
{
    for (const Fx &f : all()) {
        int a = aidx(f.name);
        // Has to be fatal, since -1 would index before the start of the catalog arrays below.
        ASSERT_GE(a, 0) << f.name;
        EXPECT_EQ(ZEVA_FX_TYPES[a], f.type) << f.name;
        EXPECT_EQ(ZEVA_FX_WIDTH[a], 1) << f.name;
        EXPECT_EQ(ZEVA_FX_BUILD[a], 0) << f.name;
        // A row without a function is accepted here, and ExtractionPass leaves such rows out.
        if (ZEVA_FX_FUNCTIONS[a]) {
            EXPECT_EQ(ZEVA_FX_FUNCTIONS[a], f.fn) << f.name;
        }
    }
}

/* Two words of 2 and 3 syllables, 10 phones: every unit from -1 to the
   final one. */
TEST_F(FxCtx, SyllableAndWordTable)
{
    // Phones are a b, b a, t a, b a n, e. Positions from the front and the back count from 1 and
    // add up to the size plus 1: unit 7, the a of "ban", is 2 from either end of 3 phones, and its
    // syllable is 4 from the front and 2 from the back of 5. At the outer units some size members
    // still see a neighbour: s3p2n at -1 is 2, the first syllable's phones, and w0p2n at 10 is 3,
    // the last word's syllables.
    utt("ab.ba ta.ban.e");
    ASSERT_EQ(s->no_phones, 10);
    ASSERT_EQ(s->no_syls, 5);
    int a = id("a"), e = id("e");
    struct {
        const char *name;
        std::vector<int32_t> u; /* units -1, 0, .., 10 */
    } cases[] = {
        {"bnd_w", {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"nuc_sp2", {0, a, a, a, a, a, a, a, a, a, e, 0}},
        {"sp1", {0, 0, 101, 101, 102, 102, 103, 103, 104, 104, 104, 105}},
        {"sp2", {0, 101, 101, 102, 102, 103, 103, 104, 104, 104, 105, 0}},
        {"s0p1", {0, 0, 0, 0, 101, 101, 102, 102, 103, 103, 103, 104}},
        {"s3p2", {0, 102, 102, 103, 103, 104, 104, 105, 105, 105, 0, 0}},
        {"s0p2n", {0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 3, 1}},
        {"s3p2n", {2, 2, 2, 2, 2, 3, 3, 1, 1, 1, 0, 0}},
        {"sp2n", {0, 2, 2, 2, 2, 2, 2, 3, 3, 3, 1, 0}},
        {"sp2nb", {0, 2, 1, 2, 1, 2, 1, 3, 2, 1, 1, 0}},
        {"sp2nf", {0, 1, 2, 1, 2, 1, 2, 1, 2, 3, 1, 0}},
        {"sp2fnb", {0, 5, 5, 4, 4, 3, 3, 2, 2, 2, 1, 0}},
        {"sp2fnf", {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 0}},
        {"sp2wn", {0, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 0}},
        {"sp2wnb", {0, 2, 2, 1, 1, 3, 3, 2, 2, 2, 1, 0}},
        {"sp2wnf", {0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 3, 0}},
        {"wp1", {0, 0, 201, 201, 201, 201, 202, 202, 202, 202, 202, 202}},
        {"wp2", {0, 201, 201, 201, 201, 202, 202, 202, 202, 202, 202, 0}},
        {"wp2n", {0, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 0}},
        {"wp2fnb", {0, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0}},
        {"wp2fnf", {0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 0}},
        {"w0p2n", {0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 3}},
        {"w3p2n", {2, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (auto &c : cases)
        EXPECT_EQ(row(c.name), c.u) << c.name;
}

TEST_F(FxCtx, OneSyllableWord)
{
    // The only syllable is both first and last, so its position is 1 from either side. Its size of
    // 2 shows up as the next syllable's at unit -1 and as the previous one's at unit 2, and there
    // is no neighbour in between.
    utt("ab");
    struct { const char *name; std::vector<int32_t> u; /* -1, 0, 1, 2 */ } cases[] = {
        {"bnd_w", {1, 1, 0, 1}},  {"sp2fnb", {0, 1, 1, 0}}, {"sp2fnf", {0, 1, 1, 0}},
        {"sp2nb", {0, 2, 1, 0}},  {"sp2nf", {0, 1, 2, 0}},  {"sp2n", {0, 2, 2, 0}},
        {"s0p2n", {0, 0, 0, 2}},  {"s3p2n", {2, 0, 0, 0}},  {"w0p2n", {0, 0, 0, 1}},
        {"w3p2n", {1, 0, 0, 0}},
    };
    for (auto &c : cases)
        EXPECT_EQ(row(c.name), c.u) << c.name;
}

TEST_F(FxCtx, NucleusIsTheSyllablesLastOne)
{
    // The second syllable has no nucleus and gives 0; the third has two, and the later one, e,
    // wins.
    utt("bat.bt.ae");
    int a = id("a"), e = id("e");
    EXPECT_EQ(row("nuc_sp2"), (std::vector<int32_t>{0, a, a, a, 0, 0, e, e, 0}));
    /* a syllable record reaching past the phones reads only real ones */
    s->syls[2].no_phones = 50;
    // The record now claims phones -3 to 46, of which 0 to 6 exist. The last nucleus among those
    // is still the e at phone 6, so the expected value stays the same.
    s->syls[2].phone = -3;
    EXPECT_EQ(one("nuc_sp2", 6), e);
}

/* A boundary needs both the word and the syllable to change. */
TEST_F(FxCtx, BoundaryNeedsWordAndSyllable)
{
    // Unit 2 joins b to b across the word break and is a boundary, as are units -1, 0 and 4 at the
    // edges.
    utt("ab ba");
    EXPECT_EQ(row("bnd_w"), (std::vector<int32_t>{1, 1, 0, 1, 0, 1}));
    s->phones[2].sidx = 0; /* word changes, syllable does not */
    EXPECT_EQ(one("bnd_w", 2), 0);
}

/* Utterance attributes absent: the own counts and the fixed defaults. */
TEST_F(FxCtx, CountsWithoutAttributes)
{
    marked("", "ab.a");
    ASSERT_EQ(s->no_phones, 3);
    // The members with f0 and f2 change at the edges. nsyl_f0p2 is -1 at unit -1, the default 0 at
    // units 0 to 2 and the utterance's own 2 syllables at unit 3; nsyl_f2p2 runs the other way
    // round.
    struct { const char *name; std::vector<int32_t> u; /* -1 .. 3 */ } cases[] = {
        {"nphr_up2", {1, 1, 1, 1, 1}},     {"nphr_up2nf", {1, 1, 1, 1, 1}}, {"nphr_up2nb", {1, 1, 1, 1, 1}},
        {"nsyl_up2", {2, 2, 2, 2, 2}},     {"nwrd_up2", {1, 1, 1, 1, 1}},   {"nsyl_f0p2", {-1, 0, 0, 0, 2}},
        {"nwrd_f0p2", {-1, 0, 0, 0, 1}},   {"nsyl_f2p2", {2, 0, 0, 0, -1}}, {"nwrd_f2p2", {1, 0, 0, 0, -1}},
        {"nsyl_fp2", {0, 2, 2, 2, 0}},     {"nwrd_fp2", {1, 1, 1, 1, 1}},
    };
    for (auto &c : cases)
        EXPECT_EQ(row(c.name), c.u) << c.name;
}

TEST_F(FxCtx, CountsFromAttributes)
{
    // The attributes replace the defaults but not the own counts seen at the edges, and nsyl_fp2
    // stays at 2 although utt_syls is 30. "12abc" reads as 12, its leading digits. nphr_up2nb is 4
    // - 2 + 1 = 3.
    marked("phrases=\"4\" phrase=\"2\" utt_syls=\"30\" utt_words=\"12\" pre_syls=\"12abc\" pre_words=\"5\" "
           "pst_syls=\"16\" pst_words=\"6\"",
           "ab.a");
    struct { const char *name; std::vector<int32_t> u; /* -1 .. 3 */ } cases[] = {
        {"nphr_up2", {4, 4, 4, 4, 4}},      {"nphr_up2nf", {2, 2, 2, 2, 2}},  {"nphr_up2nb", {3, 3, 3, 3, 3}},
        {"nsyl_up2", {30, 30, 30, 30, 30}}, {"nwrd_up2", {12, 12, 12, 12, 12}}, {"nsyl_f0p2", {-1, 12, 12, 12, 2}},
        {"nwrd_f0p2", {-1, 5, 5, 5, 1}},    {"nsyl_f2p2", {2, 16, 16, 16, -1}}, {"nwrd_f2p2", {1, 6, 6, 6, -1}},
        {"nsyl_fp2", {0, 2, 2, 2, 0}},      {"nwrd_fp2", {1, 1, 1, 1, 1}},
    };
    for (auto &c : cases)
        EXPECT_EQ(row(c.name), c.u) << c.name;
}

TEST_F(FxCtx, PhraseAttributeTexts)
{
    // With "phrases" given as a number, nb is phrases - phrase + 1, as in 7 - (-2) + 1 = 10, held
    // within the 32-bit range: 2147483647 + 5 + 1 stays 2147483647. A missing "phrase" counts as 0
    // in that sum, giving 4 - 0 + 1 = 5, though nf itself reports 1.
    struct { const char *attrs; int phrases, nf, nb; } cases[] = {
        {"phrases=\"4\"", 4, 1, 5}, /* a missing "phrase" counts 0 */
        {"phrase=\"3\"", 1, 3, 1},  /* without "phrases" nb is 1 */
        {"phrases=\"\" phrase=\"\"", 1, 1, 1},
        {"phrases=\"abc\" phrase=\"2\"", 0, 2, -1}, /* present, no digits */
        {"phrases=\" 7x\" phrase=\"-2\"", 7, -2, 10},
        {"phrases=\"99999999999999999999\"", 2147483647, 1, 2147483647},
        {"phrases=\"2147483647\" phrase=\"-5\"", 2147483647, -5, 2147483647},
        {"phrases=\"-2147483648\" phrase=\"5\"", -2147483647 - 1, 5, -2147483647 - 1},
    };
    for (auto &c : cases) {
        marked(c.attrs, "ab");
        EXPECT_EQ(one("nphr_up2", 0), c.phrases) << c.attrs;
        EXPECT_EQ(one("nphr_up2nf", 0), c.nf) << c.attrs;
        EXPECT_EQ(one("nphr_up2nb", 0), c.nb) << c.attrs;
    }
}

/* Degenerate utterances: no phones; one phone; phones not yet
   syllabified (their zeroed indexes name no syllable or word); and a
   unit past the final one. Each member gives its own none value. */
TEST_F(FxCtx, NoneValuesOnDegenerateUtterances)
{
    // empty_m1 and empty_0 are for an utterance without phones, at unit -1 and at units 0 and 1;
    // bare_1 is for unit 1 of three phones without syllables or words. With no phones unit 0 is
    // already the end, so nsyl_f2p2 gives -1 there, while nsyl_f0p2 gives the own count, 0.
    struct { const char *name; int32_t empty_m1, empty_0, bare_1; } cases[] = {
        {"bnd_w", 1, 1, 0},      {"nuc_sp2", 0, 0, 0},    {"s0p1", 0, 0, 0},     {"s0p2n", 0, 0, 0},
        {"s3p2", 0, 0, 0},       {"s3p2n", 0, 0, 0},      {"sp1", 0, 0, 0},      {"sp2", 0, 0, 0},
        {"sp2fnb", 0, 0, 0},     {"sp2fnf", 0, 0, 0},     {"sp2n", 0, 0, 0},     {"sp2nb", 0, 0, 0},
        {"sp2nf", 0, 0, 0},      {"sp2wn", 0, 0, 0},      {"sp2wnb", 0, 0, 0},   {"sp2wnf", 0, 0, 0},
        {"w0p2n", 0, 0, 0},      {"w3p2n", 0, 0, 0},      {"wp1", 0, 0, 0},      {"wp2", 0, 0, 0},
        {"wp2fnb", 0, 0, 0},     {"wp2fnf", 0, 0, 0},     {"wp2n", 0, 0, 0},     {"nphr_up2", 1, 1, 1},
        {"nphr_up2nb", 1, 1, 1}, {"nphr_up2nf", 1, 1, 1}, {"nsyl_f0p2", -1, 0, 0}, {"nsyl_f2p2", 0, -1, 0},
        {"nsyl_fp2", 0, 0, 0},   {"nsyl_up2", 0, 0, 0},   {"nwrd_f0p2", -1, 0, 0}, {"nwrd_f2p2", 0, -1, 0},
        {"nwrd_fp2", 0, 0, 0},   {"nwrd_up2", 0, 0, 0},
    };
    // Compares totals only, so an extractor added to either table above also needs a row here.
    ASSERT_EQ(sizeof cases / sizeof *cases, all().size());
    fresh();
    for (auto &c : cases) {
        EXPECT_EQ(one(c.name, -1), c.empty_m1) << c.name;
        EXPECT_EQ(one(c.name, 0), c.empty_0) << c.name;
        EXPECT_EQ(one(c.name, 1), c.empty_0) << c.name << " past the final unit";
    }
    /* phones only: no syllable or word records */
    fresh();
    // Only the phone id is set. The syllable and word index of 0 looks valid but there are no such
    // records, so an extractor has to check it against the counts.
    for (const char *p : {"a", "b", "t"})
        ZEVA_spurt_add_phone(s)->pidx = id(p);
    for (auto &c : cases)
        EXPECT_EQ(one(c.name, 1), c.bare_1) << c.name;
    /* one phone of one syllable and word: every unit is an edge */
    utt("a");
    // With one phone the final unit is 1, so unit 2 lies past the end. The values are dropped
    // here, but one() still checks the guard column.
    for (const Fx &f : all())
        for (int u = -1; u <= 2; u++)
            one(f.name, u); /* runs clean under the sanitizers */
    EXPECT_EQ(row("sp2"), (std::vector<int32_t>{0, 101, 0}));
    EXPECT_EQ(row("s0p2n"), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(row("w3p2n"), (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(row("bnd_w"), (std::vector<int32_t>{1, 1, 1}));
}

/* Each value goes to its diagnostic record with the member's label and
   type. */
TEST_F(FxCtx, DiagnosticRecords)
{
    marked("phrases=\"4\"", "ab.ba ta");
    for (const Fx &f : all()) {
        ZEVA_feat feat = {};
        feat.aidx = aidx(f.name);
        // The second record is a guard: it starts zeroed, and its label must still be null after
        // the call.
        ZEVA_diag d[2] = {};
        int32_t out = -77;
        // Unit 3 has phones on both sides, the two of the syllable "ba".
        f.fn(s, &out, 3, &feat, d);
        EXPECT_STREQ(d[0].label, f.name);
        EXPECT_EQ(d[0].type, f.type) << f.name;
        if (f.type == ZEVA_FX_DICTIONARY)
            EXPECT_STREQ(d[0].text, "-") << f.name; /* the entry has no dictionary */
        else
            EXPECT_EQ(d[0].ival, out) << f.name;
        EXPECT_EQ(d[1].label, nullptr) << f.name;
    }
}

/* Through the extraction pass, once the catalog rows name these
   extractors: empty, one-phone and longer utterances, every unit. */
TEST_F(FxCtx, ExtractionPass)
{
    ZEVA_featmgr *m = ZEVA_featmgr_new(64);
    for (const Fx &f : all()) {
        if (!ZEVA_FX_FUNCTIONS[aidx(f.name)])
            continue;
        // The level follows the first letter of the name: "sp1" is added at syllable level and
        // "w0p2n" at word level, while "bnd_w", "nuc_sp2" and the counts go in at phone level.
        const char *level = f.name[0] == 's' ? "syllable" : f.name[0] == 'w' ? "word" : "phone";
        EXPECT_EQ(featfix::add(v, m, f.name, level), 1) << f.name;
    }
    int n = ZEVA_featmgr_no_feats_mgr(m);
    if (n == 0) {
        // GTEST_SKIP returns from the test, so the manager has to be freed before it.
        ZEVA_featmgr_delete(m);
        GTEST_SKIP() << "catalog rows not switched to these extractors yet";
    }
    // The features have to be in the manager before it is finalised, and the voice is finished
    // before the first utterance goes through the pass.
    featfix::finalise(v, m);
    ZEVA_voice_buildfinished(v);
    for (const char *text : {"", "a", "ab.ba ta.ban.e"}) {
        if (*text)
            utt(text);
        else
            fresh();
        // These records are made by hand and have not been through the earlier stages, so the
        // status is set to the one the pass starts from.
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_PROS_END);
        ZEVA_featmgr_fx_mgr(m, s);
        ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_FEAT_END) << ZEVA_buf_get(ZEVA_spurt_error(s));
        auto rows = featfix::rows(s);
        // The pass gives one row for each of the units 0 to P, so even the empty utterance has
        // one; unit -1 is reached by direct calls alone.
        ASSERT_EQ(rows.size(), (size_t)s->no_phones + 1);
        for (int u = 0; u <= s->no_phones; u++)
            for (int k = 0; k < n; k++) {
                // Every member is one column wide, so column k of a row belongs to feature k.
                const char *name = ZEVA_featmgr_featname_mgr(m, k);
                EXPECT_EQ(rows[(size_t)u][(size_t)k], one(name, u)) << text << " unit " << u << " " << name;
            }
    }
    ZEVA_featmgr_delete(m);
}
