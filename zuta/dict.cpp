/* Word-to-id dictionary: the editable form and the operations every form
   shares. The image and compact forms are built by the compact
   dictionary's file; where they differ here it is marked. */
#include "zuta/dict.h"

#include <string.h>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

ZUTA_dict *ZUTA_dict_new_empty(int32_t size)
{
    if (size < 1)
        size = 100;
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

static inline int32_t _out(const ZUTA_dict *d, int32_t id) { return d->loc ? id * d->loc : id; }

int32_t ZUTA_dict_add_entry(ZUTA_dict *d, const char *word, int32_t len)
{
    if (!d || !word || len < 1 || d->mode != ZUTA_DICT_EDIT)
        return 0;
    const ZUTA_hash_node *n = ZUTA_hash_match(d->hash, word, len);
    if (n)
        return _out(d, n->value);
    if (d->count == d->capacity) {
        const char **w = (const char **)ZUTA_realloc(d->words, sizeof(const char *) * (size_t)(d->capacity + 100));
        if (!w)
            return 0;
        memset(w + d->capacity, 0, sizeof(const char *) * 100);
        d->words = w;
        d->capacity += 100;
    }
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
    /* compact form: looked up in d->cdict by the compact dictionary */
    const ZUTA_hash_node *n = ZUTA_hash_match(d->hash, word, len);
    return n ? _out(d, n->value) : 0;
}

const char *ZUTA_dict_lookup_index(const ZUTA_dict *d, int32_t id)
{
    if (!d)
        return ZUTA_EMPTY_STRING;
    int64_t p = d->loc ? (int64_t)id * d->loc : id;
    if (p < 1 || p > d->count || !d->words)
        return ZUTA_EMPTY_STRING;
    return d->words[p - 1];
}

int32_t ZUTA_dict_size(const ZUTA_dict *d) { return d ? d->count : 0; }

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
    ZUTA_free(d->image_nodes);
    ZUTA_free(d->words);
    ZUTA_hash_delete(d->hash);
    ZUTA_free(d);
}
