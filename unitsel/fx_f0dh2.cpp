/* F0 target (Hz) of p2's first half, next to the join; 0 without p2. */
#include "unitsel/fx_strpros.h"

void fx_f0dh2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_phonerec *p = ZEVA_fx_phonerec(spurt, (int64_t)u);
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_feat_ext2int_float(feat, p ? p->f0h1 : 0.0f));
}
