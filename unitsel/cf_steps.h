/* Evaluation of laid-out cost functions (ZEVA_cf_step), inline for the
   search's inner loops; ZEVA_cfmgr_tgt_run and ZEVA_cfmgr_join_run are
   the same for other callers. */
#ifndef ZEVA_CF_STEPS_H
#define ZEVA_CF_STEPS_H

#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"

/* One combination step; a NaN step (an infinite weight on a zero
   distance, say) leaves the cost as it was. */
template <int MODE> inline float ZEVA_cf_combine(float acc, float t)
{
    float r;
    if (MODE == ZEVA_CF_CALC_SUM)
        r = acc + t;
    else if (MODE == ZEVA_CF_CALC_MAX)
        r = t > acc ? t : acc;
    else
        r = acc != 0.0f ? acc * t : acc + t;
    return r == r ? r : acc;
}

/* Target cost and pruning test of one candidate; the measures of dm_abs
   and dm_eqs with the target's side read once. */
template <int MODE>
inline float ZEVA_cf_tgt_steps(const ZEVA_cf_step *steps, int32_t n, const int32_t *tgt, const int32_t *cand,
                               int32_t *prune)
{
    float acc = 0.0f;
    int32_t pr = 0;
    for (int32_t k = 0; k < n; k++) {
        const ZEVA_cf_step *st = &steps[k];
        float d;
        if (st->kind == 1)
            d = (float)llabs(st->tv - cand[st->col]);
        else if (st->kind == 2)
            d = st->tv != cand[st->col] ? 1.0f : 0.0f;
        else
            d = st->fn(st->cf, st->ca, st->ca, tgt, cand, st->params);
        if (st->prune && d > 0.0f)
            pr = 1;
        acc = ZEVA_cf_combine<MODE>(acc, d * st->w);
    }
    *prune = pr;
    return acc;
}

inline float ZEVA_cf_tgt_eval(int32_t calc, const ZEVA_cf_step *steps, int32_t n, const int32_t *tgt,
                              const int32_t *cand, int32_t *prune)
{
    switch (calc) {
    case ZEVA_CF_CALC_SUM:
        return ZEVA_cf_tgt_steps<ZEVA_CF_CALC_SUM>(steps, n, tgt, cand, prune);
    case ZEVA_CF_CALC_MAX:
        return ZEVA_cf_tgt_steps<ZEVA_CF_CALC_MAX>(steps, n, tgt, cand, prune);
    case ZEVA_CF_CALC_PRODUCT:
        return ZEVA_cf_tgt_steps<ZEVA_CF_CALC_PRODUCT>(steps, n, tgt, cand, prune);
    default:
        /* no cost, as the general evaluation gives; the pruning test does
           not depend on the mode */
        ZEVA_cf_tgt_steps<ZEVA_CF_CALC_SUM>(steps, n, tgt, cand, prune);
        return 0.0f;
    }
}

/* Join cost of left then right, stopping once it passes limit. */
template <int MODE>
inline float ZEVA_cf_join_steps(const ZEVA_cf_step *steps, int32_t n, const int32_t *a, const int32_t *b,
                                float limit)
{
    float acc = 0.0f;
    for (int32_t k = 0; k < n; k++) {
        const ZEVA_cf_step *st = &steps[k];
        float d;
        if (st->kind == 1)
            d = (float)llabs((int64_t)a[st->col] - b[st->col_b]);
        else if (st->kind == 2)
            d = a[st->col] != b[st->col_b] ? 1.0f : 0.0f;
        else if (st->kind == 3)
            d = (a[st->col] == 0) == (b[st->col_b] == 0) ? 0.0f : 1.0f;
        else
            d = st->fn(st->cf, st->ca, st->ca + st->cf->f, a, b, st->params);
        acc = ZEVA_cf_combine<MODE>(acc, d * st->w);
        if (acc > limit)
            return acc;
    }
    return acc;
}

inline float ZEVA_cf_join_eval(int32_t calc, const ZEVA_cf_step *steps, int32_t n, const int32_t *a,
                               const int32_t *b, float limit)
{
    switch (calc) {
    case ZEVA_CF_CALC_SUM:
        return ZEVA_cf_join_steps<ZEVA_CF_CALC_SUM>(steps, n, a, b, limit);
    case ZEVA_CF_CALC_MAX:
        return ZEVA_cf_join_steps<ZEVA_CF_CALC_MAX>(steps, n, a, b, limit);
    case ZEVA_CF_CALC_PRODUCT:
        return ZEVA_cf_join_steps<ZEVA_CF_CALC_PRODUCT>(steps, n, a, b, limit);
    default:
        return 0.0f;
    }
}

#endif
