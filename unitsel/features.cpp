/* Feature architecture: entries over the extractor catalog, their value
   encodings, the architecture's image block, the extraction pass over an
   utterance with token collection in build mode, and the diagnostic
   records. The architecture never grows past its capacity, and the id of
   every name in its name dictionary is the entry's position + 1, so a
   rejected feature must leave no trace. */
#include "unitsel/features.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "front/ZEVA_buf.h"
#include "front/spurt.h"
#include "unitsel/fx_catalog.h"
#include "voice/voice.h"
#include "voice/voice_tdat.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/misc.h"

// Keeps the ordered list of features that make up one unit's vector, and fills those vectors for
// an utterance. ZEVA_featmgr_add_mgr gives each feature its own columns, run features before build
// features, so a runtime row has the layout of the front of a build row. ZEVA_featmgr_fx_mgr lets
// each entry's catalog extractor write its columns unit by unit, and in build mode offers the
// finished rows to the voice as tokens. The image functions store names, precisions and levels,
// and rebuild the list by adding the features again in the same order.
struct ZEVA_featmgr {
    ZUTA_dict *names; /* resolved catalog names; id = position + 1 */
    // Allocated once at full capacity and not moved afterwards, so pointers from
    // ZEVA_feat_feat_mgr stay good until ZEVA_featmgr_delete.
    ZEVA_feat *entries;
    // count is nrun + nbuild, with the run features in entries 0 to nrun - 1. The widths count
    // columns, not features: run features of 1 and 3 columns followed by a build feature of 2 give
    // runwidth 4 and width 6.
    int32_t capacity, count, nrun, nbuild, runwidth, width, diaglevel;
};

static const char *const _POS[6] = {"-", "CONTENT", "CONTENT", "CONTENT", "CONTENT", "AUX"};
static const char *const _ENDTONE[5] = {"-", "L-H", "L-H", "L-H", "L-L"};
// Indexed by the type code from ZEVA_FX_TYPES, so the order must follow those codes.
static const char *const _TYPE_NAMES[6] = {"", "fixed_point", "integer", "index", "dictionary", "boolean"};

/* ---- life and building ---- */

ZEVA_featmgr *ZEVA_featmgr_new(int32_t capacity)
{
    if (capacity < 0)
        return nullptr;
    // The counters are not set below; they rely on ZUTA_calloc returning zeroed memory.
    ZEVA_featmgr *m = (ZEVA_featmgr *)ZUTA_calloc(sizeof *m, 1);
    if (!m)
        return nullptr;
    m->capacity = capacity;
    m->names = ZUTA_dict_new_empty(capacity > 0 ? capacity : 1);
    m->entries = (ZEVA_feat *)ZUTA_calloc(sizeof(ZEVA_feat), capacity);
    if (!m->names || !m->entries) {
        ZEVA_featmgr_delete(m);
        return nullptr;
    }
    return m;
}

// The dictionaries the entries point to come from the voice and are left alone; only the name
// dictionary is the manager's own.
void ZEVA_featmgr_delete(ZEVA_featmgr *m)
{
    if (!m)
        return;
    ZUTA_dict_delete(m->names);
    ZUTA_free(m->entries);
    ZUTA_free(m);
}

// Accepts abbreviations: ph matches phone, since only len bytes are compared. With max one above
// the word's length, phones fails at its sixth byte, where the word has its terminator.
static int _starts(const char *word, const char *text, int32_t len, int32_t max)
{
    if (len <= 0)
        return 0;
    int32_t n = len < max ? len : max;
    return strncmp(word, text, (size_t)n) == 0;
}

int ZEVA_featmgr_level(const char *level, int32_t level_len)
{
    if (!level || level_len <= 0)
        return ZEVA_FX_LEVEL_OTHER;
    /* at most the word and its terminator are compared */
    if (_starts("phone", level, level_len, 6))
        return ZEVA_FX_LEVEL_PHONE;
    if (_starts("word", level, level_len, 5))
        return ZEVA_FX_LEVEL_WORD;
    if (_starts("syllable", level, level_len, 9))
        return ZEVA_FX_LEVEL_SYL;
    return ZEVA_FX_LEVEL_OTHER;
}

static void _log(ZEVA_voice *voice, const char *msg, const char *name, int32_t len)
{
    ZEVA_buf *e = ZEVA_voice_error(voice);
    if (!e)
        return;
    ZEVA_buf_add(e, msg);
    // The name need not be terminated within len, so a terminated copy goes to the buffer.
    ZEVA_buf_add(e, std::string(name ? name : "", name && len > 0 ? (size_t)ZUTA_strnlen(name, len) : 0).c_str());
}

/* First catalog row whose name begins with the text; the catalog is in
   byte order, so an exact name always selects itself. */
static int32_t _catalog_index(const char *name, int32_t len)
{
    // A NUL inside the len bytes is refused, because strncmp would stop there and ignore whatever
    // follows it.
    if (!name || len <= 0 || memchr(name, '\0', (size_t)len))
        return -1;
    for (int32_t i = 0; i < ZEVA_FX_NCAT; i++)
        if (strncmp(ZEVA_FX_LBL[i], name, (size_t)len) == 0)
            return i;
    return -1;
}

// The result is borrowed from the voice, so an entry that keeps it must not outlive the voice's
// dictionary.
static ZUTA_dict *_level_dict(ZEVA_voice *voice, int32_t level)
{
    switch (level) {
    case ZEVA_FX_LEVEL_PHONE: return ZEVA_voice_pdict(voice);
    case ZEVA_FX_LEVEL_WORD: return ZEVA_voice_wdict(voice);
    case ZEVA_FX_LEVEL_SYL: return ZEVA_voice_sdict(voice);
    default: return ZEVA_voice_mdict(voice);
    }
}

// Adds a feature, or updates it if it is already there. A repeated name keeps its id, offset and
// columns and only takes the new precision and, for a dictionary feature, the new level.
int ZEVA_featmgr_add_mgr(ZEVA_voice *voice, ZEVA_featmgr *m, const char *name, int32_t name_len, int32_t level,
                         int32_t precision)
{
    if (!m)
        return 0;
    int32_t i = _catalog_index(name, name_len);
    /* a catalog row without its extractor cannot be extracted: refused
       like an unknown name */
    if (i < 0 || !ZEVA_FX_FUNCTIONS[i]) {
        _log(voice, "Feat: Feature not in architecture: ", name, name_len);
        return 0;
    }
    /* entries are known by their catalog name, so that a prefix and the
       full name never make two entries of one feature */
    const char *label = ZEVA_FX_LBL[i];
    int32_t label_len = (int32_t)strlen(label);
    int32_t id = ZUTA_dict_lookup_word(m->names, label, label_len);
    if (id <= 0) {
        // The checks for space and order come before ZUTA_dict_add_entry, so a feature refused by
        // them uses up no id.
        if (m->count == m->capacity) {
            _log(voice, "Feat: Features array is full: ", name, name_len);
            return 0;
        }
        int32_t w = ZEVA_FX_WIDTH[i], bidx;
        if (ZEVA_FX_BUILD[i]) {
            // Column of this feature counted from the first build column, taken before width
            // grows. With runwidth 4 and width 6 it is 2.
            bidx = m->width - m->runwidth;
        } else {
            // A run feature placed after build columns would lie outside the first runwidth
            // columns, which are all a runtime row has.
            if (m->nbuild > 0) {
                _log(voice, "Feat: Adding a run feature after a build feature: ", name, name_len);
                return 0;
            }
            bidx = -1;
        }
        id = ZUTA_dict_add_entry(m->names, label, label_len);
        // The id is used as an index below, so any other value would reach the wrong entry;
        // counters and entries are still untouched at this point.
        if (id != m->count + 1)
            return 0;
        if (ZEVA_FX_BUILD[i]) {
            m->nbuild++;
        } else {
            m->nrun++;
            m->runwidth += w;
        }
        ZEVA_feat *f = &m->entries[m->count];
        f->bidx = bidx;
        f->offset = m->width;
        m->count++;
        m->width += w;
    }
    // New and known features meet here, with id - 1 as the position in both cases.
    ZEVA_feat *f = &m->entries[id - 1];
    f->aidx = i;
    f->fidx = id - 1;
    f->precision = precision;
    // Other types store level 0 whatever the caller passed, and that 0 is also what goes into the
    // image.
    if (ZEVA_FX_TYPES[i] == ZEVA_FX_DICTIONARY) {
        f->level = level;
        f->dictionary = _level_dict(voice, level);
    } else {
        f->level = 0;
        f->dictionary = nullptr;
    }
    return 1;
}

int ZEVA_featmgr_set_feat_mgr(ZEVA_voice *voice, ZEVA_featmgr *m, const char *name, int32_t name_len,
                              const char *level, int32_t level_len, int32_t precision)
{
    // Only voices of the dynamic type may be changed this way; rebuilding from an image calls
    // ZEVA_featmgr_add_mgr directly and skips this test.
    if (!voice || ZEVA_voice_type(voice) != ZEVA_VOICE_DYNAM)
        return 0;
    return ZEVA_featmgr_add_mgr(voice, m, name, name_len, ZEVA_featmgr_level(level, level_len), precision);
}

ZEVA_featmgr *ZEVA_featmgr_set_diag_lvl_mgr(ZEVA_featmgr *m, int32_t level)
{
    if (m)
        m->diaglevel = level;
    return m;
}

/* ---- queries ---- */

int32_t ZEVA_featmgr_width_mgr(const ZEVA_featmgr *m) { return m ? m->width : 0; }
int32_t ZEVA_featmgr_runwidth_mgr(const ZEVA_featmgr *m) { return m ? m->runwidth : 0; }
int32_t ZEVA_featmgr_diag_lvl_mgr(const ZEVA_featmgr *m) { return m ? m->diaglevel : 0; }
int32_t ZEVA_featmgr_spurt_width_mgr(const ZEVA_featmgr *m, const ZEVA_spurt *spurt)
{
    if (!m || !spurt)
        return 0;
    // Must agree with the number of features ZEVA_featmgr_fx_mgr extracts: all of them when
    // building, else only the run features.
    return spurt->building ? m->width : m->runwidth;
}
int32_t ZEVA_featmgr_no_feats_mgr(const ZEVA_featmgr *m) { return m ? m->count : 0; }
int32_t ZEVA_featmgr_no_run_feats_mgr(const ZEVA_featmgr *m) { return m ? m->nrun : 0; }

// The range test also turns the -1 of a failed name lookup into a null pointer, which
// ZEVA_feat_featstr_mgr depends on.
const ZEVA_feat *ZEVA_feat_feat_mgr(const ZEVA_featmgr *m, int32_t fidx)
{
    return m && fidx >= 0 && fidx < m->count ? &m->entries[fidx] : nullptr;
}

const char *ZEVA_featmgr_featname_mgr(const ZEVA_featmgr *m, int32_t fidx)
{
    const ZEVA_feat *f = ZEVA_feat_feat_mgr(m, fidx);
    return f ? ZEVA_FX_LBL[f->aidx] : ZUTA_EMPTY_STRING;
}

int32_t ZEVA_featmgr_feat_width_mgr(const ZEVA_featmgr *m, int32_t fidx)
{
    const ZEVA_feat *f = ZEVA_feat_feat_mgr(m, fidx);
    return f ? ZEVA_FX_WIDTH[f->aidx] : 0;
}

int32_t ZEVA_featmgr_supidx_mgr(const ZEVA_featmgr *m, int32_t fidx)
{
    // A run feature has no place among the build columns, so it gives -1 just like an index out of
    // range.
    return m && fidx >= m->nrun && fidx < m->count ? m->entries[fidx].bidx : -1;
}

int32_t ZEVA_featmgr_fidx_mgr(const ZEVA_featmgr *m, const char *name, int32_t len)
{
    if (!m || !name || len <= 0)
        return -1;
    // Ids start at 1, so a lookup result of 0 becomes -1. The text goes straight to the name
    // dictionary, without the prefix search of _catalog_index.
    return ZUTA_dict_lookup_word(m->names, name, len) - 1;
}

const ZEVA_feat *ZEVA_feat_featstr_mgr(const ZEVA_featmgr *m, const char *name, int32_t len)
{
    return ZEVA_feat_feat_mgr(m, ZEVA_featmgr_fidx_mgr(m, name, len));
}

int32_t ZEVA_feat_gettype(const ZEVA_feat *feat) { return feat ? ZEVA_FX_TYPES[feat->aidx] : 0; }

/* ---- conversions ---- */

int32_t ZEVA_feat_ext2int_float(const ZEVA_feat *feat, float x)
{
    /* a precision read from an image may be anything: keep the cast
       defined */
    return ZUTA_trunc_int32((double)x * pow(10.0, (double)feat->precision));
}

// Undoes the scaling of ZEVA_feat_ext2int_float: with precision 2, 1.5 is stored as 150 and 150
// gives 1.5 again. Neither function checks feat, so it must not be null.
float ZEVA_feat_int2ext_float(const ZEVA_feat *feat, int32_t v)
{
    return (float)((double)v / pow(10.0, (double)feat->precision));
}

int32_t ZEVA_feat_ext2int_dict(const ZEVA_feat *feat, const char *word)
{
    if (!feat || !feat->dictionary || !word)
        return 0;
    return ZUTA_dict_lookup_word(feat->dictionary, word, (int32_t)strlen(word));
}

// Gives a hyphen for a missing dictionary, an unknown id or an empty word, so the result can be
// printed without a test.
const char *ZEVA_feat_int2ext_dict(const ZEVA_feat *feat, int32_t v)
{
    if (!feat || !feat->dictionary)
        return ZUTA_HYPHEN;
    const char *w = ZUTA_dict_lookup_index(feat->dictionary, v);
    return w && *w ? w : ZUTA_HYPHEN;
}

int32_t ZEVA_feat_dict_id(const ZEVA_feat *feat, const char *word, int32_t len)
{
    if (!feat || !feat->dictionary || !word || len <= 0)
        return 0;
    int32_t id = ZUTA_dict_lookup_word(feat->dictionary, word, len);
    // Only a dictionary in edit mode takes the new word, so this call can change the voice's
    // dictionary; in other modes the 0 is returned.
    if (id == 0 && feat->dictionary->mode == ZUTA_DICT_EDIT)
        id = ZUTA_dict_add_entry(feat->dictionary, word, len);
    return id;
}

/* ---- image block ---- */

static int64_t _names_sz(const ZEVA_featmgr *m)
{
    int64_t L = 0;
    for (int32_t k = 0; k < m->count; k++)
        L += (int64_t)strlen(ZEVA_FX_LBL[m->entries[k].aidx]) + 1;
    return L;
}

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8.
static int64_t _pad4(int64_t n) { return (n + 3) & ~(int64_t)3; }

int32_t ZEVA_featmgr_data_sz(const ZEVA_featmgr *m)
{
    if (!m)
        return 4;
    // Count, then 8 bytes per feature, then the names with their terminators. One feature with a
    // five-letter name takes 4 + 8 + 6 = 18 bytes, padded to 20.
    return (int32_t)_pad4(4 + 8 * (int64_t)m->count + _names_sz(m));
}

// Writes exactly ZEVA_featmgr_data_sz bytes, which out must have room for, and returns the
// position after them. A null architecture is written as a count of 0.
char *ZEVA_featmgr_fill_data(const ZEVA_featmgr *m, char *out)
{
    if (!out)
        return out;
    char *p = out;
    uint32_t n = m ? (uint32_t)m->count : 0;
    memcpy(p, &n, 4);
    p += 4;
    for (uint32_t k = 0; k < n; k++) {
        // Precision comes before level; ZEVA_featmgr_new_const_sz reads the pair back in this
        // order.
        uint32_t pl[2] = {(uint32_t)m->entries[k].precision, (uint32_t)m->entries[k].level};
        memcpy(p, pl, 8);
        p += 8;
    }
    for (uint32_t k = 0; k < n; k++) {
        const char *s = ZEVA_FX_LBL[m->entries[k].aidx];
        size_t len = strlen(s) + 1;
        memcpy(p, s, len);
        p += len;
    }
    // Padding is measured from out, not from the address itself, so the size does not depend on
    // where the block lies.
    while ((p - out) & 3)
        *p++ = '\0';
    return p;
}

int32_t ZEVA_featmgr_desc_sz(const ZEVA_featmgr *) { return 2; }

// Describes the same bytes as two runs, the integers and the padded names. The 20-byte block of
// one five-letter feature is 3 integers and 8 characters. desc needs room for both records.
ZEVA_voice_desc *ZEVA_featmgr_fill_desc(const ZEVA_featmgr *m, ZEVA_voice_desc *desc)
{
    if (!desc)
        return desc;
    int32_t n = m ? m->count : 0;
    desc[0].n = 2 * n + 1;
    desc[0].type = ZEVA_INT;
    desc[1].n = m ? (int32_t)_pad4(_names_sz(m)) : 0;
    desc[1].type = ZEVA_CHAR;
    return desc + 2;
}

// Rebuilds an architecture from at most avail bytes, giving null and freeing the partial result if
// a feature is refused. The entries take their labels from the catalog and copies of the numbers,
// so nothing in them points into the block.
ZEVA_featmgr *ZEVA_featmgr_new_const_sz(ZEVA_voice *voice, const void *block, int64_t avail)
{
    if (!block || avail < 4)
        return nullptr;
    const char *b = (const char *)block;
    uint32_t n;
    memcpy(&n, b, 4);
    /* every feature takes at least 8 + 2 bytes */
    if ((int64_t)n > (avail - 4) / 10)
        return nullptr;
    ZEVA_featmgr *m = ZEVA_featmgr_new((int32_t)n);
    if (!m)
        return nullptr;
    const char *name = b + 4 + 8 * (int64_t)n, *end = b + avail;
    for (uint32_t k = 0; k < n; k++) {
        // The search stops at the end of the block; once the names have used it up, the length is
        // 0 and the next feature is refused.
        const char *nul = (const char *)memchr(name, '\0', (size_t)(end - name));
        uint32_t pl[2];
        memcpy(pl, b + 4 + 8 * (int64_t)k, 8);
        // A repeated name would only update its earlier entry, and the count comparison below
        // catches that because count stays behind k + 1.
        int32_t len = nul ? (int32_t)(nul - name) : 0;
        /* the stored name must be a catalog name itself: a prefix would
           rebuild a block of another size */
        if (!nul || !ZEVA_featmgr_add_mgr(voice, m, name, len, (int32_t)pl[1], (int32_t)pl[0]) ||
            m->count != (int32_t)k + 1 || strcmp(ZEVA_FX_LBL[m->entries[k].aidx], name) != 0) {
            ZEVA_featmgr_delete(m);
            return nullptr;
        }
        name = nul + 1;
    }
    // The names may fit while their padding does not: a block cut to 18 bytes passes the loop but
    // needs 20.
    if (ZEVA_featmgr_data_sz(m) > avail) {
        ZEVA_featmgr_delete(m);
        return nullptr;
    }
    return m;
}

// No length is given, so the extent is derived from the stored count and the longest catalog name.
// The block must hold at least the four count bytes.
ZEVA_featmgr *ZEVA_featmgr_new_const(ZEVA_voice *voice, const void *block)
{
    if (!block)
        return nullptr;
    uint32_t n;
    memcpy(&n, block, 4);
    size_t longest = 0;
    for (int k = 0; k < ZEVA_FX_NCAT; k++)
        longest = std::max(longest, strlen(ZEVA_FX_LBL[k]));
    /* a count no catalog could fill is refused before it sizes anything */
    if (n > (uint32_t)(INT32_MAX / 8))
        return nullptr;
    int64_t extent = 4 + (int64_t)n * (8 + (int64_t)longest + 1);
    return ZEVA_featmgr_new_const_sz(voice, block, extent);
}

/* ---- extraction ---- */


static void _collect(const ZEVA_featmgr *m, ZEVA_spurt *spurt, ZEVA_voice *voice, int32_t u, const int32_t *row,
                     int32_t kij1, int32_t kij2)
{
    // A unit with a negative join value is not collected, in line with dm_kij, which prices such a
    // value as impossible. If the architecture lacks either feature, the test is off.
    if (kij1 >= 0 && kij2 >= 0 && (row[kij1] < 0 || row[kij2] < 0))
        return;
    // The pair of phones picks the token slot, p1 * units + p2: with 50 units, phones 3 and 7 give
    // slot 157.
    int p1 = ZEVA_spurt_uidx_p1(spurt, u), p2 = ZEVA_spurt_uidx_p2(spurt, u);
    int nr = ZEVA_voice_no_rphones(voice);
    // A bad pair is logged and only this unit is skipped; extraction goes on with the next one.
    if (p1 > nr || p2 > nr || p1 < 0 || p2 < 0) {
        ZEVA_buf *e = ZEVA_voice_error(voice);
        ZEVA_buf_add(e, "Feat: bad phone name: ");
        ZEVA_buf_add(e, ZUTA_dict_lookup_index(ZEVA_voice_pdict(voice), p1));
        ZEVA_buf_add(e, "-");
        ZEVA_buf_add(e, ZUTA_dict_lookup_index(ZEVA_voice_pdict(voice), p2));
        ZEVA_buf_add(e, "\n");
        return;
    }
    /* the token buffers take rows of the voice's width */
    if (ZEVA_voice_feat_width(voice) == m->width)
        ZEVA_voice_add_tkn(voice, p1 * ZEVA_voice_no_sunits(voice) + p2, row);
}

// Fills spurt->fx, one row per unit. The caller must have finalised the voice's features,
// allocated a matrix of the right shape and brought the spurt to ZEVA_SPURT_PROS_END; otherwise
// the spurt is failed before any row is written.
void ZEVA_featmgr_fx_mgr(const ZEVA_featmgr *m, ZEVA_spurt *spurt)
{
    if (!spurt)
        return;
    ZEVA_voice *voice = spurt->voice;
    if (!voice) {
        ZEVA_spurt_fail(spurt, "Fx: Cannot extract features without valid voice\n");
        return;
    }
    if (!m || !ZEVA_voice_features_finalised(voice)) {
        ZEVA_spurt_fail(spurt, "Fx: Cannot extract features without complete feature model\n");
        return;
    }
    int32_t sw = ZEVA_featmgr_spurt_width_mgr(m, spurt);
    int32_t units = ZEVA_spurt_no_units(spurt);
    /* a matrix of another shape than the architecture's rows is as good
       as none */
    if (!spurt->fx || spurt->fx_width != sw || spurt->fx_rows < units) {
        ZEVA_spurt_fail(spurt, "Fx: No feature system finalised\n");
        return;
    }
    if (spurt->status != ZEVA_SPURT_PROS_END) {
        ZEVA_spurt_fail(spurt, "Features: spurt status error, expects ZEVA_SPURT_PROS_END\n");
        return;
    }
    spurt->status = ZEVA_SPURT_FEAT_START;
    int build = spurt->building != 0;
    // Chosen by the same flag as sw, so the offsets of the extracted features stay inside the row.
    int32_t nf = build ? m->count : m->nrun;
    // Looked up once, before the loop; -1 marks a missing feature and switches off the filter in
    // _collect.
    const ZEVA_feat *kij1 = ZEVA_feat_featstr_mgr(m, "kijp1", 5), *kij2 = ZEVA_feat_featstr_mgr(m, "kijp2", 5);
    int32_t k1 = kij1 ? kij1->offset : -1, k2 = kij2 ? kij2->offset : -1;
    ZEVA_diag *diag = spurt->diag;
    for (int32_t u = 0; u < units; u++) {
        // The product is formed in size_t so that many units times a wide row cannot overflow 32
        // bits. The diagnostic records use the same layout, one per column.
        int32_t *row = spurt->fx + (size_t)u * (size_t)sw;
        ZEVA_diag *d = diag ? diag + (size_t)u * (size_t)sw : nullptr;
        for (int32_t k = 0; k < nf; k++) {
            const ZEVA_feat *f = &m->entries[k];
            ZEVA_FX_FUNCTIONS[f->aidx](spurt, row + f->offset, u, f, d ? d + f->offset : nullptr);
        }
        // Collection waits until the whole row is filled, since it reads the join columns and
        // passes on the full row.
        if (build)
            _collect(m, spurt, voice, u, row, k1, k2);
    }
    spurt->status = ZEVA_SPURT_FEAT_END;
}

// Extracts a single unit into a new vector that the caller must free. It checks neither the
// spurt's status nor the upper bound of lidx, writes no diagnostics and collects no tokens.
int32_t *ZEVA_featmgr_fx_lidx_mgr(const ZEVA_featmgr *m, ZEVA_spurt *spurt, int32_t lidx)
{
    if (!m || !spurt)
        return nullptr;
    // Sized for all columns even when only run features are extracted; the build columns then keep
    // the zeros they were allocated with.
    int32_t *vec = (int32_t *)ZUTA_calloc(sizeof(int32_t), m->width);
    if (!vec)
        return nullptr;
    // A negative lidx restricts the extraction to run features even while building.
    int32_t nf = lidx >= 0 && spurt->building ? m->count : m->nrun;
    for (int32_t k = 0; k < nf; k++) {
        const ZEVA_feat *f = &m->entries[k];
        ZEVA_FX_FUNCTIONS[f->aidx](spurt, vec + f->offset, lidx, f, nullptr);
    }
    return vec;
}

/* ---- diagnostics ---- */

ZEVA_diag *ZEVA_diag_new(int32_t n) { return (ZEVA_diag *)ZUTA_calloc(sizeof(ZEVA_diag), n > 0 ? n : 0); }

void ZEVA_diag_clear(ZEVA_diag *d, int32_t n)
{
    if (d && n > 0)
        memset((void *)d, 0, sizeof(ZEVA_diag) * (size_t)n);
}

void ZEVA_diag_delete(ZEVA_diag *d) { ZUTA_free(d); }
// Plain pointer arithmetic: k is not checked against the number of records.
ZEVA_diag *ZEVA_diag_val(ZEVA_diag *d, int32_t k) { return d ? d + k : nullptr; }

// The type decides which value field is written: text for dictionary features, fval for fixed
// point, ival for the rest. The other fields keep their old contents, so read type first.
void ZEVA_featmgr_set_diag(const ZEVA_feat *feat, ZEVA_diag *d, int32_t v)
{
    if (!d || !feat)
        return;
    d->type = ZEVA_FX_TYPES[feat->aidx];
    if (d->type == ZEVA_FX_DICTIONARY) {
        const char *w = ZEVA_feat_int2ext_dict(feat, v);
        d->text = *w ? w : ZUTA_HYPHEN;
    } else if (d->type == ZEVA_FX_FIXED_POINT) {
        d->fval = ZEVA_feat_int2ext_float(feat, v);
    } else {
        d->ival = v;
    }
    d->label = ZEVA_FX_LBL[feat->aidx];
}

/* Records for features 0 .. nf - 1 from a vector of their columns. */
static void _vec_ext(const ZEVA_featmgr *m, int32_t nf, const int32_t *vec, ZEVA_diag *d)
{
    for (int32_t k = 0; k < nf; k++) {
        const ZEVA_feat *f = &m->entries[k];
        // A feature of several columns gets one record per column, each with the same label and
        // type.
        for (int32_t c = 0; c < ZEVA_FX_WIDTH[f->aidx]; c++)
            ZEVA_featmgr_set_diag(f, d + f->offset + c, vec[f->offset + c]);
    }
}

// Expects a vector with all columns, build features included, so d needs room for the
// architecture's full width.
void ZEVA_featmgr_tk_ext_mgr(const ZEVA_featmgr *m, const ZEVA_voice *voice, const int32_t *vec, ZEVA_diag *d)
{
    if (m && vec && d && m->count > 0 && ZEVA_voice_tdat_finalised(voice))
        _vec_ext(m, m->count, vec, d);
}

void ZEVA_featmgr_tdat_ext_mgr(const ZEVA_featmgr *m, const ZEVA_voice *voice, int p1, int p2, int tk,
                               ZEVA_diag *d)
{
    int ns = ZEVA_voice_no_sunits(voice);
    if (!ZEVA_voice_tdat_finalised(voice) || p1 < 0 || p2 < 0 || p1 >= ns || p2 >= ns)
        return;
    // tk is passed on unchecked; a null vector coming back is ignored by ZEVA_featmgr_tk_ext_mgr.
    ZEVA_featmgr_tk_ext_mgr(m, voice, ZEVA_voice_tk(voice, p1, p2, tk), d);
}

void ZEVA_featmgr_spurt_ext_mgr(const ZEVA_featmgr *m, const ZEVA_spurt *spurt, int32_t lidx, ZEVA_diag *d)
{
    if (!m || !spurt || !d || !ZEVA_voice_features_finalised(spurt->voice))
        return;
    if (lidx < 0 || lidx >= ZEVA_spurt_no_units(spurt))
        return;
    const int32_t *row = ZEVA_spurt_tgt(spurt, lidx);
    // A row made for another width would be read with the wrong offsets, so d is left untouched.
    if (!row || spurt->fx_width != ZEVA_featmgr_spurt_width_mgr(m, spurt))
        return;
    _vec_ext(m, spurt->building ? m->count : m->nrun, row, d);
}

void TEMP_print_feature_architecture_mgr(const ZEVA_featmgr *m)
{
    if (!m)
        return;
    for (int32_t k = 0; k < m->count; k++) {
        const ZEVA_feat *f = &m->entries[k];
        int32_t t = ZEVA_FX_TYPES[f->aidx];
        printf("%s aidx:%d fidx:%d width:%d bidx:%d %s %d %d\n", ZEVA_FX_LBL[f->aidx], f->aidx, f->fidx,
               ZEVA_FX_WIDTH[f->aidx], f->bidx, t >= 1 && t <= 5 ? _TYPE_NAMES[t] : "", f->precision, f->level);
    }
}

/* ---- helpers shared by the extractors ---- */

int is_content(const ZEVA_spurt *spurt, int widx)
{
    if (!spurt || widx < 0 || widx >= spurt->no_words)
        return 0;
    return spurt->words[widx].freq != 3;
}

int is_accented(const ZEVA_spurt *spurt, int sidx)
{
    if (!spurt || sidx < 0 || sidx >= spurt->no_syls)
        return 0;
    // Stress alone is not enough, the word must count as content too; a syllable with a word index
    // out of range gives 0 through is_content.
    return spurt->syls[sidx].stress == 1 && is_content(spurt, spurt->syls[sidx].widx);
}

const char *get_pos(const ZEVA_spurt *spurt, int widx)
{
    if (!spurt || widx < 0 || widx >= spurt->no_words)
        return ZUTA_HYPHEN;
    // Shifts freq to a table index and clamps it: 1 gives slot 3, CONTENT, 3 gives slot 5, AUX,
    // and -2 or less gives the hyphen.
    int k = spurt->words[widx].freq + 2;
    return _POS[k < 0 ? 0 : k > 5 ? 5 : k];
}

const char *get_end_tone(const ZEVA_spurt *spurt)
{
    // A null spurt becomes -1 and so falls out of the table's range. Breaks 1 to 3 share L-H, and
    // 4 gives L-L.
    int t = spurt ? spurt->pst_break : -1;
    return t >= 0 && t <= 4 ? _ENDTONE[t] : ZUTA_HYPHEN;
}

// Units 1 and 2 give 0, units 3 and 4 give 1. Unit 0 needs its own case because integer division
// would turn (0 - 1) / 2 into 0.
int get_hp_pidx(int u) { return u == 0 ? -1 : (u - 1) / 2; }

const char *get_feat_position(int i, int n)
{
    if (i < 0 || i >= n)
        return "None";
    // Tested before the first position, since with n = 1 the index 0 is both first and last.
    if (n == 1)
        return "Mono";
    if (i == 0)
        return "Init";
    if (i == n - 1)
        return "Final";
    return "Mid";
}

// Converts n * hz to a semitone number in which 440 Hz is 69: 440 / 6.875 is 64, its base-2
// logarithm 6, and 6 * 12 - 3 = 69.
float ZEVA_hz2midi(int n, float hz)
{
    float x = (float)n * hz;
    // Keeps zero and negative input away from the logarithm. The result jumps here, from 0 to
    // about 15.5 at 20 Hz.
    if (x < 20.0f)
        return 0.0f;
    float q = x / 6.875f;
    return (float)(log((double)q) / log(2.0) * 12.0 - 3.0);
}
