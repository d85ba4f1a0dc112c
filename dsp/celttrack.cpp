/* Band-domain tracks: the low-overlap transform, band layout, analysis,
   rendering, smoothing and cross-fades. */
#include "dsp/celttrack.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "audio/compression.h"
#include "dsp/dsputils.h"

namespace {

// Turns 16-bit samples into a band-domain track and back. Analysis windows overlapping blocks,
// transforms them and splits each band into an amplitude, kept in lsps, and a unit-length shape,
// kept in exc; rendering multiplies the two, inverts the transform and overlap-adds into wav. Both
// sides take band edges and window from _Mode and must agree on them, or the aliasing of
// neighbouring blocks no longer cancels. Smoothing edits amplitudes, so it has to come before
// rendering, while appending cross-fades samples already rendered.
const double _PI = 3.14159265358979323846;

/* Band edges in Hz of the codec's layout. */
const int _EDGES[] = {0,    200,  400,  600,  800,  1000, 1200, 1400, 1600,  2000,  2400,
                      2800, 3200, 4000, 4800, 5600, 6800, 8000, 9600, 12000, 15600, 20000};
const int _NEDGES = (int)(sizeof _EDGES / sizeof _EDGES[0]);

/* The layout of a frame: bands[b] .. bands[b+1] are band b's coefficients;
   the last band reaches F, so every coefficient belongs to one. */
struct _Mode {
    int F = 0, O = 0, E = 0;
    std::vector<int> bands;
    std::vector<float> win; /* 2F values */
    explicit _Mode(int srate)
    {
        F = ZEVA_celt_framesize(srate);
        O = ZEVA_celt_overlap(srate);
        bands.push_back(0);
        for (int e = 1; e < _NEDGES && srate > 0; e++) {
            // A coefficient spans srate / 2F Hz. If F is 960 at 48000 Hz that is 25 Hz, so the 200
            // Hz edge falls on 8 and the 20000 Hz edge on 800.
            int b = (int)lrint((double)_EDGES[e] * 2.0 * F / srate);
            if (b > F)
                b = F;
            // Edges that round to the same coefficient are merged, so no band is empty.
            if (b > bands.back())
                bands.push_back(b);
            if (b == F)
                break;
        }
        // The last edge is stretched to F, in the example from 800 to 960. With only the leading 0
        // present, F is added instead, since overwriting the 0 would leave no band at all.
        if (bands.back() < F) {
            if (bands.size() > 1)
                bands.back() = F;
            else
                bands.push_back(F);
        }
        E = (int)bands.size() - 1;
        /* zeros, a power-complementary rise over O, ones, the fall, zeros */
        win.assign((size_t)(2 * F), 0.0f);
        // With F 960 and O 240, z is 360: the rise takes 360 .. 599, the ones 600 .. 1319, the
        // fall 1320 .. 1559, and the rest is 0.
        int z = (F - O) / 2;
        for (int j = 0; j < O; j++) {
            // The squares of r at j and at O - 1 - j add up to 1. The window is applied in
            // analysis and again in rendering, so overlapping blocks sum to the original level.
            float r = (float)sin(_PI / 2.0 * (j + 0.5) / O);
            win[(size_t)(z + j)] = r;
            win[(size_t)(2 * F - 1 - z - j)] = r;
        }
        for (int n = z + O; n < 2 * F - z - O; n++)
            win[(size_t)n] = 1.0f;
    }
};

/* The transform of a frame through a complex FFT of F/2 points: the
   windowed 2F inputs fold into F values v (X is the DCT-IV of v), and a
   DCT-IV of F values is a pre-twiddle, the FFT and a post-twiddle of the
   pairs v[2n] + i v[F-1-2n]. Mixed radix, any factors (the frame sizes
   have 2, 3 and 5). */
struct _Fft {
    int M = 0;
    std::vector<int> fac;
    std::vector<double> twr, twi; /* e^{-2 pi i j / M} */
    std::vector<double> prer, prei, postr, posti;
    // Scratch that the const methods write to: one _Fft must not serve two transforms at the same
    // time.
    mutable std::vector<double> zr, zi, tr, ti, ur, ui;
    explicit _Fft(int F)
    {
        M = F / 2;
        // Trial division leaves the prime factors in rising order: 480 gives 2, 2, 2, 2, 2, 3, 5.
        for (int n = M, p = 2; n > 1;) {
            if (n % p == 0) {
                fac.push_back(p);
                n /= p;
            } else {
                p++;
            }
        }
        twr.resize((size_t)M);
        twi.resize((size_t)M);
        for (int j = 0; j < M; j++) {
            twr[(size_t)j] = cos(2.0 * _PI * j / M);
            twi[(size_t)j] = -sin(2.0 * _PI * j / M);
        }
        prer.resize((size_t)M);
        prei.resize((size_t)M);
        postr.resize((size_t)M);
        posti.resize((size_t)M);
        // The pre-twiddle turns by n, the post-twiddle by k + 1/4 and the FFT by 4nk, in units of
        // pi / F. Together that is (2n + 1/2)(2k + 1/2), the DCT-IV angle for input 2n and output
        // 2k.
        for (int n = 0; n < M; n++) {
            prer[(size_t)n] = cos(_PI * n / F);
            prei[(size_t)n] = -sin(_PI * n / F);
            postr[(size_t)n] = cos(_PI * (n + 0.25) / F);
            posti[(size_t)n] = -sin(_PI * (n + 0.25) / F);
        }
        int top = 1;
        for (int p : fac)
            top = p > top ? p : top;
        zr.resize((size_t)M);
        zi.resize((size_t)M);
        ur.resize((size_t)M);
        ui.resize((size_t)M);
        tr.resize((size_t)top);
        ti.resize((size_t)top);
    }
    /* out = DFT of the n values in[0], in[stride], ...; decimation in time */
    void dft(const double *inr, const double *ini, double *outr, double *outi, int n, int stride, int f) const
    {
        if (n == 1) {
            outr[0] = inr[0];
            outi[0] = ini[0];
            return;
        }
        const int p = fac[(size_t)f], m = n / p, step = M / n;
        for (int q = 0; q < p; q++)
            dft(inr + q * stride, ini + q * stride, outr + q * m, outi + q * m, m, stride * p, f + 1);
        // tr and ti can be shared by all levels because they are filled only after the recursive
        // calls have returned. The copy is needed as the results overwrite the same p slots they
        // are computed from.
        double *Tr = tr.data(), *Ti = ti.data();
        for (int k = 0; k < m; k++) {
            for (int q = 0; q < p; q++) {
                int j = (q * k * step) % M;
                double a = outr[q * m + k], b = outi[q * m + k];
                Tr[q] = a * twr[(size_t)j] - b * twi[(size_t)j];
                Ti[q] = a * twi[(size_t)j] + b * twr[(size_t)j];
            }
            for (int r = 0; r < p; r++) {
                double ar = 0.0, ai = 0.0;
                for (int q = 0; q < p; q++) {
                    // The p-th roots of unity are picked out of the table for M: with M 480, p 5,
                    // q 2 and r 3, 6 % 5 = 1 selects entry 96.
                    int j = (q * r % p) * (M / p);
                    ar += Tr[q] * twr[(size_t)j] - Ti[q] * twi[(size_t)j];
                    ai += Tr[q] * twi[(size_t)j] + Ti[q] * twr[(size_t)j];
                }
                outr[k + r * m] = ar;
                outi[k + r * m] = ai;
            }
        }
    }
    /* X[k] = sum_n v[n] cos(pi / F (n + 1/2)(k + 1/2)), F = 2M values */
    void dct4(const double *v, double *X) const
    {
        const int F = 2 * M;
        double *Zr = zr.data(), *Zi = zi.data();
        for (int n = 0; n < M; n++) {
            double a = v[2 * n], b = v[F - 1 - 2 * n];
            Zr[n] = a * prer[(size_t)n] - b * prei[(size_t)n];
            Zi[n] = a * prei[(size_t)n] + b * prer[(size_t)n];
        }
        dft(Zr, Zi, ur.data(), ui.data(), M, 1, 0);
        for (int k = 0; k < M; k++) {
            double a = ur[(size_t)k], b = ui[(size_t)k];
            // Even outputs fill X from the front and odd ones from the back: for F 960, k = 0
            // writes X[0] and X[959], and k = 479 writes X[958] and X[1].
            X[2 * k] = a * postr[(size_t)k] - b * posti[(size_t)k];
            X[F - 1 - 2 * k] = -(a * posti[(size_t)k] + b * postr[(size_t)k]);
        }
    }
};

/* X[k] = sum_n w[n] x[n] cos(pi / F (n + 1/2 + F/2)(k + 1/2)). */
void _mdct(const _Mode &m, const _Fft &fft, const float *x, double *X, double *v)
{
    const int F = m.F, H = F / 2;
    auto y = [&](int n) { return (double)m.win[(size_t)n] * x[n]; };
    // Each of the 2F windowed inputs is used once. For F 4, v is -y6-y5, -y7-y4, y0-y3, y1-y2. F
    // must be even; v is the caller's scratch of F values.
    for (int i = 0; i < F; i++)
        v[i] = (i >= H ? y(i - H) : -y(i + 3 * H)) - y(3 * H - 1 - i);
    fft.dct4(v, X);
}

/* y[n] += 2/F w[n] sum_k X[k] cos(...) (the overlap-add). */
void _imdct_add(const _Mode &m, const _Fft &fft, const double *X, double *y, double *u)
{
    const int F = m.F, H = F / 2, N = 2 * F;
    fft.dct4(X, u);
    for (int n = 0; n < N; n++) {
        // u is extended past F by the symmetry of the cosines: odd about F, then sign-reversed
        // from 2F on. For F 4 the outputs are u2, u3, -u3, -u2, -u1, -u0, -u0, -u1. The factor 2/F
        // undoes the gain of F/2 from applying the DCT-IV twice.
        int s = n + H;
        double v = s < F ? u[s] : s < 2 * F ? -u[2 * F - 1 - s] : -u[s - 2 * F];
        y[n] += 2.0 / F * m.win[(size_t)n] * v;
    }
}

// The last value of a row is a block flag, with 0 meaning long. The width is tested first because
// _row returns NULL for a width below 1.
inline bool _long_block(const float *row, int w) { return w >= 1 && row[w - 1] == 0.0f; }

// Points into lsps itself, so writes change the track and the pointer holds only until the array
// is moved. Rows outside the array give NULL.
float *_row(const ZEVA_track *t, int r)
{
    int w = t->lpcsize;
    if (w < 1 || r < 0 || (int64_t)(r + 1) * w > ZUTA_floatarray_sz(t->lsps))
        return NULL;
    return (float *)t->lsps->data + (size_t)r * (size_t)w;
}

} // namespace

/* One frame table for the codec objects and the band domain. */
int ZEVA_celt_framesize(int srate) { return ZEVA_celt_frame_size(srate); }

// The division binds before the mask: a quarter of the frame, rounded down to even, so 220 gives
// 55 and then 54. An even overlap in an even frame lets (F - O) / 2 divide exactly.
int ZEVA_celt_overlap(int srate) { return ZEVA_celt_framesize(srate) / 4 & ~1; }

// A row in lsps is one value wider than this count, for the block flag.
int ZEVA_celt_band_count(int srate) { return srate > 0 ? _Mode(srate).E : 0; }

// Returns 0 with the track untouched if the arguments are refused; a failed extend comes after the
// clear, so the old contents are gone by then. An empty input still gives one silent frame.
int ZEVA_track_celt_analyse(ZEVA_track *t, const int16_t *samples, int n, int srate)
{
    if (!t || !t->owns_arrays || srate <= 0 || n < 0 || (n > 0 && !samples))
        return 0;
    _Mode m(srate);
    const int F = m.F, O = m.O, z = (F - O) / 2, w = m.E + 1;
    ZEVA_track_clear(t);
    t->srate = srate;
    t->domain = ZEVA_TRACK_CELT;
    t->lpcsize = w;
    /* frames 0 .. K: frame i gives samples (i-1)F .. iF of the input */
    int64_t K = ((int64_t)n + F - 1) / F;
    // The limit also covers the rows: a row has at most F + 1 values, no more than 2F, so (K + 1)
    // * w still fits an int.
    if ((K + 1) * F > INT32_MAX / 2 || !ZUTA_floatarray_extend(t->exc, (int)((K + 1) * F)) ||
        !ZUTA_floatarray_extend(t->lsps, (int)((K + 1) * w)))
        return 0;
    std::vector<float> x((size_t)(2 * F));
    std::vector<double> X((size_t)F), v((size_t)F);
    std::vector<float> row((size_t)w), norm((size_t)F);
    const _Fft fft(F);
    for (int64_t i = 0; i <= K; i++) {
        /* block i covers track positions iF .. (i+1)F + O, input sample
           position - F; its 2F inputs start z earlier */
        int64_t first = i * F - z - F;
        for (int j = 0; j < 2 * F; j++) {
            int64_t at = first + j;
            x[(size_t)j] = at >= 0 && at < n ? (float)samples[at] / 32768.0f : 0.0f;
        }
        _mdct(m, fft, x.data(), X.data(), v.data());
        // A band of 0.3 and 0.4 is stored as amplitude 0.5 and shape 0.6, 0.8. A silent band gets
        // a zero shape instead of a division by 0.
        for (int b = 0; b < m.E; b++) {
            double e = 0.0;
            for (int k = m.bands[(size_t)b]; k < m.bands[(size_t)b + 1]; k++)
                e += X[(size_t)k] * X[(size_t)k];
            double a = sqrt(e);
            row[(size_t)b] = (float)a;
            for (int k = m.bands[(size_t)b]; k < m.bands[(size_t)b + 1]; k++)
                norm[(size_t)k] = a > 0.0 ? (float)(X[(size_t)k] / a) : 0.0f;
        }
        row[(size_t)m.E] = 0.0f; /* long blocks only */
        ZUTA_array_append(t->exc, norm.data(), F);
        ZUTA_array_append(t->lsps, row.data(), w);
        // Stores where the frame ends in track positions: F, 2F and so on. Input sample 0 lies at
        // position F.
        ZUTA_intarray_add(t->frames, (int32_t)((i + 1) * F));
    }
    return 1;
}

// Carries the amplitudes at the end of a into the start of b. b's first nA rows take a's last nA,
// and the step left at the join fades out over the following rows. Spans are in samples and step
// is the samples per row; rows that are not long blocks end either span. Shapes and block flags
// are not changed.
void ZEVA_track_celt_smooth(int step, ZEVA_track *a, ZEVA_track *b, int b_span, int a_span)
{
    if (!a || !b || a == b || a_span == 0 || step < 1 || a->lpcsize != b->lpcsize)
        return;
    const int w = a->lpcsize, ra = w > 0 ? ZUTA_floatarray_sz(a->lsps) / w : 0,
              rb = w > 0 ? ZUTA_floatarray_sz(b->lsps) / w : 0;
    if (ra < 1 || !_long_block(_row(a, ra - 1), w))
        return;
    int nA = 0;
    // The span is rounded up to whole rows: with step 960, a span of 1920 takes 2 rows and 2000
    // takes 3.
    for (int r = ra - 1; r >= 0 && _long_block(_row(a, r), w) && (int64_t)nA * step < a_span; r--)
        nA++;
    if (nA > rb)
        nA = rb;
    int e = nA;
    while (e < rb && _long_block(_row(b, e), w) && (int64_t)(e - nA) * step < b_span)
        e++;
    // An empty b leaves nA at 0 and stops here, before row nA - 1 is read; a width of 1 holds just
    // the flag.
    if (w < 2 || nA < 1)
        return;
    const float *last = _row(a, ra - 1);
    for (int c = 0; c < w - 1; c++) {
        // Must be taken before the copy below, which makes row nA - 1 of b equal to last and would
        // turn d into 0.
        float d = last[c] - _row(b, nA - 1)[c];
        for (int r = 0; r < nA; r++)
            _row(b, r)[c] = _row(a, ra - nA + r)[c];
        for (int r = nA; r < e; r++) {
            // With nA 2 and e 5, rows 2, 3 and 4 get all, two thirds and one third of d.
            float v = _row(b, r)[c] + (float)(e - r) * d / (float)(e - nA);
            _row(b, r)[c] = v > 0.0f ? v : 0.0f; /* amplitudes stay at or above 0 */
        }
    }
}

// Renders from frame 0 through k on every call; append only decides whether earlier samples in wav
// are kept. The lead samples at the start and the tail samples before the end of frame k are left
// out.
int ZEVA_track_celt_render_upto(ZEVA_track *t, int k, int append)
{
    if (!t || t->srate <= 0 || k < 0 || k >= ZUTA_intarray_sz(t->frames))
        return 0;
    const int32_t end = ZUTA_intarray_idx(t->frames, k) - t->tail;
    if (end < t->lead)
        return 0;
    _Mode m(t->srate);
    const int F = m.F, z = (F - m.O) / 2, w = t->lpcsize;
    if (!append)
        ZUTA_floatarray_clear(t->wav);
    int n = end - t->lead;
    if (!ZUTA_floatarray_extend(t->wav, n))
        return 0;
    /* the overlap-add memory: block f's 2F outputs start at fF - z */
    std::vector<double> ola((size_t)(3 * F), 0.0), X((size_t)F), u((size_t)F);
    const _Fft fft(F);
    std::vector<float> row((size_t)(w > 0 ? w : 1));
    const int nexc = ZUTA_floatarray_sz(t->exc);
    const float *exc = nexc ? (const float *)t->exc->data : NULL;
    for (int f = 0; f <= k; f++) {
        for (int c = 0; c < w; c++)
            row[(size_t)c] = ZUTA_floatarray_idx(t->lsps, f * w + c);
        for (int b = 0; b < m.E; b++) {
            // The last value of a row is the flag, not an amplitude; bands beyond the row's width
            // are rendered as silence, as are coefficients beyond the end of exc.
            float a = b < w - 1 ? row[(size_t)b] : 0.0f;
            for (int q = m.bands[(size_t)b]; q < m.bands[(size_t)b + 1]; q++) {
                int64_t at = (int64_t)f * F + q;
                X[(size_t)q] = at < nexc ? (double)exc[at] * a : 0.0;
            }
        }
        _imdct_add(m, fft, X.data(), ola.data() + F - z, u.data());
        /* positions fF .. (f+1)F are complete: ola[F .. 2F) */
        int64_t head = (int64_t)t->lead - (int64_t)f * F, cut = (int64_t)(f + 1) * F - end;
        if (head < 0)
            head = 0;
        if (cut < 0)
            cut = 0;
        for (int64_t j = head; j < F - cut; j++)
            ZUTA_floatarray_add(t->wav, (float)ola[(size_t)(F + j)]);
        // The next block's window is 0 up to its own frame start, so the samples just written get
        // no later additions. The rest moves down by F, and the freed end is cleared for the next
        // block to add into.
        memmove(ola.data(), ola.data() + F, sizeof(double) * (size_t)(2 * F));
        std::fill(ola.begin() + 2 * F, ola.end(), 0.0);
    }
    return 1;
}

void ZEVA_track_append_celt(ZEVA_track *dst, const ZEVA_track *src, int N)
{
    if (!dst || !src || dst == src)
        return;
    int L = ZUTA_floatarray_sz(dst->wav), S = ZUTA_floatarray_sz(src->wav);
    if (N > L)
        N = L;
    if (N > S)
        N = S;
    // A fade of one sample would divide by 2N - 2 = 0, so it becomes a plain join.
    if (N <= 1)
        N = 0;
    if (S > 0 && ZUTA_floatarray_extend(dst->wav, S - N)) {
        // Fetched after the extend, which may move the array.
        float *d = (float *)dst->wav->data;
        const float *s = (const float *)src->wav->data;
        for (int k = 0; k < N; k++) {
            float ho = (float)(0.5 + 0.5 * cos(2.0 * _PI * k / (2.0 * N - 2.0)));
            float hi = (float)(0.5 + 0.5 * cos(2.0 * _PI * (k - N) / (2.0 * N - 2.0)));
            d[L - N + k] = d[L - N + k] * ho + s[k] * hi;
        }
        memcpy(d + L, s + N, sizeof(float) * (size_t)(S - N));
        // memcpy bypasses the array's own count, so the size is set by hand: 1000 and 600 samples
        // with a fade of 100 make 1500.
        dst->wav->sz = (uint32_t)(L + S - N);
    }
    // Rows and frame ends are replaced, not appended: from here on they describe src alone, while
    // wav holds both. lpcsize and tail must follow, since they are needed to read those arrays.
    if (dst->lsps) {
        ZUTA_floatarray_clear(dst->lsps);
        if (ZUTA_floatarray_sz(src->lsps))
            ZUTA_array_append(dst->lsps, src->lsps->data, ZUTA_floatarray_sz(src->lsps));
    }
    if (dst->frames) {
        ZUTA_intarray_clear(dst->frames);
        if (ZUTA_intarray_sz(src->frames))
            ZUTA_array_append(dst->frames, src->frames->data, ZUTA_intarray_sz(src->frames));
    }
    dst->lpcsize = src->lpcsize;
    dst->tail = src->tail;
}
