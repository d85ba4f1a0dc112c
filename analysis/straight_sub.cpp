// Singular value decomposition (Golub-Reinsch over 1-based arrays), the
// pseudo-inverse built on it, matrix helpers and the mono WAV files of the
// analysis tools. All scratch is local: the routines are reentrant.
#include "analysis/straight_sub.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sp/fileio.h"
#include "sp/memory.h"
#include "sp/option.h"

namespace quil {

// Decomposes matrices into singular values and vectors, builds pseudo-inverses from them, and
// moves mono audio between WAV files and vectors. ss_svd copies a 0-based matrix into 1-based
// scratch arrays, ss_svdcmp works on those in place, and ss_xinvmat_svd combines the result with
// the transpose and product helpers. For audio input, the 44-byte header is checked first and
// _samples fetches the data only afterwards. Two reading paths share these checks: check_header
// and xread_wavfile end the process on failure, while wav_read hands back an error code. Returned
// matrices and vectors belong to the caller.
void ss_nrerror(const char *msg)
{
    std::fputs("Numerical Recipes run-time error...\n", stderr);
    std::fprintf(stderr, "%s\n", msg);
    std::fputs("...now exiting to system...\n", stderr);
    std::exit(1);
}

// The returned pointer is shifted so that v[nl] is the second allocated double. For nl = 1 and nh
// = 4, calloc gives 5 doubles, the shift is 0, and v[1] to v[4] are valid. An empty range, nh = nl
// - 1, still allocates one double. Values start at zero.
double *ss_dvector(long nl, long nh)
{
    // nh - nl + 2 doubles; a count that overflows or is below 1 cannot be
    // allocated either.
    if (nh < nl - 1 || nh - nl > static_cast<long>(SIZE_MAX / sizeof(double)) - 2)
        ss_nrerror("allocation failure in dvector()");
    size_t count = static_cast<size_t>(nh - nl) + 2;
    double *p = static_cast<double *>(std::calloc(count, sizeof(double)));
    if (!p)
        ss_nrerror("allocation failure in dvector()");
    return p + 1 - nl;
}

// nl must be the value given to ss_dvector, because it rebuilds the address that calloc returned.
// Null is ignored.
void ss_free_dvector(double *v, long nl)
{
    if (v)
        std::free(v + nl - 1);
}

// Dividing the smaller magnitude by the larger keeps the squared ratio at most 1, so the squaring
// cannot overflow. For 3 and 4 the ratio is 0.75 and the result is 4 * sqrt(1.5625) = 5.
double ss_pythag(double a, double b)
{
    double fa = std::fabs(a), fb = std::fabs(b);
    if (fa > fb) {
        double r = fb / fa;
        return fa * std::sqrt(1.0 + r * r);
    }
    // For ordinary numbers a zero fb means that fa is zero too, and the division below would be 0
    // / 0.
    if (fb == 0.0)
        return 0.0;
    double r = fa / fb;
    return fb * std::sqrt(1.0 + r * r);
}

// A zero like counts as positive, so _reflect_col gets a nonzero g even when the diagonal element
// f is 0.
static double _signed(double mag, double like) { return like >= 0.0 ? std::fabs(mag) : -std::fabs(mag); }

// Householder reflection of column i (rows i..m) or row i (columns l..n);
// returns the new diagonal / superdiagonal value.
static double _reflect_col(double **a, long m, long n, long i)
{
    double scale = 0.0;
    for (long k = i; k <= m; k++)
        scale += std::fabs(a[k][i]);
    // An all-zero column needs no reflection, and the scaling below would divide by zero. The 0
    // returned here later tells ss_svdcmp to skip the column.
    if (scale == 0.0)
        return 0.0;
    double s = 0.0;
    for (long k = i; k <= m; k++) {
        a[k][i] /= scale;
        s += a[k][i] * a[k][i];
    }
    double f = a[i][i];
    // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling. For a column
    // (3, 4), scale is 7, f = 3/7, s = 25/49 and g = -5/7, which makes h = -40/49 and the returned
    // value -5.
    double g = -_signed(std::sqrt(s), f);
    double h = f * g - s;
    a[i][i] = f - g;
    for (long j = i + 1; j <= n; j++) {
        double t = 0.0;
        for (long k = i; k <= m; k++)
            t += a[k][i] * a[k][j];
        t /= h;
        for (long k = i; k <= m; k++)
            a[k][j] += t * a[k][i];
    }
    // Undoes the scaling but leaves the reflection vector in the column, because ss_svdcmp
    // rebuilds the left vectors from it. The column (3, 4) ends up as (8, 4).
    for (long k = i; k <= m; k++)
        a[k][i] *= scale;
    return scale * g;
}

static double _reflect_row(double **a, long m, long n, long i, double *rv1)
{
    // The row reflection starts right of the diagonal, so it does not disturb column i, which
    // holds the vector left by _reflect_col.
    long l = i + 1;
    double scale = 0.0;
    for (long k = l; k <= n; k++)
        scale += std::fabs(a[i][k]);
    if (scale == 0.0)
        return 0.0;
    double s = 0.0;
    for (long k = l; k <= n; k++) {
        a[i][k] /= scale;
        s += a[i][k] * a[i][k];
    }
    double f = a[i][l];
    double g = -_signed(std::sqrt(s), f);
    double h = f * g - s;
    a[i][l] = f - g;
    // rv1[l..n] serves as scratch for the vector divided by h. ss_svdcmp has stored rv1[i] already
    // and overwrites each later entry in its own round.
    for (long k = l; k <= n; k++)
        rv1[k] = a[i][k] / h;
    for (long j = l; j <= m; j++) {
        double t = 0.0;
        for (long k = l; k <= n; k++)
            t += a[j][k] * a[i][k];
        for (long k = l; k <= n; k++)
            a[j][k] += t * rv1[k];
    }
    for (long k = l; k <= n; k++)
        a[i][k] *= scale;
    return scale * g;
}

// Columns p and q of x (rows 1..rows) turned by (c, s).
static void _rotate(double **x, long rows, long p, long q, double c, double s)
{
    for (long r = 1; r <= rows; r++) {
        double y = x[r][p], z = x[r][q];
        x[r][p] = y * c + z * s;
        x[r][q] = z * c - y * s;
    }
}

// The stages must keep their order: bidiagonal reduction, building v from the row reflections,
// building the left vectors over a, then QR sweeps that drive rv1 to zero. The reflection vectors
// live in a itself, so v has to be finished before a is rewritten.
void ss_svdcmp(double **a, long m, long n, double *w, double **v)
{
    if (m < 1 || n < 1)
        return;
    double *rv1 = ss_dvector(1, n);
    double g = 0.0, anorm = 0.0;

    // Bidiagonal form: w holds the diagonal, rv1 the superdiagonal.
    for (long i = 1; i <= n; i++) {
        // g still holds the superdiagonal value from row i - 1, or 0 for i = 1. The store must
        // come before _reflect_row, which uses rv1 from i + 1 on as scratch.
        rv1[i] = g;
        w[i] = i <= m ? _reflect_col(a, m, n, i) : 0.0;
        g = (i <= m && i != n) ? _reflect_row(a, m, n, i, rv1) : 0.0;
        // anorm sets the scale for the later tests: x + anorm == anorm holds when x is too small
        // to change anorm in double precision.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Right-hand transformations into v; rows past m were never reflected.
    long l = n + 1;
    // Runs backwards so that each reflection meets the finished lower right block of v. g and l
    // carry rv1[i + 1] and i + 1 over from the previous round; for i = n only v[n][n] is set.
    for (long i = n; i >= 1; i--) {
        if (i < n) {
            if (g != 0.0 && i <= m) {
                // Dividing twice avoids forming the product a[i][l] * g, which could underflow.
                for (long j = l; j <= n; j++)
                    v[j][i] = (a[i][j] / a[i][l]) / g;
                for (long j = l; j <= n; j++) {
                    double s = 0.0;
                    for (long k = l; k <= n; k++)
                        s += a[i][k] * v[k][j];
                    for (long k = l; k <= n; k++)
                        v[k][j] += s * v[k][i];
                }
            }
            for (long j = l; j <= n; j++)
                v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }

    // Left-hand transformations into a, over the min(m, n) reflected columns.
    for (long i = std::min(m, n); i >= 1; i--) {
        l = i + 1;
        g = w[i];
        // Right of the diagonal, row i still holds its row reflection vector. v has been built
        // from it by now, so the space can be cleared.
        for (long j = l; j <= n; j++)
            a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (long j = l; j <= n; j++) {
                double s = 0.0;
                for (long k = l; k <= m; k++)
                    s += a[k][i] * a[k][j];
                // a[i][i] * w[i] equals the h of _reflect_col without its scaling, 8 * -5 = -40
                // for the column (3, 4), so h never had to be stored.
                double f = (s / a[i][i]) * g;
                for (long k = i; k <= m; k++)
                    a[k][j] += f * a[k][i];
            }
            for (long j = i; j <= m; j++)
                a[j][i] *= g;
        } else {
            for (long j = i; j <= m; j++)
                a[j][i] = 0.0;
        }
        // The reflections act on an identity matrix, and its diagonal 1 is added last, after the
        // column has been scaled or cleared.
        a[i][i] += 1.0;
    }

    // Implicit-shift QR on the bidiagonal form, last singular value first.
    for (long k = n; k >= 1; k--) {
        for (int its = 1; its <= 30; its++) {
            bool cancel = true;
            long nm = 0;
            // Looks for a place to split the matrix. A negligible rv1[l] separates the block l..k;
            // a negligible w[nm] stops the search with cancel still true, and rv1[l] must be
            // removed first.
            for (l = k; l >= 1; l--) {
                nm = l - 1;
                // rv1[1] is 0; l == 1 also stops a NaN input from reading w[0 - 1].
                if (l == 1 || std::fabs(rv1[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            if (cancel) {
                // Rotations of column nm against columns l to k remove rv1[l]. Because c starts at
                // 0, the first round sets rv1[l] itself to 0, and the loop ends early once the
                // carried element f is negligible.
                double c = 0.0, s = 1.0;
                for (long i = l; i <= k; i++) {
                    double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = w[i];
                    double h = ss_pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    _rotate(a, m, nm, i, c, s);
                }
            }
            double z = w[k];
            // The block has shrunk to w[k] alone, so this value has converged. A negative one is
            // made positive by negating column k of v as well, which leaves the product of the
            // three factors unchanged.
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (long j = 1; j <= n; j++)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            // Convergence is tested first, so each singular value gets at most 29 shifted sweeps
            // before the process ends.
            if (its == 30)
                ss_nrerror("no convergence in 30 svdcmp iterations");
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            // The shift comes from the 2 x 2 corner at the bottom of the block, and f ends up as
            // the starting value of the sweep. The divisions by h and y rely on the search above
            // having found neither negligible.
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = ss_pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + _signed(g, f))) - h)) / x;
            double c = 1.0, s = 1.0;
            // Each round rotates columns j and j + 1, in v and then in a, and pushes the element
            // that breaks the bidiagonal form one step further down until it leaves the block.
            for (long j = l; j <= nm; j++) {
                long i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = ss_pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                _rotate(v, n, j, i, c, s);
                z = ss_pythag(f, h);
                w[j] = z;
                // A zero z means f and h are both 0. The c and s of the first rotation are then
                // kept, which avoids a division by zero.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                _rotate(a, m, j, i, c, s);
            }
            // The upper edge of the block is cut again, and the leftover f becomes the
            // superdiagonal element beside w[k], which the next pass tests.
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    ss_free_dvector(rv1, 1);
}

// A is overwritten, so a caller that still needs it passes a copy, as ss_xinvmat_svd does. Row 0
// and column 0 of the scratch arrays exist only for the 1-based indexing.
void ss_svd(DMATRIX A, DVECTOR w, DMATRIX V)
{
    long m = A->row, n = A->col;
    if (w->length != n || V->row != n || V->col != n) {
        std::fputs("ss_svd: w and V must match the columns of A\n", stderr);
        return;
    }
    double **a = dmatalloc(m + 1, n + 1);
    double **v = dmatalloc(n + 1, n + 1);
    double *ww = ss_dvector(1, n);
    for (long i = 0; i < m; i++)
        for (long j = 0; j < n; j++)
            a[i + 1][j + 1] = A->data[i][j];
    // The old contents are copied in because ss_svdcmp returns at once for a matrix without rows.
    // The copy back then leaves w and V as they were.
    for (long i = 0; i < n; i++) {
        ww[i + 1] = w->data[i];
        for (long j = 0; j < n; j++)
            v[i + 1][j + 1] = V->data[i][j];
    }
    ss_svdcmp(a, m, n, ww, v);
    for (long i = 0; i < m; i++)
        for (long j = 0; j < n; j++)
            A->data[i][j] = a[i + 1][j + 1];
    for (long i = 0; i < n; i++) {
        w->data[i] = ww[i + 1];
        for (long j = 0; j < n; j++)
            V->data[i][j] = v[i + 1][j + 1];
    }
    ss_free_dvector(ww, 1);
    dmatfree(a, m + 1);
    dmatfree(v, n + 1);
}

// Multiplies V, the reciprocal singular values and the transposed U. When m < n the working copy B
// gets extra rows: a 2 x 3 matrix is decomposed as 3 x 3, and the 3 x 3 product is cut to its
// first 2 columns. A is not changed.
DMATRIX ss_xinvmat_svd(DMATRIX A, double tol)
{
    long m = A->row, n = A->col, r = std::max(m, n);
    DMATRIX B = xdmalloc(r, n);
    for (long i = 0; i < m; i++)
        std::memcpy(B->data[i], A->data[i], sizeof(double) * static_cast<size_t>(n));
    DVECTOR w = xdvalloc(n);
    DMATRIX V = xdmalloc(n, n);
    ss_svd(B, w, V);

    double big = 0.0;
    for (long k = 0; k < n; k++)
        big = std::max(big, w->data[k]);
    // With tol = 1e-6 and a largest value of 100, values below 1e-4 become 0 instead of huge
    // reciprocals. The separate test against 0 matters when t itself is 0, as for a zero matrix.
    double t = tol * big;
    for (long k = 0; k < n; k++)
        w->data[k] = (w->data[k] >= t && w->data[k] != 0.0) ? 1.0 / w->data[k] : 0.0;
    // Scaling column j by w[j] has the effect of a product with a diagonal matrix.
    for (long i = 0; i < n; i++)
        for (long j = 0; j < n; j++)
            V->data[i][j] *= w->data[j];

    DMATRIX Bt = ss_xtrans_mat(B);
    DMATRIX P = ss_xmulti_mat(V, Bt);
    xdmfree(B);
    xdmfree(Bt);
    xdmfree(V);
    xdvfree(w);
    if (m < n) {
        DMATRIX Q = xdmalloc(n, m);
        for (long i = 0; i < n; i++)
            std::memcpy(Q->data[i], P->data[i], sizeof(double) * static_cast<size_t>(m));
        xdmfree(P);
        return Q;
    }
    return P;
}

DMATRIX ss_xtrans_mat(DMATRIX A)
{
    DMATRIX T = xdmalloc(A->col, A->row);
    for (long i = 0; i < A->row; i++)
        for (long j = 0; j < A->col; j++)
            T->data[j][i] = A->data[i][j];
    return T;
}

DMATRIX ss_xmulti_mat(DMATRIX A, DMATRIX B)
{
    if (A->col != B->row) {
        std::fputs("Can't multi matrixes\n", stderr);
        return nullptr;
    }
    // The sums are accumulated in place, so this relies on xdmalloc delivering zeros. With k
    // outside j, both matrices are walked along their rows.
    DMATRIX P = xdmalloc(A->row, B->col);
    for (long i = 0; i < A->row; i++)
        for (long k = 0; k < A->col; k++) {
            double aik = A->data[i][k];
            for (long j = 0; j < B->col; j++)
                P->data[i][j] += aik * B->data[k][j];
        }
    return P;
}

DMATRIX ss_xvec2matcol(DVECTOR v)
{
    DMATRIX M = xdmalloc(v->length, 1);
    for (long i = 0; i < v->length; i++)
        M->data[i][0] = v->data[i];
    return M;
}

DMATRIX ss_xdmclone(DMATRIX A)
{
    DMATRIX M = xdmalloc(A->row, A->col);
    for (long i = 0; i < A->row; i++)
        std::memcpy(M->data[i], A->data[i], sizeof(double) * static_cast<size_t>(A->col));
    return M;
}

// Shifting gives little-endian bytes on any host, as the WAV header requires: 44100 (0xAC44) is
// written as 44 AC 00 00.
static void _put32(FILE *fp, uint32_t v)
{
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, fp);
}

static void _put16(FILE *fp, uint16_t v)
{
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, fp);
}

// Each byte is widened before the shift, because a byte promoted to int and shifted by 24 could
// run into the sign bit.
static uint32_t _get32(const unsigned char *b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void writessignal_wav(const char *path, SVECTOR x, double fs)
{
    char *base = xgetbasicname(path);
    bool out = std::strcmp(base, "-") == 0 || std::strcmp(base, "stdout") == 0;
    std::free(base);
    FILE *fp = stdout;
    if (!out) {
        check_dir(path);
        fp = std::fopen(path, "wb");
        if (!fp) {
            std::fprintf(stderr, "can't open file: %s\n", path);
            return;
        }
    }
    uint32_t n = static_cast<uint32_t>(x->length);
    // The rate is stored truncated; out-of-range rates saturate.
    double r = std::isnan(fs) ? 0.0 : std::min(std::max(fs, 0.0), 4294967295.0);
    // Converting a NaN or out-of-range double to an unsigned integer is undefined in C++, so the
    // clamping has to come first. 44099.9 becomes 44099.
    uint32_t rate = static_cast<uint32_t>(r);
    std::fwrite("RIFF", 1, 4, fp);
    // The RIFF size leaves out its own first 8 bytes: 1000 samples give 2036 here and 2000 in the
    // data chunk.
    _put32(fp, 2 * n + 36);
    std::fwrite("WAVEfmt ", 1, 8, fp);
    _put32(fp, 16);
    // The first 1 is the PCM format tag and the second the channel count. The byte rate and the
    // 2-byte frame size below follow from one 16-bit channel.
    _put16(fp, 1);
    _put16(fp, 1);
    _put32(fp, rate);
    _put32(fp, 2 * rate);
    _put16(fp, 2);
    _put16(fp, 16);
    std::fwrite("data", 1, 4, fp);
    _put32(fp, 2 * n);
    fwriteshort(x->data, x->length, 0, fp);
    if (out)
        std::fflush(fp);
    else
        std::fclose(fp);
}

// The caller releases the buffer with free.
unsigned char *xreadheader_wav(const char *path)
{
    unsigned char *h = static_cast<unsigned char *>(std::calloc(44, 1));
    if (!h) {
        std::fputs("Read header: Memory allcation is failed\n", stderr);
        std::exit(0);
    }
    FILE *fp = std::fopen(path, "rb");
    if (!fp) {
        std::fprintf(stderr, "can't open file: %s\n", path);
        std::free(h);
        return nullptr;
    }
    // A shorter file leaves zeros, which no check accepts.
    size_t got = std::fread(h, 1, 44, fp);
    (void)got;
    std::fclose(fp);
    return h;
}

// Offsets are fixed and chunks are not walked, so a longer fmt chunk or another chunk before the
// data gives WAV_NOT_WAV. fs is filled before the width test and is therefore set even with
// WAV_WIDTH; is_float is written only on success.
int wav_check_header(const unsigned char *h, double *fs, int *is_float)
{
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt", 3) != 0 ||
        std::memcmp(h + 36, "data", 4) != 0)
        return WAV_NOT_WAV;
    if (fs)
        *fs = static_cast<double>(_get32(h + 24));
    if (h[34] == 16)
        *is_float = 0;
    else if (h[34] == 32)
        *is_float = 1;
    else
        return WAV_WIDTH;
    return WAV_OK;
}

void check_header(const char *path, double *fs, int *is_float, int verbose)
{
    unsigned char *h = xreadheader_wav(path);
    if (!h) {
        std::fprintf(stderr, "Can't read header %s\n", path);
        std::exit(1);
    }
    double rate = 0.0;
    int e = wav_check_header(h, &rate, is_float);
    std::free(h);
    if (e == WAV_NOT_WAV) {
        std::fprintf(stderr, "no wav file: %s\n", path);
        std::exit(1);
    }
    if (fs) {
        *fs = rate;
        if (verbose == 1)
            std::fprintf(stderr, "Sampling frequency %5.0f [Hz]\n", rate);
    }
    if (e == WAV_WIDTH) {
        std::fprintf(stderr, "no wav file: %s\n", path);
        std::fputs("Please use this type: signed 16 bit or float 32 bit\n", stderr);
        std::exit(1);
    }
    if (verbose == 1)
        std::fputs(*is_float ? "32bit float wave\n" : "16bit short wave\n", stderr);
}

// Samples after the header; an empty vector for a header-only file.
static DVECTOR _samples(const char *path, int is_float)
{
    // A remainder shorter than one sample counts as no samples. The resulting empty vector is a
    // success, unlike the null that follows a failed read.
    long bytes = getfilesize(path, 44);
    if (bytes < (is_float ? 4 : 2))
        return xdvalloc(0);
    DVECTOR y = nullptr;
    // Float samples are scaled so that 0.5 becomes 16000, comparable to 16-bit samples, which keep
    // their integer values.
    if (is_float) {
        FVECTOR f = xreadfsignal(path, 44, 0);
        if (f) {
            y = xfvtod(f);
            xfvfree(f);
            // A NaN or infinity in the file is no sample: it reads as 0.
            for (long k = 0; k < y->length; k++)
                y->data[k] = std::isfinite(y->data[k]) ? y->data[k] * 32000.0 : 0.0;
        }
    } else {
        SVECTOR s = xreadssignal(path, 44, 0);
        if (s) {
            y = xsvtod(s);
            xsvfree(s);
        }
    }
    return y;
}

// The file is opened here for the header alone, which tells WAV_OPEN apart from header errors;
// _samples then reads it again by path.
DVECTOR wav_read(const char *path, double *fs, int *error)
{
    FILE *fp = std::fopen(path, "rb");
    if (!fp) {
        *error = WAV_OPEN;
        return nullptr;
    }
    unsigned char h[44] = {0};
    size_t got = std::fread(h, 1, 44, fp);
    (void)got;
    std::fclose(fp);
    int is_float = 0;
    *error = wav_check_header(h, fs, &is_float);
    if (*error != WAV_OK)
        return nullptr;
    DVECTOR y = _samples(path, is_float);
    if (!y)
        *error = WAV_READ;
    return y;
}

// check_header does not return for a file it refuses, so is_float is set by the time _samples
// runs.
DVECTOR xread_wavfile(const char *path, double *fs, int verbose)
{
    int is_float = 0;
    check_header(path, fs, &is_float, verbose);
    DVECTOR y = _samples(path, is_float);
    if (!y) {
        std::fprintf(stderr, "can't read wave file: %s\n", path);
        std::exit(1);
    }
    if (verbose == 1)
        std::fprintf(stderr, "read wave: %s\n", path);
    return y;
}

} // namespace quil
