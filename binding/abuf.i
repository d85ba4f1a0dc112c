/* The audio buffer: samples, transcription entries and prosody records,
   with the structure classes of its three records; and the voice's library
   of named buffers. */
%{
#include "audio/abuf.h"
#include "audio/abuf_library.h"
%}

/* Texts of entries point into the buffer's pool or are owned by it: Python
   may read them but not replace them. */
%immutable ZEVA_abuf_trans::name;
%immutable ZEVA_abuf_trans::phone;
%immutable ZEVA_abuf::trans_char;

%feature("nodefaultctor", "0") ZEVA_abuf;
%feature("nodefaultdtor", "0") ZEVA_abuf;
%feature("nodefaultctor", "0") ZEVA_abuf_trans;
%feature("nodefaultdtor", "0") ZEVA_abuf_trans;
%feature("nodefaultctor", "0") ZEVA_abuf_dsp;
%feature("nodefaultdtor", "0") ZEVA_abuf_dsp;

typedef struct ZEVA_abuf_dsp {
    int32_t status;
    float mid;
    float dur;
    float f0h1;
    float f0h2;
    float lognrg;
    float usel_start;
    float usel_mid;
    float usel_end;
    float usel_dur;
    float usel_f0h1;
    float usel_f0h2;
    float usel_lognrg;
    float dsp_dur;
    float dsp_f0h1;
    float dsp_f0h2;
    float dsp_lognrg;
} ZEVA_abuf_dsp;

typedef struct ZEVA_abuf_trans {
    char *name;
    int32_t type;
    float start;
    float end;
    ZEVA_abuf_dsp *dsp;
    char *phone;
} ZEVA_abuf_trans;

typedef struct ZEVA_abuf {
    int32_t wav_sz;
    int32_t wav_done;
    int32_t wav_mem;
    int32_t wav_mk;
    int32_t srate;
    int16_t *wav;
    int32_t trans_char_sz;
    int32_t trans_char_mem;
    char *trans_char;
    int32_t trans_sz;
    int32_t trans_sz_type[4];
    int32_t trans_mem;
    ZEVA_abuf_trans *trans;
    int32_t dsps_mem;
    ZEVA_abuf_dsp *dsps;
    ZUTA_floatarray *lsps;
    int32_t lpcsize;
    ZUTA_intarray *framesizes;
    ZUTA_floatarray *exc;
} ZEVA_abuf;

/* Raw 16-bit samples from a bytes object; the count may not reach past it. */
%typemap(in) const char *pcm_bytes {
    if (!PyBytes_Check($input))
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'bytes'");
    $1 = PyBytes_AS_STRING($input);
}
%typemap(typecheck) const char *pcm_bytes = char *;
%typemap(check) int pcm_nbytes {
    if ($1 < 0 || $1 > PyBytes_GET_SIZE(swig_obj[0]))
        SWIG_exception_fail(SWIG_ValueError, "in method '$symname', argument $argnum is beyond the bytes given");
}

ZEVA_abuf *ZEVA_abuf_new(int srate);
ZEVA_abuf *ZEVA_abuf_new_pythonstr(const char *pcm_bytes, int pcm_nbytes, int srate);
ZEVA_abuf *ZEVA_abuf_copy(const ZEVA_abuf *ab);
void ZEVA_abuf_delete(ZEVA_abuf *ab);
void ZEVA_abuf_clear(ZEVA_abuf *ab);
void ZEVA_abuf_wav_extend(ZEVA_abuf *ab, int n);
int ZEVA_abuf_trans_append(ZEVA_abuf *ab, const char *name, int len, int type,
                           float start, float end, float mid);
ZEVA_abuf *ZEVA_abuf_append(ZEVA_abuf *dest, const ZEVA_abuf *src);

int ZEVA_abuf_wav_sz(const ZEVA_abuf *ab);
int ZEVA_abuf_wav_srate(const ZEVA_abuf *ab);
int16_t *ZEVA_abuf_wav_data(const ZEVA_abuf *ab);
int ZEVA_abuf_wav_mk(const ZEVA_abuf *ab);
int ZEVA_abuf_wav_done(const ZEVA_abuf *ab);
int ZEVA_abuf_trans_sz(const ZEVA_abuf *ab);
int16_t ZEVA_abuf_wav(const ZEVA_abuf *ab, int i);
ZEVA_abuf_trans *ZEVA_abuf_get_trans(const ZEVA_abuf *ab, int i);
const char *ZEVA_abuf_trans_name(const ZEVA_abuf_trans *t);
int ZEVA_abuf_trans_type(const ZEVA_abuf_trans *t);
float ZEVA_abuf_trans_start(const ZEVA_abuf_trans *t);
float ZEVA_abuf_trans_end(const ZEVA_abuf_trans *t);
int ZEVA_abuf_trans_phone_stress(const ZEVA_abuf_trans *t);
int ZEVA_abuf_trans_phone_sylval(const ZEVA_abuf_trans *t);
void TEMP_print_abuf_trans(const ZEVA_abuf *ab);

/* The voice's library: add stores a copy, so the caller keeps (and frees)
   its buffer; the buffer get returns belongs to the voice. */
typedef struct ZEVA_voice ZEVA_voice;
int ZEVA_abuf_library_add(ZEVA_voice *voice, const ZEVA_abuf *ab, const char *name, int name_len,
                          const char *description, int description_len);
ZEVA_abuf *ZEVA_abuf_library_get(const ZEVA_voice *voice, const char *name, int name_len);
int ZEVA_abuf_library_size(const ZEVA_voice *voice);
const char *ZEVA_abuf_library_get_name(const ZEVA_voice *voice, int i);
const char *ZEVA_abuf_library_get_description(const ZEVA_voice *voice, int i);
