/* A small built voice with costs and tokens, and an utterance over it at
   the start of the search, for the tests of the steps after the join pass. */
#ifndef TESTS_UNITSEL_LTC_FIXTURE_H
#define TESTS_UNITSEL_LTC_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "feat_fixture.h"
#include "unitsel/cf.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features_voice.h"
#include "unitsel/lattice.h"
#include "voice/voice_header.h"
#include "voice/voice_tdat.h"

namespace ltcfix {

/* Columns: xphon 0, yphon 1 (run); sptid 2, srcs 3, srcm 4, srce 5,
   vce_p1 6, vce_p2 7 (build). */
enum { XP = 0, YP = 1, SPTID = 2, SRCS = 3, SRCM = 4, SRCE = 5, VCE1 = 6, VCE2 = 7 };

struct Lattice {
    ZEVA_voice *v = nullptr;
    ZEVA_spurt *s = nullptr;
    Lattice() = default;
    Lattice(const Lattice &) = delete;
    Lattice &operator=(const Lattice &) = delete;
    ~Lattice()
    {
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
};

struct Options {
    int min_tokens = 2, max_tokens = 4; /* per unit type, drawn */
    float tij_b = 0.5f;                 /* tij of phone b; every other phone 0 */
    bool sources = true;                /* false: xphon and yphon alone */
};

/* Unit types along the phones get random tokens; with sources, token i of
   unit u spans (u, u+1) of recording i % 2, so the same token index in
   neighbouring units continues naturally. */
inline void build(Lattice &L, const std::vector<std::string> &ph, unsigned seed, const Options &o = Options())
{
    ZEVA_voice *v = featfix::voice();
    L.v = v;
    ASSERT_NE(ZEVA_featmgr_add_featmgr(v, 8), nullptr);
    std::vector<const char *> feats = {"xphon", "yphon"};
    if (o.sources)
        feats.insert(feats.end(), {"sptid", "srcs", "srcm", "srce", "vce_p1", "vce_p2"});
    for (const char *n : feats)
        ASSERT_EQ(ZEVA_featmgr_set_feat(v, n, (int32_t)strlen(n), strcmp(n, "sptid") ? "phone" : "other",
                                        5, strncmp(n, "src", 3) ? 0 : 3),
                  1)
            << n;
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_finalise_features(v);
    ASSERT_NE(ZEVA_cfmgr_add_cfmgr(v, 4, 1, 1), nullptr);
    ASSERT_EQ(ZEVA_cfmgr_add_cf(v, "t_abs", -1, "abs", -1, "xphon", -1, "", -1, "", -1), 1);
    ASSERT_EQ(ZEVA_cfmgr_set_weights(v, "t_abs", -1, 1.25f, 1.0f), 1);
    ASSERT_EQ(ZEVA_cfmgr_add_cf(v, "j_abs", -1, "abs", -1, "yphon", -1, "xphon", -1, "", -1), 1);
    ASSERT_EQ(ZEVA_cfmgr_set_weights(v, "j_abs", -1, 0.75f, 1.0f), 1);
    ASSERT_EQ(ZEVA_cfmgr_set_tij(v, "b", 1, o.tij_b), 1);
    ASSERT_EQ(ZEVA_voice_finalise_cfs(v), 1);

    int32_t ids[2] = {0, 0};
    if (o.sources) {
        const ZEVA_feat *idf = ZEVA_feat_featstr_mgr(ZEVA_voice_featmgr(v), "sptid", 5);
        ASSERT_NE(idf, nullptr);
        ids[0] = ZEVA_feat_dict_id(idf, "rec1", 4);
        ids[1] = ZEVA_feat_dict_id(idf, "rec2", 4);
    }
    std::mt19937 rng(seed);
    int W = ZEVA_voice_feat_width(v), sunits = ZEVA_voice_no_sunits(v);
    std::vector<int> p(ph.size());
    for (size_t i = 0; i < ph.size(); i++)
        p[i] = featfix::pid(v, ph[i].c_str());
    std::vector<int> done;
    for (size_t u = 0; u <= ph.size(); u++) {
        int p1 = u ? p[u - 1] : 0, p2 = u < ph.size() ? p[u] : 0;
        int type = p1 * sunits + p2;
        /* a type met again keeps the tokens it got */
        if (std::find(done.begin(), done.end(), type) != done.end())
            continue;
        done.push_back(type);
        int k = o.min_tokens + (int)(rng() % (unsigned)(o.max_tokens - o.min_tokens + 1));
        for (int i = 0; i < k; i++) {
            std::vector<int32_t> row((size_t)W, 0);
            row[XP] = (int32_t)(rng() % 7);
            row[YP] = (int32_t)(rng() % 7);
            if (o.sources) {
                row[SPTID] = ids[i % 2];
                row[SRCS] = (int32_t)(u * 10 + i);
                row[SRCM] = (int32_t)(u * 10 + i + 5);
                row[SRCE] = (int32_t)((u + 1) * 10 + i);
                row[VCE1] = (int32_t)i;
            }
            ASSERT_EQ(ZEVA_voice_add_tkn(v, type, row.data()), 1);
        }
    }
    ASSERT_EQ(ZEVA_voice_finalise_tdat(v), 1);
    ZEVA_voice_buildfinished(v);

    L.s = ZEVA_spurt_new(v);
    for (int id : p)
        ZEVA_spurt_add_phone(L.s)->pidx = id;
    for (int u = 0; u < ZEVA_spurt_no_units(L.s); u++) {
        int32_t *t = ZEVA_spurt_tgt(L.s, u);
        ASSERT_NE(t, nullptr);
        t[XP] = (int32_t)(rng() % 7);
    }
    ZEVA_spurt_overide_status(L.s, ZEVA_SPURT_FEAT_END);
    /* the utterance made its lattice */
    ASSERT_NE(L.s->ltc, nullptr);
    ZEVA_ltcmgr_reset(L.s);
    ASSERT_EQ(ZEVA_spurt_status(L.s), ZEVA_SPURT_LTC_START) << ZEVA_buf_get(ZEVA_spurt_error(L.s));
}

/* Stand-ins for the rules and pruning steps: every token becomes a slot. */
inline void to_prn(ZEVA_spurt *s, int t)
{
    ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t);
    if (!l->slots)
        ZEVA_ltcmgr_loadltc_alltkns(s, t);
    l->status = ZEVA_LTC_STATUS_PRN;
}

/* One time step up to the join pass. */
inline void step(ZEVA_spurt *s, int t)
{
    to_prn(s, t);
    ZEVA_ltcmgr_calc_tgt(s, t);
    if (t >= 1)
        ZEVA_ltcmgr_calc_join(s, t);
}

/* The voice written to a file whole and read back with its token matrix
   left in the file. */
struct SplitVoice {
    char path[32] = "/tmp/quil_ltcXXXXXX";
    ZEVA_voice *r = nullptr;
    explicit SplitVoice(ZEVA_voice *v)
    {
        ZEVA_voice_header_finalise(v);
        ZEVA_voice_header *h = ZEVA_voice_get_header(v);
        size_t hs = (size_t)ZEVA_voice_header_data_sz(h);
        int32_t ts, te, as, ae, ds = ZEVA_voice_data_sz_offsets(v, &ts, &te, &as, &ae);
        std::vector<char> img(hs + (size_t)ds);
        ZEVA_voice_fill_data(v, ZEVA_voice_header_fill_data(h, img.data()));
        int fd = mkstemp(path);
        if (fd < 0)
            return;
        bool ok = write(fd, img.data(), img.size()) == (ssize_t)img.size();
        close(fd);
        if (!ok)
            return;
        size_t dsz = hs + (size_t)ts, tsz = (size_t)(te - ts), psz = (size_t)(as - te), asz = (size_t)(ds - ae);
        auto block = [&](size_t from, size_t n) {
            void *p = ZEVA_voice_data_new((int32_t)n);
            if (n)
                memcpy(p, img.data() + from, n);
            return p;
        };
        void *data = block(0, dsz), *pst = block(dsz + tsz, psz), *psta = block(hs + (size_t)ae, asz);
        r = ZEVA_voice_new_const_emb((int32_t)img.size(), data, (int32_t)dsz, pst, (int32_t)psz, psta,
                                     (int32_t)asz, path, 1, (int32_t)tsz, 1, 0);
    }
    SplitVoice(const SplitVoice &) = delete;
    SplitVoice &operator=(const SplitVoice &) = delete;
    ~SplitVoice()
    {
        ZEVA_voice_delete(r);
        unlink(path);
    }
};

/* An utterance of from's phones and targets over voice v, reset. */
inline ZEVA_spurt *copy_utterance(ZEVA_voice *v, const ZEVA_spurt *from)
{
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    for (int i = 0; i < from->no_phones; i++)
        ZEVA_spurt_add_phone(s)->pidx = from->phones[i].pidx;
    for (int u = 0; u < ZEVA_spurt_no_units(s); u++)
        memcpy(ZEVA_spurt_tgt(s, u), ZEVA_spurt_tgt(from, u), sizeof(int32_t) * (size_t)s->fx_width);
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    ZEVA_ltcmgr_reset(s);
    return s;
}

} // namespace ltcfix

#endif
