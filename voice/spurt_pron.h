/* The pronunciation lookup chain of a word: the lexicons first, narrowed
   by the mark-up's entry and lexicon names, then spelling or the
   letter-to-sound rules; every fallback is written to the utterance's info
   buffer.

   ZEVA_spurt_pron_multilts_in takes the lexicon chain and the rule sets
   beside the utterance; ZEVA_spurt_pron_multilts and ZEVA_spurt_pron use
   those of the utterance's voice (with ZEVA_VOICE_LEX_MANAGERS). */
#ifndef ZEVA_SPURT_PRON_H
#define ZEVA_SPURT_PRON_H

#include <stdint.h>

#include "front/spurt.h"
#include "voice/lexicon.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when a lexicon gave the pronunciation (it is in lxsrch), 0 when
   spelling or the rules made it (the pron of ltssrch). entry, lexname and
   ltsname are NUL-terminated, "" (or NULL) when not given. Lookups and the
   rules take the word up to its NUL, spelling takes word_len bytes. */
int ZEVA_spurt_pron_multilts_in(ZEVA_spurt *spurt, const ZEVA_lexmgr *lexmgr, const ZEVA_ltsmgr *ltsmgr,
                                ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch, const char *word,
                                int32_t word_len, const char *entry, int32_t entry_len, const char *lexname,
                                int32_t lexname_len, const char *ltsname, int32_t ltsname_len, int spell);

#ifdef ZEVA_VOICE_LEX_MANAGERS
int ZEVA_spurt_pron_multilts(ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch,
                             const char *word, int32_t word_len, const char *entry, int32_t entry_len,
                             const char *lexname, int32_t lexname_len, const char *ltsname, int32_t ltsname_len,
                             int spell);
int ZEVA_spurt_pron(ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch, const char *word,
                    int32_t word_len, const char *entry, int32_t entry_len, const char *lexname,
                    int32_t lexname_len, int spell);
#endif

#ifdef __cplusplus
}
#endif

#endif
