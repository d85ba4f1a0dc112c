/* Inspection of a loaded parametric voice for voice-building and analysis
   tools: tree roots and the leaves a label reaches (the cluster slot of a
   phone), a label's whole model with an optional trace of the questions
   asked, sizes, single distribution values (read and overwrite), distances
   between mel-cepstrum pdfs and Gaussian log densities of observations.
   The synthesis roads do not use these; every index is checked, so an
   address outside the voice gives 0 (or 0.0, -1.0, none) and changes
   nothing.

   Numbering: type/param 0 duration, 1 log F0, 2 mel-cepstrum, 3 band
   aperiodicity; deriv 0 static, 1 and 2 the dynamic windows; stat 0 mean,
   1 variance, 2 voiced weight (log F0 also 3, the unvoiced weight); states
   2..nstate+1; pdf numbers (midx) from 1. */
#ifndef QUIL_HTS_HTSQUERY_H
#define QUIL_HTS_HTSQUERY_H

#include "front/ZEVA_buf.h"
#include "hts/htsvoice.h"
#include "zuta/floatarray.h"

#ifdef __cplusplus
#include "hts/model.h"
#include "hts/tree.h"
typedef quil::Node ZEVA_htsnode;
typedef quil::Model ZEVA_htsmodel;
extern "C" {
#else
typedef struct _Node ZEVA_htsnode;
typedef struct _Model ZEVA_htsmodel;
#endif

enum { ZEVA_HTSVOICE_BLOCK = 0, ZEVA_HTSVOICE_NORM_BLOCK = 1 };

/* The cluster slot holds 1 + 3 x 5 leaves: a voice of more than five
   states is refused by ZEVA_htsvoice_get_clusters. */
enum { ZEVA_HTSVOICE_CLUSTERS = 16 };

/* DUR: the first duration tree's root (state ignored); otherwise the root
   of the stream's (state - 2)-th tree; none when there is no such tree. */
ZEVA_htsnode *ZEVA_htsvoice_get_rootnode(ZEVA_htsvoice *hv, int type, int state);
/* The leaf's pdf number reached from node; 0 without a node or label. */
int ZEVA_htsvoice_get_pdfidx(ZEVA_htsvoice *hv, ZEVA_htsnode *node, const char *model);
/* Frames of the label's duration pdf: the sum of its state means, rounded
   half up. The label is read up to its NUL; len is not used. */
int ZEVA_htsvoice_get_dur(ZEVA_htsvoice *hv, const char *mname, int len);
/* Static log F0 mean of the state's leaf; 0.0 when there is no tree. */
float ZEVA_htsvoice_get_lf0(ZEVA_htsvoice *hv, const char *mname, int len, int state);
/* Zeroes the 16 ints of output, then writes the duration leaf, the log F0,
   mel-cepstrum and aperiodicity leaves of states 2..nstate+1 (3 x nstate
   + 1 ints). 1 written; 0 for a missing voice, label or output, or a voice
   of more than five states (with a message on stderr). */
int ZEVA_htsvoice_get_clusters(ZEVA_htsvoice *hv, const char *mname, int len, int32_t *output);

/* A new model of the first len bytes of mname; when buf is given, the
   questions asked are appended to it, one "name 1" / "name 0" line each,
   under the headings "DUR:", "LF0-2", ..., "MCEP-2", ..., "AP-2", .... */
ZEVA_htsmodel *ZEVA_htsvoice_get_model(ZEVA_htsvoice *hv, const char *mname, int len, ZEVA_buf *buf);
/* param 0 mel-cepstrum, 1 aperiodicity, 2 log F0 (stream c + 1); mean != 0
   the mean, 0 the variance; state 0..nstate-1. */
float ZEVA_htsvoice_model_val(ZEVA_htsvoice *hv, ZEVA_htsmodel *m, int param, int mean, int state,
                              int c);
void ZEVA_htsvoice_model_toascii(ZEVA_htsvoice *hv, ZEVA_htsmodel *m, ZEVA_buf *buf);
void ZEVA_htsvoice_model_delete(ZEVA_htsvoice *hv, ZEVA_htsmodel *m);

/* Values per window of a stream: DUR 1, LF0 1, MCP and AP the vector size
   divided by the windows kept; 0 for any other param. */
int ZEVA_htsvoice_getorder(ZEVA_htsvoice *hv, int param);
int ZEVA_htsvoice_get_nopdfs(ZEVA_htsvoice *hv, int param, int state);
float ZEVA_htsvoice_pdfval(ZEVA_htsvoice *hv, int midx, int param, int deriv, int stat, int state, int c);
/* 1 written, 0 refused. */
int ZEVA_htsvoice_set_pdfval(ZEVA_htsvoice *hv, int midx, int param, int deriv, int stat, int state, int c,
                             float val);
int ZEVA_htsvoice_get_htscmcep_n(ZEVA_htsvoice *hv, int state);
/* -1.0 for a missing voice, a state out of range, or x or y outside
   1..count; 0 for an unknown dm. */
float ZEVA_htsvoice_get_htscmcep_dis(ZEVA_htsvoice *hv, int state, int x, int y, int dm);
/* Scores of observation x (values 0..n-1, n = getorder) against one state
   pdf; 0.0 for an address outside the voice or a variance that is not
   positive. */
float ZEVA_htsvoice_blockdis(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                             const ZUTA_floatarray *x);
float ZEVA_htsvoice_pxblock(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                            const ZUTA_floatarray *x);
float ZEVA_htsvoice_px(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                       const ZUTA_floatarray *x, int from, int to);

#ifdef __cplusplus
}
#endif

#endif
