/* Pronunciations into the utterance: a pronunciation text (phone symbols
   separated by white space, a final digit 0-9 the stress, "." alone a
   syllable break after the phone before it) becomes the phone records of
   one word; and the phone edits the archiphone rules make. */
#ifndef ZEVA_PRON_H
#define ZEVA_PRON_H

#include "front/spurt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Words take their pronunciations in order, word 0 first. 1 when set; 0
   for a refusal or an empty text (the word then holds one "-" phone). */
int ZEVA_set_pronunciation(ZEVA_spurt *spurt, int widx, const char *pron, int len, int freq);
int ZEVA_spurt_words_set_freq(ZEVA_spurt *spurt, int widx, int freq);
/* Before (after = 0) or after phone pidx; 0 out of range or once the
   utterance has syllables. */
int ZEVA_spurt_insert_phone(ZEVA_spurt *spurt, int pidx, int phone, int stress, int after);
/* A word that loses its only phone is removed. */
int ZEVA_spurt_delete_phone(ZEVA_spurt *spurt, int pidx);

/* Debug dump of the utterance to standard output. */
void TEMP_print_spurt(const ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
