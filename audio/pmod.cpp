/* Prosody modification: signal tags from the mark-up, forced requests of
   usel elements, and the per-phone factors they give. The phone-record
   words concerned: 5 target duration, 8 and 9 target F0 halves, 11 unit
   duration, 12 and 13 unit F0 halves, 14 unit log energy, 15-18 the
   factors (rate, F0 first half, F0 second half, energy). */
#include "audio/pmod.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "front/xml.h"
#include "unitsel/lattice.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

namespace {

/* Storage kept by a cleared manager, as element counts. */
const int _TAGS_KEEP = 10, _TAGS_INIT = 2;
const int _POINTS_KEEP = 20, _POINTS_INIT = 4;

/* Unit F0 halves of 0 count as this in the statistics. */
const float _UNVOICED_F0 = 99.99f;

const char *const _MODE_NAME[3] = {"Multiplier", "Relative", "Absolute"};

bool _dead_band(float f)
{
    return f >= 0.99f && f <= 1.01f;
}

/* A factor onto a word: set when there is none yet, else combined. */
void _apply(float *word, float f)
{
    *word = *word <= 0.0f ? f : *word * f;
}

int _mode(const char *value)
{
    if (value[0] == '+' || value[0] == '-')
        return ZEVA_PMOD_RELATIVE;
    return value[0] == 'a' ? ZEVA_PMOD_ABSOLUTE : ZEVA_PMOD_MULTIPLIER;
}

/* A decimal number; what cannot be read (or is not finite) is 0. */
float _number(const char *text)
{
    double v = strtod(text, NULL);
    return isfinite(v) && fabs(v) < 3.0e38 ? (float)v : 0.0f;
}

int32_t _id(ZUTA_dict *voice_dict, ZUTA_dict *local, const char *name)
{
    const int32_t len = (int32_t)strlen(name);
    int32_t id = voice_dict ? ZUTA_dict_lookup_word(voice_dict, name, len) : 0;
    return id ? id : ZUTA_dict_lookup_word(local, name, len);
}

int32_t _tag_id(const ZEVA_spurt *s, int tag)
{
    return _id(ZEVA_voice_xdict(s->voice), s->tagdict, ZEVA_XML_TAGS_LBL[tag]);
}

int32_t _att_id(const ZEVA_spurt *s, int att)
{
    return _id(ZEVA_voice_adict(s->voice), s->attrdict, ZEVA_XML_ATTRIB_LBL[att]);
}

/* Capacity for n elements, doubling; false when out of memory (the array
   is then unchanged). */
template <class T> bool _reserve(T **p, int32_t *cap, int32_t n)
{
    if (n <= *cap)
        return true;
    int64_t c = *cap > 0 ? *cap : 2;
    while (c < n)
        c *= 2;
    if (c > 0x7fffffff / (int64_t)sizeof(T))
        return false;
    T *q = (T *)realloc((void *)*p, (size_t)c * sizeof(T));
    if (!q)
        return false;
    memset((void *)(q + *cap), 0, (size_t)(c - *cap) * sizeof(T));
    *p = q;
    *cap = (int32_t)c;
    return true;
}

bool _reserve_points(ZEVA_pmdmgr *pm, int32_t n)
{
    int32_t c1 = pm->cap_points, c2 = pm->cap_points, c3 = pm->cap_points;
    if (!_reserve(&pm->point_pos, &c1, n) || !_reserve(&pm->point_mode, &c2, n) || !_reserve(&pm->point_val, &c3, n))
        return false;  // the arrays that grew keep at least the old capacity
    pm->cap_points = c1;
    return true;
}

ZEVA_pmdmgr *_mgr(ZEVA_spurt *s)
{
    if (!s->pmd)
        s->pmd = ZEVA_pmdmgr_new();
    return s->pmd;
}

/* ---- signal tags ---- */

struct _Ids {
    int32_t sig, amplitude, f0, f0range, f0contour, rate, duration;
};

/* Contour tokens alternate position (percent of the tag's span) and value;
   a token without digits is skipped but keeps its turn. */
void _contour(ZEVA_pmdmgr *pm, ZEVA_pmdmgr_sigtag *tag, const char *value)
{
    tag->point = pm->no_points;
    tag->no_points = 0;
    const int64_t H = 2 * ((int64_t)tag->last - tag->first) + 2;
    if (H <= 0)
        return;  // no phones: nothing to shape
    const char *p = value, *end = value + strlen(value);
    bool position = true;
    int32_t at = 0;
    while (p < end) {
        int32_t v;
        int nodigits;
        const char *q = ZUTA_unpack_noseq(p, (int)(end - p > 0x7fffffff ? 0x7fffffff : end - p), 3, &v, &nodigits);
        if (q <= p)
            break;
        const char *tok = p;
        while (tok < q && (*tok == ' ' || *tok == '\t' || *tok == '\n' || *tok == '\r'))
            tok++;
        if (!nodigits) {
            if (position) {
                double x = (double)v / 1000.0 / 100.0 * (double)H + 0.49;
                at = x < 0.0 ? 0 : x >= (double)(H - 1) ? (int32_t)(H - 1) : (int32_t)x;
            } else if (_reserve_points(pm, pm->no_points + 1)) {
                pm->point_pos[pm->no_points] = at;
                pm->point_mode[pm->no_points] = _mode(tok);
                pm->point_val[pm->no_points] = (float)v / 1000.0f;
                pm->no_points++;
                tag->no_points++;
            }
        }
        position = !position;
        p = q;
    }
}

void _read_attribs(ZEVA_spurt *s, ZEVA_pmdmgr *pm, ZEVA_pmdmgr_sigtag *tag, const ZEVA_spurt_tagrec *elem,
                   const _Ids &ids)
{
    for (int k = 0; k < elem->no_attribs; k++) {
        const int i = elem->attrib + 2 * k;
        if (i < 0 || i + 1 >= s->no_attribs)
            break;
        const int32_t name = s->attribs[i];
        const char *value = ZEVA_spurt_attrib_value(s, s->attribs[i + 1]);
        if (!name || !value || !*value)
            continue;
        if (name == ids.amplitude) {
            tag->amplitude = _number(value);
        } else if (name == ids.duration) {
            tag->duration = _number(value);
        } else if (name == ids.rate) {
            tag->rate = _number(value);
        } else if (name == ids.f0) {
            tag->f0_mode = _mode(value);
            tag->f0 = ZUTA_atof(value, (int)strlen(value));
        } else if (name == ids.f0range) {
            tag->f0range_mode = _mode(value);
            tag->f0range = _number(value[0] == 'a' ? value + 1 : value);
        } else if (name == ids.f0contour) {
            _contour(pm, tag, value);
        }
    }
}

/* ---- statistics, factors, requests ---- */

/* Factors of one tag, computed from its values and statistics. */
struct _Factors {
    float dur, f0, range;
};

bool _overlaps(const ZEVA_pmdmgr_sigtag *t, int from, int to)
{
    return t->first <= t->last && t->last >= from && t->first <= to;
}

void _gather(ZEVA_spurt *s, ZEVA_pmdmgr_sigtag *t, int from, int to)
{
    t->proc_first = t->first > from ? t->first : from;
    t->proc_last = t->last < to ? t->last : to;
    double sum = (double)t->mean_f0 * t->voiced;
    for (int p = t->proc_first; p <= t->proc_last && p < s->no_phones; p++) {
        const ZEVA_spurt_phonerec *r = &s->phones[p];
        t->total_dur += r->usel_dur;
        for (float u : {r->usel_f0h1, r->usel_f0h2}) {
            sum += u;
            if (u == 0.0f)
                continue;
            t->voiced++;
            if (t->voiced == 1 || u > t->max_f0)
                t->max_f0 = u;
            if (t->voiced == 1 || u < t->min_f0)
                t->min_f0 = u;
        }
    }
    if (t->voiced > 0)
        t->mean_f0 = (float)(sum / t->voiced);
}

float _relative(int mode, float value, float ref)
{
    if (mode == ZEVA_PMOD_RELATIVE)
        return (value + ref) / ref;
    if (mode == ZEVA_PMOD_ABSOLUTE)
        return value / ref;
    return value;
}

_Factors _factors(const ZEVA_pmdmgr_sigtag *t)
{
    _Factors f = {0.0f, t->f0, t->f0range};
    if (t->duration != 0.0f)
        f.dur = t->total_dur / t->duration;
    if (t->f0 != 0.0f && t->mean_f0 != 0.0f)
        f.f0 = _relative(t->f0_mode, t->f0, t->mean_f0);
    if (t->f0range != 0.0f && t->f0range_mode != ZEVA_PMOD_MULTIPLIER) {
        const float R = t->max_f0 - t->min_f0;
        f.range = R != 0.0f ? _relative(t->f0range_mode, t->f0range, R) : 0.0f;
    }
    return f;
}

float _point_factor(const ZEVA_pmdmgr *pm, int i, float mean)
{
    const float v = pm->point_val[i];
    return mean != 0.0f ? _relative(pm->point_mode[i], v, mean) : v;
}

/* A value onto half-phone h of the tag's span, within the processed
   phones only. */
void _apply_half(ZEVA_spurt *s, const ZEVA_pmdmgr_sigtag *t, int64_t h, float f)
{
    const int64_t p = t->first + h / 2;
    if (p < t->proc_first || p > t->proc_last || p >= s->no_phones)
        return;
    ZEVA_spurt_phonerec *r = &s->phones[p];
    _apply(h % 2 == 0 ? &r->dsp_f0h1 : &r->dsp_f0h2, f);
}

void _write_contour(ZEVA_spurt *s, const ZEVA_pmdmgr *pm, const ZEVA_pmdmgr_sigtag *t)
{
    const int64_t L = 2 * ((int64_t)t->last - t->first) + 1;
    _apply_half(s, t, 0, 1.0f);
    int64_t prev_pos = 0;
    float prev_val = 1.0f;
    for (int i = t->point; i < t->point + t->no_points && i < pm->no_points; i++) {
        const int64_t P = pm->point_pos[i];
        const float v = _point_factor(pm, i, t->mean_f0);
        _apply_half(s, t, P, v);
        for (int64_t h = prev_pos + 1; P > prev_pos + 1 && h < P; h++)
            _apply_half(s, t, h, prev_val + (v - prev_val) * (float)(h - prev_pos) / (float)(P - prev_pos));
        prev_pos = P;
        prev_val = v;
    }
    if (t->no_points > 0 && prev_pos < L - 1)
        for (int64_t h = prev_pos + 1; h <= L; h++)
            _apply_half(s, t, h, prev_val + (1.0f - prev_val) * (float)(h - prev_pos) / (float)(L - prev_pos));
}

void _write(ZEVA_spurt *s, const ZEVA_pmdmgr *pm, const ZEVA_pmdmgr_sigtag *t)
{
    const _Factors f = _factors(t);
    const float mean = t->mean_f0;
    const int last = t->proc_last < s->no_phones - 1 ? t->proc_last : s->no_phones - 1;
    for (int p = t->proc_first; p <= last; p++) {
        ZEVA_spurt_phonerec *r = &s->phones[p];
        if (f.dur > 0.0f && !_dead_band(f.dur))
            r->dsp_dur = f.dur;
        else if (t->rate > 0.0f && !_dead_band(t->rate))
            _apply(&r->dsp_dur, t->rate);
        if (t->amplitude > 0.0f && !_dead_band(t->amplitude))
            _apply(&r->dsp_nrg, t->amplitude);
        if (t->no_points > 0)
            continue;
        const float u1 = r->usel_f0h1, u2 = r->usel_f0h2;
        if (f.f0 > 0.0f && !_dead_band(f.f0)) {
            const float target = f.f0 * mean;
            if (u1 != 0.0f)
                _apply(&r->dsp_f0h1, (u1 + target - mean) / u1);
            if (u2 != 0.0f)
                _apply(&r->dsp_f0h2, (u2 + target - mean) / u2);
        }
        if (f.range > 0.0f && !_dead_band(f.range)) {
            if (r->dsp_f0h1 == 0.0f)
                r->dsp_f0h1 = 1.0f;
            if (r->dsp_f0h2 == 0.0f)
                r->dsp_f0h2 = 1.0f;
            // The range widens the F0 already asked for around the mean.
            if (u1 != 0.0f)
                r->dsp_f0h1 = ((u1 * r->dsp_f0h1 - mean) * f.range + mean) / u1;
            if (u2 != 0.0f)
                r->dsp_f0h2 = ((u2 * r->dsp_f0h2 - mean) * f.range + mean) / u2;
        }
    }
    if (t->no_points > 0)
        _write_contour(s, pm, t);
}

void _pass_ended(ZEVA_pmdmgr *pm, int from)
{
    while (pm->live < pm->no_tags && pm->tags[pm->live].last < from)
        pm->live++;
}

/* The last phone of from .. to that may be done now: a tag that starts in
   the range but ends after it holds its phones back until its last phone is
   final, so that its factors come from all its units at once (a duration,
   a mean or an extreme over part of its phones is not the tag's). Tags are
   in the order of their first phones, so the first such tag holds most. */
int _ready(ZEVA_pmdmgr *pm, int from, int to)
{
    _pass_ended(pm, from);
    for (int i = pm->live; i < pm->no_tags; i++) {
        const ZEVA_pmdmgr_sigtag *t = &pm->tags[i];
        if (t->first > to)
            break;
        if (_overlaps(t, from, to) && t->last > to)
            return t->first - 1;
    }
    return to;
}

/* Tags are in the order of their first phones, and request ranges only
   move forward: tags ending before a range are passed for good, and the
   walk stops at the first tag starting after it. */
void _tags(ZEVA_spurt *s, ZEVA_pmdmgr *pm, int from, int to)
{
    _pass_ended(pm, from);
    for (int i = pm->live; i < pm->no_tags; i++) {
        ZEVA_pmdmgr_sigtag *t = &pm->tags[i];
        if (t->first > to)
            break;
        if (!_overlaps(t, from, to))
            continue;
        _gather(s, t, from, to);
        _write(s, pm, t);
    }
}

float _limit(float f, char how)
{
    if (how == '-')
        return f < 1.0f ? f : 1.0f;
    if (how == '+')
        return f > 1.0f ? f : 1.0f;
    return f;
}

/* A forced ratio: the 's' clamp and the '+' / '-' limits of the value; 0
   stays 0 (no request). */
float _forced(float num, float den, const char *value)
{
    if (num == 0.0f || den == 0.0f)
        return 0.0f;
    float f = num / den;
    if (value[0] == 's')
        f = f < 0.9f ? 0.9f : f > 1.1f ? 1.1f : f;
    return value[0] ? _limit(f, value[1]) : f;
}

/* The last value of attribute att among the usel elements around word w
   ("" for none). */
const char *_usel_value(const ZEVA_spurt *s, int w, int32_t usel, int32_t att)
{
    const char *found = "";
    if (!usel || !att || w < 0 || w >= s->no_words)
        return found;
    const ZEVA_spurt_wordrec *wr = &s->words[w];
    for (int k = 0; k < wr->no_tagrefs; k++) {
        const int ri = wr->tagref + k;
        if (ri < 0 || ri >= s->no_tagrefs)
            break;
        const ZEVA_spurt_tagref *r = &s->tagrefs[ri];
        if (r->pos == ZEVA_XML_AFTER || r->tag < 0 || r->tag >= s->no_tags || s->tags[r->tag].id != usel)
            continue;
        const ZEVA_spurt_tagrec *t = &s->tags[r->tag];
        for (int a = 0; a < t->no_attribs; a++) {
            const int i = t->attrib + 2 * a;
            if (i < 0 || i + 1 >= s->no_attribs)
                break;
            if (s->attribs[i] != att)
                continue;
            const char *v = ZEVA_spurt_attrib_value(s, s->attribs[i + 1]);
            if (v && *v)
                found = v;
        }
    }
    return found;
}

void _force(ZEVA_spurt *s, int p, int32_t usel, int32_t f0_force, int32_t dur_force)
{
    ZEVA_spurt_phonerec *r = &s->phones[p];
    const char *f0 = _usel_value(s, r->widx, usel, f0_force);
    if (*f0 && f0[0] != '-') {
        r->dsp_f0h1 = _forced(r->f0h1, r->usel_f0h1, f0);
        r->dsp_f0h2 = _forced(r->f0h2, r->usel_f0h2, f0);
    }
    const char *dur = _usel_value(s, r->widx, usel, dur_force);
    if (*dur && dur[0] != '-')
        r->dsp_dur = _forced(r->usel_dur, r->dur, dur);
}

float _clamp(float f, float lo, float hi)
{
    if (f == 0.0f)
        return 0.0f;
    if (!(f == f))
        return 0.0f;  // not a number: no request
    return f < lo ? lo : f > hi ? hi : f;
}

/* Phones from .. to: unit F0 of 0 taken as 99.99, forced requests, the
   tags, then the clamps. */
void _requests(ZEVA_spurt *s, ZEVA_pmdmgr *pm, int from, int to)
{
    const int32_t usel = _id(ZEVA_voice_xdict(s->voice), s->tagdict, ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_USEL]);
    const int32_t f0_force = _att_id(s, ZEVA_XML_ATT_F0_FORCE), dur_force = _att_id(s, ZEVA_XML_ATT_DUR_FORCE);
    for (int p = from; p <= to; p++) {
        ZEVA_spurt_phonerec *r = &s->phones[p];
        if (r->usel_f0h1 == 0.0f)
            r->usel_f0h1 = _UNVOICED_F0;
        if (r->usel_f0h2 == 0.0f)
            r->usel_f0h2 = _UNVOICED_F0;
        _force(s, p, usel, f0_force, dur_force);
    }
    _tags(s, pm, from, to);
    for (int p = from; p <= to; p++) {
        ZEVA_spurt_phonerec *r = &s->phones[p];
        r->dsp_dur = _clamp(r->dsp_dur, 0.3f, 3.0f);
        r->dsp_f0h1 = _clamp(r->dsp_f0h1, 0.3f, 3.0f);
        r->dsp_f0h2 = _clamp(r->dsp_f0h2, 0.3f, 3.0f);
        r->dsp_nrg = _clamp(r->dsp_nrg, 0.000001f, 10.0f);
    }
}

/* A pause the audio manager wrote around words: a bare "sil" entry. A
   phone's own entry keeps its full label (name, stress and syllable marks)
   beside the name, so a phone that is itself a silence is not one. */
bool _written_pause(const ZEVA_abuf_trans *t)
{
    return !t->phone && t->name && strcmp(t->name, "sil") == 0;
}

/* The next phone entry at or after e that stands for a phone of the
   utterance. */
int _phone_entry(const ZEVA_abuf *ab, int e)
{
    for (; e < ab->trans_sz; e++) {
        const ZEVA_abuf_trans *t = &ab->trans[e];
        if (t->type == ZEVA_ABUF_TRANS_PHONE && !_written_pause(t))
            return e;
    }
    return ab->trans_sz;
}

void _copy_dsp(const ZEVA_spurt_phonerec *r, ZEVA_abuf_dsp *d)
{
    d->usel_dur = r->usel_dur;
    d->usel_f0h1 = r->usel_f0h1;
    d->usel_f0h2 = r->usel_f0h2;
    d->usel_lognrg = r->usel_nrg;
    d->dsp_dur = r->dsp_dur;
    d->dsp_f0h1 = r->dsp_f0h1;
    d->dsp_f0h2 = r->dsp_f0h2;
    d->dsp_lognrg = r->dsp_nrg;
    d->status = ZEVA_ABUF_TRANS_STATUS_DSPTODO;
}

/* Phones from .. to into the buffer's entries from entry e (the entry of
   phone from, or before it); returns the entry after the last matched. */
int _copy(const ZEVA_spurt *s, ZEVA_abuf *ab, int e, int from, int to, bool skip_sil)
{
    for (int p = from; p <= to; p++) {
        e = skip_sil ? _phone_entry(ab, e) : e;
        if (!skip_sil)
            while (e < ab->trans_sz && ab->trans[e].type != ZEVA_ABUF_TRANS_PHONE)
                e++;
        if (e >= ab->trans_sz)
            break;
        const ZEVA_spurt_phonerec *r = &s->phones[p];
        ZEVA_abuf_dsp *d = ab->trans[e].dsp;
        if (d && (r->dsp_dur != 0.0f || r->dsp_f0h1 != 0.0f || r->dsp_f0h2 != 0.0f || r->dsp_nrg != 0.0f))
            _copy_dsp(r, d);
        e++;
    }
    return e;
}

/* The last phone whose units all lie at or below time step u (-1 for
   none): with sub-units a phone is complete at its last sub-unit. */
int _last_done(const ZEVA_spurt *s, int u)
{
    int p = ZEVA_spurt_uidx_pidx(s, u);
    if (s->sunit > 0 && ZEVA_spurt_sunit_idx(s, u) != s->sunit - 1)
        p--;
    return p < s->no_phones ? p : s->no_phones - 1;
}

int _abuf_start(const ZEVA_pmdmgr *pm, const ZEVA_abuf *ab)
{
    // Without a render mark (a caller driving the steps itself) the whole
    // buffer is the utterance's.
    return pm->abuf_start >= 0 && pm->abuf_start <= ab->trans_sz ? pm->abuf_start : 0;
}

}  // namespace

extern "C" {

ZEVA_pmdmgr *ZEVA_pmdmgr_new(void)
{
    ZEVA_pmdmgr *pm = (ZEVA_pmdmgr *)calloc(1, sizeof(ZEVA_pmdmgr));
    if (pm)
        pm->abuf_start = -1;
    return pm;
}

void ZEVA_pmdmgr_delete(ZEVA_pmdmgr *pm)
{
    if (!pm)
        return;
    free(pm->tags);
    free(pm->point_pos);
    free(pm->point_mode);
    free(pm->point_val);
    free(pm);
}

void ZEVA_pmdmgr_clear(ZEVA_pmdmgr *pm)
{
    if (!pm)
        return;
    if (pm->cap_tags > _TAGS_KEEP) {
        free(pm->tags);
        pm->tags = (ZEVA_pmdmgr_sigtag *)calloc(_TAGS_INIT, sizeof(ZEVA_pmdmgr_sigtag));
        pm->cap_tags = pm->tags ? _TAGS_INIT : 0;
    }
    if (pm->cap_points > _POINTS_KEEP) {
        free(pm->point_pos);
        free(pm->point_mode);
        free(pm->point_val);
        pm->point_pos = (int32_t *)calloc(_POINTS_INIT, sizeof(int32_t));
        pm->point_mode = (int32_t *)calloc(_POINTS_INIT, sizeof(int32_t));
        pm->point_val = (float *)calloc(_POINTS_INIT, sizeof(float));
        pm->cap_points = pm->point_pos && pm->point_mode && pm->point_val ? _POINTS_INIT : 0;
    }
    if (pm->tags)
        memset(pm->tags, 0, sizeof(ZEVA_pmdmgr_sigtag) * (size_t)pm->cap_tags);
    pm->no_tags = pm->no_points = pm->live = pm->next_step = 0;
    pm->abuf_start = -1;
    pm->next_phone = pm->next_entry = 0;
}

int ZEVA_pmdmgr_set_sigtags(ZEVA_spurt *s)
{
    if (!s)
        return 0;
    if (!s->voice) {
        ZEVA_spurt_fail(s, "PMOD: Cannot extract sig tags without valid voice\n");
        return 0;
    }
    ZEVA_pmdmgr *pm = _mgr(s);
    if (!pm)
        return 0;
    const int32_t start = pm->abuf_start;
    ZEVA_pmdmgr_clear(pm);
    pm->abuf_start = start;  // the output position belongs to the render
    const _Ids ids = {_tag_id(s, ZEVA_XML_TAG_SIG),          _att_id(s, ZEVA_XML_ATT_AMPLITUDE),
                      _att_id(s, ZEVA_XML_ATT_F0),           _att_id(s, ZEVA_XML_ATT_F0RANGE),
                      _att_id(s, ZEVA_XML_ATT_F0CONTOUR),    _att_id(s, ZEVA_XML_ATT_RATE),
                      _att_id(s, ZEVA_XML_ATT_DURATION)};
    if (!ids.sig)
        return 1;
    int open[ZEVA_PMOD_MAX_OPEN];
    int depth = 0, ignored = 0;
    for (int w = 0; w < s->no_words; w++) {
        const ZEVA_spurt_wordrec *wr = &s->words[w];
        int n = wr->no_tagrefs;
        if (wr->tagref < 0 || wr->tagref > s->no_tagrefs)
            n = 0;
        else if (n > s->no_tagrefs - wr->tagref)
            n = s->no_tagrefs - wr->tagref;
        const ZEVA_spurt_tagref *refs = s->tagrefs + (n > 0 ? wr->tagref : 0);
        auto is_sig = [&](const ZEVA_spurt_tagref &r) {
            return r.tag >= 0 && r.tag < s->no_tags && s->tags[r.tag].id == ids.sig;
        };
        for (int k = 0; k < n; k++) {
            const ZEVA_spurt_tagref &r = refs[k];
            if (!is_sig(r) || (r.pos != ZEVA_XML_START && r.pos != ZEVA_XML_START_END))
                continue;
            if (depth == ZEVA_PMOD_MAX_OPEN) {
                ignored++;
                continue;
            }
            if (!_reserve(&pm->tags, &pm->cap_tags, pm->no_tags + 1))
                continue;
            ZEVA_pmdmgr_sigtag *t = &pm->tags[pm->no_tags];
            memset(t, 0, sizeof *t);
            t->first = wr->phone;
            t->last = wr->phone - 1;  // no phones until it closes
            open[depth++] = pm->no_tags++;
        }
        for (int k = n - 1; k >= 0; k--) {
            const ZEVA_spurt_tagref &r = refs[k];
            if (!is_sig(r) || (r.pos != ZEVA_XML_END && r.pos != ZEVA_XML_START_END))
                continue;
            if (ignored > 0) {
                ignored--;
                continue;
            }
            if (depth == 0)
                continue;
            ZEVA_pmdmgr_sigtag *t = &pm->tags[open[--depth]];
            t->last = wr->phone + wr->no_phones - 1;
            _read_attribs(s, pm, t, &s->tags[r.tag], ids);
        }
    }
    return 1;
}

void ZEVA_pmdmgr_mark_abuf(ZEVA_spurt *s, const ZEVA_abuf *ab)
{
    if (!s || !ab)
        return;
    ZEVA_pmdmgr *pm = _mgr(s);
    if (pm && pm->abuf_start < 0) {
        pm->abuf_start = ab->trans_sz;
        pm->next_phone = 0;
        pm->next_entry = ab->trans_sz;
    }
}

int ZEVA_pmdmgr_set_requests(ZEVA_spurt *s, int t, ZEVA_abuf *ab)
{
    if (!s || !s->ltc || !s->voice)
        return 0;
    if (s->status != ZEVA_SPURT_LTC_START && s->status != ZEVA_SPURT_LTC_END) {
        ZEVA_spurt_fail(s, "PMOD: spurt status error, expects ZEVA_SPURT_LTC_START or ZEVA_SPURT_LTC_END\n");
        return 0;
    }
    ZEVA_ltc *lt = ZEVA_ltcmgr_get_ltc(s, t);
    if (!lt) {
        ZEVA_spurt_fail(s, "PMOD: lattice error, invalid timestep\n");
        return 0;
    }
    if (lt->status != ZEVA_LTC_STATUS_AUDIO || t == 0)
        return 0;
    ZEVA_pmdmgr *pm = _mgr(s);
    if (!pm)
        return 0;
    ZEVA_ltc *ts = s->ltc->ts;
    // Steps before the one this manager left off at are done; without that
    // mark (statuses set by the caller) the last done step is looked for.
    int first_step = pm->next_step;
    if (first_step > t || (first_step > 0 && ts[first_step - 1].status != ZEVA_LTC_STATUS_PMOD)) {
        first_step = 0;
        for (int u = t - 1; u >= 0; u--)
            if (ts[u].status == ZEVA_LTC_STATUS_PMOD) {
                first_step = u + 1;
                break;
            }
    }
    const int from = first_step > 0 ? _last_done(s, first_step - 1) + 1 : 0;
    const int to = _ready(pm, from, _last_done(s, t));
    if (from <= to)
        _requests(s, pm, from, to);
    // Steps are in phone order: the ones of phones held back stay as they
    // are, and so do the steps after them.
    int u = first_step;
    for (; u <= t; u++) {
        const int p = ZEVA_spurt_uidx_pidx(s, u);
        if (p > to && p < s->no_phones)
            break;
        if (ts[u].status == ZEVA_LTC_STATUS_AUDIO)
            ts[u].status = ZEVA_LTC_STATUS_PMOD;
    }
    pm->next_step = u;
    if (ab && from <= to) {
        const int start = _abuf_start(pm, ab);
        int e = pm->next_phone == from && pm->next_entry >= start ? pm->next_entry : start;
        if (e == start && from > 0) {
            // Phones before from were matched by an earlier call: walk past them.
            for (int p = 0; p < from && e < ab->trans_sz; p++)
                e = _phone_entry(ab, e) + 1;
        }
        pm->next_entry = _copy(s, ab, e, from, to, true);
        pm->next_phone = to + 1;
    }
    return 1;
}

int ZEVA_pmdmgr_set_requests_hts(ZEVA_spurt *s, ZEVA_abuf *ab)
{
    if (!s || !s->voice)
        return 0;
    ZEVA_pmdmgr *pm = _mgr(s);
    if (!pm)
        return 0;
    // All phones at once, from scratch: a second call gives the same.
    pm->live = 0;
    for (int i = 0; i < pm->no_tags; i++) {
        ZEVA_pmdmgr_sigtag *t = &pm->tags[i];
        t->mean_f0 = t->max_f0 = t->min_f0 = t->total_dur = 0.0f;
        t->voiced = 0;
    }
    for (int p = 0; p < s->no_phones; p++) {
        ZEVA_spurt_phonerec *r = &s->phones[p];
        r->dsp_dur = r->dsp_f0h1 = r->dsp_f0h2 = r->dsp_nrg = 0.0f;
    }
    if (s->no_phones > 0)
        _requests(s, pm, 0, s->no_phones - 1);
    if (ab && s->no_phones > 0)
        _copy(s, ab, 0, 0, s->no_phones - 1, false);
    return 1;
}

int ZEVA_pmod_set_library(ZEVA_spurt *s, ZEVA_abuf *ab)
{
    if (!s || !ab || !s->pmd)
        return 0;
    const ZEVA_pmdmgr *pm = s->pmd;
    if (pm->abuf_start < 0)
        return 1;  // nothing of this utterance in the buffer yet
    const int start = _abuf_start(pm, ab);
    for (int i = 0; i < pm->no_tags; i++) {
        const ZEVA_pmdmgr_sigtag *t = &pm->tags[i];
        for (int e = start; e < ab->trans_sz; e++) {
            ZEVA_abuf_trans *tr = &ab->trans[e];
            if (tr->type != ZEVA_ABUF_TRANS_PHONE || !tr->dsp)
                continue;
            if (t->rate > 0.0f) {
                tr->dsp->dsp_dur = t->rate;
                tr->dsp->status = ZEVA_ABUF_TRANS_STATUS_DSPTODO;
            }
            if (t->amplitude > 0.0f) {
                tr->dsp->dsp_lognrg = t->amplitude;
                tr->dsp->status = ZEVA_ABUF_TRANS_STATUS_DSPTODO;
            }
        }
    }
    return 1;
}

void TEMP_print_pmdmgr(ZEVA_spurt *s)
{
    if (!s || !s->pmd)
        return;
    const ZEVA_pmdmgr *pm = s->pmd;
    for (int i = 0; i < pm->no_tags; i++) {
        const ZEVA_pmdmgr_sigtag *t = &pm->tags[i];
        printf("S:%d E:%d Amp:%.3f F0:%.3f F0Rng:%.3f Dur:%.3f Rate:%.3f\n", t->first, t->last, t->amplitude, t->f0,
               t->f0range, t->duration, t->rate);
        printf("FO_type: %s F0_range_type: %s\n\tContour:", _MODE_NAME[t->f0_mode % 3],
               _MODE_NAME[t->f0range_mode % 3]);
        for (int k = t->point; k < t->point + t->no_points && k < pm->no_points; k++)
            printf("%d %.3f %s, ", pm->point_pos[k], pm->point_val[k], _MODE_NAME[pm->point_mode[k] % 3]);
        printf("\n");
        printf("avf0:%.3f maxf0:%.3f minf0:%.3f duration:%.3f\n", t->mean_f0, t->max_f0, t->min_f0, t->total_dur);
    }
}

void TEMP_print_pmod(ZEVA_spurt *s)
{
    if (!s)
        return;
    printf("phone, start-end, targets, search, dsp\n");
    for (int p = 0; p < s->no_phones; p++) {
        const ZEVA_spurt_phonerec *r = &s->phones[p];
        const char *name = s->voice ? ZEVA_voice_pidx2phone(s->voice, r->pidx) : NULL;
        printf("%s %.3f %.3f | %.3f %.3f %.3f %.3f | %.3f %.3f %.3f %.3f | %.3f %.3f %.3f %.3f | %.3f %.3f\n",
               name ? name : "", r->start, r->end, r->dur, r->f0h1, r->f0h2, r->lognrg, r->usel_dur, r->usel_f0h1,
               r->usel_f0h2, r->usel_nrg, r->dsp_dur, r->dsp_f0h1, r->dsp_f0h2, r->dsp_nrg,
               r->usel_f0h1 * r->dsp_f0h1, r->usel_f0h2 * r->dsp_f0h2);
    }
}

}  // extern "C"
