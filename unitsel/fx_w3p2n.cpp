/* Syllables of the word after p2's word. A unit before the first (u < 0)
   counts the first word; 0 from the final unit on and when there is no
   such word. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_w3p2n(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_wordrec *w = nullptr;
    if (u < 0) {
        w = ZEVA_fx_word(spurt, 0);
    } else if (u < spurt->no_phones) {
        int32_t i = ZEVA_fx_widx(spurt, u);
        w = i >= 0 ? ZEVA_fx_word(spurt, (int64_t)i + 1) : nullptr;
    }
    ZEVA_fx_put(out, 0, feat, diag, w ? w->no_syls : 0);
}
