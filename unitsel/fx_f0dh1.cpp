/* F0 target (Hz) of p1's second half, next to the join; 0 without p1. */
#include "unitsel/fx_strpros.h"

void fx_f0dh1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_phonerec *p = ZEVA_fx_phonerec(spurt, (int64_t)u - 1);
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_feat_ext2int_float(feat, p ? p->f0h2 : 0.0f));
}
