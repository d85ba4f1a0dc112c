// Aperiodicity of the analysis routines: how far the valleys of each
// frame's harmonic spectrum lie below its peaks (band aperiodicity in dB),
// with the 2x upsampler and the warped analysis window it uses, and the
// mixing of two frame-power tracks by how strongly one of them fluctuates.
#ifndef QUIL_ANALYSIS_STRAIGHT_BODY_AP_H
#define QUIL_ANALYSIS_STRAIGHT_BODY_AP_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

// One row of nbins values (column k at k / (nbins - 1) x fs / 2) per frame
// at 0, step, 2 step ... ms, at most len(f0) frames; null on failure or for
// nbins < 2. The noise padding comes from the process-wide generator.
DMATRIX aperiodicpart4(DVECTOR x, DVECTOR f0, double fs, double shift, double step, long nbins, int verbose);
// The transform length for rate fs and the 40 Hz reference moved onto its
// bin grid.
long aperiodic_fftl(double fs, double *f_ref);
// At most n values, summing to 1.
DVECTOR xdvwin_aperiodicpart4(long n, double fs, double f_ref);
// x upsampled by L (> 0), delay removed and gain restored; null for L < 1.
DVECTOR interp(DVECTOR x, long L);
// One value per row of m: x1's power where x2's fluctuates, base where it
// is steady. Null for a base shorter than the rows or a shift not above 0.
DVECTOR sb_xtconstuv_c03(DMATRIX m, DVECTOR x1, DVECTOR x2, DVECTOR base, double a, double b, double fs,
                         double shift, long L);
// n frame powers of x^2 smoothed by w, read every step samples (0 past the
// signal), scaled to sum to total.
DVECTOR xgetpowsig(DVECTOR x, DVECTOR w, double total, double step, long pad, long n);
DVECTOR xgethannexpwin(double fs, long L);

} // namespace quil

#endif
