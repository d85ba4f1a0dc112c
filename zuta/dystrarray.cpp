/* Packed texts in one byte array: variable-length records, no allocation
   per text. A zero length byte cannot occur in a sound array; every walk
   stops there rather than loop, and counting reports it. */
#include "zuta/dystrarray.h"

#include <stdint.h>
#include <string.h>

#include <string>

static inline const unsigned char *_bytes(const ZUTA_dystrarray *a)
{
    return (const unsigned char *)a->data;
}

/* Length of the record at pos: its byte, or measured by scanning when the
   byte is 255 (text, then the NUL run, up to the next non-zero byte). 0 for
   a corrupt record. */
static uint32_t _reclen(const ZUTA_dystrarray *a, uint32_t pos)
{
    const unsigned char *b = _bytes(a);
    if (b[pos] != 255)
        return b[pos];
    uint32_t q = pos + 1;
    while (q < a->sz && b[q])
        q++;
    while (q < a->sz && !b[q])
        q++;
    return q - pos;
}

/* Start of record i, or -1 when there are fewer records. */
static int64_t _locate(const ZUTA_dystrarray *a, int i)
{
    if (!a || i < 0)
        return -1;
    uint32_t pos = 0;
    for (int k = 0; k < i; k++) {
        if (pos >= a->sz)
            return -1;
        uint32_t r = _reclen(a, pos);
        if (!r)
            return -1;
        pos += r;
    }
    /* a record needs its length byte and at least one NUL */
    return (uint64_t)pos + 1 < a->sz ? (int64_t)pos : -1;
}

static inline bool _inside(const ZUTA_dystrarray *a, const char *p)
{
    return p && a->data && p >= a->data && p < a->data + a->capacity;
}

static int _add_empty(ZUTA_dystrarray *a, int n, int reclen)
{
    if (reclen < 2)
        reclen = 2;
    if (n > 0 && !ZUTA_array_extend(a, (int)((int64_t)n * reclen > INT32_MAX ? INT32_MAX : n * reclen)))
        return 0;
    for (int i = 0; i < n; i++) {
        const unsigned char mark = (unsigned char)(reclen < 255 ? reclen : 255);
        if (!ZUTA_array_append(a, &mark, 1) || !ZUTA_array_insert_range(a, NULL, reclen - 1, (int)a->sz))
            return 0;
    }
    return 1;
}

ZUTA_dystrarray *ZUTA_dystrarray_newcustom(int n, int reserve, int reclen, int step, int keep)
{
    ZUTA_array *a = ZUTA_array_new(step < 1 ? 1 : (uint32_t)step, keep < 0 ? 0 : (uint32_t)keep, 1, 0);
    if (!a)
        return NULL;
    int64_t want = (int64_t)(n > 0 ? n : 0) * (reclen < 2 ? 2 : reclen);
    if (want < reserve)
        want = reserve;
    if (want > INT32_MAX || !ZUTA_array_extend(a, (int)want) || !_add_empty(a, n, reclen)) {
        ZUTA_array_delete(a);
        return NULL;
    }
    return a;
}

ZUTA_dystrarray *ZUTA_dystrarray_new(int n) { return ZUTA_dystrarray_newcustom(n, 0, 2, 64, 512); }

ZUTA_dystrarray *ZUTA_dystrarray_newprealloc(int reserve) { return ZUTA_dystrarray_newcustom(0, reserve, 2, 64, 512); }

void ZUTA_dystrarray_delete(ZUTA_dystrarray *a) { ZUTA_array_delete(a); }

int ZUTA_dystrarray_clearcustom(ZUTA_dystrarray *a, int n, int reclen)
{
    if (!a)
        return 0;
    ZUTA_array_clear(a);
    return _add_empty(a, n, reclen);
}

int ZUTA_dystrarray_clear(ZUTA_dystrarray *a, int n) { return ZUTA_dystrarray_clearcustom(a, n, 2); }

int ZUTA_dystrarray_add(ZUTA_dystrarray *a, const char *text, int len)
{
    if (!a || !text)
        return 0;
    size_t n = len < 0 ? strlen(text) : strnlen(text, (size_t)len);
    if (n > INT32_MAX / 2 - 4)
        return 0;
    std::string keep;
    if (_inside(a, text)) {
        keep.assign(text, n);
        text = keep.data();
    }
    int reclen = 2 * (int)((n + 2) / 2) + 2;
    const unsigned char mark = (unsigned char)(reclen < 255 ? reclen : 255);
    if (!ZUTA_array_extend(a, reclen))
        return 0;
    ZUTA_array_append(a, &mark, 1);
    ZUTA_array_append(a, text, (int)n);
    return ZUTA_array_insert_range(a, NULL, reclen - 1 - (int)n, (int)a->sz);
}

int ZUTA_dystrarray_add_delim(ZUTA_dystrarray *a, const char *text, int len)
{
    if (!a || !text)
        return 0;
    /* the whole scan stays within len, not only the last piece */
    size_t end = len < 0 ? strlen(text) : strnlen(text, (size_t)len);
    size_t p = 0;
    for (;;) {
        const char *sp = (const char *)memchr(text + p, ' ', end - p);
        size_t q = sp ? (size_t)(sp - text) : end;
        if (!ZUTA_dystrarray_add(a, text + p, (int)(q - p)))
            return 0;
        if (!sp)
            return 1;
        p = q + 1;
    }
}

int ZUTA_dystrarray_sz(const ZUTA_dystrarray *a)
{
    if (!a)
        return 0;
    int count = 0;
    uint32_t pos = 0;
    while (pos < a->sz) {
        uint32_t r = _reclen(a, pos);
        if (!r)
            break;
        count++;
        pos += r;
    }
    if (pos != a->sz)
        fprintf(stderr, "Internal structure of dystrarray corrupted: expected size %d, found %d.\n",
                (int)a->sz, (int)pos);
    return count;
}

const char *ZUTA_dystrarray_idx(const ZUTA_dystrarray *a, int i)
{
    int64_t pos = _locate(a, i);
    return pos < 0 ? NULL : a->data + pos + 1;
}

const char *ZUTA_dystrarray_next(const ZUTA_dystrarray *a, const char *p)
{
    if (!a || !a->data || !p || p <= a->data || p >= a->data + a->sz)
        return NULL;
    uint32_t pos = (uint32_t)(p - 1 - a->data);
    uint32_t r = _reclen(a, pos);
    if (!r)
        return NULL;
    uint64_t next = (uint64_t)pos + r;
    if (next + 1 >= a->sz || !a->data[next])
        return NULL;
    return a->data + next + 1;
}

/* Appends to (append != 0) or replaces the text of record i, growing the
   record by an even number of bytes when the result does not fit. */
static int _set(ZUTA_dystrarray *a, int i, const char *text, int len, int append)
{
    int64_t at = _locate(a, i);
    if (at < 0 || !text)
        return 0;
    uint32_t pos = (uint32_t)at;
    uint32_t R = _reclen(a, pos);
    if (R < 2 || (uint64_t)pos + R > a->sz)
        return 0;
    size_t n = len < 0 ? strlen(text) : strnlen(text, (size_t)len);
    std::string keep;
    if (_inside(a, text)) {
        keep.assign(text, n);
        text = keep.data();
    }
    size_t o = append ? strnlen(a->data + pos + 1, R - 1) : 0;
    size_t t = o + n;
    if (t > INT32_MAX / 2)
        return 0;
    if (t > R - 2) {
        uint32_t x = (uint32_t)t - (R - 2);
        uint32_t g = (x / 2 + 1) * 2;
        if (!ZUTA_array_insert_range(a, NULL, (int)g, (int)(pos + R)))
            return 0;
        R += g;
    }
    char *rec = a->data + pos;
    rec[0] = (char)(unsigned char)(R < 255 ? R : 255);
    memcpy(rec + 1 + o, text, n);
    memset(rec + 1 + t, 0, R - 1 - t);
    return 1;
}

int ZUTA_dystrarray_append(ZUTA_dystrarray *a, int i, const char *text, int len)
{
    return _set(a, i, text, len, 1);
}

int ZUTA_dystrarray_replace(ZUTA_dystrarray *a, int i, const char *text, int len)
{
    return _set(a, i, text, len, 0);
}

int ZUTA_dystrarray_remove(ZUTA_dystrarray *a, int i)
{
    int64_t pos = _locate(a, i);
    if (pos < 0)
        return 0;
    uint32_t r = _reclen(a, (uint32_t)pos);
    return ZUTA_array_delete_range(a, (int)pos, (int)r);
}

int ZUTA_dystrarray_copy(const ZUTA_dystrarray *src, ZUTA_dystrarray *dst)
{
    if (!src || !dst || src == dst)
        return src && src == dst;
    ZUTA_array_clear(dst);
    return ZUTA_array_extend(dst, (int)src->sz) && ZUTA_array_append(dst, src->data, (int)src->sz);
}

int ZUTA_dystrarray_write_sz(const ZUTA_dystrarray *a) { return a ? (int)a->sz + 4 : 4; }

static uint32_t _swap32(uint32_t u)
{
    return (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
}

char *ZUTA_dystrarray_write(const ZUTA_dystrarray *a, char *dst, int swap)
{
    uint32_t n = a ? a->sz : 0;
    uint32_t u = swap ? _swap32(n) : n;
    memcpy(dst, &u, 4);
    if (n)
        memcpy(dst + 4, a->data, n);
    return dst + 4 + n;
}

/* Every record has a non-zero length byte and room for its NUL, the walk
   ends exactly at the array's end, and the last byte is a NUL, so every
   text handed out is terminated inside the array. */
static bool _sound(const ZUTA_dystrarray *a)
{
    if (a->sz == 0)
        return true;
    if (a->data[a->sz - 1] != 0)
        return false;
    uint32_t pos = 0;
    while (pos < a->sz) {
        uint32_t r = _reclen(a, pos);
        if (r < 2)
            return false;
        pos += r;
    }
    return pos == a->sz;
}

int ZUTA_dystrarray_read(FILE *stream, ZUTA_dystrarray **a, int swap)
{
    if (!a)
        return 0;
    *a = NULL;
    uint32_t u;
    if (!stream || fread(&u, 4, 1, stream) != 1)
        return 0;
    if (swap)
        u = _swap32(u);
    int32_t n;
    memcpy(&n, &u, 4);
    if (n < 0 || n > INT32_MAX - 4)
        return 0;
    ZUTA_array *r = ZUTA_array_new(1, 512, 1, 0);
    if (!r)
        return 0;
    /* reserve as the bytes arrive (doubling), so a lying count cannot make
       us allocate far more than the stream holds */
    char buf[4096];
    for (int32_t done = 0; done < n;) {
        int32_t chunk = n - done < (int32_t)sizeof buf ? n - done : (int32_t)sizeof buf;
        if ((int64_t)r->sz + chunk > r->capacity) {
            int32_t more = (int32_t)r->sz > chunk ? (int32_t)r->sz : chunk;
            if (more > n - done)
                more = n - done;
            if (!ZUTA_array_extend(r, more))
                break;
        }
        if (fread(buf, 1, (size_t)chunk, stream) != (size_t)chunk)
            break;
        ZUTA_array_append(r, buf, chunk);
        done += chunk;
    }
    if ((int32_t)r->sz != n || !_sound(r)) {
        ZUTA_array_delete(r);
        return 0;
    }
    *a = r;
    return 4 + n;
}
