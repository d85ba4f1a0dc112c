/* LPC/LSP estimation behind the Speex parameter-output mode. Each subframe
   is analysed over a Hamming window of one frame ending at its last
   sample; the LPC polynomial is bandwidth-expanded a little so that its
   roots stay clear of the unit circle, turned into LSPs by a grid-and-
   bisection search on the Chebyshev forms of its sum and difference
   polynomials, and the LSPs (with a minimum spacing) are turned back into
   the filter that makes the excitation. */
#include "audio/lsp_estimate.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "zuta/array.h"

namespace quil {
namespace lspest {

void autocorr(const double *x, int n, int p, double *r)
{
    for (int k = 0; k <= p; k++) {
        double s = 0;
        for (int i = k; i < n; i++)
            s += x[i] * x[i - k];
        r[k] = s;
    }
}

double levinson(const double *r, int p, double *a)
{
    a[0] = 1.0;
    for (int k = 1; k <= p; k++)
        a[k] = 0.0;
    double err = r[0];
    if (!(err > 0))
        return 0.0;
    double tmp[MAX_ORDER + 1];
    for (int i = 1; i <= p; i++) {
        double acc = r[i];
        for (int j = 1; j < i; j++)
            acc += a[j] * r[i - j];
        double k = -acc / err;
        memcpy(tmp, a, sizeof(double) * (size_t)(i + 1));
        for (int j = 1; j < i; j++)
            a[j] = tmp[j] + k * tmp[i - j];
        a[i] = k;
        err *= 1.0 - k * k;
        if (!(err > 0))
            return 0.0;
    }
    return err;
}

/* sum c[m] T_m(x), m = 0 .. h, by Clenshaw's recurrence. */
static double _cheb(const double *c, int h, double x)
{
    double b1 = 0, b2 = 0;
    for (int m = h; m >= 1; m--) {
        double b0 = 2 * x * b1 - b2 + c[m];
        b2 = b1;
        b1 = b0;
    }
    return x * b1 - b2 + c[0];
}

/* The Chebyshev coefficients of P(z)/(1 + z^-1) (sum) or Q(z)/(1 - z^-1)
   (difference) on the unit circle, as functions of cos w. */
static void _halves(const double *a, int p, double *cp, double *cq)
{
    double P[MAX_ORDER + 2] = {}, Q[MAX_ORDER + 2] = {};
    for (int k = 0; k <= p + 1; k++) {
        double ak = k <= p ? a[k] : 0.0, ar = (p + 1 - k) <= p ? a[p + 1 - k] : 0.0;
        P[k] = ak + ar;
        Q[k] = ak - ar;
    }
    double pp[MAX_ORDER + 1], qq[MAX_ORDER + 1];
    pp[0] = P[0];
    qq[0] = Q[0];
    for (int k = 1; k <= p; k++) {
        pp[k] = P[k] - pp[k - 1];
        qq[k] = Q[k] + qq[k - 1];
    }
    int h = p / 2;
    cp[0] = pp[h] / 2;
    cq[0] = qq[h] / 2;
    for (int m = 1; m <= h; m++) {
        cp[m] = pp[h - m];
        cq[m] = qq[h - m];
    }
}

int lpc_to_lsp(const double *a, int p, double *lsp)
{
    if (p < 2 || p > MAX_ORDER || (p & 1))
        return 0;
    int h = p / 2;
    double cp[MAX_ORDER / 2 + 1], cq[MAX_ORDER / 2 + 1];
    _halves(a, p, cp, cq);
    /* roots of both halves interlace from w = 0 up, the sum's first */
    enum { GRID = 1024 };
    int found = 0;
    const double *c = cp;
    double wprev = 0, fprev = _cheb(c, h, 1.0);
    for (int g = 1; g <= GRID && found < p; g++) {
        double w = M_PI * g / GRID, f = _cheb(c, h, cos(w));
        if ((fprev <= 0 && f > 0) || (fprev >= 0 && f < 0) || f == 0) {
            double lo = wprev, hi = w, flo = fprev;
            for (int it = 0; it < 40; it++) {
                double mid = 0.5 * (lo + hi), fm = _cheb(c, h, cos(mid));
                if ((flo <= 0) == (fm <= 0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
            }
            double root = 0.5 * (lo + hi);
            lsp[found++] = root;
            /* search the other half from the root just found */
            c = c == cp ? cq : cp;
            wprev = root;
            fprev = _cheb(c, h, cos(root));
            g--; /* re-examine this grid step with the other half */
            continue;
        }
        wprev = w;
        fprev = f;
    }
    return found == p;
}

void lsp_to_lpc(const float *lsp, int p, double *a)
{
    /* P/(1 + z^-1) and Q/(1 - z^-1) as products of their quadratic factors */
    double pp[MAX_ORDER + 2] = {1.0}, qq[MAX_ORDER + 2] = {1.0};
    int np = 0, nq = 0;
    for (int i = 0; i < p; i++) {
        double *c = (i & 1) ? qq : pp;
        int &n = (i & 1) ? nq : np;
        double t = -2.0 * cos((double)lsp[i]);
        c[n + 2] = 0;
        c[n + 1] = 0;
        for (int k = n + 2; k >= 1; k--)
            c[k] += t * c[k - 1] + (k >= 2 ? c[k - 2] : 0.0);
        n += 2;
    }
    /* times (1 + z^-1) and (1 - z^-1), then halved sum */
    double P[MAX_ORDER + 2] = {}, Q[MAX_ORDER + 2] = {};
    for (int k = 0; k <= p + 1; k++) {
        double pk = k <= p ? pp[k] : 0.0, pk1 = k >= 1 ? pp[k - 1] : 0.0;
        double qk = k <= p ? qq[k] : 0.0, qk1 = k >= 1 ? qq[k - 1] : 0.0;
        P[k] = pk + pk1;
        Q[k] = qk - qk1;
    }
    for (int k = 0; k <= p; k++)
        a[k] = 0.5 * (P[k] + Q[k]);
}

void lsp_enforce_margin(double *lsp, int p, double margin)
{
    std::sort(lsp, lsp + p);
    if (lsp[0] < margin)
        lsp[0] = margin;
    for (int i = 1; i < p; i++)
        if (lsp[i] < lsp[i - 1] + margin)
            lsp[i] = lsp[i - 1] + margin;
    if (lsp[p - 1] > M_PI - margin)
        lsp[p - 1] = M_PI - margin;
    for (int i = p - 2; i >= 0; i--)
        if (lsp[i] > lsp[i + 1] - margin)
            lsp[i] = lsp[i + 1] - margin;
}

void allpole(const double *a, int p, const double *x, int n, double *y, double *mem)
{
    for (int i = 0; i < n; i++) {
        double s = x[i];
        for (int k = 1; k <= p; k++)
            s -= a[k] * mem[k - 1];
        for (int k = p - 1; k > 0; k--)
            mem[k] = mem[k - 1];
        if (p > 0)
            mem[0] = s;
        y[i] = s;
    }
}

void fir(const double *a, int p, const double *x, int n, double *y, double *mem)
{
    for (int i = 0; i < n; i++) {
        double s = x[i];
        for (int k = 1; k <= p; k++)
            s += a[k] * mem[k - 1];
        for (int k = p - 1; k > 0; k--)
            mem[k] = mem[k - 1];
        if (p > 0)
            mem[0] = x[i];
        y[i] = s;
    }
}

} // namespace lspest
} // namespace quil

using namespace quil::lspest;

struct ZEVA_lspest {
    int p, n, k;
    std::vector<double> hist; /* the last n samples before the frame, then the frame */
    std::vector<double> win, buf, out;
    double mem[MAX_ORDER];    /* inverse filter memory: the last p inputs */
    float prev[MAX_ORDER];    /* LSPs of the subframe decoded last */
    double last[MAX_ORDER];   /* fallback when the root search fails */
};

ZEVA_lspest *ZEVA_lspest_new(int p, int n, int k)
{
    if (p < 2 || p > MAX_ORDER || (p & 1) || n < 1 || k < 1 || n % k)
        return nullptr;
    ZEVA_lspest *e = new ZEVA_lspest();
    e->p = p;
    e->n = n;
    e->k = k;
    e->hist.assign((size_t)(2 * n), 0.0);
    e->win.resize((size_t)n);
    for (int i = 0; i < n; i++)
        e->win[(size_t)i] = 0.54 - 0.46 * cos(2 * M_PI * i / (n - 1 > 0 ? n - 1 : 1));
    e->buf.resize((size_t)n);
    e->out.resize((size_t)n);
    memset(e->mem, 0, sizeof e->mem);
    memset(e->prev, 0, sizeof e->prev);
    for (int i = 0; i < p; i++)
        e->last[i] = M_PI * (i + 1) / (p + 1);
    return e;
}

void ZEVA_lspest_delete(ZEVA_lspest *e) { delete e; }

void ZEVA_lspest_frame(ZEVA_lspest *e, const float *x, float *lsp, float *exc)
{
    const int p = e->p, n = e->n, sub = n / e->k;
    double *h = e->hist.data();
    memmove(h, h + n, sizeof(double) * (size_t)n);
    for (int i = 0; i < n; i++)
        h[n + i] = x[i];
    for (int j = 0; j < e->k; j++) {
        /* window of n samples ending at the subframe's last sample */
        const double *w0 = h + (j + 1) * sub;
        for (int i = 0; i < n; i++)
            e->buf[(size_t)i] = w0[i] * e->win[(size_t)i];
        double r[MAX_ORDER + 1], a[MAX_ORDER + 1], l[MAX_ORDER];
        autocorr(e->buf.data(), n, p, r);
        /* a floor against silence and a light lag window keep the
           polynomial well inside the unit circle */
        r[0] = r[0] * 1.0001 + 1e-3;
        for (int i = 1; i <= p; i++)
            r[i] *= exp(-0.5 * pow(2 * M_PI * 40.0 * i / 8000.0, 2));
        levinson(r, p, a);
        double g = 1.0;
        for (int i = 1; i <= p; i++) {
            g *= 0.994;
            a[i] *= g;
        }
        if (lpc_to_lsp(a, p, l))
            memcpy(e->last, l, sizeof(double) * (size_t)p);
        else
            memcpy(l, e->last, sizeof(double) * (size_t)p);
        lsp_enforce_margin(l, p, 0.002);
        float lf[MAX_ORDER];
        for (int i = 0; i < p; i++)
            lf[i] = (float)l[i];
        memcpy(lsp + j * p, e->prev, sizeof(float) * (size_t)p);
        memcpy(e->prev, lf, sizeof(float) * (size_t)p);
        /* the excitation through the filter of the LSPs as handed out */
        double af[MAX_ORDER + 1];
        lsp_to_lpc(lf, p, af);
        fir(af, p, h + n + j * sub, sub, e->out.data() + j * sub, e->mem);
    }
    for (int i = 0; i < n; i++)
        exc[i] = (float)e->out[(size_t)i];
}
