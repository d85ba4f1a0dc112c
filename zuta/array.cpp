/* Generic growable array, memory wrappers and the compact array. */
#include "zuta/array.h"

#include <stdlib.h>
#include <string.h>

// Provides zero-filling memory wrappers and two containers built on them. The growable array
// tracks a used count and a capacity in elements; insertions and appends mostly go through one
// extend step, which may move the storage, so element pointers fetched earlier must not be kept
// across a growing call. The compact array is allocated once at its final size, with its element
// size and count packed in front of the elements. With the owning flag set, either container
// treats the start of each element as a heap pointer and frees it on deletion.
void *ZUTA_calloc(size_t size, int32_t count)
{
    if (count < 0)
        return NULL;
    /* calloc(0) may give NULL; callers treat NULL as failure, so ask for a byte */
    size_t n = size * (size_t)count;
    return calloc(n ? n : 1, 1);
}

// Zero-fills like calloc, which ZUTA_array_new relies on for the fields it does not set.
void *ZUTA_malloc(size_t n) { return calloc(n ? n : 1, 1); }
void ZUTA_free(void *p) { free(p); }
// A size of 0 becomes 1, since realloc to 0 may free the block and return NULL, which callers
// would take for failure.
void *ZUTA_realloc(void *p, size_t n) { return realloc(p, n ? n : 1); }
void ZUTA_free_fixed(void *p) { (void)p; }
void *ZUTA_memset(void *p, int c, size_t n) { return memset(p, c, n); }
void *ZUTA_memmove(void *dst, const void *src, size_t n) { return memmove(dst, src, n); }
void *ZUTA_memcpy(void *dst, const void *src, size_t n) { return memcpy(dst, src, n); }

static inline char *_at(const ZUTA_array *a, uint64_t i) { return a->data + i * a->elsz; }

// Frees the pointers in elements from up to, but not including, to. The slots keep their old
// values, so the caller must drop or overwrite them.
static void _free_owned(ZUTA_array *a, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; i++) {
        void *p;
        memcpy(&p, _at(a, i), sizeof p);
        if (p)
            ZUTA_free(p);
    }
}

ZUTA_array *ZUTA_array_new(uint32_t step, uint32_t keep, uint64_t elsz, int owning)
{
    ZUTA_array *a = (ZUTA_array *)ZUTA_malloc(sizeof *a);
    if (!a)
        return NULL;
    a->step = step;
    a->keep = keep;
    a->elsz = elsz;
    a->owning = owning ? 1 : 0;
    return a;
}

void ZUTA_array_delete(ZUTA_array *a)
{
    if (!a)
        return;
    ZUTA_array_clear(a);
    ZUTA_free(a->data);
    ZUTA_free(a);
}

// Empties the array but keeps its storage for reuse while capacity is at most keep. With keep 64,
// a capacity of 40 stays and one of 100 is freed.
void ZUTA_array_clear(ZUTA_array *a)
{
    if (!a)
        return;
    if (a->owning)
        _free_owned(a, 0, a->sz);
    if (a->capacity > a->keep) {
        ZUTA_free(a->data);
        a->data = NULL;
        a->capacity = 0;
    }
    a->sz = 0;
}

// Reserves room for n elements beyond sz without changing sz. Growth is at least step: with sz and
// capacity 8, step 16 and n 3, need is 11, grow rises from 3 to 16 and capacity becomes 24.
int ZUTA_array_extend(ZUTA_array *a, int n)
{
    if (!a)
        return 0;
    if (n < 1)
        return 1;
    uint64_t need = (uint64_t)a->sz + (uint64_t)n;
    if (need <= a->capacity)
        return 1;
    uint64_t grow = need - a->capacity;
    if (grow < a->step)
        grow = a->step;
    uint64_t cap = a->capacity + grow;
    // Capacity is stored in 32 bits and the byte size must fit size_t; testing elsz first also
    // avoids dividing by zero.
    if (cap > UINT32_MAX || a->elsz == 0 || cap > SIZE_MAX / a->elsz)
        return 0;
    // On failure the old block is still valid and no field has changed, so the array stays usable.
    char *p = (char *)ZUTA_realloc(a->data, (size_t)(cap * a->elsz));
    if (!p)
        return 0;
    /* the added storage is zero-filled */
    memset(p + a->capacity * a->elsz, 0, (size_t)((cap - a->capacity) * a->elsz));
    a->data = p;
    a->capacity = (uint32_t)cap;
    return 1;
}

// Counts n already reserved elements as used; it never grows the storage, so ZUTA_array_extend
// comes first.
int ZUTA_array_extendsz(ZUTA_array *a, int n)
{
    if (!a)
        return 0;
    if (n < 1)
        return 1;
    if ((uint64_t)a->sz + (uint64_t)n > a->capacity)
        return 0;
    a->sz += (uint32_t)n;
    return 1;
}

void *ZUTA_array_idx(const ZUTA_array *a, uint32_t i)
{
    if (!a || i >= a->sz)
        return NULL;
    return _at(a, i);
}

int ZUTA_array_append(ZUTA_array *a, const void *src, int n)
{
    if (!a)
        return 0;
    if (n < 1)
        return 1;
    if (!ZUTA_array_extend(a, n))
        return 0;
    memcpy(_at(a, a->sz), src, (size_t)n * a->elsz);
    a->sz += (uint32_t)n;
    return 1;
}

// Overwrites the old terminator and writes a new zero element after the data. With sz 3 and n 2,
// copying starts at index 2, the terminator lands at 4 and sz becomes 5.
int ZUTA_array_append_null(ZUTA_array *a, const void *src, int n)
{
    if (!a)
        return 0;
    if (n < 1)
        return 1;
    /* the terminator is the last element; room for n more was reserved */
    uint32_t at = a->sz ? a->sz - 1 : 0;
    if ((uint64_t)at + (uint64_t)n + 1 > a->capacity)
        return 0;
    memcpy(_at(a, at), src, (size_t)n * a->elsz);
    memset(_at(a, at + (uint32_t)n), 0, (size_t)a->elsz);
    a->sz = at + (uint32_t)n + 1;
    return 1;
}

int ZUTA_array_insert_range(ZUTA_array *a, const void *src, int n, int pos)
{
    if (!a)
        return 0;
    if (n < 1)
        return 1;
    uint32_t p = pos < 0 ? 0 : (uint32_t)pos;
    if (p > a->sz)
        p = a->sz;
    if (!ZUTA_array_extend(a, n))
        return 0;
    // Opens the gap from p onward; memmove is needed because the ranges can overlap. With sz 5, p
    // 1 and n 2, elements 1 to 4 move to 3 to 6.
    memmove(_at(a, p + (uint32_t)n), _at(a, p), (size_t)(a->sz - p) * a->elsz);
    if (src)
        memcpy(_at(a, p), src, (size_t)n * a->elsz);
    else
        memset(_at(a, p), 0, (size_t)n * a->elsz);
    a->sz += (uint32_t)n;
    return 1;
}

int ZUTA_array_delete_range(ZUTA_array *a, int start, int n)
{
    if (!a)
        return 0;
    if (n < 1)
        return 1;
    uint32_t s = start < 0 ? 0 : (uint32_t)start;
    if (s >= a->sz)
        return 1;
    uint32_t count = (uint32_t)n;
    // Clips the range to the end: with sz 10, start 7 and n 5, three elements go.
    if (count > a->sz - s)
        count = a->sz - s;
    if (s == 0 && count == a->sz) {
        ZUTA_array_clear(a);
        return 1;
    }
    if (a->owning)
        _free_owned(a, s, s + count);
    memmove(_at(a, s), _at(a, s + count), (size_t)(a->sz - s - count) * a->elsz);
    a->sz -= count;
    // Zeroes the vacated tail, so moved pointers do not linger there as duplicates.
    memset(_at(a, a->sz), 0, (size_t)count * a->elsz);
    return 1;
}

int ZUTA_array_delete_upto(ZUTA_array *a, int n) { return ZUTA_array_delete_range(a, 0, n); }

// Here n serves as both byte count and new sz, which agree when elsz is 1.
int ZUTA_array_replace(ZUTA_array *a, const void *bytes, int n)
{
    if (!a)
        return 0;
    if (n < 0)
        n = 0;
    /* the source may lie in our own storage: remember where before growing */
    const char *src = (const char *)bytes;
    int64_t off = -1;
    if (a->data && src >= a->data && src < a->data + (size_t)a->capacity * a->elsz)
        off = src - a->data;
    if ((uint32_t)n > a->capacity) {
        uint32_t sz = a->sz;
        // Extend reserves beyond sz, so a zero sz makes it reserve n in total rather than sz + n.
        // The real value is restored even on failure.
        a->sz = 0;
        int ok = ZUTA_array_extend(a, n);
        a->sz = sz;
        if (!ok)
            return 0;
    }
    // Growing may have moved the block, so the source is rebuilt from its saved offset.
    if (off >= 0)
        src = a->data + off;
    if (n)
        memmove(a->data, src, (size_t)n);
    if ((uint32_t)n < a->sz)
        memset(a->data + n, 0, a->sz - (uint32_t)n);
    a->sz = (uint32_t)n;
    return 1;
}

// Appends n copies of the single element at src.
int ZUTA_array_fill(ZUTA_array *a, const void *src, int n)
{
    if (!a)
        return 0;
    if (n < 1)
        return 1;
    if (!ZUTA_array_extend(a, n))
        return 0;
    for (int i = 0; i < n; i++)
        memcpy(_at(a, a->sz + (uint32_t)i), src, (size_t)a->elsz);
    a->sz += (uint32_t)n;
    return 1;
}

/* Compact array */

static int _width_code(uint32_t x) { return x < 256 ? 0 : x < 65536 ? 1 : 2; }
static uint32_t _width(int code) { return code == 0 ? 1 : code == 1 ? 2 : 4; }

// Copies through memcpy because header fields and the data after them can sit at unaligned
// addresses.
static uint32_t _read_w(const char *p, uint32_t w)
{
    uint8_t v8;
    uint16_t v16;
    uint32_t v32;
    switch (w) {
    case 1: memcpy(&v8, p, 1); return v8;
    case 2: memcpy(&v16, p, 2); return v16;
    default: memcpy(&v32, p, 4); return v32;
    }
}

static void _write_w(char *p, uint32_t v, uint32_t w)
{
    uint8_t v8 = (uint8_t)v;
    uint16_t v16 = (uint16_t)v;
    switch (w) {
    case 1: memcpy(p, &v8, 1); break;
    case 2: memcpy(p, &v16, 2); break;
    default: memcpy(p, &v, 4); break;
    }
}

// The header uses the narrowest widths that fit. For elsz 300 and count 5, the codes are 1 and 0,
// the header takes 2 + 1 bytes, the buffer 1503, and flags is 64, or 65 when owning. A NULL src
// leaves the elements zeroed.
ZUTA_carray *ZUTA_carray_new(uint32_t elsz, int owning, const void *src, int count)
{
    if (count < 1 || elsz == 0)
        return NULL;
    int ce = _width_code(elsz), cc = _width_code((uint32_t)count);
    uint32_t hdr = _width(ce) + _width(cc);
    uint64_t body = (uint64_t)elsz * (uint32_t)count;
    if (hdr + body > SIZE_MAX)
        return NULL;
    ZUTA_carray *c = (ZUTA_carray *)ZUTA_malloc(sizeof *c);
    if (!c)
        return NULL;
    c->buf = (char *)ZUTA_malloc((size_t)(hdr + body));
    if (!c->buf) {
        ZUTA_free(c);
        return NULL;
    }
    c->flags = (uint8_t)((ce << 6) | (cc << 4) | (owning ? 1 : 0));
    _write_w(c->buf, elsz, _width(ce));
    _write_w(c->buf + _width(ce), (uint32_t)count, _width(cc));
    if (src)
        memcpy(c->buf + hdr, src, (size_t)body);
    return c;
}

// Decodes the widths from flags before reading the header; each output may be NULL, but c may not.
void ZUTA_carray_info(const ZUTA_carray *c, uint32_t *elsz, uint32_t *count, uint32_t *header_bytes)
{
    uint32_t we = _width((c->flags >> 6) & 3), wc = _width((c->flags >> 4) & 3);
    if (elsz)
        *elsz = _read_w(c->buf, we);
    if (count)
        *count = _read_w(c->buf + we, wc);
    if (header_bytes)
        *header_bytes = we + wc;
}

void *ZUTA_carray_idx(const ZUTA_carray *c, uint32_t i)
{
    uint32_t elsz, count, hdr;
    ZUTA_carray_info(c, &elsz, &count, &hdr);
    if (i >= count)
        return NULL;
    return c->buf + hdr + (size_t)i * elsz;
}

uint32_t ZUTA_carray_sz(const ZUTA_carray *c)
{
    uint32_t count;
    ZUTA_carray_info(c, NULL, &count, NULL);
    return count;
}

uint32_t ZUTA_carray_szof(const ZUTA_carray *c)
{
    uint32_t elsz;
    ZUTA_carray_info(c, &elsz, NULL, NULL);
    return elsz;
}

void ZUTA_carray_delete(ZUTA_carray *c)
{
    if (!c)
        return;
    if ((c->flags & 1) && c->buf) {
        uint32_t elsz, count, hdr;
        ZUTA_carray_info(c, &elsz, &count, &hdr);
        // Elements smaller than a pointer cannot hold one, so the loop then frees nothing.
        for (uint32_t i = 0; elsz >= sizeof(void *) && i < count; i++) {
            void *p;
            memcpy(&p, c->buf + hdr + (size_t)i * elsz, sizeof p);
            if (p)
                ZUTA_free(p);
        }
    }
    ZUTA_free(c->buf);
    ZUTA_free(c);
}
