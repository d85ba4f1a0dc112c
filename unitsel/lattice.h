/* The lattice of one utterance: one time step per unit, each holding the
   candidate tokens ("slots") of its unit type with their target cost, the
   cumulative cost of the best path ending there and the best predecessor.
   Slots of all time steps live in one pool. Every per-time-step pass
   checks the utterance status and the time step's status and refuses
   anything out of order without touching the lattice. Fixing nominees,
   pruning and the mark-up rules build on this and live elsewhere. */
#ifndef ZEVA_LATTICE_H
#define ZEVA_LATTICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_spurt ZEVA_spurt;

typedef enum ZEVA_LTC_STATUS {
    ZEVA_LTC_STATUS_EMPTY = 0,
    ZEVA_LTC_STATUS_RULES = 1,
    ZEVA_LTC_STATUS_PRN = 2,
    ZEVA_LTC_STATUS_TGT = 3,
    ZEVA_LTC_STATUS_JOIN = 4,
    ZEVA_LTC_STATUS_NOMINEE = 5,
    ZEVA_LTC_STATUS_AUDIO = 6,
    ZEVA_LTC_STATUS_PMOD = 7
} ZEVA_LTC_STATUS;

/* Stands for an infinite cost throughout the search. */
#define ZEVA_LTC_INF 1e9f

typedef struct ZEVA_ltc_slot {
    const int32_t *vec; /* token vector, full feature width */
    int32_t back;       /* best predecessor in the previous time step */
    int32_t pruned;
    int32_t tkid;  /* number within the unit type's candidates */
    int32_t tkidx; /* row in the voice's token matrix */
    float tgt;     /* 0: not yet computed */
    float cum;
    float score;
} ZEVA_ltc_slot;

typedef struct ZEVA_ltc {
    int32_t p1, p2, type;
    float *w;       /* weight row */
    int32_t *param; /* param row */
    int32_t nslots, npruned;
    ZEVA_ltc_slot *slots;
    int32_t tkid; /* forced token, -1 none */
    int32_t chosen;
    ZEVA_ltc_slot nominee;
    int32_t status; /* ZEVA_LTC_STATUS */
    int32_t cnvg;   /* 1 converged, -1 not, 0 unknown */
    int32_t pipe;
    int32_t join_sample;
    int32_t variants;
    int32_t no_break;
    int32_t saved;
} ZEVA_ltc;

typedef struct ZEVA_ltc_vtbctrl {
    int32_t save, pipe, start, len;
    int32_t block_natural; /* a natural continuation costs infinity */
    char excl_sptid[20];   /* candidates of recordings whose id prefixes this cost infinity */
    int32_t hp_bias;
    int32_t two_joins; /* penalty for a join right after a join */
} ZEVA_ltc_vtbctrl;

enum {
    ZEVA_LTC_SRCS = 0,
    ZEVA_LTC_SRCM,
    ZEVA_LTC_SRCE,
    ZEVA_LTC_VCE_P1,
    ZEVA_LTC_VCE_P2,
    ZEVA_LTC_SPTID,
    ZEVA_LTC_F0DH1,
    ZEVA_LTC_F0DH2,
    ZEVA_LTC_NRGP1,
    ZEVA_LTC_LSF12P1,
    ZEVA_LTC_LSF12P2,
    ZEVA_LTC_NCOLS
};

enum {
    ZEVA_LTC_RF_TGTF0P1 = 0,
    ZEVA_LTC_RF_TGTF0P2,
    ZEVA_LTC_RF_JOINLSF,
    ZEVA_LTC_RF_JOINSTATE,
    ZEVA_LTC_RF_JOINGENRE,
    ZEVA_LTC_RF_TGTF0P1X,
    ZEVA_LTC_RF_TGTDURP1X,
    ZEVA_LTC_RF_TGTNRGP1X,
    ZEVA_LTC_RF_TGTF0P2X,
    ZEVA_LTC_RF_TGTDURP2X,
    ZEVA_LTC_RF_TGTNRGP2X,
    ZEVA_LTC_NRF
};

typedef struct ZEVA_ltcmgr {
    ZEVA_ltc *ts;
    int32_t n, cap;
    ZEVA_ltc_slot *pool;
    int32_t used, pool_cap;
    ZEVA_ltc_vtbctrl vtbctrl;
    ZEVA_ltc_slot *cnvg_slots; /* converged time step's slots */
    int32_t nsaved, saved_cap;
    float *w;       /* cap x ncf */
    int32_t *param; /* cap x nparam */
    int32_t ncf, nparam;
    int32_t col[ZEVA_LTC_NCOLS]; /* vector columns, -1 when the voice lacks the feature */
    float lsf_scale;
    int32_t rf[ZEVA_LTC_NRF]; /* rule cost functions, -1 absent */
    float srcs_inv;
    int32_t srcs_scale;
    float rf_scale[3]; /* dinv of tgtf0p1, tgtnrgp1x, tgtdurp1x */
    int32_t owns_vectors;
    /* the join pass's packed predecessors, grown outside the pass */
    void *scratch;
    int32_t scratch_cap;
    /* the join functions of the time step being joined, laid out once */
    struct ZEVA_cf_step *jsteps;
    int32_t jsteps_cap;
    /* Slots allocated behind pool_cap, which keeps its fixed growth steps
       while the storage grows geometrically; slots from used to pool_cap
       are zero.
       Time steps lo .. hi-1 hold every one given pool slots since the pool
       was last emptied, so that emptying costs what was in use. */
    int32_t pool_mem;
    int32_t pool_lo, pool_hi;
    int32_t kept; /* time steps below this already hold only their nominee (save mode) */
    /* save mode with rows read from the voice file: the rows of the
       nominees below kept, owned here until the lattice is reset */
    const int32_t **kept_rows;
    int32_t nkept_rows, kept_rows_cap;
} ZEVA_ltcmgr;

/* A manager for the utterance's voice; NULL when the voice has no cost
   architecture. The utterance holds it in its ltc field. */
ZEVA_ltcmgr *ZEVA_ltcmgr_new(ZEVA_spurt *spurt);
void ZEVA_ltcmgr_delete(ZEVA_ltcmgr *ltcmgr);
/* Re-sizes rows and re-reads positions for a new voice; 0 when it has no
   cost architecture (nothing changed). */
int ZEVA_ltcmgr_reset_voice(ZEVA_ltcmgr *ltcmgr, ZEVA_voice *voice);
/* After feature extraction: ZEVA_SPURT_FEAT_END -> ZEVA_SPURT_LTC_START. */
void ZEVA_ltcmgr_reset(ZEVA_spurt *spurt);
/* Forced tokens from the tkid attribute of usel mark-up (after reset). */
void ZEVA_ltcmgr_set_tkid(ZEVA_spurt *spurt);
/* Every candidate of time step t's type (or only its forced token)
   becomes a slot; 0 when refused. */
int ZEVA_ltcmgr_loadltc_alltkns(ZEVA_spurt *spurt, int t);
/* k zeroed slots for time step t; 0 when t is outside 0 .. n-1. */
int ZEVA_ltcmgr_allocate_slots(ZEVA_ltcmgr *ltcmgr, int t, int k);
void ZEVA_ltcmgr_reset_slots(ZEVA_ltcmgr *ltcmgr);
/* k zeroed slots that belong to no time step, emptied with the pool;
   NULL when refused. */
ZEVA_ltc_slot *ZEVA_ltcmgr_park_slots(ZEVA_ltcmgr *ltcmgr, int k);
/* Reads nrows full-width token rows from position off (int32 units) of
   the token matrix of a voice that keeps it in its file; 0 (and an error
   logged) when the file does not hold them. */
int ZEVA_ltcmgr_read_rows(ZEVA_spurt *spurt, int32_t off, int32_t nrows, int32_t *out);
/* Marks a slot pruned; 0 outside the time step or for its last live
   slot, which is never removed. */
int ZEVA_ltcmgr_prune_out(ZEVA_spurt *spurt, int t, int slot);
/* Target pass: PRN -> TGT. */
void ZEVA_ltcmgr_calc_tgt(ZEVA_spurt *spurt, int t);
/* Join pass, t >= 1: TGT -> JOIN (for t = 1 also time step 0). */
void ZEVA_ltcmgr_calc_join(ZEVA_spurt *spurt, int t);
/* What every join into time step t costs before the join functions: the
   tij of its first phone, with the half-phone bias; 0 outside. */
float ZEVA_ltcmgr_base_cost(const ZEVA_spurt *spurt, int t);
/* 1 when token b starts where token a ends in the same recording. */
int ZEVA_ltcmgr_natural(const ZEVA_spurt *spurt, const int32_t *a, const int32_t *b);
/* The pass itself, nail flags asking to keep only a nominee. */
void ZEVA_ltcmgr_join_pass(ZEVA_spurt *spurt, int t, int nail_prev, int nail_cur);

ZEVA_ltc *ZEVA_ltcmgr_get_ltc(const ZEVA_spurt *spurt, int t);
ZEVA_ltc_slot *ZEVA_ltcmgr_slot(ZEVA_ltc *ltc, int i);
int ZEVA_ltcmgr_slot_tkid(const ZEVA_ltc *ltc, int i);
int ZEVA_ltcmgr_no_slots(const ZEVA_ltc *ltc);
float *ZEVA_ltcmgr_int_weights(ZEVA_ltc *ltc);
int32_t *ZEVA_ltcmgr_cf_param(ZEVA_ltc *ltc);
ZEVA_ltc_vtbctrl *ZEVA_ltcmgr_vtbctrl(ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
