/* Growable array of complex doubles {real, imaginary} (growth step 8, keep limit 64). */
#ifndef ZUTA_COMPLEXDOUBLEARRAY_H
#define ZUTA_COMPLEXDOUBLEARRAY_H

#include "zuta/array.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ZUTA_array ZUTA_complexdoublearray;

typedef struct ZUTA_complexdouble {
    double real;
    double imag;
} ZUTA_complexdouble;

/* Reads past the size give {0, 0}; writes there return 0 and change nothing. */
ZUTA_complexdoublearray *ZUTA_complexdoublearray_new(void);
void ZUTA_complexdoublearray_delete(ZUTA_complexdoublearray *a);
void ZUTA_complexdoublearray_clear(ZUTA_complexdoublearray *a);
int ZUTA_complexdoublearray_sz(const ZUTA_complexdoublearray *a);
ZUTA_complexdouble ZUTA_complexdoublearray_idx(const ZUTA_complexdoublearray *a, int i);
/* i = 0 gives the storage start even when empty; i = size gives the last
   element; beyond that NULL. */
ZUTA_complexdouble *ZUTA_complexdoublearray_idxptr(const ZUTA_complexdoublearray *a, int i);
int ZUTA_complexdoublearray_replace(ZUTA_complexdoublearray *a, int i, double real, double imag);
int ZUTA_complexdoublearray_add(ZUTA_complexdoublearray *a, double real, double imag);
int ZUTA_complexdoublearray_insert_item(ZUTA_complexdoublearray *a, ZUTA_complexdouble value, int pos);
int ZUTA_complexdoublearray_delete_range(ZUTA_complexdoublearray *a, int start, int n);
int ZUTA_complexdoublearray_extend(ZUTA_complexdoublearray *a, int n);
int ZUTA_complexdoublearray_extendsz(ZUTA_complexdoublearray *a, int n);

#ifdef __cplusplus
}
#endif

#endif
