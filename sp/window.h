// Analysis windows of n points written into w (nothing is written for
// n <= 1), their unit-energy forms, and allocating forms that return a new
// zero record of n elements with the window written into it. The float
// forms compute in double and store floats.
#ifndef QUIL_SP_WINDOW_H
#define QUIL_SP_WINDOW_H

#include "sp/vector.h"

namespace quil {

// 0.5 - 0.5 cos(2 pi (k+1) / (n+1)): no zero end points.
void hanning(double *w, long n);
void hanningf(float *w, long n);
// 0.54 - 0.46 cos(2 pi k / (n-1)).
void hamming(double *w, long n);
void hammingf(float *w, long n);
// 0.42 - 0.5 cos(2 pi k / (n-1)) + 0.08 cos(4 pi k / (n-1)).
void blackman(double *w, long n);
void blackmanf(float *w, long n);
// Divided by the square root of the sum of squares.
void nhanning(double *w, long n);
void nhanningf(float *w, long n);
void nhamming(double *w, long n);
void nhammingf(float *w, long n);
void nblackman(double *w, long n);
void nblackmanf(float *w, long n);
// 1 / sqrt(n).
void nboxcar(double *w, long n);
void nboxcarf(float *w, long n);

DVECTOR xdvhanning(long n);
FVECTOR xfvhanning(long n);
DVECTOR xdvhamming(long n);
FVECTOR xfvhamming(long n);
DVECTOR xdvblackman(long n);
FVECTOR xfvblackman(long n);
DVECTOR xdvnhanning(long n);
FVECTOR xfvnhanning(long n);
DVECTOR xdvnhamming(long n);
FVECTOR xfvnhamming(long n);
DVECTOR xdvnblackman(long n);
FVECTOR xfvnblackman(long n);
DVECTOR xdvnboxcar(long n);
FVECTOR xfvnboxcar(long n);

} // namespace quil

#endif
