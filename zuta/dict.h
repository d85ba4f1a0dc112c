/* Word-to-id dictionary: ids 1..n in order of first insertion, 0 means not
   found, nothing is ever removed. Editable over an owning hash, or
   read-only over a memory image or in compact form; every form shares this
   record. The memory image is a dictionary's block in a voice image; the
   compact form is its stream form (zuta/cdict.h). */
#ifndef ZUTA_DICT_H
#define ZUTA_DICT_H

#include <stdint.h>
#include <stdio.h>

#include "zuta/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZUTA_cdict ZUTA_cdict;
struct ZEVA_voice_desc; /* voice/voice_desc.h */

enum {
    ZUTA_DICT_CONST = 0,   /* read-only: image form, or compact when cdict is set */
    ZUTA_DICT_EDIT = 1,
    ZUTA_DICT_CORRUPT = 2  /* image broke its rules; words before the fault stay */
};

typedef struct ZUTA_dict {
    ZUTA_hash *hash;      /* word -> node whose value is the id */
    const char **words;   /* words[id-1] */
    uint32_t mode;
    int32_t loc;          /* 0: ids as they are; else ids multiplied by it both ways */
    int32_t capacity;     /* slots of words */
    int32_t count;
    const char *image;    /* first word text of a memory image */
    uint32_t word_bytes;  /* sum of (length + 1) over the words */
    ZUTA_hash_node *image_nodes;
    ZUTA_cdict *cdict;
} ZUTA_dict;

ZUTA_dict *ZUTA_dict_new_empty(int32_t size);
/* The word's id (times the loc factor when set); 0 for len < 1 or a
   dictionary that is not editable. */
int32_t ZUTA_dict_add_entry(ZUTA_dict *d, const char *word, int32_t len);
int32_t ZUTA_dict_lookup_word(const ZUTA_dict *d, const char *word, int32_t len);
/* Never NULL: ZUTA_EMPTY_STRING for an id that names no word. */
const char *ZUTA_dict_lookup_index(const ZUTA_dict *d, int32_t id);
int32_t ZUTA_dict_size(const ZUTA_dict *d);
int ZUTA_dict_set_loc(ZUTA_dict *d, int32_t factor);
void ZUTA_dict_delete(ZUTA_dict *d);

/* Memory image: int32 count, the words in id order each with its NUL,
   zero bytes up to a multiple of 4. The read-only dictionary points into
   the image, which must outlive it. An image that breaks its rules (a
   repeated word, a word over 5000 bytes) gives a dictionary in mode
   ZUTA_DICT_CORRUPT holding the words before the fault. */
ZUTA_dict *ZUTA_dict_new_const(const char *image);
/* The same over at most `avail` bytes: NULL when the count does not fit,
   mode ZUTA_DICT_CORRUPT when a word runs past them. */
ZUTA_dict *ZUTA_dict_new_const_sz(const char *image, int64_t avail);
int32_t ZUTA_dict_data_sz(const ZUTA_dict *d);
int32_t ZUTA_dict_desc_sz(const ZUTA_dict *d);
struct ZEVA_voice_desc *ZUTA_dict_fill_desc(const ZUTA_dict *d, struct ZEVA_voice_desc *desc);
/* dst is 4-aligned in a voice block; returns the end of the image. */
char *ZUTA_dict_fill_data(const ZUTA_dict *d, char *dst);

/* Compact stream form (zuta/cdict.h); 0 or dst when a word cannot be
   stored in it. */
int32_t ZUTA_dict_write_sz(const ZUTA_dict *d);
char *ZUTA_dict_write(const ZUTA_dict *d, char *dst, int swap);
/* A new read-only dictionary over the compact form read from the stream;
   returns the bytes consumed, 0 with *d NULL on failure. */
int32_t ZUTA_dict_read(FILE *stream, ZUTA_dict **d, int swap);

#ifdef __cplusplus
}
#endif

#endif
