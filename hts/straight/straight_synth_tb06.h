// STRAIGHT synthesis: source-filter resynthesis in the frequency domain
// from a spectrogram (linear magnitudes, N/2 + 1 columns), an F0 track (Hz,
// 0 unvoiced) and band aperiodicity (dB): pulses with a fractional delay,
// a random group delay and band-wise mixing with shaped noise, then noise
// at 1 ms steps for the unvoiced frames, scaled so that the active-segment
// level sits 22 dB below full scale. Draws from the library's shared noise
// generator, so two renderings differ; several threads may render at once.
#ifndef QUIL_HTS_STRAIGHT_SYNTH_TB06_H
#define QUIL_HTS_STRAIGHT_SYNTH_TB06_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

// A new waveform, or null after a message on stderr: N = 2 (H - 1) not a
// power of two, fewer than two frames, an aperiodicity matrix shorter than
// the frames, a zero rate, frame shift, frequency or time scale, or a pitch
// scale below 0.125.
DVECTOR straight_synth_tb06ca(DMATRIX sg, DVECTOR f0, double fs, double shiftms, double sigp, double pc,
                              double fc, double tc, double gdbw, double gdsd, double cornf, double gdsd_prop,
                              DMATRIX ap, DVECTOR imap, int fract_flag, int zerophase_flag, int rndgd_flag,
                              int prop_flag);

// The variant with one linear aperiodicity per frame (0 fully periodic,
// values at or below -0.25 taken as 0): a pulse at every step, scaled by the
// frame's periodic rate, and noise where the aperiodic rate is above 0.03.
// No road calls it.
DVECTOR straight_synth_tb06(DMATRIX sg, DVECTOR f0, DVECTOR ap, double fs, double shiftms, double pc, double fc,
                            double tc, double gdbw, double gdsd, double cornf, double gdsd_prop, int fract_flag,
                            int zerophase_flag, int rndgd_flag, int prop_flag);

}  // namespace quil

#endif
