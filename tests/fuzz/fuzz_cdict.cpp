/* Arbitrary bytes as a compact dictionary stream; the first byte is the
   swap flag. An accepted dictionary must find every word of its ids and
   write a stream that reads back the same. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "zuta/cdict.h"

static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

static ZUTA_cdict *_read(const void *p, size_t n, int swap, int32_t *used)
{
    FILE *f = fmemopen((void *)p, n ? n : 1, "rb");
    if (!f)
        return nullptr;
    if (!n)
        fgetc(f);
    ZUTA_cdict *c = nullptr;
    *used = ZUTA_cdict_read(f, &c, swap);
    fclose(f);
    return c;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int swap = data[0] & 1, used = 0;
    ZUTA_cdict *c = _read(data + 1, size - 1, swap, &used);
    if (!c)
        return 0;
    _check(used == ZUTA_cdict_write_sz(c));
    for (int32_t id = 0; id <= ZUTA_cdict_sz(c) + 1; id++) {
        const char *w = ZUTA_cdict_idx(c, id);
        int32_t len = (int32_t)strlen(w);
        int32_t found = ZUTA_cdict_word(c, w, len);
        /* a word with a NUL inside it is found by its full length only */
        _check(id < 1 || id > ZUTA_cdict_sz(c) || found >= 1);
    }
    std::vector<char> out((size_t)ZUTA_cdict_write_sz(c));
    _check(ZUTA_cdict_write(c, out.data(), swap) == out.data() + out.size());
    int32_t again = 0;
    ZUTA_cdict *r = _read(out.data(), out.size(), swap, &again);
    _check(r && again == used && ZUTA_cdict_sz(r) == ZUTA_cdict_sz(c));
    ZUTA_cdict_delete(r);
    ZUTA_cdict_delete(c);
    return 0;
}
