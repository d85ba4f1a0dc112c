// Kaiser window design.
#include "sp/kaiser.h"

#include <cmath>

#include "sp/basic.h"

namespace quil {

// Evaluates I0 by summing its power series and uses it to shape Kaiser windows, scaled either by
// the peak or by energy. A separate estimate turns attenuation and transition width into the beta
// and order that a caller passes on to the window.
double ai0(double x)
{
    double t = x * x / 4.0;
    if (t < 2e-9)
        return 1.0;
    double sum = 1.0, d = 2.0;
    do {
        // Each factor x^2 / d^2 turns one series term into the next. For x = 2 the terms run 1, 1,
        // 0.25, 0.0278.
        d += 2.0;
        sum += t;
        t *= (x * x) / (d * d);
    } while (t >= sum * 2e-9);
    return sum;
}

double ai0_org(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 100; k++) {
        term *= (x / 2.0) / k;
        sum += term * term;
        if (term * term < sum * 1e-12)
            break;
    }
    return sum;
}

// I0(beta sqrt(1 - u^2)) with u running from -1 to 1.
static double _kaiser_point(long i, long n, double beta)
{
    // u is exactly -1 and 1 at the ends, so the root stays real; n = 5 gives -1, -0.5, 0, 0.5, 1.
    double u = static_cast<double>(2 * i - n + 1) / static_cast<double>(n - 1);
    return ai0(beta * std::sqrt(1.0 - u * u));
}

int kaiser(double *w, long n, double beta)
{
    if (n < 2)
        return 0;
    double peak = ai0(beta);
    for (long i = 0; i < n; i++)
        w[i] = _kaiser_point(i, n, beta) / peak;
    return 1;
}

int kaiser_org(double *w, long n, double beta)
{
    if (n < 2)
        return 0;
    double e = 0.0;
    for (long i = 0; i < n; i++) {
        w[i] = _kaiser_point(i, n, beta);
        e += w[i] * w[i];
    }
    // Makes the squares sum to n.
    double g = std::sqrt(static_cast<double>(n) / e);
    for (long i = 0; i < n; i++)
        w[i] *= g;
    return 1;
}

long getkaiserparam(double attenuation, double width, double *beta, long *order)
{
    double a = attenuation;
    if (a > 50)
        *beta = 0.1102 * (a - 8.7);
    else if (a >= 21)
        *beta = 0.5842 * std::pow(a - 21, 0.4) + 0.07886 * (a - 21);
    else
        *beta = 0.0;
    // Avoids dividing by zero in the order formula.
    if (width == 0)
        width = 0.0001;
    // 2.285 pi
    *order = sp_dtol((a - 8) / (7.1785392134526775 * width));
    return *order;
}

} // namespace quil
