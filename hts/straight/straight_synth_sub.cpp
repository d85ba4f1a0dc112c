// The ss_ subroutines of the STRAIGHT synthesis.
#include "hts/straight/straight_synth_sub.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/voperate.h"

namespace quil {

DVECTOR ss_frphstable = nullptr;
DVECTOR ss_phstransw = nullptr;
DVECTOR ss_cutwindhigh = nullptr;
DVECTOR ss_cutwindlow = nullptr;

static double _log(double x) { return x > 0.0 ? std::log(x) : SP_LOG_ZERO; }

// a *= b, complex, over a's length (b's missing bins act as 0).
static void _cmul(DVECTOR a, DVECTOR b)
{
    for (long k = 0; k < a->length; k++) {
        if (k >= b->length) {
            a->data[k] = a->imag[k] = 0.0;
            continue;
        }
        const double re = a->data[k], im = a->imag[k];
        const double bi = b->imag ? b->imag[k] : 0.0;
        a->data[k] = re * b->data[k] - im * bi;
        a->imag[k] = re * bi + im * b->data[k];
    }
}

DVECTOR ss_xextractcep_tb06(DMATRIX sg, long t, LVECTOR k, long N, DVECTOR weight, double floor)
{
    const long H = sg->col;
    const double *row = sg->data[t];
    DVECTOR c = xdvrialloc(N);
    auto val = [&](long j) {
        long src = j < k->length ? k->data[j] : j;
        src = std::min(std::max(src, 0L), H - 1);
        const double w = j < weight->length ? weight->data[j] : 1.0;
        return _log(row[src] * w + floor);
    };
    for (long j = 1; j < N / 2; j++)
        c->data[j] = c->data[N - j] = val(j);
    c->data[0] = val(0);
    c->data[N / 2] = val(N / 2);
    fft(c->data, c->imag, N, 1);
    dvreal(c);
    return c;
}

void ss_ceptompc(DVECTOR c, long N)
{
    for (long j = 1; j < N / 2 && j < c->length; j++)
        c->data[j] *= 2.0;
    for (long j = N / 2; j < c->length; j++)
        c->data[j] = 0.0;
}

DVECTOR ss_xceptospec(DVECTOR c, DVECTOR phase, long N)
{
    DVECTOR s = xdvfft(c, N);
    dvexp(s);
    if (phase)
        _cmul(s, phase);
    return s;
}

DVECTOR ss_xspectowave(DVECTOR spc, long N)
{
    DVECTOR w = xdvifft(spc, N);
    dvreal(w);
    dvfftshift(w);
    return w;
}

DVECTOR ss_xfractpitchtbl(long n)
{
    DVECTOR t = xdvalloc(n);
    for (long i = 1; i < n; i++) {
        const double u = 2.0 * (double)(i - n / 2) / (double)n;
        const double E = std::exp(15.0 * u);
        t->data[i] = M_PI * ((1.0 - E) / (1.0 + E) + u - u * 6.118044538760969e-7);
    }
    return t;
}

DVECTOR ss_xfractpitchapf(double delay, long N)
{
    if (N != 0) {
        xdvfree(ss_frphstable);
        ss_frphstable = ss_xfractpitchtbl(N);
    } else if (!ss_frphstable) {
        ss_frphstable = ss_xfractpitchtbl(0);
    }
    const DVECTOR t = ss_frphstable;
    DVECTOR r = xdvrialloc(t->length);
    for (long j = 0; j < t->length; j++) {
        const double ph = -delay * t->data[j];
        r->data[j] = std::cos(ph);
        r->imag[j] = std::sin(ph);
    }
    return r;
}

void ss_fractpitchspec(DVECTOR spc, double delay, long N)
{
    if (delay == 0.0)
        return;
    DVECTOR a = ss_xfractpitchapf(delay, N);
    _cmul(spc, a);
    xdvfree(a);
}

DVECTOR ss_xphstranswin(long n)
{
    DVECTOR w = xdvalloc(n);
    for (long i = 0; i < n; i++)
        w->data[i] = 1.0 / (1.0 + std::exp(-40.0 * (double)(i - n / 2) / (double)n));
    return w;
}

DVECTOR ss_xgdweight(double fs, double width, double corner, long N)
{
    DVECTOR q = xdvalloc(N / 2 + 1);
    for (long j = 0; j <= N / 2; j++)
        q->data[j] = 1.0 / (1.0 + std::exp(-((double)(j + 1) * fs / (double)N - corner) / width));
    return q;
}

DVECTOR ss_xgrpdlywin(double fs, double bandwidth, long N)
{
    DVECTOR g = xdvalloc(N);
    double sum = 0.0;
    for (long i = 0; i < N; i++) {
        const double f = (double)(i - N / 2) * fs / (double)N / bandwidth;
        sum += (g->data[i] = std::exp(-(M_PI / 4.0) * f * f));
    }
    for (long i = 0; i < N; i++)
        g->data[i] /= sum;
    return g;
}

DVECTOR ss_xfgrpdlywin(double fs, double bandwidth, long N)
{
    DVECTOR g = ss_xgrpdlywin(fs, bandwidth, N);
    dvfftshift(g);
    dvialloc(g);
    fft(g->data, g->imag, N, 0);
    dvreal(g);
    return g;
}

DVECTOR ss_xgetgrpdly(DVECTOR G, DVECTOR Q, double fs, double bandwidth, double spread, long N)
{
    const long h = N / 2 + 1;
    DVECTOR n = xdvrandn(h);
    if (Q)
        for (long j = 0; j < h && j < Q->length; j++)
            n->data[j] *= Q->data[j];
    DVECTOR g = xdvrialloc(N);
    for (long j = 0; j < h && j < N; j++)
        g->data[j] = n->data[j];
    xdvfree(n);
    if (G) {
        fftturn(g->data, nullptr, N);
        fft(g->data, g->imag, N, 0);
        for (long j = 0; j < N; j++) {
            const double w = j < G->length ? G->data[j] : 0.0;
            g->data[j] *= w;
            g->imag[j] *= w;
        }
        fft(g->data, g->imag, N, 1);
    }
    dvreal(g);
    const double s = 2.0 * M_PI * (fs / (double)N) * (spread / 1000.0) * std::sqrt((double)N * bandwidth / fs);
    for (long j = 0; j < h && j < N; j++)
        g->data[j] *= s;
    fftturn(g->data, nullptr, N);
    return g;
}

DVECTOR ss_xgdtorandomapf(DVECTOR gd, long N)
{
    if (!ss_phstransw)
        ss_phstransw = ss_xphstranswin(N);
    DVECTOR r = xdvrialloc(N);
    double acc = 0.0;
    // cumulative sum minus the first element, kept in the imaginary row
    for (long j = 0; j < N; j++) {
        acc += gd->data[j];
        r->imag[j] = acc - gd->data[0];
    }
    const double excess = rem(r->imag[N - 1] + (N > 1 ? r->imag[1] : 0.0), 2.0 * M_PI) - 2.0 * M_PI;
    for (long j = 0; j < N; j++) {
        const double tw = j < ss_phstransw->length ? ss_phstransw->data[j] : 0.0;
        const double ph = excess * tw - r->imag[j];
        sincos(ph, &r->imag[j], &r->data[j]);
    }
    return r;
}

DVECTOR ss_xgetrandomapf(DVECTOR G, DVECTOR Q, double fs, double bandwidth, double spread, long N)
{
    DVECTOR g = ss_xgetgrpdly(G, Q, fs, bandwidth, spread, N);
    DVECTOR a = ss_xgdtorandomapf(g, N);
    xdvfree(g);
    return a;
}

void ss_randomspec(DVECTOR spc, DVECTOR G, DVECTOR Q, double fs, double bandwidth, double spread, long N)
{
    DVECTOR a = ss_xgetrandomapf(G, Q, fs, bandwidth, spread, N);
    _cmul(spc, a);
    xdvfree(a);
}

void ss_waveampcheck_tb06(DVECTOR x, double fs, double segment_ms)
{
    const long n = x->length;
    const long s = std::lround(segment_ms / 1000.0 * fs);
    if (n < 1 || s < 1)
        return;
    const long K = (n + s - 1) / s;
    std::vector<double> pw((size_t)K, 0.0);
    for (long k = 0; k < K; k++) {
        double sum = 0.0;
        const long end = std::min(n, (k + 1) * s);
        for (long i = k * s; i < end; i++) {
            const double y = x->data[i] * x->data[i];
            sum += y == 0.0 ? 1e-6 : y;
        }
        if (k == K - 1 && end - k * s < s) {
            DVECTOR z = xdvrandn(s - (end - k * s));
            for (long i = 0; i < z->length; i++) {
                const double y = z->data[i] * z->data[i] * 1e-6;
                sum += y == 0.0 ? 1e-6 : y;
            }
            xdvfree(z);
        }
        pw[k] = sum / (double)s;
    }
    double mean = 0.0;
    for (double p : pw)
        mean += p;
    mean /= (double)K;
    double level = 0.0;
    long cnt = 0;
    for (double p : pw)
        if (p > mean / 30.0) {
            level += p;
            cnt++;
        }
    level = cnt ? level / (double)cnt : mean;
    const double g = std::pow(10.0, (68.30899869919436 - 10.0 * std::log10(level)) / 20.0);
    for (long i = 0; i < n; i++)
        x->data[i] *= g;
}

void ss_xfree_sub()
{
    for (DVECTOR *t : {&ss_frphstable, &ss_phstransw, &ss_cutwindhigh, &ss_cutwindlow}) {
        xdvfree(*t);
        *t = nullptr;
    }
}

}  // namespace quil
