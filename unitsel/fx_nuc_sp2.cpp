/* Phone id of the nucleus of p2's syllable. The last phone marked nucleus
   counts (not the first, as ZEVA_spurt_syl_nuc has it): stored token
   vectors hold that choice. 0 when the syllable has no nucleus. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_nuc_sp2(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t v = 0;
    const ZEVA_spurt_sylrec *y = ZEVA_fx_syl(spurt, ZEVA_fx_sidx(spurt, u));
    if (y) {
        /* the record's range, kept inside the phones */
        int64_t first = y->phone < 0 ? 0 : y->phone;
        int64_t end = (int64_t)y->phone + y->no_phones;
        if (end > spurt->no_phones)
            end = spurt->no_phones;
        for (int64_t k = end - 1; k >= first; k--)
            if (spurt->phones[k].sylpos == 1) {
                v = spurt->phones[k].pidx;
                break;
            }
    }
    ZEVA_fx_put(out, 0, feat, diag, v);
}
