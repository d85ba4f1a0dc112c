/* 1 + the accented syllables after p2's; 0 without p2. */
#include "unitsel/fx_strpros.h"

void fx_naccb_sp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t j = ZEVA_fx_sidx(spurt, u), v = 0;
    if (j >= 0) {
        v = 1;
        // Starting at j + 1 leaves out p2's own accent: with 4 syllables and j = 1, only 2 and 3
        // are tested.
        for (int32_t k = j + 1; k < spurt->no_syls; k++)
            v += is_accented(spurt, k);
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
