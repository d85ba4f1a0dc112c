/* The mel-cepstrum cluster of the half's first state (1 or 3): slot index 6 for a
   first half, 8 for a second half (unit 0 reads the leading slot at 8,
   the last unit the trailing slot at 6). */
#include "unitsel/fx_hp.h"

void fx_hp_htscmcep1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxhp_htsc_half(spurt, u, 6, 8));
}
