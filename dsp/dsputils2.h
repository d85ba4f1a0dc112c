/* Tracks: the working form of a stretch of speech for the spectral join
   methods. A track holds an excitation cut into frames (frame i ends at
   frames[i]; frame 0 starts at 0), one parameter row of lpcsize values per
   frame entry (domain 1: LSPs; domain 2: band amplitudes), the waveform
   rendered from them, the filter history carried between rendering calls,
   and optional labels per frame. It owns its excitation, frame and row
   arrays, or views those of an audio buffer filled by a decoder.

   Every routine reads rows, frames and samples through bounds checks: a
   row past the parameter array reads 0.0, frame lengths that run backwards
   count as empty, excitation past its end as silence, so tracks built from
   damaged or hostile data give wrong sound at worst, never a stray read.
   The streaming renderers consume the frames they render.

   Here too: LSP analysis of a track (rows in Hz), rendering (rows in
   radians, except the whole-track resynthesis, which takes Hz), the LSP
   smoothing across a join, waveform cross-fades, track appends, the
   pitch-synchronous smoothing of a join and time warping. */
#ifndef ZEVA_DSPUTILS2_H
#define ZEVA_DSPUTILS2_H

#include <stdint.h>

#include "audio/abuf.h"
#include "audio/join.h"
#include "zuta/dict.h"
#include "zuta/floatarray.h"
#include "zuta/intarray.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ZEVA_TRACK_LSP = 1, ZEVA_TRACK_CELT = 2 };

typedef struct ZEVA_track {
    ZUTA_floatarray *exc;     /* excitation (domain 2: normalised spectrum) */
    int32_t srate;
    ZUTA_intarray *frames;    /* frame ends, ascending */
    ZUTA_intarray *label_ids; /* with labels */
    ZUTA_dict *labels;        /* NULL until the first label */
    ZUTA_floatarray *lsps;    /* lpcsize values per frame entry */
    int32_t lpcsize;
    int32_t domain;           /* ZEVA_TRACK_LSP or ZEVA_TRACK_CELT */
    int32_t owns_arrays;      /* 0: exc, frames and lsps view an audio buffer's */
    ZUTA_floatarray *wav;     /* rendered; 16-bit scale in domain 1, -1..1 in 2 */
    int32_t lead;             /* samples of the first frame before the stretch asked for */
    int32_t tail;             /* samples of the last frame after it */
    ZUTA_floatarray *history; /* domain 1: lpcsize filter values, then 2 high-pass values */
} ZEVA_track;

/* Life cycle and bookkeeping. */
ZEVA_track *ZEVA_track_new(int owns_arrays, int domain);
void ZEVA_track_clear(ZEVA_track *t);
void ZEVA_track_delete(ZEVA_track *t);
/* Makes t a view of the buffer's decoder outputs; 0 for an owning track. */
int ZEVA_track_abuf(ZEVA_abuf *ab, ZEVA_track *t);
/* Clears t, then its waveform = the n samples at srate. */
void ZEVA_track_set_wav(ZEVA_track *t, int srate, const int16_t *samples, int n);
/* Contents of exc, lsps and frames, lpcsize, domain, lead and tail; returns
   the frame entries copied. */
int ZEVA_track_copy(ZEVA_track *dst, const ZEVA_track *src);
/* n silent samples as one more frame with a flat row (-1.0 in domain 1,
   else 0.0); nothing for n < 1. */
void ZEVA_track_pad(ZEVA_track *t, int n);
/* Drops the last n samples (n clamped to the excitation) with the frames
   and rows past them; returns the frame entries removed. */
int ZEVA_track_truncate(ZEVA_track *t, int n);
/* dst = samples [start, start+len) of src with their frame ends (ascending,
   inside the range, the last at len) and rows; nothing on bad arguments. */
void ZEVA_track_subtrack(ZEVA_track *dst, const ZEVA_track *src, int start, int len);
/* dst = the whole frames covering [start, start+len), with lead and tail
   (domain 2 starts one frame earlier); returns the first frame taken, -1
   on bad arguments. */
int ZEVA_track_subtrack_frames(ZEVA_track *dst, const ZEVA_track *src, int start, int len);
/* Last frame that can be rendered while n samples (plus the tail) are held
   back, three frames short of it; never below 0. */
int ZEVA_track_upto(const ZEVA_track *t, int n);
int ZEVA_track_end_frame(const ZEVA_track *t);
/* Labels: one per frame entry, in order. */
int ZEVA_track_label_add(ZEVA_track *t, const char *text, int len);
const char *ZEVA_track_label_idx(const ZEVA_track *t, int i);
int ZEVA_track_label_replace(ZEVA_track *t, int i, const char *text, int len);
int ZEVA_track_label_sz(const ZEVA_track *t);

/* Debug files stem.exc, .raw (float32), .wav, .dat (frame times and
   labels, "B" where none), .lsp, .lsp_fix (rows every 10 ms) and .mem;
   1, or 0 when one of them could not be written. */
int ZEVA_track_save(const ZEVA_track *t, const char *stem);
/* Appends a wave file's samples and makes frames at its pitch marks (the
   second field of each line, seconds; "pm"), filling gaps over maxgap
   seconds with unvoiced frames every step seconds ("uv"). 1, or 0 when a
   file cannot be read or the step is under one sample. */
int ZEVA_track_load_wavpm(ZEVA_track *t, const char *pmfile, const char *wavfile, float maxgap, float step);

/* LSP analysis: 12th-order rows in Hz at every frame but the last, and the
   residual as excitation; 0 for a view. */
int ZEVA_track_lsp(ZEVA_track *t);
/* Prints 12 LSPs in Hz every 10 ms of the buffer's samples to standard
   output, one line per 25 ms window. */
void ZEVA_abuf_lsp(const ZEVA_abuf *ab);

/* Rendering of domain-1 tracks (rows in radians). A row whose first value
   is at or below 0 renders through a flat filter. */
void ZEVA_track_clear_history(ZEVA_track *t);
/* Renders frames 0..k into wav (after what is there when append is
   non-zero and a history exists) and removes them; 0 when k is out of
   range or frames 0..k are shorter than lead plus tail. */
int ZEVA_track_lsp_render_upto(ZEVA_track *t, int k, int append);
/* Rebuilds the history by rendering up to ten frames ending with k into
   wav; 0 when k is out of range. */
int ZEVA_track_lsp_history(ZEVA_track *t, int k);
/* Pitch-synchronous resynthesis of the whole track from rows in Hz. */
void ZEVA_track_lsprender(ZEVA_track *t);
/* The buffer's LSP rows and excitation rendered and appended as samples,
   each frame scaled down to fit 16 bits. */
void ZEVA_lsp_render(ZEVA_abuf *ab);
/* The buffer's samples = its excitation, rounded and clipped to 16 bits. */
void ZEVA_exc_render(ZEVA_abuf *ab);
/* Pulls the rows of a's end and b's start towards a common midpoint. */
void ZEVA_interpolate_lsps(ZEVA_track *a, ZEVA_track *b, int a_overlap, int b_overlap);

/* Joins. best_cc_position: a and b point at the join and are read over the
   n samples before it, b shifted by the lag; the lag in [-range/2, range/2]
   of the largest windowed cross-correlation, the more negative on a tie;
   0 for n < 2 or range < 0. */
int ZEVA_track_best_cc_position(const float *a, const float *b, int n, int range);
/* dst.wav += src.wav overlapped by N samples (capped at both waveforms):
   summed, cross-faded, or with only dst's end faded out. Return the size
   of src.wav. */
int ZEVA_track_append_nohanning(ZEVA_track *dst, const ZEVA_track *src, int N);
int ZEVA_track_append_hanning(ZEVA_track *dst, const ZEVA_track *src, int N);
int ZEVA_track_append_hanningpreonly(ZEVA_track *dst, const ZEVA_track *src, int N);
/* Cross-fades the waveforms leaving out dst's tail and src's lead, then
   dst takes copies of src's excitation, rows, frames and history, and its
   tail. */
void ZEVA_track_append_wav(ZEVA_track *dst, const ZEVA_track *src, int N);
/* Appends src's excitation (N-sample cross-fade), frames and rows; smooth
   non-zero ramps the rows (in radians) towards each other across the
   junction. */
void ZEVA_track_append(ZEVA_track *dst, const ZEVA_track *src, int N, int smooth);
/* Resynthesises a's last and b's first pitch period with their LSPs pulled
   towards each other (by at most 10%); b's context keeps its new start
   LSPs. A side shorter than two periods is left alone. */
void ZEVA_track_smooth_psync(ZEVA_track *a, ZEVA_track *b, const ZEVA_tkctx *ca, ZEVA_tkctx *cb,
                             const ZEVA_joinparams *jp);
/* Warps the first (at_end 0) or last N samples of wav by a rate moving
   linearly from ratio to 1 (or from 1 to ratio); scratch receives the
   warped samples. Returns the new size of wav (plus the last frame end of
   a domain-1 track with frames) for at_end 0, the warped count otherwise. */
int ZEVA_track_warp_wav(ZEVA_track *t, ZUTA_floatarray *scratch, int N, int at_end, float ratio);
/* dst = src's excitation from start on, warped, with its frames mapped and
   rows kept; an empty source leaves dst cleared. */
void ZEVA_track_warp(ZEVA_track *dst, const ZEVA_track *src, int start, int at_end, float ratio);

/* The decoder's output high-pass belongs to the renderers here; this entry
   has no effect. (The narrowband decoder's parameter-output glue,
   ZEVA_set_lsp and its sizes, lives with the codecs in audio/compression.h.) */
void ZEVA_track_highpass(void);

#ifdef __cplusplus
}
#endif

#endif
