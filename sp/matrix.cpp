// Matrix records: allocation, filling, ramps, row and column paste and cut,
// extraction by index and arg-min / arg-max. Double and 64-bit forms share
// one template per operation.
#include "sp/matrix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "sp/memory.h"

namespace quil {

// Implements double and long matrices once, as templates over the record type, and stamps out the
// public functions for both with a macro. A record owns a row-pointer array for its real part and,
// when complex, a second one in imag; a null imag means real and is tested throughout. Row and
// column variants share one body, with a ROW flag choosing which index is fixed. The stored row
// count is handed back when arrays are freed, so it must not change after allocation. Vectors
// returned by cutting, extraction and searches are new records.
template <class M>
using _melem = std::remove_pointer_t<std::remove_pointer_t<decltype(std::declval<M>().data)>>;

// The unnamed matrix argument is never read; its type selects the overload, which lets the
// templates allocate either element type with one call.
static double **_matalloc(DMATRIX, long r, long c) { return dmatalloc(r, c); }
static long **_matalloc(LMATRIX, long r, long c) { return lmatalloc(r, c); }
static void _matfree(double **p, long r) { dmatfree(p, r); }
static void _matfree(long **p, long r) { lmatfree(p, r); }

template <class M>
static M *_alloc(long rows, long cols)
{
    M *m = static_cast<M *>(safe_malloc(sizeof(M)));
    m->row = rows;
    m->col = cols;
    m->data = _matalloc(m, rows, cols);
    m->imag = nullptr;
    return m;
}

template <class M>
static void _ialloc(M *m)
{
    // An existing imaginary part is released first, so calling this twice does not leak, but the
    // earlier values are lost.
    if (m->imag != nullptr)
        _matfree(m->imag, m->row);
    m->imag = _matalloc(m, m->row, m->col);
}

template <class M>
static M *_rialloc(long rows, long cols)
{
    M *m = _alloc<M>(rows, cols);
    _ialloc(m);
    return m;
}

template <class M>
static void _ifree(M *m)
{
    if (m->imag != nullptr)
        _matfree(m->imag, m->row);
    // Resetting to null marks the matrix as real again and keeps _xfree from releasing the array
    // twice.
    m->imag = nullptr;
}

// Elements in the one block behind the row pointers.
template <class M>
static size_t _block(M *m)
{
    // Dimensions below 1 count as 1, so 0 x 5 gives 5 elements. This relies on the allocators
    // reserving at least that much.
    size_t r = m->row < 1 ? 1 : static_cast<size_t>(m->row);
    size_t c = m->col < 1 ? 1 : static_cast<size_t>(m->col);
    return r * c;
}

template <class M>
static void _imag(M *m)
{
    // The imaginary array becomes the real one by moving the pointer, without copying. Clearing
    // imag afterwards is essential: otherwise both fields would own the same block.
    if (m->imag != nullptr) {
        _matfree(m->data, m->row);
        m->data = m->imag;
        m->imag = nullptr;
    } else {
        // A real matrix has imaginary part zero. One memset through the first row pointer reaches
        // each row because the elements are contiguous.
        std::memset(m->data[0], 0, sizeof(m->data[0][0]) * _block(m));
    }
}

template <class M>
static void _xfree(M *m)
{
    if (m == nullptr)
        return;
    if (m->data != nullptr)
        _matfree(m->data, m->row);
    if (m->imag != nullptr)
        _matfree(m->imag, m->row);
    std::free(m);
}

template <class L>
static L *_xsalloc(long n)
{
    L *ms = static_cast<L *>(safe_malloc(sizeof(L)));
    ms->num_matrix = n;
    // At least one slot is requested even for n < 1, while num_matrix keeps n, so the release loop
    // then runs zero times.
    ms->matrix = static_cast<decltype(ms->matrix)>(
        safe_malloc_array(n < 1 ? 1 : static_cast<size_t>(n), sizeof(*ms->matrix)));
    return ms;
}

template <class L>
static void _xsfree(L *ms)
{
    if (ms == nullptr)
        return;
    if (ms->matrix != nullptr) {
        // The list owns its matrices: they are freed with it, so a caller must not free them
        // separately. Null entries are skipped by _xfree.
        for (long i = 0; i < ms->num_matrix; i++)
            _xfree(ms->matrix[i]);
        std::free(ms->matrix);
    }
    std::free(ms);
}

template <class M, class T>
static void _fill(M *m, T **p, long rows, long cols, T v)
{
    // A count below 1 or beyond the matrix means the full dimension. On a 3 x 4 matrix, rows = 2
    // and cols = 0 fill the first two rows completely; rows = 9 fills three.
    long nr = rows < 1 || rows > m->row ? m->row : rows;
    long nc = cols < 1 || cols > m->col ? m->col : cols;
    for (long i = 0; i < nr; i++)
        for (long j = 0; j < nc; j++)
            p[i][j] = v;
}

template <class M>
static void _nums(M *m, long rows, long cols, _melem<M> v)
{
    _fill(m, m->data, rows, cols, v);
}

template <class M>
static void _inums(M *m, long rows, long cols, _melem<M> v)
{
    // Setting imaginary values turns a real matrix into a complex one. An existing part is kept,
    // so elements outside the filled corner survive.
    if (m->imag == nullptr)
        _ialloc(m);
    _fill(m, m->imag, rows, cols, v);
}

template <class M>
static M *_xnums(long rows, long cols, _melem<M> v)
{
    // Checked before allocating, since _fill would read a count below 1 as the full dimension and
    // _alloc does not reject it.
    if (rows < 1 || cols < 1) {
        std::fprintf(stderr, "wrong value\n");
        return nullptr;
    }
    M *m = _alloc<M>(rows, cols);
    _nums(m, rows, cols, v);
    return m;
}

template <class M>
static M *_xrinums(long rows, long cols, _melem<M> v)
{
    M *m = _xnums<M>(rows, cols, v);
    // Both parts receive the same v; the test passes on the null that _xnums returns for bad
    // dimensions.
    if (m != nullptr)
        _inums(m, rows, cols, v);
    return m;
}

// The 64-bit matrices wrap rather than overflow when pasting with add.
static double _add(double a, double b) { return a + b; }
static long _add(long a, long b)
{
    // Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic: LONG_MAX +
    // 1 becomes LONG_MIN.
    return static_cast<long>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b));
}

// Paste into row (ROW) or column k; element i of the line is at (k, i) or (i, k).
template <bool ROW, class M, class V>
static void _paste(M *m, long k, V *v, long offset, long len, int add)
{
    long lines = ROW ? m->row : m->col;
    long along = ROW ? m->col : m->row;
    // A line outside the matrix is ignored without a message.
    if (k < 0 || k >= lines)
        return;
    // A len of 0 or less, or one longer than the vector, means the whole vector.
    long n = len <= 0 || len > v->length ? v->length : len;
    if (n < 1 || offset >= along)
        return;
    // Imaginary parts are touched when both sides have one. Pasting a real vector into a complex
    // matrix leaves the old imaginary values in place, even when add is 0.
    bool im = m->imag != nullptr && v->imag != nullptr;
    // offset is below along on entry and the loop ends on reaching it, so offset + t cannot
    // overflow.
    for (long t = 0; t < n && offset + t < along; t++) {
        long p = offset + t;
        // A negative offset drops the head of the vector: with offset = -2 and five elements, v[2]
        // lands at position 0 and v[4] at position 2.
        if (p < 0)
            continue;
        long i = ROW ? k : p, j = ROW ? p : k;
        if (add) {
            m->data[i][j] = _add(m->data[i][j], v->data[t]);
            if (im)
                m->imag[i][j] = _add(m->imag[i][j], v->imag[t]);
        } else {
            m->data[i][j] = v->data[t];
            if (im)
                m->imag[i][j] = v->imag[t];
        }
    }
}

// Overloaded on the matrix type so that _cut can derive its return type from this call. The result
// is complex exactly when the matrix is.
static DVECTOR _vinit(DMATRIX m, long len)
{
    return m->imag != nullptr ? xdvriinit(0, 0, static_cast<double>(len)) : xdvinit(0, 0, static_cast<double>(len));
}

static LVECTOR _vinit(LMATRIX m, long len)
{
    return m->imag != nullptr ? xlvriinit(0, 0, len) : xlvinit(0, 0, len);
}

template <bool ROW, class M>
static auto _cut(M *m, long k, long offset, long len) -> decltype(_vinit(m, len))
{
    long lines = ROW ? m->row : m->col;
    long along = ROW ? m->col : m->row;
    if (k < 0 || k >= lines)
        return nullptr;
    // Here len is passed on unchanged; unlike in _paste, 0 does not select the whole line.
    auto v = _vinit(m, len);
    for (long t = 0; t < v->length; t++) {
        // Unsigned, so that any offset falls out of range instead of overflowing.
        unsigned long p = static_cast<unsigned long>(offset) + static_cast<unsigned long>(t);
        // Positions outside the matrix keep the initial 0 of the result. Cutting 4 elements at
        // offset 2 from a line of 4 gives elements 2 and 3, then two zeros. Offset -1 wraps to the
        // largest unsigned value at t = 0, is skipped, and t = 1 reads position 0.
        if (p >= static_cast<unsigned long>(along))
            continue;
        long i = ROW ? k : static_cast<long>(p), j = ROW ? static_cast<long>(p) : k;
        v->data[t] = m->data[i][j];
        if (v->imag != nullptr)
            v->imag[t] = m->imag[i][j];
    }
    return v;
}

static DVECTOR _valloc(DMATRIX m, long n) { return m->imag != nullptr ? xdvrialloc(n) : xdvalloc(n); }
static LVECTOR _valloc(LMATRIX m, long n) { return m->imag != nullptr ? xlvrialloc(n) : xlvalloc(n); }

// Element k = (k, idx[k]) for ROW, else (idx[k], k).
template <bool ROW, class M>
static auto _extract(M *m, LVECTOR idx) -> decltype(_valloc(m, 0))
{
    long lines = ROW ? m->row : m->col;
    long along = ROW ? m->col : m->row;
    auto v = _valloc(m, idx->length);
    // The result is as long as idx, but entries past the last line are not assigned.
    for (long k = 0; k < v->length && k < lines; k++) {
        long p = idx->data[k];
        // An index outside the line skips that element instead of ending the loop, so the later
        // ones keep their places.
        if (p < 0 || p >= along)
            continue;
        // For ROW, idx = {2, 0} picks (0, 2) and (1, 0). Indices from the matching _argext form
        // therefore yield the extreme values themselves.
        long i = ROW ? k : p, j = ROW ? p : k;
        v->data[k] = m->data[i][j];
        if (v->imag != nullptr)
            v->imag[k] = m->imag[i][j];
    }
    return v;
}

// Per row (ROW) or column, the position of the first extreme.
template <bool ROW, bool MAX, class M>
static LVECTOR _argext(M *m)
{
    long lines = ROW ? m->row : m->col;
    long along = ROW ? m->col : m->row;
    LVECTOR v = xlvalloc(lines);
    for (long k = 0; k < v->length; k++) {
        // Strict comparison keeps the earliest of equal values: 3, 7, 7 gives 1 for the maximum. A
        // NaN in position 0 is never displaced, and a later NaN never wins. Imaginary parts are
        // not considered.
        long best = 0;
        auto at = [&](long p) { return ROW ? m->data[k][p] : m->data[p][k]; };
        for (long p = 1; p < along; p++)
            if (MAX ? at(p) > at(best) : at(p) < at(best))
                best = p;
        v->data[k] = best;
    }
    return v;
}

// P builds the function names, so d yields xdmalloc and l yields xlmalloc. M is joined to _STRUCT
// for the template argument and to ICES for the list type. The real and ifree forms are the same
// operation under two names.
#define _SP_MATRIX_FUNCS(M, V, P, T)                                                         \
    M x##P##malloc(long rows, long cols) { return _alloc<M##_STRUCT>(rows, cols); }            \
    M x##P##mrialloc(long rows, long cols) { return _rialloc<M##_STRUCT>(rows, cols); }        \
    void P##mialloc(M m) { _ialloc(m); }                                                       \
    void P##mifree(M m) { _ifree(m); }                                                         \
    void P##mreal(M m) { _ifree(m); }                                                          \
    void P##mimag(M m) { _imag(m); }                                                           \
    void x##P##mfree(M m) { _xfree(m); }                                                       \
    M##ICES x##P##msalloc(long n) { return _xsalloc<M##ICES_STRUCT>(n); }                      \
    void x##P##msfree(M##ICES ms) { _xsfree(ms); }                                             \
    void P##mnums(M m, long rows, long cols, T v) { _nums(m, rows, cols, v); }                 \
    void P##minums(M m, long rows, long cols, T v) { _inums(m, rows, cols, v); }               \
    M x##P##mnums(long rows, long cols, T v) { return _xnums<M##_STRUCT>(rows, cols, v); }     \
    M x##P##mrinums(long rows, long cols, T v) { return _xrinums<M##_STRUCT>(rows, cols, v); } \
    void P##mpasterow(M m, long r, V v, long offset, long len, int add)                        \
    {                                                                                          \
        _paste<true>(m, r, v, offset, len, add);                                               \
    }                                                                                          \
    void P##mpastecol(M m, long c, V v, long offset, long len, int add)                        \
    {                                                                                          \
        _paste<false>(m, c, v, offset, len, add);                                              \
    }                                                                                          \
    V x##P##mcutrow(M m, long r, long offset, long len) { return _cut<true>(m, r, offset, len); } \
    V x##P##mcutcol(M m, long c, long offset, long len) { return _cut<false>(m, c, offset, len); } \
    V x##P##mrextract(M m, LVECTOR idx) { return _extract<true>(m, idx); }                     \
    V x##P##mcextract(M m, LVECTOR idx) { return _extract<false>(m, idx); }                    \
    LVECTOR x##P##mrmin(M m) { return _argext<true, false>(m); }                               \
    LVECTOR x##P##mrmax(M m) { return _argext<true, true>(m); }                                \
    LVECTOR x##P##mcmin(M m) { return _argext<false, false>(m); }                              \
    LVECTOR x##P##mcmax(M m) { return _argext<false, true>(m); }

// DMATRIX##ICES pastes to DMATRICES.
#define DMATRIXICES DMATRICES
// Token pasting produces LMATRIXICES, which the preprocessor then rescans and replaces, so the
// alias must exist before the macro is used.
#define LMATRIXICES LMATRICES
// The _STRUCT names need aliases of their own: DMATRIXICES_STRUCT is one token, and the shorter
// alias does not apply inside it.
#define DMATRIXICES_STRUCT DMATRICES_STRUCT
#define LMATRIXICES_STRUCT LMATRICES_STRUCT
_SP_MATRIX_FUNCS(DMATRIX, DVECTOR, d, double)
_SP_MATRIX_FUNCS(LMATRIX, LVECTOR, l, long)
#undef _SP_MATRIX_FUNCS
#undef DMATRIXICES
#undef LMATRIXICES
#undef DMATRIXICES_STRUCT
#undef LMATRIXICES_STRUCT

// Ramp of xdvinit along one dimension; null for a bad ramp.
static DMATRIX _initramp(bool rows_hold, long lines, double start, double incr, double end)
{
    DVECTOR r = nullptr;
    // Rejects a step that points away from end, such as start 5, incr 1, end 1. A step of 0 passes
    // and is left to xdvinit.
    if ((incr > 0 && start > end) || (incr < 0 && end > start)) {
        std::fprintf(stderr, "bad increment value\n");
        return nullptr;
    }
    r = xdvinit(start, incr, end);
    if (r->length < 1) {
        // xdvinit has said "wrong value".
        xdvfree(r);
        return nullptr;
    }
    // The ramp runs along the rows or down the columns and is repeated lines times: 4 values with
    // lines = 2 give 2 x 4 or 4 x 2.
    DMATRIX m = rows_hold ? xdmalloc(lines, r->length) : xdmalloc(r->length, lines);
    for (long i = 0; i < lines; i++)
        for (long k = 0; k < r->length; k++) {
            if (rows_hold)
                m->data[i][k] = r->data[k];
            else
                m->data[k][i] = r->data[k];
        }
    // The values have been copied, so the temporary ramp can go.
    xdvfree(r);
    return m;
}

// Each row holds the complete ramp, so the column count comes from the ramp length.
DMATRIX xdminitrow(long rows, double start, double incr, double end)
{
    return _initramp(true, rows, start, incr, end);
}

// Each column holds the complete ramp, so the row count comes from the ramp length.
DMATRIX xdminitcol(long cols, double start, double incr, double end)
{
    return _initramp(false, cols, start, incr, end);
}

} // namespace quil
