/* Entry hash of a lexicon. */
#include "voice/lex_hash.h"

#include <stdio.h>
#include <string.h>

#include "voice/lexicon_impl.h"
#include "zuta/array.h"
#include "zuta/hash.h"

// Finds lexicon entries by word and entry id through chained buckets. The editable form chains the
// entry records themselves and frees them with the table; the read-only form chains small keys
// whose index leads into the lexicon's arrays, so its lex pointer must be set before keys are
// inserted or looked up. Both forms share one bucket function and one match rule. New items go to
// the end of their chain, so among several matches the earliest added is found.
ZEVA_lex_hash *ZEVA_lex_hash_new(int32_t n, int is_mutable)
{
    // A request for 5 gives 8 buckets, 5000 gives 8192, and 0 or less gives 2. Stopping at 2^30
    // keeps the shift from overflowing.
    uint32_t nb = 2;
    while (nb < (uint32_t)(n > 0 ? n : 1) && nb < (1u << 30))
        nb <<= 1;
    ZEVA_lex_hash *h = (ZEVA_lex_hash *)ZUTA_malloc(sizeof *h);
    if (!h)
        return NULL;
    h->is_mutable = is_mutable ? 1 : 0;
    h->nbuckets = nb;
    if (h->is_mutable)
        h->entries = (ZEVA_lex_entry **)ZUTA_calloc(sizeof(ZEVA_lex_entry *), (int32_t)nb);
    else
        h->keys = (ZEVA_lex_key **)ZUTA_calloc(sizeof(ZEVA_lex_key *), (int32_t)nb);
    if (!h->entries && !h->keys) {
        ZUTA_free(h);
        return NULL;
    }
    return h;
}

void ZEVA_lex_hash_delete(ZEVA_lex_hash *h)
{
    if (!h)
        return;
    if (h->entries)
        for (uint32_t b = 0; b < h->nbuckets; b++)
            for (ZEVA_lex_entry *e = h->entries[b], *nx; e; e = nx) {
                nx = e->next;
                ZUTA_free(e->word);
                ZUTA_free(e->pron);
                ZUTA_free(e);
            }
    ZUTA_free(h->entries);
    ZUTA_free(h->keys);
    ZUTA_free(h);
}

uint32_t ZEVA_lex_hash_bucket(const ZEVA_lex_hash *h, const char *word, int32_t len)
{
    // The mask works as a remainder only because nbuckets is a power of two: hash 13 with 8
    // buckets gives 5.
    return ZUTA_hash_value(word, len) & (h->nbuckets - 1);
}

// The lengths are equal by the time the bytes are compared, so memcmp stays within both texts.
static int _match(const char *w, int32_t wlen, int32_t weid, int32_t wprim, const char *key, int32_t len,
                  int32_t eid)
{
    if (wlen != len)
        return 0;
    if (eid != 0 && eid != weid)
        return 0;
    if (eid == 0 && !wprim)
        return 0;
    return memcmp(w, key, (size_t)len) == 0;
}

ZEVA_lex_entry *ZEVA_lex_hash_find_entry(const ZEVA_lex_hash *h, const char *word, int32_t len, int32_t eid,
                                         ZEVA_lex_entry **prev)
{
    if (prev)
        *prev = NULL;
    if (!h || !h->entries || !word || len < 1 || eid < 0)
        return NULL;
    ZEVA_lex_entry *p = NULL;
    for (ZEVA_lex_entry *e = h->entries[ZEVA_lex_hash_bucket(h, word, len)]; e; p = e, e = e->next)
        if (_match(e->word, e->len, e->entry, e->primary, word, len, eid)) {
            if (prev)
                *prev = p;
            return e;
        }
    return NULL;
}

void ZEVA_lex_hash_append_entry(ZEVA_lex_hash *h, ZEVA_lex_entry *e)
{
    ZEVA_lex_entry **pp = &h->entries[ZEVA_lex_hash_bucket(h, e->word, e->len)];
    while (*pp)
        pp = &(*pp)->next;
    e->next = NULL;
    *pp = e;
    h->count++;
}

// prev must be the predecessor that ZEVA_lex_hash_find_entry reported for e, with no change to the
// chain in between. The record is only unlinked; the caller frees it.
void ZEVA_lex_hash_remove_entry(ZEVA_lex_hash *h, ZEVA_lex_entry *e, ZEVA_lex_entry *prev)
{
    if (prev)
        prev->next = e->next;
    else
        h->entries[ZEVA_lex_hash_bucket(h, e->word, e->len)] = e->next;
    e->next = NULL;
    h->count--;
}

int32_t ZEVA_lex_hash_find_key(const ZEVA_lex_hash *h, const char *word, int32_t len, int32_t eid)
{
    if (!h || !h->keys || !h->lex || !word || len < 1 || eid < 0)
        return -1;
    const ZEVA_lexicon *l = h->lex;
    /* the length first: most entries of a chain differ there, and each
       array is another cache line */
    for (const ZEVA_lex_key *k = h->keys[ZEVA_lex_hash_bucket(h, word, len)]; k; k = k->next) {
        int32_t i = k->index;
        if (ZEVA_lex_i32(l->lens, i) == len &&
            _match(l->words[i], len, ZEVA_lex_i32(l->eids, i), ZEVA_lex_i32(l->prims, i), word, len, eid))
            return i;
    }
    return -1;
}

// An entry id of 0 or less skips the duplicate test, since a lookup with id 0 would match the
// word's primary entry under some other id. A refused key stays out of the chain, so the first of
// two equal entries is the one found.
int ZEVA_lex_hash_insert_key(ZEVA_lex_hash *h, ZEVA_lex_key *key)
{
    const ZEVA_lexicon *l = h->lex;
    int32_t i = key->index;
    const char *w = l->words[i];
    int32_t len = ZEVA_lex_i32(l->lens, i);
    /* the stored entry as the key: the same word under the same entry id */
    if (ZEVA_lex_i32(l->eids, i) > 0 && ZEVA_lex_hash_find_key(h, w, len, ZEVA_lex_i32(l->eids, i)) >= 0)
        return 0;
    ZEVA_lex_key **pp = &h->keys[ZEVA_lex_hash_bucket(h, w, len)];
    while (*pp)
        pp = &(*pp)->next;
    key->next = NULL;
    *pp = key;
    h->count++;
    return 1;
}

void TEMP_print_lex_hash(const ZEVA_lex_hash *h)
{
    if (!h)
        return;
    for (uint32_t b = 0; b < h->nbuckets; b++) {
        if (h->is_mutable) {
            for (const ZEVA_lex_entry *e = h->entries[b]; e; e = e->next)
                printf("%s\n", e->word);
        } else {
            for (const ZEVA_lex_key *k = h->keys[b]; k; k = k->next)
                printf("%s %d\n", h->lex->words[k->index], k->index);
        }
    }
}
