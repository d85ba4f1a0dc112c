/* Stress-class code of p2 ("O2", "N1" ...), through the entry's
   dictionary; "-1" without p2. */
#include "unitsel/fx_strpros.h"

void fx_strc_sp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    char code[2] = {'-', '1'};
    if (u >= 0 && u < spurt->no_phones)
        ZEVA_fxsp_strc(spurt, u, code);
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_feat_dict_id(feat, code, 2));
}
