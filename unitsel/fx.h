/* The extractors this build has, one source file each (fx_<name>.cpp),
   called only through ZEVA_FX_FUNCTIONS. */
#ifndef ZEVA_FX_H
#define ZEVA_FX_H

#include <stdint.h>

#include "front/spurt.h"
#include "unitsel/features.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZEVA_FX_DECLARE(name) \
    void fx_##name(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag);

ZEVA_FX_DECLARE(p0)
ZEVA_FX_DECLARE(p1)
ZEVA_FX_DECLARE(p2)
ZEVA_FX_DECLARE(p3)
ZEVA_FX_DECLARE(p4)
ZEVA_FX_DECLARE(p0full)
ZEVA_FX_DECLARE(p3full)
ZEVA_FX_DECLARE(xphon)
ZEVA_FX_DECLARE(yphon)

#undef ZEVA_FX_DECLARE

/* Shared by pairs of extractors: a phone id and its parameters 0 and 1
   in three columns (0, 0, 0 for no phone), and the class of xphon. */
void ZEVA_fx_phone_full(ZEVA_spurt *spurt, int32_t *out, int32_t id, const ZEVA_feat *feat, ZEVA_diag *diag);
int32_t ZEVA_fx_xphon_value(const ZEVA_spurt *spurt, int32_t u);

/* Phone id of phone i of the utterance; 0 (no phone) outside 0 .. P - 1. */
static inline int32_t ZEVA_fx_phone(const ZEVA_spurt *spurt, int64_t i)
{
    return i >= 0 && i < spurt->no_phones ? spurt->phones[i].pidx : 0;
}

/* Writes one value and its diagnostic record. */
static inline void ZEVA_fx_put(int32_t *out, int k, const ZEVA_feat *feat, ZEVA_diag *diag, int32_t v)
{
    out[k] = v;
    if (diag)
        ZEVA_featmgr_set_diag(feat, diag + k, v);
}

#ifdef __cplusplus
}
#endif

#endif
