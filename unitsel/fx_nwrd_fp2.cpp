/* Words of the utterance, for every unit (the edges included, unlike
   nsyl_fp2). */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_nwrd_fp2(ZEVA_spurt *spurt, int32_t *out, int32_t, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, spurt->no_words);
}
