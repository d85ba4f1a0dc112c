/* The codec objects of coded audio stores: Speex and CELT encoders and
   decoders, coding 16-bit samples given as bytes into a frame stream, and
   decoding a range of such a stream (bytes) into an audio buffer. */
%{
#include "audio/compression.h"
%}

typedef struct ZEVA_speexenc ZEVA_speexenc;
typedef struct ZEVA_speexdec ZEVA_speexdec;
typedef struct ZEVA_celtenc ZEVA_celtenc;
typedef struct ZEVA_celtdec ZEVA_celtdec;

/* Samples and streams come as bytes objects; the count may not reach past them. */
%typemap(in) const int16_t *pcm {
    if (!PyBytes_Check($input))
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'bytes'");
    $1 = ($1_ltype)(void *)PyBytes_AS_STRING($input);
}
%typemap(typecheck) const int16_t *pcm = char *;
%typemap(check) int pcm_nbytes {
    if ($1 < 0 || $1 > PyBytes_GET_SIZE(swig_obj[1]))
        SWIG_exception_fail(SWIG_ValueError, "in method '$symname', argument $argnum is beyond the bytes given");
}
%typemap(in) const unsigned char *stream {
    if (!PyBytes_Check($input))
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'bytes'");
    $1 = ($1_ltype)PyBytes_AS_STRING($input);
}
%typemap(typecheck) const unsigned char *stream = char *;
%typemap(check) int stream_nbytes {
    if ($1 < 0 || $1 > PyBytes_GET_SIZE(swig_obj[1]))
        SWIG_exception_fail(SWIG_ValueError, "in method '$symname', argument $argnum is beyond the bytes given");
}

%{
typedef struct { const unsigned char *p; int n; } ZEVAPy_coded;
/* the coded output of an encoder as Python bytes */
static ZEVAPy_coded ZEVAPy_speex_coded(const ZEVA_speexenc *enc)
{
    ZEVAPy_coded c = {ZEVA_audmgr_speex_encode_compressed(enc), ZEVA_audmgr_speex_encode_compressed_filled(enc)};
    return c;
}
static ZEVAPy_coded ZEVAPy_celt_coded(const ZEVA_celtenc *enc)
{
    ZEVAPy_coded c = {ZEVA_audmgr_celt_encode_compressed(enc), ZEVA_audmgr_celt_encode_compressed_filled(enc)};
    return c;
}
%}
%typemap(out) ZEVAPy_coded { $result = PyBytes_FromStringAndSize((const char *)$1.p, $1.p ? $1.n : 0); }
%rename(ZEVA_audmgr_speex_encode_compressed) ZEVAPy_speex_coded;
%rename(ZEVA_audmgr_celt_encode_compressed) ZEVAPy_celt_coded;
ZEVAPy_coded ZEVAPy_speex_coded(const ZEVA_speexenc *enc);
ZEVAPy_coded ZEVAPy_celt_coded(const ZEVA_celtenc *enc);

ZEVA_speexenc *ZEVA_speexenc_new(float quality, int codec, int srate);
ZEVA_speexdec *ZEVA_speexdec_new(int codec, int srate);
void ZEVA_speexenc_delete(ZEVA_speexenc *enc);
void ZEVA_speexdec_delete(ZEVA_speexdec *dec);
int ZEVA_speex_frame_size(int codec);
int ZEVA_speex_delay(int codec);
int ZEVA_celt_frame_size(int srate);
int ZEVA_celt_rate_supported(int srate);
ZEVA_celtenc *ZEVA_celtenc_new_bitrate(int complexity, int codec, int srate, int kbps);
ZEVA_celtenc *ZEVA_celtenc_new(int complexity, int codec, int srate);
ZEVA_celtdec *ZEVA_celtdec_new(int codec, int srate);
void ZEVA_celtenc_delete(ZEVA_celtenc *enc);
void ZEVA_celtdec_delete(ZEVA_celtdec *dec);

int ZEVA_audmgr_speex_encode(ZEVA_speexenc *enc, const int16_t *pcm, int pcm_nbytes);
int ZEVA_audmgr_celt_encode(ZEVA_celtenc *enc, const int16_t *pcm, int pcm_nbytes);
int ZEVA_audmgr_speex_encode_compressed_filled(const ZEVA_speexenc *enc);
int ZEVA_audmgr_celt_encode_compressed_filled(const ZEVA_celtenc *enc);
int ZEVA_audmgr_speex_decode(ZEVA_speexdec *dec, const unsigned char *stream, int stream_nbytes, int offset,
                             int len, ZEVA_abuf *ab);
int ZEVA_audmgr_celt_decode(ZEVA_celtdec *dec, const unsigned char *stream, int stream_nbytes, int offset,
                            int len, ZEVA_abuf *ab);
float *ZEVA_set_lsp(ZEVA_speexdec *dec);
int ZEVA_speex_nbsubframes(const ZEVA_speexdec *dec);
int ZEVA_speex_lpcsize(const ZEVA_speexdec *dec);
