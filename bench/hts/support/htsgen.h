// A parametric voice of realistic size for benchmarks: random but
// well-formed trees over a full-context question set, distributions with
// the magnitudes of a trained voice (durations of a few frames, log F0
// around 100-250 Hz with mostly clear voicing decisions, mel-cepstra that
// shrink with their order, band aperiodicities in dB), the usual delta and
// delta-delta windows, and GV statistics a little above the spread of the
// state means (so that the refinement has work to do), and full-context
// labels of sentences over its phone set.
//
// Reused by every benchmark that needs such a voice: fill a Shape, call
// MakeVoice, then write it as a model directory (htsfix::Voice::WriteDir)
// or as a tpdb object (htsfix::Tpdb("TPOBJ_HTSVOICE:...", v.Object())).
#ifndef QUIL_BENCH_HTS_HTSGEN_H
#define QUIL_BENCH_HTS_HTSGEN_H

#include <string>
#include <vector>

#include "tests/hts/htsvoice_fixture.h"

namespace htsgen {

struct Shape {
    int nstate = 5;
    int mcep_order = 44;     // 45 coefficients: a 32 kHz voice
    int ap_order = 4;        // 5 aperiodicity bands
    int pdfs = 800;          // leaves per stream (the state streams split them over the states)
    int srate = 32000;       // written to the configuration text
    float alpha = 0.55f;     // all-pass constant, likewise
    double gv_low = 0.8;       // GV mean over the variance of the state means, at order 0
    double gv_high = 8.5;      // the same at the highest order (quadratic in between)
    double delta_var = 0.06;   // variance of the delta features over the state's static variance
    double accel_var = 0.07;   // the same for the delta-delta features at order 0,
    double accel_var_top = 0.48;  // plus this much more at the highest order
    unsigned seed = 1;
};

// The phone set: 40 phones and "pau".
const std::vector<std::string> &Phones();

// Trees, distributions, windows, GV and configuration of a voice.
htsfix::Voice MakeVoice(const Shape &shape);

// Full-context labels (one per line) of a sentence of n phones (n >= 3):
// a pause at each end and, now and then, one inside, in the usual English
// full-context layout (that of the question set of MakeVoice, and of
// trained English voices).
std::string Sentence(int n, unsigned seed);

// Ten sentences of 40 to 90 phones.
std::vector<std::string> Sentences();

}  // namespace htsgen

#endif
