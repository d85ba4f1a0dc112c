// Matrix records of the signal-processing library (double and 64-bit), with
// an optional imaginary part, and counted lists of them. data and imag are
// row-pointer arrays from dmatalloc / lmatalloc: at least 1 x 1, one block.
// row and col are stored as requested. Same naming scheme as vector.h.
#ifndef QUIL_SP_MATRIX_H
#define QUIL_SP_MATRIX_H

#include "sp/vector.h"

namespace quil {

typedef struct DMATRIX_STRUCT {
    long row;
    long col;
    double **data;
    double **imag;
} *DMATRIX;

typedef struct LMATRIX_STRUCT {
    long row;
    long col;
    long **data;
    long **imag;
} *LMATRIX;

// Lists own every non-null member; matrix has max(num_matrix, 1) slots.
typedef struct DMATRICES_STRUCT {
    long num_matrix;
    DMATRIX *matrix;
} *DMATRICES;

typedef struct LMATRICES_STRUCT {
    long num_matrix;
    LMATRIX *matrix;
} *LMATRICES;

DMATRIX xdmalloc(long rows, long cols);
LMATRIX xlmalloc(long rows, long cols);
DMATRIX xdmrialloc(long rows, long cols);
LMATRIX xlmrialloc(long rows, long cols);
// New zero imaginary part (replacing any old one).
void dmialloc(DMATRIX m);
void lmialloc(LMATRIX m);
// Drop the imaginary part.
void dmifree(DMATRIX m);
void lmifree(LMATRIX m);
void dmreal(DMATRIX m);
void lmreal(LMATRIX m);
// The imaginary part becomes the (real) matrix; a real matrix is zeroed.
void dmimag(DMATRIX m);
void lmimag(LMATRIX m);
// Null is ignored.
void xdmfree(DMATRIX m);
void xlmfree(LMATRIX m);

DMATRICES xdmsalloc(long n);
LMATRICES xlmsalloc(long n);
void xdmsfree(DMATRICES ms);
void xlmsfree(LMATRICES ms);

// Fill the top-left rows x cols block (< 1 means all) of the real /
// imaginary part; dminums first makes a real matrix complex.
void dmnums(DMATRIX m, long rows, long cols, double value);
void lmnums(LMATRIX m, long rows, long cols, long value);
void dminums(DMATRIX m, long rows, long cols, double value);
void lminums(LMATRIX m, long rows, long cols, long value);
// New filled matrices; rows or cols < 1 prints "wrong value\n", gives null.
DMATRIX xdmnums(long rows, long cols, double value);
LMATRIX xlmnums(long rows, long cols, long value);
DMATRIX xdmrinums(long rows, long cols, double value);
LMATRIX xlmrinums(long rows, long cols, long value);

// Every row (column) holds the ramp of xdvinit; a bad ramp gives null.
DMATRIX xdminitrow(long rows, double start, double incr, double end);
DMATRIX xdminitcol(long cols, double start, double incr, double end);

// Paste v into row r (column c) from offset, as dvpaste; an index out of
// range does nothing.
void dmpasterow(DMATRIX m, long r, DVECTOR v, long offset, long len, int add);
void lmpasterow(LMATRIX m, long r, LVECTOR v, long offset, long len, int add);
void dmpastecol(DMATRIX m, long c, DVECTOR v, long offset, long len, int add);
void lmpastecol(LMATRIX m, long c, LVECTOR v, long offset, long len, int add);

// len elements of row r (column c) from offset, 0 outside; null when r (c)
// is out of range; len < 1 prints "wrong value\n" and gives an empty vector.
DVECTOR xdmcutrow(DMATRIX m, long r, long offset, long len);
LVECTOR xlmcutrow(LMATRIX m, long r, long offset, long len);
DVECTOR xdmcutcol(DMATRIX m, long c, long offset, long len);
LVECTOR xlmcutcol(LMATRIX m, long c, long offset, long len);

// Element k = (k, idx[k]) (rextract) or (idx[k], k) (cextract), 0 outside.
DVECTOR xdmrextract(DMATRIX m, LVECTOR idx);
LVECTOR xlmrextract(LMATRIX m, LVECTOR idx);
DVECTOR xdmcextract(DMATRIX m, LVECTOR idx);
LVECTOR xlmcextract(LMATRIX m, LVECTOR idx);

// Per row the column (per column the row) of the smallest / largest real
// element; the first wins a tie.
LVECTOR xdmrmin(DMATRIX m);
LVECTOR xdmrmax(DMATRIX m);
LVECTOR xdmcmin(DMATRIX m);
LVECTOR xdmcmax(DMATRIX m);
LVECTOR xlmrmin(LMATRIX m);
LVECTOR xlmrmax(LMATRIX m);
LVECTOR xlmcmin(LMATRIX m);
LVECTOR xlmcmax(LMATRIX m);

} // namespace quil

#endif
