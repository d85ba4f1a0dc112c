/* A parametric voice: trees and state distributions of the four model
   streams (duration, log F0, mel-cepstrum, band aperiodicity), the dynamic
   windows and global-variance (GV) statistics of the three parameter
   streams, and a configuration text of "key = value" lines. Loaded once from
   a model directory or from the TPOBJ_HTSVOICE object of a tpdb file, then
   read-only; parametric utterances borrow it and must be deleted first. */
#ifndef QUIL_HTS_HTSVOICE_H
#define QUIL_HTS_HTSVOICE_H

#include <stdint.h>

#ifdef __cplusplus
#include <string>

#include "hts/mlpg.h"
#include "hts/model.h"
#include "hts/tree.h"

namespace quil {

// Window files of one stream (directory voices only).
struct _deltafiles {
    char **fn;  // count paths, "directory/entry"
    int num;
};

// GV distribution of one stream: order + 1 means and inverse variances.
struct _gvfiles {
    char *fn;  // file of a directory voice, null for a database-file voice
    int order;
    double *mean;
    double *var;  // stored inverted
};

}  // namespace quil

struct ZEVA_htsvoice {
    char *modeldir;
    quil::ModelSet *ms;
    quil::TreeSet *ts;
    quil::_deltafiles *lf0delta, *mcepdelta, *apdelta;
    quil::_gvfiles *lf0gv, *mcepgv, *apgv;
    quil::DWin *lf0dw, *mcepdw, *apdw;
    char *config;
    char *fmap;
    int32_t loaded;
    int32_t table_rows, table_cols;
    int32_t *table_vals;  // rows x cols 4-byte values as stored
    int32_t table_count;
    int32_t *table_list;
};

namespace quil {

// Loaders that report instead of ending the process: 1 loaded, 0 refused
// (the C form's result 0), -1 malformed trees or distributions (the C form
// ends the process with the message). *err gets the message, empty for the
// quiet refusals (no voice, a model file or directory that cannot be read,
// no voice object in the file). A failed load leaves hv empty, loaded 0.
int TryHtsvoiceLoad(ZEVA_htsvoice *hv, const char *dirname, int dirname_length, std::string *err);
int TryHtsvoiceLoadTpdb(ZEVA_htsvoice *hv, const char *tpdb, int mcepdim, int apdim, int lf0dim,
                        std::string *err);

}  // namespace quil
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_htsvoice ZEVA_htsvoice;
struct ZEVA_htsspurt;
struct _globalP;

/* Names of the F0 transforms, by index: "log", "genlog", "mel", "vq". */
extern const char *const ZEVA_HTSVOICE_F0TRANS_LBL[4];

ZEVA_htsvoice *ZEVA_htsvoice_new_empty(void);
/* 1 loaded, 0 refused. Malformed trees or distributions end the process
   with their message; refusals that have a message print it on stderr. */
int ZEVA_htsvoice_load(ZEVA_htsvoice *hv, const char *dirname, int dirname_length);
int ZEVA_htsvoice_load_tpdb(ZEVA_htsvoice *hv, const char *tpdb);
/* Keeps the first mcepdim, apdim and lf0dim windows (each 1 to 3). */
int ZEVA_htsvoice_load_tpdb_dim(ZEVA_htsvoice *hv, const char *tpdb, int mcepdim, int apdim,
                                int lf0dim);
void ZEVA_htsvoice_delete(ZEVA_htsvoice *hv);

/* Configuration readers; a voice without configuration text (every
   directory voice) gives the defaults: gv 1, straight_fft 512, straight 0,
   srate -1, f0transform 0, f0mean 0, rho 0, lambda -1, alpha -1. */
int ZEVA_htsvoice_gv(const ZEVA_htsvoice *hv);
int ZEVA_htsvoice_straight_fft(const ZEVA_htsvoice *hv);
int ZEVA_htsvoice_straight(const ZEVA_htsvoice *hv);
int ZEVA_htsvoice_srate(const ZEVA_htsvoice *hv);
int ZEVA_htsvoice_f0transform(const ZEVA_htsvoice *hv);
float ZEVA_htsvoice_f0mean(const ZEVA_htsvoice *hv);
float ZEVA_htsvoice_rho(const ZEVA_htsvoice *hv);
float ZEVA_htsvoice_lambda(const ZEVA_htsvoice *hv);
float ZEVA_htsvoice_alpha(const ZEVA_htsvoice *hv);
const char *ZEVA_htsvoice_fmap(const ZEVA_htsvoice *hv);

/* The option record of a parametric utterance (as ZEVA_htsspurt_params). */
struct _globalP *ZEVA_htsvoice_get_params(struct ZEVA_htsspurt *spt);

#ifdef __cplusplus
}
#endif

#endif
