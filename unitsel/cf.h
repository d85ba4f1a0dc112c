/* Cost architecture of a voice: target cost functions (a unit's target
   vector against a candidate token) and then join cost functions (two
   tokens that would be concatenated), each a distance measure of the
   catalog over named features of the feature architecture, with weights,
   scales and integer parameters, an optional cost matrix and a prune flag;
   plus one join cost per phone (tij) and the rule that combines the
   per-function costs. Built in memory by the builders, written as one
   block of the voice image (followed by the cost matrices' block), viewed
   in place when read. Evaluation is the search's inner loop: it never
   allocates, looks up names or checks its arguments.

   Functions ending in _mgr take the architecture (and, where needed, the
   feature architecture); the voice beside them supplies the error log and
   the phone dictionary and may be NULL (messages dropped). */
#ifndef ZEVA_CF_H
#define ZEVA_CF_H

#include <stdint.h>

#include "unitsel/ZEVA_array.h"
#include "unitsel/dm_catalog.h"
#include "unitsel/features.h"
#include "unitsel/matrix.h"
#include "voice/voice_desc.h"
#include "zuta/dict.h"
#include "zuta/floatarray.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;

struct ZEVA_cf {
    int32_t cidx;   /* index = name id - 1 */
    int32_t dmidx;  /* measure catalog index */
    int32_t p;      /* parameters */
    int32_t pridx;  /* first parameter in params */
    int32_t f;      /* features per side */
    int32_t ffidx;  /* first feature reference */
    int32_t mtx;    /* cost matrix index, -1 none */
    int32_t prune;  /* 1: prune function */
    int32_t dscale; /* 10^precision of the first feature */
    float dinv;     /* 1/dscale, 0 when dscale is 0 */
    const ZEVA_cmtx *matrix;
};

enum { ZEVA_CF_CALC_SUM = 0, ZEVA_CF_CALC_MAX = 1, ZEVA_CF_CALC_PRODUCT = 2 };

typedef struct ZEVA_cfmgr {
    int32_t owns;          /* 1: arrays owned; 0: they view a voice image */
    int32_t calc;          /* ZEVA_CF_CALC_*; not stored in the image */
    ZUTA_dict *names;      /* function k has name id k + 1 */
    ZUTA_dict *dmnames;    /* measure names written with the block, or NULL */
    ZEVA_cf *cfs;
    ZEVA_dm_fn *measures;  /* resolved by finalise */
    ZEVA_cmtxmgr *cmtxmgr;
    float *intw;           /* weight the search uses */
    float *extw;
    float *scale;
    int32_t capacity;
    int32_t ncf, ntgt, njoin, nparam, nfref, ntij;
    int32_t fref_capacity;
    int32_t *frefs;        /* feature positions in the feature architecture */
    int32_t param_capacity;
    int32_t *params;
    int32_t *columns;      /* vector column of each reference (finalise) */
    float *tij;            /* phone id k at k - 1 */
    int32_t finalised;
} ZEVA_cfmgr;

/* ---- life ---- */

/* An empty owning architecture for capacity functions (3 x capacity
   feature references and parameters), matrices for matrix_capacity; with
   keep_dmnames the measure names are written with the block, so that an
   image reads right after the catalog's order changes. */
ZEVA_cfmgr *ZEVA_cfmgr_new(int32_t capacity, int32_t matrix_capacity, int32_t keep_dmnames);
void ZEVA_cfmgr_delete(ZEVA_cfmgr *cfmgr);
/* Gives a new owning architecture tij entries of 0 for nphones phones. */
int ZEVA_cfmgr_init_tij(ZEVA_cfmgr *cfmgr, int32_t nphones);

/* ---- building (1 done, 0 refused with "Cf: ..." in the voice's log and
   nothing changed) ---- */

/* A target function (post empty or NULL) or a join function (post lists
   as many features as pre). The measure is the catalog entry of exactly
   that name, else the first one that begins with it. */
int ZEVA_cfmgr_add_cf_mgr(ZEVA_voice *voice, ZEVA_cfmgr *cfmgr, const ZEVA_featmgr *featmgr, const char *name,
                          int32_t name_len, const char *measure, int32_t measure_len, const char *pre,
                          int32_t pre_len, const char *post, int32_t post_len, const char *matrix,
                          int32_t matrix_len);
int ZEVA_cfmgr_set_weights_mgr(ZEVA_voice *voice, ZEVA_cfmgr *cfmgr, const ZEVA_featmgr *featmgr,
                               const char *name, int32_t len, float extw, float scale);
/* label=value tokens; labels may be given by a prefix. */
int ZEVA_cfmgr_set_params_mgr(ZEVA_voice *voice, ZEVA_cfmgr *cfmgr, const ZEVA_featmgr *featmgr,
                              const char *name, int32_t len, const char *text, int32_t text_len);
int ZEVA_cfmgr_set_prn_mgr(ZEVA_voice *voice, ZEVA_cfmgr *cfmgr, const char *name, int32_t len, int32_t flag);
int ZEVA_cfmgr_get_prn_mgr(ZEVA_voice *voice, const ZEVA_cfmgr *cfmgr, const char *name, int32_t len);
/* The phone is named in the voice's phone dictionary. */
int ZEVA_cfmgr_set_tij_mgr(ZEVA_voice *voice, ZEVA_cfmgr *cfmgr, const char *phone, int32_t len, float value);
float ZEVA_cfmgr_get_tij_mgr(ZEVA_voice *voice, const ZEVA_cfmgr *cfmgr, const char *phone, int32_t len);
/* Resolves columns, scales, measures and matrices; also checks a viewed
   block's references against the feature architecture (0 when they fall
   outside its vectors). */
int ZEVA_cfmgr_finalise_mgr(ZEVA_voice *voice, ZEVA_cfmgr *cfmgr, const ZEVA_featmgr *featmgr);

/* ---- queries ---- */

const ZEVA_cf *ZEVA_cfmgr_cfstr_mgr(const ZEVA_cfmgr *cfmgr, const char *name, int32_t len);
/* NULL outside 0 .. ncf - 1. */
const char *ZEVA_cfmgr_cost_name_mgr(const ZEVA_cfmgr *cfmgr, int32_t idx);
float ZEVA_cfmgr_get_weights_mgr(const ZEVA_cfmgr *cfmgr, const char *name, int32_t len);
float ZEVA_cfmgr_get_scaling_mgr(const ZEVA_cfmgr *cfmgr, const char *name, int32_t len);

/* ---- evaluation (finalised architecture; w: ncf weights, target
   functions first; params: nparam values). No result is NaN: a function
   whose weighted cost would be NaN contributes nothing. ---- */

float ZEVA_cfmgr_calc_tgtcost(const ZEVA_cfmgr *cfmgr, const int32_t *tgt, const int32_t *cand, const float *w,
                              const int32_t *params);
/* From start, stopping once the cost passes limit. */
float ZEVA_cfmgr_calc_tgtcost_partial(const ZEVA_cfmgr *cfmgr, const int32_t *tgt, const int32_t *cand,
                                      const float *w, const int32_t *params, float start, float limit);
/* Stops as soon as the cost passes threshold (the returned value then
   exceeds it). */
float ZEVA_cfmgr_calc_joincost(const ZEVA_cfmgr *cfmgr, const int32_t *left, const int32_t *right,
                               const float *w, const int32_t *params, float threshold);
/* 1 when an enabled prune function gives a positive distance. */
int ZEVA_cfmgr_calc_prune(const ZEVA_cfmgr *cfmgr, const int32_t *tgt, const int32_t *cand, const float *w,
                          const int32_t *params);
/* The target functions of one time step laid out once for all of its
   candidates: those of weight 0 dropped, the target's own values and the
   measures resolved. ZEVA_cfmgr_tgt_steps writes at most ntgt steps and
   returns how many; ZEVA_cfmgr_tgt_run then gives, for any candidate,
   exactly ZEVA_cfmgr_calc_tgtcost and (in *prune) ZEVA_cfmgr_calc_prune
   with the same target, weights and parameters. */
typedef struct ZEVA_cf_step {
    ZEVA_dm_fn fn;
    const ZEVA_cf *cf;
    const int32_t *ca;
    const int32_t *params;
    int64_t tv;     /* the target's value (the simple measures) */
    float w;
    int32_t kind;   /* 0 any measure, 1 abs, 2 eqs */
    int32_t col;    /* the compared column (the simple measures) */
    int32_t col_b;  /* the right side's column (joins) */
    int32_t prune;
} ZEVA_cf_step;

int32_t ZEVA_cfmgr_tgt_steps(const ZEVA_cfmgr *cfmgr, const int32_t *tgt, const float *w, const int32_t *params,
                             ZEVA_cf_step *steps);
float ZEVA_cfmgr_tgt_run(const ZEVA_cfmgr *cfmgr, const ZEVA_cf_step *steps, int32_t n, const int32_t *tgt,
                         const int32_t *cand, int32_t *prune);
/* The join functions of one time step laid out the same way (tv unused,
   kind 3 for eqsz): ZEVA_cfmgr_join_run gives exactly
   ZEVA_cfmgr_calc_joincost with the same weights and parameters. */
int32_t ZEVA_cfmgr_join_steps(const ZEVA_cfmgr *cfmgr, const float *w, const int32_t *params,
                              ZEVA_cf_step *steps);
float ZEVA_cfmgr_join_run(const ZEVA_cfmgr *cfmgr, const ZEVA_cf_step *steps, int32_t n, const int32_t *left,
                          const int32_t *right, float threshold);
/* Every function of the range (weight 0 included): raw costs and weights
   appended to the outputs (cleared first, each may be NULL); returns the
   combined cost. */
float ZEVA_cfmgr_calc_tgtcost_diag_mgr(const ZEVA_cfmgr *cfmgr, const int32_t *tgt, const int32_t *cand,
                                       const float *w, const int32_t *params, ZUTA_floatarray *costs,
                                       ZUTA_floatarray *weights);
float ZEVA_cfmgr_calc_joincost_diag_mgr(const ZEVA_cfmgr *cfmgr, const int32_t *left, const int32_t *right,
                                        const float *w, const int32_t *params, ZUTA_floatarray *costs,
                                        ZUTA_floatarray *weights);
/* The same into row 0 of ZEVA_farray outputs, column = function index
   (joins counted from the first join function). */
float ZEVA_cfmgr_calc_tgtcost_diag_legacy_mgr(const ZEVA_cfmgr *cfmgr, const int32_t *tgt, const int32_t *cand,
                                              const float *w, const int32_t *params, ZEVA_farray *costs,
                                              ZEVA_farray *weights);
float ZEVA_cfmgr_calc_joincost_diag_legacy_mgr(const ZEVA_cfmgr *cfmgr, const int32_t *left,
                                               const int32_t *right, const float *w, const int32_t *params,
                                               ZEVA_farray *costs, ZEVA_farray *weights);
/* Names of the target functions, in order, into both arrays (each may be
   NULL; they hold ntgt pointers). */
void ZEVA_cfmgr_calc_tgtcost_labels_mgr(const ZEVA_cfmgr *cfmgr, const char **names1, const char **names2);
/* The same over a voice's cost architecture (none: cost 0, outputs
   cleared, no names). The labels form takes the target and candidate rows
   and the weight and parameter rows for a like call, and reads none. */
float ZEVA_cfmgr_calc_tgtcost_diag(const ZEVA_voice *voice, const int32_t *tgt, const int32_t *cand, const float *w,
                                   const int32_t *params, ZUTA_floatarray *costs, ZUTA_floatarray *weights);
float ZEVA_cfmgr_calc_joincost_diag(const ZEVA_voice *voice, const int32_t *left, const int32_t *right,
                                    const float *w, const int32_t *params, ZUTA_floatarray *costs,
                                    ZUTA_floatarray *weights);
float ZEVA_cfmgr_calc_tgtcost_diag_legacy(const ZEVA_voice *voice, const int32_t *tgt, const int32_t *cand,
                                          const float *w, const int32_t *params, ZEVA_farray *costs,
                                          ZEVA_farray *weights);
float ZEVA_cfmgr_calc_joincost_diag_legacy(const ZEVA_voice *voice, const int32_t *left, const int32_t *right,
                                           const float *w, const int32_t *params, ZEVA_farray *costs,
                                           ZEVA_farray *weights);
void ZEVA_cfmgr_calc_tgtcost_labels(const ZEVA_voice *voice, const int32_t *tgt, const int32_t *cand,
                                    const float *w, const int32_t *params, const char **names1, const char **names2);

/* The join base cost of time step t of the utterance's lattice (tij of
   its first phone and the half-phone bias); _tk_ the one its nominee paid
   after the previous nominee: 0 for a natural continuation or when either
   has none. */
struct ZEVA_spurt;
float ZEVA_cfmgr_calc_tijcost_diag(const struct ZEVA_spurt *spurt, int t);
float ZEVA_cfmgr_calc_tijcost_tk_diag(const struct ZEVA_spurt *spurt, int t);

/* ---- image block (a NULL architecture writes an empty one, which reads
   back as an architecture without functions) ---- */

int32_t ZEVA_cfmgr_data_sz(const ZEVA_cfmgr *cfmgr);
int32_t ZEVA_cfmgr_desc_sz(const ZEVA_cfmgr *cfmgr);
ZEVA_voice_desc *ZEVA_cfmgr_fill_desc(const ZEVA_cfmgr *cfmgr, ZEVA_voice_desc *desc);
/* out is 4-aligned; returns the end of what was written. */
char *ZEVA_cfmgr_fill_data(const ZEVA_cfmgr *cfmgr, char *out);
/* Views the block (4-aligned, at most avail bytes, outliving the result);
   NULL when it does not fit, does not hold together, or names a measure
   the catalog lacks. *consumed (may be NULL) gets the bytes read. Needs
   ZEVA_cfmgr_finalise_mgr before use. */
ZEVA_cfmgr *ZEVA_cfmgr_new_const_sz(void *block, int64_t avail, int64_t *consumed);
ZEVA_cfmgr *ZEVA_cfmgr_new_const(void *block);

/* Standard output. */
void TEMP_print_cost_architecture_mgr(ZEVA_voice *voice, const ZEVA_cfmgr *cfmgr, const ZEVA_featmgr *featmgr);

#ifdef __cplusplus
}
#endif

#endif
