/* Lattice of an utterance: reset from its units, candidate loading from
   the voice's token tables, the target pass and the join pass. */
#include "unitsel/lattice.h"

#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include <algorithm>

#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/cf.h"
#include "unitsel/cf_steps.h"
#include "unitsel/features.h"
#include "unitsel/nominee.h"
#include "voice/voice.h"
#include "voice/voice_tdat.h"
#include "zuta/array.h"
#include "zuta/ZUTA_string.h"

// Searches for the cheapest chain of recorded tokens through an utterance. A reset lays out one
// time step per unit, each with its own row of weights and parameters, and loading then fills the
// steps with candidate slots cut from one shared, movable pool. The target pass prices the slots
// by themselves; the join pass, run from the second step upwards, adds the best predecessor's
// running cost and leaves a back index to it. The status of the utterance and of the time steps
// guards that order. Token rows are either borrowed from the voice's memory or owned by the slots
// when read from disk.
enum { _TS_STEP = 81, _TS_KEEP = 401, _POOL_STEP = 1000, _POOL_KEEP = 4000 };

// Gives a feature's position within a token row, or -1 when the voice lacks it, so a result must
// be tested before it is used as an index.
static int32_t _col(const ZEVA_featmgr *fm, const char *name)
{
    const ZEVA_feat *f = ZEVA_feat_featstr_mgr(fm, name, (int32_t)strlen(name));
    return f ? f->offset : -1;
}

// The index comes from the distance between the found entry and the start of the table, so it
// holds only for this cost function manager; -1 when the rule is absent.
static int _cf(const ZEVA_cfmgr *cm, const char *name)
{
    const ZEVA_cf *c = ZEVA_cfmgr_cfstr_mgr(cm, name, (int32_t)strlen(name));
    return c ? (int)(c - cm->cfs) : -1;
}

static float _dinv(const ZEVA_cfmgr *cm, int idx) { return idx >= 0 ? cm->cfs[idx].dinv : 0.0f; }

/* 10^d in float, as the precision of a feature asks; a precision read from
   an image may be anything, so the loop stops once the float overflows. */
static float _pow10f(int32_t d)
{
    // A precision of 0 or less gives 1 and 2 gives 100. From 39 on the product is already
    // infinite, so the limit of 40 rounds loses nothing.
    float p = 1.0f;
    for (int32_t i = 0; i < d && i < 40; i++)
        p *= 10.0f;
    return p;
}

/* Reads every position the search needs by name, so that the passes never
   look anything up. 0 when a source column is missing. */
static int _positions(ZEVA_ltcmgr *m, const ZEVA_voice *v)
{
    const ZEVA_featmgr *fm = ZEVA_voice_featmgr(v);
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(v);
    for (int i = 0; i < ZEVA_LTC_NCOLS; i++)
        m->col[i] = -1;
    // These defaults stand when srcs or sptid is missing and the block below is skipped, so that
    // later scaling by them changes nothing.
    m->srcs_inv = 1.0f;
    m->srcs_scale = 1;
    int ok = 1;
    m->col[ZEVA_LTC_SPTID] = _col(fm, "sptid");
    const ZEVA_feat *srcs = ZEVA_feat_featstr_mgr(fm, "srcs", 4);
    if (m->col[ZEVA_LTC_SPTID] < 0 || !srcs) {
        ok = 0;
    } else {
        m->col[ZEVA_LTC_SRCS] = srcs->offset;
        const float p = _pow10f(srcs->precision);
        // Converting a float of 2^31 or more to int32_t is undefined, hence the test first: a
        // precision of 9 gives 1000000000, while 10 gives INT32_MAX.
        m->srcs_scale = p < 2147483648.0f ? (int32_t)p : INT32_MAX;
        m->srcs_inv = 1.0f / p;
        static const struct { int idx; const char *name; } rest[] = {
            {ZEVA_LTC_SRCM, "srcm"}, {ZEVA_LTC_SRCE, "srce"}, {ZEVA_LTC_VCE_P1, "vce_p1"}, {ZEVA_LTC_VCE_P2, "vce_p2"}};
        // The loop stops at the first missing column and leaves the later ones at -1. Without
        // srcm, for example, srce stays -1 too, and the join pass then treats nothing as a natural
        // continuation.
        for (const auto &r : rest) {
            m->col[r.idx] = _col(fm, r.name);
            if (m->col[r.idx] < 0) {
                ok = 0;
                break;
            }
        }
    }
    // The order must match the ZEVA_LTC_RF_ indices, because each name's result is stored at the
    // same place in rf and read back through those indices.
    static const char *rules[ZEVA_LTC_NRF] = {"tgtf0p1",  "tgtf0p2",   "joinlsf",   "joinstate",
                                              "joingenre", "tgtf0p1x", "tgtdurp1x", "tgtnrgp1x",
                                              "tgtf0p2x", "tgtdurp2x", "tgtnrgp2x"};
    for (int i = 0; i < ZEVA_LTC_NRF; i++)
        m->rf[i] = _cf(cm, rules[i]);
    // The three scales are stored in the order f0, energy, duration, which differs from the order
    // of the rules above; a rule the voice lacks gives 0.
    m->rf_scale[0] = _dinv(cm, m->rf[ZEVA_LTC_RF_TGTF0P1]);
    m->rf_scale[1] = _dinv(cm, m->rf[ZEVA_LTC_RF_TGTNRGP1X]);
    m->rf_scale[2] = _dinv(cm, m->rf[ZEVA_LTC_RF_TGTDURP1X]);
    m->col[ZEVA_LTC_F0DH1] = _col(fm, "f0dh1");
    m->col[ZEVA_LTC_F0DH2] = _col(fm, "f0dh2");
    m->col[ZEVA_LTC_NRGP1] = _col(fm, "nrgp1");
    m->col[ZEVA_LTC_LSF12P1] = _col(fm, "lsf12p1");
    const ZEVA_feat *l2 = ZEVA_feat_featstr_mgr(fm, "lsf12p2", 7);
    m->col[ZEVA_LTC_LSF12P2] = l2 ? l2->offset : -1;
    m->lsf_scale = 1.0f;
    if (l2)
        m->lsf_scale = 1.0f / _pow10f(l2->precision);
    // With token data on disk each slot's row is allocated on its own and must be freed. In memory
    // the rows point into the voice's table and must not be.
    m->owns_vectors = ZEVA_voice_tdat_on_disk(v) ? 1 : 0;
    return ok;
}

/* Rows for cap time steps at the architecture's widths, zeroed. */
static int _rows(ZEVA_ltcmgr *m, const ZEVA_cfmgr *cm, int32_t cap)
{
    // At least one element is asked for, since a zero-sized request may return null and would then
    // look like a lack of memory.
    float *w = (float *)ZUTA_calloc(sizeof(float), std::max(1, cap * cm->ncf));
    int32_t *p = (int32_t *)ZUTA_calloc(sizeof(int32_t), std::max(1, cap * cm->nparam));
    if (!w || !p) {
        ZUTA_free(w);
        ZUTA_free(p);
        return 0;
    }
    // The old rows go only once both new ones exist, so a failure leaves the manager as it was.
    // After success, the time steps still point at the freed rows until the caller clears or
    // re-points them.
    ZUTA_free(m->w);
    ZUTA_free(m->param);
    m->w = w;
    m->param = p;
    m->ncf = cm->ncf;
    m->nparam = cm->nparam;
    return 1;
}

// Zero is a valid token id and a valid slot index, so these two fields need -1 to mean that
// nothing is set.
static void _clear_ts(ZEVA_ltc *ts, int32_t k)
{
    memset(ts, 0, sizeof(ZEVA_ltc) * (size_t)k);
    for (int32_t i = 0; i < k; i++) {
        ts[i].tkid = -1;
        ts[i].chosen = -1;
    }
}

ZEVA_ltcmgr *ZEVA_ltcmgr_new(ZEVA_spurt *spurt)
{
    ZEVA_voice *v = spurt ? spurt->voice : NULL;
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(v);
    if (!cm)
        return NULL;
    ZEVA_ltcmgr *m = (ZEVA_ltcmgr *)ZUTA_calloc(sizeof(ZEVA_ltcmgr), 1);
    if (!m)
        return NULL;
    m->cap = _TS_STEP;
    m->pool_cap = m->pool_mem = _POOL_STEP;
    m->ts = (ZEVA_ltc *)ZUTA_calloc(sizeof(ZEVA_ltc), m->cap);
    m->pool = (ZEVA_ltc_slot *)ZUTA_calloc(sizeof(ZEVA_ltc_slot), m->pool_cap);
    // The manager was zeroed at allocation, so whatever was not yet obtained is null and the
    // ordinary delete can take down a half-built one.
    if (!m->ts || !m->pool || !_rows(m, cm, m->cap)) {
        ZEVA_ltcmgr_delete(m);
        return NULL;
    }
    _clear_ts(m->ts, m->cap);
    // A missing source column is only reported here; the manager is still returned and works
    // without natural continuations.
    if (!_positions(m, v))
        ZEVA_buf_add(spurt->error,
                     "Ltc: Can't find source start (srcs), or source end (srce), or spurt id (sptid)\n");
    return m;
}

static void _free_vectors(ZEVA_ltcmgr *m)
{
    if (!m->owns_vectors)
        return;
    // Only slots below used can hold a row, and clearing the pointer keeps a second call from
    // freeing it again.
    for (int32_t i = 0; i < m->used; i++) {
        ZUTA_free((void *)m->pool[i].vec);
        m->pool[i].vec = NULL;
    }
}

static void _free_kept_rows(ZEVA_ltcmgr *m)
{
    for (int32_t i = 0; i < m->nkept_rows; i++)
        ZUTA_free((void *)m->kept_rows[i]);
    m->nkept_rows = 0;
}

void ZEVA_ltcmgr_delete(ZEVA_ltcmgr *m)
{
    if (!m)
        return;
    // The rows are reached through the pool, so they must be freed before the pool itself, and the
    // kept rows before their array.
    if (m->pool)
        _free_vectors(m);
    _free_kept_rows(m);
    ZUTA_free(m->kept_rows);
    ZUTA_free(m->jsteps);
    ZUTA_free(m->pool);
    ZUTA_free(m->ts);
    ZUTA_free(m->w);
    ZUTA_free(m->param);
    ZUTA_free(m->cnvg_slots);
    ZUTA_free(m->scratch);
    ZUTA_free(m);
}

// Fits the manager to another voice. The new rows are allocated first, so that on failure the
// lattice and its positions stay unchanged and 0 is returned.
int ZEVA_ltcmgr_reset_voice(ZEVA_ltcmgr *m, ZEVA_voice *voice)
{
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(voice);
    if (!m || !cm || !_rows(m, cm, m->cap))
        return 0;
    /* the time steps pointed at the old rows and the old voice's tokens:
       the lattice is empty until the next reset (vectors owned under the
       old voice are freed by its rules) */
    ZEVA_ltcmgr_reset_slots(m);
    _free_kept_rows(m);
    _clear_ts(m->ts, m->cap);
    m->n = 0;
    m->nsaved = 0;
    m->kept = 0;
    // This must come after the slots are emptied, because it sets owns_vectors anew and the old
    // rows have to be released under the old value.
    _positions(m, voice);
    return 1;
}

/* The type whose tokens (p1, p2) borrows: the one whose own first row is
   the borrowed first row (rows of types do not overlap). */
static int32_t _lender(const ZEVA_voice *v, int p1, int p2, int32_t own)
{
    int row = ZEVA_voice_tknsidx_nb(v, p1, p2, 0, NULL);
    int32_t T = ZEVA_voice_no_unittypes(v), sunits = ZEVA_voice_no_sunits(v);
    if (row < 0 || sunits <= 0)
        return own;
    // A type number q splits back into its pair the way the reset builds it: with 3 sunits, q 7 is
    // the pair (2, 1). Only types with tokens of their own can lend; when none matches, the type
    // stays as it was.
    for (int32_t q = 0; q < T; q++) {
        int q1 = q / sunits, q2 = q % sunits;
        if (ZEVA_voice_no_tkns(v, q1, q2) > 0 && ZEVA_voice_tknsidx_nb(v, q1, q2, 0, NULL) == row)
            return q;
    }
    return own;
}

/* Text of the variant attribute of the last usel tag of word w that has
   one; NULL when none. */
static const char *_variant_text(const ZEVA_spurt *s, int32_t w)
{
    const char *found = NULL;
    int nref = ZEVA_spurt_word_no_tagrefs(s, w);
    for (int k = 0; k < nref; k++) {
        int tidx = ZEVA_spurt_word_tagref_tag(s, w, k);
        if (strcmp(ZEVA_spurt_tag(s, tidx), "usel") != 0)
            continue;
        int na = ZEVA_spurt_tag_no_attribs(s, tidx);
        for (int a = 0; a < na; a++)
            if (!strcmp(ZEVA_spurt_tag_attrib_name(s, tidx, a), "variant"))
                found = ZEVA_spurt_tag_attrib_value(s, tidx, a);
    }
    return found;
}

/* Variant value of position pos of a word whose text is v; *flag raised
   when the text asks for variants. */
static int32_t _variant_value(const char *v, int32_t pos, int32_t phones, int *flag)
{
    *flag = 0;
    if (!v || !*v)
        return 0;
    int len = (int)strlen(v);
    // Text without blanks is one value for every position of the word. A lone 0 gives 0 and leaves
    // the flag down, whereas a list raises the flag even if its values are all 0.
    if (!strchr(v, ' ') && !strchr(v, '\t')) {
        int32_t x = ZUTA_atoi(v, len);
        *flag = x != 0;
        return x;
    }
    *flag = 1;
    // A position outside the list's range gives 0, but the flag is already raised, so the unit
    // still counts as one that must not be broken.
    if (pos < 0 || pos > phones)
        return 0;
    int flen = 0;
    const char *f = ZUTA_strfield(v, len, pos, &flen);
    if (!f || flen <= 0)
        return 0;
    int32_t x = 0;
    int nodigits = 1;
    ZUTA_unpack_noseq(f, flen, 0, &x, &nodigits);
    return nodigits ? 0 : x;
}

/* usel variants and no-break of every time step. A unit that looks at no
   phone at all (an utterance without phones) reads no word. */
static void _usel_variants(const ZEVA_spurt *s, ZEVA_ltcmgr *m)
{
    const int32_t k = s->sunit, phones = s->no_phones;
    int prev_flag = 0;
    for (int32_t u = 0; u < m->n; u++) {
        ZEVA_ltc *l = &m->ts[u];
        int32_t w = -1, pos = 0;
        // With k subunits per phone, unit u belongs to phone (u - 1) / k, and its position counts
        // subunits from the word's start. For k 2, a word starting at phone 3 and u 8, the phone
        // is 3 and the position 8 - 1 - 6 = 1.
        if (k > 0) {
            int32_t ph = u > 0 ? (u - 1) / k : -1;
            if (ph >= 0 && ph < phones) {
                w = s->phones[ph].widx;
                if (w >= 0 && w < s->no_words)
                    pos = u - 1 - k * s->words[w].phone;
            }
        } else if (u < phones) {
            w = s->phones[u].widx;
            if (w >= 0 && w < s->no_words)
                pos = u - s->words[w].phone;
        } else if (u > 0 && u - 1 < phones) {
            // The final unit has no phone to its right, so it takes the word of the last phone and
            // the position just after that word's phones.
            w = s->phones[u - 1].widx;
            if (w >= 0 && w < s->no_words)
                pos = s->words[w].no_phones;
        }
        int flag = 0;
        int32_t value = 0;
        if (w >= 0 && w < s->no_words)
            value = _variant_value(_variant_text(s, w), pos, phones, &flag);
        // Where two words meet, the unit spans both, so the larger value wins: 4 carried from the
        // unit before beats 2 of its own. Units must therefore be visited in rising order.
        if (k == 0 && u > 0 && u < phones && s->phones[u - 1].widx != s->phones[u].widx && m->ts[u - 1].variants > value)
            value = m->ts[u - 1].variants;
        l->variants = value;
        // A word's request also covers the unit right after it, whose left side still lies in that
        // word.
        l->no_break = flag || prev_flag;
        prev_flag = flag;
    }
}

void ZEVA_ltcmgr_reset(ZEVA_spurt *s)
{
    if (!s)
        return;
    ZEVA_voice *v = s->voice;
    ZEVA_ltcmgr *m = s->ltc;
    // The tests run from the most basic to the most specific and only the first that fails is
    // reported; nothing in the lattice has been touched by then.
    const char *refusal = NULL;
    if (!v)
        refusal = "Ltc: Cannot extract features without valid voice\n";
    else if (!m)
        refusal = "Ltc: Cannot extract features without valid ltcmgr\n";
    else if (!ZEVA_voice_costs_finalised(v))
        refusal = "Ltc: Cannot build lattice without full costs model\n";
    else if (!ZEVA_voice_has_tdat(v))
        refusal = "Ltc: Cannot build lattice without token database\n";
    else if (ZEVA_voice_building(v))
        refusal = "Ltc: Cannot build lattice when building a voice\n";
    else if (s->status != ZEVA_SPURT_FEAT_END)
        refusal = "LTC: spurt status error, expects ZEVA_SPURT_FEAT_END\n";
    if (refusal) {
        ZEVA_spurt_fail(s, refusal);
        return;
    }
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(v);
    /* rows sized for another architecture cannot be reused */
    if (m->ncf != cm->ncf || m->nparam != cm->nparam)
        ZEVA_ltcmgr_reset_voice(m, v);

    int32_t k = s->sunit, phones = s->no_phones;
    // Both layouts have a unit before the first phone and one after the last. Five phones give 12
    // units with 2 subunits, and 6 units when whole phone pairs are used.
    int32_t n = k > 0 ? k * phones + 2 : phones + 1;
    int32_t cap = m->cap;
    /* a large lattice that still holds a long utterance is reused, so that
       repeated resets do not grow it step by step */
    int reuse = cap >= n && (cap <= _TS_KEEP || n > _TS_KEEP - 1);
    if (!reuse) {
        // A small lattice grows by at least one step: from 81 steps, 100 units lead to 162. One
        // above 401 is cut back for a short utterance, so 1000 steps and 300 units lead to 300.
        if (cap <= _TS_KEEP)
            cap = std::max(cap + _TS_STEP, n);
        else
            cap = n <= _TS_KEEP - 1 ? std::max((int32_t)_TS_STEP, n) : std::max(cap + _TS_STEP, n);
        ZEVA_ltc *ts = (ZEVA_ltc *)ZUTA_calloc(sizeof(ZEVA_ltc), cap);
        if (!ts) {
            ZEVA_spurt_fail(s, "Ltc: out of memory\n");
            return;
        }
        int32_t old = m->cap;
        m->cap = cap;
        // The old time steps are still in place here. On failure the old capacity is restored, so
        // that it again agrees with both the time steps and the rows.
        if (!_rows(m, cm, cap)) {
            m->cap = old;
            ZUTA_free(ts);
            ZEVA_spurt_fail(s, "Ltc: out of memory\n");
            return;
        }
        ZUTA_free(m->ts);
        m->ts = ts;
    }
    // The status moves on only after all memory is obtained, since the target and join passes
    // refuse any other status.
    s->status = ZEVA_SPURT_LTC_START;
    _clear_ts(m->ts, m->cap);
    memset(m->w, 0, sizeof(float) * (size_t)m->cap * (size_t)m->ncf);
    memset(m->param, 0, sizeof(int32_t) * (size_t)m->cap * (size_t)m->nparam);
    m->n = n;

    int32_t nph = ZEVA_voice_no_rphones(v), sunits = ZEVA_voice_no_sunits(v);
    const int soft = ZEVA_voice_softnb_get_no_nb(v, 0, 0) >= 0;
    for (int32_t u = 0; u < n; u++) {
        ZEVA_ltc *l = &m->ts[u];
        l->w = m->w + (size_t)u * (size_t)m->ncf;
        l->param = m->param + (size_t)u * (size_t)m->nparam;
        // Each time step starts from its own copy of the voice's weights, so a caller can change
        // them for one step without affecting the others or the voice.
        if (m->ncf)
            memcpy(l->w, cm->intw, sizeof(float) * (size_t)m->ncf);
        if (m->nparam)
            memcpy(l->param, cm->params, sizeof(int32_t) * (size_t)m->nparam);
        int32_t p1 = 0, p2 = 0;
        if (k > 0) {
            /* the last unit (and every unit of an utterance without phones)
               lies past the phones: silence */
            int32_t ph = u > 0 ? (u - 1) / k : -1;
            p1 = ph >= 0 && ph < phones ? s->phones[ph].pidx : 0;
            // In this layout p2 is the subunit's place within its phone, not a phone id: for k 2
            // the units run 1, 0, 1, 0, 1. That is why the range check on p2 further down is
            // limited to k 0.
            p2 = u == 0 ? 1 : (u - 1) % k;
        } else {
            p1 = u > 0 && u - 1 < phones ? s->phones[u - 1].pidx : 0;
            p2 = u < phones ? s->phones[u].pidx : 0;
        }
        // A phone id beyond the voice's phones becomes 0, which the type number and the token
        // tables can hold.
        if (p1 > nph || p1 < 0)
            p1 = 0;
        if (k == 0 && (p2 > nph || p2 < 0))
            p2 = 0;
        l->p1 = p1;
        l->p2 = p2;
        l->type = p1 * sunits + p2;
        // Only the type number is replaced by the lender's. The pair p1 and p2 stays, because
        // candidates are counted and found through it.
        if (!soft && ZEVA_voice_no_tkns(v, p1, p2) == 0 && ZEVA_voice_no_tkns_nb(v, p1, p2) > 0)
            l->type = _lender(v, p1, p2, l->type);
    }
    _usel_variants(s, m);
    m->nsaved = 0;
    m->kept = 0;
    _free_kept_rows(m);
    if (m->vtbctrl.pipe)
        ZEVA_ltcmgr_set_pipe_break(s, 0);
    // The time steps are cleared above, but the pool still counts the last utterance's slots and
    // may own their rows; both are released here.
    ZEVA_ltcmgr_reset_slots(m);
}

void ZEVA_ltcmgr_reset_slots(ZEVA_ltcmgr *m)
{
    if (!m)
        return;
    // This has to come before the pool is zeroed or replaced, since the slots hold the pointers to
    // the rows.
    _free_vectors(m);
    /* Slots past used are zero already: emptying costs the slots in use,
       also in save mode, which empties the pool at every convergence. */
    if (m->pool_mem > 4 * _POOL_KEEP) {
        // Storage above 16000 slots is given back in exchange for 4000. If the smaller block
        // cannot be had, the large one is zeroed and kept, so emptying does not fail.
        ZEVA_ltc_slot *p = (ZEVA_ltc_slot *)ZUTA_calloc(sizeof(ZEVA_ltc_slot), _POOL_KEEP);
        if (p) {
            ZUTA_free(m->pool);
            m->pool = p;
            m->pool_mem = _POOL_KEEP;
        } else {
            memset(m->pool, 0, sizeof(ZEVA_ltc_slot) * (size_t)m->used);
        }
    } else {
        memset(m->pool, 0, sizeof(ZEVA_ltc_slot) * (size_t)m->used);
    }
    // The capacity must not exceed the storage, which may just have shrunk to this size. Slots
    // past it need no care, because growth zeroes them again.
    if (m->pool_cap > _POOL_KEEP)
        m->pool_cap = _POOL_KEEP;
    m->used = 0;
    // The range was recorded when slots were handed out, and a reset may since have made the array
    // of time steps shorter, hence the second bound.
    for (int32_t u = m->pool_lo; u < m->pool_hi && u < m->cap; u++) {
        m->ts[u].slots = NULL;
        m->ts[u].nslots = 0;
        m->ts[u].npruned = 0;
    }
    m->pool_lo = m->pool_hi = 0;
}

// Spreads a word's list of token ids over consecutive time steps from its first phone: "12 40" on
// a word at phone 3 sets steps 3 and 4. Call it after the reset, which puts all ids back to -1,
// and before the candidates are loaded, which reads them.
void ZEVA_ltcmgr_set_tkid(ZEVA_spurt *s)
{
    if (!s || !s->ltc)
        return;
    ZEVA_ltcmgr *m = s->ltc;
    for (int w = 0; w < s->no_words; w++) {
        const char *text = ZEVA_spurt_search_tag_attrib(s, w, "usel", 4, "tkid", 4, NULL);
        int32_t t = s->words[w].phone;
        if (!text || !*text || t < 0 || t > s->no_phones)
            continue;
        const char *p = text, *end = text + strlen(text);
        /* a token that is no number still uses up its time step */
        while (p < end && t <= s->no_phones && t < m->n) {
            while (p < end && (*p == ' ' || *p == '\t'))
                p++;
            if (p >= end)
                break;
            int32_t value = 0;
            int nodigits = 1;
            const char *next = ZUTA_unpack_noseq(p, (int)(end - p), 0, &value, &nodigits);
            // Without progress in the text the loop would never end, so the rest of the list is
            // dropped.
            if (next <= p)
                break;
            if (!nodigits)
                m->ts[t].tkid = value;
            p = next;
            t++;
        }
    }
}

/* Room for k more slots. pool_cap grows by the fixed step; the storage
   behind it by half as much again, so that each slot is copied and each
   time step re-pointed a bounded number of times however long the
   utterance. */
static int _pool_room(ZEVA_ltcmgr *m, int k)
{
    // The sum is taken in 64 bits, because used plus a count near INT32_MAX would overflow
    // int32_t.
    if (k < 0 || (int64_t)m->used + k > INT32_MAX)
        return 0;
    if ((int64_t)m->used + k <= m->pool_cap)
        return 1;
    // With capacity and storage both 1000, 900 slots used and 300 wanted, both become 2000. At
    // capacity 4000 and storage 4500, the next growth raises them to 5000 and 6750, so the one
    // after that needs no new storage.
    int32_t cap = (int32_t)std::min<int64_t>(INT32_MAX, std::max<int64_t>((int64_t)m->pool_cap + _POOL_STEP,
                                                                          (int64_t)m->used + k));
    if (cap > m->pool_mem) {
        int32_t mem = (int32_t)std::min<int64_t>(INT32_MAX, std::max<int64_t>(cap, (int64_t)m->pool_mem +
                                                                                        m->pool_mem / 2));
        /* in place where the allocator can: a large pool is remapped, not
           copied */
        const uintptr_t lo = (uintptr_t)m->pool, hi = lo + sizeof(ZEVA_ltc_slot) * (size_t)m->pool_mem;
        ZEVA_ltc_slot *p = (ZEVA_ltc_slot *)ZUTA_realloc(m->pool, sizeof(ZEVA_ltc_slot) * (size_t)mem);
        if (!p)
            return 0;
        /* re-pointing by offset keeps slot references; every time step
           that holds pool slots, since a caller may have loaded later ones
           first */
        if ((uintptr_t)p != lo)
            for (int32_t u = m->pool_lo; u < m->pool_hi && u < m->cap; u++) {
                // A time step whose slots are null or lie outside the old pool is left alone; the
                // others keep the same offset in the new one.
                uintptr_t at = (uintptr_t)m->ts[u].slots;
                if (at >= lo && at < hi)
                    m->ts[u].slots = p + (at - lo) / sizeof(ZEVA_ltc_slot);
            }
        m->pool = p;
        m->pool_mem = mem;
    }
    /* slots from used to pool_cap are zero; those past it are zeroed as
       the capacity reaches them */
    memset(m->pool + m->pool_cap, 0, sizeof(ZEVA_ltc_slot) * (size_t)(cap - m->pool_cap));
    m->pool_cap = cap;
    return 1;
}

// Hands step t a run of k adjacent, zeroed slots. The pool may move, and only the time steps are
// re-pointed, so slot pointers a caller took earlier must be fetched again. A second call for the
// same step takes new slots and does not give back the old.
int ZEVA_ltcmgr_allocate_slots(ZEVA_ltcmgr *m, int t, int k)
{
    /* candidate counts come from the voice and may be near INT32_MAX */
    if (!m || t < 0 || t >= m->n || !_pool_room(m, k))
        return 0;
    // The range is half open and covers the steps holding slots: loading step 5 and then step 2
    // gives 2 to 6. Emptying and re-pointing visit only this range.
    if (m->pool_lo >= m->pool_hi) {
        m->pool_lo = t;
        m->pool_hi = t + 1;
    } else {
        m->pool_lo = std::min(m->pool_lo, (int32_t)t);
        m->pool_hi = std::max(m->pool_hi, (int32_t)t + 1);
    }
    m->ts[t].nslots = k;
    m->ts[t].npruned = 0;
    m->ts[t].slots = m->pool + m->used;
    m->used += k;
    return 1;
}

// Takes slots that belong to no time step. They are not re-pointed when the pool moves, so the
// returned pointer is good only until the pool next grows or is emptied.
ZEVA_ltc_slot *ZEVA_ltcmgr_park_slots(ZEVA_ltcmgr *m, int k)
{
    if (!m || !_pool_room(m, k))
        return NULL;
    ZEVA_ltc_slot *p = m->pool + m->used;
    m->used += k;
    return p;
}

int ZEVA_ltcmgr_read_rows(ZEVA_spurt *s, int32_t off, int32_t nrows, int32_t *out)
{
    const ZEVA_voice *v = s ? s->voice : NULL;
    int32_t width = ZEVA_voice_feat_width(v);
    if (!v || !s->tdat_fp || off < 0 || nrows < 0 || width <= 0 || !out) {
        if (s)
            ZEVA_spurt_fail(s, "Ltc: Cannot read token data from the voice file\n");
        return 0;
    }
    if (nrows == 0)
        return 1;
    // The offset counts 32-bit values from the start of the token data, so 50 means 200 bytes. The
    // sum is 64 bits wide, as four times an int32_t may not fit in one.
    int64_t at = ZEVA_voice_tdat_file_offset(v) + 4 * (int64_t)off;
    size_t n = (size_t)nrows * (size_t)width;
    if (fseeko(s->tdat_fp, (off_t)at, SEEK_SET) != 0 || fread(out, sizeof(int32_t), n, s->tdat_fp) != n) {
        ZEVA_spurt_fail(s, "Ltc: Cannot read token data from the voice file\n");
        return 0;
    }
    return 1;
}

/* Gives slot sl its own row buffer (kept until the pool is emptied) and
   reads the row at off into it. A row that cannot be read prunes the slot,
   and so do the rows after it (*failed), which are not tried again. */
static void _disk_row(ZEVA_spurt *s, ZEVA_ltc *l, ZEVA_ltc_slot *sl, int32_t off, int32_t width, int *failed)
{
    if (!*failed && !sl->vec)
        sl->vec = (const int32_t *)ZUTA_malloc(sizeof(int32_t) * (size_t)width);
    // The buffer stays with the slot even when reading fails, and is freed with the others when
    // the pool is emptied.
    if (!*failed && (!sl->vec || !ZEVA_ltcmgr_read_rows(s, off, 1, (int32_t *)sl->vec)))
        *failed = 1;
    if (*failed && !sl->pruned) {
        sl->pruned = 1;
        l->npruned++;
    }
}

int ZEVA_ltcmgr_loadltc_alltkns(ZEVA_spurt *s, int t)
{
    ZEVA_ltcmgr *m = s ? s->ltc : NULL;
    if (!m || t < 0 || t >= m->n)
        return 0;
    const ZEVA_voice *v = s->voice;
    const int32_t *tokens = ZEVA_voice_tdat(v);
    int32_t width = ZEVA_voice_feat_width(v);
    const int disk = !tokens && m->owns_vectors;
    if ((!tokens && !disk) || width <= 0)
        return 0;
    ZEVA_ltc *l = &m->ts[t];
    int count = ZEVA_voice_no_tkns_nb(v, l->p1, l->p2);
    if (count < 0)
        count = 0;
    // A wanted id within the candidate count makes that token the step's only slot. An id out of
    // range is ignored and all candidates are loaded.
    int forced = l->tkid >= 0 && l->tkid < count, failed = 0;
    if (!ZEVA_ltcmgr_allocate_slots(m, t, forced ? 1 : count))
        return 0;
    if (forced) {
        int off = ZEVA_voice_tknsidx_nb(v, l->p1, l->p2, l->tkid, NULL);
        if (off < 0)
            return 0;
        ZEVA_ltc_slot *sl = &l->slots[0];
        sl->tkid = l->tkid;
        sl->tkidx = off / width;
        if (disk)
            _disk_row(s, l, sl, off, width, &failed);
        else
            sl->vec = tokens + off;
        return !failed;
    }
    // One lookup serves a whole run of adjacent rows: with width 40, offset 400 and 3 rows left,
    // the candidates get rows 10, 11 and 12, and the next one triggers a new lookup.
    int left = 0, off = 0, run = 0;
    for (int i = 0; i < count; i++, run++) {
        if (left <= 0) {
            off = ZEVA_voice_tknsidx_nb(v, l->p1, l->p2, i, &left);
            run = 0;
            if (off < 0)
                return 0;
        }
        ZEVA_ltc_slot *sl = &l->slots[i];
        sl->tkid = i;
        sl->tkidx = off / width + run;
        if (disk)
            _disk_row(s, l, sl, off + run * width, width, &failed);
        else
            sl->vec = tokens + off + (size_t)run * (size_t)width;
        sl->cum = 0.0f;
        left--;
    }
    // One unreadable row makes the result 0, although the slots read before it stay usable. A step
    // without candidates loads nothing and still returns 1.
    return !failed;
}

int ZEVA_ltcmgr_prune_out(ZEVA_spurt *s, int t, int slot)
{
    ZEVA_ltc_slot *sl = ZEVA_ltcmgr_slot(ZEVA_ltcmgr_get_ltc(s, t), slot);
    if (!sl)
        return 0;
    if (!sl->pruned) {
        /* the search needs a live slot at every time step */
        const ZEVA_ltc *l = &s->ltc->ts[t];
        int32_t live = 0;
        // Two live slots are enough to know, since the slot to be pruned is itself one of them;
        // counting stops there.
        for (int32_t i = 0; i < l->nslots && live < 2; i++)
            live += !l->slots[i].pruned;
        if (live < 2)
            return 0;
        sl->pruned = 1;
        s->ltc->ts[t].npruned++;
    }
    return 1;
}

void ZEVA_ltcmgr_calc_tgt(ZEVA_spurt *s, int t)
{
    if (!s)
        return;
    ZEVA_ltcmgr *m = s->ltc;
    if (s->status != ZEVA_SPURT_LTC_START || !m) {
        ZEVA_spurt_fail(s, "TGT: spurt status error, expects ZEVA_SPURT_LTC_START\n");
        return;
    }
    if (t < 0 || t >= s->units || t >= m->n) {
        ZEVA_spurt_fail(s, "TGT: lattice error, invalid timestep\n");
        return;
    }
    ZEVA_ltc *l = &m->ts[t];
    if (l->status != ZEVA_LTC_STATUS_PRN) {
        ZEVA_spurt_fail(s, "TGT: lattice status error, expect ZEVA_LTC_STATUS_PRN\n");
        return;
    }
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(s->voice);
    const int32_t *tgt = ZEVA_spurt_tgt(s, t);
    for (int32_t i = 0; i < l->nslots; i++) {
        ZEVA_ltc_slot *sl = &l->slots[i];
        if (sl->pruned)
            continue;
        // A cost of exactly 0 means not yet computed, so a cost already set in the slot is kept.
        if (sl->tgt == 0.0f && tgt && sl->vec)
            sl->tgt = ZEVA_cfmgr_calc_tgtcost(cm, tgt, sl->vec, l->w, l->param);
        // The first step has no predecessor, so its running cost is the target cost alone; the
        // join pass builds on it.
        if (t == 0)
            sl->cum = sl->tgt;
    }
    l->status = ZEVA_LTC_STATUS_TGT;
}

/* Token b starts where a ends in the same recording. Without the source
   columns nothing is known to continue. */
static inline int _natural(const ZEVA_ltcmgr *m, const int32_t *a, const int32_t *b)
{
    int32_t se = m->col[ZEVA_LTC_SRCE], ss = m->col[ZEVA_LTC_SRCS], id = m->col[ZEVA_LTC_SPTID];
    if (se < 0 || ss < 0 || id < 0 || !a || !b)
        return 0;
    return a[se] == b[ss] && a[id] == b[id];
}

// Moves pruned slots to the end and puts the cheapest first. This changes slot numbers, so it must
// run before the next step's back indices are made, and the order must not change afterwards.
static void _sort_prev(ZEVA_ltc_slot *b, int32_t n)
{
    std::sort(b, b + n, [](const ZEVA_ltc_slot &x, const ZEVA_ltc_slot &y) {
        if (x.pruned != y.pruned)
            return x.pruned < y.pruned;
        return x.cum < y.cum;
    });
}

static int _has_nominee(const ZEVA_ltc *l) { return l->nominee.vec != NULL && l->chosen >= 0; }

// The part of a step's cost that is the same for all its candidates, so the join pass computes it
// once. The transition table starts at phone 1: p1 3 reads entry 2, and p1 0 adds nothing.
float ZEVA_ltcmgr_base_cost(const ZEVA_spurt *s, int t)
{
    const ZEVA_ltc *cur = ZEVA_ltcmgr_get_ltc(s, t);
    const ZEVA_cfmgr *cm = cur ? ZEVA_voice_cfmgr(s->voice) : NULL;
    if (!cm)
        return 0.0f;
    const ZEVA_ltc_vtbctrl *ctl = &s->ltc->vtbctrl;
    float base = 0.0f;
    if (cur->p1 > 0 && cur->p1 <= cm->ntij)
        base = cm->tij[cur->p1 - 1];
    // The sign of the bias picks which half pays: 3 adds 3 to units with p2 0, and -3 adds 3 to
    // the others. The final unit, whose p1 is 0, is exempt from the positive bias.
    if (s->sunit == 2 && ctl->hp_bias != 0) {
        if (ctl->hp_bias > 0 && cur->p2 == 0 && cur->p1 != 0)
            base += (float)ctl->hp_bias;
        else if (ctl->hp_bias < 0 && cur->p2 != 0)
            base += (float)-ctl->hp_bias;
    }
    return base;
}

int ZEVA_ltcmgr_natural(const ZEVA_spurt *s, const int32_t *a, const int32_t *b)
{
    return s && s->ltc ? _natural(s->ltc, a, b) : 0;
}

/* A predecessor as the inner loop reads it: what it costs to leave and
   where its recording ends. */
struct _Pred {
    float cum, pen;
    int32_t srce, sptid;
    const int32_t *vec;
};

/* Where a predecessor's recording ends, to find the candidates that
   continue it without scanning every predecessor. */
struct _End {
    int32_t sptid, srce, idx;
};

static inline bool _end_less(const _End &a, const _End &b)
{
    if (a.sptid != b.sptid)
        return a.sptid < b.sptid;
    if (a.srce != b.srce)
        return a.srce < b.srce;
    // Ordering by index last lets a search start at a given predecessor and meet the rest of the
    // same recording end in rising order.
    return a.idx < b.idx;
}

static int _scratch(ZEVA_ltcmgr *m, int32_t n)
{
    if (n <= m->scratch_cap)
        return 1;
    int32_t cap = std::max(n, m->scratch_cap + 256);
    void *p = ZUTA_realloc(m->scratch, (sizeof(_Pred) + sizeof(_End)) * (size_t)cap);
    if (!p)
        return 0;
    m->scratch = p;
    m->scratch_cap = cap;
    return 1;
}

static int _join_room(ZEVA_ltcmgr *m, const ZEVA_cfmgr *cm)
{
    int32_t n = cm ? cm->ncf - cm->ntgt : 0;
    if (n <= m->jsteps_cap)
        return 1;
    ZEVA_cf_step *p = (ZEVA_cf_step *)ZUTA_realloc(m->jsteps, sizeof(ZEVA_cf_step) * (size_t)n);
    if (!p)
        return 0;
    m->jsteps = p;
    m->jsteps_cap = n;
    return 1;
}

// Gives each live candidate of step t its cheapest predecessor. The caller must ensure that t is
// at least 1 and that step t - 1 already has its running costs. Nailing narrows either side to its
// nominee's slot, and the other slots of that step are left untouched.
void ZEVA_ltcmgr_join_pass(ZEVA_spurt *s, int t, int nail_prev, int nail_cur)
{
    ZEVA_ltcmgr *m = s->ltc;
    const ZEVA_voice *v = s->voice;
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(v);
    ZEVA_ltc *cur = &m->ts[t], *prev = &m->ts[t - 1];
    const ZEVA_ltc *pp = t >= 2 ? &m->ts[t - 2] : NULL;
    const ZEVA_ltc_vtbctrl *ctl = &m->vtbctrl;

    const float base = ZEVA_ltcmgr_base_cost(s, t);

    ZEVA_ltc_slot *cs = cur->slots, *ps = prev->slots;
    int32_t nc = cur->nslots, np = prev->nslots;
    if (nail_cur && _has_nominee(cur) && cur->chosen < nc) {
        cs = &cur->slots[cur->chosen];
        nc = 1;
    }
    if (nail_prev && _has_nominee(prev) && prev->chosen < np) {
        ps = &prev->slots[prev->chosen];
        np = 1;
    }
    if (!_scratch(m, np) || !_join_room(m, cm)) {
        ZEVA_spurt_fail(s, "JOIN: out of memory\n");
        return;
    }
    _sort_prev(ps, np);
    int32_t live = 0;
    while (live < np && !ps[live].pruned)
        live++;

    /* columns of a feature the voice lacks are never read: without all
       three source columns nothing continues naturally */
    const int32_t c_ss = m->col[ZEVA_LTC_SRCS], c_se = m->col[ZEVA_LTC_SRCE], c_id = m->col[ZEVA_LTC_SPTID];
    const int has_src = c_ss >= 0 && c_se >= 0 && c_id >= 0;
    const float penalty_p = (float)ctl->two_joins;
    const int use_penalty = t >= 2 && ctl->two_joins != 0 && pp && pp->slots;
    const int block = ctl->block_natural;

    /* per predecessor, once: its two-joins penalty and source end */
    _Pred *pr = (_Pred *)m->scratch;
    for (int32_t si = 0; si < live; si++) {
        const ZEVA_ltc_slot *p = &ps[si];
        _Pred &q = pr[si];
        q.cum = p->cum;
        q.vec = p->vec;
        q.pen = 0.0f;
        q.srce = has_src && p->vec ? p->vec[c_se] : 0;
        q.sptid = has_src && p->vec ? p->vec[c_id] : 0;
        // A predecessor that was itself reached by a real join makes a second join in a row
        // dearer. A natural continuation from it does not pay this.
        if (use_penalty && p->back >= 0 && p->back < pp->nslots && !_natural(m, pp->slots[p->back].vec, p->vec))
            q.pen = penalty_p;
    }
    /* without the penalty, partial costs grow along the sorted
       predecessors, so once one cannot win only natural continuations can;
       those are found by where their recordings end */
    const int monotone = !use_penalty;
    // One block holds both arrays. The split lies at its capacity rather than at the current
    // count, matching the size it was allocated with.
    _End *ends = (_End *)(void *)(pr + m->scratch_cap);
    int32_t nends = -1; /* made when first needed */

    const ZEVA_feat *id_feat = NULL;
    if (ctl->excl_sptid[0] && c_id >= 0)
        id_feat = ZEVA_feat_featstr_mgr(ZEVA_voice_featmgr(v), "sptid", 5);
    const size_t excl_len = strnlen(ctl->excl_sptid, sizeof ctl->excl_sptid);
    // With a nailed predecessor the list starts at the chosen slot, so its index 0 must be turned
    // back into the slot number: chosen 7 gives back 7.
    const int32_t back_base = (int32_t)(ps - prev->slots);
    const float *w = cur->w;
    const int32_t *param = cur->param;
    // Weights and parameters are fixed for the whole step, so the join functions are prepared once
    // and not per pair.
    const int32_t nsteps = cm ? ZEVA_cfmgr_join_steps(cm, w, param, m->jsteps) : 0;
    const int32_t calc = cm ? cm->calc : ZEVA_CF_CALC_SUM;

    int32_t first_back = -2, converged = 1;
    for (int32_t ci = 0; ci < nc; ci++) {
        ZEVA_ltc_slot *c = &cs[ci];
        if (c->pruned)
            continue;
        float best = ZEVA_LTC_INF;
        int32_t back = -1;
        const int32_t *cvec = c->vec;
        /* every predecessor of an excluded recording costs infinity */
        int excluded = 0;
        if (id_feat && cvec) {
            const char *txt = ZEVA_feat_int2ext_dict(id_feat, cvec[c_id]);
            // The candidate is excluded when its recording's name is a leading part of the given
            // text: "rec12" excludes "rec12" and "rec1", but not "rec123".
            size_t tl = strlen(txt);
            excluded = tl <= excl_len && strncmp(ctl->excl_sptid, txt, tl) == 0;
        }
        if (!excluded && cvec) {
            const float ctgt = c->tgt, bt = base + ctgt;
            const int cnat = has_src;
            const int32_t css = cnat ? cvec[c_ss] : 0, cid = cnat ? cvec[c_id] : 0;
            int32_t si = 0;
            for (; si < live; si++) {
                const _Pred &q = pr[si];
                float cost;
                if (cnat && q.srce == css && q.sptid == cid && q.vec) {
                    // Continuing the same recording costs no base, penalty or join. When such
                    // continuations are blocked the cost is infinite and cannot pass the strict
                    // comparison below.
                    cost = block ? ZEVA_LTC_INF : q.cum + ctgt;
                } else {
                    float partial = bt + q.cum + q.pen;
                    // With best 5.0, base plus target 1.0 and no penalty, a predecessor at 3.5
                    // gives 4.5 and is evaluated; one at 4.2 gives 5.2 and ends the scan. The
                    // negated test also rejects a cost that is not a number.
                    if (!(partial < best)) {
                        if (monotone)
                            break;
                        continue;
                    }
                    // The last argument is what the join may still cost before this predecessor
                    // loses to the best so far.
                    cost = partial + ZEVA_cf_join_eval(calc, m->jsteps, nsteps, q.vec, cvec, best - partial);
                }
                if (cost < best) {
                    best = cost;
                    back = si;
                }
            }
            if (cnat && !block && si < live) {
                /* the rest can only win by continuing c's recording, in
                   predecessor order */
                if (nends < 0) {
                    nends = 0;
                    for (int32_t k = 0; k < live; k++)
                        if (pr[k].vec)
                            ends[nends++] = {pr[k].sptid, pr[k].srce, k};
                    std::sort(ends, ends + nends, _end_less);
                }
                const _End key = {cid, css, si};
                // The key carries si because the predecessors before it have been tried already.
                // The strict comparison keeps the earliest of equally cheap ones.
                for (const _End *e = std::lower_bound(ends, ends + nends, key, _end_less);
                     e < ends + nends && e->sptid == cid && e->srce == css; e++) {
                    float cost = pr[e->idx].cum + ctgt;
                    if (cost < best) {
                        best = cost;
                        back = e->idx;
                    }
                }
            }
        }
        // A candidate that nothing can reach gets back 0 with an infinite cost, so back alone does
        // not show that a path exists.
        back = back >= 0 ? back_base + back : 0;
        c->cum = best;
        c->back = back;
        if (first_back == -2)
            first_back = back;
        else if (back != first_back)
            converged = 0;
    }
    // If all live candidates go back to one slot, the best path up to the previous step is settled
    // whatever follows: backs 3, 3, 3 give 1, while 3, 3, 5 give -1.
    prev->cnvg = converged ? 1 : -1;
}

void ZEVA_ltcmgr_calc_join(ZEVA_spurt *s, int t)
{
    if (!s)
        return;
    ZEVA_ltcmgr *m = s->ltc;
    if (s->status != ZEVA_SPURT_LTC_START || !m) {
        ZEVA_spurt_fail(s, "JOIN: spurt status error, expects ZEVA_SPURT_LTC_START\n");
        return;
    }
    if (t < 1 || t >= s->units || t >= m->n) {
        ZEVA_spurt_fail(s, "JOIN: lattice error, invalid timestep\n");
        return;
    }
    // Step 0 has no join pass of its own, so it is checked and moved on together with step 1.
    if (m->ts[t].status != ZEVA_LTC_STATUS_TGT || (t == 1 && m->ts[0].status != ZEVA_LTC_STATUS_TGT)) {
        ZEVA_spurt_fail(s, "JOIN: lattice status error, expect ZEVA_LTC_STATUS_TGT\n");
        return;
    }
    ZEVA_ltcmgr_join_pass(s, t, 0, 0);
    m->ts[t].status = ZEVA_LTC_STATUS_JOIN;
    if (t == 1)
        m->ts[0].status = ZEVA_LTC_STATUS_JOIN;
}

ZEVA_ltc *ZEVA_ltcmgr_get_ltc(const ZEVA_spurt *s, int t)
{
    if (!s || !s->ltc || t < 0 || t >= s->ltc->n)
        return NULL;
    return &s->ltc->ts[t];
}

// The pointer goes stale when the pool grows and moves, and its slot may hold another candidate
// once the next step's join pass has sorted this one.
ZEVA_ltc_slot *ZEVA_ltcmgr_slot(ZEVA_ltc *l, int i)
{
    return l && i >= 0 && i < l->nslots ? &l->slots[i] : NULL;
}

int ZEVA_ltcmgr_slot_tkid(const ZEVA_ltc *l, int i) { return l && i >= 0 && i < l->nslots ? l->slots[i].tkid : -1; }
int ZEVA_ltcmgr_no_slots(const ZEVA_ltc *l) { return l ? l->nslots : 0; }
// Writes through this row or the parameter row below affect this time step only and last until the
// next reset copies the voice's values again.
float *ZEVA_ltcmgr_int_weights(ZEVA_ltc *l) { return l ? l->w : NULL; }
int32_t *ZEVA_ltcmgr_cf_param(ZEVA_ltc *l) { return l ? l->param : NULL; }
ZEVA_ltc_vtbctrl *ZEVA_ltcmgr_vtbctrl(ZEVA_spurt *s) { return s && s->ltc ? &s->ltc->vtbctrl : NULL; }
