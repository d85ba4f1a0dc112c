/* Sum of two non-negative join values, capped at the impossible cost; the
   sum in 64 bits. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_kij(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    int32_t x = a[ca[0]], y = b[cb[0]];
    if (x < 0 || y < 0)
        return ZEVA_DM_IMPOSSIBLE;
    float s = (float)((int64_t)x + y);
    return s > ZEVA_DM_IMPOSSIBLE ? ZEVA_DM_IMPOSSIBLE : s;
}
