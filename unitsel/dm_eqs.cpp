/* 1 when the values differ. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

// The cost is flat: 3 against 4 costs the same 1 as 3 against 900.
float dm_eqs(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    return a[ca[0]] != b[cb[0]] ? 1.0f : 0.0f;
}
