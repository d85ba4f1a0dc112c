/* The audio store of a voice: building it from recordings, its block of the
   voice image, and fetching a recording into a scratch buffer for the
   joiner. A coded store keeps each recording as a stream of coded frames
   (audio/compression) and decodes only the range a fetch asks for, with a
   fresh decoder each time. The voice owns the store (voice/voice.cpp). */
#include "audio/audio.h"

#include <stdio.h>
#include <string.h>

#include "audio/abuf.h"
#include "audio/compression.h"
#include "front/error.h"
#include "front/spurt.h"
#include "voice/voice.h"
#include "zuta/array.h"
#include "zuta/dict.h"

/* The dictionary image refuses words longer than this. */
enum { _MAX_NAME = 5000 };

static int _known_codec(int codec)
{
    return codec == ZEVA_CODEC_LINEAR || codec == ZEVA_CODEC_SPEEX_WB || codec == ZEVA_CODEC_SPEEX_NB ||
           codec == ZEVA_CODEC_SPEEX_UWB || codec == ZEVA_CODEC_CELT_0_11;
}

static int _speex_codec(int codec)
{
    return codec == ZEVA_CODEC_SPEEX_WB || codec == ZEVA_CODEC_SPEEX_NB || codec == ZEVA_CODEC_SPEEX_UWB;
}

static void _dspctrl_defaults(ZEVA_dspctrl *c)
{
    memset(c, 0, sizeof *c);
    c->max_warp = 1.1f;
    c->min_warp = 0.9f;
}

/* ---- building ---- */

ZEVA_audmgr *ZEVA_audmgr_new_empty(int codec, int capacity, int audio_cap, int srate)
{
    if (!_known_codec(codec) || capacity < 0 || audio_cap < 0 || srate <= 0)
        return NULL;
    if (codec == ZEVA_CODEC_CELT_0_11 && !ZEVA_celt_rate_supported(srate))
        return NULL;
    ZEVA_audmgr *m = (ZEVA_audmgr *)ZUTA_calloc(sizeof *m, 1);
    if (!m)
        return NULL;
    m->owns = 1;
    m->codec = codec;
    m->capacity = capacity;
    m->audio_cap = audio_cap;
    m->srate = srate;
    int32_t slots = capacity > 0 ? capacity : 1;
    m->names = ZUTA_dict_new_empty(capacity > 100 ? capacity : 100);
    m->start = (int32_t *)ZUTA_calloc(sizeof(int32_t), slots);
    m->length = (int32_t *)ZUTA_calloc(sizeof(int32_t), slots);
    m->val_a = (float *)ZUTA_calloc(sizeof(float), slots);
    m->val_b = (float *)ZUTA_calloc(sizeof(float), slots);
    bool audio_ok;
    if (codec == ZEVA_CODEC_LINEAR) {
        m->samples = (int16_t *)ZUTA_calloc(sizeof(int16_t), audio_cap > 0 ? audio_cap : 1);
        audio_ok = m->samples != NULL;
    } else {
        m->coded = (unsigned char *)ZUTA_calloc(1, audio_cap > 0 ? audio_cap : 1);
        if (_speex_codec(codec))
            m->speex_enc = ZEVA_speexenc_new(10.0f, codec, srate);
        else
            m->celt_enc = ZEVA_celtenc_new(10, codec, srate);
        audio_ok = m->coded && (m->speex_enc || m->celt_enc);
    }
    _dspctrl_defaults(&m->dspctrl);
    if (!m->names || !m->start || !m->length || !m->val_a || !m->val_b || !audio_ok) {
        ZEVA_audmgr_delete(m);
        return NULL;
    }
    return m;
}

ZEVA_audmgr *ZEVA_audmgr_add_audmgr(ZEVA_voice *voice, int codec, int capacity, int audio_cap, int srate)
{
    if (!voice || ZEVA_voice_type(voice) == ZEVA_VOICE_CONST)
        return NULL;
    ZEVA_buf *err = ZEVA_voice_error(voice);
    if (!_known_codec(codec)) {
        ZEVA_error_log(err, "Audmgr: unknown codec\n");
        return NULL;
    }
    if (codec == ZEVA_CODEC_CELT_0_11 && !ZEVA_celt_rate_supported(srate)) {
        /* the library corrupts memory or aborts at the other rates */
        ZEVA_error_log(err, "Audmgr: Celt is not supported at this sample rate\n");
        return NULL;
    }
    ZEVA_audmgr *m = ZEVA_audmgr_new_empty(codec, capacity, audio_cap, srate);
    if (!m) {
        ZEVA_error_log(err, "Audmgr: cannot make an audio store of this size or rate\n");
        return NULL;
    }
    ZEVA_voice_set_audmgr(voice, m);
    return m;
}

/* The name gets the next id; the caller stores the audio. */
static int _register(ZEVA_audmgr *m, const char *name, size_t len, float val_a, float val_b)
{
    int32_t k = ZUTA_dict_add_entry(m->names, name, (int32_t)len);
    if (k != m->count + 1)
        return 0;
    m->count = k;
    m->start[k - 1] = m->audio_used;
    m->length[k - 1] = 0;
    m->val_a[k - 1] = val_a;
    m->val_b[k - 1] = val_b;
    return k;
}

/* Common refusals without message: no store, a view, full, a bad or known name. */
static ZEVA_audmgr *_addable(ZEVA_voice *voice, const char *name, size_t *len)
{
    ZEVA_audmgr *m = ZEVA_voice_audmgr(voice);
    if (!m || !m->owns || !name || m->count >= m->capacity)
        return NULL;
    *len = strlen(name);
    if (*len < 1 || *len > _MAX_NAME || ZUTA_dict_lookup_word(m->names, name, (int32_t)*len))
        return NULL;
    return m;
}

/* Encodes the whole recording; nothing is stored when it fails or does not
   fit, so no token can point into a recording cut short. */
static int _addspt_coded(ZEVA_voice *voice, ZEVA_audmgr *m, const char *name, size_t len, const int16_t *samples,
                         int nbytes, float val_a, float val_b)
{
    ZEVA_buf *err = ZEVA_voice_error(voice);
    const unsigned char *out = NULL;
    int64_t filled = 0;
    int ok;
    const char *codec;
    if (_speex_codec(m->codec)) {
        ZEVA_speexenc *e = (ZEVA_speexenc *)m->speex_enc;
        ok = ZEVA_audmgr_speex_encode(e, samples, nbytes);
        out = ZEVA_audmgr_speex_encode_compressed(e);
        filled = ZEVA_audmgr_speex_encode_compressed_filled(e);
        codec = "Speex";
    } else {
        ZEVA_celtenc *e = (ZEVA_celtenc *)m->celt_enc;
        ok = ZEVA_audmgr_celt_encode(e, samples, nbytes);
        out = ZEVA_audmgr_celt_encode_compressed(e);
        filled = ZEVA_audmgr_celt_encode_compressed_filled(e);
        codec = "Celt";
    }
    if (!ok) {
        ZEVA_error_log3(err, "Audmgr: encoding failed: ", name, " not added\n");
        return 0;
    }
    if (m->audio_used + filled > m->audio_cap) {
        ZEVA_error_log(err, "Audmgr: ran out of ");
        ZEVA_error_log3(err, codec, " compression buffer: ", name);
        ZEVA_error_log(err, " not added\n");
        return 0;
    }
    int32_t k = _register(m, name, len, val_a, val_b);
    if (!k)
        return 0;
    if (filled)
        memcpy(m->coded + m->audio_used, out, (size_t)filled);
    m->audio_used += (int32_t)filled;
    m->length[k - 1] = (int32_t)filled;
    return 1;
}

int ZEVA_audmgr_addspt(ZEVA_voice *voice, const char *name, const int16_t *samples, int nbytes, float val_a,
                       float val_b)
{
    size_t len = 0;
    ZEVA_audmgr *m = _addable(voice, name, &len);
    if (!m || nbytes < 0 || (nbytes > 1 && !samples))
        return 0;
    if (m->codec != ZEVA_CODEC_LINEAR)
        return _addspt_coded(voice, m, name, len, samples, nbytes, val_a, val_b);
    int32_t n = nbytes / 2;
    if ((int64_t)m->audio_used + n > m->audio_cap) {
        /* refused whole: a recording cut short would misplace its tokens */
        ZEVA_error_log3(ZEVA_voice_error(voice), "Audmgr: ran out of audio buffer: ", name, " not added\n");
        return 0;
    }
    int32_t k = _register(m, name, len, val_a, val_b);
    if (!k)
        return 0;
    if (n)
        memcpy(m->samples + m->audio_used, samples, sizeof(int16_t) * (size_t)n);
    m->audio_used += n;
    m->length[k - 1] = n;
    return 1;
}

int ZEVA_audmgr_addspt_enc(ZEVA_voice *voice, int codec, const char *name, const unsigned char *bytes, int nbytes,
                           float val_a, float val_b)
{
    ZEVA_audmgr *m = ZEVA_voice_audmgr(voice);
    if (!m || !m->owns)
        return 0;
    /* coded bytes have no place in a linear store */
    if (codec != m->codec || m->codec == ZEVA_CODEC_LINEAR) {
        ZEVA_error_log(ZEVA_voice_error(voice), "Audmgr: codec mismatch\n");
        return 0;
    }
    size_t len = 0;
    if (!_addable(voice, name, &len) || nbytes < 0 || (nbytes > 0 && !bytes) || !m->coded)
        return 0;
    /* refused whole, as addspt does: no name left behind with no audio */
    if ((int64_t)m->audio_used + nbytes > m->audio_cap) {
        ZEVA_error_log3(ZEVA_voice_error(voice), "Audmgr: ran out of compression buffer: ", name, " not added\n");
        return 0;
    }
    int32_t k = _register(m, name, len, val_a, val_b);
    if (!k)
        return 0;
    if (nbytes)
        memcpy(m->coded + m->audio_used, bytes, (size_t)nbytes);
    m->audio_used += nbytes;
    m->length[k - 1] = nbytes;
    return 1;
}

/* ---- fetching ---- */

/* The recording's index, or -1. */
static int32_t _find(const ZEVA_audmgr *m, const char *name)
{
    if (!m || !name)
        return -1;
    /* an empty name never names a recording, also in a damaged image */
    size_t len = strlen(name);
    int32_t k = len ? ZUTA_dict_lookup_word(m->names, name, (int32_t)len) : 0;
    return k >= 1 && k <= m->count ? k - 1 : -1;
}

static void _drop_samples(ZEVA_abuf *ab)
{
    ZEVA_abuf_wav_adopt(ab, NULL, 0);
    ab->wav_sz = ab->wav_done = 0;
}

/* The parameter outputs of a narrowband fetch for the LSP-domain joins:
   empty arrays, and one row of -1 standing for the LSPs before the first
   decoded subframe. */
static int _lsp_outputs(ZEVA_abuf *ab, int p)
{
    if (!ab->exc)
        ab->exc = ZUTA_floatarray_new();
    if (!ab->lsps)
        ab->lsps = ZUTA_floatarray_new();
    if (!ab->framesizes)
        ab->framesizes = ZUTA_intarray_new();
    if (!ab->exc || !ab->lsps || !ab->framesizes)
        return 0;
    ZUTA_floatarray_clear(ab->exc);
    ZUTA_floatarray_clear(ab->lsps);
    ZUTA_intarray_clear(ab->framesizes);
    ab->lpcsize = p;
    for (int j = 0; j < p; j++)
        if (!ZUTA_floatarray_add(ab->lsps, -1.0f))
            return 0;
    return 1;
}

namespace {

/* Reads the frame stream of a recording kept in the voice file forward, a
   chunk at a time, for its length bytes. */
struct _FileFrames {
    FILE *fp;
    int64_t base, n;      /* the recording's file position and byte count */
    int64_t c0 = 0, cn = 0; /* the chunk held */
    unsigned char chunk[4096];
    bool failed = false;
    /* The length of the frame at byte at; -1 when none fits the stream. */
    int frame(int64_t at)
    {
        if (at >= n)
            return -1;
        if (at < c0 || at >= c0 + cn) {
            int64_t want = n - at < (int64_t)sizeof chunk ? n - at : (int64_t)sizeof chunk;
            c0 = at;
            /* a short read is no error yet: the frames wanted may end before */
            cn = fseeko(fp, (off_t)(base + at), SEEK_SET) == 0 ? (int64_t)fread(chunk, 1, (size_t)want, fp) : 0;
            if (cn <= 0) {
                failed = true;
                return -1;
            }
        }
        int L = chunk[at - c0];
        return at + 1 + L <= n ? L : -1;
    }
};

} // namespace

/* The bytes of a recording in the voice file that a decode from offset for
   length samples reads: the frames from its warm-up to its margin (the
   decoders' own walk, see audio/compression), so that what a fetch reads
   and holds follows the range, not the recording. *skipped gets the
   samples of the frames before them; NULL with *got 0 when there are none,
   NULL with *got -1 when the file cannot be read. */
static unsigned char *_read_range(FILE *fp, int64_t pos, int32_t n, int N, int W, int offset, int length,
                                  int32_t *got, int64_t *skipped)
{
    _FileFrames f;
    f.fp = fp;
    f.base = pos;
    f.n = n;
    int64_t at = 0, s = 0, skip = (int64_t)offset - (int64_t)W * N;
    int L;
    while (s < skip && (L = f.frame(at)) >= 0) {
        at += 1 + L;
        s += N;
    }
    /* the decoder stops once it holds more than length + (W + 1) N */
    int64_t frames = length > 0 ? ((int64_t)length + (int64_t)(W + 1) * N) / N + 1 : INT64_MAX, k = 0;
    int64_t b0 = at;
    while (k < frames && (L = f.frame(at)) >= 0) {
        at += 1 + L;
        k++;
    }
    *skipped = s;
    *got = f.failed ? -1 : 0;
    if (f.failed || at == b0)
        return NULL;
    unsigned char *tmp = (unsigned char *)ZUTA_malloc((size_t)(at - b0));
    if (!tmp || fseeko(fp, (off_t)(pos + b0), SEEK_SET) != 0 || fread(tmp, 1, (size_t)(at - b0), fp) != (size_t)(at - b0)) {
        ZUTA_free(tmp);
        *got = -1;
        return NULL;
    }
    *got = (int32_t)(at - b0);
    return tmp;
}

/* A coded recording's bytes decoded from offset for length samples with a
   fresh decoder, kept in the utterance when there is one. */
static int _fetch_coded(ZEVA_spurt *spurt, const ZEVA_audmgr *m, ZEVA_abuf *ab, int32_t i, int offset,
                        int length, int32_t *origin)
{
    int32_t n = m->length[i];
    const unsigned char *bytes = m->coded ? m->coded + m->start[i] : NULL;
    unsigned char *tmp = NULL;
    int64_t skipped = 0;
    if (!bytes && n > 0) {
        FILE *fp = spurt ? spurt->audio_fp : NULL;
        if (!fp)
            return 0;
        int N = m->codec == ZEVA_CODEC_CELT_0_11 ? ZEVA_celt_frame_size(m->srate) : ZEVA_speex_frame_size(m->codec);
        tmp = _read_range(fp, m->file_offset + (int64_t)m->start[i], n, N, ZEVA_codec_warmup_frames(m->codec),
                          offset, length, &n, &skipped);
        rewind(fp);
        if (n < 0)
            return 0;
        bytes = tmp;
        /* the frames read start at the warm-up: decode them from there */
        offset -= (int)skipped;
    }
    if (spurt) {
        ZEVA_speexdec_delete((ZEVA_speexdec *)spurt->speex_dec);
        ZEVA_celtdec_delete((ZEVA_celtdec *)spurt->celt_dec);
        spurt->speex_dec = spurt->celt_dec = NULL;
    }
    int ok = 0;
    if (_speex_codec(m->codec)) {
        ZEVA_speexdec *d = ZEVA_speexdec_new(m->codec, m->srate);
        /* only the LPC and LSP join methods take the parameter outputs;
           the others, and the debug joiner, need samples */
        if (d && m->codec == ZEVA_CODEC_SPEEX_NB && (m->dspctrl.join_method == 1 || m->dspctrl.join_method == 2) &&
            !m->dspctrl.debug)
            ok = ZEVA_set_lsp(d) && _lsp_outputs(ab, ZEVA_speex_lpcsize(d));
        else
            ok = d != NULL;
        if (ok)
            *origin = ZEVA_audmgr_speex_decode(d, bytes, n, offset, length, ab) + (int32_t)skipped;
        if (spurt)
            spurt->speex_dec = d;
        else
            ZEVA_speexdec_delete(d);
    } else {
        ZEVA_celtdec *d = ZEVA_celtdec_new(m->codec, m->srate);
        ok = d && d->dec;
        if (ok)
            *origin = ZEVA_audmgr_celt_decode(d, bytes, n, offset, length, ab) + (int32_t)skipped;
        if (spurt)
            spurt->celt_dec = d;
        else
            ZEVA_celtdec_delete(d);
    }
    ZUTA_free(tmp);
    return ok;
}

/* Fetch into ab (cleared first); *origin is the position in the recording
   of ab's first sample. */
static int _fetch(ZEVA_spurt *spurt, const ZEVA_audmgr *m, ZEVA_abuf *ab, const char *name, int offset,
                  int length, int32_t *origin)
{
    if (!ab)
        return 0;
    ZEVA_abuf_clear(ab);
    if (!m)
        return 0;
    int32_t i = _find(m, name);
    if (i < 0)
        return 0;
    if (m->codec != ZEVA_CODEC_LINEAR) {
        /* decoded samples are the buffer's own, never a view; the buffer is
           empty, so taking the store's rate now loses nothing (the decoder
           would clear the parameter rows made for it) */
        if (!ab->wav_mem)
            _drop_samples(ab);
        ab->srate = m->srate;
        return _fetch_coded(spurt, m, ab, i, offset, length, origin);
    }
    /* A linear store delivers the whole recording whatever the range. */
    int32_t n = m->length[i];
    _drop_samples(ab);
    ab->srate = m->srate;
    FILE *fp = spurt ? spurt->audio_fp : NULL;
    if (m->samples) {
        ab->wav = m->samples + m->start[i];
    } else if (n > 0) {
        if (!fp)
            return 0;
        int16_t *w = (int16_t *)ZUTA_calloc(sizeof(int16_t), n);
        if (!w)
            return 0;
        int64_t pos = m->file_offset + 2 * (int64_t)m->start[i];
        bool ok = fseeko(fp, (off_t)pos, SEEK_SET) == 0 && fread(w, sizeof(int16_t), (size_t)n, fp) == (size_t)n;
        rewind(fp);
        if (!ok) {
            ZUTA_free(w);
            return 0;
        }
        ZEVA_abuf_wav_adopt(ab, w, n);
    }
    ab->wav_sz = n;
    *origin = 0;
    return 1;
}

int _audmgr_get_partialspt(ZEVA_spurt *spurt, const ZEVA_audmgr *audmgr, ZEVA_abuf *abuf, const char *name,
                           int offset, int length)
{
    int32_t origin = 0;
    if (!_fetch(spurt, audmgr, abuf, name, offset, length, &origin))
        return 0;
    if (spurt)
        spurt->decode_offset = origin;
    return 1;
}

int ZEVA_audmgr_get_spt(ZEVA_spurt *spurt, ZEVA_voice *voice, ZEVA_abuf *abuf, const char *name)
{
    const ZEVA_audmgr *m = ZEVA_voice_audmgr(voice);
    if (!m || !abuf)
        return 0;
    ZEVA_abuf *tmp = ZEVA_abuf_new(abuf->srate);
    if (!tmp)
        return 0;
    int32_t origin = 0;
    int ok = _fetch(spurt, m, tmp, name, 0, 0, &origin);
    if (ok) {
        /* drop what the decoder gave before the recording's first sample */
        int64_t skip = origin < 0 ? -(int64_t)origin : 0;
        if (skip > tmp->wav_sz)
            skip = tmp->wav_sz;
        int32_t n = tmp->wav_sz - (int32_t)skip;
        if (n > 0) {
            /* one more than needed: the buffer reserves exactly what a
               request beyond its growth step asks for */
            ZEVA_abuf_wav_extend(abuf, n + 1);
            if ((int64_t)abuf->wav_sz + n > abuf->wav_mem) {
                ok = 0;
            } else {
                memcpy(abuf->wav + abuf->wav_sz, tmp->wav + skip, sizeof(int16_t) * (size_t)n);
                abuf->wav_sz += n;
            }
        }
    }
    ZEVA_abuf_delete(tmp);
    return ok;
}

/* ---- the image block ---- */

static int64_t _pad4(int64_t x) { return (x + 3) & ~(int64_t)3; }

/* Bytes of the audio in the block, padding included. */
static int64_t _audio_bytes(const ZEVA_audmgr *m)
{
    return m->codec == ZEVA_CODEC_LINEAR ? _pad4(2 * (int64_t)m->audio_used) : _pad4(m->audio_used);
}

/* A store without recordings is written as no store: its block would read
   back as none. */
static int _written(const ZEVA_audmgr *m) { return m && m->count > 0; }

int64_t ZEVA_audmgr_data_sz(const ZEVA_audmgr *audmgr, int64_t *pre_audio, int64_t *post_audio)
{
    int64_t pre = 0, post = 0, sz = 4;
    if (_written(audmgr)) {
        pre = 4 * (4 * (int64_t)audmgr->count + 4);
        post = pre + _audio_bytes(audmgr);
        sz = post + ZUTA_dict_data_sz(audmgr->names);
    }
    if (pre_audio)
        *pre_audio = pre;
    if (post_audio)
        *post_audio = post;
    return sz;
}

int32_t ZEVA_audmgr_desc_sz(const ZEVA_audmgr *audmgr)
{
    return _written(audmgr) ? ZUTA_dict_desc_sz(audmgr->names) + 4 : 1;
}

int64_t ZEVA_audmgr_sz_postaudio(const ZEVA_audmgr *audmgr)
{
    return _written(audmgr) ? ZUTA_dict_data_sz(audmgr->names) : 0;
}

static char *_put32(char *p, const void *v, int32_t n)
{
    if (n > 0)
        memcpy(p, v, 4 * (size_t)n);
    return p + 4 * (int64_t)n;
}

char *ZEVA_audmgr_fill_data(const ZEVA_audmgr *audmgr, char *out)
{
    if (!out)
        return out;
    if (!_written(audmgr)) {
        memset(out, 0, 4);
        return out + 4;
    }
    const ZEVA_audmgr *m = audmgr;
    const void *audio = m->codec == ZEVA_CODEC_LINEAR ? (const void *)m->samples : (const void *)m->coded;
    if (m->audio_used > 0 && !audio)
        return NULL; /* the audio stayed in the voice file */
    uint32_t head[4] = {(uint32_t)m->count, (uint32_t)m->audio_used, (uint32_t)m->srate, (uint32_t)m->codec};
    char *p = _put32(out, head, 4);
    p = _put32(p, m->start, m->count);
    p = _put32(p, m->length, m->count);
    p = _put32(p, m->val_a, m->count);
    p = _put32(p, m->val_b, m->count);
    int64_t raw = m->codec == ZEVA_CODEC_LINEAR ? 2 * (int64_t)m->audio_used : m->audio_used;
    int64_t padded = _audio_bytes(m);
    if (raw)
        memcpy(p, audio, (size_t)raw);
    memset(p + raw, 0, (size_t)(padded - raw));
    p += padded;
    return ZUTA_dict_fill_data(m->names, p);
}

ZEVA_voice_desc *ZEVA_audmgr_fill_desc(const ZEVA_audmgr *audmgr, ZEVA_voice_desc *desc)
{
    if (!desc)
        return desc;
    if (!_written(audmgr)) {
        desc[0].n = 1;
        desc[0].type = ZEVA_INT;
        return desc + 1;
    }
    const ZEVA_audmgr *m = audmgr;
    int linear = m->codec == ZEVA_CODEC_LINEAR;
    desc[0].n = 2 * m->count + 4;
    desc[0].type = ZEVA_INT;
    desc[1].n = 2 * m->count;
    desc[1].type = ZEVA_FLOAT;
    desc[2].n = linear ? (int32_t)(_audio_bytes(m) / 2) : 0;
    desc[2].type = ZEVA_SHORT;
    desc[3].n = linear ? 0 : (int32_t)_audio_bytes(m);
    desc[3].type = ZEVA_CHAR;
    return ZUTA_dict_fill_desc(m->names, desc + 4);
}

/* Reads a block. With post, the audio is in the voice file (audio_bytes
   there) and the names lie at post; otherwise all lies in block. */
static ZEVA_audmgr *_read(const char *block, int64_t bytes, const char *post, int64_t post_bytes,
                          int64_t audio_bytes, int64_t file_offset)
{
    if (!block || bytes < 16 || ((uintptr_t)block & 3))
        return NULL;
    uint32_t head[4];
    memcpy(head, block, sizeof head);
    int64_t n = head[0], used = head[1], srate = head[2], codec = head[3];
    /* a rate outside the bounds is damage, and would size pauses from it */
    if (n == 0 || n > INT32_MAX || used > INT32_MAX || srate < ZEVA_AUDMGR_MIN_SRATE ||
        srate > ZEVA_AUDMGR_MAX_SRATE || !_known_codec((int)codec))
        return NULL;
    int64_t arrays = 4 * (4 * n + 4);
    if (arrays > bytes)
        return NULL;
    int64_t audio = codec == ZEVA_CODEC_LINEAR ? _pad4(2 * used) : _pad4(used);
    const char *names;
    int64_t names_bytes;
    if (post) {
        if (audio != audio_bytes || ((uintptr_t)post & 3))
            return NULL;
        names = post;
        names_bytes = post_bytes;
    } else {
        if (audio > bytes - arrays)
            return NULL;
        names = block + arrays + audio;
        names_bytes = bytes - arrays - audio;
    }
    const int32_t *start = (const int32_t *)(const void *)(block + 16);
    const int32_t *length = start + n;
    for (int64_t i = 0; i < n; i++) {
        int32_t s, l;
        memcpy(&s, start + i, 4);
        memcpy(&l, length + i, 4);
        if (s < 0 || l < 0 || (int64_t)s + l > used)
            return NULL;
    }
    ZUTA_dict *d = ZUTA_dict_new_const_sz(names, names_bytes);
    if (!d || d->mode != ZUTA_DICT_CONST || ZUTA_dict_size(d) != n || ZUTA_dict_data_sz(d) > names_bytes) {
        ZUTA_dict_delete(d);
        return NULL;
    }
    ZEVA_audmgr *m = (ZEVA_audmgr *)ZUTA_calloc(sizeof *m, 1);
    if (!m) {
        ZUTA_dict_delete(d);
        return NULL;
    }
    m->codec = (int32_t)codec;
    m->capacity = m->count = (int32_t)n;
    m->audio_cap = m->audio_used = (int32_t)used;
    m->srate = (int32_t)srate;
    m->names = d;
    m->start = (int32_t *)start;
    m->length = (int32_t *)length;
    m->val_a = (float *)(void *)(block + 16 + 8 * n);
    m->val_b = m->val_a + n;
    if (post) {
        m->file_offset = file_offset;
    } else if (codec == ZEVA_CODEC_LINEAR) {
        m->samples = (int16_t *)(void *)(block + arrays);
    } else {
        m->coded = (unsigned char *)(block + arrays);
    }
    _dspctrl_defaults(&m->dspctrl);
    return m;
}

ZEVA_audmgr *ZEVA_audmgr_new_const_sz(ZEVA_voice *voice, const char *block, int64_t bytes)
{
    (void)voice;
    return _read(block, bytes, NULL, 0, 0, 0);
}

ZEVA_audmgr *ZEVA_audmgr_new_const_split(ZEVA_voice *voice, const char *block, int64_t bytes, int64_t audio_bytes,
                                         const char *post, int64_t post_bytes, int64_t file_offset)
{
    (void)voice;
    if (!post)
        return NULL;
    return _read(block, bytes, post, post_bytes, audio_bytes, file_offset);
}

ZEVA_audmgr *ZEVA_audmgr_new_const(ZEVA_voice *voice, const char *block)
{
    /* the caller vouches for the block */
    if (voice && ZEVA_voice_audio_on_disk(voice)) {
        const char *post = (const char *)ZEVA_voice_data_pstaudio(voice);
        if (!block || !post)
            return NULL;
        uint32_t head[4];
        memcpy(head, block, sizeof head);
        int64_t audio = head[3] == ZEVA_CODEC_LINEAR ? _pad4(2 * (int64_t)head[1]) : _pad4(head[1]);
        return _read(block, INT64_MAX / 4, post, INT64_MAX / 4, audio, ZEVA_voice_audio_file_offset(voice));
    }
    return _read(block, INT64_MAX / 4, NULL, 0, 0, 0);
}

void ZEVA_audmgr_delete(ZEVA_audmgr *audmgr)
{
    if (!audmgr)
        return;
    ZUTA_dict_delete(audmgr->names);
    if (audmgr->owns) {
        ZUTA_free(audmgr->start);
        ZUTA_free(audmgr->length);
        ZUTA_free(audmgr->val_a);
        ZUTA_free(audmgr->val_b);
        ZUTA_free(audmgr->samples);
        ZUTA_free(audmgr->coded);
    }
    ZEVA_speexenc_delete((ZEVA_speexenc *)audmgr->speex_enc);
    ZEVA_celtenc_delete((ZEVA_celtenc *)audmgr->celt_enc);
    ZUTA_free(audmgr);
}

/* ---- the voice's store ---- */

int ZEVA_audmgr_samplerate(const ZEVA_voice *voice)
{
    const ZEVA_audmgr *m = ZEVA_voice_audmgr(voice);
    return m ? m->srate : 0;
}

ZEVA_dspctrl *ZEVA_audmgr_dspctrl(const ZEVA_voice *voice)
{
    ZEVA_audmgr *m = ZEVA_voice_audmgr(voice);
    return m ? &m->dspctrl : NULL;
}
