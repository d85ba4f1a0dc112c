// Numeric subroutines of the analysis routines: a singular value
// decomposition over 1-based arrays with its record wrapper, the
// pseudo-inverse and small matrix helpers, and a mono WAV writer and reader
// (16-bit PCM written; 16-bit PCM and 32-bit float read). Fatal conditions
// print their message to stderr and end the process.
#ifndef QUIL_ANALYSIS_STRAIGHT_SUB_H
#define QUIL_ANALYSIS_STRAIGHT_SUB_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

// Prints the message in its frame and ends the process with status 1.
[[noreturn]] void ss_nrerror(const char *msg);
// 1-based block: indices nl .. nh are valid. Failure ends the process.
double *ss_dvector(long nl, long nh);
void ss_free_dvector(double *v, long nl);

// sqrt(a^2 + b^2) without overflow.
double ss_pythag(double a, double b);
// In place over 1-based a[1..m][1..n] (a becomes U), w[1..n] and
// v[1..n][1..n]; the singular values are not sorted. Reentrant; m < n is
// allowed. No convergence in 30 sweeps ends the process.
void ss_svdcmp(double **a, long m, long n, double *w, double **v);
// A (m x n) becomes U, w (n values) the singular values and V (n x n) the
// right singular vectors. Refused with a message (nothing changed) when w
// or V do not match A's columns.
void ss_svd(DMATRIX A, DVECTOR w, DMATRIX V);
// n x m pseudo-inverse; singular values below tol x the largest count as 0.
DMATRIX ss_xinvmat_svd(DMATRIX A, double tol);
DMATRIX ss_xtrans_mat(DMATRIX A);
// Null with "Can't multi matrixes\n" when A's columns differ from B's rows.
DMATRIX ss_xmulti_mat(DMATRIX A, DMATRIX B);
DMATRIX ss_xvec2matcol(DVECTOR v);
DMATRIX ss_xdmclone(DMATRIX A);

// 44-byte header, then the samples in host byte order. "-" or "stdout" as
// the file name writes to the standard output.
void writessignal_wav(const char *path, SVECTOR x, double fs);
// The first 44 bytes of the file (zeros past a shorter file), or null.
unsigned char *xreadheader_wav(const char *path);
// Fatal unless the file is a 16-bit or 32-bit float RIFF/WAVE file with the
// "data" chunk at byte 36.
void check_header(const char *path, double *fs, int *is_float, int verbose);
// The samples as doubles (float files scaled by 32000); a header-only file
// gives an empty vector. Any failure ends the process.
DVECTOR xread_wavfile(const char *path, double *fs, int verbose);

// The checks under the fatal readers, for callers that must survive bad
// files: 0 on success, else one of the WAV_ codes.
enum { WAV_OK = 0, WAV_OPEN = 1, WAV_NOT_WAV = 2, WAV_WIDTH = 3, WAV_READ = 4 };
int wav_check_header(const unsigned char *header, double *fs, int *is_float);
// Null with *error set on failure.
DVECTOR wav_read(const char *path, double *fs, int *error);

} // namespace quil

#endif
