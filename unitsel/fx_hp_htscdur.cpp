/* The duration cluster of the unit's phone: slot index 0 for a
   first half, 0 for a second half (unit 0 reads the leading slot at 0,
   the last unit the trailing slot at 0). */
#include "unitsel/fx_hp.h"

void fx_hp_htscdur(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxhp_htsc_half(spurt, u, 0, 0));
}
