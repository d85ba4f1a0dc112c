/* Syllables of the whole text: the "utt_syls" attribute, or the
   utterance's own count when absent. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_nsyl_up2(ZEVA_spurt *spurt, int32_t *out, int32_t, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int has;
    int32_t v = ZEVA_fx_spurt_attrib(spurt, "utt_syls", 8, &has);
    ZEVA_fx_put(out, 0, feat, diag, has ? v : spurt->no_syls);
}
