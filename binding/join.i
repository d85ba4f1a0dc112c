/* The audio manager's per-time-step stage and the silent output, so that
   a caller driving an utterance step by step can render its audio. */
%{
#include "audio/join.h"
#include "audio/trans.h"
%}

typedef struct ZEVA_spurt ZEVA_spurt;
typedef struct ZEVA_abuf ZEVA_abuf;

int ZEVA_audmgr_fill_abuf(ZEVA_spurt *spurt, int t, ZEVA_abuf *abuf);
int ZEVA_audmgr_silent_spurt(ZEVA_spurt *spurt, ZEVA_abuf *abuf);
