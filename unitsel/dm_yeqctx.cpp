/* Context match of three values: (i + j) / 10 for the first A_i = B_j
   (i outer), 1 when none matches. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_yeqctx(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)cf, (void)p;
    const int32_t *x = a + ca[0], *y = b + cb[0];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (x[i] == y[j])
                return (float)((i + j) / 10.0);
    return 1.0f;
}
