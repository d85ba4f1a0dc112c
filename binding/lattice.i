/* The lattice search step by step: reset and forced tokens, then per time
   step the mark-up rules, symbolic pruning, target and join passes and the
   nominee step; the time steps, slots and nominees for inspection; and the
   table of the chosen units. Time steps are borrowed handles into the
   utterance's lattice, valid until its next reset. */
%{
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "unitsel/prune.h"
#include "unitsel/rules.h"
%}

typedef struct ZEVA_spurt ZEVA_spurt;
typedef struct ZEVA_ltc ZEVA_ltc;

void ZEVA_ltcmgr_reset(ZEVA_spurt *spurt);
void ZEVA_ltcmgr_set_tkid(ZEVA_spurt *spurt);
void ZEVA_ltcmgr_rules(ZEVA_spurt *spurt, int t);
void ZEVA_prnmgr_symprn(ZEVA_spurt *spurt, int t);
void ZEVA_prnmgr_set_symprn_pass(ZEVA_spurt *spurt, int value);
int ZEVA_prnmgr_get_symprn_pass(const ZEVA_spurt *spurt);
void ZEVA_ltcmgr_calc_tgt(ZEVA_spurt *spurt, int t);
void ZEVA_ltcmgr_calc_join(ZEVA_spurt *spurt, int t);
int ZEVA_ltcmgr_set_nominees(ZEVA_spurt *spurt, int t);

ZEVA_ltc *ZEVA_ltcmgr_get_ltc(const ZEVA_spurt *spurt, int t);
int ZEVA_ltcmgr_no_slots(const ZEVA_ltc *ltc);
int ZEVA_ltcmgr_slot_tkid(const ZEVA_ltc *ltc, int i);
int ZEVA_ltcmgr_nominee_tkid(const ZEVA_ltc *ltc, int i);
int ZEVA_ltcmgr_pipe(const ZEVA_ltc *ltc);
int ZEVA_ltcmgr_no_break(const ZEVA_ltc *ltc);
const char *TEMP_lattice_result(ZEVA_spurt *spurt);
