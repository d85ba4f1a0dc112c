/* Syllables of the word before p2's word. The final unit (no p2) counts
   the utterance's last word, as if p2 stood after it; 0 when there is no
   such word. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_w0p2n(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int64_t i = -1;
    if (u == spurt->no_phones)
        i = spurt->no_words;
    else if (u >= 0)
        i = ZEVA_fx_widx(spurt, u); /* -1 also past the final unit */
    const ZEVA_spurt_wordrec *w = i > 0 ? ZEVA_fx_word(spurt, i - 1) : nullptr;
    ZEVA_fx_put(out, 0, feat, diag, w ? w->no_syls : 0);
}
