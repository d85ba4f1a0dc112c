/* Compact dictionary: a word-to-id dictionary frozen together with its hash
   layout in one block, searchable without building anything. It is the
   stream form of a dictionary and the scripting layer's dictionary file;
   no voice image holds one. */
#ifndef ZUTA_CDICT_H
#define ZUTA_CDICT_H

#include <stdint.h>
#include <stdio.h>

#include "zuta/dict.h"
#include "zuta/misc.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ZUTA_cdict {
    int32_t n;        /* words */
    int32_t idw;      /* id width */
    int32_t bow;      /* bucket-offset width */
    int32_t lkw;      /* lookup width */
    int32_t nbuckets; /* power of two */
    int32_t datasz;
    char *data;       /* owned */
    char *lookup;     /* n x lkw: offset of word id's text in contents */
    char *boffs;      /* nbuckets x bow: offset of each bucket in contents */
    char *contents;   /* per bucket: u8 len, text, NUL, id; then a 0 byte */
};

/* From a dictionary's hash (same buckets and chain order); NULL when a word
   is empty or longer than 254 bytes. */
ZUTA_cdict *ZUTA_cdict_new(const ZUTA_dict *d);
int32_t ZUTA_cdict_word(const ZUTA_cdict *c, const char *word, int32_t len);
/* The empty text when id < 1 or id > n. */
const char *ZUTA_cdict_idx(const ZUTA_cdict *c, int32_t id);
int32_t ZUTA_cdict_sz(const ZUTA_cdict *c);
int32_t ZUTA_cdict_write_sz(const ZUTA_cdict *c);
/* 24-byte header and the data at dst, multi-byte values reversed in the
   written copy when swap; returns the end. */
char *ZUTA_cdict_write(const ZUTA_cdict *c, char *dst, int swap);
/* Reads and checks one stream; returns the bytes consumed (24 + data size),
   or 0 with *c NULL when the stream is short or does not hold together. */
int32_t ZUTA_cdict_read(FILE *stream, ZUTA_cdict **c, int swap);
void ZUTA_cdict_delete(ZUTA_cdict *c);

/* Scripting layer: buf NULL gives the stream size; otherwise the stream
   (no swap) is written into buf's bytes and 0 returned (-1 when buf is too
   small for it). */
int32_t ZUTAPy_cdict_write(const ZUTA_cdict *c, ZUTA_fixedbuf *buf);
/* One compact dictionary read without swapping; NULL when the file cannot
   be opened or holds none. */
ZUTA_cdict *ZUTAPy_cdict_load(const char *path);

void TEMP_cdict_print(const ZUTA_cdict *c);

#ifdef __cplusplus
}
#endif

#endif
