/* The log-F0 cluster of state 2 of p2 (phone u; the trailing slot for u < 0 and u = P). */
#include "unitsel/fx_hp.h"

void fx_htscf0dh22(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fxhp_htsc_p2(spurt, u, 2));
}
