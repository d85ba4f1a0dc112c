/* The mel-cepstrum cluster on the left of the half's left edge: a first
   half reads state 5 (index 10) of the phone before (the leading slot for
   phone 0), a second half state 3 (index 8) of its own phone, the state
   its first half ends on; the last unit reads state 5 of phone P - 1.
   Unit 0 and units below it have no left edge: 0. */
#include "unitsel/fx_hp.h"

void fx_hp_htscprvmcep(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = 0;
    if (u > 0) {
        int32_t k = ZEVA_fxhp_pidx(u), P = spurt->no_phones;
        if (k == 0)
            v = spurt->htsc_lead[10];
        else if (k >= P)
            v = ZEVA_fxhp_slot(spurt, (int64_t)P - 1)[10];
        else if (ZEVA_fxhp_half(u) == 0)
            v = spurt->phones[k - 1].htsc[10];
        else
            v = spurt->phones[k].htsc[8];
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
