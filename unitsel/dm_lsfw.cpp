/* LSF distance weighted by a's own spacing: close LSFs (a formant) weigh
   more. Gaps below 1 (repeated or unordered LSFs) count as 1 and the span
   is taken absolute, so the weights stay finite and non-negative. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_lsfw(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    const int32_t *x = a + ca[0], *y = b + cb[0];
    float r = (float)llabs((int64_t)x[5] - x[0]);
    int64_t g[6];
    g[0] = (int64_t)x[1] - x[0];
    g[5] = (int64_t)x[5] - x[4];
    for (int k = 1; k <= 4; k++) {
        int64_t lo = (int64_t)x[k] - x[k - 1], hi = (int64_t)x[k + 1] - x[k];
        g[k] = lo < hi ? lo : hi;
    }
    float acc = 0.0f;
    for (int k = 0; k < 6; k++) {
        float gap = (float)(g[k] < 1 ? 1 : g[k]);
        acc += (float)llabs((int64_t)x[k] - y[k]) * (r / gap);
    }
    return (float)(acc / 5.0);
}
