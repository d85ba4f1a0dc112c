/* Target data of a voice: tokens grouped by unit type (p1, p2), with
   next-best substitution for types without tokens of their own, soft
   next-best lists that widen a type's candidates, and six prosodic
   statistics per type. A read voice views its tables in the image. */
#ifndef ZEVA_VOICE_TDAT_H
#define ZEVA_VOICE_TDAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;

typedef struct ZEVA_voice_type_stats_vals {
    float mean, sd, max, p95, p80, p65, p50, p35, p20, p05, min;
} ZEVA_voice_type_stats_vals;

/* Candidates of type (p1, p2). Without target data: 0 counts, -1 indexes,
   NULL rows; a type outside the voice's phones and sub-units: -1 or NULL. */
int ZEVA_voice_no_tkns(const ZEVA_voice *voice, int p1, int p2);
int ZEVA_voice_no_tkns_nb(const ZEVA_voice *voice, int p1, int p2);
/* Position (in int32 units) of candidate tk's row in the token matrix; left
   (may be NULL) receives the candidates stored from tk on in its group
   when the voice has soft lists. */
int ZEVA_voice_tknsidx_nb(const ZEVA_voice *voice, int p1, int p2, int tk, int *left);
/* NULL also when the token matrix stays in the voice file. */
const int32_t *ZEVA_voice_tk(const ZEVA_voice *voice, int p1, int p2, int tk);
int ZEVA_voice_tk_isnb(const ZEVA_voice *voice, int p1, int p2, int tk);
const int32_t *ZEVA_voice_tk_nb(const ZEVA_voice *voice, int p1, int p2, int tk);
int ZEVA_voice_set_nextbest(ZEVA_voice *voice, int p1, int p2, int q1, int q2);

int ZEVA_voice_softnb_setup_no_nb(ZEVA_voice *voice);
int ZEVA_voice_softnb_set_no_nb(ZEVA_voice *voice, int p1, int p2, int n);
int ZEVA_voice_softnb_get_no_nb(const ZEVA_voice *voice, int p1, int p2);
int ZEVA_voice_softnb_setup_nb(ZEVA_voice *voice);
int ZEVA_voice_softnb_set(ZEVA_voice *voice, int p1, int p2, int q1, int q2, int i);
int ZEVA_voice_softnb_get(const ZEVA_voice *voice, int p1, int p2, int i);

ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_f0p1(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_nrgp1(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_durp1(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_f0p2(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_nrgp2(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_durp2(const ZEVA_voice *voice, int p1, int p2);
/* Marks the statistics present (a voice being built fills them through the
   pointers above); 0 when the voice has no statistics table. */
int ZEVA_voice_type_stats_set(ZEVA_voice *voice);

/* Build mode: appends one row (the voice's full feature width) to the
   token buffer of unit type t; buffers grow by 200 rows. */
int ZEVA_voice_add_tkn(ZEVA_voice *voice, int t, const int32_t *row);
/* Joins the token buffers into the token matrix (a voice being built) and
   fixes the default type; 0 before the model and features are finalised. */
int ZEVA_voice_finalise_tdat(ZEVA_voice *voice);

int ZEVA_voice_no_unittypes(const ZEVA_voice *voice);
int ZEVA_voice_no_tokens(const ZEVA_voice *voice);
int ZEVA_voice_has_tdat(const ZEVA_voice *voice);
/* The token matrix in memory, NULL when none or on disk. */
const int32_t *ZEVA_voice_tdat(const ZEVA_voice *voice);
/* (p1, p2) of the first type with tokens. */
void ZEVA_voice_default_type(const ZEVA_voice *voice, int *p1, int *p2);

#ifdef __cplusplus
}
#endif

#endif
