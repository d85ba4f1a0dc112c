/* |A0 - B0|; the difference in 64 bits so extreme codes cannot overflow. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_abs(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    return (float)llabs((int64_t)a[ca[0]] - b[cb[0]]);
}
