/* Word class of the word after p2's; unit -1 looks at the first word, the
   last unit and the last word give "-". */
#include "unitsel/fx_strpros.h"

void fx_pos_w3p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const char *pos = ZUTA_HYPHEN;
    if (u < spurt->no_phones) {
        int64_t i = u < 0 ? 0 : ZEVA_fx_widx(spurt, u) + 1;
        /* p2 without a word has no word after it */
        if ((i > 0 || u < 0) && i < spurt->no_words)
            pos = get_pos(spurt, (int)i);
    }
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_text(feat, pos));
}
