/* The mel-cepstrum cluster of the half's middle state (2 or 4): slot index 7 for a
   first half, 9 for a second half (unit 0 reads the leading slot at 9,
   the last unit the trailing slot at 7). */
#include "unitsel/fx_hp.h"

void fx_hp_htscmcep2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxhp_htsc_half(spurt, u, 7, 9));
}
