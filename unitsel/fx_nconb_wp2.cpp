/* The content words after p2's word, with no 1 added (unlike the other
   counts: stored vectors hold it so); 0 without p2. */
#include "unitsel/fx_strpros.h"

void fx_nconb_wp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t j = ZEVA_fx_widx(spurt, u), v = 0;
    if (j >= 0) {
        v = 0;
        for (int32_t k = j + 1; k < spurt->no_words; k++)
            v += is_content(spurt, k);
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
