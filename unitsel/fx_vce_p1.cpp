/* Voicing of p1 in the recording (build feature). It reads its own build column, 0 without build data. */
#include "unitsel/fx_strpros.h"

void fx_vce_p1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fxsp_build_cols(spurt, out, u, feat, diag, 1);
}
