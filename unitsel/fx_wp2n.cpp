/* Syllables of p2's word (the same value as sp2wn); 0 without p2. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_wp2n(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_wordrec *w = ZEVA_fx_word(spurt, ZEVA_fx_widx(spurt, u));
    ZEVA_fx_put(out, 0, feat, diag, w ? w->no_syls : 0);
}
