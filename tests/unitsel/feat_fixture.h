/* A voice being built with a handful of phones, an architecture over it,
   and utterances of given phones ready for the extraction pass. */
#ifndef TESTS_UNITSEL_FEAT_FIXTURE_H
#define TESTS_UNITSEL_FEAT_FIXTURE_H

#include <string.h>

#include <string>
#include <vector>

#include "front/spurt.h"
#include "unitsel/features.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"

namespace featfix {

/* Real phones a, e (syllabic), b, n, m, ng, l, r, rr, t and the archiphone
   A; a has parameters 0 and 1 of 11 and 12, b of 21 and 22. */
inline ZEVA_voice *voice()
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    struct { const char *name; int syl; } ph[] = {{"a", 1}, {"e", 1}, {"b", 0}, {"n", 0}, {"m", 0},
                                                 {"ng", 0}, {"l", 0}, {"r", 0}, {"rr", 0}, {"t", 0}, {"A", 1}};
    for (auto &p : ph)
        ZEVA_voice_set_phone(v, p.name, (int)strlen(p.name), "c", 1, "", 0, "", 0, p.name[0] == 'A', p.syl, 0, 0,
                             0, 0, 0, 0);
    ZEVA_voice_set_phone_param(v, "a", 1, 0, 11);
    ZEVA_voice_set_phone_param(v, "a", 1, 1, 12);
    ZEVA_voice_set_phone_param(v, "b", 1, 0, 21);
    ZEVA_voice_set_phone_param(v, "b", 1, 1, 22);
    return v;
}

inline int add(ZEVA_voice *v, ZEVA_featmgr *m, const char *name, const char *level = "phone", int prec = 0)
{
    return ZEVA_featmgr_set_feat_mgr(v, m, name, (int32_t)strlen(name), level, (int32_t)strlen(level), prec);
}

/* Marks the voice's features finalised with the architecture's shape; a
   voice that holds an architecture gets its own copy (through the block),
   so that the test keeps m. */
inline void finalise(ZEVA_voice *v, ZEVA_featmgr *m)
{
#ifdef ZEVA_VOICE_FEATMGR
    std::vector<char> b((size_t)ZEVA_featmgr_data_sz(m));
    ZEVA_featmgr_fill_data(m, b.data());
    ZEVA_featmgr *c = ZEVA_featmgr_new_const_sz(v, b.data(), (int64_t)b.size());
    ZEVA_featmgr_set_diag_lvl_mgr(c, ZEVA_featmgr_diag_lvl_mgr(m));
    ZEVA_voice_set_featmgr(v, c);
    ZEVA_voice_finalise_features(v);
#else
    ZEVA_voice_set_feat_shape(v, ZEVA_featmgr_width_mgr(m), ZEVA_featmgr_runwidth_mgr(m),
                              ZEVA_featmgr_diag_lvl_mgr(m));
#endif
    ZEVA_voice_finalise_model(v);
}

/* An utterance of the phones named, at status ZEVA_SPURT_PROS_END. */
inline ZEVA_spurt *spurt(ZEVA_voice *v, const std::vector<std::string> &phones)
{
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    for (const std::string &p : phones)
        ZEVA_spurt_add_phone(s)->pidx = ZEVA_voice_phone2pidx(v, p.c_str(), (int)p.size());
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_PROS_END);
    return s;
}

inline int pid(ZEVA_voice *v, const char *p) { return ZEVA_voice_phone2pidx(v, p, (int)strlen(p)); }

/* Level and dictionary an architecture would give a dictionary feature:
   the one its values are ids of. */
inline int natural_level(const char *name)
{
    static const char *const phone[] = {"p0", "p1", "p2", "p3", "p4", "hp_p0", "hp_p1", "hp_p2", "hp_p3",
                                        "hp_pp1", "hp_d", "nuc_sp2"};
    static const char *const word[] = {"wp1", "wp2", "hp_w0", "hp_w1", "hp_w2"};
    static const char *const syl[] = {"sp1", "sp2", "s0p1", "s3p2", "hp_s0", "hp_s1", "hp_s2"};
    for (const char *n : phone)
        if (!strcmp(n, name))
            return ZEVA_FX_LEVEL_PHONE;
    for (const char *n : word)
        if (!strcmp(n, name))
            return ZEVA_FX_LEVEL_WORD;
    for (const char *n : syl)
        if (!strcmp(n, name))
            return ZEVA_FX_LEVEL_SYL;
    return ZEVA_FX_LEVEL_OTHER;
}

/* Rows of the target matrix after extraction. */
inline std::vector<std::vector<int32_t>> rows(const ZEVA_spurt *s)
{
    std::vector<std::vector<int32_t>> r;
    for (int u = 0; u < ZEVA_spurt_no_units(s); u++) {
        const int32_t *t = ZEVA_spurt_tgt(s, u);
        r.emplace_back(t, t + s->fx_width);
    }
    return r;
}

} // namespace featfix

#endif
