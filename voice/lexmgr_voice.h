/* The lexicon chain and the letter-to-sound rule sets of a voice: the
   managers' operations applied to the voice's own managers (a NULL voice
   or a voice without them gives 0, NULL or ""). They stand on the voice's
   accessors ZEVA_voice_lexmgr, ZEVA_voice_set_lexmgr, ZEVA_voice_ltsmgr
   and ZEVA_voice_set_ltsmgr, which voice.h announces with
   ZEVA_VOICE_LEX_MANAGERS. */
#ifndef ZEVA_LEXMGR_VOICE_H
#define ZEVA_LEXMGR_VOICE_H

#include <stdint.h>

#include "voice/lexicon.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice.h"

#ifdef ZEVA_VOICE_LEX_MANAGERS

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the voice's manager by a new empty one. */
ZEVA_lexmgr *ZEVA_lexmgr_add_lexmgr(ZEVA_voice *voice);
int ZEVA_lexmgr_no_lex(const ZEVA_voice *voice);
const char *ZEVA_lexmgr_lexname(const ZEVA_voice *voice, int i);
ZEVA_lexicon *ZEVA_lexmgr_find(const ZEVA_voice *voice, const char *lexname, int32_t len);
ZEVA_lexicon *ZEVA_lexmgr_add_lexicon_front(ZEVA_voice *voice, const char *lexname, int32_t len);
ZEVA_lexicon *ZEVA_lexmgr_add_lexicon_back(ZEVA_voice *voice, const char *lexname, int32_t len);
int ZEVA_lexmgr_move_front(ZEVA_voice *voice, const char *lexname, int32_t len);
int ZEVA_lexmgr_move_back(ZEVA_voice *voice, const char *lexname, int32_t len);
int ZEVA_lexmgr_delete_lexicon(ZEVA_voice *voice, const char *lexname, int32_t len);
int ZEVA_lexmgr_set_system(ZEVA_voice *voice, const char *lexname, int32_t len);
int ZEVA_lexmgr_user_lexicon(const ZEVA_voice *voice, const char *lexname, int32_t len);
int ZEVA_lexmgr_lookup(const ZEVA_voice *voice, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                       const char *entry, int32_t entry_len);
int ZEVA_lexmgr_lookup_strict(const ZEVA_voice *voice, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                              const char *entry, int32_t entry_len, const char *lexname, int32_t lexname_len);

/* The voice's manager is made when it has none. */
int ZEVA_ltsmgr_add_lts(ZEVA_voice *voice, const char *name, int32_t len, int32_t backoff_sz, int32_t stress_sz,
                        int32_t category_sz, int32_t max_frag);
int ZEVA_ltsmgr_add_backoff(ZEVA_voice *voice, const char *name, int32_t len, const char *letter, int32_t llen,
                            const char *phone, int32_t plen);
int ZEVA_ltsmgr_add_sp(ZEVA_voice *voice, const char *name, int32_t len, const char *key, int32_t klen,
                       const char *value, int32_t vlen);
int ZEVA_ltsmgr_add_stress_pat(ZEVA_voice *voice, const char *name, int32_t len, const char *key, int32_t klen,
                               const char *digits, int32_t n, int32_t value);
int ZEVA_ltsmgr_add_fragment(ZEVA_voice *voice, const char *name, int32_t len, const char *frag, int32_t flen,
                             const char *pron, int32_t plen, int32_t freq);
int ZEVA_ltsmgr_search(const ZEVA_voice *voice, const char *name, int32_t name_len, ZEVA_lexicon_search *lxsrch,
                       ZEVA_lts_search *ltssrch, const char *word, int32_t word_len);
int ZEVA_ltsmgr_spell(const ZEVA_voice *voice, const char *name, int32_t name_len, ZEVA_lexicon_search *lxsrch,
                      ZEVA_lts_search *ltssrch, const char *word, int32_t word_len);
const char *ZEVA_lts_regularise(const ZEVA_voice *voice, const char *name, int32_t name_len,
                                ZEVA_lts_search *ltssrch);
const char *ZEVA_lts_restress(const ZEVA_voice *voice, const char *name, int32_t name_len,
                              ZEVA_lts_search *ltssrch);

#ifdef __cplusplus
}
#endif

#endif /* ZEVA_VOICE_LEX_MANAGERS */

#endif
