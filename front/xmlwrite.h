/* The utterance written back as mark-up: a normalised document with the
   pronunciations, syllables and prosody targets filled in, which the parser
   reads back to the same words, phones and syllables. */
#ifndef ZEVA_XMLWRITE_H
#define ZEVA_XMLWRITE_H

#include "front/spurt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Appends the document to the utterance's spurtxml buffer (the caller
   empties it first for one document); needs a voice. */
void ZEVA_spurt_set_spurtxml(ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
