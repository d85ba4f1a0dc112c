/* Word-to-id dictionary: the editable form, the memory image a voice image
   holds, and the operations every form shares; the compact form's own
   layout lives in cdict.cpp. */
#include "zuta/dict.h"

#include <string.h>

#include "voice/voice_desc.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/cdict.h"

// Keeps words under ids from 1 upwards in one record that serves three forms: an editable
// dictionary, a read-only one over a memory image, and a read-only one wrapping a compact
// dictionary. The first two find ids through the hash and texts through words, while the compact
// form leaves both NULL, so shared operations test cdict first. Writing goes the other way: an
// image is measured, described and filled by separate functions that must agree on its size, and a
// stream is written through a compact dictionary, built temporarily if there is none.
ZUTA_dict *ZUTA_dict_new_empty(int32_t size)
{
    if (size < 1)
        size = 100;
    // ZUTA_malloc zero-fills, so count, loc, word_bytes, cdict and the image fields need no
    // setting here.
    ZUTA_dict *d = (ZUTA_dict *)ZUTA_malloc(sizeof *d);
    if (!d)
        return NULL;
    d->hash = ZUTA_hash_new((uint32_t)size, 1);
    d->words = (const char **)ZUTA_calloc(sizeof(const char *), size);
    if (!d->hash || !d->words) {
        ZUTA_hash_delete(d->hash);
        ZUTA_free(d->words);
        ZUTA_free(d);
        return NULL;
    }
    d->mode = ZUTA_DICT_EDIT;
    d->capacity = size;
    return d;
}

// With loc at -1, id 3 goes out as -3, and ZUTA_dict_lookup_index multiplies -3 by -1 to reach
// word 3 again.
static inline int32_t _out(const ZUTA_dict *d, int32_t id) { return d->loc ? id * d->loc : id; }

int32_t ZUTA_dict_add_entry(ZUTA_dict *d, const char *word, int32_t len)
{
    if (!d || !word || len < 1 || d->mode != ZUTA_DICT_EDIT)
        return 0;
    // Looking first makes adding a known word harmless: it returns the existing id and neither
    // grows the table nor uses up a new id.
    const ZUTA_hash_node *n = ZUTA_hash_match(d->hash, word, len);
    if (n)
        return _out(d, n->value);
    if (d->count == d->capacity) {
        // The result goes into w first, because on failure the old block is still the valid one
        // and the dictionary stays usable.
        const char **w = (const char **)ZUTA_realloc(d->words, sizeof(const char *) * (size_t)(d->capacity + 100));
        if (!w)
            return 0;
        // ZUTA_realloc leaves the added bytes unset, so the 100 new slots are cleared by hand.
        memset(w + d->capacity, 0, sizeof(const char *) * 100);
        d->words = w;
        d->capacity += 100;
    }
    // The new id is count + 1, yet count rises only after the insert succeeds, so a failure leaves
    // no gap in the ids. The slot keeps the pointer the hash returns, not the caller's word.
    const char *copy = ZUTA_hash_insert_uniq(d->hash, word, len, d->count + 1);
    if (!copy)
        return 0;
    d->words[d->count++] = copy;
    d->word_bytes += (uint32_t)len + 1;
    return _out(d, d->count);
}

int32_t ZUTA_dict_lookup_word(const ZUTA_dict *d, const char *word, int32_t len)
{
    if (!d || !word)
        return 0;
    // A dictionary made by ZUTA_dict_read has no hash, so this branch has to come before the hash
    // lookup.
    if (d->cdict) {
        int32_t id = ZUTA_cdict_word(d->cdict, word, len);
        return id ? _out(d, id) : 0;
    }
    const ZUTA_hash_node *n = ZUTA_hash_match(d->hash, word, len);
    return n ? _out(d, n->value) : 0;
}

const char *ZUTA_dict_lookup_index(const ZUTA_dict *d, int32_t id)
{
    if (!d)
        return ZUTA_EMPTY_STRING;
    // The product is formed in 64 bits so that a large id times loc cannot wrap into a valid
    // index. The compact branch also checks it against INT32_MAX before narrowing.
    int64_t p = d->loc ? (int64_t)id * d->loc : id;
    if (d->cdict)
        return p < 1 || p > INT32_MAX ? ZUTA_EMPTY_STRING : ZUTA_cdict_idx(d->cdict, (int32_t)p);
    if (p < 1 || p > d->count || !d->words)
        return ZUTA_EMPTY_STRING;
    return d->words[p - 1];
}

int32_t ZUTA_dict_size(const ZUTA_dict *d)
{
    if (!d)
        return 0;
    return d->cdict ? ZUTA_cdict_sz(d->cdict) : d->count;
}

int ZUTA_dict_set_loc(ZUTA_dict *d, int32_t factor)
{
    if (!d)
        return 0;
    d->loc = factor;
    return 1;
}

void ZUTA_dict_delete(ZUTA_dict *d)
{
    if (!d)
        return;
    /* the image bytes stay the caller's; image nodes are ours */
    ZUTA_cdict_delete(d->cdict);
    ZUTA_free(d->image_nodes);
    ZUTA_free(d->words);
    ZUTA_hash_delete(d->hash);
    ZUTA_free(d);
}

/* ---- memory image ---- */

enum { _MAXWORD = 5000 };

ZUTA_dict *ZUTA_dict_new_const_sz(const char *image, int64_t avail)
{
    if (!image || avail < 4)
        return NULL;
    int32_t n;
    memcpy(&n, image, 4);
    /* every word takes at least its NUL */
    if (n < 0 || n > avail - 4)
        return NULL;
    ZUTA_dict *d = (ZUTA_dict *)ZUTA_malloc(sizeof *d);
    if (!d)
        return NULL;
    d->mode = ZUTA_DICT_CONST;
    // The hash does not own its nodes; they live in image_nodes, one per word. An empty image
    // still gets one slot in each table, so that a NULL there can only mean a failed allocation.
    d->hash = ZUTA_hash_new((uint32_t)(n > 0 ? n : 1), 0);
    d->words = (const char **)ZUTA_calloc(sizeof(const char *), n > 0 ? n : 1);
    d->image_nodes = (ZUTA_hash_node *)ZUTA_calloc(sizeof(ZUTA_hash_node), n > 0 ? n : 1);
    if (!d->hash || !d->words || !d->image_nodes) {
        ZUTA_dict_delete(d);
        return NULL;
    }
    d->capacity = n;
    d->image = image + 4;
    const char *s = image + 4, *end = image + avail;
    for (int32_t id = 1; id <= n; id++) {
        int64_t left = end - s;
        // The search covers 5001 bytes, enough for a 5000-byte word and its NUL, but never more
        // than the bytes left. With none left it finds nothing, and the image is marked corrupt.
        const char *nul = (const char *)memchr(s, 0, (size_t)(left < _MAXWORD + 1 ? left : _MAXWORD + 1));
        if (!nul) { /* over 5000 bytes, or past the bytes there are */
            d->mode = ZUTA_DICT_CORRUPT;
            break;
        }
        ZUTA_hash_node *node = &d->image_nodes[id - 1];
        node->key = s;
        node->len = (int32_t)(nul - s);
        node->value = id;
        // A refused node ends the loop before count moves, so size and index lookups cover only
        // the words already accepted.
        if (!ZUTA_hash_insert_uniq_const(d->hash, node)) {
            d->mode = ZUTA_DICT_CORRUPT;
            break;
        }
        d->words[d->count++] = s;
        d->word_bytes += (uint32_t)node->len + 1;
        s = nul + 1;
    }
    return d;
}

ZUTA_dict *ZUTA_dict_new_const(const char *image)
{
    /* the caller vouches for the image */
    return ZUTA_dict_new_const_sz(image, INT64_MAX / 2);
}

static int64_t _word_bytes(const ZUTA_dict *d)
{
    // The compact form does not maintain word_bytes, which stays 0 there, so its total is added up
    // from the texts.
    if (!d->cdict)
        return d->word_bytes;
    int64_t w = 0;
    for (int32_t id = 1, n = ZUTA_cdict_sz(d->cdict); id <= n; id++)
        w += (int64_t)strlen(ZUTA_cdict_idx(d->cdict, id)) + 1;
    return w;
}

static int32_t _pad4(int64_t x) { return (int32_t)((x + 3) & ~(int64_t)3); }

// Must equal what ZUTA_dict_fill_data writes: the words a and bc take 2 + 3 = 5 bytes, padded to
// 8, and the count makes it 12.
int32_t ZUTA_dict_data_sz(const ZUTA_dict *d) { return d ? 4 + _pad4(_word_bytes(d)) : 0; }
int32_t ZUTA_dict_desc_sz(const ZUTA_dict *d) { return d ? 2 : 0; }

ZEVA_voice_desc *ZUTA_dict_fill_desc(const ZUTA_dict *d, ZEVA_voice_desc *desc)
{
    if (!d || !desc)
        return desc;
    // The two entries mirror the image: one int for the count, then the word bytes including their
    // padding. ZUTA_dict_desc_sz reports the same two.
    desc[0].n = 1;
    desc[0].type = ZEVA_INT;
    desc[1].n = _pad4(_word_bytes(d));
    desc[1].type = ZEVA_CHAR;
    return desc + 2;
}

char *ZUTA_dict_fill_data(const ZUTA_dict *d, char *dst)
{
    if (!d || !dst)
        return dst;
    int32_t n = ZUTA_dict_size(d);
    memcpy(dst, &n, 4);
    char *p = dst + 4;
    for (int32_t id = 1; id <= n; id++) {
        const char *w = d->cdict ? ZUTA_cdict_idx(d->cdict, id) : d->words[id - 1];
        size_t l = strlen(w) + 1;
        memcpy(p, w, l);
        p += l;
    }
    /* padding follows the block size, which is 4 + align4(words) */
    while ((p - dst) & 3)
        *p++ = 0;
    return p;
}

/* ---- compact stream form ---- */

int32_t ZUTA_dict_write_sz(const ZUTA_dict *d)
{
    if (d && d->cdict)
        return ZUTA_cdict_write_sz(d->cdict);
    // Measuring builds the whole compact dictionary and discards it; ZUTA_dict_write builds it
    // again. A NULL d also ends up here and gives 0, since ZUTA_cdict_new returns NULL for it.
    ZUTA_cdict *c = ZUTA_cdict_new(d);
    int32_t n = c ? ZUTA_cdict_write_sz(c) : 0;
    ZUTA_cdict_delete(c);
    return n;
}

char *ZUTA_dict_write(const ZUTA_dict *d, char *dst, int swap)
{
    if (d && d->cdict)
        return ZUTA_cdict_write(d->cdict, dst, swap);
    ZUTA_cdict *c = ZUTA_cdict_new(d);
    if (!c)
        return dst;
    char *end = ZUTA_cdict_write(c, dst, swap);
    ZUTA_cdict_delete(c);
    return end;
}

int32_t ZUTA_dict_read(FILE *stream, ZUTA_dict **out, int swap)
{
    if (!out)
        return 0;
    *out = NULL;
    ZUTA_cdict *c = NULL;
    int32_t n = ZUTA_cdict_read(stream, &c, swap);
    if (!c)
        return 0;
    ZUTA_dict *d = (ZUTA_dict *)ZUTA_malloc(sizeof *d);
    if (!d) {
        ZUTA_cdict_delete(c);
        return 0;
    }
    // The read-only mode makes ZUTA_dict_add_entry return before it reaches the hash, which is
    // NULL in this form. From here on the dictionary owns c and frees it in ZUTA_dict_delete.
    d->mode = ZUTA_DICT_CONST;
    d->cdict = c;
    *out = d;
    return n;
}
