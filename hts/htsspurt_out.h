/* Reading and editing a parametric utterance from tools: per-phone and
   per-state results, the generated trajectories, the frame outputs that a
   vocoder renders (which a caller may replace, or fill after
   ZEVA_htsspurt_reset_params_out), target phone durations, and two output
   files: a state transcription and the raw parameter files.

   Streams (param): 0 mel-cepstrum, 1 band aperiodicity, 2 log F0. Indexes
   start at 0; an index out of range gives 0 (or 0.0, none) and changes
   nothing. */
#ifndef QUIL_HTS_HTSSPURT_OUT_H
#define QUIL_HTS_HTSSPURT_OUT_H

#include "front/ZEVA_buf.h"
#include "hts/htsspurt.h"

#ifdef __cplusplus
extern "C" {
#endif

const char *ZEVA_htsspurt_get_modelname(const ZEVA_htsspurt *spt, int idx);
int ZEVA_htsspurt_set_active(ZEVA_htsspurt *spt);
int ZEVA_htsspurt_set_inactive(ZEVA_htsspurt *spt);
int ZEVA_htsspurt_isactive(const ZEVA_htsspurt *spt);
int ZEVA_htsspurt_getnophones(const ZEVA_htsspurt *spt);
/* The per-phone arrays (getnophones values each). */
float *ZEVA_htsspurt_getf0h1(ZEVA_htsspurt *spt);
float *ZEVA_htsspurt_getf0h2(ZEVA_htsspurt *spt);
float *ZEVA_htsspurt_getpdur(ZEVA_htsspurt *spt);
float ZEVA_htsspurt_getpduri(const ZEVA_htsspurt *spt, int idx);
/* Target duration of phone idx in seconds, at least 0.025. */
int ZEVA_htsspurt_setpdur(ZEVA_htsspurt *spt, int idx, float dur);
void ZEVA_htsspurt_setmergepdur(ZEVA_htsspurt *spt, float merge_pdur);
/* Frames of state entry idx (phone i's state j at i * nstate + j - 2). */
int ZEVA_htsspurt_getstatesz(const ZEVA_htsspurt *spt, int idx);
int ZEVA_htsspurt_getf0statesz(const ZEVA_htsspurt *spt, int idx);
/* Output F0 (Hz per frame). */
int ZEVA_htsspurt_logf0sz(const ZEVA_htsspurt *spt);
float ZEVA_htsspurt_getlogf0i(const ZEVA_htsspurt *spt, int idx);
int ZEVA_htsspurt_setlogf0(ZEVA_htsspurt *spt, int idx, float f0);
/* Generated frames of a stream (log F0: voiced frames only). */
int ZEVA_htsspurt_getframes(const ZEVA_htsspurt *spt, int param);
int ZEVA_htsspurt_voiced_frame(const ZEVA_htsspurt *spt, int idx);
/* Generated value of coefficient coef at frame (log F0: the frame-th
   voiced frame). */
float ZEVA_htsspurt_gettraj(const ZEVA_htsspurt *spt, int param, int coef, int frame);
/* Output value c of frame idx; 1 written, 0 refused. */
int ZEVA_htsspurt_set_params_out(ZEVA_htsspurt *spt, int param, int idx, int c, float val);
/* Writes <dir>/<stem>r.f0, r.mcep and r.apf: the raw float32 output arrays
   in machine byte order. 1 written; 0 refused or failed, and then no file
   of the three is left under its final name by this call. */
int ZEVA_htsspurt_save_output(const ZEVA_htsspurt *spt, const char *dirname, int dirname_length,
                              const char *stem, int stem_length);
/* Appends "start end nPDF\n" per state of every model but pauses and
   silences, times in seconds from offset; param picks the pdf number
   (0 duration, 1 log F0, 2 mel-cepstrum, 3 aperiodicity). */
int ZEVA_htsspurt_model_trans(const ZEVA_htsspurt *spt, int param, ZEVA_buf *buf, float offset);

#ifdef __cplusplus
}
#endif

#endif
