/* Growable text buffer with a growth step and an optional maximum: the
   error, info, label and mark-up texts of the engine live in these. */
#ifndef ZEVA_BUF_H
#define ZEVA_BUF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_buf {
    int32_t step;     /* growth step in bytes, at least 1 */
    int32_t max;      /* largest capacity; -1 for none */
    int32_t capacity; /* bytes held, room for the NUL included */
    char *text;       /* NUL-terminated, owned */
    /* Kept beside the fields above so that appending costs the appended
       text only: the text's length, and the bytes actually allocated,
       grown geometrically behind the capacity figure. */
    int32_t len;
    int32_t mem;
} ZEVA_buf;

ZEVA_buf *ZEVA_buf_new(int32_t min_sz, int32_t max_sz);
void ZEVA_buf_delete(ZEVA_buf *buf);
/* ZUTA_EMPTY_STRING for a NULL buffer. */
const char *ZEVA_buf_get(const ZEVA_buf *buf);
const char *ZEVA_buf_clear(ZEVA_buf *buf);
/* Never loses the NUL: a buffer without a maximum grows as far as the text
   needs; one with a maximum that is full restarts with "Buffer Reset\n",
   and a text too long for it becomes "Buf string too big for buffer\n".
   Buffers below 64 bytes drop everything. */
void ZEVA_buf_add(ZEVA_buf *buf, const char *text);

#ifdef __cplusplus
}
#endif

#endif
