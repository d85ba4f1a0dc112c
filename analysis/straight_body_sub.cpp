// F0 files and helpers, the index-carrying quicksort, window tables and FFT
// helpers of the analysis routines.
#include "analysis/straight_body_sub.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/voperate.h"

namespace quil {

// Reads and resamples F0 tracks, guesses an F0 for unvoiced frames, sorts with an index, and
// builds the windows and short-time spectra of the analysis. A track file is a shift line followed
// by one value per frame; xdvread_cf0file wraps the reader that reports errors by code and ends
// the process instead. The sorting entry points share one partition routine, and the spectrum
// helpers share one windowing step before their transform. An F0 of 0 means unvoiced throughout.
// Vectors returned here are new and belong to the caller.
static const char _F0_FORMAT[] = "Error xdvread_cf0file: file format\n";
// One piece of a line: at most 190 characters and the NUL.
static const int _PIECE = 191;

// The shift after the key: digits and '.' up to the first other character.
static bool _shift_value(const char *line, double *shift)
{
    const char *p;
    if (std::strncmp(line, "# FrameShift=", 13) == 0)
        p = line + 13;
    else if (std::strncmp(line, "#FrameShift=", 12) == 0)
        p = line + 12;
    else
        return false;
    char num[_PIECE];
    size_t k = 0;
    // Reading stops at the first character that is neither a digit nor a point, so "5.0ms" gives 5
    // and "5e1" gives 5 as well. With nothing to read the shift is 0, yet the key still counts as
    // found.
    while ((std::isdigit(static_cast<unsigned char>(p[k])) || p[k] == '.') && k + 1 < sizeof num) {
        num[k] = p[k];
        k++;
    }
    num[k] = '\0';
    *shift = std::strtod(num, nullptr);
    return true;
}

static double _frame_value(char *line)
{
    // Keeps the first column: "123.4 0.9" reads as 123.4. A blank line or a word that is no number
    // reads as 0 and still takes up a frame, so later frames keep their times.
    line[std::strcspn(line, " \n")] = '\0';
    double v = std::strtod(line, nullptr);
    // "nan" and "inf" read as numbers; neither is an F0.
    if (!std::isfinite(v) || v < 0.0)
        return 0.0;
    return v;
}

DVECTOR read_cf0file(const char *path, double *shift, int *error)
{
    FILE *fp = std::fopen(path, "rt");
    if (!fp) {
        *error = CF0_OPEN;
        return nullptr;
    }
    char line[_PIECE];
    if (!std::fgets(line, sizeof line, fp)) {
        std::fclose(fp);
        *error = CF0_FORMAT;
        return nullptr;
    }
    // shift is written once the key has matched; on the earlier failures it keeps the caller's
    // value.
    if (!_shift_value(line, shift)) {
        std::fclose(fp);
        *error = CF0_NOKEY;
        return nullptr;
    }
    std::vector<double> v;
    while (std::fgets(line, sizeof line, fp))
        v.push_back(_frame_value(line));
    std::fclose(fp);
    *error = CF0_OK;
    return xdvsetnew(v.data(), static_cast<long>(v.size()));
}

DVECTOR xdvread_cf0file(const char *path, double *shift)
{
    int e = CF0_OK;
    DVECTOR f = read_cf0file(path, shift, &e);
    if (e == CF0_OPEN)
        std::fprintf(stderr, "Can't open file: %s\n", path);
    else if (e == CF0_FORMAT)
        std::fputs(_F0_FORMAT, stderr);
    if (e != CF0_OK)
        std::exit(1);
    return f;
}

// Output frames of a track of len frames at s source frames per step.
static long _resampled_length(long len, double s)
{
    if (len <= 1)
        return len;
    // The count is the loop's own; a step that would make billions of
    // frames ends like any other failed allocation.
    if (static_cast<double>(len) / s > 2147483647.0) {
        std::fputs("Error xget_interp_f0: too many frames\n", stderr);
        std::exit(1);
    }
    double x = 0.0;
    long k = 0;
    do {
        x += s;
        k++;
    } while (std::floor(x) + 1.0 < static_cast<double>(len));
    // The loop stops once x reaches the last source frame. Landing exactly on a whole position
    // adds the frame at that position: 5 frames at s = 0.5 stop at x = 4 with k = 8 and give 9. At
    // s = 0.75 they stop at 4.5 and give 6, the last at 3.75.
    return x == std::floor(x) ? k + 1 : k;
}

DVECTOR xget_interp_f0(DVECTOR f, double d_old, double d_new)
{
    if (!(d_old > 0.0) || !(d_new > 0.0)) {
        std::fputs("Error F0shift > 0.0[ms]\n", stderr);
        std::exit(1);
    }
    double s = d_new / d_old;
    long len = f->length;
    long n = _resampled_length(len, s);
    DVECTOR y = xdvalloc(n);
    if (len == 1)
        y->data[0] = f->data[0];
    if (len <= 1)
        return y;
    const double *v = f->data;
    for (long k = 0; k < n; k++) {
        double x = static_cast<double>(k) * s;
        double fi = std::floor(x);
        // Holds the last value from the final source frame on, which also keeps v[i + 1] inside
        // the track.
        if (fi >= static_cast<double>(len - 1)) {
            y->data[k] = v[len - 1];
            continue;
        }
        long i = static_cast<long>(fi);
        double t = x - fi;
        // Interpolates when both neighbours are voiced. Next to an unvoiced frame the nearer one
        // is taken, since a mix would invent a low F0: between 0 and 120, t = 0.25 gives 0 and t =
        // 0.5 gives 120.
        if (v[i] * v[i + 1] != 0.0)
            y->data[k] = (1.0 - t) * v[i] + t * v[i + 1];
        else
            y->data[k] = t >= 0.5 ? v[i + 1] : v[i];
    }
    return y;
}

// Sum, voiced and unvoiced counts over frames lo .. hi.
static double _window_guess(const double *f, long lo, long hi, bool *found)
{
    double sum = 0.0;
    long voiced = 0, unvoiced = 0;
    for (long k = lo; k <= hi; k++) {
        sum += f[k];
        if (f[k] != 0.0)
            voiced++;
        else
            unvoiced++;
    }
    *found = sum > 0.0;
    double mean = voiced ? sum / static_cast<double>(voiced) : 0.0;
    double r = static_cast<double>(unvoiced) / static_cast<double>(hi - lo + 1);
    // Mean of the voiced frames, pulled towards 160 Hz by the squared share of unvoiced ones. For
    // 100, 0, 0, 120 the mean is 110 and r is 0.5, giving 50 x 0.25 + 110 = 122.5.
    return (160.0 - mean) * r * r + mean;
}

double sb_extractf0(DVECTOR f, long t, double ahead, double back, double shift)
{
    if (t < 0 || t >= f->length) {
        std::fprintf(stderr, "sb_extractf0: frame %ld outside the track\n", t);
        return 0.0;
    }
    const double *v = f->data;
    if (v[t] > 0.0)
        return v[t];
    long na = shift > 0.0 ? std::max(0L, sp_dtol(ahead / shift)) : 0;
    long nb = shift > 0.0 ? std::max(0L, sp_dtol(back / shift)) : 0;
    // Compares the remaining length with na instead of adding first, so a huge window cannot
    // overflow t + na. The frames ahead are tried first, then those behind, and 160 Hz is the last
    // resort.
    long e = f->length - 1 - t > na ? t + na : f->length - 1;
    bool found;
    double g = _window_guess(v, t, e, &found);
    if (found)
        return g;
    long b = t > nb ? t - nb : 0;
    g = _window_guess(v, b, t, &found);
    return found ? g : 160.0;
}

DVECTOR sb_xtimeexpand(DVECTOR x, LVECTOR o, long base, long n)
{
    if (base < 0 || base >= x->length || n < 1) {
        std::fputs("sb_xtimeexpand: base or length outside the signal\n", stderr);
        return nullptr;
    }
    n = std::min(n, x->length);
    DVECTOR y = xdvalloc(o->length);
    for (long k = 0; k < o->length; k++) {
        long off = o->data[k];
        // Clamps the position to 0 .. n - 1 before adding, so extreme offsets cannot overflow.
        // With n = 10 and base 4, offset 8 reads sample 9, -6 reads 0 and 2 reads 6. Subtracting
        // x[base] makes offset 0 give 0 while base lies below n.
        long p = off > n - 1 - base ? n - 1 : (off < -base ? 0 : base + off);
        y->data[k] = x->data[p] - x->data[base];
    }
    return y;
}

static void _swap(double *a, long *idx, long i, long j)
{
    std::swap(a[i], a[j]);
    if (idx)
        std::swap(idx[i], idx[j]);
}

// Both sorts share the partition; the smaller part is sorted by recursion
// and the larger one by the loop, so the stack stays O(log n) also for
// sorted and reversed input (the time stays quadratic there).
static void _quicksort(double *a, long left, long right, long *idx)
{
    while (left < right) {
        double p = a[left];
        long i = left, j = right;
        // Both scans stop at values equal to the pivot and swap them, so the order of equal values
        // is not kept. For 3, 1, 2 the pivot 3 trades places with 2, leaving 2, 1 to the left and
        // 3 in place.
        while (i <= j) {
            while (i < right && a[i] < p)
                i++;
            while (j > left && a[j] > p)
                j--;
            if (i <= j) {
                _swap(a, idx, i, j);
                i++;
                j--;
            }
        }
        if (j - left < right - i) {
            _quicksort(a, left, j, idx);
            left = i;
        } else {
            _quicksort(a, i, right, idx);
            right = j;
        }
    }
}

void ss_quicksort(double *a, long left, long right, LVECTOR index) { _quicksort(a, left, right, index ? index->data : nullptr); }

void quicksort(double *a, long left, long right, long *index) { _quicksort(a, left, right, index); }

LVECTOR ss_xqsortidx(double *a, long n)
{
    n = std::max(n, 0L);
    LVECTOR idx = xlvalloc(n);
    // Sorting works on a copy, so a keeps its order: 30, 10, 20 gives the index 1, 2, 0. At least
    // one element is requested because malloc(0) may return null, which would look like a failure.
    double *copy = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(std::max(n, 1L))));
    if (!copy) {
        std::fputs("Can't malloc\n", stderr);
        std::exit(1);
    }
    for (long k = 0; k < n; k++) {
        copy[k] = a[k];
        idx->data[k] = k;
    }
    _quicksort(copy, 0, n - 1, idx->data);
    std::free(copy);
    return idx;
}

static double _tri(double v) { return std::max(0.0, 1.0 - std::fabs(v)); }

// x divided by sum(x) by the library's rule.
static void _normalise(DVECTOR x, double sum)
{
    for (long k = 0; k < x->length; k++)
        x->data[k] = sb_div(x->data[k], sum);
}

static void _normalise(DVECTOR x) { _normalise(x, dvsum(x)); }

DVECTOR sb_xwintable(long n, double *sum)
{
    DVECTOR w = xdvalloc(n);
    double half = static_cast<double>(n) / 2.0, s = 0.0;
    for (long i = 0; i < w->length; i++) {
        // u runs from just above -4 to 4, so the Gaussian is cut where it has fallen to about
        // 0.0003. The table is left unscaled; the optional sum lets the caller normalise.
        double u = (static_cast<double>(i) + 1.0 - half) * 8.0 / static_cast<double>(n);
        w->data[i] = std::exp(-0.5 * u * u);
        s += w->data[i];
    }
    if (sum)
        *sum = s;
    return w;
}

// u = (i - n/2) b / n, integer n/2.
static double _lag(long i, double b, long n) { return static_cast<double>(i - n / 2) * b / static_cast<double>(n); }

DVECTOR sb_xgetsmoothwin_s(double b, long n)
{
    DVECTOR w = xdvalloc(n);
    for (long i = 0; i < w->length; i++) {
        double u = _lag(i, b, n);
        // One unit of u is n / b bins. The negative triangles one unit out counter the blurring of
        // the central one, so the window dips below zero and its users need a rectifier.
        w->data[i] = 1.4214 * _tri(u) - 0.2107 * (_tri(u - 1.0) + _tri(u + 1.0));
    }
    _normalise(w);
    return w;
}

DVECTOR sb_xgetsmoothwin_s2(double b, long n)
{
    DVECTOR w = xdvalloc(n);
    for (long i = 0; i < w->length; i++) {
        double u = _lag(i, b, n);
        w->data[i] = 1.6495 * _tri(u) - 0.4031 * (_tri(u - 1.0) + _tri(u + 1.0)) +
                     0.0985 * (_tri(u - 2.0) + _tri(u + 2.0));
    }
    _normalise(w);
    return w;
}

DVECTOR sb_xgetsmoothwin(double x)
{
    long m = x >= 1.0 ? sp_dtol(std::floor(x)) : 0;
    DVECTOR w = xdvalloc(2 * m + 1);
    for (long j = -m; j <= m; j++)
        w->data[j + m] = 1.0 - static_cast<double>(std::labs(j)) / x;
    // Needed for x = 0, where the loop computes 0 / 0 at the centre. For x = 4 there are 9 taps
    // with zeros at both ends.
    w->data[m] = 1.0;
    _normalise(w);
    return w;
}

static double _centred(long i, long n) { return static_cast<double>(i + 1 - n / 2); }

DVECTOR sb_xgetdoublewin(double b, long n, double s)
{
    DVECTOR w = xdvalloc(n);
    double abssum = 0.0;
    for (long i = 0; i < w->length; i++) {
        double v = _centred(i, n) / b;
        w->data[i] = std::exp(-M_PI * (v - 0.5) * (v - 0.5)) - std::exp(-M_PI * (v + 0.5) * (v + 0.5));
        abssum += std::fabs(w->data[i]);
    }
    // The two lobes have opposite signs and nearly cancel, so the plain sum cannot serve as
    // divisor: it is 2s when s is given, otherwise the sum of magnitudes.
    _normalise(w, s > 0.0 ? 2.0 * s : abssum);
    return w;
}

DVECTOR sb_xgetsinglewin(double b, long n, double *sum)
{
    DVECTOR w = xdvalloc(n);
    double abssum = 0.0;
    for (long i = 0; i < w->length; i++) {
        double v = _centred(i, n) / b;
        w->data[i] = std::exp(-M_PI * v * v);
        abssum += std::fabs(w->data[i]);
    }
    _normalise(w, abssum);
    if (sum)
        *sum = abssum;
    return w;
}

DVECTOR sb_xgetsinglewin2(double b, long n, double c)
{
    DVECTOR w = xdvalloc(n);
    double sq = 0.0;
    for (long i = 0; i < w->length; i++) {
        // c above 1 widens the window by that factor; smaller values leave it as it is. Unlike
        // sb_xgetsinglewin this one is scaled to unit energy, not unit sum.
        double v = _centred(i, n) / b / std::max(1.0, c);
        w->data[i] = std::exp(-M_PI * v * v);
        sq += w->data[i] * w->data[i];
    }
    _normalise(w, std::sqrt(sq));
    return w;
}

DVECTOR sb_xgetdoublewin2(DVECTOR w, double b, long n, double g)
{
    DVECTOR y = xdvalloc(std::min(std::max(n, 0L), w->length));
    // The sine turns the even window into an odd one that is zero at sample n/2 - 1.
    for (long i = 0; i < y->length; i++)
        y->data[i] = g * w->data[i] * std::sin(M_PI * _centred(i, n) / b);
    return y;
}

DVECTOR sb_xgetpswin(DVECTOR w, double a, double b)
{
    double r = sb_div(b, a);
    DVECTOR y = xdvalloc(w->length);
    // Raising a Gaussian to the power r^2 makes it r times narrower: b = 2 and a = 1 halve its
    // width. The result is scaled to sum 1 again.
    for (long i = 0; i < y->length; i++)
        y->data[i] = std::pow(w->data[i], r * r);
    _normalise(y);
    return y;
}

DVECTOR sb_xcutsig(DVECTOR x, long start, long len)
{
    DVECTOR y = xdvcut(x, start, len);
    double mean = y->length ? dvsum(y) / static_cast<double>(y->length) : 0.0;
    for (long k = 0; k < y->length; k++)
        y->data[k] -= mean;
    return y;
}

DVECTOR sb_xgetdbfftpow(DVECTOR p, DVECTOR q, double e)
{
    DVECTOR y = xdvalloc(std::min(p->length, q->length));
    for (long k = 0; k < y->length; k++) {
        double s = p->data[k] + q->data[k];
        // p and q are added as squared parts, so e applies to the magnitude: 9 and 16 give 5 for e
        // = 1 and 25 for e = 2, where the root is skipped.
        y->data[k] = e == 2.0 ? s : std::pow(std::sqrt(s), e);
    }
    return y;
}

LVECTOR sb_xfindregion(DVECTOR x, double t, int inclusive)
{
    DVECTOR a = xdvabs(x);
    // Finds the indices where the magnitude of x is below t; an inclusive value other than 1
    // selects the strict comparison.
    LVECTOR idx = xdvscfind(a, inclusive == 1 ? "<=" : "<", t);
    xdvfree(a);
    return idx;
}

static DVECTOR _windowed(DVECTOR x, DVECTOR w)
{
    // The shorter of signal and window sets the length, so a frame cut short at the end of a
    // signal needs no special case.
    DVECTOR y = xdvalloc(std::min(x->length, w->length));
    for (long k = 0; k < y->length; k++)
        y->data[k] = x->data[k] * w->data[k];
    return y;
}

DVECTOR sb_xgetfftpow(DVECTOR x, DVECTOR w, long fftl, double e)
{
    DVECTOR s = _windowed(x, w);
    DVECTOR y = xdvfftabs(s, fftl);
    xdvfree(s);
    // The transform already yields magnitudes, so e = 1 needs no further step and e = 2 gives the
    // power spectrum.
    if (e != 1.0)
        for (long k = 0; k < y->length; k++)
            y->data[k] = std::pow(y->data[k], e);
    return y;
}

DVECTOR sb_xgetfftangle(DVECTOR x, DVECTOR w, long fftl)
{
    DVECTOR s = _windowed(x, w);
    DVECTOR y = xdvfftangle(s, fftl);
    xdvfree(s);
    return y;
}

DVECTOR sb_xgetfftgrpdly(DVECTOR x, DVECTOR w, long fftl)
{
    DVECTOR s = _windowed(x, w);
    DVECTOR y = xdvfftgrpdly(s, fftl);
    xdvfree(s);
    return y;
}

} // namespace quil
