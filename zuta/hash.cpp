/* Chained string hash with a fixed bucket count, and the engine's hash value. */
#include "zuta/hash.h"

#include <string.h>

#include "zuta/array.h"

// Maps byte-string keys to int32 values through linked chains. The low bits of ZUTA_hash_value
// choose a bucket; both inserts use _tail to refuse a duplicate and find where to link, and match
// walks the same chain. The owning flag decides which insert is accepted and whether delete frees
// the nodes. Key lengths must be given the same way on insert and lookup, since they are compared
// as passed.
static const uint32_t _M = 17109811u; /* 0x1051333 */

uint32_t ZUTA_hash_value(const char *key, int32_t len)
{
    if (!key)
        return 0;
    if (len <= 0)
        len = (int32_t)strlen(key);
    if (len == 0)
        return 0;
    /* bytes are signed chars whatever the compiler's char: stored images
       were hashed that way */
    const signed char *p = (const signed char *)key;
    uint32_t h = 0;
    int32_t i = 0;
    // In "abc" the first round adds 97 * 256 + 98 = 24930, and the leftover 'c' then adds 99 * 256
    // = 25344. Unsigned arithmetic makes the products wrap modulo 2^32.
    for (; i + 1 < len; i += 2)
        h = (h + ((uint32_t)(int32_t)p[i] << 8) + (uint32_t)(int32_t)p[i + 1]) * _M;
    if (i < len)
        h = (h + ((uint32_t)(int32_t)p[i] << 8)) * _M;
    // Mixing in the length separates a key of odd length from the same key with a zero byte added.
    return (h + (uint32_t)len) * _M;
}

ZUTA_hash *ZUTA_hash_new(uint32_t size, int owning)
{
    uint32_t n = 2;
    // Rounds up to a power of two, so 100 becomes 128. The second test stops at 2^31, as another
    // doubling would give 0 and the loop would not end.
    while (n < size && n < 0x80000000u)
        n <<= 1;
    ZUTA_hash *h = (ZUTA_hash *)ZUTA_malloc(sizeof *h);
    if (!h)
        return NULL;
    h->buckets = (ZUTA_hash_node **)ZUTA_calloc(sizeof(ZUTA_hash_node *), (int32_t)n);
    if (!h->buckets) {
        ZUTA_free(h);
        return NULL;
    }
    h->owning = owning ? 1 : 0;
    h->nbuckets = n;
    return h;
}

void ZUTA_hash_delete(ZUTA_hash *h)
{
    if (!h)
        return;
    // Nodes of a non-owning table belong to the caller and are left untouched.
    if (h->owning) {
        for (uint32_t b = 0; b < h->nbuckets; b++) {
            ZUTA_hash_node *n = h->buckets[b];
            while (n) {
                // Read before the node is freed, because the link lives inside it.
                ZUTA_hash_node *next = n->next;
                ZUTA_free((void *)n->key);
                ZUTA_free(n);
                n = next;
            }
        }
    }
    ZUTA_free(h->buckets);
    ZUTA_free(h);
}

/* len <= 0 names NUL-terminated text: it matches only a node recorded with
   that length (the empty word of an image) holding the same text. */
static inline int _same(const ZUTA_hash_node *n, const char *key, int32_t len)
{
    if (n->len != len)
        return 0;
    return len > 0 ? memcmp(n->key, key, (size_t)len) == 0 : strcmp(n->key, key) == 0;
}

/* The chain's tail link, or NULL when an equal key is present. */
static ZUTA_hash_node **_tail(ZUTA_hash *h, const char *key, int32_t len)
{
    // The mask replaces a modulo and works only because nbuckets is a power of two. link is the
    // address of a pointer, either the bucket or a node's next, so linking into an empty bucket
    // needs no special case.
    ZUTA_hash_node **link = &h->buckets[ZUTA_hash_value(key, len) & (h->nbuckets - 1)];
    for (; *link; link = &(*link)->next)
        if (_same(*link, key, len))
            return NULL;
    return link;
}

const char *ZUTA_hash_insert_uniq(ZUTA_hash *h, const char *key, int32_t len, int32_t value)
{
    if (!h || !h->owning || !key || len < 1)
        return NULL;
    ZUTA_hash_node **link = _tail(h, key, len);
    if (!link)
        return NULL;
    ZUTA_hash_node *n = (ZUTA_hash_node *)ZUTA_malloc(sizeof *n);
    char *copy = (char *)ZUTA_malloc((size_t)len + 1);
    // Nothing has been linked yet, so a failure of either allocation leaves the table as it was.
    if (!n || !copy) {
        ZUTA_free(n);
        ZUTA_free(copy);
        return NULL;
    }
    memcpy(copy, key, (size_t)len);
    n->key = copy;
    n->len = len;
    n->value = value;
    *link = n;
    h->count++;
    return copy;
}

int ZUTA_hash_insert_uniq_const(ZUTA_hash *h, ZUTA_hash_node *node)
{
    if (!h || h->owning || !node)
        return 0;
    ZUTA_hash_node **link = _tail(h, node->key, node->len);
    if (!link)
        return 0;
    // The node becomes the chain's tail, so an old link in it must go. It is linked, not copied:
    // it and its key have to outlive their use in the table.
    node->next = NULL;
    *link = node;
    h->count++;
    return 1;
}

ZUTA_hash_node *ZUTA_hash_match(const ZUTA_hash *h, const char *key, int32_t len)
{
    if (!h || !key)
        return NULL;
    ZUTA_hash_node *n = h->buckets[ZUTA_hash_value(key, len) & (h->nbuckets - 1)];
    for (; n; n = n->next)
        if (_same(n, key, len))
            return n;
    return NULL;
}

uint32_t ZUTA_hash_function(const char *key, int32_t len, unsigned char *out, int bits)
{
    if (bits < 1 || !out)
        return 0;
    if (bits > 32)
        bits = 32;
    uint32_t h = ZUTA_hash_value(key, len);
    int nbytes = (bits + 7) / 8;
    uint32_t r = 0;
    for (int k = 0; k < nbytes; k++) {
        unsigned char b = (unsigned char)(h >> (8 * k));
        int rest = bits - 8 * k;
        if (rest < 8)
            b &= (unsigned char)((1u << rest) - 1);
        // A zero byte would end the signature early if it were handled as C text. With 12 bits, a
        // hash of 0x300 gives the bytes 1 and 3 and returns 0x301, so the result can differ from
        // the hash's own low bits.
        if (b == 0)
            b = 1;
        out[k] = b;
        r |= (uint32_t)b << (8 * k);
    }
    return r;
}
