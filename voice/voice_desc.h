/* Descriptor of one typed run of a voice data block. Concatenated in block
   order, a part's descriptors cover its block exactly, so that a converter
   can byte-swap an image for a machine of the other byte order. */
#ifndef ZEVA_VOICE_DESC_H
#define ZEVA_VOICE_DESC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ZEVA_TYPE {
    ZEVA_CHAR = 0,
    ZEVA_INT = 1,
    ZEVA_FLOAT = 2,
    ZEVA_SHORT = 3
} ZEVA_TYPE;

typedef struct ZEVA_voice_desc {
    int32_t n;    /* elements in the run */
    int32_t type; /* ZEVA_TYPE */
} ZEVA_voice_desc;

#ifdef __cplusplus
}
#endif

#endif
