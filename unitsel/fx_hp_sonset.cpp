/* 1 when the syllable of the unit's phone begins with an onset phone;
   0 otherwise and for the edge units. */
#include "unitsel/fx_hp.h"

void fx_hp_sonset(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_sylrec *s = ZEVA_fx_syl(spurt, ZEVA_fx_sidx(spurt, ZEVA_fxhp_pidx(u)));
    int32_t v = s && s->no_phones > 0 && ZEVA_fxhp_flag(spurt, s->phone) == 2;
    ZEVA_fx_put(out, 0, feat, diag, v);
}
