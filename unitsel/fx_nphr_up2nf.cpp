/* 1-based index of this utterance's phrase: the "phrase" attribute, 1
   when absent. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_nphr_up2nf(ZEVA_spurt *spurt, int32_t *out, int32_t, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int has;
    int32_t v = ZEVA_fx_spurt_attrib(spurt, "phrase", 6, &has);
    ZEVA_fx_put(out, 0, feat, diag, has ? v : 1);
}
