/* Syllables back from p2's to the nearest accented one; with none before
   it, the distance to the first syllable; 0 at the first syllable and
   without p2. */
#include "unitsel/fx_strpros.h"

void fx_nnaccf_sp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t j = ZEVA_fx_sidx(spurt, u), v = 0;
    if (j >= 1) {
        v = j;
        for (int32_t k = j - 1; k >= 0; k--)
            if (is_accented(spurt, k)) {
                v = j - k;
                break;
            }
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
