/* Word boundary between p1 and p2: 1 at the utterance's edges (no p1 or
   no p2), otherwise 1 when the two phones lie in different words and in
   different syllables. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_bnd_w(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = 1;
    if (u >= 1 && u < spurt->no_phones) {
        const ZEVA_spurt_phonerec *a = &spurt->phones[u - 1], *b = &spurt->phones[u];
        v = a->widx != b->widx && a->sidx != b->sidx;
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
