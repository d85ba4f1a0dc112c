/* Letter-to-sound rule sets and spelling. A rule set covers a word with
   its best-scoring letter fragments (or chunks that the voice's lexicons
   know), left and right of the best one in turn, and falls back to one
   phone per letter; the result is cleaned of repeated phones, restressed
   by patterns over vowel categories and remapped. A voice holds up to five
   named sets; results go into a caller-owned ZEVA_lts_search.

   The functions ending in "_in" work on a manager with the voice's lexicon
   manager beside it; the voice's functions of the same name without it
   (voice/lexmgr_voice.h) use the voice's managers. */
#ifndef ZEVA_LTS_H
#define ZEVA_LTS_H

#include <stdint.h>

#include "front/ZEVA_buf.h"
#include "voice/lexicon.h"
#include "voice/lexmgr.h"
#include "zuta/dict.h"
#include "voice/voice_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_lts ZEVA_lts;

#define ZEVA_LTS_START_CTX "^"
#define ZEVA_LTS_END_CTX "$"
#define ZEVA_LTS_WILD_CTX "?"

enum { ZEVA_LTS_MAX_SETS = 5, ZEVA_LTS_MAX_FRAG = 30 };

typedef struct ZEVA_lts_search {
    ZEVA_buf *trace;  /* NULL without a trace */
    int32_t pron_sz;  /* capacity of pron */
    char *pron;       /* NUL-terminated */
    int32_t lts_frag_lex_min_len;   /* shortest chunk (characters) asked of the lexicons */
    int32_t lts_frag_use_lex_freq;  /* lexicon chunk scores times the entry's freq */
    int32_t lts_frag_use_frag_freq; /* fragment scores times the fragment's freq */
} ZEVA_lts_search;

ZEVA_lts_search *ZEVA_lts_search_new(int trace);
void ZEVA_lts_search_reset(ZEVA_lts_search *ltssrch);
void ZEVA_lts_search_delete(ZEVA_lts_search *ltssrch);
const char *ZEVA_ltsmgr_trace(const ZEVA_lts_search *ltssrch);

typedef struct ZEVA_ltsmgr {
    ZUTA_dict *names; /* ids 1..5 */
    ZEVA_lts *sets[ZEVA_LTS_MAX_SETS];
} ZEVA_ltsmgr;

/* One rule set. */
ZEVA_lts *ZEVA_lts_new_empty(int32_t backoff_sz, int32_t stress_sz, int32_t category_sz, int32_t max_frag);
ZEVA_lts *ZEVA_lts_new_const(const char *block);
/* NULL for a block that does not fit in avail bytes or does not hold
   together. */
ZEVA_lts *ZEVA_lts_new_const_sz(const char *block, int64_t avail);
void ZEVA_lts_delete(ZEVA_lts *lts);
int32_t ZEVA_lts_data_sz(const ZEVA_lts *lts);
int32_t ZEVA_lts_desc_sz(const ZEVA_lts *lts);
char *ZEVA_lts_fill_data(const ZEVA_lts *lts, char *out);
ZEVA_voice_desc *ZEVA_lts_fill_desc(const ZEVA_lts *lts, ZEVA_voice_desc *desc);

/* The manager; its block is the names dictionary image, then each set's
   block in name-id order. */
ZEVA_ltsmgr *ZEVA_ltsmgr_new_empty(void);
ZEVA_ltsmgr *ZEVA_ltsmgr_new_const(const char *block);
ZEVA_ltsmgr *ZEVA_ltsmgr_new_const_sz(const char *block, int64_t avail);
void ZEVA_ltsmgr_delete(ZEVA_ltsmgr *m);
int32_t ZEVA_ltsmgr_data_sz(const ZEVA_ltsmgr *m);
int32_t ZEVA_ltsmgr_desc_sz(const ZEVA_ltsmgr *m);
char *ZEVA_ltsmgr_fill_data(const ZEVA_ltsmgr *m, char *out);
ZEVA_voice_desc *ZEVA_ltsmgr_fill_desc(const ZEVA_ltsmgr *m, ZEVA_voice_desc *desc);
int ZEVA_ltsmgr_no_lts_in(const ZEVA_ltsmgr *m);

/* Building. The voice gives the phone dictionary and the error buffer
   ("Lts: " messages); it may be NULL for a set without letter backoff. */
int ZEVA_ltsmgr_add_lts_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len, int32_t backoff_sz,
                           int32_t stress_sz, int32_t category_sz, int32_t max_frag);
int ZEVA_ltsmgr_add_backoff_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len,
                               const char *letter, int32_t llen, const char *phone, int32_t plen);
int ZEVA_ltsmgr_add_sp_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len, const char *key,
                          int32_t klen, const char *value, int32_t vlen);
int ZEVA_ltsmgr_add_stress_pat_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len,
                                  const char *key, int32_t klen, const char *digits, int32_t n, int32_t value);
int ZEVA_ltsmgr_add_fragment_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len,
                                const char *frag, int32_t flen, const char *pron, int32_t plen, int32_t freq);

/* Search and spelling. Both empty ltssrch's result first. The set is the
   named one when name_len > 0 and the name is known, else the default
   (first) set. */
int ZEVA_ltsmgr_search_in(const ZEVA_ltsmgr *m, const ZEVA_lexmgr *lexmgr, const ZEVA_voice *voice,
                          const char *name, int32_t name_len, ZEVA_lexicon_search *lxsrch,
                          ZEVA_lts_search *ltssrch, const char *word, int32_t word_len);
int ZEVA_ltsmgr_spell_in(const ZEVA_lexmgr *lexmgr, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch,
                         const char *word, int32_t word_len);
/* The record's pronunciation after the duplicate merge alone, or after
   restressing and remapping alone; NULL without set or record. */
const char *ZEVA_lts_regularise_in(const ZEVA_ltsmgr *m, const char *name, int32_t name_len,
                                   ZEVA_lts_search *ltssrch);
const char *ZEVA_lts_restress_in(const ZEVA_ltsmgr *m, const char *name, int32_t name_len,
                                 ZEVA_lts_search *ltssrch);

#ifdef __cplusplus
}
#endif

#endif
