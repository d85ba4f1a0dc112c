/* Fixing the search's decisions: nominees are traced back where all paths
   converge, at pipe breaks and at the last time step; usel variants are
   re-searched; save mode keeps storage bounded for long utterances. The
   audio manager reads the decisions through the accessors. */
#ifndef ZEVA_NOMINEE_H
#define ZEVA_NOMINEE_H

#include "unitsel/lattice.h"

#ifdef __cplusplus
extern "C" {
#endif

/* After the join pass of t; 1 when fixed by convergence, else 0. */
int ZEVA_ltcmgr_set_nominees(ZEVA_spurt *spurt, int t);
void ZEVA_ltcmgr_set_pipe_break(ZEVA_spurt *spurt, int t);
void ZEVA_ltcmgr_save_cnvg_slot(ZEVA_ltcmgr *ltcmgr, int t);
void ZEVA_ltcmgr_save_pipe_slot(ZEVA_ltcmgr *ltcmgr, int t);

ZEVA_ltc_slot *ZEVA_ltcmgr_nominee(ZEVA_ltc *ltc);
int ZEVA_ltcmgr_nominee_tkid(const ZEVA_ltc *ltc, int i);
int ZEVA_ltcmgr_nb(const ZEVA_voice *voice, const ZEVA_ltc *ltc);
int ZEVA_ltcmgr_pipe(const ZEVA_ltc *ltc);
int ZEVA_ltcmgr_no_break(const ZEVA_ltc *ltc);
/* Table of the chosen units, in the utterance's info buffer. */
const char *TEMP_lattice_result(ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
