/* Word id of the phone before the unit's phone; 0 for the first phone and
   the edge units (also the last unit, unlike hp_p0). */
#include "unitsel/fx_hp.h"

void fx_hp_w0(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u);
    const ZEVA_spurt_wordrec *w =
        k >= 1 && k < spurt->no_phones ? ZEVA_fx_word(spurt, ZEVA_fx_widx(spurt, (int64_t)k - 1)) : 0;
    ZEVA_fx_put(out, 0, feat, diag, w ? w->id : 0);
}
