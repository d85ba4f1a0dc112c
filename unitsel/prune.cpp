/* Symbolic pruning of a time step: score every candidate of a large unit
   type by its target cost plus a penalty from the prune cost functions,
   keep the pass best (and all tied with the last of them) and every
   candidate whose symbolic context matches the target exactly. */
#include "unitsel/prune.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "front/spurt.h"
#include "unitsel/cf.h"
#include "unitsel/cf_steps.h"
#include "unitsel/features.h"
#include "unitsel/features_voice.h"
#include "unitsel/lattice.h"
#include "voice/voice.h"
#include "voice/voice_tdat.h"
#include "zuta/array.h"

/* The symbolic features in scoring order (feature 0 the most significant
   bit of the key) and their kinds: 0 plain, 1 also mismatched when the
   feature before differs, 2 mismatched only when the feature after differs
   too. s3p3 names no catalog feature, so no voice has it. */
static const char *const _FLBLS[ZEVA_SYMPRN_NFEATS] = {"fin_fsp2", "ini_fsp1", "bnd_w", "str_sp2",
                                                       "str_sp1",  "p3",       "p0",    "sp2",
                                                       "sp1",      "s0p2",     "s3p3"};
static constexpr int32_t _TYPES[ZEVA_SYMPRN_NFEATS] = {0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1};

enum { _PASS = 100, _RESERVE = 25, _PRUNE_BIT = 2048 };
static const float _NO_THRESHOLD = 65535.0f;

/* Room for n candidates; grown only when a larger type comes along. */
static int _reserve(ZEVA_prnmgr *pm, int32_t n)
{
    if (n <= pm->scratch_sz)
        return 1;
    float *sc = (float *)ZUTA_malloc(sizeof(float) * 2 * (size_t)n);
    int32_t *k = (int32_t *)ZUTA_malloc(sizeof(int32_t) * (size_t)n);
    int32_t *o = (int32_t *)ZUTA_malloc(sizeof(int32_t) * (size_t)n);
    if (!sc || !k || !o) {
        ZUTA_free(sc);
        ZUTA_free(k);
        ZUTA_free(o);
        return 0;
    }
    ZUTA_free(pm->scratch);
    ZUTA_free(pm->keys);
    ZUTA_free(pm->offs);
    pm->scratch = sc;
    pm->keys = k;
    pm->offs = o;
    pm->scratch_sz = n;
    return 1;
}

ZEVA_prnmgr *ZEVA_prnmgr_new(const ZEVA_voice *voice)
{
    if (!voice)
        return NULL;
    ZEVA_prnmgr *pm = (ZEVA_prnmgr *)ZUTA_calloc(sizeof(ZEVA_prnmgr), 1);
    if (!pm)
        return NULL;
    pm->pass = _PASS;
    pm->reserve = _RESERVE;
    for (int j = 0; j < ZEVA_SYMPRN_NFEATS; j++) {
        const char *name = _FLBLS[j];
        const ZEVA_feat *f = ZEVA_feat_featstr(voice, name, (int32_t)strlen(name));
        pm->tcol[j] = f ? f->offset : -1;
        if (f) {
            pm->pos[pm->count] = f->offset;
            pm->names[pm->count] = name;
            pm->count++;
        }
    }
    /* scratch for the largest candidate list, soft next-best tokens
       included */
    int32_t most = 0, T = ZEVA_voice_no_unittypes(voice), sunits = ZEVA_voice_no_sunits(voice);
    for (int32_t q = 0; sunits > 0 && q < T; q++)
        most = std::max(most, (int32_t)ZEVA_voice_no_tkns_nb(voice, q / sunits, q % sunits));
    if (most > 0 && !_reserve(pm, most)) {
        ZEVA_prnmgr_delete(pm);
        return NULL;
    }
    return pm;
}

void ZEVA_prnmgr_delete(ZEVA_prnmgr *pm)
{
    if (!pm)
        return;
    ZUTA_free(pm->scratch);
    ZUTA_free(pm->keys);
    ZUTA_free(pm->offs);
    ZUTA_free(pm->rows);
    ZUTA_free(pm->steps);
    ZUTA_free(pm);
}

void ZEVA_prnmgr_set_symprn_pass(ZEVA_spurt *s, int value)
{
    if (s && s->prn)
        s->prn->pass = value;
}

int ZEVA_prnmgr_get_symprn_pass(const ZEVA_spurt *s) { return s && s->prn ? s->prn->pass : 0; }

/* Bit 10 - j set for table entry j: masks of the three kinds. */
static constexpr int32_t _kind_mask(int kind)
{
    int32_t mask = 0;
    for (int j = 0; j < ZEVA_SYMPRN_NFEATS; j++)
        if (_TYPES[j] == kind)
            mask |= 1 << (ZEVA_SYMPRN_NFEATS - 1 - j);
    return mask;
}

/* The 11 mismatch bits, feature 0 the most significant. A feature the
   voice lacks, or that lies outside the target row, matches. Kind 1 also
   counts a difference of the feature before it (one bit up), kind 2 only
   together with one of the feature after it (one bit down). */
static inline int32_t _key(const int32_t *col, const int32_t *tv, int32_t n, const int32_t *bit,
                           const int32_t *cand, const int32_t *masks)
{
    int32_t d = 0;
    for (int32_t k = 0; k < n; k++)
        if (cand[col[k]] != tv[k])
            d |= bit[k];
    return (d & masks[0]) | ((d | (d >> 1)) & masks[1]) | ((d & (d << 1)) & masks[2]);
}

/* Token positions of the type's candidates, in the order of its runs. */
static int _positions(const ZEVA_voice *v, const ZEVA_ltc *l, int32_t n, int32_t width, int32_t *offs)
{
    int left = 0, off = 0, run = 0;
    for (int32_t i = 0; i < n; i++, run++) {
        if (left <= 0) {
            int more = -1;
            off = ZEVA_voice_tknsidx_nb(v, l->p1, l->p2, i, &more);
            run = 0;
            if (off < 0)
                return 0;
            /* without soft lists no run is reported: the type's n rows
               (its own or those it borrows) are then one run */
            left = more < 0 ? n - i : more;
        }
        offs[i] = off + run * width;
        left--;
    }
    return 1;
}

/* The candidates' rows from the voice file, contiguous stretches read at
   once. */
static int _read_rows(ZEVA_spurt *s, ZEVA_prnmgr *pm, int32_t n, int32_t width)
{
    int64_t need = (int64_t)n * width;
    if (need > pm->rows_sz) {
        if (need > INT32_MAX)
            return 0;
        int32_t *r = (int32_t *)ZUTA_malloc(sizeof(int32_t) * (size_t)need);
        if (!r)
            return 0;
        ZUTA_free(pm->rows);
        pm->rows = r;
        pm->rows_sz = (int32_t)need;
    }
    for (int32_t i = 0; i < n;) {
        int32_t j = i + 1;
        while (j < n && pm->offs[j] == pm->offs[j - 1] + width)
            j++;
        if (!ZEVA_ltcmgr_read_rows(s, pm->offs[i], j - i, pm->rows + (size_t)i * (size_t)width))
            return 0;
        i = j;
    }
    return 1;
}

void ZEVA_prnmgr_symprn(ZEVA_spurt *s, int t)
{
    if (!s)
        return;
    ZEVA_ltcmgr *m = s->ltc;
    if (s->status != ZEVA_SPURT_LTC_START || !m) {
        ZEVA_spurt_fail(s, "PRUNE: spurt status error, expects ZEVA_SPURT_LTC_START\n");
        return;
    }
    if (t < 0 || t >= s->units || t >= m->n) {
        ZEVA_spurt_fail(s, "PRUNE: lattice error, invalid timestep\n");
        return;
    }
    ZEVA_ltc *l = &m->ts[t];
    if (l->status != ZEVA_LTC_STATUS_RULES) {
        ZEVA_spurt_fail(s, "PRUNE: lattice status error, expect ZEVA_LTC_STATUS_RULES\n");
        return;
    }
    const ZEVA_voice *v = s->voice;
    ZEVA_prnmgr *pm = s->prn;
    const int existing = l->nslots > 0;
    int32_t N = existing ? l->nslots : std::max(0, ZEVA_voice_no_tkns_nb(v, l->p1, l->p2));
    if (pm)
        pm->ncand = N;
    const int32_t *tgt = ZEVA_spurt_tgt(s, t);
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(v);
    const int32_t width = ZEVA_voice_feat_width(v);
    const int32_t *tokens = ZEVA_voice_tdat(v);
    const int disk = !tokens && m->owns_vectors;

    if (!pm || !tgt || !cm || width <= 0 || (!existing && !tokens && !disk) ||
        (int64_t)N < (int64_t)pm->pass + pm->reserve || l->tkid >= 0 || !_reserve(pm, N)) {
        if (!existing)
            ZEVA_ltcmgr_loadltc_alltkns(s, t);
        l->status = ZEVA_LTC_STATUS_PRN;
        return;
    }

    /* the features compared, with the target's values and their bits */
    int32_t col[ZEVA_SYMPRN_NFEATS], tv[ZEVA_SYMPRN_NFEATS], bit[ZEVA_SYMPRN_NFEATS], nf = 0;
    for (int j = 0; j < ZEVA_SYMPRN_NFEATS; j++)
        if (pm->tcol[j] >= 0 && pm->tcol[j] < s->fx_width) {
            col[nf] = pm->tcol[j];
            tv[nf] = tgt[pm->tcol[j]];
            bit[nf++] = 1 << (ZEVA_SYMPRN_NFEATS - 1 - j);
        }
    static constexpr int32_t masks[3] = {_kind_mask(0), _kind_mask(1), _kind_mask(2)};
    if (!existing) {
        if (!_positions(v, l, N, width, pm->offs) || (disk && !_read_rows(s, pm, N, width))) {
            l->status = ZEVA_LTC_STATUS_PRN;
            return;
        }
    }

    if (cm->ntgt > pm->steps_sz) {
        ZEVA_cf_step *st = (ZEVA_cf_step *)ZUTA_realloc(pm->steps, sizeof(ZEVA_cf_step) * (size_t)cm->ntgt);
        if (!st) {
            ZEVA_spurt_fail(s, "PRUNE: out of memory\n");
            l->status = ZEVA_LTC_STATUS_PRN;
            return;
        }
        pm->steps = st;
        pm->steps_sz = cm->ntgt;
    }
    const int32_t nsteps = ZEVA_cfmgr_tgt_steps(cm, tgt, l->w, l->param, pm->steps);
    const int32_t calc = cm->calc;

    float *score = pm->scratch, *copy = pm->scratch + N;
    for (int32_t i = 0; i < N; i++) {
        const int32_t *vec = existing ? l->slots[i].vec
                             : disk   ? pm->rows + (size_t)i * (size_t)width
                                      : tokens + pm->offs[i];
        if (!vec) {
            /* a slot without a row never survives */
            score[i] = ZEVA_LTC_INF;
            pm->keys[i] = -1;
            continue;
        }
        int32_t prune;
        float cost = ZEVA_cf_tgt_eval(calc, pm->steps, nsteps, tgt, vec, &prune);
        pm->keys[i] = prune * _PRUNE_BIT + _key(col, tv, nf, bit, vec, masks);
        score[i] = (float)(prune * _PRUNE_BIT) + cost;
    }

    int32_t k = std::max(0, std::min(N, pm->pass));
    float threshold = _NO_THRESHOLD;
    if (k > 0) {
        memcpy(copy, score, sizeof(float) * (size_t)N);
        std::nth_element(copy, copy + (k - 1), copy + N);
        threshold = copy[k - 1];
    }

    if (existing) {
        for (int32_t i = 0; i < N; i++) {
            ZEVA_ltc_slot *sl = &l->slots[i];
            if (!(score[i] <= threshold || pm->keys[i] == 0) && !sl->pruned) {
                sl->pruned = 1;
                l->npruned++;
            }
            sl->tgt = score[i];
        }
        l->status = ZEVA_LTC_STATUS_PRN;
        return;
    }

    int32_t survivors = 0;
    for (int32_t i = 0; i < N; i++)
        survivors += score[i] <= threshold || pm->keys[i] == 0;
    if (!ZEVA_ltcmgr_allocate_slots(m, t, survivors)) {
        l->status = ZEVA_LTC_STATUS_PRN;
        return;
    }
    for (int32_t i = 0, k2 = 0; i < N; i++) {
        if (!(score[i] <= threshold || pm->keys[i] == 0))
            continue;
        ZEVA_ltc_slot *sl = &l->slots[k2++];
        if (disk) {
            if (!sl->vec)
                sl->vec = (const int32_t *)ZUTA_malloc(sizeof(int32_t) * (size_t)width);
            if (sl->vec)
                memcpy((void *)sl->vec, pm->rows + (size_t)i * (size_t)width, sizeof(int32_t) * (size_t)width);
            else {
                sl->pruned = 1;
                l->npruned++;
            }
        } else {
            sl->vec = tokens + pm->offs[i];
        }
        sl->tkid = i;
        sl->tkidx = pm->offs[i] / width;
        sl->tgt = score[i];
        sl->cum = 0.0f;
        sl->score = truncf(score[i]);
    }
    l->status = ZEVA_LTC_STATUS_PRN;
}
