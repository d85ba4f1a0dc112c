/* Lexicons: lookup and editing of one lexicon, and the two records that
   receive the results of word lookups and of spelling or letter-to-sound
   rules. The texts of the records point into lexicons or into the record:
   Python reads them but does not replace them. The key of the last lookup
   (searchname) may point into a Python string that is gone: not wrapped. */
%{
#include "voice/lexicon.h"
#include "voice/lts.h"
%}

typedef struct ZEVA_lexicon ZEVA_lexicon;

%immutable ZEVA_lexicon_search::lexname;
%immutable ZEVA_lexicon_search::name;
%immutable ZEVA_lexicon_search::pron;
%immutable ZEVA_lexicon_search::entry;
%immutable ZEVA_lts_search::pron;
%immutable ZEVA_lts_search::pron_sz;

typedef struct ZEVA_lexicon_search {
    const char *lexname;
    const char *name;
    const char *pron;
    const char *entry;
    int32_t freq;
    int32_t primary;
    int32_t entryidx;
    int32_t size;
} ZEVA_lexicon_search;

typedef struct ZEVA_lts_search {
    int32_t pron_sz;
    char *pron;
    int32_t lts_frag_lex_min_len;
    int32_t lts_frag_use_lex_freq;
    int32_t lts_frag_use_frag_freq;
} ZEVA_lts_search;

ZEVA_lexicon_search *ZEVA_lexicon_search_new(void);
void ZEVA_lexicon_search_delete(ZEVA_lexicon_search *lxsrch);
ZEVA_lts_search *ZEVA_lts_search_new(int trace);
void ZEVA_lts_search_reset(ZEVA_lts_search *ltssrch);
void ZEVA_lts_search_delete(ZEVA_lts_search *ltssrch);
const char *ZEVA_ltsmgr_trace(const ZEVA_lts_search *ltssrch);

ZEVA_lexicon *ZEVA_lexicon_new_empty(const char *lexname, int32_t len);
ZEVA_lexicon *ZEVA_lexicon_new_system(const char *lexname, int32_t len);
void ZEVA_lexicon_delete(ZEVA_lexicon *l);
int32_t ZEVA_lexicon_sz(const ZEVA_lexicon *l);
const char *ZEVA_lexicon_lexname(const ZEVA_lexicon *l);
ZEVA_lexicon *ZEVA_lexicon_next_lexicon(const ZEVA_lexicon *l);
int ZEVA_lexicon_lookup(const ZEVA_lexicon *l, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                        const char *entry, int32_t entry_len);
int ZEVA_lexicon_add_entry(ZEVA_lexicon *l, const char *s, int32_t len, const char *entry, int32_t entry_len,
                           const char *pron, int32_t pron_len, int32_t primary, int32_t freq);
int ZEVA_lexicon_delete_entry(ZEVA_lexicon *l, const char *s, int32_t len, const char *entry,
                              int32_t entry_len);

/* The voice's lexicon chain and rule sets, and the pronunciation chain of
   an utterance over them. */
%{
#include "voice/lexmgr_voice.h"
#include "voice/spurt_pron.h"
%}
typedef struct ZEVA_lexmgr ZEVA_lexmgr;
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
int ZEVA_spurt_pron_multilts(ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch,
                             const char *word, int32_t word_len, const char *entry, int32_t entry_len,
                             const char *lexname, int32_t lexname_len, const char *ltsname, int32_t ltsname_len,
                             int spell);
int ZEVA_spurt_pron(ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch, const char *word,
                    int32_t word_len, const char *entry, int32_t entry_len, const char *lexname,
                    int32_t lexname_len, int spell);
