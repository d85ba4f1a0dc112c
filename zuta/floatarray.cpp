/* Growable array of float. */
#include "zuta/floatarray.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Stores floats as 4-byte elements of the generic ZUTA_array and adds typed access, a raw file
// dump and a mean. Calls that resize pass straight through, while single reads and writes ask
// ZUTA_array_idx for an address and take NULL as out of range. The size function gives 0 for a
// NULL array, which the dump and the mean rely on.
ZUTA_floatarray *ZUTA_floatarray_new(void) { return ZUTA_array_new(8, 64, 4, 0); }
void ZUTA_floatarray_delete(ZUTA_floatarray *a) { ZUTA_array_delete(a); }
void ZUTA_floatarray_clear(ZUTA_floatarray *a) { ZUTA_array_clear(a); }
int ZUTA_floatarray_sz(const ZUTA_floatarray *a) { return a ? (int)a->sz : 0; }

float ZUTA_floatarray_idx(const ZUTA_floatarray *a, int i)
{
    // A negative i becomes a very large unsigned index, so it is handled as past the end.
    const void *p = ZUTA_array_idx(a, (uint32_t)i);
    float v;
    memset(&v, 0, sizeof v);
    if (p)
        memcpy(&v, p, sizeof v);
    return v;
}

float *ZUTA_floatarray_idxptr(const ZUTA_floatarray *a, int i)
{
    // With three elements, i = 3 passes this test and is moved back to 2, while i = 4 gives NULL.
    // The pointer must not be kept across a call that may move the storage.
    if (!a || !a->data || i < 0 || (uint32_t)i > a->sz)
        return NULL;
    /* i == size points at the last element, as callers expect of an end */
    if (i > 0 && (uint32_t)i == a->sz)
        i--;
    return (float *)(a->data + (size_t)i * sizeof(float));
}

int ZUTA_floatarray_delete_range(ZUTA_floatarray *a, int start, int n) { return ZUTA_array_delete_range(a, start, n); }
int ZUTA_floatarray_extend(ZUTA_floatarray *a, int n) { return ZUTA_array_extend(a, n); }
int ZUTA_floatarray_extendsz(ZUTA_floatarray *a, int n) { return ZUTA_array_extendsz(a, n); }

int ZUTA_floatarray_replace(ZUTA_floatarray *a, int i, float value)
{
    void *p = ZUTA_array_idx(a, (uint32_t)i);
    if (!p)
        return 0;
    memcpy(p, &value, sizeof value);
    return 1;
}

int ZUTA_floatarray_add(ZUTA_floatarray *a, float value) { return ZUTA_array_append(a, &value, 1); }

int ZUTA_floatarray_insert_item(ZUTA_floatarray *a, float value, int pos)
{
    return ZUTA_array_insert_range(a, &value, 1, pos);
}

int ZUTA_floatarray_write(const ZUTA_floatarray *a, const char *path)
{
    if (!path)
        return 0;
    FILE *f = fopen(path, "wb");
    if (!f)
        return 0;
    size_t n = (size_t)ZUTA_floatarray_sz(a);
    // Testing n first keeps a NULL array from being dereferenced; the result is then an empty
    // file.
    int ok = n == 0 || fwrite(a->data, sizeof(float), n, f) == n;
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail only then.
    return fclose(f) == 0 && ok;
}

float ZUTA_floatarray_mean_fabs(const ZUTA_floatarray *a)
{
    int n = ZUTA_floatarray_sz(a);
    if (n == 0)
        return 0.0f;
    const float *p = (const float *)a->data;
    // Summed in double to lose less precision over long arrays: -1, 2 and -3 give 6, then 2.
    double s = 0.0;
    for (int i = 0; i < n; i++)
        s += fabsf(p[i]);
    return (float)(s / n);
}
