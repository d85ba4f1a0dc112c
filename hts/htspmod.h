/* Prosody requests of the mark-up (sig elements, usel f0_force and
   dur_force) on a parametric utterance. The models' own durations and F0
   stand in for the chosen unit's values; the factors then become target
   durations before generation and scale the generated F0 after it. Model
   i + 1 is phone i of the utterance (the first and last models are the
   silences around it). */
#ifndef QUIL_HTS_HTSPMOD_H
#define QUIL_HTS_HTSPMOD_H

#include "front/spurt.h"
#include "hts/htsspurt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* With labels set (state 1): the requests of every phone; phones with a
   rate factor get the target duration natural / factor, merged fully
   (unless the caller set a merge weight). 1 when factors were computed,
   0 when the labels do not match the phones or nothing was set. */
int ZEVA_htsspurt_pmod_durations(ZEVA_spurt *spurt, ZEVA_htsspurt *hs);
/* After generation (state 2): the F0 of each phone's first and second half
   multiplied by its factors. 1 done, 0 refused. */
int ZEVA_htsspurt_pmod_f0(const ZEVA_spurt *spurt, ZEVA_htsspurt *hs);

#ifdef __cplusplus
}
#endif

#endif
