/* Nominees: the search's decisions, fixed by tracing back the best path
   where every path has converged, at pipe breaks and at the last time
   step, then re-searched for usel variants.

   Slot indices of a time step change when the join pass of the next time
   step sorts its slots. Every decision here is therefore made right after
   the join pass that produced the back pointers it follows, and a time
   step fixed at a break keeps its nominee alone alive (at index 0), so
   that later passes can only join onto it. */
#include "unitsel/nominee.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "front/spurt.h"
#include "unitsel/cf.h"
#include "unitsel/features.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"
#include "zuta/array.h"

static int _has_nominee(const ZEVA_ltc *l) { return l->nominee.vec != NULL; }

/* Struct copy that tolerates a time step whose only slot is its nominee. */
static void _take(ZEVA_ltc *l, int32_t i)
{
    if (&l->slots[i] != &l->nominee)
        l->nominee = l->slots[i];
    l->chosen = i;
}

/* The live slot of least cum, the first of equals; -1 without one. With
   below_inf only a cost under infinity counts. */
static int32_t _best_live(const ZEVA_ltc *l, int below_inf)
{
    int32_t best = -1;
    for (int32_t i = 0; i < l->nslots; i++) {
        const ZEVA_ltc_slot *c = &l->slots[i];
        if (c->pruned || (below_inf && !(c->cum < ZEVA_LTC_INF)))
            continue;
        if (best < 0 || c->cum < l->slots[best].cum)
            best = i;
    }
    return best;
}

static int32_t _last_live(const ZEVA_ltc *l)
{
    for (int32_t i = l->nslots - 1; i >= 0; i--)
        if (!l->slots[i].pruned)
            return i;
    return -1;
}

static int32_t _live(const ZEVA_ltc *l)
{
    return l->nslots - l->npruned;
}

/* Fixes time steps k, k-1, ... along the back pointers until time step 0
   or one that is already fixed; returns the lowest time step the variants
   step re-examines and the largest variants value met. */
static int _trace(ZEVA_ltcmgr *m, int k, int32_t i, int32_t *maxv)
{
    *maxv = 0;
    while (k >= 0 && !_has_nominee(&m->ts[k])) {
        ZEVA_ltc *l = &m->ts[k];
        if (i < 0 || i >= l->nslots)
            return k + 1 < m->n ? k + 1 : k;
        _take(l, i);
        l->status = ZEVA_LTC_STATUS_NOMINEE;
        *maxv = std::max(*maxv, l->variants);
        i = l->nominee.back;
        k--;
    }
    return k >= 0 ? k : 0;
}

/* Refreshes nominee and chosen from S down to L along the back pointers. */
static void _retrace(ZEVA_ltcmgr *m, int S, int L)
{
    int32_t i = m->ts[S].nominee.back;
    for (int k = S - 1; k >= L; k--) {
        ZEVA_ltc *l = &m->ts[k];
        if (i < 0 || i >= l->nslots)
            break;
        _take(l, i);
        i = l->nominee.back;
    }
}

/* What the rounds left would do to the variants counters: each round
   decrements every non-zero counter of the time steps before the passes
   (and of S when S is the last time step). */
static void _consume(ZEVA_ltcmgr *m, int S, int L, int32_t rounds)
{
    auto dec = [rounds](int32_t &v) {
        if (v > 0)
            v = v > rounds ? v - rounds : 0;
        else if (v < 0)
            v = (int64_t)v - rounds < INT32_MIN ? INT32_MIN : v - rounds;
    };
    for (int k = std::max(L, 1) - 1; k < S; k++)
        dec(m->ts[k].variants);
    if (S == m->n - 1)
        dec(m->ts[S].variants);
}

/* Re-searches L .. S so that each unit with variants left takes its next
   best token while the others stay nailed to their nominees. */
static void _variants(ZEVA_spurt *s, int S, int L, int32_t times)
{
    ZEVA_ltcmgr *m = s->ltc;
    for (int32_t r = 0; r < times; r++) {
        int excluded = 0;
        for (int k = L; k <= S; k++) {
            ZEVA_ltc *l = &m->ts[k];
            /* the last live slot is never removed */
            if (l->variants != 0 && l->chosen >= 0 && l->chosen < l->nslots && _live(l) > 1 &&
                !l->slots[l->chosen].pruned)
                excluded += ZEVA_ltcmgr_prune_out(s, k, l->chosen);
        }
        /* mark-up may ask for more alternatives than there are tokens: once
           a round has nothing left to exclude, every unit of the range is
           held to its only live slot or its nominee, so the rounds left
           take the same path again; only their counting remains */
        if (r > 0 && !excluded) {
            _consume(m, S, L, times - r);
            return;
        }
        for (int k = std::max(L, 1); k <= S; k++) {
            ZEVA_ltc *prev = &m->ts[k - 1];
            ZEVA_ltcmgr_join_pass(s, k, prev->variants == 0, m->ts[k].variants == 0);
            if (prev->variants != 0)
                prev->variants--;
        }
        ZEVA_ltc *ls = &m->ts[S];
        int32_t c = ls->chosen;
        /* a chosen slot that was pruned out above has no fresh path */
        int fresh = c >= 0 && c < ls->nslots && !ls->slots[c].pruned;
        if ((S == m->n - 1 && ls->variants != 0) || !fresh) {
            c = _best_live(ls, 1);
            if (c < 0)
                c = _last_live(ls);
            if (ls->variants != 0)
                ls->variants--;
        }
        if (c < 0)
            return;
        _take(ls, c);
        _retrace(m, S, L);
    }
}

/* A time step fixed at a break keeps only its nominee alive, at index 0,
   so the join passes after it cannot route through another candidate. */
static void _nail(ZEVA_ltc *l)
{
    if (l->chosen < 0 || l->chosen >= l->nslots)
        return;
    std::swap(l->slots[0], l->slots[l->chosen]);
    l->chosen = 0;
    l->npruned = 0;
    for (int32_t i = 0; i < l->nslots; i++) {
        l->slots[i].pruned = i == 0 ? 0 : 1;
        l->npruned += i == 0 ? 0 : 1;
    }
    l->nominee = l->slots[0];
}

/* Whether a break is placed after t. Windows are placed from a time step
   no later than the one being decided and marked through, so a pending
   break ends the run of marked time steps that follows t. */
static bool _break_ahead(const ZEVA_ltcmgr *m, int t)
{
    for (int k = t + 1; k < m->n && m->ts[k].pipe != 0; k++)
        if (m->ts[k].pipe == 1)
            return true;
    return false;
}

int ZEVA_ltcmgr_set_nominees(ZEVA_spurt *s, int t)
{
    if (!s)
        return 0;
    ZEVA_ltcmgr *m = s->ltc;
    if (s->status != ZEVA_SPURT_LTC_START || !m) {
        ZEVA_spurt_fail(s, "NOMINEE: spurt status error, expects ZEVA_SPURT_LTC_START\n");
        return 0;
    }
    if (t < 0 || t >= s->units || t >= m->n) {
        ZEVA_spurt_fail(s, "NOMINEE: lattice error, invalid timestep\n");
        return 0;
    }
    ZEVA_ltc *l = &m->ts[t];
    if (l->status != ZEVA_LTC_STATUS_JOIN) {
        ZEVA_spurt_fail(s, "NOMINEE: lattice status error, expect ZEVA_LTC_STATUS_JOIN\n");
        return 0;
    }
    const int n = m->n;
    /* Fixes S and below along the back pointers from slot start of S,
       then takes the usel variants of what was fixed. */
    auto fix = [&](int S, int32_t start) {
        int32_t maxv = 0;
        int L = _trace(m, S, start, &maxv);
        if (maxv > 0 && _has_nominee(&m->ts[S]))
            _variants(s, S, L, maxv);
    };

    if (t == n - 1) {
        int32_t start = _best_live(l, 1);
        if (start < 0)
            start = _last_live(l);
        s->status = ZEVA_SPURT_LTC_END;
        fix(t, start);
        return 0;
    }
    const bool cnvg = t >= 1 && m->ts[t - 1].no_break == 0 && m->ts[t - 1].cnvg == 1;
    /* Audio is rendered up to a break or the last time step only, so a
       convergence must not hold breaks off: a break on t is taken also
       when t-1 has converged (which fixes only up to t-1), and a
       convergence leaves a break already placed ahead where it is. Else,
       on a voice whose paths converge at every step, each convergence
       would move the break on and no audio would be final before the
       last step. */
    bool brk = l->pipe == 1 && !l->no_break;
    if (cnvg && !brk) {
        int32_t first = -1;
        for (int32_t i = 0; i < l->nslots && first < 0; i++)
            if (!l->slots[i].pruned)
                first = i;
        /* no live slot names a predecessor: take slot 0 of t-1 */
        fix(t - 1, first >= 0 ? l->slots[first].back : 0);
        if (m->vtbctrl.pipe && !_break_ahead(m, t))
            ZEVA_ltcmgr_set_pipe_break(s, t);
        /* the driver does not come back to t: a break placed on it is
           taken now */
        brk = l->pipe == 1 && !l->no_break;
        if (!brk) {
            if (m->vtbctrl.save)
                ZEVA_ltcmgr_save_cnvg_slot(m, t);
            return 1;
        }
    } else if (!brk) {
        /* a break on a time step whose output must wait moves on */
        if (l->pipe == 1)
            ZEVA_ltcmgr_set_pipe_break(s, t);
        return 0;
    }

    int32_t start = _best_live(l, 1);
    if (start < 0)
        start = _best_live(l, 0);
    fix(t, start);
    if (_has_nominee(l))
        _nail(l);
    if (m->vtbctrl.pipe)
        ZEVA_ltcmgr_set_pipe_break(s, t + 1);
    if (m->vtbctrl.save && _has_nominee(l))
        ZEVA_ltcmgr_save_pipe_slot(m, t);
    return cnvg ? 1 : 0;
}

void ZEVA_ltcmgr_set_pipe_break(ZEVA_spurt *s, int t)
{
    ZEVA_ltcmgr *m = s ? s->ltc : NULL;
    if (!m || t < 0 || t >= m->n)
        return;
    const int n = m->n, start = m->vtbctrl.start, len = m->vtbctrl.len;
    for (int k = t; k < std::min(n, t + len); k++)
        m->ts[k].pipe = -1;
    if (t >= n - len || start >= len)
        return;
    const ZEVA_cfmgr *cm = ZEVA_voice_cfmgr(s->voice);
    const int mid = t + start + (len - start) / 2;
    float best = ZEVA_LTC_INF;
    int choice = -1;
    for (int k = std::max(0, t + start); k < t + len; k++) {
        /* a window past the phones (sub-unit voices) has no cost to read */
        if (k >= s->no_phones)
            break;
        int32_t p = s->phones[k].pidx;
        float c = cm && p > 0 && p <= cm->ntij ? cm->tij[p - 1] : 0.0f;
        if (c < best) {
            best = c;
            choice = k;
        } else if (c == best && k <= mid) {
            choice = k;
        }
    }
    if (choice >= 0 && choice < n)
        m->ts[choice].pipe = 1;
}

/* After the pool is emptied, every fixed time step below t holds its
   nominee as its only slot, and each back pointer names index 0, so that
   the two-joins penalty and the variants step still read valid slots. */
static void _keep_nominees(ZEVA_ltcmgr *m, int t)
{
    /* the time steps below kept were done at an earlier emptying, and an
       emptying clears only those given pool slots since: each time step
       is done once, however many times the pool is emptied */
    int done = t;
    for (int k = std::max(0, std::min(m->kept, t)); k < t; k++) {
        ZEVA_ltc *l = &m->ts[k];
        if (!_has_nominee(l)) {
            done = std::min(done, k); /* looked at again next time */
            continue;
        }
        l->slots = &l->nominee;
        l->nslots = 1;
        l->npruned = 0;
        l->chosen = 0;
        l->nominee.pruned = 0;
        if (k > 0)
            l->nominee.back = 0;
    }
    if (done > m->kept)
        m->kept = done;
}

static bool _keep_row(ZEVA_ltcmgr *m, const int32_t *row)
{
    if (m->nkept_rows == m->kept_rows_cap) {
        int32_t cap = m->kept_rows_cap ? m->kept_rows_cap + m->kept_rows_cap / 2 : 64;
        const int32_t **p = (const int32_t **)ZUTA_realloc(m->kept_rows, sizeof(*p) * (size_t)cap);
        if (!p)
            return false;
        m->kept_rows = p;
        m->kept_rows_cap = cap;
    }
    m->kept_rows[m->nkept_rows++] = row;
    return true;
}

/* Empties the pool. On a voice whose token rows stay in the voice file
   every slot owns its row, and emptying frees them all: the rows still
   referenced are detached first. Those of the nominees fixed since the
   last emptying (time steps kept .. keep_below-1) are kept until the
   lattice is reset, so that no emptying looks at earlier time steps
   again; those of the saved slots are parked at the front of the emptied
   pool, where the next emptying frees them. */
static void _empty_pool(ZEVA_ltcmgr *m, int keep_below)
{
    if (!m->owns_vectors) {
        ZEVA_ltcmgr_reset_slots(m);
        return;
    }
    std::vector<const int32_t *> nominees, saved;
    for (int k = std::max(0, m->kept); k < keep_below && k < m->n; k++)
        if (_has_nominee(&m->ts[k]) && m->ts[k].nominee.vec)
            nominees.push_back(m->ts[k].nominee.vec);
    for (int32_t i = 0; i < m->nsaved; i++)
        if (m->cnvg_slots[i].vec)
            saved.push_back(m->cnvg_slots[i].vec);
    std::sort(nominees.begin(), nominees.end());
    std::sort(saved.begin(), saved.end());
    std::vector<const int32_t *> parked;
    for (int32_t i = 0; i < m->used; i++) {
        const int32_t *row = m->pool[i].vec;
        if (!row)
            continue;
        if (std::binary_search(nominees.begin(), nominees.end(), row)) {
            _keep_row(m, row); /* without room: lost rather than freed under a nominee */
            m->pool[i].vec = NULL;
        } else if (std::binary_search(saved.begin(), saved.end(), row)) {
            parked.push_back(row);
            m->pool[i].vec = NULL;
        }
    }
    ZEVA_ltcmgr_reset_slots(m);
    /* the parked rows belong to no time step */
    ZEVA_ltc_slot *p = parked.empty() ? NULL : ZEVA_ltcmgr_park_slots(m, (int)parked.size());
    if (!p) {
        /* without room the rows cannot be parked: keep them alive (lost
           rather than freed under a nominee) */
        return;
    }
    for (size_t j = 0; j < parked.size(); j++) {
        p[j].vec = parked[j];
        p[j].pruned = 1;
    }
}

void ZEVA_ltcmgr_save_cnvg_slot(ZEVA_ltcmgr *m, int t)
{
    if (!m || t < 0 || t >= m->n)
        return;
    ZEVA_ltc *l = &m->ts[t];
    int32_t need = l->nslots, npruned = l->npruned;
    if (need > m->saved_cap) {
        int32_t cap = std::max(need, m->saved_cap + 1000);
        ZEVA_ltc_slot *b = (ZEVA_ltc_slot *)ZUTA_calloc(sizeof(ZEVA_ltc_slot), cap);
        if (!b)
            return;
        ZUTA_free(m->cnvg_slots);
        m->cnvg_slots = b;
        m->saved_cap = cap;
    } else if (m->cnvg_slots) {
        memset(m->cnvg_slots, 0, sizeof(ZEVA_ltc_slot) * (size_t)m->saved_cap);
    }
    if (need > 0)
        memcpy(m->cnvg_slots, l->slots, sizeof(ZEVA_ltc_slot) * (size_t)need);
    m->nsaved = need;
    l->saved = 1;
    _empty_pool(m, t);
    l->slots = m->cnvg_slots;
    l->nslots = need;
    l->npruned = npruned;
    /* every live slot descends from the nominee of t-1 */
    for (int32_t i = 0; i < need; i++)
        if (!l->slots[i].pruned)
            l->slots[i].back = 0;
    _keep_nominees(m, t);
}

void ZEVA_ltcmgr_save_pipe_slot(ZEVA_ltcmgr *m, int t)
{
    if (!m || t < 0 || t >= m->n || !_has_nominee(&m->ts[t]))
        return;
    m->ts[t].saved = 1;
    m->nsaved = 0;
    _empty_pool(m, t + 1);
    _keep_nominees(m, t + 1);
}

ZEVA_ltc_slot *ZEVA_ltcmgr_nominee(ZEVA_ltc *l) { return l ? &l->nominee : NULL; }

int ZEVA_ltcmgr_nominee_tkid(const ZEVA_ltc *l, int i)
{
    return l && i >= 0 && i < l->nslots ? l->nominee.tkid : -1;
}

int ZEVA_ltcmgr_nb(const ZEVA_voice *voice, const ZEVA_ltc *l)
{
    return l ? ZEVA_voice_tk_isnb(voice, l->p1, l->p2, l->nominee.tkid) : -1;
}

int ZEVA_ltcmgr_pipe(const ZEVA_ltc *l) { return l && l->pipe == 1 ? 1 : 0; }
int ZEVA_ltcmgr_no_break(const ZEVA_ltc *l) { return l ? l->no_break : 0; }

static float _fixed(const ZEVA_featmgr *fm, const ZEVA_ltcmgr *m, const int32_t *vec, int which,
                    const char *name)
{
    int32_t c = m->col[which];
    const ZEVA_feat *f = ZEVA_feat_featstr_mgr(fm, name, (int32_t)strlen(name));
    return c >= 0 && f ? ZEVA_feat_int2ext_float(f, vec[c]) : 0.0f;
}

const char *TEMP_lattice_result(ZEVA_spurt *s)
{
    if (!s)
        return "";
    ZEVA_buf_clear(s->info);
    ZEVA_buf_add(s->info, "diphone next_best tkidx sptid srcs srcm srce vce_p1 vce_p2 tgt_cost cum_cost "
                          "no_slots pipebreak p1_word\n");
    ZEVA_ltcmgr *m = s->ltc;
    const ZEVA_voice *v = s->voice;
    if (!m || !v)
        return ZEVA_buf_get(s->info);
    const ZEVA_featmgr *fm = ZEVA_voice_featmgr(v);
    const ZEVA_feat *idf = ZEVA_feat_featstr_mgr(fm, "sptid", 5);
    const int k = s->sunit;
    for (int u = 0; u < m->n && _has_nominee(&m->ts[u]); u++) {
        const ZEVA_ltc *l = &m->ts[u];
        const ZEVA_ltc_slot *nm = &l->nominee;
        const char *p2 = k > 0 ? (l->p2 != 0 ? "1" : "0") : ZEVA_voice_pidx2phone(v, l->p2);
        int32_t idc = m->col[ZEVA_LTC_SPTID];
        const char *sptid = idc >= 0 && idf ? ZEVA_feat_int2ext_dict(idf, nm->vec[idc]) : "-";
        int first = u == 0 ? -1 : (k > 0 ? (u - 1) / k : u - 1);
        const char *word = first >= 0 && first < s->no_phones ? ZEVA_spurt_pidx_word(s, first) : "-";
        /* names and the word come from the voice and the mark-up: the line
           is sized for them */
        std::vector<char> line(256);
        for (int pass = 0; pass < 2; pass++) {
            int need = snprintf(line.data(), line.size(),
                                "%s_%s %d %d %s %.6f %.6f %.6f %.6f %.6f %.3f %.3f %d %d %s\n",
                                ZEVA_voice_pidx2phone(v, l->p1), p2, ZEVA_ltcmgr_nb(v, l), nm->tkid, sptid,
                                _fixed(fm, m, nm->vec, ZEVA_LTC_SRCS, "srcs"),
                                _fixed(fm, m, nm->vec, ZEVA_LTC_SRCM, "srcm"),
                                _fixed(fm, m, nm->vec, ZEVA_LTC_SRCE, "srce"),
                                _fixed(fm, m, nm->vec, ZEVA_LTC_VCE_P1, "vce_p1"),
                                _fixed(fm, m, nm->vec, ZEVA_LTC_VCE_P2, "vce_p2"), nm->tgt, nm->cum, l->nslots,
                                ZEVA_ltcmgr_pipe(l), word);
            if (need < 0 || (size_t)need < line.size())
                break;
            line.resize((size_t)need + 1);
        }
        ZEVA_buf_add(s->info, line.data());
    }
    return ZEVA_buf_get(s->info);
}
