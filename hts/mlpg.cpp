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
#include <atomic>
#include <thread>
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

// Dimensions first..last of the refinement: the range mlpgGradNW refines.
static void _gv_range(const PStreamGV *pst, int start, int end, int *first, int *last)
{
    *first = start < 0 ? 0 : start;
    *last = end != -1 && end < pst->order ? end : pst->order;
}

// Dimensions m0..m0+nb-1 of a block, those within first..last, into the
// refinement's layout: dimension m at (m - first) * T * (W + 1), band row t
// at t * W, the right-hand side after the band.
static void _keep_normal(int T, int W, int m0, int nb, const double *band, const double *rhs, int first,
                         int last, double *normal)
{
    const int B = kDimBlock;
    for (int b = 0; b < nb; b++) {
        const int m = m0 + b;
        if (m < first || m > last)
            continue;
        double *dst = normal + (size_t)(m - first) * T * (W + 1);
        for (int t = 0; t < T; t++) {
            for (int k = 0; k < W; k++)
                dst[(size_t)t * W + k] = band[((size_t)t * W + k) * B + b];
            dst[(size_t)T * W + t] = rhs[(size_t)t * B + b];
        }
    }
}

template <typename S, typename V>
static int _mlpg(S *pst, V **out, int first = 0, int last = -1, double *keep = nullptr)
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
        if (keep)
            _keep_normal(T, W, m0, nb, band.data(), rhs.data(), first, last, keep);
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

int mlpg(PStreamGV *pst, int start, int end, GVNormal *normal)
{
    int first, last;
    _gv_range(pst, start, end, &first, &last);
    if (!normal)
        return _mlpg(pst, pst->c);
    *normal = GVNormal();
    if (last < first || pst->T < 1 || pst->width < 1)
        return _mlpg(pst, pst->c);
    normal->v.resize((size_t)(last - first + 1) * pst->T * (pst->width + 1));
    const int r = _mlpg(pst, pst->c, first, last, normal->v.data());
    normal->first = first;
    normal->last = last;
    normal->T = pst->T;
    normal->W = pst->width;
    return r;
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
    mlpgGradNW(pst, max_iter, th, e, alpha, nrmflag, cvflag, start, end, GVRun());
}

// The Newton refinement runs dimensions side by side as the lanes of one
// vector: four with AVX2, else two (groups of several vectors measured
// slower, their per-frame state no longer fitting the registers). Each
// lane has its own dimension and step count; a lane whose dimension has
// converged takes the next one waiting. Per lane and step it does exactly what
// calc_varstats, calc_grad and calc_stepNW followed by the update do (the
// same operations in the same order, so the same results), in two passes
// over the frames instead of seven: the variance, then gradient, step and
// update together, which also sums the new values for the next mean. The
// normal equations, the model term of the curvature and everything else
// that no step changes are computed once per dimension.
namespace {

// Vectors of 2 and 4 doubles, loaded from and stored to the lanes' storage
// (aligned to doubles only) by copies that become unaligned moves. They
// only ever live inside the inlined step, so passing them by value is no
// interface whose ABI matters.
typedef double _v2 __attribute__((vector_size(16)));
typedef double _v4 __attribute__((vector_size(32)));

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
template <typename V>
__attribute__((always_inline)) inline V _ld(const double *p)
{
    V v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
__attribute__((always_inline)) inline void _st(double *p, V v)
{
    memcpy(p, &v, sizeof v);
}

// What one step of N lanes reads and writes: lane b of frame t at
// [t * N + b], band element (t, k) at [(t * W + k) * N + b].
struct _GVPass {
    int T, W;
    const double *c;
    double *c2;
    const double *rhs, *hm, *band;
    const double *mean, *gvm, *gvi;  // per lane
    double w1, w2, n, e;
    double *ssq, *snew;  // per lane: sum of squared steps, sum of new values
};

// The two passes of a step over the lanes of one vector V. The lanes are
// written as vectors because the selects would keep the compiler from
// vectorizing them itself; lane by lane the operations are those of the
// step functions, in their order. WC: the band width when fixed (the usual
// 3, so that the gradient stays in registers), 0 for p.W.
template <typename V, int WC>
__attribute__((always_inline)) inline void _gv_passes(const _GVPass &p)
{
    enum { N = sizeof(V) / sizeof(double) };
    const int T = p.T, W = WC ? WC : p.W;
    const double *c = p.c;
    const V zero = {};
    const V mean = _ld<V>(p.mean);
    V var = zero;
    for (int t = 0; t < T; t++) {
        const V x = _ld<V>(c + (size_t)t * N) - mean;
        var += x * x;
    }
    double vr[N], gk[N], hk[N], tm[N];
    _st(vr, var);
    for (int b = 0; b < N; b++) {
        vr[b] /= T;
        const double d = vr[b] - p.gvm[b];
        gk[b] = p.w2 * (2.0 * p.gvi[b] / T) * d;
        hk[b] = p.w2 * 2.0 * p.gvi[b] / ((double)T * T);
        tm[b] = (T - 1) * d;
    }
    const V vgk = _ld<V>(gk), vhk = _ld<V>(hk), vtm = _ld<V>(tm);
    const V one = zero + 1.0, two = zero + 2.0;
    const V vw1 = zero + p.w1, vn = zero + p.n, ve = zero + p.e;
    V ssq = zero, snew = zero;
    auto U = [&](int t, int k) { return p.band + ((size_t)t * W + k) * N; };
    for (int t = 0; t < T; t++) {
        const V x = _ld<V>(c + (size_t)t * N);
        V g = _ld<V>(p.rhs + (size_t)t * N) - _ld<V>(U(t, 0)) * x;
        for (int k = 1; k < W; k++) {
            if (t + k < T)
                g -= _ld<V>(U(t, k)) * _ld<V>(c + (size_t)(t + k) * N);
            if (t - k >= 0)
                g -= _ld<V>(U(t - k, k)) * _ld<V>(c + (size_t)(t - k) * N);
        }
        const V hm = _ld<V>(p.hm + (size_t)t * N);
        const V dv = x - mean;
        const V gt = vw1 * g / vn - vgk * dv;
        V h = hm - (two * dv * dv + vtm) * vhk;
        h = h > hm ? hm : h;
        const auto nz = h != zero;
        const V q = gt / (nz ? h : one);
        const V dc = nz ? q : zero;
        const V y = x - ve * dc;
        _st(p.c2 + (size_t)t * N, y);
        ssq += dc * dc;
        snew += y;
    }
    _st(p.ssq, ssq);
    _st(p.snew, snew);
}

template <int N>
void _gv_step(const _GVPass &p);

template <>
void _gv_step<2>(const _GVPass &p)
{
    if (p.W == 3)
        _gv_passes<_v2, 3>(p);
    else
        _gv_passes<_v2, 0>(p);
}

// Four lanes where the processor has the wider vectors.
template <>
__attribute__((target("avx2"))) void _gv_step<4>(const _GVPass &p)
{
    if (p.W == 3)
        _gv_passes<_v4, 3>(p);
    else
        _gv_passes<_v4, 0>(p);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

struct _GVJob {
    PStreamGV *pst;
    int max_iter;
    double th, e, w1, w2, n;
    int cvflag;
    int first, last;        // dimensions refined
    std::atomic<int> next;  // the next dimension no lane has taken
    int *iterations;
    // Normal equations of every refined dimension, made once: dimension m
    // at (m - first) * T * (W + 1), band row t at t * W, rhs after the band.
    std::vector<double> normal;
    const double *normal_data = nullptr;  // normal, or the caller's kept copy
};

template <int N>
class _GVLanes {
public:
    explicit _GVLanes(_GVJob *job)
        : job_(job), T_(job->pst->T), W_(job->pst->width), c_((size_t)T_ * N), c2_(c_.size()),
          rhs_(c_.size()), hm_(c_.size()), band_((size_t)T_ * W_ * N)
    {
    }

    void run()
    {
        int active = 0;
        for (int b = 0; b < N; b++)
            active += take(b);
        while (active > 0) {
            step();
            for (int b = 0; b < N; b++)
                if (dim_[b] >= 0 && done_[b]) {
                    finish(b);
                    active -= 1 - take(b);
                }
        }
    }

private:
    _GVJob *job_;
    const int T_, W_;
    std::vector<double> c_, c2_, rhs_, hm_, band_;  // [t * N + b], band [(t * W + k) * N + b]
    int dim_[N] = {}, it_[N] = {};
    bool done_[N] = {};
    double sum_[N] = {}, gvm_[N] = {}, gvi_[N] = {}, limit_[N] = {};

    double *U(int t, int k) { return &band_[((size_t)t * W_ + k) * N]; }

    // The normal equations of dimension m into lane b.
    void normal(int b, int m)
    {
        const double *src = job_->normal_data + (size_t)(m - job_->first) * T_ * (W_ + 1);
        const double *r = src + (size_t)T_ * W_;
        for (int t = 0; t < T_; t++) {
            for (int k = 0; k < W_; k++)
                U(t, k)[b] = src[(size_t)t * W_ + k];
            rhs_[(size_t)t * N + b] = r[t];
        }
    }

    // Lane b takes the next dimension waiting: 1, or 0 when none is left.
    int take(int b)
    {
        const int m = job_->next.fetch_add(1);
        if (m > job_->last) {
            dim_[b] = -1;
            return 0;
        }
        PStreamGV *p = job_->pst;
        dim_[b] = m;
        it_[b] = 0;
        done_[b] = false;
        if (job_->max_iter <= 0) {  // only the variance conversion
            if (job_->cvflag == 1)
                varconv(p->c, m, T_, p->gvmean[m]);
            if (job_->iterations)
                job_->iterations[m] = 0;
            return take(b);
        }
        normal(b, m);
        for (int t = 0; t < T_; t++)
            hm_[(size_t)t * N + b] = -job_->w1 * U(t, 0)[b] / job_->n;
        gvm_[b] = p->gvmean[m];
        gvi_[b] = p->gvcovInv[m];
        limit_[b] = sqrt(p->gvmean[m]) * job_->th;
        if (job_->cvflag == 1)
            varconv(p->c, m, T_, p->gvmean[m]);
        double s = 0.0;
        for (int t = 0; t < T_; t++) {
            c_[(size_t)t * N + b] = p->c[t][m];
            s += p->c[t][m];
        }
        sum_[b] = s;
        return 1;
    }

    void finish(int b)
    {
        PStreamGV *p = job_->pst;
        const int m = dim_[b];
        for (int t = 0; t < T_; t++)
            p->c[t][m] = c_[(size_t)t * N + b];
        if (job_->iterations)
            job_->iterations[m] = it_[b];
        dim_[b] = -1;
    }

    // One Newton step of every lane still running.
    void step()
    {
        double mean[N], gvm[N], gvi[N], ssq[N], snew[N];
        bool on[N];
        for (int b = 0; b < N; b++) {
            on[b] = dim_[b] >= 0 && !done_[b];
            mean[b] = sum_[b] / T_;
            gvm[b] = gvm_[b];
            gvi[b] = gvi_[b];
        }
        _GVPass p{T_, W_, c_.data(), c2_.data(), rhs_.data(), hm_.data(), band_.data(), mean, gvm, gvi,
                  job_->w1, job_->w2, job_->n, job_->e, ssq, snew};
        _gv_step<N>(p);
        // Only empty lanes are off here (a lane that stops is emptied
        // before the next step), so the new values replace the old whole.
        c_.swap(c2_);
        for (int b = 0; b < N; b++) {
            if (!on[b])
                continue;
            sum_[b] = snew[b];
            it_[b]++;
            const double r = sqrt(ssq[b] / T_);
            if (r < limit_[b] || r == 0.0 || it_[b] >= job_->max_iter)
                done_[b] = true;
        }
    }
};

}  // namespace

void mlpgGradNW(PStreamGV *pst, int max_iter, double th, double e, double alpha, int nrmflag,
                int cvflag, int start, int end, const GVRun &run)
{
    if (run.iterations)
        for (int m = 0; m <= pst->order; m++)
            run.iterations[m] = 0;
    if (!pst->gvmean || !pst->gvcovInv || pst->T < 1 || pst->width < 1)
        return;
    _GVJob job;
    job.pst = pst;
    job.max_iter = max_iter;
    job.th = th;
    job.e = e;
    _weights(alpha, &job.w1, &job.w2);
    job.n = _norm(pst, nrmflag);
    job.cvflag = cvflag;
    _gv_range(pst, start, end, &job.first, &job.last);
    job.next = job.first;
    job.iterations = run.iterations;
    const int dims = job.last - job.first + 1;
    if (dims < 1)
        return;
    // What calc_R_and_r gives each dimension, a block of them at a time
    // (blocks shared out among the threads like the dimensions below).
    const int T = pst->T, W = pst->width, B = kDimBlock;
    int threads = run.threads < 1 ? 1 : run.threads;
    const size_t size = (size_t)dims * T * (W + 1);
    const GVNormal *kn = run.normal;
    const bool kept = kn && kn->first == job.first && kn->last == job.last && kn->T == T && kn->W == W &&
                      kn->v.size() == size;
    if (max_iter > 0 && kept) {
        job.normal_data = kn->v.data();
    } else if (max_iter > 0) {
        job.normal.resize(size);
        job.normal_data = job.normal.data();
        std::atomic<int> next_block(0);
        const int nblocks = (dims + B - 1) / B;
        auto normals = [&] {
            std::vector<double> band((size_t)T * W * B), rhs((size_t)T * B);
            for (int k; (k = next_block.fetch_add(1)) < nblocks;) {
                const int m0 = job.first + k * B;
                const int nb = job.last - m0 + 1 < B ? job.last - m0 + 1 : B;
                _normal_block(pst, m0, nb, band.data(), rhs.data());
                _keep_normal(T, W, m0, nb, band.data(), rhs.data(), job.first, job.last, job.normal.data());
            }
        };
        std::vector<std::thread> pool;
        for (int k = 1; k < threads && k < nblocks; k++)
            pool.emplace_back(normals);
        normals();
        for (std::thread &t : pool)
            t.join();
    }
    // Dimensions are independent: threads share them out through job.next,
    // and each dimension's arithmetic is the same whichever thread runs it
    // and whichever vector width it runs in.
    const bool wide = run.lanes != 2 && __builtin_cpu_supports("avx2");
    const int lanes = wide ? 4 : 2;
    const int most = (dims + lanes - 1) / lanes;
    if (threads > most)
        threads = most;
    auto work = [&job, wide] {
        if (wide)
            _GVLanes<4>(&job).run();
        else
            _GVLanes<2>(&job).run();
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; k++)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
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
