/*
 * Runs phone feature extractors through the catalog's function table and checks the integers they
 * write for short hand-made phone sequences. The fixture keeps one voice, one feature manager and
 * one current utterance. A test first calls utt() to build the utterance, which is null until
 * then, and then reads columns through fx() or one() at a chosen unit. Units before the first
 * phone and past the last one are tested too, where a missing phone must read as 0.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "feat_fixture.h"
#include "unitsel/fx_catalog.h"

/* Each phone extractor called directly, the way the pass calls it. */
struct FxPhone : ::testing::Test {
    ZEVA_voice *v = featfix::voice();
    ZEVA_featmgr *m = ZEVA_featmgr_new(16);
    ZEVA_spurt *s = nullptr;
    FxPhone()
    {
        for (const char *n : {"p0", "p1", "p2", "p3", "p4", "p0full", "p3full", "xphon", "yphon"})
            featfix::add(v, m, n);
    }
    ~FxPhone() override
    {
        ZEVA_spurt_delete(s);
        ZEVA_featmgr_delete(m);
        ZEVA_voice_delete(v);
    }
    // Replaces the current utterance, so a test may call it repeatedly; the first call passes the
    // initial null to the delete.
    void utt(const std::vector<std::string> &ph)
    {
        ZEVA_spurt_delete(s);
        s = featfix::spurt(v, ph);
    }
    std::vector<int32_t> fx(const char *name, int u)
    {
        const ZEVA_feat *f = ZEVA_feat_featstr_mgr(m, name, (int32_t)strlen(name));
        int w = ZEVA_FX_WIDTH[f->aidx];
        // The -77 fill also exposes a column the extractor left unwritten, since it would not read
        // as 0.
        std::vector<int32_t> out((size_t)w + 1, -77); /* one guard column */
        ZEVA_FX_FUNCTIONS[f->aidx](s, out.data(), u, f, nullptr);
        EXPECT_EQ(out[(size_t)w], -77) << name << " wrote past its width";
        out.pop_back();
        return out;
    }
    int32_t one(const char *name, int u) { return fx(name, u)[0]; }
    int id(const char *p) { return featfix::pid(v, p); }
};

TEST_F(FxPhone, FivePhoneWindow)
{
    utt({"a", "b", "t"});
    int a = id("a"), b = id("b"), t = id("t");
    // Column pN at unit u holds phone u + N - 2, or 0 outside the utterance. At unit 3 p0 is phone
    // 1 (b) and p1 is phone 2 (t).
    struct { int u, p0, p1, p2, p3, p4; } cases[] = {
        {0, 0, 0, a, b, t}, {1, 0, a, b, t, 0}, {2, a, b, t, 0, 0}, {3, b, t, 0, 0, 0}};
    for (auto &c : cases) {
        EXPECT_EQ(one("p0", c.u), c.p0) << c.u;
        EXPECT_EQ(one("p1", c.u), c.p1) << c.u;
        EXPECT_EQ(one("p2", c.u), c.p2) << c.u;
        EXPECT_EQ(one("p3", c.u), c.p3) << c.u;
        EXPECT_EQ(one("p4", c.u), c.p4) << c.u;
    }
}

TEST_F(FxPhone, FullWindowsCarryParameters)
{
    utt({"b", "a", "t"});
    int a = id("a"), b = id("b"), t = id("t");
    // p0full reads phone u - 2 and p3full phone u + 1, each followed by two parameters of that
    // phone.
    EXPECT_EQ(fx("p0full", 2), std::vector<int32_t>({b, 21, 22}));
    EXPECT_EQ(fx("p0full", 3), std::vector<int32_t>({a, 11, 12}));
    EXPECT_EQ(fx("p0full", 1), std::vector<int32_t>({0, 0, 0}));
    EXPECT_EQ(fx("p3full", 0), std::vector<int32_t>({a, 11, 12}));
    EXPECT_EQ(fx("p3full", 1), std::vector<int32_t>({t, 0, 0}));
    EXPECT_EQ(fx("p3full", 2), std::vector<int32_t>({0, 0, 0}));
    EXPECT_EQ(fx("p3full", 3), std::vector<int32_t>({0, 0, 0}));
}

TEST_F(FxPhone, ClassOfTheNextPhone)
{
    // The result depends on the pair: b before b gives 4, but b before t and a before a give 0.
    struct { std::vector<std::string> ph; int u, x; } cases[] = {
        {{"a", "ng"}, 0, 1}, {{"a", "n"}, 0, 1}, {{"e", "m"}, 0, 1}, {{"a", "r"}, 0, 2}, {{"a", "rr"}, 0, 2},
        {{"a", "l"}, 0, 3},  {{"a", "t"}, 0, 0}, {{"b", "b"}, 0, 4}, {{"b", "t"}, 0, 0}, {{"a", "a"}, 0, 0},
        {{"t", "a", "ng"}, 2, 0}, /* the last phone */
        {{"a", "ng"}, -1, 0},     {{"a", "ng"}, 1, 0}};
    for (auto &c : cases) {
        utt(c.ph);
        EXPECT_EQ(one("xphon", c.u), c.x) << c.ph[0] << " " << c.ph[1] << " u " << c.u;
        EXPECT_EQ(one("yphon", c.u), c.x);
    }
}

/* Without phones every member writes its none value at every unit; with
   phones, units at and past both ends read only phones that exist (ASan)
   and follow the window rule. */
TEST_F(FxPhone, EdgesGiveNone)
{
    utt({});
    for (int k = 0; k < ZEVA_featmgr_no_feats_mgr(m); k++) {
        const char *name = ZEVA_featmgr_featname_mgr(m, k);
        for (int u : {-2, -1, 0, 1, 5})
            for (int32_t x : fx(name, u))
                EXPECT_EQ(x, 0) << name << " u " << u;
    }
    utt({"a", "b"});
    std::vector<int> ids = {id("a"), id("b")};
    const char *window[] = {"p0", "p1", "p2", "p3", "p4"};
    for (int u = -4; u <= 6; u++) {
        for (int w = 0; w < 5; w++) {
            int i = u + w - 2;
            EXPECT_EQ(one(window[w], u), i >= 0 && i < 2 ? ids[(size_t)i] : 0) << window[w] << " u " << u;
        }
        // Values are dropped here; the calls exercise the guard column and the memory reads.
        for (const char *name : {"p0full", "p3full", "xphon", "yphon"})
            fx(name, u);
    }
}
