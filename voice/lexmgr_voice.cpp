/* The voice's lexicon chain and rule sets. */
#include "voice/lexmgr_voice.h"

#ifdef ZEVA_VOICE_LEX_MANAGERS

#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice.h"

// Applies the managers' "_in" operations to the managers held by a voice. A call fetches the
// manager through _lm or _tm, which turn a NULL voice into a NULL manager, and passes it on; the
// "_in" functions then give their result for a missing manager. Three functions do more:
// ZEVA_lexmgr_add_lexmgr and ZEVA_ltsmgr_add_lts can make a manager and hand it to the voice, and
// ZEVA_ltsmgr_spell handles a NULL voice itself. The rule set calls also pass the voice along, as
// they need its phones and its error buffer.
static ZEVA_lexmgr *_lm(const ZEVA_voice *v) { return v ? ZEVA_voice_lexmgr(v) : NULL; }
static ZEVA_ltsmgr *_tm(const ZEVA_voice *v) { return v ? ZEVA_voice_ltsmgr(v) : NULL; }

ZEVA_lexmgr *ZEVA_lexmgr_add_lexmgr(ZEVA_voice *voice)
{
    if (!voice)
        return NULL;
    ZEVA_lexmgr *m = ZEVA_lexmgr_new_empty();
    // Replaced after the new one exists, so a failed allocation leaves the voice with its old
    // manager. On success, lexicon pointers and search result texts taken from the old chain are
    // no longer valid.
    if (m)
        ZEVA_voice_set_lexmgr(voice, m); /* deletes the old one */
    return m;
}

int ZEVA_lexmgr_no_lex(const ZEVA_voice *voice) { return ZEVA_lexmgr_no_lex_in(_lm(voice)); }
const char *ZEVA_lexmgr_lexname(const ZEVA_voice *voice, int i) { return ZEVA_lexmgr_lexname_in(_lm(voice), i); }
ZEVA_lexicon *ZEVA_lexmgr_find(const ZEVA_voice *voice, const char *lexname, int32_t len)
{
    return ZEVA_lexmgr_find_in(_lm(voice), lexname, len);
}
ZEVA_lexicon *ZEVA_lexmgr_add_lexicon_front(ZEVA_voice *voice, const char *lexname, int32_t len)
{
    return ZEVA_lexmgr_add_lexicon_front_in(_lm(voice), lexname, len);
}
ZEVA_lexicon *ZEVA_lexmgr_add_lexicon_back(ZEVA_voice *voice, const char *lexname, int32_t len)
{
    return ZEVA_lexmgr_add_lexicon_back_in(_lm(voice), lexname, len);
}
// Moving relinks the lexicon and does not copy it, so pointers to it stay good.
int ZEVA_lexmgr_move_front(ZEVA_voice *voice, const char *lexname, int32_t len)
{
    return ZEVA_lexmgr_move_front_in(_lm(voice), lexname, len);
}
int ZEVA_lexmgr_move_back(ZEVA_voice *voice, const char *lexname, int32_t len)
{
    return ZEVA_lexmgr_move_back_in(_lm(voice), lexname, len);
}
// Frees the lexicon on success, so search records must not go on using texts that point into it.
int ZEVA_lexmgr_delete_lexicon(ZEVA_voice *voice, const char *lexname, int32_t len)
{
    return ZEVA_lexmgr_delete_lexicon_in(_lm(voice), lexname, len);
}
int ZEVA_lexmgr_set_system(ZEVA_voice *voice, const char *lexname, int32_t len)
{
    return ZEVA_lexmgr_set_system_in(_lm(voice), lexname, len);
}
int ZEVA_lexmgr_user_lexicon(const ZEVA_voice *voice, const char *lexname, int32_t len)
{
    return ZEVA_lexmgr_user_lexicon_in(_lm(voice), lexname, len);
}
int ZEVA_lexmgr_lookup(const ZEVA_voice *voice, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                       const char *entry, int32_t entry_len)
{
    return ZEVA_lexmgr_lookup_in(_lm(voice), lxsrch, s, len, entry, entry_len);
}
int ZEVA_lexmgr_lookup_strict(const ZEVA_voice *voice, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                              const char *entry, int32_t entry_len, const char *lexname, int32_t lexname_len)
{
    return ZEVA_lexmgr_lookup_strict_in(_lm(voice), lxsrch, s, len, entry, entry_len, lexname, lexname_len);
}

int ZEVA_ltsmgr_add_lts(ZEVA_voice *voice, const char *name, int32_t len, int32_t backoff_sz, int32_t stress_sz,
                        int32_t category_sz, int32_t max_frag)
{
    if (!voice)
        return 0;
    // Made on first use, so a rule set can be added without a separate call to create the manager.
    if (!_tm(voice)) {
        ZEVA_ltsmgr *m = ZEVA_ltsmgr_new_empty();
        if (!m)
            return 0;
        // From here the voice holds the manager. It stays there, possibly empty, even if adding
        // the set below fails.
        ZEVA_voice_set_ltsmgr(voice, m);
    }
    // Fetched again, since the manager may have been set just above.
    return ZEVA_ltsmgr_add_lts_in(_tm(voice), voice, name, len, backoff_sz, stress_sz, category_sz, max_frag);
}
int ZEVA_ltsmgr_add_backoff(ZEVA_voice *voice, const char *name, int32_t len, const char *letter, int32_t llen,
                            const char *phone, int32_t plen)
{
    // The voice supplies the phone dictionary that turns phone into the id stored in the rule set.
    return ZEVA_ltsmgr_add_backoff_in(_tm(voice), voice, name, len, letter, llen, phone, plen);
}
int ZEVA_ltsmgr_add_sp(ZEVA_voice *voice, const char *name, int32_t len, const char *key, int32_t klen,
                       const char *value, int32_t vlen)
{
    return ZEVA_ltsmgr_add_sp_in(_tm(voice), voice, name, len, key, klen, value, vlen);
}
int ZEVA_ltsmgr_add_stress_pat(ZEVA_voice *voice, const char *name, int32_t len, const char *key, int32_t klen,
                               const char *digits, int32_t n, int32_t value)
{
    return ZEVA_ltsmgr_add_stress_pat_in(_tm(voice), voice, name, len, key, klen, digits, n, value);
}
int ZEVA_ltsmgr_add_fragment(ZEVA_voice *voice, const char *name, int32_t len, const char *frag, int32_t flen,
                             const char *pron, int32_t plen, int32_t freq)
{
    return ZEVA_ltsmgr_add_fragment_in(_tm(voice), voice, name, len, frag, flen, pron, plen, freq);
}
int ZEVA_ltsmgr_search(const ZEVA_voice *voice, const char *name, int32_t name_len, ZEVA_lexicon_search *lxsrch,
                       ZEVA_lts_search *ltssrch, const char *word, int32_t word_len)
{
    // Both managers go in: the search weighs the voice's lexicons against the rule set's
    // fragments, and gives 0 if the voice lacks a lexicon manager.
    return ZEVA_ltsmgr_search_in(_tm(voice), _lm(voice), voice, name, name_len, lxsrch, ltssrch, word, word_len);
}
int ZEVA_ltsmgr_spell(const ZEVA_voice *voice, const char *name, int32_t name_len, ZEVA_lexicon_search *lxsrch,
                      ZEVA_lts_search *ltssrch, const char *word, int32_t word_len)
{
    (void)name, (void)name_len; /* spelling uses the lexicons alone */
    // ZEVA_ltsmgr_spell_in never sees the voice and would report success with an empty text for a
    // missing lexicon manager, so a NULL voice is caught here and gives 0. The record is still
    // reset, so no earlier pronunciation is left in it.
    if (!voice) {
        ZEVA_lts_search_reset(ltssrch);
        return 0;
    }
    return ZEVA_ltsmgr_spell_in(_lm(voice), lxsrch, ltssrch, word, word_len);
}
const char *ZEVA_lts_regularise(const ZEVA_voice *voice, const char *name, int32_t name_len,
                                ZEVA_lts_search *ltssrch)
{
    return ZEVA_lts_regularise_in(_tm(voice), name, name_len, ltssrch);
}
const char *ZEVA_lts_restress(const ZEVA_voice *voice, const char *name, int32_t name_len,
                              ZEVA_lts_search *ltssrch)
{
    return ZEVA_lts_restress_in(_tm(voice), name, name_len, ltssrch);
}

#endif /* ZEVA_VOICE_LEX_MANAGERS */
