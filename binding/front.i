/* The front-end stages, each on its own: pronunciation of one word,
   archiphones, syllables, raw prosody, and the mark-up writer. */
%{
#include "front/pron.h"
#include "front/prosody.h"
#include "front/syl.h"
#include "front/xmlwrite.h"
#include "voice/aphone.h"
%}

int ZEVA_set_pronunciation(ZEVA_spurt *spurt, int widx, const char *pron, int len, int freq);
int ZEVA_spurt_words_set_freq(ZEVA_spurt *spurt, int widx, int freq);
void ZEVA_voice_aphone_apply_all(ZEVA_spurt *spurt);
int ZEVA_syl_max_onset(ZEVA_spurt *spurt);
void ZEVA_pros_raw(ZEVA_spurt *spurt);
void ZEVA_spurt_set_spurtxml(ZEVA_spurt *spurt);
