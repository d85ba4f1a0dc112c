/* 1 when the unit's phone opens a word that follows a word boundary of
   coda then onset: always for phone 0 and after the last phone, never
   before the first phone nor without phones. */
#include "unitsel/fx_hp.h"

void fx_hp_ini_w(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u), P = spurt->no_phones, v = 0;
    if (P > 0 && (k == 0 || k == P))
        v = 1;
    else if (k >= 1 && k < P)
        v = ZEVA_fx_widx(spurt, k) != ZEVA_fx_widx(spurt, k - 1) && ZEVA_fxhp_flag(spurt, k) == 2 &&
            ZEVA_fxhp_flag(spurt, k - 1) == 3;
    ZEVA_fx_put(out, 0, feat, diag, v);
}
