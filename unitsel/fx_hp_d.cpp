/* The phone beyond the half's outer edge: for a first half (and the last
   unit) the phone before, for a second half (and unit 0) the phone after;
   0 where that phone does not exist and for units below 0, which have no
   half. */
#include "unitsel/fx_hp.h"

void fx_hp_d(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int half = ZEVA_fxhp_half(u);
    int64_t k = ZEVA_fxhp_pidx(u);
    int32_t v = half < 0 ? 0 : ZEVA_fx_phone(spurt, half == 0 ? k - 1 : k + 1);
    ZEVA_fx_put(out, 0, feat, diag, v);
}
