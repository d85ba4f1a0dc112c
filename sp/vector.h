// Vector records of the signal-processing library: double, float, 64-bit and
// 16-bit elements with an optional imaginary part, and counted lists of them.
//
// Naming: a leading x returns a new record the caller frees with the free
// function of its type (xdvfree ...); without it the first argument changes
// in place. Letters d, f, l, s give the element type; i acts on the
// imaginary part, ri on both. A record is complex exactly when imag is
// non-null. data always holds at least one element, also for length 0.
#ifndef QUIL_SP_VECTOR_H
#define QUIL_SP_VECTOR_H

namespace quil {

static_assert(sizeof(long) == 8, "the library's long elements are 64-bit");

typedef struct DVECTOR_STRUCT {
    long length;
    double *data;
    double *imag;
} *DVECTOR;

typedef struct FVECTOR_STRUCT {
    long length;
    float *data;
    float *imag;
} *FVECTOR;

typedef struct LVECTOR_STRUCT {
    long length;
    long *data;
    long *imag;
} *LVECTOR;

typedef struct SVECTOR_STRUCT {
    long length;
    short *data;
    short *imag;
} *SVECTOR;

// Lists own every non-null member; vector has max(num_vector, 1) slots.
typedef struct DVECTORS_STRUCT {
    long num_vector;
    DVECTOR *vector;
} *DVECTORS;

typedef struct FVECTORS_STRUCT {
    long num_vector;
    FVECTOR *vector;
} *FVECTORS;

typedef struct LVECTORS_STRUCT {
    long num_vector;
    LVECTOR *vector;
} *LVECTORS;

typedef struct SVECTORS_STRUCT {
    long num_vector;
    SVECTOR *vector;
} *SVECTORS;

// n zeros (n < 0 taken as 0), real / complex.
DVECTOR xdvalloc(long n);
FVECTOR xfvalloc(long n);
LVECTOR xlvalloc(long n);
SVECTOR xsvalloc(long n);
DVECTOR xdvrialloc(long n);
FVECTOR xfvrialloc(long n);
LVECTOR xlvrialloc(long n);
SVECTOR xsvrialloc(long n);

// New zero imaginary part (replacing any old one).
void dvialloc(DVECTOR x);
void fvialloc(FVECTOR x);
void lvialloc(LVECTOR x);
void svialloc(SVECTOR x);
// Drop the imaginary part; dvreal is the same as dvifree.
void dvifree(DVECTOR x);
void fvifree(FVECTOR x);
void lvifree(LVECTOR x);
void svifree(SVECTOR x);
void dvreal(DVECTOR x);
void fvreal(FVECTOR x);
void lvreal(LVECTOR x);
void svreal(SVECTOR x);
// The imaginary part becomes the (real) record; a real record is zeroed.
void dvimag(DVECTOR x);
void fvimag(FVECTOR x);
void lvimag(LVECTOR x);
void svimag(SVECTOR x);
// Real copies of the real / imaginary part (zeros for a real record).
DVECTOR xdvreal(DVECTOR x);
FVECTOR xfvreal(FVECTOR x);
LVECTOR xlvreal(LVECTOR x);
SVECTOR xsvreal(SVECTOR x);
DVECTOR xdvimag(DVECTOR x);
FVECTOR xfvimag(FVECTOR x);
LVECTOR xlvimag(LVECTOR x);
SVECTOR xsvimag(SVECTOR x);

// Ramps start, start + incr, ... up to end; incr 0 makes end the count.
// A wrong direction prints "bad increment value\n", a count below 1
// "wrong value\n"; both give an empty record.
DVECTOR xdvinit(double start, double incr, double end);
FVECTOR xfvinit(float start, float incr, float end);
LVECTOR xlvinit(long start, long incr, long end);
SVECTOR xsvinit(long start, long incr, long end);
// In place; with incr 0 and end < 1 the whole record is filled silently.
void dvinit(DVECTOR x, double start, double incr, double end);
void fvinit(FVECTOR x, float start, float incr, float end);
void lvinit(LVECTOR x, long start, long incr, long end);
void svinit(SVECTOR x, long start, long incr, long end);
void dviinit(DVECTOR x, double start, double incr, double end);
void fviinit(FVECTOR x, float start, float incr, float end);
void lviinit(LVECTOR x, long start, long incr, long end);
void sviinit(SVECTOR x, long start, long incr, long end);
DVECTOR xdvriinit(double start, double incr, double end);
FVECTOR xfvriinit(float start, float incr, float end);
LVECTOR xlvriinit(long start, long incr, long end);
SVECTOR xsvriinit(long start, long incr, long end);

// Copies the common prefix; imag only when both have one.
void dvcopy(DVECTOR dst, DVECTOR src);
void fvcopy(FVECTOR dst, FVECTOR src);
void lvcopy(LVECTOR dst, LVECTOR src);
void svcopy(SVECTOR dst, SVECTOR src);

// Writes (add != 0: adds) len elements of src (all for len <= 0) at pos;
// positions outside dst are skipped.
void dvpaste(DVECTOR dst, DVECTOR src, long pos, long len, int add);
void fvpaste(FVECTOR dst, FVECTOR src, long pos, long len, int add);
void lvpaste(LVECTOR dst, LVECTOR src, long pos, long len, int add);
void svpaste(SVECTOR dst, SVECTOR src, long pos, long len, int add);

// len elements from offset; outside src they are 0.
DVECTOR xdvcut(DVECTOR src, long offset, long len);
FVECTOR xfvcut(FVECTOR src, long offset, long len);
LVECTOR xlvcut(LVECTOR src, long offset, long len);
SVECTOR xsvcut(SVECTOR src, long offset, long len);

// a followed by b; complex when either is.
DVECTOR xdvcat(DVECTOR a, DVECTOR b);
FVECTOR xfvcat(FVECTOR a, FVECTOR b);
LVECTOR xlvcat(LVECTOR a, LVECTOR b);
SVECTOR xsvcat(SVECTOR a, SVECTOR b);

DVECTOR xdvclone(DVECTOR src);
FVECTOR xfvclone(FVECTOR src);
LVECTOR xlvclone(LVECTOR src);
SVECTOR xsvclone(SVECTOR src);

// Exchange data and imag (a real record first gets a zero imaginary part).
void dvriswap(DVECTOR x);
void fvriswap(FVECTOR x);
void lvriswap(LVECTOR x);
void svriswap(SVECTOR x);
DVECTOR xdvriswap(DVECTOR x);
FVECTOR xfvriswap(FVECTOR x);
LVECTOR xlvriswap(LVECTOR x);
SVECTOR xsvriswap(SVECTOR x);

// Negate the imaginary part.
void dvconj(DVECTOR x);
void fvconj(FVECTOR x);
void lvconj(LVECTOR x);
void svconj(SVECTOR x);
DVECTOR xdvconj(DVECTOR x);
FVECTOR xfvconj(FVECTOR x);
LVECTOR xlvconj(LVECTOR x);
SVECTOR xsvconj(SVECTOR x);

// Complex record from the data arrays of re and im (either may be null;
// both null gives null).
DVECTOR xdvcplx(DVECTOR re, DVECTOR im);
FVECTOR xfvcplx(FVECTOR re, FVECTOR im);
LVECTOR xlvcplx(LVECTOR re, LVECTOR im);
SVECTOR xsvcplx(SVECTOR re, SVECTOR im);

// Wraps a malloc'd array without copying: the record then owns and frees it.
DVECTOR xdvset(double *data, long n);
FVECTOR xfvset(float *data, long n);
LVECTOR xlvset(long *data, long n);
SVECTOR xsvset(short *data, long n);
// Copies n elements of data into a new record.
DVECTOR xdvsetnew(const double *data, long n);
FVECTOR xfvsetnew(const float *data, long n);
LVECTOR xlvsetnew(const long *data, long n);
SVECTOR xsvsetnew(const short *data, long n);

// Null is ignored.
void xdvfree(DVECTOR x);
void xfvfree(FVECTOR x);
void xlvfree(LVECTOR x);
void xsvfree(SVECTOR x);

// Lists of n null slots; freeing a list frees its members.
DVECTORS xdvsalloc(long n);
FVECTORS xfvsalloc(long n);
LVECTORS xlvsalloc(long n);
SVECTORS xsvsalloc(long n);
void xdvsfree(DVECTORS xs);
void xfvsfree(FVECTORS xs);
void xlvsfree(LVECTORS xs);
void xsvsfree(SVECTORS xs);

// Sets length to n (negative as 0), zero-filling grown elements; a null x
// gives n zeros. Returns x. A complex record grows its imaginary part too.
DVECTOR xdvrealloc(DVECTOR x, long n);
FVECTOR xfvrealloc(FVECTOR x, long n);
LVECTOR xlvrealloc(LVECTOR x, long n);
SVECTOR xsvrealloc(SVECTOR x, long n);

// Conversions, both parts. To integers: truncation toward zero, saturating
// out of range; xdvtos truncates to 32 bits and keeps the low 16 bits.
DVECTOR xfvtod(FVECTOR x);
DVECTOR xsvtod(SVECTOR x);
FVECTOR xdvtof(DVECTOR x);
FVECTOR xsvtof(SVECTOR x);
LVECTOR xdvtol(DVECTOR x);
LVECTOR xsvtol(SVECTOR x);
SVECTOR xdvtos(DVECTOR x);

} // namespace quil

#endif
