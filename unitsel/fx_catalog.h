/* The fixed catalog of feature extractors: parallel tables indexed by
   catalog number (an entry's aidx), in ascending byte order of the names.
   A NULL function marks an extractor this build does not have; the
   architecture refuses such a feature. */
#ifndef ZEVA_FX_CATALOG_H
#define ZEVA_FX_CATALOG_H

#include <stdint.h>

#include "unitsel/features.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ZEVA_FX_NCAT = 161 };

/* Writes ZEVA_FX_WIDTH[aidx] values at out for unit u and, for each value
   k, fills diag + k through ZEVA_featmgr_set_diag (nothing for NULL). */
typedef void (*ZEVA_fx_function)(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat,
                                 ZEVA_diag *diag);

extern const char *const ZEVA_FX_LBL[ZEVA_FX_NCAT];
extern const ZEVA_fx_function ZEVA_FX_FUNCTIONS[ZEVA_FX_NCAT];
extern const int32_t ZEVA_FX_TYPES[ZEVA_FX_NCAT];
extern const int32_t ZEVA_FX_WIDTH[ZEVA_FX_NCAT];
extern const int32_t ZEVA_FX_BUILD[ZEVA_FX_NCAT];

#ifdef __cplusplus
}
#endif

#endif
