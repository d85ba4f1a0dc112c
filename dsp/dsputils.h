/* The spectral arithmetic under the track joins: windows, autocorrelation
   and Levinson-Durbin prediction, conversion between prediction
   coefficients and line spectral pairs, all-pole and FIR filters that carry
   their state between calls at any order, the narrowband output high-pass,
   the pitch-synchronous analysis window, and a family of double-precision
   estimators and polynomial helpers over the utility arrays.

   Conventions: A(z) = 1 + sum a_k z^-k; float coefficient vectors hold
   a_1..a_p (the leading 1 left out), the double estimators give 1, a_1, ...
   LSPs are ascending angles in (0, pi), the odd-numbered ones (first,
   third, ...) roots of the sum polynomial A(z) + z^-(p+1) A(1/z), the
   others of the difference polynomial. Tracks and their rendering live in
   dsp/dsputils2.h. */
#ifndef ZEVA_DSPUTILS_H
#define ZEVA_DSPUTILS_H

#include <stdint.h>

#include "zuta/complexdoublearray.h"
#include "zuta/doublearray.h"
#include "zuta/floatarray.h"
#include "zuta/intarray.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Windows. hanning(n, i) = 0.5 + 0.5 cos(2 pi i / n); a window of length 0
   is 1 at i = 0 and 0 elsewhere (so a one-sample cross-fade keeps the
   outgoing sample). blackman clamps i to [0, n-1]; a window of one point
   or none is 1. */
float ZEVA_hanning(int n, int i);
float ZEVA_blackman(int n, int i, double a);
/* out = n windowed values of x centred on centre, 0 where x has none. */
void ZEVA_blackman_window(const ZUTA_doublearray *x, ZUTA_doublearray *out, int centre, int n, double a);
/* out = x / window, 0 where the window is below floor. */
void ZEVA_blackman_window_rev(const ZUTA_doublearray *x, ZUTA_doublearray *out, double a, double floor);

/* Prediction. autocorr: ac[l] = sum x[i] x[i-l], l < lags. levinson writes
   a_1..a_order from ac[0..order] and returns the prediction error; a
   silent or unusable autocorrelation gives all zeros (a flat filter), and
   a recursion that would turn unstable stops at the order it reached. */
void ZEVA_autocorr(const float *x, float *ac, int lags, int n);
float ZEVA_levinson(float *lpc, const float *ac, int order);

/* LSPs of a_1..a_order by a search on a grid of angles with the given
   step, refined by that many bisections; returns the roots found (the
   lsp entries past them are not written). The plain form searches with 4
   bisections on a grid of 0.02. */
int ZEVA_lpc_to_lsp_grid(const float *lpc, int order, float *lsp, int bisections, float step);
int ZEVA_lpc_to_lsp(const float *lpc, int order, float *lsp);
/* a_1..a_order of order ascending angles. */
void ZEVA_lsp_to_lpc(const float *lsp, int order, float *lpc);
/* Makes the angles ascend at least margin apart and keeps them margin away
   from 0 and pi (as far as n margins fit); a non-finite angle is taken for
   its neighbour plus the margin. */
void ZEVA_lsp_enforce_margin(float *lsp, int n, float margin);

/* y[j] = x[j] - sum_k a[k-1] y[j-k] and y[j] = x[j] + sum_k a[k-1] x[j-k],
   k = 1..order; mem (order values) carries the state from one call to the
   next, so two calls over the halves of a signal give one call over the
   whole. x and y may be the same array. */
void ZEVA_iir_mem(const float *x, const float *a, float *y, int n, int order, float *mem);
void ZEVA_fir_mem(const float *x, const float *a, float *y, int n, int order, float *mem);
/* The high-pass of narrowband output: second-order Butterworth at 80 Hz
   for 8 kHz samples; mem holds 2 values. In place allowed. */
void ZEVA_highpass_nb(const float *x, float *y, int n, float *mem);

/* Prediction coefficients (a_1..a_order) and LSPs of one windowed stretch;
   when fewer roots than the order are found, the missing angles are spread
   evenly between the last one found and pi. Returns the roots found. */
int ZEVA_lsp_win(const float *x, int n, int order, float *lsp, float *lpc);
/* Appends the order LSPs of x (radians) to out. */
void ZEVA_varwin_lsfs(const ZUTA_floatarray *x, int order, ZUTA_floatarray *out);

/* out = the two-sided raised-cosine window over [prev, next) peaking at
   mid, of s16 when given, else of sf; returns the mean absolute windowed
   value (0 for an empty window). The _n form reads only [0, len): samples
   before 0 count as 0 and the window stops at len. */
float ZEVA_getvarwin_at(const int16_t *s16, const float *sf, int prev, int mid, int next, ZUTA_floatarray *out);
float ZEVA_getvarwin_at_n(const int16_t *s16, const float *sf, int len, int prev, int mid, int next,
                          ZUTA_floatarray *out);
/* The window of frame i (from the end of frame i-1 over two frames) of
   wav; nothing for i outside [0, count-1), result 0 then. */
float ZEVA_track_getvarwin(const ZUTA_intarray *frames, const ZUTA_floatarray *wav, int i, ZUTA_floatarray *out);

/* Double-precision estimators and helpers; coefficient 0 is the constant
   term, the estimators' vectors start with 1. */
void ZEVA_autocorrelation(const ZUTA_doublearray *x, int nlags, ZUTA_doublearray *r);
/* Appends p coefficients (1, a_1, ..., a_p-1) by the autocorrelation
   method; a silent x gives 1 and zeros. */
void ZEVA_lpc_auto(const ZUTA_doublearray *x, int p, ZUTA_doublearray *a);
/* a = 1, a_1, ..., a_p-1 by the covariance method, with the weights w at
   both sample indices when given; 1 and zeros when p - 1 is not below the
   length of x or the system cannot be solved. */
void ZEVA_lpc_covar(const ZUTA_doublearray *x, const ZUTA_doublearray *w, int p, ZUTA_doublearray *a);
/* Appends p coefficients of the discrete all-pole iteration on 128
   frequencies (start: the autocorrelation solution). */
void ZEVA_lpc_dap(const ZUTA_doublearray *x, int p, ZUTA_doublearray *a, double step, double tolerance);
/* Direct form: y[n] = (sum b[k] x[n-k] - sum_{k>0} a[k] y[n-k]) / a[0];
   values before the start come from the histories' ends, 0 without them.
   An empty a counts as (1); a[0] = 0 leaves y empty and gives 0, else 1. */
int ZEVA_lfilter(const ZUTA_doublearray *x, const ZUTA_doublearray *b, const ZUTA_doublearray *a,
                 const ZUTA_doublearray *xhist, const ZUTA_doublearray *yhist, ZUTA_doublearray *y);
ZUTA_complexdouble polyval(const ZUTA_doublearray *c, ZUTA_complexdouble z);
double ZEVA_realpolyval(const ZUTA_doublearray *c, double x);
/* out[k] = c at exp(-i k pi / n), k < n. */
void ZEVA_freqz_partial(const ZUTA_doublearray *c, int n, ZUTA_complexdoublearray *out);
/* |mean of A[k] / B[k]| over the common length, zero B[k] left out. */
double ZEVA_mean_freqz(const ZUTA_complexdoublearray *A, const ZUTA_complexdoublearray *B);
/* Divides x by s = sqrt(sum x^2) / n and returns s; silence stays as it is
   and gives 0. */
double ZEVA_norm_signal(ZUTA_doublearray *x);

#ifdef __cplusplus
}
#endif

#endif
