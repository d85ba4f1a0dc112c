/* Word class of p2's word ("CONTENT", "AUX"; "-" without p2) through the
   entry's dictionary. */
#include "unitsel/fx_strpros.h"

void fx_pos_wp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_text(feat, get_pos(spurt, ZEVA_fx_widx(spurt, u))));
}
