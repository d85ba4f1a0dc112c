/* A voice's library of named audio buffers: prompts and sounds that
   mark-up splices into the output, each with a free-text description.
   Entry k has dictionary id k + 1. Buffers are stored as copies; adding a
   name that exists replaces its buffer and description. */
#ifndef ZEVA_ABUF_LIBRARY_H
#define ZEVA_ABUF_LIBRARY_H

#include <stdint.h>

#include "audio/abuf.h"
#include "voice/voice.h"
#include "zuta/dict.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Invariant: names holds exactly count words, word id k belongs to index
   k - 1; the arrays have capacity slots. */
typedef struct ZEVA_abuf_library {
    ZUTA_dict *names;
    ZEVA_abuf **buffers;
    char **descriptions;
    int32_t count;
    int32_t capacity;
} ZEVA_abuf_library;

/* Empty library: editable names dictionary (size 100), 100 slots. */
ZEVA_abuf_library *ZEVA_abuf_library_new(void);
void ZEVA_abuf_library_delete(ZEVA_abuf_library *lib);

/* The library-level operations under the voice's ZEVA_abuf_library_add,
   _get, _size, _get_name and _get_description. insert returns 1, or 0 for
   an empty name or a library whose names are read-only (one read from a
   voice image). */
int ZEVA_abuf_library_insert(ZEVA_abuf_library *lib, const ZEVA_abuf *ab, const char *name,
                             int name_len, const char *description, int description_len);
ZEVA_abuf *ZEVA_abuf_library_find(const ZEVA_abuf_library *lib, const char *name, int name_len);
int ZEVA_abuf_library_count(const ZEVA_abuf_library *lib);
/* ZUTA_EMPTY_STRING for an index out of range. */
const char *ZEVA_abuf_library_name(const ZEVA_abuf_library *lib, int i);
const char *ZEVA_abuf_library_description(const ZEVA_abuf_library *lib, int i);

/* The library a voice holds. add stores a copy of ab under the name and
   returns 1; 0 for an empty name or a voice that is not being built (a
   voice read from an image has read-only names). get gives NULL for an
   absent name; get_name and get_description give "" out of range. */
int ZEVA_abuf_library_add(ZEVA_voice *voice, const ZEVA_abuf *ab, const char *name, int name_len,
                          const char *description, int description_len);
ZEVA_abuf *ZEVA_abuf_library_get(const ZEVA_voice *voice, const char *name, int name_len);
int ZEVA_abuf_library_size(const ZEVA_voice *voice);
const char *ZEVA_abuf_library_get_name(const ZEVA_voice *voice, int i);
const char *ZEVA_abuf_library_get_description(const ZEVA_voice *voice, int i);

/* Read-only library over a library block of a voice image: descriptions,
   names and buffers are views into the block, which must outlive it. NULL
   when the block breaks its rules; the _sz form also when it claims more
   than bytes. */
ZEVA_abuf_library *ZEVA_abuf_library_new_const(const char *block);
ZEVA_abuf_library *ZEVA_abuf_library_new_const_sz(const char *block, int64_t bytes);

/* Library block: int32 count, the descriptions with their NULs padded to
   4 bytes, the names dictionary's image, then each buffer's block. Its
   descriptors: count, descriptions, the dictionary's two, four per buffer.
   The fill functions return the position after what they wrote. */
int ZEVA_abuf_library_desc_sz(const ZEVA_abuf_library *lib);
ZEVA_voice_desc *ZEVA_abuf_library_fill_desc(const ZEVA_abuf_library *lib, ZEVA_voice_desc *desc);
int32_t ZEVA_abuf_library_data_sz(const ZEVA_abuf_library *lib);
char *ZEVA_abuf_library_fill_data(const ZEVA_abuf_library *lib, char *dst);

#ifdef __cplusplus
}
#endif

#endif
