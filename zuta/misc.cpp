/* Byte order, variable-width integers, int32 blocks, short strings and the
   fixed-size byte buffer. Multi-byte values always go through memcpy: the
   blocks they live in carry no alignment promise. */
#include "zuta/misc.h"

#include "zuta/array.h"
#include "zuta/oswrappers.h"

#include <string.h>

// Converts integers and short strings to stored bytes and back, and carries byte strings in a heap
// buffer. On success a writer returns the position just past its output, so calls can be chained,
// while the stream readers go through ZUTA_fread and report how much arrived. The int32 block
// routines reverse bytes on request; the variable-width ones work in native order and leave
// reversal to ZUTA_swap_bytes. The short-string sizer and writer share one length rule, so a size
// computed first matches what is then written.
static inline uint32_t _bswap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The 16-bit value 1 has 1 as its first byte in memory only when the low byte is stored first.
int ZUTA_littleendian(void)
{
    const uint16_t one = 1;
    unsigned char b;
    memcpy(&b, &one, 1);
    return b == 1 ? 1 : 0;
}

int ZUTA_nobytes(int32_t x)
{
    if (x < 256)
        return 1;
    if (x < 65536)
        return 2;
    return 4;
}

// Narrowing to a variable of the exact width first keeps the low-order part on either byte order.
// Higher bits are dropped: 300 at width 1 is stored as 44.
char *ZUTA_write_bytes(char *dst, uint32_t value, int width)
{
    if (!dst)
        return NULL;
    if (width == 1) {
        uint8_t v = (uint8_t)value;
        memcpy(dst, &v, 1);
    } else if (width == 2) {
        uint16_t v = (uint16_t)value;
        memcpy(dst, &v, 2);
    } else if (width == 4) {
        memcpy(dst, &value, 4);
    } else {
        return NULL;
    }
    return dst + width;
}

uint32_t ZUTA_read_bytes(const char *p, int width)
{
    if (!p)
        return 0;
    if (width == 1) {
        uint8_t v;
        memcpy(&v, p, 1);
        return v;
    }
    if (width == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    if (width == 4) {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    return 0;
}

char *ZUTA_swap_bytes(char *p, int width)
{
    if (!p)
        return NULL;
    if (width == 2 || width == 4) {
        // The indexes close in from both ends: at width 4 bytes 0 and 3 trade places, then 1 and
        // 2.
        for (int a = 0, b = width - 1; a < b; a++, b--) {
            char t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
    } else if (width != 1) {
        return NULL;
    }
    return p + width;
}

char *ZUTA_int_write(const int32_t *src, char *dst, int n, int swap)
{
    if (!src || !dst || n < 1)
        return dst;
    for (int i = 0; i < n; i++) {
        uint32_t v;
        memcpy(&v, src + i, 4);
        if (swap)
            v = _bswap32(v);
        memcpy(dst + 4 * (size_t)i, &v, 4);
    }
    return dst + 4 * (size_t)n;
}

int ZUTA_int_read(FILE *stream, int32_t *dst, int n, int swap)
{
    if (!stream || !dst || n < 1)
        return 0;
    int got = (int)ZUTA_fread(dst, 4, (size_t)n, stream);
    if (swap) {
        // Only values that arrived whole are reversed, so a short read stops the loop at got
        // rather than n.
        for (int i = 0; i < got; i++) {
            uint32_t v;
            memcpy(&v, dst + i, 4);
            v = _bswap32(v);
            memcpy(dst + i, &v, 4);
        }
    }
    return got;
}

// A negative len means text is NUL-terminated and is measured here; NULL counts as the empty
// string.
static int _short_len(const char *text, int len)
{
    if (!text)
        return 0;
    if (len < 0)
        len = (int)strlen(text);
    return len > 255 ? 255 : len; /* the length byte cannot say more */
}

int ZUTA_char255_write_sz(const char *text, int len)
{
    return _short_len(text, len) + 1;
}

char *ZUTA_char255_write(const char *text, int len, char *dst)
{
    if (!dst)
        return NULL;
    int n = _short_len(text, len);
    dst[0] = (char)(unsigned char)n;
    if (n)
        memcpy(dst + 1, text, (size_t)n);
    return dst + 1 + n;
}

int ZUTA_char255_read(FILE *stream, char *buf, int *len)
{
    if (len)
        *len = 0;
    if (!buf)
        return 0;
    buf[0] = '\0';
    if (!stream)
        return 0;
    unsigned char n;
    if (ZUTA_fread(&n, 1, 1, stream) != 1)
        return 0;
    // n is at most 255, so the NUL at buf[got] still fits a 256-byte buffer, and a short read is
    // terminated where its data ends.
    int got = (int)ZUTA_fread(buf, 1, n, stream);
    buf[got] = '\0';
    if (len)
        *len = got;
    return 1 + got;
}

ZUTA_fixedbuf *ZUTA_fixedbuf_new(uint32_t size)
{
    ZUTA_fixedbuf *fb = (ZUTA_fixedbuf *)ZUTA_malloc(sizeof(ZUTA_fixedbuf));
    if (!fb)
        return NULL;
    /* One byte more than asked, so an empty buffer still has storage and a
       buffer of text is NUL-terminated. */
    fb->bytes = (char *)ZUTA_malloc((size_t)size + 1);
    // The struct is given back when its storage fails, so callers get a complete buffer or NULL.
    if (!fb->bytes) {
        ZUTA_free(fb);
        return NULL;
    }
    fb->size = size;
    return fb;
}

ZUTA_fixedbuf *ZUTA_fixedbuf_frombytes(const void *bytes, uint32_t n)
{
    ZUTA_fixedbuf *fb = ZUTA_fixedbuf_new(n);
    if (fb && bytes && n)
        memcpy(fb->bytes, bytes, n);
    return fb;
}

char *ZUTA_fixedbuf_get(ZUTA_fixedbuf *fb)
{
    return fb ? fb->bytes : NULL;
}

void ZUTA_fixedbuf_delete(ZUTA_fixedbuf *fb)
{
    if (!fb)
        return;
    ZUTA_free(fb->bytes);
    ZUTA_free(fb);
}
