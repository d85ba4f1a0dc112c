/* Phone id of the unit's phone; 0 for the edge units. */
#include "unitsel/fx_hp.h"

void fx_hp_p1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_phone(spurt, ZEVA_fxhp_pidx(u)));
}
