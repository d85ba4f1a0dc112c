/* Phones of the syllable after p2's syllable. A unit before the first
   (u < 0) counts the first syllable; 0 from the final unit on and when
   there is no such syllable. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_s3p2n(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_sylrec *y = nullptr;
    if (u < 0) {
        y = ZEVA_fx_syl(spurt, 0);
    } else if (u < spurt->no_phones) {
        int32_t j = ZEVA_fx_sidx(spurt, u);
        y = j >= 0 ? ZEVA_fx_syl(spurt, (int64_t)j + 1) : nullptr;
    }
    ZEVA_fx_put(out, 0, feat, diag, y ? y->no_phones : 0);
}
