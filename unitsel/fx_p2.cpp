/* Phone identity at window position p2: the id of phone u when 0 <= u < P,
   else 0. The id is the phone dictionary's, so an entry at level phone
   reads it back as the phone's name. */
#include "unitsel/fx.h"

void fx_p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_phone(spurt, (int64_t)u));
}
