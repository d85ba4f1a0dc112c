/* Range cost of the mean of b's two values against [p0, p1] with slopes
   1/p2 below and 1/p3 above. A slope parameter that is not positive
   switches its side off (as in tgtp): no division by zero, no negative
   cost. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_localp(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)a, (void)ca;
    int64_t m = ((int64_t)b[cb[0]] + b[cb[1]]) / 2;
    int64_t d = p[0] - m;
    if (d > 0 && p[2] > 0)
        return (float)d / (float)p[2];
    int64_t e = m - p[1];
    if (e > 0 && p[3] > 0)
        return (float)e / (float)p[3];
    return 0.0f;
}
