// Cubic splines and their evaluation.
#include "hts/spline.h"

namespace quil {

// Computes cubic spline coefficients and evaluates the curve, its derivative and its integral from
// them. spline must succeed first, as its b, c and d feed seval, deriv and sinteg. These find the
// piece for u through _interval, which keeps its last answer in *last. Outside the knots the end
// cubics are extended.
int spline(int n, int end1, int end2, double slope1, double slope2, const double x[],
           const double y[], double b[], double c[], double d[], int *iflag)
{
    *iflag = 0;
    if (n < 2) {
        *iflag = 1;
        return 0;
    }
    // The negated test also refuses NaN, and strict order keeps the divisions by step widths below
    // from hitting zero.
    for (int i = 0; i < n - 1; i++)
        if (!(x[i] < x[i + 1])) {
            *iflag = 2;
            return 0;
        }
    // Two knots give a straight line, whatever end slopes were asked for.
    if (n == 2) {
        b[0] = b[1] = (y[1] - y[0]) / (x[1] - x[0]);
        c[0] = c[1] = d[0] = d[1] = 0.0;
        return 0;
    }
    const int nm1 = n - 1;
    // Tridiagonal system: d off-diagonal, b diagonal, c right-hand side.
    d[0] = x[1] - x[0];
    c[1] = (y[1] - y[0]) / d[0];
    for (int i = 1; i < nm1; i++) {
        d[i] = x[i + 1] - x[i];
        b[i] = 2.0 * (d[i - 1] + d[i]);
        c[i + 1] = (y[i + 1] - y[i]) / d[i];
        c[i] = c[i + 1] - c[i];
    }
    b[0] = -d[0];
    b[nm1] = -d[n - 2];
    c[0] = c[nm1] = 0.0;
    // With three knots the right-hand ends stay 0, which by default yields a parabola: x = 0, 1, 2
    // with y = 0, 1, 4 gives b[0] = 0, c[0] = 1, d[0] = 0.
    if (n > 3) {
        c[0] = c[2] / (x[3] - x[1]) - c[1] / (x[2] - x[0]);
        c[nm1] = c[n - 2] / (x[nm1] - x[n - 3]) - c[n - 3] / (x[n - 2] - x[n - 4]);
        c[0] = c[0] * d[0] * d[0] / (x[3] - x[0]);
        c[nm1] = -c[nm1] * d[n - 2] * d[n - 2] / (x[nm1] - x[n - 4]);
    }
    if (end1 == 1) {
        b[0] = 2.0 * (x[1] - x[0]);
        c[0] = (y[1] - y[0]) / (x[1] - x[0]) - slope1;
    }
    if (end2 == 1) {
        b[nm1] = 2.0 * (x[nm1] - x[n - 2]);
        c[nm1] = slope2 - (y[nm1] - y[n - 2]) / (x[nm1] - x[n - 2]);
    }
    for (int i = 1; i < n; i++) {
        const double t = d[i - 1] / b[i - 1];
        b[i] -= t * d[i - 1];
        c[i] -= t * c[i - 1];
    }
    c[nm1] /= b[nm1];
    for (int i = n - 2; i >= 0; i--)
        c[i] = (c[i] - d[i] * c[i + 1]) / b[i];
    // Must precede the loop, which replaces the step widths in d and scales c. Until then c holds
    // a sixth of the second derivative.
    b[nm1] = (y[nm1] - y[n - 2]) / d[n - 2] + d[n - 2] * (c[n - 2] + 2.0 * c[nm1]);
    for (int i = 0; i < nm1; i++) {
        b[i] = (y[i + 1] - y[i]) / d[i] - d[i] * (c[i + 1] + 2.0 * c[i]);
        d[i] = (c[i + 1] - c[i]) / d[i];
        c[i] = 3.0 * c[i];
    }
    c[nm1] = 3.0 * c[nm1];
    d[nm1] = d[n - 2];
    return 0;
}

// Interval of u: the cached one when it holds u, else by bisection; before
// x[0] gives 0, at or after x[n-1] gives n - 1.
static int _interval(int n, double u, const double x[], int *last)
{
    int i = *last;
    if (i < 0 || i >= n - 1)
        i = 0;
    // Both ends count as inside, so u on a knot may stay in the left piece; value and slope agree
    // there.
    if (n >= 2 && x[i] <= u && u <= x[i + 1]) {
        *last = i;
        return i;
    }
    // For knots 0, 1, 2, 3 and u = 2.5, lo moves to 2, then hi to 3, giving 2.
    int lo = 0, hi = n;
    while (hi > lo + 1) {
        const int k = (lo + hi) / 2;
        if (u < x[k])
            hi = k;
        else
            lo = k;
    }
    *last = lo;
    return lo;
}

double seval(int n, double u, const double x[], const double y[], const double b[],
             const double c[], const double d[], int *last)
{
    if (n < 1)
        return 0.0;
    if (n == 1)
        return y[0];
    const int i = _interval(n, u, x, last);
    const double w = u - x[i];
    return y[i] + w * (b[i] + w * (c[i] + w * d[i]));
}

double deriv(int n, double u, const double x[], const double b[], const double c[],
             const double d[], int *last)
{
    if (n < 2)
        return 0.0;
    const int i = _interval(n, u, x, last);
    const double w = u - x[i];
    return b[i] + w * (2.0 * c[i] + 3.0 * w * d[i]);
}

static double _piece_integral(double w, double y, double b, double c, double d)
{
    return w * (y + w * (b / 2.0 + w * (c / 3.0 + w * d / 4.0)));
}

double sinteg(int n, double u, const double x[], const double y[], const double b[],
              const double c[], const double d[], int *last)
{
    if (n < 1)
        return 0.0;
    if (n == 1)
        return y[0] * (u - x[0]);
    const int i = _interval(n, u, x, last);
    double sum = 0.0;
    // Whole pieces before u are summed, then the partial one. u before x[0] makes the width, and
    // so the direction of integration, negative.
    for (int k = 0; k < i; k++)
        sum += _piece_integral(x[k + 1] - x[k], y[k], b[k], c[k], d[k]);
    return sum + _piece_integral(u - x[i], y[i], b[i], c[i], d[i]);
}

}  // namespace quil
