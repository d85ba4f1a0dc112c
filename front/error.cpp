/* Error entry points over the text buffer. */
#include "front/error.h"

// Passes each message, read or clear straight to the text buffer and returns its result, keeping
// no state of its own.
void ZEVA_error_log(ZEVA_buf *buf, const char *text) { ZEVA_buf_add(buf, text); }

void ZEVA_error_log3(ZEVA_buf *buf, const char *a, const char *b, const char *c)
{
    ZEVA_buf_add(buf, a);
    ZEVA_buf_add(buf, b);
    ZEVA_buf_add(buf, c);
}

const char *ZEVA_error_get(const ZEVA_buf *buf) { return ZEVA_buf_get(buf); }
const char *ZEVA_error_clear(ZEVA_buf *buf) { return ZEVA_buf_clear(buf); }
