/* Phones of p2's syllable; 0 without p2. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_sp2n(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_sylrec *y = ZEVA_fx_syl(spurt, ZEVA_fx_sidx(spurt, u));
    ZEVA_fx_put(out, 0, feat, diag, y ? y->no_phones : 0);
}
