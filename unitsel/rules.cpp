/* Lattice rules from the mark-up, applied to one time step before its
   pruning: they touch only that time step's weight and parameter rows and,
   for usel prosody requests, its row of the target matrix. */
#include "unitsel/rules.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/cf.h"
#include "unitsel/dm_catalog.h"
#include "unitsel/prune.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "zuta/misc.h"

enum { _W_F = 29 }; /* raw-prosody value: weight factor of sentence-final f0 */

static const char _NO_STATS[] = "RULES: voice has no type statistics\n";

// Saturates instead of wrapping: window offsets are differences of two 32-bit values, which can
// need 33 bits.
static int32_t _clamp64(int64_t x)
{
    return x > INT32_MAX ? INT32_MAX : (x < INT32_MIN ? INT32_MIN : (int32_t)x);
}

/* The window rule without logging; *refused set when statistics are
   missing. */
static int _setparams(ZEVA_spurt *s, int t, const char *value, const char *var, int cfi, int n,
                      const ZEVA_voice_type_stats_vals *stats, int invert, float scale, int *refused)
{
    ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t);
    const ZEVA_cfmgr *cm = s ? ZEVA_voice_cfmgr(s->voice) : NULL;
    if (!l || !cm || cfi < 0 || cfi >= cm->ncf || cfi >= s->ltc->ncf)
        return 0;
    // No request on the word: the function's weight becomes 0 so its window does not count, and
    // target and parameters stay as they are. This comes before the statistics check, so a voice
    // without statistics is refused only when a value was actually asked for.
    if (!value || !*value) {
        l->w[cfi] = 0.0f;
        return 1;
    }
    if (!stats) {
        *refused = 1;
        return 0;
    }
    const ZEVA_cf *cf = &cm->cfs[cfi];
    float m = (float)strtod(value, NULL);
    // A zero, which strtod also gives for text that is not a number, is not inverted and ends at
    // the lower limit 0.1. With invert, "2" becomes 0.5 and "0.05" becomes 20, then 10.
    if (m != 0.0f && invert)
        m = 1.0f / m;
    if (m != m)
        m = 10.0f;
    else if (m < 0.1f)
        m = 0.1f;
    else if (m > 10.0f)
        m = 10.0f;
    // Smallest number of widening steps: 2 by default, negatives become 1, values above 3 become
    // 3. A 0 acts like 1, since the loop below starts at step 1.
    int level = 2;
    if (var && *var) {
        long lv = strtol(var, NULL, 10);
        level = lv < 0 ? 1 : (lv > 3 ? 3 : (int)lv);
    }

    int32_t *tgt = ZEVA_spurt_tgt(s, t);
    int32_t col = cm->columns && cf->f > 0 ? cm->columns[cf->ffidx] : -1;
    if (!tgt || col < 0 || col >= s->fx_width)
        return 0;
    /* float arithmetic throughout: 50 / 0.1f must give 500 */
    int32_t v = ZUTA_trunc_int32((double)((float)tgt[col] * m));
    // The scaled value replaces the target in place, so a second call for the same step and
    // function would scale it again.
    tgt[col] = v;

    /* boundaries max, p95, ..., p05, min in fixed point */
    const float *st = &stats->mean;
    const float sc = scale != 0.0f ? scale : 1.0f;
    int32_t q[11] = {0};
    for (int k = 2; k <= 10; k++)
        q[k] = ZUTA_trunc_int32((double)(st[k] / sc));
    /* bucket b runs from q[10 - b] (exclusive, min for b = 0) to q[9 - b] */
    int32_t share[8];
    // Estimated tokens per bucket: 5% in the two outer ones, 15% in the six between, rounded down.
    // For n = 1000 that is 50 and 150.
    for (int b = 0; b < 8; b++)
        share[b] = ZUTA_trunc_int32((b == 0 || b == 7 ? 0.05 : 0.15) * (double)n);
    // A target above p95 falls through to the top bucket, even when it lies beyond the maximum.
    int B = 7;
    for (int b = 0; b < 7; b++)
        if (v <= q[9 - b]) {
            B = b;
            break;
        }
    const int pass = ZEVA_prnmgr_get_symprn_pass(s);
    int lo = B, hi = B;
    // Widens the window by one bucket on each side until it has taken level steps and is estimated
    // to hold more tokens than pruning keeps, or covers the full range. With n = 1000, pass 100,
    // level 2 and B = 3, step 1 holds 150 but is too early; step 2 covers buckets 2 to 4 with 450
    // and stops.
    for (int step = 1;; step++) {
        int64_t sum = 0;
        for (int b = lo; b <= hi; b++)
            sum += share[b];
        if (step >= level && sum > pass)
            break;
        if (lo == 0 && hi == 7)
            break;
        lo = lo > 0 ? lo - 1 : 0;
        hi = hi < 7 ? hi + 1 : 7;
    }
    const int32_t first = ZEVA_DM_PARAM_IDX[cf->dmidx];
    const int32_t np = cf->p < ZEVA_DM_NO_PARAMS[cf->dmidx] ? cf->p : ZEVA_DM_NO_PARAMS[cf->dmidx];
    for (int32_t j = 0; j < np; j++) {
        const char *lbl = ZEVA_DM_PLBL[first + j];
        int32_t at = cf->pridx + j;
        if (at < 0 || at >= s->ltc->nparam)
            continue;
        // Parameters are offsets from the scaled target, one unit wider than the bucket edges.
        // With v = 120 and edges 100 and 140, min is -21 and max is 21. Other labels keep their
        // values.
        if (strcmp(lbl, "min") == 0)
            l->param[at] = _clamp64((int64_t)q[10 - lo] - v - 1);
        else if (strcmp(lbl, "max") == 0)
            l->param[at] = _clamp64((int64_t)q[9 - hi] + 1 - v);
    }
    return 1;
}

// Single-window entry that reports missing statistics itself. Returns 1 when the weight was
// cleared or the window set, 0 when nothing could be applied.
int setparams(ZEVA_spurt *s, int t, const char *value, const char *var, int cf, int n,
              const ZEVA_voice_type_stats_vals *stats, int invert, float scale)
{
    int refused = 0;
    int r = _setparams(s, t, value, var, cf, n, stats, invert, scale, &refused);
    if (refused)
        ZEVA_spurt_fail(s, _NO_STATS);
    return r;
}

static void _final_f0(ZEVA_spurt *s, int t, int p, float *w, const int32_t *rf)
{
    const float *raw = ZEVA_get_raw_pros(s->voice);
    if (!raw || s->no_words < 1)
        return;
    const float wf = raw[_W_F];
    const int last = s->no_words - 1;
    int apply = 0;
    if (t >= 1 && t <= s->no_phones && s->phones[t - 1].widx == last && s->pst_break == 3 &&
        (!strcmp(s->language, "es") || !strcmp(s->language, "fr") || !strcmp(s->language, "it")))
        apply++;
    if (p >= 0 && p < s->no_phones && s->phones[p].widx == last && s->pst_break == 4)
        apply++;
    // The two tests need different pst_break values, so the factor is applied at most once.
    for (int k = 0; k < apply; k++)
        for (int f : {ZEVA_LTC_RF_TGTF0P1, ZEVA_LTC_RF_TGTF0P2})
            if (rf[f] >= 0)
                w[rf[f]] *= wf;
}

// Works only on an EMPTY step and moves it to RULES, the state pruning requires. The gate matters
// because weights and targets are changed by multiplication, and a second run would compound them.
// Pruning scores with these same weights, parameters and targets, so the rules must come first.
void ZEVA_ltcmgr_rules(ZEVA_spurt *s, int t)
{
    if (!s)
        return;
    ZEVA_ltcmgr *m = s->ltc;
    if (s->status != ZEVA_SPURT_LTC_START || !m) {
        ZEVA_spurt_fail(s, "RULES: spurt status error, expects ZEVA_SPURT_LTC_START\n");
        return;
    }
    if (t < 0 || t >= s->units || t >= m->n) {
        ZEVA_spurt_fail(s, "RULES: lattice error, invalid timestep\n");
        return;
    }
    ZEVA_ltc *l = &m->ts[t];
    if (l->status != ZEVA_LTC_STATUS_EMPTY) {
        ZEVA_spurt_fail(s, "RULES: lattice status error, expect ZEVA_LTC_STATUS_EMPTY\n");
        return;
    }
    const ZEVA_voice *v = s->voice;
    const int32_t *rf = m->rf;
    float *w = l->w;
    const int p = ZEVA_spurt_uidx_pidx(s, t);
    const int sub = ZEVA_spurt_sunit_idx(s, t);

    _final_f0(s, t, p, w, rf);

    if (p >= 0 && p < s->no_phones) {
        const ZEVA_voice_phonerec *r = ZEVA_voice_phonerec_get(v, s->phones[p].pidx);
        if (r && r->props[1] == 0) {
            // The LSF and state join weights are dropped only for sub-units after the first; the
            // genre join weight is dropped for every sub-unit of such a phone.
            if (sub != 0) {
                if (rf[ZEVA_LTC_RF_JOINLSF] >= 0)
                    w[rf[ZEVA_LTC_RF_JOINLSF]] = 0.0f;
                if (rf[ZEVA_LTC_RF_JOINSTATE] >= 0)
                    w[rf[ZEVA_LTC_RF_JOINSTATE]] = 0.0f;
            }
            if (rf[ZEVA_LTC_RF_JOINGENRE] >= 0)
                w[rf[ZEVA_LTC_RF_JOINGENRE]] = 0.0f;
        }
    }

    /* The word whose usel request the unit follows. A voice with one
       sub-unit per phone has none at time step 0: no window rule there. */
    const int q = p + sub < s->no_phones - 1 ? p + sub : s->no_phones - 1;
    if (q >= 0) {
        const int word = s->phones[q].widx;
        // A type without tokens of its own is sized by its next-best tokens, so the bucket shares
        // are not all zero.
        int n = ZEVA_voice_no_tkns(v, l->p1, l->p2);
        if (n == 0)
            n = ZEVA_voice_no_tkns_nb(v, l->p1, l->p2);
        // Speed is inverted because its window is on duration: twice the speed means half the
        // target. The scale field is an index into rf_scale, not a factor.
        static const struct {
            int f1, f2;
            const char *value, *var;
            int invert, scale;
            ZEVA_voice_type_stats_vals *(*s1)(const ZEVA_voice *, int, int);
            ZEVA_voice_type_stats_vals *(*s2)(const ZEVA_voice *, int, int);
        } kinds[] = {
            {ZEVA_LTC_RF_TGTF0P1X, ZEVA_LTC_RF_TGTF0P2X, "pitch", "pitchvar", 0, 0, ZEVA_voice_type_stats_f0p1,
             ZEVA_voice_type_stats_f0p2},
            {ZEVA_LTC_RF_TGTDURP1X, ZEVA_LTC_RF_TGTDURP2X, "speed", "speedvar", 1, 2, ZEVA_voice_type_stats_durp1,
             ZEVA_voice_type_stats_durp2},
            {ZEVA_LTC_RF_TGTNRGP1X, ZEVA_LTC_RF_TGTNRGP2X, "loudness", "loudnessvar", 0, 1,
             ZEVA_voice_type_stats_nrgp1, ZEVA_voice_type_stats_nrgp2},
        };
        int refused = 0;
        for (const auto &k : kinds) {
            if (rf[k.f1] < 0 && rf[k.f2] < 0)
                continue;
            const char *value = ZEVA_spurt_search_tag_attrib(s, word, "usel", 4, k.value, (int)strlen(k.value), NULL);
            const char *var = ZEVA_spurt_search_tag_attrib(s, word, "usel", 4, k.var, (int)strlen(k.var), NULL);
            const float scale = m->rf_scale[k.scale];
            if (rf[k.f1] >= 0)
                _setparams(s, t, value, var, rf[k.f1], n, k.s1(v, l->p1, l->p2), k.invert, scale, &refused);
            if (rf[k.f2] >= 0)
                _setparams(s, t, value, var, rf[k.f2], n, k.s2(v, l->p1, l->p2), k.invert, scale, &refused);
        }
        /* mark-up asking for a window the voice cannot give is refused
           once per time step; the other rules stand */
        if (refused)
            ZEVA_spurt_fail(s, _NO_STATS);
    }
    // Reached even when a window was refused, so pruning can still go on with this step.
    l->status = ZEVA_LTC_STATUS_RULES;
}
