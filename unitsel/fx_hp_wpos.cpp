/* Position of the unit's phone's word in the utterance ("Mono", "Init",
   "Mid", "Final"; "None" for a phone without a word); "-" for the edge
   units. */
#include "unitsel/fx_hp.h"

void fx_hp_wpos(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t k = ZEVA_fxhp_pidx(u);
    const char *t = ZEVA_fx_phonerec(spurt, k) ? get_feat_position(ZEVA_fx_widx(spurt, k), spurt->no_words) : "-";
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_text(feat, t));
}
