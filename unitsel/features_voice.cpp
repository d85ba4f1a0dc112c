/* The voice's feature architecture. */
#include "unitsel/features_voice.h"

#ifdef ZEVA_VOICE_FEATMGR

#include "front/spurt.h"
#include "unitsel/lattice.h"

// Applies the architecture operations to the architecture a voice owns, so callers hold only a
// voice or an utterance. This lookup is the path to it: the wrappers fetch the pointer afresh on
// each call and pass it to the matching _mgr function, which gives its missing-architecture result
// when the lookup yields NULL. Utterance wrappers go through spurt->voice and so test the
// utterance itself first. An architecture must be installed before features can be added or
// vectors extracted.
static ZEVA_featmgr *_fm(const ZEVA_voice *v) { return v ? ZEVA_voice_featmgr(v) : nullptr; }

ZEVA_featmgr *ZEVA_featmgr_add_featmgr(ZEVA_voice *voice, int32_t capacity)
{
    if (!voice)
        return nullptr;
    ZEVA_featmgr *m = ZEVA_featmgr_new(capacity);
    // The voice owns the new architecture, so the returned pointer is borrowed. Entry pointers
    // taken from the old one dangle after this call. If creation failed, the old architecture
    // stays installed.
    if (m)
        ZEVA_voice_set_featmgr(voice, m); /* frees the old one */
    return m;
}

int ZEVA_featmgr_set_feat(ZEVA_voice *voice, const char *name, int32_t name_len, const char *level,
                          int32_t level_len, int32_t precision)
{
    return ZEVA_featmgr_set_feat_mgr(voice, _fm(voice), name, name_len, level, level_len, precision);
}

ZEVA_featmgr *ZEVA_featmgr_set_diag_lvl(ZEVA_voice *voice, int32_t level)
{
    return ZEVA_featmgr_set_diag_lvl_mgr(_fm(voice), level);
}

int32_t ZEVA_featmgr_width(const ZEVA_voice *voice) { return ZEVA_featmgr_width_mgr(_fm(voice)); }
int32_t ZEVA_featmgr_runwidth(const ZEVA_voice *voice) { return ZEVA_featmgr_runwidth_mgr(_fm(voice)); }
int32_t ZEVA_featmgr_spurt_width(const ZEVA_spurt *spurt)
{
    return spurt ? ZEVA_featmgr_spurt_width_mgr(_fm(spurt->voice), spurt) : 0;
}
int32_t ZEVA_featmgr_no_feats(const ZEVA_voice *voice) { return ZEVA_featmgr_no_feats_mgr(_fm(voice)); }
int32_t ZEVA_featmgr_no_run_feats(const ZEVA_voice *voice) { return ZEVA_featmgr_no_run_feats_mgr(_fm(voice)); }
const char *ZEVA_featmgr_featname(const ZEVA_voice *voice, int32_t fidx)
{
    return ZEVA_featmgr_featname_mgr(_fm(voice), fidx);
}
int32_t ZEVA_featmgr_feat_width(const ZEVA_voice *voice, int32_t fidx)
{
    return ZEVA_featmgr_feat_width_mgr(_fm(voice), fidx);
}
int32_t ZEVA_featmgr_supidx(const ZEVA_voice *voice, int32_t fidx) { return ZEVA_featmgr_supidx_mgr(_fm(voice), fidx); }
int32_t ZEVA_featmgr_fidx(const ZEVA_voice *voice, const char *name, int32_t len)
{
    return ZEVA_featmgr_fidx_mgr(_fm(voice), name, len);
}
const ZEVA_feat *ZEVA_feat_featstr(const ZEVA_voice *voice, const char *name, int32_t len)
{
    return ZEVA_feat_featstr_mgr(_fm(voice), name, len);
}
const ZEVA_feat *ZEVA_feat_feat(const ZEVA_voice *voice, int32_t fidx) { return ZEVA_feat_feat_mgr(_fm(voice), fidx); }

void ZEVA_featmgr_fx(ZEVA_spurt *spurt)
{
    if (spurt)
        ZEVA_featmgr_fx_mgr(_fm(spurt->voice), spurt);
}

int32_t *ZEVA_featmgr_fx_lidx(ZEVA_spurt *spurt, int32_t lidx)
{
    return spurt ? ZEVA_featmgr_fx_lidx_mgr(_fm(spurt->voice), spurt, lidx) : nullptr;
}

void ZEVA_featmgr_tk_ext(const ZEVA_voice *voice, const int32_t *vec, ZEVA_diag *diag)
{
    // The voice's target data must be finalised before this call; nothing here checks it.
    ZEVA_featmgr_tk_ext_mgr(_fm(voice), voice, vec, diag);
}

void ZEVA_featmgr_tdat_ext(const ZEVA_voice *voice, int p1, int p2, int tk, ZEVA_diag *diag)
{
    ZEVA_featmgr_tdat_ext_mgr(_fm(voice), voice, p1, p2, tk, diag);
}

void ZEVA_featmgr_spurt_ext(const ZEVA_spurt *spurt, int32_t lidx, ZEVA_diag *diag)
{
    if (spurt)
        ZEVA_featmgr_spurt_ext_mgr(_fm(spurt->voice), spurt, lidx, diag);
}

void ZEVA_featmgr_spurt_tk_ext(const ZEVA_spurt *spurt, int32_t lidx, ZEVA_diag *diag)
{
    // The token records below need finalised target data, so without it diag is left untouched,
    // target row included.
    if (!spurt || !ZEVA_voice_tdat_finalised(spurt->voice))
        return;
    /* the chosen token's records, then the target's over them */
    const ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(spurt, lidx);
    // This writes the full width, so diag needs room for that many records even outside build
    // mode.
    if (l && l->nominee.vec)
        ZEVA_featmgr_tk_ext(spurt->voice, l->nominee.vec, diag);
    // Outside build mode this covers the run columns only. With run width 7 and width 10, records
    // 0 to 6 end up as the target's and 7 to 9 keep the token's build values.
    ZEVA_featmgr_spurt_ext(spurt, lidx, diag);
}

void TEMP_print_feature_architecture(const ZEVA_voice *voice) { TEMP_print_feature_architecture_mgr(_fm(voice)); }

#endif /* ZEVA_VOICE_FEATMGR */
