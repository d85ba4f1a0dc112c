/* Distance in semitones between two fixed-point pitch values; values
   below 20 (in the feature's encoding) count as 1, and beyond 2 semitones
   the cost grows quadratically. */
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_absst(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)p;
    /* dinv 0 (no usable scale) must not turn into an out-of-range int */
    double q = cf->dinv > 0.0f ? 20.0 / cf->dinv : 0.0;
    int32_t t = q < 2147483647.0 ? (int32_t)q : INT32_MAX;
    if (t < 1)
        t = 1;
    double x = a[ca[0]] < t ? 1.0 : (double)a[ca[0]];
    double y = b[cb[0]] < t ? 1.0 : (double)b[cb[0]];
    float d = fabsf((float)(log(x / y) * 17.312339782714844));
    if (d > 2.0f)
        return (float)(((double)d - 1.0) * ((double)d - 1.0) + 1.0);
    return d;
}
