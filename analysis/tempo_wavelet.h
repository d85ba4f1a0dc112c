// First half of the TEMPO-style F0 analysis: a bank of complex analytic
// wavelets nvo channels per octave from f_low up, instantaneous frequency
// of each channel and its slopes across channels, fixed points (channels
// whose instantaneous frequency crosses their own centre) as F0 candidates,
// map smoothing over time, the normalising constants of the error maps, the
// 70 Hz high-pass cleaning and the frame powers of the whole band and of the
// band above 3 kHz. Reentrant.
#ifndef QUIL_ANALYSIS_TEMPO_WAVELET_H
#define QUIL_ANALYSIS_TEMPO_WAVELET_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

// Complex nch x len(x) matrix, row k the channel at f_low 2^(k / nvo) h.
// The signal's transforms are computed once and shared by every channel.
DMATRIX multanalytFineCSPB(DVECTOR x, double fs, double f_low, long nch, long nvo, double eta, int h);
DVECTOR cspb_xgetiregion(DVECTOR t, double T0, double s, double eta);
DVECTOR cspb_xgetwavelet(DVECTOR u, double T0, double eta, int h);
// Instantaneous frequency (Hz) of every channel and sample of a complex
// map; column 0 copies column 1, a single column gives 0.
DMATRIX zwvlt2ifq(DMATRIX W, double fs);
// [slope, fit] of the IF across channels, divided by each channel's
// angular centre frequency; 0 rows for fewer than three channels.
DMATRICES zifq2gpm2(DMATRIX ifq, double f_low, long nvo);
// [frequencies, cn] (extra: also g1, |g2|) at the fixed points, lowest
// channel first. Vectors of one value per channel.
DVECTORS zfixpfreq3(DVECTOR fc, DVECTOR ifq, DVECTOR cn, DVECTOR g1, DVECTOR g2, int extra);
// Arithmetic then harmonic mean over time per row; null for |pex| = 1.
DMATRIX zsmoothmapB(DMATRIX M, double fs, double f_low, long nvo, double mu, double mlim, double pex);
DVECTOR zGcBs(DVECTOR x, double p);
// The pair (c1, c2); null for f = 0 or not finite.
DVECTOR znrmlcf(double f);
DVECTOR znrmlcf2(double f);
// x high-passed at fc Hz in place (delay removed).
void cleaninglownoise(DVECTOR x, double fs, double fc);
// [P_all, P_high] per frame every shift ms; fs above 6000 (the high band
// starts at 3 kHz).
DVECTORS plotcpower(DVECTOR x, double fs, double shift);

} // namespace quil

#endif
