/* Track join methods. */
#include "audio/join_methods.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/trans.h"
#include "audio/waveio.h"
#include "dsp/celttrack.h"
#include "front/spurt.h"
#include "zuta/dict.h"

namespace {

enum { _OUT = 0, _SRC = 1, _UNIT = 2, _WARPA = 3, _WARPB = 4 };

/* The utterance's track in a slot, made on first use, remade when it must
   own its arrays and does not (or the other way round); domain and LPC
   size follow the current method on every call. */
ZEVA_track *_track(ZEVA_spurt *s, int slot, int owns, int domain)
{
    ZEVA_track *&t = s->tracks[slot];
    if (t && t->owns_arrays != (owns ? 1 : 0)) {
        ZEVA_track_delete(t);
        t = NULL;
    }
    if (!t)
        t = ZEVA_track_new(owns, domain);
    if (t)
        t->domain = domain;
    return t;
}

void _fetch(ZEVA_spurt *s, const ZEVA_audmgr *am, const char *name, const ZEVA_tkctx *cur, int join_sample)
{
    int64_t flen = (int64_t)join_sample - cur->start, room = ZEVA_audmgr_rec_samples(am, name) - cur->start;
    flen = flen > room ? room : flen;
    _audmgr_get_partialspt(s, am, s->scratch, name ? name : "", cur->start, flen > 0 ? (int)flen : 0);
}

/* A narrowband fetch hands out the rows as the decoder gives them: each
   subframe's LSPs one subframe late, after a row of -1 for the subframe
   before the first, so row r holds the spectrum of subframe r - 2 while
   the excitation of subframe r was made with that of subframe r. Rendered
   so, every frame goes through a filter 10 ms out of step, with gains far
   above the recording's (a single unit overshoots full scale). The rows
   are moved two subframes earlier; the last two, never handed out, repeat
   the last one. */
void _realign_rows(ZEVA_abuf *sc)
{
    const int w = sc ? sc->lpcsize : 0;
    if (w < 1 || !sc->lsps || !sc->framesizes)
        return;
    const int rows = ZUTA_floatarray_sz(sc->lsps) / w;
    if (rows < 3) {
        ZUTA_floatarray_clear(sc->lsps);
        for (int r = 0; r < rows * w; r++)
            ZUTA_floatarray_add(sc->lsps, -1.0f);
        return;
    }
    float *v = (float *)sc->lsps->data;
    memmove(v, v + 2 * w, sizeof(float) * (size_t)(rows - 2) * (size_t)w);
    for (int r = rows - 2; r < rows; r++)
        memcpy(v + (size_t)r * w, v + (size_t)(rows - 3) * w, sizeof(float) * (size_t)w);
}

/* Samples [from, from + n) of the scratch buffer as floats, 0 outside. */
void _scratch_wav(const ZEVA_abuf *sc, int64_t from, int n, ZEVA_track *t, int srate)
{
    ZEVA_track_set_wav(t, srate, NULL, 0);
    if (n < 1 || !ZUTA_floatarray_extend(t->wav, n))
        return;
    float *w = (float *)t->wav->data;
    int64_t have = sc && sc->wav ? sc->wav_sz : 0;
    for (int i = 0; i < n; i++) {
        int64_t at = from + i;
        w[i] = at >= 0 && at < have ? (float)sc->wav[at] : 0.0f;
    }
    t->wav->sz = (uint32_t)n;
}

void _add_zeros(ZUTA_floatarray *a, int n)
{
    for (int i = 0; i < n; i++)
        ZUTA_floatarray_add(a, 0.0f);
}

/* The buffer follows the output track: its count is the samples before the
   utterance plus the track's; the samples are written at the last unit. */
int _follow(ZEVA_abuf *ab, int64_t base, const ZEVA_track *out, bool write, int method)
{
    int n = ZUTA_floatarray_sz(out->wav);
    if (base < 0)
        base = 0;
    if (base > ab->wav_sz)
        base = ab->wav_sz;
    if (base + n > INT32_MAX / 2)
        return 0;
    if (base + n > ab->wav_sz) {
        ZEVA_abuf_wav_extend(ab, (int)(base + n - ab->wav_sz));
        if ((int64_t)ab->wav_mem < base + n)
            return 0;
    }
    const float *w = n ? (const float *)out->wav->data : NULL;
    /* until the last unit only the samples the count gains are cleared,
       so an utterance costs its length once */
    int from = write ? 0 : (int)(ab->wav_sz - base > 0 ? ab->wav_sz - base : 0);
    for (int i = from; i < n; i++) {
        if (!write) {
            ab->wav[base + i] = 0;
            continue;
        }
        ab->wav[base + i] = ZEVA_join_method_sample(method, w[i]);
    }
    ab->wav_sz = (int32_t)(base + n);
    if (ab->wav_done > ab->wav_sz)
        ab->wav_done = ab->wav_sz;
    return 1;
}

/* Method 4: pitch-synchronous smoothing and warps of float waveforms. */
int _method4(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, const char *name, ZEVA_tkctx *prev,
             ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, ZEVA_joinparams *jp,
             bool fin)
{
    const int srate = am->srate;
    ZEVA_track *out = _track(s, _OUT, 1, ZEVA_TRACK_LSP), *unit = _track(s, _UNIT, 1, ZEVA_TRACK_LSP),
               *wa = _track(s, _WARPA, 1, ZEVA_TRACK_LSP), *wb = _track(s, _WARPB, 1, ZEVA_TRACK_LSP);
    if (!out || !unit || !wa || !wb)
        return 0;
    if (zeros < 0)
        zeros = 0;
    /* where the utterance began in the buffer */
    int64_t base = position == ZEVA_JOIN_FIRST ? ab->wav_sz : (int64_t)ab->wav_sz - ZUTA_floatarray_sz(out->wav);
    if (!contiguous)
        _fetch(s, am, name, cur, join_sample);
    const ZEVA_abuf *sc = s->scratch;
    const int64_t sb = (int64_t)cur->start - s->decode_offset;
    const int type = jp->type;
    int m = type == ZEVA_JOIN_PSYNC ? cur->preper
            : type == ZEVA_JOIN_ALIGN ? (int)(am->dspctrl.lag_range * srate) + (int)(am->dspctrl.overlap * srate)
                                      : jp->overlap;
    if (m < 0)
        m = 0;
    if (position == ZEVA_JOIN_FIRST) {
        ZEVA_track_clear(out);
        out->srate = srate;
        _add_zeros(out->wav, zeros);
    }
    /* alignment: the source lags the output's end by the best shift */
    int shift = 0;
    const int ov = jp->overlap, h = jp->lag / 2;
    if (type == ZEVA_JOIN_ALIGN && ov >= 2 && ZUTA_floatarray_sz(out->wav) >= ov && sc && sb - ov - h >= 0 &&
        sb + h < sc->wav_sz) {
        _scratch_wav(sc, sb - ov - h + 1, ov + 2 * h, wb, srate);
        shift = ZEVA_track_best_cc_position(ZUTA_floatarray_idxptr(out->wav, ZUTA_floatarray_sz(out->wav) - 1),
                                            ZUTA_floatarray_idxptr(wb->wav, ov - 1 + h), ov, jp->lag);
        cur->len -= shift;
        cur->h1len -= shift;
        cur->h1dur = (float)cur->h1len / (float)srate;
    }
    int ulen = m + (cur->len > 0 ? cur->len : 0);
    _scratch_wav(sc, sb - m + shift, ulen, unit, srate);
    if (type == ZEVA_JOIN_PSYNC) {
        int before = ZUTA_floatarray_sz(out->wav);
        /* the smoothing fades both periods; a voice without LSFs in its
           features has none to smooth towards, and cross-fades instead */
        bool smooth = prev->lsf2[0] > 0.0f && cur->lsf1[0] > 0.0f;
        if (smooth)
            ZEVA_track_smooth_psync(out, unit, prev, cur, jp);
        int plen = prev->len < before ? prev->len : before;
        int wl = ZEVA_track_warp_wav(out, wa->wav, plen, 1, jp->prv_eratio);
        int ul = ZEVA_track_warp_wav(unit, wb->wav, ZUTA_floatarray_sz(unit->wav), 0, jp->cur_sratio);
        (void)ul;
        int at = ZUTA_floatarray_sz(out->wav);
        if (smooth)
            ZEVA_track_append_nohanning(out, unit, ov);
        else
            ZEVA_track_append_hanning(out, unit, ov);
        /* what the warps realised */
        prev->len = wl;
        prev->h1len = jp->prv_wmid;
        prev->h1dur = (float)prev->h1len / (float)srate;
        prev->h2dur = (float)(prev->len - prev->h1len) / (float)srate;
        cur->len = ZUTA_floatarray_sz(out->wav) - at;
        cur->h1len = jp->fade_in + jp->cur_wh1 - ov;
        cur->h1dur = (float)jp->cur_wh1 / (float)srate;
        cur->h2dur = (float)(cur->len - jp->cur_wh1) / (float)srate;
    } else {
        ZEVA_track_append_hanning(out, unit, ov);
    }
    bool last = position == ZEVA_JOIN_LAST || fin;
    if (position == ZEVA_JOIN_LAST)
        _add_zeros(out->wav, zeros);
    if (!_follow(ab, base, out, last, 4))
        return 0;
    if (last)
        ZEVA_track_clear(out);
    return 1;
}

/* The buffer's count follows n values from base (zeros until the samples
   are written), clearing only what it gains. */
int _hold(ZEVA_abuf *ab, int64_t base, int64_t n)
{
    if (base < 0)
        base = 0;
    if (base > ab->wav_sz)
        base = ab->wav_sz;
    if (n < 0)
        n = 0;
    if (base + n > INT32_MAX / 2)
        return 0;
    if (base + n > ab->wav_sz) {
        ZEVA_abuf_wav_extend(ab, (int)(base + n - ab->wav_sz));
        if ((int64_t)ab->wav_mem < base + n)
            return 0;
        memset(ab->wav + ab->wav_sz, 0, sizeof(int16_t) * (size_t)(base + n - ab->wav_sz));
    }
    ab->wav_sz = (int32_t)(base + n);
    if (ab->wav_done > ab->wav_sz)
        ab->wav_done = ab->wav_sz;
    return 1;
}

/* [from, from + len) clipped to [0, have). */
void _clip(int64_t *from, int64_t *len, int64_t have)
{
    if (*from < 0) {
        *len += *from;
        *from = 0;
    }
    if (*from > have)
        *from = have;
    if (*from + *len > have)
        *len = have - *from;
    if (*len < 0)
        *len = 0;
}

/* Alignment of a float run ending the output with the source around sb;
   0 when either side is too short for the window and lags. */
int _align(const ZUTA_floatarray *out, const ZUTA_floatarray *src, int64_t sb, const ZEVA_joinparams *jp)
{
    const int ov = jp->overlap, h = jp->lag / 2;
    if (jp->type != ZEVA_JOIN_ALIGN || ov < 2 || ZUTA_floatarray_sz(out) < ov || sb - ov - h + 1 < 0 ||
        sb + h >= ZUTA_floatarray_sz(src))
        return 0;
    return ZEVA_track_best_cc_position(ZUTA_floatarray_idxptr(out, ZUTA_floatarray_sz(out) - 1),
                                       ZUTA_floatarray_idxptr(src, (int)sb), ov, jp->lag);
}

/* The warp ratios of the LPC and LSP joins, q/a and p/a, within the
   store's warp limits as every other join's are: unbounded, a pre period of
   a few samples against one of a whole period gives p/a near 0 and q/a
   near 2, squeezing one unit to a fraction and stretching the other by
   half, and a stretched excitation through its own filter overshoots. */
float _wr(const ZEVA_audmgr *am, float r)
{
    const float lo = am->dspctrl.min_warp, hi = am->dspctrl.max_warp;
    return r > hi ? hi : r < lo ? lo : r;
}

void _realised(ZEVA_tkctx *prev, ZEVA_tkctx *cur, const ZEVA_joinparams *jp, int prev_len, int cur_len, int srate)
{
    prev->len = prev_len;
    prev->h1len = jp->prv_wmid;
    prev->h1dur = (float)prev->h1len / (float)srate;
    prev->h2dur = (float)(prev->len - prev->h1len) / (float)srate;
    cur->len = cur_len;
    cur->h1len = jp->fade_in + jp->cur_wh1 - jp->overlap;
    cur->h1dur = (float)jp->cur_wh1 / (float)srate;
    cur->h2dur = (float)(cur->len - jp->cur_wh1) / (float)srate;
}

/* Pitch-synchronous join of sample tracks: the output's tail and the unit's
   head are warped by their ratios before the unit is appended, and the
   lengths that came out are recorded for the next join. */
void _psync_append(ZEVA_track *out, ZEVA_track *unit, ZEVA_track *wa, ZEVA_track *wb, ZEVA_tkctx *prev,
                   ZEVA_tkctx *cur, const ZEVA_joinparams *jp, float out_ratio, float unit_ratio, int srate,
                   void (*append)(ZEVA_track *, const ZEVA_track *, int))
{
    int have = ZUTA_floatarray_sz(out->wav);
    int pl = ZEVA_track_warp_wav(out, wa->wav, prev->len < have ? prev->len : have, 1, out_ratio);
    ZEVA_track_warp_wav(unit, wb->wav, ZUTA_floatarray_sz(unit->wav), 0, unit_ratio);
    int at = ZUTA_floatarray_sz(out->wav);
    append(out, unit, jp->overlap);
    _realised(prev, cur, jp, pl, ZUTA_floatarray_sz(out->wav) - at, srate);
}

/* Method 1: the decoder's excitation and LSP rows joined as tracks in the
   buffer's parameter arrays, rendered into samples after the last unit. */
int _method1(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, const char *name, ZEVA_tkctx *prev,
             ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, ZEVA_joinparams *jp,
             bool fin)
{
    const int srate = am->srate;
    ZEVA_track *out = _track(s, _OUT, 0, ZEVA_TRACK_LSP), *src = _track(s, _SRC, 0, ZEVA_TRACK_LSP),
               *unit = _track(s, _UNIT, 1, ZEVA_TRACK_LSP), *wa = _track(s, _WARPA, 1, ZEVA_TRACK_LSP),
               *wb = _track(s, _WARPB, 1, ZEVA_TRACK_LSP);
    if (!out || !src || !unit || !wa || !wb || !ab->exc || !ab->lsps || !ab->framesizes)
        return 0;
    if (zeros < 0)
        zeros = 0;
    if (position == ZEVA_JOIN_FIRST) {
        ZUTA_floatarray_clear(ab->exc);
        ZUTA_floatarray_clear(ab->lsps);
        ZUTA_intarray_clear(ab->framesizes);
    }
    int64_t base = (int64_t)ab->wav_sz - ZUTA_floatarray_sz(ab->exc);
    if (!contiguous) {
        _fetch(s, am, name, cur, join_sample);
        _realign_rows(s->scratch);
    }
    ZEVA_track_abuf(s->scratch, src);
    ab->lpcsize = src->lpcsize;
    ZEVA_track_abuf(ab, out);
    const int64_t sb = (int64_t)cur->start - s->decode_offset;
    int shift = _align(out->exc, src->exc, sb, jp);
    if (shift) {
        cur->len -= shift;
        cur->h1len -= shift;
        cur->h1dur = (float)cur->h1len / (float)srate;
    }
    int64_t from = sb - jp->fade_in + shift, len = (int64_t)(cur->len > 0 ? cur->len : 0) + jp->fade_in;
    _clip(&from, &len, ZUTA_floatarray_sz(src->exc));
    ZEVA_track_clear(unit);
    ZEVA_track_subtrack(unit, src, (int)from, (int)len);
    if (position == ZEVA_JOIN_FIRST) {
        ZEVA_track_pad(out, zeros);
        ZEVA_track_append(out, unit, 0, 0);
    } else if (jp->type == ZEVA_JOIN_PSYNC) {
        int have = ZUTA_floatarray_sz(out->exc), plen = prev->len < have ? prev->len : have;
        ZEVA_track_warp(wa, out, have - plen, 1, _wr(am, jp->cur_qa));
        ZEVA_track_truncate(out, plen);
        ZEVA_track_append(out, wa, 0, 0);
        int mid = ZUTA_floatarray_sz(out->exc);
        ZEVA_track_warp(wb, unit, 0, 0, _wr(am, jp->prv_pa));
        ZEVA_track_append(out, wb, jp->fade_in, 1);
        _realised(prev, cur, jp, ZUTA_floatarray_sz(wa->exc), ZUTA_floatarray_sz(out->exc) - mid, srate);
    } else {
        ZEVA_track_append(out, unit, jp->overlap, 0);
    }
    if (position == ZEVA_JOIN_LAST)
        ZEVA_track_pad(out, zeros);
    ZEVA_track_ramp_silence(position, cur, jp, zeros, out);
    if (position != ZEVA_JOIN_LAST && !fin)
        return _hold(ab, base, ZUTA_floatarray_sz(ab->exc));
    /* the units become samples: the rows render their excitation */
    if (!_hold(ab, base, 0))
        return 0;
    ZEVA_lsp_render(ab);
    ZUTA_floatarray_clear(ab->exc);
    ZUTA_floatarray_clear(ab->lsps);
    ZUTA_intarray_clear(ab->framesizes);
    return 1;
}

/* Method 2: LSP rows pulled together across each join, units rendered as
   they come with the filter history carried, into the output track. */
int _method2(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, const char *name, ZEVA_tkctx *prev,
             ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, ZEVA_joinparams *jp,
             bool fin)
{
    const int srate = am->srate;
    ZEVA_track *out = _track(s, _OUT, 1, ZEVA_TRACK_LSP), *src = _track(s, _SRC, 0, ZEVA_TRACK_LSP),
               *unit = _track(s, _UNIT, 1, ZEVA_TRACK_LSP), *wa = _track(s, _WARPA, 1, ZEVA_TRACK_LSP),
               *wb = _track(s, _WARPB, 1, ZEVA_TRACK_LSP);
    if (!out || !src || !unit || !wa || !wb)
        return 0;
    if (zeros < 0)
        zeros = 0;
    int64_t base = position == ZEVA_JOIN_FIRST ? ab->wav_sz : (int64_t)ab->wav_sz - ZUTA_floatarray_sz(out->wav);
    if (!contiguous) {
        _fetch(s, am, name, cur, join_sample);
        _realign_rows(s->scratch);
    }
    ZEVA_track_abuf(s->scratch, src);
    out->lpcsize = src->lpcsize;
    const int64_t sb = (int64_t)cur->start - s->decode_offset;
    int shift = _align(out->wav, src->exc, sb, jp);
    if (shift) {
        cur->len -= shift;
        cur->h1len -= shift;
        cur->h1dur = (float)cur->h1len / (float)srate;
    }
    const int q = cur->preper > 0 ? cur->preper : 0;
    int64_t from = sb - q + shift, len = (int64_t)(cur->len > 0 ? cur->len : 0) + q;
    _clip(&from, &len, ZUTA_floatarray_sz(src->exc));
    ZEVA_track_clear(unit);
    int k = ZEVA_track_subtrack_frames(unit, src, (int)from, (int)len);
    /* the filter state at the end of the frame before the unit */
    ZEVA_track_clear_history(src);
    if (k > 0)
        ZEVA_track_lsp_history(src, k - 1);
    ZUTA_floatarray_clear(unit->history);
    ZUTA_array_append(unit->history, src->history->data, ZUTA_floatarray_sz(src->history));
    int A = (int)(am->dspctrl.overlap * srate), B = (int)(am->dspctrl.lag_range * srate);
    int hold = A + B > cur->pstper ? A + B : cur->pstper;
    int limit = ZEVA_track_upto(unit, hold + unit->tail);
    if (position == ZEVA_JOIN_FIRST) {
        ZEVA_track_clear(out);
        out->srate = srate;
        _add_zeros(out->wav, zeros);
        ZEVA_track_lsp_render_upto(unit, limit, 1);
        ZEVA_track_append_wav(out, unit, 0);
    } else {
        ZEVA_interpolate_lsps(out, unit, prev->pstper, cur->preper);
        ZEVA_track_lsp_render_upto(out, ZEVA_track_end_frame(out), 1);
        ZEVA_track_lsp_render_upto(unit, limit, 1);
        if (jp->type == ZEVA_JOIN_PSYNC)
            _psync_append(out, unit, wa, wb, prev, cur, jp, _wr(am, jp->cur_qa), _wr(am, jp->prv_pa), srate,
                          ZEVA_track_append_wav);
        else
            ZEVA_track_append_wav(out, unit, jp->overlap);
    }
    if (position != ZEVA_JOIN_LAST && !fin)
        return _hold(ab, base, ZUTA_floatarray_sz(out->wav));
    ZEVA_track_lsp_render_upto(out, ZEVA_track_end_frame(out), 1);
    if (position == ZEVA_JOIN_LAST)
        _add_zeros(out->wav, zeros);
    int ok = _follow(ab, base, out, true, 2);
    ZEVA_track_clear(out);
    return ok;
}

/* Method 3: band-domain tracks. The unit's stretch of the fetched samples
   is analysed into bands (a frame of silence first, so track positions
   are samples - a0 + F);
   the unit's leading band rows are pulled towards the output's trailing
   ones, then the unit is rendered and cross-faded onto the output. */
int _method3(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, const char *name, ZEVA_tkctx *prev,
             ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, ZEVA_joinparams *jp,
             bool fin)
{
    const int srate = am->srate, F = ZEVA_celt_framesize(srate);
    ZEVA_track *out = _track(s, _OUT, 1, ZEVA_TRACK_CELT), *src = _track(s, _SRC, 1, ZEVA_TRACK_CELT),
               *unit = _track(s, _UNIT, 1, ZEVA_TRACK_CELT), *wa = _track(s, _WARPA, 1, ZEVA_TRACK_CELT),
               *wb = _track(s, _WARPB, 1, ZEVA_TRACK_CELT);
    if (!out || !src || !unit || !wa || !wb)
        return 0;
    if (zeros < 0)
        zeros = 0;
    int64_t base = position == ZEVA_JOIN_FIRST ? ab->wav_sz : (int64_t)ab->wav_sz - ZUTA_floatarray_sz(out->wav);
    if (!contiguous)
        _fetch(s, am, name, cur, join_sample);
    const int type = jp->type;
    int m = type == ZEVA_JOIN_PSYNC ? cur->preper
            : type == ZEVA_JOIN_ALIGN ? (int)(am->dspctrl.lag_range * srate) + (int)(am->dspctrl.overlap * srate)
                                      : jp->overlap;
    if (m < 0)
        m = 0;
    /* only the unit's stretch (and two frames around it) is analysed */
    const ZEVA_abuf *sc = s->scratch;
    const int64_t have = sc && sc->wav ? sc->wav_sz : 0, sb = (int64_t)cur->start - s->decode_offset;
    int64_t a0 = sb - m - 2 * F, a1 = sb + (cur->len > 0 ? cur->len : 0) + 2 * F;
    a0 = a0 < 0 ? 0 : a0 > have ? have : a0;
    a1 = a1 > have ? have : a1 < a0 ? a0 : a1;
    if (a1 - a0 > INT32_MAX / 4 || !ZEVA_track_celt_analyse(src, have ? sc->wav + a0 : NULL, (int)(a1 - a0), srate))
        return 0;
    int64_t from = sb - m - a0 + F, len = (int64_t)m + (cur->len > 0 ? cur->len : 0);
    _clip(&from, &len, ZUTA_floatarray_sz(src->exc));
    ZEVA_track_clear(unit);
    ZEVA_track_subtrack_frames(unit, src, (int)from, (int)len);
    if (position == ZEVA_JOIN_FIRST) {
        ZEVA_track_clear(out);
        out->srate = srate;
        out->lpcsize = unit->lpcsize;
        _add_zeros(out->wav, zeros);
    }
    if (type != ZEVA_JOIN_NONE) {
        ZEVA_track_celt_smooth(F, out, unit, cur->h1len, m);
        ZUTA_floatarray_clear(out->lsps);
    }
    ZEVA_track_celt_render_upto(unit, ZEVA_track_end_frame(unit), 0);
    if (type == ZEVA_JOIN_PSYNC)
        _psync_append(out, unit, wa, wb, prev, cur, jp, jp->prv_eratio, jp->cur_sratio, srate,
                      ZEVA_track_append_celt);
    else
        ZEVA_track_append_celt(out, unit, jp->overlap);
    if (position != ZEVA_JOIN_LAST && !fin)
        return _hold(ab, base, ZUTA_floatarray_sz(out->wav));
    if (position == ZEVA_JOIN_LAST)
        _add_zeros(out->wav, zeros);
    int ok = _follow(ab, base, out, true, 3);
    ZEVA_track_clear(out);
    return ok;
}

inline int16_t _sat16(float v)
{
    if (!(v > -32768.0f))
        return v != v ? 0 : -32768;
    return v >= 32767.0f ? 32767 : (int16_t)(int32_t)v;
}

/* "dump/" + the recording name ('/' and a leading '.' made '_', so the
   file stays inside dump/) + "_" + the start in 8 digits + ".wav". */
std::string _dump_name(const char *name, int start)
{
    std::string n = name ? name : "";
    for (char &c : n)
        if (c == '/')
            c = '_';
    if (!n.empty() && n[0] == '.')
        n[0] = '_';
    char num[32];
    snprintf(num, sizeof num, "_%08d.wav", start);
    return "dump/" + n + num;
}

const char *_phone_name(const ZEVA_spurt *s, int id)
{
    const char *n = id > 0 ? ZUTA_dict_lookup_index(s->pdict, id) : NULL;
    return n && *n ? n : "-";
}

/* One line per unit in dump/data.dat, and the fetched source as a WAV. */
void _dump(ZEVA_spurt *s, const ZEVA_audmgr *am, const char *name, const ZEVA_tkctx *cur, int u, int zeros,
           int position, const ZEVA_joinparams *jp)
{
    FILE *f = fopen("dump/data.dat", "a");
    if (!f) {
        printf("Error: no 'dump' dir to dump audio\n");
        return;
    }
    char marks[256];
    if (position == ZEVA_JOIN_FIRST) {
        ZEVA_dump_trans_mark(s, ZEVA_TRANS_LEADING, -1, marks, sizeof marks);
        fprintf(f, "START srate %d Padding %d %s\n", am->srate, zeros, marks);
    }
    const char *p1 = position == ZEVA_JOIN_FIRST ? "-" : _phone_name(s, ZEVA_spurt_uidx_p1(s, u));
    const char *p2 = position == ZEVA_JOIN_LAST ? "-" : _phone_name(s, ZEVA_spurt_uidx_p2(s, u));
    const char *word = position == ZEVA_JOIN_LAST ? "-" : "";
    marks[0] = '\0';
    int p = ZEVA_spurt_uidx_pidx(s, u);
    if (position != ZEVA_JOIN_LAST && p >= 0 && p < s->no_phones) {
        int w = s->phones[p].widx;
        if (w >= 0 && w < s->no_words && s->words[w].phone == p) {
            word = ZEVA_spurt_word(s, w);
            ZEVA_dump_trans_mark(s, ZEVA_TRANS_AFTER_WORD, w, marks, sizeof marks);
        }
    }
    fprintf(f, "%d %s %d %d %d %d %d %d %s_%s %s %s\n", jp->type, name ? name : "", cur->start - s->decode_offset,
            cur->start, cur->mid, cur->end, cur->prepm, cur->pstpm, p1, p2, word ? word : "", marks);
    if (position == ZEVA_JOIN_LAST) {
        ZEVA_dump_trans_mark(s, ZEVA_TRANS_TRAILING, -1, marks, sizeof marks);
        fprintf(f, "END Padding %d %s\n", zeros, marks);
    }
    fclose(f);
    if (s->scratch)
        ZEVA_riff_save(s->scratch, _dump_name(name, cur->start).c_str());
}

/* Linear interpolation of n samples from src into out of m samples. */
void _resample(const float *src, int n, float *out, int m)
{
    for (int j = 0; j < m; j++) {
        double x = m > 1 ? (double)j * (n - 1) / (m - 1) : 0.0;
        int i = (int)x;
        double f = x - i;
        out[j] = i + 1 < n ? (float)(src[i] + f * (src[i + 1] - src[i])) : n ? src[n - 1] : 0.0f;
    }
}

/* The debug joiner: the contexts printed, then the unit's samples from
   start to end after the output, raised-cosine cross-fades over a period
   or a millisecond with the samples before the token. */
int _debug_join(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, const char *name, ZEVA_tkctx *prev,
                ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, const ZEVA_joinparams *jp)
{
    const int srate = am->srate;
    const float sr = (float)srate;
    printf("%s %.3f %.3f %.3f %.6f %.6f %d %d %d\n", name ? name : "", cur->start / sr, cur->mid / sr, cur->end / sr,
           prev->pstper / sr, cur->preper / sr, contiguous, zeros, jp->type);
    printf("\tINTS %s %d %d %d %d %d %d %d %d \n", name ? name : "", cur->start, cur->mid, cur->end, prev->pstper,
           cur->preper, contiguous, join_sample, zeros);
    if (ab->srate != srate) {
        ZEVA_abuf_clear(ab);
        ab->srate = srate;
    }
    if (zeros < 0)
        zeros = 0;
    if (!contiguous)
        _fetch(s, am, name, cur, join_sample);
    const ZEVA_abuf *sc = s->scratch;
    const int64_t have = sc && sc->wav ? sc->wav_sz : 0, sb = (int64_t)cur->start - s->decode_offset;
    auto at = [&](int64_t i) { return i >= 0 && i < have ? (float)sc->wav[i] : 0.0f; };
    const int len = cur->len > 0 ? cur->len : 0, p = prev->pstper, q = cur->preper;
    const int a = (p + q + 1) / 2;
    int64_t need = (int64_t)zeros * 2 + len + a + q + srate / 1000 + 8;
    if (need > INT32_MAX / 2)
        return 0;
    ZEVA_abuf_wav_extend(ab, (int)need);
    if ((int64_t)ab->wav_mem - ab->wav_sz < need)
        return 0;
    int16_t *out = ab->wav;
    int64_t n = ab->wav_sz;
    if (position == ZEVA_JOIN_FIRST) {
        memset(out + n, 0, sizeof(int16_t) * (size_t)zeros);
        n += zeros;
    }
    const int64_t first = n;
    auto fade = [](int i, int F) { return 0.5f + 0.5f * cosf(3.14159265f * (float)i / (float)F); };
    if (jp->type == ZEVA_JOIN_PSYNC && p > 0 && q > 0 && am->dspctrl.fade_variant && p <= n) {
        /* the fade variant: the previous period fades out over p, the
           current's preceding period fades in over q, from the same start */
        const int64_t o = n - p;
        for (int i = 0; i < p; i++)
            out[o + i] = _sat16(out[o + i] * fade(i, p));
        for (int i = p; i < q; i++)
            out[o + i] = 0;
        for (int i = 0; i < q; i++)
            out[o + i] = _sat16(out[o + i] + at(sb - q + i) * (1.0f - fade(i, q)));
        n = o + q;
    } else if (jp->type == ZEVA_JOIN_PSYNC && p > 0 && q > 0 && a > 0 && p <= n) {
        /* the previous unit's last period and the current's preceding one,
           both resampled to the average period, cross-faded */
        std::vector<float> pp((size_t)p), pa((size_t)a), qq((size_t)q), qa((size_t)a);
        for (int i = 0; i < p; i++)
            pp[(size_t)i] = out[n - p + i];
        for (int i = 0; i < q; i++)
            qq[(size_t)i] = at(sb - q + i);
        _resample(pp.data(), p, pa.data(), a);
        _resample(qq.data(), q, qa.data(), a);
        n -= p;
        for (int i = 0; i < a; i++)
            out[n + i] = _sat16(pa[(size_t)i] * fade(i, a) + qa[(size_t)i] * (1.0f - fade(i, a)));
        n += a;
    } else if (jp->type == ZEVA_JOIN_FIXED || jp->type == ZEVA_JOIN_ALIGN) {
        int F = srate / 1000;
        if (F > n)
            F = (int)n;
        for (int i = 0; i < F; i++)
            out[n - F + i] = _sat16(out[n - F + i] * fade(i, F) + at(sb - F + i) * (1.0f - fade(i, F)));
    }
    for (int i = 0; i < len; i++)
        out[n + i] = _sat16(at(sb + i));
    n += len;
    if (position == ZEVA_JOIN_FIRST) {
        int m = cur->h1len;
        for (int k = 0; k < m && first + k < n; k++)
            out[first + k] = _sat16((float)out[first + k] * (float)k / (float)m);
    }
    if (position == ZEVA_JOIN_LAST) {
        int64_t N = (int64_t)len - cur->h1len;
        for (int64_t k = 0; k < N && k < n; k++)
            out[n - N + k] = _sat16((float)out[n - N + k] * (float)(N - k) / (float)N);
        memset(out + n, 0, sizeof(int16_t) * (size_t)zeros);
        n += zeros;
    }
    ab->wav_sz = (int32_t)n;
    if (ab->wav_done > ab->wav_sz)
        ab->wav_done = ab->wav_sz;
    return 1;
}

} // namespace

/* Methods 1 and 2 need the narrowband decoder's parameter outputs; on any
   other store they fall back to method 0. */
static int _method(const ZEVA_audmgr *am)
{
    const ZEVA_dspctrl *c = &am->dspctrl;
    if (c->debug)
        return 0;
    if (c->join_method == 3 || c->join_method == 4)
        return c->join_method;
    if ((c->join_method == 1 || c->join_method == 2) && am->codec == ZEVA_CODEC_SPEEX_NB)
        return c->join_method;
    return 0;
}

int ZEVA_join_method_deferred(const ZEVA_audmgr *am) { return am && _method(am) != 0; }

int _join_unit(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, int u, const char *name, ZEVA_tkctx *prev,
               ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, ZEVA_joinparams *jp)
{
    if (!s || !am || !ab || !prev || !cur || !jp || am->srate <= 0)
        return 0;
    if (am->dspctrl.debug)
        return _debug_join(s, am, ab, name, prev, cur, contiguous, join_sample, zeros, position, jp);
    /* the utterance's last unit writes the samples, whatever its position */
    const bool fin = u == ZEVA_spurt_no_units(s) - 1;
    switch (_method(am)) {
    case 1: return _method1(s, am, ab, name, prev, cur, contiguous, join_sample, zeros, position, jp, fin);
    case 2: return _method2(s, am, ab, name, prev, cur, contiguous, join_sample, zeros, position, jp, fin);
    case 3: return _method3(s, am, ab, name, prev, cur, contiguous, join_sample, zeros, position, jp, fin);
    case 4: return _method4(s, am, ab, name, prev, cur, contiguous, join_sample, zeros, position, jp, fin);
    default: break;
    }
    int ok = _add_audio2(s, am, ab, name, prev, cur, contiguous, join_sample, zeros, position, jp);
    if (ok && am->dspctrl.dump)
        _dump(s, am, name, cur, u, zeros, position, jp);
    return ok;
}

int16_t ZEVA_join_method_sample(int m, float v)
{
    if (v != v)
        return 0;
    if (m == 3)
        v *= 32768.0f;
    /* past 32767 (v just under 1.0 on method 3's scale rounds to 32768,
       which would wrap) */
    if (v > 32767.0f)
        return 32767;
    if (v < -32768.0f)
        return -32768;
    return (int16_t)(m == 2 ? truncf(v + 0.5f) : lrintf(v));
}

int ZEVA_dump_name(const char *name, int start, char *out, int size)
{
    std::string n = _dump_name(name, start);
    if (!out || size < 1)
        return (int)n.size();
    snprintf(out, (size_t)size, "%s", n.c_str());
    return (int)n.size();
}

void ZEVA_track_ramp_silence(int position, const ZEVA_tkctx *cur, const ZEVA_joinparams *jp, int zeros,
                             ZEVA_track *t)
{
    (void)jp;
    if (!t || !cur)
        return;
    ZUTA_floatarray *a = t->exc && ZUTA_floatarray_sz(t->exc) ? t->exc : t->wav;
    float *v = a && a->data ? (float *)a->data : NULL;
    int64_t n = ZUTA_floatarray_sz(a);
    if (position == ZEVA_JOIN_FIRST) {
        int64_t m = cur->h1len, from = n - cur->len;
        for (int64_t k = 0; k < m; k++)
            if (from + k >= 0 && from + k < n)
                v[from + k] *= (float)k / (float)m;
    } else if (position == ZEVA_JOIN_LAST) {
        int64_t N = (int64_t)cur->len - cur->h1len, end = n - (zeros > 0 ? zeros : 0);
        for (int64_t k = 0; k < N; k++) {
            int64_t at = end - N + k;
            if (at >= 0 && at < n)
                v[at] *= (float)(N - k) / (float)N;
        }
    }
}
