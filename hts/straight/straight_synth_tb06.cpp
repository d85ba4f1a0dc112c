// The STRAIGHT synthesis entry point: derived maps and tables, the pulse
// pass, the noise pass and the level normalisation.
#include "hts/straight/straight_synth_tb06.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "hts/straight/straight_synth_sub.h"
#include "hts/vocoder.h"
#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/filter.h"
#include "sp/interp.h"
#include "sp/voperate.h"
#include "sp/window.h"

namespace quil {

namespace {

// Every record of a call, released together whatever the way out.
struct _Work {
    DVECTOR buf = nullptr, map = nullptr, ext = nullptr, inv = nullptr, G = nullptr, Q = nullptr;
    DVECTOR Y = nullptr, W = nullptr, a = nullptr, p = nullptr, w = nullptr;
    LVECTOR k = nullptr;
    // Set when map was allocated here. A map passed in as imap belongs to the caller and must
    // survive this object.
    bool own_map = false;
    ~_Work()
    {
        for (DVECTOR v : {buf, ext, inv, G, Q, Y, W, a, p, w})
            xdvfree(v);
        if (own_map)
            xdvfree(map);
        xlvfree(k);
        // Drops the thread's tables as well. ss_phstransw is not rebuilt for a new length, so this
        // lets the next call use another N.
        ss_xfree_sub();
    }
};

// Both variants shape each pulse by the same two logistic windows of a
// Hann ramp: Y for the cepstral lifter, W for the pulse itself.
void _pulse_windows(_Work *k, long N)
{
    DVECTOR h = xdvhanning(N);
    k->Y = xdvalloc(N);
    k->W = xdvalloc(N);
    for (long i = 0; i < N; i++) {
        // The Hann ramp is 0.5 at N/4 and 3N/4, so Y is near 1 at both ends and near 0 between
        // those points: it keeps the cepstrum around index 0 and its wrapped negative side. W does
        // the opposite, near 1 in the middle and about 0.001 at the edges, so that overlapping
        // pulses join without clicks.
        k->Y->data[i] = 1.0 / (1.0 + std::exp(60.0 * (h->data[i] - 0.5)));
        k->W->data[i] = 1.0 / (1.0 + std::exp(-23.0 * (h->data[i] - 0.3)));
    }
    xdvfree(h);
}

// Largest value of the first rows x H bins: the floors are set from it.
double _spectrum_max(DMATRIX sg, long rows, long H)
{
    double smax = 0.0;
    for (long r = 0; r < rows; r++)
        for (long j = 0; j < H; j++)
            smax = std::max(smax, sg->data[r][j]);
    return smax;
}

// Lets a check report and return null in one statement; the caller's _Work is released on the way
// out. The message brings its own line end.
DVECTOR _fail(const char *msg)
{
    fputs(msg, stderr);
    return nullptr;
}

// e[lround(x)] with the index kept inside the map.
double _at(DVECTOR e, double x)
{
    long i = std::lround(x);
    i = std::min(std::max(i, 0L), e->length - 1);
    return e->data[i];
}

// Overlap-add. Samples that fall outside buf are dropped, so a segment may hang over either end.
void _add(DVECTOR buf, DVECTOR seg, long at)
{
    for (long i = 0; i < seg->length; i++) {
        const long j = at + i;
        if (j >= 0 && j < buf->length)
            buf->data[j] += seg->data[i];
    }
}

// Periodic and aperiodic weights of frame t, band by band.
void _band_weights(DMATRIX ap, long t, long N, long H, double slope, DVECTOR a, DVECTOR p)
{
    if (!ap)
        return;
    // Column b covers a fixed share of the spectrum. For N = 1024 the edges are bins 64, 128, 256
    // and 384, and the last band runs to H. Columns after the fifth would write that last band
    // again.
    for (long b = 0; b < ap->col; b++) {
        long lo, hi;
        switch (b) {
        case 0:
            lo = 0, hi = N / 16;
            break;
        case 1:
            lo = N / 16, hi = N / 8;
            break;
        case 2:
            lo = N / 8, hi = N / 4;
            break;
        case 3:
            lo = N / 4, hi = 3 * N / 8;
            break;
        default:
            lo = 3 * N / 8, hi = H;
        }
        // Decibels to amplitude, with the periodic weight chosen so that the squares add up to 1:
        // -6 dB gives about 0.5 aperiodic and 0.87 periodic. Above 0 dB the band is taken as all
        // noise, which also keeps the root real.
        double A = std::pow(10.0, ap->data[t][b] / 20.0);
        if (slope > 0.0)
            A = sigmoid(A, slope, 0.25);
        double aw, pw;
        if (A > 1.0) {
            aw = 1.0;
            pw = 0.0;
        } else {
            aw = A;
            pw = 1.0 - A * A < 0.0 ? 0.0 : std::sqrt(1.0 - A * A);
        }
        for (long j = lo; j < hi; j++) {
            a->data[j] = aw;
            p->data[j] = pw;
            // Bins 0 and N/2 have no mirror; for j = 0 the index N - j would lie past the end.
            if (j != 0 && j != N / 2) {
                a->data[N - j] = aw;
                p->data[N - j] = pw;
            }
        }
    }
}

// Buffers of the pulse pass, made once per call: each pulse runs in place
// the same arithmetic as the ss_ subroutines it stands for.
struct _Pulse {
    long N;
    DVECTOR c, S, Z, A, g, apf, frac;
    // The delay table is made here once instead of at each pulse. The destructor frees raw
    // pointers, so pass this by reference: a copy would free them twice.
    explicit _Pulse(long n)
        : N(n), c(xdvrialloc(n)), S(xdvrialloc(n)), Z(xdvrialloc(n)), A(xdvrialloc(n)), g(xdvrialloc(n)),
          apf(xdvrialloc(n)), frac(ss_xfractpitchtbl(n))
    {
    }
    ~_Pulse()
    {
        for (DVECTOR v : {c, S, Z, A, g, apf, frac})
            xdvfree(v);
    }
};

// spc *= b, complex.
void _cmul(DVECTOR spc, const double *bre, const double *bim, long n)
{
    for (long k = 0; k < n; k++) {
        const double re = spc->data[k], im = spc->imag[k];
        spc->data[k] = re * bre[k] - im * bim[k];
        spc->imag[k] = re * bim[k] + im * bre[k];
    }
}

// ss_xceptospec(c, null, N) into w.S.
void _spectrum(_Pulse &w, DVECTOR c)
{
    const long N = w.N;
    for (long i = 0; i < N; i++) {
        w.S->data[i] = c->data[i];
        w.S->imag[i] = 0.0;
    }
    fft(w.S->data, w.S->imag, N, 0);
    for (long i = 0; i < N; i++)
        cexp(&w.S->data[i], &w.S->imag[i]);
}

// ss_fractpitchspec(w.S, d, N) with the table made once (its values only
// depend on N).
void _fractpitch(_Pulse &w, double d)
{
    if (d == 0.0)
        return;
    for (long j = 0; j < w.N; j++) {
        const double ph = -d * w.frac->data[j];
        w.apf->data[j] = std::cos(ph);
        w.apf->imag[j] = std::sin(ph);
    }
    _cmul(w.S, w.apf->data, w.apf->imag, w.N);
}

// ss_randomspec(w.S, G, Q, ...) in place.
void _randomspec(_Pulse &w, DVECTOR G, DVECTOR Q, double fs, double B, double spread)
{
    // Unlike ss_xgetgrpdly, G and Q must not be null here. The same buffers serve first as noise
    // and then as the running phase sum, which overwrites what the inverse transform left in gi.
    const long N = w.N, h = N / 2 + 1;
    double *g = w.g->data, *gi = w.g->imag;
    std::fill(g, g + N, 0.0);
    std::fill(gi, gi + N, 0.0);
    for (long j = 0; j < h && j < N; j++)
        g[j] = simple_gnoise(1.0) * (j < Q->length ? Q->data[j] : 1.0);
    fftturn(g, nullptr, N);
    fft(g, gi, N, 0);
    for (long j = 0; j < N; j++) {
        const double v = j < G->length ? G->data[j] : 0.0;
        g[j] *= v;
        gi[j] *= v;
    }
    fft(g, gi, N, 1);
    const double s = 2.0 * M_PI * (fs / (double)N) * (spread / 1000.0) * std::sqrt((double)N * B / fs);
    for (long j = 0; j < h && j < N; j++)
        g[j] *= s;
    fftturn(g, nullptr, N);
    // Stored in the thread's table without registering a release at thread end; the _Work of the
    // running call frees it.
    if (!ss_phstransw)
        ss_phstransw = ss_xphstranswin(N);
    double acc = 0.0;
    for (long j = 0; j < N; j++) {
        acc += g[j];
        gi[j] = acc - g[0];
    }
    const double excess = rem(gi[N - 1] + (N > 1 ? gi[1] : 0.0), 2.0 * M_PI) - 2.0 * M_PI;
    for (long j = 0; j < N; j++) {
        const double tw = j < ss_phstransw->length ? ss_phstransw->data[j] : 0.0;
        sincos(excess * tw - gi[j], &w.apf->imag[j], &w.apf->data[j]);
    }
    _cmul(w.S, w.apf->data, w.apf->imag, N);
}

// ss_xspectowave of a spectrum, in place: real part, centred.
void _wave(DVECTOR spc, long N)
{
    // Just the real row is shifted, so spc->imag holds nothing usable afterwards.
    fft(spc->data, spc->imag, N, 1);
    fftshift(spc->data, nullptr, N);
}

// Cepstrum of row t under the weight, folded and liftered.
DVECTOR _cepstrum(DMATRIX sg, long t, LVECTOR k, long N, DVECTOR w, double floor, int zerophase, DVECTOR Y)
{
    // Folding comes before the lifter. A zerophase of 1 skips it and keeps the symmetric cepstrum,
    // whose spectrum is real. The caller frees the result.
    DVECTOR c = ss_xextractcep_tb06(sg, t, k, N, w, floor);
    if (zerophase != 1)
        ss_ceptompc(c, N);
    for (long i = 0; i < N; i++)
        c->data[i] *= Y->data[i];
    return c;
}

// A negative rate steps backwards and an infinite pitch scale makes a step
// of 0: both would never end. A NaN frequency scale has no bin to map.
bool _parameters_ok(double fs, double shiftms, double pc, double fc, double tc)
{
    // The lower limit on pc bounds the pulse step: the pitch floor of 40 Hz times 0.125 is 5 Hz,
    // so a step is at most fs / 5. NaN fails the comparisons and is refused.
    return fs > 0.0 && std::isfinite(fs) && shiftms != 0.0 && std::isfinite(shiftms) && pc >= 0.125 &&
           std::isfinite(pc) && fc != 0.0 && !std::isnan(fc) && tc != 0.0 && std::isfinite(tc);
}

// The frames in use: an F0 whose step is under one sample (or infinite)
// would take endless pulses, and an infinite or NaN magnitude or a NaN
// aperiodicity turns every sample into NaN through the level gain.
bool _frames_ok(DMATRIX sg, long rows, DVECTOR f0, long F, double fs, double pc)
{
    for (long t = 0; t < F; t++)
        if (f0->data[t] * pc > fs)
            return false;
    // The negated comparison catches NaN as well as infinity. All rows are checked because the
    // spectral maximum is taken over all of them.
    for (long r = 0; r < rows; r++)
        for (long j = 0; j < sg->col; j++)
            if (!(sg->data[r][j] < INFINITY))
                return false;
    return true;
}

bool _aperiodicity_ok(DMATRIX ap, long F)
{
    for (long t = 0; ap && t < F; t++)
        for (long b = 0; b < ap->col; b++)
            if (std::isnan(ap->data[t][b]))
                return false;
    return true;
}

}  // namespace

// Adds two passes into one buffer: pitch-spaced pulses mixed with band noise in voiced frames,
// then short noise bursts in unvoiced ones. A map gives the frame for each output sample, so time
// scaling needs no change to the frames. The result is cut, levelled and given to the caller, who
// frees it; null means a check failed.
DVECTOR straight_synth_tb06ca(DMATRIX sg, DVECTOR f0, double fs, double shiftms, double sigp, double pc,
                              double fc, double tc, double gdbw, double gdsd, double cornf, double gdsd_prop,
                              DMATRIX ap, DVECTOR imap, int fract_flag, int zerophase_flag, int rndgd_flag,
                              int prop_flag)
{
    if (!sg || !f0)
        return _fail("straight synth: wrong format of analysis data\n");
    const long H = sg->col, N = 2 * (H - 1);
    // H must be N/2 + 1 for a power of two N, so 513 bins give 1024.
    if (N < 2 || (1L << nextpow2(N)) != N)
        return _fail("straight synth: wrong format of analysis data\n");
    if (!_parameters_ok(fs, shiftms, pc, fc, tc))
        return _fail("straight synth: wrong parameter value\n");
    // Only frames present in both tracks are used.
    const long F = std::min(sg->row, f0->length);
    if (F < 2 || (ap && ap->row < F) || !_frames_ok(sg, sg->row, f0, F, fs, pc) || !_aperiodicity_ok(ap, F))
        return _fail("straight synth: wrong format of analysis data\n");

    _Work k;
    long T;
    if (imap) {
        T = imap->length + 3 * N;
        // Borrowed: own_map stays false, so the caller's map is not freed.
        k.map = imap;
    } else {
        const double t = (double)F * tc * shiftms * fs / 1000.0 + 3.0 * (double)N + 1.0;
        // Tested as a double before rounding, so a huge or NaN length never reaches the integer
        // conversion.
        if (!(t > 0.0) || t > 1e9)
            return _fail("straight synth: wrong parameter value\n");
        T = std::lround(t);
        k.map = xdvalloc(T);
        k.own_map = true;
        // Output sample to frame number, held at the last frame. At 16000 Hz, 5 ms and tc = 1,
        // sample 160 is 10 ms in and maps to frame 2.
        for (long i = 0; i < T; i++)
            k.map->data[i] = std::min((double)i * 1000.0 / fs / shiftms / tc, (double)(F - 1));
    }
    k.buf = xdvalloc(T);
    const long M = k.map->length;
    // Holds the last frame for another 0.2 s. The passes look ahead of their position, and this
    // guarantees that a map stopping early still arrives at F - 1, where both loops end.
    const long extra = std::max(0L, std::lround(0.2 * fs));
    k.ext = xdvalloc(M + extra);
    for (long i = 0; i < M; i++)
        k.ext->data[i] = k.map->data[i];
    for (long i = M; i < M + extra; i++)
        k.ext->data[i] = (double)(F - 1);
    // Counts samples up to and including the first one at the last frame; it is also the output
    // length. M + 1 means the map never got there and borrows one entry of the extension.
    long L = M + 1;
    for (long i = 0; i < M; i++)
        if (k.map->data[i] >= (double)(F - 1)) {
            L = i + 1;
            break;
        }
    if (M == 0)
        L = 1;
    if (L < 2 || L > k.ext->length)
        return _fail("Error: straight_synth_tb06ca\n");
    {
        // Swaps the axes of the map to get the sample at which each frame begins. x lies on the
        // stack and borrows the data of ext, so it must not be freed.
        DVECTOR_STRUCT x{L, k.ext->data, nullptr};
        DVECTOR y = xdvinit(0.0, 1.0, (double)(L - 1)), q = xdvinit(0.0, 1.0, (double)(F - 1));
        k.inv = interp1lq(&x, y, q);
        xdvfree(y);
        xdvfree(q);
        if (!k.inv || k.inv->length < F)
            return _fail("Error: straight_synth_tb06ca\n");
    }
    k.k = xlvalloc(H);
    for (long j = 0; j < H; j++) {
        // Bin j reads source bin j / fc: fc = 2 makes bin 100 read bin 50, which stretches the
        // spectrum upwards. The clamp happens in double because converting an out-of-range value
        // to long is undefined.
        double v = std::trunc((double)j / fc);
        k.k->data[j] = v < 0.0 ? 0 : v > (double)(H - 1) ? H - 1 : (long)v;
    }
    double mean = 0.0;
    long nv = 0;
    for (long t = 0; t < F; t++)
        if (f0->data[t] > 0.0) {
            mean += f0->data[t];
            nv++;
        }
    // Without a voiced frame, 70 Hz stands in so that the noise pass still has a cut-off.
    mean = nv ? mean / (double)nv : 70.0;
    const double m0 = 0.7 * mean * pc;
    k.G = ss_xfgrpdlywin(fs, gdbw, N);
    k.Q = ss_xgdweight(fs, 300.0, cornf, N);
    _pulse_windows(&k, N);
    const double smax = _spectrum_max(sg, sg->row, H);
    k.a = xdvalloc(N);
    k.p = xdvalloc(N);
    k.w = xdvalloc(H);

    // Pulse pass.
    _Pulse pw(N);
    double x = 0.0, r = 0.0, P = fs / (40.0 * pc);
    bool last = false;
    for (;;) {
        // Stops while a whole pulse still fits, since each one writes N samples from just after x.
        if ((long)std::trunc(x) >= T - N - 11 || (long)std::trunc(std::ceil(r)) >= F - 1)
            break;
        const long t = std::lround(std::min((double)(F - 1), std::max(0.0, std::floor(_at(k.ext, x) + 0.5))));
        if (last)
            break;
        // Unvoiced frames are walked at the 40 Hz floor without a pulse: at pc = 1 and 16000 Hz
        // the step is 400 samples.
        const double F0c = std::max(40.0, f0->data[t]) * pc;
        P = fs / F0c;
        if (f0->data[t] > 0.0) {
            // Removes energy below the pitch. For F0c = 100 the weight is 0.5 at 70 Hz, about 0.95
            // at 100 Hz and 0.0009 at 0 Hz.
            for (long j = 0; j < H; j++)
                k.w->data[j] = 1.0 / (1.0 + std::exp(-10.0 * ((double)j * fs / (double)N - 0.7 * F0c) / F0c));
            DVECTOR c = _cepstrum(sg, t, k.k, N, k.w, smax / 1e6, zerophase_flag, k.Y);
            _spectrum(pw, c);
            xdvfree(c);
            // The buffer takes whole positions, so the rest becomes phase: x = 100.3 is written at
            // 100 with a delay of 0.3.
            _fractpitch(pw, fract_flag == 1 ? x - (double)std::lround(x) : 0.0);
            // With prop_flag the spread follows the period: a gdsd_prop of 0.1 at 100 Hz is 1 ms.
            if (rndgd_flag == 1)
                _randomspec(pw, k.G, k.Q, fs, gdbw, prop_flag == 1 ? gdsd_prop * 1000.0 / F0c : gdsd);
            _band_weights(ap, t, N, H, sigp, k.a, k.p);
            // One period of noise goes with each pulse, so the noise runs on without gaps at any
            // pitch.
            const long nz = std::max(1L, std::lround(P));
            DVECTOR S = pw.S, Z = pw.Z, A = pw.A;
            if (nz <= N) {
                std::fill(Z->data, Z->data + N, 0.0);
                std::fill(Z->imag, Z->imag + N, 0.0);
                for (long i = 0; i < nz; i++)
                    Z->data[i] = simple_gnoise(1.0);
                fft(Z->data, Z->imag, N, 0);
            } else {
                // A period longer than the transform: its first N bins.
                DVECTOR z = xdvrandn(nz);
                DVECTOR Zl = xdvfft(z, N);
                std::copy(Zl->data, Zl->data + N, Z->data);
                std::copy(Zl->imag, Zl->imag + N, Z->imag);
                xdvfree(Zl);
                xdvfree(z);
            }
            for (long j = 0; j < N; j++) {
                // Z x a, then the spectrum times it; the pulse keeps p.
                const double zr = Z->data[j] * k.a->data[j], zi = Z->imag[j] * k.a->data[j];
                A->data[j] = S->data[j] * zr - S->imag[j] * zi;
                A->imag[j] = S->data[j] * zi + S->imag[j] * zr;
                S->data[j] *= k.p->data[j];
                S->imag[j] *= k.p->data[j];
            }
            _wave(S, N);
            _wave(A, N);
            // A period of unit noise has energy near P, and scaling the pulse by sqrt(P) brings it
            // to the same energy. The weights a and p then set the balance, and loudness does not
            // change with pitch.
            const double sp = std::sqrt(P);
            const long at = std::lround(x) + 1;
            for (long i = 0; i < N; i++) {
                const long j = at + i;
                if (j >= 0 && j < k.buf->length)
                    k.buf->data[j] += (S->data[i] * sp + A->data[i]) * k.W->data[i];
            }
        }
        const double x_old = x;
        x += P;
        r = std::floor(_at(k.ext, x) + 0.5);
        const long rr = std::min(std::max(std::lround(r), 0L), F - 1);
        // Going from unvoiced to voiced, the 40 Hz step could jump past the onset, so the next
        // pulse moves back to the frame before the first voiced one. With 80 samples per frame, a
        // step from 800 to 1200 and voicing from frame 13, it goes to 960. At least one sample of
        // progress is kept, so the loop ends.
        if (f0->data[t] == 0.0 && f0->data[rr] > 0.0) {
            long j = t;
            while (j <= rr && !(f0->data[j] > 0.0))
                j++;
            const double vj = k.inv->data[std::max(j - 1, 0L)];
            x = x_old + 1.0 > vj ? x_old + 1.0 : vj;
        }
        if (t == sg->row - 1)
            last = true;
    }

    // Noise pass.
    xdvfree(k.G);
    // Cleared because the destructor of k would otherwise free it a second time.
    k.G = nullptr;
    for (long j = 0; j < H; j++)
        k.w->data[j] = 1.0 / (1.0 + std::exp(-14.0 * ((double)j * fs / (double)N - m0) / m0));
    if (T - N - 1 >= 1 && F - 1 >= 1) {
        // The step starts as the last pulse step and becomes 1 ms at the first unvoiced frame met,
        // where it stays for the rest of the pass.
        double y = 0.0, s = P > 0.0 ? P : fs / 1000.0;
        long q = 0;
        long t = std::lround(std::floor(k.ext->data[0] + 0.5));
        t = std::min(std::max(t, 0L), F - 1);
        for (;;) {
            if (f0->data[t] == 0.0) {
                DVECTOR c = _cepstrum(sg, t, k.k, N, k.w, smax / 1e5, zerophase_flag, k.Y);
                DVECTOR S = ss_xceptospec(c, nullptr, N);
                xdvfree(c);
                s = fs / 1000.0;
                DVECTOR u = ss_xspectowave(S, N);
                xdvfree(S);
                DVECTOR z = xdvrandn(std::max(1L, std::lround(s)));
                // 1 ms of noise, 16 samples at 16000 Hz, is filtered by the centred response of
                // the frame; successive bursts overlap into continuous noise.
                DVECTOR g = xdvfftfiltm(z, u, 2 * z->length);
                for (long i = 0; i < g->length && i < N; i++)
                    g->data[i] *= k.W->data[i];
                _add(k.buf, g, q + 1);
                xdvfree(g);
                xdvfree(z);
                xdvfree(u);
            }
            if (!(s > 0.0))
                break;
            y += s;
            if ((long)std::trunc(y) >= T - N - 1 || (long)std::trunc(std::floor(_at(k.ext, y) + 0.5)) >= F - 1)
                break;
            if (t == sg->row - 1)
                break;
            t = std::min(std::max(std::lround(std::floor(_at(k.ext, y) + 0.5)), 0L), F - 1);
            q = std::lround(y);
        }
    }
    // Pulses are centred N/2 after their write position, so cutting that much lines the output up
    // with the map.
    DVECTOR out = xdvcut(k.buf, N / 2, L);
    ss_waveampcheck_tb06(out, fs, 15.0);
    return out;
}

// Takes one aperiodicity value per frame instead of bands, and computes frame positions directly
// instead of through a map. Each frame visited gets a pulse scaled by p, and the noise pass adds
// bursts wherever q is large enough, so mixed frames receive both.
DVECTOR straight_synth_tb06(DMATRIX sg, DVECTOR f0, DVECTOR ap, double fs, double shiftms, double pc, double fc,
                            double tc, double gdbw, double gdsd, double cornf, double gdsd_prop, int fract_flag,
                            int zerophase_flag, int rndgd_flag, int prop_flag)
{
    if (!sg || !f0 || !ap)
        return _fail("straight synth: wrong format of analysis data\n");
    const long H = sg->col, N = 2 * (H - 1), R = sg->row, Lf = f0->length;
    if (N < 2 || (1L << nextpow2(N)) != N || R < 1 || Lf < 2 || ap->length < Lf)
        return _fail("straight synth: wrong format of analysis data\n");
    if (!_parameters_ok(fs, shiftms, pc, fc, tc))
        return _fail("straight synth: wrong parameter value\n");
    if (!_frames_ok(sg, R, f0, Lf, fs, pc))
        return _fail("straight synth: wrong format of analysis data\n");
    const double tl = (double)R * tc * shiftms * fs / 1000.0 + 3.0 * (double)N + 1.0;
    if (!(tl > 0.0) || tl > 1e9)
        return _fail("straight synth: wrong parameter value\n");
    _Work k;
    const long T = std::lround(tl);
    k.buf = xdvalloc(T);
    // Rates per frame; an aperiodicity at or below -0.25 has none, taken as 0.
    std::vector<double> p((size_t)Lf), q((size_t)Lf);
    for (long f = 0; f < Lf; f++) {
        const double a = ap->data[f] > -0.25 ? ap->data[f] : 0.0;
        // An aperiodicity of 0 gives p = 1 and q = 0; 0.75 gives p = 0.5 and q = 0.866.
        p[f] = std::sqrt(0.25 / (a + 0.25));
        q[f] = std::sqrt(1.0 - 0.25 / (a + 0.25));
    }
    double mean = 0.0;
    long nv = 0;
    // Averages clearly periodic frames: p above 0.8 means an aperiodicity below about 0.14.
    for (long f = 0; f < Lf; f++)
        if (p[f] > 0.8 && f0->data[f] > 0.0) {
            mean += f0->data[f];
            nv++;
        }
    mean = nv ? mean / (double)nv : 70.0;
    const double m0 = 0.7 * mean * pc;
    k.k = xlvalloc(H);
    for (long j = 0; j < H; j++) {
        double v = std::trunc((double)j / fc);
        k.k->data[j] = v < 0.0 ? 0 : v > (double)(H - 1) ? H - 1 : (long)v;
    }
    k.G = ss_xfgrpdlywin(fs, gdbw, N);
    k.Q = ss_xgdweight(fs, 300.0, cornf, N);
    k.a = xdvalloc(k.Q->length);  // the frame's group-delay weight
    _pulse_windows(&k, N);
    const double smax = _spectrum_max(sg, R, H);
    k.w = xdvalloc(H);
    const double per = 1000.0 / fs / shiftms / tc;  // frames per output sample
    // Clamped to both tracks, as sg and f0 may differ in length and the rounded result indexes
    // both.
    auto pos = [&](double x) { return std::min({(double)(Lf - 1), (double)(R - 1), std::max(0.0, (1.0 + x) * per)}); };

    double x = 0.0, r = 0.0, P = fs / (40.0 * pc);
    bool last = false;
    while (!((long)std::trunc(x) >= T - N - 11 || (long)std::trunc(std::ceil(r)) >= Lf - 1 || last)) {
        const double ft = pos(x);
        const long t = std::lround(ft);
        const double F0c = std::max(40.0, f0->data[t]) * pc;
        P = fs / F0c;
        for (long j = 0; j < H; j++)
            k.w->data[j] = 1.0 / (1.0 + std::exp(-10.0 * ((double)j * fs / (double)N - 0.7 * F0c) / F0c));
        DVECTOR c = _cepstrum(sg, t, k.k, N, k.w, smax / 1e6, zerophase_flag, k.Y);
        DVECTOR S = ss_xceptospec(c, nullptr, N);
        xdvfree(c);
        ss_fractpitchspec(S, fract_flag == 1 ? x - (double)std::lround(x) : 0.0, N);
        if (rndgd_flag == 1) {
            // Blends Q towards 1 as the frame gets noisier. At q = 0 the random delay stays in the
            // range Q favours; at q = 1 it reaches every bin.
            for (long j = 0; j < k.Q->length; j++)
                k.a->data[j] = (1.0 - q[t]) * k.Q->data[j] + q[t];
            ss_randomspec(S, k.G, k.a, fs, gdbw, prop_flag == 1 ? gdsd_prop * 1000.0 / F0c : gdsd, N);
        }
        for (long j = 0; j < N; j++) {
            S->data[j] *= p[t];
            S->imag[j] *= p[t];
        }
        DVECTOR u = ss_xspectowave(S, N);
        xdvfree(S);
        const double sp = std::sqrt(P);
        for (long i = 0; i < N; i++)
            u->data[i] *= k.W->data[i] * sp;
        _add(k.buf, u, std::lround(x) + 1);
        xdvfree(u);
        const double x_old = x;
        x += P;
        r = std::min((double)(Lf - 1), (1.0 + x) * per);
        const long rr = std::min(std::max(std::lround(r), 0L), Lf - 1);
        if (p[t] < 0.8 && p[rr] > 0.8) {
            long j = t;
            while (j < rr && !(p[j] > 0.8))
                j++;
            // Sample position of the first periodic frame, the inverse of pos, which is why 1 is
            // taken off again. With 80 samples per frame, frame 13 gives 1040 and x = 1039, and
            // pos(1039) is 13. If that is not ahead of the old position, the normal step stands.
            const double tj = ((double)(j - t) + ft) * fs / 1000.0 * shiftms * tc;
            if (!(x_old + 1.0 > tj))
                x = tj - 1.0;
        }
        if (t == R - 1)
            last = true;
    }

    for (long j = 0; j < H; j++)
        k.w->data[j] = 1.0 / (1.0 + std::exp(-14.0 * ((double)j * fs / (double)N - m0) / m0));
    double y = 0.0, r2 = 0.0, s = P > 0.0 ? P : fs / 1000.0;
    last = false;
    while (!((long)std::trunc(y) >= T - N - 1 || (long)std::trunc(r2) >= Lf - 1 || last)) {
        const long t = std::lround(
            std::floor(std::min({(1.0 + y) * per, (double)(R - 1), (double)(Lf - 1)}) + 0.5));
        // Nearly pure periodic frames, with an aperiodicity under about 0.0002, get no noise
        // burst.
        if (q[t] > 0.03) {
            DVECTOR c = _cepstrum(sg, t, k.k, N, k.w, smax / 1e5, zerophase_flag, k.Y);
            DVECTOR S = ss_xceptospec(c, nullptr, N);
            xdvfree(c);
            s = fs / 1000.0;
            DVECTOR u = ss_xspectowave(S, N);
            xdvfree(S);
            DVECTOR z = xdvrandn(std::max(1L, std::lround(s)));
            DVECTOR g = xdvfftfiltm(z, u, 2 * z->length);
            for (long i = 0; i < g->length && i < N; i++)
                g->data[i] *= k.W->data[i];
            _add(k.buf, g, std::lround(y) + 1);
            xdvfree(g);
            xdvfree(z);
            xdvfree(u);
        }
        y += s;
        r2 = std::min((double)(Lf - 1), (1.0 + y) * per);
        if (t == R - 1)
            last = true;
    }
    // Duration of all spectrogram rows in samples: 200 rows of 5 ms at 16000 Hz and tc = 1 give
    // 16000.
    const long L = (long)std::trunc(shiftms * (double)R * fs / 1000.0 * tc);
    DVECTOR out = xdvcut(k.buf, N / 2, std::max(L, 0L));
    ss_waveampcheck_tb06(out, fs, 15.0);
    return out;
}

}  // namespace quil
