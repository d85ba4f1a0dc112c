/* Raw prosody. F0 is sampled at two instants per phone, visited in time
   order; the model fills only values the mark-up left at 0, and mark-up
   values still steer the curve. */
#include "front/prosody.h"

#include <math.h>
#include <string.h>

#include "front/error.h"
#include "front/xml.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"
#include "zuta/ZUTA_string.h"

// Fills the duration, times, F0 and energy of each phone in one pass per quantity, with 0 meaning
// that a value is still open. Mark-up numbers are written first and the model then fills what is
// left, so the order of the passes decides who wins. F0 is computed over half-phone instants: a
// base line or curve gives the level, and an accent object that remembers its current syllable
// adds the rise and fall. The merge functions replace targets afterwards with values from outside.
enum { _LONG_UTT = 12, _BREAK4 = 4 };

static const char *const _USEL = "usel";

static int _points(const float *rp)
{
    // The point count is an integer stored bit for bit in a float slot, so it is copied out rather
    // than converted, then held within 0 to 11.
    int32_t n;
    memcpy(&n, &rp[ZEVA_PROS_CURVE_N], sizeof n);
    return n < 0 ? 0 : n > ZEVA_PROS_MAX_POINTS ? ZEVA_PROS_MAX_POINTS : n;
}

/* The usel attribute att of word w, "" when absent. */
static const char *_usel(const ZEVA_spurt *s, int w, const char *att)
{
    int closed;
    return ZEVA_spurt_search_tag_attrib(s, w, _USEL, (int)strlen(_USEL), att, (int)strlen(att), &closed);
}

/* Calls f(k, value, nodigits) for the k-th number token of text, while
   k < max. */
template <typename F> static void _numbers(const char *text, int ndec, int max, F f)
{
    const char *p = text, *end = text + strlen(text);
    // The bound max matters because the callbacks index the phone array unchecked. A token without
    // digits still uses up its k, which lets mark-up skip a phone.
    for (int k = 0; k < max && p < end && *p; k++) {
        int32_t v;
        int nod;
        p = ZUTA_unpack_noseq(p, (int)(end - p), ndec, &v, &nod);
        f(k, v, nod);
    }
}

static void _markup_durs(ZEVA_spurt *s)
{
    for (int w = 0; w < s->no_words; w++) {
        const ZEVA_spurt_wordrec *wr = &s->words[w];
        ZEVA_spurt_phonerec *ph = s->phones + wr->phone;
        // Values arrive in thousandths, so 85 becomes 0.085 seconds. A target of 0 leaves the
        // duration open for _times.
        _numbers(_usel(s, w, "dur_tgt"), 3, wr->no_phones, [&](int k, int32_t v, int nod) {
            if (!nod)
                ph[k].dur = (float)v / 1000.0f;
        });
    }
}

static void _markup_f0(ZEVA_spurt *s)
{
    for (int w = 0; w < s->no_words; w++) {
        const ZEVA_spurt_wordrec *wr = &s->words[w];
        ZEVA_spurt_phonerec *ph = s->phones + wr->phone;
        // Tokens alternate between the two targets of a phone: token 5 sets f0h2 of the word's
        // phone 2.
        _numbers(_usel(s, w, "f0_tgt"), 0, 2 * wr->no_phones, [&](int k, int32_t v, int nod) {
            if (!nod)
                (k & 1 ? ph[k / 2].f0h2 : ph[k / 2].f0h1) = (float)v;
        });
    }
}

static void _markup_nrg(ZEVA_spurt *s)
{
    for (int w = 0; w < s->no_words; w++) {
        const ZEVA_spurt_wordrec *wr = &s->words[w];
        ZEVA_spurt_phonerec *ph = s->phones + wr->phone;
        _numbers(_usel(s, w, "nrg_tgt"), 3, wr->no_phones, [&](int k, int32_t v, int nod) {
            float e = (float)v / 1000.0f;
            if (!nod && e > 0.0f)
                ph[k].lognrg = logf(e);
        });
    }
}

static void _times(ZEVA_spurt *s, const float *rp)
{
    float t = s->pre_pau;
    for (int i = 0; i < s->no_phones; i++) {
        ZEVA_spurt_phonerec *p = &s->phones[i];
        p->start = t;
        if (p->dur == 0.0f) {
            // An average of 800 is 0.08 seconds, and a factor of 1.5 would make it 0.12. Phones
            // without a record take the fallback duration, scaled by the same factor.
            const ZEVA_voice_phonerec *r = p->pidx > 0 ? ZEVA_voice_phonerec_get(s->voice, p->pidx) : NULL;
            float d = r ? (float)r->avg_dur / 10000.0f : rp[ZEVA_PROS_DUR_UNKNOWN];
            bool final = s->no_syls > 0 && p->sidx == s->no_syls - 1;
            p->dur = d * rp[final ? ZEVA_PROS_DUR_FINAL : ZEVA_PROS_DUR_OTHER];
        }
        t += p->dur;
        p->end = t;
    }
}

/* The statistics table only holds types of the voice's phones and
   sub-units; anything else leaves the energy open. */
static const ZEVA_voice_type_stats_vals *_stats(const ZEVA_voice *v, int p1, int p2, bool second)
{
    if (p1 < 0 || p1 > ZEVA_voice_no_rphones(v) || p2 < 0 || p2 >= ZEVA_voice_no_sunits(v))
        return NULL;
    return second ? ZEVA_voice_type_stats_nrgp2(v, p1, p2) : ZEVA_voice_type_stats_nrgp1(v, p1, p2);
}

static void _default_nrg(ZEVA_spurt *s)
{
    for (int i = 0; i < s->no_phones; i++) {
        ZEVA_spurt_phonerec *p = &s->phones[i];
        if (p->lognrg != 0.0f)
            continue;
        // A missing neighbour counts as 0, the silence. The energy is the mean of the values for
        // the left and right pairs, so 4 and 5 give 4.5; without both it stays 0.
        int l = i > 0 ? s->phones[i - 1].pidx : 0, r = i + 1 < s->no_phones ? s->phones[i + 1].pidx : 0;
        const ZEVA_voice_type_stats_vals *a = _stats(s->voice, l, p->pidx, true);
        const ZEVA_voice_type_stats_vals *b = _stats(s->voice, p->pidx, r, false);
        if (a && b)
            p->lognrg = (a->p50 + b->p50) / 2.0f;
    }
}

/* ---- F0 ---- */

namespace {

// One F0 instant. h = 7 is the second half of phone 3; if that phone starts at 0.5 and lasts 0.2,
// the instant is 0.65.
struct _half {
    const ZEVA_spurt *s;
    int h; /* 2 x phone + half */
    const ZEVA_spurt_phonerec &p() const { return s->phones[h / 2]; }
    float t() const { return p().start + (h & 1 ? 0.75f : 0.25f) * p().dur; }
    float value() const { return h & 1 ? p().f0h2 : p().f0h1; }
};

/* The rise-fall accent over stressed syllables, followed visit by visit. */
struct _accent {
    const ZEVA_spurt *s;
    float rise, fall;
    int syl = -1;
    bool accented = false, falling = false;
    float a0 = 0, P = 0, end = 0;

    // Unstressed syllables carry no accent, and neither does the last syllable before a break of
    // type 4.
    bool is_accented(int y) const
    {
        if (y < 0 || y >= s->no_syls || s->syls[y].stress == 0)
            return false;
        return !(y == s->no_syls - 1 && s->pst_break == _BREAK4);
    }

    // The state belongs to the current syllable, so instants must be visited in time order. With
    // a0 0, P 0.1, end 0.3, rise 20 and fall 30, the offset is 10 at time 0.05 and 5 at time 0.2.
    float at(const _half &v)
    {
        int y = v.p().sidx;
        if (y != syl) {
            syl = y;
            accented = is_accented(y);
            falling = false;
            if (accented) {
                const ZEVA_spurt_sylrec &sy = s->syls[y];
                int last = sy.phone + sy.no_phones - 1;
                end = last >= 0 && last < s->no_phones ? s->phones[last].end : v.p().end;
                a0 = v.p().start;
                // The peak sits at the start of the nucleus, or midway through a syllable that has
                // none.
                int nuc = ZEVA_spurt_syl_nuc(s, y);
                P = nuc >= 0 ? s->phones[nuc].start : (a0 + end) / 2.0f;
            }
        }
        if (!accented)
            return 0.0f;
        float t = v.t();
        if (!(v.h & 1) && !falling && t > P)
            falling = true;
        if (!falling)
            return P <= a0 ? rise : rise * (t - a0) / (P - a0);
        return end > P ? rise - fall * (t - P) / (end - P) : rise - fall;
    }
};

} // namespace

static bool _schwa(const ZEVA_spurt *s, int pidx, bool curve)
{
    const char *n = ZUTA_dict_lookup_index(s->pdict, s->phones[pidx].pidx);
    return strcmp(n, "@") == 0 || (curve && strcmp(n, "ax") == 0);
}

/* End of the last nucleus that is not a schwa. */
static float _te(const ZEVA_spurt *s, bool curve)
{
    for (int y = s->no_syls - 1; y >= 0; y--) {
        int nuc = ZEVA_spurt_syl_nuc(s, y);
        if (nuc < 0)
            continue;
        // The first syllable is accepted even with a schwa, so an utterance of schwas still ends
        // its line on a nucleus.
        if (y == 0 || !_schwa(s, nuc, curve))
            return s->phones[nuc].end;
    }
    return s->phones[s->no_phones - 1].end;
}

static void _set(ZEVA_spurt *s, int h, float v)
{
    ZEVA_spurt_phonerec &p = s->phones[h / 2];
    float &f = h & 1 ? p.f0h2 : p.f0h1;
    if (f == 0.0f)
        f = v;
}

// With S 150, E 100 and two seconds from Ts to Te, the line falls by 25 per second and reads 125
// halfway.
static void _declination(ZEVA_spurt *s, const float *rp, float Ts, float Te, float S, float E)
{
    float span = Te - Ts;
    /* a zero span has no slope: a level line, never a division by zero */
    float rate = span > 0.0f ? (S - E) / span : 0.0f;
    _accent acc = {s, rp[ZEVA_PROS_ACCENT_RISE], rp[ZEVA_PROS_ACCENT_FALL]};
    for (int h = 0; h < 2 * s->no_phones; h++) {
        _half v = {s, h};
        float t = v.t();
        float f = S - (t - Ts) * rate + acc.at(v);
        // E bounds the sum of line and accent: it is the floor of a falling line and the ceiling
        // of a rising one, also for instants after Te.
        if ((rate > 0.0f && f < E) || (rate < 0.0f && f > E))
            f = E;
        _set(s, h, f);
    }
}

static void _curve(ZEVA_spurt *s, const float *rp, int N, int k, float Ts, float Te, float S, float E)
{
    const float *pt = rp + ZEVA_PROS_CURVES + 22 * k;
    // A first point at x 0 has already supplied S in _f0_model, so the search starts at the next
    // one.
    int j0 = pt[0] <= 0.0f ? 1 : 0;
    float t0 = Ts, v0 = S, t1 = Ts, v1 = S; /* the flat lead-in */
    _accent acc = {s, rp[ZEVA_PROS_ACCENT_RISE], rp[ZEVA_PROS_ACCENT_FALL]};
    int H = 2 * s->no_phones;
    for (int h = 0; h < H; h++) {
        _half v = {s, h};
        float t = v.t();
        // A new segment is chosen only once t has passed the current target, and it starts from
        // that target. Between 150 at time 0 and a point of 180 at time 1, an instant at 0.5 gets
        // 165.
        if (t > t1) {
            t0 = t1, v0 = v1;
            t1 = Te, v1 = E;
            for (int j = j0; j < N; j++) {
                float tj = Ts + (Te - Ts) * pt[2 * j];
                if (tj >= t) {
                    t1 = tj, v1 = pt[2 * j + 1];
                    break;
                }
            }
            /* values ahead not yet filled by the model are the mark-up's */
            for (int g = h; g < H; g++) {
                _half m = {s, g};
                if (m.value() == 0.0f)
                    continue;
                if (m.t() < t1)
                    t1 = m.t(), v1 = m.value();
                break;
            }
        }
        // Evaluated even after Te, where the result is not used, so that the accent sees each
        // instant in turn.
        float a = acc.at(v);
        float f;
        if (t > Te)
            f = E;
        else
            f = (t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v1) + a;
        _set(s, h, f);
    }
}

static void _f0_model(ZEVA_spurt *s, const float *rp)
{
    int N = _points(rp);
    bool lng = s->no_phones >= _LONG_UTT, b4 = s->pst_break == _BREAK4;
    float Ts = s->pre_pau, Te = _te(s, N > 0);
    float S, E;
    if (N == 0) {
        S = rp[lng ? ZEVA_PROS_F0_START_LONG : ZEVA_PROS_F0_START_SHORT];
        E = rp[b4 ? ZEVA_PROS_F0_END_BREAK4 : ZEVA_PROS_F0_END];
    } else {
        // Curves 0 and 1 serve short and long utterances, 2 and 3 the same before break 4. A curve
        // without a point at x 0 or 1 takes that end from the single start and end values.
        const float *pt = rp + ZEVA_PROS_CURVES + 22 * ((b4 ? 2 : 0) + (lng ? 1 : 0));
        S = pt[0] > 0.0f ? rp[lng ? ZEVA_PROS_F0_START_LONG : ZEVA_PROS_F0_START_SHORT] : pt[1];
        E = pt[2 * (N - 1)] < 1.0f ? rp[b4 ? ZEVA_PROS_F0_END_BREAK4 : ZEVA_PROS_F0_END] : pt[2 * (N - 1) + 1];
    }
    if (S <= 0.0f || E <= 0.0f)
        S = 150.0f, E = 100.0f;
    if (N == 0)
        _declination(s, rp, Ts, Te, S, E);
    else
        _curve(s, rp, N, (b4 ? 2 : 0) + (lng ? 1 : 0), Ts, Te, S, E);
}

void ZEVA_pros_raw(ZEVA_spurt *s)
{
    if (!s)
        return;
    const char *err = NULL;
    if (!s->voice)
        err = "PROS: Cannot add prosody model without valid voice\n";
    else if (s->status != ZEVA_SPURT_SYL_END)
        err = "PROS: spurt status error, expects ZEVA_SPURT_SYL_END\n";
    if (err) {
        ZEVA_spurt_fail(s, err);
        return;
    }
    s->status = ZEVA_SPURT_PROS_START;
    const float *rp = ZEVA_get_raw_pros(s->voice);
    // Times need the mark-up durations, and F0 instants need the times. Mark-up F0 must be in
    // place before the model runs, because a target further on bends the curve leading to it.
    _markup_durs(s);
    _times(s, rp);
    _markup_f0(s);
    if (s->no_phones > 0)
        _f0_model(s, rp);
    _markup_nrg(s);
    _default_nrg(s);
    s->status = ZEVA_SPURT_PROS_END;
}

int ZEVA_merge_prosody_dur(ZEVA_spurt *s, const float *dur, int n)
{
    // Five phones need seven elements, of which the first and last are not read. Mark-up durations
    // are replaced too, while start and end keep their values.
    if (!s || !dur || n != s->no_phones + 2)
        return 0;
    for (int i = 0; i < s->no_phones; i++)
        s->phones[i].dur = dur[i + 1];
    return 1;
}

int ZEVA_merge_prosody_f0(ZEVA_spurt *s, const float *f0h1, const float *f0h2, int n)
{
    if (!s || !f0h1 || !f0h2 || n != s->no_phones + 2)
        return 0;
    for (int i = 0; i < s->no_phones; i++) {
        s->phones[i].f0h1 = f0h1[i + 1];
        s->phones[i].f0h2 = f0h2[i + 1];
    }
    return 1;
}

int ZEVA_modify_prosody_f0curve(float *model, int k, float x, float y)
{
    if (!model)
        return 0;
    int N = _points(model);
    if (N <= 0 || k < 0 || k > 3)
        return N;
    float c = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    // The added 0.1 keeps a product just under a whole number from being cut to the one below:
    // five points and x 0.75 give 3.1, hence point 3.
    int j = (int)((float)(N - 1) * c + 0.1f);
    model[ZEVA_PROS_CURVES + 22 * k + 2 * j] = x;
    model[ZEVA_PROS_CURVES + 22 * k + 2 * j + 1] = y;
    return 22 + 11 * k + j;
}
