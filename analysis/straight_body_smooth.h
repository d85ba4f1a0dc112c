// Spectral smoothing of the analysis routines: smoothing of one spectrum
// across frequency with compensating kernels and soft rectification,
// smoothing of a spectrogram across time guided by the F0 phase, the
// optimum-smoothing compensation and the spectrogram reshaping built on it,
// and the band blending of two spectra. Spectra of n values are circular.
#ifndef QUIL_ANALYSIS_STRAIGHT_BODY_SMOOTH_H
#define QUIL_ANALYSIS_STRAIGHT_BODY_SMOOTH_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

// Process-wide band weights of sb_blendspec (n/2 + 1 values each, null
// when absent). Not reentrant.
extern DVECTOR sb_cutwindhigh;
extern DVECTOR sb_cutwindlow;

DVECTOR sb_xleveleqspec(DVECTOR S, double b, long n);
// The triangle of sb_xgetsmoothwin(n / b), cropped to the n bins around its
// centre, convolved with S. Null with a message for b not above 0.
DVECTOR sb_xsmoothfreq(DVECTOR S, double b, long n);
DVECTOR sb_xsmoothfreq_s(DVECTOR S, double b, long n);
DVECTOR sb_xsmoothfreq_s2(DVECTOR S, double b, long n);
// n a power of two (else null with a message); c holds three values.
DVECTOR sb_xsmoothfreq_c03(DVECTOR S, double b, long n, const double *c);
// (v + 1.4 ln(2 cosh(v / 1.4))) / 8 with v = 4x, in place, without overflow.
void sb_halfrectspec(DVECTOR x);
// Rows 0 .. min(len(f0), rows) - 1 become weighted means of their phase
// neighbours; a row without weight stays. Refused for shift or f_low not
// above 0.
void sb_xsmoothtime_c03(DMATRIX S, DVECTOR f0, double f_low, double shift);
// Four compensation coefficients.
DVECTOR optimumsmoothing(double eta, double p);
// In place over frames 0 .. min(rows, len(f0)) - 1; refused (message, S
// unchanged) unless 2 cols - 2 is a power of two.
void specreshape(DMATRIX S, DVECTOR f0, double fs, double eta, double p, double m, int verbose);
// Bins 0 .. n/2 of S mixed with R by band, then mirrored. n != 0 renews the
// band weights; n = 0 uses the stored ones (S unchanged when none).
void sb_blendspec(DVECTOR S, DVECTOR R, double a, double b, double fs, long n);
void sb_xfree_sub();

} // namespace quil

#endif
