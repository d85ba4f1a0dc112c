/*
 * Drives a feature manager through its life: features are added by name, laid out as columns,
 * written to and reread from an image block, then extracted over a spurt. Most tests share a
 * fixture that gives them a voice and an empty manager, while the helper functions at the end need
 * neither. Order matters in the extraction tests: features are added first, the voice is finalised
 * for that manager, and then a spurt is passed over. A refused call is judged by its return value,
 * by the text left in the voice's or spurt's error buffer, and often by the manager being
 * unchanged.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "feat_fixture.h"
#include "unitsel/features.h"
#include "unitsel/fx_catalog.h"
#include "voice/voice_fixture.h"
#include "voice/voice_tdat.h"

using featfix::add;

// Nine run features, 13 columns in this order: p0 to p4 take 0 to 4, p0full 5 to 7, p3full 8 to
// 10, xphon 11 and yphon 12. Tests below index rows by these numbers, so a change in the order
// moves them.
static const char *const ALL[] = {"p0", "p1", "p2", "p3", "p4", "p0full", "p3full", "xphon", "yphon"};

static std::string err(ZEVA_voice *v) { return ZEVA_buf_get(ZEVA_voice_error(v)); }

// Needs the exact catalog name, unlike the manager's own prefix lookup. A name missing from the
// catalog gives 0, the same as one without an extractor.
static int built(const char *name)
{
    for (int i = 0; i < ZEVA_FX_NCAT; i++)
        if (!strcmp(ZEVA_FX_LBL[i], name))
            return ZEVA_FX_FUNCTIONS[i] != nullptr;
    return 0;
}

// googletest builds a new fixture object per test, so no features or error text carry over. The
// manager has room for 16 features and is deleted before the voice, because its entries can point
// at the voice's dictionaries.
struct Feat : ::testing::Test {
    ZEVA_voice *v = featfix::voice();
    ZEVA_featmgr *m = ZEVA_featmgr_new(16);
    ~Feat() override
    {
        ZEVA_featmgr_delete(m);
        ZEVA_voice_delete(v);
    }
};

// An offset is the sum of the widths before it: widths 1, 3 and 3 give 0, 1 and 4, and a total of
// 7. With no build features, the run width equals the full width.
TEST_F(Feat, OffsetsFollowEntryOrder)
{
    ASSERT_EQ(add(v, m, "p0"), 1);
    ASSERT_EQ(add(v, m, "p0full"), 1);
    ASSERT_EQ(add(v, m, "p3full"), 1);
    EXPECT_EQ(ZEVA_featmgr_no_feats_mgr(m), 3);
    EXPECT_EQ(ZEVA_featmgr_no_run_feats_mgr(m), 3);
    EXPECT_EQ(ZEVA_featmgr_runwidth_mgr(m), 7);
    EXPECT_EQ(ZEVA_featmgr_width_mgr(m), 7);
    int offsets[] = {0, 1, 4};
    for (int k = 0; k < 3; k++) {
        const ZEVA_feat *f = ZEVA_feat_feat_mgr(m, k);
        EXPECT_EQ(f->offset, offsets[k]);
        EXPECT_EQ(f->fidx, k);
        // Build indexes are -1 for run features, so 0 stays free to mean the first build feature.
        EXPECT_EQ(f->bidx, -1);
        EXPECT_EQ(ZEVA_featmgr_supidx_mgr(m, k), -1);
    }
    EXPECT_STREQ(ZEVA_featmgr_featname_mgr(m, 1), "p0full");
    EXPECT_EQ(ZEVA_featmgr_feat_width_mgr(m, 2), 3);
    // Three features occupy 0 to 2. An index outside that range yields an empty name, zero width
    // or a null feature, depending on the accessor.
    EXPECT_STREQ(ZEVA_featmgr_featname_mgr(m, 3), "");
    EXPECT_EQ(ZEVA_featmgr_feat_width_mgr(m, -1), 0);
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 3), nullptr);
    EXPECT_EQ(ZEVA_feat_gettype(ZEVA_feat_feat_mgr(m, 0)), ZEVA_FX_DICTIONARY);
}

/* The layout example with widths 1, 3, 7 and 12: the catalog has no run
   feature of width 7, so 7 and 12 are build features (flsfp1, lsf12p1).
   Also the run-after-build refusal. Both wait for the build extractors. */
TEST_F(Feat, BuildFeaturesFollowRunFeatures)
{
    if (!built("flsfp1") || !built("lsf12p1"))
        GTEST_SKIP() << "build-feature extractors not in this build";
    ASSERT_EQ(add(v, m, "p0"), 1);
    ASSERT_EQ(add(v, m, "p0full"), 1);
    ASSERT_EQ(add(v, m, "flsfp1"), 1);
    ASSERT_EQ(add(v, m, "lsf12p1"), 1);
    // The run part is 1 + 3 = 4 columns and the whole is 4 + 7 + 12 = 23. Offsets count from the
    // start of the row, so lsf12p1 sits at 4 + 7 = 11, while supidx counts from the first build
    // column, giving 0 and 7.
    EXPECT_EQ(ZEVA_featmgr_runwidth_mgr(m), 4);
    EXPECT_EQ(ZEVA_featmgr_width_mgr(m), 23);
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 3)->offset, 11);
    EXPECT_EQ(ZEVA_featmgr_supidx_mgr(m, 2), 0);
    EXPECT_EQ(ZEVA_featmgr_supidx_mgr(m, 3), 7);
    ZEVA_buf_clear(ZEVA_voice_error(v));
    // Accepting p1 here would put a run column behind build columns and break the split at
    // runwidth. The refusal must also leave the count at 4 and the name unknown.
    EXPECT_EQ(add(v, m, "p1"), 0);
    EXPECT_EQ(err(v), "Feat: Adding a run feature after a build feature: p1");
    EXPECT_EQ(ZEVA_featmgr_no_feats_mgr(m), 4);
    EXPECT_EQ(ZEVA_featmgr_fidx_mgr(m, "p1", 2), -1);
}

/* The first catalog entry whose extractor this build lacks, "" when every
   extractor is built. */
static std::string _unbuilt()
{
    for (int i = 0; i < ZEVA_FX_NCAT; i++)
        if (!ZEVA_FX_FUNCTIONS[i])
            return ZEVA_FX_LBL[i];
    return "";
}

TEST_F(Feat, RefusalsLeaveNoTrace)
{
    // Room for two makes the full-array case reachable after p0 and p1.
    ZEVA_featmgr *small = ZEVA_featmgr_new(2);
    const std::string unbuilt = _unbuilt();
    struct { std::string name; std::string msg; } bad[] = {
        {"zzz", "Feat: Feature not in architecture: zzz"},
        {"", "Feat: Feature not in architecture: "},
        {unbuilt, "Feat: Feature not in architecture: " + unbuilt}, /* extractor not built */
    };
    for (auto &b : bad) {
        // The row is recognised by its address, which works because b is a reference. When no
        // extractor is missing, it would merely repeat the empty-name row.
        if (&b == &bad[2] && unbuilt.empty())
            continue;
        // Messages are appended to the voice's buffer, so an exact comparison needs it emptied
        // first.
        ZEVA_buf_clear(ZEVA_voice_error(v));
        EXPECT_EQ(add(v, small, b.name.c_str()), 0) << b.name;
        EXPECT_EQ(err(v), b.msg);
    }
    ASSERT_EQ(add(v, small, "p0"), 1);
    ASSERT_EQ(add(v, small, "p1"), 1);
    ZEVA_buf_clear(ZEVA_voice_error(v));
    EXPECT_EQ(add(v, small, "p2"), 0);
    EXPECT_EQ(err(v), "Feat: Features array is full: p2");
    // The refused name must not be half entered: lookup fails and the width stays at 1 + 1 = 2.
    EXPECT_EQ(ZEVA_featmgr_fidx_mgr(small, "p2", 2), -1);
    EXPECT_EQ(ZEVA_featmgr_width_mgr(small), 2);
    /* a name already in a full architecture is still updated */
    EXPECT_EQ(add(v, small, "p1", "word", 3), 1);
    EXPECT_EQ(ZEVA_feat_feat_mgr(small, 1)->precision, 3);
    // A null manager or a null name is refused with 0 instead of being dereferenced.
    EXPECT_EQ(ZEVA_featmgr_add_mgr(v, nullptr, "p0", 2, 1, 0), 0);
    EXPECT_EQ(ZEVA_featmgr_add_mgr(v, small, nullptr, 2, 1, 0), 0);
    ZEVA_featmgr_delete(small);
}

TEST_F(Feat, PrefixSelectsFirstCatalogName)
{
    // p1 goes in first so that the manager's index (1 for p0full) differs from the order of names
    // in the catalog.
    ASSERT_EQ(add(v, m, "p1"), 1);
    ASSERT_EQ(add(v, m, "p0f"), 1);
    // Row 115 is p0full. Row 114, p0, is passed over because it does not begin with the longer
    // text p0f.
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 1)->aidx, 115);
    EXPECT_EQ(ZEVA_featmgr_fidx_mgr(m, "p0full", 6), 1);
    /* known by the catalog name: the full name updates the same entry */
    ASSERT_EQ(add(v, m, "p0full", "phone", 4), 1);
    EXPECT_EQ(ZEVA_featmgr_no_feats_mgr(m), 2);
    // The update adds no columns: p1 and p0full still take 1 + 3 = 4.
    EXPECT_EQ(ZEVA_featmgr_width_mgr(m), 4);
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 1)->precision, 4);
    /* "p" selects "p0", the first name that begins with it */
    ASSERT_EQ(add(v, m, "p"), 1);
    EXPECT_EQ(ZEVA_featmgr_fidx_mgr(m, "p0", 2), 2);
}

// Adding a known name again rewrites its level, precision and dictionary in place. Level and
// dictionary are kept for dictionary-type features; xphon is an integer feature, so its level
// stays 0 and its dictionary null although "phone" was passed.
TEST_F(Feat, UpdateInPlaceAndLevels)
{
    ASSERT_EQ(add(v, m, "p0", "phone", 0), 1);
    ASSERT_EQ(add(v, m, "xphon", "phone", 0), 1);
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 0)->dictionary, ZEVA_voice_pdict(v));
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 1)->level, 0); /* not a dictionary feature */
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 1)->dictionary, nullptr);
    // Moving p0 from phone to word level must switch the dictionary as well, or its ids would be
    // looked up in the wrong table.
    ASSERT_EQ(add(v, m, "p0", "word", 2), 1);
    const ZEVA_feat *f = ZEVA_feat_feat_mgr(m, 0);
    EXPECT_EQ(f->level, 2);
    EXPECT_EQ(f->precision, 2);
    EXPECT_EQ(f->dictionary, ZEVA_voice_wdict(v));
    EXPECT_EQ(ZEVA_featmgr_no_feats_mgr(m), 2);
    EXPECT_EQ(ZEVA_featmgr_width_mgr(m), 2);

    // Any non-empty prefix of phone, word or syllable selects level 1, 2 or 3, and the rest falls
    // to 4. A length that takes in the terminator still matches, but an extra letter does not:
    // "phone\0" with 6 gives 1, "phones" with 6 gives 4.
    struct { const char *text; int len, level; } lv[] = {
        {"phone", 5, 1}, {"ph", 2, 1}, {"p", 1, 1}, {"phone\0", 6, 1}, {"word", 4, 2}, {"w", 1, 2},
        {"syllable", 8, 3}, {"syl", 3, 3}, {"", 0, 4}, {"phones", 6, 4}, {"x", 1, 4}, {"wordy", 5, 4}};
    for (auto &l : lv)
        EXPECT_EQ(ZEVA_featmgr_level(l.text, l.len), l.level) << l.text;
    EXPECT_EQ(ZEVA_featmgr_level(nullptr, 3), 4);
    ASSERT_EQ(add(v, m, "p1", "other", 0), 1);
    // Level 4 is a usable level with its own dictionary, so an unknown level name does not make
    // the add fail.
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 2)->dictionary, ZEVA_voice_mdict(v));
    ASSERT_EQ(add(v, m, "p2", "syl", 0), 1);
    EXPECT_EQ(ZEVA_feat_feat_mgr(m, 3)->dictionary, ZEVA_voice_sdict(v));
}

TEST_F(Feat, Conversions)
{
    // Precision counts decimal digits kept in the integer. With 2, 1.239 becomes 123.9 and is cut
    // to 123; the negative value is cut toward zero to -123, not down to -124. Converting back
    // gives 1.23, so the third digit is lost.
    ZEVA_feat f = {};
    f.precision = 2;
    EXPECT_EQ(ZEVA_feat_ext2int_float(&f, 1.239f), 123);
    EXPECT_EQ(ZEVA_feat_ext2int_float(&f, -1.239f), -123);
    EXPECT_FLOAT_EQ(ZEVA_feat_int2ext_float(&f, 123), 1.23f);
    f.precision = 40; /* far too many digits: saturates, never undefined */
    EXPECT_EQ(ZEVA_feat_ext2int_float(&f, 1.0f), INT32_MAX);
    EXPECT_EQ(ZEVA_feat_ext2int_float(&f, -1.0f), INT32_MIN);
    f.precision = 0;
    f.dictionary = ZEVA_voice_pdict(v);
    // Id 0 stands for no entry and prints as "-", as does an id beyond the dictionary. In the
    // other direction an unknown name gives 0 and is not added.
    EXPECT_STREQ(ZEVA_feat_int2ext_dict(&f, 0), "-");
    EXPECT_STREQ(ZEVA_feat_int2ext_dict(&f, 999), "-");
    EXPECT_STREQ(ZEVA_feat_int2ext_dict(&f, featfix::pid(v, "ng")), "ng");
    EXPECT_EQ(ZEVA_feat_ext2int_dict(&f, "ng"), featfix::pid(v, "ng"));
    EXPECT_EQ(ZEVA_feat_ext2int_dict(&f, "zz"), 0);
    /* add-or-lookup grows an editable dictionary */
    int n = ZUTA_dict_size(f.dictionary);
    // The first call appends "zz" under the old size plus one. The second must find that entry and
    // return the same id, not append again.
    EXPECT_EQ(ZEVA_feat_dict_id(&f, "zz", 2), n + 1);
    EXPECT_EQ(ZEVA_feat_dict_id(&f, "zz", 2), n + 1);
}

TEST_F(Feat, SetFeatRefusedOnReadVoice)
{
    // Without a voice the call returns 0, even though the manager and name are valid.
    EXPECT_EQ(ZEVA_featmgr_set_feat_mgr(nullptr, m, "p0", 2, "phone", 5, 0), 0);
    featfix::finalise(v, m);
    ZEVA_voice *r = fixture::read(fixture::image(v));
    ASSERT_NE(r, nullptr);
    // A voice read from an image refuses new features. The count of 0 afterwards shows that the
    // manager was not touched.
    EXPECT_EQ(ZEVA_featmgr_set_feat_mgr(r, m, "p0", 2, "phone", 5, 0), 0);
    EXPECT_EQ(ZEVA_featmgr_no_feats_mgr(m), 0);
    ZEVA_voice_delete(r);
}

/* ---- image block ---- */

static std::vector<char> block(const ZEVA_featmgr *m)
{
    // Eight spare bytes of 0x55 follow the announced size. The vector is then cut where the writer
    // stopped, so its length is what was really written, and padding left unset would show as 0x55
    // instead of zero.
    std::vector<char> b((size_t)ZEVA_featmgr_data_sz(m) + 8, '\x55');
    char *e = ZEVA_featmgr_fill_data(m, b.data());
    b.resize((size_t)(e - b.data()));
    return b;
}

// A block is a count word, a (precision, level) pair of words per feature, the names with their
// terminators, then zeros up to a multiple of four. Here that is 4 + 2 * 8 + 6 = 26, padded to 28.
TEST_F(Feat, BlockLayout)
{
    ASSERT_EQ(add(v, m, "p0", "phone", 0), 1);
    ASSERT_EQ(add(v, m, "p4", "word", 3), 1);
    EXPECT_EQ(ZEVA_featmgr_data_sz(m), 28); /* 4 + 16 + 6 padded */
    std::vector<char> b = block(m);
    ASSERT_EQ(b.size(), 28u);
    uint32_t w[5];
    // Copying the words out avoids reading the char buffer through a uint32_t pointer, which would
    // break aliasing rules.
    memcpy(w, b.data(), sizeof w);
    EXPECT_EQ(w[0], 2u);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[2], 1u);
    EXPECT_EQ(w[3], 3u);
    EXPECT_EQ(w[4], 2u);
    EXPECT_EQ(memcmp(b.data() + 20, "p0\0p4\0\0\0", 8), 0);
    EXPECT_EQ(ZEVA_featmgr_desc_sz(m), 2);
    ZEVA_voice_desc d[3] = {};
    // The two descriptors cover the same 28 bytes as 5 ints and 8 chars, padding included. The
    // return value points just past the last one filled, so callers can go on from there.
    EXPECT_EQ(ZEVA_featmgr_fill_desc(m, d), d + 2);
    EXPECT_EQ(d[0].n, 5);
    EXPECT_EQ(d[0].type, ZEVA_INT);
    EXPECT_EQ(d[1].n, 8);
    EXPECT_EQ(d[1].type, ZEVA_CHAR);

    // An empty manager still writes its count word, so its block is 4 bytes with one int and no
    // chars.
    ZEVA_featmgr *e = ZEVA_featmgr_new(0);
    EXPECT_EQ(ZEVA_featmgr_data_sz(e), 4);
    ZEVA_featmgr_fill_desc(e, d);
    EXPECT_EQ(d[0].n, 1);
    EXPECT_EQ(d[1].n, 0);
    ZEVA_featmgr_delete(e);
}

TEST_F(Feat, BlockStoresResolvedName)
{
    ASSERT_EQ(add(v, m, "p0f"), 1);
    std::vector<char> b = block(m);
    // With one feature the names start at 4 + 8 = 12. Storing the full name matters because the
    // reader refuses a prefix, as DamagedBlocksGiveNull checks.
    EXPECT_EQ(std::string(b.data() + 12), "p0full");
    ZEVA_featmgr *r = ZEVA_featmgr_new_const_sz(v, b.data(), (int64_t)b.size());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_featmgr_fidx_mgr(r, "p0full", 6), 0);
    ZEVA_featmgr_delete(r);
    /* the form without a length reads what the block's count allows */
    r = ZEVA_featmgr_new_const(v, b.data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_featmgr_fidx_mgr(r, "p0full", 6), 0);
    EXPECT_EQ(ZEVA_featmgr_data_sz(r), (int32_t)b.size());
    ZEVA_featmgr_delete(r);
    // Without a length the reader relies on the count word, so an absurd count must be rejected
    // before it leads to reads far past the buffer.
    uint32_t huge = 0xffffffffu;
    memcpy(b.data(), &huge, 4);
    EXPECT_EQ(ZEVA_featmgr_new_const(v, b.data()), nullptr);
    EXPECT_EQ(ZEVA_featmgr_new_const(v, nullptr), nullptr);
}

// Assembles a block by hand, since the manager would refuse to define most of the bad cases. Pairs
// are (precision, level), and nothing is checked here: names may be empty, repeated or unknown.
static std::vector<char> raw_block(const std::vector<std::pair<uint32_t, uint32_t>> &pl,
                                   const std::vector<std::string> &names)
{
    std::vector<char> b(4);
    uint32_t n = (uint32_t)pl.size();
    memcpy(b.data(), &n, 4);
    for (auto &p : pl) {
        uint32_t w[2] = {p.first, p.second};
        b.insert(b.end(), (char *)w, (char *)w + 8);
    }
    // The extra one keeps each name's terminator, which is how the reader tells where a name ends.
    for (auto &s : names)
        b.insert(b.end(), s.c_str(), s.c_str() + s.size() + 1);
    while (b.size() & 3)
        b.push_back(0);
    return b;
}

TEST_F(Feat, DamagedBlocksGiveNull)
{
    for (const char *name : ALL)
        ASSERT_EQ(add(v, m, name), 1);
    std::vector<char> b = block(m);
    // Each shorter length must fail, even one that loses nothing but padding. The nine features
    // take 4 + 72 + 41 = 117 bytes, padded to 120, so lengths 117 to 119 hold all the names and
    // are still refused.
    for (size_t n = 0; n < b.size(); n++) {
        std::vector<char> cut(b.begin(), b.begin() + (long)n); /* exact size: ASan sees overreads */
        EXPECT_EQ(ZEVA_featmgr_new_const_sz(v, cut.data(), (int64_t)n), nullptr) << n;
    }
    struct { std::vector<std::pair<uint32_t, uint32_t>> pl; std::vector<std::string> names; } bad[] = {
        {{{0, 1}}, {"zzz"}},             /* not in the catalog */
        {{{0, 1}}, {""}},                /* empty name */
        {{{0, 1}}, {"p0f"}},             /* a prefix, not the resolved name */
        {{{0, 1}}, {_unbuilt().empty() ? "zzz" : _unbuilt()}}, /* extractor not built */
        {{{0, 1}, {0, 1}}, {"p0", "p0"}}, /* the same feature twice */
    };
    for (auto &c : bad) {
        std::vector<char> rb = raw_block(c.pl, c.names);
        EXPECT_EQ(ZEVA_featmgr_new_const_sz(v, rb.data(), (int64_t)rb.size()), nullptr) << c.names[0];
    }
    // Four bytes in total, with a count that promises billions of entries. Multiplying that count
    // by the entry size in 32 bits would wrap round, so the bound check has to hold without
    // overflow.
    std::vector<char> huge = raw_block({}, {});
    uint32_t n = 0xffffffffu;
    memcpy(huge.data(), &n, 4);
    EXPECT_EQ(ZEVA_featmgr_new_const_sz(v, huge.data(), (int64_t)huge.size()), nullptr);
    EXPECT_EQ(ZEVA_featmgr_new_const_sz(v, nullptr, 100), nullptr);
    // A good block from the same helper is accepted, which shows that the failures above come from
    // their contents. Precision 2 comes from the first word of the pair.
    std::vector<char> ok = raw_block({{2, 1}}, {"p2"});
    ZEVA_featmgr *r = ZEVA_featmgr_new_const_sz(v, ok.data(), (int64_t)ok.size());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZEVA_feat_feat_mgr(r, 0)->precision, 2);
    ZEVA_featmgr_delete(r);
}

/* Defined on a building voice, written into a voice image beside its
   block, read back over the read voice: the same rows. */
TEST_F(Feat, RoundTripExtractsIdentically)
{
    for (const char *name : ALL)
        ASSERT_EQ(add(v, m, name, "phone", 1), 1);
    ZEVA_featmgr_set_diag_lvl_mgr(m, 1);
    featfix::finalise(v, m);
    // Closes the build before extraction. BuildModeCollectsTokens leaves this call out, and there
    // the pass also files tokens in the voice.
    ZEVA_voice_buildfinished(v);
    std::vector<std::string> ph = {"a", "ng", "b", "b", "e", "l", "t"};
    ZEVA_spurt *s = featfix::spurt(v, ph);
    ZEVA_featmgr_fx_mgr(m, s);
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_FEAT_END) << ZEVA_buf_get(ZEVA_spurt_error(s));
    auto before = featfix::rows(s);

    ZEVA_voice *rv = fixture::read(fixture::image(v));
    ASSERT_NE(rv, nullptr);
    std::vector<char> b = block(m);
    ZEVA_featmgr *rm = ZEVA_featmgr_new_const_sz(rv, b.data(), (int64_t)b.size());
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(ZEVA_featmgr_data_sz(rm), (int32_t)b.size());
    // Writing the reread manager again must give the same bytes, so repeated saving cannot drift.
    EXPECT_EQ(block(rm), b);
    for (int k = 0; k < ZEVA_featmgr_no_feats_mgr(m); k++) {
        const ZEVA_feat *a = ZEVA_feat_feat_mgr(m, k), *c = ZEVA_feat_feat_mgr(rm, k);
        EXPECT_EQ(a->aidx, c->aidx);
        EXPECT_EQ(a->offset, c->offset);
        EXPECT_EQ(a->bidx, c->bidx);
        EXPECT_EQ(a->precision, c->precision);
        EXPECT_EQ(a->level, c->level);
        // Dictionary pointers cannot be compared with each other, as they belong to different
        // voices. The reread feature must point into the voice it was read over.
        EXPECT_EQ(c->dictionary, a->dictionary ? ZEVA_voice_pdict(rv) : nullptr);
    }
    ZEVA_spurt *rs = featfix::spurt(rv, ph);
    ZEVA_featmgr_fx_mgr(rm, rs);
    ASSERT_EQ(ZEVA_spurt_status(rs), ZEVA_SPURT_FEAT_END) << ZEVA_buf_get(ZEVA_spurt_error(rs));
    EXPECT_EQ(featfix::rows(rs), before);
    /* the readable forms agree too */
    int W = ZEVA_featmgr_runwidth_mgr(m);
    // One entry per run column, filled for a single unit. Dictionary columns are compared by text
    // and the others by integer value.
    ZEVA_diag *d1 = ZEVA_diag_new(W), *d2 = ZEVA_diag_new(W);
    ZEVA_featmgr_spurt_ext_mgr(m, s, 2, d1);
    ZEVA_featmgr_spurt_ext_mgr(rm, rs, 2, d2);
    for (int k = 0; k < W; k++) {
        EXPECT_STREQ(d1[k].label, d2[k].label);
        if (d1[k].type == ZEVA_FX_DICTIONARY)
            EXPECT_STREQ(d1[k].text, d2[k].text);
        else
            EXPECT_EQ(d1[k].ival, d2[k].ival);
    }
    // For unit u, p1 is phone u - 1 and p2 is phone u. Unit 2 therefore shows phones 1 and 2 of
    // the list, "ng" and the first "b".
    EXPECT_STREQ(d2[1].text, "ng"); /* unit 2: p1 ng, p2 b */
    EXPECT_STREQ(d2[2].text, "b");
    ZEVA_diag_delete(d1);
    ZEVA_diag_delete(d2);
    ZEVA_spurt_delete(rs);
    ZEVA_spurt_delete(s);
    ZEVA_featmgr_delete(rm);
    ZEVA_voice_delete(rv);
}

/* ---- extraction pass ---- */

TEST_F(Feat, PassChecks)
{
    // Walks through the pass's preconditions one at a time: a voice, a finalised model, a matrix
    // of matching shape, and the right spurt status. Where status is checked after a refusal, it
    // is the one the spurt had before.
    ASSERT_EQ(add(v, m, "p2"), 1);
    ZEVA_spurt *s = featfix::spurt(nullptr, {});
    ZEVA_featmgr_fx_mgr(m, s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "Fx: Cannot extract features without valid voice\n");
    EXPECT_EQ(ZEVA_spurt_error_type(s), 1);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_PROS_END);
    ZEVA_spurt_delete(s);

    s = featfix::spurt(v, {"a"});
    ZEVA_featmgr_fx_mgr(m, s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "Fx: Cannot extract features without complete feature model\n");
    ZEVA_spurt_delete(s);

    /* a matrix of another shape than the architecture's is no usable matrix */
    ZEVA_featmgr *other = ZEVA_featmgr_new(2);
    add(v, other, "p0full");
    // The voice now holds a matrix for a width of 3, while m needs 1 column.
    featfix::finalise(v, other);
    s = featfix::spurt(v, {"a"});
    ZEVA_featmgr_fx_mgr(m, s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "Fx: No feature system finalised\n");
    ZEVA_spurt_delete(s);
    ZEVA_featmgr_delete(other);

    // Finalising again for m removes the shape mismatch, so the status is the one thing left to
    // fail.
    featfix::finalise(v, m);
    s = featfix::spurt(v, {"a"});
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_SYL_END);
    ZEVA_featmgr_fx_mgr(m, s);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "Features: spurt status error, expects ZEVA_SPURT_PROS_END\n");
    EXPECT_EQ(ZEVA_spurt_error_type(s), 1);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_SYL_END);
    ZEVA_spurt_delete(s);
}

TEST_F(Feat, PassWithoutPhonesAndDiagnostics)
{
    for (const char *name : ALL)
        ASSERT_EQ(add(v, m, name), 1);
    featfix::finalise(v, m);
    ZEVA_voice_buildfinished(v);
    // A spurt of n phones has n + 1 units, so an empty one still gets a single row, with all 13
    // columns zero.
    ZEVA_spurt *s = featfix::spurt(v, {});
    ZEVA_featmgr_fx_mgr(m, s);
    EXPECT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_FEAT_END);
    ASSERT_EQ(ZEVA_spurt_no_units(s), 1);
    EXPECT_EQ(featfix::rows(s)[0], std::vector<int32_t>(13, 0));
    ZEVA_spurt_delete(s);

    s = featfix::spurt(v, {"b", "a"});
    int W = ZEVA_featmgr_width_mgr(m);
    // Two phones make three units, and diagnostics take W entries per unit: 3 * 13 = 39. Unit u
    // starts at u * W.
    s->diag = ZEVA_diag_new(3 * W);
    ZEVA_featmgr_fx_mgr(m, s);
    ZEVA_diag *d = ZEVA_spurt_diag(s) + W; /* unit 1: p1 b, p2 a */
    EXPECT_STREQ(d[1].label, "p1");
    EXPECT_STREQ(d[1].text, "b");
    EXPECT_STREQ(d[2].text, "a");
    EXPECT_STREQ(d[0].text, "-");
    EXPECT_EQ(d[1].type, ZEVA_FX_DICTIONARY);
    d = ZEVA_spurt_diag(s); /* unit 0: p3full at 8..10 is phone 1, a */
    EXPECT_STREQ(d[1].text, "-");
    EXPECT_STREQ(d[8].label, "p3full");
    EXPECT_EQ(d[8].ival, featfix::pid(v, "a"));
    EXPECT_EQ(d[9].ival, 11);
    EXPECT_EQ(d[10].ival, 12);
    EXPECT_EQ(d[10].type, ZEVA_FX_INTEGER);
    // The count is in entries, not units. Clearing resets the labels but leaves the array
    // allocated.
    ZEVA_diag_clear(ZEVA_spurt_diag(s), 3 * W);
    for (int k = 0; k < 3 * W; k++)
        EXPECT_EQ(ZEVA_spurt_diag(s)[k].label, nullptr);
    EXPECT_EQ(ZEVA_diag_val(ZEVA_spurt_diag(s), 4), ZEVA_spurt_diag(s) + 4);
    ZEVA_diag_delete(s->diag);
    // The spurt must not keep a pointer to the freed array when it is deleted.
    s->diag = nullptr;
    // No value is checked for these two calls: with a null diagnostic they just have to return
    // without crashing.
    ZEVA_diag_clear(nullptr, 3);
    ZEVA_featmgr_set_diag(ZEVA_feat_feat_mgr(m, 0), nullptr, 1);
    ZEVA_spurt_delete(s);
}

TEST_F(Feat, SingleVector)
{
    for (const char *name : ALL)
        ASSERT_EQ(add(v, m, name), 1);
    featfix::finalise(v, m);
    ZEVA_voice_buildfinished(v);
    ZEVA_spurt *s = featfix::spurt(v, {"a", "b", "t"});
    ZEVA_featmgr_fx_mgr(m, s);
    auto rows = featfix::rows(s);
    for (int u = 0; u < 4; u++) {
        // Computes one unit without using the stored row, and must agree with the full pass. The
        // caller owns the returned vector and frees it with ZUTA_free.
        int32_t *vec = ZEVA_featmgr_fx_lidx_mgr(m, s, u);
        EXPECT_EQ(std::vector<int32_t>(vec, vec + 13), rows[(size_t)u]);
        ZUTA_free(vec);
    }
    // Unit -1 has no row in the matrix. Its p0 to p2 lie before the first phone and give 0, while
    // p3 already reaches phone 0.
    int32_t *vec = ZEVA_featmgr_fx_lidx_mgr(m, s, -1); /* the label writer's leading unit */
    EXPECT_EQ(vec[0], 0);
    EXPECT_EQ(vec[1], 0);
    EXPECT_EQ(vec[2], 0);
    EXPECT_EQ(vec[3], featfix::pid(v, "a")); /* p3: phone u + 1 = 0 */
    ZUTA_free(vec);
    EXPECT_EQ(ZEVA_featmgr_fx_lidx_mgr(nullptr, s, 0), nullptr);
    ZEVA_spurt_delete(s);
}

// The voice stays in its build phase here, so a pass also files each unit as a token under its
// (p1, p2) pair. A pair with a bad phone name is reported and skipped, yet the pass still ends
// normally.
TEST_F(Feat, BuildModeCollectsTokens)
{
    for (const char *name : {"p1", "p2"})
        ASSERT_EQ(add(v, m, name), 1);
    featfix::finalise(v, m);
    ZEVA_spurt *s = featfix::spurt(v, {"a", "b", "A"});
    ZEVA_featmgr_fx_mgr(m, s);
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_FEAT_END);
    /* units (0, a), (a, b) are collected; (b, A) and (A, 0) name an
       archiphone */
    EXPECT_EQ(err(v), "Feat: bad phone name: b-A\nFeat: bad phone name: A-\n");
    ZEVA_spurt_delete(s);
    s = featfix::spurt(v, {"a", "b"});
    ZEVA_featmgr_fx_mgr(m, s);
    ZEVA_spurt_delete(s);
    ASSERT_EQ(ZEVA_voice_finalise_tdat(v), 1);
    int a = featfix::pid(v, "a"), b = featfix::pid(v, "b");
    // Both spurts hold (0, a) and (a, b), which gives 2 each. The pair (b, 0) comes from the
    // second spurt alone, as b is followed by A in the first.
    EXPECT_EQ(ZEVA_voice_no_tkns(v, 0, a), 2);
    EXPECT_EQ(ZEVA_voice_no_tkns(v, a, b), 2);
    EXPECT_EQ(ZEVA_voice_no_tkns(v, b, 0), 1);
    // Tokens count from 0, so 1 is the second spurt's token. Its row has the columns p1 and p2,
    // which repeat the pair it is filed under.
    const int32_t *row = ZEVA_voice_tk(v, a, b, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0], a);
    EXPECT_EQ(row[1], b);
    ZEVA_diag d[2] = {};
    ZEVA_featmgr_tdat_ext_mgr(m, v, a, b, 0, d);
    EXPECT_STREQ(d[0].text, "a");
    EXPECT_STREQ(d[1].label, "p2");
}

// A sole item is "Mono", not "Init" or "Final", so that case has to win over both ends. Indexes
// outside 0 to n - 1 give "None".
TEST(FeatHelpers, Positions)
{
    struct { int i, n; const char *pos; } cases[] = {{0, 1, "Mono"}, {0, 3, "Init"}, {1, 3, "Mid"},
                                                     {2, 3, "Final"}, {3, 3, "None"}, {-1, 3, "None"}};
    for (auto &c : cases)
        EXPECT_STREQ(get_feat_position(c.i, c.n), c.pos) << c.i << " " << c.n;
    // From 1 on, numbers pair up: 1 and 2 give 0, 3 gives 1. Zero needs its own handling, since (0
    // - 1) / 2 in integer arithmetic is 0, not -1.
    EXPECT_EQ(get_hp_pidx(0), -1);
    EXPECT_EQ(get_hp_pidx(1), 0);
    EXPECT_EQ(get_hp_pidx(2), 0);
    EXPECT_EQ(get_hp_pidx(3), 1);
    // 19.9 gives 0 where the plain formula would give about 15.4. The first argument scales the
    // frequency: 2 * 220 = 440, which is note 69.
    EXPECT_EQ(ZEVA_hz2midi(1, 19.9f), 0.0f);
    EXPECT_EQ(ZEVA_hz2midi(2, 220.0f), 69.0f);
    EXPECT_EQ(ZEVA_hz2midi(1, 440.0f), 69.0f);
}

TEST(FeatHelpers, WordsAndTones)
{
    ZEVA_spurt *s = ZEVA_spurt_new(nullptr);
    // The sign of freq sorts the words: above zero is a function word ("AUX"), zero is a content
    // word, and a negative value is neither and gives "-".
    int freqs[] = {3, 0, -5, 9};
    for (int f : freqs)
        ZEVA_spurt_add_word(s)->freq = f;
    ZEVA_spurt_sylrec *y = ZEVA_spurt_add_syl(s);
    // Syllable 0 belongs to word 1 and syllable 1 to word 0, so mixing up syllable and word
    // indexes would show. Both are stressed; the accent depends on the word being a content word.
    y->widx = 1, y->stress = 1;
    y = ZEVA_spurt_add_syl(s);
    y->widx = 0, y->stress = 1;
    EXPECT_EQ(is_content(s, 0), 0);
    EXPECT_EQ(is_content(s, 1), 1);
    EXPECT_EQ(is_content(s, 4), 0);
    EXPECT_EQ(is_accented(s, 0), 1);
    EXPECT_EQ(is_accented(s, 1), 0); /* function word */
    EXPECT_STREQ(get_pos(s, -1), "-");
    EXPECT_STREQ(get_pos(s, 0), "AUX");
    EXPECT_STREQ(get_pos(s, 1), "CONTENT");
    EXPECT_STREQ(get_pos(s, 2), "-");
    EXPECT_STREQ(get_pos(s, 3), "AUX");
    EXPECT_STREQ(get_end_tone(s), "-");
    // Indexed by break value: 1 to 3 share a tone, 4 has its own, and 0 and 5 fall outside and
    // give "-".
    const char *tones[] = {"-", "L-H", "L-H", "L-H", "L-L", "-"};
    for (int t = 0; t < 6; t++) {
        s->pst_break = t;
        EXPECT_STREQ(get_end_tone(s), tones[t]);
    }
    ZEVA_spurt_delete(s);
}
