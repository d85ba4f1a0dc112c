/* 1 when exactly one of the two values is zero. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_eqsz(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    return (a[ca[0]] == 0) == (b[cb[0]] == 0) ? 0.0f : 1.0f;
}
