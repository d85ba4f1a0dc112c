/* Cost architecture: builders, finalising, evaluation and the image block.
   The block is outside input: the reader checks every count and index
   against the block and the catalog, and finalise checks the feature
   columns against the feature architecture, because evaluation (the
   search's inner loop) trusts them. */
#include "unitsel/cf.h"
#include "unitsel/cf_steps.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "front/error.h"
#include "front/spurt.h"
#include "unitsel/lattice.h"
#include "unitsel/fx_catalog.h"
#include "voice/voice.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Builds, checks, evaluates and stores a set of weighted cost functions over int32 feature
// vectors. Target functions come first in cfs and join functions after them, so ntgt splits the
// array, and each function finds its feature references and parameters by offsets into shared
// arrays. Finalise turns the references into vector columns and the measure indices into function
// pointers; it has to run after the last add, or after reading a block, and before any evaluation.
// Costs are then computed directly, through prepared step lists, or by the diagnostic calls that
// also report each function's raw distance. A manager read from a block points into that block,
// which must outlive it.
static const char _DMLOOKUP[8] = {'D', 'M', 'L', 'O', 'O', 'K', 'U', 'P'};
// Serves as the parameter row of a block-based manager without parameters. Finalise casts the
// const away, so nothing may write through params in that state; set_params_mgr returns before
// writing when a function takes no parameters.
static const int32_t _ZERO_PARAM[1] = {0};

// Rounds up to a multiple of 4: 5 gives (5 + 3) & ~3 = 8, and 8 stays 8. This keeps what follows a
// run of names in the block 4-byte aligned.
static int64_t _pad4(int64_t n) { return (n + 3) & ~(int64_t)3; }
static ZEVA_buf *_err(const ZEVA_voice *voice) { return voice ? ZEVA_voice_error(voice) : NULL; }
// A negative len means the text is NUL-terminated; otherwise len is the limit for the count. NULL
// counts as empty.
static int32_t _len(const char *s, int32_t len) { return !s ? 0 : len < 0 ? (int32_t)strlen(s) : ZUTA_strnlen(s, len); }

/* Log texts need a NUL; names arrive with a length. */
struct _text {
    // Owned copy, freed by the destructor, so a _text must not be copied: both would free the same
    // pointer. It is NULL when the copy fails, and c_str() then gives an empty string so that
    // logging can go on.
    char *s;
    _text(const char *p, int32_t len) : s(ZUTA_strndup(p ? p : "", p ? len : 0)) {}
    ~_text() { ZUTA_free(s); }
    const char *c_str() const { return s ? s : ""; }
};

/* ---- life ---- */

static ZUTA_dict *_catalog_names()
{
    // Ids must follow catalog order as index + 1, because the block stores dmidx unchanged and the
    // reader looks up dmidx + 1 among the stored names. An add that returns another id breaks
    // this, so the whole dictionary is dropped.
    ZUTA_dict *d = ZUTA_dict_new_empty(ZEVA_DM_COUNT);
    for (int i = 0; d && i < ZEVA_DM_COUNT; i++)
        if (ZUTA_dict_add_entry(d, ZEVA_DM_LBL[i], (int32_t)strlen(ZEVA_DM_LBL[i])) != i + 1) {
            ZUTA_dict_delete(d);
            return NULL;
        }
    return d;
}

ZEVA_cfmgr *ZEVA_cfmgr_new(int32_t capacity, int32_t matrix_capacity, int32_t keep_dmnames)
{
    // The upper bound keeps 3 * capacity well inside an int32: 3 * 1048576 is 3145728.
    if (capacity < 1 || capacity > (1 << 20) || matrix_capacity < 0)
        return NULL;
    ZEVA_cfmgr *m = (ZEVA_cfmgr *)ZUTA_malloc(sizeof *m);
    if (!m)
        return NULL;
    m->owns = 1;
    m->capacity = capacity;
    // Room for three references and three parameters per function to begin with; add_cf_mgr
    // enlarges either array when the functions need more.
    m->fref_capacity = m->param_capacity = 3 * capacity;
    m->names = ZUTA_dict_new_empty(capacity);
    m->dmnames = keep_dmnames ? _catalog_names() : NULL;
    m->cfs = (ZEVA_cf *)ZUTA_calloc(sizeof(ZEVA_cf), capacity);
    m->intw = (float *)ZUTA_calloc(sizeof(float), capacity);
    m->extw = (float *)ZUTA_calloc(sizeof(float), capacity);
    m->scale = (float *)ZUTA_calloc(sizeof(float), capacity);
    m->frefs = (int32_t *)ZUTA_calloc(sizeof(int32_t), 3 * capacity);
    m->params = (int32_t *)ZUTA_calloc(sizeof(int32_t), 3 * capacity);
    m->cmtxmgr = ZEVA_cmtxmgr_new(matrix_capacity);
    // A NULL dmnames counts as a failure only when the caller asked for the names.
    if (!m->names || (keep_dmnames && !m->dmnames) || !m->cfs || !m->intw || !m->extw || !m->scale || !m->frefs ||
        !m->params || !m->cmtxmgr) {
        ZEVA_cfmgr_delete(m);
        return NULL;
    }
    return m;
}

void ZEVA_cfmgr_delete(ZEVA_cfmgr *cfmgr)
{
    if (!cfmgr)
        return;
    ZUTA_dict_delete(cfmgr->names);
    ZUTA_dict_delete(cfmgr->dmnames);
    ZEVA_cmtxmgr_delete(cfmgr->cmtxmgr);
    ZUTA_free(cfmgr->cfs);
    ZUTA_free(cfmgr->measures);
    // In a block-based manager these pointers lead into the block, or to the static zero
    // parameter, and were never given out by the allocator. The cfs and measures arrays are heap
    // memory in both kinds of manager and are therefore freed without this test.
    if (cfmgr->owns) {
        ZUTA_free(cfmgr->intw);
        ZUTA_free(cfmgr->extw);
        ZUTA_free(cfmgr->scale);
        ZUTA_free(cfmgr->frefs);
        ZUTA_free(cfmgr->columns);
        ZUTA_free(cfmgr->params);
        ZUTA_free(cfmgr->tij);
    }
    ZUTA_free(cfmgr);
}

int ZEVA_cfmgr_init_tij(ZEVA_cfmgr *cfmgr, int32_t nphones)
{
    if (!cfmgr || !cfmgr->owns || nphones < 0)
        return 0;
    // The new table is allocated before the old one is released, so a failed call leaves the old
    // values in place. A count of 0 drops the table.
    float *t = nphones ? (float *)ZUTA_calloc(sizeof(float), nphones) : NULL;
    if (nphones && !t)
        return 0;
    ZUTA_free(cfmgr->tij);
    cfmgr->tij = t;
    cfmgr->ntij = nphones;
    return 1;
}

/* ---- lookups ---- */

static int32_t _cf_index(const ZEVA_cfmgr *m, const char *name, int32_t len)
{
    if (!m || !name)
        return -1;
    int32_t id = ZUTA_dict_lookup_word(m->names, name, _len(name, len));
    // Dictionary ids start at 1 and function indices at 0, so id 3 is cfs[2]. This works because
    // both add_cf_mgr and the block reader enter the names in function order.
    return id >= 1 && id <= m->ncf ? id - 1 : -1;
}

const ZEVA_cf *ZEVA_cfmgr_cfstr_mgr(const ZEVA_cfmgr *cfmgr, const char *name, int32_t len)
{
    int32_t k = _cf_index(cfmgr, name, len);
    return k < 0 ? NULL : &cfmgr->cfs[k];
}

const char *ZEVA_cfmgr_cost_name_mgr(const ZEVA_cfmgr *cfmgr, int32_t idx)
{
    if (!cfmgr || idx < 0 || idx >= cfmgr->ncf)
        return NULL;
    return ZUTA_dict_lookup_index(cfmgr->names, idx + 1);
}

float ZEVA_cfmgr_get_weights_mgr(const ZEVA_cfmgr *cfmgr, const char *name, int32_t len)
{
    int32_t k = _cf_index(cfmgr, name, len);
    // An unknown name gives the same 0 as a function whose weight is 0; callers that must tell
    // them apart can use ZEVA_cfmgr_cfstr_mgr.
    return k < 0 ? 0.0f : cfmgr->extw[k];
}

float ZEVA_cfmgr_get_scaling_mgr(const ZEVA_cfmgr *cfmgr, const char *name, int32_t len)
{
    int32_t k = _cf_index(cfmgr, name, len);
    return k < 0 ? 0.0f : cfmgr->scale[k];
}

/* ---- building ---- */

int ZEVA_cfmgr_add_cf_mgr(ZEVA_voice *voice, ZEVA_cfmgr *m, const ZEVA_featmgr *fm, const char *name,
                          int32_t name_len, const char *measure, int32_t measure_len, const char *pre,
                          int32_t pre_len, const char *post, int32_t post_len, const char *matrix,
                          int32_t matrix_len)
{
    ZEVA_buf *err = _err(voice);
    if (!m || !fm) {
        ZEVA_error_log(err, "Cf: Feature or voice not set up\n");
        return 0;
    }
    name_len = _len(name, name_len);
    _text tname(name, name_len);
    // A block-based manager is refused together with a full one, because its reference and
    // parameter arrays lie in the block and cannot be freed or replaced here.
    if (m->ncf >= m->capacity || !m->owns) {
        ZEVA_error_log3(err, "Cf: cf array is full: ", tname.c_str(), "\n");
        return 0;
    }
    int32_t dm = ZEVA_dm_find(measure, _len(measure, measure_len));
    if (dm < 0) {
        ZEVA_error_log3(err, "Cf: Distance metric not in architecture: ", tname.c_str(), "\n");
        return 0;
    }
    if (name_len < 1) {
        ZEVA_error_log(err, "Cf: Cf needs a name\n");
        return 0;
    }
    if (_cf_index(m, name, name_len) >= 0) {
        ZEVA_error_log3(err, "Cf: Cf already added: ", tname.c_str(), "\n");
        return 0;
    }
    pre_len = _len(pre, pre_len);
    post_len = _len(post, post_len);
    // The post list decides the kind: one field or more makes this a join function. A join needs
    // equally long lists because its references are stored as f columns for the left vector
    // followed by f for the right one.
    int join = post_len > 0 && ZUTA_no_strings(post, post_len) > 0;
    int32_t f = pre_len > 0 ? ZUTA_no_strings(pre, pre_len) : 0;
    if (join && ZUTA_no_strings(post, post_len) != f) {
        ZEVA_error_log3(err, "Cf: Cf join must have same number or pre/pst features: ", tname.c_str(), "\n");
        return 0;
    }
    // Evaluation takes indices below ntgt as targets and the rest as joins, so a target added
    // after a join would land in the join range.
    if (!join && m->njoin > 0) {
        ZEVA_error_log3(err, "Cf: Trying to add target cf after join cf: ", tname.c_str(), "\n");
        return 0;
    }
    if (f != ZEVA_DM_NO_FEATS[dm]) {
        _text tm(measure, _len(measure, measure_len));
        _text tf(pre, pre_len);
        ZEVA_error_log(err, "Cf: Wrong number of features for distance metric: ");
        ZEVA_error_log(err, tm.c_str());
        ZEVA_error_log3(err, " - ", tf.c_str(), "\n");
        return 0;
    }
    matrix_len = _len(matrix, matrix_len);
    int32_t mtx = -1;
    const ZEVA_cmtx *mrec = NULL;
    if (matrix_len > 0) {
        _text tx(matrix, matrix_len);
        mrec = ZEVA_cmtx_get(m->cmtxmgr, tx.c_str());
        if (!mrec) {
            ZEVA_error_log3(err, "Cf: Matrix doesn't exist: must be added before cost function", tx.c_str(), "\n");
            return 0;
        }
        // The index is what the block stores; finalise and the block reader use it to look the
        // matrix pointer up again.
        mtx = (int32_t)(mrec - m->cmtxmgr->matrices);
    }
    const ZEVA_cf *last = m->ncf ? &m->cfs[m->ncf - 1] : NULL;
    int32_t pridx = last ? last->pridx + last->p : 0;
    // References are laid out without gaps, and a join takes two runs of f. After a join with
    // ffidx 2 and f 1, the next function starts at 2 + 2 * 1 = 4. The block reader refuses any
    // other layout, so a change here needs the same change there.
    int32_t ffidx = last ? last->ffidx + (last->cidx >= m->ntgt ? 2 * last->f : last->f) : 0;
    int32_t p = ZEVA_DM_NO_PARAMS[dm];
    int32_t nref = join ? 2 * f : f;

    /* Resolve every feature before anything changes. */
    int32_t refs[2 * ZEVA_DM_MAX_FEATS];
    // Side 0 walks the pre list and side 1, reached only for a join, the post list. With f 2 the
    // pre features go to refs[0] and refs[1], the post features to refs[2] and refs[3].
    for (int side = 0; side <= join; side++) {
        const char *list = side ? post : pre;
        int32_t list_len = side ? post_len : pre_len;
        for (int32_t k = 0; k < f; k++) {
            int flen = 0;
            const char *tok = ZUTA_strfield(list, list_len, k, &flen);
            _text tt(tok, tok ? flen : 0);
            int32_t fidx = tok ? ZEVA_featmgr_fidx_mgr(fm, tok, flen) : -1;
            const ZEVA_feat *ft = fidx >= 0 ? ZEVA_feat_feat_mgr(fm, fidx) : NULL;
            if (!ft) {
                ZEVA_error_log3(err, "Cf: feature not found: ", tt.c_str(), "\n");
                return 0;
            }
            // The measure reads this many consecutive values from the feature's column. A narrower
            // feature would make it run on into the neighbouring columns.
            if (ZEVA_FX_WIDTH[ft->aidx] != ZEVA_DM_FEAT_WIDTHS[ZEVA_DM_FEAT_IDX[dm] + k]) {
                ZEVA_error_log3(err, "Cf: feature width mismatch with distance metric: ", tt.c_str(), "\n");
                return 0;
            }
            if (!join && ZEVA_FX_BUILD[ft->aidx]) {
                ZEVA_error_log3(err, "Cf: Adding build feature to target cost: ", tt.c_str(), "\n");
                return 0;
            }
            refs[side * f + k] = fidx;
        }
    }
    // Growth is to the exact size needed. Should the parameter array below then fail to grow,
    // frefs is merely larger than before and no function has been added.
    if (ffidx + nref > m->fref_capacity) {
        int32_t *nf = (int32_t *)ZUTA_calloc(sizeof(int32_t), ffidx + nref);
        if (!nf)
            return 0;
        memcpy(nf, m->frefs, sizeof(int32_t) * (size_t)m->nfref);
        ZUTA_free(m->frefs);
        m->frefs = nf;
        m->fref_capacity = ffidx + nref;
    }
    // The parameters of a new function are 0 until set_params_mgr fills them, whether they lie in
    // the first array or in an enlarged one, since both come from calloc.
    if (pridx + p > m->param_capacity) {
        int32_t *np = (int32_t *)ZUTA_calloc(sizeof(int32_t), pridx + p);
        if (!np)
            return 0;
        memcpy(np, m->params, sizeof(int32_t) * (size_t)m->param_capacity);
        ZUTA_free(m->params);
        m->params = np;
        m->param_capacity = pridx + p;
    }
    // This is the last step that can fail, so the dictionary and ncf stay in step. The id has to
    // be ncf + 1, because every lookup turns an id into an index by subtracting 1.
    if (ZUTA_dict_add_entry(m->names, name, name_len) != m->ncf + 1)
        return 0;
    ZEVA_cf *cf = &m->cfs[m->ncf];
    memset(cf, 0, sizeof *cf);
    cf->cidx = m->ncf;
    cf->dmidx = dm;
    cf->p = p;
    cf->pridx = pridx;
    cf->f = f;
    cf->ffidx = ffidx;
    cf->mtx = mtx;
    cf->matrix = mrec;
    memcpy(m->frefs + ffidx, refs, sizeof(int32_t) * (size_t)nref);
    m->nfref = ffidx + nref;
    // Set from the layout rather than added to, because finalise may have raised nparam from 0 to
    // 1 for a set without parameters. A first function with two parameters then gives 0 + 2 = 2,
    // not 3.
    m->nparam = pridx + p;
    if (join)
        m->njoin++;
    else
        m->ntgt++;
    m->ncf++;
    // The new function has no column and no measure pointer yet, so evaluation has to wait for
    // another finalise.
    m->finalised = 0;
    ZUTA_free(m->columns); /* finalise lays them out again */
    m->columns = NULL;
    return 1;
}

int ZEVA_cfmgr_set_weights_mgr(ZEVA_voice *voice, ZEVA_cfmgr *m, const ZEVA_featmgr *fm, const char *name,
                               int32_t len, float extw, float scale)
{
    int32_t k = _cf_index(m, name, len);
    if (k < 0) {
        _text t(name, _len(name, len));
        ZEVA_error_log3(_err(voice), "Cf: Unknown cost function: ", t.c_str(), "\n");
        return 0;
    }
    // A NaN compares false with every limit, so once it got into a running cost it would switch
    // off the early stop.
    if (!isfinite(extw) || !isfinite(scale)) {
        _text t(name, _len(name, len));
        ZEVA_error_log3(_err(voice), "Cf: Weight and scale must be finite: ", t.c_str(), "\n");
        return 0;
    }
    const ZEVA_cf *cf = &m->cfs[k];
    const ZEVA_feat *ft = ZEVA_feat_feat_mgr(fm, m->frefs[cf->ffidx]);
    double div = scale;
    // Fixed-point values are held multiplied by 10^precision, and dividing the weight once here
    // saves converting them at each evaluation. With extw 2, scale 4 and precision 2, div is 400
    // and intw 0.005, so a raw distance of 100, meaning 1.00, costs 0.5. The first feature alone
    // sets the precision.
    if (ft && ZEVA_FX_TYPES[ft->aidx] == ZEVA_FX_FIXED_POINT)
        div = (double)scale * pow(10.0, ft->precision);
    // In a block-based manager these three arrays lie in the block, so the writes change the block
    // itself.
    m->extw[k] = extw;
    m->scale[k] = scale;
    // A scale of 0 yields weight 0, which evaluation skips, instead of a division by zero.
    m->intw[k] = scale == 0.0f || div == 0.0 ? 0.0f : (float)((double)extw / div);
    return 1;
}

int ZEVA_cfmgr_set_params_mgr(ZEVA_voice *voice, ZEVA_cfmgr *m, const ZEVA_featmgr *fm, const char *name,
                              int32_t len, const char *text, int32_t text_len)
{
    ZEVA_buf *err = _err(voice);
    int32_t k = _cf_index(m, name, len);
    if (k < 0) {
        _text t(name, _len(name, len));
        ZEVA_error_log3(err, "Cf: Unknown cost function: ", t.c_str(), "\n");
        return 0;
    }
    const ZEVA_cf *cf = &m->cfs[k];
    text_len = _len(text, text_len);
    // The text must give as many fields as the measure has parameters; for a measure without
    // parameters it must be empty.
    if ((text_len > 0 ? ZUTA_no_strings(text, text_len) : 0) != cf->p) {
        _text t(text, text_len);
        ZEVA_error_log(err, "Cf: Wrong number of parameters for distance metric: ");
        ZEVA_error_log(err, ZEVA_DM_LBL[cf->dmidx]);
        ZEVA_error_log3(err, " - ", t.c_str(), "\n");
        return 0;
    }
    if (cf->p == 0)
        return 1;
    /* parse all first: a refused token leaves every parameter as it was */
    int32_t vals[ZEVA_DM_MAX_PARAMS];
    int32_t pos[ZEVA_DM_MAX_PARAMS];
    int32_t first = ZEVA_DM_PARAM_IDX[cf->dmidx];
    for (int32_t t = 0; t < cf->p; t++) {
        int flen = 0;
        const char *tok = ZUTA_strfield(text, text_len, t, &flen);
        int llen = ZUTA_strlen_equals(tok, flen);
        int32_t hit = -1;
        // The first llen characters of the token are compared as a prefix, so a shortened label is
        // accepted and the first fitting label in catalog order wins. Tokens may come in any
        // order, since pos remembers the slot each one belongs to.
        for (int32_t q = 0; llen > 0 && q < cf->p && hit < 0; q++)
            if (strncmp(ZEVA_DM_PLBL[first + q], tok, (size_t)llen) == 0)
                hit = q;
        if (hit < 0) {
            _text rest(tok, text_len - (int32_t)(tok - text));
            ZEVA_error_log3(err, "Cf: parameter not found in distance metric: ", rest.c_str(), "\n");
            return 0;
        }
        // Steps over the single character between label and value. A token of 6 characters with
        // llen 3 leaves 6 - 4 = 2 for the value. When the label fills the token, vlen is 0 and the
        // value stays 0.
        const char *v = tok + llen + (llen < flen ? 1 : 0);
        int vlen = flen - (int)(v - tok);
        // ZEVA_DM_PFEAT names the feature a parameter belongs to, and the text is read in that
        // feature's own form: a word becomes its dictionary id and a fixed-point number is scaled
        // by the feature's precision. The stored parameter is then in the same units as the vector
        // values.
        const ZEVA_feat *ft = ZEVA_feat_feat_mgr(fm, m->frefs[cf->ffidx + ZEVA_DM_PFEAT[first + hit]]);
        int32_t type = ft ? ZEVA_FX_TYPES[ft->aidx] : ZEVA_FX_INTEGER;
        int32_t value = 0;
        int nd = 0;
        if (type == ZEVA_FX_DICTIONARY)
            value = ft->dictionary && vlen > 0 ? ZUTA_dict_lookup_word(ft->dictionary, v, vlen) : 0;
        else if (vlen > 0)
            ZUTA_unpack_noseq(v, vlen, type == ZEVA_FX_FIXED_POINT ? ft->precision : 0, &value, &nd);
        vals[t] = value;
        pos[t] = hit;
    }
    for (int32_t t = 0; t < cf->p; t++)
        m->params[cf->pridx + pos[t]] = vals[t];
    return 1;
}

int ZEVA_cfmgr_set_prn_mgr(ZEVA_voice *voice, ZEVA_cfmgr *m, const char *name, int32_t len, int32_t flag)
{
    int32_t k = _cf_index(m, name, len);
    if (k < 0) {
        _text t(name, _len(name, len));
        ZEVA_error_log3(_err(voice), "Cf: Unknown cost function: ", t.c_str(), "\n");
        return 0;
    }
    // The flag matters to calc_prune for target functions only. Step lists copy it, so a list made
    // earlier keeps the old setting.
    m->cfs[k].prune = flag;
    return 1;
}

int ZEVA_cfmgr_get_prn_mgr(ZEVA_voice *voice, const ZEVA_cfmgr *m, const char *name, int32_t len)
{
    int32_t k = _cf_index(m, name, len);
    // An unknown name returns 0 just like a cleared flag; only the log tells the two apart.
    if (k < 0) {
        _text t(name, _len(name, len));
        ZEVA_error_log3(_err(voice), "Cf: Unknown cost function: ", t.c_str(), "\n");
        return 0;
    }
    return m->cfs[k].prune;
}

static int32_t _phone_id(ZEVA_voice *voice, const ZEVA_cfmgr *m, const char *phone, int32_t len)
{
    // Missing arguments or a missing table give -1 without a log, an unknown phone gives 0 with
    // one. Callers treat anything below 1 as failure, and a valid id belongs to tij[id - 1].
    if (!voice || !m || !m->tij || !phone)
        return -1;
    len = _len(phone, len);
    int32_t id = ZUTA_dict_lookup_word(ZEVA_voice_pdict(voice), phone, len);
    if (id < 1 || id > m->ntij) {
        _text t(phone, len);
        ZEVA_error_log3(_err(voice), "Cf: Invalid phone: ", t.c_str(), "For tij cost\n");
        return 0;
    }
    return id;
}

int ZEVA_cfmgr_set_tij_mgr(ZEVA_voice *voice, ZEVA_cfmgr *m, const char *phone, int32_t len, float value)
{
    int32_t id = _phone_id(voice, m, phone, len);
    if (id < 1)
        return 0;
    m->tij[id - 1] = value;
    return 1;
}

float ZEVA_cfmgr_get_tij_mgr(ZEVA_voice *voice, const ZEVA_cfmgr *m, const char *phone, int32_t len)
{
    int32_t id = _phone_id(voice, m, phone, len);
    return id < 1 ? 0.0f : m->tij[id - 1];
}

int ZEVA_cfmgr_finalise_mgr(ZEVA_voice *voice, ZEVA_cfmgr *m, const ZEVA_featmgr *fm)
{
    if (!m || !fm)
        return 0;
    if (m->ncf == 0) {
        ZEVA_error_log(_err(voice), "Cf: Trying to finalise with no cost functions\n");
        return 0;
    }
    int32_t nfeat = ZEVA_featmgr_no_feats_mgr(fm);
    int32_t width = ZEVA_featmgr_width_mgr(fm), runwidth = ZEVA_featmgr_runwidth_mgr(fm);
    // The references are checked first because the code below dereferences the feature found for
    // each of them without testing for NULL.
    for (int32_t i = 0; i < m->nfref; i++)
        if (m->frefs[i] < 0 || m->frefs[i] >= nfeat)
            return 0;
    // An owning manager derives its columns from the feature offsets. A block-based one keeps the
    // columns stored in the block, so for it the range test below is the first check they get.
    if (m->owns) {
        ZUTA_free(m->columns);
        m->columns = (int32_t *)ZUTA_calloc(sizeof(int32_t), m->nfref > 0 ? m->nfref : 1);
        if (!m->columns)
            return 0;
        for (int32_t i = 0; i < m->nfref; i++)
            m->columns[i] = ZEVA_feat_feat_mgr(fm, m->frefs[i])->offset;
    }
    /* Evaluation reads a[columns[i] + k] for every k below the measure's
       width: each reference must lie inside the vectors it is read from
       (target vectors hold the run columns only). */
    for (int32_t k = 0; k < m->ncf; k++) {
        const ZEVA_cf *cf = &m->cfs[k];
        int join = k >= m->ntgt;
        for (int32_t r = 0; r < (join ? 2 * cf->f : cf->f); r++) {
            int64_t col = m->columns[cf->ffidx + r];
            // The post references of a join have the same widths as the pre references: with f 2,
            // r 3 is the second post feature and takes width number 3 % 2 = 1. The 64-bit types
            // keep col + w from wrapping when a stored column is close to INT32_MAX.
            int64_t w = ZEVA_DM_FEAT_WIDTHS[ZEVA_DM_FEAT_IDX[cf->dmidx] + r % cf->f];
            if (col < 0 || col + w > (join ? width : runwidth))
                return 0;
        }
    }
    ZEVA_dm_fn *fns = (ZEVA_dm_fn *)ZUTA_calloc(sizeof(ZEVA_dm_fn), m->ncf);
    if (!fns)
        return 0;
    // An owning manager already has zeroed room for this entry. A block-based one has none in its
    // block, so it is pointed at the static zero.
    if (m->nparam == 0) {
        m->nparam = 1; /* every time step keeps a parameter row */
        if (!m->owns)
            m->params = (int32_t *)_ZERO_PARAM;
    }
    for (int32_t k = 0; k < m->ncf; k++) {
        ZEVA_cf *cf = &m->cfs[k];
        double ds = pow(10.0, ZEVA_feat_feat_mgr(fm, m->frefs[cf->ffidx])->precision);
        // Precision 2 gives dscale 100 and dinv 0.01. A power too large for an int32 is capped,
        // because converting it would be undefined. A negative precision truncates to 0, and dinv
        // is then 0 instead of the result of a division by zero.
        cf->dscale = ds < 2147483647.0 ? (int32_t)ds : INT32_MAX;
        cf->dinv = cf->dscale ? 1.0f / (float)cf->dscale : 0.0f;
        fns[k] = ZEVA_DM_FUNCTIONS[cf->dmidx];
        cf->matrix = cf->mtx >= 0 ? ZEVA_cmtxmgr_at(m->cmtxmgr, cf->mtx) : NULL;
    }
    // The old table is released only now, when nothing further can fail.
    ZUTA_free(m->measures);
    m->measures = fns;
    m->finalised = 1;
    return 1;
}

/* ---- evaluation ---- */

namespace {

template <int MODE> inline float _combine(float acc, float t) { return ZEVA_cf_combine<MODE>(acc, t); }

// The mode, the side and the early stop are template arguments, so the loop spends no run-time
// test on choosing them. The caller supplies w and params: w is indexed by function number over
// the whole set, and params must have the layout given by pridx.
template <int MODE, bool JOIN, bool STOP>
float _run(const ZEVA_cfmgr *m, int32_t from, int32_t to, const int32_t *a, const int32_t *b, const float *w,
           const int32_t *params, float acc, float limit)
{
    const ZEVA_cf *cfs = m->cfs;
    const ZEVA_dm_fn *fn = m->measures;
    const int32_t *cols = m->columns;
    for (int32_t k = from; k < to; k++) {
        float wk = w[k];
        // A function with weight 0 is left out rather than combined as a zero term, so it has no
        // effect in any mode and its measure is not called.
        if (wk == 0.0f)
            continue;
        const ZEVA_cf *cf = &cfs[k];
        const int32_t *ca = cols + cf->ffidx;
        // A target function reads the same columns from both vectors, so ca is passed twice. A
        // join reads its first f columns from the left vector and the next f from the right one.
        float d = fn[k](cf, ca, JOIN ? ca + cf->f : ca, a, b, params + cf->pridx);
        acc = _combine<MODE>(acc, d * wk);
        // The value returned here is only a partial cost. In sum mode with limit 10 and terms 6, 5
        // and 4 it is 11, which tells the caller that the limit is passed but not what the full
        // cost would be.
        if (STOP && acc > limit)
            return acc;
    }
    return acc;
}

template <bool JOIN, bool STOP>
float _eval(const ZEVA_cfmgr *m, int32_t from, int32_t to, const int32_t *a, const int32_t *b, const float *w,
            const int32_t *params, float acc, float limit)
{
    switch (m->calc) {
    case ZEVA_CF_CALC_SUM:
        return _run<ZEVA_CF_CALC_SUM, JOIN, STOP>(m, from, to, a, b, w, params, acc, limit);
    case ZEVA_CF_CALC_MAX:
        return _run<ZEVA_CF_CALC_MAX, JOIN, STOP>(m, from, to, a, b, w, params, acc, limit);
    case ZEVA_CF_CALC_PRODUCT:
        return _run<ZEVA_CF_CALC_PRODUCT, JOIN, STOP>(m, from, to, a, b, w, params, acc, limit);
    // With any other mode no function is evaluated and the starting value comes back unchanged.
    default:
        return acc;
    }
}

} // namespace

float ZEVA_cfmgr_calc_tgtcost(const ZEVA_cfmgr *m, const int32_t *tgt, const int32_t *cand, const float *w,
                              const int32_t *params)
{
    // STOP is false here, so the limit of 0 is not looked at and every target function with a
    // nonzero weight counts.
    return _eval<false, false>(m, 0, m->ntgt, tgt, cand, w, params, 0.0f, 0.0f);
}

float ZEVA_cfmgr_calc_tgtcost_partial(const ZEVA_cfmgr *m, const int32_t *tgt, const int32_t *cand,
                                      const float *w, const int32_t *params, float start, float limit)
{
    // A start already above the limit cannot be accepted any more, so no measure is called. A
    // start equal to the limit goes on, since the stop test is a strict greater-than.
    if (m->ntgt < 1 || limit < start)
        return start;
    return _eval<false, true>(m, 0, m->ntgt, tgt, cand, w, params, start, limit);
}

float ZEVA_cfmgr_calc_joincost(const ZEVA_cfmgr *m, const int32_t *left, const int32_t *right, const float *w,
                               const int32_t *params, float threshold)
{
    // The arrays are not shifted: w and params still cover the whole set, and starting at ntgt
    // selects the join functions.
    return _eval<true, true>(m, m->ntgt, m->ncf, left, right, w, params, 0.0f, threshold);
}

int ZEVA_cfmgr_calc_prune(const ZEVA_cfmgr *m, const int32_t *tgt, const int32_t *cand, const float *w,
                          const int32_t *params)
{
    for (int32_t k = 0; k < m->ntgt; k++) {
        const ZEVA_cf *cf = &m->cfs[k];
        if (!cf->prune || w[k] == 0.0f)
            continue;
        const int32_t *ca = m->columns + cf->ffidx;
        // The raw distance decides, before any weighting: any positive value rejects the
        // candidate. The weight matters only in that 0 turns the test off.
        if (m->measures[k](cf, ca, ca, tgt, cand, params + cf->pridx) > 0.0f)
            return 1;
    }
    return 0;
}

/* The fields every step takes from its cost function, whichever side it is on. */
static void _step_common(const ZEVA_cfmgr *m, int32_t k, const float *w, const int32_t *params, ZEVA_cf_step *st)
{
    // The step keeps pointers into cfs, columns and the caller's params, but copies of the weight
    // and the flag. A list has to be made again after an add or a finalise, which replace the
    // columns of an owning manager, and after any change of weights.
    const ZEVA_cf *cf = &m->cfs[k];
    st->fn = m->measures[k];
    st->cf = cf;
    st->ca = m->columns + cf->ffidx;
    st->params = params + cf->pridx;
    st->w = w[k];
    st->prune = cf->prune;
}

int32_t ZEVA_cfmgr_tgt_steps(const ZEVA_cfmgr *m, const int32_t *tgt, const float *w, const int32_t *params,
                             ZEVA_cf_step *steps)
{
    int32_t n = 0;
    for (int32_t k = 0; k < m->ntgt; k++) {
        if (w[k] == 0.0f)
            continue;
        // The caller's array needs room for ntgt steps. Functions with weight 0 take no place, so
        // a step's position is not its function number; cf->cidx still gives that.
        ZEVA_cf_step *st = &steps[n++];
        _step_common(m, k, w, params, st);
        st->kind = st->fn == dm_abs ? 1 : st->fn == dm_eqs ? 2 : 0;
        st->col = st->col_b = st->ca[0];
        // The target's value is fetched once here for the two special kinds. The list is therefore
        // bound to this target vector and must be made again for the next one.
        st->tv = st->kind ? tgt[st->col] : 0;
    }
    return n;
}


// The list must have been made by tgt_steps for this same tgt, because a step may carry a value
// taken from it. The manager supplies only the combining mode.
float ZEVA_cfmgr_tgt_run(const ZEVA_cfmgr *m, const ZEVA_cf_step *steps, int32_t n, const int32_t *tgt,
                         const int32_t *cand, int32_t *prune)
{
    return ZEVA_cf_tgt_eval(m->calc, steps, n, tgt, cand, prune);
}

int32_t ZEVA_cfmgr_join_steps(const ZEVA_cfmgr *m, const float *w, const int32_t *params, ZEVA_cf_step *steps)
{
    int32_t n = 0;
    for (int32_t k = m->ntgt; k < m->ncf; k++) {
        if (w[k] == 0.0f)
            continue;
        const ZEVA_cf *cf = &m->cfs[k];
        ZEVA_cf_step *st = &steps[n++];
        _step_common(m, k, w, params, st);
        // Unlike the target list, this one also singles out dm_eqsz, as kind 3.
        st->kind = st->fn == dm_abs ? 1 : st->fn == dm_eqs ? 2 : st->fn == dm_eqsz ? 3 : 0;
        st->col = st->ca[0];
        // The second run of references starts at f: for a join with f 1, ca[0] is the left column
        // and ca[1] the right one.
        st->col_b = st->ca[cf->f];
        // No vector is known while the list is made, so nothing is stored from one, and the same
        // list serves any pair of left and right vectors.
        st->tv = 0;
    }
    return n;
}


float ZEVA_cfmgr_join_run(const ZEVA_cfmgr *m, const ZEVA_cf_step *steps, int32_t n, const int32_t *left,
                          const int32_t *right, float threshold)
{
    return ZEVA_cf_join_eval(m->calc, steps, n, left, right, threshold);
}

/* Diagnostics: every function, raw value to sink(k - from, d, w). */
template <class Sink>
static float _diag(const ZEVA_cfmgr *m, bool join, const int32_t *a, const int32_t *b, const float *w,
                   const int32_t *params, Sink sink)
{
    if (!m || !a || !b || !w || !params)
        return 0.0f; /* a voice without costs, or rows missing */
    int32_t from = join ? m->ntgt : 0, to = join ? m->ncf : m->ntgt;
    float acc = 0.0f;
    for (int32_t k = from; k < to; k++) {
        const ZEVA_cf *cf = &m->cfs[k];
        const int32_t *ca = m->columns + cf->ffidx;
        float d = m->measures[k](cf, ca, join ? ca + cf->f : ca, a, b, params + cf->pridx);
        // Functions with weight 0 are reported too, so each function keeps its place in the output
        // whatever the weights are. Subtracting from makes the first join function number 0.
        sink(k - from, d, w[k]);
        if (w[k] == 0.0f)
            continue; /* nothing, also in product mode */
        switch (m->calc) {
        case ZEVA_CF_CALC_SUM:
            acc = _combine<ZEVA_CF_CALC_SUM>(acc, d * w[k]);
            break;
        case ZEVA_CF_CALC_MAX:
            acc = _combine<ZEVA_CF_CALC_MAX>(acc, d * w[k]);
            break;
        case ZEVA_CF_CALC_PRODUCT:
            acc = _combine<ZEVA_CF_CALC_PRODUCT>(acc, d * w[k]);
            break;
        default:
            break;
        }
    }
    return acc;
}

static float _diag_arrays(const ZEVA_cfmgr *m, bool join, const int32_t *a, const int32_t *b, const float *w,
                          const int32_t *params, ZUTA_floatarray *costs, ZUTA_floatarray *weights)
{
    // Cleared before the evaluation, so the arrays end up empty rather than stale when _diag
    // returns early for missing input. Values are appended in function order.
    if (costs)
        ZUTA_floatarray_clear(costs);
    if (weights)
        ZUTA_floatarray_clear(weights);
    return _diag(m, join, a, b, w, params, [&](int32_t, float d, float wk) {
        if (costs)
            ZUTA_floatarray_add(costs, d);
        if (weights)
            ZUTA_floatarray_add(weights, wk);
    });
}

float ZEVA_cfmgr_calc_tgtcost_diag_mgr(const ZEVA_cfmgr *m, const int32_t *tgt, const int32_t *cand,
                                       const float *w, const int32_t *params, ZUTA_floatarray *costs,
                                       ZUTA_floatarray *weights)
{
    return _diag_arrays(m, false, tgt, cand, w, params, costs, weights);
}

float ZEVA_cfmgr_calc_joincost_diag_mgr(const ZEVA_cfmgr *m, const int32_t *left, const int32_t *right,
                                        const float *w, const int32_t *params, ZUTA_floatarray *costs,
                                        ZUTA_floatarray *weights)
{
    return _diag_arrays(m, true, left, right, w, params, costs, weights);
}

static float _diag_legacy(const ZEVA_cfmgr *m, bool join, const int32_t *a, const int32_t *b, const float *w,
                          const int32_t *params, ZEVA_farray *costs, ZEVA_farray *weights)
{
    // Results go to row 0 of the caller's matrices. A column beyond their width is dropped by
    // ZEVA_farray_set: with 10 columns and 12 functions, numbers 10 and 11 are lost. Cells not
    // written keep their earlier contents.
    return _diag(m, join, a, b, w, params, [&](int32_t col, float d, float wk) {
        if (costs)
            ZEVA_farray_set(costs, 0, col, d);
        if (weights)
            ZEVA_farray_set(weights, 0, col, wk);
    });
}

float ZEVA_cfmgr_calc_tgtcost_diag_legacy_mgr(const ZEVA_cfmgr *m, const int32_t *tgt, const int32_t *cand,
                                              const float *w, const int32_t *params, ZEVA_farray *costs,
                                              ZEVA_farray *weights)
{
    return _diag_legacy(m, false, tgt, cand, w, params, costs, weights);
}

float ZEVA_cfmgr_calc_joincost_diag_legacy_mgr(const ZEVA_cfmgr *m, const int32_t *left, const int32_t *right,
                                               const float *w, const int32_t *params, ZEVA_farray *costs,
                                               ZEVA_farray *weights)
{
    return _diag_legacy(m, true, left, right, w, params, costs, weights);
}

void ZEVA_cfmgr_calc_tgtcost_labels_mgr(const ZEVA_cfmgr *m, const char **names1, const char **names2)
{
    // Each array given needs room for ntgt pointers. The strings are not copied here, so both
    // arrays receive the same pointers.
    for (int32_t k = 0; m && k < m->ntgt; k++) {
        const char *s = ZUTA_dict_lookup_index(m->names, k + 1);
        if (names1)
            names1[k] = s;
        if (names2)
            names2[k] = s;
    }
}

float ZEVA_cfmgr_calc_tgtcost_diag(const ZEVA_voice *v, const int32_t *tgt, const int32_t *cand, const float *w,
                                   const int32_t *params, ZUTA_floatarray *costs, ZUTA_floatarray *weights)
{
    return ZEVA_cfmgr_calc_tgtcost_diag_mgr(ZEVA_voice_cfmgr(v), tgt, cand, w, params, costs, weights);
}

float ZEVA_cfmgr_calc_joincost_diag(const ZEVA_voice *v, const int32_t *left, const int32_t *right, const float *w,
                                    const int32_t *params, ZUTA_floatarray *costs, ZUTA_floatarray *weights)
{
    return ZEVA_cfmgr_calc_joincost_diag_mgr(ZEVA_voice_cfmgr(v), left, right, w, params, costs, weights);
}

float ZEVA_cfmgr_calc_tgtcost_diag_legacy(const ZEVA_voice *v, const int32_t *tgt, const int32_t *cand,
                                          const float *w, const int32_t *params, ZEVA_farray *costs,
                                          ZEVA_farray *weights)
{
    return ZEVA_cfmgr_calc_tgtcost_diag_legacy_mgr(ZEVA_voice_cfmgr(v), tgt, cand, w, params, costs, weights);
}

float ZEVA_cfmgr_calc_joincost_diag_legacy(const ZEVA_voice *v, const int32_t *left, const int32_t *right,
                                           const float *w, const int32_t *params, ZEVA_farray *costs,
                                           ZEVA_farray *weights)
{
    return ZEVA_cfmgr_calc_joincost_diag_legacy_mgr(ZEVA_voice_cfmgr(v), left, right, w, params, costs, weights);
}

void ZEVA_cfmgr_calc_tgtcost_labels(const ZEVA_voice *v, const int32_t *, const int32_t *, const float *,
                                    const int32_t *, const char **names1, const char **names2)
{
    ZEVA_cfmgr_calc_tgtcost_labels_mgr(ZEVA_voice_cfmgr(v), names1, names2);
}

/* ---- block ---- */

static int64_t _names_sz(const ZUTA_dict *d, int32_t n)
{
    // The terminating NUL counts with each name: "ab" and "c" take 3 + 2 = 5 bytes.
    int64_t s = 0;
    for (int32_t i = 1; i <= n; i++)
        s += (int64_t)strlen(ZUTA_dict_lookup_index(d, i)) + 1;
    return s;
}

// Six counts, the references and columns, the parameters, and eight ints for each function record.
// With 2 functions, 3 references and 1 parameter that is 6 + 6 + 1 + 16 = 29. The writer and the
// reader depend on the same sum.
static int64_t _ints(const ZEVA_cfmgr *m) { return 6 + 2 * (int64_t)m->nfref + m->nparam + 8 * (int64_t)m->ncf; }
static int64_t _floats(const ZEVA_cfmgr *m) { return 3 * (int64_t)m->ncf + m->ntij; }
static int64_t _bytes(const ZEVA_cfmgr *m)
{
    // The marker comes before the padding: 9 bytes of names take 12 without it, and 9 + 8 = 17,
    // rounded up to 20, with it.
    return _pad4(_names_sz(m->names, m->ncf) + (m->dmnames ? 8 : 0));
}
static int32_t _ndm(const ZEVA_cfmgr *m) { return m->dmnames ? ZUTA_dict_size(m->dmnames) : 0; }

/* A voice without an architecture writes an empty one. */
static const ZEVA_cfmgr _EMPTY = {};
static const ZEVA_cfmgr *_or_empty(const ZEVA_cfmgr *m) { return m ? m : &_EMPTY; }

int32_t ZEVA_cfmgr_data_sz(const ZEVA_cfmgr *m)
{
    m = _or_empty(m);
    int64_t n = 4 * (_ints(m) + _floats(m)) + _bytes(m);
    // The optional section is a 4-byte count followed by the padded measure names.
    if (m->dmnames)
        n += 4 + _pad4(_names_sz(m->dmnames, _ndm(m)));
    return (int32_t)(n + ZEVA_cmtxmgr_data_sz(m->cmtxmgr));
}

// Three descriptors cover the int, float and char runs, two more the measure names when kept, and
// the last 4 are for the matrix manager's part.
int32_t ZEVA_cfmgr_desc_sz(const ZEVA_cfmgr *m) { return (m && m->dmnames ? 5 : 3) + 4; }

ZEVA_voice_desc *ZEVA_cfmgr_fill_desc(const ZEVA_cfmgr *m, ZEVA_voice_desc *d)
{
    // The descriptors have to follow the order and sizes of the sections in ZEVA_cfmgr_fill_data.
    // The end pointer is returned so that the caller can append its own.
    m = _or_empty(m);
    *d++ = {(int32_t)_ints(m), ZEVA_INT};
    *d++ = {(int32_t)_floats(m), ZEVA_FLOAT};
    *d++ = {(int32_t)_bytes(m), ZEVA_CHAR};
    if (m->dmnames) {
        *d++ = {1, ZEVA_INT};
        *d++ = {(int32_t)_pad4(_names_sz(m->dmnames, _ndm(m))), ZEVA_CHAR};
    }
    return ZEVA_cmtxmgr_fill_desc(m->cmtxmgr, d);
}

static char *_put(char *p, const void *src, size_t n)
{
    // An empty section may come with a NULL pointer, which memcpy must not be given even for zero
    // bytes.
    if (n)
        memcpy(p, src, n);
    return p + n;
}

static char *_put_names(char *p, const ZUTA_dict *d, int32_t n)
{
    for (int32_t i = 1; i <= n; i++) {
        const char *s = ZUTA_dict_lookup_index(d, i);
        p = _put(p, s, strlen(s) + 1);
    }
    return p;
}

static char *_zero_to4(const char *start, char *p)
{
    while ((p - start) & 3)
        *p++ = 0;
    return p;
}

char *ZEVA_cfmgr_fill_data(const ZEVA_cfmgr *m, char *out)
{
    m = _or_empty(m);
    char *p = out;
    int32_t counts[6] = {m->ncf, m->ntgt, m->njoin, m->nparam, m->nfref, m->ntij};
    p = _put(p, counts, sizeof counts);
    p = _put(p, m->frefs, 4 * (size_t)m->nfref);
    // Between an add and the next finalise there are no columns, and zeros hold their place so
    // that the size still agrees with data_sz. A block-based manager takes its columns from the
    // block, so finalise before writing.
    if (m->columns)
        p = _put(p, m->columns, 4 * (size_t)m->nfref);
    else {
        memset(p, 0, 4 * (size_t)m->nfref);
        p += 4 * (size_t)m->nfref;
    }
    p = _put(p, m->params, 4 * (size_t)m->nparam);
    for (int32_t k = 0; k < m->ncf; k++) {
        const ZEVA_cf *cf = &m->cfs[k];
        // The reader takes these fields by position, so the order is part of the format. The
        // matrix pointer, dscale and dinv are left out because they are worked out again after
        // reading.
        int32_t rec[8] = {cf->cidx, cf->dmidx, cf->p, cf->pridx, cf->f, cf->ffidx, cf->mtx, cf->prune};
        p = _put(p, rec, sizeof rec);
    }
    p = _put(p, m->intw, 4 * (size_t)m->ncf);
    p = _put(p, m->extw, 4 * (size_t)m->ncf);
    p = _put(p, m->scale, 4 * (size_t)m->ncf);
    p = _put(p, m->tij, 4 * (size_t)m->ntij);
    char *bytes = p;
    p = _put_names(p, m->names, m->ncf);
    if (m->dmnames)
        p = _put(p, _DMLOOKUP, 8);
    // Padding is counted from the start of the names. Everything before them comes in 4-byte
    // units, so the offset within the whole block is a multiple of 4 as well.
    p = _zero_to4(bytes, p);
    if (m->dmnames) {
        uint32_t n = (uint32_t)_ndm(m);
        p = _put(p, &n, 4);
        char *names = p;
        p = _put_names(p, m->dmnames, (int32_t)n);
        p = _zero_to4(names, p);
    }
    return ZEVA_cmtxmgr_fill_data(m->cmtxmgr, p);
}

/* Reads a run of NUL-terminated names into a new dictionary (ids in
   order); NULL when one runs past the block, is empty or repeats. */
static ZUTA_dict *_read_names(const char *b, int64_t avail, int64_t *pos, int64_t n)
{
    /* the dictionary grows as names are read: a lying count costs nothing */
    ZUTA_dict *d = ZUTA_dict_new_empty(n < 1 ? 1 : n > 1024 ? 1024 : (int32_t)n);
    for (int64_t i = 0; d && i < n; i++) {
        int64_t left = avail - *pos;
        int64_t len = left > 0 ? (int64_t)strnlen(b + *pos, (size_t)left) : 0;
        // Without a NUL in the remaining bytes, strnlen returns their full number: 5 bytes left
        // and no NUL give len 5, which is not below left. A repeated name fails the id test, since
        // it does not get the next id.
        if (len < 1 || len >= left || len > INT32_MAX ||
            ZUTA_dict_add_entry(d, b + *pos, (int32_t)len) != (int32_t)i + 1) {
            ZUTA_dict_delete(d);
            return NULL;
        }
        *pos += len + 1;
    }
    return d;
}

// With INT32_MAX as the size the end checks cannot notice a block that is cut short, so the caller
// has to know that it is complete.
ZEVA_cfmgr *ZEVA_cfmgr_new_const(void *block) { return ZEVA_cfmgr_new_const_sz(block, INT32_MAX, NULL); }

ZEVA_cfmgr *ZEVA_cfmgr_new_const_sz(void *block, int64_t avail, int64_t *consumed)
{
    char *b = (char *)block;
    // 24 bytes hold the six counts. The address must be a multiple of 4 because the int and float
    // arrays are used in place.
    if (!b || avail < 24 || ((uintptr_t)b & 3))
        return NULL;
    int32_t c[6];
    memcpy(c, b, sizeof c);
    int32_t ncf = c[0], ntgt = c[1], njoin = c[2], nparam = c[3], nfref = c[4], ntij = c[5];
    for (int i = 0; i < 6; i++)
        if (c[i] < 0)
            return NULL;
    if ((int64_t)ntgt + njoin != ncf)
        return NULL;
    // The same sums as _ints and _floats, in 64 bits so that huge counts fail the size test
    // instead of wrapping to a small number. Once the test is passed, every fixed-size array lies
    // within the block.
    int64_t ints = 6 + 2 * (int64_t)nfref + nparam + 8 * (int64_t)ncf;
    int64_t fixed = 4 * (ints + 3 * (int64_t)ncf + ntij);
    if (fixed > avail)
        return NULL;
    ZEVA_cfmgr *m = (ZEVA_cfmgr *)ZUTA_malloc(sizeof *m);
    if (!m)
        return NULL;
    int64_t pos = 24;
    // Marks the arrays as part of the block, so that delete leaves them alone and add_cf_mgr and
    // init_tij refuse to replace them.
    m->owns = 0;
    m->ncf = m->capacity = ncf;
    m->ntgt = ntgt;
    m->njoin = njoin;
    m->nparam = m->param_capacity = nparam;
    m->nfref = m->fref_capacity = nfref;
    m->ntij = ntij;
    m->frefs = (int32_t *)(void *)(b + pos);
    pos += 4 * (int64_t)nfref;
    m->columns = (int32_t *)(void *)(b + pos);
    pos += 4 * (int64_t)nfref;
    m->params = (int32_t *)(void *)(b + pos);
    pos += 4 * (int64_t)nparam;
    // The records are copied out because a ZEVA_cf also holds fields the 32-byte record does not
    // carry. At least one element is requested, so that NULL can only mean failure.
    m->cfs = (ZEVA_cf *)ZUTA_calloc(sizeof(ZEVA_cf), ncf > 0 ? ncf : 1);
    int ok = m->cfs != NULL;
    int32_t pridx = 0, ffidx = 0, psum = 0;
    for (int32_t k = 0; ok && k < ncf; k++) {
        int32_t r[8];
        memcpy(r, b + pos + 32 * (int64_t)k, 32);
        ZEVA_cf *cf = &m->cfs[k];
        cf->cidx = r[0], cf->dmidx = r[1], cf->p = r[2], cf->pridx = r[3];
        cf->f = r[4], cf->ffidx = r[5], cf->mtx = r[6], cf->prune = r[7];
        /* the layout follows from the counts: anything else is damage */
        ok = cf->cidx == k && cf->pridx == pridx && cf->ffidx == ffidx && cf->p >= 0 &&
             cf->p <= ZEVA_DM_MAX_PARAMS && cf->f >= 1 && cf->f <= ZEVA_DM_MAX_FEATS && cf->mtx >= -1;
        /* the walk ends at the first record out of step: its counts are not
           added, and the sums of the sound ones before it stay small */
        if (!ok)
            break;
        pridx += cf->p;
        ffidx += k >= ntgt ? 2 * cf->f : cf->f;
        psum += cf->p;
    }
    pos += 32 * (int64_t)ncf;
    // The offsets must use up exactly the stored counts. The exception is a block written after
    // finalise had set nparam to 1 for functions that take no parameters.
    ok = ok && ffidx == nfref && (psum == nparam || (psum == 0 && nparam == 1));
    m->intw = (float *)(void *)(b + pos);
    m->extw = m->intw + ncf;
    m->scale = m->extw + ncf;
    m->tij = m->scale + ncf;
    pos += 4 * (3 * (int64_t)ncf + ntij);
    m->names = ok ? _read_names(b, avail, &pos, ncf) : NULL;
    ok = ok && m->names;
    // The marker after the names tells whether measure names follow. Without it, dmidx is taken
    // directly as an index into the present catalog.
    int keep = ok && avail - pos >= 8 && memcmp(b + pos, _DMLOOKUP, 8) == 0;
    if (keep)
        pos += 8;
    pos = _pad4(pos);
    if (ok && keep) {
        uint32_t n = 0;
        ok = avail - pos >= 4;
        if (ok)
            memcpy(&n, b + pos, 4);
        pos += 4;
        // A name needs at least one character and its NUL, so a count of 100 is refused when fewer
        // than 200 bytes remain.
        ok = ok && (int64_t)n * 2 <= avail - pos;
        ZUTA_dict *stored = ok ? _read_names(b, avail, &pos, n) : NULL;
        ok = stored != NULL;
        pos = _pad4(pos);
        /* stored indices name stored measures: map them by name into the
           catalog of this build, exact name first */
        for (int32_t k = 0; ok && k < ncf; k++) {
            ZEVA_cf *cf = &m->cfs[k];
            ok = cf->dmidx >= 0 && (uint32_t)cf->dmidx < n;
            // If stored index 5 names a measure that sits at 7 in the present catalog, dmidx
            // becomes 7. A name the catalog lacks gives a negative index, and the block is
            // refused.
            if (ok)
                cf->dmidx = ZEVA_dm_find(ZUTA_dict_lookup_index(stored, cf->dmidx + 1), -1);
            ok = ok && cf->dmidx >= 0;
        }
        ZUTA_dict_delete(stored);
        /* written again, the block carries this catalog's names */
        m->dmnames = ok ? _catalog_names() : NULL;
        ok = ok && m->dmnames;
    }
    // This test waits until the indices are mapped, because the stored counts have to suit the
    // measure that will really be called.
    for (int32_t k = 0; ok && k < ncf; k++) {
        const ZEVA_cf *cf = &m->cfs[k];
        ok = cf->dmidx >= 0 && cf->dmidx < ZEVA_DM_COUNT && cf->p == ZEVA_DM_NO_PARAMS[cf->dmidx] &&
             cf->f == ZEVA_DM_NO_FEATS[cf->dmidx];
    }
    // Rounding up to 4 can carry pos past the end when the last names stop just short of it, and
    // avail - pos would then be negative.
    ok = ok && pos <= avail;
    if (ok) {
        m->cmtxmgr = ZEVA_cmtxmgr_new_const_sz(b + pos, avail - pos);
        ok = m->cmtxmgr != NULL;
        if (ok)
            pos += ZEVA_cmtxmgr_data_sz(m->cmtxmgr);
    }
    for (int32_t k = 0; ok && k < ncf; k++) {
        ZEVA_cf *cf = &m->cfs[k];
        // An mtx of -1 means no matrix and passes this test. Any other index must lie within the
        // matrices just read.
        ok = cf->mtx < m->cmtxmgr->count;
        cf->matrix = cf->mtx >= 0 && ok ? &m->cmtxmgr->matrices[cf->mtx] : NULL;
    }
    if (!ok) {
        ZEVA_cfmgr_delete(m);
        return NULL;
    }
    // The number of bytes used lets the caller find whatever follows this block.
    if (consumed)
        *consumed = pos;
    return m;
}

/* ---- printing ---- */

void TEMP_print_cost_architecture_mgr(ZEVA_voice *voice, const ZEVA_cfmgr *m, const ZEVA_featmgr *fm)
{
    if (!m)
        return;
    for (int32_t k = 0; k < m->ncf; k++) {
        const ZEVA_cf *cf = &m->cfs[k];
        int join = k >= m->ntgt;
        printf("%s cidx:%d dmidx:%d %s p:%d f:%d pridx:%d ffidx:%d extw:%.3f scale: %.3f intw: %.7f\n",
               ZUTA_dict_lookup_index(m->names, k + 1), cf->cidx, cf->dmidx, ZEVA_DM_LBL[cf->dmidx], cf->p, cf->f,
               cf->pridx, cf->ffidx, m->extw[k], m->scale[k], m->intw[k]);
        printf("%s%s\n", join ? "\tJoin Cost: " : "\tTarget Cost: ", cf->mtx >= 0 ? "Matrix" : "No Matrix");
        for (int32_t q = 0; q < cf->p; q++)
            printf("%s=%d\n", ZEVA_DM_PLBL[ZEVA_DM_PARAM_IDX[cf->dmidx] + q], m->params[cf->pridx + q]);
        // A join prints two lists: the pre features from ffidx on and the post features from ffidx
        // + f on.
        for (int side = 0; side <= join; side++) {
            printf("%s", side ? "Pst Feats: " : join ? "Pre Feats: " : "Tgt Feats: ");
            for (int32_t r = 0; r < cf->f; r++)
                printf("%s ", ZEVA_featmgr_featname_mgr(fm, m->frefs[cf->ffidx + side * cf->f + r]));
            printf("\n");
        }
    }
    printf("Tij costs:\n");
    ZUTA_dict *pd = voice ? ZEVA_voice_pdict(voice) : NULL;
    // Entry i belongs to phone id i + 1, the same shift that set_tij_mgr uses.
    for (int32_t i = 0; i < m->ntij; i++)
        printf("%s:%.3f ", pd ? ZUTA_dict_lookup_index(pd, i + 1) : "", m->tij[i]);
    printf("\n");
}

float ZEVA_cfmgr_calc_tijcost_diag(const ZEVA_spurt *spurt, int t) { return ZEVA_ltcmgr_base_cost(spurt, t); }

float ZEVA_cfmgr_calc_tijcost_tk_diag(const ZEVA_spurt *spurt, int t)
{
    const ZEVA_ltc *cur = ZEVA_ltcmgr_get_ltc(spurt, t), *prev = ZEVA_ltcmgr_get_ltc(spurt, t - 1);
    if (!cur || !prev || !cur->nominee.vec || !prev->nominee.vec)
        return 0.0f;
    // A pair of nominees that ZEVA_ltcmgr_natural accepts costs nothing, and so does a step where
    // either side has no nominee. Otherwise the base cost of step t applies.
    if (ZEVA_ltcmgr_natural(spurt, prev->nominee.vec, cur->nominee.vec))
        return 0.0f;
    return ZEVA_ltcmgr_base_cost(spurt, t);
}
