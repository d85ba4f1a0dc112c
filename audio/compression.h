/* Codec objects of a coded audio store: Speex (narrow-, wide- and
   ultra-wideband, through libspeex) and CELT (codec 8, through libopus's
   custom mode), the length-prefixed frame stream of one recording, and the
   decoding of any sample range of such a stream into an audio buffer. The
   store (audio/audio.cpp) owns the encoders; the utterance owns the
   decoders of its fetches.

   A coded stream is frames one after another, each a length byte L and
   the L bytes of one codec frame; the last frame is padded with zeros.
   Decoding a range starts W frames early (40 Speex, 20 CELT) so that the
   decoder settles, and returns where ab's first sample lies in the
   recording. */
#ifndef ZEVA_COMPRESSION_H
#define ZEVA_COMPRESSION_H

#include <stdint.h>

#include <opus/opus_custom.h>
#include <speex/speex_bits.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_abuf ZEVA_abuf;
typedef struct ZEVA_lspest ZEVA_lspest;

typedef struct ZEVA_speexenc {
    SpeexBits bits;
    void *state;
    int32_t frame_size;
    char *frame_bytes; /* 2 x frame size */
    float *frame;
    unsigned char *out; /* coded output */
    int32_t out_cap;    /* starts at 2 x srate */
    int32_t filled;
    float quality;
    int32_t codec;
    int32_t srate;
} ZEVA_speexenc;

typedef struct ZEVA_speexdec {
    SpeexBits bits;
    void *state;
    int32_t frame_size;
    char *frame_bytes;
    float *frame;
    int32_t codec;
    int32_t srate;
    float *lsp;          /* parameter-output mode: nbsubframes x lpcsize, NULL when off */
    int32_t nbsubframes; /* 4 narrowband, else 0 */
    int32_t lpcsize;     /* 10 narrowband, else 0 */
    ZEVA_lspest *est;    /* the analysis behind the parameter outputs */
} ZEVA_speexdec;

typedef struct ZEVA_celtenc {
    OpusCustomEncoder *enc;
    int32_t frame_size;
    unsigned char *frame_bytes;
    int16_t *frame;
    unsigned char *out;
    int32_t out_cap;
    int32_t filled;
    int32_t complexity;
    int32_t codec;
    int32_t srate;
    OpusCustomMode *mode;
    int32_t max_bytes; /* per coded frame, at most 255 */
} ZEVA_celtenc;

typedef struct ZEVA_celtdec {
    OpusCustomDecoder *dec;
    int32_t frame_size;
    unsigned char *frame_bytes;
    float *frame;
    int32_t codec;
    int32_t srate;
    int32_t delay; /* frame size / 8 */
    OpusCustomMode *mode;
    float *bands; /* band output: amplitudes of the last frame, then its short-block count; NULL off */
    float *mdcts; /* its normalised spectrum, frame size values; NULL off */
} ZEVA_celtdec;

/* Speex: codec 1 wideband, 2 narrowband, any other ultra-wideband. NULL
   for a rate <= 0 or above 192000, or when the library gives no state. */
ZEVA_speexenc *ZEVA_speexenc_new(float quality, int codec, int srate);
ZEVA_speexdec *ZEVA_speexdec_new(int codec, int srate);
void ZEVA_speexenc_delete(ZEVA_speexenc *enc);
void ZEVA_speexdec_delete(ZEVA_speexdec *dec);
/* Samples per frame and decoder delay of a Speex codec. */
int ZEVA_speex_frame_size(int codec);
int ZEVA_speex_delay(int codec);

/* CELT frames by rate: 48000 960, 44100 864, 32000 640, 22050 480,
   16000 320, 8000 160, any other 512. The installed library misbehaves
   (writes past its stack, hangs, asserts) at several of these, also on
   damaged streams, so only the rates it codes safely are supported; the
   constructors give NULL for the others, and an empty object (no library
   objects) for a codec other than 8. */
int ZEVA_celt_frame_size(int srate);
int ZEVA_celt_rate_supported(int srate);
/* Band-output mode of a CELT decoder. The band domain is the engine's own
   (dsp/celttrack.h): decoding still writes samples, and with bands set
   each decoded frame is also analysed, handing out per frame its band
   amplitudes and short-block count (0) as a row of ab's lsps (lpcsize =
   bands + 1), its normalised spectrum into ab's exc and its end into
   framesizes, the track layout of a band-domain track (one silent frame
   first); the last frame's values are also left in bands and mdcts.
   set_bands / set_mdcts allocate the outputs (zeroed; NULL for an empty
   object or a count below 1); no_bands is the row width, get_overlap the
   transform's overlap in samples. */
float *ZEVA_set_bands(ZEVA_celtdec *dec);
float *ZEVA_set_mdcts(ZEVA_celtdec *dec, int n);
int ZEVA_celt_no_bands(const ZEVA_celtdec *dec);
int ZEVA_celt_get_overlap(const ZEVA_celtdec *dec);
int ZEVA_celt_default_kbps(int srate);
/* NULL also when the bit rate would need more than 255 bytes a frame. */
ZEVA_celtenc *ZEVA_celtenc_new_bitrate(int complexity, int codec, int srate, int kbps);
ZEVA_celtenc *ZEVA_celtenc_new(int complexity, int codec, int srate);
ZEVA_celtdec *ZEVA_celtdec_new(int codec, int srate);
void ZEVA_celtenc_delete(ZEVA_celtenc *enc);
void ZEVA_celtdec_delete(ZEVA_celtdec *dec);

/* Code bytes / 2 samples into the encoder's output (reset first). 1 when
   every frame was coded; 0 (with a message on stderr) when one failed, the
   output then holding the frames coded before it. */
int ZEVA_audmgr_speex_encode(ZEVA_speexenc *enc, const int16_t *samples, int bytes);
int ZEVA_audmgr_celt_encode(ZEVA_celtenc *enc, const int16_t *samples, int bytes);
unsigned char *ZEVA_audmgr_speex_encode_compressed(const ZEVA_speexenc *enc);
int ZEVA_audmgr_speex_encode_compressed_filled(const ZEVA_speexenc *enc);
unsigned char *ZEVA_audmgr_celt_encode_compressed(const ZEVA_celtenc *enc);
int ZEVA_audmgr_celt_encode_compressed_filled(const ZEVA_celtenc *enc);

/* Decode the part of a stream of bufsz bytes that covers offset .. offset
   + len samples of the recording (len 0: to the end) into ab, plus the
   warm-up before and a frame's margin after. Returns the position in the
   recording of ab's first decoded sample (negative: the decoder delay).
   The walk stops at a frame that does not fit the stream or that the
   library refuses. A buffer at another rate is cleared and takes the
   decoder's. */
int ZEVA_audmgr_speex_decode(ZEVA_speexdec *dec, const unsigned char *input, int bufsz, int offset, int len,
                             ZEVA_abuf *ab);
int ZEVA_audmgr_celt_decode(ZEVA_celtdec *dec, const unsigned char *input, int bufsz, int offset, int len,
                            ZEVA_abuf *ab);
/* Frames a range decode starts before the first one its offset needs:
   40 for the Speex codecs (1-3), 20 for CELT (8). */
int ZEVA_codec_warmup_frames(int codec);
/* The whole coded output of enc decoded into ab. */
int TEMP_speex_decode_test(ZEVA_speexdec *dec, const ZEVA_speexenc *enc, ZEVA_abuf *ab);
int TEMP_celt_decode_test(ZEVA_celtdec *dec, const ZEVA_celtenc *enc, ZEVA_abuf *ab);

/* Parameter-output mode of a narrowband Speex decoder: set_lsp turns it
   on (returns the nbsubframes x lpcsize zeroed LSP output; NULL for other
   modes). Decoding then hands out, per frame, the excitation into ab's
   exc and, when ab has lsps, each subframe's LSPs lagged by one subframe
   into lsps and its end position into framesizes; no samples. The LSPs
   are estimated from the decoded signal (order lpcsize, radians), and the
   excitation is the decoded signal filtered by their inverse, so that
   filtering it with them gives back the decoded samples. */
float *ZEVA_set_lsp(ZEVA_speexdec *dec);
int ZEVA_speex_nbsubframes(const ZEVA_speexdec *dec);
int ZEVA_speex_lpcsize(const ZEVA_speexdec *dec);

#ifdef __cplusplus
}
#endif

#endif
