/* The catalog of distance measures that cost functions are built from.
   Each measure compares encoded int32 feature columns of two vectors and
   gives a non-negative float (1e9 standing for an impossible pair); the
   tables below are parallel, indexed by catalog number (a cost function's
   dmidx), and all derive from the one list in dm_catalog.cpp. */
#ifndef ZEVA_DM_CATALOG_H
#define ZEVA_DM_CATALOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_cf ZEVA_cf; /* unitsel/cf.h */

/* cols_a / cols_b: the first column of each feature the function names,
   in order, for vector a and vector b; params: the function's parameters
   for the current time step. */
typedef float (*ZEVA_dm_fn)(const ZEVA_cf *cf, const int32_t *cols_a, const int32_t *cols_b, const int32_t *a,
                            const int32_t *b, const int32_t *params);

enum {
    ZEVA_DM_COUNT = 17,       /* measures */
    ZEVA_DM_WIDTH_ROWS = 21,  /* rows of ZEVA_DM_FEAT_WIDTHS */
    ZEVA_DM_PARAM_ROWS = 11,  /* rows of ZEVA_DM_PLBL and ZEVA_DM_PFEAT */
    ZEVA_DM_MAX_FEATS = 2,
    ZEVA_DM_MAX_PARAMS = 4
};

#define ZEVA_DM_IMPOSSIBLE 1e9f

extern const char *const *const ZEVA_DM_LBL;       /* measure name */
extern const ZEVA_dm_fn *const ZEVA_DM_FUNCTIONS;
extern const int32_t *const ZEVA_DM_NO_FEATS;     /* features a function must name (per side) */
extern const int32_t *const ZEVA_DM_FEAT_IDX;     /* first row in ZEVA_DM_FEAT_WIDTHS */
extern const int32_t *const ZEVA_DM_FEAT_WIDTHS;  /* catalog width of each feature argument */
extern const int32_t *const ZEVA_DM_NO_PARAMS;
extern const int32_t *const ZEVA_DM_PARAM_IDX;    /* first row in ZEVA_DM_PLBL / ZEVA_DM_PFEAT */
extern const char *const *const ZEVA_DM_PLBL;      /* parameter names */
extern const int32_t *const ZEVA_DM_PFEAT;        /* feature argument giving a parameter its encoding */

/* The measure named name (len bytes; len < 0: up to the NUL): the entry of
   exactly that name, else the first entry whose name begins with it. -1
   for an empty name or one that begins no entry. */
int32_t ZEVA_dm_find(const char *name, int32_t len);

/* The measures, one source file each. */
float dm_abs(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_absst(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_eqs(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_eqsor(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_eqsz(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_example(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *,
                 const int32_t *);
float dm_kij(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_lax(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_localp(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *,
                const int32_t *);
float dm_lsf(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_lsfw(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_sqrn(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_tgtp(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_xmatrix(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *,
                 const int32_t *);
float dm_yeqctx(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *,
                const int32_t *);
float dm_flsf(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);
float dm_lsf12(const ZEVA_cf *, const int32_t *, const int32_t *, const int32_t *, const int32_t *, const int32_t *);

#ifdef __cplusplus
}
#endif

#endif
