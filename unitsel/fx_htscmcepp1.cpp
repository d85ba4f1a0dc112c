/* The mel-cepstrum cluster of state 3 of p1 (phone u - 1; the leading slot for u < 1). */
#include "unitsel/fx_hp.h"

void fx_htscmcepp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxhp_htsc_p1(spurt, u, 8));
}
