/* Int32 and float matrices with out-of-range reads that give a marker
   value; the int32 form also views an utterance's target matrix. */
#include "unitsel/ZEVA_array.h"

#include <stdint.h>

#include "front/spurt.h"
#include "zuta/array.h"

// Creates, reads, writes and frees row-major int32 and float matrices. One template allocates both
// record types and one bounds test guards every element access, so a bad index becomes the marker
// value on a read and a 0 return on a write. A matrix from the new functions owns its data and
// goes back through the matching delete, while a view on an utterance borrows its data and has to
// go back through ZEVA_iarray_delete_ptr.
template <class A, class T> static A *_new(int32_t rows, int32_t cols)
{
    // Multiplied in 64 bits because size is an int32: 65536 x 65536 would wrap to 0 in 32 bits,
    // but here it is seen to exceed INT32_MAX.
    if (rows < 1 || cols < 1 || (int64_t)rows * cols > INT32_MAX)
        return nullptr;
    A *a = (A *)ZUTA_calloc(sizeof(A), 1);
    if (!a)
        return nullptr;
    a->size = rows * cols;
    a->rows = rows;
    a->cols = cols;
    a->data = (T *)ZUTA_calloc(sizeof(T), a->size);
    if (!a->data) {
        ZUTA_free(a);
        return nullptr;
    }
    return a;
}

template <class A> static bool _inside(const A *a, int32_t r, int32_t c)
{
    return a && a->data && r >= 0 && r < a->rows && c >= 0 && c < a->cols;
}

ZEVA_iarray *ZEVA_iarray_new(int32_t rows, int32_t cols) { return _new<ZEVA_iarray, int32_t>(rows, cols); }
ZEVA_farray *ZEVA_farray_new(int32_t rows, int32_t cols) { return _new<ZEVA_farray, float>(rows, cols); }

int32_t ZEVA_iarray_val(const ZEVA_iarray *a, int32_t r, int32_t c)
{
    // With cols 4, element (2, 1) is data[2 * 4 + 1], that is data[9].
    return _inside(a, r, c) ? a->data[(int64_t)r * a->cols + c] : ZEVA_IARRAY_OUT;
}

float ZEVA_farray_val(const ZEVA_farray *a, int32_t r, int32_t c)
{
    return _inside(a, r, c) ? a->data[(int64_t)r * a->cols + c] : ZEVA_FARRAY_OUT;
}

int ZEVA_iarray_set(ZEVA_iarray *a, int32_t r, int32_t c, int32_t v)
{
    if (!_inside(a, r, c))
        return 0;
    a->data[(int64_t)r * a->cols + c] = v;
    return 1;
}

int ZEVA_farray_set(ZEVA_farray *a, int32_t r, int32_t c, float v)
{
    if (!_inside(a, r, c))
        return 0;
    a->data[(int64_t)r * a->cols + c] = v;
    return 1;
}

int32_t ZEVA_iarray_rows(const ZEVA_iarray *a) { return a ? a->rows : 0; }
int32_t ZEVA_iarray_cols(const ZEVA_iarray *a) { return a ? a->cols : 0; }
int32_t ZEVA_farray_rows(const ZEVA_farray *a) { return a ? a->rows : 0; }
int32_t ZEVA_farray_cols(const ZEVA_farray *a) { return a ? a->cols : 0; }

void ZEVA_iarray_delete(ZEVA_iarray *a)
{
    if (!a)
        return;
    ZUTA_free(a->data);
    ZUTA_free(a);
}

void ZEVA_farray_delete(ZEVA_farray *a)
{
    if (!a)
        return;
    ZUTA_free(a->data);
    ZUTA_free(a);
}

void ZEVA_iarray_delete_ptr(ZEVA_iarray *a) { ZUTA_free(a); }

ZEVA_iarray *ZEVA_iarray_from_spurt(const ZEVA_spurt *spurt)
{
    if (!spurt || !spurt->fx)
        return nullptr;
    ZEVA_iarray *a = (ZEVA_iarray *)ZUTA_calloc(sizeof(ZEVA_iarray), 1);
    if (!a)
        return nullptr;
    /* never more rows than the matrix holds */
    int32_t rows = ZEVA_spurt_no_phones(spurt) + 1;
    a->rows = rows < spurt->fx_rows ? rows : spurt->fx_rows;
    a->cols = spurt->fx_width;
    a->size = a->rows * a->cols;
    // Borrowed, not copied: the view lasts only as long as the utterance keeps this matrix, and a
    // set through it changes the utterance's own features.
    a->data = spurt->fx;
    return a;
}
