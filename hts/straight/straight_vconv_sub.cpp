// Cepstrum, spectrum and warping conversions of the STRAIGHT road.
#include "hts/straight/straight_vconv_sub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sp/basic.h"
#include "sp/fft.h"
#include "sp/voperate.h"

namespace quil {

// "memory allocation failed" in the writer's EUC-JP, kept byte for byte.
static const char _DALLOC_MSG[] = "\xa5\xe1\xa5\xe2\xa5\xea\xa1\xbc" "alloc"
                                  "\xa4\xcb\xbc\xba\xc7\xd4\xa4\xb7\xa4\xde\xa4\xb7\xa4\xbf\xa1\xa3\n";

// Zeroed by calloc and released by the caller with free(). A count below 1 still asks for one
// element, so a null result means that memory ran out.
double *dalloc(int n)
{
    double *p = (double *)calloc((size_t)std::max(n, 1), sizeof(double));
    if (!p)
        fputs(_DALLOC_MSG, stderr);
    return p;
}

void fillz(double *p, int n)
{
    for (int k = 0; k < n; k++)
        p[k] = 0.0;
}

void freqt(const double *c1, long m1, double *c2, long m2, double a)
{
    // Kept for the thread: reused by every call, grown on demand, freed
    // when the thread ends.
    struct Buffer {
        double *d = nullptr, *g = nullptr;
        int size = 0;
        ~Buffer() { free(d); }
    };
    static thread_local Buffer buf;
    if (m2 < 0)
        return;
    // The null test matters for m2 = 0, which the size test alone would let through on the first
    // call. The 2 m2 + 2 values hold indices 0..m2 of d and then of g, so freeing d releases both.
    if (buf.d == nullptr || m2 > buf.size) {
        double *n = dalloc((int)(m2 + m2 + 2));
        if (!n)
            exit(1);
        free(buf.d);
        buf.d = n;
        buf.size = (int)m2;
        buf.g = buf.d + buf.size + 1;
    }
    double *const d = buf.d, *const g = buf.g;
    fillz(g, (int)m2 + 1);
    // Leading zero inputs leave g at zero: start at the last non-zero one.
    long top = m1;
    while (top >= 0 && c1[top] == 0.0)
        top--;
    const double b = 1.0 - a * a;
    // Inputs enter from the highest index down; each pass warps what has gathered in g and adds
    // one coefficient at g[0]. For c1 = {0, 1}, a = 0.5 and m2 = 2 the first pass leaves g = {1,
    // 0, 0}, the second {0.5, 0.75, -0.375}.
    for (long i = top; i >= 0; i--) {
        d[0] = g[0];
        g[0] = c1[i] + a * d[0];
        if (m2 >= 1) {
            d[1] = g[1];
            g[1] = b * d[0] + a * d[1];
        }
        // j must rise: g[j - 1] is already the new value of this pass, while d[j - 1] still holds
        // the one from the pass before.
        for (long j = 2; j <= m2; j++) {
            d[j] = g[j];
            g[j] = d[j - 1] + a * (d[j] - g[j - 1]);
        }
    }
    memmove(c2, g, sizeof(double) * (size_t)(m2 + 1));
}

// t of fftl/2 + 1 values from c (with_c0 0: c[0..] is c1.., c0 = 10).
static DVECTOR _padded(DVECTOR c, long fftl, int with_c0)
{
    const long h = fftl / 2;
    DVECTOR t = xdvalloc(h + 1);
    if (with_c0 == 1) {
        for (long k = 0; k < std::min(c->length, h + 1); k++)
            t->data[k] = c->data[k];
    } else {
        // The filler enters freqt in its last pass, where it reaches g[0] alone. _result then cuts
        // that element off, so the 10 does not touch the coefficients handed back.
        t->data[0] = 10.0;
        for (long k = 0; k < std::min(c->length, h); k++)
            t->data[k + 1] = c->data[k];
    }
    return t;
}

// Takes over out: with_c0 1 hands the same record back, otherwise values 1..m go to a new record
// and out is freed.
static DVECTOR _result(DVECTOR out, long m, int with_c0)
{
    if (with_c0 == 1)
        return out;
    DVECTOR r = xdvcut(out, 1, m);
    xdvfree(out);
    return r;
}

// In the linear cepstrum each coefficient 1..h-1 stands for a mirrored pair; the mel side carries
// the whole pair in one value. Going to mel therefore doubles them before the warp, and going to
// linear halves them after it. Coefficients 0 and h have no mirror partner and keep their scale.
DVECTOR xcep2mpmcep(DVECTOR c, long m, long fftl, int with_c0, int to_linear, double a)
{
    const long h = fftl / 2;
    DVECTOR out = xdvalloc(m + 1), t = _padded(c, fftl, with_c0);
    if (to_linear == 1) {
        freqt(t->data, h, out->data, m, -a);
        for (long k = 1; k <= std::min(m, h - 1); k++)
            out->data[k] /= 2.0;
    } else {
        for (long k = 1; k <= h - 1; k++)
            t->data[k] *= 2.0;
        freqt(t->data, h, out->data, m, a);
    }
    xdvfree(t);
    return _result(out, m, with_c0);
}

// Both sides keep the two-sided scale here, unlike in xcep2mpmcep. Terms 0 and h occur once in the
// mirrored sequence of fftl values, so they are halved for the warp and doubled again after it,
// where the output has them.
DVECTOR xcep2mcep(DVECTOR c, long m, long fftl, int with_c0, int to_linear, double a)
{
    const long h = fftl / 2;
    DVECTOR out = xdvalloc(m + 1), t = _padded(c, fftl, with_c0);
    t->data[0] /= 2.0;
    t->data[h] /= 2.0;
    freqt(t->data, h, out->data, m, to_linear == 1 ? -a : a);
    if (h <= m)
        out->data[h] *= 2.0;
    xdvfree(t);
    if (with_c0 == 1)
        out->data[0] *= 2.0;
    return _result(out, m, with_c0);
}

// f gets one row as a record of its own and must return a different new record, since both are
// freed after the paste. A result longer than cols is cut.
template <class F>
static DMATRIX _rows(DMATRIX c, long cols, F f)
{
    DMATRIX r = xdmalloc(c->row, cols);
    for (long i = 0; i < c->row; i++) {
        DVECTOR v = xdmcutrow(c, i, 0, c->col);
        DVECTOR o = f(v);
        dmpasterow(r, i, o, 0, std::min(o->length, cols), 0);
        xdvfree(o);
        xdvfree(v);
    }
    return r;
}

DMATRIX xcepg2mpmcepg(DMATRIX c, long m, long fftl, int with_c0, int to_linear, double a)
{
    return _rows(c, with_c0 == 1 ? m + 1 : m,
                 [&](DVECTOR v) { return xcep2mpmcep(v, m, fftl, with_c0, to_linear, a); });
}

DMATRIX xcepg2mcepg(DMATRIX c, long m, long fftl, int with_c0, int to_linear, double a)
{
    return _rows(c, with_c0 == 1 ? m + 1 : m, [&](DVECTOR v) { return xcep2mcep(v, m, fftl, with_c0, to_linear, a); });
}

DVECTOR xget_cep2spw(DVECTOR c, long fftl)
{
    DVECTOR v = xdvalloc(fftl);
    for (long k = 0; k < std::min(c->length, fftl); k++)
        v->data[k] = c->data[k];
    dvfftturn(v);
    dvfft(v);
    dvexp(v);
    return v;
}

DVECTOR xget_cep2vec(DVECTOR c, long fftl)
{
    DVECTOR s = xget_cep2spw(c, fftl);
    DVECTOR v = xdvalloc(fftl / 2 + 1);
    for (long k = 0; k < v->length && k < s->length; k++)
        v->data[k] = s->data[k];
    xdvfree(s);
    return v;
}

DMATRIX xget_cepg2spg(DMATRIX c, long fftl)
{
    return _rows(c, fftl / 2 + 1, [&](DVECTOR v) { return xget_cep2vec(v, fftl); });
}

DVECTOR xget_spw2cep(DVECTOR s, long m, int with_c0)
{
    DVECTOR x = xdvclone(s);
    // Keeps the logarithm finite at a zero bin, which then reads ln(1e-6), about -13.8. The clone
    // leaves the caller's spectrum unchanged.
    dvscoper(x, "+", 1e-6);
    dvlog(x);
    dvifft(x);
    dvreal(x);
    DVECTOR r = with_c0 ? xdvcut(x, 0, m + 1) : xdvcut(x, 1, m);
    xdvfree(x);
    return r;
}

DVECTOR xget_vec2cep(DVECTOR v, long m, int with_c0)
{
    DVECTOR w = xdvalloc(2 * v->length - 2);
    for (long k = 0; k < std::min(v->length, w->length); k++)
        w->data[k] = v->data[k];
    dvfftturn(w);
    DVECTOR r = xget_spw2cep(w, m, with_c0);
    xdvfree(w);
    return r;
}

DMATRIX xget_spg2cepg(DMATRIX s, long m, int with_c0)
{
    return _rows(s, with_c0 ? m + 1 : m, [&](DVECTOR v) { return xget_vec2cep(v, m, with_c0); });
}

DMATRIX xget_fftmat(DMATRIX m, long fftl, long columns, int inverse)
{
    const long H = fftl / 2 + 1;
    if (m->col > H) {
        fprintf(stderr, "fft length is too short %ld\n", fftl);
        exit(1);
    }
    DMATRIX r = xdmalloc(m->row, columns);
    DVECTOR w = xdvrialloc(fftl);
    for (long i = 0; i < m->row; i++) {
        // w is shared by all rows and transformed in place, so both parts must be cleared or the
        // previous row would leak into this one.
        std::fill(w->data, w->data + fftl, 0.0);
        std::fill(w->imag, w->imag + fftl, 0.0);
        for (long k = 0; k < m->col; k++)
            w->data[k] = m->data[i][k];
        dvfftturn(w);
        if (inverse == 1)
            dvifft(w);
        else
            dvfft(w);
        for (long k = 0; k < columns; k++)
            r->data[i][k] = k < fftl ? w->data[k] : 0.0;
    }
    xdvfree(w);
    return r;
}

// Mean square over the full spectrum of 2 (n - 1) bins, computed from its half: the two end bins
// count once, the inner ones twice. {1, 2, 3} gives (1 + 9 + 2 * 4) / 4 = 4.5. An empty vector has
// power 0, and zero power in decibels is minus infinity.
double spvec2pow(DVECTOR v, int decibel)
{
    const long n = v->length;
    double p;
    if (n < 2) {
        p = n == 1 ? v->data[0] * v->data[0] : 0.0;
    } else {
        double s = v->data[0] * v->data[0] + v->data[n - 1] * v->data[n - 1];
        for (long k = 1; k <= n - 2; k++)
            s += 2.0 * v->data[k] * v->data[k];
        p = s / (2.0 * (double)(n - 1));
    }
    return decibel == 1 ? 10.0 * std::log10(p) : p;
}

static double _rowpow(DMATRIX s, long i)
{
    DVECTOR_STRUCT v{s->col, s->data[i], nullptr};
    return spvec2pow(&v, 0);
}

DVECTOR xspg2pow_norm(DMATRIX s)
{
    DVECTOR p = xdvalloc(s->row);
    double mean = 0.0;
    for (long i = 0; i < s->row; i++)
        mean += (p->data[i] = _rowpow(s, i));
    // The mean is taken over linear powers, before the logarithm: powers 1 and 3 have mean 2 and
    // become about -3.01 and 1.76 dB. The lower bound of 1 covers a matrix without rows.
    mean /= (double)std::max(s->row, 1L);
    // A silent spectrogram is level with its mean (0 dB), not 0/0.
    for (long i = 0; i < s->row; i++)
        p->data[i] = mean > 0.0 ? 10.0 * std::log10(p->data[i] / mean) : 0.0;
    return p;
}

DVECTOR xget_spg2powvec(DMATRIX s, int log)
{
    DVECTOR p = xdvalloc(s->row);
    for (long i = 0; i < s->row; i++) {
        double P = _rowpow(s, i);
        p->data[i] = log == 1 ? (P == 0.0 ? -5.0 : std::log10(P)) : P;
    }
    return p;
}

// Frame j is centred on sample j * h and weighted by a Hamming window. The squares are averaged
// over all w positions, and those outside x count as zeros.
DVECTOR xget_wave2powvec(DVECTOR x, double fs, double win_ms, double shift_ms, long frames, int log)
{
    const long w = std::lround(win_ms * fs / 1000.0), h = std::lround(shift_ms * fs / 1000.0);
    if (w < 1 || h < 1)
        return xdvalloc(0);
    // A requested count is an upper bound, because the loop ends once the next centre lies past
    // the end. With 1000 samples and h = 80, frames = 20 still yields 13, the same as the
    // automatic 1000 / 80 + 1.
    const long count = frames < 1 ? x->length / h + 1 : frames;
    DVECTOR out = xdvalloc(count);
    long n = 0;
    for (long j = 0; j < count; j++) {
        const long start = j * h - w / 2;
        double s = 0.0;
        for (long i = 0; i < w; i++) {
            const long at = start + i;
            if (at < 0 || at >= x->length)
                continue;
            const double v = x->data[at] * (0.54 - 0.46 * std::cos(2.0 * M_PI * (double)i / (double)w));
            s += v * v;
        }
        s /= (double)w;
        out->data[n++] = log == 1 ? (s > 0.0 ? std::log10(s) : -5.0) : s;
        if ((j + 1) * h > x->length)
            break;
    }
    out->length = n;
    return out;
}

DMATRIX xread_dfcep2spg(const char *path, long dim, long fftl, int minimum_phase, int float32, int power,
                        double fs, double shift_ms, double a)
{
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        fprintf(stderr, "Can't open %s file\n", path);
        return nullptr;
    }
    // A dim of 0 gives empty records, hence K = 0 and a spectrogram without rows. Trailing bytes
    // that do not fill a record are ignored.
    const size_t rec = (size_t)std::max(dim, 0L) * (float32 == 1 ? 4 : 8);
    long K = 0;
    if (rec > 0 && fseek(fp, 0, SEEK_END) == 0) {
        long bytes = ftell(fp);
        K = bytes > 0 ? (long)((size_t)bytes / rec) : 0;
    }
    rewind(fp);
    const long H = fftl / 2 + 1;
    DMATRIX s = xdmalloc(K, H);
    DVECTOR c = xdvalloc(dim);
    std::vector<unsigned char> buf(rec);
    for (long r = 0; r < K; r++) {
        if (fread(buf.data(), 1, rec, fp) != rec) {
            fprintf(stderr, "Error xread_dfcep2spg: %s\n", path);
            xdvfree(c);
            xdmfree(s);
            fclose(fp);
            return nullptr;
        }
        for (long k = 0; k < dim; k++) {
            if (float32 == 1) {
                float f;
                memcpy(&f, buf.data() + 4 * k, 4);
                c->data[k] = f;
            } else {
                memcpy(&c->data[k], buf.data() + 8 * k, 8);
            }
        }
        DVECTOR row;
        if (minimum_phase == 1) {
            DVECTOR lin = xcep2mpmcep(c, fftl / 2, fftl, 1, 1, a);
            row = xget_cep2vec(lin, fftl);
            xdvfree(lin);
        } else {
            row = xget_cep2vec(c, fftl);
        }
        // Rescales the row so that its plain mean square meets a target in which c0 acts as the
        // base-10 logarithm of a power. With fs = 16000, a 5 ms shift, c0 = 0 and fftl = 1024 the
        // target is 80 / 1024 = 0.078125. A silent row has no usable gain and is left alone.
        if (power == 1) {
            const double target = fs * shift_ms / 1000.0 * std::pow(10.0, c->data[0]) / (double)fftl;
            double q = 0.0;
            for (long k = 0; k < row->length; k++)
                q += row->data[k] * row->data[k];
            q /= (double)row->length;
            if (q > 0.0) {
                const double g = std::sqrt(target / q);
                for (long k = 0; k < row->length; k++)
                    row->data[k] *= g;
            }
        }
        dmpasterow(s, r, row, 0, row->length, 0);
        xdvfree(row);
    }
    xdvfree(c);
    fclose(fp);
    return s;
}

}  // namespace quil
