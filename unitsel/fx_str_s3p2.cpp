/* Stress of the syllable after p2's; unit -1 looks at the first
   syllable, the last unit at none. Boolean column holding the digit, as
   str_s0p2. */
#include "unitsel/fx_strpros.h"

void fx_str_s3p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = 0;
    if (u < spurt->no_phones) {
        int64_t j = u < 0 ? 0 : ZEVA_fx_sidx(spurt, u) + 1;
        /* p2 without a syllable has no syllable after it */
        if (j > 0 || u < 0)
            v = ZEVA_fxsp_stress(spurt, j);
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
