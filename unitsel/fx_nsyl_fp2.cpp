/* Syllables of the utterance for units with a p2, else 0. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_nsyl_fp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, u >= 0 && u < spurt->no_phones ? spurt->no_syls : 0);
}
