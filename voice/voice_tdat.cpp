/* Target data: unit-type tables, next-best substitution, soft next-best
   lists, statistics, the build-time token buffers, and the block of the
   voice image. A read voice's tables are checked when read, so that every
   first row and count stays inside the token matrix. */
#include "voice/voice_tdat.h"

#include <string.h>

#include "voice/voice_impl.h"
#include "zuta/array.h"

// Works on unit types: a pair (p1, p2) becomes one index t, and the per-type tables for first
// rows, counts, soft lists and statistics are read at t. A lookup goes from the pair through
// _type, then _group or _locate, to a row that is multiplied by the feature width. The sign of
// first[t] carries meaning: zero or more is the type's own first row, a negative value -u borrows
// from type u. When building, the order is alloc, add_tkn, then finalise, which lays the buffers
// end to end in type order; a voice that is read points the same tables into its image instead.
enum { _STATS = ZEVA_VOICE_STATS, _BUF_STEP = 200 };

static int _width(const ZEVA_voice *v) { return ZEVA_voice_feat_width(v); }

// The guard that comes before table access: it also fails on a NULL voice, and after
// ZEVA_voice_tdat_free, which clears both tables but leaves T as it was.
static int _has(const ZEVA_voice *v) { return v && v->tdat.T > 0 && v->tdat.first && v->tdat.counts; }

/* Type index of (p1, p2), -1 outside the voice's phones and sub-units. */
static int32_t _type(const ZEVA_voice *v, int p1, int p2)
{
    // p2 needs its own bound, since with 3 sub-units (0, 4) would otherwise give 4, the index of
    // (1, 1). p1 has no such alias, so the test of t against T is enough for it.
    if (!_has(v) || p1 < 0 || p2 < 0 || p2 >= v->no_sunits)
        return -1;
    // Widened to 64 bits so that a large p1 cannot wrap into the valid range. With 3 sub-units (2,
    // 1) gives 2 * 3 + 1 = 7.
    int64_t t = (int64_t)p1 * v->no_sunits + p2;
    return t < v->tdat.T ? (int32_t)t : -1;
}

// True once the counts and starts exist, even before the list itself is made; the walkers test
// soft separately and then offer just the type's own tokens.
static int _soft(const ZEVA_voice *v) { return v->tdat.soft_counts && v->tdat.soft_starts; }

/* The type whose tokens t uses without soft lists: t, or u when t has none
   and borrows u's. */
static int32_t _group(const ZEVA_voice *v, int32_t t)
{
    // One step and no loop: with counts[t] 0 and first[t] -5 the answer is 5. Set_nextbest and
    // _tables_ok both keep type 5 from being a borrower itself.
    int32_t f = v->tdat.first[t];
    return v->tdat.counts[t] == 0 && f < 0 ? -f : t;
}

int ZEVA_voice_no_tkns(const ZEVA_voice *voice, int p1, int p2)
{
    // The two refusals differ: 0 says there is no target data at all, -1 that the pair names no
    // type.
    if (!_has(voice))
        return 0;
    int32_t t = _type(voice, p1, p2);
    return t < 0 ? -1 : voice->tdat.counts[t];
}

int ZEVA_voice_no_tkns_nb(const ZEVA_voice *voice, int p1, int p2)
{
    if (!_has(voice))
        return 0;
    int32_t t = _type(voice, p1, p2);
    if (t < 0)
        return -1;
    const ZEVA_voice_tdat_rec *d = &voice->tdat;
    // Soft lists replace borrowing rather than add to it, so first[t] < 0 is followed only when
    // there are none.
    if (!_soft(voice))
        return d->counts[_group(voice, t)];
    // Own tokens plus those of each listed type, summed in 64 bits and capped, because a list may
    // name large types repeatedly.
    int64_t n = d->counts[t];
    if (d->soft)
        for (int32_t i = 0; i < d->soft_counts[t]; i++)
            n += d->counts[d->soft[d->soft_starts[t] + i]];
    return n > INT32_MAX ? INT32_MAX : (int)n;
}

/* Candidate tk of type t: its row, the group it comes from (0 own, else
   the 1-based soft-list position, or 1 for the next-best type) and the
   candidates of that group from tk on. */
static int _locate(const ZEVA_voice *v, int32_t t, int tk, int64_t *row, int *from, int *left)
{
    const ZEVA_voice_tdat_rec *d = &v->tdat;
    if (tk < 0)
        return 0;
    // Without soft lists the candidates come from a single type, so tk is simply an offset from
    // its first row.
    if (!_soft(v)) {
        int32_t g = _group(v, t);
        if (tk >= d->counts[g])
            return 0;
        *row = (int64_t)d->first[g] + tk;
        *from = g != t;
        *left = d->counts[g] - tk;
        return 1;
    }
    // Treats own tokens and listed types as one long sequence and subtracts each group's count
    // until k falls inside one. With 3 own tokens and listed types of 2 and 4, tk 6 becomes 3,
    // then 1: the second row of list position 2, with left 3. Empty groups are stepped over, since
    // k >= 0 holds.
    int32_t g = t, c = d->counts[t], k = tk;
    for (int32_t i = 0; k >= c; i++) {
        if (!d->soft || i >= d->soft_counts[t])
            return 0;
        k -= c;
        g = d->soft[d->soft_starts[t] + i];
        c = d->counts[g];
        *from = i + 1;
    }
    // No group was left behind, so the own tokens hold the candidate.
    if (g == t)
        *from = 0;
    *row = (int64_t)d->first[g] + k;
    *left = c - k;
    return 1;
}

int ZEVA_voice_tknsidx_nb(const ZEVA_voice *voice, int p1, int p2, int tk, int *left)
{
    int32_t t = _type(voice, p1, p2);
    int64_t row;
    int from = 0, l;
    if (t < 0 || !_locate(voice, t, tk, &row, &from, &l))
        return -1;
    // Without soft lists the caller's variable keeps its old value, so it should be set beforehand
    // if it is read either way.
    if (left && _soft(voice))
        *left = l;
    // Counted in int32 elements, not rows: row 5 at width 12 is position 60. A position that does
    // not fit the int result is reported like an unknown candidate.
    int64_t pos = row * _width(voice);
    return pos > INT32_MAX ? -1 : (int)pos;
}

const int32_t *ZEVA_voice_tk(const ZEVA_voice *voice, int p1, int p2, int tk)
{
    int32_t t = _type(voice, p1, p2);
    int64_t row;
    int from = 0, l;
    if (t < 0 || !voice->tdat.tokens || !_locate(voice, t, tk, &row, &from, &l))
        return NULL;
    return voice->tdat.tokens + row * _width(voice);
}

int ZEVA_voice_tk_isnb(const ZEVA_voice *voice, int p1, int p2, int tk)
{
    int32_t t = _type(voice, p1, p2);
    int64_t row;
    int from = 0, l;
    if (t < 0 || !_locate(voice, t, tk, &row, &from, &l))
        return -1;
    return from;
}

const int32_t *ZEVA_voice_tk_nb(const ZEVA_voice *voice, int p1, int p2, int tk)
{
    int32_t t = _type(voice, p1, p2);
    if (t < 0 || !voice->tdat.tokens)
        return NULL;
    const ZEVA_voice_tdat_rec *d = &voice->tdat;
    // Considers the next-best type alone and ignores soft lists; a type that borrows from nobody
    // has g equal to t and yields NULL.
    int32_t g = _group(voice, t);
    if (g == t || tk < 0 || tk >= d->counts[g])
        return NULL;
    return d->tokens + ((int64_t)d->first[g] + tk) * _width(voice);
}

int ZEVA_voice_set_nextbest(ZEVA_voice *voice, int p1, int p2, int q1, int q2)
{
    int32_t t = _type(voice, p1, p2), u = _type(voice, q1, q2);
    // Type 0 cannot lend, because -0 in first[t] would read as an ordinary first row 0.
    if (t < 0 || u < 1 || voice->type == ZEVA_VOICE_CONST)
        return 0;
    ZEVA_voice_tdat_rec *d = &voice->tdat;
    /* only a type that lends its own tokens: a chain of borrowing is none */
    if (d->counts[t] != 0 || d->counts[u] == 0 || d->first[u] < 0)
        return 0;
    // Stored as a negated type index; the count stays 0, and both together mark the borrower for
    // _group.
    d->first[t] = -u;
    return 1;
}

/* ---- soft next-best lists ---- */

int ZEVA_voice_softnb_setup_no_nb(ZEVA_voice *voice)
{
    if (!_has(voice))
        return 0;
    // The first step of building soft lists: this call, then a length for each type, then
    // setup_nb, then the entries. Calling it again drops lengths and entries and starts over.
    ZEVA_voice_tdat_rec *d = &voice->tdat;
    ZUTA_free(d->soft_counts);
    ZUTA_free(d->soft_starts);
    ZUTA_free(d->soft);
    d->soft = NULL;
    d->soft_total = 0;
    d->soft_counts = (int32_t *)ZUTA_calloc(sizeof(int32_t), d->T);
    d->soft_starts = (int32_t *)ZUTA_calloc(sizeof(int32_t), d->T);
    // Both tables or neither, so that _soft does not see a half-made pair.
    if (!d->soft_counts || !d->soft_starts) {
        ZUTA_free(d->soft_counts);
        ZUTA_free(d->soft_starts);
        d->soft_counts = d->soft_starts = NULL;
        return 0;
    }
    return 1;
}

int ZEVA_voice_softnb_set_no_nb(ZEVA_voice *voice, int p1, int p2, int n)
{
    int32_t t = _type(voice, p1, p2);
    /* counts fix the list layout: they change only before it is made */
    if (t < 0 || !_soft(voice) || voice->tdat.soft || n < 0)
        return 0;
    voice->tdat.soft_counts[t] = n;
    return 1;
}

int ZEVA_voice_softnb_get_no_nb(const ZEVA_voice *voice, int p1, int p2)
{
    int32_t t = _type(voice, p1, p2);
    return t < 0 || !_soft(voice) ? -1 : voice->tdat.soft_counts[t];
}

int ZEVA_voice_softnb_setup_nb(ZEVA_voice *voice)
{
    if (!_has(voice) || !_soft(voice))
        return 0;
    ZEVA_voice_tdat_rec *d = &voice->tdat;
    int64_t total = 0;
    for (int32_t t = 0; t < d->T; t++) {
        // Each start is the sum of the counts before it: counts 2, 0, 3 give starts 0, 2, 2 and a
        // total of 5.
        d->soft_starts[t] = (int32_t)total;
        total += d->soft_counts[t];
        if (total > INT32_MAX)
            return 0;
    }
    ZUTA_free(d->soft);
    /* zero entries name type 0, a valid type, so the walk stays in bounds */
    d->soft = (int32_t *)ZUTA_calloc(sizeof(int32_t), total > 0 ? (int32_t)total : 1);
    d->soft_total = d->soft ? (int32_t)total : 0;
    // At least one element is requested, so a NULL here means failure even when every list is
    // empty. A non-NULL list also locks the counts against set_no_nb.
    return d->soft != NULL;
}

int ZEVA_voice_softnb_set(ZEVA_voice *voice, int p1, int p2, int q1, int q2, int i)
{
    int32_t t = _type(voice, p1, p2), u = _type(voice, q1, q2);
    if (t < 0 || u < 0 || !_soft(voice) || !voice->tdat.soft || i < 0 || i >= voice->tdat.soft_counts[t])
        return 0;
    voice->tdat.soft[voice->tdat.soft_starts[t] + i] = u;
    return 1;
}

int ZEVA_voice_softnb_get(const ZEVA_voice *voice, int p1, int p2, int i)
{
    // The answer is a type index, not a pair; with 3 sub-units a result of 7 stands for (2, 1).
    int32_t t = _type(voice, p1, p2);
    if (t < 0 || !_soft(voice) || !voice->tdat.soft || i < 0 || i >= voice->tdat.soft_counts[t])
        return -1;
    return voice->tdat.soft[voice->tdat.soft_starts[t] + i];
}

/* ---- statistics ---- */

static ZEVA_voice_type_stats_vals *_stats(const ZEVA_voice *v, int p1, int p2, int k)
{
    int32_t t = _type(v, p1, p2);
    // NULL until the flag is set, so a builder calls ZEVA_voice_type_stats_set before asking for
    // pointers to fill.
    if (t < 0 || !v->tdat.stats_flag || !v->tdat.stats)
        return NULL;
    // Each type has 66 floats in a row, six records of 11, and k picks the record: type 2 with k 3
    // starts at float 132 + 33 = 165.
    return (ZEVA_voice_type_stats_vals *)(void *)(v->tdat.stats + (int64_t)t * _STATS) + k;
}

ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_f0p1(const ZEVA_voice *v, int p1, int p2) { return _stats(v, p1, p2, 0); }
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_nrgp1(const ZEVA_voice *v, int p1, int p2) { return _stats(v, p1, p2, 1); }
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_durp1(const ZEVA_voice *v, int p1, int p2) { return _stats(v, p1, p2, 2); }
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_f0p2(const ZEVA_voice *v, int p1, int p2) { return _stats(v, p1, p2, 3); }
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_nrgp2(const ZEVA_voice *v, int p1, int p2) { return _stats(v, p1, p2, 4); }
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_durp2(const ZEVA_voice *v, int p1, int p2) { return _stats(v, p1, p2, 5); }

// The cast in _stats and the size of the written statistics both depend on a record without
// padding.
static_assert(sizeof(ZEVA_voice_type_stats_vals) * 6 == _STATS * sizeof(float), "six records of 11 floats");

int ZEVA_voice_type_stats_set(ZEVA_voice *voice)
{
    if (!voice || !voice->tdat.stats)
        return 0;
    // Besides opening the accessors, the flag makes the statistics part of the written block.
    voice->tdat.stats_flag = 1;
    return 1;
}

/* ---- build ---- */

void ZEVA_voice_tdat_free(ZEVA_voice *voice)
{
    ZEVA_voice_tdat_rec *d = &voice->tdat;
    // Runs over the T the buffers were made with, so T must not change before this loop.
    if (d->bufs)
        for (int32_t t = 0; t < d->T; t++)
            ZUTA_free(d->bufs[t]);
    ZUTA_free(d->bufs);
    ZUTA_free(d->bufcap);
    ZUTA_free(d->first);
    ZUTA_free(d->counts);
    ZUTA_free(d->tokens);
    ZUTA_free(d->stats);
    d->bufs = NULL;
    d->bufcap = d->first = d->counts = d->tokens = NULL;
    d->stats = NULL;
    d->N = 0;
    d->stats_flag = 0;
}

int ZEVA_voice_tdat_alloc(ZEVA_voice *voice, int32_t T)
{
    // Comes before T is assigned, because freeing the old buffers needs the old T.
    ZEVA_voice_tdat_free(voice);
    ZEVA_voice_tdat_rec *d = &voice->tdat;
    d->T = T;
    // A voice with no types still asks for one element per table, so a NULL pointer below can mean
    // just one thing, a failed allocation.
    int32_t n = T > 0 ? T : 1;
    d->first = (int32_t *)ZUTA_calloc(sizeof(int32_t), n);
    d->counts = (int32_t *)ZUTA_calloc(sizeof(int32_t), n);
    // The element count is passed as an int; a product too large for it is turned into NULL and
    // fails the whole call.
    d->stats = (int64_t)n * _STATS <= INT32_MAX ? (float *)ZUTA_calloc(sizeof(float), n * _STATS) : NULL;
    d->bufs = (int32_t **)ZUTA_calloc(sizeof(int32_t *), n);
    d->bufcap = (int32_t *)ZUTA_calloc(sizeof(int32_t), n);
    if (!d->first || !d->counts || !d->stats || !d->bufs || !d->bufcap) {
        ZEVA_voice_tdat_free(voice);
        d->T = 0;
        return 0;
    }
    return 1;
}

int ZEVA_voice_add_tkn(ZEVA_voice *voice, int t, const int32_t *row)
{
    if (!voice || !row || voice->type != ZEVA_VOICE_DYNAM || !voice->tdat.bufs || t < 0 || t >= voice->tdat.T)
        return 0;
    ZEVA_voice_tdat_rec *d = &voice->tdat;
    size_t w = (size_t)_width(voice);
    // Capacity is counted in rows. It starts at 0, so a type's first token allocates 200 rows and
    // its 201st raises that to 400.
    if (d->counts[t] == d->bufcap[t]) {
        size_t cap = (size_t)d->bufcap[t] + _BUF_STEP;
        int32_t *b = (int32_t *)ZUTA_realloc(d->bufs[t], sizeof(int32_t) * (cap * w > 0 ? cap * w : 1));
        // Tested before bufs[t] and bufcap[t] are touched, so after a failure the table still
        // describes the old buffer.
        if (!b)
            return 0;
        memset(b + (size_t)d->bufcap[t] * w, 0, sizeof(int32_t) * _BUF_STEP * w);
        d->bufs[t] = b;
        d->bufcap[t] = (int32_t)cap;
    }
    // With a width of 0 the token is still counted, but there is nothing to copy.
    if (w)
        memcpy(d->bufs[t] + (size_t)d->counts[t] * w, row, sizeof(int32_t) * w);
    d->counts[t]++;
    return 1;
}

int ZEVA_voice_finalise_tdat(ZEVA_voice *voice)
{
    if (!voice || !voice->model_finalised || !voice->features_finalised)
        return 0;
    voice->tdat_finalised = 1;
    ZEVA_voice_tdat_rec *d = &voice->tdat;
    if (voice->type == ZEVA_VOICE_DYNAM && d->bufs) {
        int64_t N = 0;
        for (int32_t t = 0; t < d->T; t++)
            N += d->counts[t];
        size_t w = (size_t)_width(voice);
        int32_t *m = (int32_t *)ZUTA_malloc(sizeof(int32_t) * (N * (int64_t)w > 0 ? (size_t)N * w : 1));
        if (!m)
            return 0;
        int64_t row = 0;
        for (int32_t t = 0; t < d->T; t++) {
            // A type that received no token keeps its first value, either 0 or the negative
            // next-best link; overwriting it would lose the link.
            if (!d->bufs[t])
                continue;
            // Replaces a link made before the type had tokens. Counts 2, 0, 3 place the types with
            // tokens at rows 0 and 2.
            d->first[t] = (int32_t)row;
            if (w)
                memcpy(m + row * w, d->bufs[t], sizeof(int32_t) * w * (size_t)d->counts[t]);
            row += d->counts[t];
            ZUTA_free(d->bufs[t]);
        }
        ZUTA_free(d->bufs);
        ZUTA_free(d->bufcap);
        // From here on add_tkn refuses rows, and a second finalise skips the join and works out
        // the default type again.
        d->bufs = NULL;
        d->bufcap = NULL;
        ZUTA_free(d->tokens);
        d->tokens = m;
        d->N = (uint32_t)N;
    }
    int32_t t = 0;
    while (_has(voice) && t < d->T && d->counts[t] == 0)
        t++;
    int32_t S = voice->no_sunits > 0 ? voice->no_sunits : 1;
    // Reverses the index made by _type: with 3 sub-units, t 7 gives the pair (2, 1).
    d->deftype[0] = t / S;
    d->deftype[1] = t % S;
    return 1;
}

int ZEVA_voice_no_unittypes(const ZEVA_voice *voice) { return _has(voice) ? voice->tdat.T : 0; }
int ZEVA_voice_no_tokens(const ZEVA_voice *voice) { return _has(voice) ? (int)voice->tdat.N : 0; }
// Stricter than the counts above, which already answer while a voice is being built.
int ZEVA_voice_has_tdat(const ZEVA_voice *voice) { return _has(voice) && voice->tdat_finalised; }
const int32_t *ZEVA_voice_tdat(const ZEVA_voice *voice) { return _has(voice) ? voice->tdat.tokens : NULL; }

void ZEVA_voice_default_type(const ZEVA_voice *voice, int *p1, int *p2)
{
    if (p1)
        *p1 = voice ? voice->tdat.deftype[0] : 0;
    if (p2)
        *p2 = voice ? voice->tdat.deftype[1] : 0;
}

/* ---- block: T, N, statistics flag, first rows, counts | token matrix |
   statistics ---- */

/* Only finalised target data is written; otherwise an empty table. */
static int _written(const ZEVA_voice *v) { return _has(v) && v->tdat_finalised; }

int64_t ZEVA_voice_tdat_head_sz(const ZEVA_voice *voice)
{
    // Three 4-byte header fields, then 4 bytes of first row and 4 of count per type.
    return 12 + (_written(voice) ? 8 * (int64_t)voice->tdat.T : 0);
}

int64_t ZEVA_voice_tdat_matrix_sz(const ZEVA_voice *voice)
{
    return _written(voice) ? 4 * (int64_t)voice->tdat.N * _width(voice) : 0;
}

int64_t ZEVA_voice_tdat_tail_sz(const ZEVA_voice *voice)
{
    return _written(voice) && voice->tdat.stats_flag ? 4 * (int64_t)voice->tdat.T * _STATS : 0;
}

ZEVA_voice_desc *ZEVA_voice_tdat_fill_desc(const ZEVA_voice *voice, ZEVA_voice_desc *desc)
{
    // Both descriptors count 4-byte elements, and the matrix is described together with the head.
    // With T 2, N 5 and width 3 that is (28 + 60) / 4 = 22 integers. Absent statistics still get a
    // descriptor, of length 0.
    desc[0].n = (int32_t)((ZEVA_voice_tdat_head_sz(voice) + ZEVA_voice_tdat_matrix_sz(voice)) / 4);
    desc[0].type = ZEVA_INT;
    desc[1].n = (int32_t)(ZEVA_voice_tdat_tail_sz(voice) / 4);
    desc[1].type = ZEVA_FLOAT;
    return desc + 2;
}

char *ZEVA_voice_tdat_fill_data(const ZEVA_voice *voice, char *out)
{
    int w = _written(voice);
    const ZEVA_voice_tdat_rec *d = &voice->tdat;
    // The field order here and the order of the copies below are what ZEVA_voice_tdat_read
    // expects. The bytes written must equal the head, matrix and tail sizes together.
    int32_t head[3] = {w ? d->T : 0, (int32_t)(w ? d->N : 0), (int32_t)(w ? d->stats_flag != 0 : 0)};
    memcpy(out, head, sizeof head);
    out += sizeof head;
    if (!w)
        return out;
    memcpy(out, d->first, 4 * (size_t)d->T);
    out += 4 * (size_t)d->T;
    memcpy(out, d->counts, 4 * (size_t)d->T);
    out += 4 * (size_t)d->T;
    size_t m = (size_t)ZEVA_voice_tdat_matrix_sz(voice);
    if (m)
        memcpy(out, d->tokens, m);
    out += m;
    size_t s = (size_t)ZEVA_voice_tdat_tail_sz(voice);
    if (s)
        memcpy(out, d->stats, s);
    return out + s;
}

/* First rows and counts must keep every type's own tokens inside the N
   rows, and a borrowing type must name a type that lends its own. */
static int _tables_ok(const int32_t *first, const int32_t *counts, int32_t T, uint32_t N)
{
    for (int32_t t = 0; t < T; t++) {
        int32_t f = first[t], c = counts[t];
        if (c < 0)
            return 0;
        // The sum is taken in 64 bits. First row 4 with count 3 needs N of at least 7; first -5
        // needs count 0, T of at least 6 and a type 5 that does not borrow. INT32_MIN is ruled out
        // before it is negated.
        if (f >= 0) {
            if ((int64_t)f + c > N)
                return 0;
        } else if (c != 0 || f == INT32_MIN || -f >= T || first[-f] < 0) {
            return 0;
        }
    }
    return 1;
}

int ZEVA_voice_tdat_read(ZEVA_voice *voice, ZEVA_voice_cursor *c, int tdat_disk, int64_t tdat_sz,
                         ZEVA_voice_cursor after)
{
    const char *p = ZEVA_voice_cursor_take(c, 12);
    if (!p)
        return 0;
    int32_t head[3];
    memcpy(head, p, sizeof head);
    int32_t T = head[0];
    uint32_t N = (uint32_t)head[1], flag = (uint32_t)head[2];
    ZEVA_voice_tdat_rec *d = &voice->tdat;
    if (T == 0) { /* no target data */
        d->T = 0;
        return N == 0 && flag == 0;
    }
    /* the unit types are those of the phone table */
    if (T != d->T || T < 0 || flag > 1)
        return 0;
    const char *first = ZEVA_voice_cursor_take(c, 4 * (int64_t)T);
    const char *counts = ZEVA_voice_cursor_take(c, 4 * (int64_t)T);
    if (!first || !counts)
        return 0;
    // The tables are used in place, not copied, so the image must outlive them and be writable
    // wherever they are to be changed.
    d->first = (int32_t *)(void *)first;
    d->counts = (int32_t *)(void *)counts;
    d->N = N;
    d->stats_flag = flag;
    if (!_tables_ok(d->first, d->counts, T, N))
        return 0;
    int64_t m = 4 * (int64_t)N * _width(voice);
    // With the matrix on disk the image part has to end right after the counts. The matrix size is
    // checked against tdat_sz and added to the shared taken counter, and reading goes on at the
    // after cursor.
    if (tdat_disk) {
        if (m > tdat_sz || c->p != c->end)
            return 0;
        *c->taken += m;
        after.taken = c->taken;
        *c = after;
    } else {
        const char *tk = ZEVA_voice_cursor_take(c, m);
        if (!tk)
            return 0;
        d->tokens = (int32_t *)(void *)tk;
    }
    // The statistics come after the matrix, so in the disk case they are taken from the cursor
    // that was just switched.
    if (flag) {
        const char *s = ZEVA_voice_cursor_take(c, 4 * (int64_t)T * _STATS);
        if (!s)
            return 0;
        d->stats = (float *)(void *)s;
    }
    return 1;
}
