/* Unit-selection voice: the record and the accessors the utterance needs so
   far. Header, phone table, token tables and the managers join it with
   their builders. */
#include "voice/voice.h"

#include <string.h>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

enum { _VOICE_DYNAM = 1 };
enum { _WDICT, _SDICT, _PDICT, _XDICT, _ADICT, _MDICT, _ODICT, _NDICT };

struct ZEVA_voice {
    int32_t type;
    int32_t building;
    int32_t features_finalised;
    int32_t tdat_disk;
    int32_t audio_disk;
    char *file_name;
    ZEVA_buf *error;
    ZUTA_dict *dicts[_NDICT];
    int32_t unittype;
    int32_t no_sunits;
    char *language; /* stands in for the header's LANGUAGE_ID until the header exists */
    int32_t feat_width, feat_runwidth, feat_diaglevel;
};

ZEVA_voice *ZEVA_voice_new_empty(void)
{
    ZEVA_voice *v = (ZEVA_voice *)ZUTA_malloc(sizeof *v);
    if (!v)
        return NULL;
    v->type = _VOICE_DYNAM;
    v->building = 1;
    v->error = ZEVA_buf_new(512, -1);
    for (int i = 0; i < _NDICT; i++) {
        v->dicts[i] = ZUTA_dict_new_empty(100);
        ZUTA_dict_set_loc(v->dicts[i], 1);
    }
    return v;
}

void ZEVA_voice_delete(ZEVA_voice *voice)
{
    if (!voice)
        return;
    for (int i = 0; i < _NDICT; i++)
        ZUTA_dict_delete(voice->dicts[i]);
    ZEVA_buf_delete(voice->error);
    ZUTA_free(voice->file_name);
    ZUTA_free(voice->language);
    ZUTA_free(voice);
}

void ZEVA_voice_buildfinished(ZEVA_voice *voice)
{
    if (voice)
        voice->building = 0;
}

void ZEVA_voice_set_unittype(ZEVA_voice *voice, int k)
{
    if (voice)
        voice->unittype = voice->no_sunits = k;
}

int ZEVA_voice_unittype(const ZEVA_voice *voice) { return voice ? voice->unittype : 0; }
ZEVA_buf *ZEVA_voice_error(const ZEVA_voice *voice) { return voice ? voice->error : NULL; }

ZUTA_dict *ZEVA_voice_wdict(const ZEVA_voice *voice) { return voice ? voice->dicts[_WDICT] : NULL; }
ZUTA_dict *ZEVA_voice_sdict(const ZEVA_voice *voice) { return voice ? voice->dicts[_SDICT] : NULL; }
ZUTA_dict *ZEVA_voice_pdict(const ZEVA_voice *voice) { return voice ? voice->dicts[_PDICT] : NULL; }
ZUTA_dict *ZEVA_voice_xdict(const ZEVA_voice *voice) { return voice ? voice->dicts[_XDICT] : NULL; }
ZUTA_dict *ZEVA_voice_adict(const ZEVA_voice *voice) { return voice ? voice->dicts[_ADICT] : NULL; }

int ZEVA_voice_building(const ZEVA_voice *voice) { return voice ? voice->building : 0; }

const char *ZEVA_voice_language(const ZEVA_voice *voice)
{
    return voice && voice->language ? voice->language : ZUTA_EMPTY_STRING;
}

int ZEVA_voice_features_finalised(const ZEVA_voice *voice) { return voice ? voice->features_finalised : 0; }
int ZEVA_voice_feat_width(const ZEVA_voice *voice) { return voice ? voice->feat_width : 0; }
int ZEVA_voice_feat_runwidth(const ZEVA_voice *voice) { return voice ? voice->feat_runwidth : 0; }
int ZEVA_voice_feat_diaglevel(const ZEVA_voice *voice) { return voice ? voice->feat_diaglevel : 0; }

int ZEVA_voice_tdat_on_disk(const ZEVA_voice *voice) { return voice ? voice->tdat_disk : 0; }
int ZEVA_voice_audio_on_disk(const ZEVA_voice *voice) { return voice ? voice->audio_disk : 0; }
const char *ZEVA_voice_file_name(const ZEVA_voice *voice) { return voice ? voice->file_name : NULL; }

void ZEVA_voice_set_language(ZEVA_voice *voice, const char *language)
{
    if (!voice)
        return;
    ZUTA_free(voice->language);
    voice->language = NULL;
    if (language) {
        size_t n = strlen(language);
        voice->language = (char *)ZUTA_malloc(n + 1);
        if (voice->language)
            memcpy(voice->language, language, n);
    }
}

void ZEVA_voice_set_feat_shape(ZEVA_voice *voice, int width, int runwidth, int diaglevel)
{
    if (!voice)
        return;
    voice->feat_width = width;
    voice->feat_runwidth = runwidth;
    voice->feat_diaglevel = diaglevel;
    voice->features_finalised = 1;
}
