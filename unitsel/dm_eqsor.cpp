/* 0 when either value of a equals either value of b (two features). */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_eqsor(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    int32_t a0 = a[ca[0]], a1 = a[ca[1]], b0 = b[cb[0]], b1 = b[cb[1]];
    return a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1 ? 0.0f : 1.0f;
}
