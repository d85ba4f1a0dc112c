/* Lexicon manager: the ordered chain of a voice's lexicons. Lookups walk
   the chain and take the first hit, so the head has priority. System
   lexicons are written with the voice, user lexicons are not.

   The functions ending in "_in" work on a manager; the voice's functions
   of the same name without it (voice/lexmgr_voice.h) apply them to the
   voice's manager. */
#ifndef ZEVA_LEXMGR_H
#define ZEVA_LEXMGR_H

#include <stdint.h>

#include "voice/lexicon.h"
#include "voice/voice_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_lexmgr {
    ZEVA_lexicon *first;
    int32_t no_lex;
    int32_t no_sys;
} ZEVA_lexmgr;

ZEVA_lexmgr *ZEVA_lexmgr_new_empty(void);
/* Views over the manager block, which must outlive them; the bounded
   reader gives NULL for a block that does not fit in avail bytes or holds
   a lexicon that does not hold together. */
ZEVA_lexmgr *ZEVA_lexmgr_new_const(const char *block);
ZEVA_lexmgr *ZEVA_lexmgr_new_const_sz(const char *block, int64_t avail);
void ZEVA_lexmgr_delete(ZEVA_lexmgr *m);

int ZEVA_lexmgr_no_lex_in(const ZEVA_lexmgr *m);
/* "" out of range. */
const char *ZEVA_lexmgr_lexname_in(const ZEVA_lexmgr *m, int i);
ZEVA_lexicon *ZEVA_lexmgr_find_in(const ZEVA_lexmgr *m, const char *lexname, int32_t len);
/* A new empty user lexicon; NULL when the name exists. */
ZEVA_lexicon *ZEVA_lexmgr_add_lexicon_front_in(ZEVA_lexmgr *m, const char *lexname, int32_t len);
ZEVA_lexicon *ZEVA_lexmgr_add_lexicon_back_in(ZEVA_lexmgr *m, const char *lexname, int32_t len);
int ZEVA_lexmgr_move_front_in(ZEVA_lexmgr *m, const char *lexname, int32_t len);
int ZEVA_lexmgr_move_back_in(ZEVA_lexmgr *m, const char *lexname, int32_t len);
/* User lexicons only. */
int ZEVA_lexmgr_delete_lexicon_in(ZEVA_lexmgr *m, const char *lexname, int32_t len);
int ZEVA_lexmgr_set_system_in(ZEVA_lexmgr *m, const char *lexname, int32_t len);
int ZEVA_lexmgr_user_lexicon_in(const ZEVA_lexmgr *m, const char *lexname, int32_t len);
int ZEVA_lexmgr_lookup_in(const ZEVA_lexmgr *m, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                          const char *entry, int32_t entry_len);
/* 0 without touching the record when no lexicon has that name. */
int ZEVA_lexmgr_lookup_strict_in(const ZEVA_lexmgr *m, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                                 const char *entry, int32_t entry_len, const char *lexname, int32_t lexname_len);

/* The block: int32 count, then each system lexicon's block in chain
   order. */
int32_t ZEVA_lexmgr_data_sz(const ZEVA_lexmgr *m);
int32_t ZEVA_lexmgr_desc_sz(const ZEVA_lexmgr *m);
char *ZEVA_lexmgr_fill_data(const ZEVA_lexmgr *m, char *out);
ZEVA_voice_desc *ZEVA_lexmgr_fill_desc(const ZEVA_lexmgr *m, ZEVA_voice_desc *desc);

#ifdef __cplusplus
}
#endif

#endif
