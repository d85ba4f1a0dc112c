/* Lexicon manager: the chain of lexicons and its block. */
#include "voice/lexmgr.h"

#include <string.h>

#include "voice/lexicon.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Keeps lexicons in a singly linked chain and converts that chain to and from its image block. The
// links live in the lexicons; the manager record holds the head and two counts, which adding,
// deleting and turning a lexicon into a system one must keep in step. Editing goes through _find,
// which also yields the predecessor, and _unlink. The size, data and descriptor functions walk the
// chain with the same _written filter, so they have to change together. No field is set on
// creation: an empty chain relies on ZUTA_malloc returning zeroed memory.
ZEVA_lexmgr *ZEVA_lexmgr_new_empty(void) { return (ZEVA_lexmgr *)ZUTA_malloc(sizeof(ZEVA_lexmgr)); }

static ZEVA_lexmgr *_read(const char *block, int64_t avail, int bounded)
{
    if (!block || avail < 4)
        return NULL;
    int32_t n;
    memcpy(&n, block, 4);
    if (n < 0)
        return NULL;
    ZEVA_lexmgr *m = ZEVA_lexmgr_new_empty();
    if (!m)
        return NULL;
    // The first lexicon follows the 4-byte count, and each one's own size leads to the next: with
    // sizes 40 and 60 they start at 4 and 44, and off ends at 104.
    int64_t off = 4;
    ZEVA_lexicon *last = NULL;
    for (int32_t i = 0; i < n; i++) {
        ZEVA_lexicon *l = bounded ? ZEVA_lexicon_new_const_sz(block + off, avail - off)
                                  : ZEVA_lexicon_new_const(block + off);
        int32_t sz = ZEVA_lexicon_data_sz(l);
        if (!l || sz <= 0 || sz > avail - off) {
            /* a damaged lexicon leaves no way to find the next one */
            ZEVA_lexicon_delete(l);
            // The lexicon just read is not linked yet, so it is deleted separately; this call
            // frees the manager and those already in the chain.
            ZEVA_lexmgr_delete(m);
            return NULL;
        }
        if (last)
            ZEVA_lexicon_set_next_lexicon(last, l);
        else
            m->first = l;
        last = l;
        // Blocks hold system lexicons, so both counts grow together. They are set on each turn to
        // match what is linked so far.
        m->no_lex = m->no_sys = i + 1;
        off += sz;
    }
    return m;
}

// The huge limit makes the shared size checks harmless for a block of unknown length, and the
// division by 4 keeps sums of offsets from overflowing.
ZEVA_lexmgr *ZEVA_lexmgr_new_const(const char *block) { return _read(block, INT64_MAX / 4, 0); }
ZEVA_lexmgr *ZEVA_lexmgr_new_const_sz(const char *block, int64_t avail) { return _read(block, avail, 1); }

void ZEVA_lexmgr_delete(ZEVA_lexmgr *m)
{
    if (!m)
        return;
    for (ZEVA_lexicon *l = m->first, *nx; l; l = nx) {
        // The link is stored in the lexicon about to be freed, so it is read first.
        nx = ZEVA_lexicon_next_lexicon(l);
        ZEVA_lexicon_delete(l);
    }
    ZUTA_free(m);
}

int ZEVA_lexmgr_no_lex_in(const ZEVA_lexmgr *m) { return m ? m->no_lex : 0; }

const char *ZEVA_lexmgr_lexname_in(const ZEVA_lexmgr *m, int i)
{
    if (!m || i < 0)
        return ZUTA_EMPTY_STRING;
    ZEVA_lexicon *l = m->first;
    for (; l && i > 0; i--)
        l = ZEVA_lexicon_next_lexicon(l);
    return l ? ZEVA_lexicon_lexname(l) : ZUTA_EMPTY_STRING;
}

/* The named lexicon and its predecessor in the chain. */
static ZEVA_lexicon *_find(const ZEVA_lexmgr *m, const char *name, int32_t len, ZEVA_lexicon **prev)
{
    // Cleared before any return, so a caller can read it after a miss too. After a hit, NULL means
    // that the lexicon is the head.
    if (prev)
        *prev = NULL;
    if (!m || !name || len <= 0)
        return NULL;
    ZEVA_lexicon *p = NULL;
    for (ZEVA_lexicon *l = m->first; l; p = l, l = ZEVA_lexicon_next_lexicon(l)) {
        const char *ln = ZEVA_lexicon_lexname(l);
        // Lengths are compared first, so "user" does not match "user2", and name needs no NUL at
        // its end.
        if (strlen(ln) == (size_t)len && memcmp(ln, name, (size_t)len) == 0) {
            if (prev)
                *prev = p;
            return l;
        }
    }
    return NULL;
}

ZEVA_lexicon *ZEVA_lexmgr_find_in(const ZEVA_lexmgr *m, const char *lexname, int32_t len)
{
    return _find(m, lexname, len, NULL);
}

static ZEVA_lexicon *_last(const ZEVA_lexmgr *m)
{
    // Walks to the tail, as the record keeps no tail pointer. An empty chain gives NULL.
    ZEVA_lexicon *l = m->first;
    while (l && ZEVA_lexicon_next_lexicon(l))
        l = ZEVA_lexicon_next_lexicon(l);
    return l;
}

static ZEVA_lexicon *_add(ZEVA_lexmgr *m, const char *name, int32_t len, int front)
{
    if (!m || !name || len <= 0 || _find(m, name, len, NULL))
        return NULL;
    ZEVA_lexicon *l = ZEVA_lexicon_new_empty(name, len);
    if (!l)
        return NULL;
    // An empty chain takes this branch for either end, since _last would have no lexicon to link
    // from.
    if (front || !m->first) {
        ZEVA_lexicon_set_next_lexicon(l, m->first);
        m->first = l;
    } else {
        ZEVA_lexicon_set_next_lexicon(_last(m), l);
    }
    // The new lexicon is a user one, so no_sys stays as it is.
    m->no_lex++;
    return l;
}

ZEVA_lexicon *ZEVA_lexmgr_add_lexicon_front_in(ZEVA_lexmgr *m, const char *lexname, int32_t len)
{
    return _add(m, lexname, len, 1);
}
ZEVA_lexicon *ZEVA_lexmgr_add_lexicon_back_in(ZEVA_lexmgr *m, const char *lexname, int32_t len)
{
    return _add(m, lexname, len, 0);
}

static void _unlink(ZEVA_lexmgr *m, ZEVA_lexicon *l, ZEVA_lexicon *prev)
{
    if (prev)
        ZEVA_lexicon_set_next_lexicon(prev, ZEVA_lexicon_next_lexicon(l));
    else
        m->first = ZEVA_lexicon_next_lexicon(l);
    // Drops the stale link; without this, a lexicon moved to the tail would still point into the
    // chain and close a loop.
    ZEVA_lexicon_clear_next_lexicon(l);
}

int ZEVA_lexmgr_move_front_in(ZEVA_lexmgr *m, const char *lexname, int32_t len)
{
    ZEVA_lexicon *prev, *l = _find(m, lexname, len, &prev);
    if (!l)
        return 0;
    // No predecessor means it is the head already, which counts as success.
    if (prev) {
        _unlink(m, l, prev);
        ZEVA_lexicon_set_next_lexicon(l, m->first);
        m->first = l;
    }
    return 1;
}

int ZEVA_lexmgr_move_back_in(ZEVA_lexmgr *m, const char *lexname, int32_t len)
{
    if (!m || m->no_lex < 2)
        return 0;
    ZEVA_lexicon *prev, *l = _find(m, lexname, len, &prev);
    // Unlike moving to the front, a lexicon already in last place gives 0.
    if (!l || !ZEVA_lexicon_next_lexicon(l))
        return 0;
    // Taken before unlinking; l is not the tail here, so this one remains the tail. Moving A back
    // in A B C gives B C A.
    ZEVA_lexicon *last = _last(m);
    _unlink(m, l, prev);
    ZEVA_lexicon_set_next_lexicon(last, l);
    return 1;
}

int ZEVA_lexmgr_delete_lexicon_in(ZEVA_lexmgr *m, const char *lexname, int32_t len)
{
    ZEVA_lexicon *prev, *l = _find(m, lexname, len, &prev);
    // System lexicons are refused, which is why no_sys needs no change below.
    if (!l || !ZEVA_lexicon_user(l))
        return 0;
    _unlink(m, l, prev);
    ZEVA_lexicon_delete(l);
    m->no_lex--;
    return 1;
}

int ZEVA_lexmgr_set_system_in(ZEVA_lexmgr *m, const char *lexname, int32_t len)
{
    ZEVA_lexicon *l = _find(m, lexname, len, NULL);
    // A lexicon that is a system one already gives 0, so no_sys cannot count it twice.
    if (!l || !ZEVA_lexicon_user(l))
        return 0;
    ZEVA_lexicon_set_user(l, 0);
    m->no_sys++;
    return 1;
}

int ZEVA_lexmgr_user_lexicon_in(const ZEVA_lexmgr *m, const char *lexname, int32_t len)
{
    return ZEVA_lexicon_user(_find(m, lexname, len, NULL));
}

int ZEVA_lexmgr_lookup_in(const ZEVA_lexmgr *m, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                          const char *entry, int32_t entry_len)
{
    if (!lxsrch)
        return 0;
    if (!m || !m->first) {
        ZEVA_lexicon_lookup(NULL, lxsrch, s, len, entry, entry_len); /* an empty result */
        return 0;
    }
    // A hit ends the walk, so a lexicon nearer the head hides the same word further back.
    for (const ZEVA_lexicon *l = m->first; l; l = ZEVA_lexicon_next_lexicon(l))
        if (ZEVA_lexicon_lookup(l, lxsrch, s, len, entry, entry_len))
            return 1;
    return 0;
}

int ZEVA_lexmgr_lookup_strict_in(const ZEVA_lexmgr *m, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                                 const char *entry, int32_t entry_len, const char *lexname, int32_t lexname_len)
{
    const ZEVA_lexicon *l = _find(m, lexname, lexname_len, NULL);
    return l ? ZEVA_lexicon_lookup(l, lxsrch, s, len, entry, entry_len) : 0;
}

/* Written: system lexicons that hold together. */
static int _written(const ZEVA_lexicon *l) { return !ZEVA_lexicon_user(l) && ZEVA_lexicon_data_sz(l) > 0; }

int32_t ZEVA_lexmgr_data_sz(const ZEVA_lexmgr *m)
{
    // Room for the count, which is written even for a NULL manager or a chain with nothing to
    // write.
    int32_t sz = 4;
    if (m)
        for (const ZEVA_lexicon *l = m->first; l; l = ZEVA_lexicon_next_lexicon(l))
            if (_written(l))
                sz += ZEVA_lexicon_data_sz(l);
    return sz;
}

int32_t ZEVA_lexmgr_desc_sz(const ZEVA_lexmgr *m)
{
    int32_t sz = 1;
    if (m)
        for (const ZEVA_lexicon *l = m->first; l; l = ZEVA_lexicon_next_lexicon(l))
            if (_written(l))
                sz += ZEVA_lexicon_desc_sz(l);
    return sz;
}

char *ZEVA_lexmgr_fill_data(const ZEVA_lexmgr *m, char *out)
{
    if (!out)
        return out;
    int32_t n = 0;
    // The count's place is left free and filled after the walk, when the number of lexicons
    // written is known.
    char *p = out + 4;
    if (m)
        for (const ZEVA_lexicon *l = m->first; l; l = ZEVA_lexicon_next_lexicon(l))
            if (_written(l)) {
                p = ZEVA_lexicon_fill_data(l, p);
                n++;
            }
    memcpy(out, &n, 4);
    return p;
}

ZEVA_voice_desc *ZEVA_lexmgr_fill_desc(const ZEVA_lexmgr *m, ZEVA_voice_desc *desc)
{
    if (!desc)
        return desc;
    // Describes the leading count; the lexicons' descriptors follow in the order of their data.
    desc[0].n = 1;
    desc[0].type = ZEVA_INT;
    desc++;
    if (m)
        for (const ZEVA_lexicon *l = m->first; l; l = ZEVA_lexicon_next_lexicon(l))
            if (_written(l))
                desc = ZEVA_lexicon_fill_desc(l, desc);
    return desc;
}
