/* The utterance record: lifecycle, record arrays, accessors and unit
   arithmetic. The parser, pronunciation, syllabification, prosody, feature
   and lattice stages fill it; each lives in its own file. */
#include "front/spurt.h"

#include <string.h>

#include "audio/abuf.h"
#include "audio/compression.h"
#include "audio/pmod.h"
#include "audio/trans.h"
#include "dsp/dsputils2.h"
#include "front/xml.h"
#include "unitsel/features.h"
#include "unitsel/lattice.h"
#include "unitsel/prune.h"
#include "voice/voice.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/tpxml.h"

/* Initial capacity (also the growth step) and the capacity above which
   clear gives the memory back, per array. */
enum {
    // Each limit is five times its initial size, so arrays of moderate size are kept for the next
    // utterance. A phone array of 400 records survives a clear; one of 480 is freed and starts
    // again at 80.
    _TAGS_INIT = 5, _TAGS_LIMIT = 25,
    _ATTRIBS_INIT = 20, _ATTRIBS_LIMIT = 100,
    _WORDS_INIT = 10, _WORDS_LIMIT = 50,
    _TAGREFS_INIT = 5, _TAGREFS_LIMIT = 25,
    _SYLS_INIT = 20, _SYLS_LIMIT = 100,
    _PHONES_INIT = 80, _PHONES_LIMIT = 400,
};
enum { _LOCAL_DICT_SIZE = 20, _LOCAL_DICT_LIMIT = 200 };

// The location -1 marks a dictionary as the utterance's own. _own_dict tests it before a phone
// dictionary is freed, since that one may belong to the voice.
static ZUTA_dict *_local_dict(void)
{
    ZUTA_dict *d = ZUTA_dict_new_empty(_LOCAL_DICT_SIZE);
    ZUTA_dict_set_loc(d, -1);
    return d;
}

static inline bool _own_dict(const ZUTA_dict *d) { return d && d->loc == -1; }

/* Geometric storage behind a fixed growth step: half as much again. */
static int32_t _more(int64_t mem, int64_t need)
{
    // The sum is formed in 64 bits so that it cannot overflow before the cap at INT32_MAX. Storage
    // for 240 records asked for 320 becomes 360; asked for 400 after that it becomes 540, and 480
    // then fits without another copy.
    int64_t m = mem + mem / 2;
    if (m < need)
        m = need;
    return m > INT32_MAX ? INT32_MAX : (int32_t)m;
}

/* Grows a record array's capacity by step zeroed records; the storage
   grows geometrically, so each record is copied a bounded number of times. */
template <typename T> static bool _grow(T *&arr, int32_t &cap, int32_t &mem, int32_t step)
{
    if ((int64_t)cap + step > INT32_MAX)
        return false;
    // cap counts the zeroed records open to use, mem the records allocated. Reallocation may move
    // the array, so record pointers taken before a growth must be fetched again. If it fails, the
    // array and both sizes stay as they were.
    if (cap + step > mem) {
        int32_t m = _more(mem, (int64_t)cap + step);
        T *p = (T *)ZUTA_realloc(arr, sizeof(T) * (size_t)m);
        if (!p)
            return false;
        arr = p;
        mem = m;
    }
    memset((void *)(arr + cap), 0, sizeof(T) * (size_t)step);
    cap += step;
    return true;
}

/* Frees an array above its limit and takes it back to its initial size;
   zero-fills it over its capacity either way. */
template <typename T> static void _shrink_zero(T *&arr, int32_t &cap, int32_t &mem, int32_t init, int32_t limit)
{
    if (cap > limit) {
        ZUTA_free(arr);
        arr = (T *)ZUTA_calloc(sizeof(T), init);
        cap = mem = init;
    }
    // Clearing cap records is enough, because _grow zeroes the storage between cap and mem when it
    // brings it into use.
    memset((void *)arr, 0, sizeof(T) * (size_t)cap);
}

// Phone capacity expressed in units, by the same formula as ZEVA_spurt_update_units: 80 phones
// make 162 units with two sub-units per phone and 81 without sub-units.
static int32_t _cap_units(int32_t k, int32_t cap_phones) { return k > 0 ? k * cap_phones + 2 : cap_phones + 1; }

/* Target rows are full width in build mode, run width otherwise. */
static int32_t _fx_width(const ZEVA_voice *v, int32_t building)
{
    return building ? ZEVA_voice_feat_width(v) : ZEVA_voice_feat_runwidth(v);
}

// The NULL matrix left here makes ZEVA_spurt_tgt return NULL until a new one is allocated.
static void _fx_free(ZEVA_spurt *s)
{
    ZUTA_free(s->fx);
    ZEVA_diag_delete(s->diag);
    s->fx = NULL;
    s->diag = NULL;
    s->fx_width = s->fx_rows = s->fx_mem = 0;
}

/* The diagnostic records follow the matrix cell for cell, when the voice
   keeps them. */
static void _fx_alloc(ZEVA_spurt *s, int32_t width, const ZEVA_voice *v, int32_t mem_rows = 0)
{
    // The old contents are dropped, not copied. The row count comes from cap_units, so callers
    // must bring that up to date first.
    _fx_free(s);
    s->fx_width = width > 0 ? width : 0;
    s->fx_rows = s->cap_units;
    s->fx_mem = mem_rows > s->fx_rows ? mem_rows : s->fx_rows;
    s->fx = (int32_t *)ZUTA_calloc(sizeof(int32_t), s->fx_mem * (s->fx_width ? s->fx_width : 1));
    if (ZEVA_voice_feat_diaglevel(v))
        s->diag = ZEVA_diag_new(s->fx_mem * s->fx_width);
}

static void _open_streams(ZEVA_spurt *s, const ZEVA_voice *v)
{
    // Both streams may be opened on the same file; separate handles give each its own read
    // position. A file that fails to open leaves its handle NULL.
    const char *name = ZEVA_voice_file_name(v);
    if (name && ZEVA_voice_tdat_on_disk(v))
        s->tdat_fp = fopen(name, "rb");
    if (name && ZEVA_voice_audio_on_disk(v))
        s->audio_fp = fopen(name, "rb");
}

static void _close_streams(ZEVA_spurt *s)
{
    if (s->tdat_fp)
        fclose(s->tdat_fp);
    if (s->audio_fp)
        fclose(s->audio_fp);
    s->tdat_fp = s->audio_fp = NULL;
}

// The voice is optional and borrowed: ZEVA_spurt_delete does not free it. Without one, phone names
// go into a local dictionary, and no lattice manager, pruning manager or voice stream is made.
ZEVA_spurt *ZEVA_spurt_new(ZEVA_voice *voice)
{
    ZEVA_spurt *s = (ZEVA_spurt *)ZUTA_malloc(sizeof *s);
    if (!s)
        return NULL;
    s->voice = voice;
    s->wdict = _local_dict();
    s->sdict = _local_dict();
    s->tagdict = _local_dict();
    s->attrdict = _local_dict();
    s->valdict = _local_dict();
    s->pdict = voice ? ZEVA_voice_pdict(voice) : _local_dict();

    s->tags = (ZEVA_spurt_tagrec *)ZUTA_calloc(sizeof(ZEVA_spurt_tagrec), s->cap_tags = s->mem_tags = _TAGS_INIT);
    s->attribs = (int32_t *)ZUTA_calloc(sizeof(int32_t), s->cap_attribs = s->mem_attribs = _ATTRIBS_INIT);
    s->words = (ZEVA_spurt_wordrec *)ZUTA_calloc(sizeof(ZEVA_spurt_wordrec), s->cap_words = s->mem_words = _WORDS_INIT);
    s->tagrefs = (ZEVA_spurt_tagref *)ZUTA_calloc(sizeof(ZEVA_spurt_tagref), s->cap_tagrefs = s->mem_tagrefs = _TAGREFS_INIT);
    s->syls = (ZEVA_spurt_sylrec *)ZUTA_calloc(sizeof(ZEVA_spurt_sylrec), s->cap_syls = s->mem_syls = _SYLS_INIT);
    s->phones = (ZEVA_spurt_phonerec *)ZUTA_calloc(sizeof(ZEVA_spurt_phonerec), s->cap_phones = s->mem_phones = _PHONES_INIT);

    s->error = ZEVA_buf_new(512, -1);
    s->info = ZEVA_buf_new(512, -1);
    s->hts = ZEVA_buf_new(4000, -1);
    s->spurtxml = ZEVA_buf_new(4000, -1);

    s->sunit = ZEVA_voice_unittype(voice);
    // Must come before _fx_alloc, which takes its row count from cap_units. A voice whose features
    // are not finalised gets no matrix here; ZEVA_spurt_clear can allocate it later.
    s->cap_units = _cap_units(s->sunit, s->cap_phones);
    s->building = ZEVA_voice_building(voice);
    if (ZEVA_voice_features_finalised(voice))
        _fx_alloc(s, _fx_width(voice, s->building), voice);

    s->pmd = ZEVA_pmdmgr_new();
    if (voice) {
        s->ltc = ZEVA_ltcmgr_new(s);
        s->prn = ZEVA_prnmgr_new(voice);
        _open_streams(s, voice);
    }
    // Break types are compared by number in the prosody stage, so -1 serves as the value for no
    // break given.
    s->pst_break = -1;
    strncpy(s->language, ZEVA_voice_language(voice), 3);
    s->wordtext = ZUTA_dystr_new(NULL, 64);
    s->tpxml = ZUTA_tpxml_new();
    ZEVA_spurt_xml_handlers(s);
    return s;
}

// Readies the utterance for reuse with the same voice, keeping storage of moderate size to save
// allocations. Record pointers from before the call must not be used again, as their array may
// have been replaced.
ZEVA_spurt *ZEVA_spurt_clear(ZEVA_spurt *s)
{
    if (!s)
        return NULL;
    ZUTA_dict **locals[] = {&s->wdict, &s->sdict, &s->pdict, &s->tagdict, &s->attrdict, &s->valdict};
    for (ZUTA_dict **d : locals) {
        if (_own_dict(*d) && ZUTA_dict_size(*d) > _LOCAL_DICT_LIMIT) {
            ZUTA_dict_delete(*d);
            *d = _local_dict();
        }
    }

    _shrink_zero(s->tags, s->cap_tags, s->mem_tags, _TAGS_INIT, _TAGS_LIMIT);
    _shrink_zero(s->attribs, s->cap_attribs, s->mem_attribs, _ATTRIBS_INIT, _ATTRIBS_LIMIT);
    _shrink_zero(s->words, s->cap_words, s->mem_words, _WORDS_INIT, _WORDS_LIMIT);
    _shrink_zero(s->tagrefs, s->cap_tagrefs, s->mem_tagrefs, _TAGREFS_INIT, _TAGREFS_LIMIT);
    _shrink_zero(s->syls, s->cap_syls, s->mem_syls, _SYLS_INIT, _SYLS_LIMIT);
    _shrink_zero(s->phones, s->cap_phones, s->mem_phones, _PHONES_INIT, _PHONES_LIMIT);
    // The phone array may just have shrunk, so the unit capacity is worked out again before the
    // matrix is checked against it.
    s->cap_units = _cap_units(s->sunit, s->cap_phones);

    ZEVA_voice *v = s->voice;
    int32_t building = ZEVA_voice_building(v);
    if (v && ZEVA_voice_features_finalised(v)) {
        /* a changed build flag or architecture changes the row width; a
           matrix must never be narrower than the voice's rows */
        int32_t width = _fx_width(v, building);
        if (!s->fx || building != s->building || width != s->fx_width || s->fx_mem < s->cap_units)
            _fx_alloc(s, width, v);
        else {
            // Only the rows in use are cleared; ZEVA_spurt_reserve_phone zeroes further rows when
            // it takes them in.
            memset(s->fx, 0, sizeof(int32_t) * (size_t)s->fx_rows * (size_t)s->fx_width);
            ZEVA_diag_clear(s->diag, s->fx_rows * s->fx_width);
        }
    }

    s->no_tags = s->no_attribs = s->no_words = s->no_tagrefs = s->no_syls = s->no_phones = 0;
    // With 0 here ZEVA_spurt_no_units falls back to the count for an utterance without phones.
    s->units = 0;
    ZEVA_buf_clear(s->error);
    ZEVA_buf_clear(s->info);
    ZEVA_buf_clear(s->hts);
    ZEVA_buf_clear(s->spurtxml);
    s->building = building;
    s->error_type = ZEVA_OK;
    s->status = ZEVA_SPURT_EMPTY;
    s->sup = NULL;
    s->pre_pau = s->pst_pau = 0.0f;
    s->pre_break = 0;
    s->pst_break = -1;
    s->lead_tags[0] = s->lead_tags[1] = 0;
    s->pending_tags[0] = s->pending_tags[1] = 0;
    ZEVA_pmdmgr_clear(s->pmd);
    ZUTA_dystr_clear(s->wordtext);
    ZUTA_tpxml_reset(s->tpxml);
    ZUTA_tpxml_reset_sections(s->tpxml);
    return s;
}

// Moves an utterance from one voice to another and refuses one that was made without a voice.
// Records and status are left as they are; emptying them is the work of ZEVA_spurt_clear.
int ZEVA_spurt_reset_voice(ZEVA_spurt *s, ZEVA_voice *voice)
{
    if (!s || !voice || !s->voice)
        return 0;
    s->sunit = ZEVA_voice_unittype(voice);
    s->cap_units = _cap_units(s->sunit, s->cap_phones);
    /* rows follow the new voice's build flag, so the matrix is never
       narrower than the rows its features will write */
    s->building = ZEVA_voice_building(voice);
    if (ZEVA_voice_features_finalised(voice))
        _fx_alloc(s, _fx_width(voice, s->building), voice);
    else
        _fx_free(s);

    // A local dictionary must be freed before pdict is overwritten, while one borrowed from the
    // old voice is simply let go.
    if (_own_dict(s->pdict))
        ZUTA_dict_delete(s->pdict);
    s->voice = voice;
    s->pdict = ZEVA_voice_pdict(voice);

    ZEVA_prnmgr_delete(s->prn);
    s->prn = ZEVA_prnmgr_new(voice);
    /* an utterance made over a voice without costs gets its lattice now */
    if (s->ltc)
        ZEVA_ltcmgr_reset_voice(s->ltc, voice);
    else
        s->ltc = ZEVA_ltcmgr_new(s);

    _close_streams(s);
    _open_streams(s, voice);
    return 1;
}

// Frees what the utterance owns. The voice, sup and htsspurt are not freed here, and pdict only
// when it is local.
void ZEVA_spurt_delete(ZEVA_spurt *s)
{
    if (!s)
        return;
    ZUTA_dict_delete(s->wdict);
    ZUTA_dict_delete(s->sdict);
    if (_own_dict(s->pdict))
        ZUTA_dict_delete(s->pdict);
    ZUTA_dict_delete(s->tagdict);
    ZUTA_dict_delete(s->attrdict);
    ZUTA_dict_delete(s->valdict);
    ZUTA_free(s->tags);
    ZUTA_free(s->attribs);
    ZUTA_free(s->words);
    ZUTA_free(s->tagrefs);
    ZUTA_free(s->syls);
    ZUTA_free(s->phones);
    ZEVA_buf_delete(s->error);
    ZEVA_buf_delete(s->info);
    ZEVA_buf_delete(s->hts);
    ZEVA_buf_delete(s->spurtxml);
    _fx_free(s);
    ZEVA_ltcmgr_delete(s->ltc);
    ZEVA_prnmgr_delete(s->prn);
    ZEVA_pmdmgr_delete(s->pmd);
    ZEVA_abuf_delete(s->scratch);
    ZUTA_free(s->join_prev);
    ZEVA_speexdec_delete((ZEVA_speexdec *)s->speex_dec);
    ZEVA_celtdec_delete((ZEVA_celtdec *)s->celt_dec);
    for (ZEVA_track *t : s->tracks)
        ZEVA_track_delete(t);
    _close_streams(s);
    ZUTA_dystr_delete(s->wordtext);
    ZUTA_tpxml_delete(s->tpxml);
    ZUTA_free(s);
}

/* Records */

ZEVA_spurt_tagrec *ZEVA_spurt_add_tag(ZEVA_spurt *s)
{
    // The add functions share one pattern: grow when full, hand out a zeroed record, and return
    // NULL with the count unchanged when growth fails. A returned pointer holds only until the
    // same array grows, so keep the index for later use.
    if (s->no_tags == s->cap_tags && !_grow(s->tags, s->cap_tags, s->mem_tags, _TAGS_INIT))
        return NULL;
    ZEVA_spurt_tagrec *r = &s->tags[s->no_tags++];
    memset(r, 0, sizeof *r);
    return r;
}

ZEVA_spurt_attrib *ZEVA_spurt_add_attrib(ZEVA_spurt *s)
{
    // A pair takes two slots, so room is tested for both: of 20 slots with 18 used, 18 and 19 are
    // still free, and with 20 used the array grows.
    if (s->no_attribs + 1 >= s->cap_attribs && !_grow(s->attribs, s->cap_attribs, s->mem_attribs, _ATTRIBS_INIT))
        return NULL;
    int32_t *r = &s->attribs[s->no_attribs];
    r[0] = r[1] = 0;
    s->no_attribs += 2;
    return (ZEVA_spurt_attrib *)r;
}

ZEVA_spurt_wordrec *ZEVA_spurt_add_word(ZEVA_spurt *s)
{
    if (s->no_words == s->cap_words && !_grow(s->words, s->cap_words, s->mem_words, _WORDS_INIT))
        return NULL;
    ZEVA_spurt_wordrec *r = &s->words[s->no_words++];
    memset(r, 0, sizeof *r);
    return r;
}

ZEVA_spurt_tagref *ZEVA_spurt_add_tagref(ZEVA_spurt *s)
{
    if (s->no_tagrefs == s->cap_tagrefs && !_grow(s->tagrefs, s->cap_tagrefs, s->mem_tagrefs, _TAGREFS_INIT))
        return NULL;
    ZEVA_spurt_tagref *r = &s->tagrefs[s->no_tagrefs++];
    memset(r, 0, sizeof *r);
    return r;
}

ZEVA_spurt_sylrec *ZEVA_spurt_add_syl(ZEVA_spurt *s)
{
    if (s->no_syls == s->cap_syls && !_grow(s->syls, s->cap_syls, s->mem_syls, _SYLS_INIT))
        return NULL;
    ZEVA_spurt_sylrec *r = &s->syls[s->no_syls++];
    memset(r, 0, sizeof *r);
    return r;
}

// Makes room without adding a record, which lets ZEVA_spurt_insert_phone shift the array before it
// counts the new phone.
int ZEVA_spurt_reserve_phone(ZEVA_spurt *s)
{
    if (s->no_phones < s->cap_phones)
        return 1;
    if (!_grow(s->phones, s->cap_phones, s->mem_phones, _PHONES_INIT))
        return 0;
    s->cap_units = _cap_units(s->sunit, s->cap_phones);
    /* The matrix follows the unit capacity and is filled by extraction,
       which runs once the phones are all there: its storage grows
       geometrically (a new zeroed matrix now and then), and in between
       the rows it gains come out zeroed while those it has stay. */
    if (s->fx && s->cap_units > s->fx_mem) {
        // With two sub-units and growth from 80 phones, reaching 400 phones needs 802 rows and
        // takes the storage to 1086. The 962 rows for 480 phones then fit, and the branch below
        // only zeroes the added ones.
        _fx_alloc(s, s->fx_width, s->voice, _more(s->fx_mem, s->cap_units));
    } else if (s->fx && s->cap_units > s->fx_rows) {
        memset(s->fx + (size_t)s->fx_rows * s->fx_width, 0,
               sizeof(int32_t) * (size_t)(s->cap_units - s->fx_rows) * (size_t)s->fx_width);
        s->fx_rows = s->cap_units;
    }
    return 1;
}

ZEVA_spurt_phonerec *ZEVA_spurt_add_phone(ZEVA_spurt *s)
{
    if (!ZEVA_spurt_reserve_phone(s))
        return NULL;
    ZEVA_spurt_phonerec *r = &s->phones[s->no_phones++];
    memset(r, 0, sizeof *r);
    ZEVA_spurt_update_units(s);
    return r;
}

// With two sub-units, 3 phones give 2 * 3 + 2 = 8 units; without sub-units they give 4. Code that
// changes no_phones directly must call this, or the unit count goes stale.
void ZEVA_spurt_update_units(ZEVA_spurt *s)
{
    s->units = s->sunit > 0 ? s->sunit * s->no_phones + 2 : s->no_phones + 1;
}

/* Accessors */

ZEVA_buf *ZEVA_spurt_error(const ZEVA_spurt *s) { return s->error; }
// Besides logging the message this raises the error type, which a plain ZEVA_error_log leaves
// alone. ZEVA_spurt_clear sets it back.
void ZEVA_spurt_fail(ZEVA_spurt *s, const char *msg)
{
    ZEVA_buf_add(s->error, msg);
    s->error_type = ZEVA_ERROR;
}
// Writes the transcription timeline. t runs from 0 over the leading pause and then over each
// phone's usel_dur, so those durations must be stored first. Returns the phone count, or 0 with
// nothing written.
int ZEVA_spurt_set_abuf_trans(ZEVA_spurt *s, ZEVA_abuf *ab)
{
    if (!s || !ab || s->no_phones <= 0)
        return 0;
    float t = 0.0f;
    int32_t w = -1;
    for (int32_t i = 0; i < s->no_phones; i++) {
        const ZEVA_spurt_phonerec *ph = &s->phones[i];
        if (i == 0) {
            ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_LEADING, -1, 0.0f);
            t += s->pre_pau;
        }
        // A word is written only at the first phone of its run. The previous word is ended and the
        // silence behind it marked before the new entry is appended; the last word is ended after
        // the loop.
        if (ph->widx != w && ph->widx >= 0 && ph->widx < s->no_words && s->words[ph->widx].phone == i) {
            if (ph->widx > 0) {
                ZEVA_add_word_end(ab, t);
                ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_AFTER_WORD, ph->widx - 1, t);
            }
            const char *word = ZEVA_spurt_word(s, ph->widx);
            // The word's end is not known at this point, so -1 goes in; ZEVA_add_word_end is
            // called with the time later.
            ZEVA_abuf_trans_append(ab, word, (int)strlen(word), ZEVA_ABUF_TRANS_WORD, t, -1.0f, 0.0f);
        }
        w = ph->widx;
        const char *name = ZUTA_dict_lookup_index(s->pdict, ph->pidx);
        if (!name || !*name)
            name = "_";
        float d = ph->usel_dur;
        ZEVA_abuf_trans_append(ab, name, (int)strlen(name), ZEVA_ABUF_TRANS_PHONE, t, t + d, (2 * t + d) / 2);
        t += d;
    }
    ZEVA_add_word_end(ab, t);
    ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_AFTER_WORD, w, t);
    return s->no_phones;
}

ZEVA_buf *ZEVA_spurt_info(const ZEVA_spurt *s) { return s->info; }
ZEVA_buf *ZEVA_spurt_hts(const ZEVA_spurt *s) { return s->hts; }
ZEVA_buf *ZEVA_spurt_spurtxml(const ZEVA_spurt *s) { return s->spurtxml; }
int ZEVA_spurt_error_type(const ZEVA_spurt *s) { return s->error_type; }
ZEVA_voice *ZEVA_spurt_voice(const ZEVA_spurt *s) { return s->voice; }
int ZEVA_spurt_status(const ZEVA_spurt *s) { return s->status; }
// Sets the status without a check, so a later stage may then start on records that an earlier one
// has not filled.
void ZEVA_spurt_overide_status(ZEVA_spurt *s, int status) { s->status = status; }
int32_t *ZEVA_spurt_fx(const ZEVA_spurt *s) { return s->fx; }
struct ZEVA_diag *ZEVA_spurt_diag(const ZEVA_spurt *s) { return s->diag; }
void ZEVA_spurt_set_sup(ZEVA_spurt *s, struct ZEVA_farray *farray) { s->sup = farray; }
struct ZEVA_htsspurt *ZEVA_spurt_get_htsspurt(const ZEVA_spurt *s) { return s->htsspurt; }
void ZEVA_spurt_set_htsspurt(ZEVA_spurt *s, struct ZEVA_htsspurt *hspt) { s->htsspurt = hspt; }
int ZEVA_spurt_no_words(const ZEVA_spurt *s) { return s->no_words; }
int ZEVA_spurt_no_syls(const ZEVA_spurt *s) { return s->no_syls; }
int ZEVA_spurt_no_phones(const ZEVA_spurt *s) { return s->no_phones; }

int ZEVA_spurt_no_units(const ZEVA_spurt *s)
{
    if (!s)
        return 0;
    // units stays 0 until the first phone is added; the fallback equals what
    // ZEVA_spurt_update_units yields for no phones.
    if (s->units)
        return s->units;
    return s->sunit > 0 ? 2 : 1;
}

float ZEVA_spurt_pre_pau(const ZEVA_spurt *s) { return s->pre_pau; }
float ZEVA_spurt_pst_pau(const ZEVA_spurt *s) { return s->pst_pau; }
int ZEVA_spurt_pst_break(const ZEVA_spurt *s) { return s->pst_break; }

static inline const ZEVA_spurt_phonerec *_phone(const ZEVA_spurt *s, int pidx)
{
    return pidx >= 0 && pidx < s->no_phones ? &s->phones[pidx] : NULL;
}

static inline const ZEVA_spurt_wordrec *_word(const ZEVA_spurt *s, int widx)
{
    return widx >= 0 && widx < s->no_words ? &s->words[widx] : NULL;
}

/* Syllable sidx of word widx, counted within the word. */
static const ZEVA_spurt_sylrec *_word_syl(const ZEVA_spurt *s, int widx, int sidx)
{
    // The position is checked within the word and the resulting index again within the syllable
    // array, as the word's count alone does not bound it.
    const ZEVA_spurt_wordrec *w = _word(s, widx);
    if (!w || sidx < 0 || sidx >= w->no_syls)
        return NULL;
    int i = w->syl + sidx;
    return i >= 0 && i < s->no_syls ? &s->syls[i] : NULL;
}

const char *ZEVA_spurt_word(const ZEVA_spurt *s, int widx)
{
    const ZEVA_spurt_wordrec *w = _word(s, widx);
    if (!w)
        return ZUTA_EMPTY_STRING;
    // Ids of 0 and below are looked up in the utterance's own dictionary, positive ones in the
    // voice's.
    if (w->id <= 0)
        return ZUTA_dict_lookup_index(s->wdict, w->id);
    return ZUTA_dict_lookup_index(ZEVA_voice_wdict(s->voice), w->id);
}

// An index out of range reads as 0, the silence, and the unit functions further down rely on this
// past the last phone.
int ZEVA_spurt_pidx(const ZEVA_spurt *s, int pidx)
{
    const ZEVA_spurt_phonerec *p = _phone(s, pidx);
    return p ? p->pidx : 0;
}

const char *ZEVA_spurt_pidx_word(const ZEVA_spurt *s, int pidx)
{
    const ZEVA_spurt_phonerec *p = _phone(s, pidx);
    return p ? ZEVA_spurt_word(s, p->widx) : ZUTA_EMPTY_STRING;
}

int ZEVA_spurt_words_no_syl(const ZEVA_spurt *s, int widx)
{
    const ZEVA_spurt_wordrec *w = _word(s, widx);
    return w ? w->no_syls : 0;
}

int ZEVA_spurt_words_syl_stress(const ZEVA_spurt *s, int widx, int sidx)
{
    const ZEVA_spurt_sylrec *y = _word_syl(s, widx, sidx);
    return y ? y->stress : 0;
}

int ZEVA_spurt_words_syl_no_phones(const ZEVA_spurt *s, int widx, int sidx)
{
    const ZEVA_spurt_sylrec *y = _word_syl(s, widx, sidx);
    return y ? y->no_phones : 0;
}

const char *ZEVA_spurt_words_syl_phone(const ZEVA_spurt *s, int widx, int sidx, int k)
{
    const ZEVA_spurt_sylrec *y = _word_syl(s, widx, sidx);
    if (!y || k < 0 || k >= y->no_phones)
        return ZUTA_EMPTY_STRING;
    const ZEVA_spurt_phonerec *p = _phone(s, y->phone + k);
    return p ? ZUTA_dict_lookup_index(s->pdict, p->pidx) : ZUTA_EMPTY_STRING;
}

// Generates a getter that returns -1 for an index out of range.
#define _PHONE_GET(name, field)                                                                    \
    float ZEVA_spurt_phone_##name(const ZEVA_spurt *s, int pidx)                                   \
    {                                                                                              \
        const ZEVA_spurt_phonerec *p = _phone(s, pidx);                                            \
        return p ? p->field : -1.0f;                                                               \
    }
// A generated setter changes its one field only: a new duration moves neither the phone's end nor
// the phones behind it.
#define _PHONE_SET(name, field)                                                                    \
    int ZEVA_spurt_phone_set_##name(ZEVA_spurt *s, int pidx, float value)                          \
    {                                                                                              \
        if (!_phone(s, pidx))                                                                      \
            return 0;                                                                              \
        s->phones[pidx].field = value;                                                             \
        return 1;                                                                                  \
    }
_PHONE_GET(dur, dur)
_PHONE_GET(start, start)
_PHONE_GET(end, end)
_PHONE_GET(f0h1, f0h1)
_PHONE_GET(f0h2, f0h2)
_PHONE_GET(lognrg, lognrg)
_PHONE_SET(dur, dur)
_PHONE_SET(start, start)
_PHONE_SET(end, end)
_PHONE_SET(f0h1, f0h1)
_PHONE_SET(f0h2, f0h2)

int ZEVA_spurt_phone_word_initial(const ZEVA_spurt *s, int pidx)
{
    // The result is a word index, not a flag: 0 is a hit on the first word, and -1 means that no
    // word starts here.
    const ZEVA_spurt_phonerec *p = _phone(s, pidx);
    const ZEVA_spurt_wordrec *w = p ? _word(s, p->widx) : NULL;
    return w && w->phone == pidx ? p->widx : -1;
}

// Finds the first phone with sylpos 1. The prosody stage depends on -1 for a syllable without one:
// _te skips it and the accent peaks midway.
int ZEVA_spurt_syl_nuc(const ZEVA_spurt *s, int sidx)
{
    if (sidx < 0 || sidx >= s->no_syls)
        return -1;
    const ZEVA_spurt_sylrec *y = &s->syls[sidx];
    for (int i = y->phone; i < y->phone + y->no_phones; i++) {
        const ZEVA_spurt_phonerec *p = _phone(s, i);
        if (p && p->sylpos == 1)
            return i;
    }
    return -1;
}

int32_t *ZEVA_spurt_phone_htsc(ZEVA_spurt *s, int pidx)
{
    // The positions just outside the phones, -1 and no_phones, have arrays of their own in the
    // utterance.
    if (pidx == -1)
        return s->htsc_lead;
    if (pidx == s->no_phones)
        return s->htsc_trail;
    return _phone(s, pidx) ? s->phones[pidx].htsc : NULL;
}

int32_t *ZEVA_spurt_tgt(const ZEVA_spurt *s, int uidx)
{
    // The row count is tested as well as the unit count, so a row is handed out only from within
    // the matrix. The pointer lapses when ZEVA_spurt_reserve_phone has to replace the matrix.
    if (!s->fx || uidx < 0 || uidx >= ZEVA_spurt_no_units(s) || uidx >= s->fx_rows)
        return NULL;
    return s->fx + (size_t)uidx * (size_t)s->fx_width;
}

// Element 0 is skipped and phone i takes element i + 1, so each array needs at least no_phones + 1
// elements; no length is checked. A NULL array leaves its field alone.
void ZEVA_spurt_set_spurttgt(ZEVA_spurt *s, const float *dur, const float *f0h1, const float *f0h2)
{
    for (int i = 0; i < s->no_phones; i++) {
        if (dur)
            s->phones[i].dur = dur[i + 1];
        if (f0h1)
            s->phones[i].f0h1 = f0h1[i + 1];
        if (f0h2)
            s->phones[i].f0h2 = f0h2[i + 1];
    }
}

// Uses the same layout but stores into the usel fields, leaving the targets intact.
// ZEVA_spurt_set_abuf_trans takes its times from usel_dur.
void ZEVA_spurt_set_spurtusel(ZEVA_spurt *s, const float *dur, const float *f0h1, const float *f0h2)
{
    for (int i = 0; i < s->no_phones; i++) {
        if (dur)
            s->phones[i].usel_dur = dur[i + 1];
        if (f0h1)
            s->phones[i].usel_f0h1 = f0h1[i + 1];
        if (f0h2)
            s->phones[i].usel_f0h2 = f0h2[i + 1];
    }
}

/* Units */

int ZEVA_spurt_uidx_pidx(const ZEVA_spurt *s, int u)
{
    // With two sub-units, units 1 and 2 belong to phone 0 and units 3 and 4 to phone 1. The last
    // unit of three phones, 7, gives 3, one past the last phone.
    if (u == 0)
        return -1;
    return s->sunit == 0 ? u - 1 : (u - 1) / s->sunit;
}

int ZEVA_spurt_sunit_idx(const ZEVA_spurt *s, int u)
{
    if (s->sunit == 0)
        return 1;
    // Unit 0 counts as the last sub-unit of the leading silence, so with two sub-units the units 0
    // to 3 give 1, 0, 1, 0.
    return u == 0 ? s->sunit - 1 : (u - 1) % s->sunit;
}

int ZEVA_spurt_uidx_p1(const ZEVA_spurt *s, int u)
{
    if (u == 0)
        return 0;
    /* phone ids past the last phone read as 0, the silence */
    return ZEVA_spurt_pidx(s, s->sunit == 0 ? u - 1 : (u - 1) / s->sunit);
}

int ZEVA_spurt_uidx_p2(const ZEVA_spurt *s, int u)
{
    // Without sub-units, unit u joins phone u - 1 to phone u: among three phones, unit 0 pairs
    // silence with phone 0 and unit 3 pairs phone 2 with silence.
    if (s->sunit == 0)
        return ZEVA_spurt_pidx(s, u);
    return u == 0 ? 1 : (u - 1) % s->sunit;
}
