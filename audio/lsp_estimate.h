/* Order-p LPC/LSP analysis of a decoded signal, subframe by subframe, for
   the parameter-output mode of the Speex decoder: the library's decoder
   state cannot be reached, so its LSPs and excitation are estimated from
   the samples it gives. The excitation is the signal through the inverse
   filter of the LSPs handed out (memory carried across subframes and
   frames), in the same filter form as the engine's LSP synthesis
   (dsp/dsputils.h), so that synthesising it with those LSPs gives the
   signal back. */
#ifndef ZEVA_LSP_ESTIMATE_H
#define ZEVA_LSP_ESTIMATE_H

#include "audio/compression.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ZEVA_LSPEST_MAX_ORDER = 16 };

/* The analysis of one decoder: order p (even, at most 16), frames of n
   samples in k subframes; NULL for other sizes. */
ZEVA_lspest *ZEVA_lspest_new(int p, int n, int k);
void ZEVA_lspest_delete(ZEVA_lspest *e);
/* One frame x[0..n-1]: lsp gets k rows of p values (row j the LSPs of the
   subframe before j: zeros before the first), exc n values. */
void ZEVA_lspest_frame(ZEVA_lspest *e, const float *x, float *lsp, float *exc);
/* The LSP search the analysis uses, a_1..a_p to p ascending angles;
   returns the roots found. */
int ZEVA_lspest_lpc_to_lsp(const float *lpc, int p, float *lsp);

#ifdef __cplusplus
}
#endif

#endif
