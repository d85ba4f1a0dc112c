/* Size of the unit's phone's group: the phones of its syllable (itself
   included) that share its position flag, so each phone of an onset
   cluster of two gives 2. 0 for the edge units and a phone without a
   syllable. */
#include "unitsel/fx_hp.h"

void fx_hp_pgrp(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u), n = 0;
    const ZEVA_spurt_sylrec *s = ZEVA_fx_syl(spurt, ZEVA_fx_sidx(spurt, k));
    if (s) {
        int32_t f = ZEVA_fxhp_flag(spurt, k);
        int64_t end = (int64_t)s->phone + (s->no_phones > 0 ? s->no_phones : 0);
        if (end > spurt->no_phones)
            end = spurt->no_phones;
        for (int64_t i = s->phone > 0 ? s->phone : 0; i < end; i++)
            n += ZEVA_fxhp_flag(spurt, i) == f;
    }
    ZEVA_fx_put(out, 0, feat, diag, n);
}
