/* Raw prosody targets: every phone of a syllabified utterance gets a
   duration, start and end, two F0 targets (at a quarter and three quarters
   of the phone) and a log energy. Values in the mark-up's usel attributes
   win; the rest come from the voice's small model: average durations with
   a final-syllable factor, a declination line or a piecewise-linear curve
   with a rise-fall accent per stressed syllable, and energies from the
   unit-type statistics. */
#ifndef ZEVA_PROSODY_H
#define ZEVA_PROSODY_H

#include "front/spurt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Indexes into the voice's 136-value model (ZEVA_get_raw_pros). */
enum {
    ZEVA_PROS_F0_START_LONG = 25,  /* utterances of 12 phones or more */
    ZEVA_PROS_F0_START_SHORT = 26,
    ZEVA_PROS_F0_END_BREAK4 = 27,  /* post break type 4 */
    ZEVA_PROS_F0_END = 28,
    ZEVA_PROS_ACCENT_RISE = 30,
    ZEVA_PROS_ACCENT_FALL = 31,
    ZEVA_PROS_DUR_UNKNOWN = 32,    /* seconds, phone id 0 */
    ZEVA_PROS_DUR_FINAL = 33,      /* factor, last syllable */
    ZEVA_PROS_DUR_OTHER = 34,
    ZEVA_PROS_CURVE_N = 45,        /* int32: points per curve, 0 the line */
    ZEVA_PROS_CURVES = 46,         /* 4 curves x 11 (x, y) points */
    ZEVA_PROS_MAX_POINTS = 11
};

/* Status ZEVA_SPURT_SYL_END to ZEVA_SPURT_PROS_END. */
void ZEVA_pros_raw(ZEVA_spurt *spurt);
/* Arrays by unit (n = phones + 2): phone i takes element i + 1. */
int ZEVA_merge_prosody_dur(ZEVA_spurt *spurt, const float *dur, int n);
int ZEVA_merge_prosody_f0(ZEVA_spurt *spurt, const float *f0h1, const float *f0h2, int n);
/* Sets the point of curve k nearest x to (x, y); returns its index in
   pairs, or the point count when nothing was set. */
int ZEVA_modify_prosody_f0curve(float *model, int k, float x, float y);

#ifdef __cplusplus
}
#endif

#endif
