/* The parametric road from mark-up to samples: the text front end on an
   utterance, its labels from the voice's label layout, parameter
   generation on the attached parametric utterance, and rendering into an
   audio buffer with the MLSA vocoder (or STRAIGHT). The renderers replace
   the audio of the first and last phone (the silences around the
   utterance) by stretches of the requested pause lengths. */
#ifndef QUIL_HTS_SYNTH_H
#define QUIL_HTS_SYNTH_H

#include "audio/abuf.h"
#include "front/spurt.h"
#include "hts/htsspurt.h"
#include "voice/lexicon.h"
#include "voice/lts.h"

#ifdef __cplusplus
#include <string>

namespace quil {
// The renderers reporting why they refuse: 1 rendered; 0 with the message
// in *err, the state unchanged, and the buffer cleared when it was reached.
int TryHtsspurtMlsaSynth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau, std::string *err);
int TryHtsspurtStraightSynth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau,
                             std::string *err);
// F0 rounded to three decimals as the renderers take it (printed and read
// back in the C locale, whatever the caller's).
double htsspurt_round_f0(double hz);
// Resamples n samples of w from s into m samples at out (zeros for n < 1).
void htsspurt_resample(const double *w, long s, long n, int16_t *out, long m);
}  // namespace quil

#include "hts/mlpg.h"
#include "hts/model.h"

namespace quil {
struct _VocoderSetup;
// The file-driven generators offered to voice tools (no caller on the
// engine road): the models of um (durations and distributions found) to
// trajectories and output streams. The caller sets each stream's windows,
// order and vSize (and a GV file name for the GV form); T and the storage
// come from here and are freed again. Streams that are null are skipped:
// raw samples (16-bit), log F0 as F0 (float32, or with XIMERA text lines
// after "# FrameShift=5ms"), mel-cepstra (order + 1 float32 per frame).
// Plain form: the classic frame vocoder (vs set up by the caller: init,
// frame period, rate) renders the raw stream.
// Both forms return 1, or 0 with a message on stderr and nothing written
// when a stream's normal equations are not positive definite.
int pdf2speech(FILE *rawfp, FILE *lf0fp, FILE *mcepfp, PStream *mceppst, PStream *lf0pst, globalP *gp,
                ModelSet *ms, UttModel *um, _VocoderSetup *vs);
// GV form: GV refinement where a stream has GV; appst may be null; the
// whole utterance rendered at 48 kHz with 5 ms frames, samples clipped to
// +-32766.
int pdf2speech(FILE *rawfp, FILE *lf0fp, FILE *mcepfp, PStreamGV *mceppst, PStreamGV *lf0pst,
                PStreamGV *appst, globalP *gp, ModelSet *ms, UttModel *um, _VocoderSetup *vs);
}  // namespace quil

extern "C" {
#endif

/* The utterance's error flag (ZEVA_OK or ZEVA_ERROR). ZEVA_ERROR without
   an utterance; a missing search record, parametric utterance or label
   layout and every failing step set the flag with a message. mlsa != 0
   renders with MLSA, 0 with STRAIGHT. The buffer holds this utterance's
   samples only (no transcription), at the utterance's rate. */
int ZEVAHTS_spurt_synth(const char *spurtxml, ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch,
                        ZEVA_lts_search *ltssrch, ZEVA_abuf *abuf, int mlsa);
/* STRAIGHT when the parametric voice says so, else MLSA. */
int ZEVA_htsspurt_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau);
/* 1 rendered (state 2 -> 3); 0 for a missing utterance or buffer, another
   state, or a rate the vocoder cannot take (message on stderr). Pauses in
   seconds. */
int ZEVA_htsspurt_mlsa_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau);
/* The same contract with the STRAIGHT vocoder, at the utterance's rate;
   also 0 (buffer cleared, message) for straight_fft not a power of two, a
   rate of 0 or less, or fewer than two frames. */
int ZEVA_htsspurt_straight_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau);

#ifdef __cplusplus
}
#endif

#endif
