/* Band-domain tracks (domain 2) for the CELT join method. The band domain
   is the engine's own: each frame of F samples (F by rate, the codec's
   frame sizes) is one block of a modified discrete cosine transform over
   F + O samples with a low-overlap window (O = F / 4 samples shared with
   the next block, the look-ahead), its F coefficients grouped into the
   codec's published band layout (edges at 200 Hz steps to 1.6 kHz, then
   wider up to 20 kHz, scaled to the frame and cut at the Nyquist rate).
   A track holds per frame the normalised coefficients in exc (F values),
   one row of the band amplitudes plus a short-block count (always 0 here)
   in lsps, and frame ends every F values. Analysis puts one frame of
   silence before the samples, so that rendering with the first frame as
   lead gives the samples back exactly; rendering inverts the analysis
   (denormalise, inverse transform, overlap-add). */
#ifndef ZEVA_CELTTRACK_H
#define ZEVA_CELTTRACK_H

#include <stdint.h>

#include "dsp/dsputils2.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 960 at 48000 Hz, 864 at 44100, 640 at 32000, 480 at 22050, 320 at
   16000, 160 at 8000, else 512. */
int ZEVA_celt_framesize(int srate);
/* The overlap of the band transform at that rate. */
int ZEVA_celt_overlap(int srate);
/* Bands of the layout at that rate (the row width is one more). */
int ZEVA_celt_band_count(int srate);
/* t becomes a domain-2 track of the n samples (16-bit scale, taken as
   -1..1 after division by 32768): frame 0 is the silence before them, so
   sample i lies at position F + i of the track, and frames cover every
   sample. 0 for a view, a rate of 0 or less, or no storage. */
int ZEVA_track_celt_analyse(ZEVA_track *t, const int16_t *samples, int n, int srate);
/* Pulls b's leading band rows towards a's trailing ones (a_span and b_span
   in samples, step samples per row); only long-block rows. */
void ZEVA_track_celt_smooth(int step, ZEVA_track *a, ZEVA_track *b, int b_span, int a_span);
/* Renders frames 0..k into wav (appended when append is non-zero), less
   lead and tail; 1, or 0 when k is out of range, frame k ends before lead
   plus tail, or the rate has no frame size. Nothing is consumed. */
int ZEVA_track_celt_render_upto(ZEVA_track *t, int k, int append);
/* dst.wav cross-faded with src.wav over N samples (capped at both; N <= 1
   concatenates), then dst takes src's rows, frames and tail. */
void ZEVA_track_append_celt(ZEVA_track *dst, const ZEVA_track *src, int N);

#ifdef __cplusplus
}
#endif

#endif
