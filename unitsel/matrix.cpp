/* Named cost matrices of class pairs, and their block in a voice image.
   Sizes are computed in 64 bits everywhere: an image is outside input and
   n(n-1)/2 or n*n*x overflow 32 bits long before they are refused. */
#include "unitsel/matrix.h"

#include <string.h>

#include "front/error.h"
#include "zuta/array.h"

// Stores symmetric class-pair costs as bytes, finds them by matrix name and moves the whole set to
// and from a flat block. A manager is either built in memory, by adding a matrix and then setting
// its costs, or laid over an existing block, in which case the builders refuse it. The name
// dictionary gives ids from 1, and id k must stay paired with matrices[k-1], so both ways of
// filling a manager check each new id. The size, descriptor, writing and reading functions share
// one layout and have to change together.
static int64_t _pad4(int64_t n) { return (n + 3) & ~(int64_t)3; }
// Also the offset of row n in the packed triangle: rows 1 and 2 hold 1 + 2 cells, so row 3 starts
// at _tri(3) = 3.
static int64_t _tri(int64_t n) { return n * (n - 1) / 2; }

ZEVA_cmtxmgr *ZEVA_cmtxmgr_new(int32_t capacity)
{
    if (capacity < 0)
        return NULL;
    ZEVA_cmtxmgr *m = (ZEVA_cmtxmgr *)ZUTA_malloc(sizeof *m);
    if (!m)
        return NULL;
    m->owns = 1;
    m->capacity = capacity;
    m->names = ZUTA_dict_new_empty(capacity > 0 ? capacity : 1);
    // A capacity of 0 is valid and leaves matrices NULL, while the dictionary is still created
    // with room for one entry.
    m->matrices = capacity > 0 ? (ZEVA_cmtx *)ZUTA_calloc(sizeof(ZEVA_cmtx), capacity) : NULL;
    if (!m->names || (capacity > 0 && !m->matrices)) {
        ZEVA_cmtxmgr_delete(m);
        return NULL;
    }
    return m;
}

void ZEVA_cmtxmgr_delete(ZEVA_cmtxmgr *mgr)
{
    if (!mgr)
        return;
    // Cell arrays are freed only when built here; in a viewing manager they point into the
    // caller's block.
    if (mgr->owns && mgr->matrices)
        for (int32_t i = 0; i < mgr->count; i++)
            ZUTA_free(mgr->matrices[i].bytes);
    ZUTA_free(mgr->matrices);
    ZUTA_dict_delete(mgr->names);
    ZUTA_free(mgr);
}

// Returns the 1-based name id, or 0 when there is none. An id above count has no filled matrix
// behind it, so it counts as unknown.
static int32_t _id(const ZEVA_cmtxmgr *mgr, const char *name)
{
    if (!mgr || !mgr->names || !name)
        return 0;
    int32_t id = ZUTA_dict_lookup_word(mgr->names, name, (int32_t)strlen(name));
    return id >= 1 && id <= mgr->count ? id : 0;
}

int ZEVA_cmtxmgr_add_cmtx_in(ZEVA_cmtxmgr *mgr, ZEVA_buf *err, const char *name, int32_t x, int32_t n)
{
    // A viewing manager is refused as well, since its cells lie in a block it does not own.
    if (!mgr || !mgr->owns) {
        ZEVA_error_log(err, "Cf: Matrixs not set up\n");
        return 0;
    }
    if (!name || !*name) {
        ZEVA_error_log(err, "Cf: Matrix needs a name\n");
        return 0;
    }
    if (n < 1 || x < 1) {
        ZEVA_error_log(err, "Cf: Matrix can't have negative dimensions\n");
        return 0;
    }
    if ((int64_t)n * n * x > ZEVA_CMTX_MAX_CELLS) {
        ZEVA_error_log3(err, "Cf: Matrix: ", name, " is too large\n");
        return 0;
    }
    if (_id(mgr, name)) {
        ZEVA_error_log3(err, "Cf: Matrix: ", name, " already added\n");
        return 0;
    }
    if (mgr->count >= mgr->capacity) {
        ZEVA_error_log3(err, "Cf: Matrix: can't add ", name, " matrix manager is full\n");
        return 0;
    }
    int64_t tri = _tri(n);
    unsigned char *bytes = NULL;
    // With n = 1 the only cell is on the diagonal, so tri is 0 and bytes stays NULL; lookups
    // answer the diagonal without reading bytes.
    if (tri > 0 && !(bytes = (unsigned char *)ZUTA_calloc(1, (int32_t)(tri * x))))
        return 0;
    int32_t id = ZUTA_dict_add_entry(mgr->names, name, (int32_t)strlen(name));
    // The id picks the matrix entry, so any id but the next one would break the pairing of names
    // and matrices; the new cells are then dropped.
    if (id != mgr->count + 1) {
        ZUTA_free(bytes);
        return 0;
    }
    ZEVA_cmtx *m = &mgr->matrices[id - 1];
    m->x = x;
    m->n = n;
    m->tri = (int32_t)tri;
    m->bytes = bytes;
    mgr->count++;
    return 1;
}

int ZEVA_cmtxmgr_set_cost_in(ZEVA_cmtxmgr *mgr, ZEVA_buf *err, const char *name, int32_t s, int32_t c1,
                             int32_t c2, float value)
{
    if (!mgr || !mgr->owns) {
        ZEVA_error_log(err, "Cf: Matrixs not set up\n");
        return 0;
    }
    int32_t id = _id(mgr, name);
    if (!id) {
        ZEVA_error_log3(err, "Cf: Matrix: ", name ? name : "", " doesn't exist\n");
        return 0;
    }
    ZEVA_cmtx *m = &mgr->matrices[id - 1];
    if (s < 0 || s >= m->x) {
        ZEVA_error_log(err, "Cf: Matrix too small for x value\n");
        return 0;
    }
    if (c1 < 0 || c1 >= m->n || c2 < 0 || c2 >= m->n) {
        ZEVA_error_log(err, "Cf: Matrix too small for c1/c2 value\n");
        return 0;
    }
    if (!(value >= 0.0f && value <= 1.0f)) { /* NaN too */
        ZEVA_error_log(err, "Cf: Matrix cost value must be between 0-1\n");
        return 0;
    }
    // The diagonal has no cell to write, so this returns 0 without logging anything.
    if (c1 == c2)
        return 0;
    int32_t hi = c1 > c2 ? c1 : c2, lo = c1 > c2 ? c2 : c1;
    /* the product in float, as the value was given: 0.29 is 29, not 28 */
    float hundredths = value * 100.0f;
    // The cast drops the fraction, so 0.299 is stored as 29.
    int v = (int)hundredths;
    // The larger class picks the row and the smaller the column, so both orders of a pair share a
    // cell. With n = 4 (tri = 6), s = 1 and classes 3 and 1, the index is 6 + 1 + 3 = 10.
    m->bytes[(int64_t)s * m->tri + lo + _tri(hi)] = (unsigned char)(v > 100 ? 100 : v);
    return 1;
}

ZEVA_cmtx *ZEVA_cmtx_get(const ZEVA_cmtxmgr *mgr, const char *name)
{
    int32_t id = _id(mgr, name);
    return id ? &mgr->matrices[id - 1] : NULL;
}

ZEVA_cmtx *ZEVA_cmtxmgr_at(const ZEVA_cmtxmgr *mgr, int32_t i)
{
    return mgr && i >= 0 && i < mgr->count ? &mgr->matrices[i] : NULL;
}

float ZEVA_cmtx_cost_check(const ZEVA_cmtx *m, int32_t s, int32_t c1, int32_t c2)
{
    if (!m || s < 0 || s >= m->x || c1 < 0 || c1 >= m->n || c2 < 0 || c2 >= m->n)
        return -1.0f;
    // This must come before the index is formed: classes 2, 2 would give 2 + 1 = 3, which is the
    // cell of pair 3, 0.
    if (c1 == c2)
        return 0.0f;
    int32_t hi = c1 > c2 ? c1 : c2, lo = c1 > c2 ? c2 : c1;
    return m->bytes[(int64_t)s * m->tri + lo + _tri(hi)] / 100.0f;
}

float ZEVA_cmtx_cost(const ZEVA_cmtx *m, int32_t s, int32_t c1, int32_t c2)
{
    // Stored costs are unsigned bytes, so a negative result can only mean a cell outside the
    // matrix.
    float c = ZEVA_cmtx_cost_check(m, s, c1, c2);
    return c < 0.0f ? 0.0f : c;
}

/* ---- block ---- */

static int64_t _names_sz(const ZEVA_cmtxmgr *mgr)
{
    int64_t n = 0;
    for (int32_t i = 1; i <= mgr->count; i++)
        n += (int64_t)strlen(ZUTA_dict_lookup_index(mgr->names, i)) + 1;
    return n;
}

static int64_t _bytes_sz(const ZEVA_cmtxmgr *mgr)
{
    int64_t n = 0;
    for (int32_t i = 0; i < mgr->count; i++)
        n += (int64_t)mgr->matrices[i].x * mgr->matrices[i].tri;
    return n;
}

int32_t ZEVA_cmtxmgr_data_sz(const ZEVA_cmtxmgr *mgr)
{
    if (!mgr)
        return 4; /* an empty manager's count */
    // One matrix "ab" with n = 3 and x = 2 takes 4 for the count, 3 padded to 4 for the name, 8
    // for the pair and 6 padded to 8 for the cells: 24 bytes.
    return (int32_t)(4 + _pad4(_names_sz(mgr)) + 8 * (int64_t)mgr->count + _pad4(_bytes_sz(mgr)));
}

int32_t ZEVA_cmtxmgr_desc_sz(const ZEVA_cmtxmgr *) { return 4; }

ZEVA_voice_desc *ZEVA_cmtxmgr_fill_desc(const ZEVA_cmtxmgr *mgr, ZEVA_voice_desc *desc)
{
    int32_t m = mgr ? mgr->count : 0;
    // The four entries follow the order in which ZEVA_cmtxmgr_fill_data writes the sections, with
    // padding counted in the two char sections.
    desc[0] = {1, ZEVA_INT};
    desc[1] = {mgr ? (int32_t)_pad4(_names_sz(mgr)) : 0, ZEVA_CHAR};
    desc[2] = {2 * m, ZEVA_INT};
    desc[3] = {mgr ? (int32_t)_pad4(_bytes_sz(mgr)) : 0, ZEVA_CHAR};
    return desc + 4;
}

static char *_zero_to4(char *start, char *p)
{
    // Alignment is measured from the start of the block; the sections before are multiples of 4,
    // so this agrees with padding each section's size by itself.
    while ((p - start) & 3)
        *p++ = 0;
    return p;
}

char *ZEVA_cmtxmgr_fill_data(const ZEVA_cmtxmgr *mgr, char *out)
{
    char *p = out;
    uint32_t m = mgr ? (uint32_t)mgr->count : 0;
    memcpy(p, &m, 4);
    p += 4;
    for (uint32_t i = 1; i <= m; i++) {
        const char *w = ZUTA_dict_lookup_index(mgr->names, (int32_t)i);
        size_t len = strlen(w) + 1;
        memcpy(p, w, len);
        p += len;
    }
    p = _zero_to4(out, p);
    for (uint32_t i = 0; i < m; i++) {
        // The pair is written n first, the reverse of the struct's order, and the reader relies on
        // that.
        uint32_t nx[2] = {(uint32_t)mgr->matrices[i].n, (uint32_t)mgr->matrices[i].x};
        memcpy(p, nx, 8);
        p += 8;
    }
    for (uint32_t i = 0; i < m; i++) {
        size_t sz = (size_t)mgr->matrices[i].x * (size_t)mgr->matrices[i].tri;
        // A matrix of one class has no bytes, and its pointer may be NULL.
        if (sz)
            memcpy(p, mgr->matrices[i].bytes, sz);
        p += sz;
    }
    return _zero_to4(out, p);
}

// No length is given, so the checks run against INT32_MAX bytes and the caller must pass a
// complete block.
ZEVA_cmtxmgr *ZEVA_cmtxmgr_new_const(const char *block) { return ZEVA_cmtxmgr_new_const_sz(block, INT32_MAX); }

ZEVA_cmtxmgr *ZEVA_cmtxmgr_new_const_sz(const char *block, int64_t avail)
{
    if (!block || avail < 4 || ((uintptr_t)block & 3))
        return NULL;
    uint32_t m;
    memcpy(&m, block, 4);
    int64_t pos = 4;
    /* every matrix takes at least a two-byte name and its (n, x) pair */
    if ((int64_t)m * 10 > avail - pos || m > INT32_MAX / 16)
        return NULL;
    ZEVA_cmtxmgr *mgr = (ZEVA_cmtxmgr *)ZUTA_malloc(sizeof *mgr);
    if (!mgr)
        return NULL;
    mgr->owns = 0;
    // The count comes from the block, so the dictionary's starting size is held between 1 and
    // 1024.
    mgr->names = ZUTA_dict_new_empty(m < 1 ? 1 : m > 1024 ? 1024 : (int32_t)m);
    mgr->matrices = m ? (ZEVA_cmtx *)ZUTA_calloc(sizeof(ZEVA_cmtx), (int32_t)m) : NULL;
    int ok = mgr->names && (!m || mgr->matrices);
    for (uint32_t i = 0; ok && i < m; i++) {
        // The scan stops at the end of the block; a length equal to the bytes left means that no
        // NUL was found.
        int64_t len = (int64_t)strnlen(block + pos, (size_t)(avail - pos));
        /* a name needs its NUL inside the block, and a repeated name would
           shift every later id */
        ok = len > 0 && len < avail - pos &&
             ZUTA_dict_add_entry(mgr->names, block + pos, (int32_t)len) == (int32_t)i + 1;
        pos += len + 1;
    }
    pos = _pad4(pos);
    // Padding may have moved pos past avail; the difference is then negative and the test fails,
    // even for m = 0.
    ok = ok && 8 * (int64_t)m <= avail - pos;
    int64_t bytes_pos = pos + 8 * (int64_t)m;
    for (uint32_t i = 0; ok && i < m; i++) {
        int32_t nx[2];
        memcpy(nx, block + pos + 8 * (int64_t)i, 8);
        ok = nx[0] >= 1 && nx[1] >= 1;
        if (!ok)
            break;
        int64_t tri = _tri(nx[0]);
        /* n alone can make tri exceed any block: check before multiplying */
        ok = tri <= avail - bytes_pos && tri * nx[1] <= avail - bytes_pos;
        if (!ok)
            break;
        ZEVA_cmtx *c = &mgr->matrices[i];
        c->n = nx[0];
        c->x = nx[1];
        c->tri = (int32_t)tri;
        // The cast drops const, but the cells stay read-only because the builders refuse a manager
        // with owns 0.
        c->bytes = (unsigned char *)(block + bytes_pos);
        bytes_pos += tri * nx[1];
    }
    // The block must include its closing padding too, not just the last cell.
    ok = ok && _pad4(bytes_pos) <= avail;
    if (!ok) {
        mgr->count = 0; /* the views own nothing */
        ZEVA_cmtxmgr_delete(mgr);
        return NULL;
    }
    mgr->count = (int32_t)m;
    mgr->capacity = 0;
    return mgr;
}
