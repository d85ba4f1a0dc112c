/* 1 when the unit's phone closes a word before a word boundary of coda
   then onset: always for phone P - 1 and before the first phone, never
   after the last phone nor without phones. */
#include "unitsel/fx_hp.h"

void fx_hp_fin_w(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u), P = spurt->no_phones, v = 0;
    if (P > 0 && (k < 0 || k == P - 1))
        v = 1;
    else if (k >= 0 && k < P - 1)
        v = ZEVA_fx_widx(spurt, k) != ZEVA_fx_widx(spurt, k + 1) && ZEVA_fxhp_flag(spurt, k + 1) == 2 &&
            ZEVA_fxhp_flag(spurt, k) == 3;
    ZEVA_fx_put(out, 0, feat, diag, v);
}
