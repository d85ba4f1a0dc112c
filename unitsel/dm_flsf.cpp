/* LSF distance after scaling b's six values by the ratio of the first
   values (percent, integer arithmetic, 64 bits). A zero divisor, or a
   product that does not fit 64 bits, is an impossible pair. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_flsf(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    const int32_t *x = a + ca[0], *y = b + cb[0];
    if (y[0] == 0)
        return ZEVA_DM_IMPOSSIBLE;
    int64_t s = (int64_t)x[0] * 100 / y[0];
    int64_t sum = 0;
    for (int k = 1; k <= 6; k++) {
        int64_t scaled;
        if (__builtin_mul_overflow((int64_t)y[k], s, &scaled))
            return ZEVA_DM_IMPOSSIBLE;
        sum += llabs(x[k] - scaled / 100);
    }
    return (float)sum;
}
