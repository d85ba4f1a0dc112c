/* Number of phrases of the text this utterance belongs to: the "phrases"
   attribute of its "spurt" element, 1 when absent. Also holds the reader
   of those attributes that the utterance-count extractors share. */
#include "unitsel/fx.h"
#include "unitsel/fx_ctx.h"

#include <stdint.h>
#include <stdlib.h>

#include "front/xml.h"

int32_t ZEVA_fx_spurt_attrib(const ZEVA_spurt *spurt, const char *name, int32_t len, int *present)
{
    const char *t = ZEVA_spurt_search_tag_attrib(spurt, -1, "spurt", 5, name, len, nullptr);
    *present = t && *t;
    if (!*present)
        return 0;
    /* mark-up text: strtol saturates at the long range, the column holds
       an int32 */
    long v = strtol(t, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    return v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

void fx_nphr_up2(ZEVA_spurt *spurt, int32_t *out, int32_t, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int has;
    int32_t v = ZEVA_fx_spurt_attrib(spurt, "phrases", 7, &has);
    ZEVA_fx_put(out, 0, feat, diag, has ? v : 1);
}
