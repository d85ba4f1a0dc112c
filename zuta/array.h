/* The generic growable array under every typed array of the engine, the
   memory wrappers the whole utility library allocates through, and the
   compact (frozen) array. Growth is linear by at least the growth step;
   clearing keeps storage up to the keep limit so that utterance-sized
   arrays are refilled without allocation. */
#ifndef ZUTA_ARRAY_H
#define ZUTA_ARRAY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Memory wrappers: the allocator can be exchanged here alone. Blocks from
   ZUTA_malloc and ZUTA_calloc are zero-filled. */
void *ZUTA_calloc(size_t size, int32_t count);
void *ZUTA_malloc(size_t n);
void ZUTA_free(void *p);
/* Resizes a block; bytes past the old size are NOT zeroed. NULL on failure,
   the old block then untouched. */
void *ZUTA_realloc(void *p, size_t n);
void ZUTA_free_fixed(void *p); /* for memory that is not the heap's: no-op */
void *ZUTA_memset(void *p, int c, size_t n);
void *ZUTA_memmove(void *dst, const void *src, size_t n);
void *ZUTA_memcpy(void *dst, const void *src, size_t n);

/* Invariant: sz <= capacity; data is NULL until the first growth. */
typedef struct ZUTA_array {
    uint32_t step;     /* least number of elements a growth adds */
    uint32_t keep;     /* capacity up to which clear keeps the storage */
    uint32_t capacity; /* elements the storage holds */
    uint32_t sz;       /* elements in use */
    uint64_t elsz;     /* bytes per element */
    uint8_t owning;    /* 1: elements are pointers freed on clear/delete */
    char *data;
} ZUTA_array;

/* Results are 1 for success and 0 for failure unless stated. */
ZUTA_array *ZUTA_array_new(uint32_t step, uint32_t keep, uint64_t elsz, int owning);
void ZUTA_array_delete(ZUTA_array *a);
void ZUTA_array_clear(ZUTA_array *a);
int ZUTA_array_extend(ZUTA_array *a, int n);   /* reserve n beyond the size */
int ZUTA_array_extendsz(ZUTA_array *a, int n); /* size += n within the capacity */
void *ZUTA_array_idx(const ZUTA_array *a, uint32_t i);
int ZUTA_array_append(ZUTA_array *a, const void *src, int n);
/* For NUL-terminated byte arrays: copies over the terminator, writes a new
   one; the caller has reserved n more elements. */
int ZUTA_array_append_null(ZUTA_array *a, const void *src, int n);
int ZUTA_array_insert_range(ZUTA_array *a, const void *src, int n, int pos);
int ZUTA_array_delete_range(ZUTA_array *a, int start, int n);
int ZUTA_array_delete_upto(ZUTA_array *a, int n);
int ZUTA_array_replace(ZUTA_array *a, const void *bytes, int n); /* byte arrays */
int ZUTA_array_fill(ZUTA_array *a, const void *src, int n);

/* Compact array: one flags byte and one buffer holding element size, count
   and the elements. */
typedef struct ZUTA_carray {
    uint8_t flags; /* bits 6-7 element-size width code, 4-5 count width code, 0 owned pointers */
    char *buf;
} ZUTA_carray;

ZUTA_carray *ZUTA_carray_new(uint32_t elsz, int owning, const void *src, int count);
void ZUTA_carray_info(const ZUTA_carray *c, uint32_t *elsz, uint32_t *count, uint32_t *header_bytes);
void *ZUTA_carray_idx(const ZUTA_carray *c, uint32_t i);
uint32_t ZUTA_carray_sz(const ZUTA_carray *c);
uint32_t ZUTA_carray_szof(const ZUTA_carray *c);
void ZUTA_carray_delete(ZUTA_carray *c);

#ifdef __cplusplus
}
#endif

#endif
