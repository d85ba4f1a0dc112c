// The library's transform: in-place radix-2 complex FFT on separate real and
// imaginary arrays, spectrum rearrangements, and the vector wrappers that
// zero-pad to a power of two and derive magnitude, power, phase, group
// delay, convolution and cepstra.
//
// Forward: X[k] = sum x[t] e^(-2 pi i k t / n); inverse: (1/n) sum X[k]
// e^(+2 pi i k t / n). Bin k is element k; bins above n/2 are the negative
// frequencies.
#ifndef QUIL_SP_FFT_H
#define QUIL_SP_FFT_H

#include "sp/complex.h"
#include "sp/vector.h"

namespace quil {

// 1 on success; 0 (arrays unchanged, message on stderr) when n is not a
// power of two of at least 2.
long fft(double *re, double *im, long n, int inverse);
long fftf(float *re, float *im, long n, int inverse);
long cfft(DCOMPLEX c, int inverse);

// The exponent m: 1 for n < 3, else the smallest m >= 2 with 2^m >= n.
long nextpow2(long n);

// Mirror bins 1 .. n - trunc(n/2) - 1 onto the negative frequencies,
// conjugated. Either array may be null.
void fftturn(double *re, double *im, long n);
void fftturnf(float *re, float *im, long n);
void dvfftturn(DVECTOR x);
void fvfftturn(FVECTOR x);
void cfftturn(DCOMPLEX c);
// Rotation: new element k = old element (k + trunc(n/2)) mod n.
void fftshift(double *re, double *im, long n);
void fftshiftf(float *re, float *im, long n);
void dvfftshift(DVECTOR x);
void fvfftshift(FVECTOR x);
void cfftshift(DCOMPLEX c);

// Replace n real samples by the magnitude / power / phase of their
// spectrum (n a power of two); always 1.
long rfftabs(double *x, long n);
long rfftpow(double *x, long n);
long rfftangle(double *x, long n);

// In place over length points (a real record gets a zero imaginary part).
long dvfft(DVECTOR x);
long dvifft(DVECTOR x);
long fvfft(FVECTOR x);
long fvifft(FVECTOR x);

// The wrappers below work on N = 2^nextpow2(max(fftl, length)) points.
DVECTOR xdvfft(DVECTOR x, long fftl);
DVECTOR xdvifft(DVECTOR x, long fftl);
FVECTOR xfvfft(FVECTOR x, long fftl);
FVECTOR xfvifft(FVECTOR x, long fftl);
DVECTOR xdvfftabs(DVECTOR x, long fftl);
FVECTOR xfvfftabs(FVECTOR x, long fftl);
DVECTOR xdvfftpower(DVECTOR x, long fftl);
FVECTOR xfvfftpower(FVECTOR x, long fftl);
DVECTOR xdvfftangle(DVECTOR x, long fftl);
// Circular convolution over N = 2^nextpow2(max(fftl, a.length, b.length))
// points (the linear one when N >= a.length + b.length - 1).
DVECTOR xdvfftconv(DVECTOR a, DVECTOR b, long fftl);
FVECTOR xfvfftconv(FVECTOR a, FVECTOR b, long fftl);
// N group delays in samples (N = fftl for the usual power-of-two fftl at
// least x.length).
DVECTOR xdvfftgrpdly(DVECTOR x, long fftl);

// Cepstrum -> complex spectrum (forward transform, complex exp), in place.
void dvceptospec(DVECTOR c);
// Spectrum -> real cepstrum (magnitude, log with ln(1e-10) for 0, inverse
// transform, real part), in place.
void dvspectocep(DVECTOR x);
DVECTOR xdvrceps(DVECTOR x, long fftl);
DVECTOR xdvmpceps(DVECTOR x, long fftl);
// Minimum-phase folding: c[0] kept, c[1 .. trunc(n/2) - 1] doubled, the
// rest 0.
void dvceptompc(DVECTOR c);
// Lifter over an n-point cepstrum: lif >= 0 zeroes lif < k < n - lif;
// lif < 0 zeroes k <= -lif and k >= n + lif.
void dvlif(DVECTOR c, long n, long lif);
// |mag| e^(i phs); either may be null (both null gives null).
DVECTOR xdvcspec(DVECTOR mag, DVECTOR phs);
DCOMPLEX xvfft(DVECTOR re, DVECTOR im, long n, int inverse);

} // namespace quil

#endif
