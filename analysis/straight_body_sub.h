// F0 helpers of the analysis routines: the F0 text file reader, resampling
// of a track to another frame shift, the F0 guess for unvoiced frames, time
// expansion, the index-carrying quicksort, the nine analysis window tables
// and small FFT helpers. Fatal input errors end the process with status 1.
#ifndef QUIL_ANALYSIS_STRAIGHT_BODY_SUB_H
#define QUIL_ANALYSIS_STRAIGHT_BODY_SUB_H

#include "sp/vector.h"

namespace quil {

// First line "# FrameShift=<ms>" or "#FrameShift=<ms>", then one frame per
// line (its first field; negative, unreadable or non-finite values give 0).
// Lines are read in pieces of at most 190 characters. Failures end the
// process with status 1.
DVECTOR xdvread_cf0file(const char *path, double *shift);
// The same without ending the process: null with *error set to one of the
// CF0_ codes.
enum { CF0_OK = 0, CF0_OPEN = 1, CF0_FORMAT = 2, CF0_NOKEY = 3 };
DVECTOR read_cf0file(const char *path, double *shift, int *error);

// Track resampled from frames of d_old ms to frames of d_new ms; voiced
// pairs are interpolated, other positions take the nearer frame. Either
// shift not above 0 ends the process; an empty track gives an empty one.
DVECTOR xget_interp_f0(DVECTOR f0, double d_old, double d_new);
// F0 to use at frame t: f0[t] when voiced, else the windowed mean leaning
// towards 160 Hz with the share of unvoiced frames. 0 with a message for t
// outside the track; a shift of 0 or less makes the window the frame alone.
double sb_extractf0(DVECTOR f0, long t, double ahead, double back, double shift);
// out[k] = x[clamp(base + o[k], 0, n - 1)] - x[base], n bounded by len(x);
// null with a message for a base outside x or n < 1.
DVECTOR sb_xtimeexpand(DVECTOR x, LVECTOR o, long base, long n);

// Ascending sort of a[left..right] by the first-element-pivot partition,
// every swap applied to index too. Recursion depth is logarithmic.
void ss_quicksort(double *a, long left, long right, LVECTOR index);
// Order of a[0..n-1]: a[idx[0]] <= a[idx[1]] <= ...; a is not changed.
LVECTOR ss_xqsortidx(double *a, long n);
// The same sort over a plain index array (null: no index).
void quicksort(double *a, long left, long right, long *index);

// Window tables (new vectors of n values unless said otherwise).
DVECTOR sb_xwintable(long n, double *sum);
DVECTOR sb_xgetsmoothwin_s(double b, long n);
DVECTOR sb_xgetsmoothwin_s2(double b, long n);
// 2 floor(x) + 1 values (one for x below 1).
DVECTOR sb_xgetsmoothwin(double x);
DVECTOR sb_xgetdoublewin(double b, long n, double s);
DVECTOR sb_xgetsinglewin(double b, long n, double *sum);
DVECTOR sb_xgetsinglewin2(double b, long n, double c);
// min(n, len(w)) values.
DVECTOR sb_xgetdoublewin2(DVECTOR w, double b, long n, double g);
DVECTOR sb_xgetpswin(DVECTOR w, double a, double b);

// FFT helpers; products run over the shorter of x and w.
DVECTOR sb_xcutsig(DVECTOR x, long start, long len);
DVECTOR sb_xgetdbfftpow(DVECTOR p, DVECTOR q, double e);
LVECTOR sb_xfindregion(DVECTOR x, double t, int inclusive);
DVECTOR sb_xgetfftpow(DVECTOR x, DVECTOR w, long fftl, double e);
DVECTOR sb_xgetfftangle(DVECTOR x, DVECTOR w, long fftl);
DVECTOR sb_xgetfftgrpdly(DVECTOR x, DVECTOR w, long fftl);

// The library's quotient: n / 1e-10 for a zero divisor, 0 / 0 = 0.
inline double sb_div(double n, double d)
{
    if (d != 0.0)
        return n / d;
    return n == 0.0 ? 0.0 : n / 1e-10;
}

} // namespace quil

#endif
