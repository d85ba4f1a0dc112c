/* Dynamic text over a byte array whose last element is always a NUL, so the
   storage can be handed out as C text at any time; its size excludes the
   NUL. Default growth step 8 bytes, keep limit 256. */
#ifndef ZUTA_DYSTR_H
#define ZUTA_DYSTR_H

#include <stdint.h>

#include "zuta/array.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZUTA_dystr {
    ZUTA_array *a;
} ZUTA_dystr;

/* Copies len bytes of text when text is non-NULL, and reserves room for len
   further bytes. Results of the others: 1 success, 0 failure. A length < 0
   means up to the text's NUL. */
ZUTA_dystr *ZUTA_dystr_newcustom(const char *text, int len, int step, int keep);
ZUTA_dystr *ZUTA_dystr_new(const char *text, int len);
void ZUTA_dystr_delete(ZUTA_dystr *d);
int ZUTA_dystr_sz(const ZUTA_dystr *d);
/* Valid until the string next changes. */
const char *ZUTA_dystr_cstr(const ZUTA_dystr *d);
int ZUTA_dystr_append(ZUTA_dystr *d, const char *text, int len);
/* The total is reserved first: all pieces are appended or none. */
int ZUTA_dystr_append2(ZUTA_dystr *d, const char *t1, int l1, const char *t2, int l2);
int ZUTA_dystr_append3(ZUTA_dystr *d, const char *t1, int l1, const char *t2, int l2,
                       const char *t3, int l3);
int ZUTA_dystr_append4(ZUTA_dystr *d, const char *t1, int l1, const char *t2, int l2,
                       const char *t3, int l3, const char *t4, int l4);
int ZUTA_dystr_appendint(ZUTA_dystr *d, int32_t value);
int ZUTA_dystr_append2intCR(ZUTA_dystr *d, const char *text, int len, int32_t value);
/* A position at or past the end (negative ones too) inserts before the NUL. */
int ZUTA_dystr_insert_range(ZUTA_dystr *d, const char *text, int len, int pos);
int ZUTA_dystr_delete_range(ZUTA_dystr *d, int start, int n);
int ZUTA_dystr_delete_upto(ZUTA_dystr *d, int n);
int ZUTA_dystr_truncate(ZUTA_dystr *d, int n);
int ZUTA_dystr_clear(ZUTA_dystr *d);
int ZUTA_dystr_replace(ZUTA_dystr *d, const char *text, int len);
/* Takes one line (with its '\n') of text into d; returns the rest of text. */
const char *ZUTA_dystr_readline(ZUTA_dystr *d, const char *text);
int ZUTA_dystr_asciilower(ZUTA_dystr *d);
int ZUTA_dystr_asciiupper(ZUTA_dystr *d);
int ZUTA_dystr_asciireplace(ZUTA_dystr *d, char from, char to);

#ifdef __cplusplus
}
#endif

#endif
