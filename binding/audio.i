/* The audio store of a voice: building it from recordings (16-bit samples
   as bytes, or already coded bytes), its sample rate, and fetching a whole
   recording into an audio buffer. */
%{
#include "audio/audio.h"
%}

typedef struct ZEVA_audmgr ZEVA_audmgr;
typedef struct ZEVA_spurt ZEVA_spurt;
typedef struct ZEVA_voice ZEVA_voice;

/* Recordings come as bytes objects; the count may not reach past them. */
%typemap(in) const int16_t *spt_samples {
    if (!PyBytes_Check($input))
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'bytes'");
    $1 = ($1_ltype)(void *)PyBytes_AS_STRING($input);
}
%typemap(typecheck) const int16_t *spt_samples = char *;
%typemap(check) int spt_nbytes {
    if ($1 < 0 || $1 > PyBytes_GET_SIZE(swig_obj[2]))
        SWIG_exception_fail(SWIG_ValueError, "in method '$symname', argument $argnum is beyond the bytes given");
}
%typemap(in) const unsigned char *enc_bytes {
    if (!PyBytes_Check($input))
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'bytes'");
    $1 = ($1_ltype)PyBytes_AS_STRING($input);
}
%typemap(typecheck) const unsigned char *enc_bytes = char *;
%typemap(check) int enc_nbytes {
    if ($1 < 0 || $1 > PyBytes_GET_SIZE(swig_obj[3]))
        SWIG_exception_fail(SWIG_ValueError, "in method '$symname', argument $argnum is beyond the bytes given");
}

ZEVA_audmgr *ZEVA_audmgr_add_audmgr(ZEVA_voice *voice, int codec, int capacity, int audio_cap, int srate);
int ZEVA_audmgr_addspt(ZEVA_voice *voice, const char *name, const int16_t *spt_samples, int spt_nbytes,
                       float val_a, float val_b);
int ZEVA_audmgr_addspt_enc(ZEVA_voice *voice, int codec, const char *name, const unsigned char *enc_bytes,
                           int enc_nbytes, float val_a, float val_b);
int ZEVA_audmgr_get_spt(ZEVA_spurt *spurt, ZEVA_voice *voice, ZEVA_abuf *abuf, const char *name);
int ZEVA_audmgr_samplerate(const ZEVA_voice *voice);
