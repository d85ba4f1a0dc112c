/* The lexicon record, shared by the files of voice/ that read its arrays
   (the entry hash and the lexicon itself). Other files use lexicon.h. */
#ifndef ZEVA_LEXICON_IMPL_H
#define ZEVA_LEXICON_IMPL_H

#include <stdint.h>
#include <string.h>

#include "voice/lex_hash.h"
#include "zuta/dict.h"

enum { ZEVA_LEX_CONST = 0, ZEVA_LEX_EDIT = 1, ZEVA_LEX_DAMAGED = 2 };

struct ZEVA_lexicon {
    const char *lexname; /* owned copy when editable, else in the image */
    int32_t n;
    ZEVA_lex_hash *hash;
    int32_t form;
    int32_t user;
    ZUTA_dict *entries; /* entry name -> id */
    ZEVA_lexicon *next;
    /* read-only form: */
    ZEVA_lex_key *keys;
    /* int32 arrays left in the image, which need not be aligned */
    const char *eids, *freqs, *prims, *lens;
    const char **words, **prons;
    int32_t word_bytes;
    const char *words_area;
    int32_t pron_bytes;
    const char *prons_area;
    int32_t lexname_len;
};

static inline int32_t ZEVA_lex_i32(const char *arr, int32_t i)
{
    int32_t v;
    memcpy(&v, arr + 4 * (int64_t)i, 4);
    return v;
}

#endif
