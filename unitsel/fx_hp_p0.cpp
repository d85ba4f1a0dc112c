/* Phone id of the phone before the unit's phone (phone P - 1 for the last
   unit); 0 where there is none. */
#include "unitsel/fx_hp.h"

void fx_hp_p0(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_phone(spurt, (int64_t)ZEVA_fxhp_pidx(u) - 1));
}
