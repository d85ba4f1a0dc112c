/* Growable array of ZUTA_complexdouble. */
#include "zuta/complexdoublearray.h"

#include <string.h>

// Stores complex values as plain 16-byte elements in the generic array, so the functions here
// mostly add types and conversions to ZUTA_array calls. Reads and writes by index go through
// ZUTA_array_idx and copy whole elements, while idxptr hands out an address inside the storage.
// The array is created as not owning, so clearing or deleting it frees no element pointers.
ZUTA_complexdoublearray *ZUTA_complexdoublearray_new(void) { return ZUTA_array_new(8, 64, 16, 0); }
void ZUTA_complexdoublearray_delete(ZUTA_complexdoublearray *a) { ZUTA_array_delete(a); }
void ZUTA_complexdoublearray_clear(ZUTA_complexdoublearray *a) { ZUTA_array_clear(a); }
int ZUTA_complexdoublearray_sz(const ZUTA_complexdoublearray *a) { return a ? (int)a->sz : 0; }

ZUTA_complexdouble ZUTA_complexdoublearray_idx(const ZUTA_complexdoublearray *a, int i)
{
    // A negative i becomes a very large unsigned index, -1 turning into 4294967295, so it counts
    // as past the size and leaves v at the {0, 0} set below.
    const void *p = ZUTA_array_idx(a, (uint32_t)i);
    ZUTA_complexdouble v;
    memset(&v, 0, sizeof v);
    if (p)
        memcpy(&v, p, sizeof v);
    return v;
}

ZUTA_complexdouble *ZUTA_complexdoublearray_idxptr(const ZUTA_complexdoublearray *a, int i)
{
    // The sign test comes before the unsigned comparison. With three elements, i = 3 is stepped
    // back to element 2 and i = 4 gives NULL.
    if (!a || !a->data || i < 0 || (uint32_t)i > a->sz)
        return NULL;
    /* i == size points at the last element, as callers expect of an end */
    if (i > 0 && (uint32_t)i == a->sz)
        i--;
    // The address points into the array's own storage, so fetch it again after anything that may
    // grow the array.
    return (ZUTA_complexdouble *)(a->data + (size_t)i * sizeof(ZUTA_complexdouble));
}

int ZUTA_complexdoublearray_delete_range(ZUTA_complexdoublearray *a, int start, int n) { return ZUTA_array_delete_range(a, start, n); }
int ZUTA_complexdoublearray_extend(ZUTA_complexdoublearray *a, int n) { return ZUTA_array_extend(a, n); }
int ZUTA_complexdoublearray_extendsz(ZUTA_complexdoublearray *a, int n) { return ZUTA_array_extendsz(a, n); }

int ZUTA_complexdoublearray_replace(ZUTA_complexdoublearray *a, int i, double real, double imag)
{
    void *p = ZUTA_array_idx(a, (uint32_t)i);
    if (!p)
        return 0;
    ZUTA_complexdouble v = {real, imag};
    memcpy(p, &v, sizeof v);
    return 1;
}

int ZUTA_complexdoublearray_add(ZUTA_complexdoublearray *a, double real, double imag)
{
    ZUTA_complexdouble v = {real, imag};
    return ZUTA_array_append(a, &v, 1);
}

int ZUTA_complexdoublearray_insert_item(ZUTA_complexdoublearray *a, ZUTA_complexdouble value, int pos)
{
    return ZUTA_array_insert_range(a, &value, 1, pos);
}
