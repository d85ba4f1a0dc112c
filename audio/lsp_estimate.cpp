/* LPC/LSP estimation behind the Speex parameter-output mode, on the
   engine's prediction and LSP routines (dsp/dsputils). Each subframe is
   analysed over a Hamming window of one frame ending at its last sample;
   the LPC polynomial is bandwidth-expanded a little so that its roots stay
   clear of the unit circle, turned into LSPs (with a minimum spacing), and
   those LSPs, as handed out, make the inverse filter of the excitation. */
#include "audio/lsp_estimate.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "dsp/dsputils.h"

enum { _MAXP = ZEVA_LSPEST_MAX_ORDER };

/* Grid step (radians) and bisections of the root search: close enough
   for LSPs of 8 kHz speech, a fraction of the cost of a fine grid. */
static const float _STEP = 0.01f;
static const int _BISECT = 8;
static const float _MARGIN = 0.002f;

struct ZEVA_lspest {
    int p, n, k;
    std::vector<float> hist; /* the last n samples before the frame, then the frame */
    std::vector<float> win, buf;
    float lag[_MAXP + 1];  /* lag window of the autocorrelation */
    float bw[_MAXP];       /* bandwidth expansion of a_1..a_p */
    float mem[_MAXP];      /* inverse filter state */
    float prev[_MAXP];     /* LSPs of the subframe decoded last */
    float last[_MAXP];     /* fallback when the root search fails */
};

int ZEVA_lspest_lpc_to_lsp(const float *lpc, int p, float *lsp)
{
    return ZEVA_lpc_to_lsp_grid(lpc, p, lsp, _BISECT, _STEP);
}

ZEVA_lspest *ZEVA_lspest_new(int p, int n, int k)
{
    if (p < 2 || p > _MAXP || (p & 1) || n < 1 || k < 1 || n % k)
        return nullptr;
    ZEVA_lspest *e = new ZEVA_lspest();
    e->p = p;
    e->n = n;
    e->k = k;
    e->hist.assign((size_t)(2 * n), 0.0f);
    e->win.resize((size_t)n);
    for (int i = 0; i < n; i++)
        e->win[(size_t)i] = (float)(0.54 - 0.46 * cos(2 * M_PI * i / (n - 1 > 0 ? n - 1 : 1)));
    e->buf.resize((size_t)n);
    /* a light lag window (40 Hz at 8 kHz) and an expansion by 0.994 keep
       the polynomial well inside the unit circle */
    e->lag[0] = 1.0001f;
    double g = 1.0;
    for (int i = 1; i <= p; i++) {
        e->lag[i] = (float)exp(-0.5 * pow(2 * M_PI * 40.0 * i / 8000.0, 2));
        g *= 0.994;
        e->bw[i - 1] = (float)g;
    }
    memset(e->mem, 0, sizeof e->mem);
    memset(e->prev, 0, sizeof e->prev);
    for (int i = 0; i < p; i++)
        e->last[i] = (float)(M_PI * (i + 1) / (p + 1));
    return e;
}

void ZEVA_lspest_delete(ZEVA_lspest *e) { delete e; }

void ZEVA_lspest_frame(ZEVA_lspest *e, const float *x, float *lsp, float *exc)
{
    const int p = e->p, n = e->n, sub = n / e->k;
    float *h = e->hist.data();
    memmove(h, h + n, sizeof(float) * (size_t)n);
    memcpy(h + n, x, sizeof(float) * (size_t)n);
    for (int j = 0; j < e->k; j++) {
        /* window of n samples ending at the subframe's last sample */
        const float *w0 = h + (j + 1) * sub;
        for (int i = 0; i < n; i++)
            e->buf[(size_t)i] = w0[i] * e->win[(size_t)i];
        float ac[_MAXP + 1], a[_MAXP], l[_MAXP];
        ZEVA_autocorr(e->buf.data(), ac, p + 1, n);
        /* and a floor against silence */
        for (int i = 0; i <= p; i++)
            ac[i] *= e->lag[i];
        ac[0] += 1e-3f;
        ZEVA_levinson(a, ac, p);
        for (int i = 0; i < p; i++)
            a[i] *= e->bw[i];
        if (ZEVA_lspest_lpc_to_lsp(a, p, l) == p)
            memcpy(e->last, l, sizeof(float) * (size_t)p);
        else
            memcpy(l, e->last, sizeof(float) * (size_t)p);
        ZEVA_lsp_enforce_margin(l, p, _MARGIN);
        memcpy(lsp + j * p, e->prev, sizeof(float) * (size_t)p);
        memcpy(e->prev, l, sizeof(float) * (size_t)p);
        /* the excitation through the inverse filter of the LSPs handed out */
        ZEVA_lsp_to_lpc(l, p, a);
        ZEVA_fir_mem(h + n + j * sub, a, exc + j * sub, sub, p, e->mem);
    }
}
