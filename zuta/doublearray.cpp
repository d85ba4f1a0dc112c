/* Growable array of double. */
#include "zuta/doublearray.h"

#include <string.h>

// Gives the generic array a double-typed face with 8-byte elements that own nothing. Values pass
// in and out by copy through ZUTA_array_idx, append and insert, and idxptr alone exposes the
// storage itself. Growth, clearing and range deletion are left entirely to ZUTA_array.
ZUTA_doublearray *ZUTA_doublearray_new(void) { return ZUTA_array_new(8, 64, 8, 0); }
void ZUTA_doublearray_delete(ZUTA_doublearray *a) { ZUTA_array_delete(a); }
void ZUTA_doublearray_clear(ZUTA_doublearray *a) { ZUTA_array_clear(a); }
int ZUTA_doublearray_sz(const ZUTA_doublearray *a) { return a ? (int)a->sz : 0; }

double ZUTA_doublearray_idx(const ZUTA_doublearray *a, int i)
{
    const void *p = ZUTA_array_idx(a, (uint32_t)i);
    double v;
    // This zero is the result when the index names no element, so a caller cannot tell it from a
    // stored 0 without checking the size.
    memset(&v, 0, sizeof v);
    if (p)
        memcpy(&v, p, sizeof v);
    return v;
}

double *ZUTA_doublearray_idxptr(const ZUTA_doublearray *a, int i)
{
    // An array that has never grown has no storage, so even i = 0 gives NULL then. With five
    // elements, i = 5 gives element 4 and i = 6 gives NULL.
    if (!a || !a->data || i < 0 || (uint32_t)i > a->sz)
        return NULL;
    /* i == size points at the last element, as callers expect of an end */
    if (i > 0 && (uint32_t)i == a->sz)
        i--;
    return (double *)(a->data + (size_t)i * sizeof(double));
}

int ZUTA_doublearray_delete_range(ZUTA_doublearray *a, int start, int n) { return ZUTA_array_delete_range(a, start, n); }
int ZUTA_doublearray_extend(ZUTA_doublearray *a, int n) { return ZUTA_array_extend(a, n); }
int ZUTA_doublearray_extendsz(ZUTA_doublearray *a, int n) { return ZUTA_array_extendsz(a, n); }

int ZUTA_doublearray_replace(ZUTA_doublearray *a, int i, double value)
{
    void *p = ZUTA_array_idx(a, (uint32_t)i);
    // Replacing never extends the array; a new element has to come from add or insert_item.
    if (!p)
        return 0;
    memcpy(p, &value, sizeof value);
    return 1;
}

int ZUTA_doublearray_add(ZUTA_doublearray *a, double value) { return ZUTA_array_append(a, &value, 1); }

int ZUTA_doublearray_insert_item(ZUTA_doublearray *a, double value, int pos)
{
    return ZUTA_array_insert_range(a, &value, 1, pos);
}
