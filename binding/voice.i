/* The unit-selection voice: building one phone by phone, its header, its
   image written to and read from memory, phone and token tables; and the
   compact dictionary files of the scripting layer. Image bytes cross as
   blocks of ZEVA_voice_data_new; the two helpers of this binding copy a
   block to Python bytes and bytes into a new block. */
%{
#include "voice/voice.h"
#include "voice/voice_header.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"
#include "zuta/cdict.h"
#include "zuta/misc.h"
#include <string.h>
%}

%{
typedef struct { const char *p; int n; } ZEVAPy_bytes;
/* n bytes of a block as Python bytes */
static ZEVAPy_bytes ZEVAPy_data_bytes(const void *data, int n)
{
    ZEVAPy_bytes b = {(const char *)data, data && n > 0 ? n : 0};
    return b;
}
/* a new block (ZEVA_voice_data_new) holding a copy of the bytes */
static void *ZEVAPy_data_from_bytes(const char *bytes, size_t n)
{
    void *d = n > 0 && n <= INT32_MAX ? ZEVA_voice_data_new((int32_t)n) : NULL;
    if (d)
        memcpy(d, bytes, n);
    return d;
}
%}
%typemap(out) ZEVAPy_bytes { $result = PyBytes_FromStringAndSize($1.p, $1.n); }
%typemap(in) (const char *bytes, size_t n) {
    char *p; Py_ssize_t n;
    if (PyBytes_AsStringAndSize($input, &p, &n) < 0)
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'bytes'");
    $1 = p; $2 = (size_t)n;
}
ZEVAPy_bytes ZEVAPy_data_bytes(const void *data, int n);
void *ZEVAPy_data_from_bytes(const char *bytes, size_t n);

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_voice_header ZEVA_voice_header;
typedef struct ZUTA_dict ZUTA_dict;
typedef struct ZUTA_cdict ZUTA_cdict;
typedef struct ZUTA_fixedbuf ZUTA_fixedbuf;

/* structure classes: made and freed by Python */
%clearnodefaultctor;
%clearnodefaultdtor;
typedef struct ZEVA_voice_desc {
    int32_t n;
    int32_t type;
} ZEVA_voice_desc;
typedef struct ZEVA_voice_type_stats_vals {
    float mean, sd, max, p95, p80, p65, p50, p35, p20, p05, min;
} ZEVA_voice_type_stats_vals;
%nodefaultctor;
%nodefaultdtor;

/* reading */
void *ZEVA_voice_data_new(int32_t sz);
void ZEVA_voice_data_delete(void *data);
ZEVA_voice *ZEVA_voice_new_const(void *data, int32_t bytes);
ZEVA_voice *ZEVA_voice_new_const_emb(int32_t bytes, void *data, int32_t data_sz, void *psttdat,
                                     int32_t psttdat_sz, void *pstaudio, int32_t pstaudio_sz,
                                     const char *fname, int tdat_disk, int32_t tdat_sz, int audio_disk,
                                     int32_t audio_sz);
ZEVA_voice *ZEVA_voice_new_const_emb_offset(int32_t bytes, void *data, int32_t data_sz, void *psttdat,
                                            int32_t psttdat_sz, void *pstaudio, int32_t pstaudio_sz,
                                            const char *fname, int tdat_disk, int32_t tdat_sz,
                                            int audio_disk, int32_t audio_sz, int32_t offset);
void ZEVA_voice_delete(ZEVA_voice *voice);
void ZEVA_voice_make_modifiable(ZEVA_voice *voice);
int ZEVA_voice_type(const ZEVA_voice *voice);
ZEVA_voice_header *ZEVA_voice_get_header(const ZEVA_voice *voice);
ZEVA_buf *ZEVA_voice_error(const ZEVA_voice *voice);
int ZEVA_voice_data_memmap(const ZEVA_voice *voice);
void ZEVA_voice_data_set_memmap(ZEVA_voice *voice);
int ZEVA_voice_unittype(const ZEVA_voice *voice);
int ZEVA_voice_no_rphones(const ZEVA_voice *voice);
int ZEVA_voice_no_sunits(const ZEVA_voice *voice);
void ZEVA_voice_set_unittype(ZEVA_voice *voice, int k);
ZUTA_dict *ZEVA_voice_pdict(const ZEVA_voice *voice);

/* building */
ZEVA_voice *ZEVA_voice_new_empty(void);
int ZEVA_voice_copy_lookups(ZEVA_voice *dst, const ZEVA_voice *src);
int ZEVA_voice_finalise_model(ZEVA_voice *voice);
int ZEVA_voice_finalise_features(ZEVA_voice *voice);
int ZEVA_voice_finalise_cfs(ZEVA_voice *voice);
void ZEVA_voice_buildfinished(ZEVA_voice *voice);

/* writing */
int32_t ZEVA_voice_data_sz(const ZEVA_voice *voice);
int32_t ZEVA_voice_desc_sz(const ZEVA_voice *voice);
void *ZEVA_voice_fill_data(const ZEVA_voice *voice, void *out);
ZEVA_voice_desc *ZEVA_voice_fill_desc(const ZEVA_voice *voice, ZEVA_voice_desc *out);
ZEVA_voice_desc *ZEVA_voice_desc_new(int32_t n);
void ZEVA_voice_desc_delete(ZEVA_voice_desc *desc);

/* header */
const char *ZEVA_voice_header_keyval(const ZEVA_voice_header *h, const char *key, int len);
int ZEVA_voice_header_set_value(ZEVA_voice_header *h, const char *key, int keylen, const char *value, int len);
const char *ZEVA_voice_header_index_value(const ZEVA_voice_header *h, int i);
const char *ZEVA_voice_header_index_key(const ZEVA_voice_header *h, int i);
uint32_t ZEVA_voice_header_header_sz(const ZEVA_voice_header *h);
int ZEVA_voice_header_no_values(const ZEVA_voice_header *h);
int ZEVA_voice_header_isdynam(const ZEVA_voice_header *h);
const char *ZEVA_voice_header_id(void);
const char *ZEVA_voice_load_version(void);
int ZEVA_voice_header_max_sz(void);
int ZEVA_voice_header_system_no_values(void);
int ZEVA_voice_check_load_version(const ZEVA_voice_header *h);
int32_t ZEVA_voice_header_data_sz(const ZEVA_voice_header *h);
int32_t ZEVA_voice_header_desc_sz(const ZEVA_voice_header *h);
void *ZEVA_voice_header_fill_data(const ZEVA_voice_header *h, void *out);
int ZEVA_voice_header_finalise(ZEVA_voice *voice);

/* phone table */
int ZEVA_voice_set_phone(ZEVA_voice *voice, const char *name, int len, const char *class1, int len1,
                         const char *class2, int len2, const char *class3, int len3, int archi, int p1,
                         int p2, int p3, int p4, int p5, int p6, int p7);
int ZEVA_voice_phone2pidx(const ZEVA_voice *voice, const char *p, int len);
const char *ZEVA_voice_pidx2phone(const ZEVA_voice *voice, int pidx);
int ZEVA_voice_phone_syllabic(const ZEVA_voice *voice, const char *p, int len);
int ZEVA_voice_set_phone_avg_dur(ZEVA_voice *voice, const char *p, int len, float seconds);
float ZEVA_voice_get_phone_avg_dur(const ZEVA_voice *voice, const char *p, int len);
int ZEVA_voice_set_phone_sapi(ZEVA_voice *voice, const char *p, int len, int sapi_phone, int sapi_viseme);
int ZEVA_voice_get_sapi_phone(const ZEVA_voice *voice, const char *p, int len);
int ZEVA_voice_get_sapi_viseme(const ZEVA_voice *voice, const char *p, int len);
int ZEVA_voice_set_phone_param(ZEVA_voice *voice, const char *p, int len, int n, int val);
int ZEVA_voice_get_phone_param(const ZEVA_voice *voice, const char *p, int len, int n);
int ZEVA_voice_add_xml(ZEVA_voice *voice, const char *name, int len);
int ZEVA_voice_add_xmlatt(ZEVA_voice *voice, const char *name, int len);
int ZEVA_voice_set_onset(ZEVA_voice *voice, const char *onset, int len);

/* token tables */
int ZEVA_voice_no_tkns(const ZEVA_voice *voice, int p1, int p2);
int ZEVA_voice_no_tkns_nb(const ZEVA_voice *voice, int p1, int p2);
int ZEVA_voice_tknsidx_nb(const ZEVA_voice *voice, int p1, int p2, int tk, int *left);
int ZEVA_voice_tk_isnb(const ZEVA_voice *voice, int p1, int p2, int tk);
int ZEVA_voice_set_nextbest(ZEVA_voice *voice, int p1, int p2, int q1, int q2);
int ZEVA_voice_softnb_setup_no_nb(ZEVA_voice *voice);
int ZEVA_voice_softnb_set_no_nb(ZEVA_voice *voice, int p1, int p2, int n);
int ZEVA_voice_softnb_get_no_nb(const ZEVA_voice *voice, int p1, int p2);
int ZEVA_voice_softnb_setup_nb(ZEVA_voice *voice);
int ZEVA_voice_softnb_set(ZEVA_voice *voice, int p1, int p2, int q1, int q2, int i);
int ZEVA_voice_softnb_get(const ZEVA_voice *voice, int p1, int p2, int i);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_f0p1(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_nrgp1(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_durp1(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_f0p2(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_nrgp2(const ZEVA_voice *voice, int p1, int p2);
ZEVA_voice_type_stats_vals *ZEVA_voice_type_stats_durp2(const ZEVA_voice *voice, int p1, int p2);
int ZEVA_voice_type_stats_set(ZEVA_voice *voice);
int ZEVA_voice_finalise_tdat(ZEVA_voice *voice);
int ZEVA_voice_no_unittypes(const ZEVA_voice *voice);
int ZEVA_voice_no_tokens(const ZEVA_voice *voice);

/* compact dictionary files (fixed buffers stay in-process: with None the
   writer gives the stream size) */
ZUTA_cdict *ZUTA_cdict_new(const ZUTA_dict *d);
int32_t ZUTA_cdict_word(const ZUTA_cdict *c, const char *word, int32_t len);
const char *ZUTA_cdict_idx(const ZUTA_cdict *c, int32_t id);
int32_t ZUTA_cdict_sz(const ZUTA_cdict *c);
void ZUTA_cdict_delete(ZUTA_cdict *c);
int32_t ZUTAPy_cdict_write(const ZUTA_cdict *c, ZUTA_fixedbuf *buf);
ZUTA_cdict *ZUTAPy_cdict_load(const char *path);
