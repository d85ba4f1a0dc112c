// Signal and matrix files of the signal-processing library: headerless
// binary files of doubles, floats, 64-bit longs and 16-bit shorts in host
// byte order (swap != 0 reverses the bytes of each element), one-number-per-
// line text files, logical-line and word readers, and text dumps.
//
// A path whose last component is "-" or "stdout" writes to the standard
// output, "-" or "stdin" reads the standard input; neither is closed. File
// writers create the missing directories of their path. Errors go to stderr
// ("can't open file: %s\n" ...); readers then give null.
//
// Line and word readers take the destination's size in bytes and cut what
// does not fit (size - 1 bytes and the NUL); the rest of the line is still
// consumed.
#ifndef QUIL_SP_FILEIO_H
#define QUIL_SP_FILEIO_H

#include <cstddef>
#include <cstdio>

#include "sp/matrix.h"
#include "sp/vector.h"

namespace quil {

// In-place byte reversal of n elements (n <= 0 does nothing).
void swapshort(short *data, long n);
void swaplong(long *data, long n);
void swapfloat(float *data, long n);
void swapdouble(double *data, long n);

// n elements to / from an open stream; a null buffer does nothing. The
// writers never change data. Each returns the elements transferred.
long fwritedouble(const double *data, long n, int swap, FILE *fp);
long fwritefloat(const float *data, long n, int swap, FILE *fp);
long fwritelong(const long *data, long n, int swap, FILE *fp);
long fwriteshort(const short *data, long n, int swap, FILE *fp);
// Doubles as shorts: truncated toward zero to 32 bits, low 16 bits kept.
long fwritedoubletos(const double *data, long n, int swap, FILE *fp);
long freaddouble(double *data, long n, int swap, FILE *fp);
long freadfloat(float *data, long n, int swap, FILE *fp);
long freadlong(long *data, long n, int swap, FILE *fp);
long freadshort(short *data, long n, int swap, FILE *fp);
long freadshorttod(double *data, long n, int swap, FILE *fp);

// Size of the file minus header bytes, at least 0; "-" / "stdin" stats the
// standard input. Failure: message and 0.
long getfilesize(const char *path, long header);

// Binary writers (real parts only).
void writedsignal(const char *path, DVECTOR x, int swap);
void writed2fsignal(const char *path, DVECTOR x, int swap);
void dvwritessignal(const char *path, DVECTOR x, int swap);
void writessignal(const char *path, SVECTOR x, int swap);
void writedmatrix(const char *path, DMATRIX m, int swap);
void writed2fmatrix(const char *path, DMATRIX m, int swap);
void writelmatrix(const char *path, LMATRIX m, int swap);

// Binary readers: (size - header) / element size elements after skipping
// header bytes; null when that is below 1 or the file cannot be read.
DVECTOR xreaddsignal(const char *path, long header, int swap);
DVECTOR xreadf2dsignal(const char *path, long header, int swap);
DVECTOR xdvreadssignal(const char *path, long header, int swap);
FVECTOR xreadfsignal(const char *path, long header, int swap);
SVECTOR xreadssignal(const char *path, long header, int swap);
// Matrices of cols columns, row by row; null (with "wrong data format")
// for cols < 1 or a file that does not hold whole rows.
DMATRIX xreaddmatrix(const char *path, long cols, int swap);
DMATRIX xreadf2dmatrix(const char *path, long cols, int swap);
LMATRIX xreadlmatrix(const char *path, long cols, int swap);

// Logical lines: '#' (not after '\') starts a comment to the end of its
// physical line, '\' + line end joins lines, lines without a non-blank
// character are skipped, byte 255 ends the input. Length stored, or -1 when
// the input ended before a non-blank character.
int fgetline(char *buf, size_t size, FILE *fp);
// The same from stdin, but every unescaped line end ends the line.
int getline(char *buf, size_t size);
// One physical line of at most n - 1 bytes from stdin without its line end;
// null at the end of input.
char *gets0(char *buf, int n);
// Word col (0-based) of the first logical line of text into buf (empty when
// absent); blanks separate words, '\' makes the next character literal.
// The number of words when it exceeds col, else -1.
int sgetcol(char *buf, size_t size, int col, const char *text);
// The same for the next logical line of a stream.
int fgetcol_txt(char *buf, size_t size, int col, FILE *fp);
// First word of the first logical line into label, the rest (inner blanks
// kept) into value; the parts found (1 or 2), -1 for none.
int sscanf_setup(const char *text, char *label, size_t label_size, char *value,
                 size_t value_size);

// Text vectors: the first word of each line that reads as a number.
long getfilesize_txt(const char *path);
int readdvector_txt(const char *path, DVECTOR v);
DVECTOR xreaddvector_txt(const char *path);
// "%f\n" per element; 1, or 0 when the file cannot be opened.
int writedvector_txt(const char *path, DVECTOR v);
// Columns of the first line / number of logical lines; -1 when unreadable.
long getnumcol_txt(const char *path);
long getnumrow_txt(const char *path);
// v[k] = word col of line k, for k below v's length; 1, or 0 unreadable.
int dvreadcol_txt(const char *path, int col, DVECTOR v);
DVECTOR xdvreadcol_txt(const char *path, int col);

// Dumps for inspection; the fdump forms write to fp, the dump forms to
// stdout. A complex element shows as "a + bi" / "a - bi".
void dvfdump(FILE *fp, DVECTOR x);
void fvfdump(FILE *fp, FVECTOR x);
void lvfdump(FILE *fp, LVECTOR x);
void svfdump(FILE *fp, SVECTOR x);
void dvdump(DVECTOR x);
void fvdump(FVECTOR x);
void lvdump(LVECTOR x);
void svdump(SVECTOR x);
void dmfdump(FILE *fp, DMATRIX m);
void lmfdump(FILE *fp, LMATRIX m);
// Vectors side by side, one line per element, up to the shortest; the list
// ends with a null.
void dvnfdump(FILE *fp, DVECTOR x, ...);

} // namespace quil

#endif
