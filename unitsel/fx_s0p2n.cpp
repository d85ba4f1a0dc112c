/* Phones of the syllable before p2's syllable. The final unit (no p2)
   counts the utterance's last syllable, as if p2 stood after it; 0 when
   there is no such syllable. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_s0p2n(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int64_t j = -1;
    if (u == spurt->no_phones)
        j = spurt->no_syls;
    else if (u >= 0)
        j = ZEVA_fx_sidx(spurt, u); /* -1 also past the final unit */
    const ZEVA_spurt_sylrec *y = j > 0 ? ZEVA_fx_syl(spurt, j - 1) : nullptr;
    ZEVA_fx_put(out, 0, feat, diag, y ? y->no_phones : 0);
}
