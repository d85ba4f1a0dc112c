// Scalar helpers of the signal-processing library: the warning switch, the
// process-wide linear congruential generator and its Gaussian noise,
// rounding, decibels, number text, complex log / exp on (re, im) locations,
// and the defined (saturating) double to integer conversions.
#ifndef QUIL_SP_BASIC_H
#define QUIL_SP_BASIC_H

#include <cstddef>

namespace quil {

// Divide-by-zero and log-of-zero warnings go to stderr only while non-zero.
// 0 at load; only sp_warn_on / sp_warn_off write it.
extern int sp_warning;
void sp_warn_on();
void sp_warn_off();

// One process-wide seed (1 at load), safe to draw from in several threads;
// the draws of concurrent callers interleave.
double simple_random();
double simple_gnoise(double sigma);
void randsort(void *base, int n, int size);
int randsort_numcmp(const void *a, const void *b);

// Stable merge sort that stays in bounds whatever the comparison returns
// (randsort's comparison is not even consistent between calls).
void sp_sort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *));

long factorial(int n);
void decibel(double *x, long n);
void decibelp(double *x, long n);
// floor(x + 0.5): halves round up, also for negative x.
double round(double x);
double fix(double x);
double rem(double x, double y);
void ftos(char *dst, double x);

// In place. A zero real with no imaginary part gives ln(1e-10).
void clog(double *re, double *im);
void clogf(float *re, float *im);
void cexp(double *re, double *im);
void cexpf(float *re, float *im);

// ln(1e-10), the library's logarithm of 0.
constexpr double SP_LOG_ZERO = -23.025850929940457;

// Truncation toward zero that saturates out of range; NaN gives 0.
long sp_dtol(double x);
int sp_dtoi(double x);
// Low 16 bits of a 64-bit value, as the 16-bit records store results.
inline short sp_wrap16(long v)
{
    return static_cast<short>(static_cast<unsigned short>(static_cast<unsigned long>(v) & 0xffffu));
}

} // namespace quil

#endif
