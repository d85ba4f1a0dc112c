/* Order-p LPC/LSP analysis of a decoded signal, subframe by subframe, for
   the parameter-output mode of the Speex decoder: the library's decoder
   state cannot be reached, so its LSPs and excitation are estimated from
   the samples it gives. The excitation is the signal through the inverse
   filter of the LSPs handed out (memory carried across subframes and
   frames), so that the all-pole filter of those LSPs gives the signal back.
   Kept here until the engine's own LPC/LSP routines can take it over. */
#ifndef ZEVA_LSP_ESTIMATE_H
#define ZEVA_LSP_ESTIMATE_H

#include "audio/compression.h"

namespace quil {
namespace lspest {

enum { MAX_ORDER = 16 };

/* Autocorrelation r[0..p] of x[0..n-1]. */
void autocorr(const double *x, int n, int p, double *r);
/* Levinson-Durbin: a[0] = 1, a[1..p] with A(z) = sum a[k] z^-k. Returns
   the prediction error (0 for a zero signal: a is then 1, 0, ...). */
double levinson(const double *r, int p, double *a);
/* The p LSPs (radians, ascending) of a minimum-phase A(z); 0 when the
   root search did not find all of them. */
int lpc_to_lsp(const double *a, int p, double *lsp);
/* a[0..p] of the LSPs (radians, ascending, p even). */
void lsp_to_lpc(const float *lsp, int p, double *a);
/* Sorts into (margin, pi - margin) with at least margin between values. */
void lsp_enforce_margin(double *lsp, int p, double margin);
/* y = x / A(z) and y = A(z) x with memory mem[0..p-1] (newest first). */
void allpole(const double *a, int p, const double *x, int n, double *y, double *mem);
void fir(const double *a, int p, const double *x, int n, double *y, double *mem);

} // namespace lspest
} // namespace quil

extern "C" {
/* The analysis of one decoder: order p, frames of n samples in k
   subframes. */
ZEVA_lspest *ZEVA_lspest_new(int p, int n, int k);
void ZEVA_lspest_delete(ZEVA_lspest *e);
/* One frame x[0..n-1]: lsp gets k rows of p values (row j the LSPs of the
   subframe before j: zeros before the first), exc n values. */
void ZEVA_lspest_frame(ZEVA_lspest *e, const float *x, float *lsp, float *exc);
}

#endif
