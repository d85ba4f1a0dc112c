/* The stream forms of int arrays and packed string arrays, read from
   arbitrary bytes: the first byte picks the reader and the swap flag. Every
   accepted packed array is then walked and edited. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zuta/dystrarray.h"
#include "zuta/intarray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int which = data[0] & 1, swap = (data[0] >> 1) & 1;
    FILE *f = fmemopen((void *)(data + 1), size - 1 ? size - 1 : 1, "rb");
    if (!f)
        return 0;
    if (size == 1)
        fgetc(f); /* an empty stream */
    if (which == 0) {
        ZUTA_intarray *a = NULL;
        int n = ZUTA_intarray_read(f, &a, swap);
        if (a) {
            if (n != ZUTA_intarray_write_sz(a))
                __builtin_trap();
            ZUTA_intarray_delete(a);
        }
    } else {
        ZUTA_dystrarray *a = NULL;
        ZUTA_dystrarray_read(f, &a, swap);
        if (a) {
            int count = ZUTA_dystrarray_sz(a), seen = 0;
            for (const char *p = ZUTA_dystrarray_idx(a, 0); p; p = ZUTA_dystrarray_next(a, p))
                seen += p[strlen(p)] == 0; /* terminated inside the array */
            if (seen != count)
                __builtin_trap();
            ZUTA_dystrarray_append(a, count / 2, "xyz", -1);
            ZUTA_dystrarray_replace(a, 0, "", -1);
            ZUTA_dystrarray_remove(a, count - 1);
            ZUTA_dystrarray_sz(a);
            ZUTA_dystrarray_delete(a);
        }
    }
    fclose(f);
    return 0;
}
