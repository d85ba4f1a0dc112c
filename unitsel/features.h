/* Feature architecture of a voice: the ordered list of catalog features
   whose columns make up every target and token vector (run features
   first, then build features), their value encodings, the architecture's
   block in the voice image, the extraction pass that fills an utterance's
   target matrix, the readable diagnostic records of a vector, and the
   small linguistic helpers the extractors share.

   Functions whose name ends in _mgr take the architecture itself; the
   voice passed beside it supplies the dictionaries and the error log (it
   may be NULL: no dictionaries, messages dropped). */
#ifndef ZEVA_FEATURES_H
#define ZEVA_FEATURES_H

#include <stdint.h>

#include "voice/voice_desc.h"
#include "zuta/dict.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_spurt ZEVA_spurt;

typedef enum ZEVA_FX_TYPE {
    ZEVA_FX_FIXED_POINT = 1,
    ZEVA_FX_INTEGER = 2,
    ZEVA_FX_INDEX = 3,
    ZEVA_FX_DICTIONARY = 4,
    ZEVA_FX_BOOLEAN = 5
} ZEVA_FX_TYPE;

/* Dictionary levels: which voice dictionary holds a dictionary feature's
   words. Non-dictionary features have level 0. */
enum { ZEVA_FX_LEVEL_PHONE = 1, ZEVA_FX_LEVEL_WORD = 2, ZEVA_FX_LEVEL_SYL = 3, ZEVA_FX_LEVEL_OTHER = 4 };

/* One entry of an architecture. */
typedef struct ZEVA_feat {
    int32_t fidx;   /* position in the architecture */
    int32_t aidx;   /* catalog index */
    int32_t bidx;   /* build features: offset - run width; run features: -1 */
    int32_t offset; /* first column in the vector */
    int32_t precision;
    ZUTA_dict *dictionary; /* dictionary features: the voice's (borrowed) */
    int32_t level;
} ZEVA_feat;

/* Readable form of one vector column; only the field of its type is
   written. */
typedef struct ZEVA_diag {
    int32_t ival;      /* integer, index, boolean */
    float fval;        /* fixed point */
    const char *text;  /* dictionary: never NULL, "-" for no word */
    const char *label; /* catalog name of the column's feature */
    int32_t type;      /* ZEVA_FX_TYPE */
} ZEVA_diag;

typedef struct ZEVA_featmgr ZEVA_featmgr;

/* ---- life and building ---- */

/* Empty architecture for at most capacity features (it never grows);
   NULL for capacity < 0. */
ZEVA_featmgr *ZEVA_featmgr_new(int32_t capacity);
/* Frees entries, names and record; the voice's dictionaries stay. */
void ZEVA_featmgr_delete(ZEVA_featmgr *featmgr);
/* Level text: a non-empty start of "phone" 1, of "word" 2, of "syllable"
   3; anything else, and "", 4. */
int ZEVA_featmgr_level(const char *level, int32_t level_len);
/* Adds the first catalog feature whose name begins with name[0..name_len)
   (or updates precision and level of one already in the architecture).
   1 added or updated; 0 refused, with "Feat: ..." in the voice's log: an
   empty or unknown name, a feature whose extractor is not built, a full
   architecture, a run feature after a build feature. */
int ZEVA_featmgr_add_mgr(ZEVA_voice *voice, ZEVA_featmgr *featmgr, const char *name, int32_t name_len,
                         int32_t level, int32_t precision);
/* The builder's form: 0 when the voice is not being built
   (ZEVA_VOICE_DYNAM) or the add is refused, else 1. */
int ZEVA_featmgr_set_feat_mgr(ZEVA_voice *voice, ZEVA_featmgr *featmgr, const char *name, int32_t name_len,
                              const char *level, int32_t level_len, int32_t precision);
ZEVA_featmgr *ZEVA_featmgr_set_diag_lvl_mgr(ZEVA_featmgr *featmgr, int32_t level);

/* ---- queries (0, -1, "" or NULL for a missing architecture or a
   position out of range) ---- */

int32_t ZEVA_featmgr_width_mgr(const ZEVA_featmgr *featmgr);
int32_t ZEVA_featmgr_runwidth_mgr(const ZEVA_featmgr *featmgr);
int32_t ZEVA_featmgr_diag_lvl_mgr(const ZEVA_featmgr *featmgr);
/* Width in build mode, else run width. */
int32_t ZEVA_featmgr_spurt_width_mgr(const ZEVA_featmgr *featmgr, const ZEVA_spurt *spurt);
int32_t ZEVA_featmgr_no_feats_mgr(const ZEVA_featmgr *featmgr);
int32_t ZEVA_featmgr_no_run_feats_mgr(const ZEVA_featmgr *featmgr);
const char *ZEVA_featmgr_featname_mgr(const ZEVA_featmgr *featmgr, int32_t fidx);
int32_t ZEVA_featmgr_feat_width_mgr(const ZEVA_featmgr *featmgr, int32_t fidx);
/* bidx of a build feature; -1 for run features. */
int32_t ZEVA_featmgr_supidx_mgr(const ZEVA_featmgr *featmgr, int32_t fidx);
/* Position of the feature of that exact name; -1 when absent. */
int32_t ZEVA_featmgr_fidx_mgr(const ZEVA_featmgr *featmgr, const char *name, int32_t len);
const ZEVA_feat *ZEVA_feat_featstr_mgr(const ZEVA_featmgr *featmgr, const char *name, int32_t len);
const ZEVA_feat *ZEVA_feat_feat_mgr(const ZEVA_featmgr *featmgr, int32_t fidx);
int32_t ZEVA_feat_gettype(const ZEVA_feat *feat);

/* ---- value conversions ---- */

/* x x 10^precision, truncated toward zero. */
int32_t ZEVA_feat_ext2int_float(const ZEVA_feat *feat, float x);
float ZEVA_feat_int2ext_float(const ZEVA_feat *feat, int32_t v);
/* 0 when the word is absent. */
int32_t ZEVA_feat_ext2int_dict(const ZEVA_feat *feat, const char *word);
/* "-" when the id names no word. */
const char *ZEVA_feat_int2ext_dict(const ZEVA_feat *feat, int32_t v);
/* Add-or-lookup: an editable dictionary gains the word; a read-only one
   gives 0 for a word it lacks. */
int32_t ZEVA_feat_dict_id(const ZEVA_feat *feat, const char *word, int32_t len);

/* ---- image block: u32 n, n x (u32 precision, u32 level), the catalog
   names NUL-terminated, zero bytes to a multiple of 4 ---- */

int32_t ZEVA_featmgr_data_sz(const ZEVA_featmgr *featmgr);
char *ZEVA_featmgr_fill_data(const ZEVA_featmgr *featmgr, char *out);
int32_t ZEVA_featmgr_desc_sz(const ZEVA_featmgr *featmgr);
ZEVA_voice_desc *ZEVA_featmgr_fill_desc(const ZEVA_featmgr *featmgr, ZEVA_voice_desc *desc);
/* Rebuilds the architecture from a block of at most avail bytes (outside
   input): NULL when it does not fit or names a feature the catalog does
   not give. The voice's dictionaries must be loaded already. The block
   takes ZEVA_featmgr_data_sz of the result. */
ZEVA_featmgr *ZEVA_featmgr_new_const_sz(ZEVA_voice *voice, const void *block, int64_t avail);
/* The same for a block of this engine's writing (trusted input): its
   feature count bounds what is read, four bytes, eight per feature and at
   most the longest catalog name with its NUL per feature. */
ZEVA_featmgr *ZEVA_featmgr_new_const(ZEVA_voice *voice, const void *block);

/* ---- extraction ---- */

/* Fills the utterance's target matrix (status ZEVA_SPURT_PROS_END ->
   ZEVA_SPURT_FEAT_START -> ZEVA_SPURT_FEAT_END); in build mode also the
   build features, and collects each unit's row into the voice's token
   buffers. Failures go to the utterance's log and error flag. */
void ZEVA_featmgr_fx_mgr(const ZEVA_featmgr *featmgr, ZEVA_spurt *spurt);
/* A new zeroed vector of the full width (the caller frees it with ZUTA_free) holding
   unit lidx's run features, and its build features in build mode when
   lidx >= 0. NULL without an architecture. */
int32_t *ZEVA_featmgr_fx_lidx_mgr(const ZEVA_featmgr *featmgr, ZEVA_spurt *spurt, int32_t lidx);

/* ---- diagnostics ---- */

ZEVA_diag *ZEVA_diag_new(int32_t n);
void ZEVA_diag_clear(ZEVA_diag *d, int32_t n);
void ZEVA_diag_delete(ZEVA_diag *d);
ZEVA_diag *ZEVA_diag_val(ZEVA_diag *d, int32_t k);
/* One record from a stored value; NULL diag does nothing. */
void ZEVA_featmgr_set_diag(const ZEVA_feat *feat, ZEVA_diag *diag, int32_t value);
/* Records 0 .. width - 1 from a full-width vector (voice's target data
   finalised). */
void ZEVA_featmgr_tk_ext_mgr(const ZEVA_featmgr *featmgr, const ZEVA_voice *voice, const int32_t *vec,
                             ZEVA_diag *diag);
void ZEVA_featmgr_tdat_ext_mgr(const ZEVA_featmgr *featmgr, const ZEVA_voice *voice, int p1, int p2, int tk,
                               ZEVA_diag *diag);
/* Records from unit lidx's target row (full width in build mode). */
void ZEVA_featmgr_spurt_ext_mgr(const ZEVA_featmgr *featmgr, const ZEVA_spurt *spurt, int32_t lidx,
                                ZEVA_diag *diag);
void TEMP_print_feature_architecture_mgr(const ZEVA_featmgr *featmgr);

/* ---- helpers shared by the extractors ---- */

int is_content(const ZEVA_spurt *spurt, int widx);
int is_accented(const ZEVA_spurt *spurt, int sidx);
const char *get_pos(const ZEVA_spurt *spurt, int widx);
const char *get_end_tone(const ZEVA_spurt *spurt);
int get_hp_pidx(int u);
const char *get_feat_position(int i, int n);
float ZEVA_hz2midi(int n, float hz);

#ifdef __cplusplus
}
#endif

#endif
