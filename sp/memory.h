// Allocation helpers of the signal-processing library: zero-filled blocks
// that end the process when memory runs out, string cloning, and
// two-dimensional arrays (row pointers into one contiguous block).
#ifndef QUIL_SP_MEMORY_H
#define QUIL_SP_MEMORY_H

#include <cstddef>

namespace quil {

// Zero-filled block of size bytes (0 counts as 1). Never returns null: on
// failure prints "can't malloc N bytes\n" and exits with -1.
void *safe_malloc(size_t size);
// Null ptr: as safe_malloc. Else resizes (0 counts as 1) keeping the old
// contents up to the smaller size; bytes beyond the old size are not cleared.
// On failure prints "can't realloc N bytes\n" and exits with -1.
void *safe_realloc(void *ptr, size_t size);

// Checked n x size; a product that does not fit in size_t ends the process
// with the out-of-memory message instead of allocating a tiny block.
void *safe_malloc_array(size_t n, size_t size);
void *safe_realloc_array(void *ptr, size_t n, size_t size);
// n x size, or SIZE_MAX when the product wraps (safe_malloc refuses it).
size_t sp_size_mul(size_t n, size_t size);

// Null for null; else a new NUL-terminated copy from safe_malloc (free()).
char *strclone(const char *s);

// rows x cols zero-filled array: rows and cols are each taken as at least 1;
// row i points at element i x cols of one block. Free with the matching
// *matfree (the row count is not used).
double **dmatalloc(long rows, long cols);
float **fmatalloc(long rows, long cols);
long **lmatalloc(long rows, long cols);
short **smatalloc(long rows, long cols);
int **imatalloc(long rows, long cols);

void dmatfree(double **m, long rows);
void fmatfree(float **m, long rows);
void lmatfree(long **m, long rows);
void smatfree(short **m, long rows);
void imatfree(int **m, long rows);

} // namespace quil

#endif
