/* 1-based position of p2's syllable in its word; 0 without p2 or without
   its syllable. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_sp2wnf(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t j = ZEVA_fx_sidx(spurt, u);
    const ZEVA_spurt_wordrec *w = ZEVA_fx_word(spurt, ZEVA_fx_widx(spurt, u));
    ZEVA_fx_put(out, 0, feat, diag, j >= 0 && w ? (int32_t)((int64_t)j + 1 - w->syl) : 0);
}
