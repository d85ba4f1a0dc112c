/* Lattice rules from the mark-up: before a time step's candidates are
   pruned and costed, its weight and parameter rows (copies of the cost
   architecture's) are adjusted by a sentence-final f0 rule, phone-class
   rules for the spectral joins, and the usel prosody requests (pitch,
   speed, loudness), which move the unit's targets and restrict the
   candidates to a window of the unit type's statistics. */
#ifndef ZEVA_RULES_H
#define ZEVA_RULES_H

#include "unitsel/lattice.h"
#include "voice/voice_tdat.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Applies the rules to time step t: ZEVA_LTC_STATUS_EMPTY ->
   ZEVA_LTC_STATUS_RULES. */
void ZEVA_ltcmgr_rules(ZEVA_spurt *spurt, int t);
/* One usel window rule for cost function cf at time step t: value and var
   are the request's texts, n the unit type's token count, stats the
   type's statistics of the function's value, invert 1 for requests that
   act inversely on the value (speed), scale the function's 1/10^d. 1 when
   applied; 0 when refused (statistics missing: logged). */
int setparams(ZEVA_spurt *spurt, int t, const char *value, const char *var, int cf, int n,
              const ZEVA_voice_type_stats_vals *stats, int invert, float scale);

#ifdef __cplusplus
}
#endif

#endif
