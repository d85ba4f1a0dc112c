// Table search and linear interpolation over ascending tables (x, y) of
// real records, and the sigmoid low-cut weight over spectrum bins.
#ifndef QUIL_SP_INTERP_H
#define QUIL_SP_INTERP_H

#include "sp/vector.h"

namespace quil {

// Bracket [*pos, *pos + 1] of a within ascending x[first .. last]; *len is
// the final bracket length. An exact hit stops at its index. Values outside
// end in the first or last bracket. A range of fewer than two entries ends
// the process with status 1 after "Erorr: binary search\n".
void bisearch(double *x, long first, long last, double a, long *len, long *pos);
// Linear interpolation (extrapolation outside) at every xi, each located by
// bisearch; the table is the common prefix of x and y and needs two entries.
DVECTOR interp1lq(DVECTOR x, DVECTOR y, DVECTOR xi);
// The same for ascending queries by one forward scan. Once a query lies
// past the table, it and all later ones take the last computed value; a
// one-entry table gives y[0] everywhere. Queries never bracketed (the grid
// starts below the table) stay 0.
DVECTOR interp1q(DVECTOR x, DVECTOR y, DVECTOR xi);
// trunc(fftl/2) + 1 weights 1 / (1 + exp(-(f - cutoff) / width)) with
// f = (k + 1) fs / fftl.
DVECTOR sb_xlowcutwin(double fs, double width, double cutoff, long fftl);

} // namespace quil

#endif
