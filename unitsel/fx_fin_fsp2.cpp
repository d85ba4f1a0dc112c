/* The break type after the words (-1 for none) on the units of the final
   syllable, 0 on the others with p2. The unit that reaches into the final
   syllable from the nucleus of the syllable before is not marked. Units
   without p2 keep the break type, as stored vectors do. */
#include "unitsel/fx_strpros.h"

void fx_fin_fsp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = spurt->pst_break;
    const ZEVA_spurt_phonerec *p2 = ZEVA_fx_phonerec(spurt, u);
    if (p2) {
        const ZEVA_spurt_phonerec *p1 = ZEVA_fx_phonerec(spurt, (int64_t)u - 1);
        if (spurt->no_syls < 1 || p2->sidx != spurt->no_syls - 1)
            v = 0;
        else if (p1 && p1->sidx != p2->sidx && p1->sylpos == 1)
            v = 0;
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
