/* Growable array of doubles (growth step 8, keep limit 64). */
#ifndef ZUTA_DOUBLEARRAY_H
#define ZUTA_DOUBLEARRAY_H

#include "zuta/array.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ZUTA_array ZUTA_doublearray;

/* Reads past the size give 0; writes there return 0 and change nothing. */
ZUTA_doublearray *ZUTA_doublearray_new(void);
void ZUTA_doublearray_delete(ZUTA_doublearray *a);
void ZUTA_doublearray_clear(ZUTA_doublearray *a);
int ZUTA_doublearray_sz(const ZUTA_doublearray *a);
double ZUTA_doublearray_idx(const ZUTA_doublearray *a, int i);
/* i = 0 gives the storage start even when empty; i = size gives the last
   element; beyond that NULL. */
double *ZUTA_doublearray_idxptr(const ZUTA_doublearray *a, int i);
int ZUTA_doublearray_replace(ZUTA_doublearray *a, int i, double value);
int ZUTA_doublearray_add(ZUTA_doublearray *a, double value);
int ZUTA_doublearray_insert_item(ZUTA_doublearray *a, double value, int pos);
int ZUTA_doublearray_delete_range(ZUTA_doublearray *a, int start, int n);
int ZUTA_doublearray_extend(ZUTA_doublearray *a, int n);
int ZUTA_doublearray_extendsz(ZUTA_doublearray *a, int n);

#ifdef __cplusplus
}
#endif

#endif
