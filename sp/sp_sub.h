// Class form of the double vector and matrix used by the MLSA vocoder and
// its mixed excitation, with three data-less classes grouping the
// functions over them: BASIC (generator, complex log / exp, rounding),
// VOPERATE (cut, clone, running sums, operator strings) and FFTOPE (the
// transform). Storage comes from array new; an allocation failure ends the
// process through heapover() instead of throwing, so no exception leaves
// this layer. No base classes, no virtual functions.
#ifndef QUIL_SP_SP_SUB_H
#define QUIL_SP_SP_SUB_H

namespace quil {

class DVECTOR_CLASS {
public:
    long length;  // never negative
    double *data; // length elements, owned
    double *imag; // length elements or null, owned

    // Elements are not initialised unless a value is given.
    explicit DVECTOR_CLASS(long n);
    DVECTOR_CLASS(long n, double v);
    // Copies of re's and im's first n values (re null: uninitialised; im
    // null: real vector).
    DVECTOR_CLASS(long n, double *re, double *im);
    ~DVECTOR_CLASS();
    DVECTOR_CLASS(const DVECTOR_CLASS &) = delete;
    DVECTOR_CLASS &operator=(const DVECTOR_CLASS &) = delete;

    // New imaginary part (uninitialised / every element v), replacing any.
    void dvialloc();
    void dvialloc(double v);
    void dvifree();
    // First extreme of data and its position through index when non-null;
    // 0.0 at position 0 for an empty vector.
    double dvmax(long *index);
    double dvmin(long *index);
    // Standard normal values into data, then imag.
    void dvrandn();
    void dvrandn_r(long *seed);
};

class DMATRIX_CLASS {
public:
    long row;      // at least 1
    long col;      // at least 1
    double **data; // row arrays of col values, not initialised, owned

    DMATRIX_CLASS(long rows, long cols);
    ~DMATRIX_CLASS();
    DMATRIX_CLASS(const DMATRIX_CLASS &) = delete;
    DMATRIX_CLASS &operator=(const DMATRIX_CLASS &) = delete;
};

class BASIC {
public:
    // Own process-wide seed, 1 at start, safe to draw from in several
    // threads. The _r forms step the caller's seed instead.
    static double simple_random();
    static double simple_random_r(long *seed);
    static double simple_gnoise(double sigma);
    static double simple_gnoise_r(double sigma, long *seed);
    static double randn();
    static double randn_r(long *seed);
    static void clog(double *re, double *im);
    static void cexp(double *re, double *im);
    static double rem(double x, double y);
    static double roundt(double x);
};

class VOPERATE {
public:
    static void dvpaste(DVECTOR_CLASS *dst, DVECTOR_CLASS *src, long pos, long len, int add);
    static void dvcumsum(DVECTOR_CLASS *x);
    static DVECTOR_CLASS *xdvclone(DVECTOR_CLASS *x);
    static DVECTOR_CLASS *xdvcumsum(DVECTOR_CLASS *x);
    static DVECTOR_CLASS *xdvcut(DVECTOR_CLASS *x, long offset, long len);
    static DVECTOR_CLASS *xdvcplx(DVECTOR_CLASS *re, DVECTOR_CLASS *im);
    // The operator strings of the record library; divide-by-zero warnings
    // are never printed.
    static void dvoper(DVECTOR_CLASS *a, const char *op, DVECTOR_CLASS *b);
    static void dvscoper(DVECTOR_CLASS *a, const char *op, double s);
    static DVECTOR_CLASS *xdvoper(DVECTOR_CLASS *a, const char *op, DVECTOR_CLASS *b);
    static DVECTOR_CLASS *xdvscoper(DVECTOR_CLASS *a, const char *op, double s);
};

class FFTOPE {
public:
    static long nextpow2(long n);
    static long fft(double *re, double *im, long n, int inverse);
    static void fftturn(double *re, double *im, long n);
    static void fftshift(double *re, double *im, long n);
    static void dvfftturn(DVECTOR_CLASS *x);
    static void dvfftshift(DVECTOR_CLASS *x);
    static long dvfft(DVECTOR_CLASS *x);
    static long dvifft(DVECTOR_CLASS *x);
    // Same length.
    static DVECTOR_CLASS *xdvfft(DVECTOR_CLASS *x);
    static DVECTOR_CLASS *xdvifft(DVECTOR_CLASS *x);
    // N = 2^nextpow2(max(fftl, length)) points, x zero-padded.
    static DVECTOR_CLASS *xdvfft(DVECTOR_CLASS *x, long fftl);
    static DVECTOR_CLASS *xdvifft(DVECTOR_CLASS *x, long fftl);
};

// Prints "Can't malloc\n" and ends the process with status 1.
[[noreturn]] void heapover();

} // namespace quil

#endif
