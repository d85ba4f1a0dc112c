/* Dense matrices and the Cholesky inverter. */
#include "dsp/matrix.h"

#include <math.h>

namespace {

// Does dense linear algebra on row-major doubles and inverts symmetric positive-definite matrices.
// Creation, clearing and resizing share one helper that sizes and zeroes the storage, so the
// element count stays equal to m * n. The inverse is built in a fixed order: factor, transpose the
// factor, solve forward against the identity, then backward into the result. The matrices between
// those steps sit in the inverter and are overwritten by the next inversion, so one inverter
// serves one inversion at a time.
const uint64_t _MAX_CELLS = 1u << 28;

// The index is formed in 64 bits so that large or negative i and j cannot overflow before the
// callers' range check.
inline int64_t _flat(const ZEVA_matrix *a, int i, int j) { return (int64_t)i * (int64_t)a->n + (int64_t)j; }

/* Unchecked access for loops already bounded by the dimensions. */
inline double *_cell(const ZEVA_matrix *a, uint32_t i, uint32_t j)
{
    return (double *)a->values->data + (size_t)i * a->n + j;
}

// Sets the size and zeroes the cells, growing the array only when it is too short. The dimensions
// change last, so a failed extension leaves the old matrix usable.
int _fill_zero(ZEVA_matrix *a, int m, int n)
{
    // The sign test comes first because a negative value cast to unsigned would turn huge. The
    // cell limit also keeps m * n within an int below.
    if (m < 0 || n < 0 || (uint64_t)m * (uint64_t)n > _MAX_CELLS)
        return 0;
    int cells = m * n;
    int have = ZUTA_doublearray_sz(a->values);
    if (cells > have && !ZUTA_doublearray_extend(a->values, cells - have))
        return 0;
    a->values->sz = (uint32_t)cells;
    double *p = (double *)a->values->data;
    for (int k = 0; k < cells; k++)
        p[k] = 0.0;
    a->m = (uint32_t)m;
    a->n = (uint32_t)n;
    return 1;
}

} // namespace

ZEVA_matrix *ZEVA_matrix_new(int m, int n)
{
    ZEVA_matrix *a = (ZEVA_matrix *)ZUTA_malloc(sizeof *a);
    if (!a)
        return NULL;
    a->values = ZUTA_doublearray_new();
    if (!a->values || !_fill_zero(a, m, n)) {
        ZEVA_matrix_delete(a);
        return NULL;
    }
    return a;
}

ZEVA_matrix *ZEVA_matrix_identity(int n)
{
    ZEVA_matrix *a = ZEVA_matrix_new(n, n);
    for (int i = 0; a && i < n; i++)
        *_cell(a, (uint32_t)i, (uint32_t)i) = 1.0;
    return a;
}

void ZEVA_matrix_delete(ZEVA_matrix *a)
{
    if (!a)
        return;
    ZUTA_doublearray_delete(a->values);
    ZUTA_free(a);
}

int ZEVA_matrix_m(const ZEVA_matrix *a) { return a ? (int)a->m : 0; }
int ZEVA_matrix_n(const ZEVA_matrix *a) { return a ? (int)a->n : 0; }

// Only the flat index is checked: in a 3 by 3 matrix, (0, 4) gives index 4 and reads element (1,
// 1).
double ZEVA_matrix_get(const ZEVA_matrix *a, int i, int j)
{
    if (!a)
        return 0.0;
    int64_t k = _flat(a, i, j);
    if (k < 0 || k >= (int64_t)ZUTA_doublearray_sz(a->values))
        return 0.0;
    return ((const double *)a->values->data)[k];
}

// Returns 1 even when the write is dropped, so the result does not tell whether the value was
// stored.
int ZEVA_matrix_set(ZEVA_matrix *a, int i, int j, double v)
{
    if (!a)
        return 1;
    int64_t k = _flat(a, i, j);
    if (k >= 0 && k < (int64_t)ZUTA_doublearray_sz(a->values))
        ((double *)a->values->data)[k] = v;
    return 1;
}

// The size stays the same, so the helper needs no new storage here and its result can be ignored.
int ZEVA_matrix_clear(ZEVA_matrix *a)
{
    if (a)
        _fill_zero(a, (int)a->m, (int)a->n);
    return 1;
}

int ZEVA_matrix_resize(ZEVA_matrix *a, int m, int n) { return a && _fill_zero(a, m, n); }

// b must be a different matrix: in place, the upper half would overwrite the lower half before
// that was read.
int ZEVA_matrix_SqTranspose(const ZEVA_matrix *a, ZEVA_matrix *b)
{
    int m = ZEVA_matrix_m(a);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < m; j++)
            ZEVA_matrix_set(b, j, i, ZEVA_matrix_get(a, i, j));
    return 1;
}

// c must be neither a nor b, since its elements are written while later sums still read the
// inputs.
int ZEVA_matrix_dot(const ZEVA_matrix *a, const ZEVA_matrix *b, ZEVA_matrix *c)
{
    int m = ZEVA_matrix_m(a), n = ZEVA_matrix_n(a), p = ZEVA_matrix_n(b);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < p; j++) {
            double s = 0.0;
            for (int k = 0; k < n; k++)
                s += ZEVA_matrix_get(a, i, k) * ZEVA_matrix_get(b, k, j);
            ZEVA_matrix_set(c, i, j, s);
        }
    return 1;
}

int ZEVA_matrix_divide(ZEVA_matrix *a, double d)
{
    int cells = a ? ZUTA_doublearray_sz(a->values) : 0;
    for (int k = 0; k < cells; k++)
        ((double *)a->values->data)[k] /= d;
    return 1;
}

// With w = 0.25, an element 2 in a and 6 in b becomes 0.75 * 2 + 0.25 * 6 = 3. Where b has no
// storage for an element it counts as 0.0, which pulls a towards zero.
int ZEVA_matrix_interpolate(ZEVA_matrix *a, const ZEVA_matrix *b, double w)
{
    int m = ZEVA_matrix_m(a), n = ZEVA_matrix_n(a);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++)
            *_cell(a, (uint32_t)i, (uint32_t)j) = (1.0 - w) * *_cell(a, (uint32_t)i, (uint32_t)j) +
                                                  w * ZEVA_matrix_get(b, i, j);
    return 1;
}

// Mean absolute difference over a's elements; differences of 1 and 3 in a 1 by 2 matrix give 2. An
// empty matrix returns 0.0 early, which avoids dividing zero by zero.
double ZEVA_matrix_meandiff(const ZEVA_matrix *a, const ZEVA_matrix *b)
{
    int m = ZEVA_matrix_m(a), n = ZEVA_matrix_n(a);
    if (m * n == 0)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++)
            s += fabs(*_cell(a, (uint32_t)i, (uint32_t)j) - ZEVA_matrix_get(b, i, j));
    return s / ((double)m * (double)n);
}

// Works column by column, because column j needs the finished columns before it. For rows (4, 2)
// and (2, 5): l00 = 2, l10 = 2 / 2 = 1, l11 = sqrt(5 - 1) = 2. The result is 1 even when NaN
// arises, and that NaN spreads into the later columns.
int ZEVA_matrix_cholesky(const ZEVA_matrix *a, ZEVA_matrix *l)
{
    int m = ZEVA_matrix_m(a);
    for (int j = 0; j < m; j++) {
        double d = ZEVA_matrix_get(a, j, j);
        for (int k = 0; k < j; k++) {
            double v = ZEVA_matrix_get(l, j, k);
            d -= v * v;
        }
        double ljj = sqrt(d); /* NaN for a matrix that is not positive definite */
        ZEVA_matrix_set(l, j, j, ljj);
        double inv = 1.0 / ljj;
        for (int i = j + 1; i < m; i++) {
            double s = ZEVA_matrix_get(a, i, j);
            for (int k = 0; k < j; k++)
                s -= ZEVA_matrix_get(l, i, k) * ZEVA_matrix_get(l, j, k);
            ZEVA_matrix_set(l, i, j, s * inv);
        }
    }
    return 1;
}

// Goes from the top row down, since row i subtracts the already solved rows 0 to i - 1 of the same
// column. A zero on l's diagonal gives infinity or NaN.
int ZEVA_matrix_forward_substitution(const ZEVA_matrix *l, const ZEVA_matrix *b, ZEVA_matrix *y)
{
    int m = ZEVA_matrix_m(b), cols = ZEVA_matrix_n(b);
    for (int c = 0; c < cols; c++)
        for (int i = 0; i < m; i++) {
            double s = ZEVA_matrix_get(b, i, c);
            for (int k = 0; k < i; k++)
                s -= ZEVA_matrix_get(y, k, c) * ZEVA_matrix_get(l, i, k);
            ZEVA_matrix_set(y, i, c, s / ZEVA_matrix_get(l, i, i));
        }
    return 1;
}

int ZEVA_matrix_backward_substitution(const ZEVA_matrix *u, const ZEVA_matrix *y, ZEVA_matrix *x)
{
    int m = ZEVA_matrix_m(y), cols = ZEVA_matrix_n(y);
    // Rows run from the bottom up, the reverse of the forward pass, because row i needs the solved
    // rows below it.
    for (int c = 0; c < cols; c++)
        for (int i = m - 1; i >= 0; i--) {
            double s = ZEVA_matrix_get(y, i, c);
            for (int k = i + 1; k < m; k++)
                s -= ZEVA_matrix_get(x, k, c) * ZEVA_matrix_get(u, i, k);
            ZEVA_matrix_set(x, i, c, s / ZEVA_matrix_get(u, i, i));
        }
    return 1;
}

ZEVA_cholesky_inverter *ZEVA_cholesky_inverter_new(int m)
{
    ZEVA_cholesky_inverter *inv = (ZEVA_cholesky_inverter *)ZUTA_malloc(sizeof *inv);
    if (!inv)
        return NULL;
    inv->L = ZEVA_matrix_new(m, m);
    inv->U = ZEVA_matrix_new(m, m);
    inv->I = ZEVA_matrix_identity(m);
    inv->Y = ZEVA_matrix_new(m, m);
    // The check waits until all four pointers are set, so the delete never meets an uninitialised
    // one; it accepts those that are NULL.
    if (!inv->L || !inv->U || !inv->I || !inv->Y) {
        ZEVA_cholesky_inverter_delete(inv);
        return NULL;
    }
    return inv;
}

void ZEVA_cholesky_inverter_delete(ZEVA_cholesky_inverter *inv)
{
    if (!inv)
        return;
    ZEVA_matrix_delete(inv->L);
    ZEVA_matrix_delete(inv->U);
    ZEVA_matrix_delete(inv->I);
    ZEVA_matrix_delete(inv->Y);
    ZUTA_free(inv);
}

int ZEVA_cholesky_inverter_clear(ZEVA_cholesky_inverter *inv)
{
    if (!inv)
        return 1;
    ZEVA_matrix_clear(inv->L);
    ZEVA_matrix_clear(inv->U);
    ZEVA_matrix_clear(inv->Y);
    // Clearing wipes the identity's diagonal too, so the ones are put back; without them every
    // later inverse would come out zero.
    ZEVA_matrix_clear(inv->I);
    for (int i = 0; i < ZEVA_matrix_m(inv->I); i++)
        ZEVA_matrix_set(inv->I, i, i, 1.0);
    return 1;
}

// a is read only by the factorisation, so x may be the same matrix. x must already have the full
// size, as writes outside its storage are dropped. For rows (4, 2) and (2, 5), x becomes (0.3125,
// -0.125) and (-0.125, 0.25).
int ZEVA_matrix_cholesky_invert(ZEVA_cholesky_inverter *inv, const ZEVA_matrix *a, ZEVA_matrix *x)
{
    if (!inv)
        return 1;
    ZEVA_matrix_cholesky(a, inv->L);
    ZEVA_matrix_SqTranspose(inv->L, inv->U);
    ZEVA_matrix_forward_substitution(inv->L, inv->I, inv->Y);
    ZEVA_matrix_backward_substitution(inv->U, inv->Y, x);
    return 1;
}
