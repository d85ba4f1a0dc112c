/* 1-based position of p2's syllable in the utterance; 0 without p2. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_sp2fnf(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t j = ZEVA_fx_sidx(spurt, u);
    ZEVA_fx_put(out, 0, feat, diag, j >= 0 ? j + 1 : 0);
}
