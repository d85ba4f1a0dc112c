/* Unit-selection voice: for now the part of its interface the utterance
   stands on (dictionaries, unit type, build state, feature widths, the
   voice file), over a record that grows with the voice's own builders. */
#ifndef ZEVA_VOICE_H
#define ZEVA_VOICE_H

#include "front/ZEVA_buf.h"
#include "zuta/dict.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;

/* A voice being built: building 1, seven editable dictionaries (size 100,
   loc factor 1), an error buffer (step 512, no maximum). */
ZEVA_voice *ZEVA_voice_new_empty(void);
void ZEVA_voice_delete(ZEVA_voice *voice);
void ZEVA_voice_buildfinished(ZEVA_voice *voice);
/* Sets the unit type and the number of sub-units to k. */
void ZEVA_voice_set_unittype(ZEVA_voice *voice, int k);
int ZEVA_voice_unittype(const ZEVA_voice *voice);
ZEVA_buf *ZEVA_voice_error(const ZEVA_voice *voice);

/* Dictionaries: words (WDICT), syllables (SDICT), phones, XML tags (XDICT),
   XML attributes (ADICT). */
ZUTA_dict *ZEVA_voice_wdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_sdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_pdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_xdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_adict(const ZEVA_voice *voice);

int ZEVA_voice_building(const ZEVA_voice *voice);
/* The header's LANGUAGE_ID value, "" when it has none. */
const char *ZEVA_voice_language(const ZEVA_voice *voice);

/* Feature architecture: finalised flag, full width (run and build
   columns), run width, diagnostics level; 0 without features. */
int ZEVA_voice_features_finalised(const ZEVA_voice *voice);
int ZEVA_voice_feat_width(const ZEVA_voice *voice);
int ZEVA_voice_feat_runwidth(const ZEVA_voice *voice);
int ZEVA_voice_feat_diaglevel(const ZEVA_voice *voice);

/* Split image: whether the token matrix and the audio stay in the voice
   file, and that file's name (NULL when none). */
int ZEVA_voice_tdat_on_disk(const ZEVA_voice *voice);
int ZEVA_voice_audio_on_disk(const ZEVA_voice *voice);
const char *ZEVA_voice_file_name(const ZEVA_voice *voice);

/* Stand-ins until the header and feature builders exist: set the
   LANGUAGE_ID value, and the feature widths and diagnostics level (marking
   the features finalised). */
void ZEVA_voice_set_language(ZEVA_voice *voice, const char *language);
void ZEVA_voice_set_feat_shape(ZEVA_voice *voice, int width, int runwidth, int diaglevel);

#ifdef __cplusplus
}
#endif

#endif
