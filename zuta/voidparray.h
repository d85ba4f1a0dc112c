/* Growable array of pointers that it does not own (growth step 8, keep
   limit 64): deleting the array never frees the pointees. */
#ifndef ZUTA_VOIDPARRAY_H
#define ZUTA_VOIDPARRAY_H

#include "zuta/array.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ZUTA_array ZUTA_voidparray;

/* Reads past the size give NULL; writes there return 0 and change nothing. */
ZUTA_voidparray *ZUTA_voidparray_new(void);
ZUTA_voidparray *ZUTA_voidparray_newcustom(int reserve, int step, int keep);
void ZUTA_voidparray_delete(ZUTA_voidparray *a);
void ZUTA_voidparray_clear(ZUTA_voidparray *a);
int ZUTA_voidparray_sz(const ZUTA_voidparray *a);
void *ZUTA_voidparray_idx(const ZUTA_voidparray *a, int i);
int ZUTA_voidparray_replace(ZUTA_voidparray *a, void *value, int i);
int ZUTA_voidparray_add(ZUTA_voidparray *a, void *value);
int ZUTA_voidparray_insert_item(ZUTA_voidparray *a, void *value, int pos);
int ZUTA_voidparray_delete_range(ZUTA_voidparray *a, int start, int n);
/* The removed pointer; NULL (nothing removed) past the size or when the
   stored pointer is NULL. */
void *ZUTA_voidparray_remove_item(ZUTA_voidparray *a, int i);
int ZUTA_voidparray_extend(ZUTA_voidparray *a, int n);
void *ZUTA_voidparray_end(const ZUTA_voidparray *a);

#ifdef __cplusplus
}
#endif

#endif
