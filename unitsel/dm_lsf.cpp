/* Sum of absolute differences of six line spectral frequencies. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_lsf(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    const int32_t *x = a + ca[0], *y = b + cb[0];
    int64_t s = 0;
    for (int k = 0; k < 6; k++)
        s += llabs((int64_t)x[k] - y[k]);
    return (float)s;
}
