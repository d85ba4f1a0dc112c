/* The difference, or 0 while it is within the slack p0. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_lax(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf;
    int64_t d = llabs((int64_t)a[ca[0]] - b[cb[0]]);
    return d > p[0] ? (float)d : 0.0f;
}
