/* Which half the unit is: 0 a first half (and the last unit), 1 a second
   half (and unit 0); units below 0 have no half and give 0. */
#include "unitsel/fx_hp.h"

void fx_hp_h(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    (void)spurt;
    int half = ZEVA_fxhp_half(u);
    ZEVA_fx_put(out, 0, feat, diag, half < 0 ? 0 : half);
}
