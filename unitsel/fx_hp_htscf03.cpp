/* The log-F0 cluster of the half's last state (3 or 5): slot index 3 for a
   first half, 5 for a second half (unit 0 reads the leading slot at 5,
   the last unit the trailing slot at 3). */
#include "unitsel/fx_hp.h"

void fx_hp_htscf03(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxhp_htsc_half(spurt, u, 3, 5));
}
