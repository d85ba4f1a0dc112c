/* Stress of p1's syllable; 0 without p1. */
#include "unitsel/fx_strpros.h"

void fx_str_sp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = u > 0 ? ZEVA_fxsp_stress(spurt, ZEVA_fx_sidx(spurt, (int64_t)u - 1)) : 0;
    ZEVA_fx_put(out, 0, feat, diag, v);
}
