/* Cost matrices: building, costs, refusals, and the image block. */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include "front/ZEVA_buf.h"
#include "unitsel/matrix.h"

namespace {

// Checks the cost-matrix manager through three paths: adding matrices and setting pair costs,
// refusing bad input with an exact message, and writing the matrices to a block that is read back.
// Mgr pairs a manager with the error buffer its calls report to, and log() empties that buffer as
// it returns it, so each check sees just the messages since the last one. write() turns a manager
// into bytes, which the round-trip test reopens whole, cut short and damaged.
struct Mgr {
    ZEVA_cmtxmgr *m;
    ZEVA_buf *err;
    explicit Mgr(int cap) : m(ZEVA_cmtxmgr_new(cap)), err(ZEVA_buf_new(256, -1)) {}
    ~Mgr()
    {
        ZEVA_cmtxmgr_delete(m);
        ZEVA_buf_delete(err);
    }
    std::string log()
    {
        std::string s = ZEVA_buf_get(err);
        ZEVA_buf_clear(err);
        return s;
    }
};

std::vector<char> write(const ZEVA_cmtxmgr *m)
{
    // The 16 spare bytes give a small overrun somewhere to land, so that it shows as a wrong end
    // pointer instead of damaging the heap.
    int32_t n = ZEVA_cmtxmgr_data_sz(m);
    std::vector<char> out((size_t)n + 16, (char)0x5a);
    char *end = ZEVA_cmtxmgr_fill_data(m, out.data());
    EXPECT_EQ(end - out.data(), n);
    out.resize((size_t)n);
    return out;
}

} // namespace

TEST(CostMatrix, CostsAreSymmetricHundredths)
{
    Mgr g(4);
    ASSERT_EQ(ZEVA_cmtxmgr_add_cmtx_in(g.m, g.err, "pc", 2, 4), 1);
    // 0.355 reads back below as 0.35, so its third decimal is dropped. 0.29 has no exact float,
    // yet it must come back as 0.29 and not slip to 0.28.
    EXPECT_EQ(ZEVA_cmtxmgr_set_cost_in(g.m, g.err, "pc", 0, 3, 1, 0.355f), 1);
    EXPECT_EQ(ZEVA_cmtxmgr_set_cost_in(g.m, g.err, "pc", 1, 0, 2, 0.29f), 1);
    EXPECT_EQ(ZEVA_cmtxmgr_set_cost_in(g.m, g.err, "pc", 1, 3, 2, 1.0f), 1);
    EXPECT_EQ(ZEVA_cmtxmgr_set_cost_in(g.m, g.err, "pc", 0, 2, 2, 0.5f), 0); /* diagonal: not stored */
    // The diagonal call returned 0 but left no message, so a 0 from set_cost does not by itself
    // mean an error.
    EXPECT_EQ(g.log(), "");
    const ZEVA_cmtx *x = ZEVA_cmtx_get(g.m, "pc");
    ASSERT_TRUE(x);
    // Four classes give 4 * 3 / 2 = 6 unordered pairs, and that is the stride from one sub-matrix
    // to the next.
    EXPECT_EQ(x->tri, 6);
    EXPECT_EQ(ZEVA_cmtx_cost(x, 0, 3, 1), 0.35f);
    EXPECT_EQ(ZEVA_cmtx_cost(x, 0, 1, 3), 0.35f);
    EXPECT_EQ(ZEVA_cmtx_cost(x, 1, 2, 0), 0.29f);
    EXPECT_EQ(ZEVA_cmtx_cost(x, 1, 2, 3), 1.0f);
    EXPECT_EQ(ZEVA_cmtx_cost(x, 0, 2, 2), 0.0f);
    EXPECT_EQ(ZEVA_cmtx_cost(x, 1, 3, 1), 0.0f); /* other sub-matrix */
    EXPECT_EQ(x->bytes[0 * 6 + 1 + 3], 35);      /* (3, 1): c2 + c1(c1-1)/2 */
    // The checking form answers -1 for an index out of range, which no stored cost can equal; the
    // plain form answers 0, the same as for a pair that was never set.
    EXPECT_EQ(ZEVA_cmtx_cost_check(x, 0, 4, 1), -1.0f);
    EXPECT_EQ(ZEVA_cmtx_cost_check(x, 2, 3, 1), -1.0f);
    EXPECT_EQ(ZEVA_cmtx_cost_check(x, 0, 1, -1), -1.0f);
    EXPECT_EQ(ZEVA_cmtx_cost_check(x, 0, 1, 3), 0.35f);
    EXPECT_EQ(ZEVA_cmtx_cost(x, 0, 4, 1), 0.0f); /* outside: never read out of bounds */
    EXPECT_EQ(ZEVA_cmtx_cost(NULL, 0, 1, 3), 0.0f);
    EXPECT_EQ(ZEVA_cmtx_get(g.m, "zz"), nullptr);
    EXPECT_EQ(ZEVA_cmtx_get(NULL, "pc"), nullptr);
}

TEST(CostMatrix, Refusals)
{
    // The rows below run in order on one manager with room for two. The fifth row adds a, which
    // makes the sixth a duplicate, and b takes the last place, so c is refused though its size is
    // fine.
    Mgr g(2);
    struct {
        const char *name;
        // The size limit falls between 2236 classes (2,498,730 pairs, accepted) and 2237
        // (2,500,966 pairs, refused).
        int32_t x, n;
        int ok;
        const char *log;
    } adds[] = {
        {"a", 0, 3, 0, "Cf: Matrix can't have negative dimensions\n"},
        {"a", 1, 0, 0, "Cf: Matrix can't have negative dimensions\n"},
        {"a", 1, 2237, 0, "Cf: Matrix: a is too large\n"},
        {"a", 1, 50000, 0, "Cf: Matrix: a is too large\n"},   /* n*n overflows 32 bits */
        {"a", 1718, 1, 1, ""},                                 /* n = 1: no pairs */
        {"a", 1, 3, 0, "Cf: Matrix: a already added\n"},
        {"b", 1, 2236, 1, ""},
        {"c", 1, 2, 0, "Cf: Matrix: can't add c matrix manager is full\n"},
    };
    for (const auto &a : adds) {
        EXPECT_EQ(ZEVA_cmtxmgr_add_cmtx_in(g.m, g.err, a.name, a.x, a.n), a.ok) << a.n;
        EXPECT_EQ(g.log(), a.log) << a.n;
    }
    // These rows need the b added above, with one sub-matrix and 2236 classes. NAN compares false
    // with both bounds, so a range check written as "below 0 or above 1" would let it in.
    struct {
        const char *name;
        int32_t s, c1, c2;
        float v;
        const char *log;
    } sets[] = {
        {"zz", 0, 0, 1, 0.5f, "Cf: Matrix: zz doesn't exist\n"},
        {"b", 1, 0, 1, 0.5f, "Cf: Matrix too small for x value\n"},
        {"b", -1, 0, 1, 0.5f, "Cf: Matrix too small for x value\n"},
        {"b", 0, 2236, 1, 0.5f, "Cf: Matrix too small for c1/c2 value\n"},
        {"b", 0, 0, -1, 0.5f, "Cf: Matrix too small for c1/c2 value\n"},
        {"b", 0, 0, 1, 1.01f, "Cf: Matrix cost value must be between 0-1\n"},
        {"b", 0, 0, 1, -0.01f, "Cf: Matrix cost value must be between 0-1\n"},
        {"b", 0, 0, 1, NAN, "Cf: Matrix cost value must be between 0-1\n"},
    };
    for (const auto &c : sets) {
        EXPECT_EQ(ZEVA_cmtxmgr_set_cost_in(g.m, g.err, c.name, c.s, c.c1, c.c2, c.v), 0);
        EXPECT_EQ(g.log(), c.log);
    }
    EXPECT_EQ(ZEVA_cmtxmgr_set_cost_in(NULL, g.err, "b", 0, 0, 1, 0.5f), 0);
    EXPECT_EQ(g.log(), "Cf: Matrixs not set up\n");
    // The highest pair lands at 2234 + 2235 * 2234 / 2 = 2,498,729, the last byte of the
    // sub-matrix, and is read back with the classes swapped.
    EXPECT_EQ(ZEVA_cmtxmgr_set_cost_in(g.m, g.err, "b", 0, 2235, 2234, 0.5f), 1);
    EXPECT_EQ(ZEVA_cmtx_cost(ZEVA_cmtx_get(g.m, "b"), 0, 2234, 2235), 0.5f);
}

TEST(CostMatrix, BlockRoundTrip)
{
    Mgr g(3);
    ASSERT_TRUE(ZEVA_cmtxmgr_add_cmtx_in(g.m, g.err, "phone_classes", 3, 5));
    ASSERT_TRUE(ZEVA_cmtxmgr_add_cmtx_in(g.m, g.err, "x", 1, 2));
    for (int s = 0; s < 3; s++)
        for (int c1 = 0; c1 < 5; c1++)
            for (int c2 = 0; c2 < c1; c2++)
                ZEVA_cmtxmgr_set_cost_in(g.m, g.err, "phone_classes", s, c1, c2, (float)((s * 7 + c1 * 3 + c2) % 11) / 10);
    ZEVA_cmtxmgr_set_cost_in(g.m, g.err, "x", 0, 1, 0, 0.5f);
    std::vector<char> blk = write(g.m);
    /* 4 + pad("phone_classes\0x\0" = 16) + 2 x 8 + pad(3 x 10 + 1 = 31) */
    EXPECT_EQ(blk.size(), 4u + 16 + 16 + 32);
    ZEVA_voice_desc d[4];
    EXPECT_EQ(ZEVA_cmtxmgr_desc_sz(g.m), 4);
    EXPECT_EQ(ZEVA_cmtxmgr_fill_desc(g.m, d), d + 4);
    // The four runs alternate between 32-bit words and single bytes: 4 + 16 + 16 + 32 = 68.
    EXPECT_EQ(d[0].n * 4 + d[1].n + d[2].n * 4 + d[3].n, (int32_t)blk.size());
    EXPECT_EQ(d[2].n, 4);

    // Backing the block with int32_t makes it 4-byte aligned. The reader does not own it (owns is
    // 0), so al has to outlive r.
    std::vector<int32_t> al((blk.size() + 3) / 4);
    memcpy(al.data(), blk.data(), blk.size());
    ZEVA_cmtxmgr *r = ZEVA_cmtxmgr_new_const_sz((const char *)al.data(), (int64_t)blk.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->owns, 0);
    EXPECT_EQ(ZEVA_cmtxmgr_data_sz(r), (int32_t)blk.size());
    for (int s = 0; s < 3; s++)
        for (int c1 = 0; c1 < 5; c1++)
            for (int c2 = 0; c2 < 5; c2++)
                EXPECT_EQ(ZEVA_cmtx_cost(ZEVA_cmtx_get(r, "phone_classes"), s, c1, c2),
                          ZEVA_cmtx_cost(ZEVA_cmtx_get(g.m, "phone_classes"), s, c1, c2));
    EXPECT_EQ(ZEVA_cmtx_cost(ZEVA_cmtx_get(r, "x"), 0, 0, 1), 0.5f);
    /* the view writes the same block */
    EXPECT_EQ(write(r), blk);
    ZEVA_cmtxmgr_delete(r);

    /* every cut gives NULL, never a read past it */
    for (size_t cut = 0; cut < blk.size(); cut++) {
        std::vector<char> part(blk.begin(), blk.begin() + (long)cut);
        // The extra word keeps a2.data() valid for a cut of 0.
        std::vector<int32_t> a2(cut / 4 + 1);
        if (cut)
            memcpy(a2.data(), part.data(), cut);
        ZEVA_cmtxmgr *t = ZEVA_cmtxmgr_new_const_sz((const char *)a2.data(), (int64_t)cut);
        EXPECT_EQ(t, nullptr) << cut;
        ZEVA_cmtxmgr_delete(t);
    }
    /* a huge class count, whose n(n-1)/2 overflows 32 bits */
    std::vector<int32_t> bad = al;
    int32_t huge = 65537;
    // Byte 20 follows the 4-byte count and 16 bytes of names. In 32 bits 65537 * 65536 wraps to
    // 65,536, so half of it would pass for a modest size.
    memcpy((char *)bad.data() + 20, &huge, 4);
    EXPECT_EQ(ZEVA_cmtxmgr_new_const_sz((const char *)bad.data(), (int64_t)blk.size()), nullptr);
    /* an empty name */
    bad = al;
    // The first name becomes "x" and the zero right after it makes the second name empty.
    memcpy((char *)bad.data() + 4, "x\0\0\0", 4);
    EXPECT_EQ(ZEVA_cmtxmgr_new_const_sz((const char *)bad.data(), (int64_t)blk.size()), nullptr);
    /* an empty manager */
    Mgr e(0);
    std::vector<char> eb = write(e.m);
    EXPECT_EQ(eb.size(), 4u);
    ZEVA_cmtxmgr *er = ZEVA_cmtxmgr_new_const_sz(eb.data(), 4);
    ASSERT_TRUE(er);
    EXPECT_EQ(er->count, 0);
    ZEVA_cmtxmgr_delete(er);
}
