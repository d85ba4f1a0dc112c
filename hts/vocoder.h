// The MLSA vocoder of the parametric road: mel-cepstrum to MLSA
// coefficients, the filter with its Pade-5 approximation of the exponential
// and an energy-keeping postfilter, the pitch-synchronous excitation (pulses
// mixed with noise band by band, with a random all-pass phase; windowed
// noise where unvoiced), the random sources, and two further renderers (one
// filtering each segment on its own, one classic frame vocoder writing
// 16-bit samples to a stream).
//
// Process-wide state: none here; the noise of the road comes from the
// caller's seed. The PSOLA renderer and a seedless random-phase filter draw
// from the library's shared generator and are not reentrant.
#ifndef QUIL_HTS_VOCODER_H
#define QUIL_HTS_VOCODER_H

#include <cstdio>

#include "hts/htsspurt.h"
#include "sp/sp_sub.h"

namespace quil {

// Work buffers of the pitch-synchronous renderers; a half period above
// their half length does not fit.
constexpr long VOC_BUF = 2048;
constexpr long VOC_HALF_MAX = 1023;
constexpr long VOC_PSOLA_BUF = 512;
constexpr long VOC_PSOLA_HALF_MAX = 255;

struct _VocoderSetup {
    int fprd;      // samples per frame (classic vocoder)
    int iprd;      // coefficients advance every iprd samples
    int seed;      // reseeds the generator on the first frame when not 1
    int pd;        // Pade order
    unsigned long next;  // state of rnd
    int gauss;     // classic vocoder: nrandom (1) or mseq (0) noise
    double p1;     // previous pitch; negative: nothing loaded yet
    double pc;     // classic vocoder: samples since the last pulse
    double pade[21];
    double *ppade;  // row of the Pade order in pade
    double *c, *cc, *cinc, *d1;  // one block: current, target, steps, delays
    double rate;
    int sw;        // nrandom: a second deviate is waiting
    double r1, r2, s;
    int x;         // M-sequence register
    int size;      // order of the warp scratch
    double *d;     // warp scratch: delay row, then output row g
    double *g;
    double *mc;    // postfilter scratch: mel-cepstrum, cepstrum, impulse response
    double *cep;
    double *ir;
    int o;         // order of the postfilter scratch
    int irleng;
    // Warp of a mel-cepstrum of order o into irleng cepstral coefficients
    // as a matrix (irleng x (o + 1)), made for walpha: b2en's freqt by one
    // product.
    double *wmat;
    double walpha;
};
typedef _VocoderSetup VocoderSetup;

void init_vocoder(int m, VocoderSetup *vs);
// Frees the three heap areas of a setup (each when present).
void free_vocoder(VocoderSetup *vs);

void mc2b(const double *mc, double *b, int m, double alpha);
void mc2b(const float *mc, double *b, int m, double alpha);
void b2mc(const double *b, double *mc, int m, double alpha);

double mlsafir(double x, const double *b, int m, double alpha, double *d);
double mlsadf1(double x, const double *b, int m, double alpha, int pd, double *d, const double *ppade);
double mlsadf2(double x, const double *b, int m, double alpha, int pd, double *d, const double *ppade);
// One output sample; b[0] is not used (the caller applies exp(b[0])).
double mlsadf(double x, const double *b, int m, double alpha, int pd, double *d, VocoderSetup *vs);

void freqt(const double *c1, int m1, double *c2, int m2, double alpha, VocoderSetup *vs);
void c2ir(const double *c, int nc, double *h, int leng);
// Energy of the first irleng samples of the filter's impulse response.
double b2en(const double *b, int m, double alpha, VocoderSetup *vs);
double get_en(const double *mc, double *b, int m, double alpha, VocoderSetup *vs);
void mod_en(double *mc, double *b, int m, double alpha, VocoderSetup *vs, double energy);
// Formant sharpening of freshly converted b that keeps the frame's energy;
// off for beta <= 0 or m < 2.
void postfilter(const double *mc, double *b, int m, double alpha, double beta, VocoderSetup *vs);

double rnd(unsigned long *next);
unsigned long srnd(unsigned long seed);
double nrandom(VocoderSetup *vs);
int mseq(VocoderSetup *vs);

// Filters n excitation samples of x in place, coefficients moving from the
// last loaded frame to mc; the first call only loads mc.
void vocoder(double *x, const double *mc, int m, int n, FILE *fp, const globalP *gp, VocoderSetup *vs);
// Classic frame: own pulse or noise excitation at f0, samples to fp.
void vocoder(double f0, const float *mc, int m, FILE *fp, const globalP *gp, VocoderSetup *vs);
// Filters one segment from rest into out (its tail is the filter's ringing).
void vocoder_psres(DVECTOR_CLASS *exc, const double *mc, int m, double alpha, double beta, VocoderSetup *vs,
                   DVECTOR_CLASS *out);

// Peak at or above 32000 is scaled to 32000.
void waveampcheck(DVECTOR_CLASS *x, int verbose);
void hanning(double *w, long n, long from, long to);
void pshannwin(DVECTOR_CLASS *w, long left, long right);
void pshannwin(DVECTOR_CLASS *w, long half);

// The rescaled logistic through (0, 0) and (1, 1) that turns an
// aperiodicity into a mixing weight.
double sigmoid(double x, double a, double b);

// Random-phase all-pass filter of n bins: a random group delay weighted
// towards high frequencies, smoothed across frequency, integrated.
class RPHAPF_CLASS {
public:
    double gdbw;     // group-delay smoothing bandwidth, Hz
    double gdsd;     // group-delay spread, ms
    double cornf;    // corner of the weighting sigmoid, Hz
    double fs;
    long fftl;
    DVECTOR_CLASS *phstransw;
    DVECTOR_CLASS *fgdsw;  // real spectrum of the smoothing window
    DVECTOR_CLASS *gdwt;
    DVECTOR_CLASS *gd;     // work, complex
    DVECTOR_CLASS *apf;    // complex
    long *seed;            // borrowed; null: the shared generator

    RPHAPF_CLASS(double fs, long n, long *seed);
    RPHAPF_CLASS(double fs, long n);
    ~RPHAPF_CLASS();
    RPHAPF_CLASS(const RPHAPF_CLASS &) = delete;
    RPHAPF_CLASS &operator=(const RPHAPF_CLASS &) = delete;

    void getgrpdly();
    void gdtorandomapf();
    void getrandomapf();
    // spectrum (complex) *= a fresh all-pass; bins beyond fftl become 0.
    void randomspec(DVECTOR_CLASS *spc);
};

DVECTOR_CLASS *xgdweight(double fs, double slope, double corner, long n);
DVECTOR_CLASS *xgrpdlywin(double fs, double bandwidth, long n);
DVECTOR_CLASS *xfgrpdlywin(double fs, double bandwidth, long n);
DVECTOR_CLASS *xphstranswin(long n);

// Bins [lo, hi) of band i of an n-point spectrum with `bands` aperiodicity
// bands; true when they are Bark bands (the count matches the rate's),
// false for the fixed five.
bool psres_band(long i, long bands, long n, double fs, long *lo, long *hi);

// One excitation segment into out from a centred pulse and noise (both
// used as work space, both given complex parts); ap in dB, row t.
void psres_mix_rndphs(DMATRIX_CLASS *ap, DVECTOR_CLASS *noise, DVECTOR_CLASS *pulse, long t, DVECTOR_CLASS *out,
                      RPHAPF_CLASS *filter, double fs, int mix, int rndphs);

// psres_mix_rndphs for a pulse buffer holding only `amp` at `centre`: the
// same segment, with the pulse spectrum from a table (tw: the n roots of
// unity e^(-2 pi i j / n), interleaved re, im) and one inverse transform of
// the mixed spectrum instead of two. The renderers' form.
void psres_mix_impulse(DMATRIX_CLASS *ap, DVECTOR_CLASS *noise, DVECTOR_CLASS *pulse, double amp, long centre,
                       const double *tw, long t, DVECTOR_CLASS *out, RPHAPF_CLASS *filter, double fs, int mix,
                       int rndphs);
// The table psres_mix_impulse takes, 2n values.
void vocoder_roots(long n, double *tw);

// Largest half period of a rate: the 70 Hz floor and two frame periods.
long vocoder_max_half(double fs, double shiftms);

// The waveform (16-bit scale) of mcep (T x m+1), ap (T x bands, dB) and f0
// (Hz, <= 0 unvoiced); NULL when fp is given (samples went there) or when
// the rate, frame shift or half period does not fit the buffers.
DVECTOR_CLASS *synthesis_body(DMATRIX_CLASS *mcep, DMATRIX_CLASS *ap, DVECTOR_CLASS *f0, double fs, double shiftms,
                              const globalP *gp, FILE *fp, int mix, int rndphs, long *seed);
DVECTOR_CLASS *synthesis_body_psola(DMATRIX_CLASS *mcep, DMATRIX_CLASS *ap, DVECTOR_CLASS *f0, double fs,
                                    double shiftms, const globalP *gp, int mix, int rndphs);

}  // namespace quil

#endif
