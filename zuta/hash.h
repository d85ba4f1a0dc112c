/* String-keyed chained hash table with a fixed power-of-two bucket count,
   and the one hash value the engine uses for every text key (the compact
   dictionary and the lexicon hash use it too, so stored images agree). */
#ifndef ZUTA_HASH_H
#define ZUTA_HASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZUTA_hash_node {
    struct ZUTA_hash_node *next;
    const char *key; /* owning tables: a private NUL-terminated copy */
    int32_t len;     /* key bytes without the NUL */
    int32_t value;
} ZUTA_hash_node;

typedef struct ZUTA_hash {
    uint32_t owning; /* 1: keys copied, nodes allocated; 0: caller's nodes */
    ZUTA_hash_node **buckets;
    uint32_t nbuckets; /* power of two >= 2, fixed for life: no rehashing */
    uint32_t count;
} ZUTA_hash;

/* Bytes are taken as signed chars (sign-extended), multiplier 17109811 over
   byte pairs, then the length. len <= 0 hashes key as NUL-terminated text. */
uint32_t ZUTA_hash_value(const char *key, int32_t len);

ZUTA_hash *ZUTA_hash_new(uint32_t size, int owning);
void ZUTA_hash_delete(ZUTA_hash *h);
/* Owning tables: the stored key copy, or NULL when the key is present
   (or the table is not owning). */
const char *ZUTA_hash_insert_uniq(ZUTA_hash *h, const char *key, int32_t len, int32_t value);
/* Caller-node tables: 1 when linked, 0 when the key is present. */
int ZUTA_hash_insert_uniq_const(ZUTA_hash *h, ZUTA_hash_node *node);
ZUTA_hash_node *ZUTA_hash_match(const ZUTA_hash *h, const char *key, int32_t len);
/* The hash as a short byte signature of ceil(bits/8) bytes, least
   significant first, the last masked to the remaining bits, zero bytes
   written as 1; returns the value those bytes form. */
uint32_t ZUTA_hash_function(const char *key, int32_t len, unsigned char *out, int bits);

#ifdef __cplusplus
}
#endif

#endif
