/*
 * Tests how a word without a known pronunciation is turned into phones. The search splits the word
 * into chunks answered by the lexicons, by letter fragments or by single-letter backoff, joins
 * their phones, merges repeats and sets the stress digits. The fixture gives each test a new
 * voice, lexicon chain and rule set, along with a search record that keeps a trace of the chunks.
 * Later tests call the stress and merging steps directly, exercise the limits of the builder, and
 * compare a rule set with its read-back form.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "voice/lexicon.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"

namespace {

int S(const char *s) { return (int)strlen(s); }

/* A voice with five phones, a lexicon chain and one rule set "en". */
struct Lts : ::testing::Test {
    // The test framework constructs a new fixture for each test, so fragments, patterns and error
    // text added in one test do not reach the next.
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_lexmgr *lex = ZEVA_lexmgr_new_empty();
    ZEVA_ltsmgr *lts = ZEVA_ltsmgr_new_empty();
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *ls = ZEVA_lts_search_new(1);
    ZEVA_lexicon *main_lex = nullptr;

    void SetUp() override
    {
        for (const char *p : {"k", "a", "t", "e", "s"}) {
            int syl = p[0] == 'a' || p[0] == 'e';
            ASSERT_TRUE(ZEVA_voice_set_phone(v, p, 1, "c", 1, "c", 1, "c", 1, 0, syl, 0, 0, 0, 0, 0, 0));
        }
        main_lex = ZEVA_lexmgr_add_lexicon_back_in(lex, "main", 4);
        // The numbers are limits of the set, among them 4 stress patterns, 10 backoff letters and
        // 12 characters for a fragment; BuilderRefusals runs into these.
        ASSERT_EQ(ZEVA_ltsmgr_add_lts_in(lts, v, "en", 2, 10, 4, 10, 12), 1);
        for (const char *l : {"c", "a", "t", "e", "s"}) {
            const char *p = l[0] == 'c' ? "k" : l;
            ASSERT_EQ(ZEVA_ltsmgr_add_backoff_in(lts, v, "en", 2, l, 1, p, 1), 1);
        }
    }
    void TearDown() override
    {
        ZEVA_lts_search_delete(ls);
        ZEVA_lexicon_search_delete(lx);
        ZEVA_ltsmgr_delete(lts);
        ZEVA_lexmgr_delete(lex);
        ZEVA_voice_delete(v);
    }
    void frag(const char *f, const char *p, int freq = 1)
    {
        ASSERT_EQ(ZEVA_ltsmgr_add_fragment_in(lts, v, "en", 2, f, S(f), p, S(p), freq), 1);
    }
    // Asks with an empty set name, which selects the default set. The result is returned as a
    // copy, because the next search overwrites ls->pron.
    std::string search(const char *w, const ZEVA_ltsmgr *m = nullptr, const ZEVA_lexmgr *x = nullptr)
    {
        EXPECT_EQ(ZEVA_ltsmgr_search_in(m ? m : lts, x ? x : lex, v, "", 0, lx, ls, w, S(w)), 1);
        return ls->pron;
    }
    // Shows which source gave each chunk of the latest search: angle brackets for a backed-off
    // letter, braces for a fragment, square brackets for a lexicon word.
    std::string trace() const { return ZEVA_ltsmgr_trace(ls); }
    std::string restress(const char *p)
    {
        ZEVA_lts_search_reset(ls);
        strcpy(ls->pron, p);
        const char *r = ZEVA_lts_restress_in(lts, "en", 2, ls);
        return r ? r : "(null)";
    }
    std::string errors() const { return ZEVA_buf_get(ZEVA_voice_error(v)); }
};

TEST_F(Lts, LetterBackoffAndOneLetterWord)
{
    EXPECT_EQ(search("cat"), "k a1 t");
    EXPECT_EQ(trace(), "<k><a><t>");
    /* one letter: nothing can be scored at the top level */
    frag("?_a_?", "e");
    EXPECT_EQ(search("a"), "a1");
    /* unknown letters give nothing, and that is still a result */
    EXPECT_EQ(search("xyz"), "");
}

TEST_F(Lts, FragmentsGrowLeftAndRightAndMerge)
{
    // A fragment is written as left context, letters, right context: this one covers ca at the
    // start of a word before t, and a question mark accepts whatever stands there. For cats the
    // chunks give k a1 t and t s, and the doubled t is merged in the pron while the trace still
    // shows both.
    frag("^_ca_t", "k a1 t");
    frag("?_ts_?", "t s");
    /* "ca" (both contexts, 4) first, then "ts" on the right; "t t" merged */
    EXPECT_EQ(search("cats"), "k a1 t s");
    EXPECT_EQ(trace(), "{k a1 t}{t s}");
}

TEST_F(Lts, WholeWordNeverOneChunkAtTopLevel)
{
    // The fragment fits cat exactly, yet the word falls back to its letters. In cate the two
    // fragments split the word into c and ate, and each part may be covered whole because it is no
    // longer the full word.
    frag("^_cat_$", "e e e");
    EXPECT_EQ(search("cat"), "k a1 t");
    /* below the top level a range can be one chunk */
    frag("^_c_a", "k");
    frag("?_ate_$", "e1 t");
    EXPECT_EQ(search("cate"), "k e1 t");
    EXPECT_EQ(trace(), "{k}{e1 t}");
}

TEST_F(Lts, LexiconChunks)
{
    ZEVA_lexicon_add_entry(main_lex, "water", 5, "n", 1, "w a1 t e", 8, 1, 0);
    ZEVA_lexicon_add_entry(main_lex, "cast", 4, "n", 1, "k a1 s t", 8, 1, 3);
    frag("^_water_s", "s s", 1);
    /* a lexicon chunk beats a fragment with both contexts */
    EXPECT_EQ(search("waters"), "w a1 t e s");
    EXPECT_EQ(trace(), "[w a1 t e]<s>");
    /* weighted by its freq of 0 it loses */
    ls->lts_frag_use_lex_freq = 1;
    // With its weight at 0 the lexicon chunk gives way to the fragment for water. That yields s s,
    // the last letter adds another s, and merging leaves a single one.
    EXPECT_EQ(search("waters"), "s");
    EXPECT_EQ(trace(), "{s s}<s>");
    ls->lts_frag_use_lex_freq = 0;
    /* a 4-letter chunk is asked of the lexicons only when allowed */
    EXPECT_EQ(search("casts"), "k a1 s t s");
    // Both ways of reading casts give the same pron, so the trace alone tells whether cast came
    // from the lexicon. The default minimum lies above 4 letters, and water with 5 was accepted.
    EXPECT_EQ(trace(), "<k><a><s><t><s>");
    ls->lts_frag_lex_min_len = 4;
    EXPECT_EQ(search("casts"), "k a1 s t s");
    EXPECT_EQ(trace(), "[k a1 s t]<s>");
}

TEST_F(Lts, RestressAndRemap)
{
    // This table does two jobs. First it maps a phone without its digit to a symbol, so k a1 t e1
    // reads as VV and takes the pattern 01, giving a0 and e1. Afterwards a phone that matches a
    // key with its digit is replaced: s2 is restressed to s1, which is a key, and becomes z1. The
    // result a0 stays, since the key is a.
    ZEVA_ltsmgr_add_sp_in(lts, v, "en", 2, "a", 1, "V", 1);
    ZEVA_ltsmgr_add_sp_in(lts, v, "en", 2, "e", 1, "V", 1);
    ZEVA_ltsmgr_add_sp_in(lts, v, "en", 2, "s1", 2, "z1", 2);
    ZEVA_ltsmgr_add_stress_pat_in(lts, v, "en", 2, "VV", 2, "01", 2, 0);
    ZEVA_ltsmgr_add_stress_pat_in(lts, v, "en", 2, "V", 1, "2", 1, 0);
    struct {
        const char *in, *out;
    } cases[] = {
        {"k a1 t e1", "k a0 t e1"},      /* pattern "0 1" */
        {"t a1", "t a2"},                /* one chunk of one */
        {"o1 u1 i1", "o1 u2 i2"},        /* three without a pattern */
        {"o1 u1 o1 u1", "o1 u2 o1 u2"},  /* four: two chunks of two */
        {"o1 u1 o1 u1 o1", "o1 u2 o1 u2 o2"}, /* five: 2 + 3 */
        {"t s2", "t z1"},               /* restressed, then remapped whole with its digit */
        {"", ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(restress(c.in), c.out) << c.in;
    /* a pattern "1 1" is undone by the final pass */
    ZEVA_ltsmgr_add_stress_pat_in(lts, v, "en", 2, "VV", 2, "11", 2, 0);
    EXPECT_EQ(restress("a1 e1"), "a1 e2");
    EXPECT_EQ(ZEVA_lts_restress_in(lts, "en", 2, nullptr), nullptr);
}

TEST_F(Lts, Regularise)
{
    // Neighbours count as repeats if they are the same phone and both carry a digit or both carry
    // none. So a1 a2 shrinks to the first of them, while a a1 stays as it is.
    struct {
        const char *in, *out;
    } cases[] = {
        {"a a b", "a b"}, {"a1 a2 b", "a1 b"}, {"a a1", "a a1"}, {"a b b", "a b"},
        {"a a a", "a"},   {"", ""},             {"t . .", "t ."},
    };
    for (auto &c : cases) {
        strcpy(ls->pron, c.in);
        EXPECT_STREQ(ZEVA_lts_regularise_in(lts, "", 0, ls), c.out) << c.in;
    }
}

// The error buffer appends, so it is cleared between cases to compare one message at a time. The
// fragment has 13 characters against a limit of 12. Stress patterns fill up after V, VV, VVV and
// VVVV. Five letters come from SetUp, so five more reach the limit of 10. With en in place, four
// further sets make five, the maximum.
TEST_F(Lts, BuilderRefusals)
{
    EXPECT_EQ(ZEVA_ltsmgr_add_fragment_in(lts, v, "xx", 2, "a", 1, "a", 1, 1), 0);
    EXPECT_EQ(errors(), "Lts: lts not found: xx");
    ZEVA_buf_clear(ZEVA_voice_error(v));
    EXPECT_EQ(ZEVA_ltsmgr_add_fragment_in(lts, v, "en", 2, "^_abcdefghi_$", 13, "a", 1, 1), 0);
    EXPECT_EQ(errors(), "Lts: fragment too long: ^_abcdefghi_$");
    ZEVA_buf_clear(ZEVA_voice_error(v));
    EXPECT_EQ(ZEVA_ltsmgr_add_stress_pat_in(lts, v, "en", 2, "V", 1, "0101", 4, 0), 0);
    EXPECT_EQ(errors(), "Lts: stress pattern 1-3 only valid: 0101");
    ZEVA_buf_clear(ZEVA_voice_error(v));
    EXPECT_EQ(ZEVA_ltsmgr_add_stress_pat_in(lts, v, "en", 2, "V", 1, "13", 2, 0), 0);
    EXPECT_EQ(errors(), "Lts: stress pattern '1'/'0' only valid: 13");
    ZEVA_buf_clear(ZEVA_voice_error(v));
    for (int i = 0; i < 4; i++)
        ZEVA_ltsmgr_add_stress_pat_in(lts, v, "en", 2, std::string(1 + i, 'V').c_str(), 1 + i, "1", 1, 0);
    EXPECT_EQ(ZEVA_ltsmgr_add_stress_pat_in(lts, v, "en", 2, "W", 1, "1", 1, 0), 0);
    EXPECT_EQ(errors(), "Lts: stress patterns full, have not added: W");
    ZEVA_buf_clear(ZEVA_voice_error(v));
    for (const char *l : {"b", "d", "f", "g", "h"})
        ZEVA_ltsmgr_add_backoff_in(lts, v, "en", 2, l, 1, "k", 1);
    EXPECT_EQ(ZEVA_ltsmgr_add_backoff_in(lts, v, "en", 2, "j", 1, "k", 1), 0);
    EXPECT_EQ(errors(), "Lts: letter backoff full, have not added: j");
    ZEVA_buf_clear(ZEVA_voice_error(v));
    for (const char *n : {"b", "c", "d", "e"})
        EXPECT_EQ(ZEVA_ltsmgr_add_lts_in(lts, v, n, 1, 1, 1, 1, 5), 1);
    EXPECT_EQ(ZEVA_ltsmgr_add_lts_in(lts, v, "f", 1, 1, 1, 1, 5), 0);
    EXPECT_EQ(errors(), "Lts: Maximum lts systems added\n");
    /* replacing a set is not adding one */
    EXPECT_EQ(ZEVA_ltsmgr_add_lts_in(lts, v, "e", 1, 1, 1, 1, 5), 1);
    EXPECT_EQ(ZEVA_ltsmgr_no_lts_in(lts), 5);
}

TEST_F(Lts, SearchEmptiesTheResultFirst)
{
    EXPECT_EQ(search("cat"), "k a1 t");
    ZEVA_ltsmgr *none = ZEVA_ltsmgr_new_empty();
    EXPECT_EQ(ZEVA_ltsmgr_search_in(none, lex, v, "", 0, lx, ls, "cat", 3), 0);
    EXPECT_STREQ(ls->pron, "");
    EXPECT_EQ(trace(), "");
    ZEVA_ltsmgr_delete(none);
    /* a named set that is not there: the default set */
    EXPECT_EQ(ZEVA_ltsmgr_search_in(lts, lex, v, "zz", 2, lx, ls, "cat", 3), 1);
    EXPECT_STREQ(ls->pron, "k a1 t");
    /* spelling empties it too */
    EXPECT_EQ(ZEVA_ltsmgr_spell_in(lex, lx, ls, "q", 1), 1);
    EXPECT_STREQ(ls->pron, "");
}

TEST_F(Lts, SpellingAndCutCharacters)
{
    // Spelling prefers an entry named letter even if it is not primary: c gives s ii1 and not k.
    // The letter a has no such entry and uses its primary one. The two bytes of the accented
    // letter are looked up together, and x, which has no entry, is skipped.
    ZEVA_lexicon_add_entry(main_lex, "c", 1, "letter", 6, "s ii1", 5, 0, 0);
    ZEVA_lexicon_add_entry(main_lex, "c", 1, "n", 1, "k", 1, 1, 0);
    ZEVA_lexicon_add_entry(main_lex, "a", 1, "n", 1, "ei1", 3, 1, 0);
    ZEVA_lexicon_add_entry(main_lex, "\xc3\xa9", 2, "letter", 6, "e1", 2, 0, 0);
    EXPECT_EQ(ZEVA_ltsmgr_spell_in(lex, lx, ls, "ca\xc3\xa9x", 5), 1);
    EXPECT_STREQ(ls->pron, "s ii1 ei1 e1");
    /* announced two bytes, one left: cut at the word's end, read no further */
    std::vector<char> w = {'c', '\xc3'};
    EXPECT_EQ(ZEVA_ltsmgr_spell_in(lex, lx, ls, w.data(), 2), 1);
    EXPECT_STREQ(ls->pron, "s ii1");
    // The last byte announces a character of four bytes with one present; it adds no phone and the
    // rest of the word is still answered.
    std::vector<char> w2 = {'c', 'a', 't', '\xf4'};
    EXPECT_EQ(ZEVA_ltsmgr_search_in(lts, lex, v, "", 0, lx, ls, w2.data(), 4), 1);
    EXPECT_STREQ(ls->pron, "k a1 t");
}

TEST_F(Lts, PronGrowsPast128Bytes)
{
    std::string w;
    for (int i = 0; i < 100; i++)
        w += "ca";
    std::string p = search(w.c_str());
    /* 200 phones; the stress digits alternate 1 2 in chunks of two */
    EXPECT_EQ(p.size(), 100 * strlen("k a1 ") - 1);
    EXPECT_EQ(p.substr(0, 19), "k a1 k a2 k a1 k a2");
    EXPECT_EQ(ls->pron_sz % 128, 0);
    EXPECT_GT(ls->pron_sz, (int32_t)p.size());
    /* a record without a trace gives "" */
    ZEVA_lts_search *bare = ZEVA_lts_search_new(0);
    EXPECT_EQ(ZEVA_ltsmgr_search_in(lts, lex, v, "", 0, lx, bare, "cat", 3), 1);
    EXPECT_STREQ(bare->pron, "k a1 t");
    EXPECT_STREQ(ZEVA_ltsmgr_trace(bare), "");
    ZEVA_lts_search_delete(bare);
}

/* Written into blocks and read back, the rule sets give the same answers. */
TEST_F(Lts, BlockRoundTrip)
{
    frag("^_ca_t", "k a1 t");
    frag("?_ts_?", "t s");
    ZEVA_lexicon_add_entry(main_lex, "water", 5, "n", 1, "w a1 t e", 8, 1, 0);
    // Without this the lexicon would stay a user lexicon and be left out of its block, and waters
    // would lose its lexicon chunk after reading back.
    ZEVA_lexmgr_set_system_in(lex, "main", 4);
    ZEVA_ltsmgr_add_sp_in(lts, v, "en", 2, "a", 1, "V", 1);
    ZEVA_ltsmgr_add_sp_in(lts, v, "en", 2, "e", 1, "V", 1);
    ZEVA_ltsmgr_add_stress_pat_in(lts, v, "en", 2, "VV", 2, "01", 2, 7);
    ZEVA_ltsmgr_add_lts_in(lts, v, "two", 3, 2, 1, 1, 5);

    int32_t tsz = ZEVA_ltsmgr_data_sz(lts), xsz = ZEVA_lexmgr_data_sz(lex);
    std::vector<int32_t> tb((size_t)tsz / 4), xb((size_t)xsz / 4);
    EXPECT_EQ(ZEVA_ltsmgr_fill_data(lts, (char *)tb.data()), (char *)tb.data() + tsz);
    EXPECT_EQ(ZEVA_lexmgr_fill_data(lex, (char *)xb.data()), (char *)xb.data() + xsz);
    std::vector<ZEVA_voice_desc> d((size_t)ZEVA_ltsmgr_desc_sz(lts));
    EXPECT_EQ(ZEVA_ltsmgr_fill_desc(lts, d.data()), d.data() + d.size());
    int64_t total = 0;
    for (auto &x : d)
        total += x.type == ZEVA_CHAR ? x.n : 4 * (int64_t)x.n;
    EXPECT_EQ(total, tsz);

    ZEVA_ltsmgr *ct = ZEVA_ltsmgr_new_const_sz((const char *)tb.data(), tsz);
    ZEVA_lexmgr *cx = ZEVA_lexmgr_new_const_sz((const char *)xb.data(), xsz);
    ASSERT_TRUE(ct && cx);
    EXPECT_EQ(ZEVA_ltsmgr_no_lts_in(ct), 2);
    EXPECT_EQ(ZEVA_ltsmgr_data_sz(ct), tsz);
    for (const char *w : {"cats", "waters", "cat", "teas", "ca\xc3\xa9"}) {
        // The declarations on one line run left to right, so the trace is taken after its own
        // search and before the next one replaces it.
        std::string a = search(w), ta = trace();
        std::string b = search(w, ct, cx), tb2 = trace();
        EXPECT_EQ(a, b) << w;
        EXPECT_EQ(ta, tb2) << w;
    }
    // The letters give two vowels, read as VV, so the digits 0 and 1 show that both the symbol
    // table and the stress pattern were read back.
    EXPECT_EQ(search("tate", ct, cx), "t a0 t e1");
    /* read-only sets refuse building */
    EXPECT_EQ(ZEVA_ltsmgr_add_fragment_in(ct, v, "en", 2, "a", 1, "a", 1, 1), 0);
    ZEVA_ltsmgr_delete(ct);
    ZEVA_lexmgr_delete(cx);
    // Cuts the block at each byte length short of the full size, including lengths that are not a
    // multiple of 4.
    for (int n = 0; n < tsz; n += 1) {
        ZEVA_ltsmgr *t = ZEVA_ltsmgr_new_const_sz((const char *)tb.data(), n);
        EXPECT_EQ(t, nullptr) << n;
        ZEVA_ltsmgr_delete(t);
    }
}

} // namespace
