/* The track join methods of the audio manager, chosen by the join controls
   of the store: 1 joins the narrowband decoder's excitation and LSP rows
   and renders them at the end; 2 pulls the LSP rows of both sides of each
   join together and renders unit by unit with the filter history carried;
   3 joins band-domain tracks (dsp/celttrack.h) of the decoded samples;
   4 joins in the time domain on float tracks, with the pitch-synchronous
   smoothing and warps of dsp/dsputils2.h. They take
   method 0's arguments; the utterance keeps their tracks between units.
   They build the utterance in the output track and write its samples into
   the caller's buffer at the last unit: until then the buffer's sample
   count follows the output (so the transcription stays in step) but its
   samples are not final, and wav_done is left where it was. */
#ifndef ZEVA_JOIN_METHODS_H
#define ZEVA_JOIN_METHODS_H

#include "audio/join.h"
#include "dsp/dsputils2.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Whether the store's method writes its samples only at the last unit
   (methods 1, 2 on narrowband Speex stores, 3 and 4 on any; not in debug
   mode). */
int ZEVA_join_method_deferred(const ZEVA_audmgr *am);
/* Joins unit u by the store's method (method 0 for 0 and the methods not
   built); 0 when the buffer cannot grow. The debug flag prints the unit's
   contexts to standard output and joins by the debug joiner instead; the
   dump flag (method 0) appends the unit's line to dump/data.dat and writes
   the fetched source as dump/<recording>_<start, 8 digits>.wav, or prints
   "Error: no 'dump' dir to dump audio" when dump/data.dat cannot be opened. */
int _join_unit(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, int u, const char *name, ZEVA_tkctx *prev,
               ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, ZEVA_joinparams *jp);
/* The 16-bit sample a track value v becomes when method m writes the
   utterance: 2 rounds by trunc(v + 0.5), 3 takes v on a -1..1 scale and
   rounds v x 32768 to nearest, 4 rounds to nearest; all clip to
   -32768..32767 (NaN gives 0). */
int16_t ZEVA_join_method_sample(int m, float v);
/* The dump file name of a fetch into out (size bytes); returns its length. */
int ZEVA_dump_name(const char *name, int start, char *out, int size);
/* Position 0 fades the unit's first half in (from the track's length less
   the unit's), position 2 its second half out before the zeros; other
   positions do nothing. Works on the track's excitation when it has one,
   else on its waveform. */
void ZEVA_track_ramp_silence(int position, const ZEVA_tkctx *cur, const ZEVA_joinparams *jp, int zeros,
                             ZEVA_track *t);

#ifdef __cplusplus
}
#endif

#endif
