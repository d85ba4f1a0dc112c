/* Range cost against the target: b may lie in [A0 + p0, A0 + p1] free,
   and costs slope 1/p2 below and 1/p3 above; A0 = 0 means no target. A
   slope parameter that is not positive switches its side off. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_tgtp(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf;
    int64_t x = a[ca[0]], y = b[cb[0]];
    if (x == 0)
        return 0.0f;
    int64_t d = p[0] + x - y;
    if (d > 0 && p[2] > 0)
        return (float)d / (float)p[2];
    int64_t e = y - x - p[1];
    if (e > 0 && p[3] > 0)
        return (float)e / (float)p[3];
    return 0.0f;
}
