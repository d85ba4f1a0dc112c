// Kaiser windows for windowed-sinc design: I0 by its power series, the
// window, and the classic estimate of the shape parameter and order from a
// stopband attenuation and a transition width. No state.
#ifndef QUIL_SP_KAISER_H
#define QUIL_SP_KAISER_H

namespace quil {

// Zeroth-order modified Bessel function of the first kind.
double ai0(double x);
double ai0_org(double x);
// Peak-normalised window in w[0 .. n-1]; 0 and nothing written for n < 2.
int kaiser(double *w, long n, double beta);
// Unnormalised window scaled to unit mean energy; 0 for n < 2.
int kaiser_org(double *w, long n, double beta);
// beta and the order for attenuation (dB) and width; returns the order.
long getkaiserparam(double attenuation, double width, double *beta, long *order);

} // namespace quil

#endif
