/* Syllables from p2's to the next accented one; with none after it, the
   distance to the last syllable (not 0, unlike nnstrb_sp2); 0 at the
   last syllable and without p2. */
#include "unitsel/fx_strpros.h"

void fx_nnaccb_sp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t j = ZEVA_fx_sidx(spurt, u), v = 0;
    if (j >= 0 && j + 1 < spurt->no_syls) {
        v = spurt->no_syls - 1 - j;
        for (int32_t k = j + 1; k < spurt->no_syls; k++)
            if (is_accented(spurt, k)) {
                v = k - j;
                break;
            }
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
