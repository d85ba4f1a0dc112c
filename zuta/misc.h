/* Byte-level helpers under every stored format: variable-width unsigned
   integers, byte reversal for data of the other byte order, int32 blocks to
   memory and from streams, length-prefixed short strings, and the fixed-size
   byte buffer that carries byte strings between modules. Stored integers are
   in the writer's native order (little-endian here); a reader that finds the
   other order passes a swap flag. */
#ifndef ZUTA_MISC_H
#define ZUTA_MISC_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZUTA_fixedbuf {
    uint32_t size;
    char *bytes; /* owned, zero-filled at creation */
} ZUTA_fixedbuf;

int ZUTA_littleendian(void);
/* Width for a value or count: 1 below 256, 2 below 65536, else 4. */
int ZUTA_nobytes(int32_t x);
/* Widths 1, 2 and 4 only; others write nothing and give NULL (read: 0). */
char *ZUTA_write_bytes(char *dst, uint32_t value, int width);
uint32_t ZUTA_read_bytes(const char *p, int width);
char *ZUTA_swap_bytes(char *p, int width);

/* n int32 to memory at dst, each byte-reversed when swap; returns dst + 4n. */
char *ZUTA_int_write(const int32_t *src, char *dst, int n, int swap);
/* Returns the number of int32 values read. */
int ZUTA_int_read(FILE *stream, int32_t *dst, int n, int swap);

/* Short string: u8 length (at most 255 bytes are kept), then the bytes. */
int ZUTA_char255_write_sz(const char *text, int len);
char *ZUTA_char255_write(const char *text, int len, char *dst);
/* buf holds at least 256 bytes; returns the items read (1 + n when whole). */
int ZUTA_char255_read(FILE *stream, char *buf, int *len);

ZUTA_fixedbuf *ZUTA_fixedbuf_new(uint32_t size);
ZUTA_fixedbuf *ZUTA_fixedbuf_frombytes(const void *bytes, uint32_t n);
char *ZUTA_fixedbuf_get(ZUTA_fixedbuf *fb);
void ZUTA_fixedbuf_delete(ZUTA_fixedbuf *fb);

/* Truncation toward zero that stays inside int32: NaN gives 0, values
   beyond the range give the nearest limit. */
static inline int32_t ZUTA_trunc_int32(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)x;
}

#ifdef __cplusplus
}
#endif

#endif
