/* Letter-to-sound rule sets: building, the voice-image block, the fragment
   search with its clean-up passes, and spelling. */
#include "voice/lts.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "voice/lexicon.h"
#include "voice/lexmgr.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/dict.h"

// Turns a spelled word into phones by covering it with scored chunks, then cleans up the result. A
// rule set joins a fragment lexicon with three tables, each a dictionary whose 1-based ids index
// an int32 array. Sets are filled by the add functions or are views over an image block, and form
// tells which. Search::run picks chunks from the voice's lexicons and the set's fragments and
// leaves the rest to single-letter backoff; _regularise, _restress and _remap then run in that
// order. The pronunciation ends up in the caller's ZEVA_lts_search, which is reset before each
// search or spelling.
enum { _LTS_BUILT = 1, _LTS_CONST = 0, _PRON_STEP = 128, _PAT = 5 };

// The dictionaries give an id and the arrays its data: backoff with phones (a phone id), catkeys
// with cats (an id in catvals), stress with pats (a record of _PAT ints). In a built set ncat,
// nbackoff and npat are the room in the arrays, not the number of entries in use, and whole arrays
// are written out.
struct ZEVA_lts {
    int32_t form;
    ZUTA_dict *backoff, *stress, *catkeys, *catvals;
    ZEVA_lexicon *frags;
    int32_t max_frag;
    /* int32 arrays: owned when built, else in the image (maybe unaligned) */
    int32_t ncat;
    char *cats;
    int32_t nbackoff;
    char *phones;
    int32_t npat;
    char *pats;
};

// Copies the bytes instead of reading through an int pointer, because arrays in an image need not
// be aligned.
static int32_t _i32(const char *a, int64_t i)
{
    int32_t v;
    memcpy(&v, a + 4 * i, 4);
    return v;
}
static void _put(char *a, int64_t i, int32_t v) { memcpy(a + 4 * i, &v, 4); }

/* ---- search record ---- */

ZEVA_lts_search *ZEVA_lts_search_new(int trace)
{
    ZEVA_lts_search *s = (ZEVA_lts_search *)ZUTA_malloc(sizeof *s);
    if (!s)
        return NULL;
    s->pron_sz = _PRON_STEP;
    s->pron = (char *)ZUTA_malloc(_PRON_STEP);
    // Without tracing the pointer stays NULL, which the search and ZEVA_ltsmgr_trace test for.
    s->trace = trace ? ZEVA_buf_new(256, -1) : NULL;
    if (!s->pron || (trace && !s->trace)) {
        ZEVA_lts_search_delete(s);
        return NULL;
    }
    // The fragment search asks the voice's lexicons about chunks of at least this many characters;
    // shorter ones depend on fragments alone.
    s->lts_frag_lex_min_len = 5;
    return s;
}

void ZEVA_lts_search_reset(ZEVA_lts_search *ltssrch)
{
    if (!ltssrch)
        return;
    if (ltssrch->pron)
        ltssrch->pron[0] = '\0';
    ZEVA_buf_clear(ltssrch->trace);
}

void ZEVA_lts_search_delete(ZEVA_lts_search *ltssrch)
{
    if (!ltssrch)
        return;
    ZEVA_buf_delete(ltssrch->trace);
    ZUTA_free(ltssrch->pron);
    ZUTA_free(ltssrch);
}

const char *ZEVA_ltsmgr_trace(const ZEVA_lts_search *ltssrch)
{
    return ltssrch && ltssrch->trace ? ZEVA_buf_get(ltssrch->trace) : ZUTA_EMPTY_STRING;
}

/* Replaces the record's pronunciation, growing it by 128 bytes a time. */
static int _set_pron(ZEVA_lts_search *s, const std::string &p)
{
    // Counts the closing NUL. From a size of 128, a need of 300 grows the buffer to 384.
    int64_t need = (int64_t)p.size() + 1;
    if (need > s->pron_sz) {
        int64_t cap = s->pron_sz;
        while (cap < need)
            cap += _PRON_STEP;
        char *np = (char *)ZUTA_realloc(s->pron, (size_t)cap);
        // The pointer and size change after success, so the record keeps its old text when memory
        // runs out.
        if (!np)
            return 0;
        s->pron = np;
        s->pron_sz = (int32_t)cap;
    }
    memcpy(s->pron, p.c_str(), (size_t)need);
    return 1;
}

/* A text joins after a blank, except at the start and for a stress digit
   that belongs to the phone before it. */
static void _append(std::string &pron, const char *text, size_t len)
{
    if (!len)
        return;
    // After "k", the text "ae" gives "k ae", and a following "1" gives "k ae1".
    if (!pron.empty() && text[0] != '1')
        pron += ' ';
    pron.append(text, len);
}

/* ---- one rule set ---- */

ZEVA_lts *ZEVA_lts_new_empty(int32_t backoff_sz, int32_t stress_sz, int32_t category_sz, int32_t max_frag)
{
    // The sizes fix how many entries each table can take: the arrays are not grown later, and the
    // add functions refuse a new entry once its table is full.
    if (backoff_sz < 0 || stress_sz < 0 || category_sz < 0)
        return NULL;
    ZEVA_lts *t = (ZEVA_lts *)ZUTA_malloc(sizeof *t);
    if (!t)
        return NULL;
    t->form = _LTS_BUILT;
    t->backoff = ZUTA_dict_new_empty(backoff_sz);
    t->stress = ZUTA_dict_new_empty(stress_sz);
    t->catkeys = ZUTA_dict_new_empty(category_sz);
    t->catvals = ZUTA_dict_new_empty(category_sz);
    t->frags = ZEVA_lexicon_new_system("frag", 4);
    t->max_frag = max_frag < ZEVA_LTS_MAX_FRAG ? max_frag : ZEVA_LTS_MAX_FRAG;
    t->ncat = category_sz;
    t->nbackoff = backoff_sz;
    t->npat = stress_sz;
    // At least one element is requested, so that a size of 0 cannot return NULL and pass for a
    // failed allocation. The zeros mean that no category is assigned yet.
    t->cats = (char *)ZUTA_calloc(4, category_sz > 0 ? category_sz : 1);
    t->phones = (char *)ZUTA_calloc(4, backoff_sz > 0 ? backoff_sz : 1);
    t->pats = (char *)ZUTA_calloc(4 * _PAT, stress_sz > 0 ? stress_sz : 1);
    if (!t->backoff || !t->stress || !t->catkeys || !t->catvals || !t->frags || !t->cats || !t->phones ||
        !t->pats) {
        ZEVA_lts_delete(t);
        return NULL;
    }
    return t;
}

void ZEVA_lts_delete(ZEVA_lts *t)
{
    if (!t)
        return;
    ZUTA_dict_delete(t->backoff);
    ZUTA_dict_delete(t->stress);
    ZUTA_dict_delete(t->catkeys);
    ZUTA_dict_delete(t->catvals);
    ZEVA_lexicon_delete(t->frags);
    // In a view these pointers lead into the caller's block and are not this record's to free; the
    // dictionaries and the lexicon are objects of its own in both forms.
    if (t->form == _LTS_BUILT) {
        ZUTA_free(t->cats);
        ZUTA_free(t->phones);
        ZUTA_free(t->pats);
    }
    ZUTA_free(t);
}

/* A counted int32 run at off: its count, then the values. */
static char *_run(const char *block, int64_t avail, int64_t *off, int32_t *n, int width)
{
    // width is the number of ints in an element. On success off moves past the run: two stress
    // patterns of width 5 take 4 + 2 * 4 * 5 = 44 bytes.
    if (*off + 4 > avail)
        return NULL;
    *n = _i32(block + *off, 0);
    // The product is taken in 64 bits, so a huge count in the block cannot wrap round and pass the
    // check.
    if (*n < 0 || (int64_t)*n * 4 * width > avail - *off - 4)
        return NULL;
    char *p = (char *)block + *off + 4;
    *off += 4 + (int64_t)*n * 4 * width;
    return p;
}

static ZUTA_dict *_dict(const char *block, int64_t avail, int64_t *off)
{
    ZUTA_dict *d = ZUTA_dict_new_const_sz(block + *off, avail - *off);
    // The dictionary's own size is what leads to the next part, so one that is not in read-only
    // form or claims more bytes than are left is refused.
    if (d && (d->mode != ZUTA_DICT_CONST || ZUTA_dict_data_sz(d) > avail - *off)) {
        ZUTA_dict_delete(d);
        return NULL;
    }
    if (d)
        *off += ZUTA_dict_data_sz(d);
    return d;
}

ZEVA_lts *ZEVA_lts_new_const_sz(const char *block, int64_t avail)
{
    if (!block || avail < 4)
        return NULL;
    ZEVA_lts *t = (ZEVA_lts *)ZUTA_malloc(sizeof *t);
    if (!t)
        return NULL;
    // Set before anything can fail, because ZEVA_lts_delete decides by it whether the arrays are
    // freed.
    t->form = _LTS_CONST;
    int64_t off = 4;
    t->max_frag = _i32(block, 0);
    if (t->max_frag > ZEVA_LTS_MAX_FRAG)
        t->max_frag = ZEVA_LTS_MAX_FRAG;
    // Each step moves off past its part, so the order of this chain is the block's layout and must
    // match ZEVA_lts_fill_data. The first failure stops it, and the clean-up below then relies on
    // the fields not yet reached being zero.
    if ((t->cats = _run(block, avail, &off, &t->ncat, 1)) && (t->phones = _run(block, avail, &off, &t->nbackoff, 1)) &&
        (t->pats = _run(block, avail, &off, &t->npat, _PAT)) && (t->backoff = _dict(block, avail, &off)) &&
        (t->stress = _dict(block, avail, &off)) && (t->catkeys = _dict(block, avail, &off)) &&
        (t->catvals = _dict(block, avail, &off)) && (t->frags = ZEVA_lexicon_new_const_sz(block + off, avail - off)))
        return t;
    ZEVA_lts_delete(t);
    return NULL;
}

// The limit stands for an unknown length and stays far enough below the maximum for the offset
// sums not to overflow.
ZEVA_lts *ZEVA_lts_new_const(const char *block) { return ZEVA_lts_new_const_sz(block, INT64_MAX / 4); }

int32_t ZEVA_lts_data_sz(const ZEVA_lts *t)
{
    if (!t)
        return 0;
    // The 4 extra ints are max_frag and the three counts. With ncat 10, nbackoff 26 and npat 8,
    // the ints take (10 + 26 + 40 + 4) * 4 = 320 bytes.
    return (t->ncat + t->nbackoff + _PAT * t->npat + 4) * 4 + ZUTA_dict_data_sz(t->backoff) +
           ZUTA_dict_data_sz(t->stress) + ZUTA_dict_data_sz(t->catkeys) + ZUTA_dict_data_sz(t->catvals) +
           ZEVA_lexicon_data_sz(t->frags);
}

int32_t ZEVA_lts_desc_sz(const ZEVA_lts *t)
{
    if (!t)
        return 0;
    // One descriptor covers the ints up to the first dictionary, since they lie in a single run.
    return 1 + ZUTA_dict_desc_sz(t->backoff) + ZUTA_dict_desc_sz(t->stress) + ZUTA_dict_desc_sz(t->catkeys) +
           ZUTA_dict_desc_sz(t->catvals) + ZEVA_lexicon_desc_sz(t->frags);
}

char *ZEVA_lts_fill_data(const ZEVA_lts *t, char *out)
{
    if (!t || !out)
        return out;
    char *p = out;
    _put(p, 0, t->max_frag);
    // The count goes right after max_frag, so the categories start at byte 8; the next two runs
    // have just their count in front.
    _put(p, 1, t->ncat);
    memcpy(p + 8, t->cats, 4 * (size_t)t->ncat);
    p += 8 + 4 * (int64_t)t->ncat;
    _put(p, 0, t->nbackoff);
    memcpy(p + 4, t->phones, 4 * (size_t)t->nbackoff);
    p += 4 + 4 * (int64_t)t->nbackoff;
    _put(p, 0, t->npat);
    memcpy(p + 4, t->pats, 4 * _PAT * (size_t)t->npat);
    p += 4 + 4 * _PAT * (int64_t)t->npat;
    p = ZUTA_dict_fill_data(t->backoff, p);
    p = ZUTA_dict_fill_data(t->stress, p);
    p = ZUTA_dict_fill_data(t->catkeys, p);
    p = ZUTA_dict_fill_data(t->catvals, p);
    return ZEVA_lexicon_fill_data(t->frags, p);
}

ZEVA_voice_desc *ZEVA_lts_fill_desc(const ZEVA_lts *t, ZEVA_voice_desc *desc)
{
    if (!t || !desc)
        return desc;
    // Has to equal the number of ints in ZEVA_lts_data_sz, or the descriptors drift away from the
    // data.
    desc[0].n = t->ncat + t->nbackoff + _PAT * t->npat + 4;
    desc[0].type = ZEVA_INT;
    desc = ZUTA_dict_fill_desc(t->backoff, desc + 1);
    desc = ZUTA_dict_fill_desc(t->stress, desc);
    desc = ZUTA_dict_fill_desc(t->catkeys, desc);
    desc = ZUTA_dict_fill_desc(t->catvals, desc);
    return ZEVA_lexicon_fill_desc(t->frags, desc);
}

/* ---- manager ---- */

ZEVA_ltsmgr *ZEVA_ltsmgr_new_empty(void)
{
    ZEVA_ltsmgr *m = (ZEVA_ltsmgr *)ZUTA_malloc(sizeof *m);
    // The set slots are not filled here; the code relies on them being NULL from ZUTA_malloc, as
    // the delete function visits each slot.
    if (m && !(m->names = ZUTA_dict_new_empty(ZEVA_LTS_MAX_SETS))) {
        ZUTA_free(m);
        return NULL;
    }
    return m;
}

ZEVA_ltsmgr *ZEVA_ltsmgr_new_const_sz(const char *block, int64_t avail)
{
    if (!block || avail < 4)
        return NULL;
    ZEVA_ltsmgr *m = (ZEVA_ltsmgr *)ZUTA_malloc(sizeof *m);
    if (!m)
        return NULL;
    int64_t off = 0;
    m->names = _dict(block, avail, &off);
    // Checked before the loop, because the dictionary's size is the number of slots that will be
    // written.
    int ok = m->names && ZUTA_dict_size(m->names) <= ZEVA_LTS_MAX_SETS;
    for (int i = 0; ok && i < ZUTA_dict_size(m->names); i++) {
        // Stored in its slot before it is checked, so that deleting the manager on failure also
        // frees a set whose size turns out too large.
        m->sets[i] = ZEVA_lts_new_const_sz(block + off, avail - off);
        int32_t sz = ZEVA_lts_data_sz(m->sets[i]);
        ok = m->sets[i] && sz <= avail - off;
        // Sets follow one another in the order of their name ids, with nothing between them.
        off += sz;
    }
    if (ok)
        return m;
    ZEVA_ltsmgr_delete(m);
    return NULL;
}

ZEVA_ltsmgr *ZEVA_ltsmgr_new_const(const char *block) { return ZEVA_ltsmgr_new_const_sz(block, INT64_MAX / 4); }

void ZEVA_ltsmgr_delete(ZEVA_ltsmgr *m)
{
    if (!m)
        return;
    // Visits the unused slots too; ZEVA_lts_delete returns at once for NULL.
    for (int i = 0; i < ZEVA_LTS_MAX_SETS; i++)
        ZEVA_lts_delete(m->sets[i]);
    ZUTA_dict_delete(m->names);
    ZUTA_free(m);
}

int ZEVA_ltsmgr_no_lts_in(const ZEVA_ltsmgr *m) { return m ? ZUTA_dict_size(m->names) : 0; }

/* A voice without rule sets writes an empty names dictionary. */
int32_t ZEVA_ltsmgr_data_sz(const ZEVA_ltsmgr *m)
{
    // The 4 bytes are the zero count that ZEVA_ltsmgr_fill_data writes in this case.
    if (!m)
        return 4;
    int32_t sz = ZUTA_dict_data_sz(m->names);
    for (int i = 0; i < ZEVA_ltsmgr_no_lts_in(m); i++)
        sz += ZEVA_lts_data_sz(m->sets[i]);
    return sz;
}

int32_t ZEVA_ltsmgr_desc_sz(const ZEVA_ltsmgr *m)
{
    if (!m)
        return 2;
    int32_t sz = ZUTA_dict_desc_sz(m->names);
    for (int i = 0; i < ZEVA_ltsmgr_no_lts_in(m); i++)
        sz += ZEVA_lts_desc_sz(m->sets[i]);
    return sz;
}

char *ZEVA_ltsmgr_fill_data(const ZEVA_ltsmgr *m, char *out)
{
    if (!out)
        return out;
    if (!m) {
        memset(out, 0, 4);
        return out + 4;
    }
    out = ZUTA_dict_fill_data(m->names, out);
    for (int i = 0; i < ZEVA_ltsmgr_no_lts_in(m); i++)
        out = ZEVA_lts_fill_data(m->sets[i], out);
    return out;
}

ZEVA_voice_desc *ZEVA_ltsmgr_fill_desc(const ZEVA_ltsmgr *m, ZEVA_voice_desc *desc)
{
    if (!desc)
        return desc;
    if (!m) {
        desc[0] = {1, ZEVA_INT};
        // A run of no characters: it describes no bytes but is one of the two descriptors that
        // ZEVA_ltsmgr_desc_sz counts for a missing manager.
        desc[1] = {0, ZEVA_CHAR};
        return desc + 2;
    }
    desc = ZUTA_dict_fill_desc(m->names, desc);
    for (int i = 0; i < ZEVA_ltsmgr_no_lts_in(m); i++)
        desc = ZEVA_lts_fill_desc(m->sets[i], desc);
    return desc;
}

/* ---- building ---- */

static void _log(ZEVA_voice *voice, const char *msg, const char *text, int32_t len)
{
    std::string s(msg);
    // The text stops at a NUL or at len, whichever comes first, so it need not be terminated.
    if (text && len > 0)
        s.append(text, (size_t)ZUTA_strnlen(text, len));
    ZEVA_buf_add(ZEVA_voice_error(voice), s.c_str());
}

static ZEVA_lts *_set(const ZEVA_ltsmgr *m, const char *name, int32_t len)
{
    int32_t id = m && name && len > 0 ? ZUTA_dict_lookup_word(m->names, name, len) : 0;
    // Ids start at 1 and 0 stands for an unknown name, so the set with id 1 lies in slot 0.
    return id >= 1 && id <= ZEVA_LTS_MAX_SETS ? m->sets[id - 1] : NULL;
}

/* The named set for a builder, logged when absent or read-only. */
static ZEVA_lts *_build_set(const ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len)
{
    ZEVA_lts *t = _set(m, name, len);
    if (!t)
        _log(voice, "Lts: lts not found: ", name, len);
    // A view over an image gives NULL as well, with no log line, because its arrays belong to the
    // block and must not be written.
    return t && t->form == _LTS_BUILT ? t : NULL;
}

int ZEVA_ltsmgr_add_lts_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len, int32_t backoff_sz,
                           int32_t stress_sz, int32_t category_sz, int32_t max_frag)
{
    if (!m || !name || len <= 0)
        return 0;
    int32_t id = ZUTA_dict_lookup_word(m->names, name, len);
    // The limit applies to new names; a known name replaces its set even when the slots are full.
    if (!id && ZUTA_dict_size(m->names) >= ZEVA_LTS_MAX_SETS) {
        ZEVA_buf_add(ZEVA_voice_error(voice), "Lts: Maximum lts systems added\n");
        return 0;
    }
    // Built before the name is entered, so a failed allocation leaves neither a name without a set
    // nor a lost old set.
    ZEVA_lts *t = ZEVA_lts_new_empty(backoff_sz, stress_sz, category_sz, max_frag);
    if (!t)
        return 0;
    if (!id)
        id = ZUTA_dict_add_entry(m->names, name, len);
    if (id < 1 || id > ZEVA_LTS_MAX_SETS) {
        ZEVA_lts_delete(t);
        return 0;
    }
    // Adding a set under a known name discards the old one with its entries; the id and slot stay
    // the same.
    ZEVA_lts_delete(m->sets[id - 1]);
    m->sets[id - 1] = t;
    return 1;
}

int ZEVA_ltsmgr_add_backoff_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len,
                               const char *letter, int32_t llen, const char *phone, int32_t plen)
{
    ZEVA_lts *t = _build_set(m, voice, name, len);
    if (!t || !letter || llen <= 0)
        return 0;
    // A letter that is already present passes even when the table is full, so its phone can still
    // be changed. The next check keeps the id within the phones array.
    if (!ZUTA_dict_lookup_word(t->backoff, letter, llen) && ZUTA_dict_size(t->backoff) >= t->nbackoff) {
        _log(voice, "Lts: letter backoff full, have not added: ", letter, llen);
        return 0;
    }
    int32_t id = ZUTA_dict_add_entry(t->backoff, letter, llen);
    if (id < 1 || id > t->nbackoff)
        return 0;
    // The phone is stored as its id in the voice's dictionary, so the set depends on that voice's
    // phone numbering. Without a phone, 0 is stored.
    _put(t->phones, id - 1, phone && plen > 0 ? ZUTA_dict_lookup_word(ZEVA_voice_pdict(voice), phone, plen) : 0);
    return 1;
}

int ZEVA_ltsmgr_add_sp_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len, const char *key,
                          int32_t klen, const char *value, int32_t vlen)
{
    ZEVA_lts *t = _build_set(m, voice, name, len);
    if (!t || !key || klen <= 0 || !value || vlen <= 0)
        return 0;
    // The limit counts keys, since cats has one slot for each key. Several keys can share a value.
    if (!ZUTA_dict_lookup_word(t->catkeys, key, klen) && ZUTA_dict_size(t->catkeys) >= t->ncat) {
        _log(voice, "Lts: phone/stress categories full, have not added: ", key, klen);
        return 0;
    }
    int32_t k = ZUTA_dict_add_entry(t->catkeys, key, klen), v = ZUTA_dict_add_entry(t->catvals, value, vlen);
    if (k < 1 || k > t->ncat || v < 1)
        return 0;
    // Links key to value: a key with id 3 and a value with id 1 put 1 into slot 2, which is what
    // _category follows back.
    _put(t->cats, k - 1, v);
    printf(">> %s %s %d %d\n", ZUTA_dict_lookup_index(t->catkeys, k), ZUTA_dict_lookup_index(t->catvals, v), k, v);
    return 1;
}

int ZEVA_ltsmgr_add_stress_pat_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len,
                                  const char *key, int32_t klen, const char *digits, int32_t n, int32_t value)
{
    ZEVA_lts *t = _build_set(m, voice, name, len);
    if (!t || !key || klen <= 0 || !digits)
        return 0;
    // _restress looks patterns up for groups of one to three stressed phones, so longer ones could
    // not match a group.
    if (n < 1 || n > 3) {
        _log(voice, "Lts: stress pattern 1-3 only valid: ", digits, n > 0 ? n : (int32_t)strlen(digits));
        return 0;
    }
    for (int i = 0; i < n; i++)
        if (digits[i] != '0' && digits[i] != '1' && digits[i] != '2') {
            _log(voice, "Lts: stress pattern '1'/'0' only valid: ", digits, n);
            return 0;
        }
    if (!ZUTA_dict_lookup_word(t->stress, key, klen) && ZUTA_dict_size(t->stress) >= t->npat) {
        _log(voice, "Lts: stress patterns full, have not added: ", key, klen);
        return 0;
    }
    int32_t id = ZUTA_dict_add_entry(t->stress, key, klen);
    if (id < 1 || id > t->npat)
        return 0;
    // Each record is 20 bytes long, so id 3 starts at byte 40.
    char *rec = t->pats + 4 * _PAT * (int64_t)(id - 1);
    _put(rec, 0, 0);
    // Unused places are filled with 0. The digits "10" with value 7 make the record 0, 1, 0, 0, 7.
    for (int i = 0; i < 3; i++)
        _put(rec, 1 + i, i < n ? digits[i] - '0' : 0);
    _put(rec, 4, value);
    return 1;
}

int ZEVA_ltsmgr_add_fragment_in(ZEVA_ltsmgr *m, ZEVA_voice *voice, const char *name, int32_t len,
                                const char *frag, int32_t flen, const char *pron, int32_t plen, int32_t freq)
{
    ZEVA_lts *t = _build_set(m, voice, name, len);
    if (!t || !frag)
        return 0;
    if (flen > t->max_frag) {
        _log(voice, "Lts: fragment too long: ", frag, flen);
        return 0;
    }
    // To be found, frag must have the form that Search::frag_lookup builds: left context, letters
    // and right context joined by '_'. The entry is marked primary because that lookup names no
    // entry.
    return ZEVA_lexicon_add_entry(t->frags, frag, flen, "default", 7, pron, plen, 1, freq);
}

/* ---- clean-up passes ---- */

static int _ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
static int _digit(char c) { return c >= '0' && c <= '9'; }

// A byte position and length in a pronunciation, not a pointer. It holds as long as the text
// before it keeps its length, which is why _restress can overwrite digits while using it.
struct _sym {
    size_t at, len;
};

static std::vector<_sym> _symbols(const std::string &p)
{
    std::vector<_sym> v;
    for (size_t i = 0; i < p.size();) {
        while (i < p.size() && _ws(p[i]))
            i++;
        size_t s = i;
        while (i < p.size() && !_ws(p[i]))
            i++;
        // Symbols are never empty, so callers may read the last byte without a check. "k ae1  t"
        // gives positions 0, 2 and 7 with lengths 1, 3 and 1.
        if (i > s)
            v.push_back({s, i - s});
    }
    return v;
}

/* Equal, or equal up to a stress digit that both carry. */
static int _same(const std::string &p, _sym a, _sym b)
{
    if (a.len != b.len)
        return 0;
    if (memcmp(&p[a.at], &p[b.at], a.len) == 0)
        return 1;
    // "ae1" and "ae2" count as the same; "ae" and "ae1" do not, as their lengths differ.
    return _digit(p[a.at + a.len - 1]) && _digit(p[b.at + b.len - 1]) &&
           memcmp(&p[a.at], &p[b.at], a.len - 1) == 0;
}

/* A symbol repeating the one kept before it goes, with the white space
   after it. */
static std::string _regularise(const std::string &p)
{
    std::vector<_sym> v = _symbols(p);
    if (v.empty())
        return p;
    std::string out(p, 0, v[0].at);
    size_t kept = 0;
    for (size_t i = 0; i < v.size(); i++) {
        size_t ws_end = i + 1 < v.size() ? v[i + 1].at : p.size();
        // Compared with the last symbol kept, so a longer run also shrinks to its first member,
        // whose stress digit survives: "t t ae1 ae2 k" becomes "t ae1 k".
        if (i > 0 && _same(p, v[kept], v[i]))
            continue;
        kept = i;
        out.append(p, v[i].at, ws_end - v[i].at);
    }
    /* a removed last symbol leaves no blank behind */
    if (!_ws(p.back()))
        while (!out.empty() && _ws(out.back()))
            out.pop_back();
    return out;
}

static const char *_category(const ZEVA_lts *t, const char *s, int32_t len)
{
    if (len < 1) /* a bare digit names no phone */
        return NULL;
    // Two steps: the key's id selects a slot in cats, and the id found there names the text in
    // catvals. NULL means that no category is set.
    int32_t k = ZUTA_dict_lookup_word(t->catkeys, s, len);
    if (k < 1 || k > t->ncat)
        return NULL;
    int32_t v = _i32(t->cats, k - 1);
    return v > 0 ? ZUTA_dict_lookup_index(t->catvals, v) : NULL;
}

static void _restress(const ZEVA_lts *t, std::string &p)
{
    std::vector<_sym> v = _symbols(p);
    // digits and stressed run in parallel: entry i of both belongs to the same phone, one giving
    // the byte to overwrite and the other the whole symbol.
    std::vector<size_t> digits; /* positions of the stress digits */
    for (const _sym &s : v)
        if (_digit(p[s.at + s.len - 1]))
            digits.push_back(s.at + s.len - 1);
    size_t d = digits.size();
    std::vector<_sym> stressed;
    for (const _sym &s : v)
        if (_digit(p[s.at + s.len - 1]))
            stressed.push_back(s);
    std::string key;
    for (size_t i = 0; i < d;) {
        // Groups of two, except that a last three stay together so that no single phone is left
        // over: 5 digits split into 2 and 3, and 7 into 2, 2 and 3. A lone digit forms its own
        // group.
        size_t k = d - i == 1 ? 1 : d - i == 3 ? 3 : 2;
        key.clear();
        for (size_t j = 0; j < k; j++) {
            // Looked up without the stress digit. The categories of the group are joined into one
            // key, and a phone without a category adds nothing to it.
            const char *c = _category(t, &p[stressed[i + j].at], (int32_t)stressed[i + j].len - 1);
            if (c)
                key += c;
        }
        int32_t id = key.empty() ? 0 : ZUTA_dict_lookup_word(t->stress, key.data(), (int32_t)key.size());
        for (size_t j = 0; j < k; j++) {
            // Used when no pattern fits the key: the first phone of the group gets '1' and the
            // others '2'.
            char c = j == 0 ? '1' : '2';
            if (id >= 1 && id <= t->npat) {
                int32_t w = _i32(t->pats + 4 * _PAT * (int64_t)(id - 1), 1 + (int64_t)j);
                c = w == 1 ? '1' : w == 2 ? '2' : '0';
            }
            p[digits[i + j]] = c;
        }
        i += k;
    }
    // Two primary stresses can meet where groups join. The later one becomes '2', and the next
    // comparison sees that change, so 1 1 1 turns into 1 2 1.
    for (size_t i = 1; i < d; i++)
        if (p[digits[i]] == '1' && p[digits[i - 1]] == '1')
            p[digits[i]] = '2';
}

static void _remap(const ZEVA_lts *t, std::string &p)
{
    std::vector<_sym> v = _symbols(p);
    std::string out(p, 0, v.empty() ? p.size() : v[0].at);
    for (size_t i = 0; i < v.size(); i++) {
        size_t ws_end = i + 1 < v.size() ? v[i + 1].at : p.size();
        // Here the symbol is looked up with its digit, so this pass has to follow _restress. With
        // key "ah0" and value "ax", "b ah0 t" becomes "b ax t".
        const char *c = _category(t, &p[v[i].at], (int32_t)v[i].len);
        // A value starting with '_' can take part in the keys of _restress but never replaces a
        // phone here.
        if (c && c[0] && c[0] != '_')
            out += c;
        else
            out.append(p, v[i].at, v[i].len);
        out.append(p, v[i].at + v[i].len, ws_end - v[i].at - v[i].len);
    }
    p.swap(out);
}

/* ---- fragment search ---- */

namespace {

// A candidate for one stretch of the word; score 0 means that it cannot be chosen. pron points
// into a lexicon and not into the search record, so it stays good while later lookups overwrite
// that record.
struct Chunk {
    int score;
    const char *pron;
    int lex;
};

// State of one search. Positions are character indexes, which off turns into byte offsets, so
// chunk lengths count characters in multi-byte text too. pron and trace grow from left to right as
// chunks are settled.
struct Search {
    const ZEVA_lts *lts;
    const ZEVA_lexmgr *lexmgr;
    const ZEVA_voice *voice;
    ZEVA_lexicon_search *lxsrch; /* the voice's lexicons answer into it */
    ZEVA_lexicon_search frag;    /* the fragment lexicon's answers */
    const ZEVA_lts_search *opts;
    const char *word;
    std::vector<int32_t> off; /* character starts, then the word's length */
    int n;
    std::string key, pron, trace;

    const char *chr(int i) const { return word + off[i]; }
    int32_t clen(int i) const { return off[i + 1] - off[i]; }

    int frag_lookup(const char *l, int32_t ll, int a, int b, const char *r, int32_t rl)
    {
        // For the middle letter of "cat" with both neighbours as context the key is "c_a_t".
        key.assign(l, (size_t)ll);
        key += '_';
        key.append(chr(a), (size_t)(off[b] - off[a]));
        key += '_';
        key.append(r, (size_t)rl);
        return ZEVA_lexicon_lookup(lts->frags, &frag, key.data(), (int32_t)key.size(), NULL, 0);
    }

    Chunk score(int a, int b)
    {
        int len = b - a;
        Chunk lex = {0, NULL, 1}, fr = {0, NULL, 0};
        int lexhit = 0, fraghit = 0;
        if (len >= opts->lts_frag_lex_min_len &&
            ZEVA_lexmgr_lookup_in(lexmgr, lxsrch, chr(a), off[b] - off[a], NULL, 0)) {
            lexhit = 1;
            // The factor 2 puts a lexicon hit level with a fragment that matches in both contexts.
            // With use of frequencies switched on, a frequency of 0 brings the score down to 0.
            lex.score = 2 * len * (opts->lts_frag_use_lex_freq ? lxsrch->freq : 1);
            lex.pron = lxsrch->pron;
        }
        // The context is the neighbouring character, or a marker at the edge of the word.
        const char *l = a == 0 ? ZEVA_LTS_START_CTX : chr(a - 1);
        int32_t ll = a == 0 ? 1 : clen(a - 1);
        const char *r = b == n ? ZEVA_LTS_END_CTX : chr(b);
        int32_t rl = b == n ? 1 : clen(b);
        int both = 0;
        // The exact context on both sides is tried first, then the left one alone, the right one
        // alone and finally neither. The first hit is taken, and just the full match counts
        // double.
        if (frag_lookup(l, ll, a, b, r, rl))
            fraghit = both = 1;
        else
            fraghit = frag_lookup(l, ll, a, b, ZEVA_LTS_WILD_CTX, 1) || frag_lookup(ZEVA_LTS_WILD_CTX, 1, a, b, r, rl) ||
                      frag_lookup(ZEVA_LTS_WILD_CTX, 1, a, b, ZEVA_LTS_WILD_CTX, 1);
        if (fraghit) {
            fr.score = (both ? 2 * len : len) * (opts->lts_frag_use_frag_freq ? frag.freq : 1);
            fr.pron = frag.pron;
        }
        // Without frequencies the lexicon score is 2 * len, so a hit beats any fragment for the
        // same stretch. With them, a chunk of 6 with frequency 0 scores 0, which is not above 6,
        // and the fragment wins.
        if (lexhit && (!fraghit || lex.score > len))
            return lex;
        if (fraghit)
            return fr;
        return {0, NULL, 0};
    }

    void add(const Chunk &c)
    {
        size_t pl = strlen(c.pron);
        _append(pron, c.pron, pl);
        // The trace shows the source by its brackets: [] for the voice's lexicons, {} for
        // fragments and <> for single-letter backoff.
        trace += c.lex ? '[' : '{';
        trace.append(c.pron, pl);
        trace += c.lex ? ']' : '}';
    }

    void backoff(int from, int to)
    {
        for (int i = from; i < to; i++) {
            int32_t id = ZUTA_dict_lookup_word(lts->backoff, chr(i), clen(i));
            // A character without a backoff entry or a phone record adds nothing, and the search
            // goes on with the next.
            if (id < 1 || id > lts->nbackoff)
                continue;
            int32_t pid = _i32(lts->phones, id - 1);
            const ZEVA_voice_phonerec *rec = ZEVA_voice_phonerec_get(voice, pid);
            if (!rec)
                continue;
            const char *name = ZEVA_voice_pidx2phone(voice, pid);
            _append(pron, name, strlen(name));
            trace += '<';
            trace += name;
            trace += '>';
            // Appended as a text of its own; _append joins a leading '1' without a blank, so it
            // becomes the phone's stress digit.
            if (rec->props[0])
                _append(pron, "1", 1);
        }
    }

    /* Each level takes the best chunk grown from the right end of its
       range or from its left end and goes on with the rest; chunks taken
       from the right end wait until everything left of them is done. */
    void run()
    {
        std::vector<Chunk> pending;
        // On the first level the whole word is not tried as one chunk: a word of 3 characters
        // offers chunks of 1 and 2 from either end. A word of one character therefore goes
        // straight to backoff.
        int from = 0, to = n, top = 1;
        for (;;) {
            Chunk best = {0, NULL, 0};
            int cut = -1, left = 0;
            for (int a = to - 1; a >= (top ? 1 : from) && to - a <= lts->max_frag; a--) {
                // The comparison is strict, so a score of 0 is never taken, and on a tie the
                // earlier candidate stays: the shorter chunk, and the right end before the left.
                Chunk c = score(a, to);
                if (c.score > best.score)
                    best = c, cut = a, left = 1;
            }
            for (int b = from + 1; b <= (top ? n - 1 : to) && b - from <= lts->max_frag; b++) {
                Chunk c = score(from, b);
                if (c.score > best.score)
                    best = c, cut = b, left = 0;
            }
            top = 0;
            // Nothing scored, or the range is empty. What is left goes to backoff in one go, which
            // ends the loop; otherwise each turn makes the range smaller.
            if (cut < 0) {
                backoff(from, to);
                break;
            }
            if (left) {
                pending.push_back(best);
                to = cut;
            } else {
                add(best);
                from = cut;
            }
        }
        // Chunks from the right end were stored from right to left, so taking them from the back
        // gives word order: if "ef" and then "cd" were stored, "cd" comes out first.
        while (!pending.empty()) {
            add(pending.back());
            pending.pop_back();
        }
    }
};

} // namespace

/* Character starts of a word; a character announced longer than the bytes
   left ends at the word's end. */
static void _chars(const char *word, int32_t len, std::vector<int32_t> &off)
{
    off.clear();
    for (int32_t i = 0; i < len;) {
        off.push_back(i);
        int32_t l = ZUTA_u8_seqlen(word + i);
        // A length below 1 moves on by one byte, so the loop always advances.
        i += l < 1 || l > len - i ? (l < 1 ? 1 : len - i) : l;
    }
    // The closing offset gives the last character its length. There is one more entry than there
    // are characters, and an empty word gives just 0.
    off.push_back(len);
}

static const ZEVA_lts *_pick(const ZEVA_ltsmgr *m, const char *name, int32_t len)
{
    const ZEVA_lts *t = _set(m, name, len);
    // An unknown or missing name falls back to the first set, which may itself be absent.
    return t ? t : m ? m->sets[0] : NULL;
}

int ZEVA_ltsmgr_search_in(const ZEVA_ltsmgr *m, const ZEVA_lexmgr *lexmgr, const ZEVA_voice *voice,
                          const char *name, int32_t name_len, ZEVA_lexicon_search *lxsrch,
                          ZEVA_lts_search *ltssrch, const char *word, int32_t word_len)
{
    // Done before the checks, so a call that fails leaves no earlier result in the record.
    ZEVA_lts_search_reset(ltssrch);
    const ZEVA_lts *t = _pick(m, name, name_len);
    if (!t || !lexmgr || !voice || !lxsrch || !ltssrch || !ltssrch->pron)
        return 0;
    if (!word || word_len < 0)
        word = "", word_len = 0;
    Search s = {};
    s.lts = t;
    s.lexmgr = lexmgr;
    s.voice = voice;
    s.lxsrch = lxsrch;
    s.opts = ltssrch;
    s.word = word;
    _chars(word, word_len, s.off);
    s.n = (int)s.off.size() - 1;
    s.run();
    // The order matters: repeated phones go first so that they do not take part in the stress
    // groups, and replacement comes last because its keys may include the final stress digits.
    std::string p = _regularise(s.pron);
    _restress(t, p);
    _remap(t, p);
    // Holds the chunks as they were chosen, before the clean-up passes.
    if (ltssrch->trace)
        ZEVA_buf_add(ltssrch->trace, s.trace.c_str());
    return _set_pron(ltssrch, p);
}

int ZEVA_ltsmgr_spell_in(const ZEVA_lexmgr *lexmgr, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch,
                         const char *word, int32_t word_len)
{
    ZEVA_lts_search_reset(ltssrch);
    if (!lxsrch || !ltssrch || !ltssrch->pron)
        return 0;
    std::string pron;
    std::vector<int32_t> off;
    if (word && word_len > 0)
        _chars(word, word_len, off);
    // Written as i + 1 because off stays empty for an empty word, and size() - 1 would wrap round.
    for (size_t i = 0; i + 1 < off.size(); i++) {
        const char *c = word + off[i];
        int32_t cl = off[i + 1] - off[i];
        // The entry named "letter" gives a character's spoken name and goes first; the primary
        // entry stands in when there is none. A character with neither is left out.
        if (ZEVA_lexmgr_lookup_in(lexmgr, lxsrch, c, cl, "letter", 6) ||
            ZEVA_lexmgr_lookup_in(lexmgr, lxsrch, c, cl, NULL, 0))
            _append(pron, lxsrch->pron, strlen(lxsrch->pron));
    }
    return _set_pron(ltssrch, pron);
}

const char *ZEVA_lts_regularise_in(const ZEVA_ltsmgr *m, const char *name, int32_t name_len,
                                   ZEVA_lts_search *ltssrch)
{
    // The set's tables are not used by this pass; a set just has to exist for the call to succeed.
    if (!_pick(m, name, name_len) || !ltssrch || !ltssrch->pron)
        return NULL;
    _set_pron(ltssrch, _regularise(ltssrch->pron));
    return ltssrch->pron;
}

const char *ZEVA_lts_restress_in(const ZEVA_ltsmgr *m, const char *name, int32_t name_len,
                                 ZEVA_lts_search *ltssrch)
{
    const ZEVA_lts *t = _pick(m, name, name_len);
    if (!t || !ltssrch || !ltssrch->pron)
        return NULL;
    // Works on a copy, because replacing phones can make the text longer than the record's buffer.
    std::string p = ltssrch->pron;
    _restress(t, p);
    _remap(t, p);
    _set_pron(ltssrch, p);
    // Read after _set_pron, which may have moved the buffer. The text belongs to the record and
    // changes with its next use.
    return ltssrch->pron;
}
