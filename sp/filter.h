// Filtering of vector records: direct-form recursive filtering, direct and
// transform (overlap-add) convolution, the Kaiser-windowed sinc low-pass
// design, phase unwrapping and phase angles. b are the feed-forward and a
// the feedback coefficients. Outputs are complex when any input is.
#ifndef QUIL_SP_FILTER_H
#define QUIL_SP_FILTER_H

#include "sp/vector.h"

namespace quil {

// y[n] = (sum b[k] x[n-k] - sum_{k>=1} a[k] y[n-k]) / a[0], x.length
// samples. a[0] is not tested for zero.
DVECTOR xdvfilter(DVECTOR b, DVECTOR a, DVECTOR x);
// Linear convolution, a.length + b.length - 1 samples.
DVECTOR xdvconv(DVECTOR a, DVECTOR b);
// FIR filtering by overlap-add on transforms of at least fftl points: the
// full x.length + b.length - 1 samples, or (m, m2) the first x.length.
DVECTOR xdvfftfilt(DVECTOR b, DVECTOR x, long fftl);
DVECTOR xdvfftfiltm(DVECTOR b, DVECTOR x, long fftl);
DVECTOR xdvfftfiltm2(DVECTOR b, DVECTOR x, long fftl);

// c sin(x) / x; c at x == 0.
double sinc(double x, double c);
// Low-pass with cutoff as a fraction of half the sampling rate; the centre
// tap is gain x cutoff.
DVECTOR xdvlowpass(double cutoff, double sidelobe, double trans, double gain);

// Folds into [min, min + 2 pi) and removes jumps larger than cutoff
// (pi when cutoff <= 0).
void dvunwrap(DVECTOR x, double cutoff);
// Phase of each element (0 for a real record and for 0 + 0i); the record
// becomes real.
void dvangle(DVECTOR x);
DVECTOR xdvangle(DVECTOR x);

} // namespace quil

#endif
