/* Frequency class of the unit's phone's word; 0 for the edge units. */
#include "unitsel/fx_hp.h"

void fx_hp_w1freq(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_wordrec *w = ZEVA_fx_word(spurt, ZEVA_fx_widx(spurt, ZEVA_fxhp_pidx(u)));
    ZEVA_fx_put(out, 0, feat, diag, w ? w->freq : 0);
}
