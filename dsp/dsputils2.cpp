/* Tracks: record, bookkeeping, debug files, LSP analysis and rendering,
   joins and warping. */
#include "dsp/dsputils2.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "audio/waveio.h"
#include "dsp/dsputils.h"
#include "zuta/ZUTA_string.h"
#include "zuta/oswrappers.h"

namespace {

const double _PI = 3.14159265358979323846;
// The margin given to each ZEVA_lsp_enforce_margin call in this file, so rows that are edited and
// rows that are rendered follow one spacing rule.
const float _MARGIN = 0.002f;
// Size of the stack buffer in _synth. The filter memories run on from chunk to chunk, so this
// value does not affect the output.
const int _CHUNK = 256;

inline int _fsz(const ZUTA_floatarray *a) { return ZUTA_floatarray_sz(a); }
inline int _isz(const ZUTA_intarray *a) { return ZUTA_intarray_sz(a); }
// Take this pointer after growing the array, not before: extending may move the data. It is NULL
// for a missing array, so callers pair it with _fsz, which decides whether anything is read.
inline float *_fp(const ZUTA_floatarray *a) { return a && a->data ? (float *)a->data : NULL; }
inline int32_t *_ip(const ZUTA_intarray *a) { return a && a->data ? (int32_t *)a->data : NULL; }

/* End of frame i; 0 before the first. */
inline int32_t _fr(const ZEVA_track *t, int i) { return i < 0 ? 0 : ZUTA_intarray_idx(t->frames, i); }
// Frames are stored as running end positions, not lengths: ends 100, 180, 250 mean three frames,
// the middle one covering samples 100 to 179.
inline int _count(const ZEVA_track *t) { return _isz(t->frames); }
inline int _last_end(const ZEVA_track *t) { return _count(t) ? _fr(t, _count(t) - 1) : 0; }
/* Length of frame r, empty when the ends run backwards. */
inline int _flen(const ZEVA_track *t, int r)
{
    // Widened before the subtraction, since the difference of two 32-bit ends may not fit in 32
    // bits.
    int64_t d = (int64_t)_fr(t, r) - _fr(t, r - 1);
    return d > 0 ? (int)d : 0;
}
// Counts whole rows only. It need not equal _count: ZEVA_track_lsp, for one, writes one row fewer
// than there are frames.
inline int _rows(const ZEVA_track *t) { return t->lpcsize > 0 ? _fsz(t->lsps) / t->lpcsize : 0; }

/* Room for n more: tracks that are appended to unit after unit grow by
   at least their own size, so an utterance is not copied on every unit. */
bool _reserve(ZUTA_array *a, int n)
{
    if (!a)
        return false;
    // The sum is taken in 64 bits so that it cannot wrap. A negative n counts as zero.
    if ((uint64_t)a->sz + (uint64_t)(n > 0 ? n : 0) <= a->capacity)
        return true;
    // Asks for the larger of n and the present size. With 1000 values held and 80 wanted, room for
    // 1000 more is requested, so the next units fit without another copy.
    int64_t more = (int64_t)a->sz > n ? (int64_t)a->sz : n;
    // Doubling would pass the 32-bit size limit here, so only the room really needed is requested.
    if ((uint64_t)a->sz + (uint64_t)more > INT32_MAX)
        more = n;
    return ZUTA_array_extend(a, (int)more) != 0;
}

/* a grows by n zeros; false when it cannot. */
bool _grow(ZUTA_floatarray *a, int n)
{
    if (n < 1)
        return true;
    if (!_reserve(a, n))
        return false;
    // Room left over from an earlier, cleared use still holds old values, so the new part is
    // zeroed explicitly. The data pointer counts bytes, hence the sizeof factors.
    memset(a->data + (size_t)a->sz * sizeof(float), 0, (size_t)n * sizeof(float));
    a->sz += (uint32_t)n;
    return true;
}

// An append of nothing succeeds without looking at p, so the NULL that _fp gives for an empty
// array is acceptable here.
bool _append(ZUTA_floatarray *a, const float *p, int n) { return n < 1 || (_reserve(a, n) && ZUTA_array_append(a, p, n)); }

/* Values [from, from+n) of src appended to dst, zeros where src has none. */
bool _append_range(ZUTA_floatarray *dst, const ZUTA_floatarray *src, int64_t from, int n)
{
    if (n < 1)
        return true;
    int64_t have = _fsz(src);
    // Clips the wanted range to what src holds. With 100 values, from = -10 and n = 30, ten zeros
    // are written, then values 0 to 19. With from = 90, ten values are copied and twenty zeros
    // follow.
    int64_t a = from < 0 ? 0 : from > have ? have : from, b = from + n > have ? have : from + n;
    int64_t lead = a - from;
    if (!_grow(dst, (int)(lead > n ? n : lead)))
        return false;
    if (b > a && !_append(dst, _fp(src) + a, (int)(b - a)))
        return false;
    int64_t done = (lead > n ? n : lead) + (b > a ? b - a : 0);
    return _grow(dst, (int)(n - done));
}

/* Row r of t (w values), 0.0 past the parameter array. */
void _get_row(const ZEVA_track *t, int r, float *out)
{
    int w = t->lpcsize;
    for (int c = 0; c < w; c++)
        out[c] = ZUTA_floatarray_idx(t->lsps, (int)((int64_t)r * w + c));
}

// Gives NULL unless the whole row is present, where _get_row would fill in zeros. Callers that
// copy rows use it to avoid inventing rows for frames that have none.
float *_row_ptr(const ZEVA_track *t, int r)
{
    int w = t->lpcsize;
    if (w < 1 || r < 0 || (int64_t)(r + 1) * w > _fsz(t->lsps))
        return NULL;
    return _fp(t->lsps) + (size_t)r * (size_t)w;
}

/* Scratch sized once per call. */
struct _Buf {
    std::vector<float> v;
    // The buffer grows but does not shrink, and earlier contents remain in it. A call that makes
    // it grow invalidates the pointer from the call before.
    float *at(int n)
    {
        if ((int)v.size() < n)
            v.resize((size_t)n);
        return v.data();
    }
};

/* Prediction coefficients of an LSP row in radians: flat when the row is
   marked without spectrum, else the row with the margin rule applied (so a
   damaged row cannot give an unstable filter). */
void _row_lpc(const float *row, int w, bool flat, float *tmp, float *lpc)
{
    // With all coefficients zero the recursive filter has no feedback, so the excitation is not
    // shaped by any spectrum.
    if (flat) {
        for (int c = 0; c < w; c++)
            lpc[c] = 0.0f;
        return;
    }
    // The margin rule edits its argument, so it works on a copy and the caller's row keeps its
    // values.
    memcpy(tmp, row, (size_t)w * sizeof(float));
    ZEVA_lsp_enforce_margin(tmp, w, _MARGIN);
    ZEVA_lsp_to_lpc(tmp, w, lpc);
}

/* The history of a domain-1 track at lpcsize + 2 values. */
float *_history(ZEVA_track *t)
{
    // The first lpcsize values are the synthesis filter's memory and the last two the high-pass's;
    // renderers pass hist and hist + w for these parts.
    int need = (t->lpcsize > 0 ? t->lpcsize : 0) + 2;
    // A history of another size belongs to another filter order or was never set up, so it is
    // replaced by zeros instead of being reinterpreted.
    if (_fsz(t->history) != need) {
        ZUTA_floatarray_clear(t->history);
        if (!_grow(t->history, need))
            return NULL;
    }
    return _fp(t->history);
}

/* Synthesises n samples of excitation from exc[from] through lpc and the
   high-pass; the first `skip` outputs are dropped, the rest written at
   out[*at] while *at < end. */
void _synth(const ZEVA_track *t, int64_t from, int n, const float *lpc, float *mem, float *hpmem, int *skip,
            float *out, int *at, int end)
{
    float buf[_CHUNK];
    int w = t->lpcsize, have = _fsz(t->exc);
    const float *e = _fp(t->exc);
    // Works through the stretch in pieces: 600 samples are done as 256, 256 and 88.
    for (int done = 0; done < n;) {
        int m = n - done < _CHUNK ? n - done : _CHUNK;
        for (int j = 0; j < m; j++) {
            int64_t i = from + done + j;
            // Positions outside the excitation read as silence, so frame ends that reach beyond
            // the array still yield their full number of samples.
            buf[j] = i >= 0 && i < have ? e[i] : 0.0f;
        }
        // Both filters run in place and in this order, and their memories are updated for the next
        // chunk and the next call. Changing the order or resetting a memory between calls would be
        // heard at frame borders.
        ZEVA_iir_mem(buf, lpc, buf, m, w, mem);
        ZEVA_highpass_nb(buf, buf, m, hpmem);
        for (int j = 0; j < m; j++) {
            // Skipped samples are dropped only after filtering, so they still bring the filter
            // memories into the right state for the first sample that is kept.
            if (*skip > 0) {
                (*skip)--;
                continue;
            }
            // Output beyond end is discarded, but the filters have already advanced over it.
            if (*at < end)
                out[(*at)++] = buf[j];
        }
        done += m;
    }
}

/* Removes frame entries [0, k] with their rows and excitation, shifting the
   remaining ends. */
void _consume(ZEVA_track *t, int k)
{
    // Must be read before the frame entries are deleted, as it is the end of frame k. With ends
    // 100, 180, 250 and k = 1 the shift is 180, and the one remaining end becomes 70.
    int32_t shift = _fr(t, k);
    if (t->lpcsize > 0)
        ZUTA_floatarray_delete_range(t->lsps, 0, (int)((int64_t)(k + 1) * t->lpcsize > INT32_MAX
                                                            ? INT32_MAX
                                                            : (k + 1) * t->lpcsize));
    ZUTA_intarray_delete_range(t->frames, 0, k + 1);
    int32_t *f = _ip(t->frames);
    for (int i = 0; i < _count(t); i++)
        f[i] -= shift;
    if (shift > 0)
        ZUTA_floatarray_delete_range(t->exc, 0, shift);
    // The lead lies at the start of the first frame, which has just gone. The tail belongs to the
    // last frame, so it is kept while any frame remains.
    t->lead = 0;
    if (_count(t) == 0)
        t->tail = 0;
}

/* Cross-fade weights of an N-sample overlap: outgoing sample k and incoming
   sample k. */
inline float _wout(int N, int k) { return ZEVA_hanning(2 * N - 2, k); }
// Outgoing indices run upwards from the window centre and incoming ones run from -N to -1. For N =
// 4 the period is 6, outgoing reads 0 to 3 and incoming -4 to -1.
inline float _win(int N, int k) { return ZEVA_hanning(2 * N - 2, k - N); }

// How _append_wav treats the overlap: _SUM adds both sides unweighted, _FADE weights both, and
// _PREONLY fades the outgoing side but adds the incoming one as it is.
enum { _SUM, _FADE, _PREONLY };

// Returns the length of src, not the new length of dst, which becomes L + S - N. With L = 1000, S
// = 400 and N = 100, samples 900 to 999 are mixed and 300 new ones follow.
int _append_wav(ZEVA_track *dst, const ZEVA_track *src, int N, int how)
{
    int L = _fsz(dst->wav), S = _fsz(src->wav);
    if (N < 0)
        N = 0;
    // The overlap cannot be longer than either side, or the mixing loop would index before dst or
    // past src.
    if (N > L)
        N = L;
    if (N > S)
        N = S;
    if (_grow(dst->wav, S - N)) {
        float *d = _fp(dst->wav);
        const float *s = _fp(src->wav);
        for (int k = 0; k < N; k++) {
            float &o = d[L - N + k];
            o = how == _SUM ? o + s[k] : how == _FADE ? o * _wout(N, k) + s[k] * _win(N, k) : o * _wout(N, k) + s[k];
        }
        if (S > N)
            memcpy(d + L, s + N, (size_t)(S - N) * sizeof(float));
    }
    dst->srate = src->srate;
    return S;
}

void _copy_floats(ZUTA_floatarray *dst, const ZUTA_floatarray *src)
{
    // Copying an array onto itself must stop here, because the clear below would empty the source
    // first.
    if (!dst || dst == src)
        return;
    ZUTA_floatarray_clear(dst);
    _append(dst, _fp(src), _fsz(src));
}

void _copy_ints(ZUTA_intarray *dst, const ZUTA_intarray *src)
{
    if (!dst || dst == src)
        return;
    ZUTA_intarray_clear(dst);
    if (_isz(src))
        ZUTA_array_append(dst, _ip(src), _isz(src));
}

/* The warp of N input samples by a rate moving linearly from r0 to r1:
   output j reads input x(j) = (sqrt(2 a j + r0^2) - r0) / a. */
struct _Warp {
    // The rate r0 + a x is the number of output samples per input sample at position x. Its
    // integral, a/2 x^2 + r0 x, maps input to output; out_len evaluates it at N and value inverts
    // it. For N = 100 and a rate falling from 1 to 0.5, out_len is 75.
    float a, r0;
    int N;
    double out_len() const { return (double)a / 2.0 * (double)N * (double)N + (double)r0 * N; }
    float value(const float *in, int j) const
    {
        // A zero slope would divide by zero. _make_warp gives it when both rates are 1, where
        // output and input positions are the same.
        double x = a == 0.0f ? (double)j : (sqrt(2.0 * a * j + (double)r0 * r0) - r0) / a;
        // Written as a negated test so that a NaN from the square root also becomes 0 and not an
        // invalid index.
        if (!(x >= 0.0))
            x = 0.0;
        if (x > N - 1)
            x = N - 1;
        // Linear interpolation needs a right-hand neighbour, so the last sample is returned as it
        // is. N must be at least 1 here; callers produce no outputs when there is no input.
        int i = (int)floor(x);
        if (i >= N - 1)
            return in[N - 1];
        float f = (float)(x - i);
        return in[i] + f * (in[i + 1] - in[i]);
    }
};

_Warp _make_warp(int N, int at_end, float ratio)
{
    /* a ratio that is not a positive number would read outside the input */
    if (!(ratio > 0.0f) || !isfinite(ratio))
        ratio = 1.0f;
    // The ratio applies at one edge only. The other edge has rate 1, so the warped stretch meets
    // its unwarped neighbour without a jump in speed.
    float r0 = at_end ? 1.0f : ratio, r1 = at_end ? ratio : 1.0f;
    _Warp w;
    w.N = N;
    w.r0 = r0;
    w.a = N > 0 ? (r1 - r0) / (float)N : 0.0f;
    return w;
}

/* Synthesises x through the LPC of lsp (order 12, zero memory), in place. */
void _synth12(float *x, int n, const float *lsp)
{
    float lpc[12], mem[12] = {0};
    ZEVA_lsp_to_lpc(lsp, 12, lpc);
    ZEVA_iir_mem(x, lpc, x, n, 12, mem);
}

// Counterpart of _synth12: it removes the spectrum described by lpc and leaves the residual, which
// can then be synthesised through changed LSPs. Both start from zero memory.
void _inverse12(float *x, int n, const float *lpc)
{
    float mem[12] = {0};
    ZEVA_fir_mem(x, lpc, x, n, 12, mem);
}

float _ratio(float base, float moved)
{
    // A base that is zero, negative or NaN gives no meaningful ratio, so the value is left
    // unchanged.
    if (!(base > 0.0f))
        return 1.0f;
    float r = moved / base;
    // Limits one move to ten percent either way: base 0.3 moved to 0.4 gives 1.1, not 1.33. A NaN
    // fails both comparisons and reaches the last test, which turns it into 1.
    return r < 0.9f ? 0.9f : r > 1.1f ? 1.1f : r != r ? 1.0f : r;
}

/* Adds window w (scaled to mean absolute level m) into x from at. */
void _add_scaled(float *x, int at, ZUTA_floatarray *w, float m)
{
    float got = ZUTA_floatarray_mean_fabs(w);
    // A silent window, or a level of zero, is added with gain 1, which avoids dividing by zero.
    // The caller must make sure that x has room for the whole window from at.
    float g = got > 0.0f && m > 0.0f ? m / got : 1.0f;
    const float *p = _fp(w);
    for (int i = 0; i < _fsz(w); i++)
        x[at + i] += g * p[i];
}

} // namespace

/* Life cycle and bookkeeping */

ZEVA_track *ZEVA_track_new(int owns_arrays, int domain)
{
    // Fields not assigned below, such as lead, tail and the label pointers, have to come zeroed
    // from ZUTA_malloc; the failure path also deletes through them.
    ZEVA_track *t = (ZEVA_track *)ZUTA_malloc(sizeof *t);
    if (!t)
        return NULL;
    t->domain = domain;
    t->owns_arrays = owns_arrays ? 1 : 0;
    // Without ownership exc, frames and lsps remain unset until ZEVA_track_abuf points them at a
    // buffer's arrays. The wav and history arrays belong to the track in either case.
    if (owns_arrays) {
        t->exc = ZUTA_floatarray_new();
        t->frames = ZUTA_intarray_new();
        t->lsps = ZUTA_floatarray_new();
    }
    t->wav = ZUTA_floatarray_new();
    t->history = ZUTA_floatarray_new();
    if (!t->wav || !t->history || (owns_arrays && (!t->exc || !t->frames || !t->lsps))) {
        ZEVA_track_delete(t);
        return NULL;
    }
    return t;
}

// The ids are indexes into this dictionary, so the two are dropped together; one without the other
// would be meaningless.
static void _drop_labels(ZEVA_track *t)
{
    ZUTA_dict_delete(t->labels);
    ZUTA_intarray_delete(t->label_ids);
    t->labels = NULL;
    t->label_ids = NULL;
}

// Keeps srate, lpcsize, domain and any borrowed arrays, including their contents. Only owned
// arrays are emptied.
void ZEVA_track_clear(ZEVA_track *t)
{
    if (!t)
        return;
    if (t->owns_arrays) {
        ZUTA_floatarray_clear(t->exc);
        ZUTA_intarray_clear(t->frames);
        ZUTA_floatarray_clear(t->lsps);
    }
    _drop_labels(t);
    ZUTA_floatarray_clear(t->wav);
    ZUTA_floatarray_clear(t->history);
    t->lead = t->tail = 0;
}

void ZEVA_track_delete(ZEVA_track *t)
{
    if (!t)
        return;
    if (t->owns_arrays) {
        ZUTA_floatarray_delete(t->exc);
        ZUTA_intarray_delete(t->frames);
        ZUTA_floatarray_delete(t->lsps);
    }
    _drop_labels(t);
    ZUTA_floatarray_delete(t->wav);
    ZUTA_floatarray_delete(t->history);
    ZUTA_free(t);
}

// Borrows the buffer's arrays without copying, so edits through the track change the buffer and
// the arrays must outlive the track's use of them. A track that owns its arrays is refused, since
// its own pointers would be lost.
int ZEVA_track_abuf(ZEVA_abuf *ab, ZEVA_track *t)
{
    if (!ab || !t || t->owns_arrays)
        return 0;
    t->exc = ab->exc;
    t->frames = ab->framesizes;
    t->lsps = ab->lsps;
    t->srate = ab->srate;
    t->lpcsize = ab->lpcsize;
    return 1;
}

void ZEVA_track_set_wav(ZEVA_track *t, int srate, const int16_t *samples, int n)
{
    if (!t)
        return;
    // Clears the frames and rows of an owning track too, as they described the previous samples.
    // With no samples given, the track stays empty but has the new rate.
    ZEVA_track_clear(t);
    t->srate = srate;
    if (!samples || n < 1 || !ZUTA_floatarray_extend(t->wav, n))
        return;
    float *w = _fp(t->wav);
    for (int i = 0; i < n; i++)
        w[i] = (float)samples[i];
    // The samples were written straight into the reserved room, so the size has to be set by hand
    // afterwards.
    t->wav->sz = (uint32_t)n;
}

// Copies frames, excitation, rows and their describing fields, but not srate, wav, history or
// labels. The result is the number of frames in dst.
int ZEVA_track_copy(ZEVA_track *dst, const ZEVA_track *src)
{
    if (!dst || !src)
        return 0;
    dst->lpcsize = src->lpcsize;
    dst->domain = src->domain;
    dst->lead = src->lead;
    dst->tail = src->tail;
    _copy_floats(dst->exc, src->exc);
    _copy_floats(dst->lsps, src->lsps);
    _copy_ints(dst->frames, src->frames);
    return _count(dst);
}

void ZEVA_track_pad(ZEVA_track *t, int n)
{
    if (!t || n < 1 || !t->exc || !t->frames)
        return;
    int64_t end = (int64_t)_fsz(t->exc) + n;
    if (end > INT32_MAX || !_grow(t->exc, n))
        return;
    ZUTA_intarray_add(t->frames, (int32_t)end);
    // In an LSP track a row starting with -1 is the mark for no spectrum: the renderers test the
    // first value and use a flat filter. Other domains get a row of zeros.
    float v = t->domain == ZEVA_TRACK_LSP ? -1.0f : 0.0f;
    for (int c = 0; c < t->lpcsize; c++)
        ZUTA_floatarray_add(t->lsps, v);
}

int ZEVA_track_truncate(ZEVA_track *t, int n)
{
    if (!t || !t->exc || !t->frames)
        return 0;
    int sz = _fsz(t->exc);
    if (n < 0)
        n = 0;
    if (n > sz)
        n = sz;
    // i becomes the last frame that ends before the new length L; the frame after it is cut short
    // and later ones vanish. With ends 100, 180, 250 and n = 100, L is 150, i is 0, the ends
    // become 100, 150 and 2 is returned.
    int L = sz - n, count = _count(t), i = -1;
    for (int k = 0; k < count; k++)
        if (_fr(t, k) < L)
            i = k;
    int r = count - (i + 1);
    ZUTA_intarray_delete_range(t->frames, i + 1, r);
    ZUTA_intarray_add(t->frames, L);
    if (t->lpcsize > 0 && r > 0) {
        // Frame i + 1 survives in shortened form and keeps its row, so deletion starts at row i +
        // 2.
        int64_t from = (int64_t)(i + 2) * t->lpcsize, cnt = (int64_t)r * t->lpcsize;
        if (from < _fsz(t->lsps))
            ZUTA_floatarray_delete_range(t->lsps, (int)from, (int)(cnt > INT32_MAX ? INT32_MAX : cnt));
    }
    ZUTA_floatarray_delete_range(t->exc, L, n);
    return r;
}

void ZEVA_track_subtrack(ZEVA_track *dst, const ZEVA_track *src, int start, int len)
{
    if (!dst || !src || dst == src || start < 0 || len < 0 || (int64_t)start + len > _fsz(src->exc))
        return;
    ZEVA_track_clear(dst);
    if (!dst->exc || !dst->frames)
        return;
    dst->lpcsize = src->lpcsize;
    dst->domain = src->domain;
    _append_range(dst->exc, src->exc, start, len);
    int count = _count(src), k = 0;
    // Skips frames that end at or before start. For ends 100, 180, 250 with start 120 and len 100,
    // frame 1 is the first kept, the new ends are 60 and 100, and rows 1 and 2 are copied.
    while (k < count && _fr(src, k) <= start)
        k++;
    int j = k, last = 0;
    for (; j < count && _fr(src, j) < start + len; j++) {
        int v = _fr(src, j) - start;
        // Only ascending ends are taken over, and they are relative to the cut.
        if (v > last) {
            ZUTA_intarray_add(dst->frames, v);
            last = v;
        }
    }
    ZUTA_intarray_add(dst->frames, len);
    int jend = j < count ? j : count - 1;
    for (int r = k; r <= jend; r++) {
        float *row = _row_ptr(src, r);
        if (!row)
            break;
        _append(dst->lsps, row, src->lpcsize);
    }
}

// Unlike ZEVA_track_subtrack this widens the cut to whole frames and records the surplus in lead
// and tail, for the renderer to drop. Returns the index in src of the first frame taken, or -1
// when the range is invalid.
int ZEVA_track_subtrack_frames(ZEVA_track *dst, const ZEVA_track *src, int start, int len)
{
    if (!dst || !src || dst == src || start < 0 || len < 0 || (int64_t)start + len > _fsz(src->exc))
        return -1;
    ZEVA_track_clear(dst);
    if (!dst->exc || !dst->frames)
        return -1;
    dst->lpcsize = src->lpcsize;
    dst->domain = src->domain;
    dst->srate = src->srate;
    int count = _count(src), k = 0, stop = start + len;
    while (k < count && _fr(src, k) <= start)
        k++;
    // Such tracks take one more frame in front; its samples are counted in lead like any other
    // surplus.
    if (k > 0 && src->domain == ZEVA_TRACK_CELT)
        k--;
    int base = _fr(src, k - 1);
    if (base > start)
        base = start;
    int j = k, last = 0;
    for (; j < count && _fr(src, j) < stop; j++) {
        int v = _fr(src, j) - base;
        if (v > last) {
            ZUTA_intarray_add(dst->frames, v);
            last = v;
        }
    }
    /* the frame that reaches the end, or the end itself when none does */
    int end = j < count ? _fr(src, j) : stop;
    if (end - base > last || _count(dst) == 0)
        ZUTA_intarray_add(dst->frames, end - base);
    // For ends 100, 180, 250 with start 120 and len 50, base is 100 and end is 180, so lead is 20
    // and tail 10. With the extra front frame base is 0 and lead is 120.
    dst->lead = start - base;
    dst->tail = end - stop;
    _append_range(dst->exc, src->exc, base, end - base);
    int jend = j < count ? j : count - 1;
    for (int r = k; r <= jend; r++) {
        float *row = _row_ptr(src, r);
        if (!row)
            break;
        _append(dst->lsps, row, src->lpcsize);
    }
    return k;
}

int ZEVA_track_upto(const ZEVA_track *t, int n)
{
    if (!t || _count(t) == 0)
        return 0;
    // Finds the last frame ending more than n samples before the end of the audible part, then
    // steps back three. Ten frames of 80 samples with n = 160 and no tail give target 640, i = 6
    // and result 3.
    int64_t target = (int64_t)_last_end(t) - n - t->tail;
    int i = -1;
    for (int k = 0; k < _count(t); k++)
        if (_fr(t, k) < target)
            i = k;
    // ZEVA_interpolate_lsps changes rows from two before its own boundary frame onwards, so
    // stepping back three leaves those rows alone. A result of 0 also stands for a short or empty
    // track.
    return i - 3 > 0 ? i - 3 : 0;
}

int ZEVA_track_end_frame(const ZEVA_track *t) { return t ? _count(t) - 1 : -1; }

int ZEVA_track_label_add(ZEVA_track *t, const char *text, int len)
{
    if (!t)
        return 0;
    // The dictionary and the id list are made on the first label. Ids are appended in call order,
    // so label i matches frame i only if the caller adds both in step, as _add_mark does.
    if (!t->labels) {
        t->labels = ZUTA_dict_new_empty(10);
        t->label_ids = ZUTA_intarray_new();
        if (!t->labels || !t->label_ids) {
            _drop_labels(t);
            return 0;
        }
    }
    return ZUTA_intarray_add(t->label_ids, ZUTA_dict_add_entry(t->labels, text, len));
}

const char *ZEVA_track_label_idx(const ZEVA_track *t, int i)
{
    if (!t || !t->labels || i < 0 || i >= _isz(t->label_ids))
        return NULL;
    return ZUTA_dict_lookup_index(t->labels, ZUTA_intarray_idx(t->label_ids, i));
}

int ZEVA_track_label_replace(ZEVA_track *t, int i, const char *text, int len)
{
    if (!t || !t->labels || i < 0 || i >= _isz(t->label_ids))
        return 0;
    // Only the id at position i changes; the former text is not removed from the dictionary.
    return ZUTA_intarray_replace(t->label_ids, i, ZUTA_dict_add_entry(t->labels, text, len));
}

int ZEVA_track_label_sz(const ZEVA_track *t) { return t && t->labels ? _isz(t->label_ids) : 0; }

/* Debug files */

static void _print_row(FILE *f, const ZEVA_track *t, int r, std::vector<float> &row)
{
    // The buffer must hold lpcsize values. A frame without a row is printed as zeros, so the file
    // still has one line per frame.
    _get_row(t, r, row.data());
    for (int c = 0; c < t->lpcsize; c++)
        fprintf(f, "%.6f ", row[(size_t)c]);
    if (t->lpcsize > 0)
        fputc('\n', f);
}

int ZEVA_track_save(const ZEVA_track *t, const char *stem)
{
    if (!t || !stem)
        return 0;
    std::string s(stem);
    // A file that fails does not stop the others: ok gathers the results, and everything that can
    // be written is written.
    int ok = ZUTA_floatarray_write(t->exc, (s + ".exc").c_str());
    ok &= ZUTA_floatarray_write(t->wav, (s + ".raw").c_str());

    int n = _fsz(t->wav);
    ZEVA_abuf *ab = ZEVA_abuf_new(t->srate);
    if (ab) {
        ZEVA_abuf_wav_extend(ab, n);
        if (ab->wav_mem >= n) {
            const float *w = _fp(t->wav);
            // Samples of this domain are scaled up by 32768 to reach the 16-bit range; the others
            // are taken to be in it already.
            float scale = t->domain == ZEVA_TRACK_CELT ? 32768.0f : 1.0f;
            for (int i = 0; i < n; i++) {
                float v = w[i] * scale;
                // The negated test catches both low values and NaN, which the inner choice
                // separates into -32768 and 0. lrintf therefore sees only values that fit.
                ab->wav[i] = !(v > -32768.0f) ? (v != v ? 0 : -32768) : v >= 32767.0f ? 32767 : (int16_t)lrintf(v);
            }
            ab->wav_sz = n;
        }
        ok &= ZEVA_riff_save(ab, (s + ".wav").c_str());
        ZEVA_abuf_delete(ab);
    } else {
        ok = 0;
    }

    std::vector<float> row((size_t)(t->lpcsize > 0 ? t->lpcsize : 0) + 1);
    int count = _count(t);
    FILE *f = fopen((s + ".dat").c_str(), "w");
    if (f) {
        float sr = t->srate > 0 ? (float)t->srate : 0.0f;
        for (int i = 0; i < count; i++) {
            const char *lab = ZEVA_track_label_idx(t, i);
            float a = sr > 0 ? (float)_fr(t, i - 1) / sr : 0.0f, b = sr > 0 ? (float)_fr(t, i) / sr : 0.0f;
            // Start and end in seconds, then the label. A frame without a label gets B, and a
            // track without a rate gets zero times.
            fprintf(f, "%.6f %.6f %s\n", a, b, lab ? lab : "B");
        }
        ok &= fclose(f) == 0;
    } else {
        ok = 0;
    }
    f = fopen((s + ".lsp").c_str(), "w");
    if (f) {
        for (int i = 0; i < count; i++)
            _print_row(f, t, i, row);
        ok &= fclose(f) == 0;
    } else {
        ok = 0;
    }
    f = fopen((s + ".lsp_fix").c_str(), "w");
    if (f) {
        /* one row every 10 ms; a rate under 100 Hz has no step */
        int step = (int)((float)t->srate * 0.01f), e = 0, end = _last_end(t);
        // Samples the rows at the middle of each step: at 16000 Hz the step is 160 and the
        // positions are 80, 240, 400 and so on. The frame index only moves forward, which relies
        // on ascending ends.
        for (int64_t at = step / 2; step >= 1 && at < end; at += step) {
            while (e < count - 1 && _fr(t, e) < at)
                e++;
            _print_row(f, t, e, row);
        }
        ok &= fclose(f) == 0;
    } else {
        ok = 0;
    }
    f = fopen((s + ".mem").c_str(), "w");
    if (f) {
        for (int i = 0; i < _fsz(t->history); i++)
            fprintf(f, "%.6f\n", ZUTA_floatarray_idx(t->history, i));
        ok &= fclose(f) == 0;
    } else {
        ok = 0;
    }
    return ok;
}

/* A frame end with its label; ends that do not ascend are left out. */
static void _add_mark(ZEVA_track *t, int64_t at, const char *label)
{
    if (at <= _last_end(t) || at > INT32_MAX)
        return;
    // End and label are added together or not at all, so both lists keep the same numbering.
    ZUTA_intarray_add(t->frames, (int32_t)at);
    ZEVA_track_label_add(t, label, (int)strlen(label));
}

/* Unvoiced frames every S samples from prev while more than G remain
   before m; returns the new prev. */
static int64_t _fill_gap(ZEVA_track *t, int64_t prev, int64_t m, int64_t G, int64_t S)
{
    // S must be at least 1 or the loop would not advance; the caller checks this. From 0 to 1000
    // with G = 200 and S = 160, marks fall at 160, 320, 480 and 640, because 800 leaves exactly
    // 200, which is not more than G.
    for (int64_t e = prev + S; m - e > G; e += S) {
        _add_mark(t, e, "uv");
        prev = e;
    }
    return prev;
}

int ZEVA_track_load_wavpm(ZEVA_track *t, const char *pmfile, const char *wavfile, float maxgap, float step)
{
    if (!t || !t->frames || !pmfile || !wavfile)
        return 0;
    ZEVA_abuf *ab = ZEVA_riff_load(wavfile);
    FILE *f = ab ? fopen(pmfile, "r") : NULL;
    int srate = ab ? ab->srate : 0;
    // Both limits arrive in seconds and are rounded to samples.
    int64_t G = (int64_t)(maxgap * (float)srate + 0.5f), S = (int64_t)(step * (float)srate + 0.5f);
    if (!ab || !f || !(S >= 1) || !isfinite(maxgap) || !isfinite(step)) {
        if (f)
            fclose(f);
        ZEVA_abuf_delete(ab);
        return 0;
    }
    if (G < 0)
        G = 0;
    int n = ab->wav_sz;
    if (_grow(t->wav, n)) {
        // The samples are appended, so writing starts n values before the new end.
        float *w = _fp(t->wav) + _fsz(t->wav) - n;
        for (int i = 0; i < n; i++)
            w[i] = (float)ab->wav[i];
    }
    char line[256];
    int64_t prev = 0;
    while (*ZUTA_fgets(line, sizeof line, f)) {
        int flen = 0;
        const char *field = ZUTA_strfield(line, -1, 1, &flen);
        if (!field || flen < 1)
            break;
        float tm = ZUTA_atof(field, flen);
        double mv = (double)tm * srate + 0.5;
        // Checked before the conversion, since casting a double that does not fit an integer type
        // is undefined. A NaN fails the test as well.
        if (!(mv > -1e15 && mv < 1e15))
            continue;
        int64_t m = (int64_t)mv;
        // A time that rounds to sample 0 ends the list of marks; the rest of the file is not read.
        if (m == 0)
            break;
        /* marks that go back, or past the samples, are passed over */
        if (m <= prev || m > n)
            continue;
        if (m - prev > G) {
            prev = _fill_gap(t, prev, m, G, S);
            // What _fill_gap leaves is split in two. With prev = 640 and m = 1000 an unvoiced mark
            // goes to 820, and the pitch mark follows at 1000.
            _add_mark(t, (prev + m) / 2, "uv");
        }
        _add_mark(t, m, "pm");
        prev = m;
    }
    fclose(f);
    if ((int64_t)n - prev > G)
        prev = _fill_gap(t, prev, n, G, S);
    // The stretch after the last mark is halved in the same way, and the end at n makes the frames
    // cover all samples. If the last mark was already at n, _add_mark ignores both.
    _add_mark(t, ((int64_t)n + prev) / 2, "uv");
    _add_mark(t, n, "uv");
    t->srate = srate;
    ZEVA_abuf_delete(ab);
    return 1;
}

/* LSP analysis */

int ZEVA_track_lsp(ZEVA_track *t)
{
    // The arrays are rebuilt below, which must not happen to arrays borrowed from a buffer.
    if (!t || !t->owns_arrays)
        return 0;
    const int p = 12;
    t->lpcsize = p;
    ZUTA_floatarray_clear(t->exc);
    ZUTA_floatarray_clear(t->lsps);
    int count = _count(t), end = _last_end(t);
    if (!_grow(t->exc, end) || (count > 1 && !ZUTA_floatarray_extend(t->lsps, (count - 1) * p)))
        return 0;
    float mem[p] = {0}, lsp[p], lpc[p];
    // Scales radians to Hz, with pi standing for half the sampling rate: at 16000 Hz a value of
    // pi/2 becomes 4000. ZEVA_track_lsprender divides the scale out again.
    float hz = (float)(t->srate / 2) / (float)_PI;
    ZUTA_floatarray *win = ZUTA_floatarray_new();
    float *exc = _fp(t->exc);
    // Window i starts with frame i and overlaps its neighbours, so the last frame starts no window
    // and there are count - 1 rows.
    for (int i = 0; i + 1 < count; i++) {
        ZEVA_track_getvarwin(t->frames, t->wav, i, win);
        int n = _fsz(win);
        float *x = _fp(win);
        ZEVA_lsp_win(x, n, p, lsp, lpc);
        for (int c = 0; c < p; c++)
            lsp[c] *= hz;
        _append(t->lsps, lsp, p);
        // Turns the window into its residual in place, so it has to come after the analysis, which
        // needs the original samples.
        ZEVA_fir_mem(x, lpc, x, n, p, mem);
        int64_t at = _fr(t, i - 1);
        for (int j = 0; j < n && at + j < end; j++)
            if (at + j >= 0)
                exc[at + j] += x[j];
    }
    ZUTA_floatarray_delete(win);
    return 1;
}

void ZEVA_abuf_lsp(const ZEVA_abuf *ab)
{
    if (!ab)
        return;
    int W = (int)((float)ab->srate * 0.025f), S = (int)((float)ab->srate * 0.01f);
    // An odd length gives the window a middle sample: at 16000 Hz, 400 becomes 401, moved on by
    // 160 samples each time.
    if (W % 2 == 0)
        W++;
    /* a rate under 100 Hz has no step */
    if (S < 1)
        return;
    std::vector<float> x((size_t)W);
    float lsp[12], lpc[12], hz = (float)(ab->srate / 2) / (float)_PI;
    for (int64_t p = 0; p < (int64_t)ab->wav_sz - W; p += S) {
        // The windowed sample is cut to a 16-bit integer before the analysis, so the printed
        // values can differ slightly from a floating-point analysis.
        for (int k = 0; k < W; k++)
            x[(size_t)k] = (float)(int16_t)(ZEVA_hanning(W, k - W / 2) * ab->wav[p + k]);
        ZEVA_lsp_win(x.data(), W, 12, lsp, lpc);
        for (int c = 0; c < 12; c++)
            printf("%f ", lsp[c] * hz);
        printf("\n");
    }
}

/* Rendering */

void ZEVA_track_clear_history(ZEVA_track *t)
{
    if (!t)
        return;
    ZUTA_floatarray_clear(t->history);
    // An LSP track gets its zeroed history at once, and a later appending render carries on from
    // it. Other domains are left with an empty one.
    if (t->domain == ZEVA_TRACK_LSP)
        _grow(t->history, (t->lpcsize > 0 ? t->lpcsize : 0) + 2);
}

int ZEVA_track_lsp_render_upto(ZEVA_track *t, int k, int append)
{
    if (!t || k < 0 || k >= _count(t))
        return 0;
    // Starting afresh drops old output and filter state. When appending, both continue, so units
    // can be rendered piece by piece without a break.
    if (!append || _fsz(t->history) == 0) {
        ZEVA_track_clear_history(t);
        ZUTA_floatarray_clear(t->wav);
    }
    int base = _fsz(t->wav), last = _count(t) - 1;
    // The lead is left out of the first piece only, and the tail only when the last frame is
    // included. Ends 80 and 170 with lead 20, tail 10 and k = 1 give 140 samples.
    int64_t n = (int64_t)_fr(t, k) - (base == 0 ? t->lead : 0) - (k == last ? t->tail : 0);
    if (n < 0 || n > INT32_MAX - base)
        return 0;
    float *hist = _history(t);
    if (!hist || !_grow(t->wav, (int)n))
        return 0;
    int w = t->lpcsize > 0 ? t->lpcsize : 0;
    std::vector<float> row((size_t)w + 1), tmp((size_t)w + 1), lpc((size_t)w + 1);
    int skip = base == 0 ? t->lead : 0, at = base, end = base + (int)n;
    float *out = _fp(t->wav);
    for (int r = 0; r <= k; r++) {
        int len = _flen(t, r);
        // The tail is cut from the input, not the output, so the filter memories stop exactly
        // where the audible signal does.
        if (r == last)
            len = len - t->tail > 0 ? len - t->tail : 0;
        if (len == 0)
            continue;
        _get_row(t, r, row.data());
        // Rows whose first value is not positive are rendered flat: this covers the -1 of padded
        // frames and the zeros of absent rows.
        _row_lpc(row.data(), w, !(w > 0 && row[0] > 0.0f), tmp.data(), lpc.data());
        _synth(t, _fr(t, r - 1), len, lpc.data(), hist, hist + w, &skip, out, &at, end);
    }
    // The rendered frames are removed last, since the loop reads them. On the next call, frame
    // numbers count from the first remaining frame.
    _consume(t, k);
    return 1;
}

int ZEVA_track_lsp_history(ZEVA_track *t, int k)
{
    if (!t || k < 0 || k >= _count(t))
        return 0;
    // Renders at most ten frames ending with k, from zero memory, so that history holds the filter
    // state at the end of frame k. For k = 20 it starts at frame 11. The frames stay in the track,
    // and lead and tail are not applied.
    int s = k - 9 > 0 ? k - 9 : 0;
    ZUTA_floatarray_clear(t->history);
    ZUTA_floatarray_clear(t->wav);
    int64_t n = (int64_t)_fr(t, k) - _fr(t, s - 1);
    float *hist = _history(t);
    if (!hist || n < 0 || n > INT32_MAX || !_grow(t->wav, (int)n))
        return 0;
    int w = t->lpcsize > 0 ? t->lpcsize : 0;
    std::vector<float> row((size_t)w + 1), tmp((size_t)w + 1), lpc((size_t)w + 1);
    int skip = 0, at = 0;
    float *out = _fp(t->wav);
    for (int r = s; r <= k; r++) {
        int len = _flen(t, r);
        if (len == 0)
            continue;
        _get_row(t, r, row.data());
        _row_lpc(row.data(), w, !(w > 0 && row[0] > 0.0f), tmp.data(), lpc.data());
        _synth(t, _fr(t, r - 1), len, lpc.data(), hist, hist + w, &skip, out, &at, (int)n);
    }
    return 1;
}

void ZEVA_track_lsprender(ZEVA_track *t)
{
    if (!t)
        return;
    ZUTA_floatarray_clear(t->wav);
    int end = _last_end(t), count = _count(t), w = t->lpcsize > 0 ? t->lpcsize : 0;
    if (!_grow(t->wav, end))
        return;
    std::vector<float> row((size_t)w + 1), tmp((size_t)w + 1), lpc((size_t)w + 1), mem((size_t)w + 1);
    int half = t->srate / 2;
    ZUTA_floatarray *win = ZUTA_floatarray_new();
    float *out = _fp(t->wav);
    for (int i = 0; i + 1 < count; i++) {
        // Each window is synthesised on its own from silence; continuity comes from adding the
        // overlapping windows, not from carried filter memory.
        std::fill(mem.begin(), mem.end(), 0.0f);
        ZEVA_track_getvarwin(t->frames, t->exc, i, win);
        _get_row(t, i, row.data());
        // These rows are in Hz, as ZEVA_track_lsp writes them, and the filter conversion needs
        // radians. At 16000 Hz, 4000 becomes pi/2.
        for (int c = 0; c < w; c++)
            row[(size_t)c] = row[(size_t)c] / (float)half * (float)_PI;
        // With no usable rate the division above gives no valid values, so the row is ignored and
        // the filter is flat.
        _row_lpc(row.data(), w, half < 1, tmp.data(), lpc.data());
        int n = _fsz(win);
        float *x = _fp(win);
        ZEVA_iir_mem(x, lpc.data(), x, n, w, mem.data());
        int64_t at = _fr(t, i - 1);
        for (int j = 0; j < n && at + j < end; j++)
            if (at + j >= 0)
                out[at + j] += x[j];
    }
    ZUTA_floatarray_delete(win);
}

void ZEVA_lsp_render(ZEVA_abuf *ab)
{
    if (!ab || ab->lpcsize < 1 || _fsz(ab->lsps) < ab->lpcsize)
        return;
    int w = ab->lpcsize, rows = _fsz(ab->lsps) / w, total = _fsz(ab->exc);
    ZEVA_abuf_wav_extend(ab, total);
    if ((int64_t)ab->wav_mem - ab->wav_sz < total)
        return;
    // A temporary track that only points at the buffer's arrays, so the frame and synthesis
    // helpers can be reused. The zeroed fields mean no lead or tail, and it is not deleted because
    // it owns nothing.
    ZEVA_track view;
    memset(&view, 0, sizeof view);
    view.exc = ab->exc;
    view.frames = ab->framesizes;
    view.lsps = ab->lsps;
    view.lpcsize = w;
    std::vector<float> row((size_t)w), tmp((size_t)w), lpc((size_t)w), mem((size_t)w + 2, 0.0f);
    _Buf seg;
    int64_t from = 0;
    for (int r = 0; r < rows && from < total; r++) {
        int len = _flen(&view, r);
        // Frame ends may reach beyond the excitation; the last frame is shortened to what exists.
        if (len > total - from)
            len = (int)(total - from);
        if (len == 0)
            continue;
        _get_row(&view, r, row.data());
        // The first frame is rendered flat whatever its row says, as are rows marked with a
        // negative first value.
        _row_lpc(row.data(), w, r == 0 || row[0] < 0.0f, tmp.data(), lpc.data());
        float *y = seg.at(len);
        int skip = 0, at = 0;
        _synth(&view, from, len, lpc.data(), mem.data(), mem.data() + w, &skip, y, &at, len);
        float peak = 0.0f;
        for (int j = 0; j < len; j++)
            peak = fmaxf(peak, fabsf(y[j]));
        // Each frame is scaled down separately if it would clip, and never up: a peak of 40000
        // gives a gain of about 0.82. The filter memories keep the unscaled signal.
        float gain = peak > 32767.0f ? 32767.0f / peak : 1.0f;
        for (int j = 0; j < len; j++) {
            float v = floorf(gain * y[j] + 0.5f);
            // Samples are added after those already in the buffer, whereas ZEVA_exc_render writes
            // from the start.
            ab->wav[ab->wav_sz++] = v != v ? 0 : v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : (int16_t)v;
        }
        from += len;
    }
}

void ZEVA_exc_render(ZEVA_abuf *ab)
{
    if (!ab)
        return;
    int n = _fsz(ab->exc);
    ZEVA_abuf_wav_extend(ab, n);
    if (ab->wav_mem < n)
        return;
    const float *e = _fp(ab->exc);
    for (int i = 0; i < n; i++) {
        float v = e[i];
        // A NaN fails both range tests and is caught by the third, so only values in range are
        // converted.
        ab->wav[i] = v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : v != v ? 0 : (int16_t)floorf(v + 0.5f);
    }
    ab->wav_sz = n;
    // The buffer may now be shorter than before, and the done count must not lie beyond its end.
    if (ab->wav_done > ab->wav_sz)
        ab->wav_done = ab->wav_sz;
}

// Lets the spectra of two tracks meet at the middle of their overlap. Rows near the boundary are
// changed in both tracks, so it has to run before those frames are rendered, as rendering consumes
// them.
void ZEVA_interpolate_lsps(ZEVA_track *a, ZEVA_track *b, int a_overlap, int b_overlap)
{
    if (!a || !b || a == b || a->lpcsize < 1 || a->lpcsize != b->lpcsize)
        return;
    int w = a->lpcsize, ca = _count(a), cb = _count(b), ra = _rows(a), rb = _rows(b);
    // The middle of the overlap counted in a's samples, without the tail that will be dropped; tb
    // is the same point in b, behind its lead.
    float ta = (float)_last_end(a) - (float)(a_overlap / 2) - (float)a->tail;
    int i = -1;
    for (int k = 0; k < ca; k++)
        if ((float)_fr(a, k) < ta)
            i = k;
    float tb = (float)(b_overlap / 2) + (float)b->lead;
    int j = 0;
    while (j < cb && (float)_fr(b, j) < tb)
        j++;
    /* the two rows that meet: a's i+1 and b's j */
    if (i + 1 >= ra || j >= rb || i + 1 >= ca)
        return;
    // At most four rows change by ramp on either side: lo to i + 1 in a, and j to hi - 1 in b.
    int lo = i - 2 > 0 ? i - 2 : 0, hi = j + 4 >= cb ? cb - 1 : j + 4;
    if (hi > rb)
        hi = rb;
    float *A = _fp(a->lsps), *B = _fp(b->lsps);
    for (int c = 0; c < w; c++) {
        // Half the difference, so both meeting rows move to their mean. For 1.0 in a and 0.8 in b,
        // d is 0.1; over four rows a moves by 0.025, 0.05, 0.075 and 0.1, and b by the same
        // amounts in reverse.
        float d = 0.5f * (A[(i + 1) * w + c] - B[j * w + c]);
        for (int r = lo, m = 1; r <= i + 1; r++, m++)
            A[r * w + c] -= (float)m * d / (float)(i + 2 - lo);
        for (int r = j; r < hi; r++)
            B[r * w + c] += (float)(hi - r) * d / (float)(hi - j);
        // Beyond the meeting point the rows of a are overwritten by those of b, and below, the
        // rows of b before it by those of a. Both tracks then have the same spectra through the
        // overlap. This must follow the ramps so that the adjusted values are copied.
        for (int r = i + 2, s = j + 1; r < ca && r < ra && s < rb; r++, s++)
            A[r * w + c] = B[s * w + c];
        if (j > 0 && i >= 0)
            for (int r = j - 1, s = i; r >= 0 && s >= 0; r--, s--)
                B[r * w + c] = A[s * w + c];
    }
    // Each coefficient was moved on its own, so neighbours within a row may have come too close;
    // the margin is restored on all rows touched.
    for (int r = lo; r < ca && r < ra; r++)
        ZEVA_lsp_enforce_margin(A + r * w, w, _MARGIN);
    for (int r = 0; r < hi && r < rb; r++)
        ZEVA_lsp_enforce_margin(B + r * w, w, _MARGIN);
}

/* Joins */

int ZEVA_track_best_cc_position(const float *a, const float *b, int n, int range)
{
    if (!a || !b || n < 2 || range < 0)
        return 0;
    // The pointers name the last sample of the compared stretch, so a must be readable from 1 - n
    // to 0 and b from 1 - n - h to h. A range of 10 tries lags -5 to 5.
    int h = range / 2, best = 0;
    double top = -1e9;
    for (int lag = -h; lag <= h; lag++) {
        double c = 0.0;
        for (int k = 1 - n; k <= 0; k++)
            c += (1.0 - ZEVA_hanning(n - 1, k)) * a[k] * b[k + lag] / n;
        // Only a strictly larger sum replaces the best, so ties go to the smallest lag; two silent
        // inputs give -h.
        if (c > top) {
            top = c;
            best = lag;
        }
    }
    return best;
}

int ZEVA_track_append_nohanning(ZEVA_track *dst, const ZEVA_track *src, int N)
{
    return dst && src && dst != src ? _append_wav(dst, src, N, _SUM) : 0;
}

int ZEVA_track_append_hanning(ZEVA_track *dst, const ZEVA_track *src, int N)
{
    return dst && src && dst != src ? _append_wav(dst, src, N, _FADE) : 0;
}

int ZEVA_track_append_hanningpreonly(ZEVA_track *dst, const ZEVA_track *src, int N)
{
    return dst && src && dst != src ? _append_wav(dst, src, N, _PREONLY) : 0;
}

// Joins only the audible parts: the tail of dst and the lead of src are cut away before the fade.
// Afterwards dst takes over the remaining frames, excitation and history of src, so that rendering
// can go on from there.
void ZEVA_track_append_wav(ZEVA_track *dst, const ZEVA_track *src, int N)
{
    if (!dst || !src || dst == src)
        return;
    int L = _fsz(dst->wav), S = _fsz(src->wav);
    int keep = L - (dst->tail > 0 ? dst->tail : 0), from = src->lead > 0 ? src->lead : 0;
    if (keep < 0)
        keep = 0;
    if (from > S)
        from = S;
    if (N < 0)
        N = 0;
    if (N > keep)
        N = keep;
    if (N > S - from)
        N = S - from;
    /* dst keeps [0, keep - N), then the cross-fade, then src from from + N */
    ZUTA_floatarray_delete_range(dst->wav, keep, L - keep);
    if (_grow(dst->wav, S - from - N)) {
        float *d = _fp(dst->wav);
        const float *s = _fp(src->wav);
        for (int k = 0; k < N; k++)
            d[keep - N + k] = d[keep - N + k] * _wout(N, k) + s[from + k] * _win(N, k);
        if (S - from - N > 0)
            memcpy(d + keep, s + from + N, (size_t)(S - from - N) * sizeof(float));
    }
    _copy_floats(dst->exc, src->exc);
    _copy_floats(dst->lsps, src->lsps);
    _copy_floats(dst->history, src->history);
    _copy_ints(dst->frames, src->frames);
    dst->tail = src->tail;
}

void ZEVA_track_append(ZEVA_track *dst, const ZEVA_track *src, int N, int smooth)
{
    if (!dst || !src || dst == src || !dst->exc || !dst->frames)
        return;
    if (_fsz(dst->exc) == 0) {
        ZEVA_track_copy(dst, src);
        return;
    }
    int D = _fsz(dst->exc), S = _fsz(src->exc);
    if (N < 0)
        N = 0;
    if (N > D)
        N = D;
    if (N > S)
        N = S;
    // J is the middle of the overlap, where the frames change from dst to src. For D = 1000, S =
    // 600 and N = 100 it is 950, and the excitation grows to 1500.
    int h = N / 2, J = D - h;
    if (!_grow(dst->exc, S - N))
        return;
    float *d = _fp(dst->exc);
    const float *s = _fp(src->exc);
    for (int k = 0; k < N; k++)
        d[D - N + k] = d[D - N + k] * _wout(N, k) + s[k] * _win(N, k);
    if (S > N)
        memcpy(d + D, s + N, (size_t)(S - N) * sizeof(float));

    // Frame i is the first of dst to reach J. It is shortened to end there and keeps its row;
    // later frames go together with their rows.
    int count = _count(dst), i = 0;
    while (i < count && _fr(dst, i) < J)
        i++;
    int m = count - i, w = dst->lpcsize;
    ZUTA_intarray_delete_range(dst->frames, i, m);
    ZUTA_intarray_add(dst->frames, J);
    if (m > 1 && w > 0) {
        int64_t from = (int64_t)(i + 1) * w;
        if (from < _fsz(dst->lsps))
            ZUTA_floatarray_delete_range(dst->lsps, (int)from, (m - 1) * w);
    }
    // Frames of src that end before its own half of the overlap are replaced by dst's frames and
    // are skipped.
    int k = 0, sc = _count(src);
    while (k < sc && _fr(src, k) < h)
        k++;
    int prev_end = J;
    // Reserves room once for all remaining frames, so the loop does not extend the array step by
    // step.
    _reserve(dst->frames, sc - k);
    for (int j = k; j < sc; j++) {
        /* a frame that would end where the last one does has no samples:
           it goes with its row, so that rows keep to their frames */
        int64_t e = (int64_t)J - h + _fr(src, j);
        if (e <= prev_end || e > INT32_MAX)
            continue;
        ZUTA_intarray_add(dst->frames, (int32_t)e);
        prev_end = (int)e;
        // Rows of another width would shift every later row in the flat array, so they are not
        // copied.
        if (src->lpcsize == w) {
            float *row = _row_ptr(src, j);
            if (row)
                _append(dst->lsps, row, w);
        }
    }
    if (!smooth || w < 1 || i < 1)
        return;
    int rows = _rows(dst);
    if (i >= rows)
        return;
    int nA = i < 4 ? i : 4, nB = rows - i < 4 ? rows - i : 4;
    float *R = _fp(dst->lsps);
    for (int c = 0; c < w; c++) {
        float dd = 0.5f * (R[i * w + c] - R[(i - 1) * w + c]);
        for (int m2 = 1; m2 <= nA; m2++)
            R[(i - nA + m2 - 1) * w + c] += (float)m2 * dd / (float)nA;
        for (int q = 0; q < nB; q++)
            R[(i + q) * w + c] -= (float)(nB - q) * dd / (float)nB;
    }
    for (int r = i - 4 < 0 ? 0 : i - 4; r <= i + 3 && r < rows; r++)
        ZEVA_lsp_enforce_margin(R + r * w, w, _MARGIN);
}

void ZEVA_track_smooth_psync(ZEVA_track *a, ZEVA_track *b, const ZEVA_tkctx *ca, ZEVA_tkctx *cb,
                             const ZEVA_joinparams *jp)
{
    if (!a || !b || !ca || !cb || !jp || a == b)
        return;
    // Works on the first two periods of b and the last two of a, changing the samples in place.
    // The periods come from the contexts, and a side whose wav is shorter than two periods is left
    // alone.
    int Pb = cb->preper, Qa = ca->pstper;
    bool psync = jp->type == 1;
    float P = jp->prv_pa, Qr = jp->cur_qa, g1 = jp->cur_sratio, g2 = jp->prv_eratio;
    float LA[12], LB[12], Lb[12], La[12], lpc[12];
    memcpy(LA, ca->lsf2, sizeof LA);
    memcpy(LB, cb->lsf1, sizeof LB);
    /* b's head analysed, or its context's values when it is too short */
    memcpy(Lb, LB, sizeof Lb);
    ZUTA_floatarray *W = ZUTA_floatarray_new();
    if (!W)
        return;
    if (Pb > 0 && Pb <= _fsz(b->wav) / 2) {
        float *x = _fp(b->wav);
        // The returned level is kept so that the resynthesised window can be brought back to it
        // later, whatever gain the changed filter has.
        float mB = ZEVA_getvarwin_at_n(NULL, x, _fsz(b->wav), 0, Pb, 2 * Pb, W);
        ZEVA_lsp_win(_fp(W), _fsz(W), 12, Lb, lpc);
        // The first period is silenced and the second faded in; the modified window added below
        // fills what was removed.
        for (int i = 0; i < Pb; i++)
            x[i] = 0.0f;
        for (int i = Pb; i < 2 * Pb; i++)
            x[i] *= ZEVA_hanning(2 * Pb, i - 2 * Pb);
        ZEVA_lsp_to_lpc(LB, 12, lpc);
        // Filtering by the old spectrum and then synthesising with the moved one changes the
        // spectrum while keeping the excitation.
        _inverse12(_fp(W), _fsz(W), lpc);
        // Only the lower six of twelve values move, each by a third of the difference and at most
        // ten percent. Without the weighting, LA = 0.6 and LB = 0.3 ask for 0.4 but get 0.33.
        for (int c = 0; c < 6; c++) {
            float t = psync ? (P * LA[c] - Qr * LB[c]) * g1 : LA[c] - LB[c];
            LB[c] *= _ratio(LB[c], t / 3.0f + LB[c]);
        }
        ZEVA_lsp_enforce_margin(LB, 12, _MARGIN);
        // The context is updated too, so later users of cb see the spectrum that b now has.
        memcpy(cb->lsf1, LB, sizeof LB);
        _synth12(_fp(W), _fsz(W), LB);
        _add_scaled(x, 0, W, mB);
    }
    int SA = _fsz(a->wav);
    if (Qa > 0 && Qa <= SA / 2) {
        float *x = _fp(a->wav);
        // Mirror image for the end of a: its last two periods start at S, the first is faded out
        // and the second silenced. La is moved towards Lb, which was measured before b was
        // changed.
        int S = SA - 2 * Qa;
        float mA = ZEVA_getvarwin_at_n(NULL, x, SA, S, S + Qa, S + 2 * Qa, W);
        ZEVA_lsp_win(_fp(W), _fsz(W), 12, La, lpc);
        _inverse12(_fp(W), _fsz(W), lpc);
        for (int i = 0; i < Qa; i++)
            x[S + i] *= ZEVA_hanning(2 * Qa, i);
        for (int i = Qa; i < 2 * Qa; i++)
            x[S + i] = 0.0f;
        for (int c = 0; c < 6; c++) {
            float t = psync ? (P * La[c] - Qr * Lb[c]) * g2 : La[c] - Lb[c];
            La[c] *= _ratio(La[c], La[c] - t / 3.0f);
        }
        ZEVA_lsp_enforce_margin(La, 12, _MARGIN);
        _synth12(_fp(W), _fsz(W), La);
        _add_scaled(x, S, W, mA);
    }
    ZUTA_floatarray_delete(W);
}

int ZEVA_track_warp_wav(ZEVA_track *t, ZUTA_floatarray *scratch, int N, int at_end, float ratio)
{
    if (!t || !scratch)
        return 0;
    int sz = _fsz(t->wav);
    if (N < 0)
        N = 0;
    if (N > sz)
        N = sz;
    _Warp wp = _make_warp(N, at_end, ratio);
    double mf = N > 0 ? wp.out_len() : 0.0;
    // The length is rounded down here. A length that is not positive, or too large, gives no
    // output samples.
    int M = mf > 0.0 && mf < (double)INT32_MAX / 2 ? (int)mf : 0;
    // The warped samples need their own array, because each is computed from input that would
    // otherwise already be overwritten.
    ZUTA_floatarray_clear(scratch);
    if (!_grow(scratch, M))
        return 0;
    int from = at_end ? sz - N : 0;
    const float *in = _fp(t->wav) + from;
    float *o = _fp(scratch);
    for (int j = 0; j < M; j++)
        o[j] = wp.value(in, j);
    /* the N input samples give way to the M warped ones */
    ZUTA_floatarray_delete_range(t->wav, from, N);
    ZUTA_array_insert_range(t->wav, o, M, from);
    // The result depends on the side: at the end it is the number of warped samples, at the start
    // the new wav length, plus the frames still to be rendered for an LSP track. Warping the last
    // 100 of 1000 samples to ratio 0.5 leaves 975 and returns 75.
    if (at_end)
        return M;
    int r = _fsz(t->wav);
    if (t->domain == ZEVA_TRACK_LSP && _count(t) > 0)
        r += _last_end(t);
    return r;
}

// Warps the excitation from start onwards into dst and moves the frame ends by the same law, so
// each row still covers the samples it described. Anything before start is left out.
void ZEVA_track_warp(ZEVA_track *dst, const ZEVA_track *src, int start, int at_end, float ratio)
{
    if (!dst || !src || dst == src)
        return;
    ZEVA_track_clear(dst);
    if (!dst->exc || !dst->frames)
        return;
    dst->lpcsize = src->lpcsize;
    dst->domain = src->domain;
    int S = _fsz(src->exc);
    if (start < 0)
        start = 0;
    int N = S - start;
    if (N <= 0)
        return;
    _Warp wp = _make_warp(N, at_end, ratio);
    /* outputs j < M, M not truncated (a hair over an integer from single
       precision does not make one more) */
    double M = wp.out_len();
    int out = (int)ceil(M - 1e-4);
    if (!(M > 0.0) || M > (double)INT32_MAX / 2 || !_grow(dst->exc, out))
        return;
    const float *in = _fp(src->exc) + start;
    float *o = _fp(dst->exc);
    for (int j = 0; j < out; j++)
        o[j] = wp.value(in, j);
    int count = _count(src), first = 0;
    while (first < count && _fr(src, first) <= start)
        first++;
    int prev_end = 0;
    for (int k = first; k < count; k++) {
        double tt = (double)_fr(src, k) - start;
        // The forward form of the mapping that value inverts, with 0.5 added for rounding. For 100
        // samples slowing from rate 1 to 0.5, an end at 50 moves to 43.75 and is stored as 44.
        double e = wp.a == 0.0f ? tt + 0.5 : (double)wp.a / 2.0 * tt * tt + (double)wp.r0 * tt + 0.5;
        int v = e > 0 && e < INT32_MAX ? (int)e : 0;
        if (v > out)
            v = out;
        /* frames the warp squeezes to nothing leave with their rows */
        if (v <= prev_end && ZUTA_intarray_sz(dst->frames) > 0)
            continue;
        ZUTA_intarray_add(dst->frames, v);
        prev_end = v;
        float *row = _row_ptr(src, k);
        if (row)
            _append(dst->lsps, row, src->lpcsize);
    }
    // Rounding may leave the last end beside the true length, so it is set to exactly the number
    // of samples written.
    if (_count(dst) > 0)
        ZUTA_intarray_replace(dst->frames, _count(dst) - 1, out);
}

void ZEVA_track_highpass(void) {}
