/* Entry hash of a lexicon: chained buckets over the entry records of an
   editable lexicon, or over key records {next, index} that name the entries
   of a read-only lexicon held in a voice image. One match rule serves
   lookup, adding, deleting and duplicate detection. */
#ifndef ZEVA_LEX_HASH_H
#define ZEVA_LEX_HASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_lexicon ZEVA_lexicon;

/* Entry of an editable lexicon; owns its texts. */
typedef struct ZEVA_lex_entry {
    struct ZEVA_lex_entry *next;
    char *word;
    int32_t len;
    char *pron;
    int32_t entry; /* entry-name id, never 0 */
    int32_t freq;
    int32_t primary;
} ZEVA_lex_entry;

/* Names entry index of a read-only lexicon. */
typedef struct ZEVA_lex_key {
    struct ZEVA_lex_key *next;
    int32_t index;
} ZEVA_lex_key;

typedef struct ZEVA_lex_hash {
    const ZEVA_lexicon *lex; /* owner: a read-only hash compares its arrays */
    int32_t is_mutable;      /* 1: entry records; 0: key records */
    ZEVA_lex_entry **entries;
    ZEVA_lex_key **keys;
    uint32_t nbuckets; /* power of two */
    int32_t count;
} ZEVA_lex_hash;

/* Smallest power of two not below n buckets, at least 2. */
ZEVA_lex_hash *ZEVA_lex_hash_new(int32_t n, int is_mutable);
/* Frees every entry record with its texts; key records belong to the
   lexicon. */
void ZEVA_lex_hash_delete(ZEVA_lex_hash *h);
uint32_t ZEVA_lex_hash_bucket(const ZEVA_lex_hash *h, const char *word, int32_t len);

/* The first entry of the word's chain matching (word, len, eid): eid 0
   takes primary entries only, a negative eid (an entry name the lexicon
   lacks) matches nothing. *prev, when given, gets the predecessor in the
   chain (NULL for the head). */
ZEVA_lex_entry *ZEVA_lex_hash_find_entry(const ZEVA_lex_hash *h, const char *word, int32_t len, int32_t eid,
                                         ZEVA_lex_entry **prev);
void ZEVA_lex_hash_append_entry(ZEVA_lex_hash *h, ZEVA_lex_entry *e);
void ZEVA_lex_hash_remove_entry(ZEVA_lex_hash *h, ZEVA_lex_entry *e, ZEVA_lex_entry *prev);

/* Read-only form: the matching entry index, -1 for none. */
int32_t ZEVA_lex_hash_find_key(const ZEVA_lex_hash *h, const char *word, int32_t len, int32_t eid);
/* Appends to its bucket's chain; 0 when the entry repeats one already in. */
int ZEVA_lex_hash_insert_key(ZEVA_lex_hash *h, ZEVA_lex_key *key);

void TEMP_print_lex_hash(const ZEVA_lex_hash *h);

#ifdef __cplusplus
}
#endif

#endif
