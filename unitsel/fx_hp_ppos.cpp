/* Place of the unit's phone in its syllable: "O" onset, "C" coda, "N"
   anything else; "-" for the edge units. */
#include "unitsel/fx_hp.h"

void fx_hp_ppos(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const char *t = "-";
    if (ZEVA_fx_phonerec(spurt, ZEVA_fxhp_pidx(u))) {
        int32_t f = ZEVA_fxhp_flag(spurt, ZEVA_fxhp_pidx(u));
        t = f == 2 ? "O" : f == 3 ? "C" : "N";
    }
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_text(feat, t));
}
