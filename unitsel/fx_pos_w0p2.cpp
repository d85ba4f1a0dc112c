/* Word class of the word before p2's; the last unit looks at the last
   word, unit -1 and the first word give "-". */
#include "unitsel/fx_strpros.h"

void fx_pos_w0p2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const char *pos = ZUTA_HYPHEN;
    if (u >= 0) {
        int64_t i = u >= spurt->no_phones ? spurt->no_words : ZEVA_fx_widx(spurt, u);
        if (i >= 1)
            pos = get_pos(spurt, (int)(i - 1));
    }
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_text(feat, pos));
}
