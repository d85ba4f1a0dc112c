/* Packed texts in one byte array, with no allocation per text. Each record:
   a length byte L (the byte included; 255 for records of 256 bytes or
   more, which are measured by scanning), the text, then at least one NUL
   up to the record's end. Records cover the array exactly and never shrink. */
#ifndef ZUTA_DYSTRARRAY_H
#define ZUTA_DYSTRARRAY_H

#include <stdio.h>

#include "zuta/array.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ZUTA_array ZUTA_dystrarray;

/* n empty records of reclen bytes, max(n * reclen, reserve) bytes reserved. */
ZUTA_dystrarray *ZUTA_dystrarray_newcustom(int n, int reserve, int reclen, int step, int keep);
ZUTA_dystrarray *ZUTA_dystrarray_new(int n);
ZUTA_dystrarray *ZUTA_dystrarray_newprealloc(int reserve);
void ZUTA_dystrarray_delete(ZUTA_dystrarray *a);
int ZUTA_dystrarray_clearcustom(ZUTA_dystrarray *a, int n, int reclen);
int ZUTA_dystrarray_clear(ZUTA_dystrarray *a, int n);
/* A length < 0 means up to the text's NUL, else at most len bytes. */
int ZUTA_dystrarray_add(ZUTA_dystrarray *a, const char *text, int len);
/* One record per piece between single spaces. */
int ZUTA_dystrarray_add_delim(ZUTA_dystrarray *a, const char *text, int len);
int ZUTA_dystrarray_sz(const ZUTA_dystrarray *a);
/* Text of record i, NULL when there are fewer records. */
const char *ZUTA_dystrarray_idx(const ZUTA_dystrarray *a, int i);
/* Text of the record after the one whose text p is; NULL at the last. */
const char *ZUTA_dystrarray_next(const ZUTA_dystrarray *a, const char *p);
int ZUTA_dystrarray_append(ZUTA_dystrarray *a, int i, const char *text, int len);
int ZUTA_dystrarray_replace(ZUTA_dystrarray *a, int i, const char *text, int len);
int ZUTA_dystrarray_remove(ZUTA_dystrarray *a, int i);
int ZUTA_dystrarray_copy(const ZUTA_dystrarray *src, ZUTA_dystrarray *dst);
/* Stream form: int32 byte count, then the bytes. */
int ZUTA_dystrarray_write_sz(const ZUTA_dystrarray *a);
char *ZUTA_dystrarray_write(const ZUTA_dystrarray *a, char *dst, int swap);
/* Returns the bytes consumed, or 0 with *a NULL when the stream is short or
   its records are malformed. */
int ZUTA_dystrarray_read(FILE *stream, ZUTA_dystrarray **a, int swap);

#ifdef __cplusplus
}
#endif

#endif
