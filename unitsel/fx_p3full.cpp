/* Window phone u + 1 with its two phone-table parameters. */
#include "unitsel/fx.h"

void fx_p3full(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_phone_full(spurt, out, ZEVA_fx_phone(spurt, (int64_t)u + 1), feat, diag);
}
