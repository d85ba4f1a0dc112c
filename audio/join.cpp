/* The audio manager's joiner: renders fixed nominees into the caller's
   buffer (unit contexts, pauses, join choice, join method 0), or splices a
   library prompt in their place. Reads of the fetched recording and of the
   output are bounds-checked and zero outside, so tokens whose positions lie
   outside their recording, and alignment shifts reaching before the output,
   give silence rather than stray memory. Samples saturate at 16 bits. */
#include "audio/join.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "audio/abuf_library.h"
#include "audio/join_methods.h"
#include "audio/pmod.h"
#include "audio/trans.h"
#include "front/error.h"
#include "front/xml.h"
#include "unitsel/features.h"
#include "unitsel/features_voice.h"
#include "unitsel/nominee.h"
#include "voice/voice.h"
#include "voice/voice_tdat.h"
#include "zuta/dict.h"
#include "zuta/misc.h"

namespace {

const double _TWO_PI = 6.283185307179586;

/* Truncation toward zero, then the 16-bit limits. */
inline int16_t _sat(float v)
{
    if (!(v > -32768.0f))
        return v != v ? 0 : -32768;
    if (v >= 32767.0f)
        return 32767;
    return (int16_t)(int32_t)v;
}

/* A run of samples read with zero outside [0, n). */
struct _Samples {
    const int16_t *p;
    int64_t n;
    inline float at(int64_t i) const { return i >= 0 && i < n ? (float)p[i] : 0.0f; }
};

/* Linear interpolation at x from index base; the increment rounds by
   adding 0.5 and truncating; at or past last the last sample as it is. */
inline float _interp(const _Samples &s, int64_t base, double x, int64_t last)
{
    if (!(x >= 0.0))
        x = 0.0;
    int64_t k = x >= (double)last ? last : (int64_t)x;
    if (k >= last)
        return s.at(base + last);
    float a = s.at(base + k), b = s.at(base + k + 1);
    return a + (float)(int32_t)((b - a) * (float)(x - (double)k) + 0.5f);
}

/* Raised-cosine weights of the cross-fade; a fade of one sample takes
   half of each side. */
inline float _fade_out_w(int i, int F)
{
    return F < 2 ? 0.5f : (float)(0.5 + 0.5 * cos(_TWO_PI * i / (2.0 * F - 2.0)));
}

inline float _fade_in_w(int j, int G)
{
    return G < 2 ? 0.5f : (float)(0.5 + 0.5 * cos(_TWO_PI * (j - G) / (2.0 * G - 2.0)));
}

/* Warp positions are worked out a block ahead of the loops that read
   them, so that their square roots and divisions overlap instead of
   waiting on each sample's interpolation. */
const int64_t _XBLOCK = 256;

/* Position in the previous unit that output sample y of its warp reads. */
inline void _warp_prev_x(double *xs, int64_t from, int64_t nb, double s1)
{
    for (int64_t i = 0; i < nb; i++) {
        double y = (double)(from + i);
        double r = 1.0 + 2.0 * s1 * y;
        xs[i] = s1 == 0.0 ? y : (sqrt(r > 0.0 ? r : 0.0) - 1.0) / s1;
    }
}

/* Position in the current unit that its sample j reads; NaN where the
   warp has no position (the loop stops there). */
inline void _warp_cur_x(double *xs, int64_t from, int64_t nb, double r2, double s2)
{
    for (int64_t i = 0; i < nb; i++) {
        double j = (double)(from + i);
        double r = r2 * r2 + 2.0 * s2 * j;
        xs[i] = r < 0.0 ? NAN : s2 == 0.0 ? j : (sqrt(r) - r2) / s2;
    }
}

int32_t _samples(int32_t value, int32_t scale, int srate)
{
    float sec = (float)value / (float)(scale > 0 ? scale : 1);
    return ZUTA_trunc_int32((double)(sec * (float)srate));
}

int32_t _to_samples(const ZEVA_ltcmgr *m, const int32_t *v, int col, int srate)
{
    return col < 0 ? 0 : _samples(v[col], m->srcs_scale, srate);
}

/* 10^d as an int32 scale, the lattice's reading of a position column's
   precision. */
int32_t _scale(int32_t d)
{
    float p = 1.0f;
    for (int32_t i = 0; i < d && i < 40; i++)
        p *= 10.0f;
    return p < 2147483648.0f ? (int32_t)p : INT32_MAX;
}

/* A coded frame holds at most this many samples and takes at least one
   byte, so a coded recording's samples are bounded by its bytes. */
const int64_t _CODED_SAMPLES_PER_BYTE = 1024;

inline int32_t _clamp(int32_t v, int64_t hi) { return v < 0 ? 0 : (int64_t)v > hi ? (int32_t)hi : v; }

/* The caller's buffer takes the voice's rate; a change empties it. */
void _take_rate(ZEVA_abuf *ab, int srate)
{
    if (ab->srate != srate) {
        ZEVA_abuf_clear(ab);
        ab->srate = srate;
    }
}

/* Appends the library prompt, timed after what the buffer holds; an
   entry's mid is the middle of its shifted times (not the shifted middle,
   which rounds differently). */
void _append_library(ZEVA_abuf *ab, const ZEVA_abuf *lib)
{
    const float o = ab->srate > 0 ? (float)ab->wav_sz / (float)ab->srate : 0.0f;
    const int32_t n = lib->wav_sz;
    if (n > 0) {
        ZEVA_abuf_wav_extend(ab, n);
        if ((int64_t)ab->wav_sz + n >= ab->wav_mem) {
            ab->wav_done = ab->wav_sz;
            return; /* out of memory: nothing of the prompt */
        }
        memcpy(ab->wav + ab->wav_sz, lib->wav, sizeof(int16_t) * (size_t)n);
        ab->wav_sz += n;
    }
    for (int32_t i = 0; i < lib->trans_sz; i++) {
        const ZEVA_abuf_trans *e = &lib->trans[i];
        /* a phone goes in with its full text, to be split again */
        const char *text = e->phone ? e->phone : e->name;
        if (!text)
            text = "";
        const float s = e->start + o, en = e->end + o;
        ZEVA_abuf_trans_append(ab, text, (int)strlen(text), e->type, s, en, (s + en) / 2.0f);
    }
    ab->wav_done = ab->wav_sz;
}

const ZEVA_abuf *_library_prompt(const ZEVA_spurt *s)
{
    const char *tag = ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_SPURT], *att = ZEVA_XML_ATTRIB_LBL[ZEVA_XML_ATT_AUDIO];
    const char *name = ZEVA_spurt_search_tag_attrib(s, -1, tag, (int)strlen(tag), att, (int)strlen(att), NULL);
    if (!name || !*name)
        return NULL;
    return ZEVA_abuf_library_get(s->voice, name, (int)strlen(name));
}

/* Leading and trailing pauses: the unit is cut when the pause is shorter
   than its silent part, else the difference is returned as zeros. */
int _pauses(const ZEVA_spurt *s, int srate, int position, ZEVA_tkctx *c)
{
    if (position == ZEVA_JOIN_MIDDLE)
        return 0;
    float pau = position == ZEVA_JOIN_FIRST ? s->pre_pau : s->pst_pau;
    int32_t want = ZUTA_trunc_int32((double)(pau * (float)srate));
    if (want < 0)
        want = 0;
    if (s->sunit == 0) {
        if (position == ZEVA_JOIN_FIRST) {
            int32_t d = want - c->h1len;
            if (d >= 0)
                return d;
            c->start -= d;
            c->len += d;
            c->h1len += d;
            c->h1dur += (float)d / (float)srate;
        } else {
            int32_t d = want - (c->end - c->mid);
            if (d >= 0)
                return d;
            c->end += d;
            c->len += d;
            c->h2dur += (float)d / (float)srate;
        }
        return 0;
    }
    int32_t d = want - c->len;
    if (d >= 0)
        return d;
    if (position == ZEVA_JOIN_FIRST)
        c->start -= d;
    else
        c->end += d;
    c->len += d;
    c->mid = c->start + (c->end - c->start) / 2;
    if (position == ZEVA_JOIN_FIRST) {
        c->h1len = c->end - c->mid;
        c->h1dur = (float)c->h1len / (float)srate;
    } else {
        /* keep the first half inside the shortened unit */
        c->h1len = c->mid - c->start;
        c->h1dur = (float)c->h1len / (float)srate;
        c->h2dur = (float)(c->end - c->mid) / (float)srate;
    }
    return 0;
}

void _zero(int16_t *out, int64_t from, int64_t n)
{
    if (n > 0)
        memset(out + from, 0, sizeof(int16_t) * (size_t)n);
}

} // namespace

int64_t ZEVA_audmgr_rec_samples(const ZEVA_audmgr *am, const char *name)
{
    if (!am || am->audio_used <= 0)
        return 0;
    const int64_t per = am->codec == ZEVA_CODEC_LINEAR ? 1 : _CODED_SAMPLES_PER_BYTE;
    int32_t k = name && *name && am->names ? ZUTA_dict_lookup_word(am->names, name, (int32_t)strlen(name)) : 0;
    if (k >= 1 && k <= am->count)
        return per * am->length[k - 1];
    return per * am->audio_used;
}

int ZEVA_audmgr_tokens_fit(const ZEVA_voice *v)
{
    const ZEVA_audmgr *am = ZEVA_voice_audmgr(v);
    const ZEVA_featmgr *fm = ZEVA_voice_featmgr(v);
    const int32_t *tk = ZEVA_voice_tdat(v);
    const int64_t n = ZEVA_voice_no_tokens(v), w = ZEVA_voice_feat_width(v);
    const ZEVA_feat *id = ZEVA_feat_featstr_mgr(fm, "sptid", 5), *ss = ZEVA_feat_featstr_mgr(fm, "srcs", 4);
    if (!am || !tk || n <= 0 || !id || !ss || am->srate <= 0)
        return 1; /* nothing to check, or the search refuses the voice */
    int32_t col[5] = {ss->offset, -1, -1, -1, -1};
    static const char *const rest[4] = {"srcm", "srce", "vce_p1", "vce_p2"};
    for (int i = 0; i < 4; i++) {
        const ZEVA_feat *f = ZEVA_feat_featstr_mgr(fm, rest[i], (int32_t)strlen(rest[i]));
        col[i + 1] = f ? f->offset : -1;
    }
    for (int32_t c : col)
        if (c >= w)
            return 0;
    if (id->offset < 0 || id->offset >= w)
        return 0;
    const int32_t scale = _scale(ss->precision);
    /* one name lookup per recording id, not per token */
    std::vector<int64_t> bound(id->dictionary ? (size_t)ZUTA_dict_size(id->dictionary) + 1 : 1, -1);
    for (int64_t t = 0; t < n; t++) {
        const int32_t *row = tk + t * w;
        int32_t r = row[id->offset];
        int64_t rec;
        if (r >= 0 && (size_t)r < bound.size()) {
            if (bound[(size_t)r] < 0)
                bound[(size_t)r] = ZEVA_audmgr_rec_samples(am, ZEVA_feat_int2ext_dict(id, r));
            rec = bound[(size_t)r];
        } else {
            rec = ZEVA_audmgr_rec_samples(am, NULL);
        }
        int64_t p[5];
        for (int i = 0; i < 5; i++)
            p[i] = col[i] < 0 ? 0 : _samples(row[col[i]], scale, am->srate);
        /* start <= end, and every position inside the recording */
        if (p[0] > p[2])
            return 0;
        for (int i = 0; i < 5; i++)
            if (p[i] < 0 || p[i] > rec)
                return 0;
    }
    return 1;
}

int _set_tkctx(ZEVA_spurt *s, const ZEVA_ltcmgr *m, const ZEVA_audmgr *am, const ZEVA_ltc_slot *nom, ZEVA_tkctx *c)
{
    if (!c)
        return 0;
    memset(c, 0, sizeof *c);
    c->name = "";
    if (!s || !m || !am || !nom || !nom->vec || am->srate <= 0)
        return 0;
    const int32_t *v = nom->vec;
    const int srate = am->srate;
    if (m->col[ZEVA_LTC_SPTID] >= 0) {
        const ZEVA_feat *f = ZEVA_feat_featstr(s->voice, "sptid", 5);
        if (f)
            c->name = ZEVA_feat_int2ext_dict(f, v[m->col[ZEVA_LTC_SPTID]]);
    }
    /* positions lie in the recording: a damaged one (a token matrix left
       in the voice file is not checked at load) cannot ask for more audio
       than the store holds, nor make a length overflow */
    const int64_t rec = ZEVA_audmgr_rec_samples(am, c->name);
    c->start = _clamp(_to_samples(m, v, m->col[ZEVA_LTC_SRCS], srate), rec);
    c->mid = _clamp(_to_samples(m, v, m->col[ZEVA_LTC_SRCM], srate), rec);
    c->end = _clamp(_to_samples(m, v, m->col[ZEVA_LTC_SRCE], srate), rec);
    c->prepm = _clamp(_to_samples(m, v, m->col[ZEVA_LTC_VCE_P1], srate), rec);
    c->pstpm = _clamp(_to_samples(m, v, m->col[ZEVA_LTC_VCE_P2], srate), rec);
    /* damaged positions must not give negative lengths */
    if (c->end < c->start)
        c->end = c->start;
    if (c->mid < c->start)
        c->mid = c->start;
    if (c->mid > c->end)
        c->mid = c->end;
    c->len = c->end - c->start;
    c->h1len = c->mid - c->start;
    c->h1dur = (float)(c->mid - c->start) / (float)srate;
    c->h2dur = (float)(c->end - c->mid) / (float)srate;
    if (m->col[ZEVA_LTC_F0DH1] >= 0)
        c->f0h1 = (float)v[m->col[ZEVA_LTC_F0DH1]] * m->rf_scale[0];
    if (m->col[ZEVA_LTC_F0DH2] >= 0)
        c->f0h2 = (float)v[m->col[ZEVA_LTC_F0DH2]] * m->rf_scale[0];
    if (m->col[ZEVA_LTC_NRGP1] >= 0)
        c->nrg = (float)v[m->col[ZEVA_LTC_NRGP1]] * m->rf_scale[1];
    const float k = (float)_TWO_PI;
    if (m->col[ZEVA_LTC_LSF12P1] >= 0)
        for (int i = 0; i < ZEVA_TKCTX_NLSF; i++)
            c->lsf1[i] = k * (float)v[m->col[ZEVA_LTC_LSF12P1] + i] * m->lsf_scale / (float)srate;
    if (m->col[ZEVA_LTC_LSF12P2] >= 0)
        for (int i = 0; i < ZEVA_TKCTX_NLSF; i++)
            c->lsf2[i] = k * (float)v[m->col[ZEVA_LTC_LSF12P2] + i] * m->lsf_scale / (float)srate;
    return 1;
}

void _set_pms(ZEVA_spurt *s, ZEVA_tkctx *c)
{
    if (!c)
        return;
    c->pstper = c->pstpm ? c->end - c->pstpm : 0;
    c->preper = c->prepm ? c->start - c->prepm : 0;
    if (c->preper < 0) {
        if (s)
            ZEVA_error_log3(s->error, "Bad pre pitchmark value in: ", c->name, ", set to unvoiced\n");
        c->preper = 0;
    }
    if (c->pstper < 0) {
        if (s)
            ZEVA_error_log3(s->error, "Bad pst pitchmark value in: ", c->name, ", set to unvoiced\n");
        c->pstper = 0;
    }
}

void _set_join_params(const ZEVA_dspctrl *ctl, int srate, const ZEVA_tkctx *prev, const ZEVA_tkctx *cur, int joins,
                      ZEVA_joinparams *jp)
{
    memset(jp, 0, sizeof *jp);
    jp->prv_sratio = 1.0f;
    jp->cur_eratio = 1.0f;
    const float A = ctl ? ctl->overlap : 0.0f, B = ctl ? ctl->lag_range : 0.0f;
    if (A == 0.0f) {
        jp->overlap = srate / 2000;
        jp->lag = 0;
    } else {
        jp->overlap = ZUTA_trunc_int32((double)(A * (float)srate));
        jp->lag = ZUTA_trunc_int32((double)(B * (float)srate));
    }
    if (jp->overlap < 0)
        jp->overlap = 0;
    if (jp->lag < 0)
        jp->lag = 0;
    const int mode = ctl ? ctl->mode : 0;
    if ((mode != 0 && mode != 2) || !joins) {
        jp->type = ZEVA_JOIN_NONE;
        jp->overlap = jp->lag = 0;
        return;
    }
    const int32_t p = prev->pstper, q = cur->preper, lim = srate / 50;
    if (mode == 0 && p != 0 && q != 0 && p < lim && q < lim) {
        const float lo = ctl ? ctl->min_warp : 0.9f, hi = ctl ? ctl->max_warp : 1.1f;
        jp->type = ZEVA_JOIN_PSYNC;
        const float a = (float)(p + q) / 2.0f;
        jp->overlap = (int32_t)a;
        jp->lag = 0;
        float r1 = a / (float)p, r2 = a / (float)q;
        r1 = r1 > hi ? hi : r1 < lo ? lo : r1;
        r2 = r2 > hi ? hi : r2 < lo ? lo : r2;

        const float L = (float)prev->len;
        const float s1 = L > 0.0f ? (r1 - 1.0f) / L : 0.0f;
        const double hs1 = (double)s1 / 2.0, Ld = L, h = prev->h1len, Lp = Ld - p;
        jp->prv_len = L;
        jp->prv_sratio = 1.0f;
        jp->prv_eratio = r1;
        jp->prv_slope = s1;
        jp->prv_wlen = (float)(hs1 * Ld * Ld + Ld);
        jp->prv_wmid = ZUTA_trunc_int32(hs1 * h * h + h);
        jp->fade_out = ZUTA_trunc_int32((double)jp->prv_wlen - (hs1 * Lp * Lp + Lp));
        jp->prv_pa = (float)p / a;

        const float S = (float)(cur->len + q);
        const float s2 = S > 0.0f ? (1.0f - r2) / S : 0.0f;
        const double hs2 = (double)s2 / 2.0, Sd = S, qd = q, h2 = (double)cur->h1len + q;
        jp->cur_span = S;
        jp->cur_sratio = r2;
        jp->cur_eratio = 1.0f;
        jp->cur_slope = s2;
        jp->cur_wlen = (float)(hs2 * Sd * Sd + (double)r2 * Sd);
        jp->fade_in = ZUTA_trunc_int32(hs2 * qd * qd + (double)r2 * qd);
        jp->cur_wh1 = ZUTA_trunc_int32((hs2 * h2 * h2 + (double)r2 * h2) - jp->fade_in);
        jp->cur_qa = (float)q / a;
        if (jp->fade_out < 0)
            jp->fade_out = 0;
        if (jp->fade_in < 0)
            jp->fade_in = 0;
        return;
    }
    /* the overlap reads recording before the unit: keep it there */
    const int32_t st = cur->start > 0 ? cur->start : 0;
    if (st >= jp->overlap + jp->lag) {
    } else if (st >= jp->overlap) {
        jp->lag = st - jp->overlap;
    } else {
        jp->overlap = st;
        jp->lag = 0;
    }
    jp->fade_out = jp->fade_in = jp->overlap;
    jp->type = A != 0.0f ? ZEVA_JOIN_ALIGN : ZEVA_JOIN_FIXED;
}

int _add_audio2(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, const char *name, ZEVA_tkctx *prev,
                ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, const ZEVA_joinparams *jp)
{
    if (!s || !am || !ab || !prev || !cur || !jp || am->srate <= 0)
        return 0;
    const int srate = am->srate;
    if (zeros < 0)
        zeros = 0;
    const int type = jp->type;
    const int32_t len0 = cur->len > 0 ? cur->len : 0;

    /* 1. room for everything written below, so the loops never grow it */
    int64_t need = (int64_t)zeros + len0 + jp->overlap + 8;
    if (type == ZEVA_JOIN_PSYNC) {
        double grow = (double)jp->prv_wlen - jp->prv_len;
        need = (int64_t)zeros + 8 + (grow > 0 ? (int64_t)ceil(grow) : 0) + (int64_t)ceil((double)jp->cur_wlen) +
               jp->overlap + jp->fade_in;
    }
    if (need > INT32_MAX / 2)
        return 0;
    ZEVA_abuf_wav_extend(ab, (int)need);
    if ((int64_t)ab->wav_mem - ab->wav_sz < need)
        return 0;
    if (!contiguous) {
        /* the stretch ends in the recording too */
        int64_t flen = (int64_t)join_sample - cur->start, room = ZEVA_audmgr_rec_samples(am, name) - cur->start;
        flen = flen > room ? room : flen;
        _audmgr_get_partialspt(s, am, s->scratch, name ? name : "", cur->start, flen > 0 ? (int)flen : 0);
    }
    const ZEVA_abuf *sc = s->scratch;
    _Samples src{sc ? sc->wav : NULL, sc && sc->wav ? sc->wav_sz : 0};
    int64_t sb = (int64_t)cur->start - s->decode_offset; /* token start in the scratch */

    int16_t *out = ab->wav;
    const int64_t cap = ab->wav_mem;
    int64_t n = ab->wav_sz;

    /* 2. */
    if (position == ZEVA_JOIN_FIRST) {
        _zero(out, n, zeros);
        n += zeros;
    }

    /* 3. alignment: cut the output back to where the new unit fits best */
    if (type == ZEVA_JOIN_ALIGN && jp->overlap >= 2 && jp->lag >= 2) {
        const int ov = jp->overlap;
        std::vector<float> win((size_t)ov);
        for (int i = 1 - ov; i <= 0; i++)
            win[(size_t)(i + ov - 1)] = (float)(1.0 - (0.5 + 0.5 * cos(_TWO_PI * i / (ov - 1.0))));
        const _Samples o{out, n};
        int lo = -(jp->lag / 2);
        if (lo < -n)
            lo = (int)-n;
        float best = -1e9f;
        int shift = 0;
        for (int sh = lo; sh <= 0; sh++) {
            float score = 0.0f;
            for (int i = 1 - ov; i <= 0; i++)
                score += src.at(sb + i) * o.at(n + sh + i) / (float)ov * win[(size_t)(i + ov - 1)];
            if (score > best) {
                best = score;
                shift = sh;
            }
        }
        n += shift;
        sb += shift;
        cur->len -= shift;
        cur->h1len -= shift;
        cur->h1dur += (float)-shift / (float)srate;
    }

    /* 4. pitch-synchronous: warp the previous unit in place */
    int64_t prev_begin = n, n4 = n;
    if (type == ZEVA_JOIN_PSYNC) {
        const int64_t L = (int64_t)jp->prv_len;
        const double W1 = jp->prv_wlen, s1 = jp->prv_slope;
        prev_begin = n - L;
        const _Samples o{out, n};
        int64_t ny = (int64_t)ceil(W1);
        if (ny < 0)
            ny = 0;
        /* in place: the order of the writes is the warp's own */
        double xs[_XBLOCK];
        auto one = [&](int64_t y, double x) {
            int64_t at = prev_begin + y;
            if (at < 0 || at >= cap)
                return;
            out[at] = _sat(_interp(o, prev_begin, x, L - 1));
        };
        if (L > 0) {
            if (jp->prv_pa < 1.0f) {
                for (int64_t hi = ny; hi > 0; hi -= _XBLOCK) {
                    const int64_t lo = hi > _XBLOCK ? hi - _XBLOCK : 0;
                    _warp_prev_x(xs, lo, hi - lo, s1);
                    for (int64_t y = hi - 1; y >= lo; y--)
                        one(y, xs[y - lo]);
                }
            } else {
                for (int64_t lo = 0; lo < ny; lo += _XBLOCK) {
                    const int64_t nb = ny - lo < _XBLOCK ? ny - lo : _XBLOCK;
                    _warp_prev_x(xs, lo, nb, s1);
                    for (int64_t i = 0; i < nb; i++)
                        one(lo + i, xs[i]);
                }
            }
        }
        n = (int64_t)((double)n + W1 - (double)jp->prv_len);
        if (n < 0)
            n = 0;
        n4 = n;
    }

    /* 5. fade out the tail of the output */
    const int F = jp->fade_out;
    for (int i = 0; i < F; i++) {
        int64_t at = n - F + i;
        if (at >= 0 && at < cap)
            out[at] = _sat((float)out[at] * _fade_out_w(i, F));
    }

    /* 6. add the current unit from n - overlap; whatever lies past n is
       stale and must not be added to */
    const int ov = jp->overlap, G = jp->fade_in;
    const int64_t w0 = n - ov;
    if (G > ov && n < cap)
        _zero(out, n, (n + G - ov < cap ? n + G - ov : cap) - n);
    int64_t written = 0;
    if (type == ZEVA_JOIN_PSYNC) {
        const int32_t q = cur->preper;
        const double r2 = jp->cur_sratio, s2 = jp->cur_slope, S = jp->cur_span;
        const int64_t base = sb - q, last = (int64_t)S - 1;
        double xs[_XBLOCK];
        bool more = true;
        for (int64_t j0 = 0; more && w0 + j0 < cap; j0 += _XBLOCK) {
            const int64_t nb = cap - w0 - j0 < _XBLOCK ? cap - w0 - j0 : _XBLOCK;
            _warp_cur_x(xs, j0, nb, r2, s2);
            for (int64_t i = 0; i < nb; i++) {
                const double x = xs[i];
                if (!(x < (double)last)) {
                    more = false;
                    break;
                }
                const int64_t j = j0 + i;
                float v = _interp(src, base, x, last);
                int64_t at = w0 + j;
                written = j + 1;
                if (at < 0)
                    continue;
                out[at] = j < G ? _sat((float)out[at] + v * _fade_in_w((int)j, G)) : _sat(v);
            }
        }
    } else {
        const int64_t count = (int64_t)(cur->len > 0 ? cur->len : 0) + ov;
        const int64_t base = sb - G;
        for (int64_t j = 0; j < count && w0 + j < cap; j++) {
            int64_t at = w0 + j;
            if (at < 0)
                continue;
            float v = src.at(base + j);
            out[at] = j < G ? _sat((float)out[at] + v * _fade_in_w((int)j, G)) : _sat(v);
        }
        written = count;
    }
    int64_t unit_first = w0 < 0 ? 0 : w0;
    n = written + n - ov;
    if (n < 0)
        n = 0;
    if (n > cap)
        n = cap;

    /* 7. what the warp realised */
    if (type == ZEVA_JOIN_PSYNC) {
        prev->len = (int32_t)(n4 - prev_begin);
        prev->h1len = jp->prv_wmid;
        prev->h1dur = (float)prev->h1len / (float)srate;
        prev->h2dur = (float)(prev->len - prev->h1len) / (float)srate;
        cur->len = (int32_t)(n - n4);
        cur->h1len = G + jp->cur_wh1 - ov;
        cur->h1dur = (float)jp->cur_wh1 / (float)srate;
        cur->h2dur = (float)(cur->len - jp->cur_wh1) / (float)srate;
    }

    /* 8. the leading silence of the recording fades in */
    if (position == ZEVA_JOIN_FIRST) {
        const int32_t m = cur->h1len;
        for (int32_t k = 0; k < m && unit_first + k < n; k++)
            out[unit_first + k] = _sat((float)out[unit_first + k] * (float)k / (float)m);
    }

    /* 9. trailing zeros, and the unit's second half fades out */
    if (position == ZEVA_JOIN_LAST) {
        int64_t z = zeros;
        if (n + z > cap)
            z = cap - n;
        _zero(out, n, z);
        int64_t N = (int64_t)cur->len - cur->h1len;
        if (N > n)
            N = n;
        for (int64_t k = 0; k < N; k++) {
            int64_t at = n - N + k;
            out[at] = _sat((float)out[at] * (float)(N - k) / (float)N);
        }
        n += z;
    }
    ab->wav_sz = (int32_t)n;
    if (ab->wav_done > ab->wav_sz)
        ab->wav_done = ab->wav_sz;
    return 1;
}

/* How far back from the end the join of the unit after last may rewrite
   the output: a pitch-synchronous join warps the whole previous unit in
   place, an overlap fades out its tail after a cut of up to half the lag
   range. Never less than srate/50. */
static int64_t _next_join_reach(const ZEVA_dspctrl *ctl, int srate, const ZEVA_tkctx *last)
{
    int64_t reach = srate / 50;
    const int mode = ctl ? ctl->mode : 0;
    if (mode != 0 && mode != 2)
        return reach; /* units are appended as they are */
    if (mode == 0 && last->pstper > 0 && last->pstper < srate / 50)
        reach = std::max(reach, (int64_t)std::max(last->len, last->end - last->start));
    /* overlap and lag as the join parameters take them, before the bounds
       of the next unit's recording */
    const float A = ctl ? ctl->overlap : 0.0f, B = ctl ? ctl->lag_range : 0.0f;
    int64_t ov = A == 0.0f ? srate / 2000 : ZUTA_trunc_int32((double)(A * (float)srate));
    int64_t lag = A == 0.0f ? 0 : ZUTA_trunc_int32((double)(B * (float)srate));
    return std::max(reach, std::max<int64_t>(ov, 0) + std::max<int64_t>(lag, 0) / 2);
}

int ZEVA_audmgr_fill_abuf(ZEVA_spurt *s, int t, ZEVA_abuf *ab)
{
    if (!s || !s->ltc || !s->voice || !ab)
        return 0;
    const ZEVA_audmgr *am = ZEVA_voice_audmgr(s->voice);
    if (!am || am->srate <= 0)
        return 0;
    ZEVA_ltcmgr *m = s->ltc;
    if (s->status == ZEVA_SPURT_XML_END)
        return ZEVA_audmgr_silent_spurt(s, ab) ? 1 : 0;
    if (s->status != ZEVA_SPURT_LTC_START && s->status != ZEVA_SPURT_LTC_END) {
        ZEVA_spurt_fail(s, "AUDIO: spurt status error, expects ZEVA_SPURT_LTC_START or ZEVA_SPURT_LTC_END\n");
        return 0;
    }
    const int nu = ZEVA_spurt_no_units(s);
    ZEVA_ltc *lt = ZEVA_ltcmgr_get_ltc(s, t);
    if (t < 0 || t >= nu || !lt) {
        ZEVA_spurt_fail(s, "AUDIO: lattice error, invalid timestep\n");
        return 0;
    }
    if (lt->status != ZEVA_LTC_STATUS_NOMINEE)
        return 0;
    const int last = nu - 1;

    const ZEVA_abuf *lib = _library_prompt(s);
    if (lib) {
        if (t == last) {
            _take_rate(ab, am->srate);
            ZEVA_pmdmgr_mark_abuf(s, ab);
            _append_library(ab, lib);
        }
        ZEVA_pmod_set_library(s, ab);
        return 1;
    }

    /* decoders are the coded stores' business; linear fetches need only
       the scratch buffer */
    if (!s->scratch) {
        s->scratch = ZEVA_abuf_new(am->srate);
        if (!s->scratch)
            return 0;
    }
    if ((t != last && lt->no_break) || !lt->nominee.vec)
        return 0;

    /* join samples: each unit's fetch reaches the end of the stretch of
       recording that continues from it */
    lt->join_sample = _to_samples(m, lt->nominee.vec, m->col[ZEVA_LTC_SRCE], am->srate);
    int f = t;
    while (f > 0) {
        ZEVA_ltc *below = &m->ts[f - 1], *k = &m->ts[f];
        if (below->status >= ZEVA_LTC_STATUS_AUDIO || !below->nominee.vec)
            break;
        below->join_sample = ZEVA_ltcmgr_natural(s, below->nominee.vec, k->nominee.vec)
                                 ? k->join_sample
                                 : _to_samples(m, below->nominee.vec, m->col[ZEVA_LTC_SRCE], am->srate);
        f--;
    }
    if (lt->status >= ZEVA_LTC_STATUS_AUDIO)
        return 0;
    _take_rate(ab, am->srate);
    if (f == 0)
        ZEVA_pmdmgr_mark_abuf(s, ab);

    ZEVA_tkctx prev, cur;
    if (f > 0 && s->join_prev && s->join_prev_t == f - 1) {
        prev = *s->join_prev;
    } else if (f > 0) {
        _set_tkctx(s, m, am, &m->ts[f - 1].nominee, &prev);
        _set_pms(s, &prev);
    } else {
        memset(&prev, 0, sizeof prev);
        prev.name = "";
    }
    const ZEVA_dspctrl *ctl = &am->dspctrl;
    for (int u = f; u <= t; u++) {
        ZEVA_ltc *l = &m->ts[u];
        _set_tkctx(s, m, am, &l->nominee, &cur);
        const int position = u == 0 ? ZEVA_JOIN_FIRST : u == last ? ZEVA_JOIN_LAST : ZEVA_JOIN_MIDDLE;
        const int zeros = _pauses(s, am->srate, position, &cur);
        _set_pms(s, &cur);
        /* the scratch holds the previous unit's recording only when it was
           fetched in this call; a pipe break re-fetches */
        const bool contiguous = u > f && !ZEVA_ltcmgr_pipe(&m->ts[u - 1]) && prev.name && cur.name &&
                                strcmp(prev.name, cur.name) == 0 && prev.end == cur.start;
        ZEVA_joinparams jp;
        _set_join_params(ctl, am->srate, &prev, &cur, u > 0 && !contiguous, &jp);
        if (!_join_unit(s, am, ab, u, cur.name, &prev, &cur, contiguous ? 1 : 0, l->join_sample, zeros, position,
                        &jp))
            return 0; /* out of memory: the unit stays to be rendered */
        if (s->sunit == 2)
            _add_hptrans(s, am, ab, u, zeros, position, jp.type, &prev, &cur);
        else
            _add_trans(s, am, ab, u, zeros, position, jp.type, &prev, &cur);
        const int p = ZEVA_spurt_uidx_pidx(s, u);
        if (p >= 0 && p < s->no_phones) {
            ZEVA_spurt_phonerec *r = &s->phones[p];
            r->usel_dur = prev.h2dur + cur.h1dur;
            r->usel_f0h1 = prev.f0h2;
            r->usel_f0h2 = cur.f0h1;
            r->usel_nrg = cur.nrg;
        }
        l->status = ZEVA_LTC_STATUS_AUDIO;
        if (u < last && ZEVA_join_method_deferred(am)) {
            /* the samples are written at the last unit */
        } else if (u < last) {
            int64_t done = (int64_t)ab->wav_sz - _next_join_reach(ctl, am->srate, &cur);
            if (done > ab->wav_done)
                ab->wav_done = (int32_t)done;
        } else {
            ab->wav_done = ab->wav_sz;
        }
        prev = cur;
        if (!s->join_prev)
            s->join_prev = (ZEVA_tkctx *)ZUTA_malloc(sizeof(ZEVA_tkctx));
        if (s->join_prev) {
            *s->join_prev = cur;
            s->join_prev_t = u;
        }
    }
    return 1;
}
