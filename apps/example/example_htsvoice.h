/* The parametric example voice: generated, not trained. Over the phone set
   of the unit-selection example voice it writes decision trees (on the
   centre phone, then on the right neighbour for as many neighbours as
   asked), state distributions for duration, log F0, mel-cepstrum (from
   each phone's spectral peaks, warped by the all-pass constant) and band
   aperiodicity, the dynamic windows, GV statistics and a configuration
   text, as the parametric-voice object of a tpdb file. Its labels are the
   ones the example label layout writes from the unit-selection voice built
   with label features: "p0^p1-p2+p3=p4@stress/boundary|xx". */
#ifndef APPS_EXAMPLE_HTSVOICE_H
#define APPS_EXAMPLE_HTSVOICE_H

#include <string>

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_htsvoice ZEVA_htsvoice;

struct ExampleHtsOptions {
    int srate = 16000;
    int mcep_order = 24;
    int bands = 5;    /* aperiodicity bands: 5 fixed, or the rate's Bark count */
    int contexts = 0; /* right neighbours each phone's leaves split on */
    float alpha = 0.42f;
    bool gv = true;
    bool straight = false; /* the configuration asks for the STRAIGHT vocoder */
};

/* The label layout over the voice's p0..p4, str_sp2 and bnd_w features and
   a dummy field; 0 when a feature is missing. */
int example_htsmgr_add(ZEVA_voice *voice);
/* The seventeen blocks of the parametric-voice object. */
std::string example_htsvoice_object(const ExampleHtsOptions &opt);
/* A tpdb file holding it; false when it cannot be written. */
bool example_htsvoice_write_tpdb(const ExampleHtsOptions &opt, const std::string &path);
/* Loaded through a temporary tpdb file; NULL with *error set on failure. */
ZEVA_htsvoice *example_htsvoice_new(const ExampleHtsOptions &opt, std::string *error);

#endif
