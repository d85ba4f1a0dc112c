/* Transcription of the joined audio: WORD, PHONE and MARK entries timed
   from the samples already in the caller's buffer, "sil" entries for the
   pauses, bookmarks from the mark-up, and the output of an utterance
   without phones (silence carrying its marks). Times are seconds from the
   buffer's first sample, so a second utterance appended to the same buffer
   is timed after what the buffer held. */
#ifndef ZEVA_TRANS_H
#define ZEVA_TRANS_H

#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/join.h"
#include "front/spurt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Positions of ZEVA_add_trans_mark_sil. */
enum { ZEVA_TRANS_LEADING = 0, ZEVA_TRANS_TRAILING = 1, ZEVA_TRANS_AFTER_WORD = 2 };

/* Marks and "sil" entries of a position (leading, trailing, after word w)
   starting at time t. */
void ZEVA_add_trans_mark_sil(ZEVA_spurt *spurt, ZEVA_abuf *abuf, int position, int w, float t);
/* The names of the marks of a position (leading, trailing, word w), each
   after a blank, with "_" and the offset text where an offset is given and
   counts (leading and trailing marks, the last word's); entries that would
   not fit in size bytes (with the NUL) are left out. Returns the length. */
int ZEVA_dump_trans_mark(const ZEVA_spurt *spurt, int position, int w, char *text, int size);
/* Sets the end of the last WORD entry; nothing when there is none. */
void ZEVA_add_word_end(ZEVA_abuf *abuf, float t);
/* End of the last PHONE entry, 0.0 when there is none. */
float _pre_phone_end(const ZEVA_abuf *abuf);

/* Entries of unit u once its samples are in the buffer: diphone units
   (and sub-unit counts other than 2), and half-phone units. */
void _add_trans(ZEVA_spurt *spurt, const ZEVA_audmgr *audmgr, ZEVA_abuf *abuf, int u, int zeros, int position,
                int type, const ZEVA_tkctx *prev, const ZEVA_tkctx *cur);
void _add_hptrans(ZEVA_spurt *spurt, const ZEVA_audmgr *audmgr, ZEVA_abuf *abuf, int u, int zeros, int position,
                  int type, const ZEVA_tkctx *prev, const ZEVA_tkctx *cur);

/* Output of an utterance without phones: leading and trailing marks over
   zero samples for the two pauses. The buffer takes the store's rate
   (emptied first on a change). 1 when done. */
int ZEVA_audmgr_silent_spurt(ZEVA_spurt *spurt, ZEVA_abuf *abuf);

#ifdef __cplusplus
}
#endif

#endif
