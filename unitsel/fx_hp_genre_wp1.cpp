/* The "genre" text of the "usel" element around the word of the unit's
   phone, clamped to the utterance (unit 0 takes phone 0's word, the last
   unit phone P - 1's); 0 without such a word or text. */
#include "unitsel/fx_hp.h"
#include "front/xml.h"

void fx_hp_genre_wp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t w = ZEVA_fx_widx(spurt, ZEVA_fxhp_clamp(spurt, ZEVA_fxhp_pidx(u)));
    int32_t v = 0;
    if (w >= 0)
        v = ZEVA_fx_text(feat, ZEVA_spurt_search_tag_attrib(spurt, w, "usel", 4, "genre", 5, (int *)0));
    ZEVA_fx_put(out, 0, feat, diag, v);
}
