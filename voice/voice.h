/* Unit-selection voice: read in place from a voice image, or built in
   memory and written out as one. The image is the header block followed by
   the data block, whose parts lie end to end in a fixed order, each a
   multiple of 4 bytes in the writer's byte order. */
#ifndef ZEVA_VOICE_H
#define ZEVA_VOICE_H

#include <stdint.h>

#include "front/ZEVA_buf.h"
#include "voice/voice_desc.h"
#include "voice/voice_header.h"
#include "zuta/dict.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_abuf_library ZEVA_abuf_library;
typedef struct ZEVA_lexmgr ZEVA_lexmgr;
typedef struct ZEVA_cfmgr ZEVA_cfmgr;
typedef struct ZEVA_featmgr ZEVA_featmgr;
typedef struct ZEVA_ltsmgr ZEVA_ltsmgr;

enum { ZEVA_VOICE_CONST = 0, ZEVA_VOICE_DYNAM = 1, ZEVA_VOICE_MODIF = 2 };

/* ---- reading ---- */

/* A zero-filled block for an image; a voice made over it takes it over. */
void *ZEVA_voice_data_new(int32_t sz);
void ZEVA_voice_data_delete(void *data);
/* The voice over the image in data. A voice image is outside input: NULL
   when it is truncated or corrupt or in the other byte order, and then the
   caller keeps the blocks it handed in. */
ZEVA_voice *ZEVA_voice_new_const(void *data, int32_t bytes);
/* Split image: the token matrix (tdat_disk) and the audio (audio_disk) may
   stay in the voice file fname; bytes is the size of the whole image. */
ZEVA_voice *ZEVA_voice_new_const_emb(int32_t bytes, void *data, int32_t data_sz, void *psttdat,
                                     int32_t psttdat_sz, void *pstaudio, int32_t pstaudio_sz,
                                     const char *fname, int tdat_disk, int32_t tdat_sz, int audio_disk,
                                     int32_t audio_sz);
ZEVA_voice *ZEVA_voice_new_const_emb_offset(int32_t bytes, void *data, int32_t data_sz, void *psttdat,
                                            int32_t psttdat_sz, void *pstaudio, int32_t pstaudio_sz,
                                            const char *fname, int tdat_disk, int32_t tdat_sz,
                                            int audio_disk, int32_t audio_sz, int32_t offset);
void ZEVA_voice_delete(ZEVA_voice *voice);
/* A read-only voice becomes ZEVA_VOICE_MODIF with an error buffer. */
void ZEVA_voice_make_modifiable(ZEVA_voice *voice);

int ZEVA_voice_type(const ZEVA_voice *voice);
ZEVA_voice_header *ZEVA_voice_get_header(const ZEVA_voice *voice);
ZEVA_buf *ZEVA_voice_error(const ZEVA_voice *voice);
/* 1 after a reading or building error. */
int ZEVA_voice_error_flag(const ZEVA_voice *voice);
const void *ZEVA_voice_data(const ZEVA_voice *voice);
const void *ZEVA_voice_data_psttdat(const ZEVA_voice *voice);
const void *ZEVA_voice_data_pstaudio(const ZEVA_voice *voice);
int ZEVA_voice_data_memmap(const ZEVA_voice *voice);
void ZEVA_voice_data_set_memmap(ZEVA_voice *voice);
int ZEVA_voice_unittype(const ZEVA_voice *voice);
int ZEVA_voice_no_rphones(const ZEVA_voice *voice);
int ZEVA_voice_no_sunits(const ZEVA_voice *voice);
/* The raw prosody model: 136 floats. */
float *ZEVA_get_raw_pros(const ZEVA_voice *voice);
/* Sub-units per phone (0: diphone units, whose sub-unit count stays real
   phones + 1); also recorded in the header's UNITTYPE. Fixed once the
   model is finalised. */
void ZEVA_voice_set_unittype(ZEVA_voice *voice, int k);

/* ---- building ---- */

/* A voice being built: building 1, new empty header, seven editable
   dictionaries (size 100, loc factor 1), 300 zeroed phone records, zeroed
   raw prosody, an error buffer (step 512, at most 1 MiB), an empty audio
   library. */
ZEVA_voice *ZEVA_voice_new_empty(void);
int ZEVA_voice_copy_lookups(ZEVA_voice *dst, const ZEVA_voice *src);
/* Unit types (real phones + 1) x sub-units and their zeroed tables. */
int ZEVA_voice_finalise_model(ZEVA_voice *voice);
int ZEVA_voice_finalise_features(ZEVA_voice *voice);
int ZEVA_voice_finalise_cfs(ZEVA_voice *voice);
void ZEVA_voice_buildfinished(ZEVA_voice *voice);

/* ---- writing (after ZEVA_voice_header_finalise) ---- */

/* Data block size; the offsets of the token matrix and the audio in it. */
int32_t ZEVA_voice_data_sz_offsets(const ZEVA_voice *voice, int32_t *tdat_start, int32_t *tdat_end,
                                   int32_t *audio_start, int32_t *audio_end);
int32_t ZEVA_voice_data_sz(const ZEVA_voice *voice);
int32_t ZEVA_voice_desc_sz(const ZEVA_voice *voice);
/* The data block at out (4-aligned); returns its end. */
void *ZEVA_voice_fill_data(const ZEVA_voice *voice, void *out);
ZEVA_voice_desc *ZEVA_voice_fill_desc(const ZEVA_voice *voice, ZEVA_voice_desc *out);
ZEVA_voice_desc *ZEVA_voice_desc_new(int32_t n);
void ZEVA_voice_desc_delete(ZEVA_voice_desc *desc);

/* ---- what the utterance stands on ---- */

/* Dictionaries: words (WDICT), syllables (SDICT), phones, XML tags (XDICT),
   XML attributes (ADICT), phone classes (MDICT), valid onsets (ODICT). */
ZUTA_dict *ZEVA_voice_wdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_sdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_pdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_xdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_adict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_mdict(const ZEVA_voice *voice);
ZUTA_dict *ZEVA_voice_odict(const ZEVA_voice *voice);

int ZEVA_voice_building(const ZEVA_voice *voice);
int ZEVA_voice_model_finalised(const ZEVA_voice *voice);
int ZEVA_voice_costs_finalised(const ZEVA_voice *voice);
int ZEVA_voice_tdat_finalised(const ZEVA_voice *voice);
/* The library of named audio buffers: editable in a voice being built, a
   read-only view of the image in a read voice (empty for images before
   2.2). NULL only without a voice. */
ZEVA_abuf_library *ZEVA_voice_abuf_library(const ZEVA_voice *voice);

/* The voice's lexicon chain and rule sets (NULL until added). The setters
   take the manager over and delete the one it replaces. */
#define ZEVA_VOICE_LEX_MANAGERS 1
ZEVA_lexmgr *ZEVA_voice_lexmgr(const ZEVA_voice *voice);
void ZEVA_voice_set_lexmgr(ZEVA_voice *voice, ZEVA_lexmgr *m);
ZEVA_ltsmgr *ZEVA_voice_ltsmgr(const ZEVA_voice *voice);
void ZEVA_voice_set_ltsmgr(ZEVA_voice *voice, ZEVA_ltsmgr *m);
/* The voice's cost architecture (NULL until added; a read voice always
   has one, possibly without functions). The setter takes it over and
   deletes the one it replaces. unitsel/cf_voice.h builds on these. */
#define ZEVA_VOICE_COST_MANAGERS 1
ZEVA_cfmgr *ZEVA_voice_cfmgr(const ZEVA_voice *voice);
void ZEVA_voice_set_cfmgr(ZEVA_voice *voice, ZEVA_cfmgr *m);
/* The header's LANGUAGE_ID value, "" when it has none. */
const char *ZEVA_voice_language(const ZEVA_voice *voice);

/* Feature architecture: the voice's own (NULL when none; set takes the
   new one over and frees the old), finalised flag, full width (run and
   build columns), run width, diagnostics level; 0 without features. */
#define ZEVA_VOICE_FEATMGR 1
ZEVA_featmgr *ZEVA_voice_featmgr(const ZEVA_voice *voice);
void ZEVA_voice_set_featmgr(ZEVA_voice *voice, ZEVA_featmgr *featmgr);
int ZEVA_voice_features_finalised(const ZEVA_voice *voice);
int ZEVA_voice_feat_width(const ZEVA_voice *voice);
int ZEVA_voice_feat_runwidth(const ZEVA_voice *voice);
int ZEVA_voice_feat_diaglevel(const ZEVA_voice *voice);

/* Parametric attachments. The parametric voice is only recorded (never
   freed here); get gives NULL and set 0 for a NULL voice. The label layout
   is owned: the voice frees it on delete, or when another replaces it,
   through the function handed over with it (the layout is built by the
   parametric subsystem, which this folder does not link). */
struct ZEVA_htsvoice;
struct ZEVA_htsmgr;
struct ZEVA_htsvoice *ZEVA_voice_get_htsvoice(const ZEVA_voice *voice);
int ZEVA_voice_set_htsvoice(ZEVA_voice *voice, struct ZEVA_htsvoice *hv);
struct ZEVA_htsmgr *ZEVA_voice_htsmgr(const ZEVA_voice *voice);
void ZEVA_voice_set_htsmgr(ZEVA_voice *voice, struct ZEVA_htsmgr *map, void (*del)(struct ZEVA_htsmgr *));

/* Split image: whether the token matrix and the audio stay in the voice
   file, that file's name (NULL when none), and where in it they start. */
int ZEVA_voice_tdat_on_disk(const ZEVA_voice *voice);
int ZEVA_voice_audio_on_disk(const ZEVA_voice *voice);
const char *ZEVA_voice_file_name(const ZEVA_voice *voice);
int64_t ZEVA_voice_tdat_file_offset(const ZEVA_voice *voice);
int64_t ZEVA_voice_audio_file_offset(const ZEVA_voice *voice);

/* Set the header's LANGUAGE_ID on a voice being built. */
void ZEVA_voice_set_language(ZEVA_voice *voice, const char *language);

#ifdef __cplusplus
}
#endif

#endif
