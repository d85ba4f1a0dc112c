/* The voice record, shared by the files of voice/ only: the voice object,
   its phone table and its target data each keep their part of it. Other
   folders go through the accessors. */
#ifndef ZEVA_VOICE_IMPL_H
#define ZEVA_VOICE_IMPL_H

#include <stdint.h>

#include "front/ZEVA_buf.h"
#include "voice/voice.h"
#include "voice/voice_desc.h"
#include "voice/voice_header.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"
#include "zuta/dict.h"

enum { ZEVA_VOICE_NDICT = 7 };
enum { ZEVA_VOICE_RAWPROS = 136, ZEVA_VOICE_RAWPROS_OLD = 45, ZEVA_VOICE_STATS = 66 };

typedef struct ZEVA_voice_tdat_rec {
    int32_t T;          /* unit types */
    uint32_t N;         /* tokens */
    uint32_t stats_flag;
    int32_t *first;     /* first row, or -u: borrows type u */
    int32_t *counts;
    int32_t *tokens;    /* N x width; NULL when on disk */
    int32_t **bufs;     /* build: rows per type */
    int32_t *bufcap;
    float *stats;       /* T x 66 */
    int32_t *soft_counts, *soft_starts, *soft;
    int32_t soft_total;
    int32_t deftype[2];
} ZEVA_voice_tdat_rec;

struct ZEVA_voice {
    int32_t type;
    ZEVA_voice_header *header;
    void *htsvoice; /* borrowed */
    struct ZEVA_htsmgr *htsmgr; /* owned, freed by htsmgr_delete */
    void (*htsmgr_delete)(struct ZEVA_htsmgr *);
    int32_t building;
    int32_t model_finalised, features_finalised, costs_finalised, tdat_finalised;
    int64_t consumed;
    int32_t error_flag;
    int32_t tdat_disk, audio_disk;
    char *data, *psttdat, *pstaudio;
    int32_t memmap;
    int64_t audio_offset, tdat_offset;
    char *file_name;
    ZEVA_buf *error;
    ZUTA_dict *dicts[ZEVA_VOICE_NDICT];
    ZEVA_voice_phonerec *phones;
    int32_t phones_cap;
    int32_t unittype, no_phones, no_rphones, no_sunits, no_aphones;
    struct ZEVA_voice_aphone *aphones; /* aphones_n records, or NULL */
    int32_t aphones_n;
    ZEVA_voice_tdat_rec tdat;
    float *rawpros;
    int32_t rawpros_owned;
    ZEVA_abuf_library *abuflib;
    struct ZEVA_lexmgr *lexmgr; /* NULL until the first lexicon manager is added */
    struct ZEVA_ltsmgr *ltsmgr; /* NULL until the first rule set is added */
    struct ZEVA_cfmgr *cfmgr;   /* NULL until added; a read voice views its block */
    struct ZEVA_featmgr *featmgr; /* owned; NULL until the builder adds one */
    struct ZEVA_audmgr *audmgr;   /* owned; NULL without a store */
};

enum { ZEVA_VOICE_WDICT, ZEVA_VOICE_SDICT, ZEVA_VOICE_PDICT, ZEVA_VOICE_XDICT, ZEVA_VOICE_ADICT,
       ZEVA_VOICE_MDICT, ZEVA_VOICE_ODICT };

/* A cursor over one piece of an image: reads never pass end. */
typedef struct ZEVA_voice_cursor {
    const char *p, *end;
    int64_t *taken; /* running count of bytes taken, shared by the pieces */
} ZEVA_voice_cursor;

/* n bytes at the cursor, 4-aligned, then advanced past them; NULL when they
   do not fit in the piece. */
const char *ZEVA_voice_cursor_take(ZEVA_voice_cursor *c, int64_t n);

/* Blocks of the phone table and the target data. The readers return 0 for
   a block that does not fit or does not hold together. */
int32_t ZEVA_voice_phones_data_sz(const ZEVA_voice *voice);
ZEVA_voice_desc *ZEVA_voice_phones_fill_desc(const ZEVA_voice *voice, ZEVA_voice_desc *desc);
char *ZEVA_voice_phones_fill_data(const ZEVA_voice *voice, char *out);
int ZEVA_voice_phones_read(ZEVA_voice *voice, ZEVA_voice_cursor *c);
void ZEVA_voice_phones_free(ZEVA_voice *voice);

/* Archiphone rules: the records of a voice being built (made once, by
   finalising the model), and the block of an image. */
int ZEVA_voice_aphone_make(ZEVA_voice *voice);
int ZEVA_voice_aphone_read(ZEVA_voice *voice, ZEVA_voice_cursor *c);

/* Target data: the part before the token matrix, the matrix, and the part
   after it (statistics), as the split image cuts them. */
int64_t ZEVA_voice_tdat_head_sz(const ZEVA_voice *voice);
int64_t ZEVA_voice_tdat_matrix_sz(const ZEVA_voice *voice);
int64_t ZEVA_voice_tdat_tail_sz(const ZEVA_voice *voice);
ZEVA_voice_desc *ZEVA_voice_tdat_fill_desc(const ZEVA_voice *voice, ZEVA_voice_desc *desc);
char *ZEVA_voice_tdat_fill_data(const ZEVA_voice *voice, char *out);
/* With tdat_disk the matrix is checked against tdat_sz and c moves on to
   the piece after it. */
int ZEVA_voice_tdat_read(ZEVA_voice *voice, ZEVA_voice_cursor *c, int tdat_disk, int64_t tdat_sz,
                         ZEVA_voice_cursor after);
/* Per-type arrays for T types of a voice being built (freeing old ones). */
int ZEVA_voice_tdat_alloc(ZEVA_voice *voice, int32_t T);
void ZEVA_voice_tdat_free(ZEVA_voice *voice);

#endif
