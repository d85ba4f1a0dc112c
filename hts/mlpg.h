// Maximum-likelihood parameter generation: dynamic-feature windows, the
// banded solution of the normal equations per dimension, and the Newton
// refinement towards the global variance (GV) of the voice.
//
// Row arrays (double ** / float **) made by ddcalloc / ffcalloc keep their
// rows in one block at row 0; ddfree / fffree release them.
#ifndef QUIL_HTS_MLPG_H
#define QUIL_HTS_MLPG_H

#include <string>
#include <vector>

namespace quil {

struct _DWin {
    int num;       // windows, the static window 0 included
    char **fn;     // fn[1..num-1]: file name, or an inline list when it begins with a blank
    int **width;   // width[i][0] <= 0 left, width[i][1] >= 0 right
    float **coef;  // coef[i][j] for j in width[i][0]..width[i][1]
    int maxw[2];   // smallest left and largest right width
    int max_L;     // half band: max(-maxw[0], maxw[1])
};
typedef _DWin DWin;

struct _PStreamGV {
    int vSize;  // num * (order + 1)
    int order;
    int T;
    int width;  // band width of the normal matrix, normally 2 * max_L + 1
    DWin dw;
    char *gvfile;
    double *gvmean;
    double *gvcovInv;
    double **c;      // T x (order + 1)
    double **mseq;   // T x vSize, window i dimension m at i * (order + 1) + m
    double **ivseq;  // T x vSize
    double *g;
    double **WUW;  // T x width band, row t column t + k at [t][k]
    double *WUM;
    double *dc;
};
typedef _PStreamGV PStreamGV;

struct _PStream {
    int vSize;
    int order;
    int T;
    int width;
    DWin dw;
    float **par;  // T x (order + 1)
    double **mseq;
    double **ivseq;
    double *g;
    double **WUW;
    double *WUM;
};
typedef _PStream PStream;

// Windows from dw->fn for dw->num windows. An unreadable or empty window
// file ends the process (status 1) with "file %s not found\n", a window
// with a coefficient that is not finite likewise with its own message.
void InitDWin(DWin *dw);
void InitDWin(PStreamGV *pst);
void InitDWin(PStream *pst);
bool TryInitDWin(DWin *dw, std::string *err);
void FreeDWin(DWin *dw);
void FreeDWin(PStreamGV *pst);
void FreeDWin(PStream *pst);

// Pieces of InitDWin for windows that come from elsewhere (database voices):
// AllocDWin makes the arrays for dw->num windows and sets the static window
// 0; SetDWinCoef sets window i >= 1 from n >= 1 coefficients (centre at
// n / 2); CalcDWinMaxL sets maxw and max_L once every window is set.
void AllocDWin(DWin *dw);
void SetDWinCoef(DWin *dw, int i, const float *coef, int n);
void CalcDWinMaxL(DWin *dw);

// Static trajectory of every dimension, into c (or par as float). 0 when a
// pivot of the banded solution is not positive (the system is not positive
// definite): the trajectories are then unusable; else 1.
int mlpg(PStreamGV *pst);
int mlpg(PStream *pst);
// Normal equations of dimensions first..last, T frames, band width W:
// dimension m at (m - first) * T * (W + 1), band row t at t * W, the
// right-hand side after the band.
struct GVNormal {
    int first = 0, last = -1, T = 0, W = 0;
    std::vector<double> v;
};
// The same, also keeping the normal equations of dimensions start..end (as
// mlpgGradNW takes them: end -1 means order) in *normal for a refinement
// that follows with GVRun::normal.
int mlpg(PStreamGV *pst, int start, int end, GVNormal *normal);

// GV refinement of dimensions start..end (end -1: order) by Newton steps;
// nothing happens without GV means.
void mlpgGradNW(PStreamGV *pst, int max_iter, double th, double e, double alpha, int nrmflag,
                int cvflag, int start, int end);
// How a refinement runs, beyond what it computes.
struct GVRun {
    int threads = 1;            // dimensions are shared among this many threads
    int *iterations = nullptr;  // when set: Newton steps per dimension (order + 1 entries, 0 unrefined)
    int lanes = 0;  // 2: two dimensions per vector; else four where the processor has AVX2 (same results)
    // When set and made for the same dimensions and stream shape: the
    // normal equations kept by mlpg, used instead of building them again.
    const struct GVNormal *normal = nullptr;
};
void mlpgGradNW(PStreamGV *pst, int max_iter, double th, double e, double alpha, int nrmflag,
                int cvflag, int start, int end, const GVRun &run);
// GV refinement of every dimension by plain gradient steps.
void mlpgGrad(PStreamGV *pst, int max_iter, double th, double e, double alpha, int nrmflag,
              int cvflag);

// Steps of the generation, offered for tools and tests.
void calc_R_and_r(PStreamGV *pst, int m);
void calc_R_and_r(PStream *pst, int m);
// 0 when a pivot is not positive (the factor is then incomplete).
int Cholesky(PStreamGV *pst);
int Cholesky(PStream *pst);
void Cholesky_forward(PStreamGV *pst);
void Cholesky_forward(PStream *pst);
void Cholesky_backward(PStreamGV *pst, int m);
void Cholesky_backward(PStream *pst, int m);
// Mean, variance and sum of dimension m over T frames.
void calc_varstats(double **c, int m, int T, double *mean, double *var, double *sum);
// The same on the stream; also stores the deviations from the mean in dc.
void calc_varstats(PStreamGV *pst, int m, double *mean, double *var);
void calc_grad(PStreamGV *pst, int m);
void calc_vargrad(PStreamGV *pst, int m, double alpha, double n);
void calc_stepNW(PStreamGV *pst, int m, double alpha, double n);
void varconv(double **c, int m, int T, double var);
double finv(double x);
void sm_par(PStreamGV *pst, int L);

// Storage of the file-driven generators for vSize, order, T and the
// windows already in dw (width = 2 * max_L + 1). InitPStreamGV also reads
// gvfile when set; an unreadable or bad GV file (a variance not > 0, a mean
// not positive and finite) ends the process (status 1).
void InitPStreamGV(PStreamGV *pst);
bool TryInitPStreamGV(PStreamGV *pst, std::string *err);
void FreePStreamGV(PStreamGV *pst);
void InitPStream(PStream *pst);
void FreePStream(PStream *pst);

float *fcalloc(int n);
float **ffcalloc(int n, int m);
double *dcalloc(int n);
double **ddcalloc(int n, int m);
void fffree(float **p);
void ddfree(double **p);

// Parses a blank-separated list of numbers into a new array; the count.
int str2farray(const char *text, float **array);

}  // namespace quil

#endif
