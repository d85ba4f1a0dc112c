// Parameter generation: windows, banded normal equations and Cholesky
// solution per dimension, GV refinement.
//
// The normal matrix W'UW of one dimension is kept as its upper band
// (WUW[t][k] = R[t][t+k]), so each dimension costs O(T * width^2). Windows
// are read only inside their stored widths: an even-length window reaches
// one frame further left than right, and the band half-width max_L covers
// whichever side is longer.
#include "hts/mlpg.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hts/misc.h"

namespace quil {

// ---- storage ----

float *fcalloc(int n)
{
    return (float *)memcalloc(n > 0 ? (size_t)n : 0, sizeof(float));
}

double *dcalloc(int n)
{
    return (double *)memcalloc(n > 0 ? (size_t)n : 0, sizeof(double));
}

// Rows of one block at row 0.
template <typename T>
static T **_rows_calloc(int n, int m)
{
    size_t rows = n > 0 ? (size_t)n : 0, cols = m > 0 ? (size_t)m : 0;
    T **p = (T **)memcalloc(rows ? rows : 1, sizeof(T *));
    T *block = (T *)memcalloc(rows * cols, sizeof(T));
    p[0] = block;
    for (size_t i = 1; i < rows; i++)
        p[i] = block + i * cols;
    return p;
}

template <typename T>
static void _rows_free(T **p)
{
    if (p) {
        free(p[0]);
        free(p);
    }
}

float **ffcalloc(int n, int m)
{
    return _rows_calloc<float>(n, m);
}

double **ddcalloc(int n, int m)
{
    return _rows_calloc<double>(n, m);
}

void fffree(float **p)
{
    _rows_free(p);
}

void ddfree(double **p)
{
    _rows_free(p);
}

int str2farray(const char *text, float **array)
{
    const char *s = text;
    while (*s && isspace((unsigned char)*s))
        s++;
    int n = 0;
    for (const char *p = s; *p;) {
        while (*p && isspace((unsigned char)*p))
            p++;
        if (!*p)
            break;
        n++;
        while (*p && !isspace((unsigned char)*p))
            p++;
    }
    *array = fcalloc(n);
    const char *p = s;
    for (int i = 0; i < n; i++) {
        while (isspace((unsigned char)*p))
            p++;
        (*array)[i] = (float)strtod(p, nullptr);
        while (*p && !isspace((unsigned char)*p))
            p++;
    }
    return n;
}

// ---- windows ----

void AllocDWin(DWin *dw)
{
    int num = dw->num > 0 ? dw->num : 1;
    dw->width = (int **)memcalloc((size_t)num, sizeof(int *));
    int *wblock = (int *)memcalloc(2 * (size_t)num, sizeof(int));
    for (int i = 0; i < num; i++)
        dw->width[i] = wblock + 2 * i;
    dw->coef = (float **)memcalloc((size_t)num, sizeof(float *));
    dw->coef[0] = fcalloc(1);
    dw->coef[0][0] = 1.0f;
    dw->width[0][0] = dw->width[0][1] = 0;
}

void SetDWinCoef(DWin *dw, int i, const float *coef, int n)
{
    float *block = fcalloc(n);
    memcpy(block, coef, (size_t)n * sizeof(float));
    int centre = n / 2;
    dw->coef[i] = block + centre;
    dw->width[i][0] = -centre;
    dw->width[i][1] = (n % 2) ? centre : centre - 1;
}

void CalcDWinMaxL(DWin *dw)
{
    dw->maxw[0] = dw->maxw[1] = 0;
    for (int i = 0; i < dw->num; i++) {
        if (dw->width[i][0] < dw->maxw[0])
            dw->maxw[0] = dw->width[i][0];
        if (dw->width[i][1] > dw->maxw[1])
            dw->maxw[1] = dw->width[i][1];
    }
    dw->max_L = -dw->maxw[0] > dw->maxw[1] ? -dw->maxw[0] : dw->maxw[1];
}

// Whole file as float32.
static bool _read_window_file(const char *path, std::vector<float> *out)
{
    std::vector<unsigned char> bytes;
    if (!readfile(path, &bytes))
        return false;
    out->resize(bytes.size() / 4);
    if (!out->empty())
        memcpy(out->data(), bytes.data(), out->size() * 4);
    return true;
}

bool TryInitDWin(DWin *dw, std::string *err)
{
    AllocDWin(dw);
    for (int i = 1; i < dw->num; i++) {
        const char *fn = dw->fn ? dw->fn[i] : nullptr;
        std::vector<float> w;
        bool ok = false;
        if (fn && fn[0] == ' ') {
            float *a = nullptr;
            int n = str2farray(fn, &a);
            w.assign(a, a + n);
            free(a);
            ok = true;
        } else if (fn) {
            ok = _read_window_file(fn, &w);
        }
        // A window without coefficients would have no centre.
        if (!ok || w.empty()) {
            if (err) {
                *err = "file ";
                *err += fn ? fn : "(null)";
                *err += " not found\n";
            }
            FreeDWin(dw);
            return false;
        }
        // A coefficient that is not finite turns every frame it reaches to NaN.
        for (float x : w)
            if (!std::isfinite(x)) {
                if (err) {
                    *err = "LoadWindows : the window file ";
                    *err += fn;
                    *err += " holds a coefficient that is not finite !\n";
                }
                FreeDWin(dw);
                return false;
            }
        SetDWinCoef(dw, i, w.data(), (int)w.size());
    }
    CalcDWinMaxL(dw);
    return true;
}

void InitDWin(DWin *dw)
{
    std::string err;
    if (!TryInitDWin(dw, &err))
        diewith(err);
}

void InitDWin(PStreamGV *pst)
{
    InitDWin(&pst->dw);
}

void InitDWin(PStream *pst)
{
    InitDWin(&pst->dw);
}

void FreeDWin(DWin *dw)
{
    if (dw->coef) {
        int num = dw->num > 0 ? dw->num : 1;
        for (int i = 0; i < num; i++)
            if (dw->coef[i])
                free(dw->coef[i] + dw->width[i][0]);
        free(dw->coef);
    }
    if (dw->width) {
        free(dw->width[0]);
        free(dw->width);
    }
    dw->coef = nullptr;
    dw->width = nullptr;
}

void FreeDWin(PStreamGV *pst)
{
    FreeDWin(&pst->dw);
}

void FreeDWin(PStream *pst)
{
    FreeDWin(&pst->dw);
}

// ---- banded solution (shared by both stream kinds) ----

template <typename S>
static void _calc_R_and_r(S *pst, int m)
{
    const int T = pst->T, W = pst->width, L = pst->order + 1;
    const DWin &dw = pst->dw;
    for (int t = 0; t < T; t++) {
        double *wuw = pst->WUW[t];
        pst->WUM[t] = pst->ivseq[t][m] * pst->mseq[t][m];
        wuw[0] = pst->ivseq[t][m];
        for (int k = 1; k < W; k++)
            wuw[k] = 0.0;
        for (int i = 1; i < dw.num; i++) {
            const int lo = dw.width[i][0], hi = dw.width[i][1];
            const float *cf = dw.coef[i];
            const int col = i * L + m;
            // Frame t + j sees c[t] through coefficient -j.
            for (int j = -hi; j <= -lo; j++) {
                if (t + j < 0 || t + j >= T)
                    continue;
                if (cf[-j] == 0.0f)
                    continue;
                const double wu = cf[-j] * pst->ivseq[t + j][col];
                pst->WUM[t] += wu * pst->mseq[t + j][col];
                for (int k = 0; k < W; k++) {
                    const int x = k - j;
                    if (x > hi || t + k >= T)
                        break;
                    if (x < lo || cf[x] == 0.0f)
                        continue;
                    wuw[k] += wu * cf[x];
                }
            }
        }
    }
}

// A pivot that is not positive (or NaN) means the system has no Cholesky
// factor: the square root would hand NaN to every later frame.
static inline bool _pivot_ok(double x)
{
    return x > 0.0;
}

template <typename S>
static int _cholesky(S *pst)
{
    const int T = pst->T, W = pst->width;
    double **u = pst->WUW;
    if (T < 1)
        return 1;
    if (!_pivot_ok(u[0][0]))
        return 0;
    u[0][0] = sqrt(u[0][0]);
    for (int i = 1; i < W; i++)
        u[0][i] /= u[0][0];
    for (int t = 1; t < T; t++) {
        for (int i = 1; i < W && i <= t; i++)
            if (u[t - i][i] != 0.0)
                u[t][0] -= u[t - i][i] * u[t - i][i];
        if (!_pivot_ok(u[t][0]))
            return 0;
        u[t][0] = sqrt(u[t][0]);
        for (int i = 1; i < W; i++) {
            for (int j = 1; i + j < W && j <= t; j++)
                if (u[t - j][j] != 0.0 && u[t - j][i + j] != 0.0)
                    u[t][i] -= u[t - j][j] * u[t - j][i + j];
            u[t][i] /= u[t][0];
        }
    }
    return 1;
}

template <typename S>
static void _forward(S *pst)
{
    const int T = pst->T, W = pst->width;
    double **u = pst->WUW;
    if (T < 1)
        return;
    pst->g[0] = pst->WUM[0] / u[0][0];
    for (int t = 1; t < T; t++) {
        double hold = 0.0;
        for (int i = 1; i < W && t - i >= 0; i++)
            if (u[t - i][i] != 0.0)
                hold += u[t - i][i] * pst->g[t - i];
        pst->g[t] = (pst->WUM[t] - hold) / u[t][0];
    }
}

// Backward substitution, solved in place in g (g[t] is last needed for
// x[t]) and then stored into a column of double or float rows.
template <typename S, typename V>
static void _backward(S *pst, V **out, int m)
{
    const int T = pst->T, W = pst->width;
    double **u = pst->WUW;
    double *x = pst->g;
    if (T < 1)
        return;
    x[T - 1] = x[T - 1] / u[T - 1][0];
    for (int t = T - 2; t >= 0; t--) {
        double hold = 0.0;
        for (int i = 1; i < W && t + i < T; i++)
            if (u[t][i] != 0.0)
                hold += u[t][i] * x[t + i];
        x[t] = (x[t] - hold) / u[t][0];
    }
    for (int t = 0; t < T; t++)
        out[t][m] = (V)x[t];
}

void calc_R_and_r(PStreamGV *pst, int m) { _calc_R_and_r(pst, m); }
void calc_R_and_r(PStream *pst, int m) { _calc_R_and_r(pst, m); }
int Cholesky(PStreamGV *pst) { return _cholesky(pst); }
int Cholesky(PStream *pst) { return _cholesky(pst); }
void Cholesky_forward(PStreamGV *pst) { _forward(pst); }
void Cholesky_forward(PStream *pst) { _forward(pst); }
void Cholesky_backward(PStreamGV *pst, int m) { _backward(pst, pst->c, m); }
void Cholesky_backward(PStream *pst, int m) { _backward(pst, pst->par, m); }

// mlpg and mlpgGradNW build the normal equations of kDimBlock dimensions
// side by side: the same operations as calc_R_and_r, Cholesky and the
// substitutions per dimension (so the same results), but each row of mseq
// and ivseq is read once per block instead of once per dimension, which
// keeps long utterances out of main memory.
enum { kDimBlock = 16 };

// Band and right-hand side of dimensions m0..m0+nb-1; U(t, k) of dimension
// b at band[(t * W + k) * kDimBlock + b], r of it at rhs[t * kDimBlock + b].
template <typename S>
static void _normal_block(const S *pst, int m0, int nb, double *band, double *rhs)
{
    const int T = pst->T, W = pst->width, L = pst->order + 1;
    const DWin &dw = pst->dw;
    const int B = kDimBlock;
    for (int t = 0; t < T; t++) {
        double *r = rhs + (size_t)t * B;
        double *u = band + (size_t)t * W * B;
        const double *iv = pst->ivseq[t] + m0, *mu = pst->mseq[t] + m0;
        for (int b = 0; b < nb; b++) {
            r[b] = iv[b] * mu[b];
            u[b] = iv[b];
        }
        for (int k = 1; k < W; k++)
            for (int b = 0; b < nb; b++)
                u[k * B + b] = 0.0;
        for (int i = 1; i < dw.num; i++) {
            const int lo = dw.width[i][0], hi = dw.width[i][1];
            const float *cf = dw.coef[i];
            for (int j = -hi; j <= -lo; j++) {
                if (t + j < 0 || t + j >= T || cf[-j] == 0.0f)
                    continue;
                const double *ivj = pst->ivseq[t + j] + i * L + m0;
                const double *muj = pst->mseq[t + j] + i * L + m0;
                double wu[kDimBlock];
                for (int b = 0; b < nb; b++) {
                    wu[b] = cf[-j] * ivj[b];
                    r[b] += wu[b] * muj[b];
                }
                for (int k = 0; k < W; k++) {
                    const int x = k - j;
                    if (x > hi || t + k >= T)
                        break;
                    if (x < lo || cf[x] == 0.0f)
                        continue;
                    for (int b = 0; b < nb; b++)
                        u[k * B + b] += wu[b] * cf[x];
                }
            }
        }
    }
}

template <typename S, typename V>
static int _mlpg(S *pst, V **out)
{
    const int T = pst->T, W = pst->width, L = pst->order + 1;
    const int B = kDimBlock;
    if (T < 1 || W < 1)
        return 1;
    std::vector<double> band((size_t)T * W * B), rhs((size_t)T * B);
    auto U = [&](int t, int k) { return &band[((size_t)t * W + k) * B]; };
    for (int m0 = 0; m0 < L; m0 += B) {
        const int nb = L - m0 < B ? L - m0 : B;
        _normal_block(pst, m0, nb, band.data(), rhs.data());
        // Banded Cholesky.
        for (int b = 0; b < nb; b++) {
            if (!_pivot_ok(U(0, 0)[b]))
                return 0;
            U(0, 0)[b] = sqrt(U(0, 0)[b]);
            for (int i = 1; i < W; i++)
                U(0, i)[b] /= U(0, 0)[b];
        }
        for (int t = 1; t < T; t++)
            for (int b = 0; b < nb; b++) {
                double *ut0 = U(t, 0) + b;
                for (int i = 1; i < W && i <= t; i++) {
                    const double a = U(t - i, i)[b];
                    if (a != 0.0)
                        *ut0 -= a * a;
                }
                if (!_pivot_ok(*ut0))
                    return 0;
                *ut0 = sqrt(*ut0);
                for (int i = 1; i < W; i++) {
                    double *uti = U(t, i) + b;
                    for (int j = 1; i + j < W && j <= t; j++) {
                        const double a = U(t - j, j)[b], c = U(t - j, i + j)[b];
                        if (a != 0.0 && c != 0.0)
                            *uti -= a * c;
                    }
                    *uti /= *ut0;
                }
            }
        // Forward then backward substitution, in place in rhs.
        for (int b = 0; b < nb; b++)
            rhs[b] = rhs[b] / U(0, 0)[b];
        for (int t = 1; t < T; t++)
            for (int b = 0; b < nb; b++) {
                double hold = 0.0;
                for (int i = 1; i < W && t - i >= 0; i++) {
                    const double a = U(t - i, i)[b];
                    if (a != 0.0)
                        hold += a * rhs[(size_t)(t - i) * B + b];
                }
                rhs[(size_t)t * B + b] = (rhs[(size_t)t * B + b] - hold) / U(t, 0)[b];
            }
        for (int b = 0; b < nb; b++)
            rhs[(size_t)(T - 1) * B + b] /= U(T - 1, 0)[b];
        for (int t = T - 2; t >= 0; t--)
            for (int b = 0; b < nb; b++) {
                double hold = 0.0;
                for (int i = 1; i < W && t + i < T; i++) {
                    const double a = U(t, i)[b];
                    if (a != 0.0)
                        hold += a * rhs[(size_t)(t + i) * B + b];
                }
                rhs[(size_t)t * B + b] = (rhs[(size_t)t * B + b] - hold) / U(t, 0)[b];
            }
        for (int t = 0; t < T; t++)
            for (int b = 0; b < nb; b++)
                out[t][m0 + b] = (V)rhs[(size_t)t * B + b];
    }
    return 1;
}

int mlpg(PStreamGV *pst)
{
    return _mlpg(pst, pst->c);
}

int mlpg(PStream *pst)
{
    return _mlpg(pst, pst->par);
}

// ---- global variance ----

double finv(double x)
{
    if (x >= 1e19 || x <= -1e19)
        return 0.0;
    if (x >= 0.0 && x <= 1e-19)
        return 1e38;
    if (x >= -1e-19 && x < 0.0)
        return -1e38;
    return 1.0 / x;
}

void calc_varstats(double **c, int m, int T, double *mean, double *var, double *sum)
{
    double s = 0.0, v = 0.0;
    for (int t = 0; t < T; t++)
        s += c[t][m];
    double mu = T > 0 ? s / T : 0.0;
    for (int t = 0; t < T; t++)
        v += (c[t][m] - mu) * (c[t][m] - mu);
    *mean = mu;
    *var = T > 0 ? v / T : 0.0;
    if (sum)
        *sum = s;
}

void calc_varstats(PStreamGV *pst, int m, double *mean, double *var)
{
    calc_varstats(pst->c, m, pst->T, mean, var, nullptr);
    for (int t = 0; t < pst->T; t++)
        pst->dc[t] = pst->c[t][m] - *mean;
}

void varconv(double **c, int m, int T, double var)
{
    double mean, v;
    calc_varstats(c, m, T, &mean, &v, nullptr);
    // A flat trajectory has no spread to scale.
    if (!(v > 0.0))
        return;
    const double ratio = sqrt(var) / sqrt(v);
    for (int t = 0; t < T; t++)
        c[t][m] = (c[t][m] - mean) * ratio + mean;
}

void calc_grad(PStreamGV *pst, int m)
{
    const int T = pst->T, W = pst->width;
    double **u = pst->WUW;
    for (int t = 0; t < T; t++) {
        double g = pst->WUM[t] - u[t][0] * pst->c[t][m];
        for (int k = 1; k < W; k++) {
            if (t + k < T)
                g -= u[t][k] * pst->c[t + k][m];
            if (t - k >= 0)
                g -= u[t - k][k] * pst->c[t - k][m];
        }
        pst->g[t] = g;
    }
}

static void _weights(double alpha, double *w1, double *w2)
{
    if (alpha >= 0.0 && alpha <= 1.0) {
        *w1 = alpha;
        *w2 = 1.0 - alpha;
    } else {
        *w1 = *w2 = 1.0;
    }
}

void calc_vargrad(PStreamGV *pst, int m, double alpha, double n)
{
    const int T = pst->T;
    double w1, w2, mean, var;
    _weights(alpha, &w1, &w2);
    calc_varstats(pst->c, m, T, &mean, &var, nullptr);
    const double k = w2 * (2.0 / T) * pst->gvcovInv[m] * (var - pst->gvmean[m]);
    for (int t = 0; t < T; t++)
        pst->g[t] = w1 * pst->g[t] / n - k * (pst->c[t][m] - mean);
}

void calc_stepNW(PStreamGV *pst, int m, double alpha, double n)
{
    const int T = pst->T;
    double w1, w2, mean, var;
    _weights(alpha, &w1, &w2);
    calc_varstats(pst, m, &mean, &var);
    const double d = var - pst->gvmean[m];
    calc_grad(pst, m);
    const double gk = w2 * (2.0 * pst->gvcovInv[m] / T) * d;
    for (int t = 0; t < T; t++)
        pst->g[t] = w1 * pst->g[t] / n - gk * (pst->c[t][m] - mean);
    const double hk = w2 * 2.0 * pst->gvcovInv[m] / ((double)T * T);
    for (int t = 0; t < T; t++) {
        // The GV term can cancel the model's curvature or turn it positive,
        // and a step over a near-zero h throws the frame far away: never
        // take less curvature than the model term alone.
        const double hm = -w1 * pst->WUW[t][0] / n;
        double h = hm - (2.0 * pst->dc[t] * pst->dc[t] + (T - 1) * d) * hk;
        if (h > hm)
            h = hm;
        pst->dc[t] = h != 0.0 ? pst->g[t] / h : 0.0;
    }
}

static double _norm(const PStreamGV *pst, int nrmflag)
{
    return nrmflag == 1 ? (double)((pst->vSize * pst->T) / (pst->order + 1)) : 1.0;
}

void mlpgGradNW(PStreamGV *pst, int max_iter, double th, double e, double alpha, int nrmflag,
                int cvflag, int start, int end)
{
    if (!pst->gvmean || !pst->gvcovInv || pst->T < 1 || pst->width < 1)
        return;
    const int T = pst->T;
    const double n = _norm(pst, nrmflag);
    int last = pst->order;
    if (end != -1 && end < pst->order)
        last = end;
    // The steps run on a contiguous copy of the dimension (a stream whose
    // rows each hold that one value): the same arithmetic, without striding
    // through every frame's row on each of the many iterations.
    std::vector<double> col((size_t)T);
    std::vector<double *> rows((size_t)T);
    for (int t = 0; t < T; t++)
        rows[t] = &col[t];
    PStreamGV q = *pst;
    q.c = rows.data();
    const int W = pst->width, B = kDimBlock;
    std::vector<double> band((size_t)T * W * B), rhs((size_t)T * B);
    int m0 = -1;
    for (int m = start < 0 ? 0 : start; m <= last; m++) {
        // What calc_R_and_r(pst, m) gives, from the block holding m.
        if (m0 < 0 || m >= m0 + B) {
            m0 = m;
            _normal_block(pst, m0, last - m0 + 1 < B ? last - m0 + 1 : B, band.data(), rhs.data());
        }
        for (int t = 0; t < T; t++) {
            pst->WUM[t] = rhs[(size_t)t * B + (m - m0)];
            for (int k = 0; k < W; k++)
                pst->WUW[t][k] = band[((size_t)t * W + k) * B + (m - m0)];
        }
        for (int t = 0; t < T; t++)
            col[t] = pst->c[t][m];
        q.gvmean = pst->gvmean + m;
        q.gvcovInv = pst->gvcovInv + m;
        const double limit = sqrt(pst->gvmean[m]) * th;
        if (cvflag == 1)
            varconv(q.c, 0, T, pst->gvmean[m]);
        for (int it = 0; it < max_iter; it++) {
            calc_stepNW(&q, 0, alpha, n);
            double sum = 0.0;
            for (int t = 0; t < T; t++) {
                col[t] -= e * q.dc[t];
                sum += q.dc[t] * q.dc[t];
            }
            const double r = sqrt(sum / T);
            if (r < limit || r == 0.0)
                break;
        }
        for (int t = 0; t < T; t++)
            pst->c[t][m] = col[t];
    }
}

void mlpgGrad(PStreamGV *pst, int max_iter, double th, double e, double alpha, int nrmflag,
              int cvflag)
{
    if (!pst->gvmean || !pst->gvcovInv || pst->T < 1)
        return;
    const int T = pst->T;
    const double n = _norm(pst, nrmflag);
    for (int m = 0; m <= pst->order; m++) {
        calc_R_and_r(pst, m);
        const double limit = sqrt(pst->gvmean[m]) * th;
        if (cvflag == 1)
            varconv(pst->c, m, T, pst->gvmean[m]);
        for (int it = 0; it < max_iter; it++) {
            calc_grad(pst, m);
            calc_vargrad(pst, m, alpha, n);
            double sum = 0.0;
            for (int t = 0; t < T; t++) {
                pst->c[t][m] += e * pst->g[t];
                sum += pst->g[t] * pst->g[t];
            }
            const double r = sqrt(sum / T);
            if (r < limit || r == 0.0)
                break;
        }
    }
}

void sm_par(PStreamGV *pst, int L)
{
    if (L < 0)
        return;
    const int T = pst->T;
    std::vector<double> w(2 * (size_t)L + 1);
    const double norm = (double)(L + 1) * (L + 1);
    for (int k = 0; k < L; k++)
        w[k] = w[2 * L - k] = (k + 1) / norm;
    w[L] = (L + 1) / norm;
    for (int m = 0; m <= pst->order; m++) {
        for (int t = 0; t < T; t++) {
            double s = 0.0;
            for (int j = 0; j <= 2 * L; j++) {
                const int x = t - L + j;
                if (x >= 0 && x < T)
                    s += w[j] * pst->c[x][m];
            }
            pst->g[t] = s;
        }
        for (int t = 0; t < T; t++)
            pst->c[t][m] = pst->g[t];
    }
}

// ---- file-driven stream storage ----

static bool _read_gv(PStreamGV *pst, std::string *err)
{
    FILE *fp = fopen(pst->gvfile, "rb");
    if (!fp) {
        if (err)
            *err = std::string("Can't open file: ") + pst->gvfile + "\n";
        return false;
    }
    const int n = pst->order + 1;
    double *mean = dcalloc(n), *var = dcalloc(n);
    bool whole = fread(mean, sizeof(double), (size_t)n, fp) == (size_t)n &&
                 fread(var, sizeof(double), (size_t)n, fp) == (size_t)n;
    fclose(fp);
    if (!whole) {
        if (err)
            *err = std::string("Error: different vector size: ") + pst->gvfile + "\n";
        free(mean);
        free(var);
        return false;
    }
    for (int i = 0; i < n; i++) {
        // GV means are variances; a NaN or infinite one would send the
        // refinement to NaN or through every one of its steps.
        if (!(mean[i] > 0.0) || !std::isfinite(mean[i])) {
            if (err)
                *err = std::string("Error: GV mean is not positive and finite: ") + pst->gvfile + "\n";
            free(mean);
            free(var);
            return false;
        }
        // Also refuses NaN.
        if (!(var[i] > 0.0)) {
            if (err)
                *err = "Error: determinant of variance vector\n";
            free(mean);
            free(var);
            return false;
        }
        var[i] = 1.0 / var[i];
    }
    pst->gvmean = mean;
    pst->gvcovInv = var;
    return true;
}

bool TryInitPStreamGV(PStreamGV *pst, std::string *err)
{
    pst->gvmean = pst->gvcovInv = nullptr;
    if (pst->gvfile && !_read_gv(pst, err))
        return false;
    pst->width = 2 * pst->dw.max_L + 1;
    pst->c = ddcalloc(pst->T, pst->order + 1);
    pst->mseq = ddcalloc(pst->T, pst->vSize);
    pst->ivseq = ddcalloc(pst->T, pst->vSize);
    pst->g = dcalloc(pst->T);
    pst->WUW = ddcalloc(pst->T, pst->width);
    pst->WUM = dcalloc(pst->T);
    pst->dc = dcalloc(pst->T);
    return true;
}

void InitPStreamGV(PStreamGV *pst)
{
    std::string err;
    if (!TryInitPStreamGV(pst, &err))
        diewith(err);
}

void FreePStreamGV(PStreamGV *pst)
{
    ddfree(pst->c);
    ddfree(pst->mseq);
    ddfree(pst->ivseq);
    free(pst->g);
    ddfree(pst->WUW);
    free(pst->WUM);
    free(pst->dc);
    free(pst->gvmean);
    free(pst->gvcovInv);
    pst->c = pst->mseq = pst->ivseq = pst->WUW = nullptr;
    pst->g = pst->WUM = pst->dc = pst->gvmean = pst->gvcovInv = nullptr;
}

void InitPStream(PStream *pst)
{
    pst->width = 2 * pst->dw.max_L + 1;
    pst->par = ffcalloc(pst->T, pst->order + 1);
    pst->mseq = ddcalloc(pst->T, pst->vSize);
    pst->ivseq = ddcalloc(pst->T, pst->vSize);
    pst->g = dcalloc(pst->T);
    pst->WUW = ddcalloc(pst->T, pst->width);
    pst->WUM = dcalloc(pst->T);
}

void FreePStream(PStream *pst)
{
    fffree(pst->par);
    ddfree(pst->mseq);
    ddfree(pst->ivseq);
    free(pst->g);
    ddfree(pst->WUW);
    free(pst->WUM);
    pst->par = nullptr;
    pst->mseq = pst->ivseq = pst->WUW = nullptr;
    pst->g = pst->WUM = nullptr;
}

}  // namespace quil
