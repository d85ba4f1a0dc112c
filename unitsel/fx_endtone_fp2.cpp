/* Boundary tone of the utterance's end ("L-H", "L-L"; "-" while no break
   follows the words) on every unit with p2; "-" on the others. */
#include "unitsel/fx_strpros.h"

void fx_endtone_fp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const char *tone = u >= 0 && u < spurt->no_phones ? get_end_tone(spurt) : ZUTA_HYPHEN;
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_text(feat, tone));
}
