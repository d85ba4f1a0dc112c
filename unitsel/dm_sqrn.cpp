/* Squared difference scaled down by a million; the divisions in double. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_sqrn(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    float d = (float)((int64_t)a[ca[0]] - b[cb[0]]);
    return (float)(d * d / 1000.0 / 1000.0);
}
