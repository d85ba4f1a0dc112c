// Subroutines of the STRAIGHT synthesis: the cepstrum of a spectrogram row,
// spectra and waveforms of cepstra, the fractional-delay phase, the random
// group delay and its all-pass, and the level normalisation. Four tables
// (the fractional-delay phase, the phase-transition window and two
// band-mixing windows) live between calls until ss_xfree_sub; each thread
// has its own, and ss_xfree_sub (or the thread's end) frees the calling
// thread's. The noise comes from the library's shared generator, which is
// safe to draw from in several threads.
#ifndef QUIL_HTS_STRAIGHT_SYNTH_SUB_H
#define QUIL_HTS_STRAIGHT_SYNTH_SUB_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

extern thread_local DVECTOR ss_frphstable;
extern thread_local DVECTOR ss_phstransw;
extern thread_local DVECTOR ss_cutwindhigh;
extern thread_local DVECTOR ss_cutwindlow;

// Real cepstrum (N values) of row t remapped through k and weighted; the
// logarithm of 0 is ln(1e-10).
DVECTOR ss_xextractcep_tb06(DMATRIX sg, long t, LVECTOR k, long N, DVECTOR weight, double floor);
void ss_ceptompc(DVECTOR c, long N);
DVECTOR ss_xceptospec(DVECTOR c, DVECTOR phase, long N);
DVECTOR ss_xspectowave(DVECTOR spc, long N);
void ss_fractpitchspec(DVECTOR spc, double delay, long N);
DVECTOR ss_xfractpitchapf(double delay, long N);
DVECTOR ss_xfractpitchtbl(long n);
void ss_randomspec(DVECTOR spc, DVECTOR G, DVECTOR Q, double fs, double bandwidth, double spread, long N);
DVECTOR ss_xgetrandomapf(DVECTOR G, DVECTOR Q, double fs, double bandwidth, double spread, long N);
DVECTOR ss_xgetgrpdly(DVECTOR G, DVECTOR Q, double fs, double bandwidth, double spread, long N);
DVECTOR ss_xgdtorandomapf(DVECTOR gd, long N);
DVECTOR ss_xphstranswin(long n);
DVECTOR ss_xgdweight(double fs, double width, double corner, long N);
DVECTOR ss_xgrpdlywin(double fs, double bandwidth, long N);
DVECTOR ss_xfgrpdlywin(double fs, double bandwidth, long N);
// Scales x so that its active-segment power sits 22 dB below full scale.
void ss_waveampcheck_tb06(DVECTOR x, double fs, double segment_ms);
void ss_xfree_sub();

// ---- spare subroutines (no road calls them) ----

// Mixing rate of x2 (and x1 into r1, x2 into r2 when given): aperiodic
// sqrt(1 - 0.25 / (x + 0.25)) with the flag, else periodic sqrt(0.25 / (x + 0.25)).
double ss_getmixrate(double x1, double x2, double *r1, double *r2, int aperiodic);
double ss_getexactf0(double f_prev, double f_cur, double f_next, double t);
double ss_extractf0(DVECTOR f0, double pos);
// Spectral movement per frame (dB), null after "Error: spcmovedb".
DVECTOR spcmovedb(DMATRIX s, double shift_ms, double win_ms, double step_ms);
// Time map stretching stationary stretches more than transitions; null
// when the stretch is out of reach or the search does not converge within
// 100 steps ("Error: makeimaptm" when the movement fails).
DVECTOR makeimaptm(DMATRIX s, double shift_ms, double win_ms, double step_ms, double fs, double stretch);
DMATRIX aperiodiccomp(DMATRIX a, double old_shift, DVECTOR length_source, double new_shift);
DMATRIX aperiodiccomp_unit(DMATRIX a, double old_shift, const long span[2], double new_shift);
DVECTOR ss_xgetrandomapf_f0(double f0, double g1, double g2, double r1, double r2, double c2, double corner,
                            double width, double s, long n);
void ss_randomspec_f0(DVECTOR spc, double f0, double g1, double g2, double r1, double r2, double c2, double corner,
                      double width, double s, long n);
DVECTOR ss_xceptospec_mix(DVECTOR c, DVECTOR w1, DVECTOR w2, long N);
DVECTOR ss_xceptowave(DVECTOR c, DVECTOR w1, DVECTOR w2, long N);
DVECTOR ss_xceptowave_mix(DVECTOR c, DVECTOR w0, DVECTOR w1, DVECTOR w2, long N);
DVECTOR ss_xgetuvwave(DVECTOR c, DVECTOR w, double length, long N);
DVECTOR ss_xspectouvwave(DVECTOR spc, double length, long N);
DVECTOR ss_xgetwave(DVECTOR c, DVECTOR phase, DVECTOR G, DVECTOR Q, double delay, double fs, double bandwidth,
                    double spread, long N, int random);
// Null for n = 0 before any window was made.
DVECTOR ss_xgetmixweight(LVECTOR idx, double high_gain, double low_gain, double fs, long n);
DVECTOR ss_xlowcutwin(double fs, double width, double cutoff, long n);
void ss_waveampcheck(DVECTOR x);
DVECTOR ss_xgetexactcep(DVECTOR a, DVECTOR b, double t, long N);
DVECTOR ss_xextractcep(DMATRIX s, double pos, LVECTOR k, long N);

}  // namespace quil

#endif
