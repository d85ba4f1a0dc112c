/* Stress-class code of the unit's phone: the class letter of its position
   flag ('-' after the last phone), then '2' when the phone before or
   after has the same flag, else '1'; syllables are not compared. "-1"
   before the first phone. */
#include "unitsel/fx_hp.h"

void fx_hp_strc_sp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u), P = spurt->no_phones;
    char code[3] = {'-', '1', 0};
    if (k >= 0) {
        int32_t f = k < P ? ZEVA_fxhp_flag(spurt, k) : 0;
        code[0] = "-NOC"[f];
        if ((k >= 1 && k - 1 < P && ZEVA_fxhp_flag(spurt, k - 1) == f) ||
            (k < P - 1 && ZEVA_fxhp_flag(spurt, k + 1) == f))
            code[1] = '2';
    }
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_text(feat, code));
}
