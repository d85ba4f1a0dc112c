/* Prosody modification requests. `sig` mark-up (amplitude, f0, f0range,
   f0contour, duration, rate) and the `f0_force` / `dur_force` values of
   `usel` mark-up become per-phone factors in words 15-18 of the phone
   records (duration rate, F0 of each half, energy; 0 for none), which are
   copied with the chosen unit's values into the prosody records of the
   output buffer's phone entries for a later signal-processing stage.

   One manager per utterance, made and freed with it. The signal tags are
   extracted once per utterance; requests then run after each lattice time
   step of unit selection (phones whose audio is final), or once for a
   parametric utterance. The values written in the mark-up are never
   changed: every request call turns them into factors with the unit
   statistics gathered so far, so that factors do not compound across
   calls. */
#ifndef ZEVA_PMOD_H
#define ZEVA_PMOD_H

#include <stdint.h>

#include "audio/abuf.h"
#include "front/spurt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How a value combines with the unit's own: by the first character of the
   value, '+' or '-' relative, 'a' absolute, else a multiplier. */
typedef enum ZEVA_PMOD_MODE {
    ZEVA_PMOD_MULTIPLIER = 0,
    ZEVA_PMOD_RELATIVE = 1,
    ZEVA_PMOD_ABSOLUTE = 2
} ZEVA_PMOD_MODE;

/* Open sig elements kept at once; deeper ones are ignored. */
enum { ZEVA_PMOD_MAX_OPEN = 10 };

/* One sig element: its phones, the values as written, and the statistics
   of the chosen units of its phones seen so far. */
typedef struct ZEVA_pmdmgr_sigtag {
    int32_t first, last; /* phones; last < first for a span without phones */
    int32_t f0_mode, f0range_mode;
    int32_t no_points, point; /* contour points: count and first index */
    float amplitude, f0, f0range, duration, rate;
    float mean_f0, max_f0, min_f0;
    float total_dur;
    int32_t voiced;
    int32_t proc_first, proc_last; /* phones of the range being processed */
} ZEVA_pmdmgr_sigtag;

typedef struct ZEVA_pmdmgr {
    int32_t no_tags, cap_tags;
    ZEVA_pmdmgr_sigtag *tags;
    int32_t no_points, cap_points;
    int32_t *point_pos;  /* half-phone index inside the tag's span */
    int32_t *point_mode; /* ZEVA_PMOD_MODE */
    float *point_val;
    /* First transcription entry this utterance appended to the buffer,
       -1 before its first render; and where the next phone's entry lies. */
    int32_t abuf_start;
    int32_t next_phone, next_entry;
    int32_t live; /* tags before it end before the phones still to do */
    int32_t next_step; /* time steps before it have their requests */
} ZEVA_pmdmgr;

ZEVA_pmdmgr *ZEVA_pmdmgr_new(void);
void ZEVA_pmdmgr_delete(ZEVA_pmdmgr *pm);
/* Forgets the tags and the buffer position (storage kept within limits). */
void ZEVA_pmdmgr_clear(ZEVA_pmdmgr *pm);

/* Rebuilds the signal tags from the utterance's mark-up; 0 (logged) for an
   utterance without voice. */
int ZEVA_pmdmgr_set_sigtags(ZEVA_spurt *spurt);
/* Requests for the phones whose audio became final up to time step t
   (which must be at ZEVA_LTC_STATUS_AUDIO); their time steps move to
   ZEVA_LTC_STATUS_PMOD. A sig element that goes on past those phones holds
   its phones back (their steps stay at AUDIO) until a call reaches its last
   phone, so that its factors come from all its units. 1 when done, 0
   refused. */
int ZEVA_pmdmgr_set_requests(ZEVA_spurt *spurt, int t, ZEVA_abuf *ab);
/* The same for all phones of a parametric utterance; ab may be NULL. */
int ZEVA_pmdmgr_set_requests_hts(ZEVA_spurt *spurt, ZEVA_abuf *ab);
/* Rate and amplitude of the sig elements onto the phone entries that the
   utterance's library prompt put into ab. */
int ZEVA_pmod_set_library(ZEVA_spurt *spurt, ZEVA_abuf *ab);
/* Remembers where the utterance's output starts in ab: called by the audio
   manager before it first appends for this utterance. */
void ZEVA_pmdmgr_mark_abuf(ZEVA_spurt *spurt, const ZEVA_abuf *ab);

/* Dumps on standard output: the tags, and the phones with their factors. */
void TEMP_print_pmdmgr(ZEVA_spurt *spurt);
void TEMP_print_pmod(ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
