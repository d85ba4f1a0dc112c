// Second half of the TEMPO-style F0 analysis: tracking of per-frame F0
// candidates from reliable seeds, refinement of a track from the
// instantaneous frequencies of its harmonics, pruning of out-of-range
// values, and the candidate listings and F0 file writers.
//
// Candidates: a list of matrices with one row per candidate slot and one
// column per frame: [0] frequencies (Hz), [1] squared errors, optionally
// [2] and [3] two values carried along. Powers: [P_all, P_high] per frame.
#ifndef QUIL_ANALYSIS_TEMPO_TRACK_H
#define QUIL_ANALYSIS_TEMPO_TRACK_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

// [F0, error] (extra: and the two carried values), one value per candidate
// frame, tracked over min(len(P_all), frames); later frames stay unvoiced.
// Power values at or below 0 become 1e-6 in place.
DVECTORS f0track5(DMATRICES K, DVECTORS P, double shift, int extra);
// [refined F0] (reliability: and its reliability) from the harmonics' IF
// over frames nl - 1 .. nu - 1 (all when nl x nu < 0; clamped to the
// track; frames outside keep their input value). fftl a power of two;
// null with a message otherwise or when the window cannot be resampled.
DVECTORS refineF06(DVECTOR x, double fs, DVECTOR f0, long fftl, double eta, long nhmx, double shift, long nl, long nu,
                   int reliability);
DVECTORS refineF02(DVECTOR x, double fs, DVECTOR f0, long fftl, double eta, long nhmx, double shift, long nl, long nu,
                   int reliability);
// Building blocks of the refinement. The error of one frame over H bins
// from the bin differences A and B of its IF and IF-change rows (the last
// bin's are not read): A^2 / c1 + B^2 / c2, c2 multiplied bin after bin by
// ((k + 0.5) fs / fftl)^2 from the given start until the next step would
// pass 1.7e308, then A^2 / c1 alone.
void refine_error_row(const double *A, const double *B, long H, double c1, double c2, double fs, long fftl, double *err);
// 1 / smooth(1 / smooth(e + 1e-5)) over nf frames with the window of nwin =
// 2L + 1 points, the row padded with 1e-5, read 2L - 1 frames late; out may
// be e.
void refine_smooth_error(const double *e, long nf, const double *win, long nwin, double *out);

// Out-of-range voiced values become the best in-range candidate (or 0).
void pruningf0(DMATRIX K0, DMATRIX err, DVECTOR f0, double fmax, double fmin);

// The writers refuse a shift or step below 1 before opening the file;
// failing to open it ends the process with status 1.
void writecandf0file(DVECTOR a, DVECTOR f0, const char *path, long shift);
void plotcandf0file(DMATRIX K0, DMATRIX err, DVECTOR f0, const char *path, double fmax, double fmin, long step);
// Also corrects f0 where its candidate lies outside [fmin, fmax].
void plotcandf0file_prun(DMATRIX K0, DMATRIX err, DVECTOR f0, const char *path, double emax_fmax, double emax_fmin,
                         double fmax, double fmin, long step);
void plotcandf0file2(DMATRIX K0, DMATRIX err, DVECTOR f0, const char *path, double fmax, double fmin, long step);
void plotcandf0file2_prun(DMATRIX K0, DMATRIX err, DVECTOR f0, const char *path, double unused1, double unused2,
                          double fmax, double fmin, long step);

} // namespace quil

#endif
