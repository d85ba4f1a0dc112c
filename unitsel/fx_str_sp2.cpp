/* Stress of p2's syllable; 0 without p2. */
#include "unitsel/fx_strpros.h"

void fx_str_sp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxsp_stress(spurt, ZEVA_fx_sidx(spurt, u)));
}
