/* The pronunciation lookup chain of a word. */
#include "voice/spurt_pron.h"

#include <string.h>

#include <initializer_list>
#include <string>

#include "front/ZEVA_buf.h"
#include "front/spurt.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice.h"

namespace {

// Finds a word's pronunciation by trying ever wider lexicon lookups, and makes one when they all
// miss. Chain holds the arguments common to the lookups, so each step varies only the entry and
// the lexicon name. With entry E and lexicon L the order is E in L, the bare word in L, E in the
// whole chain, then the bare word in the whole chain. The first hit ends the search with 1, and
// each miss is logged before the next step. The two wrappers only supply managers and defaults.
struct Chain {
    const ZEVA_lexmgr *lexmgr;
    ZEVA_lexicon_search *lxsrch;
    const char *word;
    int32_t wl;

    /* With a lexicon name only that lexicon, else the chain in order. */
    int look(const char *entry, int32_t elen, const char *lexname, int32_t llen) const
    {
        if (llen > 0)
            return ZEVA_lexmgr_lookup_strict_in(lexmgr, lxsrch, word, wl, entry, elen, lexname, llen);
        return ZEVA_lexmgr_lookup_in(lexmgr, lxsrch, word, wl, entry, elen);
    }
};

void _info(ZEVA_spurt *spurt, std::initializer_list<const char *> parts)
{
    std::string line;
    for (const char *p : parts)
        line += p;
    ZEVA_buf_add(ZEVA_spurt_info(spurt), line.c_str());
}

/* A given text: non-empty within its length. */
int32_t _given(const char *&s, int32_t len)
{
    // A missing text is replaced as well as given length 0, because the messages later join entry
    // and lexname as C strings and a null pointer would break that.
    if (!s || len <= 0 || !s[0]) {
        s = "";
        return 0;
    }
    // The length stops at the first NUL, so "abc" passed with length 10 counts as 3.
    return (int32_t)strnlen(s, (size_t)len);
}

} // namespace

int ZEVA_spurt_pron_multilts_in(ZEVA_spurt *spurt, const ZEVA_lexmgr *lexmgr, const ZEVA_ltsmgr *ltsmgr,
                                ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch, const char *word,
                                int32_t word_len, const char *entry, int32_t entry_len, const char *lexname,
                                int32_t lexname_len, const char *ltsname, int32_t ltsname_len, int spell)
{
    if (!spurt || !lxsrch || !ltssrch)
        return 0;
    if (!word)
        word = "", word_len = 0;
    int32_t el = _given(entry, entry_len), ll = _given(lexname, lexname_len), tl = _given(ltsname, ltsname_len);
    // The lookup length comes from the NUL, not from word_len, so word must be terminated.
    Chain c = {lexmgr, lxsrch, word, (int32_t)strlen(word)};
    if (c.look(entry, el, lexname, ll))
        return 1;
    _info(spurt, {"no pron for '", word, "' (entry '", entry, "') in lexicon '", lexname, "'\n"});
    if (ll > 0) {
        if (c.look(NULL, 0, lexname, ll))
            return 1;
        _info(spurt, {"no pron for '", word, "' in lexicon '", lexname, "'\n"});
    }
    // The named lexicon has failed by now, so the entry is tried without it.
    if (el > 0) {
        if (c.look(entry, el, NULL, 0))
            return 1;
        _info(spurt, {"no pron for '", word, "' (entry '", entry, "') in any lexicon\n"});
    }
    if (c.look(NULL, 0, NULL, 0))
        return 1;
    const ZEVA_voice *v = ZEVA_spurt_voice(spurt);
    if (spell) {
        _info(spurt, {"no pron for '", word, "', spelling word\n"});
        ZEVA_ltsmgr_spell_in(lexmgr, lxsrch, ltssrch, word, word_len);
        // The result is in ltssrch here, so 0 tells the caller to read that instead of lxsrch.
        return 0;
    }
    _info(spurt, {"no pron for '", word, "', using internal LTS\n"});
    ZEVA_ltsmgr_search_in(ltsmgr, lexmgr, v, ltsname, tl, lxsrch, ltssrch, word, c.wl);
    return 0;
}

#ifdef ZEVA_VOICE_LEX_MANAGERS

int ZEVA_spurt_pron_multilts(ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch,
                             const char *word, int32_t word_len, const char *entry, int32_t entry_len,
                             const char *lexname, int32_t lexname_len, const char *ltsname, int32_t ltsname_len,
                             int spell)
{
    const ZEVA_voice *v = ZEVA_spurt_voice(spurt);
    // Without a voice both managers are passed as NULL and the call still goes ahead.
    return ZEVA_spurt_pron_multilts_in(spurt, v ? ZEVA_voice_lexmgr(v) : NULL, v ? ZEVA_voice_ltsmgr(v) : NULL,
                                       lxsrch, ltssrch, word, word_len, entry, entry_len, lexname, lexname_len,
                                       ltsname, ltsname_len, spell);
}

int ZEVA_spurt_pron(ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch, const char *word,
                    int32_t word_len, const char *entry, int32_t entry_len, const char *lexname,
                    int32_t lexname_len, int spell)
{
    // Length 0 means that no rule set is named.
    return ZEVA_spurt_pron_multilts(spurt, lxsrch, ltssrch, word, word_len, entry, entry_len, lexname,
                                    lexname_len, "", 0, spell);
}

#endif
