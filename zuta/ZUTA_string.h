/* Character sets and text helpers shared by every scanner of the engine:
   bounded length scanners, whitespace-separated fields, the forgiving number
   converters of the engine's data, number formatting and UTF-8 stepping.
   Scanners take a byte bound, stop at the first NUL and never allocate
   (only ZUTA_strndup does). */
#ifndef ZUTA_STRING_H
#define ZUTA_STRING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Lookups that find nothing return this shared "" rather than NULL. */
extern const char *ZUTA_EMPTY_STRING;
extern const char *ZUTA_WSPACE; /* " \n\t\r" */
extern const char *ZUTA_EOL;    /* "\n" */
extern const char *ZUTA_QUOTE;  /* "\"'" */
extern const char *ZUTA_HYPHEN; /* "-" */

/* Continuation bytes announced by a UTF-8 lead byte (0 to 5). */
extern const unsigned char trailingBytesForUTF8[256];

/* Character tests take one byte (any char value; NUL is in no set). */
int ZUTA_is_whitespace(int c);
int ZUTA_is_quote(int c);
int ZUTA_is_eol(int c);
int ZUTA_is_matching_quote(int c);

/* Length of the leading run, bounded by max and the NUL; max < 1 gives 0,
   except that the functions marked (-1) take a negative max as unbounded. */
int ZUTA_strlen_ws(const char *text, int max);
int ZUTA_strlen_nws(const char *text, int max);
int ZUTA_strlen_eol(const char *text, int max);           /* (-1) */
int ZUTA_strlen_equals(const char *text, int max);
int ZUTA_strlen_colon(const char *text, int max);
int ZUTA_strlen_comma(const char *text, int max);
int ZUTA_strlen_quote(const char *text, int max);         /* (-1) */
int ZUTA_strlen_char(const char *text, int max, int c);   /* (-1) */
int ZUTA_strlen_digit(const char *text, int max);
int ZUTA_strlen_nondigit(const char *text, int max);

int ZUTA_strnlen(const char *text, int max);
/* Zero-filled copy of the first ZUTA_strnlen(text, len) bytes plus a NUL;
   the caller frees it with ZUTA_free. */
char *ZUTA_strndup(const char *text, int len);
/* Reads exactly len bytes; the NUL is not special. */
char *ZUTA_strnchr(const char *text, int len, int c);
char *ZUTA_strnstr(const char *haystack, int haylen, const char *needle, int nlen);
/* dst must hold max + 1 bytes; returns the bytes copied. */
int ZUTA_strcpy_ws(char *dst, const char *src, int max);
int ZUTA_strcmp_nocase(const char *a, const char *b);
int ZUTA_charcount(const char *text, int len, int c);
void ZUTA_asciilower(char *text);
void ZUTA_asciiupper(char *text);
void ZUTA_asciireplace(char *text, int from, int to);

/* Whitespace-separated fields, numbered from 0; len < 0 means up to the NUL. */
int ZUTA_no_strings(const char *text, int len);
const char *ZUTA_strfield(const char *text, int len, int n, int *flen);
const char *ZUTA_strfield_next(const char *text, int len, const char *p, int *flen);
int ZUTA_strfield_len(const char *text, int len);
int ZUTA_strfield_floats(const char *text, int len, int max, float *out);

/* Number converters: a bad text gives 0, never an error. */
int32_t ZUTA_atoi(const char *text, int len);
int32_t ZUTA_atoisep(const char *text, int len, int sep);
/* Fixed point with ndec decimals (truncating); too large gives +-999999999. */
int32_t ZUTA_atoifp(const char *text, int len, int ndec);
/* One token in units of 10^-ndec; returns a pointer to the next token. */
const char *ZUTA_unpack_noseq(const char *text, int len, int ndec, int32_t *value, int *nodigits);
float ZUTA_atof(const char *text, int len);

/* Formatting: 1 on success; 0 with "TO_SHORT" (where it fits) for a buffer
   below 30 bytes. Nothing is ever written past size bytes. */
int ZUTA_itoa(int32_t value, char *buffer, int size);
int ZUTA_ftoa(char *buffer, int size, int precision, char format, float value);

/* UTF-8. None of them reads past the text's NUL or the given length. */
int ZUTA_u8_seqlen(const char *p);
/* Steps over one character; a NUL at i is stepped over alone. */
void ZUTA_u8_inc(const char *text, int *i);
void ZUTA_u8_dec(const char *text, int *i, int len);
int ZUTA_u8_strlen(const char *text);
const char *ZUTA_u8_at(const char *text, int n);
int ZUTA_u8_bytelen(const char *text, int n);
int ZUTA_utf82unicode(uint32_t *cp, const char *p);
/* out holds at least 5 bytes. */
int ZUTA_unicode2utf8(uint32_t cp, char *out);
/* out holds at least 3 bytes. */
int ZUTA_utf82ISO88591(int byte, char *out);
/* out holds at least 7 bytes; returns the bytes copied (before the NUL). */
int ZUTA_next_utf8_char(const char *text, char *out);
/* Returns the bytes copied. */
int ZUTA_utf8_strncpy(char *dst, const char *src, int n);
int ZUTA_check_utf8(const char *text, int len, int *code);

#ifdef __cplusplus
}
#endif

#endif
