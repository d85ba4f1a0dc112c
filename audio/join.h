/* Joining the chosen units into the caller's audio buffer. After the
   nominee step of a time step, every fixed unit not yet rendered is cut out
   of its recording (through the voice's audio store), given its leading or
   trailing pause, joined to its predecessor and transcribed; the realised
   duration, pitch and energy go back into the utterance's phone records.
   Join method 0 works in the time domain: a pitch-synchronous warp and
   cross-fade where both sides are voiced with short periods, else a fixed
   overlap, optionally aligned by a small search. A spurt element whose
   audio attribute names a library prompt replaces the units by it. */
#ifndef ZEVA_JOIN_H
#define ZEVA_JOIN_H

#include <stdint.h>

#include "audio/abuf.h"
#include "audio/audio.h"
#include "front/spurt.h"
#include "unitsel/lattice.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ZEVA_TKCTX_NLSF = 12 };

/* What one unit contributes, in samples of its recording; lengths and
   durations are updated to what was realised by the join. */
typedef struct ZEVA_tkctx {
    const char *name; /* recording (spurt id); "" for none */
    int32_t start, mid, end;
    int32_t prepm, pstpm;   /* pitch marks before start and before end, 0 none */
    int32_t preper, pstper; /* start - prepm, end - pstpm; 0 unvoiced */
    int32_t len;            /* samples contributed */
    int32_t h1len;          /* samples from start to the join point */
    float h1dur, h2dur;     /* seconds */
    float f0h1, f0h2, nrg;
    float lsf1[ZEVA_TKCTX_NLSF], lsf2[ZEVA_TKCTX_NLSF]; /* radians */
} ZEVA_tkctx;

typedef enum ZEVA_JOIN_TYPE {
    ZEVA_JOIN_NONE = 0,
    ZEVA_JOIN_PSYNC = 1, /* pitch-synchronous warp */
    ZEVA_JOIN_FIXED = 3, /* fixed overlap */
    ZEVA_JOIN_ALIGN = 4  /* overlap with alignment search */
} ZEVA_JOIN_TYPE;

/* Position of a unit in the utterance. */
enum { ZEVA_JOIN_FIRST = 0, ZEVA_JOIN_MIDDLE = 1, ZEVA_JOIN_LAST = 2 };

typedef struct ZEVA_joinparams {
    int32_t type; /* ZEVA_JOIN_TYPE */
    int32_t overlap;
    int32_t lag;
    float prv_len, prv_wlen, prv_sratio, prv_eratio, prv_slope;
    int32_t prv_wmid;
    int32_t fade_out;
    float prv_pa;
    float cur_span, cur_wlen, cur_sratio, cur_eratio, cur_slope;
    int32_t cur_wh1;
    int32_t fade_in;
    float cur_qa;
} ZEVA_joinparams;

/* Renders the fixed units not yet rendered up to time step t; 1 when it
   did (or on a library-prompt step), 0 otherwise. */
int ZEVA_audmgr_fill_abuf(ZEVA_spurt *spurt, int t, ZEVA_abuf *abuf);

/* The steps of the joiner, for its tests. */
int _set_tkctx(ZEVA_spurt *spurt, const ZEVA_ltcmgr *ltcmgr, const ZEVA_audmgr *audmgr, const ZEVA_ltc_slot *nominee,
               ZEVA_tkctx *ctx);
void _set_pms(ZEVA_spurt *spurt, ZEVA_tkctx *ctx);
void _set_join_params(const ZEVA_dspctrl *ctl, int srate, const ZEVA_tkctx *prev, const ZEVA_tkctx *cur, int joins,
                      ZEVA_joinparams *jp);
/* Samples a token of recording name may reach: its length, for a coded
   store a bound from its bytes, for a name the store lacks all its audio. */
int64_t ZEVA_audmgr_rec_samples(const ZEVA_audmgr *audmgr, const char *name);
/* 1 when every token of the voice's token matrix in memory has start <=
   end and all its positions inside its recording (always 1 without a
   store, a matrix in memory or position columns). The voice reader refuses
   an image where this fails. */
int ZEVA_audmgr_tokens_fit(const ZEVA_voice *voice);

/* Join method 0; 0 when the buffer cannot grow. */
int _add_audio2(ZEVA_spurt *spurt, const ZEVA_audmgr *audmgr, ZEVA_abuf *abuf, const char *name, ZEVA_tkctx *prev,
                ZEVA_tkctx *cur, int contiguous, int join_sample, int zeros, int position, const ZEVA_joinparams *jp);

#ifdef __cplusplus
}
#endif

#endif
