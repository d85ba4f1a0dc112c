/* The post-break type on the units of the last syllable (the unit's phone
   clamped to the utterance, so the last unit counts as phone P - 1); 0
   elsewhere. */
#include "unitsel/fx_hp.h"

void fx_hp_fin_fsp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_clamp(spurt, ZEVA_fxhp_pidx(u));
    int32_t v = k >= 0 && spurt->no_syls > 0 && ZEVA_fx_sidx(spurt, k) == spurt->no_syls - 1 ? spurt->pst_break : 0;
    ZEVA_fx_put(out, 0, feat, diag, v);
}
