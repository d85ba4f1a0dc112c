/* Event-driven XML tokenizer over PCRE: start tags, end tags, text,
   references and CDATA boundaries are reported through handlers. It builds
   no tree, validates no nesting, decodes no entity and never rejects input:
   what is not recognised as markup is text. Input must be UTF-8; each feed
   is checked once and nothing past an invalid byte is tokenized. */
#ifndef ZUTA_TPXML_H
#define ZUTA_TPXML_H

#include "zuta/misc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZUTA_tpxml ZUTA_tpxml;

/* Text handed to the text and entity handlers points into the input buffer
   and is valid during the call only; it is not NUL-terminated at len. The
   names and values of the start handler are NUL-terminated and live until
   the next tag is reported. Handler results are ignored. */
typedef int (*ZUTA_tpxml_chardata_handler)(void *userdata, const char *text, int len);
typedef int (*ZUTA_tpxml_start_handler)(void *userdata, const char *name, const char **atts);
typedef int (*ZUTA_tpxml_end_handler)(void *userdata, const char *name);
typedef int (*ZUTA_tpxml_cdata_handler)(void *userdata);

/* Token kinds: slots of the pattern table, tried in this order. */
enum {
    ZUTA_TPXML_COMMENT_OPEN = 0,
    ZUTA_TPXML_COMMENT_CLOSE = 1,
    ZUTA_TPXML_CDATA_OPEN = 2,
    ZUTA_TPXML_CDATA_CLOSE = 3,
    ZUTA_TPXML_PI = 4,
    ZUTA_TPXML_DOCTYPE = 5,
    ZUTA_TPXML_EMPTY_TAG = 6,
    ZUTA_TPXML_END_TAG = 7,
    ZUTA_TPXML_START_TAG = 8,
    ZUTA_TPXML_LOOSE_TAG = 9,
    ZUTA_TPXML_REFERENCE = 10,
    ZUTA_TPXML_SPACE = 11,
    ZUTA_TPXML_TEXT = 12,
    ZUTA_TPXML_MARKUP_CHAR = 13,
    ZUTA_TPXML_VSPACE = 14,
    ZUTA_TPXML_HSPACE = 15,
    ZUTA_TPXML_SIGN = 16,
    ZUTA_TPXML_NO_REGEXS = 17
};

/* Bounds on every pattern execution: beyond them a match attempt counts as
   no match, so no input can exhaust the stack or take long. The match limit
   grows to 8 steps per byte of input for the patterns whose cost is linear
   in the token. */
enum { ZUTA_TPXML_MATCH_LIMIT = 200000, ZUTA_TPXML_RECURSION_LIMIT = 2000 };

ZUTA_tpxml *ZUTA_tpxml_new(void);
void ZUTA_tpxml_delete(ZUTA_tpxml *t);
/* Compiles the pattern table (done by ZUTA_tpxml_new); 1 when all compiled. */
int ZUTA_tpxml_setup_regex(ZUTA_tpxml *t);

/* A NULL handler drops that kind of event. */
void ZUTA_tpxml_set_userdata(ZUTA_tpxml *t, void *userdata);
void ZUTA_tpxml_set_element_handler(ZUTA_tpxml *t, ZUTA_tpxml_start_handler start,
                                    ZUTA_tpxml_end_handler end);
void ZUTA_tpxml_set_character_data_handler(ZUTA_tpxml *t, ZUTA_tpxml_chardata_handler f);
void ZUTA_tpxml_set_entity_handler(ZUTA_tpxml *t, ZUTA_tpxml_chardata_handler f);
void ZUTA_tpxml_set_cdata_section_handler(ZUTA_tpxml *t, ZUTA_tpxml_cdata_handler start,
                                          ZUTA_tpxml_cdata_handler end);

/* With on set, attribute values decode the five predefined references
   (&lt; &gt; &amp; &quot; &apos;) before their cap; other references stay
   as written. Off by default: values are taken verbatim. */
void ZUTA_tpxml_set_value_entities(ZUTA_tpxml *t, int on);
/* The character a reference of len bytes ('&' to ';') names when it is one
   of the five predefined ones, else 0. */
int ZUTA_tpxml_predefined_entity(const char *ref, int len);

/* Appends len bytes (len < 0: up to the NUL) and tokenizes: everything when
   final is non-zero, else all but the last 1024 bytes. 0 only when the
   patterns are not compiled. */
int ZUTA_tpxml_parse(ZUTA_tpxml *t, const char *text, int len, int final);
/* Empties the input buffer, zeroes the counters and forgets an invalid
   UTF-8 byte; the comment and CDATA states stay (they may span feeds). */
void ZUTA_tpxml_reset(ZUTA_tpxml *t);
/* Leaves any comment or CDATA section, for a new document. */
void ZUTA_tpxml_reset_sections(ZUTA_tpxml *t);
/* Offset of the first invalid UTF-8 byte among the bytes received since the
   last reset, -1 when none. Later feeds are ignored until a reset. */
int ZUTA_tpxml_utf8_error(const ZUTA_tpxml *t);
/* Offset of the '<' of a tag that the end of buf[0..n) leaves open (a name,
   '/', '!' or '?' after it, no '>' outside quotes since), read from the
   start of a document; -1 when there is none. Comments and CDATA sections
   are skipped, and one left open is not a tag. A bad byte cuts the input
   back to such a '<' too. */
int ZUTA_tpxml_open_tag(const char *buf, int n);
/* 1 while inside a comment, respectively a CDATA section. */
int ZUTA_tpxml_in_comment(const ZUTA_tpxml *t);
int ZUTA_tpxml_in_cdata(const ZUTA_tpxml *t);
unsigned int ZUTA_tpxml_bytes_consumed(const ZUTA_tpxml *t);
unsigned int ZUTA_tpxml_chars_consumed(const ZUTA_tpxml *t);

/* The compiled patterns (pcre *), NULL-terminated. */
void **ZUTA_tpxml_get_regexs(ZUTA_tpxml *t);
int ZUTA_tpxml_get_no_compiled_regexs(const ZUTA_tpxml *t);
/* Bytes of compiled pattern i, 0 out of range. */
int ZUTA_tpxml_get_compiled_regex_sz(const ZUTA_tpxml *t, int i);
/* Copies compiled pattern i into buf's bytes when they have room. */
void ZUTA_tpxml_get_compiled_regex(const ZUTA_tpxml *t, int i, ZUTA_fixedbuf *buf);

/* Reads one name="value" (or 'value') pair of at most len bytes; returns
   the position just past the closing quote, NULL when there is none. */
const char *ZUTA_get_keyval(const char *text, int len, const char **name, int *namelen,
                            const char **value, int *valuelen);

/* Diagnostic driver: feeds the file in chunks and prints every event. */
void ZUTA_tpxml_test(const char *path, int chunk);

#ifdef __cplusplus
}
#endif

#endif
