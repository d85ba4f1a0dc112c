/* Syllables before this utterance: the "pre_syls" attribute (0 when
   absent) for units with a p2; the final unit gives the utterance's own
   count and a unit before the first -1, values stored token vectors
   hold. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_nsyl_f0p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int has;
    int32_t v;
    if (u < 0)
        v = -1;
    else if (u >= spurt->no_phones)
        v = spurt->no_syls;
    else
        v = ZEVA_fx_spurt_attrib(spurt, "pre_syls", 8, &has);
    ZEVA_fx_put(out, 0, feat, diag, v);
}
