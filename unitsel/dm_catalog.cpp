/* The distance-measure catalog. _DM is the one list; every parallel table
   is computed from it at compile time, so an entry cannot reach one table
   and miss another. Catalog order is part of stored voices (a cost
   function's dmidx): add new measures at the end. */
#include "unitsel/dm_catalog.h"

#include <string.h>

namespace {

// Holds the distance measures as one list of records and flattens it at compile time into the
// arrays behind the exported pointers. _make stores per-measure values by catalog number and packs
// widths and parameters end to end, so a reader goes from a measure's first row and count to its
// rows. ZEVA_dm_find turns a name into the catalog number.
struct _rec {
    const char *lbl;
    ZEVA_dm_fn fn;
    int32_t nfeat;
    // Only the first nfeat widths and the first nparam labels count; _make does not copy the rest.
    int32_t width[ZEVA_DM_MAX_FEATS];
    int32_t nparam;
    const char *plbl[ZEVA_DM_MAX_PARAMS];
    int32_t pfeat[ZEVA_DM_MAX_PARAMS];
};

/* "hieght" is the stored label: parameter texts of existing voices use it. */
constexpr _rec _DM[] = {
    {"abs", dm_abs, 1, {1}, 0, {}, {}},
    {"absst", dm_absst, 1, {1}, 0, {}, {}},
    {"eqs", dm_eqs, 1, {1}, 0, {}, {}},
    {"eqsor", dm_eqsor, 2, {1, 1}, 0, {}, {}},
    {"eqsz", dm_eqsz, 1, {1}, 0, {}, {}},
    {"example", dm_example, 2, {10, 1}, 2, {"hieght", "width"}, {0, 1}},
    {"kij", dm_kij, 1, {1}, 0, {}, {}},
    {"lax", dm_lax, 1, {1}, 1, {"lax"}, {0}},
    {"localp", dm_localp, 2, {1, 1}, 4, {"min", "max", "mingrad", "maxgrad"}, {0, 0, 0, 0}},
    {"lsf", dm_lsf, 1, {6}, 0, {}, {}},
    {"lsfw", dm_lsfw, 1, {6}, 0, {}, {}},
    {"sqrn", dm_sqrn, 1, {1}, 0, {}, {}},
    {"tgtp", dm_tgtp, 1, {1}, 4, {"min", "max", "mingrad", "maxgrad"}, {0, 0, 0, 0}},
    {"xmatrix", dm_xmatrix, 2, {1, 1}, 0, {}, {}},
    {"yeqctx", dm_yeqctx, 1, {3}, 0, {}, {}},
    {"flsf", dm_flsf, 1, {7}, 0, {}, {}},
    {"lsf12", dm_lsf12, 1, {12}, 0, {}, {}},
};

constexpr int _N = (int)(sizeof _DM / sizeof _DM[0]);

// Gives 21 for this list: 17 measures, of which eqsor, example, localp and xmatrix take a second
// feature.
constexpr int _sum_feats()
{
    int n = 0;
    for (const _rec &r : _DM)
        n += r.nfeat;
    return n;
}
// Gives 11 for this list: example 2, lax 1, localp 4, tgtp 4.
constexpr int _sum_params()
{
    int n = 0;
    for (const _rec &r : _DM)
        n += r.nparam;
    return n;
}
constexpr int _NW = _sum_feats();
constexpr int _NP = _sum_params();

static_assert(_N == ZEVA_DM_COUNT, "ZEVA_DM_COUNT must match the list");
static_assert(_NW == ZEVA_DM_WIDTH_ROWS, "ZEVA_DM_WIDTH_ROWS must match the list");
static_assert(_NP == ZEVA_DM_PARAM_ROWS, "ZEVA_DM_PARAM_ROWS must match the list");

struct _tables {
    const char *lbl[_N];
    ZEVA_dm_fn fn[_N];
    int32_t nfeat[_N], feat_idx[_N], nparam[_N], param_idx[_N];
    int32_t width[_NW];
    const char *plbl[_NP];
    int32_t pfeat[_NP];
};

constexpr _tables _make()
{
    _tables t{};
    int w = 0, p = 0;
    for (int i = 0; i < _N; i++) {
        const _rec &r = _DM[i];
        t.lbl[i] = r.lbl;
        t.fn[i] = r.fn;
        t.nfeat[i] = r.nfeat;
        // w is the next free width row. The measure example (number 5) gets 6, so its widths 10
        // and 1 land in rows 6 and 7.
        t.feat_idx[i] = w;
        for (int k = 0; k < r.nfeat; k++)
            t.width[w++] = r.width[k];
        t.nparam[i] = r.nparam;
        // A measure without parameters also gets the next free row: kij and lax both hold 2, and
        // lsf12 holds 11, one past the end. Check the count before using the index.
        t.param_idx[i] = p;
        for (int k = 0; k < r.nparam; k++) {
            t.plbl[p] = r.plbl[k];
            t.pfeat[p++] = r.pfeat[k];
        }
    }
    return t;
}

constexpr _tables _T = _make();

constexpr bool _valid()
{
    for (const _rec &r : _DM) {
        if (r.nfeat < 1 || r.nfeat > ZEVA_DM_MAX_FEATS || r.nparam < 0 || r.nparam > ZEVA_DM_MAX_PARAMS)
            return false;
        for (int k = 0; k < r.nparam; k++)
            if (r.pfeat[k] < 0 || r.pfeat[k] >= r.nfeat || !r.plbl[k])
                return false;
    }
    return true;
}
static_assert(_valid(), "a measure's parameters must name one of its features");

} // namespace

extern "C" {
// Namespace-scope constants are internal in C++; the extern declarations in the header are what
// make these visible to other sources.
const char *const *const ZEVA_DM_LBL = _T.lbl;
const ZEVA_dm_fn *const ZEVA_DM_FUNCTIONS = _T.fn;
const int32_t *const ZEVA_DM_NO_FEATS = _T.nfeat;
const int32_t *const ZEVA_DM_FEAT_IDX = _T.feat_idx;
const int32_t *const ZEVA_DM_FEAT_WIDTHS = _T.width;
const int32_t *const ZEVA_DM_NO_PARAMS = _T.nparam;
const int32_t *const ZEVA_DM_PARAM_IDX = _T.param_idx;
const char *const *const ZEVA_DM_PLBL = _T.plbl;
const int32_t *const ZEVA_DM_PFEAT = _T.pfeat;
}

int32_t ZEVA_dm_find(const char *name, int32_t len)
{
    if (!name)
        return -1;
    size_t n = len < 0 ? strlen(name) : strnlen(name, (size_t)len);
    if (n == 0)
        return -1;
    // The exact pass comes first so that an entry whose name begins an earlier entry's name stays
    // reachable.
    for (int i = 0; i < _N; i++)
        if (strlen(_DM[i].lbl) == n && memcmp(_DM[i].lbl, name, n) == 0)
            return i;
    // The lowest number wins: ls gives lsf (9), while lsf1 gives lsf12 (16).
    for (int i = 0; i < _N; i++)
        if (strncmp(_DM[i].lbl, name, n) == 0)
            return i;
    return -1;
}
