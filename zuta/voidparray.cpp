/* Growable array of borrowed pointers. */
#include "zuta/voidparray.h"

#include <string.h>

// Keeps pointers as plain elements of a generic ZUTA_array, each sizeof(void *) bytes wide.
// Writers hand the array the address of their pointer argument, so the pointer's own bytes are the
// element. Readers copy those bytes back out and return the pointer, not the slot's address.
ZUTA_voidparray *ZUTA_voidparray_new(void) { return ZUTA_array_new(8, 64, sizeof(void *), 0); }

ZUTA_voidparray *ZUTA_voidparray_newcustom(int reserve, int step, int keep)
{
    // Clamped before the cast, which would turn -1 into 4294967295.
    ZUTA_array *a = ZUTA_array_new(step < 0 ? 0 : (uint32_t)step, keep < 0 ? 0 : (uint32_t)keep,
                                   sizeof(void *), 0);
    // A failed reserve deletes the new array, so the caller gets either the full reserve or NULL.
    if (a && !ZUTA_array_extend(a, reserve)) {
        ZUTA_array_delete(a);
        return NULL;
    }
    return a;
}

void ZUTA_voidparray_delete(ZUTA_voidparray *a) { ZUTA_array_delete(a); }
void ZUTA_voidparray_clear(ZUTA_voidparray *a) { ZUTA_array_clear(a); }
int ZUTA_voidparray_sz(const ZUTA_voidparray *a) { return a ? (int)a->sz : 0; }

void *ZUTA_voidparray_idx(const ZUTA_voidparray *a, int i)
{
    // A negative i wraps to a huge index: -1 becomes 4294967295, past the size.
    const void *p = ZUTA_array_idx(a, (uint32_t)i);
    void *v = NULL;
    if (p)
        memcpy(&v, p, sizeof v);
    return v;
}

int ZUTA_voidparray_replace(ZUTA_voidparray *a, void *value, int i)
{
    void *p = ZUTA_array_idx(a, (uint32_t)i);
    if (!p)
        return 0;
    memcpy(p, &value, sizeof value);
    return 1;
}

int ZUTA_voidparray_add(ZUTA_voidparray *a, void *value) { return ZUTA_array_append(a, &value, 1); }

int ZUTA_voidparray_insert_item(ZUTA_voidparray *a, void *value, int pos)
{
    return ZUTA_array_insert_range(a, &value, 1, pos);
}

int ZUTA_voidparray_delete_range(ZUTA_voidparray *a, int start, int n)
{
    return ZUTA_array_delete_range(a, start, n);
}

void *ZUTA_voidparray_remove_item(ZUTA_voidparray *a, int i)
{
    void *v = ZUTA_voidparray_idx(a, i);
    // The pointer is read first, since deletion removes its slot.
    if (v)
        ZUTA_array_delete_range(a, i, 1);
    return v;
}

int ZUTA_voidparray_extend(ZUTA_voidparray *a, int n) { return ZUTA_array_extend(a, n); }

void *ZUTA_voidparray_end(const ZUTA_voidparray *a)
{
    // With sz 3 this reads index 2; an empty array gives NULL.
    return a && a->sz ? ZUTA_voidparray_idx(a, (int)a->sz - 1) : NULL;
}
