/* The label-field map of a unit-selection voice and the label writer:
   which target features make up a parametric label line, in which order,
   with which literal text before each value and which value substitutions.
   ZEVA_spurt_set_hts writes an utterance's labels from its target rows
   after feature extraction: full-context lines for synthesis, or label
   files with times for training. The map is built by the caller; it is
   not part of the voice image. */
#ifndef QUIL_HTS_HTSFEAT_H
#define QUIL_HTS_HTSFEAT_H

#include <stdint.h>

#include "front/spurt.h"
#include "unitsel/features.h"
#include "zuta/dict.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ZEVA_HTS_MODE { ZEVA_HTS_MODE_MONO = 0, ZEVA_HTS_MODE_FULL = 1, ZEVA_HTS_MODE_SYNTH = 2 } ZEVA_HTS_MODE;

/* Field kinds. */
enum { ZEVA_HTS_FIELD_DICT = 0, ZEVA_HTS_FIELD_NUMBER = 1, ZEVA_HTS_FIELD_BOOL = 2, ZEVA_HTS_FIELD_DUMMY = 3 };

typedef struct ZEVA_htsmgr_field {
    int32_t kind;
    int32_t feature; /* position in the architecture; unused by dummies */
    char *name;
    char *prefix;
    int32_t min, max; /* stored for number fields, not applied */
    ZUTA_dict *mapping; /* NULL until the first mapping */
    char **replacements; /* of mapping word id k at k - 1 */
    int32_t mapping_cap;
} ZEVA_htsmgr_field;

typedef struct ZEVA_htsmgr {
    int32_t owns;
    ZEVA_featmgr *featmgr; /* borrowed */
    ZEVA_htsmgr_field *fields;
    int32_t count;
    int32_t capacity;
} ZEVA_htsmgr;

/* Dummy fields and missing dictionary words; read at every use. The
   engine never writes it. */
extern const char *ZEVA_HTS_DUMMYVAL;

/* NULL for capacity < 0. */
ZEVA_htsmgr *ZEVA_htsmgr_new_empty(ZEVA_featmgr *featmgr, int32_t capacity);
void ZEVA_htsmgr_delete(ZEVA_htsmgr *map);
/* A new map of no_feats fields over the voice's architecture, replacing
   (and freeing) the voice's earlier one; NULL without a voice. */
ZEVA_htsmgr *ZEVA_htsmgr_add_htsmgr(ZEVA_voice *voice, int32_t no_feats);
/* 1 appended; 0 for no map, a full map, a feature not in the architecture
   or a fixed-point one. A name beginning with 'X' makes a dummy field. */
int ZEVA_htsmgr_set_feat(ZEVA_voice *voice, const char *name, int32_t name_len, const char *delim,
                         int32_t delim_len, int32_t min, int32_t max);
/* 1 stored; 0 for a field index outside the map or an empty word. */
int ZEVA_htsmgr_set_mapping(ZEVA_voice *voice, int32_t hidx, const char *fromstr, int32_t fromstr_len,
                            const char *tostr, int32_t tostr_len);
void ZEVA_voice_delete_htsmgr(ZEVA_voice *voice);
/* Fields in use; 0 without a map. */
int ZEVA_htsmgr_no_feats(const ZEVA_voice *voice);

/* The labels into the utterance's label buffer (ZEVA_spurt_hts): 1
   written, 0 for no map or fields, no target rows or a unit without a
   vector (a partial text stays). */
int ZEVA_spurt_set_hts(ZEVA_spurt *spurt, int mode);

void TEMP_print_hts_architecture(const ZEVA_voice *voice);

#ifdef __cplusplus
}
#endif

#endif
