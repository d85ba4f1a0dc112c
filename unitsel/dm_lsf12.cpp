/* As lsf over the first 6 of the feature's 12 values: stored voices were
   tuned on this sum, so the other six stay unread. */
#include <stdint.h>

#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"

float dm_lsf12(const ZEVA_cf *cf, const int32_t *ca, const int32_t *cb, const int32_t *a, const int32_t *b, const int32_t *p)
{
    return dm_lsf(cf, ca, cb, a, b, p);
}
