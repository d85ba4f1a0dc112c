/* Syllabification by maximum onset: the phones of an utterance grouped
   into syllables, each phone given its syllable and its position in it
   (1 nucleus, 2 onset, 3 coda), each word its syllables. Syllable breaks
   written in the pronunciations are used as they are. */
#ifndef ZEVA_SYL_H
#define ZEVA_SYL_H

#include "front/spurt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when syllabified, 0 on a precondition error (logged, flag set). */
int ZEVA_syl_max_onset(ZEVA_spurt *spurt);
/* Those preconditions alone, shared with the archiphone pass that runs
   just before: 1 when they hold, else 0 with the reason logged and the
   flag set. */
int ZEVA_syl_ready(ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
