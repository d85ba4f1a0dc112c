/* Cost of classes A0 and B0 in sub-matrix A' of the function's matrix; a
   negative A0 means no class. A cell outside the matrix (or no matrix)
   costs 0, the same as no class. */
#include <stdint.h>
#include <stdlib.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"
#include "unitsel/matrix.h"

float dm_xmatrix(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    (void)p;
    int32_t c1 = a[ca[0]];
    if (c1 < 0)
        return 0.0f;
    return ZEVA_cmtx_cost(cf->matrix, a[ca[1]], c1, b[cb[0]]);
}
