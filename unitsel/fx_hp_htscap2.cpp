/* The aperiodicity cluster of the half's middle state (2 or 4): slot index 12 for a
   first half, 14 for a second half (unit 0 reads the leading slot at 14,
   the last unit the trailing slot at 12). */
#include "unitsel/fx_hp.h"

void fx_hp_htscap2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxhp_htsc_half(spurt, u, 12, 14));
}
