// Filter design and filtering of the analysis routines: window-method FIR
// low-pass and band-pass, Butterworth and Chebyshev type I IIR designs
// through the bilinear transform with prewarping, zero-phase IIR filtering
// and decimation; and the linear interpolation at unsorted queries with
// the voicing check of an F0 track. Frequencies are fractions of the
// Nyquist frequency.
#ifndef QUIL_ANALYSIS_TEMPO_SUB_H
#define QUIL_ANALYSIS_TEMPO_SUB_H

#include "sp/vector.h"

namespace quil {

// n + 1 Hamming-windowed sinc taps, wc clamped to [0, 1] (NaN as 1); n = 0
// gives the one tap wc, n < 0 null.
DVECTOR fir1(long n, double wc);
// Band-pass from f1 to f2, taps summing to 1. Edges outside [0, 1] or
// reversed end the process with status 1.
DVECTOR fir1bp(long n, double f1, double f2);
// Analog prototypes: n poles as a complex vector, conjugate pairs first
// (positive imaginary part first), the real pole of odd n last.
DVECTOR buttap(long n);
DVECTOR chebap(long n, double rp, double *gain);
// Bilinear transform of the prototype: the list [b, a] of n + 1 values.
DVECTORS a2dbil(DVECTOR poles, double gain, double wn, int highpass);
// High-pass Butterworth / low-pass Chebyshev of order 2..16 (else null with
// "2 <= Order <= 16\n"); wn clamped to [0, 1].
DVECTORS butter(long n, double wn);
DVECTORS cheby(long n, double rp, double wn);
// Forward then backward pass with zero state, len(x) samples; coefficients
// are normalised by a[0] (null when a[0] is 0 or a is empty).
DVECTOR xdvfiltfilt(DVECTOR b, DVECTOR a, DVECTOR x);
// Every r-th sample after a Chebyshev low-pass at 0.8 / r; null for r < 1.
DVECTOR decimate(DVECTOR x, long r);

// Linear interpolation of the ascending table (x, y) at queries in any
// order; null with "Failed: Interpolation\n" when a query lies outside or
// the table has fewer than two entries.
DVECTOR interp1l(DVECTOR x, DVECTOR y, DVECTOR q);
// Per element of r: 1 when max(1e-5, r)^2 > 0.99 or f0 is 0, else 0. Null
// when f0 is shorter than r.
DVECTOR getf0var(DVECTOR f0, DVECTOR r);

} // namespace quil

#endif
