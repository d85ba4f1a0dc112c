// The ss_ subroutines of the STRAIGHT synthesis.
#include "hts/straight/straight_synth_sub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/filter.h"
#include "sp/interp.h"
#include "sp/voperate.h"

namespace quil {

// Turns a spectrogram row into one stretch of waveform: the row becomes a real cepstrum,
// ss_ceptompc can fold it to minimum phase, ss_xceptospec makes it a complex spectrum, all-pass
// phases multiply that spectrum, and ss_xspectowave returns the centred wave. The ss_x functions
// that return a DVECTOR give the caller a record to free, while ss_fractpitchspec and
// ss_randomspec change the spectrum they are handed. The thread-local tables carry state between
// calls, and ss_phstransw keeps the length of its first use, so ss_xfree_sub has to run before
// work at another N. The later functions interpolate F0, build time maps and resample frame data.
thread_local DVECTOR ss_frphstable = nullptr;
thread_local DVECTOR ss_phstransw = nullptr;
thread_local DVECTOR ss_cutwindhigh = nullptr;
thread_local DVECTOR ss_cutwindlow = nullptr;

// Frees the calling thread's tables when it ends without ss_xfree_sub.
struct _TablesAtExit {
    ~_TablesAtExit() { ss_xfree_sub(); }
};
// The local object is built the first time a thread passes here, which registers its destructor
// for the end of that thread. Code that stores a table should come through here first, or the
// thread ends without releasing it.
static void _tables_kept()
{
    static thread_local _TablesAtExit at_exit;
    (void)at_exit;
}

// Zero, negative and NaN input all fail the test and give SP_LOG_ZERO, so a silent bin cannot put
// an infinity into the transform.
static double _log(double x) { return x > 0.0 ? std::log(x) : SP_LOG_ZERO; }

// a *= b, complex, over a's length (b's missing bins act as 0).
static void _cmul(DVECTOR a, DVECTOR b)
{
    for (long k = 0; k < a->length; k++) {
        if (k >= b->length) {
            a->data[k] = a->imag[k] = 0.0;
            continue;
        }
        // Both parts are read before either is written, because the imaginary result still needs
        // the old real part. A b without an imaginary row counts as real.
        const double re = a->data[k], im = a->imag[k];
        const double bi = b->imag ? b->imag[k] : 0.0;
        a->data[k] = re * b->data[k] - im * bi;
        a->imag[k] = re * bi + im * b->data[k];
    }
}

// Writes the log magnitudes symmetrically about N/2, so their inverse transform is real and dvreal
// drops just rounding residue. N has to be even. The weight multiplies the magnitude before the
// floor is added, so a bin weighted to nothing ends at log(floor), not far below its neighbours.
DVECTOR ss_xextractcep_tb06(DMATRIX sg, long t, LVECTOR k, long N, DVECTOR weight, double floor)
{
    const long H = sg->col;
    const double *row = sg->data[t];
    DVECTOR c = xdvrialloc(N);
    auto val = [&](long j) {
        // Bins past the end of k map to themselves, and the clamp keeps a bad index inside the
        // row.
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

// Folds the symmetric cepstrum onto its first half, which gives the same magnitude with minimum
// phase. With N = 8, c[0] stays, c[1] to c[3] double and c[4] to c[7] become 0.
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

// The inverse transform puts time zero at index 0 with negative times wrapped to the end; the
// shift moves time zero to N/2, so a window peaking in the middle fits the result.
DVECTOR ss_xspectowave(DVECTOR spc, long N)
{
    DVECTOR w = xdvifft(spc, N);
    dvreal(w);
    dvfftshift(w);
    return w;
}

// Phase per sample of delay for each bin. Low bins follow 2*pi*i/n: for n = 1024 and i = 256, u =
// -0.5 and the entry is about 1.567, close to pi/2. The exponential term bends the curve smoothly
// through 0 at n/2, and for even n entries i and n - i are opposite, as a real waveform needs.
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
    _tables_kept();
    // A nonzero N rebuilds the table on each call, even at an unchanged length; N = 0 reuses the
    // stored one.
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

// A logistic step from nearly 0 at the first bin through 0.5 at n/2 to nearly 1 at the last.
// ss_xgdtorandomapf uses it to ease a phase correction in around the middle bins.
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
    // Unit sum makes the smoothing an average: in ss_xfgrpdlywin the transform then starts at 1
    // and the mean of the noise is kept.
    for (long i = 0; i < N; i++)
        g->data[i] /= sum;
    return g;
}

DVECTOR ss_xfgrpdlywin(double fs, double bandwidth, long N)
{
    DVECTOR g = ss_xgrpdlywin(fs, bandwidth, N);
    // Moves the peak from N/2 to index 0, so the transform is real and smoothing with it does not
    // shift the data.
    dvfftshift(g);
    dvialloc(g);
    fft(g->data, g->imag, N, 0);
    dvreal(g);
    return g;
}

// Draws one Gaussian value per bin up to N/2, weights it by Q, and smooths it along frequency by
// multiplying with G between two transforms. A null Q or G skips its step. The mirrored copies
// keep the curve even, which the phase sum in ss_xgdtorandomapf depends on.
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
    // Turns spread in ms into radians per bin. The root is the bandwidth counted in bins and
    // offsets the shrinking caused by averaging. At fs 16000, N 1024, bandwidth 1000 and spread 1
    // it is sqrt(64) = 8, so s = 2*pi * 15.625 * 0.001 * 8, about 0.785.
    const double s = 2.0 * M_PI * (fs / (double)N) * (spread / 1000.0) * std::sqrt((double)N * bandwidth / fs);
    for (long j = 0; j < h && j < N; j++)
        g->data[j] *= s;
    fftturn(g->data, nullptr, N);
    return g;
}

DVECTOR ss_xgdtorandomapf(DVECTOR gd, long N)
{
    // Built on the first call and not rebuilt for another N; bins past its end count as 0 below.
    if (!ss_phstransw) {
        _tables_kept();
        ss_phstransw = ss_xphstranswin(N);
    }
    DVECTOR r = xdvrialloc(N);
    double acc = 0.0;
    // cumulative sum minus the first element, kept in the imaginary row
    for (long j = 0; j < N; j++) {
        acc += gd->data[j];
        r->imag[j] = acc - gd->data[0];
    }
    // Bins 1 and N - 1 need opposite phases for a real waveform. Their running sums add up to more
    // than whole turns by this excess, so adding it back through the window, nearly 1 at the top
    // bins, makes the two phases cancel modulo 2*pi.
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

// Measures power in segments, averages those above a thirtieth of the mean so that pauses do not
// lower the level, and applies one gain to the whole signal. Zero squares count as 1e-6, which
// keeps the logarithm finite for silence.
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
        // A short last segment is filled up with faint noise so that dividing by s stays fair.
        // With n = 500 and s = 240 it holds 20 samples and gets 220 more.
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
    // Brings the active level to 68.309 dB in one step: a level of 1e6 is 60 dB, so the gain is
    // 10^(8.309/20), about 2.6.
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

// ---- spare subroutines ----

double ss_getmixrate(double x1, double x2, double *r1, double *r2, int aperiodic)
{
    // The squares of the two rates add up to 1: x = 0.75 gives 0.5 periodic and 0.866 aperiodic.
    auto rate = [&](double x) {
        return aperiodic ? std::sqrt(1.0 - 0.25 / (x + 0.25)) : std::sqrt(0.25 / (x + 0.25));
    };
    const double a = rate(x1), b = rate(x2);
    if (r1)
        *r1 = a;
    if (r2)
        *r2 = b;
    return b;
}

// Two voiced neighbours are interpolated, so 100 and 120 at t = 0.25 give 105. A voiced frame
// followed by an unvoiced one holds fp. From unvoiced to voiced, fc counts only when fn is voiced
// too, so a lone voiced frame does not start early.
double ss_getexactf0(double fp, double fc, double fn, double t)
{
    if (fp + fc <= 0.0)
        return 0.0;
    if (fp * fc > 0.0)
        return fp + (fc - fp) * t;
    if (fc == 0.0)
        return fp;
    if (fp != 0.0)
        return 0.0;
    return fn > 0.0 ? fc : 0.0;
}

double ss_extractf0(DVECTOR f0, double pos)
{
    const long n = f0->length;
    if (n < 1)
        return 0.0;
    // Finds the frames on both sides of pos. For 2.3, prev is 2, cur 3 and t 0.3; for exactly 2
    // they are 1, 2 and 1.0, which still lands on frame 2.
    const long i = std::max((long)std::trunc(std::ceil(pos)), 0L);
    const long prev = std::min(std::max(i - 1, 0L), n - 1), cur = std::min(i, n - 1), next = std::min(i + 1, n - 1);
    return ss_getexactf0(f0->data[prev], f0->data[cur], f0->data[next], pos - (double)prev);
}

// For each window, takes the standard deviation over time of every column in dB and averages it
// across columns, then interpolates to one value per row. A window under two frames has no
// deviation and ends in the error branch.
DVECTOR spcmovedb(DMATRIX s, double shift, double win, double step)
{
    const long R = s->row, C = s->col, w = std::lround(win / shift);
    std::vector<double> values;
    if (w >= 2 && C > 0)
        for (long i = 0;; i++) {
            // The start row counts from 1. With shift 5, win 20 and step 10, w is 4 and windows
            // start at rows 2, 4, 6; ten rows end it there, as row 8 would need 11.
            const long start = std::lround((double)(i + 1) * step / shift);
            if (R < start + w - 1 || start < 1)
                break;
            double sum = 0.0;
            for (long c = 0; c < C; c++) {
                double mean = 0.0;
                for (long r = start - 1; r <= start + w - 2; r++)
                    mean += 20.0 * std::log10(std::max(s->data[r][c], 1e-10));
                mean /= (double)w;
                double dev = 0.0;
                for (long r = start - 1; r <= start + w - 2; r++) {
                    const double d = 20.0 * std::log10(std::max(s->data[r][c], 1e-10)) - mean;
                    dev += d * d;
                }
                sum += std::sqrt(dev / (double)(w - 1));
            }
            values.push_back(sum / (double)C);
        }
    const long K = (long)values.size();
    if (K == 0 || R < 1) {
        fputs("Error: spcmovedb\n", stderr);
        return nullptr;
    }
    DVECTOR x = xdvalloc(K + 2), y = xdvalloc(K + 2), q = xdvalloc(R);
    // The first and last values are repeated at the ends of the time axis, so rows outside the
    // window centres still get a value.
    x->data[0] = 1.0;
    y->data[0] = values[0];
    for (long j = 1; j <= K; j++) {
        x->data[j] = ((double)j - 0.5) * step;
        y->data[j] = values[j - 1];
    }
    x->data[K + 1] = (double)R * shift;
    y->data[K + 1] = values[K - 1];
    for (long r = 0; r < R; r++)
        q->data[r] = (double)(r + 1) * shift;
    DVECTOR out = interp1q(x, y, q);
    xdvfree(x);
    xdvfree(y);
    xdvfree(q);
    if (!out)
        fputs("Error: spcmovedb\n", stderr);
    return out;
}

DVECTOR makeimaptm(DMATRIX s, double shift, double win, double step, double fs, double stretch)
{
    DVECTOR m = spcmovedb(s, shift, win, step);
    if (!m) {
        fputs("Error: makeimaptm\n", stderr);
        return nullptr;
    }
    const long R = m->length;
    // No movement at all would make exp(a / 0): floor it.
    for (long f = 0; f < R; f++)
        m->data[f] = std::max(m->data[f], 1e-6);
    // Total length in frames if each frame lasts exp(a / movement). A positive a lengthens frames
    // with little movement the most, and a = 0 leaves all at 1. The sum grows with a, so its
    // values at -4 and 4 bound the reachable targets.
    auto S = [&](double a) {
        double t = 0.0;
        for (long f = 0; f < R; f++)
            t += std::exp(a / m->data[f]);
        return t;
    };
    const double target = (double)R * stretch;
    DVECTOR out = nullptr;
    if (R >= 2 && target > 0.0 && !(target > S(4.0)) && !(target < S(-4.0))) {
        double lo = -4.0, hi = 4.0;
        bool ok = false;
        for (int it = 0; it <= 100; it++) {
            const double slo = S(lo);
            if (!(std::fabs(slo - target) / target > 0.01)) {
                ok = std::isfinite(slo);
                break;
            }
            const double shi = S(hi);
            if (shi == slo || it == 100)
                break;
            // Secant step towards the target sum; the previous point moves to hi. Equal sums are
            // caught above because they would divide by zero here.
            const double a = (hi - lo) * (target - slo) / (shi - slo) + lo;
            hi = lo;
            lo = a;
        }
        if (ok) {
            DVECTOR c = xdvalloc(R), fr = xdvinit(0.0, 1.0, (double)(R - 1));
            double acc = 0.0;
            for (long f = 0; f < R; f++) {
                // Running sum of frame lengths, converted to the output sample where frame f
                // falls. At 5 ms and 16000 Hz, lengths of 1 give 0, 80, 160. Interpolating the
                // frame numbers over these positions then gives a frame per sample, the form
                // straight_synth_tb06ca takes as imap.
                acc += std::exp(lo / m->data[f]);
                c->data[f] = (acc - 1.0) * shift * fs / 1000.0;
            }
            const long n = (long)std::trunc(c->data[R - 1] - c->data[0]) + 1;
            DVECTOR grid = xdvalloc(std::max(n, 1L));
            for (long i = 0; i < grid->length; i++)
                grid->data[i] = c->data[0] + (double)i;
            out = interp1lq(c, fr, grid);
            xdvfree(grid);
            xdvfree(fr);
            xdvfree(c);
            fputs("time scale function done\n", stderr);
        }
    }
    xdvfree(m);
    return out;
}

static DMATRIX _resample_rows(DMATRIX a, double old_shift, long rows, double new_shift)
{
    DMATRIX out = xdmalloc(rows, a->col);
    if (a->row < 1)
        return out;
    DVECTOR x = xdvalloc(a->row), y = xdvalloc(a->row), q = xdvalloc(rows);
    const double last = (double)(a->row - 1) * old_shift;
    for (long i = 0; i < a->row; i++)
        x->data[i] = (double)i * old_shift;
    // Times past the last row are clamped to it, so a longer output repeats the final values.
    for (long i = 0; i < rows; i++)
        q->data[i] = std::min(last, (double)i * new_shift);
    for (long c = 0; c < a->col; c++) {
        for (long i = 0; i < a->row; i++)
            y->data[i] = a->data[i][c];
        DVECTOR v = interp1q(x, y, q);
        for (long i = 0; i < rows && v && i < v->length; i++)
            out->data[i][c] = v->data[i];
        xdvfree(v);
    }
    xdvfree(x);
    xdvfree(y);
    xdvfree(q);
    return out;
}

DMATRIX aperiodiccomp(DMATRIX a, double old_shift, DVECTOR v, double new_shift)
{
    return _resample_rows(a, old_shift, v->length, new_shift);
}

DMATRIX aperiodiccomp_unit(DMATRIX a, double old_shift, const long span[2], double new_shift)
{
    // Rounds both ends of the span and subtracts, so consecutive spans add up without drift. At a
    // new shift of 5, {0, 12} gives 2 rows and {12, 12} gives 3, the 5 rows of 24 / 5 rounded.
    const long rows = (long)std::trunc((double)(span[0] + span[1]) / new_shift + 0.5) -
                      (long)std::trunc((double)span[0] / new_shift + 0.5);
    return _resample_rows(a, old_shift, std::max(rows, 1L), new_shift);
}

DVECTOR ss_xgetrandomapf_f0(double f0, double g1, double g2, double r1, double r2, double c2, double corner,
                            double width, double s, long n)
{
    const long h = n / 2 + 1;
    DVECTOR z = xdvrandn(h);
    // A first term would add the same phase offset to every bin.
    z->data[0] *= 0.0;
    for (long k = 1; k < h; k++) {
        const double f = (double)k / s;
        const double a = f / (r1 * f0), b = (f - c2 * f0) / (r2 * f0);
        z->data[k] *= g1 * std::exp(-M_PI * a * a) + g2 * std::exp(-M_PI * b * b);
    }
    DVECTOR g = xdvrialloc(n);
    for (long k = 0; k < h && k < n; k++)
        g->data[k] = z->data[k];
    xdvfree(z);
    fftturn(g->data, nullptr, n);
    fft(g->data, g->imag, n, 0);
    DVECTOR q = ss_xgdweight(s, width, corner, n);
    DVECTOR r = xdvrialloc(n);
    for (long k = 0; k < n; k++) {
        const double ph = k < q->length ? -g->data[k] * q->data[k] : 0.0;
        sincos(ph, &r->imag[k], &r->data[k]);
    }
    xdvfree(q);
    xdvfree(g);
    return r;
}

void ss_randomspec_f0(DVECTOR spc, double f0, double g1, double g2, double r1, double r2, double c2, double corner,
                      double width, double s, long n)
{
    DVECTOR a = ss_xgetrandomapf_f0(f0, g1, g2, r1, r2, c2, corner, width, s, n);
    _cmul(spc, a);
    xdvfree(a);
}

// a *= w (real or complex), over a's length.
static void _weigh(DVECTOR a, DVECTOR w)
{
    if (!w)
        return;
    if (w->imag) {
        _cmul(a, w);
        return;
    }
    for (long k = 0; k < a->length; k++) {
        const double v = k < w->length ? w->data[k] : 0.0;
        a->data[k] *= v;
        a->imag[k] *= v;
    }
}

DVECTOR ss_xceptospec_mix(DVECTOR c, DVECTOR w1, DVECTOR w2, long N)
{
    DVECTOR s = ss_xceptospec(c, nullptr, N);
    _weigh(s, w1);
    _weigh(s, w2);
    return s;
}

DVECTOR ss_xceptowave(DVECTOR c, DVECTOR w1, DVECTOR w2, long N)
{
    DVECTOR s = ss_xceptospec(c, nullptr, N);
    _weigh(s, w2);
    _weigh(s, w1);
    DVECTOR w = ss_xspectowave(s, N);
    xdvfree(s);
    return w;
}

DVECTOR ss_xceptowave_mix(DVECTOR c, DVECTOR w0, DVECTOR w1, DVECTOR w2, long N)
{
    DVECTOR s = ss_xceptospec_mix(c, w1, w2, N);
    _weigh(s, w0);
    DVECTOR w = ss_xspectowave(s, N);
    xdvfree(s);
    return w;
}

// Takes ownership of u and frees it. Dividing by sqrt(length) holds the noise energy near 1
// whatever the length, so length must be positive.
static DVECTOR _uvwave(DVECTOR u, long nz, double length, long N)
{
    DVECTOR z = xdvrandn(std::max(nz, 1L));
    const double r = std::sqrt(length);
    for (long k = 0; k < z->length; k++)
        z->data[k] /= r;
    DVECTOR g = xdvfftfiltm(z, u, N);
    xdvfree(z);
    xdvfree(u);
    return g;
}

DVECTOR ss_xgetuvwave(DVECTOR c, DVECTOR w, double length, long N)
{
    return _uvwave(ss_xceptowave(c, nullptr, w, N), (long)std::trunc(length), length, N);
}

DVECTOR ss_xspectouvwave(DVECTOR spc, double length, long N)
{
    return _uvwave(ss_xspectowave(spc, N), std::lround(length), length, N);
}

DVECTOR ss_xgetwave(DVECTOR c, DVECTOR phase, DVECTOR G, DVECTOR Q, double delay, double fs, double bandwidth,
                    double spread, long N, int random)
{
    DVECTOR s = ss_xceptospec(c, phase, N);
    ss_fractpitchspec(s, delay, N);
    if (random)
        ss_randomspec(s, G, Q, fs, bandwidth, spread, N);
    DVECTOR w = ss_xspectowave(s, N);
    xdvfree(s);
    return w;
}

DVECTOR ss_xgetmixweight(LVECTOR idx, double gh, double gl, double fs, long n)
{
    if (n != 0) {
        _tables_kept();
        xdvfree(ss_cutwindhigh);
        xdvfree(ss_cutwindlow);
        ss_cutwindhigh = sb_xlowcutwin(fs, 100.0, 600.0, n);
        ss_cutwindlow = xdvalloc(ss_cutwindhigh->length);
        for (long k = 0; k < ss_cutwindhigh->length; k++)
            ss_cutwindlow->data[k] = 1.0 - ss_cutwindhigh->data[k];
    } else if (!ss_cutwindhigh || !ss_cutwindlow) {
        return nullptr;
    }
    // With n = 0 the stored windows tell the length of the spectrum.
    const long len = n != 0 ? n : 2 * (ss_cutwindhigh->length - 1);
    DVECTOR r = xdvalloc(len);
    for (long j = 0; j < len && j < idx->length; j++) {
        const long i = idx->data[j];
        if (i >= 0 && i < ss_cutwindhigh->length)
            r->data[j] = gh * ss_cutwindhigh->data[i] + gl * ss_cutwindlow->data[i];
    }
    dvfftturn(r);
    return r;
}

DVECTOR ss_xlowcutwin(double fs, double width, double cutoff, long n)
{
    DVECTOR w = xdvalloc(n);
    for (long k = 0; k <= n / 2 && k < n; k++)
        w->data[k] = 1.0 / (1.0 + std::exp(-20.0 * ((double)k * fs / (double)n - cutoff) / width));
    dvfftturn(w);
    return w;
}

void ss_waveampcheck(DVECTOR x)
{
    double peak = 0.0;
    for (long k = 0; k < x->length; k++)
        peak = std::max(peak, std::fabs(x->data[k]));
    // Quieter signals are left alone; a peak of 64000 halves every sample.
    if (peak >= 32000.0) {
        fprintf(stderr, "straight synth: power is too big: %f\n", peak);
        fputs("straight synth: execute normalization\n", stderr);
        for (long k = 0; k < x->length; k++)
            x->data[k] *= 32000.0 / peak;
    }
}

DVECTOR ss_xgetexactcep(DVECTOR a, DVECTOR b, double t, long N)
{
    DVECTOR c = xdvrialloc(N);
    for (long k = 0; k < N && k < a->length; k++)
        c->data[k] = t != 0.0 && k < b->length ? a->data[k] + t * (b->data[k] - a->data[k]) : a->data[k];
    fftturn(c->data, nullptr, N);
    // The 0.1 is added after interpolation and keeps empty bins off the logarithm of zero.
    for (long k = 0; k < N; k++)
        c->data[k] = _log(c->data[k] + 0.1);
    fft(c->data, c->imag, N, 1);
    dvreal(c);
    return c;
}

DVECTOR ss_xextractcep(DMATRIX s, double pos, LVECTOR k, long N)
{
    const long R = s->row, H = s->col;
    const long i = std::max((long)std::trunc(std::ceil(pos)), 0L);
    const long r1 = std::min(std::max(i - 1, 0L), R - 1), r2 = std::min(i, R - 1);
    DVECTOR a = xdvalloc(H), b = xdvalloc(H);
    for (long j = 0; j < H; j++) {
        long src = j < k->length ? k->data[j] : j;
        src = std::min(std::max(src, 0L), H - 1);
        a->data[j] = s->data[r1][src];
        b->data[j] = s->data[r2][src];
    }
    DVECTOR c = ss_xgetexactcep(a, b, pos - (double)r1, N);
    xdvfree(a);
    xdvfree(b);
    return c;
}

}  // namespace quil
