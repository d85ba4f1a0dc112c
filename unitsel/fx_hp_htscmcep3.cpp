/* The mel-cepstrum cluster of the half's last state (3 or 5): slot index 8 for a
   first half, 10 for a second half (unit 0 reads the leading slot at 10,
   the last unit the trailing slot at 8). */
#include "unitsel/fx_hp.h"

void fx_hp_htscmcep3(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxhp_htsc_half(spurt, u, 8, 10));
}
