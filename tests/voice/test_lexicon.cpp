/*
 * Tests a pronunciation lexicon and the manager that chains several of them. A lexicon is filled
 * through add, asked through look, written to a block and opened again read-only, and the same
 * expectations are run on both forms. Lookups put their answer into a search record that the
 * caller owns and reuses. The manager tests cover the order in which the chained lexicons answer,
 * and the split between user lexicons, which can be deleted, and system lexicons, which are
 * written out.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "voice/lexicon.h"
#include "voice/lexmgr.h"

namespace {

struct Rec {
    ZEVA_lexicon_search *r = ZEVA_lexicon_search_new();
    ~Rec() { ZEVA_lexicon_search_delete(r); }
};

int add(ZEVA_lexicon *l, const char *w, const char *e, const char *p, int primary, int freq)
{
    return ZEVA_lexicon_add_entry(l, w, (int)strlen(w), e, (int)strlen(e), p, (int)strlen(p), primary, freq);
}

// An empty e goes in as length 0, which asks for the primary entry of the word instead of a named
// one.
int look(const ZEVA_lexicon *l, ZEVA_lexicon_search *r, const char *w, const char *e)
{
    return ZEVA_lexicon_lookup(l, r, w, (int)strlen(w), e, (int)strlen(e));
}

/* The block written and read back in a 4-aligned copy. */
struct Block {
    std::vector<int32_t> mem;
    const char *p() const { return (const char *)mem.data(); }
    int64_t sz = 0;
};

// The buffer is filled with 0x55 bytes beforehand, so padding that the writer forgets to clear
// shows up when the layout test compares it with zeros. The returned end pointer must agree with
// the size announced by ZEVA_lexicon_data_sz, since callers allocate by that size.
Block write_lex(const ZEVA_lexicon *l)
{
    Block b;
    b.sz = ZEVA_lexicon_data_sz(l);
    b.mem.assign((size_t)(b.sz / 4 + 1), 0x55555555);
    char *end = ZEVA_lexicon_fill_data(l, (char *)b.mem.data());
    EXPECT_EQ(end - (char *)b.mem.data(), b.sz);
    return b;
}

// Covers the shapes the match rule has to tell apart: a word with a primary and a secondary entry,
// a word whose entry name C is not used by record, and a word with no primary entry.
ZEVA_lexicon *homographs()
{
    ZEVA_lexicon *l = ZEVA_lexicon_new_system("main", 4);
    add(l, "record", "noun", "r e1 k o d", 1, 7);
    add(l, "record", "verb", "r i k o1 d", 0, 3);
    add(l, "other", "C", "a1 dh @", 1, 1);
    add(l, "lead", "metal", "l e1 d", 0, 2);
    return l;
}

/* Every lookup case of the match rule, on the editable and the read-back
   form alike. */
void check_homographs(const ZEVA_lexicon *l)
{
    // One record serves the whole table, so a miss has to clear what the hit before it left: after
    // record/verb, the failing record/C must show an empty pron and a freq of 0.
    Rec r;
    struct {
        const char *w, *e;
        int found;
        const char *pron, *entry;
        int freq, primary;
    } cases[] = {
        {"record", "", 1, "r e1 k o d", "noun", 7, 1},
        {"record", "noun", 1, "r e1 k o d", "noun", 7, 1},
        {"record", "verb", 1, "r i k o1 d", "verb", 3, 0},
        {"record", "C", 0, "", "", 0, 0},       /* a name other words use */
        {"record", "missing", 0, "", "", 0, 0}, /* a name the lexicon lacks */
        {"lead", "", 0, "", "", 0, 0},          /* only entry not primary */
        {"lead", "metal", 1, "l e1 d", "metal", 2, 0},
        {"recor", "", 0, "", "", 0, 0},
        {"records", "", 0, "", "", 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.w) + "/" + c.e);
        EXPECT_EQ(look(l, r.r, c.w, c.e), c.found);
        EXPECT_STREQ(r.r->pron, c.pron);
        EXPECT_STREQ(r.r->entry, c.entry);
        EXPECT_EQ(r.r->freq, c.freq);
        EXPECT_EQ(r.r->primary, c.primary);
        EXPECT_STREQ(r.r->lexname, c.found ? "main" : "");
        EXPECT_STREQ(r.r->name, c.found ? c.w : "");
    }
}

TEST(Lexicon, MatchRuleEditableAndReadBack)
{
    ZEVA_lexicon *l = homographs();
    check_homographs(l);
    Block b = write_lex(l);
    ZEVA_lexicon *c = ZEVA_lexicon_new_const_sz(b.p(), b.sz);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ZEVA_lexicon_form(c), 0);
    EXPECT_EQ(ZEVA_lexicon_sz(c), 4);
    EXPECT_STREQ(ZEVA_lexicon_lexname(c), "main");
    check_homographs(c);
    /* a read-back lexicon writes the same block */
    EXPECT_EQ(ZEVA_lexicon_data_sz(c), b.sz);
    Block b2 = write_lex(c);
    EXPECT_EQ(memcmp(b.p(), b2.p(), (size_t)b.sz), 0);
    /* a word given with length 0 is taken up to its NUL */
    Rec r;
    EXPECT_EQ(ZEVA_lexicon_lookup(c, r.r, "other", 0, NULL, 0), 1);
    EXPECT_EQ(ZEVA_lexicon_lookup(l, r.r, "other", 0, NULL, 0), 1);
    /* read-only: no edits */
    EXPECT_EQ(add(c, "x", "A", "x", 1, 0), 0);
    EXPECT_EQ(ZEVA_lexicon_delete_entry(c, "other", 5, "C", 1), 0);
    ZEVA_lexicon_delete(c);
    ZEVA_lexicon_delete(l);
}

// Traces the block for one word. Seven ints hold the count, then id, freq, primary and word length
// of the entry, then the byte totals of words and prons. The text follows at byte 28: ab, cat and
// k a1 t with their NULs take 3 + 4 + 7 = 14 bytes, padded to 16. The dictionary of entry names
// starts at byte 44, which is int 11, with its count and n padded to 4 bytes, making 52 in total.
TEST(Lexicon, BlockLayoutAndDescriptors)
{
    ZEVA_lexicon *l = ZEVA_lexicon_new_system("ab", 2);
    add(l, "cat", "n", "k a1 t", 1, 5);
    Block b = write_lex(l);
    /* 12 + 16n + align4(word bytes + pron bytes + name + 1) + dictionary */
    EXPECT_EQ(b.sz, 12 + 16 + 16 + 8);
    const int32_t *w = b.mem.data();
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[1], 1); /* entry id */
    EXPECT_EQ(w[2], 5);
    EXPECT_EQ(w[3], 1);
    EXPECT_EQ(w[4], 3);
    EXPECT_EQ(w[5], 4); /* word bytes */
    EXPECT_EQ(w[6], 7); /* pron bytes */
    EXPECT_EQ(memcmp(b.p() + 28, "ab\0cat\0k a1 t\0\0", 15), 0);
    EXPECT_EQ(w[11], 1); /* entry-name dictionary: one name */
    EXPECT_EQ(memcmp(b.p() + 48, "n\0\0\0", 4), 0);
    ASSERT_EQ(ZEVA_lexicon_desc_sz(l), 4);
    ZEVA_voice_desc d[4];
    EXPECT_EQ(ZEVA_lexicon_fill_desc(l, d), d + 4);
    EXPECT_EQ(d[0].n, 7);
    EXPECT_EQ(d[0].type, ZEVA_INT);
    EXPECT_EQ(d[1].n, 16);
    EXPECT_EQ(d[1].type, ZEVA_CHAR);
    int64_t total = 0;
    // Descriptors count elements, not bytes, so ints weigh four: 28 + 16 for the first two, and
    // the dictionary's two add the last 8.
    for (auto &x : d)
        total += x.type == ZEVA_CHAR ? x.n : 4 * x.n;
    EXPECT_EQ(total, b.sz);
    ZEVA_lexicon_delete(l);
}

TEST(Lexicon, EditingReplacesAndDeletes)
{
    ZEVA_lexicon *l = ZEVA_lexicon_new_empty("u", 1);
    Rec r;
    EXPECT_EQ(add(l, "tomato", "n", "t @ m a1 t ou", 1, 1), 1);
    int32_t sz = ZEVA_lexicon_data_sz(l);
    // The same word and entry name replace the old entry, so the lexicon still holds one.
    EXPECT_EQ(add(l, "tomato", "n", "t @ m ei1 t ou u", 1, 9), 1);
    EXPECT_EQ(ZEVA_lexicon_sz(l), 1);
    EXPECT_EQ(look(l, r.r, "tomato", ""), 1);
    EXPECT_STREQ(r.r->pron, "t @ m ei1 t ou u");
    EXPECT_EQ(r.r->freq, 9);
    /* pron bytes follow the new length (3 more bytes, aligned) */
    EXPECT_EQ(ZEVA_lexicon_data_sz(l), sz + 4);
    /* refusals */
    EXPECT_EQ(ZEVA_lexicon_add_entry(l, "x", 0, "n", 1, "x", 1, 1, 0), 0);
    EXPECT_EQ(ZEVA_lexicon_add_entry(l, "x", 1, "n", 0, "x", 1, 1, 0), 0);
    EXPECT_EQ(ZEVA_lexicon_add_entry(l, "x", 1, "n", 1, "x", 0, 1, 0), 0);
    EXPECT_EQ(ZEVA_lexicon_delete_entry(l, "tomato", 6, "v", 1), 0);
    ZEVA_lexicon_delete(l);
}

TEST(Lexicon, DeleteChainHeadKeepsTheRest)
{
    /* Words in one bucket: with 8192 buckets, search a few that collide. */
    ZEVA_lexicon *l = ZEVA_lexicon_new_empty("u", 1);
    Rec r;
    for (int i = 0; i < 3000; i++) {
        std::string w = "w" + std::to_string(i);
        add(l, w.c_str(), "e", w.c_str(), 1, i);
    }
    /* same word under three entries: one chain, the head deleted */
    add(l, "same", "a", "p1", 1, 0);
    add(l, "same", "b", "p2", 1, 0);
    add(l, "same", "c", "p3", 0, 0);
    // With a gone, the lookup without an entry name moves on to b, the remaining primary entry,
    // and c can still be reached by its name.
    EXPECT_EQ(ZEVA_lexicon_delete_entry(l, "same", 4, "a", 1), 1);
    EXPECT_EQ(look(l, r.r, "same", "a"), 0);
    EXPECT_EQ(look(l, r.r, "same", ""), 1);
    EXPECT_STREQ(r.r->pron, "p2");
    EXPECT_EQ(look(l, r.r, "same", "c"), 1);
    // The freq of a word is its own number, so a hit on the wrong entry of a bucket would show.
    // The final size is 3000 + 3 - 1 = 3002.
    for (int i = 0; i < 3000; i += 7) {
        std::string w = "w" + std::to_string(i);
        ASSERT_EQ(look(l, r.r, w.c_str(), ""), 1);
        EXPECT_EQ(r.r->freq, i);
    }
    EXPECT_EQ(ZEVA_lexicon_sz(l), 3002);
    Block b = write_lex(l);
    ZEVA_lexicon *c = ZEVA_lexicon_new_const_sz(b.p(), b.sz);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(look(c, r.r, "same", ""), 1);
    EXPECT_STREQ(r.r->pron, "p2");
    EXPECT_EQ(look(c, r.r, "w2999", "e"), 1);
    ZEVA_lexicon_delete(c);
    ZEVA_lexicon_delete(l);
}

TEST(Lexicon, DamagedAndTruncatedBlocks)
{
    ZEVA_lexicon *l = homographs();
    Block b = write_lex(l);
    Rec r;
    /* every truncation is refused by the bounded reader */
    for (int64_t n = 0; n < b.sz; n++) {
        ZEVA_lexicon *c = ZEVA_lexicon_new_const_sz(b.p(), n);
        EXPECT_EQ(c, nullptr) << n;
        ZEVA_lexicon_delete(c);
    }
    /* first word without a NUL within 5000 bytes: damaged, answers nothing */
    std::vector<int32_t> big(3000, 0);
    // Builds a block by hand with one entry: id 1, freq 0, primary, word length 6000, then 6001
    // word bytes and 2 pron bytes. The text is the lexicon name x followed by the long word; the
    // zeros already in the vector supply its NUL, an empty pron and an empty dictionary. The
    // reader without a length still returns an object, of form 2, which finds nothing, while the
    // bounded reader returns NULL.
    big[0] = 1;
    big[1] = 1, big[2] = 0, big[3] = 1, big[4] = 6000;
    big[5] = 6001, big[6] = 2;
    char *t = (char *)big.data() + 28;
    t[0] = 'x', t[1] = 0;
    memset(t + 2, 'a', 6000);
    ZEVA_lexicon *d = ZEVA_lexicon_new_const((const char *)big.data());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ZEVA_lexicon_form(d), 2);
    EXPECT_EQ(ZEVA_lexicon_lookup(d, r.r, "aaaa", 4, NULL, 0), 0);
    EXPECT_STREQ(r.r->pron, "");
    ZEVA_lexicon_delete(d);
    EXPECT_EQ(ZEVA_lexicon_new_const_sz((const char *)big.data(), 12000), nullptr);
    /* a length that disagrees with its word */
    Block b2 = b;
    // The fields are stored one after another for all entries, so with four entries index 1 + 3 *
    // 4 skips the count, ids, freqs and primary flags and lands on the first word length.
    b2.mem[1 + 3 * 4] += 1;
    EXPECT_EQ(ZEVA_lexicon_new_const_sz(b2.p(), b2.sz), nullptr);
    ZEVA_lexicon_delete(l);
}

struct Mgr {
    ZEVA_lexmgr *m = ZEVA_lexmgr_new_empty();
    ~Mgr() { ZEVA_lexmgr_delete(m); }
};

// The chain is searched from the front and the first lexicon with a match answers. Adding A and B
// at the back and C at the front gives C A B, so tea comes from A; moving B to the front gives B C
// A, and tea then comes from B.
TEST(Lexmgr, ChainOrderAndMoves)
{
    Mgr g;
    Rec r;
    ZEVA_lexicon *a = ZEVA_lexmgr_add_lexicon_back_in(g.m, "A", 1);
    ZEVA_lexicon *b = ZEVA_lexmgr_add_lexicon_back_in(g.m, "B", 1);
    ZEVA_lexicon *c = ZEVA_lexmgr_add_lexicon_front_in(g.m, "C", 1);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(ZEVA_lexmgr_add_lexicon_back_in(g.m, "A", 1), nullptr);
    EXPECT_EQ(ZEVA_lexmgr_no_lex_in(g.m), 3);
    EXPECT_STREQ(ZEVA_lexmgr_lexname_in(g.m, 0), "C");
    EXPECT_STREQ(ZEVA_lexmgr_lexname_in(g.m, 2), "B");
    EXPECT_STREQ(ZEVA_lexmgr_lexname_in(g.m, 3), "");
    add(a, "tea", "n", "t ii1", 1, 1);
    add(b, "tea", "n", "t ei1", 1, 2);
    add(b, "bee", "x", "b ii1", 1, 3);
    EXPECT_EQ(ZEVA_lexmgr_lookup_in(g.m, r.r, "tea", 3, NULL, 0), 1);
    EXPECT_STREQ(r.r->lexname, "A");
    EXPECT_EQ(ZEVA_lexmgr_move_front_in(g.m, "B", 1), 1);
    EXPECT_EQ(ZEVA_lexmgr_lookup_in(g.m, r.r, "tea", 3, NULL, 0), 1);
    EXPECT_STREQ(r.r->lexname, "B");
    EXPECT_STREQ(r.r->pron, "t ei1");
    // Moving the front lexicon to the front again still succeeds, unlike moving the last one back,
    // which returns 0 below.
    EXPECT_EQ(ZEVA_lexmgr_move_front_in(g.m, "B", 1), 1);
    EXPECT_EQ(ZEVA_lexmgr_move_front_in(g.m, "Z", 1), 0);
    /* B C A: the last cannot move back, the first can */
    EXPECT_EQ(ZEVA_lexmgr_move_back_in(g.m, "A", 1), 0);
    EXPECT_EQ(ZEVA_lexmgr_move_back_in(g.m, "B", 1), 1);
    EXPECT_STREQ(ZEVA_lexmgr_lexname_in(g.m, 0), "C");
    EXPECT_STREQ(ZEVA_lexmgr_lexname_in(g.m, 2), "B");
    /* strict: only the named lexicon; an unknown name leaves the record */
    EXPECT_EQ(ZEVA_lexmgr_lookup_strict_in(g.m, r.r, "tea", 3, NULL, 0, "B", 1), 1);
    EXPECT_STREQ(r.r->pron, "t ei1");
    EXPECT_EQ(ZEVA_lexmgr_lookup_strict_in(g.m, r.r, "tea", 3, NULL, 0, "Q", 1), 0);
    EXPECT_STREQ(r.r->pron, "t ei1");
    // A exists but lacks the word, so this miss empties the record, in contrast to the unknown
    // name Q above.
    EXPECT_EQ(ZEVA_lexmgr_lookup_strict_in(g.m, r.r, "bee", 3, NULL, 0, "A", 1), 0);
    EXPECT_STREQ(r.r->pron, "");
    EXPECT_EQ(ZEVA_lexmgr_lookup_in(g.m, r.r, "none", 4, NULL, 0), 0);
    EXPECT_STREQ(r.r->lexname, "");
    Mgr one;
    ZEVA_lexmgr_add_lexicon_back_in(one.m, "A", 1);
    EXPECT_EQ(ZEVA_lexmgr_move_back_in(one.m, "A", 1), 0);
}

// Marking a lexicon as system works once and cannot be repeated; from then on it refuses deletion
// and belongs to the written block. That block is an int with the number of system lexicons and
// then their own blocks, so usr adds nothing to it.
TEST(Lexmgr, SystemLexiconsAreWrittenAndKept)
{
    Mgr g;
    Rec r;
    ZEVA_lexicon *s = ZEVA_lexmgr_add_lexicon_back_in(g.m, "sys", 3);
    ZEVA_lexicon *u = ZEVA_lexmgr_add_lexicon_front_in(g.m, "usr", 3);
    add(s, "one", "n", "w a1 n", 1, 4);
    add(u, "two", "n", "t uu1", 1, 5);
    EXPECT_EQ(ZEVA_lexmgr_user_lexicon_in(g.m, "sys", 3), 1);
    EXPECT_EQ(ZEVA_lexmgr_set_system_in(g.m, "sys", 3), 1);
    EXPECT_EQ(ZEVA_lexmgr_set_system_in(g.m, "sys", 3), 0);
    EXPECT_EQ(ZEVA_lexmgr_user_lexicon_in(g.m, "sys", 3), 0);
    EXPECT_EQ(ZEVA_lexmgr_delete_lexicon_in(g.m, "sys", 3), 0);

    int32_t sz = ZEVA_lexmgr_data_sz(g.m);
    EXPECT_EQ(sz, 4 + ZEVA_lexicon_data_sz(s));
    std::vector<int32_t> mem((size_t)sz / 4);
    EXPECT_EQ(ZEVA_lexmgr_fill_data(g.m, (char *)mem.data()), (char *)mem.data() + sz);
    EXPECT_EQ(mem[0], 1);
    std::vector<ZEVA_voice_desc> d((size_t)ZEVA_lexmgr_desc_sz(g.m));
    EXPECT_EQ(ZEVA_lexmgr_fill_desc(g.m, d.data()), d.data() + d.size());
    EXPECT_EQ(d[0].n, 1);

    ZEVA_lexmgr *c = ZEVA_lexmgr_new_const_sz((const char *)mem.data(), sz);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ZEVA_lexmgr_no_lex_in(c), 1);
    EXPECT_EQ(ZEVA_lexmgr_lookup_in(c, r.r, "one", 3, "n", 1), 1);
    EXPECT_STREQ(r.r->pron, "w a1 n");
    EXPECT_EQ(r.r->freq, 4);
    EXPECT_EQ(ZEVA_lexmgr_lookup_in(c, r.r, "two", 3, NULL, 0), 0);
    /* a user lexicon added in front of the read ones answers first */
    ZEVA_lexicon *nu = ZEVA_lexmgr_add_lexicon_front_in(c, "fix", 3);
    add(nu, "one", "n", "o n e", 1, 0);
    EXPECT_EQ(ZEVA_lexmgr_lookup_in(c, r.r, "one", 3, NULL, 0), 1);
    EXPECT_STREQ(r.r->lexname, "fix");
    // The added user lexicon changes the answers but not the size of what would be written.
    EXPECT_EQ(ZEVA_lexmgr_data_sz(c), sz);
    ZEVA_lexmgr_delete(c);
    for (int n = 0; n < sz; n++)
        EXPECT_EQ(ZEVA_lexmgr_new_const_sz((const char *)mem.data(), n), nullptr) << n;
    EXPECT_EQ(ZEVA_lexmgr_delete_lexicon_in(g.m, "usr", 3), 1);
    EXPECT_EQ(ZEVA_lexmgr_no_lex_in(g.m), 1);
}

} // namespace
