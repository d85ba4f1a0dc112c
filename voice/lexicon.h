/* Pronunciation lexicon: word and entry name (the reading that tells
   homographs apart) to a pronunciation, a frequency class and a primary
   flag; the primary entry is what a lookup without an entry name finds.
   Editable in memory, or a read-only view over its block of a voice image.
   Results go into a caller-owned ZEVA_lexicon_search. */
#ifndef ZEVA_LEXICON_H
#define ZEVA_LEXICON_H

#include <stdint.h>

#include "voice/voice_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_lexicon ZEVA_lexicon;

/* Texts point into lexicons (or are ZUTA_EMPTY_STRING) and stay valid
   while the lexicon does. searchname, entryidx, primary and size double as
   entry 0 of the one-entry key lexicon bp. */
typedef struct ZEVA_lexicon_search {
    const char *lexname;
    const char *name;
    const char *pron;
    const char *entry;
    int32_t freq;
    int32_t primary;
    const char *searchname;
    int32_t entryidx;
    int32_t size;
    ZEVA_lexicon *bp;
} ZEVA_lexicon_search;

ZEVA_lexicon_search *ZEVA_lexicon_search_new(void);
void ZEVA_lexicon_search_delete(ZEVA_lexicon_search *lxsrch);

/* Editable lexicons: a user one (not written with the voice) and a system
   one. */
ZEVA_lexicon *ZEVA_lexicon_new_empty(const char *lexname, int32_t len);
ZEVA_lexicon *ZEVA_lexicon_new_system(const char *lexname, int32_t len);
/* Read-only view over a block, which must outlive it. A text without its
   NUL within 5000 bytes, or counts that disagree with the texts, give a
   damaged lexicon that answers no lookup. */
ZEVA_lexicon *ZEVA_lexicon_new_const(const char *block);
/* The same within avail bytes: NULL for a block that does not fit in them
   or does not hold together. */
ZEVA_lexicon *ZEVA_lexicon_new_const_sz(const char *block, int64_t avail);
void ZEVA_lexicon_delete(ZEVA_lexicon *l);

int32_t ZEVA_lexicon_sz(const ZEVA_lexicon *l);
const char *ZEVA_lexicon_lexname(const ZEVA_lexicon *l);
/* 1 editable, 0 read-only, 2 damaged. */
int ZEVA_lexicon_form(const ZEVA_lexicon *l);
int ZEVA_lexicon_user(const ZEVA_lexicon *l);
void ZEVA_lexicon_set_user(ZEVA_lexicon *l, int user);
ZEVA_lexicon *ZEVA_lexicon_next_lexicon(const ZEVA_lexicon *l);
void ZEVA_lexicon_set_next_lexicon(ZEVA_lexicon *l, ZEVA_lexicon *nl);
void ZEVA_lexicon_clear_next_lexicon(ZEVA_lexicon *l);

/* 1 found. len <= 0 takes s up to its NUL; an entry_len <= 0 names no
   entry, which finds the primary entry. A miss leaves "" and 0 in the
   result fields. */
int ZEVA_lexicon_lookup(const ZEVA_lexicon *l, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                        const char *entry, int32_t entry_len);
int ZEVA_lexicon_add_entry(ZEVA_lexicon *l, const char *s, int32_t len, const char *entry, int32_t entry_len,
                           const char *pron, int32_t pron_len, int32_t primary, int32_t freq);
int ZEVA_lexicon_delete_entry(ZEVA_lexicon *l, const char *s, int32_t len, const char *entry,
                              int32_t entry_len);

int32_t ZEVA_lexicon_data_sz(const ZEVA_lexicon *l);
int32_t ZEVA_lexicon_desc_sz(const ZEVA_lexicon *l);
/* out is 4-aligned; returns the end of the block. */
char *ZEVA_lexicon_fill_data(const ZEVA_lexicon *l, char *out);
ZEVA_voice_desc *ZEVA_lexicon_fill_desc(const ZEVA_lexicon *l, ZEVA_voice_desc *desc);

void TEMP_print_lex(const ZEVA_lexicon *l);

#ifdef __cplusplus
}
#endif

#endif
