/* Growable text buffer. */
#include "front/ZEVA_buf.h"

#include <stdint.h>
#include <string.h>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

/* The reset notice and the margin of 21 always fit in a 64-byte buffer. */
static const char _TOO_BIG[] = "Buf string too big for buffer\n";
static const char _RESET[] = "Buffer Reset\n";
// After a reset the buffer needs 13 + A + 1 bytes for a text of length A, which the A + 21 test
// already covers.
enum { _MIN_CAPACITY = 64, _MARGIN = 21 };

ZEVA_buf *ZEVA_buf_new(int32_t min_sz, int32_t max_sz)
{
    if (min_sz < 1)
        min_sz = 1;
    ZEVA_buf *b = (ZEVA_buf *)ZUTA_malloc(sizeof *b);
    if (!b)
        return NULL;
    b->text = (char *)ZUTA_malloc((size_t)min_sz);
    if (!b->text) {
        ZUTA_free(b);
        return NULL;
    }
    b->text[0] = '\0';
    b->step = min_sz >= 2 ? min_sz : 1;
    b->max = max_sz < 0 ? -1 : max_sz;
    // The starting capacity is not cut down to the maximum, which limits growth only.
    b->capacity = b->mem = min_sz;
    b->len = 0;
    return b;
}

void ZEVA_buf_delete(ZEVA_buf *buf)
{
    if (!buf)
        return;
    ZUTA_free(buf->text);
    ZUTA_free(buf);
}

// The pointer holds until the next add, which may move the text, or until the delete.
const char *ZEVA_buf_get(const ZEVA_buf *buf) { return buf ? buf->text : ZUTA_EMPTY_STRING; }

// Keeps the memory and the capacity reached, so later texts start from the grown size.
const char *ZEVA_buf_clear(ZEVA_buf *buf)
{
    if (!buf)
        return ZUTA_EMPTY_STRING;
    buf->text[0] = '\0';
    buf->len = 0;
    return buf->text;
}

// Raises the capacity to cap, reallocating only when the memory behind it is too small. From 192
// bytes, a cap of 256 allocates 288 but records 256. On failure the buffer is unchanged. cap must
// fit in 32 bits.
static int _grow_to(ZEVA_buf *buf, int64_t cap)
{
    if (cap > buf->mem) {
        int64_t mem = (int64_t)buf->mem + buf->mem / 2;
        if (mem < cap)
            mem = cap;
        if (mem > INT32_MAX)
            mem = INT32_MAX;
        char *t = (char *)ZUTA_realloc(buf->text, (size_t)mem);
        if (!t)
            return 0;
        memset(t + buf->mem, 0, (size_t)(mem - buf->mem));
        buf->text = t;
        buf->mem = (int32_t)mem;
    }
    buf->capacity = (int32_t)cap;
    return 1;
}

// text must not point into this buffer, because growing may free the memory it lies in.
void ZEVA_buf_add(ZEVA_buf *buf, const char *text)
{
    if (!buf || !text || buf->capacity < _MIN_CAPACITY)
        return;
    int64_t L = buf->len;
    int64_t A = (int64_t)strlen(text);
    if (buf->max < 0) {
        /* no maximum: whole steps until the text fits, margin included, so
           nothing is dropped however small the step */
        int64_t need = L + A + 1 > A + _MARGIN ? L + A + 1 : A + _MARGIN;
        if (need > buf->capacity) {
            // Rounds up to whole steps: capacity and step 64, L = 60 and A = 50 need 111 bytes, so
            // one step gives 128.
            int64_t steps = (need - buf->capacity + buf->step - 1) / buf->step;
            int64_t cap = buf->capacity + steps * buf->step;
            if (cap <= INT32_MAX)
                _grow_to(buf, cap);
        }
    } else if (L + A + 1 > buf->capacity && (int64_t)buf->capacity + buf->step <= buf->max) {
        // At most one step is taken per call; a text that still does not fit goes on to the checks
        // below.
        _grow_to(buf, (int64_t)buf->capacity + buf->step);
    }
    // Tested before the reset check, since swapping in the notice changes A.
    if (A + _MARGIN > buf->capacity) {
        text = _TOO_BIG;
        A = (int64_t)sizeof _TOO_BIG - 1;
    }
    if (L + A + 1 > buf->capacity) {
        memcpy(buf->text, _RESET, sizeof _RESET);
        // L leaves out the notice's NUL, so the text copied next overwrites it.
        L = (int64_t)sizeof _RESET - 1;
    }
    memcpy(buf->text + L, text, (size_t)A + 1);
    buf->len = (int32_t)(L + A);
}
