// State distributions of a parametric voice (_ModelSet) read from its four
// distribution files, and the per-label models (_Model, _UttModel) that gather
// the distributions chosen by the trees.
//
// Numbering: emitting states are 2..nstate+1, pdf numbers start at 1, log F0
// streams at 1. Every per-state array below has nstate + 2 entries and every
// per-pdf array npdf + 1 entries so that these numbers index directly
// (entries 0 and 1 of per-state arrays and entry 0 of per-pdf arrays are
// unused).
#ifndef QUIL_HTS_MODEL_H
#define QUIL_HTS_MODEL_H

#include <cstdio>
#include <string>

#include "hts/misc.h"

namespace quil {

struct _ModelSet {
    int nstate;     // emitting states per model
    int lf0stream;  // log F0 streams kept
    int mcepvsize;  // mel-cepstrum vector length (windows kept)
    int apvsize;    // aperiodicity vector length; 0 without that stream
    int ndurpdf;
    int *nmceppdf;  // [state]
    int *nlf0pdf;   // [state]
    int *nappdf;    // [state], null without aperiodicity
    // durpdf[pdf]: nstate means (state j at j - 2), then nstate variances.
    float **durpdf;
    // mceppdf[state][pdf] / appdf[state][pdf]: vsize means, then vsize variances.
    float ***mceppdf;
    float ***appdf;
    // lf0pdf[state][pdf]: 4 floats per stream, stream s at 4 * (s - 1):
    // mean, variance, voiced weight, unvoiced weight.
    float ***lf0pdf;
    FILE *fp[4];  // distribution files by Mtype during loading; fp[AP] may be null
    // Storage blocks behind the row pointers above.
    float *durdata, *mcepdata, *lf0data, *apdata;
};
typedef _ModelSet ModelSet;

struct _Model {
    char *name;
    int durpdf;
    int *lf0pdf;   // [state]
    int *mceppdf;  // [state]
    int *appdf;    // [state]
    int *dur;      // [state] frames
    int totaldur;
    float **lf0mean;      // [state] -> lf0stream + 1 floats, stream s at [s]
    float **lf0variance;  // [state] -> lf0stream + 1 floats
    float **mcepmean;     // [state] -> into the model set
    float **mcepvariance;
    float **apmean;
    float **apvariance;
    int *voiced;          // [state]
    float *voicedweight;  // [state]
    _Model *next;
    int nstates;  // states the per-state arrays were made for
};
typedef _Model Model;

struct _UttModel {
    Model *mhead;
    Model *mtail;  // the empty model that ends the list
    int nModel;
    int nState;
    int totalframe;
};
typedef _UttModel UttModel;

void InitModelSet(ModelSet *ms);

// Directory load: reads dur, mcep, lf0 and (when fp[AP] is set) ap from the
// file slots. Malformed or short files end the process (status 1) with the
// message of the count concerned. ms must be freshly zeroed.
void LoadModelFiles(ModelSet *ms);
// The same, reporting failure: false with the message in *err, ms left as
// it was found (nothing of the failed load kept).
bool TryLoadModelFiles(ModelSet *ms, std::string *err);

// Readers that keep the first dim windows (1..3) of the stored three; called
// in the order Dur, Mcep, Lf0, Ap. They end the process like LoadModelFiles.
extern "C" {
void ZEVA_LoadModelFilesDur(ModelSet *ms);
void ZEVA_LoadModelFilesMcep(ModelSet *ms, int dim);
void ZEVA_LoadModelFilesLf0(ModelSet *ms, int dim);
void ZEVA_LoadModelFilesAp(ModelSet *ms, int dim);
}
bool TryLoadModelFilesDur(ModelSet *ms, std::string *err);
bool TryLoadModelFilesMcep(ModelSet *ms, int dim, std::string *err);
bool TryLoadModelFilesLf0(ModelSet *ms, int dim, std::string *err);
bool TryLoadModelFilesAp(ModelSet *ms, int dim, std::string *err);

// Frees every distribution and count and zeroes the fields (file slots kept).
void FreeModelFiles(ModelSet *ms);

// Makes the per-state arrays of a zeroed model for ms->nstate states (the
// Find functions below do it themselves when needed).
void InitModel(Model *m, const ModelSet *ms);
// Starts an empty model list: one empty model that is both head and tail.
void InitUttModel(UttModel *um);

// The Find functions return 1, or 0 when the pdf number or state lies
// outside the model set (nothing is then set).
// Frames one state may last (over five minutes at 5 ms frames): duration
// files with a longer mean are refused, and longer durations are cut.
const int HTS_MAX_STATE_FRAMES = 1 << 16;

// State durations of m from pdf m->durpdf; remainder carries the rounding
// error across states and models.
int FindDurPDF(Model *m, const ModelSet *ms, float rho, float *remainder);
int FindLF0PDF(int state, Model *m, const ModelSet *ms, float uv);
int FindMcpPDF(int state, Model *m, const ModelSet *ms);
int FindApPDF(int state, Model *m, const ModelSet *ms);

// Frees every model of the list and its tail; references into the model set
// are not freed.
void FreeUttModel(UttModel *um, int nstate);
void FreeModel(Model *m);

}  // namespace quil

#endif
