/* Id of p1's word (the record's id: positive from the voice's word
   dictionary, zero or negative from the utterance's); 0 without p1. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_wp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_wordrec *w = ZEVA_fx_word(spurt, ZEVA_fx_widx(spurt, (int64_t)u - 1));
    ZEVA_fx_put(out, 0, feat, diag, w ? w->id : 0);
}
