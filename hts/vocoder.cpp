// MLSA filtering, the pitch-synchronous excitation and the renderers over
// them. Every buffer of a rendering is made once per call; the per-sample
// filter and the per-period mixing allocate nothing.
#include "hts/vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "hts/misc.h"
#include "sp/basic.h"
#include "sp/fft.h"

namespace quil {

// Row pd of this triangle holds the pd + 1 coefficients of a Pade approximation of the exponential
// and starts at index pd (pd + 1) / 2: row 4 at 10, row 5 at 15. Only rows 4 and 5 have nonzero
// terms after the leading 1; with the others mlsadf1 and mlsadf2 hand their input through.
static const double _PADE[21] = {1.0,
                                 1.0, 0.0,
                                 1.0, 0.0, 0.0,
                                 1.0, 0.0, 0.0, 0.0,
                                 1.0, 0.4999273, 0.1067005, 0.01170221, 0.0005656279,
                                 1.0, 0.4999391, 0.1107098, 0.01369984, 0.0009564853, 0.00003041721};

// Clears the struct without freeing anything, so it must not be called on a setup that still owns
// buffers. The negative p1 marks "no frame yet": the first vocoder call sees it and sets up
// coefficients instead of producing samples.
void init_vocoder(int m, VocoderSetup *vs)
{
    memset(vs, 0, sizeof *vs);
    vs->iprd = 1;
    vs->seed = 1;
    vs->pd = 5;
    vs->next = 1;
    vs->gauss = 1;
    vs->p1 = -1.0;
    memcpy(vs->pade, _PADE, sizeof _PADE);
    vs->ppade = vs->pade;
    // One block for the coefficients and the filter state at pd = 5: three rows of m + 1, 12
    // values for mlsadf1, five delay rows of m + 2 and six stage outputs. For m = 24 that is 75 +
    // 12 + 130 + 6 = 223 = 8 * 24 + 31. A larger pd needs a larger block.
    vs->c = (double *)memcalloc((size_t)(8 * m + 31), sizeof(double));
    vs->sw = 0;
    vs->x = 0x55555555;
    vs->d = nullptr;
    vs->mc = nullptr;
    vs->o = 0;
    vs->irleng = 64;
}

// Only c, d, mc and wmat own memory. The other pointers are views: cc, cinc and d1 into c, g into
// d, cep and ir into mc. They are nulled with their owners so that none is left pointing into
// freed memory.
void free_vocoder(VocoderSetup *vs)
{
    free(vs->c);
    free(vs->d);
    free(vs->mc);
    free(vs->wmat);
    vs->wmat = nullptr;
    vs->c = vs->cc = vs->cinc = vs->d1 = nullptr;
    vs->d = vs->g = vs->mc = vs->cep = vs->ir = nullptr;
}

// ---- coefficients ----

template <class T>
static void _mc2b(const T *mc, double *b, int m, double alpha)
{
    // Runs from the top down because b[i] needs the finished b[i + 1]. With alpha 0.5, mc = {1, 2,
    // 4} gives b[2] = 4, b[1] = 2 - 2 = 0, b[0] = 1. mc[i] is read before b[i] is written, so b
    // may be the same array as mc.
    b[m] = mc[m];
    for (int i = m - 1; i >= 0; i--)
        b[i] = mc[i] - alpha * b[i + 1];
}

void mc2b(const double *mc, double *b, int m, double alpha) { _mc2b(mc, b, m, alpha); }
void mc2b(const float *mc, double *b, int m, double alpha) { _mc2b(mc, b, m, alpha); }

void b2mc(const double *b, double *mc, int m, double alpha)
{
    // The inverse of mc2b: mc[i] = b[i] + alpha b[i + 1]. d carries the old b[i + 1], which keeps
    // the result right when mc and b are the same array. {1, 0, 4} with alpha 0.5 goes back to {1,
    // 2, 4}.
    double d = mc[m] = b[m];
    for (int i = m - 1; i >= 0; i--) {
        double o = b[i] + alpha * d;
        d = b[i];
        mc[i] = o;
    }
}

// ---- filter ----

double mlsafir(double x, const double *b, int m, double alpha, double *d)
{
    // One stage's filter for the taps b[2..m]; b[1] is handled by mlsadf1 and b[0] by the caller
    // as the gain exp(b[0]). d is this stage's own state of m + 2 values and must persist between
    // samples.
    const double aa = 1.0 - alpha * alpha, a2 = alpha * alpha;
    d[0] = x;
    d[1] = aa * d[0] + alpha * d[1];
    // d[i] = d[i] + alpha (d[i+1] - d[i-1]) with d[i-1] already new: with
    // e[i] = old d[i] + alpha old d[i+1], new d[i] = e[i] - alpha new d[i-1].
    // Two elements per step halve the chain of dependent operations; the
    // energy sum runs in two lanes.
    double prev = d[1], y0 = 0.0, y1 = 0.0;
    int i = 2;
    // Takes two taps at a time while both exist. The taps 2..m number m - 1, so an even m leaves
    // one for the loop below: m = 24 pairs up to 22 and 23 and leaves 24. d[i + 2] reaches at most
    // d[m + 1], the last element of the row.
    for (; i + 1 <= m; i += 2) {
        const double e0 = d[i] + alpha * d[i + 1], e1 = d[i + 1] + alpha * d[i + 2];
        const double n0 = e0 - alpha * prev;
        const double n1 = (e1 - alpha * e0) + a2 * prev;
        d[i] = n0;
        d[i + 1] = n1;
        y0 += n0 * b[i];
        y1 += n1 * b[i + 1];
        prev = n1;
    }
    for (; i <= m; i++) {
        d[i] = d[i] + alpha * (d[i + 1] - prev);
        prev = d[i];
        y0 += d[i] * b[i];
    }
    // Delays the row by one sample, from the top down so that no element is overwritten before it
    // is copied. d[1] stays in place, since the next call still needs it as its own previous
    // value.
    for (int k = m + 1; k > 1; k--)
        d[k] = d[k - 1];
    return y0 + y1;
}

// The first-order section, which uses b[1] alone. d holds pd + 1 delays followed by the pd + 1
// stage outputs pt. The sum out takes the terms as they are and the feedback into x takes the even
// ones negated, giving the ratio of polynomials that approximates the exponential.
double mlsadf1(double x, const double *b, int, double alpha, int pd, double *d, const double *ppade)
{
    const double aa = 1.0 - alpha * alpha;
    double out = 0.0;
    double *pt = &d[pd + 1];
    // Stages run from the last to the first so that pt[i - 1] is still the value of the previous
    // sample. Counting upward would pass the new sample through several stages at once. pt[0] is
    // set last for the same reason.
    for (int i = pd; i >= 1; i--) {
        d[i] = aa * pt[i - 1] + alpha * d[i];
        pt[i] = d[i] * b[1];
        double v = pt[i] * ppade[i];
        x += (i & 1) ? v : -v;
        out += v;
    }
    pt[0] = x;
    return out + x;
}

// The same ladder as mlsadf1 with mlsafir as the stage filter. Stage i owns the delay row at (i -
// 1)(m + 2), and the pd + 1 stage outputs follow the pd rows.
double mlsadf2(double x, const double *b, int m, double alpha, int pd, double *d, const double *ppade)
{
    double out = 0.0;
    double *pt = &d[pd * (m + 2)];
    for (int i = pd; i >= 1; i--) {
        pt[i] = mlsafir(pt[i - 1], b, m, alpha, &d[(i - 1) * (m + 2)]);
        double v = pt[i] * ppade[i];
        x += (i & 1) ? v : -v;
        out += v;
    }
    pt[0] = x;
    return out + x;
}

double mlsadf(double x, const double *b, int m, double alpha, int pd, double *d, VocoderSetup *vs)
{
    // Picks row pd of the coefficient triangle, index 15 for pd = 5. The two sections run in
    // series on one state block: the first 2 (pd + 1) values belong to mlsadf1 and the rest to
    // mlsadf2.
    vs->ppade = &vs->pade[pd * (pd + 1) / 2];
    x = mlsadf1(x, b, m, alpha, pd, d, vs->ppade);
    return mlsadf2(x, b, m, alpha, pd, &d[2 * (pd + 1)], vs->ppade);
}

// ---- cepstra and energy ----

void freqt(const double *c1, int m1, double *c2, int m2, double alpha, VocoderSetup *vs)
{
    // The work rows only grow. g is placed after m2 + 1 values of d when the block is made and
    // stays there for smaller orders, so a call with a lower m2 reuses the block unchanged.
    if (vs->d == nullptr || m2 > vs->size) {
        free(vs->d);
        vs->d = (double *)memcalloc((size_t)(m2 + m2 + 2), sizeof(double));
        vs->g = vs->d + m2 + 1;
        vs->size = m2;
    }
    double *d = vs->d, *g = vs->g;
    const double b = 1.0 - alpha * alpha;
    for (int j = 0; j <= m2; j++)
        g[j] = 0.0;
    // Feeds the input from its highest coefficient down to c1[0], warping the partial result at
    // each step as in Horner's scheme. d keeps the previous pass's g, which each new g[j] needs
    // beside the already updated g[j - 1].
    for (int i = -m1; i <= 0; i++) {
        if (m2 >= 0) {
            d[0] = g[0];
            g[0] = c1[-i] + alpha * d[0];
        }
        if (m2 >= 1) {
            d[1] = g[1];
            g[1] = b * d[0] + alpha * d[1];
        }
        for (int j = 2; j <= m2; j++) {
            d[j] = g[j];
            g[j] = d[j - 1] + alpha * (d[j] - g[j - 1]);
        }
    }
    // The result is copied out only after c1 has been read completely, so c1 and c2 may be the
    // same array.
    movem(g, c2, m2 + 1);
}

void c2ir(const double *c, int nc, double *h, int leng)
{
    if (leng < 1)
        return;
    // The impulse response of exp(C(z)) by the recurrence n h[n] = sum of k c[k] h[n - k]. With c
    // = {0, 1} it gives 1, 1, 1/2, 1/6, the series of the exponential. upl stops the sum at the
    // last coefficient given.
    h[0] = std::exp(c[0]);
    for (int n = 1; n < leng; n++) {
        double d = 0.0;
        int upl = n >= nc ? nc - 1 : n;
        for (int k = 1; k <= upl; k++)
            d += k * c[k] * h[n - k];
        h[n] = d / n;
    }
}

// The columns of the warp matrix are the warps of the unit cepstra.
static void _warp_matrix(int m, double alpha, VocoderSetup *vs)
{
    // Rows are the irleng output coefficients and columns the m + 1 input ones. freqt is linear,
    // so one pass per unit vector captures it, and b2en can then warp by a matrix product instead
    // of running the recursion. The sign of alpha is flipped because the warp goes back to the
    // linear frequency scale.
    const int L = vs->irleng;
    free(vs->wmat);
    vs->wmat = (double *)memcalloc((size_t)L * (size_t)(m + 1), sizeof(double));
    std::vector<double> e((size_t)m + 1, 0.0), col((size_t)L);
    for (int j = 0; j <= m; j++) {
        e[j] = 1.0;
        freqt(e.data(), m, col.data(), L - 1, -alpha, vs);
        e[j] = 0.0;
        for (int k = 0; k < L; k++)
            vs->wmat[k * (m + 1) + j] = col[k];
    }
    vs->walpha = alpha;
}

// The scratch and the warp matrix of b2en for order m and alpha. The matrix
// is made for the scratch order; a smaller m uses its first columns (the
// warp of a shorter cepstrum is the same sum).
static void _en_scratch(int m, double alpha, VocoderSetup *vs)
{
    // The buffers grow to the largest order seen. Growing drops the matrix too, because its row
    // width is o + 1 and the old layout would be read with the wrong stride. irleng sizes both and
    // has to be set before the first call.
    if (vs->mc == nullptr || vs->o < m) {
        free(vs->mc);
        vs->mc = (double *)memcalloc((size_t)(m + 1 + 2 * vs->irleng), sizeof(double));
        vs->cep = vs->mc + m + 1;
        vs->ir = vs->cep + vs->irleng;
        vs->o = m;
        free(vs->wmat);
        vs->wmat = nullptr;
    }
    // The matrix is kept across frames and rebuilt only after growth or when alpha changes, which
    // compares exactly. Callers that alternate between two alphas pay for a rebuild at each
    // switch.
    if (vs->wmat == nullptr || vs->walpha != alpha)
        _warp_matrix(vs->o, alpha, vs);
}

// Energy of the filter's impulse response: b to mel cepstrum, warp to a plain cepstrum, then
// irleng samples of the response squared and summed. The response is cut at irleng samples, so a
// longer tail is not counted.
double b2en(const double *b, int m, double alpha, VocoderSetup *vs)
{
    _en_scratch(m, alpha, vs);
    b2mc(b, vs->mc, m, alpha);
    // The stride follows the order the matrix was made for, not m. With o = 24 and m = 12 the rows
    // are 25 apart and only their first 13 entries are used.
    const int L = vs->irleng, w = vs->o + 1;
    for (int k = 0; k < L; k++) {
        const double *row = vs->wmat + (size_t)k * w;
        double s = 0.0;
        for (int j = 0; j <= m; j++)
            s += row[j] * vs->mc[j];
        vs->cep[k] = s;
    }
    c2ir(vs->cep, L, vs->ir, L);
    double en = 0.0;
    for (int k = 0; k < L; k++)
        en += vs->ir[k] * vs->ir[k];
    return en;
}

double get_en(const double *mc, double *b, int m, double alpha, VocoderSetup *vs)
{
    mc2b(mc, b, m, alpha);
    return b2en(b, m, alpha, vs);
}

void mod_en(double *mc, double *b, int m, double alpha, VocoderSetup *vs, double energy)
{
    mc2b(mc, b, m, alpha);
    // Adding delta to mc[0] multiplies the energy by exp(2 delta), hence the half logarithm:
    // asking for four times the present energy adds about 0.693. b still holds the coefficients
    // from before this shift, and energy must be positive.
    mc[0] += 0.5 * std::log(energy / b2en(b, m, alpha, vs));
}

// b2en of two coefficient sets (the postfilter's before and after) with
// b2en's sums, the two recurrences of c2ir interleaved; false when the
// orders pass the local rows.
static const int _PAIR_ORDER = 126, _PAIR_IR = 64;
static bool _b2en_pair(const double *b1, const double *b2, int m, double alpha, VocoderSetup *vs, double *e1,
                       double *e2)
{
    // The refusal comes before anything is touched, so the caller can fall back to two b2en calls.
    // The cepstra live in local rows; only the warp matrix is taken from the setup.
    const int L = vs->irleng;
    if (m > _PAIR_ORDER || L > _PAIR_IR || L < 1)
        return false;
    _en_scratch(m, alpha, vs);
    double mc1[_PAIR_ORDER + 1], mc2[_PAIR_ORDER + 1], c1[_PAIR_IR], c2[_PAIR_IR], h1[_PAIR_IR], h2[_PAIR_IR];
    b2mc(b1, mc1, m, alpha);
    b2mc(b2, mc2, m, alpha);
    const int w = vs->o + 1;
    for (int k = 0; k < L; k++) {
        const double *row = vs->wmat + (size_t)k * w;
        double s1 = 0.0, s2 = 0.0;
        for (int j = 0; j <= m; j++) {
            s1 += row[j] * mc1[j];
            s2 += row[j] * mc2[j];
        }
        c1[k] = s1;
        c2[k] = s2;
    }
    // c2ir with nc = L: k * c[k] is the first product of each term.
    double k1[_PAIR_IR], k2[_PAIR_IR];
    // The products k c[k] do not depend on n, so they are formed once instead of again for each
    // output sample. Element 0 is left unset because the recurrence starts at k = 1.
    for (int k = 1; k < L; k++) {
        k1[k] = k * c1[k];
        k2[k] = k * c2[k];
    }
    h1[0] = std::exp(c1[0]);
    h2[0] = std::exp(c2[0]);
    for (int n = 1; n < L; n++) {
        double d1 = 0.0, d2 = 0.0;
        for (int k = 1; k <= n; k++) {
            d1 += k1[k] * h1[n - k];
            d2 += k2[k] * h2[n - k];
        }
        h1[n] = d1 / n;
        h2[n] = d2 / n;
    }
    double en1 = 0.0, en2 = 0.0;
    for (int k = 0; k < L; k++) {
        en1 += h1[k] * h1[k];
        en2 += h2[k] * h2[k];
    }
    *e1 = en1;
    *e2 = en2;
    return true;
}

static void _postfilter(double mc2, double *b, int m, double alpha, double beta, VocoderSetup *vs)
{
    // Written as !(beta > 0) so that a NaN beta also leaves b alone. Orders below 2 have no
    // coefficients to emphasise.
    if (!(beta > 0.0) || m < 2)
        return;
    if (m <= _PAIR_ORDER) {
        double b0[_PAIR_ORDER + 1], e1, e2;
        std::copy(b, b + m + 1, b0);
        // Coefficients from 2 up are scaled by 1 + beta, which deepens the spectral peaks and
        // valleys, and b[1] is adjusted by the mel cepstrum's second coefficient. The caller
        // passes that value in because b no longer holds it.
        b[1] -= beta * alpha * mc2;
        for (int k = 2; k <= m; k++)
            b[k] *= 1.0 + beta;
        if (_b2en_pair(b0, b, m, alpha, vs, &e1, &e2)) {
            // Restores the energy from before the emphasis through the gain term alone. If the
            // emphasis made the energy four times as large, e1 / e2 is 0.25 and b[0] drops by
            // 0.693, which halves the amplitude.
            b[0] += 0.5 * std::log(e1 / e2);
            return;
        }
        // The pair routine declined, so the emphasis is undone before the slower path measures the
        // unmodified coefficients. Without the restore it would be applied twice.
        std::copy(b0, b0 + m + 1, b);
    }
    const double e1 = b2en(b, m, alpha, vs);
    b[1] -= beta * alpha * mc2;
    for (int k = 2; k <= m; k++)
        b[k] *= 1.0 + beta;
    const double e2 = b2en(b, m, alpha, vs);
    b[0] += 0.5 * std::log(e1 / e2);
}

void postfilter(const double *mc, double *b, int m, double alpha, double beta, VocoderSetup *vs)
{
    _postfilter(m >= 2 ? mc[2] : 0.0, b, m, alpha, beta, vs);
}

// ---- random sources ----

double rnd(unsigned long *next)
{
    *next = *next * 1103515245UL + 12345UL;
    // Takes 15 bits from bit 16 up, so the result lies in 0 to 1 with both ends possible. Those
    // bits depend only on the low 31 bits of the state, which makes the sequence the same for
    // 32-bit and 64-bit unsigned long.
    return (double)((*next >> 16) & 0x7fff) / 32767.0;
}

unsigned long srnd(unsigned long seed) { return seed; }

// Normal deviates by the polar method, which yields them in pairs. sw tells whether the second of
// a pair is waiting; its factor stays in s and its coordinate in r2 until the next call.
double nrandom(VocoderSetup *vs)
{
    if (vs->sw == 0) {
        vs->sw = 1;
        do {
            vs->r1 = 2.0 * rnd(&vs->next) - 1.0;
            vs->r2 = 2.0 * rnd(&vs->next) - 1.0;
            // Points outside the unit circle are rejected, as the method requires, and so is the
            // origin, where the logarithm and the division below would fail.
            vs->s = vs->r1 * vs->r1 + vs->r2 * vs->r2;
        } while (vs->s > 1.0 || vs->s == 0.0);
        vs->s = std::sqrt(-2.0 * std::log(vs->s) / vs->s);
        return vs->r1 * vs->s;
    }
    vs->sw = 0;
    return vs->r2 * vs->s;
}

int mseq(VocoderSetup *vs)
{
    // A shift register giving +1 or -1. Bits 0 and 28 after the shift decide the new top bit:
    // equal clears it, different sets it. From 0x55555555 the shift gives 0x2AAAAAAA, both bits
    // are 0, the sum is -2, the top bit is cleared and -1 is returned.
    vs->x >>= 1;  // arithmetic on the signed register
    int x0 = (vs->x & 1) ? 1 : -1;
    int x28 = (vs->x & (1 << 28)) ? 1 : -1;
    if (x0 + x28)
        vs->x &= 0x7fffffff;
    else
        vs->x = (int)((unsigned)vs->x | 0x80000000u);
    return x0;
}

// ---- frame filtering ----

static short _s16(double y)
{
    // Limits to the 16-bit range before the cast, so that 40000 becomes 32767 instead of wrapping
    // to a negative sample.
    int v = sp_dtoi(y);
    return (short)std::min(32767, std::max(-32768, v));
}

static void _carve(int m, VocoderSetup *vs)
{
    // Splits the block made by init_vocoder: current coefficients, the frame's target, the step
    // per update, then the filter state. m must be the order given to init_vocoder, or the views
    // run past the block.
    vs->cc = vs->c + m + 1;
    vs->cinc = vs->cc + m + 1;
    vs->d1 = vs->cinc + m + 1;
}

static void _first_frame(VocoderSetup *vs, int m)
{
    // A seed of 1 keeps the starting value that init_vocoder already put in next. The M-sequence
    // generator does not use the seed.
    if (vs->gauss && vs->seed != 1)
        vs->next = srnd((unsigned long)vs->seed);
    _carve(m, vs);
}

// The five stages of mlsadf2 read only each other's outputs of the previous
// sample, so they run side by side: stages 1-4 in the lanes of one vector,
// stage 5 beside them, each with mlsafir's own operations (the same
// results); mlsafir's final shift is folded into the writes (element k + 1
// of the row takes the new element k).
static const int _LANE_ORDER = 126;

// Needs a processor with AVX, pd = 5 and an order from 2 to _LANE_ORDER; vocoder checks these
// before calling. x is filtered in place, and c advances by cinc as it does in the plain loop.
__attribute__((target("avx"))) static void _frame_lanes(double *x, int m, int n, double alpha, VocoderSetup *vs)
{
    const int pd = 5;
    const double *ppade = &vs->pade[pd * (pd + 1) / 2];
    vs->ppade = vs->pade + pd * (pd + 1) / 2;
    double *c = vs->c, *cinc = vs->cinc, *d1 = vs->d1;
    double *d2 = d1 + 2 * (pd + 1), *pt = d2 + pd * (m + 2);
    const double aa = 1.0 - alpha * alpha, a2 = alpha * alpha;
    const __m256d va = _mm256_set1_pd(alpha), vaa = _mm256_set1_pd(aa), va2 = _mm256_set1_pd(a2);
    alignas(32) double D[4 * (_LANE_ORDER + 2)];  // stages 1-4, element k at 4k
    double S[_LANE_ORDER + 2];                     // stage 5
    // Turns the four separate delay rows into one interleaved row, so that one aligned load
    // fetches element k of stages 1 to 4.
    for (int k = 0; k <= m + 1; k++) {
        for (int s = 0; s < 4; s++)
            D[4 * k + s] = d2[s * (m + 2) + k];
        S[k] = d2[4 * (m + 2) + k];
    }
    // Lane s of P is the input of stage s + 1, that is the previous sample's pt[s], and Ps is the
    // input of stage 5. last is not an input of any stage; it is kept so that pt[5] can be written
    // back.
    __m256d P = _mm256_loadu_pd(pt);
    double Ps = pt[4], last = pt[5];
    for (int j = 0, it = vs->iprd; j < n; j++) {
        // mlsadf1, written out here.
        double x1 = x[j] * std::exp(c[0]), o1 = 0.0;
        for (int s = pd; s >= 1; s--) {
            d1[s] = aa * d1[pd + 1 + s - 1] + alpha * d1[s];
            d1[pd + 1 + s] = d1[s] * c[1];
            const double v = d1[pd + 1 + s] * ppade[s];
            x1 += (s & 1) ? v : -v;
            o1 += v;
        }
        d1[pd + 1] = x1;
        x1 = o1 + x1;
        const __m256d d1v = _mm256_add_pd(_mm256_mul_pd(vaa, P), _mm256_mul_pd(va, _mm256_load_pd(D + 4)));
        const double d1s = aa * Ps + alpha * S[1];
        // The old element 2 is loaded before the stores below overwrite its place. Element 2
        // receives the new element 1 because the delay shift is done by these writes.
        __m256d cur = _mm256_load_pd(D + 8), prev = d1v, y0 = _mm256_setzero_pd(), y1 = y0;
        double curs = S[2], prevs = d1s, z0 = 0.0, z1 = 0.0;
        _mm256_store_pd(D, P);
        _mm256_store_pd(D + 4, d1v);
        _mm256_store_pd(D + 8, d1v);
        S[0] = Ps;
        S[1] = S[2] = d1s;
        int i = 2;
        for (; i + 1 <= m; i += 2) {
            // Both old values are read before their slots take the new elements i and i + 1. cur
            // carries the old element i from one pass to the next, as its slot has already been
            // overwritten.
            const __m256d o1 = _mm256_load_pd(D + 4 * (i + 1)), o2 = _mm256_load_pd(D + 4 * (i + 2));
            const __m256d e0 = _mm256_add_pd(cur, _mm256_mul_pd(va, o1));
            const __m256d e1 = _mm256_add_pd(o1, _mm256_mul_pd(va, o2));
            const __m256d n0 = _mm256_sub_pd(e0, _mm256_mul_pd(va, prev));
            const __m256d n1 = _mm256_add_pd(_mm256_sub_pd(e1, _mm256_mul_pd(va, e0)), _mm256_mul_pd(va2, prev));
            _mm256_store_pd(D + 4 * (i + 1), n0);
            _mm256_store_pd(D + 4 * (i + 2), n1);
            y0 = _mm256_add_pd(y0, _mm256_mul_pd(n0, _mm256_broadcast_sd(c + i)));
            y1 = _mm256_add_pd(y1, _mm256_mul_pd(n1, _mm256_broadcast_sd(c + i + 1)));
            prev = n1;
            cur = o2;
            const double p1 = S[i + 1], p2 = S[i + 2];
            const double f0 = curs + alpha * p1, f1 = p1 + alpha * p2;
            const double m0 = f0 - alpha * prevs;
            const double m1 = (f1 - alpha * f0) + a2 * prevs;
            S[i + 1] = m0;
            S[i + 2] = m1;
            z0 += m0 * c[i];
            z1 += m1 * c[i + 1];
            prevs = m1;
            curs = p2;
        }
        for (; i <= m; i++) {
            const __m256d o1 = _mm256_load_pd(D + 4 * (i + 1));
            const __m256d nv = _mm256_add_pd(cur, _mm256_mul_pd(va, _mm256_sub_pd(o1, prev)));
            _mm256_store_pd(D + 4 * (i + 1), nv);
            y0 = _mm256_add_pd(y0, _mm256_mul_pd(nv, _mm256_broadcast_sd(c + i)));
            prev = nv;
            cur = o1;
            const double p1 = S[i + 1];
            const double mv = curs + alpha * (p1 - prevs);
            S[i + 1] = mv;
            z0 += mv * c[i];
            prevs = mv;
            curs = p1;
        }
        alignas(32) double y[4];
        _mm256_store_pd(y, _mm256_add_pd(y0, y1));
        const double y4 = z0 + z1;
        // mlsadf2's sum from the last stage down.
        double out = 0.0, xx = x1, v;
        // Terms are added from stage 5 down to stage 1 with the same signs as in mlsadf2. Keeping
        // that order matters, since floating-point sums round differently in another one.
        v = y4 * ppade[5], xx += v, out += v;
        v = y[3] * ppade[4], xx += -v, out += v;
        v = y[2] * ppade[3], xx += v, out += v;
        v = y[1] * ppade[2], xx += -v, out += v;
        v = y[0] * ppade[1], xx += v, out += v;
        // _mm256_set_pd lists the highest lane first, so lane 0 gets the feedback sum xx and lanes
        // 1 to 3 the outputs of stages 1 to 3. Each stage's output becomes the next stage's input
        // one sample later.
        P = _mm256_set_pd(y[2], y[1], y[0], xx);
        Ps = y[3];
        last = y4;
        x[j] = out + xx;
        if (--it == 0) {
            for (int k = 0; k <= m; k++)
                c[k] += cinc[k];
            it = vs->iprd;
        }
    }
    // Puts the state back in mlsadf2's layout, so that a later frame may continue with the plain
    // loop without a break in the signal.
    for (int k = 0; k <= m + 1; k++) {
        for (int s = 0; s < 4; s++)
            d2[s * (m + 2) + k] = D[4 * k + s];
        d2[4 * (m + 2) + k] = S[k];
    }
    _mm256_storeu_pd(pt, P);
    pt[4] = Ps;
    pt[5] = last;
}

// Filters n samples of x in place while the coefficients glide from the previous frame's to mc.
// The first call after init_vocoder only loads mc as the starting point and leaves x untouched, so
// a run over T frames filters T - 1 intervals.
void vocoder(double *x, const double *mc, int m, int n, FILE *fp, const globalP *gp, VocoderSetup *vs)
{
    const double alpha = gp->ALPHA, beta = gp->BETA;
    if (vs->p1 < 0.0) {
        _first_frame(vs, m);
        vs->p1 = 1.0;
        mc2b(mc, vs->c, m, alpha);
        _postfilter(m >= 2 ? mc[2] : 0.0, vs->c, m, alpha, beta, vs);
        return;
    }
    mc2b(mc, vs->cc, m, alpha);
    _postfilter(m >= 2 ? mc[2] : 0.0, vs->cc, m, alpha, beta, vs);
    double *c = vs->c, *cinc = vs->cinc, *d1 = vs->d1;
    if (n > 0)
        for (int k = 0; k <= m; k++)
            cinc[k] = (vs->cc[k] - c[k]) * (double)vs->iprd / (double)n;
    static const bool avx = __builtin_cpu_supports("avx");
    // The vector path writes no file and is built for five stages, so a file, another pd or an
    // order out of its range takes the loop below.
    if (avx && !fp && m >= 2 && m <= _LANE_ORDER && vs->pd == 5) {
        _frame_lanes(x, m, n, alpha, vs);
        // Sets the coefficients exactly to the frame's target. The steps may miss it through
        // rounding, or when n is not a multiple of iprd, and the error would otherwise carry into
        // later frames.
        movem(vs->cc, c, m + 1);
        return;
    }
    for (int j = 0, i = vs->iprd; j < n; j++) {
        double y = mlsadf(x[j] * std::exp(c[0]), c, m, alpha, vs->pd, d1, vs);
        x[j] = y;
        if (fp) {
            short s = _s16(y);
            fwrite(&s, sizeof s, 1, fp);
        }
        if (--i == 0) {
            for (int k = 0; k <= m; k++)
                c[k] += cinc[k];
            i = vs->iprd;
        }
    }
    movem(vs->cc, c, m + 1);
}

void vocoder(double f0, const float *mc, int m, FILE *fp, const globalP *gp, VocoderSetup *vs)
{
    const double alpha = gp->ALPHA, beta = gp->BETA;
    // The pitch period in samples, with 0 for an unvoiced frame: a rate of 16000 and an f0 of 100
    // give 160. p1 holds the period at the frame's start, and the same field is negative before
    // the first frame.
    const double p = f0 > 0.0 ? vs->rate / f0 : 0.0;
    if (vs->p1 < 0.0) {
        _first_frame(vs, m);
        vs->p1 = vs->pc = p;
        mc2b(mc, vs->c, m, alpha);
        _postfilter(m >= 2 ? (double)mc[2] : 0.0, vs->c, m, alpha, beta, vs);
        return;
    }
    mc2b(mc, vs->cc, m, alpha);
    _postfilter(m >= 2 ? (double)mc[2] : 0.0, vs->cc, m, alpha, beta, vs);
    double *c = vs->c, *cinc = vs->cinc;
    const int n = vs->fprd;
    double inc = 0.0;
    if (n > 0)
        for (int k = 0; k <= m; k++)
            cinc[k] = (vs->cc[k] - c[k]) * (double)vs->iprd / (double)n;
    // The period glides only between two voiced frames. If either end is unvoiced the whole frame
    // is noise, and pc is set to the new period so that a following voiced frame starts with a
    // pulse on its first sample.
    if (vs->p1 != 0.0 && p != 0.0 && n > 0) {
        inc = (p - vs->p1) * (double)vs->iprd / (double)n;
    } else {
        vs->p1 = 0.0;
        vs->pc = p;
    }
    for (int j = 0, i = vs->iprd; j < n; j++) {
        double x;
        if (vs->p1 == 0.0) {
            x = vs->gauss ? nrandom(vs) : (double)mseq(vs);
        } else {
            // pc counts samples since the last pulse. Subtracting the period instead of clearing
            // the counter keeps the fraction, so periods that are not whole numbers come out right
            // on average.
            vs->pc += 1.0;
            if (vs->pc >= vs->p1) {
                // A pulse of height sqrt(period) once per period has a mean power of 1, which
                // matches the noise source: for a period of 160 the pulse is 12.65 and its square
                // spread over 160 samples is 1.
                x = std::sqrt(vs->p1);
                vs->pc -= vs->p1;
            } else {
                x = 0.0;
            }
        }
        double y = mlsadf(x * std::exp(c[0]), c, m, alpha, vs->pd, vs->d1, vs);
        if (fp) {
            short s = _s16(y);
            fwrite(&s, sizeof s, 1, fp);
        }
        if (--i == 0) {
            vs->p1 += inc;
            for (int k = 0; k <= m; k++)
                c[k] += cinc[k];
            i = vs->iprd;
        }
    }
    vs->p1 = p;
    movem(vs->cc, c, m + 1);
}

void vocoder_psres(DVECTOR_CLASS *exc, const double *mc, int m, double alpha, double beta, VocoderSetup *vs,
                   DVECTOR_CLASS *out)
{
    if (vs->p1 < 0.0) {
        _carve(m, vs);
        vs->p1 = vs->pc = 1.0;
    }
    // Clears the complete filter state, so each call gives the response to exc alone, with nothing
    // ringing over from the previous segment. The size covers 2 (pd + 1) values for mlsadf1, the
    // pd delay rows and the pd + 1 outputs of mlsadf2.
    memset(vs->d1, 0, sizeof(double) * (size_t)(vs->pd * (m + 2) + 3 * (vs->pd + 1)));
    mc2b(mc, vs->c, m, alpha);
    _postfilter(m >= 2 ? mc[2] : 0.0, vs->c, m, alpha, beta, vs);
    const double g = std::exp(vs->c[0]);
    for (long i = 0; i < out->length; i++) {
        // Past the end of exc the filter runs on zeros, which lets its response die away in the
        // rest of out. The coefficients stay fixed for the whole segment.
        double x = i < exc->length ? exc->data[i] * g : 0.0;
        out->data[i] = mlsadf(x, vs->c, m, alpha, vs->pd, vs->d1, vs);
    }
}

// ---- windows and level ----

void waveampcheck(DVECTOR_CLASS *x, int verbose)
{
    // The peak is the larger magnitude of the two extremes. From 32000 up the whole signal is
    // scaled to a peak of 32000, so 64000 halves each sample; quieter signals are left as they are
    // and are not raised.
    double mx = std::fabs(x->dvmax(nullptr)), mn = std::fabs(x->dvmin(nullptr));
    double peak = std::max(mx, mn);
    if (peak >= 32000.0) {
        if (verbose == 1) {
            fprintf(stderr, "amplitude is too big: %f\n", peak);
            fputs("execute normalization\n", stderr);
        }
        const double r = 32000.0 / peak;
        for (long k = 0; k < x->length; k++)
            x->data[k] *= r;
    }
}

void hanning(double *w, long n, long from, long to)
{
    // Writes points from..to - 1 of an n-point window at their own indices in w. The ends are not
    // zero, because the zeros fall one point outside: n = 3 gives 0.5, 1, 0.5. For n of 1 or less
    // w is left unchanged.
    if (n <= 1)
        return;
    for (long k = from; k < to; k++)
        w[k] = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double)(k + 1) / (double)(n + 1));
}

void pshannwin(DVECTOR_CLASS *w, long left, long right)
{
    const long n = w->length;
    std::fill(w->data, w->data + n, 0.0);
    if (left + right >= n) {
        hanning(w->data, n, 0, n);
        return;
    }
    // The peak sits at c and comes from the right half's window, whose point number right is its
    // middle. Each half must fit on its side of c. With right = 0 nothing is written there and the
    // centre stays zero.
    const long c = (n - 1) / 2;
    // Points 0..left-1 of a (2 left + 1)-point window, points right..2 right
    // of a (2 right + 1)-point one.
    hanning(w->data + c - left, 2 * left + 1, 0, left);
    hanning(w->data + c - right, 2 * right + 1, right, 2 * right + 1);
}

void pshannwin(DVECTOR_CLASS *w, long half)
{
    const long n = w->length;
    std::fill(w->data, w->data + n, 0.0);
    if (2 * half + 1 <= n) {
        const long c = (n - 1) / 2;
        hanning(w->data + c - half, 2 * half + 1, 0, 2 * half + 1);
    } else {
        hanning(w->data, n, 0, n);
    }
}

double sigmoid(double x, double a, double b)
{
    auto S = [&](double y) { return 1.0 / (1.0 + std::exp(-a * (y - b))); };
    // Rescaled so that 0 maps to 0 and 1 to 1 whatever a and b are, as long as a is not 0. With a
    // positive a, inputs above 1 give results above 1, which _weigh_bands has to cap.
    return (S(x) - S(0.0)) / (S(1.0) - S(0.0));
}

// ---- random-phase all-pass ----

DVECTOR_CLASS *xgdweight(double fs, double slope, double corner, long n)
{
    // A logistic rise over the n / 2 + 1 bins, 0.5 at the corner frequency and steeper for a
    // smaller slope. Low frequencies thus get little random delay. The caller owns the result.
    DVECTOR_CLASS *w = new DVECTOR_CLASS(n / 2 + 1);
    for (long k = 0; k <= n / 2; k++)
        w->data[k] = 1.0 / (1.0 + std::exp(-((double)(k + 1) * fs / (double)n - corner) / slope));
    return w;
}

DVECTOR_CLASS *xgrpdlywin(double fs, double bandwidth, long n)
{
    DVECTOR_CLASS *g = new DVECTOR_CLASS(n);
    double sum = 0.0;
    for (long k = 0; k < n; k++) {
        // A Gaussian centred on bin n / 2 whose width follows bandwidth in Hz. It is divided by
        // its sum so that smoothing with it keeps the mean level.
        double f = (double)(k - n / 2) * fs / (double)n / bandwidth;
        g->data[k] = std::exp(-(M_PI / 4.0) * f * f);
        sum += g->data[k];
    }
    for (long k = 0; k < n; k++)
        g->data[k] /= sum;
    return g;
}

DVECTOR_CLASS *xfgrpdlywin(double fs, double bandwidth, long n)
{
    DVECTOR_CLASS *g = xgrpdlywin(fs, bandwidth, n);
    // The shift brings the peak to index 0, which makes the transform of this symmetric window
    // real. The imaginary row is therefore needed only during the transform and is dropped after
    // it.
    FFTOPE::dvfftshift(g);
    g->dvialloc(0.0);
    FFTOPE::fft(g->data, g->imag, n, 0);
    g->dvifree();
    return g;
}

DVECTOR_CLASS *xphstranswin(long n)
{
    DVECTOR_CLASS *w = new DVECTOR_CLASS(n);
    // A smooth step from almost 0 to almost 1, with 0.5 at bin n / 2. gdtorandomapf uses it to
    // place the phase correction around the middle of the spectrum.
    for (long k = 0; k < n; k++)
        w->data[k] = 1.0 / (1.0 + std::exp(-40.0 * (double)(k - n / 2) / (double)n));
    return w;
}

// seed is borrowed and must outlive the object; draws advance it. A null seed makes getgrpdly use
// the generator behind BASIC::randn. The windows are built once here, and gd and apf are
// overwritten for each filter.
RPHAPF_CLASS::RPHAPF_CLASS(double fs_, long n, long *seed_)
    : gdbw(70.0), gdsd(1.0), cornf(3500.0), fs(fs_), fftl(n), seed(seed_)
{
    phstransw = xphstranswin(n);
    fgdsw = xfgrpdlywin(fs, gdbw, n);
    gdwt = xgdweight(fs, 300.0, cornf, n);
    gd = new DVECTOR_CLASS(n, 0.0);
    gd->dvialloc(0.0);
    apf = new DVECTOR_CLASS(n, 0.0);
    apf->dvialloc(0.0);
}

RPHAPF_CLASS::RPHAPF_CLASS(double fs_, long n) : RPHAPF_CLASS(fs_, n, nullptr) {}

RPHAPF_CLASS::~RPHAPF_CLASS()
{
    delete phstransw;
    delete fgdsw;
    delete gdwt;
    delete gd;
    delete apf;
}

void RPHAPF_CLASS::getgrpdly()
{
    const long n = fftl, h = n / 2 + 1;
    double *g = gd->data, *gi = gd->imag;
    // Only bins 0 to n / 2 are drawn. fftturn completes the upper half from them before the
    // transform, and again at the end because the scaling below covers the lower half only.
    for (long k = 0; k < h; k++)
        g[k] = (seed ? BASIC::randn_r(seed) : BASIC::randn()) * gdwt->data[k];
    FFTOPE::fftturn(g, nullptr, n);
    // Smooth across frequency by the window's spectrum.
    std::fill(gi, gi + n, 0.0);
    // The row cleared just above still holds the running sum that gdtorandomapf left there on the
    // previous call, so skipping the clear would mix old phase into the new delays.
    FFTOPE::fft(g, gi, n, 0);
    for (long k = 0; k < n; k++) {
        g[k] *= fgdsw->data[k];
        gi[k] *= fgdsw->data[k];
    }
    FFTOPE::fft(g, gi, n, 1);
    // Converts a delay into a phase step per bin: 2 pi times the bin width times gdsd / 1000. The
    // square root makes up for the spread lost in smoothing, which grows with the number of bins
    // averaged. For fs 16000, n 1024 and the set gdbw and gdsd it comes to about 0.208.
    const double scale = 2.0 * M_PI * (fs / (double)n) * (gdsd / 1000.0) * std::sqrt((double)n * gdbw / fs);
    for (long k = 0; k < h; k++)
        g[k] *= scale;
    FFTOPE::fftturn(g, nullptr, n);
}

void RPHAPF_CLASS::gdtorandomapf()
{
    const long n = fftl;
    const double *g = gd->data;
    // Running sum without the first element, kept in the imaginary work
    // row (the group delay is real).
    double *c = gd->imag;
    double acc = 0.0;
    // Phase is the sum of group delay over the bins. Taking g[0] off makes the phase at bin 0
    // zero.
    for (long k = 0; k < n; k++) {
        acc += g[k];
        c[k] = acc - g[0];
    }
    // r is what must be removed so that bin n - 1 gets minus the phase of bin 1, up to whole
    // turns, as the spectrum of a real signal needs. phstransw spreads it smoothly around the
    // middle instead of leaving a jump at the end.
    const double r = BASIC::rem(c[n - 1] + (n > 1 ? c[1] : 0.0), 2.0 * M_PI) - 2.0 * M_PI;
    for (long k = 0; k < n; k++) {
        double ph = -(c[k] - r * phstransw->data[k]);
        // Each bin is a cosine and sine of one angle, so its magnitude is 1 and the filter changes
        // phase only.
        sincos(ph, &apf->imag[k], &apf->data[k]);
    }
}

void RPHAPF_CLASS::getrandomapf()
{
    getgrpdly();
    gdtorandomapf();
}

void RPHAPF_CLASS::randomspec(DVECTOR_CLASS *spc)
{
    // A fresh random filter is drawn for each spectrum, so successive pulses do not repeat the
    // same phase pattern. spc needs its imaginary row allocated.
    getrandomapf();
    const long n = std::min(spc->length, fftl);
    for (long k = 0; k < n; k++) {
        // Both parts are saved first because the complex product overwrites the real part before
        // the imaginary one is computed.
        double re = spc->data[k], im = spc->imag[k];
        spc->data[k] = re * apf->data[k] - im * apf->imag[k];
        spc->imag[k] = re * apf->imag[k] + im * apf->data[k];
    }
    for (long k = n; k < spc->length; k++)
        spc->data[k] = spc->imag[k] = 0.0;
}

// ---- mixing ----

static void _bark_bins(long i, long n, double fs, long nyq, long *lo, long *hi)
{
    // Maps a Bark number to Hz; the edges are then rounded to 100 Hz. Band 1 runs from 118.6 to
    // 204.2 Hz, rounded to 100 and 200, which for n = 1024 and fs = 16000 is bins 6 up to, but not
    // including, 12.
    auto F = [](double x) { return 1960.0 / (26.81 / (x + 0.53) - 1.0); };
    float lo_hz = roundf((float)(F((double)i) / 100.0)) * 100.0f;
    float hi_hz = roundf((float)(F((double)(i + 1)) / 100.0)) * 100.0f;
    *lo = (long)(lo_hz * (double)n / fs);
    *hi = hi_hz < (float)nyq ? (long)(hi_hz * (double)n / fs) : n / 2 + 1;
}

static void _fixed_bins(long i, long n, long *lo, long *hi)
{
    // Five bands that widen with frequency, each hi exclusive. For n = 1024 the edges are 0, 64,
    // 128, 256, 384 and 513, the last one including the Nyquist bin.
    switch (i) {
    case 0:
        *lo = 0, *hi = n / 16;
        break;
    case 1:
        *lo = n / 16, *hi = n / 8;
        break;
    case 2:
        *lo = n / 8, *hi = n / 4;
        break;
    case 3:
        *lo = n / 4, *hi = 3 * n / 8;
        break;
    default:
        *lo = 3 * n / 8, *hi = n / 2 + 1;
    }
}

bool psres_band(long i, long bands, long n, double fs, long *lo, long *hi)
{
    const long nyq = (long)(fs * 0.5);
    // Bark number of the Nyquist frequency
    float z = (float)((double)nyq * 26.81 / (double)(nyq + 1960) - 0.53);
    if (z < 2.0f)
        z += (2.0f - z) * 0.15f;
    if (z > 20.1f)
        z += (z - 20.1f) * 0.22f;
    // Bark bands are used only when the band count matches the Bark number of the Nyquist
    // frequency. At fs = 16000, z is 21.00, corrected to 21.20, so 21 bands select them; another
    // count takes the fixed split.
    const bool bark = (long)(z + 0.5f) == bands;
    if (bark)
        _bark_bins(i, n, fs, nyq, lo, hi);
    else
        _fixed_bins(i, n, lo, hi);
    *lo = std::max(*lo, 0L);
    *hi = std::min(*hi, n / 2 + 1);
    return bark;
}

// Each band of the two spectra weighted by frame t's aperiodicity: the
// noise by w and the pulse by sqrt(1 - w^2), mirrored onto the upper half.
static inline void _weigh_bands(DMATRIX_CLASS *ap, long t, DVECTOR_CLASS *noise, DVECTOR_CLASS *pulse, long n,
                                double fs)
{
    // Frames before the first or after the last use the nearest row, so an aperiodicity track
    // shorter than the pitch track still serves.
    const long tr = std::min(std::max(t, 0L), ap->row - 1);
    for (long i = 0; i < ap->col; i++) {
        long lo, hi;
        psres_band(i, ap->col, n, fs, &lo, &hi);
        const double A = std::pow(10.0, ap->data[tr][i] / 20.0);
        // The dB value becomes an amplitude and then the noise weight, with v chosen so that the
        // two squared weights add up to 1. At 0 dB the band is all noise; at -6 dB, A is about
        // 0.5, w 0.515 and v 0.857.
        double w = sigmoid(A, 1.0, 0.25), v;
        if (w > 1.0) {
            w = 1.0;
            v = 0.0;
        } else {
            v = std::sqrt(std::max(0.0, 1.0 - w * w));
        }
        for (long k = lo; k < hi; k++) {
            noise->data[k] *= w;
            noise->imag[k] *= w;
            pulse->data[k] *= v;
            pulse->imag[k] *= v;
            // Bins 0 and n / 2 have no mirror partner: n - 0 lies past the last bin, and n / 2
            // would be weighted twice.
            if (k != 0 && k != n / 2) {
                noise->data[n - k] *= w;
                noise->imag[n - k] *= w;
                pulse->data[n - k] *= v;
                pulse->imag[n - k] *= v;
            }
        }
    }
}

void psres_mix_rndphs(DMATRIX_CLASS *ap, DVECTOR_CLASS *noise, DVECTOR_CLASS *pulse, long t, DVECTOR_CLASS *out,
                      RPHAPF_CLASS *filter, double fs, int mix, int rndphs)
{
    const long n = out->length;
    // With neither option the pulse passes through unchanged and the noise is ignored. Otherwise
    // noise and pulse serve as work space and do not keep their input.
    if (mix != 1 && rndphs != 1) {
        std::copy(pulse->data, pulse->data + n, out->data);
        return;
    }
    if (!pulse->imag)
        pulse->dvialloc(0.0);
    else
        std::fill(pulse->imag, pulse->imag + pulse->length, 0.0);
    FFTOPE::fft(pulse->data, pulse->imag, n, 0);
    // Without aperiodicity data the noise is not transformed at all and is added in the time
    // domain below with full weight.
    if (mix == 1 && ap) {
        if (!noise->imag)
            noise->dvialloc(0.0);
        else
            std::fill(noise->imag, noise->imag + noise->length, 0.0);
        FFTOPE::fft(noise->data, noise->imag, n, 0);
        _weigh_bands(ap, t, noise, pulse, n, fs);
        FFTOPE::fft(noise->data, noise->imag, n, 1);
    }
    if (rndphs == 1 && filter)
        filter->randomspec(pulse);
    FFTOPE::fft(pulse->data, pulse->imag, n, 1);
    if (mix == 1)
        for (long k = 0; k < n; k++)
            out->data[k] = pulse->data[k] + noise->data[k];
    else
        std::copy(pulse->data, pulse->data + n, out->data);
}

void vocoder_roots(long n, double *tw)
{
    for (long j = 0; j < n; j++) {
        const double ph = -2.0 * M_PI * (double)j / (double)n;
        // Stores the n roots e^(-2 pi i j / n) as cosine and sine pairs, so tw needs room for 2n
        // doubles. psres_mix_impulse must be given a table made for the length of its out.
        tw[2 * j] = std::cos(ph);
        tw[2 * j + 1] = std::sin(ph);
    }
}

// Gives what psres_mix_rndphs gives for a single pulse of height amp at centre, but writes the
// pulse's spectrum directly and saves its forward transform. Beyond the plain copy, pulse and
// noise need their imaginary rows allocated beforehand.
void psres_mix_impulse(DMATRIX_CLASS *ap, DVECTOR_CLASS *noise, DVECTOR_CLASS *pulse, double amp, long centre,
                       const double *tw, long t, DVECTOR_CLASS *out, RPHAPF_CLASS *filter, double fs, int mix,
                       int rndphs)
{
    const long n = out->length;
    std::fill(pulse->data, pulse->data + n, 0.0);
    if (mix != 1 && rndphs != 1) {
        pulse->data[centre] = amp;
        std::copy(pulse->data, pulse->data + n, out->data);
        return;
    }
    // The transform of amp at the centre: amp e^(-2 pi i k centre / n).
    const long step = ((centre % n) + n) % n;
    for (long k = 0, j = 0; k < n; k++) {  // j = k centre mod n
        pulse->data[k] = amp * tw[2 * j];
        pulse->imag[k] = amp * tw[2 * j + 1];
        // Adding the step and wrapping keeps j inside the table without forming k times centre.
        // For n = 8 and centre = 3, j runs 0, 3, 6, 1, 4, 7, 2, 5.
        j += step;
        if (j >= n)
            j -= n;
    }
    const bool withnoise = mix == 1;
    // The noise is transformed even without aperiodicity data, because here the two parts are
    // added as spectra and not as signals.
    if (withnoise) {
        std::fill(noise->imag, noise->imag + n, 0.0);
        FFTOPE::fft(noise->data, noise->imag, n, 0);
    }
    if (withnoise && ap) {
        _weigh_bands(ap, t, noise, pulse, n, fs);
    }
    if (rndphs == 1 && filter)
        filter->randomspec(pulse);
    // Both parts are real after their inverse transforms: one transform of
    // the sum gives the sum of their real parts.
    if (withnoise)
        for (long k = 0; k < n; k++) {
            pulse->data[k] += noise->data[k];
            pulse->imag[k] += noise->imag[k];
        }
    FFTOPE::fft(pulse->data, pulse->imag, n, 1);
    std::copy(pulse->data, pulse->data + n, out->data);
}

// ---- renderers ----

long vocoder_max_half(double fs, double shiftms)
{
    // The longest half window either renderer asks for: the period at 70 Hz, the floor both put on
    // f0, or the unvoiced step of two frame shifts. At 16000 Hz and 5 ms these are 229 and 160.
    // The cap keeps the conversion to long defined for huge rates.
    double v = BASIC::roundt(fs / 70.0), u = BASIC::roundt(fs * shiftms / 500.0);
    double h = std::max(v, u);
    return h > 1e15 ? (long)1e15 : (long)h;
}

// The renderer's pshannwin(W, left, right): the Hann points of each half
// length are made once, and only the previous window's support is cleared.
namespace {
// Meant for one array that starts zeroed and is changed only through set: the first call clears
// nothing, as hi starts below lo, and later ones clear just the range that the call before wrote.
struct _HannWindows {
    std::vector<std::vector<double>> t;  // t[h]: the 2h + 1 points of hanning(., 2h + 1)
    long lo = 0, hi = -1;                // support of the window in W
    const std::vector<double> &points(long h)
    {
        // Growing t may move its elements, so a reference from an earlier points call is no longer
        // valid after this. set therefore finishes with L before it asks for R.
        if ((long)t.size() <= h)
            t.resize((size_t)h + 1);
        std::vector<double> &v = t[(size_t)h];
        if (v.empty() && h > 0) {
            v.resize((size_t)(2 * h + 1));
            hanning(v.data(), 2 * h + 1, 0, 2 * h + 1);
        }
        return v;
    }
    void set(DVECTOR_CLASS *w, long left, long right)
    {
        const long n = w->length, c = (n - 1) / 2;
        if (left + right >= n) {
            pshannwin(w, left, right);
            lo = 0, hi = n - 1;
            return;
        }
        for (long k = lo; k <= hi; k++)
            w->data[k] = 0.0;
        const std::vector<double> &L = points(left);
        for (long k = 0; k < left; k++)
            w->data[c - left + k] = L[(size_t)k];
        const std::vector<double> &R = points(right);
        // The right > 0 test matters because points(0) is empty, and the loop would otherwise read
        // its element 0.
        for (long k = right; k <= 2 * right && right > 0; k++)
            w->data[c - right + k] = R[(size_t)k];
        lo = c - left, hi = c + right;
    }
};
}  // namespace

// Rates, frame shifts and half periods the work buffers can take.
static bool _fits(double fs, double shiftms, long half_max)
{
    // Written with negations so that NaN is refused along with zero and negative values.
    if (!(fs > 0.0) || !(shiftms > 0.0) || !std::isfinite(fs) || !std::isfinite(shiftms))
        return false;
    // A shift that rounds to less than one sample would make fprd zero, and the renderers' loops
    // that advance t until fprd (t + 1) reaches the next pulse would not end.
    if (BASIC::roundt(fs * shiftms / 1000.0) < 1.0)
        return false;
    return vocoder_max_half(fs, shiftms) <= half_max;
}

DVECTOR_CLASS *synthesis_body(DMATRIX_CLASS *mcep, DMATRIX_CLASS *ap, DVECTOR_CLASS *f0, double fs, double shiftms,
                              const globalP *gp, FILE *fp, int mix, int rndphs, long *seed)
{
    if (!mcep || !f0 || !gp || !_fits(fs, shiftms, VOC_HALF_MAX))
        return nullptr;
    const long B = VOC_BUF, C = VOC_HALF_MAX;
    const long fprd = (long)BASIC::roundt(fs * shiftms / 1000.0);
    const long T = mcep->row;
    const int m = (int)mcep->col - 1;
    DVECTOR_CLASS W(B, 0.0), P(B, 0.0), N(B, 0.0), S(B, 0.0);
    P.dvialloc(0.0);
    N.dvialloc(0.0);
    // E holds the excitation, later overwritten by the speech, with C samples of lead-in before
    // time 0. Z has one random value per position of E, so overlapping noise windows read the same
    // noise and blend without a seam.
    DVECTOR_CLASS E((fprd + 2) * T + B, 0.0);
    DVECTOR_CLASS Z(E.length);
    // Without a caller's seed the noise and the random phases start from 1, so equal inputs give
    // equal output. Both draw from the same seed variable, one after the other.
    long dummy = 1;
    Z.dvrandn_r(seed ? seed : &dummy);
    VocoderSetup vs;
    init_vocoder(m, &vs);
    vs.fprd = (int)((float)gp->srate * gp->framerate);
    vs.rate = gp->srate;
    const long fftl = gp->srate >= 32000 ? 2048 : 1024;
    RPHAPF_CLASS *filter = rndphs == 1 ? new RPHAPF_CLASS(fs, fftl, seed ? seed : &dummy) : nullptr;
    _HannWindows hann;
    std::vector<double> roots((size_t)(2 * B));
    vocoder_roots(B, roots.data());

    double a = 0.0;
    long hp = 0, L = -1, t = 0, end = 0;
    while (t < T) {
        const long p = (long)BASIC::roundt(a);
        double period;
        long h;
        if (t < f0->length && f0->data[t] > 0.0) {
            // The floor of 70 Hz limits h to what vocoder_max_half assumed, which keeps the window
            // inside the work buffers.
            period = fs / std::max(f0->data[t], 70.0);
            h = (long)BASIC::roundt(period);
            std::fill(N.data, N.data + B, 0.0);
            // The rising half has the previous half length and the falling half the new one, so
            // each rise mirrors the fall before it and overlapping windows add up to about 1 even
            // when the period changes.
            hann.set(&W, hp, h);
            for (long k = 0; k <= 2 * h; k++)
                N.data[C - h + k] = Z.data[p + C - h + k];
            psres_mix_impulse(ap, &N, &P, std::sqrt(period), C, roots.data(), t, &S, filter, fs, mix, rndphs);
        } else {
            period = fs * shiftms / 500.0;
            h = (long)BASIC::roundt(period);
            hann.set(&W, hp, h);
            std::fill(S.data, S.data + B, 0.0);
            for (long k = 0; k <= 2 * h; k++)
                S.data[C - h + k] = Z.data[p + C - h + k];
        }
        // The window is zero outside [C - hp, C + h]: add only its support.
        const long lo = C - std::min(hp, C), hi = std::min(C + h, B - 1);
        for (long k = lo; k <= hi && p + k < E.length; k++)
            E.data[p + k] += S.data[k] * W.data[k];
        hp = h;
        // Filters in place only up to t fprd, which is before p, while later windows begin no
        // earlier than p - 1. The excitation there is complete, so filtered samples get nothing
        // more added. The call for frame 0 just loads its coefficients.
        for (long j = L + 1; j <= t; j++)
            vocoder(E.data + C + (j - 1) * fprd, mcep->data[j], m, (int)fprd, fp, gp, &vs);
        L = t;
        if (p + B > E.length) {
            end = E.length;
            break;
        }
        end = p + B;
        a += period;
        const double q = BASIC::roundt(a);
        // Moves to the first frame whose end reaches the next pulse. With fprd = 80, a pulse at
        // 160 belongs to frame 1 and one at 161 to frame 2. Frames skipped over are still filtered
        // by the loop above.
        while ((double)(fprd * (t + 1)) < q)
            t++;
    }
    // Filters what remains after the last handled frame. The coefficients already equal those of
    // frame L, so they stay constant to the end.
    vocoder(E.data + C + L * fprd, mcep->data[L], m, (int)(end - C - L * fprd), fp, gp, &vs);
    delete filter;
    free_vocoder(&vs);
    // With a file the samples have been written during filtering, so null is the normal result
    // here as well as the answer to refused arguments. The peak scaling below applies only to the
    // returned signal.
    if (fp)
        return nullptr;
    DVECTOR_CLASS *out = new DVECTOR_CLASS(end - C, E.data + C, nullptr);
    waveampcheck(out, 0);
    return out;
}

DVECTOR_CLASS *synthesis_body_psola(DMATRIX_CLASS *mcep, DMATRIX_CLASS *ap, DVECTOR_CLASS *f0, double fs,
                                    double shiftms, const globalP *gp, int mix, int rndphs)
{
    if (!mcep || !f0 || !gp || !_fits(fs, shiftms, VOC_PSOLA_HALF_MAX))
        return nullptr;
    // Each filtered segment is twice as long as its excitation, which leaves B samples for the
    // filter's response to die away.
    const long B = VOC_PSOLA_BUF, C = VOC_PSOLA_HALF_MAX, O = 2 * B;
    const long fprd = (long)BASIC::roundt(fs * shiftms / 1000.0);
    const long T = mcep->row;
    const int m = (int)mcep->col - 1;
    DVECTOR_CLASS W(B, 0.0), P(B, 0.0), N(B, 0.0), S(B, 0.0), Out(O, 0.0);
    P.dvialloc(0.0);
    N.dvialloc(0.0);
    DVECTOR_CLASS E((fprd + 2) * T + B, 0.0);
    DVECTOR_CLASS Z(E.length);
    Z.dvrandn();
    VocoderSetup vs;
    init_vocoder(m, &vs);
    vs.fprd = (int)((float)gp->srate * gp->framerate);
    vs.rate = gp->srate;
    RPHAPF_CLASS *filter = rndphs == 1 ? new RPHAPF_CLASS(fs, B) : nullptr;
    double a = 0.0;
    long t = 0, end = 0;
    while (t < T) {
        const long p = (long)BASIC::roundt(a);
        double period;
        long h;
        if (t < f0->length && f0->data[t] > 0.0) {
            period = fs / std::max(f0->data[t], 70.0);
            h = (long)BASIC::roundt(period);
            std::fill(P.data, P.data + B, 0.0);
            std::fill(N.data, N.data + B, 0.0);
            // One half length serves both sides here, unlike the two-sided window of
            // synthesis_body, because each segment is filtered on its own and then added.
            pshannwin(&W, h);
            P.data[C] = std::sqrt(period);
            for (long k = 0; k <= 2 * h; k++)
                N.data[C - h + k] = Z.data[p + C - h + k];
            psres_mix_rndphs(ap, &N, &P, t, &S, filter, fs, mix, rndphs);
        } else {
            period = fs * shiftms / 500.0;
            h = (long)BASIC::roundt(period);
            pshannwin(&W, h);
            std::fill(S.data, S.data + B, 0.0);
            for (long k = 0; k <= 2 * h; k++)
                S.data[C - h + k] = Z.data[p + C - h + k];
        }
        for (long k = 0; k < B; k++)
            S.data[k] *= W.data[k];
        // The excitation is windowed first and then filtered with the fixed coefficients of frame
        // t. vocoder_psres starts from a cleared state, so E collects finished speech and is not
        // filtered again.
        vocoder_psres(&S, mcep->data[t], m, gp->ALPHA, gp->BETA, &vs, &Out);
        for (long k = 0; k < O && p + k < E.length; k++)
            E.data[p + k] += Out.data[k];
        if (p + O > E.length) {
            end = E.length;
            break;
        }
        end = p + O;
        a += period;
        const double q = BASIC::roundt(a);
        while ((double)(fprd * (t + 1)) < q)
            t++;
    }
    delete filter;
    free_vocoder(&vs);
    // Time 0 of the speech is at C, where the first pulse sits, so the lead-in is cut off. The
    // constructor's samples come from E, and the caller owns the returned vector.
    DVECTOR_CLASS *out = new DVECTOR_CLASS(end - C, E.data + C, nullptr);
    waveampcheck(out, 0);
    return out;
}

}  // namespace quil
