/* Number of syllables of the utterance, for every unit. */
#include "unitsel/fx_hp.h"

void fx_hp_nsyl(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    (void)u;
    ZEVA_fx_put(out, 0, feat, diag, spurt->no_syls);
}
