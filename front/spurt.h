/* The utterance ("spurt") on its way from mark-up to audio: words, tags and
   attributes from the mark-up, phones and syllables from pronunciation and
   syllabification, prosody targets, the target feature matrix, and the text
   buffers every stage reports through. It borrows its voice, which must
   outlive it. Every stage checks the status and advances it. */
#ifndef ZEVA_SPURT_H
#define ZEVA_SPURT_H

#include <stdint.h>
#include <stdio.h>

#include "front/ZEVA_buf.h"
#include "zuta/dict.h"
#include "zuta/dystr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;
/* Built by their own subsystems; the utterance only holds them. */
struct ZUTA_tpxml;
struct ZEVA_htsspurt;
struct ZEVA_diag;
struct ZEVA_farray;
struct ZEVA_ltcmgr;
struct ZEVA_prnmgr;
struct ZEVA_pmdmgr;
struct ZEVA_abuf;
struct ZEVA_track;

typedef enum ZEVA_ERROR_CODES { ZEVA_OK = 0, ZEVA_ERROR = 1 } ZEVA_ERROR_CODES;

/* Even values: stage done; odd: under way. */
typedef enum ZEVA_SPURT_STATUS {
    ZEVA_SPURT_EMPTY = 0,
    ZEVA_SPURT_XML_START = 1,
    ZEVA_SPURT_XML_END = 2,
    ZEVA_SPURT_PRON_START = 3,
    ZEVA_SPURT_PRON_END = 4,
    ZEVA_SPURT_SYL_START = 5,
    ZEVA_SPURT_SYL_END = 6,
    ZEVA_SPURT_PROS_START = 7,
    ZEVA_SPURT_PROS_END = 8,
    ZEVA_SPURT_FEAT_START = 9,
    ZEVA_SPURT_FEAT_END = 10,
    ZEVA_SPURT_LTC_START = 11,
    ZEVA_SPURT_LTC_END = 12
} ZEVA_SPURT_STATUS;

/* Position of a tag relative to a word. */
typedef enum ZEVA_XML_POS {
    ZEVA_XML_START = 0,
    ZEVA_XML_END = 1,
    ZEVA_XML_WITHIN = 2,
    ZEVA_XML_START_END = 3,
    ZEVA_XML_AFTER = 4
} ZEVA_XML_POS;

/* Ids: positive from the voice's dictionaries, negative (zero for words)
   from the utterance's own. */
typedef struct ZEVA_spurt_tagrec {
    int32_t id;
    int32_t attrib;     /* first value in the attribute array */
    int32_t no_attribs; /* pairs */
} ZEVA_spurt_tagrec;

typedef struct ZEVA_spurt_attrib {
    int32_t name;
    int32_t value; /* always negative: the attribute-value dictionary */
} ZEVA_spurt_attrib;

typedef struct ZEVA_spurt_tagref {
    int32_t pos; /* ZEVA_XML_POS */
    int32_t tag;
} ZEVA_spurt_tagref;

typedef struct ZEVA_spurt_wordrec {
    int32_t id;
    int32_t tagref, no_tagrefs;
    int32_t syl, no_syls;
    int32_t phone, no_phones;
    int32_t freq;
} ZEVA_spurt_wordrec;

typedef struct ZEVA_spurt_sylrec {
    int32_t widx;
    int32_t id;
    int32_t phone, no_phones;
    int32_t stress;
} ZEVA_spurt_sylrec;

enum { ZEVA_SPURT_HTSC = 16 }; /* parametric cluster slot: 1 + 3 x 5 leaves */

/* 35 words, read and written by several stages. */
typedef struct ZEVA_spurt_phonerec {
    int32_t widx;
    int32_t sidx;
    int32_t pidx;   /* phone id, 0 unknown */
    int32_t stress; /* digit in the low byte */
    int32_t sylpos; /* -1 break follows; then 1 nucleus, 2 onset, 3 coda */
    float dur, start, end, f0h1, f0h2, lognrg;      /* targets */
    float usel_dur, usel_f0h1, usel_f0h2, usel_nrg; /* chosen unit */
    float dsp_dur, dsp_f0h1, dsp_f0h2, dsp_nrg;     /* requested factors, 0 none */
    int32_t htsc[ZEVA_SPURT_HTSC];
} ZEVA_spurt_phonerec;

typedef struct ZEVA_spurt {
    struct ZUTA_tpxml *tpxml; /* mark-up tokenizer, its user data the utterance */
    ZUTA_dystr *wordtext;     /* word being collected by the parser */
    ZEVA_voice *voice;        /* borrowed */
    struct ZEVA_htsspurt *htsspurt; /* borrowed, never freed here */
    ZEVA_buf *error, *info, *hts, *spurtxml;
    int32_t error_type; /* ZEVA_ERROR_CODES */
    int32_t building;   /* voice's building flag at creation or last clear */
    /* local names get negative ids (loc factor -1) */
    ZUTA_dict *wdict, *sdict;
    ZUTA_dict *pdict; /* the voice's (borrowed), or own without a voice */
    ZUTA_dict *tagdict, *attrdict, *valdict;
    int32_t cap_tags, cap_attribs, cap_words, cap_tagrefs, cap_syls, cap_phones;
    /* records allocated: the capacities above grow by their fixed steps,
       the storage behind them geometrically */
    int32_t mem_tags, mem_attribs, mem_words, mem_tagrefs, mem_syls, mem_phones;
    int32_t no_tags, no_attribs, no_words, no_tagrefs, no_syls, no_phones;
    ZEVA_spurt_tagrec *tags;
    int32_t *attribs; /* ZEVA_spurt_attrib pairs; no_attribs counts int32 values */
    ZEVA_spurt_wordrec *words;
    ZEVA_spurt_tagref *tagrefs;
    ZEVA_spurt_sylrec *syls;
    ZEVA_spurt_phonerec *phones;
    int32_t sunit;    /* sub-units per phone; 0 diphone voices */
    int32_t cap_units; /* rows of the target matrix */
    int32_t units;
    int32_t *fx;       /* cap_units x width; NULL while the voice has no features */
    int32_t fx_width;  /* width of a row of fx */
    int32_t fx_rows;   /* rows of the matrix; at least cap_units */
    int32_t fx_mem;    /* rows allocated; at least fx_rows */
    struct ZEVA_diag *diag;
    struct ZEVA_farray *sup; /* borrowed */
    struct ZEVA_ltcmgr *ltc;
    struct ZEVA_prnmgr *prn;
    struct ZEVA_pmdmgr *pmd;
    int32_t lead_tags[2];    /* first tag reference, count */
    int32_t pending_tags[2];
    float pre_pau, pst_pau;  /* seconds */
    int32_t pre_break, pst_break; /* pst_break -1 none */
    int32_t htsc_lead[ZEVA_SPURT_HTSC], htsc_trail[ZEVA_SPURT_HTSC];
    int32_t status; /* ZEVA_SPURT_STATUS */
    char language[4]; /* first three characters of LANGUAGE_ID */
    void *speex_dec, *celt_dec;
    struct ZEVA_abuf *scratch;
    struct ZEVA_track *tracks[5];
    int32_t decode_offset;
    /* the last unit the audio manager rendered, as realised, so that a
       later call joins onto it as one call would have */
    struct ZEVA_tkctx *join_prev;
    int32_t join_prev_t;
    FILE *tdat_fp, *audio_fp;
} ZEVA_spurt;

/* Lifecycle. ZEVA_spurt_new(NULL) gives an utterance for parsing and
   pronunciation alone: own phone dictionary, no features, no streams. */
ZEVA_spurt *ZEVA_spurt_new(ZEVA_voice *voice);
ZEVA_spurt *ZEVA_spurt_clear(ZEVA_spurt *spurt);
int ZEVA_spurt_reset_voice(ZEVA_spurt *spurt, ZEVA_voice *voice);
void ZEVA_spurt_delete(ZEVA_spurt *spurt);

/* Appending records: each grows its array by the fixed step when full and
   returns the new, zeroed record (valid until the next growth). */
ZEVA_spurt_tagrec *ZEVA_spurt_add_tag(ZEVA_spurt *spurt);
ZEVA_spurt_attrib *ZEVA_spurt_add_attrib(ZEVA_spurt *spurt);
ZEVA_spurt_wordrec *ZEVA_spurt_add_word(ZEVA_spurt *spurt);
ZEVA_spurt_tagref *ZEVA_spurt_add_tagref(ZEVA_spurt *spurt);
ZEVA_spurt_sylrec *ZEVA_spurt_add_syl(ZEVA_spurt *spurt);
/* Also updates the unit count, and on growth the target matrix. */
ZEVA_spurt_phonerec *ZEVA_spurt_add_phone(ZEVA_spurt *spurt);
/* Room for one more phone record without adding it (for inserting). */
int ZEVA_spurt_reserve_phone(ZEVA_spurt *spurt);
/* Recomputes the unit count from the phones after a phone edit. */
void ZEVA_spurt_update_units(ZEVA_spurt *spurt);

/* Accessors */
ZEVA_buf *ZEVA_spurt_error(const ZEVA_spurt *spurt);
/* A pass refused or failed: logs msg to the error buffer and sets the
   error flag. */
void ZEVA_spurt_fail(ZEVA_spurt *spurt, const char *msg);
/* Writes the utterance's transcription into abuf from the phones' chosen
   unit durations, after the pre pause: its words, phones, marks and
   silences, as the audio manager writes them. Returns the number of
   phones (0 and nothing written without phones). */
struct ZEVA_abuf;
int ZEVA_spurt_set_abuf_trans(ZEVA_spurt *spurt, struct ZEVA_abuf *abuf);
ZEVA_buf *ZEVA_spurt_info(const ZEVA_spurt *spurt);
ZEVA_buf *ZEVA_spurt_hts(const ZEVA_spurt *spurt);
ZEVA_buf *ZEVA_spurt_spurtxml(const ZEVA_spurt *spurt);
int ZEVA_spurt_error_type(const ZEVA_spurt *spurt);
ZEVA_voice *ZEVA_spurt_voice(const ZEVA_spurt *spurt);
int ZEVA_spurt_status(const ZEVA_spurt *spurt);
void ZEVA_spurt_overide_status(ZEVA_spurt *spurt, int status);
int32_t *ZEVA_spurt_fx(const ZEVA_spurt *spurt);
struct ZEVA_diag *ZEVA_spurt_diag(const ZEVA_spurt *spurt);
void ZEVA_spurt_set_sup(ZEVA_spurt *spurt, struct ZEVA_farray *farray);
struct ZEVA_htsspurt *ZEVA_spurt_get_htsspurt(const ZEVA_spurt *spurt);
void ZEVA_spurt_set_htsspurt(ZEVA_spurt *spurt, struct ZEVA_htsspurt *hspt);
int ZEVA_spurt_no_words(const ZEVA_spurt *spurt);
int ZEVA_spurt_no_syls(const ZEVA_spurt *spurt);
int ZEVA_spurt_no_phones(const ZEVA_spurt *spurt);
int ZEVA_spurt_no_units(const ZEVA_spurt *spurt);
float ZEVA_spurt_pre_pau(const ZEVA_spurt *spurt);
float ZEVA_spurt_pst_pau(const ZEVA_spurt *spurt);
int ZEVA_spurt_pst_break(const ZEVA_spurt *spurt);
const char *ZEVA_spurt_word(const ZEVA_spurt *spurt, int widx);
int ZEVA_spurt_pidx(const ZEVA_spurt *spurt, int pidx);
const char *ZEVA_spurt_pidx_word(const ZEVA_spurt *spurt, int pidx);
int ZEVA_spurt_words_no_syl(const ZEVA_spurt *spurt, int widx);
int ZEVA_spurt_words_syl_stress(const ZEVA_spurt *spurt, int widx, int sidx);
int ZEVA_spurt_words_syl_no_phones(const ZEVA_spurt *spurt, int widx, int sidx);
const char *ZEVA_spurt_words_syl_phone(const ZEVA_spurt *spurt, int widx, int sidx, int k);
/* -1.0 out of range */
float ZEVA_spurt_phone_dur(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_start(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_end(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_f0h1(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_f0h2(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_lognrg(const ZEVA_spurt *spurt, int pidx);
/* 1, or 0 out of range */
int ZEVA_spurt_phone_set_dur(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_set_start(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_set_end(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_set_f0h1(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_set_f0h2(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_word_initial(const ZEVA_spurt *spurt, int pidx);
int ZEVA_spurt_syl_nuc(const ZEVA_spurt *spurt, int sidx);
/* 16 int32: pidx -1 the leading slot, pidx = phones the trailing one. */
int32_t *ZEVA_spurt_phone_htsc(ZEVA_spurt *spurt, int pidx);
/* Row uidx of the target matrix; NULL without one or out of range. */
int32_t *ZEVA_spurt_tgt(const ZEVA_spurt *spurt, int uidx);
/* Float arrays by unit: phone i takes element i + 1. */
void ZEVA_spurt_set_spurttgt(ZEVA_spurt *spurt, const float *dur, const float *f0h1, const float *f0h2);
void ZEVA_spurt_set_spurtusel(ZEVA_spurt *spurt, const float *dur, const float *f0h1, const float *f0h2);

/* Unit arithmetic: with k sub-units per phone a unit is (phone id,
   sub-unit); without, a diphone from the middle of phone u-1 to the middle
   of phone u, phone id 0 standing for the silence outside the words. */
int ZEVA_spurt_uidx_p1(const ZEVA_spurt *spurt, int uidx);
int ZEVA_spurt_uidx_p2(const ZEVA_spurt *spurt, int uidx);
int ZEVA_spurt_sunit_idx(const ZEVA_spurt *spurt, int uidx);
int ZEVA_spurt_uidx_pidx(const ZEVA_spurt *spurt, int uidx);

#ifdef __cplusplus
}
#endif

#endif
