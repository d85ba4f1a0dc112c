/* The break type before the words on the units of the first syllable, 0
   on the others with p1. The unit that reaches from the first syllable
   into the nucleus of the second is not marked. Units without p1 keep the
   break type, as stored vectors do. */
#include "unitsel/fx_strpros.h"

void fx_ini_fsp1(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = spurt->pre_break;
    if (u > 0) {
        const ZEVA_spurt_phonerec *p1 = ZEVA_fx_phonerec(spurt, (int64_t)u - 1);
        const ZEVA_spurt_phonerec *p2 = ZEVA_fx_phonerec(spurt, u);
        if (!p1 || spurt->no_syls < 1 || p1->sidx != 0)
            v = 0;
        else if (p2 && p2->sidx != 0 && p2->sylpos == 1)
            v = 0;
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
