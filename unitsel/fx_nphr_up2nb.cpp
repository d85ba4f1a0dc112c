/* Phrases from this one to the end of the text, this one included:
   "phrases" + 1 - "phrase", where a missing "phrase" counts 0 (so
   "phrases" alone gives one more than their number); 1 without
   "phrases". */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

void fx_nphr_up2nb(ZEVA_spurt *spurt, int32_t *out, int32_t, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int has, has_phrase;
    int32_t n = ZEVA_fx_spurt_attrib(spurt, "phrases", 7, &has);
    int32_t k = ZEVA_fx_spurt_attrib(spurt, "phrase", 6, &has_phrase);
    int64_t v = has ? (int64_t)n + 1 - k : 1;
    /* both come from mark-up: keep the difference in the column's range */
    v = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
    ZEVA_fx_put(out, 0, feat, diag, (int32_t)v);
}
