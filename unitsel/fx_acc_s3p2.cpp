/* Whether the syllable after p2's is accented; unit -1 looks at the
   first syllable, the last unit at none. */
#include "unitsel/fx_strpros.h"

void fx_acc_s3p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = 0;
    if (u < spurt->no_phones) {
        int64_t j = u < 0 ? -1 : ZEVA_fx_sidx(spurt, u);
        /* p2 without a syllable has no syllable after it */
        if ((u < 0 || j >= 0) && j + 1 < spurt->no_syls)
            v = is_accented(spurt, (int)(j + 1));
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
