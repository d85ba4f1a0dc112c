/* Prosody modification requests of an utterance: signal tags from the
   mark-up, requests after lattice steps or for a parametric utterance,
   library prompts, and the two dumps. The manager itself lives in its
   utterance. */
%{
#include "audio/pmod.h"
%}

typedef struct ZEVA_pmdmgr ZEVA_pmdmgr;

ZEVA_pmdmgr *ZEVA_pmdmgr_new(void);
void ZEVA_pmdmgr_delete(ZEVA_pmdmgr *pm);
int ZEVA_pmdmgr_set_sigtags(ZEVA_spurt *spurt);
int ZEVA_pmdmgr_set_requests(ZEVA_spurt *spurt, int t, ZEVA_abuf *ab);
int ZEVA_pmdmgr_set_requests_hts(ZEVA_spurt *spurt, ZEVA_abuf *ab);
int ZEVA_pmod_set_library(ZEVA_spurt *spurt, ZEVA_abuf *ab);
void TEMP_print_pmdmgr(ZEVA_spurt *spurt);
void TEMP_print_pmod(ZEVA_spurt *spurt);
