/* The voice's cost architecture and cost matrices. */
#include "unitsel/cf_voice.h"

#if defined(ZEVA_VOICE_COST_MANAGERS) && defined(ZEVA_VOICE_FEATMGR)

#include "front/error.h"

// Forwards cost-architecture calls for a voice to the managers that voice holds. _cm and _fm turn
// a NULL voice into a NULL manager, so the wrappers can pass NULL along or answer 0 themselves.
// ZEVA_cfmgr_add_cfmgr has to install an architecture before there is anything to add cost
// functions or matrices to, and ZEVA_cfmgr_add_cf also needs the voice's features finalised. No
// state is kept here.
static ZEVA_cfmgr *_cm(const ZEVA_voice *v) { return v ? ZEVA_voice_cfmgr(v) : NULL; }
static const ZEVA_featmgr *_fm(const ZEVA_voice *v) { return v ? ZEVA_voice_featmgr(v) : NULL; }

// The new architecture is built and sized before the voice sees it, so a failure leaves the voice
// with its old one. On success the voice holds the result, the returned pointer is only borrowed,
// and pointers to the previous architecture are no longer valid.
ZEVA_cfmgr *ZEVA_cfmgr_add_cfmgr(ZEVA_voice *voice, int32_t capacity, int32_t matrix_capacity,
                                 int32_t keep_dmnames)
{
    if (!voice)
        return NULL;
    ZEVA_cfmgr *m = ZEVA_cfmgr_new(capacity, matrix_capacity, keep_dmnames);
    // The phone count is taken now, so phones added to the dictionary later get no tij place from
    // this call.
    if (!m || !ZEVA_cfmgr_init_tij(m, ZUTA_dict_size(ZEVA_voice_pdict(voice)))) {
        ZEVA_cfmgr_delete(m);
        return NULL;
    }
    ZEVA_voice_set_cfmgr(voice, m); /* deletes the old one */
    return m;
}

int ZEVA_cfmgr_add_cf(ZEVA_voice *voice, const char *name, int32_t name_len, const char *measure,
                      int32_t measure_len, const char *pre, int32_t pre_len, const char *post, int32_t post_len,
                      const char *matrix, int32_t matrix_len)
{
    // The voice is tested first because the other two conditions read from it. Without a voice the
    // message goes to a NULL buffer.
    if (!voice || !ZEVA_voice_features_finalised(voice) || !_cm(voice)) {
        ZEVA_error_log(voice ? ZEVA_voice_error(voice) : NULL, "Cf: Feature or voice not set up\n");
        return 0;
    }
    return ZEVA_cfmgr_add_cf_mgr(voice, _cm(voice), _fm(voice), name, name_len, measure, measure_len, pre, pre_len,
                                 post, post_len, matrix, matrix_len);
}

int ZEVA_cfmgr_set_weights(ZEVA_voice *voice, const char *name, int32_t len, float extw, float scale)
{
    return ZEVA_cfmgr_set_weights_mgr(voice, _cm(voice), _fm(voice), name, len, extw, scale);
}
int ZEVA_cfmgr_set_params(ZEVA_voice *voice, const char *name, int32_t len, const char *text, int32_t text_len)
{
    return ZEVA_cfmgr_set_params_mgr(voice, _cm(voice), _fm(voice), name, len, text, text_len);
}
int ZEVA_cfmgr_set_prn(ZEVA_voice *voice, const char *name, int32_t len, int32_t flag)
{
    return ZEVA_cfmgr_set_prn_mgr(voice, _cm(voice), name, len, flag);
}
int ZEVA_cfmgr_get_prn(ZEVA_voice *voice, const char *name, int32_t len)
{
    return ZEVA_cfmgr_get_prn_mgr(voice, _cm(voice), name, len);
}
int ZEVA_cfmgr_set_tij(ZEVA_voice *voice, const char *phone, int32_t len, float value)
{
    return ZEVA_cfmgr_set_tij_mgr(voice, _cm(voice), phone, len, value);
}
float ZEVA_cfmgr_get_tij(ZEVA_voice *voice, const char *phone, int32_t len)
{
    return ZEVA_cfmgr_get_tij_mgr(voice, _cm(voice), phone, len);
}
void ZEVA_cfmgr_set_calc(ZEVA_voice *voice, int32_t mode)
{
    // Without an architecture the mode is dropped silently, and ZEVA_cfmgr_get_calc then answers
    // 0, the same as for a stored mode of 0.
    if (_cm(voice))
        _cm(voice)->calc = mode;
}
int32_t ZEVA_cfmgr_get_calc(const ZEVA_voice *voice) { return _cm(voice) ? _cm(voice)->calc : 0; }
int32_t ZEVA_cfmgr_no_tgts(const ZEVA_voice *voice) { return _cm(voice) ? _cm(voice)->ntgt : 0; }
int32_t ZEVA_cfmgr_no_joins(const ZEVA_voice *voice) { return _cm(voice) ? _cm(voice)->njoin : 0; }
float ZEVA_cfmgr_get_weights(const ZEVA_voice *voice, const char *name, int32_t len)
{
    return ZEVA_cfmgr_get_weights_mgr(_cm(voice), name, len);
}
float ZEVA_cfmgr_get_scaling(const ZEVA_voice *voice, const char *name, int32_t len)
{
    return ZEVA_cfmgr_get_scaling_mgr(_cm(voice), name, len);
}
const ZEVA_cf *ZEVA_cfmgr_cfstr(const ZEVA_voice *voice, const char *name, int32_t len)
{
    return ZEVA_cfmgr_cfstr_mgr(_cm(voice), name, len);
}
const char *ZEVA_cfmgr_cost_name(const ZEVA_voice *voice, int32_t idx)
{
    return ZEVA_cfmgr_cost_name_mgr(_cm(voice), idx);
}
ZEVA_cmtx *ZEVA_cfmgr_cmtx(const ZEVA_voice *voice, const char *name)
{
    // The missing architecture is caught here because its cmtxmgr field is read directly.
    return _cm(voice) ? ZEVA_cmtx_get(_cm(voice)->cmtxmgr, name) : NULL;
}
int ZEVA_cfmgr_finalise(ZEVA_voice *voice) { return ZEVA_cfmgr_finalise_mgr(voice, _cm(voice), _fm(voice)); }
int ZEVA_cmtxmgr_add_cmtx(ZEVA_voice *voice, const char *name, int32_t x, int32_t n)
{
    // Manager and error buffer fall back to NULL separately, so a voice without an architecture
    // still passes its error buffer along.
    return ZEVA_cmtxmgr_add_cmtx_in(_cm(voice) ? _cm(voice)->cmtxmgr : NULL, voice ? ZEVA_voice_error(voice) : NULL,
                                    name, x, n);
}
int ZEVA_cmtxmgr_set_cost(ZEVA_voice *voice, const char *name, int32_t s, int32_t c1, int32_t c2, float value)
{
    return ZEVA_cmtxmgr_set_cost_in(_cm(voice) ? _cm(voice)->cmtxmgr : NULL, voice ? ZEVA_voice_error(voice) : NULL,
                                    name, s, c1, c2, value);
}
void TEMP_print_cost_architecture(ZEVA_voice *voice)
{
    TEMP_print_cost_architecture_mgr(voice, _cm(voice), _fm(voice));
}

#endif /* ZEVA_VOICE_COST_MANAGERS */
