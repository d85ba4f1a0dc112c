/* The audio store of a unit-selection voice: named recordings ("recorded
   spurts") as 16-bit samples (linear) or coded frames, with the join
   controls that choose how units are joined. Built in memory by the voice
   builder, written as one block of the voice image and read back in place;
   a split image leaves the audio in the voice file and fetches read it on
   demand. */
#ifndef ZEVA_AUDIO_H
#define ZEVA_AUDIO_H

#include <stdint.h>

#include "voice/voice_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_spurt ZEVA_spurt;
typedef struct ZEVA_abuf ZEVA_abuf;
typedef struct ZUTA_dict ZUTA_dict;

typedef enum ZEVA_CODEC {
    ZEVA_CODEC_LINEAR = 0,
    ZEVA_CODEC_SPEEX_WB = 1,
    ZEVA_CODEC_SPEEX_NB = 2,
    ZEVA_CODEC_SPEEX_UWB = 3,
    ZEVA_CODEC_CELT_0_11 = 8
} ZEVA_CODEC;

/* Rates a store read from an image may have, in Hz. */
enum { ZEVA_AUDMGR_MIN_SRATE = 8000, ZEVA_AUDMGR_MAX_SRATE = 96000 };

/* Join controls; every store gets the defaults when made or read. */
typedef struct ZEVA_dspctrl {
    int32_t mode;         /* 0 overlap + pitch-synchronous warp, 2 overlap only, else no fade */
    int32_t fade_variant; /* debug joiner's fade curve */
    int32_t spare;
    float max_warp;       /* 1.1 */
    float min_warp;       /* 0.9 */
    int32_t debug;
    int32_t dump;
    float overlap;        /* seconds; 0 gives srate/2000 samples */
    float lag_range;      /* seconds */
    int32_t join_method;  /* 0 time domain */
} ZEVA_dspctrl;

typedef struct ZEVA_audmgr {
    int32_t owns;      /* 1 built in memory, 0 viewing an image */
    int32_t codec;     /* ZEVA_CODEC */
    int32_t capacity;  /* recorded spurts */
    int32_t count;
    int32_t audio_cap; /* samples (linear) or bytes (coded) */
    int32_t audio_used;
    ZUTA_dict *names;  /* name id k is entry k-1 */
    int32_t *start;
    int32_t *length;
    float *val_a, *val_b;
    int32_t srate;
    int16_t *samples;
    unsigned char *coded;
    ZEVA_dspctrl dspctrl;
    void *speex_enc, *celt_enc;
    int64_t file_offset; /* audio start in the voice file when kept there */
} ZEVA_audmgr;

/* Only ZEVA_CODEC_LINEAR stores can be made for now (no encoders yet):
   other codecs, negative sizes or a rate <= 0 give NULL. add_audmgr logs
   why to the voice's error buffer and then keeps the voice's old store. */
ZEVA_audmgr *ZEVA_audmgr_new_empty(int codec, int capacity, int audio_cap, int srate);
ZEVA_audmgr *ZEVA_audmgr_add_audmgr(ZEVA_voice *voice, int codec, int capacity, int audio_cap, int srate);
/* nbytes / 2 samples. 0 without a store, with a full or read-only store, an
   empty or known name, or (with a message) when the samples do not fit
   the audio capacity; nothing is stored then. */
int ZEVA_audmgr_addspt(ZEVA_voice *voice, const char *name, const int16_t *samples, int nbytes, float val_a,
                       float val_b);
int ZEVA_audmgr_addspt_enc(ZEVA_voice *voice, int codec, const char *name, const unsigned char *bytes, int nbytes,
                           float val_a, float val_b);
/* Appends the whole recording, decoded, to abuf; 1 when found. A coded
   store has no decoder yet: its fetches give 0. Audio left in the voice
   file is read through spurt's open file. */
int ZEVA_audmgr_get_spt(ZEVA_spurt *spurt, ZEVA_voice *voice, ZEVA_abuf *abuf, const char *name);
/* Fetches a range of a recording into abuf (cleared first); sets the
   utterance's fetch origin (decode_offset). A linear store delivers the
   whole recording with origin 0, as a view of the store's samples (or
   read from spurt's audio file into samples abuf then owns). 1 when the
   name is known and the audio could be had. */
int _audmgr_get_partialspt(ZEVA_spurt *spurt, const ZEVA_audmgr *audmgr, ZEVA_abuf *abuf, const char *name,
                           int offset, int length);

/* Image block. data_sz gives, when asked, the size up to the audio and up
   to its end (0 without a store). A store with no recordings is written
   as no store (one zero word). The writer returns NULL for a store whose
   audio stayed in the voice file. */
int64_t ZEVA_audmgr_data_sz(const ZEVA_audmgr *audmgr, int64_t *pre_audio, int64_t *post_audio);
int32_t ZEVA_audmgr_desc_sz(const ZEVA_audmgr *audmgr);
int64_t ZEVA_audmgr_sz_postaudio(const ZEVA_audmgr *audmgr);
char *ZEVA_audmgr_fill_data(const ZEVA_audmgr *audmgr, char *out);
ZEVA_voice_desc *ZEVA_audmgr_fill_desc(const ZEVA_audmgr *audmgr, ZEVA_voice_desc *desc);
/* Store viewing a block of bytes; NULL for count 0 or a damaged block (the
   _sz form checks every count against bytes; the block is 4-aligned). */
ZEVA_audmgr *ZEVA_audmgr_new_const(ZEVA_voice *voice, const char *block);
ZEVA_audmgr *ZEVA_audmgr_new_const_sz(ZEVA_voice *voice, const char *block, int64_t bytes);
/* Split image: the rows before the audio in block, audio_bytes of audio
   (padding included) left in the voice file at file_offset, and the names
   at post. */
ZEVA_audmgr *ZEVA_audmgr_new_const_split(ZEVA_voice *voice, const char *block, int64_t bytes, int64_t audio_bytes,
                                         const char *post, int64_t post_bytes, int64_t file_offset);
void ZEVA_audmgr_delete(ZEVA_audmgr *audmgr);

/* The voice's store (NULL without one), its rate (0 without a store) and
   join controls (NULL without a store). The setter (voice/voice.cpp) takes
   the store over and deletes the one it replaces. */
ZEVA_audmgr *ZEVA_voice_audmgr(const ZEVA_voice *voice);
void ZEVA_voice_set_audmgr(ZEVA_voice *voice, ZEVA_audmgr *audmgr);
int ZEVA_audmgr_samplerate(const ZEVA_voice *voice);
ZEVA_dspctrl *ZEVA_audmgr_dspctrl(const ZEVA_voice *voice);

#ifdef __cplusplus
}
#endif

#endif
