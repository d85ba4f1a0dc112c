// Subroutines of the STRAIGHT synthesis: the cepstrum of a spectrogram row,
// spectra and waveforms of cepstra, the fractional-delay phase, the random
// group delay and its all-pass, and the level normalisation. Four
// process-wide tables (the fractional-delay phase, the phase-transition
// window and two band-mixing windows) live between calls until
// ss_xfree_sub; the noise comes from the library's shared generator, so
// none of this is reentrant.
#ifndef QUIL_HTS_STRAIGHT_SYNTH_SUB_H
#define QUIL_HTS_STRAIGHT_SYNTH_SUB_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

extern DVECTOR ss_frphstable;
extern DVECTOR ss_phstransw;
extern DVECTOR ss_cutwindhigh;
extern DVECTOR ss_cutwindlow;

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

}  // namespace quil

#endif
