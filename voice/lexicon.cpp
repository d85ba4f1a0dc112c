/* Pronunciation lexicon: editable entry records, or a read-only view over
   a voice-image block, both found through the entry hash. */
#include "voice/lexicon.h"

#include <stdio.h>
#include <string.h>

#include "voice/lex_hash.h"
#include "voice/lexicon_impl.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/dict.h"

// Maps words to pronunciations, with one lookup over two forms. The editable form owns its records
// and keeps running totals of text bytes as entries come and go; the read-only form points into a
// block supplied by the caller, which must outlive it. The writer turns either form into the block
// layout that _read parses, and it places the texts by those totals, so an edit that missed one
// would corrupt the output. A lexicon marked damaged is refused by lookup, editing and writing.
enum { _EDIT_BUCKETS = 5000, _ENTRY_NAMES = 10, _MAX_TEXT = 5000 };

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
static int64_t _pad4(int64_t x) { return (x + 3) & ~(int64_t)3; }

// Leaves the texts empty rather than NULL, so a caller can print them after a miss. The search key
// fields are not touched.
static void _clear_result(ZEVA_lexicon_search *r)
{
    r->lexname = r->name = r->pron = r->entry = ZUTA_EMPTY_STRING;
    r->freq = r->primary = 0;
}

ZEVA_lexicon_search *ZEVA_lexicon_search_new(void)
{
    ZEVA_lexicon_search *r = (ZEVA_lexicon_search *)ZUTA_malloc(sizeof *r);
    ZEVA_lexicon *bp = (ZEVA_lexicon *)ZUTA_malloc(sizeof *bp);
    if (!r || !bp) {
        ZUTA_free(r);
        ZUTA_free(bp);
        return NULL;
    }
    _clear_result(r);
    r->searchname = ZUTA_EMPTY_STRING;
    /* the record is entry 0 of a one-entry key lexicon */
    bp->lexname = ZUTA_EMPTY_STRING;
    bp->n = 1;
    bp->form = ZEVA_LEX_CONST;
    // These arrays are the addresses of fields inside r, so bp follows whatever search r holds. It
    // also means r must not be copied or moved to another address.
    bp->words = &r->searchname;
    bp->eids = (const char *)&r->entryidx;
    bp->prims = (const char *)&r->primary;
    bp->lens = (const char *)&r->size;
    r->bp = bp;
    return r;
}

void ZEVA_lexicon_search_delete(ZEVA_lexicon_search *lxsrch)
{
    if (!lxsrch)
        return;
    // bp owns none of what it points to, so it is freed as a plain record and not through
    // ZEVA_lexicon_delete.
    ZUTA_free(lxsrch->bp);
    ZUTA_free(lxsrch);
}

static ZEVA_lexicon *_new_edit(const char *lexname, int32_t len, int user)
{
    ZEVA_lexicon *l = (ZEVA_lexicon *)ZUTA_malloc(sizeof *l);
    if (!l)
        return NULL;
    if (!lexname)
        lexname = "", len = 0;
    // A negative length means a terminated name; otherwise the name ends at its NUL or at len,
    // whichever comes first.
    int32_t nl = len < 0 ? (int32_t)strlen(lexname) : ZUTA_strnlen(lexname, len);
    l->lexname = ZUTA_strndup(lexname, nl);
    l->lexname_len = nl;
    l->form = ZEVA_LEX_EDIT;
    l->user = user;
    l->hash = ZEVA_lex_hash_new(_EDIT_BUCKETS, 1);
    l->entries = ZUTA_dict_new_empty(_ENTRY_NAMES);
    // The form is already set at this point, so ZEVA_lexicon_delete also frees the name copy when
    // a later allocation failed.
    if (!l->lexname || !l->hash || !l->entries) {
        ZEVA_lexicon_delete(l);
        return NULL;
    }
    l->hash->lex = l;
    return l;
}

ZEVA_lexicon *ZEVA_lexicon_new_empty(const char *lexname, int32_t len) { return _new_edit(lexname, len, 1); }
ZEVA_lexicon *ZEVA_lexicon_new_system(const char *lexname, int32_t len) { return _new_edit(lexname, len, 0); }

/* Length of the text at p up to its NUL, -1 when there is none within
   the 5000-byte limit or before end. */
static int32_t _text_len(const char *p, const char *end)
{
    // The NUL must lie within the 5000 bytes searched, so the longest accepted text has 4999
    // characters.
    int64_t lim = end - p < (int64_t)_MAX_TEXT ? end - p : (int64_t)_MAX_TEXT;
    const char *z = lim > 0 ? (const char *)memchr(p, 0, (size_t)lim) : NULL;
    return z ? (int32_t)(z - p) : -1;
}

/* Reads a block; every scan stays before end. A fault gives NULL when
   bounded, else a damaged lexicon. */
static ZEVA_lexicon *_read(const char *block, int64_t avail, int bounded)
{
    if (!block || avail < 12)
        return NULL;
    int32_t n = ZEVA_lex_i32(block, 0);
    // Each entry needs 16 bytes in the four arrays, after 12 bytes for the count and the two
    // totals. A block of 60 bytes can hold at most 3. Dividing avoids overflow with a large n.
    if (n < 0 || (int64_t)n > (avail - 12) / 16)
        return NULL;
    ZEVA_lexicon *l = (ZEVA_lexicon *)ZUTA_malloc(sizeof *l);
    if (!l)
        return NULL;
    const char *end = block + avail;
    // Stays damaged until all checks have passed, so leaving early cannot yield a lexicon that
    // lookup would accept.
    l->form = ZEVA_LEX_DAMAGED;
    l->lexname = ZUTA_EMPTY_STRING;
    l->n = n;
    l->eids = block + 4;
    l->freqs = l->eids + 4 * (int64_t)n;
    l->prims = l->freqs + 4 * (int64_t)n;
    l->lens = l->prims + 4 * (int64_t)n;
    // The two totals sit directly behind the lengths array, so they are read as its elements n and
    // n + 1.
    l->word_bytes = ZEVA_lex_i32(l->lens, n);
    l->pron_bytes = ZEVA_lex_i32(l->lens, n + 1);
    const char *p = l->lens + 4 * (int64_t)n + 8;
    // One allocation serves both pointer arrays: the words take the first n places and the
    // pronunciations the next n. Freeing words therefore frees both.
    l->words = (const char **)ZUTA_calloc(sizeof(const char *), n > 0 ? 2 * n : 1);
    l->keys = (ZEVA_lex_key *)ZUTA_calloc(sizeof(ZEVA_lex_key), n > 0 ? n : 1);
    l->hash = ZEVA_lex_hash_new(n, 0);
    if (!l->words || !l->keys || !l->hash)
        goto fail;
    l->hash->lex = l;
    l->prons = l->words + n;
    {
        // The inner block limits the scope of these locals, because C++ does not let a goto jump
        // forward past their initialisation to a label in the same scope.
        int32_t nl = _text_len(p, end);
        if (nl < 0 || l->word_bytes < 0 || l->pron_bytes < 0)
            goto damaged;
        l->lexname = p;
        l->lexname_len = nl;
        p += nl + 1;
        int64_t wb = 0, pb = 0;
        l->words_area = p;
        for (int32_t i = 0; i < n; i++) {
            int32_t wl = _text_len(p, end);
            // The stored length must equal the real one, since lookups compare the stored length
            // first and then that many bytes.
            if (wl < 0 || wl != ZEVA_lex_i32(l->lens, i))
                goto damaged;
            l->words[i] = p;
            p += wl + 1;
            wb += wl + 1;
        }
        l->prons_area = p;
        for (int32_t i = 0; i < n; i++) {
            int32_t pl = _text_len(p, end);
            if (pl < 0)
                goto damaged;
            l->prons[i] = p;
            p += pl + 1;
            pb += pl + 1;
        }
        if (wb != l->word_bytes || pb != l->pron_bytes)
            goto damaged;
        // The dictionary starts after the padded texts. With one entry, name "a", word "to" and
        // pronunciation "T", the texts take 2 + 3 + 2 = 7 bytes, padded to 8, so the offset is 12
        // + 16 + 8 = 36.
        int64_t off = 12 + 16 * (int64_t)n + _pad4(wb + pb + nl + 1);
        if (off > avail)
            goto damaged;
        l->entries = ZUTA_dict_new_const_sz(block + off, avail - off);
        if (!l->entries || l->entries->mode != ZUTA_DICT_CONST || off + ZUTA_dict_data_sz(l->entries) > avail)
            goto damaged;
    }
    // An entry that repeats an earlier word and entry id gets no place in the hash. It cannot be
    // looked up but still counts in n and is written out again.
    for (int32_t i = 0; i < n; i++) {
        l->keys[i].index = i;
        ZEVA_lex_hash_insert_key(l->hash, &l->keys[i]);
    }
    l->form = ZEVA_LEX_CONST;
    return l;
damaged:
    // Without a bound the caller gets the damaged lexicon itself, can tell by its form, and still
    // has to delete it.
    if (!bounded)
        return l;
fail:
    ZEVA_lexicon_delete(l);
    return NULL;
}

ZEVA_lexicon *ZEVA_lexicon_new_const(const char *block) { return _read(block, INT64_MAX / 4, 0); }
ZEVA_lexicon *ZEVA_lexicon_new_const_sz(const char *block, int64_t avail) { return _read(block, avail, 1); }

void ZEVA_lexicon_delete(ZEVA_lexicon *l)
{
    if (!l)
        return;
    ZUTA_dict_delete(l->entries);
    ZEVA_lex_hash_delete(l->hash);
    // In the other forms the name is the shared empty string or lies in the block, so it is not
    // freed. A lexicon linked through next is not deleted either.
    if (l->form == ZEVA_LEX_EDIT)
        ZUTA_free((void *)l->lexname);
    ZUTA_free(l->keys);
    ZUTA_free(l->words);
    ZUTA_free(l);
}

int32_t ZEVA_lexicon_sz(const ZEVA_lexicon *l) { return l ? l->n : 0; }
const char *ZEVA_lexicon_lexname(const ZEVA_lexicon *l) { return l ? l->lexname : ZUTA_EMPTY_STRING; }
int ZEVA_lexicon_form(const ZEVA_lexicon *l) { return l ? l->form : ZEVA_LEX_DAMAGED; }
int ZEVA_lexicon_user(const ZEVA_lexicon *l) { return l ? l->user : 0; }
void ZEVA_lexicon_set_user(ZEVA_lexicon *l, int user)
{
    if (l)
        l->user = user ? 1 : 0;
}
ZEVA_lexicon *ZEVA_lexicon_next_lexicon(const ZEVA_lexicon *l) { return l ? l->next : NULL; }
void ZEVA_lexicon_set_next_lexicon(ZEVA_lexicon *l, ZEVA_lexicon *nl)
{
    if (l)
        l->next = nl;
}
void ZEVA_lexicon_clear_next_lexicon(ZEVA_lexicon *l) { ZEVA_lexicon_set_next_lexicon(l, NULL); }

/* Entry id of a requested name: 0 for none, -1 for a name the lexicon
   lacks. */
static int32_t _entry_id(const ZEVA_lexicon *l, const char *entry, int32_t entry_len)
{
    if (!entry || entry_len <= 0)
        return 0;
    int32_t id = l->entries ? ZUTA_dict_lookup_word(l->entries, entry, entry_len) : 0;
    return id > 0 ? id : -1;
}

int ZEVA_lexicon_lookup(const ZEVA_lexicon *l, ZEVA_lexicon_search *lxsrch, const char *s, int32_t len,
                        const char *entry, int32_t entry_len)
{
    if (!lxsrch)
        return 0;
    _clear_result(lxsrch);
    if (!l || !s || l->form == ZEVA_LEX_DAMAGED)
        return 0;
    // An empty word still has length 0 after this, and the hash finds nothing for lengths below 1.
    if (len <= 0)
        len = (int32_t)strlen(s);
    int32_t eid = _entry_id(l, entry, entry_len);
    if (l->form == ZEVA_LEX_EDIT) {
        const ZEVA_lex_entry *e = ZEVA_lex_hash_find_entry(l->hash, s, len, eid, NULL);
        if (!e)
            return 0;
        // The result points at the lexicon's own texts. Replacing or deleting the entry frees its
        // pronunciation, so a result must not be kept across such edits.
        lxsrch->lexname = l->lexname;
        lxsrch->name = e->word;
        lxsrch->pron = e->pron;
        lxsrch->entry = ZUTA_dict_lookup_index(l->entries, e->entry);
        lxsrch->freq = e->freq;
        lxsrch->primary = e->primary;
        return 1;
    }
    lxsrch->searchname = s;
    lxsrch->size = len;
    lxsrch->entryidx = eid;
    lxsrch->primary = 0;
    int32_t i = ZEVA_lex_hash_find_key(l->hash, s, len, eid);
    if (i < 0) {
        lxsrch->primary = 0;
        return 0;
    }
    lxsrch->lexname = l->lexname;
    lxsrch->name = l->words[i];
    lxsrch->pron = l->prons[i];
    // Replaces the requested id with that of the entry found, so a search without an entry name
    // reports which one was used.
    lxsrch->entryidx = ZEVA_lex_i32(l->eids, i);
    lxsrch->entry = ZUTA_dict_lookup_index(l->entries, lxsrch->entryidx);
    lxsrch->freq = ZEVA_lex_i32(l->freqs, i);
    lxsrch->primary = ZEVA_lex_i32(l->prims, i);
    return 1;
}

int ZEVA_lexicon_add_entry(ZEVA_lexicon *l, const char *s, int32_t len, const char *entry, int32_t entry_len,
                           const char *pron, int32_t pron_len, int32_t primary, int32_t freq)
{
    if (!l || l->form != ZEVA_LEX_EDIT || !s || !entry || !pron || len <= 0 || entry_len <= 0 || pron_len <= 0)
        return 0;
    int32_t wl = ZUTA_strnlen(s, len), el = ZUTA_strnlen(entry, entry_len), pl = ZUTA_strnlen(pron, pron_len);
    if (wl < 1 || el < 1)
        return 0;
    // The name joins the dictionary before the entry exists and stays there if a later step fails.
    // Deleting an entry does not remove it either, so ids held by other entries remain valid.
    int32_t eid = ZUTA_dict_add_entry(l->entries, entry, el);
    if (eid <= 0)
        return 0;
    // Copied before anything is changed, so running out of memory leaves an existing entry intact.
    char *pc = ZUTA_strndup(pron, pl);
    if (!pc)
        return 0;
    ZEVA_lex_entry *e = ZEVA_lex_hash_find_entry(l->hash, s, wl, eid, NULL);
    if (e) {
        // Only the difference in length counts, because the NUL is already included: going from 3
        // characters to 1 changes the total by -2.
        l->pron_bytes += pl - (int32_t)strlen(e->pron);
        ZUTA_free(e->pron);
        e->pron = pc;
        e->primary = primary;
        e->freq = freq;
        return 1;
    }
    e = (ZEVA_lex_entry *)ZUTA_malloc(sizeof *e);
    if (!e || !(e->word = ZUTA_strndup(s, wl))) {
        ZUTA_free(e);
        ZUTA_free(pc);
        return 0;
    }
    e->len = wl;
    e->pron = pc;
    e->entry = eid;
    e->freq = freq;
    e->primary = primary;
    ZEVA_lex_hash_append_entry(l->hash, e);
    l->n++;
    // Both totals include the terminating NUL, as the block stores it with each text.
    l->word_bytes += wl + 1;
    l->pron_bytes += pl + 1;
    return 1;
}

int ZEVA_lexicon_delete_entry(ZEVA_lexicon *l, const char *s, int32_t len, const char *entry, int32_t entry_len)
{
    if (!l || l->form != ZEVA_LEX_EDIT || !s || !entry || len <= 0 || entry_len <= 0)
        return 0;
    ZEVA_lex_entry *prev;
    // The entry name is required here, so the id is never 0 and a delete cannot hit the primary
    // entry by default.
    ZEVA_lex_entry *e = ZEVA_lex_hash_find_entry(l->hash, s, ZUTA_strnlen(s, len), _entry_id(l, entry, entry_len), &prev);
    if (!e)
        return 0;
    ZEVA_lex_hash_remove_entry(l->hash, e, prev);
    l->word_bytes -= e->len + 1;
    l->pron_bytes -= (int32_t)strlen(e->pron) + 1;
    l->n--;
    ZUTA_free(e->word);
    ZUTA_free(e->pron);
    ZUTA_free(e);
    return 1;
}

static int64_t _texts_sz(const ZEVA_lexicon *l)
{
    // Must give the same padded sum as the offset computed in _read, or the dictionary would be
    // looked for in the wrong place.
    return _pad4((int64_t)l->word_bytes + l->pron_bytes + l->lexname_len + 1);
}

int32_t ZEVA_lexicon_data_sz(const ZEVA_lexicon *l)
{
    if (!l || l->form == ZEVA_LEX_DAMAGED)
        return 0;
    return (int32_t)(12 + 16 * (int64_t)l->n + _texts_sz(l) + ZUTA_dict_data_sz(l->entries));
}

int32_t ZEVA_lexicon_desc_sz(const ZEVA_lexicon *l)
{
    if (!l || l->form == ZEVA_LEX_DAMAGED)
        return 0;
    return ZUTA_dict_desc_sz(l->entries) + 2;
}

ZEVA_voice_desc *ZEVA_lexicon_fill_desc(const ZEVA_lexicon *l, ZEVA_voice_desc *desc)
{
    if (!l || !desc || l->form == ZEVA_LEX_DAMAGED)
        return desc;
    // One count, four arrays of n and two totals: for n = 2 that is 11 integers or 44 bytes, equal
    // to the 12 + 16 x 2 in the size function.
    desc[0].n = 4 * l->n + 3;
    desc[0].type = ZEVA_INT;
    desc[1].n = (int32_t)_texts_sz(l);
    desc[1].type = ZEVA_CHAR;
    return ZUTA_dict_fill_desc(l->entries, desc + 2);
}

// Copies the bytes, so the output needs no particular alignment.
static void _put(char *arr, int32_t i, int32_t v) { memcpy(arr + 4 * (int64_t)i, &v, 4); }

char *ZEVA_lexicon_fill_data(const ZEVA_lexicon *l, char *out)
{
    if (!l || !out || l->form == ZEVA_LEX_DAMAGED)
        return out;
    int32_t n = l->n;
    char *eids = out + 4, *freqs = eids + 4 * (int64_t)n, *prims = freqs + 4 * (int64_t)n,
         *lens = prims + 4 * (int64_t)n;
    _put(out, 0, n);
    _put(lens, n, l->word_bytes);
    _put(lens, n + 1, l->pron_bytes);
    char *p = lens + 4 * (int64_t)n + 8;
    char *start = p;
    memcpy(p, l->lexname, (size_t)l->lexname_len + 1);
    p += l->lexname_len + 1;
    // Words and pronunciations are written side by side with two pointers. The second starts
    // word_bytes further on, so that total must be exact or the two areas would overlap or leave a
    // gap.
    char *w = p, *pr = p + l->word_bytes;
    if (l->form == ZEVA_LEX_EDIT) {
        /* hash order: bucket by bucket, each chain from its head */
        int32_t i = 0;
        for (uint32_t b = 0; b < l->hash->nbuckets; b++)
            for (const ZEVA_lex_entry *e = l->hash->entries[b]; e; e = e->next, i++) {
                _put(eids, i, e->entry);
                _put(freqs, i, e->freq);
                _put(prims, i, e->primary);
                _put(lens, i, e->len);
                memcpy(w, e->word, (size_t)e->len + 1);
                w += e->len + 1;
                size_t pl = strlen(e->pron) + 1;
                memcpy(pr, e->pron, pl);
                pr += pl;
            }
    } else {
        // The four arrays lie next to each other in the source block in the same order, so a
        // single copy of 16 bytes per entry moves them all.
        memcpy(eids, l->eids, 16 * (size_t)n);
        for (int32_t i = 0; i < n; i++) {
            size_t wl = strlen(l->words[i]) + 1, pl = strlen(l->prons[i]) + 1;
            memcpy(w, l->words[i], wl);
            w += wl;
            memcpy(pr, l->prons[i], pl);
            pr += pl;
        }
    }
    char *dict = start + _texts_sz(l);
    // Clears the 0 to 3 padding bytes, so equal lexicons do not differ by leftover memory.
    memset(pr, 0, (size_t)(dict - pr));
    return ZUTA_dict_fill_data(l->entries, dict);
}

void TEMP_print_lex(const ZEVA_lexicon *l)
{
    if (!l || l->form != ZEVA_LEX_EDIT)
        return;
    // Numbers the entries in the same bucket and chain order as ZEVA_lexicon_fill_data, so the
    // number printed is the index the entry would get in a block written now.
    int i = 0;
    for (uint32_t b = 0; b < l->hash->nbuckets; b++)
        for (const ZEVA_lex_entry *e = l->hash->entries[b]; e; e = e->next)
            printf("%s %u %d\n", e->word, b, i++);
}
