// Vector records: allocation, ramps, copying, cutting, pasting and the
// conversions between element types. The four element types share one
// template per operation; the named functions below only instantiate them.
#include "sp/vector.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "sp/basic.h"
#include "sp/memory.h"

namespace quil {

// Implements records made of a length, a data array and an optional imaginary array, for double,
// float, long and short elements. Templates do the work, and a macro at the end stamps out the
// named functions for each element type. A null imag marks a real record, and two-record
// operations such as copy and paste touch the imaginary part only when both sides have one.
// Records and arrays come from the safe_malloc family and are released with free, so ownership can
// pass between records by moving pointers. Ramps go through one counting step and one filling
// step, which also serve to make zero vectors.
template <class V>
using _elem = std::remove_pointer_t<decltype(std::declval<V>().data)>;

// Element arrays always hold at least one element, also for length 0.
static size_t _slots(long n)
{
    // Keeps a zero-byte request from arising, for which malloc may return null even on success.
    return n < 1 ? 1 : static_cast<size_t>(n);
}

// Sum in the element type; the 64-bit and 16-bit records wrap rather than
// overflow.
template <class T>
static T _add(T a, T b)
{
    // The sum is formed in unsigned arithmetic, where wrapping is defined: the largest long plus 1
    // becomes the smallest. For shorts the sum is formed in long and then wrapped, so 32767 + 1
    // gives -32768.
    if constexpr (std::is_same_v<T, long>)
        return static_cast<long>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b));
    else if constexpr (std::is_same_v<T, short>)
        return sp_wrap16(static_cast<long>(a) + b);
    else
        return a + b;
}

template <class T>
static T _neg(T a)
{
    // Subtracting from unsigned zero avoids signed overflow for the smallest long, which has no
    // positive counterpart and so maps to itself. In the same way the short -32768 stays -32768.
    if constexpr (std::is_same_v<T, long>)
        return static_cast<long>(0ul - static_cast<unsigned long>(a));
    else if constexpr (std::is_same_v<T, short>)
        return sp_wrap16(-static_cast<long>(a));
    else
        return -a;
}

template <class V>
static V *_alloc(long n)
{
    using T = _elem<V>;
    V *x = static_cast<V *>(safe_malloc(sizeof(V)));
    // A negative length is stored as 0, so later loops and byte counts can rely on length never
    // being negative.
    x->length = n < 0 ? 0 : n;
    x->data = static_cast<T *>(safe_malloc_array(_slots(n), sizeof(T)));
    x->imag = nullptr;
    return x;
}

template <class V>
static void _ialloc(V *x)
{
    using T = _elem<V>;
    // imag must already be null or a live allocation, which is why _alloc sets it to null before
    // anything can call this. The old values are dropped, not carried over.
    std::free(x->imag);
    x->imag = static_cast<T *>(safe_malloc_array(_slots(x->length), sizeof(T)));
}

template <class V>
static V *_rialloc(long n)
{
    V *x = _alloc<V>(n);
    _ialloc(x);
    return x;
}

template <class V>
static void _ifree(V *x)
{
    std::free(x->imag);
    x->imag = nullptr;
}

template <class V>
static void _imag(V *x)
{
    // The imaginary array is handed over to data without copying, so the old data must be freed
    // first or it would leak. The record is real afterwards. A real record has an imaginary part
    // of zero, hence the memset in the other branch.
    if (x->imag != nullptr) {
        std::free(x->data);
        x->data = x->imag;
        x->imag = nullptr;
    } else {
        std::memset(x->data, 0, sizeof(*x->data) * static_cast<size_t>(x->length));
    }
}

// The source's imaginary part is ignored, so the copy is real even when x is complex, and x keeps
// both parts.
template <class V>
static V *_xreal(V *x)
{
    V *y = _alloc<V>(x->length);
    std::memcpy(y->data, x->data, sizeof(*x->data) * static_cast<size_t>(x->length));
    return y;
}

// Ramp element count; _BAD_RAMP for an increment pointing away from end.
// With incr 0 the count is trunc(end) and may be below 1.
static const long _BAD_RAMP = -1;

template <class R>
static long _ramp_count(R start, R incr, R end)
{
    // Must precede the division: the counting below discards the sign, so a ramp running away from
    // end would otherwise get a plausible length.
    if ((incr > 0 && start > end) || (incr < 0 && end > start))
        return _BAD_RAMP;
    if constexpr (std::is_integral_v<R>) {
        // A zero increment cannot be divided by, so end itself serves as the count: start 3,
        // increment 0, end 5 means five copies of 3.
        if (incr == 0)
            return end < 1 ? 0 : end;
        long d;
        // A span too wide for long is reported as the largest count instead of wrapping to a small
        // or negative one.
        if (__builtin_sub_overflow(end, start, &d))
            return __LONG_MAX__;
        // Dividing the smallest long by -1 overflows, so an increment of -1 is handled by negation
        // with that value caught. Otherwise the quotient counts whole steps: 0 to 7 by 2 gives 3.
        long q = incr == -1 ? (d == -__LONG_MAX__ - 1 ? __LONG_MAX__ : -d) : d / incr;
        if (q < 0)
            q = -q;
        // Adds the start element, so 0 to 7 by 2 has four values: 0, 2, 4, 6. The largest quotient
        // is left alone because adding 1 would overflow.
        return q == __LONG_MAX__ ? q : q + 1;
    } else {
        if (incr == 0) {
            long c = sp_dtol(std::trunc(end));
            return c < 1 ? 0 : c;
        }
        // The count is worked out in the element type's own arithmetic.
        R c = std::fabs(std::trunc((end - start) / incr)) + R(1);
        // Truncation makes the count depend on precision. From 0 to 0.3 by 0.1, the quotient in
        // double falls just under 3 and gives three elements, while in float it rounds to 3 and
        // gives four.
        return sp_dtol(c);
    }
}

template <class T, class R>
static void _ramp_fill(T *p, long n, R start, R incr)
{
    if constexpr (std::is_integral_v<R>) {
        // Runs in unsigned arithmetic so that the step past the last element, which is computed
        // but never stored, cannot overflow. For short records the value is wrapped on storing:
        // 32767 is followed by -32768.
        unsigned long v = static_cast<unsigned long>(start);
        for (long k = 0; k < n; k++) {
            p[k] = static_cast<T>(std::is_same_v<T, short> ? sp_wrap16(static_cast<long>(v)) : static_cast<long>(v));
            v += static_cast<unsigned long>(incr);
        }
    } else {
        // Each value is computed from its index, not from the one before, so rounding errors do
        // not build up along the ramp.
        for (long k = 0; k < n; k++)
            p[k] = start + static_cast<R>(k) * incr;
    }
}

template <class V, class R>
static V *_xinit(R start, R incr, R end)
{
    long n = _ramp_count(start, incr, end);
    // Tested before the general check because the marker is itself below 1; swapping the two would
    // print the wrong message.
    if (n == _BAD_RAMP) {
        std::fprintf(stderr, "bad increment value\n");
        return _alloc<V>(0);
    }
    // Reached with a zero increment and an end below 1. Both failures return an empty record,
    // never null, so callers can use and free the result as usual.
    if (n < 1) {
        std::fprintf(stderr, "wrong value\n");
        return _alloc<V>(0);
    }
    V *x = _alloc<V>(n);
    _ramp_fill(x->data, n, start, incr);
    return x;
}

// Overwrites the front of an existing array and never changes its length. With length 8, a ramp
// from 1 to 5 by 1 sets the first five elements and leaves the last three alone. A bad ramp leaves
// the whole array alone.
template <class V, class R>
static void _init_part(V *x, _elem<V> *p, R start, R incr, R end)
{
    long n = _ramp_count(start, incr, end);
    if (n == _BAD_RAMP) {
        std::fprintf(stderr, "bad increment value\n");
        return;
    }
    // Here a zero increment with an end below 1 means the whole vector, where _xinit would refuse
    // it.
    if (incr == 0 && n < 1)
        n = x->length;
    if (n > x->length)
        n = x->length;
    _ramp_fill(p, n, start, incr);
}

template <class V, class R>
static void _vinit(V *x, R start, R incr, R end)
{
    _init_part(x, x->data, start, incr, end);
}

template <class V, class R>
static void _viinit(V *x, R start, R incr, R end)
{
    // An existing imaginary part is kept, so elements beyond the ramp retain their values. The
    // allocation comes before the ramp is checked, so even a rejected ramp leaves the record
    // complex.
    if (x->imag == nullptr)
        _ialloc(x);
    _init_part(x, x->imag, start, incr, end);
}

// Both parts hold the ramp; copied rather than rebuilt so that a bad ramp
// is reported once.
template <class V, class R>
static V *_xriinit(R start, R incr, R end)
{
    V *x = _xinit<V>(start, incr, end);
    _ialloc(x);
    std::memcpy(x->imag, x->data, sizeof(*x->data) * static_cast<size_t>(x->length));
    return x;
}

template <class V>
static void _copy(V *dst, V *src)
{
    // The shorter record limits the copy, and dst keeps its own length. The two must not share
    // storage, as memcpy does not allow overlap.
    size_t n = static_cast<size_t>(dst->length < src->length ? dst->length : src->length);
    std::memcpy(dst->data, src->data, sizeof(*dst->data) * n);
    if (dst->imag != nullptr && src->imag != nullptr)
        std::memcpy(dst->imag, src->imag, sizeof(*dst->imag) * n);
}

template <class V>
static void _paste(V *dst, V *src, long pos, long len, int add)
{
    // A len of 0, a negative len or one beyond the source all mean the whole source.
    long n = len <= 0 || len > src->length ? src->length : len;
    if (n < 1 || pos >= dst->length)
        return;
    bool im = dst->imag != nullptr && src->imag != nullptr;
    // pos < dst->length and n <= src->length, so pos + k cannot overflow.
    for (long k = 0; k < n && pos + k < dst->length; k++) {
        long j = pos + k;
        // A negative pos drops the front of the source: pasting three elements at -1 puts src[1]
        // and src[2] into dst[0] and dst[1]. At the far end the loop condition clips instead.
        if (j < 0)
            continue;
        if (add) {
            dst->data[j] = _add(dst->data[j], src->data[k]);
            if (im)
                dst->imag[j] = _add(dst->imag[j], src->imag[k]);
        } else {
            dst->data[j] = src->data[k];
            if (im)
                dst->imag[j] = src->imag[k];
        }
    }
}

template <class V>
static V *_xcut(V *src, long offset, long len)
{
    V *x = _alloc<V>(len);
    if (src->imag != nullptr)
        _ialloc(x);
    for (long k = 0; k < x->length; k++) {
        // Unsigned, so that a negative or huge offset wraps out of range
        // instead of overflowing.
        unsigned long j = static_cast<unsigned long>(offset) + static_cast<unsigned long>(k);
        // One unsigned comparison covers both ends. With offset -1, k = 0 gives the largest
        // unsigned value and fails, while k = 1 wraps to 0 and reads src[0].
        if (j < static_cast<unsigned long>(src->length)) {
            x->data[k] = src->data[j];
            if (x->imag != nullptr)
                x->imag[k] = src->imag[j];
        }
    }
    return x;
}

template <class V>
static V *_xcat(V *a, V *b)
{
    using T = _elem<V>;
    V *x = _alloc<V>(a->length + b->length);
    std::memcpy(x->data, a->data, sizeof(T) * static_cast<size_t>(a->length));
    std::memcpy(x->data + a->length, b->data, sizeof(T) * static_cast<size_t>(b->length));
    // One complex input is enough to make the result complex. Each imaginary part is placed at the
    // same offset as its real part, so b's begins at a->length.
    if (a->imag != nullptr || b->imag != nullptr) {
        _ialloc(x);
        if (a->imag != nullptr)
            std::memcpy(x->imag, a->imag, sizeof(T) * static_cast<size_t>(a->length));
        if (b->imag != nullptr)
            std::memcpy(x->imag + a->length, b->imag, sizeof(T) * static_cast<size_t>(b->length));
    }
    return x;
}

template <class V>
static V *_xclone(V *src)
{
    V *x = _alloc<V>(src->length);
    // Has to come before _copy, which skips the imaginary part when the destination has none.
    if (src->imag != nullptr)
        _ialloc(x);
    _copy(x, src);
    return x;
}

template <class V>
static void _riswap(V *x)
{
    if (x->imag == nullptr)
        _ialloc(x);
    // Only the pointers change places, so the cost does not depend on length. A pointer to data
    // taken earlier refers to the imaginary part afterwards.
    std::swap(x->data, x->imag);
}

template <class V>
static void _conj(V *x)
{
    // A real record is its own conjugate, so it is left real instead of gaining an imaginary part.
    if (x->imag == nullptr)
        return;
    for (long k = 0; k < x->length; k++)
        x->imag[k] = _neg(x->imag[k]);
}

template <class V>
static V *_xcplx(V *re, V *im)
{
    using T = _elem<V>;
    // With no input there is no length to take, so the result is null and the caller must check
    // for it. The class form in VOPERATE returns an empty vector instead.
    if (re == nullptr && im == nullptr)
        return nullptr;
    long n;
    if (re != nullptr && im != nullptr)
        n = re->length < im->length ? re->length : im->length;
    else
        n = re != nullptr ? re->length : im->length;
    V *x = _rialloc<V>(n);
    if (re != nullptr)
        std::memcpy(x->data, re->data, sizeof(T) * static_cast<size_t>(x->length));
    // The imaginary part is filled from im->data; an imaginary part of either input is ignored.
    if (im != nullptr)
        std::memcpy(x->imag, im->data, sizeof(T) * static_cast<size_t>(x->length));
    return x;
}

// The record takes over the caller's array without copying. _xfree later passes it to free, so it
// must come from malloc or its relatives, hold at least n elements and not be freed by the caller.
// A null pointer gives a newly allocated record.
template <class V>
static V *_xset(_elem<V> *data, long n)
{
    if (data == nullptr)
        return _alloc<V>(n);
    V *x = static_cast<V *>(safe_malloc(sizeof(V)));
    x->length = n < 0 ? 0 : n;
    x->data = data;
    x->imag = nullptr;
    return x;
}

// The copying counterpart of _xset: the caller keeps ownership of data, which may therefore be a
// static or stack array.
template <class V>
static V *_xsetnew(const _elem<V> *data, long n)
{
    V *x = _alloc<V>(n);
    if (data != nullptr)
        std::memcpy(x->data, data, sizeof(*data) * static_cast<size_t>(x->length));
    return x;
}

template <class V>
static void _xfree(V *x)
{
    if (x == nullptr)
        return;
    std::free(x->data);
    std::free(x->imag);
    std::free(x);
}

// Sets up only the table of pointers, not the records. Each slot must hold a record or null before
// _xsfree runs, because that function frees every slot.
template <class L>
static L *_xsalloc(long n)
{
    L *xs = static_cast<L *>(safe_malloc(sizeof(L)));
    xs->num_vector = n;
    xs->vector = static_cast<decltype(xs->vector)>(safe_malloc_array(_slots(n), sizeof(*xs->vector)));
    return xs;
}

template <class L>
static void _xsfree(L *xs)
{
    if (xs == nullptr)
        return;
    if (xs->vector != nullptr) {
        for (long i = 0; i < xs->num_vector; i++)
            _xfree(xs->vector[i]);
        std::free(xs->vector);
    }
    std::free(xs);
}

// p is taken by reference because the reallocation may move the array. Only elements from the old
// length onwards are cleared, and n must not be below from.
template <class V>
static void _grow_part(_elem<V> *&p, long from, long n)
{
    using T = _elem<V>;
    p = static_cast<T *>(safe_realloc_array(p, _slots(n), sizeof(T)));
    std::memset(p + from, 0, sizeof(T) * static_cast<size_t>(n - from));
}

template <class V>
static V *_xrealloc(V *x, long n)
{
    if (n < 0)
        n = 0;
    // Shrinking keeps the storage and only lowers length. Growing again clears from the current
    // length, so going from 8 to 3 and back to 8 leaves elements 3 to 7 at zero, not at their old
    // values. Growth can move the arrays but not the record, so x stays valid while saved data
    // pointers may not.
    if (n > x->length) {
        _grow_part<V>(x->data, x->length, n);
        // The imaginary part keeps pace so that no operation reads past it.
        if (x->imag != nullptr)
            _grow_part<V>(x->imag, x->length, n);
    }
    x->length = n;
    return x;
}

// Both parts go through the same f, and the result is complex exactly when the source is. The
// source is left untouched.
template <class VD, class VS, class F>
static VD *_convert(VS *src, F f)
{
    VD *x = _alloc<VD>(src->length);
    for (long k = 0; k < src->length; k++)
        x->data[k] = f(src->data[k]);
    if (src->imag != nullptr) {
        _ialloc(x);
        for (long k = 0; k < src->length; k++)
            x->imag[k] = f(src->imag[k]);
    }
    return x;
}

// The named forms, one line per element type.
#define _SP_VECTOR_FUNCS(V, P, R)                                                      \
    V x##P##valloc(long n) { return _alloc<V##_STRUCT>(n); }                           \
    V x##P##vrialloc(long n) { return _rialloc<V##_STRUCT>(n); }                       \
    void P##vialloc(V x) { _ialloc(x); }                                               \
    void P##vifree(V x) { _ifree(x); }                                                 \
    void P##vreal(V x) { _ifree(x); }                                                  \
    void P##vimag(V x) { _imag(x); }                                                   \
    V x##P##vreal(V x) { return _xreal(x); }                                           \
    V x##P##vimag(V x)                                                                 \
    {                                                                                  \
        if (x->imag == nullptr)                                                        \
            return _xinit<V##_STRUCT, R>(0, 0, static_cast<R>(x->length));             \
        V y = _alloc<V##_STRUCT>(x->length);                                           \
        std::memcpy(y->data, x->imag, sizeof(*x->imag) * static_cast<size_t>(x->length)); \
        return y;                                                                      \
    }                                                                                  \
    V x##P##vinit(R start, R incr, R end) { return _xinit<V##_STRUCT, R>(start, incr, end); } \
    void P##vinit(V x, R start, R incr, R end) { _vinit(x, start, incr, end); }        \
    void P##viinit(V x, R start, R incr, R end) { _viinit(x, start, incr, end); }      \
    V x##P##vriinit(R start, R incr, R end) { return _xriinit<V##_STRUCT, R>(start, incr, end); } \
    void P##vcopy(V dst, V src) { _copy(dst, src); }                                   \
    void P##vpaste(V dst, V src, long pos, long len, int add) { _paste(dst, src, pos, len, add); } \
    V x##P##vcut(V src, long offset, long len) { return _xcut(src, offset, len); }     \
    V x##P##vcat(V a, V b) { return _xcat(a, b); }                                     \
    V x##P##vclone(V src) { return _xclone(src); }                                     \
    void P##vriswap(V x) { _riswap(x); }                                               \
    V x##P##vriswap(V x)                                                               \
    {                                                                                  \
        V y = _xclone(x);                                                              \
        _riswap(y);                                                                    \
        return y;                                                                      \
    }                                                                                  \
    void P##vconj(V x) { _conj(x); }                                                   \
    V x##P##vconj(V x)                                                                 \
    {                                                                                  \
        V y = _xclone(x);                                                              \
        _conj(y);                                                                      \
        return y;                                                                      \
    }                                                                                  \
    V x##P##vcplx(V re, V im) { return _xcplx(re, im); }                               \
    V x##P##vset(_elem<V##_STRUCT> *data, long n) { return _xset<V##_STRUCT>(data, n); } \
    V x##P##vsetnew(const _elem<V##_STRUCT> *data, long n) { return _xsetnew<V##_STRUCT>(data, n); } \
    void x##P##vfree(V x) { _xfree(x); }                                               \
    V##S x##P##vsalloc(long n) { return _xsalloc<V##S_STRUCT>(n); }                    \
    void x##P##vsfree(V##S xs) { _xsfree(xs); }                                        \
    V x##P##vrealloc(V x, long n)                                                      \
    {                                                                                  \
        if (x == nullptr)                                                              \
            return _xinit<V##_STRUCT, R>(0, 0, static_cast<R>(n));                     \
        return _xrealloc(x, n);                                                        \
    }

// The third argument is the type used for ramp arithmetic. Short records use long, so a ramp's
// bounds may exceed 16 bits and only the stored elements wrap. Reallocating a null record builds a
// ramp with start and increment 0: for n = 4 the count is 4 and every element is zero. For n = 0
// that same path prints "wrong value" and returns an empty record.
_SP_VECTOR_FUNCS(DVECTOR, d, double)
_SP_VECTOR_FUNCS(FVECTOR, f, float)
_SP_VECTOR_FUNCS(LVECTOR, l, long)
_SP_VECTOR_FUNCS(SVECTOR, s, long)

#undef _SP_VECTOR_FUNCS

DVECTOR xfvtod(FVECTOR x)
{
    return _convert<DVECTOR_STRUCT>(x, [](float v) { return static_cast<double>(v); });
}

DVECTOR xsvtod(SVECTOR x)
{
    return _convert<DVECTOR_STRUCT>(x, [](short v) { return static_cast<double>(v); });
}

FVECTOR xdvtof(DVECTOR x)
{
    // Narrowing rounds to float precision, so converting to float and back need not restore the
    // original doubles. The conversions from short and from float to double are exact.
    return _convert<FVECTOR_STRUCT>(x, [](double v) { return static_cast<float>(v); });
}

FVECTOR xsvtof(SVECTOR x)
{
    return _convert<FVECTOR_STRUCT>(x, [](short v) { return static_cast<float>(v); });
}

LVECTOR xdvtol(DVECTOR x)
{
    return _convert<LVECTOR_STRUCT>(x, [](double v) { return sp_dtol(v); });
}

LVECTOR xsvtol(SVECTOR x)
{
    return _convert<LVECTOR_STRUCT>(x, [](short v) { return static_cast<long>(v); });
}

// 32-bit truncation, then the low 16 bits: 32768 becomes -32768.
SVECTOR xdvtos(DVECTOR x)
{
    // Values beyond 16 bits wrap instead of being clipped: 40000.7 is cut to 40000 and stored as
    // -25536. Scale or limit samples beforehand where that matters.
    return _convert<SVECTOR_STRUCT>(x, [](double v) { return sp_wrap16(sp_dtoi(v)); });
}

} // namespace quil
