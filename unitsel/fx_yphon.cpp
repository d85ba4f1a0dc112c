/* The same class as xphon, under a second name so that two cost
   functions can weigh it apart. */
#include "unitsel/fx.h"

void fx_yphon(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_xphon_value(spurt, u));
}
