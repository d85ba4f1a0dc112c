// Allocation that never hands back null: the library's callers do not check,
// so running out of memory ends the process with a message instead.
#include "sp/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quil {

// The zero fill comes from calloc, and the block is a plain heap block that is released with
// free().
void *safe_malloc(size_t size)
{
    // calloc may return null for a zero size, which would then be mistaken for running out of
    // memory.
    if (size == 0)
        size = 1;
    // Sizes past PTRDIFF_MAX come only from wrapped counts; refuse them here
    // rather than hand them to the allocator.
    void *p = size <= static_cast<size_t>(PTRDIFF_MAX) ? std::calloc(1, size) : nullptr;
    if (p == nullptr) {
        std::fprintf(stderr, "can't malloc %zu bytes\n", size);
        std::exit(-1);
    }
    return p;
}

void *safe_realloc(void *ptr, size_t size)
{
    // realloc on null would give uncleared bytes; going through safe_malloc keeps a first
    // allocation zero-filled.
    if (ptr == nullptr)
        return safe_malloc(size);
    // realloc to size 0 may free the block and return null, which would end the process below.
    if (size == 0)
        size = 1;
    void *p = size <= static_cast<size_t>(PTRDIFF_MAX) ? std::realloc(ptr, size) : nullptr;
    if (p == nullptr) {
        std::fprintf(stderr, "can't realloc %zu bytes\n", size);
        std::exit(-1);
    }
    return p;
}

size_t sp_size_mul(size_t n, size_t size)
{
    size_t r;
    // With 64-bit size_t, n = 2^61 and size = 8 would wrap to 0; SIZE_MAX lies above PTRDIFF_MAX,
    // so both allocators refuse it.
    if (__builtin_mul_overflow(n, size, &r))
        return SIZE_MAX;
    return r;
}

void *safe_malloc_array(size_t n, size_t size)
{
    return safe_malloc(sp_size_mul(n, size));
}

void *safe_realloc_array(void *ptr, size_t n, size_t size)
{
    return safe_realloc(ptr, sp_size_mul(n, size));
}

char *strclone(const char *s)
{
    if (s == nullptr)
        return nullptr;
    size_t n = std::strlen(s) + 1;
    char *d = static_cast<char *>(safe_malloc(n));
    std::memcpy(d, s, n);
    return d;
}

template <class T>
static T **_matalloc(long rows, long cols)
{
    size_t r = rows < 1 ? 1 : static_cast<size_t>(rows);
    size_t c = cols < 1 ? 1 : static_cast<size_t>(cols);
    T **m = static_cast<T **>(safe_malloc_array(r, sizeof(T *)));
    // If r x c already wrapped, the inner SIZE_MAX overflows again when multiplied by sizeof(T),
    // so the refusal carries through.
    T *block = static_cast<T *>(safe_malloc_array(sp_size_mul(r, c), sizeof(T)));
    // For 2 x 3, m[0] is block and m[1] is block + 3.
    for (size_t i = 0; i < r; i++)
        m[i] = block + i * c;
    return m;
}

template <class T>
static void _matfree(T **m)
{
    if (m == nullptr)
        return;
    // Row 0 must still point at the start of the block, since that is the address the allocator
    // handed out.
    std::free(m[0]);
    m[0] = nullptr;
    std::free(m);
}

double **dmatalloc(long rows, long cols) { return _matalloc<double>(rows, cols); }
float **fmatalloc(long rows, long cols) { return _matalloc<float>(rows, cols); }
long **lmatalloc(long rows, long cols) { return _matalloc<long>(rows, cols); }
short **smatalloc(long rows, long cols) { return _matalloc<short>(rows, cols); }
int **imatalloc(long rows, long cols) { return _matalloc<int>(rows, cols); }

void dmatfree(double **m, long) { _matfree(m); }
void fmatfree(float **m, long) { _matfree(m); }
void lmatfree(long **m, long) { _matfree(m); }
void smatfree(short **m, long) { _matfree(m); }
void imatfree(int **m, long) { _matfree(m); }

} // namespace quil
