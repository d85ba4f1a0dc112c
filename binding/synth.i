/* The unit-selection road from mark-up to audio in one call. */
%{
#include "front/synth.h"
%}

typedef struct ZEVA_spurt ZEVA_spurt;

int ZEVA_spurt_synth(const char *spurtxml, ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch,
                     ZEVA_lts_search *ltssrch, ZEVA_abuf *abuf);
int ZEVA_spurt_set_abuf_trans(ZEVA_spurt *spurt, ZEVA_abuf *abuf);
