/* The audio buffer handed to callers: 16-bit mono samples at one rate, a
   time-aligned transcription whose texts live in one pool, one prosody
   record per phone, and the parameter outputs of the decoders. Buffers are
   reused between utterances: clearing keeps storage up to fixed limits.
   A buffer over a voice data block views the block's samples and pool and
   copies them into owned storage on its first growth. G.711 conversion and
   the buffer's block of the voice image live here too; files are waveio's. */
#ifndef ZEVA_ABUF_H
#define ZEVA_ABUF_H

#include <stdint.h>

#include "voice/voice_desc.h"
#include "zuta/floatarray.h"
#include "zuta/intarray.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ZEVA_ABUF_TRANS {
    ZEVA_ABUF_TRANS_PHONE = 0,
    ZEVA_ABUF_TRANS_WORD = 1,
    ZEVA_ABUF_TRANS_MARK = 2,
    ZEVA_ABUF_TRANS_ERROR = 3,
    ZEVA_ABUF_TRANS_TYPES = 4
} ZEVA_ABUF_TRANS;

typedef enum ZEVA_ABUF_TRANS_STATUS {
    ZEVA_ABUF_TRANS_STATUS_NODSP = 0,
    ZEVA_ABUF_TRANS_STATUS_DSPTODO = 1,
    ZEVA_ABUF_TRANS_STATUS_DSPDONE = 2
} ZEVA_ABUF_TRANS_STATUS;

/* Prosody record of one phone: its targets, the values of the unit that
   was chosen, and the modification requested (factors, 0 for none). */
typedef struct ZEVA_abuf_dsp {
    int32_t status; /* ZEVA_ABUF_TRANS_STATUS */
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
    char *name;         /* in the pool, or a separate bare phone name */
    int32_t type;       /* ZEVA_ABUF_TRANS */
    float start;        /* seconds from the first sample */
    float end;
    ZEVA_abuf_dsp *dsp; /* phones only; NULL in a view */
    char *phone;        /* full phone text (name + stress + syllable) in the pool, else NULL */
} ZEVA_abuf_trans;

/* Invariant: wav_done <= wav_sz; a capacity of 0 means the storage is not
   owned (a view into voice data, or none yet). */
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
    int32_t trans_sz_type[ZEVA_ABUF_TRANS_TYPES];
    int32_t trans_mem;
    ZEVA_abuf_trans *trans;
    int32_t dsps_mem;
    ZEVA_abuf_dsp *dsps;
    ZUTA_floatarray *lsps;
    int32_t lpcsize;
    ZUTA_intarray *framesizes;
    ZUTA_floatarray *exc;
    /* The storage actually held. The capacities above keep the figures of
       the fixed growth steps callers see; the storage behind them grows
       geometrically, so that a long utterance copies each sample, entry,
       record and text byte a bounded number of times. wav_cap counts the
       samples at wav_store, and holds only while that is still wav. */
    int16_t *wav_store;
    int32_t wav_cap;
    int32_t trans_char_cap;
    int32_t trans_cap;
    int32_t dsps_cap;
} ZEVA_abuf;

/* Life cycle. */
ZEVA_abuf *ZEVA_abuf_new(int srate);
/* Read-only view of an audio-buffer block; NULL when the block breaks its
   own rules (negative counts, types out of range or not matching the phone
   count, pool texts missing). */
ZEVA_abuf *ZEVA_abuf_new_const(const char *block);
/* The same, refusing (NULL) a block that claims more than bytes. */
ZEVA_abuf *ZEVA_abuf_new_const_sz(const char *block, int32_t bytes);
/* byte count / 2 samples copied from 16-bit native-order data. */
ZEVA_abuf *ZEVA_abuf_new_pythonstr(const char *bytes, int nbytes, int srate);
ZEVA_abuf *ZEVA_abuf_copy(const ZEVA_abuf *ab);
void ZEVA_abuf_delete(ZEVA_abuf *ab);
void ZEVA_abuf_clear(ZEVA_abuf *ab);

/* Filling. wav_extend makes room for n more samples, leaving wav_sz to the
   caller; trans_append returns the name bytes stored (without the NUL). */
void ZEVA_abuf_wav_extend(ZEVA_abuf *ab, int n);
/* Frees the samples the buffer owns and takes w, n samples from
   ZUTA_calloc, as its own with capacity n (NULL and 0 leave it none);
   wav_sz is left to the caller. */
void ZEVA_abuf_wav_adopt(ZEVA_abuf *ab, int16_t *w, int n);
int ZEVA_abuf_trans_append(ZEVA_abuf *ab, const char *name, int len, int type,
                           float start, float end, float mid);
ZEVA_abuf *ZEVA_abuf_append(ZEVA_abuf *dest, const ZEVA_abuf *src);

/* Reading; out-of-range indices give 0, NULL, "", -1.0 or
   ZEVA_ABUF_TRANS_ERROR. */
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
/* Stress character and syllable digit - '1' of a full phone text; 0 else. */
int ZEVA_abuf_trans_phone_stress(const ZEVA_abuf_trans *t);
int ZEVA_abuf_trans_phone_sylval(const ZEVA_abuf_trans *t);

/* G.711. The array functions return new storage the caller frees with
   ZUTA_free (NULL for an empty or missing input). */
unsigned char ZEVA_abuf_ulaw_sample(int16_t s);
unsigned char ZEVA_abuf_alaw_sample(int16_t s);
unsigned char *ZEVA_abuf_ulaw(const ZEVA_abuf *ab);
unsigned char *ZEVA_abuf_alaw(const ZEVA_abuf *ab);
int16_t *ZEVA_abuf_ulaw2short(const unsigned char *bytes, int n);
int16_t *ZEVA_abuf_alaw2short(const unsigned char *bytes, int n);

/* Voice image block: four descriptors; the fill functions return the
   position after what they wrote. */
int ZEVA_abuf_desc_sz(const ZEVA_abuf *ab);
ZEVA_voice_desc *ZEVA_abuf_fill_desc(const ZEVA_abuf *ab, ZEVA_voice_desc *desc);
int32_t ZEVA_abuf_data_sz(const ZEVA_abuf *ab);
char *ZEVA_abuf_fill_data(const ZEVA_abuf *ab, char *dst);

void TEMP_print_abuf_trans(const ZEVA_abuf *ab);

#ifdef __cplusplus
}
#endif

#endif
