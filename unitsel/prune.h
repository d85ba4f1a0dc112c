/* Symbolic pruning: before the target pass, a unit type with many tokens
   is cut to its best-scoring candidates (target cost plus a prune penalty)
   and every candidate whose symbolic context matches the target exactly,
   so that the join pass stays bounded. Small types keep all their tokens.
   One manager per utterance. */
#ifndef ZEVA_PRUNE_H
#define ZEVA_PRUNE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_spurt ZEVA_spurt;

/* The eleven symbolic features compared with the target. */
enum { ZEVA_SYMPRN_NFEATS = 11 };

typedef struct ZEVA_prnmgr {
    int32_t pos[ZEVA_SYMPRN_NFEATS];       /* columns of the features found, table order, 0 after */
    const char *names[ZEVA_SYMPRN_NFEATS]; /* their names, same order */
    int32_t count;                         /* features found */
    float *scratch;     /* scores, then their copy for the selection */
    int32_t scratch_sz; /* candidates the scratch holds */
    int32_t ncand;      /* candidates of the current time step */
    int32_t pass;       /* candidates kept, 100 */
    int32_t reserve;    /* a type below pass + reserve is not pruned, 25 */
    /* column of each table entry, -1 when the voice lacks it */
    int32_t tcol[ZEVA_SYMPRN_NFEATS];
    /* per candidate, sized with the scratch: symbolic key, token position */
    int32_t *keys;
    int32_t *offs;
    /* rows read from the voice file for a voice that keeps them there */
    int32_t *rows;
    int32_t rows_sz;
    /* the time step's target functions, laid out once for its candidates */
    struct ZEVA_cf_step *steps;
    int32_t steps_sz;
} ZEVA_prnmgr;

/* Feature positions from the voice's feature architecture; pass 100,
   reserve 25. NULL without a voice. */
ZEVA_prnmgr *ZEVA_prnmgr_new(const ZEVA_voice *voice);
void ZEVA_prnmgr_delete(ZEVA_prnmgr *prnmgr);
/* Prunes time step t: ZEVA_LTC_STATUS_RULES -> ZEVA_LTC_STATUS_PRN. */
void ZEVA_prnmgr_symprn(ZEVA_spurt *spurt, int t);
void ZEVA_prnmgr_set_symprn_pass(ZEVA_spurt *spurt, int value);
/* 0 without a manager. */
int ZEVA_prnmgr_get_symprn_pass(const ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
