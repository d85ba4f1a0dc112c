/* The feature architecture operations applied to the voice's own
   architecture (a NULL voice, or a voice without one, gives 0, -1, "" or
   NULL). They stand on the voice's accessors ZEVA_voice_featmgr and
   ZEVA_voice_set_featmgr, which voice.h announces with
   ZEVA_VOICE_FEATMGR. */
#ifndef ZEVA_FEATURES_VOICE_H
#define ZEVA_FEATURES_VOICE_H

#include <stdint.h>

#include "unitsel/features.h"
#include "voice/voice.h"

#ifdef ZEVA_VOICE_FEATMGR

#ifdef __cplusplus
extern "C" {
#endif

/* A new empty architecture for the voice, replacing (and freeing) the one
   it had. */
ZEVA_featmgr *ZEVA_featmgr_add_featmgr(ZEVA_voice *voice, int32_t capacity);
/* 0 when the voice is not being built or the feature is refused. */
int ZEVA_featmgr_set_feat(ZEVA_voice *voice, const char *name, int32_t name_len, const char *level,
                          int32_t level_len, int32_t precision);
ZEVA_featmgr *ZEVA_featmgr_set_diag_lvl(ZEVA_voice *voice, int32_t level);

int32_t ZEVA_featmgr_width(const ZEVA_voice *voice);
int32_t ZEVA_featmgr_runwidth(const ZEVA_voice *voice);
int32_t ZEVA_featmgr_spurt_width(const ZEVA_spurt *spurt);
int32_t ZEVA_featmgr_no_feats(const ZEVA_voice *voice);
int32_t ZEVA_featmgr_no_run_feats(const ZEVA_voice *voice);
const char *ZEVA_featmgr_featname(const ZEVA_voice *voice, int32_t fidx);
int32_t ZEVA_featmgr_feat_width(const ZEVA_voice *voice, int32_t fidx);
int32_t ZEVA_featmgr_supidx(const ZEVA_voice *voice, int32_t fidx);
int32_t ZEVA_featmgr_fidx(const ZEVA_voice *voice, const char *name, int32_t len);
const ZEVA_feat *ZEVA_feat_featstr(const ZEVA_voice *voice, const char *name, int32_t len);
/* NULL for a position out of range. */
const ZEVA_feat *ZEVA_feat_feat(const ZEVA_voice *voice, int32_t fidx);

void ZEVA_featmgr_fx(ZEVA_spurt *spurt);
int32_t *ZEVA_featmgr_fx_lidx(ZEVA_spurt *spurt, int32_t lidx);
void ZEVA_featmgr_tk_ext(const ZEVA_voice *voice, const int32_t *vec, ZEVA_diag *diag);
void ZEVA_featmgr_tdat_ext(const ZEVA_voice *voice, int p1, int p2, int tk, ZEVA_diag *diag);
void ZEVA_featmgr_spurt_ext(const ZEVA_spurt *spurt, int32_t lidx, ZEVA_diag *diag);
/* The nominee token of time step lidx (when it has one), then the unit's
   target row, both from the first record. */
void ZEVA_featmgr_spurt_tk_ext(const ZEVA_spurt *spurt, int32_t lidx, ZEVA_diag *diag);
void TEMP_print_feature_architecture(const ZEVA_voice *voice);

#ifdef __cplusplus
}
#endif

#endif /* ZEVA_VOICE_FEATMGR */

#endif
