/* Id of p1's syllable (the record's id: positive from the voice's
   syllable dictionary, negative from the utterance's); 0 without p1. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_sp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    const ZEVA_spurt_sylrec *y = ZEVA_fx_syl(spurt, ZEVA_fx_sidx(spurt, (int64_t)u - 1));
    ZEVA_fx_put(out, 0, feat, diag, y ? y->id : 0);
}
