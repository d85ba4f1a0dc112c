// Element-wise arithmetic over the vector records: reductions, transforms,
// selection, and the operator-string functions ("+", "-", "*", "/", "^",
// a leading "!" swapping the operands). In-place forms change their first
// argument; x forms work on a clone. A zero divisor turns the numerator n
// into n / 1e-10 (0 / 0 stays 0).
#ifndef QUIL_SP_VOPERATE_H
#define QUIL_SP_VOPERATE_H

#include "sp/vector.h"

namespace quil {

// Reductions over the real part.
long svsum(SVECTOR x);
long lvsum(LVECTOR x);
float fvsum(FVECTOR x);
double dvsum(DVECTOR x);
long svsqsum(SVECTOR x);
long lvsqsum(LVECTOR x);
float fvsqsum(FVECTOR x);
double dvsqsum(DVECTOR x);
long svabssum(SVECTOR x);
long lvabssum(LVECTOR x);
float fvabssum(FVECTOR x);
double dvabssum(DVECTOR x);
// First extreme; its position through index when non-null. length >= 1.
short svmax(SVECTOR x, long *index);
long lvmax(LVECTOR x, long *index);
float fvmax(FVECTOR x, long *index);
double dvmax(DVECTOR x, long *index);
short svmin(SVECTOR x, long *index);
long lvmin(LVECTOR x, long *index);
float fvmin(FVECTOR x, long *index);
double dvmin(DVECTOR x, long *index);
// 0 when either is null; lengths that differ end the process.
float fvdot(FVECTOR a, FVECTOR b);
double dvdot(DVECTOR a, DVECTOR b);

// Running sums / products, real and imaginary parts separately.
void lvcumsum(LVECTOR x);
void fvcumsum(FVECTOR x);
void dvcumsum(DVECTOR x);
LVECTOR xlvcumsum(LVECTOR x);
FVECTOR xfvcumsum(FVECTOR x);
DVECTOR xdvcumsum(DVECTOR x);
void lvcumprod(LVECTOR x);
void fvcumprod(FVECTOR x);
void dvcumprod(DVECTOR x);
LVECTOR xlvcumprod(LVECTOR x);
FVECTOR xfvcumprod(FVECTOR x);
DVECTOR xdvcumprod(DVECTOR x);

// Clamp the real part from below (scmax) / above (scmin).
void svscmax(SVECTOR x, short v);
void lvscmax(LVECTOR x, long v);
void fvscmax(FVECTOR x, float v);
void dvscmax(DVECTOR x, double v);
void svscmin(SVECTOR x, short v);
void lvscmin(LVECTOR x, long v);
void fvscmin(FVECTOR x, float v);
void dvscmin(DVECTOR x, double v);

// Sign (complex: z / |z|).
void svsign(SVECTOR x);
void lvsign(LVECTOR x);
void fvsign(FVECTOR x);
void dvsign(DVECTOR x);
SVECTOR xsvsign(SVECTOR x);
LVECTOR xlvsign(LVECTOR x);
FVECTOR xfvsign(FVECTOR x);
DVECTOR xdvsign(DVECTOR x);
// Square (complex: |z|^2, imaginary part released).
void svsquare(SVECTOR x);
void lvsquare(LVECTOR x);
void fvsquare(FVECTOR x);
void dvsquare(DVECTOR x);
SVECTOR xsvsquare(SVECTOR x);
LVECTOR xlvsquare(LVECTOR x);
FVECTOR xfvsquare(FVECTOR x);
DVECTOR xdvsquare(DVECTOR x);
// Magnitude (complex: |z|, imaginary part released).
void svabs(SVECTOR x);
void lvabs(LVECTOR x);
void fvabs(FVECTOR x);
void dvabs(DVECTOR x);
SVECTOR xsvabs(SVECTOR x);
LVECTOR xlvabs(LVECTOR x);
FVECTOR xfvabs(FVECTOR x);
DVECTOR xdvabs(DVECTOR x);
// 10 log10 |x|^2; <= 0 gives -100.
void fvdecibel(FVECTOR x);
void dvdecibel(DVECTOR x);
FVECTOR xfvdecibel(FVECTOR x);
DVECTOR xdvdecibel(DVECTOR x);
// Natural log by clog; a negative real element makes the record complex.
void fvlog(FVECTOR x);
void dvlog(DVECTOR x);
FVECTOR xfvlog(FVECTOR x);
DVECTOR xdvlog(DVECTOR x);
void fvexp(FVECTOR x);
void dvexp(DVECTOR x);
FVECTOR xfvexp(FVECTOR x);
DVECTOR xdvexp(DVECTOR x);

// a = a (1 - rate) + b rate; b's missing elements act as zeros.
void dvmorph(DVECTOR a, DVECTOR b, double rate);
DVECTOR xdvmorph(DVECTOR a, DVECTOR b, double rate);
// Ascending sort of the real part.
void dvsort(DVECTOR x);
// n standard normal values from the shared generator.
FVECTOR xfvrandn(long n);
DVECTOR xdvrandn(long n);

// 1.0 where x[k] op v holds ("<=", "<", ">=", ">", "==", "!=").
DVECTOR xdvsceval(DVECTOR x, const char *op, double v);
// Positions of the non-zero elements.
LVECTOR xsvfind(SVECTOR x);
LVECTOR xlvfind(LVECTOR x);
LVECTOR xfvfind(FVECTOR x);
LVECTOR xdvfind(DVECTOR x);
DVECTOR xdvfindv(DVECTOR x);
LVECTOR xdvscfind(DVECTOR x, const char *op, double v);
DVECTOR xdvscfindv(DVECTOR x, const char *op, double v);
// y[k] = x[k + 1] - c x[k].
SVECTOR xsvcodiff(SVECTOR x, double c);
LVECTOR xlvcodiff(LVECTOR x, double c);
FVECTOR xfvcodiff(FVECTOR x, float c);
DVECTOR xdvcodiff(DVECTOR x, double c);
// y[k] = x[index[k]], 0 for an index out of range.
SVECTOR xsvremap(SVECTOR x, LVECTOR index);
LVECTOR xlvremap(LVECTOR x, LVECTOR index);
FVECTOR xfvremap(FVECTOR x, LVECTOR index);
DVECTOR xdvremap(DVECTOR x, LVECTOR index);

// a = a op b element-wise; an unknown operator ends the process.
void dvoper(DVECTOR a, const char *op, DVECTOR b);
void fvoper(FVECTOR a, const char *op, FVECTOR b);
void lvoper(LVECTOR a, const char *op, LVECTOR b);
void svoper(SVECTOR a, const char *op, SVECTOR b);
DVECTOR xdvoper(DVECTOR a, const char *op, DVECTOR b);
FVECTOR xfvoper(FVECTOR a, const char *op, FVECTOR b);
LVECTOR xlvoper(LVECTOR a, const char *op, LVECTOR b);
SVECTOR xsvoper(SVECTOR a, const char *op, SVECTOR b);
// a = a op s.
void dvscoper(DVECTOR a, const char *op, double s);
void fvscoper(FVECTOR a, const char *op, float s);
void lvscoper(LVECTOR a, const char *op, double s);
void svscoper(SVECTOR a, const char *op, double s);
DVECTOR xdvscoper(DVECTOR a, const char *op, double s);
// The same with the name used in messages and the divide-by-zero warning
// given by the caller (NULL: none), for the class layer.
void dvoper(DVECTOR a, const char *op, DVECTOR b, const char *fname, const char *warning);
void dvscoper(DVECTOR a, const char *op, double s, const char *fname, const char *warning);
FVECTOR xfvscoper(FVECTOR a, const char *op, float s);
LVECTOR xlvscoper(LVECTOR a, const char *op, double s);
SVECTOR xsvscoper(SVECTOR a, const char *op, double s);

} // namespace quil

#endif
