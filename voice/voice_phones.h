/* Phone table of a voice: one record per phone id with its classes,
   archiphone flag, properties, average duration, speech-API codes and four
   parameters; and the builder's dictionary additions. */
#ifndef ZEVA_VOICE_PHONES_H
#define ZEVA_VOICE_PHONES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;

typedef struct ZEVA_voice_phonerec {
    int32_t classes[3]; /* MDICT ids */
    int32_t archi;
    int32_t props[7];   /* props[0]: syllabic */
    int32_t avg_dur;    /* 1/10000 s */
    int32_t sapi_phone;
    int32_t sapi_viseme;
    int32_t params[4];
} ZEVA_voice_phonerec;

/* 1 when set. Real phones come before all archiphones; a voice that is not
   being built changes only phones it has; setting a phone again rewrites
   its record without counting it twice, but cannot change its kind. */
int ZEVA_voice_set_phone(ZEVA_voice *voice, const char *name, int len, const char *class1, int len1,
                         const char *class2, int len2, const char *class3, int len3, int archi, int p1,
                         int p2, int p3, int p4, int p5, int p6, int p7);

int ZEVA_voice_no_phones(const ZEVA_voice *voice);
int ZEVA_voice_no_aphones(const ZEVA_voice *voice);
/* The record of phone id pidx, NULL when there is none. */
const ZEVA_voice_phonerec *ZEVA_voice_phonerec_get(const ZEVA_voice *voice, int pidx);

int ZEVA_voice_phone2pidx(const ZEVA_voice *voice, const char *p, int len);
/* "-" when the id names no phone. */
const char *ZEVA_voice_pidx2phone(const ZEVA_voice *voice, int pidx);
int ZEVA_voice_phone_syllabic(const ZEVA_voice *voice, const char *p, int len);
/* Stores seconds x 10000 truncated, computed in double. */
int ZEVA_voice_set_phone_avg_dur(ZEVA_voice *voice, const char *p, int len, float seconds);
/* Average duration in seconds, -1.0 for an unknown phone. */
float ZEVA_voice_get_phone_avg_dur(const ZEVA_voice *voice, const char *p, int len);
int ZEVA_voice_set_phone_sapi(ZEVA_voice *voice, const char *p, int len, int sapi_phone, int sapi_viseme);
int ZEVA_voice_get_sapi_phone(const ZEVA_voice *voice, const char *p, int len);
int ZEVA_voice_get_sapi_viseme(const ZEVA_voice *voice, const char *p, int len);
int ZEVA_voice_set_phone_param(ZEVA_voice *voice, const char *p, int len, int n, int val);
int ZEVA_voice_get_phone_param(const ZEVA_voice *voice, const char *p, int len, int n);

int ZEVA_voice_add_xml(ZEVA_voice *voice, const char *name, int len);
int ZEVA_voice_add_xmlatt(ZEVA_voice *voice, const char *name, int len);
int ZEVA_voice_set_onset(ZEVA_voice *voice, const char *onset, int len);

void TEMP_print_voice(const ZEVA_voice *voice);

#ifdef __cplusplus
}
#endif

#endif
