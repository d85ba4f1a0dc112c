/* Words from p2's to the next content word; with none after it, the
   distance to the last word; 0 at the last word and without p2. */
#include "unitsel/fx_strpros.h"

void fx_nnconb_wp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t j = ZEVA_fx_widx(spurt, u), v = 0;
    if (j >= 0 && j + 1 < spurt->no_words) {
        v = spurt->no_words - 1 - j;
        for (int32_t k = j + 1; k < spurt->no_words; k++)
            if (is_content(spurt, k)) {
                v = k - j;
                break;
            }
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
