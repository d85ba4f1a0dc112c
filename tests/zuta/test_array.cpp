/*
 * Exercises the growable ZUTA arrays, generic and typed, and the compact frozen array through
 * their public calls, and also looks at size, capacity and raw data directly. Arrays grow with
 * spare room, keep or give back storage when cleared, and answer out-of-range access with zero,
 * NULL or a refusal. Each test builds its own arrays and deletes them, so nothing is shared
 * between tests. Within a test the steps depend on the size and capacity left by the earlier ones.
 * The later tests cover pointer ownership, overlapping sources and the binary stream form.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "zuta/array.h"
#include "zuta/complexdoublearray.h"
#include "zuta/doublearray.h"
#include "zuta/floatarray.h"
#include "zuta/intarray.h"
#include "zuta/voidparray.h"

// Builds an array by adding the values one by one. The caller owns it and must pass it to
// ZUTA_intarray_delete.
static ZUTA_intarray *_ints(std::initializer_list<int32_t> v)
{
    ZUTA_intarray *a = ZUTA_intarray_new();
    for (int32_t x : v)
        ZUTA_intarray_add(a, x);
    return a;
}

// Copies the elements through the public accessor, so a comparison sees the size and order a user
// would see and nothing of the spare capacity.
static std::vector<int32_t> _vals(const ZUTA_intarray *a)
{
    std::vector<int32_t> r;
    for (int i = 0; i < ZUTA_intarray_sz(a); i++)
        r.push_back(ZUTA_intarray_idx(a, i));
    return r;
}

TEST(ZutaArray, GrowsLinearlyByStepOrByNeed)
{
    ZUTA_intarray *a = ZUTA_intarray_new();
    std::vector<uint32_t> caps;
    for (int i = 0; i < 24; i++) {
        ZUTA_intarray_add(a, i);
        // A capacity is recorded only when it changes, so the 24 additions leave one entry for
        // each growth.
        if (caps.empty() || caps.back() != a->capacity)
            caps.push_back(a->capacity);
    }
    EXPECT_EQ(caps, (std::vector<uint32_t>{8, 16, 24}));
    ZUTA_intarray_delete(a);

    // The arguments are the growth step, the capacity that a clear may keep, the element size in
    // bytes and the flag for owned pointers. No storage is allocated until it is needed.
    ZUTA_array *b = ZUTA_array_new(8, 64, 4, 0);
    EXPECT_EQ(b->data, nullptr);
    ASSERT_EQ(ZUTA_array_extend(b, 100), 1);
    // A need above the step of 8 is met exactly and not rounded up. Reserving changes the capacity
    // but never the size.
    EXPECT_EQ(b->capacity, 100u);
    EXPECT_EQ(b->sz, 0u);
    EXPECT_EQ(ZUTA_array_extend(b, 0), 1);
    EXPECT_EQ(ZUTA_array_extend(NULL, 5), 0);
    ZUTA_array_delete(b);
}

TEST(ZutaArray, ClearKeepsStorageUpToKeepLimit)
{
    // 64 is the largest capacity that a clear keeps, and 72 lies one step above it.
    for (uint32_t cap : {64u, 72u}) {
        ZUTA_intarray *a = ZUTA_intarray_new();
        ZUTA_array_extend(a, (int)cap);
        ASSERT_EQ(a->capacity, cap);
        ZUTA_intarray_fill(a, 7, (int)cap);
        ZUTA_intarray_clear(a);
        EXPECT_EQ(a->sz, 0u);
        if (cap == 64) {
            EXPECT_EQ(a->capacity, 64u);
            /* kept storage is not re-zeroed: extendsz exposes old values */
            ASSERT_EQ(ZUTA_array_extendsz(a, 3), 1);
            EXPECT_EQ(ZUTA_intarray_idx(a, 2), 7);
        } else {
            EXPECT_EQ(a->capacity, 0u);
            EXPECT_EQ(a->data, nullptr);
        }
        ZUTA_intarray_delete(a);
    }
}

TEST(ZutaArray, ExtendszExposesZerosAfterGrowthAndRefusesPastCapacity)
{
    ZUTA_intarray *a = ZUTA_intarray_new();
    // A request for 4 is raised to the step of 8. That is why 8 elements fit below and the ninth
    // is refused, with the size left at 8.
    ZUTA_array_extend(a, 4);
    ASSERT_EQ(ZUTA_array_extendsz(a, 8), 1);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(ZUTA_intarray_idx(a, i), 0);
    EXPECT_EQ(ZUTA_array_extendsz(a, 1), 0);
    EXPECT_EQ(a->sz, 8u);
    EXPECT_EQ(ZUTA_array_extendsz(a, 0), 1);
    EXPECT_EQ(ZUTA_array_extendsz(NULL, 1), 0);
    ZUTA_intarray_delete(a);
}

TEST(ZutaArray, DeleteRangeClipsAndClearsWhenWhole)
{
    // A negative start is moved to 0 without shortening the count: start -3 with 2 removes
    // elements 0 and 1. A start at the end removes nothing and still counts as success.
    struct Case {
        int start, n;
        std::vector<int32_t> left;
    } cases[] = {
        {2, 10, {0, 1}}, {0, 5, {}}, {1, 0, {0, 1, 2, 3, 4}}, {-3, 2, {2, 3, 4}},
        {5, 1, {0, 1, 2, 3, 4}}, {1, 2, {0, 3, 4}},
    };
    for (const Case &c : cases) {
        ZUTA_intarray *a = _ints({0, 1, 2, 3, 4});
        EXPECT_EQ(ZUTA_intarray_delete_range(a, c.start, c.n), 1);
        EXPECT_EQ(_vals(a), c.left) << c.start << "," << c.n;
        /* the storage freed by the move is zeroed */
        if (c.left.size() < 5 && !c.left.empty()) {
            // The slot is read from the raw storage because the accessor would return 0 past the
            // end anyway and prove nothing.
            EXPECT_EQ(((int32_t *)a->data)[c.left.size()], 0);
        }
        ZUTA_intarray_delete(a);
    }
    /* deleting everything of a large array gives its storage back */
    ZUTA_intarray *big = ZUTA_intarray_new();
    // A hundred elements push the capacity above the limit of 64. Deleting the whole range acts
    // like a clear, so the storage is released and not merely emptied.
    ZUTA_intarray_fill(big, 1, 100);
    ZUTA_intarray_delete_range(big, 0, 100);
    EXPECT_EQ(big->capacity, 0u);
    ZUTA_intarray_delete(big);
}

TEST(ZutaArray, InsertRangeClampsPositionAndInsertsZerosForNull)
{
    ZUTA_intarray *a = _ints({1, 2, 3});
    const int32_t src[2] = {8, 9};
    // Position 99 is taken as the end and -4 below as the start, so a wrong position never fails.
    // NULL as the source inserts zeros.
    EXPECT_EQ(ZUTA_intarray_insert_range(a, src, 2, 99), 1);
    EXPECT_EQ(_vals(a), (std::vector<int32_t>{1, 2, 3, 8, 9}));
    EXPECT_EQ(ZUTA_array_insert_range(a, NULL, 2, 1), 1);
    EXPECT_EQ(_vals(a), (std::vector<int32_t>{1, 0, 0, 2, 3, 8, 9}));
    EXPECT_EQ(ZUTA_intarray_insert_item(a, 5, -4), 1);
    EXPECT_EQ(_vals(a), (std::vector<int32_t>{5, 1, 0, 0, 2, 3, 8, 9}));
    ZUTA_intarray_remove_item(a, 0);
    EXPECT_EQ(_vals(a)[0], 1);
    ZUTA_intarray_delete(a);
}

TEST(ZutaArray, OutOfRangeReadsAreZeroAndWritesRefused)
{
    ZUTA_intarray *a = _ints({4});
    // A missing element reads as 0, just like a stored 0. Compare the index with the size when the
    // difference matters.
    EXPECT_EQ(ZUTA_intarray_idx(a, 1), 0);
    EXPECT_EQ(ZUTA_intarray_idx(a, -1), 0);
    EXPECT_EQ(ZUTA_intarray_replace(a, 1, 9), 0);
    EXPECT_EQ(ZUTA_intarray_replace(a, 0, 9), 1);
    EXPECT_EQ(ZUTA_intarray_idx(a, 0), 9);
    EXPECT_EQ(ZUTA_array_idx(a, 1), nullptr);
    ZUTA_intarray_delete(a);

    ZUTA_floatarray *f = ZUTA_floatarray_new();
    EXPECT_EQ(ZUTA_floatarray_idxptr(f, 0), nullptr); /* no storage yet */
    ZUTA_floatarray_add(f, 1.5f);
    ZUTA_floatarray_add(f, 2.5f);
    EXPECT_EQ(ZUTA_floatarray_idxptr(f, 0), (float *)f->data);
    // The pointer accessor allows an index equal to the size and then returns the last element:
    // with two floats, index 2 gives 2.5. Do not use it as an end pointer.
    EXPECT_EQ(*ZUTA_floatarray_idxptr(f, 2), 2.5f); /* size gives the last */
    EXPECT_EQ(ZUTA_floatarray_idxptr(f, 3), nullptr);
    EXPECT_EQ(ZUTA_floatarray_idx(f, 5), 0.0f);
    EXPECT_EQ(ZUTA_floatarray_replace(f, 2, 1.0f), 0);
    ZUTA_floatarray_clear(f);
    EXPECT_EQ(ZUTA_floatarray_idxptr(f, 0), (float *)f->data); /* empty, storage kept */
    ZUTA_floatarray_delete(f);

    ZUTA_doublearray *d = ZUTA_doublearray_new();
    ZUTA_doublearray_add(d, 0.25);
    ZUTA_doublearray_insert_item(d, 0.5, 0);
    EXPECT_EQ(ZUTA_doublearray_idx(d, 0), 0.5);
    EXPECT_EQ(ZUTA_doublearray_idx(d, 1), 0.25);
    EXPECT_EQ(ZUTA_doublearray_idx(d, 2), 0.0);
    ZUTA_doublearray_delete(d);

    ZUTA_complexdoublearray *c = ZUTA_complexdoublearray_new();
    EXPECT_EQ(c->elsz, 16u);
    ZUTA_complexdoublearray_add(c, 1.0, -2.0);
    ZUTA_complexdouble z = ZUTA_complexdoublearray_idx(c, 0), o = ZUTA_complexdoublearray_idx(c, 1);
    EXPECT_EQ(z.real, 1.0);
    EXPECT_EQ(z.imag, -2.0);
    EXPECT_EQ(o.real, 0.0);
    EXPECT_EQ(o.imag, 0.0);
    EXPECT_EQ(ZUTA_complexdoublearray_replace(c, 0, 3.0, 4.0), 1);
    // Index 1 equals the size here, so this is the replaced element 0 again.
    EXPECT_EQ(ZUTA_complexdoublearray_idxptr(c, 1)->imag, 4.0);
    ZUTA_complexdoublearray_delete(c);
}

TEST(ZutaArray, VoidpRemoveItemReturnsPointerAndNeverFreesPointees)
{
    int x = 1, y = 2;
    ZUTA_voidparray *a = ZUTA_voidparray_newcustom(3, 4, 16);
    EXPECT_EQ(a->capacity, 4u); /* at least one step */
    ZUTA_voidparray_add(a, &x);
    ZUTA_voidparray_add(a, NULL);
    ZUTA_voidparray_add(a, &y);
    EXPECT_EQ(ZUTA_voidparray_end(a), &y);
    // NULL is returned both for a bad index and for a stored NULL, which stays in place. The size
    // tells whether something was removed.
    EXPECT_EQ(ZUTA_voidparray_remove_item(a, 1), nullptr); /* stored NULL: nothing removed */
    EXPECT_EQ(ZUTA_voidparray_sz(a), 3);
    EXPECT_EQ(ZUTA_voidparray_remove_item(a, 5), nullptr);
    EXPECT_EQ(ZUTA_voidparray_remove_item(a, 0), &x);
    EXPECT_EQ(ZUTA_voidparray_sz(a), 2);
    // The pointer comes before the index here, the other way round from the integer array.
    EXPECT_EQ(ZUTA_voidparray_replace(a, &x, 0), 1);
    EXPECT_EQ(ZUTA_voidparray_idx(a, 0), &x);
    EXPECT_EQ(ZUTA_voidparray_replace(a, &x, 2), 0);
    ZUTA_voidparray_delete(a); /* x and y are on the stack: a free would crash */
}

TEST(ZutaArray, OwningArrayFreesItsPointers)
{
    ZUTA_array *a = ZUTA_array_new(8, 64, sizeof(void *), 1);
    for (int i = 0; i < 3; i++) {
        void *p = ZUTA_malloc(16);
        // Elements are copied from the address given, so the pointer variable is passed by
        // address. From here on the array owns the block and the test must not free it.
        ZUTA_array_append(a, &p, 1);
    }
    void *none = NULL;
    ZUTA_array_append(a, &none, 1);
    ZUTA_array_delete_range(a, 1, 1);
    EXPECT_EQ(a->sz, 3u);
    ZUTA_array_delete(a); /* the leak checker of the sanitizer build sees the rest */
}

TEST(ZutaArray, ReplaceOverlapsOwnStorageAndZerosTheTail)
{
    ZUTA_array *a = ZUTA_array_new(8, 64, 1, 0);
    ZUTA_array_append(a, "abcdef", 6);
    // The source lies two bytes into the destination, so the ranges overlap and a plain
    // forward-only copy would not be allowed.
    ASSERT_EQ(ZUTA_array_replace(a, a->data + 2, 3), 1);
    EXPECT_EQ(a->sz, 3u);
    EXPECT_EQ(memcmp(a->data, "cde\0\0\0", 6), 0);
    /* a source in our own storage survives the growth */
    char big[40];
    memset(big, 'x', sizeof big);
    ZUTA_array_append(a, big, 5); /* 8 bytes, capacity 8 */
    ASSERT_EQ(ZUTA_array_replace(a, a->data, 8), 1);
    EXPECT_EQ(memcmp(a->data, "cdexxxxx", 8), 0);
    EXPECT_EQ(ZUTA_array_replace(NULL, "a", 1), 0);
    ZUTA_array_delete(a);
}

TEST(ZutaArray, AppendNullWritesOverTheTerminator)
{
    ZUTA_array *a = ZUTA_array_new(8, 64, 1, 0);
    ZUTA_array_append(a, "ab", 3); /* with its NUL */
    ZUTA_array_extend(a, 2);
    // The size of 3 counts the old NUL. The new text starts on top of it and brings its own, so
    // the size becomes 3 + 2 = 5 and the string has no gap.
    ASSERT_EQ(ZUTA_array_append_null(a, "cd", 2), 1);
    EXPECT_EQ(a->sz, 5u);
    EXPECT_STREQ(a->data, "abcd");
    ZUTA_array_delete(a);
}

TEST(ZutaArray, IntStreamFormRoundTripsWithAndWithoutSwap)
{
    ZUTA_intarray *a = _ints({1, -2, 0x01020304});
    // The stream is a 4-byte count followed by 4 bytes for each element, so 4 + 3 * 4 = 16.
    ASSERT_EQ(ZUTA_intarray_write_sz(a), 16);
    for (int swap = 0; swap < 2; swap++) {
        char buf[16];
        EXPECT_EQ(ZUTA_intarray_write(a, buf, swap), buf + 16);
        if (swap) {
            // The swapped form puts the high byte first: the count 3 and then the first element 1.
            EXPECT_EQ(memcmp(buf, "\0\0\0\3\0\0\0\1", 8), 0);
        }
        FILE *f = fmemopen(buf, sizeof buf, "rb");
        ZUTA_intarray *b = NULL;
        // Reading allocates the array, stores it in b and returns the number of bytes consumed.
        // The caller has to delete it.
        EXPECT_EQ(ZUTA_intarray_read(f, &b, swap), 16);
        fclose(f);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(_vals(b), _vals(a));
        ZUTA_intarray_delete(b);
    }
    ZUTA_intarray_delete(a);
}

TEST(ZutaArray, IntReadRefusesShortOrNegativeStreams)
{
    char buf[12];
    int32_t hdr[3] = {5, 1, 2}; /* claims 5, holds 2 */
    memcpy(buf, hdr, sizeof hdr);
    FILE *f = fmemopen(buf, sizeof buf, "rb");
    // The pointer starts as a nonsense value, so the NULL found afterwards must have been stored
    // by the failing read.
    ZUTA_intarray *b = (ZUTA_intarray *)1;
    EXPECT_EQ(ZUTA_intarray_read(f, &b, 0), 0);
    EXPECT_EQ(b, nullptr);
    fclose(f);
    hdr[0] = -1;
    memcpy(buf, hdr, sizeof hdr);
    f = fmemopen(buf, sizeof buf, "rb");
    EXPECT_EQ(ZUTA_intarray_read(f, &b, 0), 0);
    fclose(f);
    /* a huge count over a tiny stream allocates no more than the stream holds */
    hdr[0] = 0x7fffffff;
    memcpy(buf, hdr, sizeof hdr);
    f = fmemopen(buf, sizeof buf, "rb");
    EXPECT_EQ(ZUTA_intarray_read(f, &b, 0), 0);
    fclose(f);
}

TEST(ZutaArray, CompactArrayHoldsAFrozenCopy)
{
    const int32_t src[3] = {10, 20, 30};
    // An array without elements or with elements of size 0 cannot be made, and NULL is the answer.
    EXPECT_EQ(ZUTA_carray_new(4, 0, src, 0), nullptr);
    EXPECT_EQ(ZUTA_carray_new(0, 0, src, 3), nullptr);
    ZUTA_carray *c = ZUTA_carray_new(4, 0, src, 3);
    ASSERT_NE(c, nullptr);
    uint32_t elsz, count, hdr;
    ZUTA_carray_info(c, &elsz, &count, &hdr);
    EXPECT_EQ(elsz, 4u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(hdr, 2u);
    EXPECT_EQ(ZUTA_carray_sz(c), 3u);
    EXPECT_EQ(ZUTA_carray_szof(c), 4u);
    int32_t v; /* elements follow a 2-byte header: unaligned */
    memcpy(&v, ZUTA_carray_idx(c, 2), 4);
    EXPECT_EQ(v, 30);
    EXPECT_EQ(ZUTA_carray_idx(c, 3), nullptr);
    ZUTA_carray_delete(c);

    std::vector<int32_t> many(300, 1);
    // The count 300 does not fit in one byte, so the header takes 3 bytes and not 2. Code that
    // finds elements by a fixed offset would break here.
    c = ZUTA_carray_new(4, 0, many.data(), 300);
    ZUTA_carray_info(c, &elsz, &count, &hdr);
    EXPECT_EQ(count, 300u);
    EXPECT_EQ(hdr, 3u);
    ZUTA_carray_delete(c);
}
