/* Stress of the syllable before p2's; the last unit looks at the last
   syllable. A boolean column that holds the stress digit itself (2 for
   secondary stress), as stored vectors do. */
#include "unitsel/fx_strpros.h"

void fx_str_s0p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = 0;
    if (u >= 0) {
        int64_t j = u >= spurt->no_phones ? spurt->no_syls : ZEVA_fx_sidx(spurt, u);
        if (j >= 1)
            v = ZEVA_fxsp_stress(spurt, j - 1);
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
