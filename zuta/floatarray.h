/* Growable array of 32-bit floats (growth step 8, keep limit 64). */
#ifndef ZUTA_FLOATARRAY_H
#define ZUTA_FLOATARRAY_H

#include "zuta/array.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ZUTA_array ZUTA_floatarray;

/* Reads past the size give 0; writes there return 0 and change nothing. */
ZUTA_floatarray *ZUTA_floatarray_new(void);
void ZUTA_floatarray_delete(ZUTA_floatarray *a);
void ZUTA_floatarray_clear(ZUTA_floatarray *a);
int ZUTA_floatarray_sz(const ZUTA_floatarray *a);
float ZUTA_floatarray_idx(const ZUTA_floatarray *a, int i);
/* i = 0 gives the storage start even when empty; i = size gives the last
   element; beyond that NULL. */
float *ZUTA_floatarray_idxptr(const ZUTA_floatarray *a, int i);
int ZUTA_floatarray_replace(ZUTA_floatarray *a, int i, float value);
int ZUTA_floatarray_add(ZUTA_floatarray *a, float value);
int ZUTA_floatarray_insert_item(ZUTA_floatarray *a, float value, int pos);
int ZUTA_floatarray_delete_range(ZUTA_floatarray *a, int start, int n);
int ZUTA_floatarray_extend(ZUTA_floatarray *a, int n);
int ZUTA_floatarray_extendsz(ZUTA_floatarray *a, int n);
/* The elements as raw float32 in host order, to a new file; 1, or 0 when
   it could not be written. */
int ZUTA_floatarray_write(const ZUTA_floatarray *a, const char *path);
/* Mean absolute value; 0 for an empty array. */
float ZUTA_floatarray_mean_fabs(const ZUTA_floatarray *a);

#ifdef __cplusplus
}
#endif

#endif
