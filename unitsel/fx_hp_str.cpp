/* Stress of the unit's phone's syllable; 0 for the edge units. */
#include "unitsel/fx_hp.h"

void fx_hp_str(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_sylrec *s = ZEVA_fx_syl(spurt, ZEVA_fx_sidx(spurt, ZEVA_fxhp_pidx(u)));
    ZEVA_fx_put(out, 0, feat, diag, s ? s->stress : 0);
}
