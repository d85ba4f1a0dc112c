/* Small row-major int32 and float matrices at the edges of the feature
   system: a view on an utterance's target feature matrix, and the build
   data of an utterance while a voice is built. Reads outside the matrix
   give a fixed out-of-range value instead of failing. */
#ifndef ZEVA_ARRAY_H
#define ZEVA_ARRAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ZEVA_spurt;

typedef struct ZEVA_iarray {
    int32_t size; /* rows x cols */
    int32_t rows;
    int32_t cols;
    int32_t *data; /* element (r, c) at r x cols + c */
} ZEVA_iarray;

typedef struct ZEVA_farray {
    int32_t size;
    int32_t rows;
    int32_t cols;
    float *data;
} ZEVA_farray;

#define ZEVA_IARRAY_OUT 999
#define ZEVA_FARRAY_OUT 999.999f

/* Zero-filled; NULL when rows < 1 or cols < 1 (or too large). */
ZEVA_iarray *ZEVA_iarray_new(int32_t rows, int32_t cols);
ZEVA_farray *ZEVA_farray_new(int32_t rows, int32_t cols);
/* 999 / 999.999 outside the matrix (and for NULL). */
int32_t ZEVA_iarray_val(const ZEVA_iarray *a, int32_t r, int32_t c);
float ZEVA_farray_val(const ZEVA_farray *a, int32_t r, int32_t c);
/* 1 stored; 0 outside, nothing stored. */
int ZEVA_iarray_set(ZEVA_iarray *a, int32_t r, int32_t c, int32_t v);
int ZEVA_farray_set(ZEVA_farray *a, int32_t r, int32_t c, float v);
int32_t ZEVA_iarray_rows(const ZEVA_iarray *a);
int32_t ZEVA_iarray_cols(const ZEVA_iarray *a);
int32_t ZEVA_farray_rows(const ZEVA_farray *a);
int32_t ZEVA_farray_cols(const ZEVA_farray *a);
void ZEVA_iarray_delete(ZEVA_iarray *a);
void ZEVA_farray_delete(ZEVA_farray *a);
/* Frees the record only: for views. */
void ZEVA_iarray_delete_ptr(ZEVA_iarray *a);
/* View on the utterance's target matrix: phones + 1 rows of the
   utterance's row width (NULL without a matrix). Release with
   ZEVA_iarray_delete_ptr. */
ZEVA_iarray *ZEVA_iarray_from_spurt(const struct ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
