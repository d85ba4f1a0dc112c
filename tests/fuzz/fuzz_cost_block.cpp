/* Arbitrary bytes as a cost-architecture block (with its cost matrices)
   or, by the first byte, as a cost-matrix block alone. The bounded
   readers must stay inside the bytes; what they accept must write a
   block of its reported size, and an accepted architecture that
   finalises against a small feature architecture must evaluate. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "unitsel/cf.h"
#include "unitsel/features.h"
#include "unitsel/matrix.h"

static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int which = data[0] & 1;
    size_t n = size - 1;
    std::vector<int32_t> words(n / 4 + 1);
    memcpy(words.data(), data + 1, n);
    char *blk = (char *)words.data();
    if (which) {
        ZEVA_cmtxmgr *m = ZEVA_cmtxmgr_new_const_sz(blk, (int64_t)n);
        if (m) {
            int32_t sz = ZEVA_cmtxmgr_data_sz(m);
            _check(sz >= 4 && sz <= (int64_t)n + 3);
            std::vector<char> out((size_t)sz);
            _check(ZEVA_cmtxmgr_fill_data(m, out.data()) == out.data() + sz);
            for (int32_t i = 0; i < m->count; i++)
                _check(ZEVA_cmtx_cost(&m->matrices[i], 0, 1, 0) >= 0.0f);
        }
        ZEVA_cmtxmgr_delete(m);
        return 0;
    }
    int64_t used = 0;
    ZEVA_cfmgr *cf = ZEVA_cfmgr_new_const_sz(blk, (int64_t)n, &used);
    if (!cf)
        return 0;
    _check(used <= (int64_t)n);
    int32_t sz = ZEVA_cfmgr_data_sz(cf);
    std::vector<char> out((size_t)sz + 4);
    _check(ZEVA_cfmgr_fill_data(cf, out.data()) == out.data() + sz);
    ZEVA_featmgr *fm = ZEVA_featmgr_new(4);
    for (const char *f : {"xphon", "yphon", "p0full", "p1"})
        ZEVA_featmgr_add_mgr(NULL, fm, f, (int32_t)strlen(f), 0, 0);
    if (ZEVA_cfmgr_finalise_mgr(NULL, cf, fm)) {
        int32_t a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {6, 0, 4, 3, 2, 1};
        std::vector<float> w(cf->intw, cf->intw + cf->ncf);
        for (float &x : w)
            if (!std::isfinite(x))
                x = 1.0f;
        float t = ZEVA_cfmgr_calc_tgtcost(cf, a, b, w.data(), cf->params);
        float j = ZEVA_cfmgr_calc_joincost(cf, a, b, w.data(), cf->params, 1e9f);
        _check(t == t && j == j);
        ZEVA_cfmgr_calc_prune(cf, a, b, w.data(), cf->params);
    }
    ZEVA_featmgr_delete(fm);
    ZEVA_cfmgr_delete(cf);
    return 0;
}
