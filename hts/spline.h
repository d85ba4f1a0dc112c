// Interpolating cubic splines: on [x[i], x[i+1]] the spline is
// y[i] + b[i] w + c[i] w^2 + d[i] w^3 with w = u - x[i]. The evaluators keep
// the interval of the previous call in *last (caller-owned, start at 0).
#ifndef QUIL_HTS_SPLINE_H
#define QUIL_HTS_SPLINE_H

namespace quil {

// Fills b, c, d for n knots. end1 / end2 = 1 impose the first derivative
// slope1 at x[0] / slope2 at x[n-1]; other values give the default ends
// (third derivative matched to the cubic through the four end knots).
// *iflag: 0 done, 1 n < 2, 2 x not strictly increasing (nothing computed).
// Returns 0.
int spline(int n, int end1, int end2, double slope1, double slope2, const double x[],
           const double y[], double b[], double c[], double d[], int *iflag);

double seval(int n, double u, const double x[], const double y[], const double b[],
             const double c[], const double d[], int *last);
double deriv(int n, double u, const double x[], const double b[], const double c[],
             const double d[], int *last);
// Integral of the spline from x[0] to u.
double sinteg(int n, double u, const double x[], const double y[], const double b[],
              const double c[], const double d[], int *last);

}  // namespace quil

#endif
