/* Arbitrary bytes as a lexicon block, a lexicon manager block, a rule-set
   block or a rule-set manager block, chosen by the first byte. The bounded
   readers must stay inside the bytes; what they accept must answer lookups
   and searches and write a block of its reported size that reads back. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "voice/lexicon.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "front/ZEVA_buf.h"
#include "voice/voice.h"

// Traps rather than asserts, so a broken property stops the run even when NDEBUG is defined.
static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

/* Writes into a buffer of exactly the reported size. */
template <class T, class Sz, class Fill>
static std::vector<char> _write(const T *x, Sz sz, Fill fill)
{
    int32_t n = sz(x);
    // Tested before the cast to size_t, where a negative size would turn into a huge allocation. A
    // size that is not a multiple of four also fails.
    _check(n >= 0 && n % 4 == 0);
    // The buffer has four spare bytes, so there is storage even when n is 0. A wrong size shows in
    // the end pointer that fill returns, and the resize drops the spare bytes before a reader gets
    // the block.
    std::vector<char> out((size_t)n + 4);
    char *end = fill(x, out.data());
    _check(end == out.data() + n);
    out.resize((size_t)n);
    return out;
}

// Looks up prefixes of one to eight bytes, first with no second string, then with one of at most
// four bytes. With n = 10, length 3 passes 4 and length 8 passes 2; n = 0 does no lookup.
static void _lookups(const ZEVA_lexmgr *m, ZEVA_lexicon_search *r, const char *s, size_t n)
{
    for (size_t len = 1; len <= n && len <= 8; len++) {
        ZEVA_lexmgr_lookup_in(m, r, s, (int32_t)len, NULL, 0);
        ZEVA_lexmgr_lookup_in(m, r, s, (int32_t)len, s, (int32_t)(n - len > 4 ? 4 : n - len));
        // Holds for a miss as well: these pointers must be set whether or not the prefix was
        // found.
        _check(r->pron && r->name && r->entry && r->lexname);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static ZEVA_voice *voice = ZEVA_voice_new_empty();
    /* messages of earlier inputs would pile up in the shared voice */
    ZEVA_buf_clear(ZEVA_voice_error(voice));
    // The low two bits choose: 0 a lexicon, 1 a lexicon manager, 2 a rule set, 3 a rule-set
    // manager. A first byte of 6 gives 2.
    int kind = data[0] & 3;
    /* an exact-size copy, so that any read past the bytes is caught */
    size_t n = size - 1;
    char *b = (char *)malloc(n ? n : 1);
    memcpy(b, data + 1, n);
    ZEVA_lexicon_search *r = ZEVA_lexicon_search_new();
    ZEVA_lts_search *ls = ZEVA_lts_search_new(1);
    // The copy has no terminating NUL, so the search below bounds this with strnlen. For n = 20
    // the probe covers bytes 12 to 19 and ends exactly at the end of the copy.
    const char *probe = n > 8 ? b + n - 8 : "cats";
    if (kind == 0 || kind == 1) {
        ZEVA_lexmgr *m = NULL;
        if (kind == 0) {
            ZEVA_lexicon *l = ZEVA_lexicon_new_const_sz(b, (int64_t)n);
            if (l) {
                _check(ZEVA_lexicon_form(l) == 0 && ZEVA_lexicon_data_sz(l) <= (int64_t)n);
                // A lone lexicon is hung behind an empty first one, so both kinds share the checks
                // below. The link bypasses the manager's add function, hence the count raised by
                // hand.
                m = ZEVA_lexmgr_new_empty();
                ZEVA_lexmgr_add_lexicon_back_in(m, "u", 1);
                ZEVA_lexicon_set_next_lexicon(m->first, l);
                m->no_lex++;
            }
        } else {
            m = ZEVA_lexmgr_new_const_sz(b, (int64_t)n);
            if (m)
                _check(ZEVA_lexmgr_data_sz(m) <= (int64_t)n);
        }
        if (m) {
            _lookups(m, r, b, n);
            ZEVA_lts_search_reset(ls);
            ZEVA_ltsmgr_spell_in(m, r, ls, b, (int32_t)(n < 16 ? n : 16));
            if (m->first)
                ZEVA_lexicon_set_user(m->first, 0);
            std::vector<char> out = _write(m, ZEVA_lexmgr_data_sz, ZEVA_lexmgr_fill_data);
            std::vector<ZEVA_voice_desc> d((size_t)ZEVA_lexmgr_desc_sz(m));
            _check(ZEVA_lexmgr_fill_desc(m, d.data()) == d.data() + d.size());
            ZEVA_lexmgr *again = ZEVA_lexmgr_new_const_sz(out.data(), (int64_t)out.size());
            // Compares sizes only, not the bytes.
            _check(again && ZEVA_lexmgr_data_sz(again) == (int32_t)out.size());
            ZEVA_lexmgr_delete(again);
            ZEVA_lexmgr_delete(m);
        }
    } else {
        ZEVA_ltsmgr *m = NULL;
        if (kind == 2) {
            ZEVA_lts *t = ZEVA_lts_new_const_sz(b, (int64_t)n);
            if (t) {
                _check(ZEVA_lts_data_sz(t) <= (int64_t)n);
                m = ZEVA_ltsmgr_new_empty();
                ZEVA_ltsmgr_add_lts_in(m, NULL, "x", 1, 0, 0, 0, 1);
                // The placeholder set must be freed before its slot is overwritten, or it would
                // leak.
                ZEVA_lts_delete(m->sets[0]);
                m->sets[0] = t;
            }
        } else {
            m = ZEVA_ltsmgr_new_const_sz(b, (int64_t)n);
            if (m)
                _check(ZEVA_ltsmgr_data_sz(m) <= (int64_t)n);
        }
        if (m) {
            ZEVA_lexmgr *lex = ZEVA_lexmgr_new_empty();
            ZEVA_ltsmgr_search_in(m, lex, voice, "", 0, r, ls, probe, (int32_t)strnlen(probe, 8));
            ZEVA_ltsmgr_search_in(m, lex, voice, "", 0, r, ls, b, (int32_t)(n < 24 ? n : 24));
            ZEVA_lts_restress_in(m, "", 0, ls);
            std::vector<char> out = _write(m, ZEVA_ltsmgr_data_sz, ZEVA_ltsmgr_fill_data);
            std::vector<ZEVA_voice_desc> d((size_t)ZEVA_ltsmgr_desc_sz(m));
            _check(ZEVA_ltsmgr_fill_desc(m, d.data()) == d.data() + d.size());
            if (kind == 3) {
                ZEVA_ltsmgr *again = ZEVA_ltsmgr_new_const_sz(out.data(), (int64_t)out.size());
                _check(again && ZEVA_ltsmgr_data_sz(again) == (int32_t)out.size());
                ZEVA_ltsmgr_delete(again);
            }
            ZEVA_lexmgr_delete(lex);
            ZEVA_ltsmgr_delete(m);
        }
    }
    ZEVA_lts_search_delete(ls);
    ZEVA_lexicon_search_delete(r);
    free(b);
    return 0;
}
