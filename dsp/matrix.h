/* Small dense matrices of doubles and a Cholesky inverter for symmetric
   positive-definite systems, as the linear-prediction estimators need them.
   Values live row-major in a growable array; every access is checked
   against it by the flat index i * n + j, so a read outside gives 0.0 and a
   write outside is dropped (a column past n reaches into the next row). */
#ifndef ZEVA_DSP_MATRIX_H
#define ZEVA_DSP_MATRIX_H

#include <stdint.h>

#include "zuta/doublearray.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_matrix {
    uint32_t m; /* rows */
    uint32_t n; /* columns */
    ZUTA_doublearray *values;
} ZEVA_matrix;

/* L = cholesky(a), U = L transposed, I the identity, Y = L^-1 I. */
typedef struct ZEVA_cholesky_inverter {
    ZEVA_matrix *L;
    ZEVA_matrix *U;
    ZEVA_matrix *I;
    ZEVA_matrix *Y;
} ZEVA_cholesky_inverter;

/* NULL when the storage cannot be had (m * n above 2^28 included). */
ZEVA_matrix *ZEVA_matrix_new(int m, int n);
ZEVA_matrix *ZEVA_matrix_identity(int n);
void ZEVA_matrix_delete(ZEVA_matrix *a);
int ZEVA_matrix_m(const ZEVA_matrix *a);
int ZEVA_matrix_n(const ZEVA_matrix *a);
double ZEVA_matrix_get(const ZEVA_matrix *a, int i, int j);
int ZEVA_matrix_set(ZEVA_matrix *a, int i, int j, double v);
int ZEVA_matrix_clear(ZEVA_matrix *a);
/* Every element 0.0 after; 0 (matrix unchanged) when storage fails. */
int ZEVA_matrix_resize(ZEVA_matrix *a, int m, int n);

/* b = a transposed, over a's m rows and columns. */
int ZEVA_matrix_SqTranspose(const ZEVA_matrix *a, ZEVA_matrix *b);
/* c = a b; c already has a's rows and b's columns. */
int ZEVA_matrix_dot(const ZEVA_matrix *a, const ZEVA_matrix *b, ZEVA_matrix *c);
int ZEVA_matrix_divide(ZEVA_matrix *a, double d);
/* a = (1 - w) a + w b over a's elements. */
int ZEVA_matrix_interpolate(ZEVA_matrix *a, const ZEVA_matrix *b, double w);
double ZEVA_matrix_meandiff(const ZEVA_matrix *a, const ZEVA_matrix *b);

/* Lower-triangular l with a = l l^T, reading a's lower triangle; the part of
   l above the diagonal is left alone. A matrix that is not positive
   definite gives NaN in l, without a message. */
int ZEVA_matrix_cholesky(const ZEVA_matrix *a, ZEVA_matrix *l);
/* l y = b and u x = y, column by column. */
int ZEVA_matrix_forward_substitution(const ZEVA_matrix *l, const ZEVA_matrix *b, ZEVA_matrix *y);
int ZEVA_matrix_backward_substitution(const ZEVA_matrix *u, const ZEVA_matrix *y, ZEVA_matrix *x);

ZEVA_cholesky_inverter *ZEVA_cholesky_inverter_new(int m);
void ZEVA_cholesky_inverter_delete(ZEVA_cholesky_inverter *inv);
/* L, U and Y become zero and I the identity again, so a cleared inverter
   still inverts. */
int ZEVA_cholesky_inverter_clear(ZEVA_cholesky_inverter *inv);
/* x = a^-1 for a symmetric positive-definite a of the inverter's order. */
int ZEVA_matrix_cholesky_invert(ZEVA_cholesky_inverter *inv, const ZEVA_matrix *a, ZEVA_matrix *x);

#ifdef __cplusplus
}
#endif

#endif
