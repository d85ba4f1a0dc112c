/* Id of the syllable before the unit's phone's syllable; after the last
   phone the last syllable, before the first phone and without phones 0. */
#include "unitsel/fx_hp.h"

void fx_hp_s0(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u), P = spurt->no_phones;
    const ZEVA_spurt_sylrec *s = 0;
    if (P > 0 && k >= P)
        s = ZEVA_fx_syl(spurt, (int64_t)spurt->no_syls - 1);
    else if (k >= 0) {
        int32_t j = ZEVA_fx_sidx(spurt, k);
        s = j >= 1 ? ZEVA_fx_syl(spurt, (int64_t)j - 1) : 0;
    }
    ZEVA_fx_put(out, 0, feat, diag, s ? s->id : 0);
}
