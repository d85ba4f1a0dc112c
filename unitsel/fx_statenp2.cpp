/* State count of p2 in the recording (build feature): its build value
   truncated toward zero; 0 without build data. */
#include "unitsel/fx_strpros.h"
#include "zuta/misc.h"

void fx_statenp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, spurt->sup ? ZUTA_trunc_int32(ZEVA_farray_val(spurt->sup, u, feat->bidx)) : 0);
}
