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
