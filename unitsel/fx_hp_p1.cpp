/* Phone id of the unit's phone; 0 for the edge units. */
#include "unitsel/fx_hp.h"

void fx_hp_p1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fxhp_put(out, feat, diag, ZEVA_fxhp_pid(spurt, ZEVA_fxhp_pidx(u)));
}
