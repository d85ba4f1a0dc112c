/* Log-energy target of the unit's phone; 0.0 for the edge units. */
#include "unitsel/fx_hp.h"

void fx_hp_nrg(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_phonerec *p = ZEVA_fx_phonerec(spurt, ZEVA_fxhp_pidx(u));
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_feat_ext2int_float(feat, p ? p->lognrg : 0.0f));
}
