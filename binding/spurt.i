/* The utterance, its text buffers and the error entry points. */
%{
#include "front/ZEVA_buf.h"
#include "front/error.h"
#include "front/spurt.h"
%}

typedef struct ZEVA_buf ZEVA_buf;
typedef struct ZEVA_spurt ZEVA_spurt;
typedef struct ZEVA_voice ZEVA_voice;

ZEVA_buf *ZEVA_buf_new(int32_t min_sz, int32_t max_sz);
void ZEVA_buf_delete(ZEVA_buf *buf);
const char *ZEVA_buf_get(const ZEVA_buf *buf);
const char *ZEVA_buf_clear(ZEVA_buf *buf);
void ZEVA_buf_add(ZEVA_buf *buf, const char *text);
void ZEVA_error_log(ZEVA_buf *buf, const char *text);
void ZEVA_error_log3(ZEVA_buf *buf, const char *a, const char *b, const char *c);
const char *ZEVA_error_get(const ZEVA_buf *buf);
const char *ZEVA_error_clear(ZEVA_buf *buf);

ZEVA_spurt *ZEVA_spurt_new(ZEVA_voice *voice);
ZEVA_spurt *ZEVA_spurt_clear(ZEVA_spurt *spurt);
int ZEVA_spurt_reset_voice(ZEVA_spurt *spurt, ZEVA_voice *voice);
void ZEVA_spurt_delete(ZEVA_spurt *spurt);

ZEVA_buf *ZEVA_spurt_error(const ZEVA_spurt *spurt);
ZEVA_buf *ZEVA_spurt_info(const ZEVA_spurt *spurt);
ZEVA_buf *ZEVA_spurt_hts(const ZEVA_spurt *spurt);
ZEVA_buf *ZEVA_spurt_spurtxml(const ZEVA_spurt *spurt);
int ZEVA_spurt_error_type(const ZEVA_spurt *spurt);
ZEVA_voice *ZEVA_spurt_voice(const ZEVA_spurt *spurt);
int ZEVA_spurt_status(const ZEVA_spurt *spurt);
void ZEVA_spurt_overide_status(ZEVA_spurt *spurt, int status);
int32_t *ZEVA_spurt_fx(const ZEVA_spurt *spurt);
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
float ZEVA_spurt_phone_dur(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_start(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_end(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_f0h1(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_f0h2(const ZEVA_spurt *spurt, int pidx);
float ZEVA_spurt_phone_lognrg(const ZEVA_spurt *spurt, int pidx);
int ZEVA_spurt_phone_set_dur(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_set_start(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_set_end(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_set_f0h1(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_set_f0h2(ZEVA_spurt *spurt, int pidx, float value);
int ZEVA_spurt_phone_word_initial(const ZEVA_spurt *spurt, int pidx);
int ZEVA_spurt_syl_nuc(const ZEVA_spurt *spurt, int sidx);
int32_t *ZEVA_spurt_phone_htsc(ZEVA_spurt *spurt, int pidx);
int32_t *ZEVA_spurt_tgt(const ZEVA_spurt *spurt, int uidx);
int ZEVA_spurt_uidx_p1(const ZEVA_spurt *spurt, int uidx);
int ZEVA_spurt_uidx_p2(const ZEVA_spurt *spurt, int uidx);
int ZEVA_spurt_sunit_idx(const ZEVA_spurt *spurt, int uidx);
int ZEVA_spurt_uidx_pidx(const ZEVA_spurt *spurt, int uidx);
