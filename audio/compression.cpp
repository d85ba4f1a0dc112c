/* Speex and CELT codec objects, the frame stream of a coded recording and
   the range decoding the audio store's fetches use. CELT runs on libopus's
   custom mode, whose bitstream is not the one of CELT 0.11. */
#include "audio/compression.h"

#include <stdio.h>
#include <string.h>

#include <speex/speex.h>

#include "audio/abuf.h"
#include "audio/lsp_estimate.h"
#include "dsp/celttrack.h"
#include "zuta/array.h"

/* Speex codes speech at 8 to 32 kHz; far beyond that a rate is a damaged
   image, whose buffers would grow by ten seconds of it at a time. */
enum { _SPEEX_WARMUP = 40, _CELT_WARMUP = 20, _SPEEX_MAX_RATE = 192000 };

// Codec 2 is narrowband and 1 is wideband; every other value ends up in ultra-wideband, so callers
// must have settled that the codec is a Speex one before they get here.
static int _speex_mode_id(int codec)
{
    return codec == 2 ? SPEEX_MODEID_NB : codec == 1 ? SPEEX_MODEID_WB : SPEEX_MODEID_UWB;
}

// One frame is 20 ms at the mode's own rate: 160 samples at 8 kHz, 320 at 16 kHz, 640 at 32 kHz.
int ZEVA_speex_frame_size(int codec) { return codec == 2 ? 160 : codec == 1 ? 320 : 640; }
// Samples by which decoded output lags the input. The decoder subtracts this from the origin it
// returns, so that callers can index by positions in the original recording.
int ZEVA_speex_delay(int codec) { return codec == 2 ? 80 : codec == 1 ? 223 : 509; }

/* ---- Speex ---- */

ZEVA_speexenc *ZEVA_speexenc_new(float quality, int codec, int srate)
{
    // The upper bound also keeps 2 * srate, the starting size of the output, well within an int32:
    // 384000 bytes at most.
    if (srate <= 0 || srate > _SPEEX_MAX_RATE)
        return NULL;
    ZEVA_speexenc *e = (ZEVA_speexenc *)ZUTA_calloc(sizeof *e, 1);
    if (!e)
        return NULL;
    // The codec alone picks the mode and with it the frame size; srate is only told to the library
    // below.
    e->state = speex_encoder_init(speex_lib_get_mode(_speex_mode_id(codec)));
    if (!e->state) {
        ZUTA_free(e);
        return NULL;
    }
    speex_bits_init(&e->bits);
    // Integer settings are passed by pointer to spx_int32_t and the VBR quality by pointer to
    // float. The library reads through an untyped pointer, so a variable of another type would be
    // misread without a compile error.
    spx_int32_t v = srate;
    speex_encoder_ctl(e->state, SPEEX_SET_SAMPLING_RATE, &v);
    // With a variable bit rate the frames differ in length, which is why each one is stored behind
    // its own length byte.
    v = 1;
    speex_encoder_ctl(e->state, SPEEX_SET_VBR, &v);
    float q = quality;
    speex_encoder_ctl(e->state, SPEEX_SET_VBR_QUALITY, &q);
    v = 10;
    speex_encoder_ctl(e->state, SPEEX_SET_COMPLEXITY, &v);
    spx_int32_t n = 0;
    speex_encoder_ctl(e->state, SPEEX_GET_FRAME_SIZE, &n);
    e->frame_size = n;
    e->quality = quality;
    e->codec = codec;
    e->srate = srate;
    e->out_cap = 2 * srate;
    // Two bytes per sample give 320 bytes even for the smallest frame (160 samples), above the 255
    // that the encoder lets speex_bits_write produce.
    e->frame_bytes = (char *)ZUTA_calloc(2, (size_t)(n > 0 ? n : 1));
    e->frame = (float *)ZUTA_calloc(sizeof(float), (size_t)(n > 0 ? n : 1));
    e->out = (unsigned char *)ZUTA_calloc(1, (size_t)e->out_cap);
    // All failures after the codec state exists are gathered here, so one delete releases state,
    // bits and buffers together.
    if (n <= 0 || !e->frame_bytes || !e->frame || !e->out) {
        ZEVA_speexenc_delete(e);
        return NULL;
    }
    return e;
}

// The decoder starts in plain mode, writing samples to the buffer's wav. ZEVA_set_lsp switches it
// over to line spectral output.
ZEVA_speexdec *ZEVA_speexdec_new(int codec, int srate)
{
    if (srate <= 0 || srate > _SPEEX_MAX_RATE)
        return NULL;
    ZEVA_speexdec *d = (ZEVA_speexdec *)ZUTA_calloc(sizeof *d, 1);
    if (!d)
        return NULL;
    d->state = speex_decoder_init(speex_lib_get_mode(_speex_mode_id(codec)));
    if (!d->state) {
        ZUTA_free(d);
        return NULL;
    }
    speex_bits_init(&d->bits);
    if (srate >= 24000)
        fprintf(stderr, "WARNING: using Speex at high sample rates is not advised\n");
    spx_int32_t v = srate;
    speex_decoder_ctl(d->state, SPEEX_SET_SAMPLING_RATE, &v);
    v = 1;
    speex_decoder_ctl(d->state, SPEEX_SET_ENH, &v);
    spx_int32_t n = 0;
    speex_decoder_ctl(d->state, SPEEX_GET_FRAME_SIZE, &n);
    d->frame_size = n;
    d->codec = codec;
    d->srate = srate;
    // Only narrowband gets subframe and LPC sizes. For the other codecs they stay 0 from the
    // calloc, and ZEVA_set_lsp turns those decoders down.
    if (codec == 2) {
        d->nbsubframes = 4;
        d->lpcsize = 10;
    }
    // A frame's length comes from one byte, so 256 bytes hold the longest possible frame.
    d->frame_bytes = (char *)ZUTA_calloc(1, 256);
    d->frame = (float *)ZUTA_calloc(sizeof(float), (size_t)(n > 0 ? n : 1));
    if (n <= 0 || !d->frame_bytes || !d->frame) {
        ZEVA_speexdec_delete(d);
        return NULL;
    }
    return d;
}

// Needs an object whose state and bits were both initialised; the constructor frees the bare
// struct itself when it fails earlier than that.
void ZEVA_speexenc_delete(ZEVA_speexenc *enc)
{
    if (!enc)
        return;
    speex_bits_destroy(&enc->bits);
    speex_encoder_destroy(enc->state);
    ZUTA_free(enc->frame_bytes);
    ZUTA_free(enc->frame);
    ZUTA_free(enc->out);
    ZUTA_free(enc);
}

void ZEVA_speexdec_delete(ZEVA_speexdec *dec)
{
    if (!dec)
        return;
    speex_bits_destroy(&dec->bits);
    speex_decoder_destroy(dec->state);
    ZUTA_free(dec->frame_bytes);
    ZUTA_free(dec->frame);
    ZUTA_free(dec->lsp);
    ZEVA_lspest_delete(dec->est);
    ZUTA_free(dec);
}

// Turns on LSP output for a narrowband decoder: from then on ZEVA_audmgr_speex_decode fills the
// buffer's exc, lsps and framesizes instead of wav. The array holds one frame, 4 subframes of 10
// values, and stays owned by the decoder; a second call returns the same array.
float *ZEVA_set_lsp(ZEVA_speexdec *dec)
{
    if (!dec || dec->codec != 2 || dec->nbsubframes <= 0)
        return NULL;
    if (dec->lsp)
        return dec->lsp;
    float *lsp = (float *)ZUTA_calloc(sizeof(float), (size_t)(dec->nbsubframes * dec->lpcsize));
    ZEVA_lspest *est = ZEVA_lspest_new(dec->lpcsize, dec->frame_size, dec->nbsubframes);
    // Array and estimator are attached together or not at all, so a non-NULL lsp is enough for the
    // decode loop to rely on est. A failure leaves the decoder in plain mode.
    if (!lsp || !est) {
        ZUTA_free(lsp);
        ZEVA_lspest_delete(est);
        return NULL;
    }
    /* the estimate works on the signal before the output high-pass */
    spx_int32_t off = 0;
    speex_decoder_ctl(dec->state, SPEEX_SET_HIGHPASS, &off);
    dec->lsp = lsp;
    dec->est = est;
    return lsp;
}

int ZEVA_speex_nbsubframes(const ZEVA_speexdec *dec) { return dec ? dec->nbsubframes : 0; }
int ZEVA_speex_lpcsize(const ZEVA_speexdec *dec) { return dec ? dec->lpcsize : 0; }

/* ---- CELT ---- */

int ZEVA_celt_frame_size(int srate)
{
    // The listed rates get frames of about 20 ms: 960 / 48000 is exactly 20 ms, 864 / 44100 is
    // 19.6 ms and 480 / 22050 is 21.8 ms. 24000 has no entry of its own and takes the 512 of the
    // default.
    switch (srate) {
    case 48000: return 960;
    case 44100: return 864;
    case 32000: return 640;
    case 22050: return 480;
    case 16000: return 320;
    case 8000: return 160;
    default: return 512;
    }
}

int ZEVA_celt_default_kbps(int srate)
{
    // Kilobits per second. 24000 falls to the default and so gets the same 48 as 32000.
    switch (srate) {
    case 48000: return 64;
    case 44100: return 58;
    case 32000: return 48;
    case 22050: return 36;
    case 16000: return 30;
    case 8000: return 24;
    default: return 48;
    }
}

int ZEVA_celt_rate_supported(int srate)
{
    /* Checked under AddressSanitizer with coded speech and with random
       frames. 8000 and 16000 write past the decoder's stack frame, other
       rates with 512-sample frames are refused or trip the library's
       assertions (an abort), except 24000. */
    switch (srate) {
    case 22050:
    case 24000:
    case 32000:
    case 44100:
    case 48000: return 1;
    default: return 0;
    }
}

// The caller owns the mode and must keep it alive as long as the encoder or decoder created from
// it, since those refer to it.
static OpusCustomMode *_celt_mode(int srate, int frame)
{
    int err = 0;
    OpusCustomMode *m = opus_custom_mode_create(srate, frame, &err);
    if (!m)
        fprintf(stderr, "ERROR: failed to create Celt mode, message '%s'\n", opus_strerror(err));
    return m;
}

ZEVA_celtenc *ZEVA_celtenc_new_bitrate(int complexity, int codec, int srate, int kbps)
{
    ZEVA_celtenc *e = (ZEVA_celtenc *)ZUTA_calloc(sizeof *e, 1);
    if (!e)
        return NULL;
    e->codec = codec;
    e->srate = srate;
    e->complexity = complexity;
    // For any other codec the object is an empty shell with no library encoder;
    // ZEVA_audmgr_celt_encode sees the NULL enc and returns 0.
    if (codec != 8)
        return e;
    if (!ZEVA_celt_rate_supported(srate) || kbps <= 0) {
        ZUTA_free(e);
        return NULL;
    }
    int n = ZEVA_celt_frame_size(srate);
    /* the length byte holds at most 255 */
    int64_t maxb = ((int64_t)n * kbps * 1000 / srate + 4) / 8;
    // At 48000 Hz and 64 kbps a frame has 960 * 64000 / 48000 = 1280 bits, giving 160 bytes. At
    // the same rate 102 kbps gives exactly 255 and is the highest accepted; 103 gives 258 and is
    // refused.
    if (maxb > 255 || maxb < 1) {
        ZUTA_free(e);
        return NULL;
    }
    /* at 32000 Hz the library's decoded output saturates for streams coded
       with any complexity above 0 */
    if (srate == 32000 && complexity > 0)
        complexity = 0;
    // Replaces the value stored above, so the field shows the complexity really used.
    e->complexity = complexity;
    e->frame_size = n;
    e->max_bytes = (int32_t)maxb;
    e->mode = _celt_mode(srate, n);
    if (!e->mode) {
        ZUTA_free(e);
        return NULL;
    }
    int err = 0;
    // One channel: recordings are mono, and frame counts samples, not interleaved pairs.
    e->enc = opus_custom_encoder_create(e->mode, 1, &err);
    if (!e->enc) {
        fprintf(stderr, "ERROR: failed to create Celt custom encoder, message: '%s'\n", opus_strerror(err));
        ZEVA_celtenc_delete(e);
        return NULL;
    }
    opus_custom_encoder_ctl(e->enc, OPUS_SET_COMPLEXITY(complexity));
    opus_custom_encoder_ctl(e->enc, OPUS_SET_BITRATE(kbps * 1000));
    e->out_cap = 2 * srate;
    e->frame_bytes = (unsigned char *)ZUTA_calloc(1, 256);
    e->frame = (int16_t *)ZUTA_calloc(sizeof(int16_t), (size_t)n);
    e->out = (unsigned char *)ZUTA_calloc(1, (size_t)e->out_cap);
    if (!e->frame_bytes || !e->frame || !e->out) {
        ZEVA_celtenc_delete(e);
        return NULL;
    }
    return e;
}

ZEVA_celtenc *ZEVA_celtenc_new(int complexity, int codec, int srate)
{
    return ZEVA_celtenc_new_bitrate(complexity, codec, srate, ZEVA_celt_default_kbps(srate));
}

ZEVA_celtdec *ZEVA_celtdec_new(int codec, int srate)
{
    ZEVA_celtdec *d = (ZEVA_celtdec *)ZUTA_calloc(sizeof *d, 1);
    if (!d)
        return NULL;
    d->codec = codec;
    d->srate = srate;
    // As with the encoder, another codec gives a shell without a library decoder, which the decode
    // and band functions treat as having nothing to offer.
    if (codec != 8)
        return d;
    if (!ZEVA_celt_rate_supported(srate)) {
        ZUTA_free(d);
        return NULL;
    }
    int n = ZEVA_celt_frame_size(srate);
    d->frame_size = n;
    // An eighth of a frame, 120 samples at 48000 Hz, is subtracted from the origin the decode
    // returns.
    d->delay = n / 8;
    d->mode = _celt_mode(srate, n);
    if (!d->mode) {
        ZUTA_free(d);
        return NULL;
    }
    int err = 0;
    d->dec = opus_custom_decoder_create(d->mode, 1, &err);
    if (!d->dec) {
        fprintf(stderr, "ERROR: Failed to create Celt custom decoder, message '%s'\n", opus_strerror(err));
        ZEVA_celtdec_delete(d);
        return NULL;
    }
    d->frame_bytes = (unsigned char *)ZUTA_calloc(1, 256);
    d->frame = (float *)ZUTA_calloc(sizeof(float), (size_t)n);
    if (!d->frame_bytes || !d->frame) {
        ZEVA_celtdec_delete(d);
        return NULL;
    }
    return d;
}

void ZEVA_celtenc_delete(ZEVA_celtenc *enc)
{
    if (!enc)
        return;
    // The encoder goes before the mode it refers to. Both are tested because the constructor also
    // calls this on a half-built object.
    if (enc->enc)
        opus_custom_encoder_destroy(enc->enc);
    if (enc->mode)
        opus_custom_mode_destroy(enc->mode);
    ZUTA_free(enc->frame_bytes);
    ZUTA_free(enc->frame);
    ZUTA_free(enc->out);
    ZUTA_free(enc);
}

void ZEVA_celtdec_delete(ZEVA_celtdec *dec)
{
    if (!dec)
        return;
    if (dec->dec)
        opus_custom_decoder_destroy(dec->dec);
    if (dec->mode)
        opus_custom_mode_destroy(dec->mode);
    ZUTA_free(dec->frame_bytes);
    ZUTA_free(dec->frame);
    ZUTA_free(dec->bands);
    ZUTA_free(dec->mdcts);
    ZUTA_free(dec);
}

// Turns on band output for the decodes that follow. Each call replaces the array, so a pointer
// from an earlier call is dead afterwards; if the allocation fails, bands is NULL and the band
// output is off again.
float *ZEVA_set_bands(ZEVA_celtdec *dec)
{
    int n = ZEVA_celt_no_bands(dec);
    if (n < 1)
        return NULL;
    ZUTA_free(dec->bands);
    dec->bands = (float *)ZUTA_calloc(sizeof(float), n);
    return dec->bands;
}

// Optional companion of the bands array. n must cover ZEVA_celt_framesize(srate) values, because
// _band_outputs copies one whole analysis frame into it. An earlier array is freed.
float *ZEVA_set_mdcts(ZEVA_celtdec *dec, int n)
{
    if (!dec || !dec->dec || n < 1)
        return NULL;
    ZUTA_free(dec->mdcts);
    dec->mdcts = (float *)ZUTA_calloc(sizeof(float), n);
    return dec->mdcts;
}

int ZEVA_celt_no_bands(const ZEVA_celtdec *dec)
{
    return dec && dec->dec ? ZEVA_celt_band_count(dec->srate) + 1 : 0;
}

int ZEVA_celt_get_overlap(const ZEVA_celtdec *dec) { return dec && dec->dec ? ZEVA_celt_overlap(dec->srate) : 0; }

/* The band outputs of samples [from, ab's end): the band-domain analysis
   appended to ab's exc, lsps and framesizes. */
static void _band_outputs(ZEVA_celtdec *dec, ZEVA_abuf *ab, int from)
{
    // The decoder must have a bands array and the buffer all three output arrays; otherwise the
    // decode yields samples only.
    if (!dec->bands || !ab->exc || !ab->lsps || !ab->framesizes || from > ab->wav_sz)
        return;
    ZEVA_track *t = ZEVA_track_new(1, ZEVA_TRACK_CELT);
    // The analysis runs over the decoded samples, not over the coded stream, so it covers
    // everything appended since from in one pass.
    if (t && ZEVA_track_celt_analyse(t, ab->wav + from, ab->wav_sz - from, dec->srate)) {
        // base is read before the append. The track's frame positions count from its own start, so
        // with 4800 values already in exc a position of 480 is stored as 5280.
        int base = ZUTA_floatarray_sz(ab->exc), F = ZEVA_celt_framesize(dec->srate), w = t->lpcsize;
        int nf = ZUTA_intarray_sz(t->frames);
        ab->lpcsize = w;
        ZUTA_array_append(ab->exc, t->exc->data, ZUTA_floatarray_sz(t->exc));
        ZUTA_array_append(ab->lsps, t->lsps->data, ZUTA_floatarray_sz(t->lsps));
        for (int i = 0; i < nf; i++)
            ZUTA_intarray_add(ab->framesizes, base + ZUTA_intarray_idx(t->frames, i));
        if (nf > 0) {
            // The decoder's own arrays end up with the last analysed frame, found by skipping nf -
            // 1 rows.
            memcpy(dec->bands, (float *)t->lsps->data + (size_t)(nf - 1) * (size_t)w, sizeof(float) * (size_t)w);
            if (dec->mdcts)
                memcpy(dec->mdcts, (float *)t->exc->data + (size_t)(nf - 1) * (size_t)F, sizeof(float) * (size_t)F);
        }
    }
    ZEVA_track_delete(t);
}

/* ---- encoding ---- */

/* The coded output back to 2 x srate bytes, emptied. */
static int _out_reset(unsigned char **out, int32_t *cap, int32_t *filled, int32_t srate)
{
    // A buffer that grew for a long recording is brought back to its starting size, so one long
    // item does not hold memory for the rest of the build.
    if (*cap > 2 * srate || !*out) {
        unsigned char *p = (unsigned char *)ZUTA_calloc(1, (size_t)(2 * srate));
        // The new block is obtained before the old one is freed; on failure the old pointer and
        // its capacity still belong together.
        if (!p)
            return 0;
        ZUTA_free(*out);
        *out = p;
        *cap = 2 * srate;
    }
    *filled = 0;
    return 1;
}

/* Appends one frame of L bytes, growing the output in steps of 2 x srate:
   by half its size at least, so that a long recording is not copied over
   and over, and always by enough for the frame (at a low rate one step
   can be shorter than a frame). */
static int _out_put(unsigned char **out, int32_t *cap, int32_t *filled, int32_t srate, const unsigned char *b,
                    int L)
{
    // Room is needed for the length byte, the L bytes and one spare.
    if ((int64_t)*filled + L + 1 >= *cap) {
        int64_t step = 2 * (int64_t)srate, want = (int64_t)*filled + L + 2;
        if (want < *cap + *cap / 2)
            want = *cap + *cap / 2;
        // With srate 48000 the step is 96000. A full buffer of 96000 wants 144000 and one step to
        // 192000 is enough; at 384000 it wants 576000, so the increase is rounded up to two steps.
        int64_t ncap = *cap + step;
        if (ncap < want)
            ncap = *cap + (want - *cap + step - 1) / step * step;
        // Capacity and fill are int32 fields, so growth past that range is refused and the encode
        // fails.
        if (ncap > INT32_MAX)
            return 0;
        unsigned char *p = (unsigned char *)ZUTA_realloc(*out, (size_t)ncap);
        if (!p)
            return 0;
        *out = p;
        *cap = (int32_t)ncap;
    }
    (*out)[*filled] = (unsigned char)L;
    // The length byte followed by its payload is the whole stream format; _Walk reads it back the
    // same way.
    memcpy(*out + *filled + 1, b, (size_t)L);
    *filled += L + 1;
    return 1;
}

// Codes a recording into enc->out, replacing the previous result. An odd last byte is ignored.
// After a 0 the output may hold only the first frames and should not be used.
int ZEVA_audmgr_speex_encode(ZEVA_speexenc *enc, const int16_t *samples, int bytes)
{
    if (!enc || bytes < 0 || (bytes > 1 && !samples))
        return 0;
    if (!_out_reset(&enc->out, &enc->out_cap, &enc->filled, enc->srate))
        return 0;
    // F whole frames are followed by one more that carries the rest, padded with zeros. 400
    // samples in frames of 160 give 160, 160 and 80; 320 samples give two full frames and a silent
    // third, and an empty recording gives one silent frame.
    const int N = enc->frame_size, n = bytes / 2, F = n / N;
    for (int f = 0; f <= F; f++) {
        int have = f < F ? N : n - F * N;
        for (int i = 0; i < N; i++)
            enc->frame[i] = i < have ? (float)samples[(int64_t)f * N + i] : 0.0f;
        // Each frame is packed by itself, so it starts on a byte boundary and can be stepped over
        // by its length byte alone.
        speex_bits_reset(&enc->bits);
        speex_encode(enc->state, enc->frame, &enc->bits);
        /* the length byte holds at most 255 */
        if (speex_bits_nbytes(&enc->bits) > 255) {
            fprintf(stderr, "ERROR: Speex frame longer than 255 bytes while encoding. Aborting.\n");
            return 0;
        }
        int L = speex_bits_write(&enc->bits, enc->frame_bytes, 255);
        if (!_out_put(&enc->out, &enc->out_cap, &enc->filled, enc->srate, (const unsigned char *)enc->frame_bytes,
                      L))
            return 0;
    }
    return 1;
}

// Same framing and the same contract as the Speex encoder, but CELT takes the 16-bit samples
// directly.
int ZEVA_audmgr_celt_encode(ZEVA_celtenc *enc, const int16_t *samples, int bytes)
{
    if (!enc || !enc->enc || bytes < 0 || (bytes > 1 && !samples))
        return 0;
    if (!_out_reset(&enc->out, &enc->out_cap, &enc->filled, enc->srate))
        return 0;
    const int N = enc->frame_size, n = bytes / 2, F = n / N;
    for (int f = 0; f <= F; f++) {
        int have = f < F ? N : n - F * N;
        // The last frame may have no samples left, and samples may then be NULL, so the copy is
        // skipped and the whole frame is zeroed.
        if (have)
            memcpy(enc->frame, samples + (int64_t)f * N, sizeof(int16_t) * (size_t)have);
        memset(enc->frame + have, 0, sizeof(int16_t) * (size_t)(N - have));
        int L = opus_custom_encode(enc->enc, enc->frame, N, enc->frame_bytes, enc->max_bytes);
        // A negative L is a library error code. A length over 255 is none, so a generic internal
        // error is passed on for the message.
        if (L < 0 || L > 255) {
            fprintf(stderr, "ERROR: Celt failed with message '%s' while encoding. Aborting.\n",
                    opus_strerror(L < 0 ? L : OPUS_INTERNAL_ERROR));
            return 0;
        }
        if (!_out_put(&enc->out, &enc->out_cap, &enc->filled, enc->srate, enc->frame_bytes, L))
            return 0;
    }
    return 1;
}

// The bytes stay owned by the encoder. The next encode may move or overwrite them, so copy them
// out before coding another recording.
unsigned char *ZEVA_audmgr_speex_encode_compressed(const ZEVA_speexenc *enc) { return enc ? enc->out : NULL; }
int ZEVA_audmgr_speex_encode_compressed_filled(const ZEVA_speexenc *enc) { return enc ? enc->filled : 0; }
unsigned char *ZEVA_audmgr_celt_encode_compressed(const ZEVA_celtenc *enc) { return enc ? enc->out : NULL; }
int ZEVA_audmgr_celt_encode_compressed_filled(const ZEVA_celtenc *enc) { return enc ? enc->filled : 0; }

/* ---- decoding ---- */

namespace {

/* Walks the frames of a stream; a frame that does not fit ends it. */
struct _Walk {
    const unsigned char *in;
    // pos is the offset of the next length byte.
    int64_t sz, pos = 0;
    _Walk(const unsigned char *i, int64_t n) : in(i), sz(n) {}
    // Hands out a pointer into the stream, not a copy. On false nothing has moved, neither pos nor
    // the outputs. A zero length is a valid, empty frame.
    bool next(const unsigned char **b, int *L)
    {
        if (!in || pos >= sz)
            return false;
        int l = in[pos];
        // With 10 bytes in all, pos 4 and a length of 6, the frame would end at 11, so the walk
        // stops there.
        if (pos + 1 + l > sz)
            return false;
        *b = in + pos + 1;
        *L = l;
        pos += 1 + l;
        return true;
    }
};

/* The decoding range: frames skipped before the warm-up, the target size
   (-1 for none), and room for the frames still in the stream. */
struct _Range {
    int64_t skipped = 0, target = -1, frames = 0;
};

// Positions the walk W frames ahead of offset, because a decoder started in mid-stream needs that
// run to settle. With N 320, W 40, offset 20000 and len 1000, skip is 7200; 23 frames are passed
// over, so decoding starts at 7360 with a target of 14120 samples, up to 21480. The extra frame in
// the target covers the codec's delay.
_Range _start(_Walk &w, int N, int W, int offset, int len)
{
    _Range r;
    if (len > 0)
        r.target = (int64_t)len + (int64_t)(W + 1) * N;
    // Negative when offset lies within the warm-up; nothing is skipped then and decoding starts at
    // the first frame.
    int64_t skip = (int64_t)offset - (int64_t)W * N;
    const unsigned char *b;
    int L;
    // Skipping reads only length bytes and decodes nothing, so a late range costs little more than
    // an early one.
    while (r.skipped < skip) {
        int64_t keep = w.pos;
        if (!w.next(&b, &L)) {
            w.pos = keep;
            break;
        }
        r.skipped += N;
    }
    /* count what is left, to size the outputs once */
    _Walk c = w;
    // The count runs on a copy of the walk, leaving w at the first frame to decode, and stops once
    // the target is passed.
    while (c.next(&b, &L) && (r.target < 0 || r.frames * N <= r.target))
        r.frames++;
    return r;
}

// Samples of two rates must not share a buffer, so a differing one is cleared before it takes the
// new rate. The decoders call this only once a first frame is there, so an unusable stream does
// not disturb the buffer.
void _match_rate(ZEVA_abuf *ab, int srate, bool say)
{
    if (ab->srate == srate)
        return;
    if (say)
        fprintf(stderr, "ERROR: ab->rate %d != %d\n", ab->srate, srate);
    ZEVA_abuf_clear(ab);
    ab->srate = srate;
}

/* Room for n more samples; false when the buffer cannot grow. */
bool _room(ZEVA_abuf *ab, int64_t n)
{
    if (ab->wav_sz + n <= ab->wav_mem)
        return true;
    // Keeps the cast and the + 1 below within an int.
    if (n >= INT32_MAX)
        return false;
    /* the buffer grows only while size + n reaches its capacity */
    ZEVA_abuf_wav_extend(ab, (int)n + 1);
    // Whether the growth worked is read from the buffer itself.
    return ab->wav_sz + n <= ab->wav_mem;
}

} // namespace

// Takes the last subframe's row off the lsps, or whatever is there if that is less than a row.
// After three frames of 4 x 10 values, 120 become 110. framesizes keeps its entry.
static void _drop_last_lsp(ZEVA_speexdec *dec, ZEVA_abuf *ab)
{
    if (!dec->lsp || !ab->lsps)
        return;
    int sz = ZUTA_floatarray_sz(ab->lsps), p = dec->lpcsize;
    if (sz > 0)
        ZUTA_floatarray_delete_range(ab->lsps, sz - (sz < p ? sz : p), sz < p ? sz : p);
}

// Appends the decoded range and returns the position in the recording of the first sample added;
// it is negative at the start because of the delay. For wideband, offset 20000 with 7360 samples
// skipped returns 7137, so the requested sample lies 12863 into the new output, and the caller has
// to cut there.
int ZEVA_audmgr_speex_decode(ZEVA_speexdec *dec, const unsigned char *input, int bufsz, int offset, int len,
                             ZEVA_abuf *ab)
{
    if (!dec || !ab)
        return 0;
    const int N = dec->frame_size, D = ZEVA_speex_delay(dec->codec);
    if (bufsz <= 0 || !input) {
        _drop_last_lsp(dec, ab);
        return -D;
    }
    _Walk w(input, bufsz);
    _Range r = _start(w, N, _SPEEX_WARMUP, offset, len);
    const bool lsp = dec->lsp != NULL;
    const int k = dec->nbsubframes, p = dec->lpcsize;
    bool first = true;
    const unsigned char *b;
    int L;
    while (w.next(&b, &L)) {
        if (first) {
            _match_rate(ab, dec->srate, false);
            // The product is checked so that the casts to int below hold. Reserving for all
            // counted frames at once avoids repeated growth in the loop.
            if (lsp && r.frames * N * p < INT32_MAX) {
                ZUTA_floatarray_extend(ab->exc, (int)(r.frames * N));
                if (ab->lsps) {
                    ZUTA_floatarray_extend(ab->lsps, (int)(r.frames * k * p));
                    ZUTA_array_extend(ab->framesizes, (int)(r.frames * k));
                }
            } else if (!lsp && !_room(ab, r.frames * N)) {
                break;
            }
            first = false;
        }
        memcpy(dec->frame_bytes, b, (size_t)L);
        speex_bits_read_from(&dec->bits, dec->frame_bytes, L);
        if (!lsp) {
            if (!_room(ab, N))
                break;
            // Decodes straight into the free tail of the buffer; wav_sz moves only after success,
            // so a bad frame is zeroed and left uncounted.
            spx_int16_t *out = ab->wav + ab->wav_sz;
            if (speex_decode_int(dec->state, &dec->bits, out) < 0) {
                memset(out, 0, sizeof(int16_t) * (size_t)N);
                break;
            }
            ab->wav_sz += N;
            // The target is tested after each frame, so output can run past it by up to one frame.
            if (r.target >= 0 && ab->wav_sz > r.target)
                break;
            continue;
        }
        if (speex_decode(dec->state, &dec->bits, dec->frame) < 0 || !ab->exc)
            break;
        // The place to write is kept as an index and turned into a pointer only after the growth,
        // which may move the data.
        int e0 = ZUTA_floatarray_sz(ab->exc);
        if (!ZUTA_floatarray_extend(ab->exc, N) || !ZUTA_floatarray_extendsz(ab->exc, N))
            break;
        float *exc = ZUTA_floatarray_idxptr(ab->exc, e0);
        ZEVA_lspest_frame(dec->est, dec->frame, dec->lsp, exc);
        if (ab->lsps && ab->framesizes) {
            int fs = ZUTA_intarray_sz(ab->framesizes);
            // framesizes holds running end positions, not sizes. With frames of 160 and 4
            // subframes the first adds 40, 80, 120 and 160, and the next continues with 200.
            int32_t last = fs > 0 ? ZUTA_intarray_idx(ab->framesizes, fs - 1) : 0;
            int l0 = ZUTA_floatarray_sz(ab->lsps);
            if (!ZUTA_floatarray_extend(ab->lsps, k * p) || !ZUTA_floatarray_extendsz(ab->lsps, k * p))
                break;
            memcpy(ZUTA_floatarray_idxptr(ab->lsps, l0), dec->lsp, sizeof(float) * (size_t)(k * p));
            for (int j = 0; j < k; j++)
                ZUTA_intarray_add(ab->framesizes, last + (j + 1) * N / k);
        }
        // In this mode wav stays untouched, so progress is measured on exc.
        if (r.target >= 0 && ZUTA_floatarray_sz(ab->exc) > r.target)
            break;
    }
    _drop_last_lsp(dec, ab);
    return (int)(r.skipped - D);
}

// Range decoding as for Speex, with the same kind of return value, followed by the band analysis
// when it is turned on. A decoder without a library object gives 0.
int ZEVA_audmgr_celt_decode(ZEVA_celtdec *dec, const unsigned char *input, int bufsz, int offset, int len,
                            ZEVA_abuf *ab)
{
    if (!dec || !ab || !dec->dec)
        return 0;
    const int N = dec->frame_size, D = dec->delay;
    if (bufsz <= 0 || !input)
        return -D;
    _Walk w(input, bufsz);
    _Range r = _start(w, N, _CELT_WARMUP, offset, len);
    // Marks where the new samples begin, so that audio already in the buffer is not analysed
    // again.
    const int from = ab->wav_sz;
    bool first = true;
    const unsigned char *b;
    int L;
    while (w.next(&b, &L)) {
        if (first) {
            _match_rate(ab, dec->srate, true);
            if (!_room(ab, r.frames * N))
                break;
            first = false;
        }
        if (!_room(ab, N))
            break;
        memcpy(dec->frame_bytes, b, (size_t)L);
        /* the int16 entry: the float one overruns at some rates */
        int got = opus_custom_decode(dec->dec, dec->frame_bytes, L, ab->wav + ab->wav_sz, N);
        // A damaged frame ends the decode; the frames before it are kept and still analysed below.
        if (got < 0) {
            fprintf(stderr, "ERROR: Celt decode error, corrupted stream?\n");
            break;
        }
        ab->wav_sz += N;
        if (r.target >= 0 && ab->wav_sz > r.target)
            break;
    }
    // Done once after the loop, so the analysis sees one continuous stretch of signal.
    _band_outputs(dec, ab, from < ab->wav_sz ? from : ab->wav_sz);
    return (int)(r.skipped - D);
}

// Anything but 8 counts as Speex. The run is in frames: 40 wideband frames are 12800 samples.
int ZEVA_codec_warmup_frames(int codec) { return codec == 8 ? _CELT_WARMUP : _SPEEX_WARMUP; }

// Round trip of the encoder's last output: offset 0 skips nothing and len 0 sets no target, so the
// whole stream is decoded and the result is minus the codec's delay.
int TEMP_speex_decode_test(ZEVA_speexdec *dec, const ZEVA_speexenc *enc, ZEVA_abuf *ab)
{
    if (!enc)
        return 0;
    return ZEVA_audmgr_speex_decode(dec, enc->out, enc->filled, 0, 0, ab);
}

// The CELT counterpart; a decoder made for another codec gives 0.
int TEMP_celt_decode_test(ZEVA_celtdec *dec, const ZEVA_celtenc *enc, ZEVA_abuf *ab)
{
    if (!enc)
        return 0;
    return ZEVA_audmgr_celt_decode(dec, enc->out, enc->filled, 0, 0, ab);
}
