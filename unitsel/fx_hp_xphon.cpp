/* The class of the phone after the unit's phone, as xphon gives it for
   the phone after p2; 0 for the edge units and the last phone. */
#include "unitsel/fx_hp.h"
#include "unitsel/fx.h"

void fx_hp_xphon(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_xphon_value(spurt, ZEVA_fxhp_pidx(u)));
}
