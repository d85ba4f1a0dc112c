// Table search and interpolation.
#include "sp/interp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quil {

// Locates queries in an ascending table and interpolates linearly between the two neighbouring
// entries, and separately builds a sigmoid weight curve. One interpolator bisects afresh for each
// query and so accepts them in any order; the other moves a single index forward and depends on
// ascending queries. Both hand the bracket index to the same helper.
void bisearch(double *x, long first, long last, double a, long *len, long *pos)
{
    long lo = first, hi = last;
    for (;;) {
        long n = hi - lo + 1;
        *len = n;
        *pos = lo;
        if (n < 2) {
            std::fputs("Erorr: binary search\n", stderr);
            std::exit(1);
        }
        if (n == 2)
            return;
        // With n >= 3, mid lies strictly between lo and hi, so the range shrinks each pass and mid
        // + 1 stays within it. The end entries are never compared.
        long mid = lo + n / 2;
        if (x[mid] > a) {
            hi = mid;
        } else if (x[mid] < a) {
            lo = mid;
        } else {
            // An exact hit, or a NaN that no comparison would ever move.
            *pos = mid;
            return;
        }
    }
}

static double _lerp(const double *x, const double *y, long j, double q)
{
    // Repeated table positions would divide by zero; the left value is taken.
    if (x[j + 1] == x[j])
        return y[j];
    // For x = 1, 3 and y = 10, 20, q = 2.5 gives (0.5 * 10 + 1.5 * 20) / 2 = 17.5.
    return ((x[j + 1] - q) * y[j] + (q - x[j]) * y[j + 1]) / (x[j + 1] - x[j]);
}

DVECTOR interp1lq(DVECTOR x, DVECTOR y, DVECTOR xi)
{
    long n = std::min(x->length, y->length);
    DVECTOR r = xdvalloc(xi->length);
    for (long k = 0; k < xi->length; k++) {
        long len, j;
        bisearch(x->data, 0, n - 1, xi->data[k], &len, &j);
        r->data[k] = _lerp(x->data, y->data, j, xi->data[k]);
    }
    return r;
}

DVECTOR interp1q(DVECTOR x, DVECTOR y, DVECTOR xi)
{
    long n = std::min(x->length, y->length);
    DVECTOR r = xdvalloc(xi->length);
    if (n < 1)
        return r;
    if (n == 1) {
        std::fill(r->data, r->data + r->length, y->data[0]);
        return r;
    }
    const double *xd = x->data;
    long j = 0, filled = 0;
    for (long k = 0; k < xi->length; k++) {
        double q = xi->data[k];
        // j is never moved back, which makes the scan linear overall. A NaN query fails both
        // comparisons and runs j to the end, stopping the scan.
        while (j < n - 1 && !(xd[j] <= q && q <= xd[j + 1]))
            j++;
        if (j >= n - 1)
            break;
        r->data[k] = _lerp(xd, y->data, j, q);
        filled = k + 1;
    }
    if (filled > 0)
        std::fill(r->data + filled, r->data + r->length, r->data[filled - 1]);
    return r;
}

DVECTOR sb_xlowcutwin(double fs, double width, double cutoff, long fftl)
{
    DVECTOR w = xdvalloc(fftl / 2 + 1);
    for (long k = 0; k < w->length; k++) {
        // Bin 0 stands at fs / fftl, not at zero frequency; f equal to cutoff weighs 0.5.
        double f = static_cast<double>(k + 1) * fs / static_cast<double>(fftl);
        w->data[k] = 1.0 / (1.0 + std::exp(-(f - cutoff) / width));
    }
    return w;
}

} // namespace quil
