/* Feature architecture over its own handle (the voice passed beside it
   supplies dictionaries and error log), the extractor catalog by index,
   the diagnostic records, the shared helpers, and the int32 and float
   matrices. Texts of entries and records point into the catalog or the
   voice's dictionaries: Python reads them but does not replace them. */
%{
#include "unitsel/ZEVA_array.h"
#include "unitsel/features.h"
#include "unitsel/features_voice.h"
#include "unitsel/fx_catalog.h"

static const char *ZEVAPy_fx_lbl(int i) { return i >= 0 && i < ZEVA_FX_NCAT ? ZEVA_FX_LBL[i] : NULL; }
static int ZEVAPy_fx_type(int i) { return i >= 0 && i < ZEVA_FX_NCAT ? ZEVA_FX_TYPES[i] : 0; }
static int ZEVAPy_fx_width(int i) { return i >= 0 && i < ZEVA_FX_NCAT ? ZEVA_FX_WIDTH[i] : 0; }
static int ZEVAPy_fx_build(int i) { return i >= 0 && i < ZEVA_FX_NCAT ? ZEVA_FX_BUILD[i] : 0; }
static int ZEVAPy_fx_built(int i) { return i >= 0 && i < ZEVA_FX_NCAT && ZEVA_FX_FUNCTIONS[i] != NULL; }
%}

typedef struct ZEVA_featmgr ZEVA_featmgr;

%constant int ZEVA_FX_FIXED_POINT = 1;
%constant int ZEVA_FX_INTEGER = 2;
%constant int ZEVA_FX_INDEX = 3;
%constant int ZEVA_FX_DICTIONARY = 4;
%constant int ZEVA_FX_BOOLEAN = 5;
%constant int ZEVA_FX_NCAT = 161;

%immutable;
typedef struct ZEVA_feat {
    int32_t fidx;
    int32_t aidx;
    int32_t bidx;
    int32_t offset;
    int32_t precision;
    int32_t level;
} ZEVA_feat;

typedef struct ZEVA_diag {
    int32_t ival;
    float fval;
    const char *text;
    const char *label;
    int32_t type;
} ZEVA_diag;
%mutable;

/* catalog rows by index: None / 0 outside 0 .. 160 */
%rename(ZEVA_fx_lbl) ZEVAPy_fx_lbl;
%rename(ZEVA_fx_type) ZEVAPy_fx_type;
%rename(ZEVA_fx_width) ZEVAPy_fx_width;
%rename(ZEVA_fx_build) ZEVAPy_fx_build;
%rename(ZEVA_fx_built) ZEVAPy_fx_built;
const char *ZEVAPy_fx_lbl(int i);
int ZEVAPy_fx_type(int i);
int ZEVAPy_fx_width(int i);
int ZEVAPy_fx_build(int i);
int ZEVAPy_fx_built(int i);

ZEVA_featmgr *ZEVA_featmgr_new(int32_t capacity);
void ZEVA_featmgr_delete(ZEVA_featmgr *featmgr);
int ZEVA_featmgr_level(const char *level, int32_t level_len);
int ZEVA_featmgr_add_mgr(ZEVA_voice *voice, ZEVA_featmgr *featmgr, const char *name, int32_t name_len,
                         int32_t level, int32_t precision);
int ZEVA_featmgr_set_feat_mgr(ZEVA_voice *voice, ZEVA_featmgr *featmgr, const char *name, int32_t name_len,
                              const char *level, int32_t level_len, int32_t precision);
ZEVA_featmgr *ZEVA_featmgr_set_diag_lvl_mgr(ZEVA_featmgr *featmgr, int32_t level);
int32_t ZEVA_featmgr_width_mgr(const ZEVA_featmgr *featmgr);
int32_t ZEVA_featmgr_runwidth_mgr(const ZEVA_featmgr *featmgr);
int32_t ZEVA_featmgr_diag_lvl_mgr(const ZEVA_featmgr *featmgr);
int32_t ZEVA_featmgr_spurt_width_mgr(const ZEVA_featmgr *featmgr, const ZEVA_spurt *spurt);
int32_t ZEVA_featmgr_no_feats_mgr(const ZEVA_featmgr *featmgr);
int32_t ZEVA_featmgr_no_run_feats_mgr(const ZEVA_featmgr *featmgr);
const char *ZEVA_featmgr_featname_mgr(const ZEVA_featmgr *featmgr, int32_t fidx);
int32_t ZEVA_featmgr_feat_width_mgr(const ZEVA_featmgr *featmgr, int32_t fidx);
int32_t ZEVA_featmgr_supidx_mgr(const ZEVA_featmgr *featmgr, int32_t fidx);
int32_t ZEVA_featmgr_fidx_mgr(const ZEVA_featmgr *featmgr, const char *name, int32_t len);
const ZEVA_feat *ZEVA_feat_featstr_mgr(const ZEVA_featmgr *featmgr, const char *name, int32_t len);
const ZEVA_feat *ZEVA_feat_feat_mgr(const ZEVA_featmgr *featmgr, int32_t fidx);
int32_t ZEVA_feat_gettype(const ZEVA_feat *feat);
int32_t ZEVA_feat_ext2int_float(const ZEVA_feat *feat, float x);
float ZEVA_feat_int2ext_float(const ZEVA_feat *feat, int32_t v);
int32_t ZEVA_feat_ext2int_dict(const ZEVA_feat *feat, const char *word);
const char *ZEVA_feat_int2ext_dict(const ZEVA_feat *feat, int32_t v);
int32_t ZEVA_featmgr_data_sz(const ZEVA_featmgr *featmgr);
int32_t ZEVA_featmgr_desc_sz(const ZEVA_featmgr *featmgr);
void ZEVA_featmgr_fx_mgr(const ZEVA_featmgr *featmgr, ZEVA_spurt *spurt);

ZEVA_diag *ZEVA_diag_new(int32_t n);
void ZEVA_diag_clear(ZEVA_diag *d, int32_t n);
void ZEVA_diag_delete(ZEVA_diag *d);
ZEVA_diag *ZEVA_diag_val(ZEVA_diag *d, int32_t k);
void ZEVA_featmgr_set_diag(const ZEVA_feat *feat, ZEVA_diag *diag, int32_t value);
void ZEVA_featmgr_spurt_ext_mgr(const ZEVA_featmgr *featmgr, const ZEVA_spurt *spurt, int32_t lidx,
                                ZEVA_diag *diag);
void TEMP_print_feature_architecture_mgr(const ZEVA_featmgr *featmgr);

/* the same on the voice's own architecture (the voice owns it: never
   pass the result of ZEVA_featmgr_add_featmgr to ZEVA_featmgr_delete) */
ZEVA_featmgr *ZEVA_voice_featmgr(const ZEVA_voice *voice);
ZEVA_featmgr *ZEVA_featmgr_add_featmgr(ZEVA_voice *voice, int32_t capacity);
int ZEVA_featmgr_set_feat(ZEVA_voice *voice, const char *name, int32_t name_len, const char *level,
                          int32_t level_len, int32_t precision);
ZEVA_featmgr *ZEVA_featmgr_set_diag_lvl(ZEVA_voice *voice, int32_t level);
int32_t ZEVA_featmgr_width(const ZEVA_voice *voice);
int32_t ZEVA_featmgr_runwidth(const ZEVA_voice *voice);
int32_t ZEVA_featmgr_spurt_width(const ZEVA_spurt *spurt);
int32_t ZEVA_featmgr_no_feats(const ZEVA_voice *voice);
int32_t ZEVA_featmgr_no_run_feats(const ZEVA_voice *voice);
const char *ZEVA_featmgr_featname(const ZEVA_voice *voice, int32_t fidx);
int32_t ZEVA_featmgr_feat_width(const ZEVA_voice *voice, int32_t fidx);
int32_t ZEVA_featmgr_supidx(const ZEVA_voice *voice, int32_t fidx);
int32_t ZEVA_featmgr_fidx(const ZEVA_voice *voice, const char *name, int32_t len);
const ZEVA_feat *ZEVA_feat_featstr(const ZEVA_voice *voice, const char *name, int32_t len);
const ZEVA_feat *ZEVA_feat_feat(const ZEVA_voice *voice, int32_t fidx);
void ZEVA_featmgr_fx(ZEVA_spurt *spurt);
void ZEVA_featmgr_spurt_ext(const ZEVA_spurt *spurt, int32_t lidx, ZEVA_diag *diag);
void TEMP_print_feature_architecture(const ZEVA_voice *voice);

int is_content(const ZEVA_spurt *spurt, int widx);
int is_accented(const ZEVA_spurt *spurt, int sidx);
const char *get_pos(const ZEVA_spurt *spurt, int widx);
const char *get_end_tone(const ZEVA_spurt *spurt);
int get_hp_pidx(int u);
const char *get_feat_position(int i, int n);
float ZEVA_hz2midi(int n, float hz);

typedef struct ZEVA_iarray ZEVA_iarray;
typedef struct ZEVA_farray ZEVA_farray;
ZEVA_iarray *ZEVA_iarray_new(int32_t rows, int32_t cols);
ZEVA_farray *ZEVA_farray_new(int32_t rows, int32_t cols);
int32_t ZEVA_iarray_val(const ZEVA_iarray *a, int32_t r, int32_t c);
float ZEVA_farray_val(const ZEVA_farray *a, int32_t r, int32_t c);
int ZEVA_iarray_set(ZEVA_iarray *a, int32_t r, int32_t c, int32_t v);
int ZEVA_farray_set(ZEVA_farray *a, int32_t r, int32_t c, float v);
int32_t ZEVA_iarray_rows(const ZEVA_iarray *a);
int32_t ZEVA_iarray_cols(const ZEVA_iarray *a);
int32_t ZEVA_farray_rows(const ZEVA_farray *a);
int32_t ZEVA_farray_cols(const ZEVA_farray *a);
void ZEVA_iarray_delete(ZEVA_iarray *a);
void ZEVA_farray_delete(ZEVA_farray *a);
void ZEVA_iarray_delete_ptr(ZEVA_iarray *a);
ZEVA_iarray *ZEVA_iarray_from_spurt(const ZEVA_spurt *spurt);
