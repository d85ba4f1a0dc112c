/* The engine's error convention: every part logs into the error buffer of
   the utterance (or modifiable voice) it works on; a NULL buffer silently
   drops the message. */
#ifndef ZEVA_ERROR_H
#define ZEVA_ERROR_H

#include "front/ZEVA_buf.h"

#ifdef __cplusplus
extern "C" {
#endif

void ZEVA_error_log(ZEVA_buf *buf, const char *text);
/* Appends a, b and c in this order. */
void ZEVA_error_log3(ZEVA_buf *buf, const char *a, const char *b, const char *c);
const char *ZEVA_error_get(const ZEVA_buf *buf);
const char *ZEVA_error_clear(ZEVA_buf *buf);

#ifdef __cplusplus
}
#endif

#endif
