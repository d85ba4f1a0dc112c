// Inspection of a loaded parametric voice: trees, leaves, models of one
// label, distribution values and observation scores. Every address is
// checked against the model set before it is read or written.
#include "hts/htsquery.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "zuta/ZUTA_string.h"

using namespace quil;

namespace {

// Answers queries on a loaded parametric voice by walking its decision trees and reading its
// distribution tables. A label goes down the tree for a stream and state to a leaf number, which
// then selects a row in that stream's table; the scoring functions read means and variances from
// such rows. Lookups of the voice's tables pass through this check, which gives null until the
// voice is loaded with both model set and trees, and callers then return a neutral value. Changes
// to a stored value are made in the voice itself and show in later queries.
const ModelSet *_ms(const ZEVA_htsvoice *hv)
{
    return hv && hv->loaded && hv->ms && hv->ts ? hv->ms : nullptr;
}

// Emitting states are numbered from 2, so a voice with 5 states accepts 2 to 6.
bool _state_ok(const ModelSet *ms, int state)
{
    return state >= 2 && state <= ms->nstate + 1;
}

// Root of the tree that serves (type, state), null when there is none.
const Node *_root(const ZEVA_htsvoice *hv, int type, int state)
{
    const ModelSet *ms = _ms(hv);
    if (!ms || type < DUR || type > AP)
        return nullptr;
    // Durations of all states share one tree, so the caller's state is ignored and the first tree
    // is used.
    if (type == DUR)
        state = 2;
    else if (!_state_ok(ms, state))
        return nullptr;
    const Tree *t = NthTree(hv->ts, type, state - 2);
    return t ? t->root : nullptr;
}

// Leaf numbers start at 1, so 0 can stand for a missing tree, a null label or an unusable voice.
int _leaf(const ZEVA_htsvoice *hv, int type, int state, const char *label)
{
    const Node *root = _root(hv, type, state);
    return root && label ? SearchTree(label, root) : 0;
}

// Windows kept by a vector stream (1 when unknown).
int _windows(const ZEVA_htsvoice *hv, int param)
{
    const DWin *dw = param == LF0 ? hv->lf0dw : param == MCP ? hv->mcepdw : param == AP ? hv->apdw : nullptr;
    return dw && dw->num > 0 ? dw->num : 1;
}

bool _silence(const char *label)
{
    // Looks for the silence name between "-" and "+", where the current phone stands: "a-pau+b"
    // matches, but "pau-a+b" does not.
    return strstr(label, "-pau+") || strstr(label, "-sil+");
}

// The address of one stored distribution value, null when any part of it
// lies outside the voice.
float *_pdfaddr(const ZEVA_htsvoice *hv, int midx, int param, int deriv, int stat, int state, int c)
{
    const ModelSet *ms = _ms(hv);
    // Row numbers count from 1, so the 0 of a failed tree search is refused here and callers may
    // pass a search result on unchecked.
    if (!ms || !_state_ok(ms, state) || midx < 1 || stat < 0)
        return nullptr;
    switch (param) {
    case DUR:
        if (midx > ms->ndurpdf || stat > 2)
            return nullptr;
        // A duration row holds the means of the states followed by their variances. With 5 states,
        // state 4 has its mean at index 2 and its variance at index 7.
        return &ms->durpdf[midx][(stat == 0 ? 0 : ms->nstate) + state - 2];
    case LF0:
        if (midx > ms->nlf0pdf[state] || deriv < 0 || deriv >= ms->lf0stream || stat > 3)
            return nullptr;
        // An F0 row holds four values per stream, so stat 1 of stream 2 is at index 9. The
        // argument c plays no part here or for durations.
        return &ms->lf0pdf[state][midx][4 * deriv + stat];
    case MCP:
    case AP: {
        const int *count = param == MCP ? ms->nmceppdf : ms->nappdf;
        float ***pdf = param == MCP ? ms->mceppdf : ms->appdf;
        const int V = param == MCP ? ms->mcepvsize : ms->apvsize;
        // V counts the values of all windows together: 75 values over 3 windows leave 25
        // coefficients per window.
        const int W = _windows(hv, param), P = V / W;
        if (!count || !pdf || midx > count[state] || deriv < 0 || deriv >= W || c < 0 || c >= P || stat > 2)
            return nullptr;
        // The means of all windows come first, then the variances in the same order. With V = 75
        // and P = 25, the variance of coefficient 2 in window 1 is at 75 + 25 + 2 = 102.
        return &pdf[state][midx][(stat == 0 ? 0 : V) + deriv * P + c];
    }
    }
    return nullptr;
}

// Mean and variance of one observation dimension; false when absent or the
// variance could not score (not positive, or not a number).
bool _gauss(const ZEVA_htsvoice *hv, int midx, int param, int deriv, int state, int c, double *mu, double *v)
{
    const float *m = _pdfaddr(hv, midx, param, deriv, 0, state, c);
    const float *s = _pdfaddr(hv, midx, param, deriv, 1, state, c);
    // The comparison is negated so that a NaN variance fails it too; the scores divide by this
    // value or take its logarithm.
    if (!m || !s || !(*s > 0.0f) || !std::isfinite(*m))
        return false;
    *mu = *m;
    *v = *s;
    return true;
}

void _add_int(ZEVA_buf *buf, int v)
{
    char num[32];
    ZUTA_itoa(v, num, sizeof num);
    ZEVA_buf_add(buf, num);
}

// SearchTree with one trace line per question asked.
int _traced_search(const char *label, const Node *root, ZEVA_buf *buf)
{
    const Node *n = root;
    // Inner nodes carry a pdf of 0 or less and a leaf a positive one. A branch that ends in null
    // gives 0, the same as no match.
    while (n && n->pdf <= 0) {
        const int yes = QMatch(label, n->quest);
        if (buf) {
            ZEVA_buf_add(buf, n->quest && n->quest->qName ? n->quest->qName : "");
            ZEVA_buf_add(buf, yes ? " 1\n" : " 0\n");
        }
        n = yes ? n->yes : n->no;
    }
    return n ? n->pdf : 0;
}

}  // namespace

extern "C" {

Node *ZEVA_htsvoice_get_rootnode(ZEVA_htsvoice *hv, int type, int state)
{
    // The node still belongs to the voice's trees, so the caller must not free it or use it after
    // the voice is gone.
    return const_cast<Node *>(_root(hv, type, state));
}

int ZEVA_htsvoice_get_pdfidx(ZEVA_htsvoice *hv, Node *node, const char *model)
{
    (void)hv;
    // The search starts at the given node, so a subtree can be searched as well as a whole tree.
    return node && model ? SearchTree(model, node) : 0;
}

int ZEVA_htsvoice_get_dur(ZEVA_htsvoice *hv, const char *mname, int len)
{
    (void)len;
    const int pdf = _leaf(hv, DUR, 2, mname);
    const ModelSet *ms = _ms(hv);
    if (!ms || pdf < 1 || pdf > ms->ndurpdf)
        return 0;
    double sum = 0.0;
    for (int k = 0; k < ms->nstate; k++)
        sum += ms->durpdf[pdf][k];
    // Adding a half before the cast rounds to nearest: state means 2.3, 3.1 and 4.2 sum to 9.6 and
    // give 10. The length argument is unused, so the label must end in a null character.
    sum += 0.5;
    // A corrupt mean must not overflow the int.
    return sum > 0.0 && sum < 2e9 ? (int)sum : 0;
}

float ZEVA_htsvoice_get_lf0(ZEVA_htsvoice *hv, const char *mname, int len, int state)
{
    (void)len;
    const int pdf = _leaf(hv, LF0, state, mname);
    // Reads the mean of the first stream as stored, without the conversion ZEVA_htsspurt_convlf0
    // makes. A result of 0 may also mean that no leaf was found.
    const float *v = _pdfaddr(hv, pdf, LF0, 0, 0, state, 0);
    return v ? *v : 0.0f;
}

int ZEVA_htsvoice_get_clusters(ZEVA_htsvoice *hv, const char *mname, int len, int32_t *output)
{
    (void)len;
    const ModelSet *ms = _ms(hv);
    if (!ms || !mname || !output)
        return 0;
    // The whole output is cleared, so the caller's array must have room for ZEVA_HTSVOICE_CLUSTERS
    // entries even when the voice has fewer states.
    memset(output, 0, ZEVA_HTSVOICE_CLUSTERS * sizeof(int32_t));
    const int N = ms->nstate;
    if (3 * N + 1 > ZEVA_HTSVOICE_CLUSTERS) {
        fprintf(stderr, "ZEVA_htsvoice_get_clusters : %d states do not fit the cluster slot of 5 !\n", N);
        return 0;
    }
    // Slot 0 takes the duration leaf, followed by N slots each for LF0, MCP and AP. With N = 5
    // these are slots 1 to 5, 6 to 10 and 11 to 15; a stream without a tree stays 0.
    output[0] = _leaf(hv, DUR, 2, mname);
    for (int k = 0; k < N; k++) {
        output[1 + k] = _leaf(hv, LF0, k + 2, mname);
        output[1 + N + k] = _leaf(hv, MCP, k + 2, mname);
        output[1 + 2 * N + k] = _leaf(hv, AP, k + 2, mname);
    }
    return 1;
}

// Builds the model for one label as a record the caller must release with
// ZEVA_htsvoice_model_delete. With a buffer, the questions asked on the way down the trees are
// written there; a null buffer turns the trace off.
Model *ZEVA_htsvoice_get_model(ZEVA_htsvoice *hv, const char *mname, int len, ZEVA_buf *buf)
{
    const ModelSet *ms = _ms(hv);
    if (!ms || !mname || len < 0)
        return nullptr;
    Model *m = (Model *)memcalloc(1, sizeof(Model));
    m->name = ZUTA_strndup(mname, len);
    if (!m->name)
        m->name = memdupn("", 0);
    InitModel(m, ms);
    const bool sil = _silence(m->name);
    if (buf)
        ZEVA_buf_add(buf, "DUR:\n");
    if (const Node *root = _root(hv, DUR, 2)) {
        m->durpdf = _traced_search(m->name, root, buf);
        // Starts at zero for this label, so no rounding remainder from another label affects its
        // durations.
        float remainder = 0.0f;
        FindDurPDF(m, ms, 0.0f, &remainder);
    }
    static const char *const heading[4] = {"", "LF0-", "MCEP-", "AP-"};
    for (int type = LF0; type <= AP; type++)
        for (int state = 2; state <= ms->nstate + 1; state++) {
            const Node *root = _root(hv, type, state);
            // Ends this stream at the first state without a tree; the outer loop still goes on to
            // the next stream.
            if (!root)
                break;
            if (buf) {
                ZEVA_buf_add(buf, heading[type]);
                _add_int(buf, state);
                ZEVA_buf_add(buf, "\n");
            }
            const int pdf = _traced_search(m->name, root, buf);
            if (type == LF0) {
                // The leaf number goes into the model first, because the Find call is given just
                // the state and the model to locate its row.
                m->lf0pdf[state] = pdf;
                // A threshold of 2 lies above any voicing weight between 0 and 1, which keeps
                // silence states unvoiced; other labels use 0.5.
                FindLF0PDF(state, m, ms, sil ? 2.0f : 0.5f);
            } else if (type == MCP) {
                m->mceppdf[state] = pdf;
                FindMcpPDF(state, m, ms);
            } else if (ms->nappdf) {
                m->appdf[state] = pdf;
                FindApPDF(state, m, ms);
            }
        }
    return m;
}

float ZEVA_htsvoice_model_val(ZEVA_htsvoice *hv, Model *m, int param, int mean, int state, int c)
{
    const ModelSet *ms = _ms(hv);
    // States count from 0 here, unlike the other queries, and are checked against both voice and
    // model because the model may have been built with a different number of states.
    if (!ms || !m || !m->dur || state < 0 || state >= ms->nstate || state >= m->nstates || c < 0)
        return 0.0f;
    const int j = state + 2;
    // These codes are local to this function and are not the stream constants: 0 reads mcep, 1
    // reads ap and 2 reads lf0.
    switch (param) {
    case 0: {
        const float *v = mean ? m->mcepmean[j] : m->mcepvariance[j];
        return v && c < ms->mcepvsize ? v[c] : 0.0f;
    }
    case 1: {
        const float *v = mean ? m->apmean[j] : m->apvariance[j];
        return v && c < ms->apvsize ? v[c] : 0.0f;
    }
    case 2: {
        const float *v = mean ? m->lf0mean[j] : m->lf0variance[j];
        // The F0 vectors are indexed from 1, so coefficient 0 reads element 1; the other two
        // streams are read from 0.
        return v && c < 3 && c < ms->lf0stream ? v[c + 1] : 0.0f;
    }
    }
    return 0.0f;
}

void ZEVA_htsvoice_model_toascii(ZEVA_htsvoice *hv, Model *m, ZEVA_buf *buf)
{
    if (!m || !buf)
        return;
    const ModelSet *ms = _ms(hv);
    // Takes the smaller state count so that neither side is overrun. Without a usable voice N is
    // 0: the name and duration leaf are still written, and the three lists are empty.
    const int N = ms && m->dur ? (ms->nstate < m->nstates ? ms->nstate : m->nstates) : 0;
    ZEVA_buf_add(buf, "name=");
    ZEVA_buf_add(buf, m->name ? m->name : "");
    ZEVA_buf_add(buf, "\ndurc=");
    _add_int(buf, m->durpdf);
    int frames = 0;
    for (int j = 2; j <= N + 1; j++)
        frames += m->dur[j];
    ZEVA_buf_add(buf, "\nframes=");
    _add_int(buf, frames);
    const char *const key[3] = {"\nlf0c=", "\nmcepc=", "\napc="};
    const int *const pdfs[3] = {m->lf0pdf, m->mceppdf, m->appdf};
    for (int s = 0; s < 3; s++) {
        ZEVA_buf_add(buf, key[s]);
        for (int j = 2; j <= N + 1; j++) {
            if (j > 2)
                ZEVA_buf_add(buf, ",");
            _add_int(buf, pdfs[s][j]);
        }
    }
    ZEVA_buf_add(buf, "\n");
}

void ZEVA_htsvoice_model_delete(ZEVA_htsvoice *hv, Model *m)
{
    (void)hv;
    if (!m)
        return;
    // A list of one model that is its own tail: the list free takes the
    // model's arrays and record, and leaves the voice's vectors alone.
    UttModel one = {m, m, 1, 0, 0};
    FreeUttModel(&one, m->nstates);
}

// Gives the number of coefficients in one window, such as 75 / 3 = 25. The scoring functions loop
// up to this, so an unusable voice or an unknown stream gives them 0 dimensions and a score of 0.
int ZEVA_htsvoice_getorder(ZEVA_htsvoice *hv, int param)
{
    const ModelSet *ms = _ms(hv);
    if (!ms)
        return 0;
    switch (param) {
    case DUR:
    case LF0:
        return 1;
    case MCP:
        return ms->mcepvsize / _windows(hv, MCP);
    case AP:
        return ms->apvsize / _windows(hv, AP);
    }
    return 0;
}

// As rows are counted from 1, the result is also the highest row number accepted for that stream
// and state. Durations have one table, so state does not matter for them.
int ZEVA_htsvoice_get_nopdfs(ZEVA_htsvoice *hv, int param, int state)
{
    const ModelSet *ms = _ms(hv);
    if (!ms)
        return 0;
    if (param == DUR)
        return ms->ndurpdf;
    if (!_state_ok(ms, state))
        return 0;
    switch (param) {
    case LF0:
        return ms->nlf0pdf[state];
    case MCP:
        return ms->nmceppdf[state];
    case AP:
        return ms->nappdf ? ms->nappdf[state] : 0;
    }
    return 0;
}

float ZEVA_htsvoice_pdfval(ZEVA_htsvoice *hv, int midx, int param, int deriv, int stat, int state, int c)
{
    const float *v = _pdfaddr(hv, midx, param, deriv, stat, state, c);
    // A result of 0 can be a stored zero or an address outside the voice; the return value of
    // ZEVA_htsvoice_set_pdfval does tell the two apart.
    return v ? *v : 0.0f;
}

int ZEVA_htsvoice_set_pdfval(ZEVA_htsvoice *hv, int midx, int param, int deriv, int stat, int state, int c,
                             float val)
{
    float *v = _pdfaddr(hv, midx, param, deriv, stat, state, c);
    if (!v)
        return 0;
    *v = val;
    return 1;
}

int ZEVA_htsvoice_get_htscmcep_n(ZEVA_htsvoice *hv, int state)
{
    const ModelSet *ms = _ms(hv);
    return ms && _state_ok(ms, state) ? ms->nmceppdf[state] : 0;
}

float ZEVA_htsvoice_get_htscmcep_dis(ZEVA_htsvoice *hv, int state, int x, int y, int dm)
{
    const ModelSet *ms = _ms(hv);
    if (!ms || !_state_ok(ms, state))
        return -1.0f;
    const int n = ms->nmceppdf[state];
    // A bad voice, state or row gives -1, which no distance can be, whereas an unknown measure
    // gives 0.
    if (x < 1 || x > n || y < 1 || y > n)
        return -1.0f;
    const int V = ms->mcepvsize;
    if (V < 1 || (dm != ZEVA_HTSVOICE_BLOCK && dm != ZEVA_HTSVOICE_NORM_BLOCK))
        return 0.0f;
    const float *px = ms->mceppdf[state][x], *py = ms->mceppdf[state][y];
    double sum = 0.0;
    for (int i = 0; i < V; i++)
        if (dm == ZEVA_HTSVOICE_BLOCK)
            sum += fabs((double)px[i] - py[i]);
        else
            sum += fabs((double)px[i] / px[V + i] - (double)py[i] / py[V + i]);
    return (float)(sum / V);
}

// ln(44/7): the log of 2 pi with pi taken as 22/7, as the stored scores of
// existing voice tools were computed.
static const double _LOG_2PI = 1.8382794848629478;

float ZEVA_htsvoice_blockdis(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                             const ZUTA_floatarray *x)
{
    const int n = ZEVA_htsvoice_getorder(hv, param);
    double sum = 0.0, mu, v;
    for (int c = 0; c < n; c++) {
        if (!_gauss(hv, midx, param, deriv, state, c, &mu, &v))
            return 0.0f;
        // The distance is weighted by the variance itself, not the standard deviation: 1.5 against
        // a mean of 1 with variance 0.25 adds 2. One unusable dimension makes the whole score 0.
        sum += fabs(ZUTA_floatarray_idx(x, c) - mu) / v;
    }
    return (float)sum;
}

float ZEVA_htsvoice_pxblock(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                            const ZUTA_floatarray *x)
{
    const int n = ZEVA_htsvoice_getorder(hv, param);
    double sum = 0.0, mu, v;
    for (int c = 0; c < n; c++) {
        if (!_gauss(hv, midx, param, deriv, state, c, &mu, &v))
            return 0.0f;
        const double d = ZUTA_floatarray_idx(x, c) - mu;
        // Log density of a Gaussian with independent dimensions. With variance 1, a dimension at
        // its mean adds about -0.919 and one that is 2 away adds about -2.919.
        sum += -0.5 * _LOG_2PI - 0.5 * log(v) - d * d / (2.0 * v);
    }
    return (float)sum;
}

float ZEVA_htsvoice_px(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                       const ZUTA_floatarray *x, int from, int to)
{
    const int n = ZEVA_htsvoice_getorder(hv, param);
    // The range includes from and excludes to, and is clipped to the dimensions present: from -3
    // to 10 scores 0 to 9. An empty range gives 0.
    const int lo = from > 0 ? from : 0, hi = (to < n ? to : n) - 1;
    if (n < 1 || lo > hi)
        return 0.0f;
    double logv = 0.0, dist = 0.0, mu, v;
    for (int c = lo; c <= hi; c++) {
        if (!_gauss(hv, midx, param, deriv, state, c, &mu, &v))
            return 0.0f;
        const double d = ZUTA_floatarray_idx(x, c) - mu;
        logv += log(v);
        dist += d * d / (2.0 * v);
    }
    // The constant counts all n dimensions whatever the range.
    return (float)(-(n * 0.5 * _LOG_2PI) - 0.5 * logv - dist);
}

}  // extern "C"
