/* Id of the syllable before p1's syllable; 0 when p1 or that syllable is
   missing. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_s0p1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t j = ZEVA_fx_sidx(spurt, (int64_t)u - 1);
    const ZEVA_spurt_sylrec *y = j > 0 ? ZEVA_fx_syl(spurt, j - 1) : nullptr;
    ZEVA_fx_put(out, 0, feat, diag, y ? y->id : 0);
}
