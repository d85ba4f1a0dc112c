/* Whether p2's syllable is accented (stressed, in a content word); 0
   without p2. */
#include "unitsel/fx_strpros.h"

void fx_acc_sp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, is_accented(spurt, ZEVA_fx_sidx(spurt, u)));
}
