/* Header of a voice image: the header size, 32 named text values (identity,
   language, the sizes and offsets of the data block) and a reserved region.
   Read in place from an image, or made empty, filled by the builder and
   finalised with the data-block figures before the image is written. */
#ifndef ZEVA_VOICE_HEADER_H
#define ZEVA_VOICE_HEADER_H

#include <stdint.h>

#include "voice/voice_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;

typedef struct ZEVA_voice_header {
    int32_t dynamic;    /* 1: values owned and editable */
    uint32_t size;      /* header bytes; the data block starts here */
    int32_t no_values;
    const char **values;
    const void *raw;    /* the image read from */
    int32_t delete_raw; /* 1: deleting the header frees raw */
    int32_t swapped;    /* the leading words were in the other byte order */
} ZEVA_voice_header;

/* The header at data, its values in place. NULL when the size word is not
   plausible in either byte order or the values do not fit in the size. */
ZEVA_voice_header *ZEVA_voice_header_new_const(const void *data);
/* The same, also NULL when the header does not fit in avail bytes. */
ZEVA_voice_header *ZEVA_voice_header_new_const_sz(const void *data, int64_t avail);
ZEVA_voice_header *ZEVA_voice_header_new_empty(void);
void ZEVA_voice_header_delete(ZEVA_voice_header *h);
void ZEVA_voice_header_delete_vdata(ZEVA_voice_header *h);

/* Value of the first slot whose key starts with the len bytes of key; ""
   when none. */
const char *ZEVA_voice_header_keyval(const ZEVA_voice_header *h, const char *key, int len);
/* 1 when set; 0 on a read header, for no matching slot, or when the new
   value would take the header past ZEVA_voice_header_max_sz. */
int ZEVA_voice_header_set_value(ZEVA_voice_header *h, const char *key, int keylen, const char *value, int len);
const char *ZEVA_voice_header_index_value(const ZEVA_voice_header *h, int i);
const char *ZEVA_voice_header_index_key(const ZEVA_voice_header *h, int i);
uint32_t ZEVA_voice_header_header_sz(const ZEVA_voice_header *h);
int ZEVA_voice_header_no_values(const ZEVA_voice_header *h);
const void *ZEVA_voice_header_data(const ZEVA_voice_header *h);
int ZEVA_voice_header_isdynam(const ZEVA_voice_header *h);
int ZEVA_voice_header_isswapped(const ZEVA_voice_header *h);

const char *ZEVA_voice_header_id(void);
const char *ZEVA_voice_load_version(void);
int ZEVA_voice_header_max_sz(void);
int ZEVA_voice_header_system_no_values(void);
/* 1 for "2.1", "2.2", "2.25" and "2.3". */
int ZEVA_voice_check_load_version(const ZEVA_voice_header *h);

int32_t ZEVA_voice_header_data_sz(const ZEVA_voice_header *h);
int32_t ZEVA_voice_header_desc_sz(const ZEVA_voice_header *h);
ZEVA_voice_desc *ZEVA_voice_header_fill_desc(const ZEVA_voice_header *h, ZEVA_voice_desc *desc);
/* The header block at out; returns its end, NULL (nothing written) when
   the header passes ZEVA_voice_header_max_sz. */
void *ZEVA_voice_header_fill_data(const ZEVA_voice_header *h, void *out);
/* Writes the voice's data-block size, descriptor count and the token
   matrix and audio offsets into its header; 0 when they do not fit. */
int ZEVA_voice_header_finalise(ZEVA_voice *voice);

#ifdef __cplusplus
}
#endif

#endif
