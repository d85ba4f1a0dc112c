/* Seven values of the scaled line-spectral measure at p1's edge (build
   feature), from its own build columns; 0 each without build data. */
#include "unitsel/fx_strpros.h"

void fx_flsfp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fxsp_build_cols(spurt, out, u, feat, diag, 7);
}
