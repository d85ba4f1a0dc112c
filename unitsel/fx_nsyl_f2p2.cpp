/* Syllables after this utterance: the "pst_syls" attribute (0 when
   absent); unit -1 gives the utterance's own count and the units from the
   final one on -1, values stored token vectors hold. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_nsyl_f2p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int has;
    int32_t v;
    if (u == -1)
        v = spurt->no_syls;
    else if (u >= spurt->no_phones)
        v = -1;
    else
        v = ZEVA_fx_spurt_attrib(spurt, "pst_syls", 8, &has);
    ZEVA_fx_put(out, 0, feat, diag, v);
}
