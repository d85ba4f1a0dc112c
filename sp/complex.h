// Complex vectors held as two real vector records (real parts, imaginary
// parts), in double and float: allocation, copying, release, the complex
// exponential and power / magnitude spectra. Both parts are owned and have
// `length` elements.
#ifndef QUIL_SP_COMPLEX_H
#define QUIL_SP_COMPLEX_H

#include "sp/vector.h"

namespace quil {

typedef struct DCOMPLEX_STRUCT {
    long length;
    DVECTOR real;
    DVECTOR imag;
} *DCOMPLEX;

typedef struct FCOMPLEX_STRUCT {
    long length;
    FVECTOR real;
    FVECTOR imag;
} *FCOMPLEX;

// n zeros in both parts (n < 0 taken as 0).
DCOMPLEX xdcalloc(long n);
FCOMPLEX xfcalloc(long n);
// Parts made by xdvinit(0, 0, n): n < 1 prints "wrong value\n" and gives
// empty parts.
DCOMPLEX xdczeros(long n);
FCOMPLEX xfczeros(long n);
// xdczeros(n), then the given parts copied in (either may be null).
DCOMPLEX xdccreate(DVECTOR re, DVECTOR im, long n);
FCOMPLEX xfccreate(FVECTOR re, FVECTOR im, long n);
// Copies the common prefix of each given part.
void dccopy(DCOMPLEX c, DVECTOR re, DVECTOR im);
void fccopy(FCOMPLEX c, FVECTOR re, FVECTOR im);
// Null is ignored.
void xdcfree(DCOMPLEX c);
void xfcfree(FCOMPLEX c);

// (a, b) -> (e^a cos b, e^a sin b), in place / on a copy.
void dcexp(DCOMPLEX c);
DCOMPLEX xdcexp(DCOMPLEX c);
// n elements of e^(re + i im); a missing part counts as 0. Elements past
// the end of a given part count as 0 too.
DCOMPLEX xdvcexp(DVECTOR re, DVECTOR im, long n);
// n elements of re^2 + im^2 / sqrt(re^2 + im^2), with the same rule.
DVECTOR xdvcpower(DVECTOR re, DVECTOR im, long n);
DVECTOR xdvcabs(DVECTOR re, DVECTOR im, long n);
DVECTOR xdcpower(DCOMPLEX c);
DVECTOR xdcabs(DCOMPLEX c);

} // namespace quil

#endif
