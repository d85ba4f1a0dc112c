/* Compact dictionary: building it from a dictionary's hash, lookups, and
   its stream form. A stream is outside input: it is checked whole when
   read, so lookups on an accepted one stay inside its data. */
#include "zuta/cdict.h"

#include <string.h>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/hash.h"
#include "zuta/oswrappers.h"

enum { _HDR = 24, _MAXLEN = 254 };
/* Far above any real dictionary; keeps a damaged header from asking for an
   absurd block. */
static const int64_t _MAXDATA = (int64_t)1 << 30;

static int _width_ok(int32_t w) { return w == 1 || w == 2 || w == 4; }

static int64_t _contents_sz(const ZUTA_cdict *c)
{
    return (int64_t)c->datasz - (int64_t)c->n * c->lkw - (int64_t)c->nbuckets * c->bow;
}

static void _set_pointers(ZUTA_cdict *c)
{
    c->lookup = c->data;
    c->boffs = c->lookup + (size_t)c->n * c->lkw;
    c->contents = c->boffs + (size_t)c->nbuckets * c->bow;
}

ZUTA_cdict *ZUTA_cdict_new(const ZUTA_dict *d)
{
    if (!d || !d->hash)
        return NULL;
    const ZUTA_hash *h = d->hash;
    int32_t count = ZUTA_dict_size(d);
    int idw = ZUTA_nobytes(count);
    int64_t cs = h->nbuckets;
    for (uint32_t b = 0; b < h->nbuckets; b++)
        for (const ZUTA_hash_node *e = h->buckets[b]; e; e = e->next) {
            if (e->len < 1 || e->len > _MAXLEN || e->value < 1 || e->value > count)
                return NULL;
            cs += e->len + 2 + idw;
        }
    if (cs > _MAXDATA)
        return NULL;
    ZUTA_cdict *c = (ZUTA_cdict *)ZUTA_malloc(sizeof *c);
    if (!c)
        return NULL;
    c->idw = idw;
    c->bow = c->lkw = ZUTA_nobytes((int32_t)cs);
    c->nbuckets = (int32_t)h->nbuckets;
    c->n = count;
    c->datasz = (int32_t)((int64_t)count * c->lkw + (int64_t)c->nbuckets * c->bow + cs);
    c->data = (char *)ZUTA_malloc((size_t)c->datasz);
    if (!c->data) {
        ZUTA_free(c);
        return NULL;
    }
    _set_pointers(c);
    uint32_t off = 0;
    for (uint32_t b = 0; b < h->nbuckets; b++) {
        ZUTA_write_bytes(c->boffs + (size_t)b * c->bow, off, c->bow);
        for (const ZUTA_hash_node *e = h->buckets[b]; e; e = e->next) {
            char *p = c->contents + off;
            p[0] = (char)(uint8_t)e->len;
            memcpy(p + 1, e->key, (size_t)e->len);
            p[1 + e->len] = 0;
            ZUTA_write_bytes(c->lookup + (size_t)(e->value - 1) * c->lkw, off + 1, c->lkw);
            ZUTA_write_bytes(p + 2 + e->len, (uint32_t)e->value, idw);
            off += (uint32_t)(e->len + 2 + idw);
        }
        c->contents[off++] = 0;
    }
    return c;
}

int32_t ZUTA_cdict_word(const ZUTA_cdict *c, const char *word, int32_t len)
{
    if (!c || !word || len < 1 || c->nbuckets < 1)
        return 0;
    uint32_t b = ZUTA_hash_value(word, len) & (uint32_t)(c->nbuckets - 1);
    const char *p = c->contents + ZUTA_read_bytes(c->boffs + (size_t)b * c->bow, c->bow);
    for (int l; (l = (uint8_t)p[0]) != 0; p += l + 2 + c->idw)
        if (l == len && memcmp(p + 1, word, (size_t)len) == 0)
            return (int32_t)ZUTA_read_bytes(p + 2 + l, c->idw);
    return 0;
}

const char *ZUTA_cdict_idx(const ZUTA_cdict *c, int32_t id)
{
    if (!c || id < 1 || id > c->n)
        return ZUTA_EMPTY_STRING;
    return c->contents + ZUTA_read_bytes(c->lookup + (size_t)(id - 1) * c->lkw, c->lkw);
}

int32_t ZUTA_cdict_sz(const ZUTA_cdict *c) { return c ? c->n : 0; }
int32_t ZUTA_cdict_write_sz(const ZUTA_cdict *c) { return c ? _HDR + c->datasz : 0; }

/* Byte-reverses the multi-byte values of a data block laid out by c's
   header: lookup entries, bucket offsets, and each entry's id. The walk is
   bounded by the contents, so a damaged block cannot lead it astray;
   offsets are read after their own reversal when `after` is set. */
static int _swap_data(const ZUTA_cdict *c, char *lookup, char *boffs, char *contents, int after)
{
    int64_t cs = _contents_sz(c);
    for (int32_t i = 0; i < c->n; i++)
        ZUTA_swap_bytes(lookup + (size_t)i * c->lkw, c->lkw);
    for (int32_t b = 0; b < c->nbuckets; b++) {
        char *bo = boffs + (size_t)b * c->bow;
        if (after)
            ZUTA_swap_bytes(bo, c->bow);
        int64_t p = ZUTA_read_bytes(bo, c->bow);
        if (!after)
            ZUTA_swap_bytes(bo, c->bow);
        for (;;) {
            if (p >= cs)
                return 0;
            int l = (uint8_t)contents[p];
            if (l == 0)
                break;
            if (p + l + 2 + c->idw > cs)
                return 0;
            ZUTA_swap_bytes(contents + p + 2 + l, c->idw);
            p += l + 2 + c->idw;
        }
    }
    return 1;
}

char *ZUTA_cdict_write(const ZUTA_cdict *c, char *dst, int swap)
{
    if (!c || !dst)
        return dst;
    int32_t hdr[6] = {c->n, c->idw, c->bow, c->lkw, c->nbuckets, c->datasz};
    char *p = ZUTA_int_write(hdr, dst, 6, swap);
    memcpy(p, c->data, (size_t)c->datasz);
    if (swap) {
        ZUTA_cdict w = *c;
        w.data = p;
        _set_pointers(&w);
        _swap_data(&w, w.lookup, w.boffs, w.contents, 0);
    }
    return p + c->datasz;
}

/* The data must be laid out as ZUTA_cdict_new lays it: buckets one after
   the other, each ending in its 0 byte, the last at the end of the
   contents; every entry in the bucket its hash names, its text free of NUL
   and terminated where its length says, with an id in
   1..n whose lookup entry names this entry's text; and n entries in all,
   so every id has exactly one. */
static int _check(const ZUTA_cdict *c)
{
    int64_t cs = _contents_sz(c), p = 0, entries = 0;
    for (int32_t b = 0; b < c->nbuckets; b++) {
        if (ZUTA_read_bytes(c->boffs + (size_t)b * c->bow, c->bow) != (uint64_t)p)
            return 0;
        for (;;) {
            if (p >= cs)
                return 0;
            int l = (uint8_t)c->contents[p];
            if (l == 0)
                break;
            const char *text = c->contents + p + 1;
            if (p + l + 2 + c->idw > cs || text[l] != 0 || memchr(text, 0, (size_t)l) ||
                (ZUTA_hash_value(text, l) & (uint32_t)(c->nbuckets - 1)) != (uint32_t)b)
                return 0;
            uint32_t id = ZUTA_read_bytes(c->contents + p + 2 + l, c->idw);
            if (id < 1 || id > (uint32_t)c->n ||
                ZUTA_read_bytes(c->lookup + (size_t)(id - 1) * c->lkw, c->lkw) != (uint64_t)(p + 1))
                return 0;
            entries++;
            p += l + 2 + c->idw;
        }
        p++;
    }
    return p == cs && entries == c->n;
}

int32_t ZUTA_cdict_read(FILE *stream, ZUTA_cdict **out, int swap)
{
    if (!out)
        return 0;
    *out = NULL;
    int32_t hdr[6];
    if (!stream || ZUTA_int_read(stream, hdr, 6, swap) != 6)
        return 0;
    ZUTA_cdict t = {};
    t.n = hdr[0], t.idw = hdr[1], t.bow = hdr[2], t.lkw = hdr[3], t.nbuckets = hdr[4], t.datasz = hdr[5];
    if (t.n < 0 || !_width_ok(t.idw) || !_width_ok(t.bow) || !_width_ok(t.lkw) || t.nbuckets < 1 ||
        (t.nbuckets & (t.nbuckets - 1)) || t.datasz < 0 || t.datasz > _MAXDATA)
        return 0;
    if (_contents_sz(&t) < t.nbuckets)
        return 0;
    ZUTA_cdict *c = (ZUTA_cdict *)ZUTA_malloc(sizeof *c);
    if (!c)
        return 0;
    *c = t;
    c->data = (char *)ZUTA_malloc(c->datasz ? (size_t)c->datasz : 1);
    if (!c->data || ZUTA_fread(c->data, 1, (size_t)c->datasz, stream) != (size_t)c->datasz) {
        ZUTA_cdict_delete(c);
        return 0;
    }
    _set_pointers(c);
    if ((swap && !_swap_data(c, c->lookup, c->boffs, c->contents, 1)) || !_check(c)) {
        ZUTA_cdict_delete(c);
        return 0;
    }
    *out = c;
    return _HDR + c->datasz;
}

void ZUTA_cdict_delete(ZUTA_cdict *c)
{
    if (!c)
        return;
    ZUTA_free(c->data);
    ZUTA_free(c);
}

int32_t ZUTAPy_cdict_write(const ZUTA_cdict *c, ZUTA_fixedbuf *buf)
{
    if (!buf)
        return ZUTA_cdict_write_sz(c);
    if (!c || buf->size < (uint32_t)ZUTA_cdict_write_sz(c))
        return -1;
    ZUTA_cdict_write(c, buf->bytes, 0);
    return 0;
}

ZUTA_cdict *ZUTAPy_cdict_load(const char *path)
{
    FILE *f = path ? fopen(path, "rb") : NULL;
    if (!f)
        return NULL;
    ZUTA_cdict *c = NULL;
    ZUTA_cdict_read(f, &c, 0);
    fclose(f);
    return c;
}

void TEMP_cdict_print(const ZUTA_cdict *c)
{
    if (!c)
        return;
    printf("size: %d bctsz: %d datasz: %d\n", c->n, c->nbuckets, c->datasz);
    printf("bszlkp: %d bszbct: %d bszdat: %d\n", c->lkw, c->bow, c->idw);
    printf("LOOKUP\n");
    for (int32_t id = 1; id <= c->n; id++)
        printf("%s %d\n", ZUTA_cdict_idx(c, id), id);
    printf("BUCKET OFFSETS\n");
    for (int32_t b = 0; b < c->nbuckets; b++)
        printf("%d %d\n", b + 1, (int)ZUTA_read_bytes(c->boffs + (size_t)b * c->bow, c->bow));
    printf("BUCKET CONTENTS\n");
    for (int32_t b = 0; b < c->nbuckets; b++) {
        printf("BUCKET %d", b + 1);
        const char *p = c->contents + ZUTA_read_bytes(c->boffs + (size_t)b * c->bow, c->bow);
        for (int l; (l = (uint8_t)p[0]) != 0; p += l + 2 + c->idw)
            printf(" %s:%d", p + 1, (int)ZUTA_read_bytes(p + 2 + l, c->idw));
        printf("\n");
    }
}
