/* F0 target of the unit's half: the phone's first-half value for a first
   half, its second-half value for a second half; 0.0 for the edge units. */
#include "unitsel/fx_hp.h"

void fx_hp_f0(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_phonerec *p = ZEVA_fx_phonerec(spurt, ZEVA_fxhp_pidx(u));
    float x = !p ? 0.0f : ZEVA_fxhp_half(u) == 0 ? p->f0h1 : p->f0h2;
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_feat_ext2int_float(feat, x));
}
