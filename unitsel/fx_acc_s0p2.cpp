/* Whether the syllable before p2's is accented. The last unit, which has
   no p2, looks at the utterance's last syllable. */
#include "unitsel/fx_strpros.h"

void fx_acc_s0p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = 0;
    if (u >= 0) {
        int64_t j = u >= spurt->no_phones ? spurt->no_syls : ZEVA_fx_sidx(spurt, u);
        if (j >= 1)
            v = is_accented(spurt, (int)(j - 1));
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
