/* Windows, prediction, LSP conversion, filters and estimators. */
#include "dsp/dsputils.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "dsp/matrix.h"

namespace {

// Turns stretches of samples into predictor coefficients and line spectral angles, turns angles
// back into coefficients, and runs the filters built from them. The single-precision path goes
// from autocorrelation through the Levinson recursion to a root search on two symmetric
// polynomials; the way back multiplies the same polynomials up from their roots. The
// double-precision estimators solve an autocorrelation or covariance system by matrix inversion
// and fall back to 1, 0, 0, ... when that fails. The high-pass coefficients are the one thing kept
// here between calls; filter memory belongs to the caller, who passes the same mem for consecutive
// blocks.
const double _PI = 3.14159265358979323846;

/* Scratch that stays on the stack for the orders tracks use. */
template <typename T, int N> struct _Scratch {
    T local[N];
    std::vector<T> heap;
    // Points into this very object when n <= N, so an instance must stay where it was built: a
    // copy would carry a pointer to the original's storage.
    T *p;
    explicit _Scratch(int n)
    {
        if (n <= N) {
            p = local;
        } else {
            heap.resize((size_t)n);
            p = heap.data();
        }
        // The vector clears itself on resize but the local array does not, so it is cleared here.
        // Callers depend on p[0..n) starting at zero for entries they never set.
        for (int i = 0; i < (n < N ? n : N); i++)
            local[i] = 0;
    }
};

inline double _d(const ZUTA_doublearray *a, int i) { return ZUTA_doublearray_idx(a, i); }

/* F(x) = sum d_j T_j(x) by Clenshaw's recurrence, where the symmetric
   polynomial c_0..c_2m gives d_0 = c_m, d_j = 2 c_m-j. */
double _cheb(const double *c, int m, double x)
{
    double b1 = 0.0, b2 = 0.0;
    for (int j = m; j >= 1; j--) {
        // For m = 1 and c = 1, -1.7, 1 the single pass gives b1 = 2, so the result is -1.7 + 2x,
        // which is zero at x = 0.85: the cosine of the root's angle.
        double b0 = 2.0 * c[m - j] + 2.0 * x * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    return c[m] + x * b1 - b2;
}

/* Sum and difference polynomials with their trivial roots at z = +-1
   divided out; both symmetric, of half-degrees mp and mq. */
void _sum_diff(const float *lpc, int p, double *P, int *mp, double *Q, int *mq)
{
    _Scratch<double, 66> a(p + 2), s(p + 2), d(p + 2);
    a.p[0] = 1.0;
    for (int k = 1; k <= p; k++)
        a.p[k] = lpc[k - 1];
    // a.p[p + 1] was never set and counts as the zero past the last coefficient. With p = 2 and
    // lpc = -0.9, 0.2 the sums are 1, -0.7, -0.7, 1 and the differences 1, -1.1, 1.1, -1.
    for (int k = 0; k <= p + 1; k++) {
        s.p[k] = a.p[k] + a.p[p + 1 - k];
        d.p[k] = a.p[k] - a.p[p + 1 - k];
    }
    if (p % 2 == 0) {
        /* P / (1 + z^-1), Q / (1 - z^-1), both of degree p */
        for (int k = 0; k <= p; k++) {
            // Division by running remainder: each quotient term needs the one before it, so k must
            // ascend. The example above gives P = 1, -1.7, 1 and Q = 1, -0.1, 1, with roots at
            // cosines 0.85 and 0.05.
            P[k] = s.p[k] - (k ? P[k - 1] : 0.0);
            Q[k] = d.p[k] + (k ? Q[k - 1] : 0.0);
        }
        *mp = *mq = p / 2;
    } else {
        /* P keeps degree p + 1; Q / (1 - z^-2) has degree p - 1 */
        for (int k = 0; k <= p + 1; k++)
            P[k] = s.p[k];
        for (int k = 0; k <= p - 1; k++)
            Q[k] = d.p[k] + (k >= 2 ? Q[k - 2] : 0.0);
        *mp = (p + 1) / 2;
        *mq = (p - 1) / 2;
    }
}

/* c = c * (1 + b z^-1 + z^-2) in place, c of degree deg. */
void _times_quad(double *c, int deg, double b)
{
    // Runs from the top down because c[k - 1] and c[k - 2] must still hold their values from
    // before the product. c needs room for deg + 3 entries; those above deg are not read before
    // they are written.
    for (int k = deg + 2; k >= 0; k--) {
        double v = k <= deg ? c[k] : 0.0;
        if (k >= 1 && k - 1 <= deg)
            v += b * c[k - 1];
        if (k >= 2 && k - 2 <= deg)
            v += c[k - 2];
        c[k] = v;
    }
}

/* Second-order Butterworth high-pass by the bilinear transform. */
struct _Biquad {
    float b0, b1, b2, a1, a2;
};

_Biquad _butter_hp(double fc, double fs)
{
    // The tangent warps the cut-off so that it lands on fc after the bilinear transform. The
    // numerator is norm times (1 - z^-1)^2, which blocks a constant input fully, and the gain at
    // half the sample rate comes out as 4 norm / 4 norm = 1.
    double k = tan(_PI * fc / fs), r2 = sqrt(2.0), norm = 1.0 / (1.0 + r2 * k + k * k);
    return {(float)norm, (float)(-2.0 * norm), (float)norm, (float)(2.0 * (k * k - 1.0) * norm),
            (float)((1.0 - r2 * k + k * k) * norm)};
}

// Each half has its own length, so the window may be lopsided: it climbs from 0 at prev and falls
// from 1 at mid. With prev = 100, mid = 104, next = 106 the weights are 0, 0.146, 0.5, 0.854, then
// 1, 0.5.
float _varwin(const int16_t *s16, const float *sf, int64_t len, int prev, int mid, int next, ZUTA_floatarray *out)
{
    ZUTA_floatarray_clear(out);
    int64_t L = (int64_t)mid - prev, R = (int64_t)next - mid;
    if (L < 0)
        L = 0;
    if (R < 0)
        R = 0;
    /* halves past 2^29 would overflow the window length */
    if ((!s16 && !sf) || !out || L > (1 << 29) || R > (1 << 29))
        return 0.0f;
    int64_t lo = prev < mid ? prev : mid, room = len - lo < 0 ? 0 : len - lo;
    if (!ZUTA_floatarray_extend(out, (int)(L + R < room ? L + R : room)))
        return 0.0f;
    float *o = (float *)out->data;
    int cnt = 0;
    double sum = 0.0;
    for (int half = 0; half < 2; half++) {
        int n = (int)(half ? R : L);
        int64_t from = half ? mid : prev;
        for (int k = 0; k < n; k++) {
            int64_t at = from + k;
            if (at >= len)
                break;
            float w = half ? ZEVA_hanning(2 * n, k) : ZEVA_hanning(2 * n, k - n);
            // Positions before 0 still produce an output value, which keeps out aligned with prev;
            // positions from len on produce none.
            float s = at < 0 ? 0.0f : s16 ? (float)s16[at] : sf[at];
            float v = w * s;
            o[cnt++] = v;
            sum += fabsf(v);
        }
    }
    // The values went straight into the reserved storage, so the size is set only now, to the
    // number really written. The mean is taken over that same count, leading zeros included.
    out->sz = (uint32_t)cnt;
    return cnt ? (float)(sum / cnt) : 0.0f;
}

/* Square matrix R[i][j] = r[|i-j|] of order p. */
ZEVA_matrix *_toeplitz(const ZUTA_doublearray *r, int p)
{
    ZEVA_matrix *R = ZEVA_matrix_new(p, p);
    for (int i = 0; R && i < p; i++)
        for (int j = 0; j < p; j++)
            ZEVA_matrix_set(R, i, j, _d(r, i > j ? i - j : j - i));
    return R;
}

/* First column of R^-1 scaled to start with 1, into v (p x 1); 0 when it
   cannot be had. */
int _auto_solution(const ZEVA_matrix *Rinv, int p, ZEVA_matrix *v)
{
    // The predictor solves R a = err * (1, 0, ..., 0), so it is the first column of the inverse
    // times an unknown err. Dividing by the top entry removes err and makes the leading
    // coefficient 1.
    double v0 = ZEVA_matrix_get(Rinv, 0, 0);
    if (!isfinite(v0) || v0 == 0.0)
        return 0;
    for (int i = 0; i < p; i++) {
        double x = ZEVA_matrix_get(Rinv, i, 0) / v0;
        if (!isfinite(x))
            return 0;
        ZEVA_matrix_set(v, i, 0, x);
    }
    return 1;
}

// Appends without clearing, so whatever a held before stays in front.
void _unit_vector(ZUTA_doublearray *a, int p)
{
    for (int i = 0; i < p; i++)
        ZUTA_doublearray_add(a, i == 0 ? 1.0 : 0.0);
}

/* R^-1 of the autocorrelation of x at order p, or NULL (silence, or no
   storage). */
ZEVA_matrix *_auto_inverse(const ZUTA_doublearray *x, int p)
{
    ZUTA_doublearray *r = ZUTA_doublearray_new();
    ZEVA_autocorrelation(x, p, r);
    ZEVA_matrix *R = _toeplitz(r, p), *Rinv = ZEVA_matrix_new(p, p);
    ZEVA_cholesky_inverter *inv = ZEVA_cholesky_inverter_new(p);
    // r[0] is the energy of x; the comparison fails for zero and for NaN, so neither reaches the
    // inverter. Gathering all conditions in one flag lets the temporaries be released on both
    // outcomes. The caller owns the returned matrix.
    int ok = R && Rinv && inv && _d(r, 0) > 0.0;
    if (ok)
        ZEVA_matrix_cholesky_invert(inv, R, Rinv);
    ZEVA_cholesky_inverter_delete(inv);
    ZEVA_matrix_delete(R);
    ZUTA_doublearray_delete(r);
    if (!ok) {
        ZEVA_matrix_delete(Rinv);
        return NULL;
    }
    return Rinv;
}

// b must not be zero, since the quotient is scaled by its squared magnitude; ZEVA_mean_freqz skips
// such points before calling.
ZUTA_complexdouble _cdiv(ZUTA_complexdouble a, ZUTA_complexdouble b)
{
    double d = b.real * b.real + b.imag * b.imag;
    return {(a.real * b.real + a.imag * b.imag) / d, (a.imag * b.real - a.real * b.imag) / d};
}

} // namespace

/* Windows */

float ZEVA_hanning(int n, int i)
{
    if (n == 0)
        return i == 0 ? 1.0f : 0.0f;
    return (float)(0.5 + 0.5 * cos(2.0 * _PI * (double)i / (double)n));
}

float ZEVA_blackman(int n, int i, double a)
{
    if (n <= 1)
        return 1.0f;
    int j = i < 0 ? 0 : i > n - 1 ? n - 1 : i;
    double t = (double)j / (double)(n - 1);
    // For any a the ends give (a - 1 + 1 - a) / 2 = 0 and the middle of an odd length gives (a + 1
    // + 1 - a) / 2 = 1, so a shapes only the slopes.
    return (float)((a - cos(2.0 * _PI * t) + (1.0 - a) * cos(4.0 * _PI * t)) / 2.0);
}

void ZEVA_blackman_window(const ZUTA_doublearray *x, ZUTA_doublearray *out, int centre, int n, double a)
{
    ZUTA_doublearray_clear(out);
    if (n < 1 || !ZUTA_doublearray_extend(out, n))
        return;
    // The centre lands at index n / 2 of the output: centre 10 with n = 5 covers 8..12, with n = 4
    // it covers 8..11. The 64-bit type keeps the subtraction from overflowing at extreme centres.
    int64_t first = (int64_t)centre - n / 2;
    for (int k = 0; k < n; k++) {
        int64_t at = first + k;
        double v = at < 0 || at >= ZUTA_doublearray_sz(x) ? 0.0 : _d(x, (int)at);
        ZUTA_doublearray_add(out, ZEVA_blackman(n, k, a) * v);
    }
}

void ZEVA_blackman_window_rev(const ZUTA_doublearray *x, ZUTA_doublearray *out, double a, double floor)
{
    ZUTA_doublearray_clear(out);
    int n = ZUTA_doublearray_sz(x);
    if (!ZUTA_doublearray_extend(out, n))
        return;
    for (int i = 0; i < n; i++) {
        double w = ZEVA_blackman(n, i, a);
        // The window falls to about 0 at both ends, so floor has to be positive for the end
        // samples to become 0 instead of being blown up by the division.
        ZUTA_doublearray_add(out, w < floor ? 0.0 : _d(x, i) / w);
    }
}

/* Prediction */

void ZEVA_autocorr(const float *x, float *ac, int lags, int n)
{
    for (int l = 0; l < lags; l++) {
        double s = 0.0;
        for (int i = l; i < n; i++)
            s += (double)x[i] * (double)x[i - l];
        ac[l] = (float)s;
    }
}

float ZEVA_levinson(float *lpc, const float *ac, int order)
{
    // Cleared up front so that a recursion that stops early leaves zeros in the orders it did not
    // reach.
    for (int i = 0; i < order; i++)
        lpc[i] = 0.0f;
    double err = ac[0];
    if (order < 1 || !(err > 0.0) || !isfinite(err))
        return order < 1 ? (float)err : 0.0f;
    _Scratch<double, 65> a(order + 1), prev(order + 1);
    for (int i = 0; i < order; i++) {
        // With ac = 1, 0.5, 0.25 the first round has acc = 0.5, k = -0.5 and err = 0.75; the
        // second has acc = 0.25 - 0.5 * 0.5 = 0, so k = 0 and the result is -0.5, 0.
        double acc = ac[i + 1];
        for (int j = 0; j < i; j++)
            acc += a.p[j] * ac[i - j];
        double k = -acc / err;
        /* a reflection at or past 1 would make the filter unstable */
        if (!isfinite(k) || fabs(k) >= 1.0)
            break;
        // The update pairs entry j with entry i - 1 - j, so it has to read the previous order from
        // a copy; in place, the second of each pair would see a changed value.
        for (int j = 0; j < i; j++)
            prev.p[j] = a.p[j];
        for (int j = 0; j < i; j++)
            a.p[j] = prev.p[j] + k * prev.p[i - 1 - j];
        a.p[i] = k;
        // With |k| below 1 the factor is positive, so err stays positive and the next division by
        // it is defined, barring underflow.
        err *= 1.0 - k * k;
        for (int j = 0; j <= i; j++)
            lpc[j] = (float)a.p[j];
    }
    return (float)err;
}

int ZEVA_lpc_to_lsp_grid(const float *lpc, int order, float *lsp, int bisections, float step)
{
    if (order < 1 || !(step > 0.0f))
        return 0;
    _Scratch<double, 66> Ps(order + 2), Qs(order + 2);
    double *P = Ps.p, *Q = Qs.p;
    int mp, mq;
    _sum_diff(lpc, order, P, &mp, Q, &mq);
    /* The grid is one of angles, not of cosines, so that roots near 0 and
       pi are as far apart on it as elsewhere; the search alternates between
       the two polynomials, whose roots interlace, and starts each from the
       root found before. */
    int roots = 0;
    double tl = 0.0;
    for (int r = 0; r < order; r++) {
        const double *c = r % 2 == 0 ? P : Q;
        int m = r % 2 == 0 ? mp : mq;
        // The bracket's start value belongs to the polynomial just switched to, taken at the other
        // one's last root. As the search only moves upwards from there, the angles written never
        // descend.
        double fl = _cheb(c, m, cos(tl));
        bool found = false;
        while (tl < _PI) {
            double tr = tl + step > _PI ? _PI : tl + step;
            double fr = _cheb(c, m, cos(tr));
            if ((fl <= 0.0 && fr >= 0.0) || (fl >= 0.0 && fr <= 0.0)) {
                double lo = tl, hi = tr, flo = fl, fhi = fr;
                // Each halving keeps the end whose value has the opposite sign or is zero, so the
                // root stays bracketed. Four halvings of a 0.02 step leave a bracket of 0.00125.
                for (int b = 0; b < bisections; b++) {
                    double mid = 0.5 * (lo + hi), fm = _cheb(c, m, cos(mid));
                    if ((flo <= 0.0 && fm >= 0.0) || (flo >= 0.0 && fm <= 0.0)) {
                        hi = mid;
                        fhi = fm;
                    } else {
                        lo = mid;
                        flo = fm;
                    }
                }
                /* the secant through the last bracket */
                double t = flo == fhi ? 0.5 * (lo + hi) : lo - flo * (hi - lo) / (fhi - flo);
                // Written as a negated test so that a NaN also falls back to the middle of the
                // bracket.
                if (!(t >= lo && t <= hi))
                    t = 0.5 * (lo + hi);
                lsp[r] = (float)t;
                tl = t;
                found = true;
                break;
            }
            tl = tr;
            fl = fr;
        }
        // Once one polynomial shows no further sign change up to pi, the alternation is broken and
        // later roots could not be assigned, so the search ends with the count so far.
        if (!found)
            break;
        roots++;
    }
    return roots;
}

int ZEVA_lpc_to_lsp(const float *lpc, int order, float *lsp) { return ZEVA_lpc_to_lsp_grid(lpc, order, lsp, 4, 0.02f); }

void ZEVA_lsp_to_lpc(const float *lsp, int order, float *lpc)
{
    if (order < 1)
        return;
    int p = order;
    _Scratch<double, 67> Ps(p + 3), Qs(p + 3);
    double *P = Ps.p, *Q = Qs.p;
    P[0] = Q[0] = 1.0;
    int dp = 0, dq = 0;
    // Even indices rebuild the sum polynomial and odd ones the difference polynomial, matching the
    // order in which ZEVA_lpc_to_lsp_grid finds them; swapped or unsorted angles would give
    // another filter.
    for (int i = 0; i < p; i++) {
        double b = -2.0 * cos((double)lsp[i]);
        if (i % 2 == 0) {
            _times_quad(P, dp, b);
            dp += 2;
        } else {
            _times_quad(Q, dq, b);
            dq += 2;
        }
    }
    /* the trivial roots back: (1 + z^-1), (1 - z^-1) for even orders,
       (1 - z^-2) on the difference side for odd ones */
    if (p % 2 == 0) {
        // Descends so that each term adds its neighbour's old value; the top entry P[dp + 1]
        // starts from the scratch's zero.
        for (int k = dp + 1; k >= 1; k--)
            P[(size_t)k] += P[(size_t)k - 1];
        for (int k = dq + 1; k >= 1; k--)
            Q[(size_t)k] -= Q[(size_t)k - 1];
    } else {
        for (int k = dq + 2; k >= 2; k--)
            Q[(size_t)k] -= Q[(size_t)k - 2];
    }
    // The two polynomials add up to 2 A(z), hence the half. Cosines 0.85 and 0.05 give P = 1,
    // -0.7, -0.7, 1 and Q = 1, -1.1, 1.1, -1, so lpc = -0.9, 0.2 again.
    for (int k = 1; k <= p; k++)
        lpc[k - 1] = (float)(0.5 * (P[(size_t)k] + Q[(size_t)k]));
}

void ZEVA_lsp_enforce_margin(float *lsp, int n, float margin)
{
    if (n < 1)
        return;
    float lo = margin, hi = (float)_PI - margin;
    /* fmax/fmin take the other argument for a NaN */
    for (int i = 0; i < n; i++) {
        float floor_i = i == 0 ? lo : lsp[i - 1] + margin;
        lsp[i] = fmaxf(lsp[i], floor_i);
    }
    // The second pass only lowers values and keeps the spacing made by the first. With margin 0.1,
    // the angles 0.5, 0.45, 3.2 become 0.5, 0.6, 3.2 and then 0.5, 0.6, 3.04. When the margins do
    // not all fit, it is the lower bound that gives way.
    for (int i = n - 1; i >= 0; i--) {
        float ceil_i = i == n - 1 ? hi : lsp[i + 1] - margin;
        lsp[i] = fminf(lsp[i], ceil_i);
    }
}

/* Filters, in the transposed direct form: mem[k] holds what the taps
   k+1.. add to the next output. */

void ZEVA_iir_mem(const float *x, const float *a, float *y, int n, int order, float *mem)
{
    for (int j = 0; j < n; j++) {
        float xj = x[j];
        float yj = order > 0 ? xj + mem[0] : xj;
        // k must ascend so that mem[k + 1] is still the value from the previous sample. With order
        // 1, a = -0.5 and input 1, 0, 0 the memory goes 0.5, 0.25 and the output is 1, 0.5, 0.25.
        for (int k = 0; k < order - 1; k++)
            mem[k] = mem[k + 1] - a[k] * yj;
        if (order > 0)
            mem[order - 1] = -a[order - 1] * yj;
        y[j] = yj;
    }
}

void ZEVA_fir_mem(const float *x, const float *a, float *y, int n, int order, float *mem)
{
    for (int j = 0; j < n; j++) {
        float xj = x[j];
        float yj = order > 0 ? xj + mem[0] : xj;
        // The same shifting as in ZEVA_iir_mem but fed by the input with the sign turned, so with
        // equal coefficients and zeroed memories one filter undoes the other up to rounding.
        for (int k = 0; k < order - 1; k++)
            mem[k] = mem[k + 1] + a[k] * xj;
        if (order > 0)
            mem[order - 1] = a[order - 1] * xj;
        y[j] = yj;
    }
}

void ZEVA_highpass_nb(const float *x, float *y, int n, float *mem)
{
    // Computed on the first call and then reused; the cut-off holds for 8 kHz input only and
    // scales with any other rate.
    static const _Biquad hp = _butter_hp(80.0, 8000.0);
    for (int j = 0; j < n; j++) {
        float xj = x[j];
        float yj = hp.b0 * xj + mem[0];
        // mem[0] has to be updated first, because it takes in the old mem[1].
        mem[0] = hp.b1 * xj - hp.a1 * yj + mem[1];
        mem[1] = hp.b2 * xj - hp.a2 * yj;
        y[j] = yj;
    }
}

int ZEVA_lsp_win(const float *x, int n, int order, float *lsp, float *lpc)
{
    if (order < 1)
        return 0;
    _Scratch<float, 65> ac(order + 1);
    ZEVA_autocorr(x, ac.p, order + 1, n);
    /* a floor 40 dB under the energy keeps the predictor well conditioned
       on stretches made of a few pure harmonics */
    ac.p[0] *= 1.0001f;
    ZEVA_levinson(lpc, ac.p, order);
    int roots = ZEVA_lpc_to_lsp(lpc, order, lsp);
    float last = roots ? lsp[roots - 1] : 0.0f;
    // With order 10, 8 roots and the last at 2.7, the two missing angles become about 2.847 and
    // 2.994, short of pi. With no roots at all the angles are multiples of pi / (order + 1), which
    // is the spacing of a flat filter.
    for (int k = roots; k < order; k++)
        lsp[k] = last + (float)(_PI - last) * (float)(k - roots + 1) / (float)(order - roots + 1);
    return roots;
}

void ZEVA_varwin_lsfs(const ZUTA_floatarray *x, int order, ZUTA_floatarray *out)
{
    if (order < 1 || !out)
        return;
    _Scratch<float, 65> lsp(order), lpc(order);
    ZEVA_lsp_win(ZUTA_floatarray_idxptr(x, 0), ZUTA_floatarray_sz(x), order, lsp.p, lpc.p);
    ZUTA_array_append(out, lsp.p, order);
}

float ZEVA_getvarwin_at(const int16_t *s16, const float *sf, int prev, int mid, int next, ZUTA_floatarray *out)
{
    // No length is known here, so the caller must have samples up to next - 1; only positions
    // before 0 are replaced by zeros.
    return _varwin(s16, sf, INT64_MAX, prev, mid, next, out);
}

float ZEVA_getvarwin_at_n(const int16_t *s16, const float *sf, int len, int prev, int mid, int next,
                          ZUTA_floatarray *out)
{
    return _varwin(s16, sf, len < 0 ? 0 : len, prev, mid, next, out);
}

float ZEVA_track_getvarwin(const ZUTA_intarray *frames, const ZUTA_floatarray *wav, int i, ZUTA_floatarray *out)
{
    int count = ZUTA_intarray_sz(frames);
    if (i < 0 || i >= count - 1)
        return 0.0f;
    // The entries are frame ends, so with frames 80, 160, 240 and i = 1 the window starts at 80,
    // peaks at 160 and stops at 240. The last frame has no following end and therefore no window.
    int prev = i == 0 ? 0 : ZUTA_intarray_idx(frames, i - 1);
    return _varwin(NULL, ZUTA_floatarray_idxptr(wav, 0), ZUTA_floatarray_sz(wav), prev, ZUTA_intarray_idx(frames, i),
                   ZUTA_intarray_idx(frames, i + 1), out);
}

/* Double-precision estimators */

void ZEVA_autocorrelation(const ZUTA_doublearray *x, int nlags, ZUTA_doublearray *r)
{
    ZUTA_doublearray_clear(r);
    int n = ZUTA_doublearray_sz(x);
    const double *p = n ? (const double *)x->data : NULL;
    for (int l = 0; l < nlags; l++) {
        double s = 0.0;
        for (int i = l; i < n; i++)
            s += p[i] * p[i - l];
        ZUTA_doublearray_add(r, s);
    }
}

void ZEVA_lpc_auto(const ZUTA_doublearray *x, int p, ZUTA_doublearray *a)
{
    if (p < 1)
        return;
    // A system of size p yields p values including the leading 1, which makes a predictor of order
    // p - 1.
    ZEVA_matrix *Rinv = _auto_inverse(x, p), *v = ZEVA_matrix_new(p, 1);
    if (Rinv && v && _auto_solution(Rinv, p, v)) {
        for (int i = 0; i < p; i++)
            ZUTA_doublearray_add(a, ZEVA_matrix_get(v, i, 0));
    } else {
        _unit_vector(a, p);
    }
    ZEVA_matrix_delete(v);
    ZEVA_matrix_delete(Rinv);
}

void ZEVA_lpc_covar(const ZUTA_doublearray *x, const ZUTA_doublearray *w, int p, ZUTA_doublearray *a)
{
    ZUTA_doublearray_clear(a);
    int q = p - 1, N = ZUTA_doublearray_sz(x);
    if (p < 1)
        return;
    if (q < 1 || q >= N) {
        _unit_vector(a, p);
        return;
    }
    auto xw = [&](int k) { return w ? _d(x, k) * _d(w, k) : _d(x, k); };
    ZEVA_matrix *Phi = ZEVA_matrix_new(q, q), *Pinv = ZEVA_matrix_new(q, q), *psi = ZEVA_matrix_new(q, 1),
                *v = ZEVA_matrix_new(q, 1);
    ZEVA_cholesky_inverter *inv = ZEVA_cholesky_inverter_new(q);
    bool ok = Phi && Pinv && psi && v && inv;
    for (int i = 1; ok && i <= q; i++) {
        for (int j = 1; j <= q; j++) {
            double s = 0.0;
            // Starting at q keeps k - i and k - j inside x, so no zeros are assumed beyond its
            // ends. For x = 1, 2, 4, 8 and p = 2, Phi is 1 + 4 + 16 = 21 and psi is -(2 + 8 + 32)
            // = -42, giving a = 1, -2.
            for (int k = q; k < N; k++)
                s += xw(k - j) * xw(k - i);
            ZEVA_matrix_set(Phi, i - 1, j - 1, s);
        }
        double s = 0.0;
        for (int k = q; k < N; k++)
            s += xw(k) * xw(k - i);
        ZEVA_matrix_set(psi, i - 1, 0, -s);
    }
    if (ok) {
        ZEVA_matrix_cholesky_invert(inv, Phi, Pinv);
        ZEVA_matrix_dot(Pinv, psi, v);
        // A system that cannot be solved shows up as non-finite values; one of them discards the
        // whole solution, so a never mixes solved and defaulted coefficients.
        for (int i = 0; i < q; i++)
            ok = ok && isfinite(ZEVA_matrix_get(v, i, 0));
    }
    ZUTA_doublearray_add(a, 1.0);
    for (int i = 0; i < q; i++)
        ZUTA_doublearray_add(a, ok ? ZEVA_matrix_get(v, i, 0) : 0.0);
    ZEVA_cholesky_inverter_delete(inv);
    ZEVA_matrix_delete(Phi);
    ZEVA_matrix_delete(Pinv);
    ZEVA_matrix_delete(psi);
    ZEVA_matrix_delete(v);
}

void ZEVA_lpc_dap(const ZUTA_doublearray *x, int p, ZUTA_doublearray *a, double step, double tolerance)
{
    if (p < 1)
        return;
    const int F = 128;
    ZEVA_matrix *Rinv = _auto_inverse(x, p), *v = ZEVA_matrix_new(p, 1), *u = ZEVA_matrix_new(p, 1),
                *h = ZEVA_matrix_new(p, 1), *hprev = ZEVA_matrix_new(p, 1);
    if (!Rinv || !v || !u || !h || !hprev || !_auto_solution(Rinv, p, v)) {
        _unit_vector(a, p);
    } else {
        std::vector<ZUTA_complexdoublearray *> E((size_t)p);
        ZUTA_doublearray *zj = ZUTA_doublearray_new(), *vc = ZUTA_doublearray_new();
        ZUTA_complexdoublearray *A = ZUTA_complexdoublearray_new();
        for (int j = 0; j < p; j++) {
            /* z^(j+1) */
            ZUTA_doublearray_clear(zj);
            for (int k = 0; k <= j + 1; k++)
                ZUTA_doublearray_add(zj, k == j + 1 ? 1.0 : 0.0);
            E[(size_t)j] = ZUTA_complexdoublearray_new();
            // These responses do not depend on the predictor, so they are tabulated once before
            // the iteration and reused in each pass.
            ZEVA_freqz_partial(zj, F, E[(size_t)j]);
        }
        for (int pass = 0; pass < 100; pass++) {
            ZUTA_doublearray_clear(vc);
            for (int i = 0; i < p; i++)
                ZUTA_doublearray_add(vc, ZEVA_matrix_get(v, i, 0));
            ZEVA_freqz_partial(vc, F, A);
            // h is what the present predictor implies at each lag; multiplying it by the inverse
            // gives the next estimate u, towards which v is moved.
            for (int j = 0; j < p; j++)
                ZEVA_matrix_set(h, j, 0, ZEVA_mean_freqz(E[(size_t)j], A));
            ZEVA_matrix_dot(Rinv, h, u);
            ZEVA_matrix_interpolate(v, u, step);
            double v0 = ZEVA_matrix_get(v, 0, 0);
            if (!isfinite(v0) || v0 == 0.0)
                break;
            ZEVA_matrix_divide(v, v0);
            // The first pass has no earlier h to compare with, so convergence is tested from the
            // second on. The limit of 100 passes ends the loop when the tolerance is not met.
            bool done = pass > 0 && ZEVA_matrix_meandiff(h, hprev) < tolerance;
            ZEVA_matrix_interpolate(hprev, h, 1.0);
            if (done)
                break;
        }
        bool finite = true;
        for (int i = 0; i < p; i++)
            finite = finite && isfinite(ZEVA_matrix_get(v, i, 0));
        for (int i = 0; i < p; i++)
            ZUTA_doublearray_add(a, finite ? ZEVA_matrix_get(v, i, 0) : i == 0 ? 1.0 : 0.0);
        for (ZUTA_complexdoublearray *e : E)
            ZUTA_complexdoublearray_delete(e);
        ZUTA_complexdoublearray_delete(A);
        ZUTA_doublearray_delete(zj);
        ZUTA_doublearray_delete(vc);
    }
    ZEVA_matrix_delete(Rinv);
    ZEVA_matrix_delete(v);
    ZEVA_matrix_delete(u);
    ZEVA_matrix_delete(h);
    ZEVA_matrix_delete(hprev);
}

int ZEVA_lfilter(const ZUTA_doublearray *x, const ZUTA_doublearray *b, const ZUTA_doublearray *a,
                 const ZUTA_doublearray *xhist, const ZUTA_doublearray *yhist, ZUTA_doublearray *y)
{
    // y is emptied before the inputs are measured and is read back during the loop, so it must not
    // be the same array as any input.
    ZUTA_doublearray_clear(y);
    int na = ZUTA_doublearray_sz(a), nb = ZUTA_doublearray_sz(b), n = ZUTA_doublearray_sz(x);
    double a0 = na ? _d(a, 0) : 1.0;
    if (a0 == 0.0 || !ZUTA_doublearray_extend(y, n))
        return 0;
    int nxh = ZUTA_doublearray_sz(xhist), nyh = ZUTA_doublearray_sz(yhist);
    // Negative positions count back from the end of the history: with 3 stored values, -1 reads
    // entry 2, -3 reads entry 0 and -4 gives 0.
    auto xin = [&](int i) { return i >= 0 ? _d(x, i) : -i <= nxh ? _d(xhist, nxh + i) : 0.0; };
    for (int t = 0; t < n; t++) {
        double acc = 0.0;
        for (int k = 0; k < nb; k++)
            acc += _d(b, k) * xin(t - k);
        for (int k = 1; k < na; k++) {
            int i = t - k;
            double yk = i >= 0 ? _d(y, i) : -i <= nyh ? _d(yhist, nyh + i) : 0.0;
            acc -= _d(a, k) * yk;
        }
        ZUTA_doublearray_add(y, acc / a0);
    }
    return 1;
}

ZUTA_complexdouble polyval(const ZUTA_doublearray *c, ZUTA_complexdouble z)
{
    ZUTA_complexdouble acc = {0.0, 0.0};
    for (int k = ZUTA_doublearray_sz(c) - 1; k >= 0; k--) {
        // Horner's step from the highest power down. The new real part waits in re because the
        // imaginary part still needs the old one. An empty c gives 0.
        double re = acc.real * z.real - acc.imag * z.imag + _d(c, k);
        acc.imag = acc.real * z.imag + acc.imag * z.real;
        acc.real = re;
    }
    return acc;
}

double ZEVA_realpolyval(const ZUTA_doublearray *c, double x) { return polyval(c, {x, 0.0}).real; }

void ZEVA_freqz_partial(const ZUTA_doublearray *c, int n, ZUTA_complexdoublearray *out)
{
    ZUTA_complexdoublearray_clear(out);
    if (n < 1 || !ZUTA_complexdoublearray_extend(out, n))
        return;
    for (int k = 0; k < n; k++) {
        // The frequencies start at 0 and stop one step short of pi; with n = 128, k = 64 is pi /
        // 2.
        double w = -(double)k * _PI / (double)n;
        ZUTA_complexdouble v = polyval(c, {cos(w), sin(w)});
        ZUTA_complexdoublearray_add(out, v.real, v.imag);
    }
}

double ZEVA_mean_freqz(const ZUTA_complexdoublearray *A, const ZUTA_complexdoublearray *B)
{
    int n = ZUTA_complexdoublearray_sz(A), nb = ZUTA_complexdoublearray_sz(B);
    if (n > nb)
        n = nb;
    double re = 0.0, im = 0.0;
    int used = 0;
    for (int k = 0; k < n; k++) {
        ZUTA_complexdouble b = ZUTA_complexdoublearray_idx(B, k);
        if (b.real == 0.0 && b.imag == 0.0)
            continue;
        ZUTA_complexdouble q = _cdiv(ZUTA_complexdoublearray_idx(A, k), b);
        re += q.real;
        im += q.imag;
        used++;
    }
    // The magnitude is taken after averaging, so phases can cancel: quotients 1 and -1 give 0, not
    // 1. The divisor counts only the points used.
    return used ? hypot(re / used, im / used) : 0.0;
}

double ZEVA_norm_signal(ZUTA_doublearray *x)
{
    int n = ZUTA_doublearray_sz(x);
    double e = 0.0;
    for (int i = 0; i < n; i++)
        e += _d(x, i) * _d(x, i);
    if (!(e > 0.0))
        return 0.0;
    // For x = 3, 4 this is 5 / 2 = 2.5 and the result is 1.2, 1.6. The squares then sum to n * n,
    // not to 1. The test before it also turns away an empty x, so n is not 0 here.
    double s = sqrt(e) / n;
    for (int i = 0; i < n; i++)
        ZUTA_doublearray_replace(x, i, _d(x, i) / s);
    return s;
}
