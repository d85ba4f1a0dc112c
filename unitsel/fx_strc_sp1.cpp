/* Stress-class code of p1 ("O2", "N1" ...), through the entry's
   dictionary; "-1" for unit -1. Unit 0 stands on a phone of flag 0 outside
   every syllable, which phone 0 matches only when it is so itself. */
#include "unitsel/fx_strpros.h"

void fx_strc_sp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    char code[2] = {'-', '1'};
    if (u == 0) {
        if (ZEVA_fxsp_same_place(spurt, 0, 0, -1))
            code[1] = '2';
    } else if (u > 0 && u <= spurt->no_phones) {
        ZEVA_fxsp_strc(spurt, (int64_t)u - 1, code);
    }
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_feat_dict_id(feat, code, 2));
}
