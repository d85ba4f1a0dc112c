// Conversions between mel-cepstra, linear-frequency cepstra, one-sided
// magnitude spectra and frame powers for the STRAIGHT road: the frequency
// warping (a first-order all-pass recursion with a work buffer kept for
// each thread), cepstrum <-> spectrum, powers, and a reader of cepstrum files.
// Results of x-functions are new records the caller frees.
#ifndef QUIL_HTS_STRAIGHT_VCONV_SUB_H
#define QUIL_HTS_STRAIGHT_VCONV_SUB_H

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

// c2[0..m2] from c1[0..m1] warped by alpha (-alpha undoes it); all zeros
// for m1 < 0.
void freqt(const double *c1, long m1, double *c2, long m2, double alpha);

DVECTOR xcep2mpmcep(DVECTOR c, long m, long fftl, int with_c0, int to_linear, double alpha);
DMATRIX xcepg2mpmcepg(DMATRIX c, long m, long fftl, int with_c0, int to_linear, double alpha);
DVECTOR xcep2mcep(DVECTOR c, long m, long fftl, int with_c0, int to_linear, double alpha);
DMATRIX xcepg2mcepg(DMATRIX c, long m, long fftl, int with_c0, int to_linear, double alpha);

// Complex spectrum (fftl) and its first fftl/2 + 1 real parts.
DVECTOR xget_cep2spw(DVECTOR c, long fftl);
DVECTOR xget_cep2vec(DVECTOR c, long fftl);
DMATRIX xget_cepg2spg(DMATRIX c, long fftl);
DVECTOR xget_spw2cep(DVECTOR s, long m, int with_c0);
DVECTOR xget_vec2cep(DVECTOR v, long m, int with_c0);
DMATRIX xget_spg2cepg(DMATRIX s, long m, int with_c0);
// Ends the process when m has more than fftl/2 + 1 columns.
DMATRIX xget_fftmat(DMATRIX m, long fftl, long columns, int inverse);

double spvec2pow(DVECTOR v, int decibel);
DVECTOR xspg2pow_norm(DMATRIX s);
DVECTOR xget_spg2powvec(DMATRIX s, int log);
DVECTOR xget_wave2powvec(DVECTOR x, double fs, double win_ms, double shift_ms, long frames, int log);
// Null after a message when the file cannot be opened or read.
DMATRIX xread_dfcep2spg(const char *path, long dim, long fftl, int minimum_phase, int float32, int power,
                        double fs, double shift_ms, double alpha);

double *dalloc(int n);
void fillz(double *p, int n);

}  // namespace quil

#endif
