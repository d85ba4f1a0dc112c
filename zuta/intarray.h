/* Growable array of int32 (growth step 8, keep limit 64), with the stream
   form used by voice images: int32 count, then the elements. */
#ifndef ZUTA_INTARRAY_H
#define ZUTA_INTARRAY_H

#include <stdint.h>
#include <stdio.h>

#include "zuta/array.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ZUTA_array ZUTA_intarray;

/* Reads past the size give 0; writes there return 0 and change nothing. */
ZUTA_intarray *ZUTA_intarray_new(void);
ZUTA_intarray *ZUTA_intarray_newcustom(int reserve, int step, int keep);
void ZUTA_intarray_delete(ZUTA_intarray *a);
void ZUTA_intarray_clear(ZUTA_intarray *a);
int ZUTA_intarray_sz(const ZUTA_intarray *a);
int32_t ZUTA_intarray_idx(const ZUTA_intarray *a, int i);
int ZUTA_intarray_replace(ZUTA_intarray *a, int i, int32_t value);
int ZUTA_intarray_add(ZUTA_intarray *a, int32_t value);
int ZUTA_intarray_insert_item(ZUTA_intarray *a, int32_t value, int pos);
int ZUTA_intarray_insert_range(ZUTA_intarray *a, const int32_t *src, int n, int pos);
int ZUTA_intarray_delete_range(ZUTA_intarray *a, int start, int n);
int ZUTA_intarray_remove_item(ZUTA_intarray *a, int i); /* always 0 */
int ZUTA_intarray_fill(ZUTA_intarray *a, int32_t value, int n);
int ZUTA_intarray_write_sz(const ZUTA_intarray *a);
/* Writes the stream form at dst (each int32 byte-reversed when swap is
   non-zero) and returns the end pointer. */
char *ZUTA_intarray_write(const ZUTA_intarray *a, char *dst, int swap);
/* Reads the stream form into a new array; returns the bytes consumed, or 0
   with *a NULL when the stream is short or the count is negative. */
int ZUTA_intarray_read(FILE *stream, ZUTA_intarray **a, int swap);

#ifdef __cplusplus
}
#endif

#endif
