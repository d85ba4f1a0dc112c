/* Growable int32 array and its stream form. */
#include "zuta/intarray.h"

#include <string.h>

// Holds int32 values as 4-byte elements of the generic ZUTA_array and converts them to and from a
// stream form, a count followed by the values. Editing calls pass through to the array. Writing
// goes to a memory buffer that the caller sizes with ZUTA_intarray_write_sz, and reading takes the
// same layout from a FILE; the swap flag reverses the bytes of the count and the values alike.
ZUTA_intarray *ZUTA_intarray_new(void) { return ZUTA_array_new(8, 64, 4, 0); }

ZUTA_intarray *ZUTA_intarray_newcustom(int reserve, int step, int keep)
{
    ZUTA_array *a = ZUTA_array_new(step < 0 ? 0 : (uint32_t)step, keep < 0 ? 0 : (uint32_t)keep, 4, 0);
    // A failed reservation gives up the new array as well, so the caller gets either the full
    // reserve or NULL.
    if (a && !ZUTA_array_extend(a, reserve)) {
        ZUTA_array_delete(a);
        return NULL;
    }
    return a;
}

void ZUTA_intarray_delete(ZUTA_intarray *a) { ZUTA_array_delete(a); }
void ZUTA_intarray_clear(ZUTA_intarray *a) { ZUTA_array_clear(a); }
int ZUTA_intarray_sz(const ZUTA_intarray *a) { return a ? (int)a->sz : 0; }

int32_t ZUTA_intarray_idx(const ZUTA_intarray *a, int i)
{
    // A negative i turns into a very large unsigned index and so reads as 0, like one past the
    // end. A stored 0 looks the same to the caller.
    const void *p = ZUTA_array_idx(a, (uint32_t)i);
    int32_t v = 0;
    if (p)
        memcpy(&v, p, sizeof v);
    return v;
}

int ZUTA_intarray_replace(ZUTA_intarray *a, int i, int32_t value)
{
    void *p = ZUTA_array_idx(a, (uint32_t)i);
    if (!p)
        return 0;
    memcpy(p, &value, sizeof value);
    return 1;
}

int ZUTA_intarray_add(ZUTA_intarray *a, int32_t value) { return ZUTA_array_append(a, &value, 1); }

int ZUTA_intarray_insert_item(ZUTA_intarray *a, int32_t value, int pos)
{
    return ZUTA_array_insert_range(a, &value, 1, pos);
}

int ZUTA_intarray_insert_range(ZUTA_intarray *a, const int32_t *src, int n, int pos)
{
    return ZUTA_array_insert_range(a, src, n, pos);
}

int ZUTA_intarray_delete_range(ZUTA_intarray *a, int start, int n)
{
    return ZUTA_array_delete_range(a, start, n);
}

int ZUTA_intarray_remove_item(ZUTA_intarray *a, int i)
{
    ZUTA_array_delete_range(a, i, 1);
    return 0;
}

int ZUTA_intarray_fill(ZUTA_intarray *a, int32_t value, int n) { return ZUTA_array_fill(a, &value, n); }

// Must match what ZUTA_intarray_write puts out: three values take 16 bytes, and an empty or NULL
// array still takes 4 for its count.
int ZUTA_intarray_write_sz(const ZUTA_intarray *a) { return 4 + 4 * ZUTA_intarray_sz(a); }

static void _put(char *dst, int32_t v, int swap)
{
    uint32_t u;
    // Going through memcpy lets dst have any alignment. With swap, 0x01020304 becomes 0x04030201.
    memcpy(&u, &v, 4);
    if (swap)
        u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
    memcpy(dst, &u, 4);
}

char *ZUTA_intarray_write(const ZUTA_intarray *a, char *dst, int swap)
{
    int n = ZUTA_intarray_sz(a);
    _put(dst, n, swap);
    dst += 4;
    for (int i = 0; i < n; i++, dst += 4)
        _put(dst, ZUTA_intarray_idx(a, i), swap);
    // Points just past the last byte written, so the caller can go on writing there.
    return dst;
}

static int _get(FILE *f, int32_t *v, int swap)
{
    uint32_t u;
    if (fread(&u, 4, 1, f) != 1)
        return 0;
    if (swap)
        u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
    memcpy(v, &u, 4);
    return 1;
}

int ZUTA_intarray_read(FILE *stream, ZUTA_intarray **a, int swap)
{
    if (!a)
        return 0;
    *a = NULL;
    int32_t n;
    // The count is swapped before its sign is tested, since in the wrong byte order the test would
    // mean nothing.
    if (!stream || !_get(stream, &n, swap) || n < 0)
        return 0;
    ZUTA_intarray *r = ZUTA_intarray_new();
    if (!r)
        return 0;
    /* reserve as the values arrive (doubling), so a lying count cannot make
       us allocate far more than the stream holds */
    int32_t buf[1024];
    for (int32_t done = 0; done < n;) {
        int32_t chunk = n - done < 1024 ? n - done : 1024;
        if ((int64_t)r->sz + chunk > r->capacity) {
            // Grows by the present size or by one chunk, whichever is larger, but not beyond what
            // is still due: with 4096 values held and 5000 announced, 4096 is cut to 904.
            int32_t more = (int32_t)r->sz > chunk ? (int32_t)r->sz : chunk;
            if (more > n - done)
                more = n - done;
            if (!ZUTA_array_extend(r, more))
                goto fail;
        }
        // A stream that ends early fails the whole read; the values already taken are dropped with
        // r.
        if (fread(buf, 4, (size_t)chunk, stream) != (size_t)chunk)
            goto fail;
        for (int32_t i = 0; i < chunk; i++) {
            int32_t v = buf[i];
            if (swap) {
                uint32_t u;
                memcpy(&u, &v, 4);
                u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
                memcpy(&v, &u, 4);
            }
            buf[i] = v;
        }
        // The room was made above, so this append has no need to grow the array.
        ZUTA_array_append(r, buf, chunk);
        done += chunk;
    }
    *a = r;
    // An empty array returns 4, which keeps it apart from the 0 of a failure.
    return 4 + 4 * n;
fail:
    // The caller's pointer is still NULL here, as it is set only after the last chunk.
    ZUTA_intarray_delete(r);
    return 0;
}
