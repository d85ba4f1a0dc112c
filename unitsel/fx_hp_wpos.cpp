/* Position of the unit's phone's word in the utterance ("Mono", "Init",
   "Mid", "Final"; "None" for a phone without a word); "-" for the edge
   units. */
#include "unitsel/fx_hp.h"

void fx_hp_wpos(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u);
    const char *t = ZEVA_fxhp_phone(spurt, k) ? get_feat_position(ZEVA_fxhp_widx(spurt, k), spurt->no_words) : "-";
    ZEVA_fxhp_put(out, feat, diag, ZEVA_fxhp_text(feat, t));
}
