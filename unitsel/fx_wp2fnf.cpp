/* 1-based position of p2's word in the utterance; 0 without p2. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_wp2fnf(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t i = ZEVA_fx_widx(spurt, u);
    ZEVA_fx_put(out, 0, feat, diag, i >= 0 ? i + 1 : 0);
}
