/* Unit-selection voice: the record's life, the builder's finalising steps,
   and the voice image. The image's data block is a fixed sequence of
   blocks, each read and written by its owner; the table _BLOCKS lists them
   in image order, and a part that gains a block adds its handlers there.
   A voice image is outside input: every block is bounds-checked against
   the piece of the (possibly split) image it lies in, and any fault gives
   no voice at all. */
#include "voice/voice.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "audio/abuf_library.h"
#include "audio/audio.h"
#include "audio/join.h"
#include "unitsel/cf.h"
#include "unitsel/features.h"
#include "voice/aphone.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice_impl.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Creates, loads, finalises and writes a voice record. A voice starts either empty, to be filled
// through the setters and the finalise steps, or from an image whose header is parsed first and
// whose blocks are then read in table order. The readers share one _reader and depend on earlier
// blocks: the features need the dictionaries and phone counts, and the costs need the features.
// Writing walks the same table for sizes, descriptors and bytes, so the handlers of a block must
// agree with each other. A successful load hands the image memory to the voice, while a failed one
// leaves it with the caller.
enum { _PHONES_INIT = 300, _MAX_UNITTYPE = 1 << 16, _MAX_WIDTH = 1 << 16 };

/* ---- cursor ---- */

const char *ZEVA_voice_cursor_take(ZEVA_voice_cursor *c, int64_t n)
{
    // The count is compared with the bytes left rather than by forming p + n, which could run past
    // the address range. The address must be a multiple of 4, so a block with an odd size makes
    // the next take fail. With 12 bytes left, a take of 8 leaves 4, and a second take of 8 returns
    // NULL and moves nothing.
    if (!c || !c->p || n < 0 || n > c->end - c->p || ((uintptr_t)c->p & 3))
        return NULL;
    const char *p = c->p;
    c->p += n;
    // The cursors of one load point at the same total, so it sums the bytes used over all pieces.
    if (c->taken)
        *c->taken += n;
    return p;
}

/* ---- life ---- */

/* A voice lives for a whole session of building or shared synthesis: its
   error log restarts ("Buffer Reset") rather than grow past a megabyte. */
static constexpr int32_t _ERROR_MAX = 1 << 20;

// Makes a growable voice. All parts are allocated first and checked together, so that a single
// ZEVA_voice_delete undoes any partial result.
ZEVA_voice *ZEVA_voice_new_empty(void)
{
    ZEVA_voice *v = (ZEVA_voice *)ZUTA_malloc(sizeof *v);
    if (!v)
        return NULL;
    v->type = ZEVA_VOICE_DYNAM;
    v->building = 1;
    v->header = ZEVA_voice_header_new_empty();
    v->error = ZEVA_buf_new(512, _ERROR_MAX);
    v->phones = (ZEVA_voice_phonerec *)ZUTA_calloc(sizeof(ZEVA_voice_phonerec), _PHONES_INIT);
    v->phones_cap = _PHONES_INIT;
    v->rawpros = (float *)ZUTA_calloc(sizeof(float), ZEVA_VOICE_RAWPROS);
    // Deletion goes by this flag, since the rawpros of a loaded voice may point into its image.
    v->rawpros_owned = 1;
    v->abuflib = ZEVA_abuf_library_new();
    int ok = v->header && v->error && v->phones && v->rawpros && v->abuflib;
    for (int i = 0; i < ZEVA_VOICE_NDICT; i++) {
        v->dicts[i] = ZUTA_dict_new_empty(100);
        ok = ok && ZUTA_dict_set_loc(v->dicts[i], 1);
    }
    v->no_sunits = 1; /* real phones + 1 */
    if (!ok) {
        ZEVA_voice_delete(v);
        return NULL;
    }
    return v;
}

// Clears the pointers and the total along with the memory, so a second call does no harm.
// ZEVA_voice_delete runs it for every voice type, so these three tables must be heap blocks even
// in a loaded voice.
static void _free_soft(ZEVA_voice_tdat_rec *t)
{
    ZUTA_free(t->soft_counts);
    ZUTA_free(t->soft_starts);
    ZUTA_free(t->soft);
    t->soft_counts = t->soft_starts = t->soft = NULL;
    t->soft_total = 0;
}

// Frees the record and everything it has taken over, including managers given through the setters.
// The htsvoice pointer is not freed, so it stays with whoever set it.
void ZEVA_voice_delete(ZEVA_voice *voice)
{
    if (!voice)
        return;
    for (int i = 0; i < ZEVA_VOICE_NDICT; i++)
        ZUTA_dict_delete(voice->dicts[i]);
    ZEVA_buf_delete(voice->error);
    ZEVA_voice_aphone_delete(voice);
    ZEVA_featmgr_delete(voice->featmgr);
    // Setting a NULL map runs the delete callback stored with the current map, if there is one.
    ZEVA_voice_set_htsmgr(voice, NULL, NULL);
    // A loaded voice skips this step, even after ZEVA_voice_make_modifiable, because its type is
    // then MODIF and not DYNAM.
    if (voice->type == ZEVA_VOICE_DYNAM) {
        ZEVA_voice_phones_free(voice);
        ZEVA_voice_tdat_free(voice);
    }
    if (voice->rawpros_owned)
        ZUTA_free(voice->rawpros);
    _free_soft(&voice->tdat);
    ZEVA_abuf_library_delete(voice->abuflib);
    ZEVA_audmgr_delete(voice->audmgr);
    ZEVA_cfmgr_delete(voice->cfmgr);
    ZEVA_lexmgr_delete(voice->lexmgr);
    ZEVA_ltsmgr_delete(voice->ltsmgr);
    ZEVA_voice_header_delete(voice->header);
    ZUTA_free(voice->file_name);
    // The image buffers go after the dictionaries and managers, which in a loaded voice can be
    // views into them. Each buffer is freed by itself, so the three pieces of a split image must
    // be separate ZUTA allocations.
    ZUTA_free(voice->data);
    ZUTA_free(voice->psttdat);
    ZUTA_free(voice->pstaudio);
    ZUTA_free(voice);
}

// Only a CONST voice changes. A second call finds MODIF and returns, so the error buffer is not
// created twice. This is also the point where a loaded voice first gets an error buffer.
void ZEVA_voice_make_modifiable(ZEVA_voice *voice)
{
    if (!voice || voice->type != ZEVA_VOICE_CONST)
        return;
    voice->type = ZEVA_VOICE_MODIF;
    voice->error = ZEVA_buf_new(512, _ERROR_MAX);
}

// Gives memory that may be handed to the loading functions, because ZEVA_voice_delete releases the
// image with the matching ZUTA_free. A size of zero or less gives NULL.
void *ZEVA_voice_data_new(int32_t sz) { return sz > 0 ? ZUTA_malloc((size_t)sz) : NULL; }
void ZEVA_voice_data_delete(void *data) { ZUTA_free(data); }

/* ---- builder steps ---- */

int ZEVA_voice_copy_lookups(ZEVA_voice *dst, const ZEVA_voice *src)
{
    if (!dst || !src)
        return 0;
    int ok = 1;
    // Ids run from 1 up to and including the size. A failed entry clears ok but does not stop the
    // loop, so the remaining words are still copied.
    for (int i = 0; i < ZEVA_VOICE_NDICT; i++)
        for (int32_t id = 1, n = ZUTA_dict_size(src->dicts[i]); id <= n; id++) {
            const char *w = ZUTA_dict_lookup_index(src->dicts[i], id);
            ok &= ZUTA_dict_add_entry(dst->dicts[i], w, (int32_t)strlen(w)) != 0;
        }
    return ok;
}

// Fixes the size of the token table. From here on ZEVA_voice_set_unittype refuses changes, so T
// cannot drift away from the unit count it was computed from.
int ZEVA_voice_finalise_model(ZEVA_voice *voice)
{
    if (!voice)
        return 0;
    voice->model_finalised = 1;
    // The product is formed in 64 bits and refused when it does not fit an int32_t. With 49 real
    // phones and unit type 3 it is 50 * 3 = 150, and with unit type 0 it is 50 * 50 = 2500. At
    // 46341 * 46341 it is already too large.
    int64_t T = (int64_t)(voice->no_rphones + 1) * voice->no_sunits;
    if (T > INT32_MAX)
        return 0;
    voice->tdat.T = (int32_t)T;
    // Only a voice under construction needs fresh tables here. A loaded one gets them from its own
    // aphone and token blocks.
    if (voice->type == ZEVA_VOICE_DYNAM)
        return ZEVA_voice_aphone_make(voice) && ZEVA_voice_tdat_alloc(voice, (int32_t)T);
    return 1;
}

int ZEVA_voice_finalise_features(ZEVA_voice *voice)
{
    if (!voice)
        return 0;
    voice->features_finalised = 1;
    return 1;
}

// Needs a cost manager and finalised features, as the costs are resolved against the feature
// manager. On failure costs_finalised keeps its earlier value.
int ZEVA_voice_finalise_cfs(ZEVA_voice *voice)
{
    if (!voice || !voice->cfmgr || !voice->features_finalised)
        return 0;
    if (!ZEVA_cfmgr_finalise_mgr(voice, voice->cfmgr, ZEVA_voice_featmgr(voice)))
        return 0;
    voice->costs_finalised = 1;
    return 1;
}

ZEVA_cfmgr *ZEVA_voice_cfmgr(const ZEVA_voice *voice) { return voice ? voice->cfmgr : NULL; }

// The voice takes ownership of m and deletes the manager it held. Passing the current manager
// again changes nothing, since deleting it would leave the voice with a dangling pointer.
void ZEVA_voice_set_cfmgr(ZEVA_voice *voice, ZEVA_cfmgr *m)
{
    if (!voice || voice->cfmgr == m)
        return;
    ZEVA_cfmgr_delete(voice->cfmgr);
    voice->cfmgr = m;
    // The new manager has not been matched with the features yet, so ZEVA_voice_finalise_cfs must
    // run again.
    voice->costs_finalised = 0;
}

void ZEVA_voice_buildfinished(ZEVA_voice *voice)
{
    if (voice)
        voice->building = 0;
}

// Sets the number of sub-units per phone context. A positive k is used as the count itself, while
// 0 makes the count follow the phones: with 49 real phones it becomes 50. Negative values and
// calls after the model is finalised are ignored.
void ZEVA_voice_set_unittype(ZEVA_voice *voice, int k)
{
    if (!voice || k < 0 || voice->model_finalised)
        return;
    voice->unittype = k;
    voice->no_sunits = k ? k : voice->no_rphones + 1;
    // The loader takes the unit type from this header key, so the key has to follow the field.
    // Only a dynamic header is written to.
    if (voice->header && voice->header->dynamic) {
        char buf[32];
        ZUTA_itoa(k, buf, sizeof buf);
        ZEVA_voice_header_set_value(voice->header, "UNITTYPE", -1, buf, (int)strlen(buf));
    }
}

// The language is kept in the header alone, which is also where ZEVA_voice_language reads it.
void ZEVA_voice_set_language(ZEVA_voice *voice, const char *language)
{
    if (voice && language)
        ZEVA_voice_header_set_value(voice->header, "LANGUAGE_ID", -1, language, (int)strlen(language));
}

// The voice takes ownership of featmgr and deletes the one it held, unless both are the same.
void ZEVA_voice_set_featmgr(ZEVA_voice *voice, ZEVA_featmgr *featmgr)
{
    if (!voice || voice->featmgr == featmgr)
        return;
    ZEVA_featmgr_delete(voice->featmgr);
    voice->featmgr = featmgr;
}

/* ---- blocks of the image ---- */

typedef struct _reader {
    // cur is the piece being read. When the audio is split off, the audio block moves cur on to
    // pstaudio, so the block after it is read from there.
    ZEVA_voice_cursor cur, psttdat, pstaudio;
    float version;
    int tdat_disk, audio_disk;
    // Kept in 64 bits so that the file offsets summed from these int32_t arguments cannot
    // overflow.
    int64_t tdat_sz, audio_sz, offset, data_sz, psttdat_sz;
} _reader;

/* Where a block stands in a split image: the target data holds the token
   matrix, the audio store the audio. */
enum _role { _PLAIN, _TDAT, _AUDIO };

// One row per block of the image. fill_data must advance by exactly data_sz bytes and fill_desc by
// desc_sz descriptors, or every later block lands in the wrong place. read takes the block's bytes
// from the cursor and returns 0 on a fault, which ends the load. The role matters only when the
// split positions are computed.
typedef struct _block {
    enum _role role;
    int64_t (*data_sz)(const ZEVA_voice *);
    int32_t (*desc_sz)(const ZEVA_voice *);
    ZEVA_voice_desc *(*fill_desc)(const ZEVA_voice *, ZEVA_voice_desc *);
    char *(*fill_data)(const ZEVA_voice *, char *);
    int (*read)(ZEVA_voice *, _reader *);
} _block;

// The dictionary number is a template argument because the table holds plain function pointers,
// which have no room for an index.
template <int K> static int64_t _dict_sz(const ZEVA_voice *v) { return ZUTA_dict_data_sz(v->dicts[K]); }
template <int K> static int32_t _dict_desc_sz(const ZEVA_voice *v) { return ZUTA_dict_desc_sz(v->dicts[K]); }
template <int K> static ZEVA_voice_desc *_dict_desc(const ZEVA_voice *v, ZEVA_voice_desc *d)
{
    return ZUTA_dict_fill_desc(v->dicts[K], d);
}
template <int K> static char *_dict_fill(const ZEVA_voice *v, char *out) { return ZUTA_dict_fill_data(v->dicts[K], out); }
template <int K> static int _dict_read(ZEVA_voice *v, _reader *r)
{
    ZUTA_dict *d = ZUTA_dict_new_const_sz(r->cur.p, r->cur.end - r->cur.p);
    ZUTA_dict_delete(v->dicts[K]);
    // The dictionary is stored before it is checked, so on a fault ZEVA_voice_delete frees it with
    // the rest of the voice.
    v->dicts[K] = d;
    if (!d || d->mode != ZUTA_DICT_CONST || !ZEVA_voice_cursor_take(&r->cur, ZUTA_dict_data_sz(d)))
        return 0;
    ZUTA_dict_set_loc(d, 1);
    return 1;
}

static int32_t _one(const ZEVA_voice *) { return 1; }
static int32_t _two(const ZEVA_voice *) { return 2; }

/* Lexicon and letter-to-sound managers: a voice without one writes the
   manager's empty block, and a read voice always gets a (view) manager. */
static int64_t _lexmgr_sz(const ZEVA_voice *v) { return ZEVA_lexmgr_data_sz(v->lexmgr); }
static int32_t _lexmgr_desc_sz(const ZEVA_voice *v) { return ZEVA_lexmgr_desc_sz(v->lexmgr); }
static ZEVA_voice_desc *_lexmgr_desc(const ZEVA_voice *v, ZEVA_voice_desc *d)
{
    return ZEVA_lexmgr_fill_desc(v->lexmgr, d);
}
static char *_lexmgr_fill(const ZEVA_voice *v, char *out) { return ZEVA_lexmgr_fill_data(v->lexmgr, out); }
// The manager is offered all bytes left in the piece and works out its own extent. Taking that
// size from the cursor then checks it against the piece and steps to the next block. The other
// manager readers follow the same pattern.
static int _lexmgr_read(ZEVA_voice *v, _reader *r)
{
    v->lexmgr = ZEVA_lexmgr_new_const_sz(r->cur.p, r->cur.end - r->cur.p);
    return v->lexmgr && ZEVA_voice_cursor_take(&r->cur, ZEVA_lexmgr_data_sz(v->lexmgr));
}

static int64_t _ltsmgr_sz(const ZEVA_voice *v) { return ZEVA_ltsmgr_data_sz(v->ltsmgr); }
static int32_t _ltsmgr_desc_sz(const ZEVA_voice *v) { return ZEVA_ltsmgr_desc_sz(v->ltsmgr); }
static ZEVA_voice_desc *_ltsmgr_desc(const ZEVA_voice *v, ZEVA_voice_desc *d)
{
    return ZEVA_ltsmgr_fill_desc(v->ltsmgr, d);
}
static char *_ltsmgr_fill(const ZEVA_voice *v, char *out) { return ZEVA_ltsmgr_fill_data(v->ltsmgr, out); }
static int _ltsmgr_read(ZEVA_voice *v, _reader *r)
{
    v->ltsmgr = ZEVA_ltsmgr_new_const_sz(r->cur.p, r->cur.end - r->cur.p);
    return v->ltsmgr && ZEVA_voice_cursor_take(&r->cur, ZEVA_ltsmgr_data_sz(v->ltsmgr));
}

static int64_t _phones_sz(const ZEVA_voice *v) { return ZEVA_voice_phones_data_sz(v); }
static int _phones_read(ZEVA_voice *v, _reader *r)
{
    if (!ZEVA_voice_phones_read(v, &r->cur))
        return 0;
    // The unit type came from the header before any block was read, but the phone count is known
    // only now. The model step in _feat_read needs the resulting unit count.
    v->no_sunits = v->unittype ? v->unittype : v->no_rphones + 1;
    return 1;
}

static int64_t _aphone_sz(const ZEVA_voice *v) { return ZEVA_voice_aphone_data_sz(v); }
static int _aphone_read(ZEVA_voice *v, _reader *r) { return ZEVA_voice_aphone_read(v, &r->cur); }

static int64_t _rawpros_sz(const ZEVA_voice *) { return ZEVA_VOICE_RAWPROS * 4; }
static ZEVA_voice_desc *_rawpros_desc(const ZEVA_voice *, ZEVA_voice_desc *d)
{
    d->n = ZEVA_VOICE_RAWPROS;
    d->type = ZEVA_FLOAT;
    return d + 1;
}
static char *_rawpros_fill(const ZEVA_voice *v, char *out)
{
    if (v->rawpros)
        memcpy(out, v->rawpros, ZEVA_VOICE_RAWPROS * 4);
    else
        memset(out, 0, ZEVA_VOICE_RAWPROS * 4);
    return out + ZEVA_VOICE_RAWPROS * 4;
}
static int _rawpros_read(ZEVA_voice *v, _reader *r)
{
    // From this version on the values are used in place, so rawpros_owned stays 0 and deletion
    // leaves them alone.
    if (r->version >= 2.25f) {
        const char *p = ZEVA_voice_cursor_take(&r->cur, ZEVA_VOICE_RAWPROS * 4);
        v->rawpros = (float *)(void *)p;
        return p != NULL;
    }
    /* older images hold the first 45 values only */
    const char *p = ZEVA_voice_cursor_take(&r->cur, ZEVA_VOICE_RAWPROS_OLD * 4);
    if (!p)
        return 0;
    // The record must always offer the full count, so the short list is copied into a zeroed array
    // and the values it lacks read as 0. The copy is heap memory, hence the owned flag.
    v->rawpros = (float *)ZUTA_calloc(sizeof(float), ZEVA_VOICE_RAWPROS);
    if (!v->rawpros)
        return 0;
    v->rawpros_owned = 1;
    memcpy(v->rawpros, p, ZEVA_VOICE_RAWPROS_OLD * 4);
    return 1;
}

/* The feature architecture's block; a voice without one writes an empty
   architecture. Rebuilding it needs the dictionaries, which come before. */
static int64_t _feat_sz(const ZEVA_voice *v) { return ZEVA_featmgr_data_sz(v->featmgr); }
static int32_t _feat_desc_sz(const ZEVA_voice *v) { return ZEVA_featmgr_desc_sz(v->featmgr); }
static ZEVA_voice_desc *_feat_desc(const ZEVA_voice *v, ZEVA_voice_desc *d)
{
    return ZEVA_featmgr_fill_desc(v->featmgr, d);
}
static char *_feat_fill(const ZEVA_voice *v, char *out) { return ZEVA_featmgr_fill_data(v->featmgr, out); }
static int _feat_read(ZEVA_voice *v, _reader *r)
{
    // The phones are in place by now, so T can be computed before the token block needs it. The
    // type is CONST during a load, so nothing is allocated here.
    ZEVA_voice_finalise_model(v);
    v->featmgr = ZEVA_featmgr_new_const_sz(v, r->cur.p, r->cur.end - r->cur.p);
    // An architecture wider than _MAX_WIDTH, 65536, is refused, as is one that does not fit in the
    // piece.
    if (!v->featmgr || ZEVA_featmgr_width_mgr(v->featmgr) > _MAX_WIDTH ||
        !ZEVA_voice_cursor_take(&r->cur, ZEVA_featmgr_data_sz(v->featmgr)))
        return 0;
    return ZEVA_voice_finalise_features(v);
}

/* Cost architecture, with its cost matrices; a voice without one writes
   an empty architecture. An architecture that does not finalise against
   the features leaves the costs unfinalised, which the search refuses. */
static int64_t _cf_sz(const ZEVA_voice *v) { return ZEVA_cfmgr_data_sz(v->cfmgr); }
static int32_t _cf_desc_sz(const ZEVA_voice *v) { return ZEVA_cfmgr_desc_sz(v->cfmgr); }
static ZEVA_voice_desc *_cf_desc(const ZEVA_voice *v, ZEVA_voice_desc *d) { return ZEVA_cfmgr_fill_desc(v->cfmgr, d); }
static char *_cf_fill(const ZEVA_voice *v, char *out) { return ZEVA_cfmgr_fill_data(v->cfmgr, out); }
static int _cf_read(ZEVA_voice *v, _reader *r)
{
    int64_t used = 0;
    // The constructor reports the bytes it used through used, so the cursor moves by that count
    // and not by a size computed afterwards.
    v->cfmgr = ZEVA_cfmgr_new_const_sz((void *)r->cur.p, r->cur.end - r->cur.p, &used);
    if (!v->cfmgr || !ZEVA_voice_cursor_take(&r->cur, used))
        return 0;
    ZEVA_voice_finalise_cfs(v);
    return 1;
}

static int64_t _tdat_sz(const ZEVA_voice *v)
{
    // The matrix is the part that can stay in the file, so the head and tail are sized separately.
    // ZEVA_voice_data_sz_offsets uses the same three parts to find the split.
    return ZEVA_voice_tdat_head_sz(v) + ZEVA_voice_tdat_matrix_sz(v) + ZEVA_voice_tdat_tail_sz(v);
}
static int _tdat_read(ZEVA_voice *v, _reader *r)
{
    if (!ZEVA_voice_tdat_read(v, &r->cur, r->tdat_disk, r->tdat_sz, r->psttdat))
        return 0;
    // The matrix follows the first piece in the file. An image at offset 100 with a data_sz of
    // 4000 has its matrix at 4100.
    if (r->tdat_disk)
        v->tdat_offset = r->offset + r->data_sz;
    ZEVA_voice_finalise_tdat(v);
    return 1;
}

/* The audio store. A voice without one (or whose store holds nothing)
   writes one zero word. In a split image the store's rows before its audio
   end the piece in hand, the audio stays in the file, and the names follow
   in pstaudio; without a store the zero word lies after the split. */
static int64_t _audmgr_sz(const ZEVA_voice *v) { return ZEVA_audmgr_data_sz(v->audmgr, NULL, NULL); }
static int32_t _audmgr_desc_sz(const ZEVA_voice *v) { return ZEVA_audmgr_desc_sz(v->audmgr); }
static ZEVA_voice_desc *_audmgr_desc(const ZEVA_voice *v, ZEVA_voice_desc *d)
{
    return ZEVA_audmgr_fill_desc(v->audmgr, d);
}
static char *_audmgr_fill(const ZEVA_voice *v, char *out) { return ZEVA_audmgr_fill_data(v->audmgr, out); }

static int _no_store(ZEVA_voice_cursor *c)
{
    // Starting from -1 means that fewer than 4 remaining bytes cannot pass for the zero word. A
    // nonzero word is left unread, for it is the start of a real store.
    int32_t w = -1;
    if (c->end - c->p >= 4)
        memcpy(&w, c->p, 4);
    return w == 0 && ZEVA_voice_cursor_take(c, 4);
}

// Handles both layouts. A missing store is a valid result and leaves audmgr NULL, which is why 1
// can be returned without creating a manager.
static int _audmgr_read(ZEVA_voice *v, _reader *r)
{
    if (!r->audio_disk) {
        if (_no_store(&r->cur))
            return 1;
        v->audmgr = ZEVA_audmgr_new_const_sz(v, r->cur.p, r->cur.end - r->cur.p);
        return v->audmgr && ZEVA_voice_cursor_take(&r->cur, ZEVA_audmgr_data_sz(v->audmgr, NULL, NULL));
    }
    // The audio comes after the first piece, the token matrix and the piece behind that matrix.
    // With offset 0 and sizes 4000, 8000 and 600 it starts at 12600.
    v->audio_offset = r->offset + r->data_sz + r->tdat_sz + r->psttdat_sz;
    // Without a store the zero word may stand at the end of the piece in hand, or that piece is
    // used up and the word opens pstaudio. The emptiness test comes first so that an exhausted
    // piece is not taken for a missing word.
    int before = r->cur.p != r->cur.end && _no_store(&r->cur);
    if (before || r->cur.p == r->cur.end) {
        // With no store there can be no audio, so bytes left in the piece or a nonzero audio size
        // contradict the zero word and fail the load.
        if (r->cur.p != r->cur.end || r->audio_sz != 0)
            return 0;
        r->cur = r->pstaudio;
        return before || _no_store(&r->cur);
    }
    ZEVA_voice_cursor post = r->pstaudio;
    v->audmgr = ZEVA_audmgr_new_const_split(v, r->cur.p, r->cur.end - r->cur.p, r->audio_sz, post.p,
                                            post.end - post.p, v->audio_offset);
    int64_t pre = 0;
    if (!v->audmgr)
        return 0;
    // pre receives the size of the store's part before the audio.
    ZEVA_audmgr_data_sz(v->audmgr, &pre, NULL);
    // That part has to end the piece exactly, since the audio follows directly in the file. The
    // audio passes through no cursor, so its size is added to the total by hand to keep the final
    // length check right.
    if (!ZEVA_voice_cursor_take(&r->cur, pre) || r->cur.p != r->cur.end)
        return 0;
    *r->cur.taken += r->audio_sz;
    // The names behind the audio are read from here, and the cursor stays in this piece for the
    // library block.
    r->cur = r->pstaudio;
    return ZEVA_voice_cursor_take(&r->cur, ZEVA_audmgr_sz_postaudio(v->audmgr)) != NULL;
}

static int64_t _abuflib_sz(const ZEVA_voice *v) { return ZEVA_abuf_library_data_sz(v->abuflib); }
static int32_t _abuflib_desc_sz(const ZEVA_voice *v) { return ZEVA_abuf_library_desc_sz(v->abuflib); }
static ZEVA_voice_desc *_abuflib_desc(const ZEVA_voice *v, ZEVA_voice_desc *d)
{
    return ZEVA_abuf_library_fill_desc(v->abuflib, d);
}
static char *_abuflib_fill(const ZEVA_voice *v, char *out) { return ZEVA_abuf_library_fill_data(v->abuflib, out); }
static int _abuflib_read(ZEVA_voice *v, _reader *r)
{
    /* images before 2.2 carry no library: the voice gets an empty one */
    if (r->version < 2.2f) {
        v->abuflib = ZEVA_abuf_library_new();
        return v->abuflib != NULL;
    }
    // After split audio the cursor is in pstaudio, otherwise it is still in the piece that held
    // the audio store.
    v->abuflib = ZEVA_abuf_library_new_const_sz(r->cur.p, r->cur.end - r->cur.p);
    return v->abuflib && ZEVA_voice_cursor_take(&r->cur, ZEVA_abuf_library_data_sz(v->abuflib));
}

/* The data block in image order. */
static const _block _BLOCKS[] = {
    {_PLAIN, _lexmgr_sz, _lexmgr_desc_sz, _lexmgr_desc, _lexmgr_fill, _lexmgr_read},
    {_PLAIN, _ltsmgr_sz, _ltsmgr_desc_sz, _ltsmgr_desc, _ltsmgr_fill, _ltsmgr_read},
    {_PLAIN, _dict_sz<0>, _dict_desc_sz<0>, _dict_desc<0>, _dict_fill<0>, _dict_read<0>},
    {_PLAIN, _dict_sz<1>, _dict_desc_sz<1>, _dict_desc<1>, _dict_fill<1>, _dict_read<1>},
    {_PLAIN, _dict_sz<2>, _dict_desc_sz<2>, _dict_desc<2>, _dict_fill<2>, _dict_read<2>},
    {_PLAIN, _dict_sz<3>, _dict_desc_sz<3>, _dict_desc<3>, _dict_fill<3>, _dict_read<3>},
    {_PLAIN, _dict_sz<4>, _dict_desc_sz<4>, _dict_desc<4>, _dict_fill<4>, _dict_read<4>},
    {_PLAIN, _dict_sz<5>, _dict_desc_sz<5>, _dict_desc<5>, _dict_fill<5>, _dict_read<5>},
    {_PLAIN, _dict_sz<6>, _dict_desc_sz<6>, _dict_desc<6>, _dict_fill<6>, _dict_read<6>},
    {_PLAIN, _phones_sz, _one, ZEVA_voice_phones_fill_desc, ZEVA_voice_phones_fill_data, _phones_read},
    {_PLAIN, _aphone_sz, ZEVA_voice_aphone_desc_sz, ZEVA_voice_aphone_fill_desc, ZEVA_voice_aphone_fill_data,
     _aphone_read},
    {_PLAIN, _rawpros_sz, _one, _rawpros_desc, _rawpros_fill, _rawpros_read},
    {_PLAIN, _feat_sz, _feat_desc_sz, _feat_desc, _feat_fill, _feat_read},
    {_PLAIN, _cf_sz, _cf_desc_sz, _cf_desc, _cf_fill, _cf_read},
    {_TDAT, _tdat_sz, _two, ZEVA_voice_tdat_fill_desc, ZEVA_voice_tdat_fill_data, _tdat_read},
    {_AUDIO, _audmgr_sz, _audmgr_desc_sz, _audmgr_desc, _audmgr_fill, _audmgr_read},
    {_PLAIN, _abuflib_sz, _abuflib_desc_sz, _abuflib_desc, _abuflib_fill, _abuflib_read},
};
// Derived from the table, so a new row is picked up by reading, sizing and writing alike.
static const int _NBLOCKS = (int)(sizeof _BLOCKS / sizeof _BLOCKS[0]);

/* ---- reading ---- */

ZEVA_voice *ZEVA_voice_new_const(void *data, int32_t bytes)
{
    // The whole image is one piece here, so the total and the piece size are both bytes and
    // nothing stays on disk.
    return ZEVA_voice_new_const_emb(bytes, data, bytes, NULL, 0, NULL, 0, NULL, 0, 0, 0, 0);
}

ZEVA_voice *ZEVA_voice_new_const_emb(int32_t bytes, void *data, int32_t data_sz, void *psttdat,
                                     int32_t psttdat_sz, void *pstaudio, int32_t pstaudio_sz,
                                     const char *fname, int tdat_disk, int32_t tdat_sz, int audio_disk,
                                     int32_t audio_sz)
{
    return ZEVA_voice_new_const_emb_offset(bytes, data, data_sz, psttdat, psttdat_sz, pstaudio, pstaudio_sz,
                                           fname, tdat_disk, tdat_sz, audio_disk, audio_sz, 0);
}

// An absent or empty piece gets end equal to p, so any take of one byte or more from it fails.
static ZEVA_voice_cursor _piece(const void *p, int32_t sz, int64_t *taken)
{
    ZEVA_voice_cursor c = {(const char *)p, p && sz > 0 ? (const char *)p + sz : (const char *)p, taken};
    return c;
}

// Loads a voice from an image that may be split in up to three memory pieces, with the token
// matrix, the audio or both left in the file. offset is where the image begins in that file and
// only shifts the stored file positions. Any fault returns NULL.
ZEVA_voice *ZEVA_voice_new_const_emb_offset(int32_t bytes, void *data, int32_t data_sz, void *psttdat,
                                            int32_t psttdat_sz, void *pstaudio, int32_t pstaudio_sz,
                                            const char *fname, int tdat_disk, int32_t tdat_sz,
                                            int audio_disk, int32_t audio_sz, int32_t offset)
{
    // Negative sizes are refused before they can enter the pointer arithmetic of the pieces.
    if (!data || data_sz < 0 || bytes < 0 || psttdat_sz < 0 || pstaudio_sz < 0 || tdat_sz < 0 || audio_sz < 0)
        return NULL;
    // An unsplit image never extends past its stated total, so a 5000 byte buffer with bytes at
    // 4800 is read as 4800. In a split image the piece size stands as given.
    if (!tdat_disk && !audio_disk && data_sz > bytes)
        data_sz = bytes;
    ZEVA_voice_header *h = ZEVA_voice_header_new_const_sz(data, data_sz);
    // The blocks begin right after the header and ZEVA_voice_cursor_take insists on multiples of
    // 4, so the header size must be one too.
    if (!h || h->swapped || (h->size & 3)) {
        /* the data block is never swapped: an image of the other byte
           order cannot be read */
        ZEVA_voice_header_delete(h);
        return NULL;
    }
    // A failed load is cleaned up by ZEVA_voice_delete, which looks at every pointer of the
    // record, so the code depends on this memory starting out zeroed.
    ZEVA_voice *v = (ZEVA_voice *)ZUTA_malloc(sizeof *v);
    if (!v) {
        ZEVA_voice_header_delete(h);
        return NULL;
    }
    // Must be set before the blocks are read, because the model step and the cleanup both act on
    // the type.
    v->type = ZEVA_VOICE_CONST;
    v->header = h;
    char *end = NULL;
    const char *ut = ZEVA_voice_header_keyval(h, "UNITTYPE", -1);
    // Text without digits parses as 0, which is accepted and makes the unit count follow the
    // phones.
    long k = strtol(ut, &end, 10);
    const char *ver = ZEVA_voice_header_keyval(h, "LOAD_VERSION", -1);
    _reader r = {};
    r.version = ZUTA_atof(ver, (int)strlen(ver));
    r.tdat_disk = tdat_disk, r.audio_disk = audio_disk;
    r.tdat_sz = tdat_sz, r.audio_sz = audio_sz, r.offset = offset, r.data_sz = data_sz;
    r.psttdat_sz = psttdat_sz;
    // Starts behind the header, so consumed never includes the header bytes.
    r.cur = _piece((const char *)data + h->size, data_sz - (int32_t)h->size, &v->consumed);
    r.psttdat = _piece(psttdat, psttdat_sz, &v->consumed);
    r.pstaudio = _piece(pstaudio, pstaudio_sz, &v->consumed);
    v->tdat_disk = tdat_disk != 0;
    v->audio_disk = audio_disk != 0;
    // The range is tested on the long, before it is narrowed for the record. A value outside 0 to
    // 65536 keeps the loop below from reading any block.
    int ok = k >= 0 && k <= _MAX_UNITTYPE;
    v->unittype = (int32_t)k;
    for (int b = 0; ok && b < _NBLOCKS; b++)
        ok = _BLOCKS[b].read(v, &r);
    /* what the image's own sizes cannot hold: a token outside its recording */
    ok = ok && ZEVA_audmgr_tokens_fit(v);
    int64_t remaining = (int64_t)bytes - h->size;
    // Each piece was checked only against its own size. This compares their sum, with the split
    // audio counted in, against the image length less the header.
    if (!ok || v->consumed > remaining) {
        ZEVA_voice_delete(v);
        return NULL;
    }
    // The name is needed only to fetch the parts that stayed in the file, and it is copied, so the
    // caller keeps fname.
    if ((tdat_disk || audio_disk) && fname)
        v->file_name = ZUTA_strndup(fname, (int)strlen(fname));
    /* An image longer than its blocks is used as read; the message of that
       case would go to an error buffer, which a read voice does not have. */
    v->data = (char *)data;
    // The pieces are stored only after every check has passed. Until then a fault must not free
    // them, as they still belong to the caller, and from here on ZEVA_voice_delete does.
    v->psttdat = (char *)psttdat;
    v->pstaudio = (char *)pstaudio;
    return v;
}

/* ---- writing ---- */

int32_t ZEVA_voice_data_sz_offsets(const ZEVA_voice *voice, int32_t *tdat_start, int32_t *tdat_end,
                                   int32_t *audio_start, int32_t *audio_end)
{
    // Positions count from the start of the data block, without the header, and are summed in 64
    // bits. If the blocks before the tokens take 1000 bytes, the head 40 and the matrix 800, the
    // matrix runs from 1040 to 1840.
    int64_t pos = 0, ts = 0, te = 0, as = 0, ae = 0;
    if (voice)
        for (int b = 0; b < _NBLOCKS; b++) {
            if (_BLOCKS[b].role == _TDAT) {
                ts = pos + ZEVA_voice_tdat_head_sz(voice);
                te = ts + ZEVA_voice_tdat_matrix_sz(voice);
            }
            if (_BLOCKS[b].role == _AUDIO) {
                int64_t pre = 0, post = 0;
                // Both values are measured from the start of the audio block, so adding pos turns
                // them into positions in the data.
                ZEVA_audmgr_data_sz(voice->audmgr, &pre, &post);
                as = pos + pre;
                ae = pos + post;
            }
            pos += _BLOCKS[b].data_sz(voice);
        }
    // A total beyond int32_t is reported as 0 with all positions 0, which ZEVA_voice_fill_data
    // takes as nothing to write.
    if (pos > INT32_MAX)
        pos = ts = te = as = ae = 0;
    if (tdat_start)
        *tdat_start = (int32_t)ts;
    if (tdat_end)
        *tdat_end = (int32_t)te;
    if (audio_start)
        *audio_start = (int32_t)as;
    if (audio_end)
        *audio_end = (int32_t)ae;
    return (int32_t)pos;
}

int32_t ZEVA_voice_data_sz(const ZEVA_voice *voice)
{
    return ZEVA_voice_data_sz_offsets(voice, NULL, NULL, NULL, NULL);
}

// Counts the descriptors that ZEVA_voice_fill_desc will write, so the result is the size to pass
// to ZEVA_voice_desc_new.
int32_t ZEVA_voice_desc_sz(const ZEVA_voice *voice)
{
    int32_t n = 0;
    if (voice)
        for (int b = 0; b < _NBLOCKS; b++)
            n += _BLOCKS[b].desc_sz(voice);
    return n;
}

// Writes the data block without the header and returns the position after it. out must have room
// for ZEVA_voice_data_sz bytes, since the block handlers get no limit. NULL means that nothing was
// written.
void *ZEVA_voice_fill_data(const ZEVA_voice *voice, void *out)
{
    if (!voice || !out || ZEVA_voice_data_sz(voice) <= 0)
        return NULL;
    if (ZEVA_voice_tdat_matrix_sz(voice) > 0 && !voice->tdat.tokens)
        return NULL; /* the token matrix stayed in the voice file */
    const ZEVA_audmgr *am = voice->audmgr;
    // The audio may be held either as samples or in coded form, so it is missing only when both
    // pointers are null.
    if (am && am->count > 0 && am->audio_used > 0 && !am->samples && !am->coded)
        return NULL; /* so did the audio */
    char *p = (char *)out;
    for (int b = 0; b < _NBLOCKS; b++)
        p = _BLOCKS[b].fill_data(voice, p);
    return p;
}

// out needs room for ZEVA_voice_desc_sz descriptors. The return value points past the last one
// written.
ZEVA_voice_desc *ZEVA_voice_fill_desc(const ZEVA_voice *voice, ZEVA_voice_desc *out)
{
    if (!voice || !out)
        return out;
    for (int b = 0; b < _NBLOCKS; b++)
        out = _BLOCKS[b].fill_desc(voice, out);
    return out;
}

ZEVA_voice_desc *ZEVA_voice_desc_new(int32_t n)
{
    return n > 0 ? (ZEVA_voice_desc *)ZUTA_calloc(sizeof(ZEVA_voice_desc), n) : NULL;
}

void ZEVA_voice_desc_delete(ZEVA_voice_desc *desc) { ZUTA_free(desc); }

/* ---- accessors ---- */

int ZEVA_voice_type(const ZEVA_voice *voice) { return voice ? voice->type : -1; }
ZEVA_voice_header *ZEVA_voice_get_header(const ZEVA_voice *voice) { return voice ? voice->header : NULL; }
// NULL for a loaded voice until it is made modifiable.
ZEVA_buf *ZEVA_voice_error(const ZEVA_voice *voice) { return voice ? voice->error : NULL; }
int ZEVA_voice_error_flag(const ZEVA_voice *voice) { return voice ? voice->error_flag : 0; }
const void *ZEVA_voice_data(const ZEVA_voice *voice) { return voice ? voice->data : NULL; }
const void *ZEVA_voice_data_psttdat(const ZEVA_voice *voice) { return voice ? voice->psttdat : NULL; }
const void *ZEVA_voice_data_pstaudio(const ZEVA_voice *voice) { return voice ? voice->pstaudio : NULL; }
int ZEVA_voice_data_memmap(const ZEVA_voice *voice) { return voice ? voice->memmap : 0; }
void ZEVA_voice_data_set_memmap(ZEVA_voice *voice)
{
    if (voice)
        voice->memmap = 1;
}
int ZEVA_voice_unittype(const ZEVA_voice *voice) { return voice ? voice->unittype : 0; }
int ZEVA_voice_no_rphones(const ZEVA_voice *voice) { return voice ? voice->no_rphones : 0; }
int ZEVA_voice_no_sunits(const ZEVA_voice *voice) { return voice ? voice->no_sunits : 0; }
// For a loaded voice this may point straight into the image, so writing through it changes the
// image memory.
float *ZEVA_get_raw_pros(const ZEVA_voice *voice) { return voice ? voice->rawpros : NULL; }

ZUTA_dict *ZEVA_voice_wdict(const ZEVA_voice *voice) { return voice ? voice->dicts[ZEVA_VOICE_WDICT] : NULL; }
ZUTA_dict *ZEVA_voice_sdict(const ZEVA_voice *voice) { return voice ? voice->dicts[ZEVA_VOICE_SDICT] : NULL; }
ZUTA_dict *ZEVA_voice_pdict(const ZEVA_voice *voice) { return voice ? voice->dicts[ZEVA_VOICE_PDICT] : NULL; }
ZUTA_dict *ZEVA_voice_xdict(const ZEVA_voice *voice) { return voice ? voice->dicts[ZEVA_VOICE_XDICT] : NULL; }
ZUTA_dict *ZEVA_voice_adict(const ZEVA_voice *voice) { return voice ? voice->dicts[ZEVA_VOICE_ADICT] : NULL; }
ZUTA_dict *ZEVA_voice_mdict(const ZEVA_voice *voice) { return voice ? voice->dicts[ZEVA_VOICE_MDICT] : NULL; }
ZUTA_dict *ZEVA_voice_odict(const ZEVA_voice *voice) { return voice ? voice->dicts[ZEVA_VOICE_ODICT] : NULL; }

int ZEVA_voice_building(const ZEVA_voice *voice) { return voice ? voice->building : 0; }
int ZEVA_voice_model_finalised(const ZEVA_voice *voice) { return voice ? voice->model_finalised : 0; }
int ZEVA_voice_costs_finalised(const ZEVA_voice *voice) { return voice ? voice->costs_finalised : 0; }
int ZEVA_voice_tdat_finalised(const ZEVA_voice *voice) { return voice ? voice->tdat_finalised : 0; }

ZEVA_abuf_library *ZEVA_voice_abuf_library(const ZEVA_voice *voice) { return voice ? voice->abuflib : NULL; }

ZEVA_audmgr *ZEVA_voice_audmgr(const ZEVA_voice *voice) { return voice ? voice->audmgr : NULL; }
// Ownership passes to the voice and the previous manager is deleted, so pointers obtained earlier
// from ZEVA_voice_audmgr become invalid. The lexicon and letter-to-sound setters below work the
// same way.
void ZEVA_voice_set_audmgr(ZEVA_voice *voice, ZEVA_audmgr *audmgr)
{
    if (!voice || voice->audmgr == audmgr)
        return;
    ZEVA_audmgr_delete(voice->audmgr);
    voice->audmgr = audmgr;
}

ZEVA_lexmgr *ZEVA_voice_lexmgr(const ZEVA_voice *voice) { return voice ? voice->lexmgr : NULL; }
void ZEVA_voice_set_lexmgr(ZEVA_voice *voice, ZEVA_lexmgr *m)
{
    if (!voice || voice->lexmgr == m)
        return;
    ZEVA_lexmgr_delete(voice->lexmgr);
    voice->lexmgr = m;
}
ZEVA_ltsmgr *ZEVA_voice_ltsmgr(const ZEVA_voice *voice) { return voice ? voice->ltsmgr : NULL; }
void ZEVA_voice_set_ltsmgr(ZEVA_voice *voice, ZEVA_ltsmgr *m)
{
    if (!voice || voice->ltsmgr == m)
        return;
    ZEVA_ltsmgr_delete(voice->ltsmgr);
    voice->ltsmgr = m;
}

const char *ZEVA_voice_language(const ZEVA_voice *voice)
{
    return voice ? ZEVA_voice_header_keyval(voice->header, "LANGUAGE_ID", -1) : ZUTA_EMPTY_STRING;
}

int ZEVA_voice_features_finalised(const ZEVA_voice *voice) { return voice ? voice->features_finalised : 0; }
ZEVA_featmgr *ZEVA_voice_featmgr(const ZEVA_voice *voice) { return voice ? voice->featmgr : NULL; }

struct ZEVA_htsvoice *ZEVA_voice_get_htsvoice(const ZEVA_voice *voice)
{
    return voice ? (struct ZEVA_htsvoice *)voice->htsvoice : NULL;
}

// The pointer is only borrowed. Replacing it or deleting the voice frees nothing, so the caller
// must keep hv alive while the voice uses it.
int ZEVA_voice_set_htsvoice(ZEVA_voice *voice, struct ZEVA_htsvoice *hv)
{
    if (!voice)
        return 0;
    voice->htsvoice = hv;
    return 1;
}

struct ZEVA_htsmgr *ZEVA_voice_htsmgr(const ZEVA_voice *voice) { return voice ? voice->htsmgr : NULL; }

// The delete function travels with its map and is called when another map, or NULL, takes its
// place. A map set with a NULL del is never freed here. Setting the same map again only replaces
// its delete function.
void ZEVA_voice_set_htsmgr(ZEVA_voice *voice, struct ZEVA_htsmgr *map, void (*del)(struct ZEVA_htsmgr *))
{
    if (!voice)
        return;
    if (voice->htsmgr && voice->htsmgr != map && voice->htsmgr_delete)
        voice->htsmgr_delete(voice->htsmgr);
    voice->htsmgr = map;
    voice->htsmgr_delete = map ? del : NULL;
}
int ZEVA_voice_feat_width(const ZEVA_voice *voice) { return voice ? ZEVA_featmgr_width_mgr(voice->featmgr) : 0; }
int ZEVA_voice_feat_runwidth(const ZEVA_voice *voice)
{
    return voice ? ZEVA_featmgr_runwidth_mgr(voice->featmgr) : 0;
}
int ZEVA_voice_feat_diaglevel(const ZEVA_voice *voice)
{
    return voice ? ZEVA_featmgr_diag_lvl_mgr(voice->featmgr) : 0;
}

int ZEVA_voice_tdat_on_disk(const ZEVA_voice *voice) { return voice ? voice->tdat_disk : 0; }
int ZEVA_voice_audio_on_disk(const ZEVA_voice *voice) { return voice ? voice->audio_disk : 0; }
const char *ZEVA_voice_file_name(const ZEVA_voice *voice) { return voice ? voice->file_name : NULL; }
// This and the audio offset below are positions in the voice file, and the loader sets each only
// when the matching part was left on disk.
int64_t ZEVA_voice_tdat_file_offset(const ZEVA_voice *voice) { return voice ? voice->tdat_offset : 0; }
int64_t ZEVA_voice_audio_file_offset(const ZEVA_voice *voice) { return voice ? voice->audio_offset : 0; }
