/* A parametric utterance over a borrowed parametric voice: full-context
   labels to models, state durations and voicing, and the F0, mel-cepstrum
   and aperiodicity trajectories (parameter generation with GV, or splines)
   that a vocoder renders. States: 0 empty, 1 labels set, 2 parameters made,
   3 waveform made; each step refuses (0) outside its state. */
#ifndef QUIL_HTS_HTSSPURT_H
#define QUIL_HTS_HTSSPURT_H

#include <stdint.h>

#include "hts/htsvoice.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Options of an utterance; callers may change any field between steps. */
typedef struct _globalP {
    float RHO;       /* duration speaking-rate factor */
    float ALPHA;     /* all-pass constant of the vocoders */
    float F0_STD;    /* F0 scale */
    float F0_MEAN;   /* F0 offset */
    float BETA;      /* MLSA post-filter */
    float UV;        /* voicing threshold */
    int32_t LENGTH;
    int32_t XIMERA;
    int32_t algnst;
    int32_t algnph;
    int32_t f0transform; /* index into ZEVA_HTSVOICE_F0TRANS_LBL */
    float _lambda;       /* generalised-log parameter */
    int32_t srate;
    float framerate; /* frame period in seconds */
    int32_t straight_fft;
    int32_t mceptrajtype; /* 0 generation, 1 spline, 2 generation with a band of 2 */
    int32_t aptrajtype;   /* 1 spline, else generation */
    int32_t f0trajtype;   /* 1 spline, else generation */
} globalP;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
struct ZEVA_htsspurt {
    int32_t state;
    ZEVA_htsvoice *voice;  // borrowed
    int32_t active;
    globalP params;
    int32_t nframes;
    float *f0;  // Hz per output frame, 0 unvoiced
    int32_t f0sz;
    float *mcep;  // (mcep order + 1) per output frame
    int32_t mcepsz;
    float *ap;  // (ap order + 1) per output frame
    int32_t apsz;
    quil::PStreamGV lf0pst, mceppst, appst;  // dw shares the voice's windows
    int32_t nphones;
    float *f0h1, *f0h2;  // F0 in the middle of each half of a phone
    float *pdur;         // target, then generated phone durations (s)
    float *ratio;
    float *diff;       // merged minus model duration (s)
    int32_t *voiced;   // totalframe + 1 flags, the last 0
    int32_t *statedur; // frames per state (nphones x nstate), scaled
    int32_t *f0statedur;  // voiced frames per state
    int32_t firstphone, lastphone;  // output frames of the first and last phone
    float merge_pdur;
    int32_t gv;
    quil::UttModel *um;
    int64_t seed;  // MLSA excitation noise
    char *error;   // message of the last failed step, owned; null for none
    int32_t threads;  // threads the GV refinement may use (1 at creation)
};

namespace quil {
// ZEVA_htsspurt_set_labels reporting why labels are refused (a label that
// reaches no leaf or pdf): false with the message, utterance left empty.
bool TryHtsspurtSetLabels(ZEVA_htsspurt *spt, const char *labs, int len, std::string *err);
}  // namespace quil
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_htsspurt ZEVA_htsspurt;

/* NULL for a missing or unloaded voice. */
ZEVA_htsspurt *ZEVA_htsspurt_new(ZEVA_htsvoice *hv);
void ZEVA_htsspurt_clear(ZEVA_htsspurt *spt);
void ZEVA_htsspurt_delete(ZEVA_htsspurt *spt);
/* Clears, then makes zeroed outputs of frames frames; 0 for frames < 0. */
int ZEVA_htsspurt_reset_params_out(ZEVA_htsspurt *spt, int frames);
/* Labels separated by white space, len bytes. A label that reaches no
   leaf is refused with a message on stderr. */
int ZEVA_htsspurt_set_labels(ZEVA_htsspurt *spt, const char *labs, int len);
int ZEVA_htsspurt_set_labels_file(ZEVA_htsspurt *spt, const char *fname);
/* 0 also when the trajectories cannot be solved (a normal matrix that is
   not positive definite): the message is in the error buffer, no outputs
   are made and the state stays 1. */
int ZEVA_htsspurt_pdf2speech(ZEVA_htsspurt *spt);
/* Durations, voicing and per-phone F0 from the state means; no frames. */
int ZEVA_htsspurt_loadavgmodel(ZEVA_htsspurt *spt);
float ZEVA_htsspurt_convlf0(const ZEVA_htsspurt *spt, float lf0);
globalP *ZEVA_htsspurt_params(ZEVA_htsspurt *spt);
/* Threads the GV refinement of the utterance may use (n >= 1; 1 at
   creation). Results do not depend on it. 0 for a missing utterance or
   n < 1. */
int ZEVA_htsspurt_set_threads(ZEVA_htsspurt *spt, int n);
/* The message of the last failed step ("" for none); cleared by
   ZEVA_htsspurt_clear. */
const char *ZEVA_htsspurt_error(const ZEVA_htsspurt *spt);
/* order + 1 of stream param: 0 mel-cepstrum, 1 aperiodicity, 2 log F0. */
int ZEVA_htsspurt_getorder(const ZEVA_htsspurt *spt, int param);

#ifdef __cplusplus
}
#endif

#endif
