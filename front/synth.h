/* The unit-selection road from mark-up to audio: every stage of the front
   end in order on one utterance, then the lattice search time step by time
   step, with the audio of every unit appended to the caller's buffer as
   soon as the search has fixed it. No stage's failure stops the road: a
   stage that fails leaves the status where it was, so every later stage
   logs its own status error. */
#ifndef ZEVA_SYNTH_H
#define ZEVA_SYNTH_H

#include "audio/abuf.h"
#include "front/spurt.h"
#include "voice/lexicon.h"
#include "voice/lts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Appends the audio, transcription and prosody records of the mark-up to
   abuf. ZEVA_ERROR without utterance, search records or buffer (nothing
   done, nothing logged); otherwise the utterance's error flag. */
/* The front end alone (parse, pronunciations, archiphones, syllables, raw
   prosody, target features), shared with the parametric road; nothing
   without utterance or search records. */
void ZEVA_spurt_synth_front(const char *spurtxml, ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch,
                            ZEVA_lts_search *ltssrch);
int ZEVA_spurt_synth(const char *spurtxml, ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch,
                     ZEVA_lts_search *ltssrch, ZEVA_abuf *abuf);

#ifdef __cplusplus
}
#endif

#endif
