/* Id of the syllable after the unit's phone's syllable; before the first
   phone the syllable of phone 0, after the last phone 0. */
#include "unitsel/fx_hp.h"

void fx_hp_s2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u);
    const ZEVA_spurt_sylrec *s = 0;
    if (k < 0)
        s = ZEVA_fx_syl(spurt, ZEVA_fx_sidx(spurt, 0));
    else {
        int32_t j = ZEVA_fx_sidx(spurt, k);
        s = j >= 0 ? ZEVA_fx_syl(spurt, (int64_t)j + 1) : 0;
    }
    ZEVA_fx_put(out, 0, feat, diag, s ? s->id : 0);
}
