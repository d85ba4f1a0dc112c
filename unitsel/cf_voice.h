/* The cost architecture and cost matrices of a voice: the _mgr operations
   applied to the voice's own architecture (a NULL voice or a voice without
   one gives 0, NULL or 0.0). They stand on the voice's accessors
   ZEVA_voice_cfmgr, ZEVA_voice_set_cfmgr and ZEVA_voice_featmgr, which
   voice.h announces with ZEVA_VOICE_COST_MANAGERS. */
#ifndef ZEVA_CF_VOICE_H
#define ZEVA_CF_VOICE_H

#include "unitsel/cf.h"
#include "voice/voice.h"

#if defined(ZEVA_VOICE_COST_MANAGERS) && defined(ZEVA_VOICE_FEATMGR)

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the voice's architecture; tij gets one zero per phone. */
ZEVA_cfmgr *ZEVA_cfmgr_add_cfmgr(ZEVA_voice *voice, int32_t capacity, int32_t matrix_capacity,
                                 int32_t keep_dmnames);
int ZEVA_cfmgr_add_cf(ZEVA_voice *voice, const char *name, int32_t name_len, const char *measure,
                      int32_t measure_len, const char *pre, int32_t pre_len, const char *post, int32_t post_len,
                      const char *matrix, int32_t matrix_len);
int ZEVA_cfmgr_set_weights(ZEVA_voice *voice, const char *name, int32_t len, float extw, float scale);
int ZEVA_cfmgr_set_params(ZEVA_voice *voice, const char *name, int32_t len, const char *text, int32_t text_len);
int ZEVA_cfmgr_set_prn(ZEVA_voice *voice, const char *name, int32_t len, int32_t flag);
int ZEVA_cfmgr_get_prn(ZEVA_voice *voice, const char *name, int32_t len);
int ZEVA_cfmgr_set_tij(ZEVA_voice *voice, const char *phone, int32_t len, float value);
float ZEVA_cfmgr_get_tij(ZEVA_voice *voice, const char *phone, int32_t len);
void ZEVA_cfmgr_set_calc(ZEVA_voice *voice, int32_t mode);
int32_t ZEVA_cfmgr_get_calc(const ZEVA_voice *voice);
int32_t ZEVA_cfmgr_no_tgts(const ZEVA_voice *voice);
int32_t ZEVA_cfmgr_no_joins(const ZEVA_voice *voice);
float ZEVA_cfmgr_get_weights(const ZEVA_voice *voice, const char *name, int32_t len);
float ZEVA_cfmgr_get_scaling(const ZEVA_voice *voice, const char *name, int32_t len);
const ZEVA_cf *ZEVA_cfmgr_cfstr(const ZEVA_voice *voice, const char *name, int32_t len);
const char *ZEVA_cfmgr_cost_name(const ZEVA_voice *voice, int32_t idx);
ZEVA_cmtx *ZEVA_cfmgr_cmtx(const ZEVA_voice *voice, const char *name);
int ZEVA_cfmgr_finalise(ZEVA_voice *voice);
int ZEVA_cmtxmgr_add_cmtx(ZEVA_voice *voice, const char *name, int32_t x, int32_t n);
int ZEVA_cmtxmgr_set_cost(ZEVA_voice *voice, const char *name, int32_t s, int32_t c1, int32_t c2, float value);
void TEMP_print_cost_architecture(ZEVA_voice *voice);

#ifdef __cplusplus
}
#endif

#endif /* ZEVA_VOICE_COST_MANAGERS */

#endif
