/* The "genre" of p2's word's usel element, through the entry's dictionary
   (0 for none); the last unit reads p1's word, unit -1 the first word. */
#include "unitsel/fx_strpros.h"

void fx_genre_wp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t i = u < 0 ? 0 : ZEVA_fx_widx(spurt, u >= spurt->no_phones ? (int64_t)u - 1 : u);
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_text(feat, ZEVA_fxsp_genre(spurt, i)));
}
