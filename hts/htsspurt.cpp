// The parametric utterance: labels to models, durations, voicing, the three
// parameter streams and their trajectories, and the frame outputs with the
// lengthening of phones whose target duration exceeds the models'.
//
// Frames are numbered over the whole utterance; the log F0 stream holds the
// voiced frames only, so voiced frame f is row l = (voiced frames before f).
// Phone i's state j (2..nstate+1) is entry i * nstate + j - 2 of the
// per-state arrays.
#include "hts/htsspurt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "hts/spline.h"
#include "zuta/ZUTA_string.h"

using namespace quil;

// Frames an utterance may have: beyond this the arrays would not be
// addressable by the int counts of the streams.
static const int64_t _MAX_FRAMES = 1 << 26;

// ---- streams ----

static void _stream_setup(PStreamGV *pst, const DWin *dw, int vsize, const _gvfiles *gv)
{
    // The window set is copied as a struct and the gv arrays are only borrowed, so _stream_free
    // leaves gvmean and gvcovInv alone and the voice must outlive the utterance.
    memset(pst, 0, sizeof *pst);
    pst->dw = *dw;
    pst->vSize = vsize;
    if (gv) {
        pst->order = gv->order;
        pst->gvmean = gv->mean;
        pst->gvcovInv = gv->var;
    } else {
        // Without gv data the order follows from the vector size: 75 values over 3 windows give 25
        // per window, so order 24. A vector size of 0 gives order -1, which later makes zero
        // values per frame.
        pst->order = vsize / (dw->num > 0 ? dw->num : 1) - 1;
    }
}

// Releases only what _stream_alloc made. Windows, vector size, order and gv pointers stay, so the
// stream can be allocated again for the next utterance. Clearing the pointers keeps a second call
// from freeing them twice.
static void _stream_free(PStreamGV *pst)
{
    ddfree(pst->c);
    ddfree(pst->mseq);
    ddfree(pst->ivseq);
    ddfree(pst->WUW);
    free(pst->g);
    free(pst->WUM);
    free(pst->dc);
    pst->c = pst->mseq = pst->ivseq = pst->WUW = nullptr;
    pst->g = pst->WUM = pst->dc = nullptr;
    pst->T = 0;
}

// Makes the rows for T frames, dropping those of an earlier run first. For the log F0 stream T
// counts voiced frames and may be 0.
static void _stream_alloc(PStreamGV *pst, int T)
{
    _stream_free(pst);
    pst->T = T;
    // Set afresh on each allocation, because ZEVA_htsspurt_pdf2speech may overwrite it with 2
    // afterwards. A reach of 1 frame gives a band of 3.
    pst->width = 2 * pst->dw.max_L + 1;
    // Room for the band of 2 that mceptrajtype 2 asks for.
    int cols = pst->width < 2 ? 2 : pst->width;
    pst->c = ddcalloc(T, pst->order + 1);
    pst->mseq = ddcalloc(T, pst->vSize);
    pst->ivseq = ddcalloc(T, pst->vSize);
    pst->g = dcalloc(T);
    pst->WUW = ddcalloc(T, cols);
    pst->WUM = dcalloc(T);
    pst->dc = dcalloc(T);
}

// ---- record ----

static void _free_outputs(ZEVA_htsspurt *spt)
{
    free(spt->f0);
    free(spt->mcep);
    free(spt->ap);
    spt->f0 = spt->mcep = spt->ap = nullptr;
    spt->nframes = spt->f0sz = spt->mcepsz = spt->apsz = 0;
}

// The per-phone and per-state arrays live as long as the labels, not the frame outputs.
// ZEVA_htsspurt_clear therefore leaves them, and they are replaced when new labels are accepted.
static void _free_phones(ZEVA_htsspurt *spt)
{
    free(spt->f0h1);
    free(spt->f0h2);
    free(spt->pdur);
    free(spt->ratio);
    free(spt->diff);
    free(spt->statedur);
    free(spt->f0statedur);
    free(spt->voiced);
    spt->f0h1 = spt->f0h2 = spt->pdur = spt->ratio = spt->diff = nullptr;
    spt->statedur = spt->f0statedur = spt->voiced = nullptr;
    spt->nphones = 0;
}

static void _free_models(ZEVA_htsspurt *spt)
{
    // Freeing needs the state count from the voice, so the voice must still exist here. The list
    // is not usable afterwards until InitUttModel has run on it again.
    if (spt->um->mhead)
        FreeUttModel(spt->um, spt->voice->ms->nstate);
}

// Collects the phones in order, so that index i matches the per-phone arrays. The tail is the
// blank model kept ready for the next label and is not a phone, so the walk stops before it.
static std::vector<Model *> _models(const ZEVA_htsspurt *spt)
{
    std::vector<Model *> v;
    for (Model *m = spt->um->mhead; m && m != spt->um->mtail; m = m->next)
        v.push_back(m);
    return v;
}

// Keeps msg as the utterance's error; the step's result 0.
static int _fail(ZEVA_htsspurt *spt, const std::string &msg)
{
    free(spt->error);
    spt->error = memdupn(msg.data(), msg.size());
    return 0;
}

static int _nstate(const ZEVA_htsspurt *spt)
{
    return spt->voice->ms->nstate;
}

// The state that a lengthened phone stretches.
static int _mid_state(int nstate)
{
    // For 5 states this gives 3, and for 1 state the plain formula would give 1, below the first
    // state number, hence the floor of 2.
    int s = nstate / 2 + 1;
    return s < 2 ? 2 : s;
}

extern "C" {

// Keeps a pointer to the voice without owning it. The record starts in state 0; setting labels
// moves it to 1, either generation call to 2, and ZEVA_htsspurt_clear back to 0. Each of these
// steps refuses to run from a wrong state.
ZEVA_htsspurt *ZEVA_htsspurt_new(ZEVA_htsvoice *hv)
{
    if (!hv || !hv->loaded)
        return nullptr;
    ZEVA_htsspurt *spt = (ZEVA_htsspurt *)memcalloc(1, sizeof(ZEVA_htsspurt));
    spt->voice = hv;
    globalP *p = &spt->params;
    p->RHO = ZEVA_htsvoice_rho(hv);
    p->ALPHA = ZEVA_htsvoice_alpha(hv);
    p->F0_STD = 1.0f;
    p->F0_MEAN = ZEVA_htsvoice_f0mean(hv);
    p->BETA = 0.1f;
    p->UV = 0.5f;
    p->f0transform = ZEVA_htsvoice_f0transform(hv);
    p->_lambda = ZEVA_htsvoice_lambda(hv);
    p->srate = ZEVA_htsvoice_srate(hv);
    p->framerate = 0.005f;
    p->straight_fft = ZEVA_htsvoice_straight_fft(hv);
    const ModelSet *ms = hv->ms;
    _stream_setup(&spt->lf0pst, hv->lf0dw, ms->lf0stream, hv->lf0gv);
    _stream_setup(&spt->mceppst, hv->mcepdw, ms->mcepvsize, hv->mcepgv);
    _stream_setup(&spt->appst, hv->apdw, ms->apvsize, hv->apgv);
    spt->gv = ZEVA_htsvoice_gv(hv);
    spt->um = (UttModel *)memcalloc(1, sizeof(UttModel));
    InitUttModel(spt->um);
    spt->seed = 1;
    spt->threads = 1;
    return spt;
}

// Returns to state 0 so that new labels are accepted. Outputs and error go; parameters, voice,
// thread count, stream rows and the old models stay, the models until the next labels replace
// them.
void ZEVA_htsspurt_clear(ZEVA_htsspurt *spt)
{
    if (!spt)
        return;
    _free_outputs(spt);
    free(spt->error);
    spt->error = nullptr;
    spt->state = 0;
    spt->seed = 1;
}

void ZEVA_htsspurt_delete(ZEVA_htsspurt *spt)
{
    if (!spt)
        return;
    // The models must go before um, which holds their list. The voice is not freed, but
    // _free_models reads it, so delete the utterance before its voice.
    _stream_free(&spt->lf0pst);
    _stream_free(&spt->mceppst);
    _stream_free(&spt->appst);
    _free_models(spt);
    free(spt->um);
    _free_outputs(spt);
    _free_phones(spt);
    free(spt->error);
    free(spt);
}

// Values per frame of a stream, in this call's own order: 0 mel-cepstrum, 1 aperiodicity, 2 log
// F0. It differs from the tree type numbering.
int ZEVA_htsspurt_getorder(const ZEVA_htsspurt *spt, int param)
{
    if (!spt)
        return 0;
    switch (param) {
    case 0:
        return spt->mceppst.order + 1;
    case 1:
        return spt->appst.order + 1;
    case 2:
        return spt->lf0pst.order + 1;
    }
    return 0;
}

int ZEVA_htsspurt_reset_params_out(ZEVA_htsspurt *spt, int frames)
{
    // Bad arguments are refused before anything is released, so a refusal leaves the existing
    // outputs in place. On success the utterance is back in state 0 with output arrays of the
    // given frame count for the caller to fill.
    if (!spt || frames < 0 || frames > _MAX_FRAMES)
        return 0;
    ZEVA_htsspurt_clear(spt);
    spt->nframes = spt->f0sz = frames;
    spt->mcepsz = ZEVA_htsspurt_getorder(spt, 0) * frames;
    spt->apsz = ZEVA_htsspurt_getorder(spt, 1) * frames;
    spt->f0 = fcalloc(spt->f0sz);
    spt->mcep = fcalloc(spt->mcepsz);
    spt->ap = fcalloc(spt->apsz);
    return 1;
}

globalP *ZEVA_htsspurt_params(ZEVA_htsspurt *spt)
{
    return spt ? &spt->params : nullptr;
}

int ZEVA_htsspurt_set_threads(ZEVA_htsspurt *spt, int n)
{
    if (!spt || n < 1)
        return 0;
    spt->threads = n;
    return 1;
}

const char *ZEVA_htsspurt_error(const ZEVA_htsspurt *spt)
{
    return spt && spt->error ? spt->error : "";
}

globalP *ZEVA_htsvoice_get_params(ZEVA_htsspurt *spt)
{
    return ZEVA_htsspurt_params(spt);
}

// Undoes the voice's F0 transform, then applies F0_STD and F0_MEAN. With these at 1 and 0, case 1
// with _lambda 0.5 turns 18 into (18 * 0.5 + 1)^2 = 100, and case 2 turns about 150.5 into 100. A
// transform outside 0..3 is taken as linear. spt must not be null.
float ZEVA_htsspurt_convlf0(const ZEVA_htsspurt *spt, float x)
{
    const globalP &p = spt->params;
    switch (p.f0transform) {
    case 0:
        return (float)(exp(x) * p.F0_STD + p.F0_MEAN);
    case 1:
        return (float)(pow((double)x * p._lambda + 1.0, 1.0 / p._lambda) * p.F0_STD + p.F0_MEAN);
    case 2:
        return (float)((exp(x / 1127.0) - 1.0) * 700.0 * p.F0_STD + p.F0_MEAN);
    case 3:
        return 0.0f;
    }
    return (float)((double)x * p.F0_STD + p.F0_MEAN);
}

}  // extern "C"

// ---- labels ----

static bool _label_fail(std::string *err, const char *what, const char *label)
{
    if (err) {
        *err = "htsspurt : the label ";
        *err += label;
        *err += " reaches no ";
        *err += what;
        *err += " pdf !\n";
    }
    return false;
}

// One label into the tail model; false when a tree or pdf is missing.
static bool _label_model(ZEVA_htsspurt *spt, Model *m, const char *label,
                         const std::vector<const Node *> *roots, float *remainder,
                         LabelMatcher *lm, std::string *err)
{
    const ModelSet *ms = spt->voice->ms;
    const int nstate = ms->nstate;
    InitModel(m, ms);
    // The label is set once and then matched against each tree, so this must come before the first
    // search.
    lm->set(label, spt->voice->ts->nquestions);
    m->durpdf = lm->search(roots[DUR][0]);
    // remainder is one running value for the whole utterance, handed from label to label, so the
    // labels must be processed in order.
    if (!FindDurPDF(m, ms, spt->params.RHO, remainder))
        return _label_fail(err, "dur", label);
    // A pause passes 2.0 in place of the UV parameter, out of reach for a weight between 0 and 1.
    // _voicing later makes its own decision, from the weights and the label text.
    const float uv = strstr(label, "-pau+") ? 2.0f : spt->params.UV;
    for (int k = 0; k < nstate; k++) {
        // roots is counted from 0 while the model arrays start at state 2: the third tree, k = 2,
        // serves state 4.
        const int state = k + 2;
        m->lf0pdf[state] = lm->search(roots[LF0][k]);
        if (!FindLF0PDF(state, m, ms, uv))
            return _label_fail(err, "lf0", label);
        m->mceppdf[state] = lm->search(roots[MCP][k]);
        if (!FindMcpPDF(state, m, ms))
            return _label_fail(err, "mcep", label);
        // Without aperiodicity pdfs roots[AP] may be shorter than nstate or empty, so it must not
        // be indexed.
        if (ms->nappdf) {
            m->appdf[state] = lm->search(roots[AP][k]);
            if (!FindApPDF(state, m, ms))
                return _label_fail(err, "ap", label);
        }
    }
    return true;
}

bool quil::TryHtsspurtSetLabels(ZEVA_htsspurt *spt, const char *labs, int len, std::string *err)
{
    if (err)
        err->clear();
    // Refused without a message, so err stays empty and the caller can tell this from a label or
    // tree failure.
    if (!spt || spt->state != 0)
        return false;
    const ZEVA_htsvoice *hv = spt->voice;
    const int nstate = hv->ms->nstate;
    // The first tree of dur and the first nstate trees of the others; the
    // voice loader made sure they exist.
    std::vector<const Node *> roots[4];
    for (int type = 0; type < 4; type++) {
        int want = type == DUR ? 1 : nstate;
        const Tree *t = hv->ts->thead[type];
        for (int k = 0; k < want; k++, t = t->next) {
            // The list's tail is an end marker without a usable tree, so reaching it means the
            // same as running out.
            if (!t || t == hv->ts->ttail[type]) {
                if (type == AP && !hv->ms->nappdf)
                    break;
                if (err)
                    *err = "htsspurt : the voice has too few trees\n";
                return false;
            }
            roots[type].push_back(t->root);
        }
    }
    // The old models are dropped only now that all the roots are found, so a voice with too few
    // trees leaves them untouched.
    _free_models(spt);
    InitUttModel(spt->um);
    UttModel *um = spt->um;
    float remainder = 0.0f;
    int at = 0;
    // Null labels count as an empty text: the call still succeeds, with zero phones.
    if (!labs)
        len = 0;
    std::string label;
    LabelMatcher lm;
    while (at < len) {
        // Labels are runs of non-blank bytes. Skipping the blanks first means that trailing blanks
        // leave n at 0, which ends the loop without making an empty phone.
        at += ZUTA_strlen_ws(labs + at, len - at);
        int n = ZUTA_strlen_nws(labs + at, len - at);
        if (n == 0)
            break;
        label.assign(labs + at, (size_t)n);
        at += n;
        // The label is built in the present tail, which counts as a phone only once a new blank
        // tail is hung behind it below.
        Model *m = um->mtail;
        m->name = memdupn(label.data(), label.size());
        if (!_label_model(spt, m, m->name, roots, &remainder, &lm, err)) {
            // One bad label discards the whole list, including the labels before it. The state
            // stays 0, so another set of labels can be tried without a clear.
            FreeUttModel(um, nstate);
            InitUttModel(um);
            return false;
        }
        um->totalframe += m->totaldur;
        m->next = (Model *)memcalloc(1, sizeof(Model));
        um->mtail = m->next;
        um->nModel++;
        um->nState += nstate;
    }
    // The arrays are sized from the new list: one entry per phone, and nModel * nstate entries for
    // the per-state ones. Any durations set for the previous labels are lost here.
    _free_phones(spt);
    const int np = um->nModel;
    spt->nphones = np;
    spt->f0h1 = fcalloc(np);
    spt->f0h2 = fcalloc(np);
    spt->pdur = fcalloc(np);
    spt->ratio = fcalloc(np);
    spt->diff = fcalloc(np);
    spt->statedur = (int32_t *)memcalloc((size_t)um->nState, sizeof(int32_t));
    spt->f0statedur = (int32_t *)memcalloc((size_t)um->nState, sizeof(int32_t));
    // With merging off, the durations come from the models alone. A caller that wants its own must
    // fill pdur and raise merge_pdur after this call and before generating.
    spt->merge_pdur = 0.0f;
    spt->state = 1;
    return true;
}

extern "C" int ZEVA_htsspurt_set_labels(ZEVA_htsspurt *spt, const char *labs, int len)
{
    std::string err;
    bool ok = TryHtsspurtSetLabels(spt, labs, len, &err);
    // A null utterance or a wrong state gives an empty message, so _fail is never reached with a
    // null spt, and an error already stored is kept.
    if (!err.empty()) {
        fputs(err.c_str(), stderr);
        _fail(spt, err);
    }
    return ok ? 1 : 0;
}

extern "C" int ZEVA_htsspurt_set_labels_file(ZEVA_htsspurt *spt, const char *fname)
{
    if (!spt || !fname)
        return 0;
    std::vector<unsigned char> text;
    // The length is passed on as an int, so a larger file is refused rather than cut.
    if (!readfile(fname, &text) || text.size() > 0x7fffffff)
        return 0;
    return ZEVA_htsspurt_set_labels(spt, (const char *)text.data(), (int)text.size());
}

// ---- durations and voicing (shared with the state-mean outputs) ----

// Scaled state durations into statedur; the total, or -1 when too long.
// md_frame is the model frame length used for merging.
static int64_t _durations(ZEVA_htsspurt *spt, const std::vector<Model *> &models, float md_frame)
{
    const int nstate = _nstate(spt);
    int64_t total = 0;
    for (size_t i = 0; i < models.size(); i++) {
        const Model *m = models[i];
        int mf = 0;
        for (int j = 2; j <= nstate + 1; j++)
            mf += m->dur[j];
        float r = 1.0f;
        // A pdur of 0 means no request for this phone. Otherwise merge_pdur moves the length from
        // the model's towards the requested one: 0.2 s in the model, 0.3 s requested and a weight
        // of 0.5 give 0.25 s, so r is 1.25.
        if (spt->merge_pdur > 0.0f && spt->pdur[i] != 0.0f) {
            float md = (float)mf * md_frame;
            float merged = (spt->pdur[i] - md) * spt->merge_pdur + md;
            // A phone of no frames has nothing to scale.
            r = md > 0.0f ? merged / md : 1.0f;
            // Written as a negation so that NaN, which fails every comparison, also ends at 0.5
            // and cannot reach the integer conversion below.
            if (!(r >= 0.5f))
                r = 0.5f;
            if (r > 1.5f)
                r = 1.5f;
            // In seconds and taken before r is bounded. _extra_frames turns it into whole frames
            // later.
            spt->diff[i] = merged - md;
        }
        spt->ratio[i] = r;
        for (int j = 2; j <= nstate + 1; j++) {
            // Rounds half up: 3 frames at 1.25 are 3.75 and become 4. A state of 1 frame keeps it
            // even at the lowest ratio, since 0.5 + 0.5 is 1, while an empty state stays empty.
            int d = (int)((float)m->dur[j] * r + 0.5f);
            spt->statedur[i * nstate + j - 2] = d;
            total += d;
        }
    }
    // The sum is kept in 64 bits so that it can be compared with the limit before callers narrow
    // it to int.
    return total > _MAX_FRAMES ? -1 : total;
}

// Voiced flags (total + 1, the last 0) and voiced frames per state; the
// number of voiced frames.
static int _voicing(ZEVA_htsspurt *spt, const std::vector<Model *> &models, int total)
{
    // Needs the statedur that _durations has just filled, and total must be its sum, since f walks
    // over both arrays by those lengths.
    const int nstate = _nstate(spt);
    const int np = (int)models.size();
    // A pause is never voiced: its own frames stay unvoiced, while its
    // weights still take part in its neighbours' smoothing.
    std::vector<char> pause((size_t)np);
    for (int i = 0; i < np; i++)
        pause[i] = models[i]->name && strstr(models[i]->name, "-pau+");
    std::vector<float> w((size_t)total + 1, 0.0f);
    int f = 0;
    for (int i = 0; i < np; i++)
        for (int j = 2; j <= nstate + 1; j++)
            for (int k = 0; k < spt->statedur[i * nstate + j - 2]; k++)
                w[f++] = models[i]->voicedweight[j];
    free(spt->voiced);
    // The additional last entry stays 0, so _output may look one frame past the end and find it
    // unvoiced.
    spt->voiced = (int32_t *)memcalloc((size_t)total + 1, sizeof(int32_t));
    const double uv = spt->params.UV;
    int nvoiced = 0;
    f = 0;
    for (int i = 0; i < np; i++) {
        for (int j = 2; j <= nstate + 1; j++) {
            int count = 0;
            const int L = spt->statedur[i * nstate + j - 2];
            for (int k = 0; k < L; k++, f++) {
                int v = 0;
                // The first and last phones are unvoiced whatever their weights, so an utterance
                // of one or two phones has no voiced frames.
                if (i > 0 && i < np - 1 && !pause[i]) {
                    // The decision uses weights smoothed by 1/4, 1/2, 1/4. With a threshold of
                    // 0.5, a frame of 0.4 between two of 0.9 scores 0.65 and is voiced, while a
                    // lone 0.9 between zeros scores 0.45 and is not. Frame 0 and positions from
                    // total on add nothing.
                    double s = 0.0;
                    if (f - 1 >= 1 && f - 1 <= total - 1)
                        s += 0.25 * w[f - 1];
                    if (f >= 1 && f <= total - 1)
                        s += 0.5 * w[f];
                    if (f + 1 >= 1 && f + 1 <= total - 1)
                        s += 0.25 * w[f + 1];
                    v = s >= uv ? 1 : 0;
                }
                spt->voiced[f] = v;
                count += v;
            }
            // These counts are the state lengths within the log F0 stream, which _greedpg needs in
            // place of statedur. Their sum is the stream's number of rows.
            spt->f0statedur[i * nstate + j - 2] = count;
            nvoiced += count;
        }
    }
    return nvoiced;
}

// Inverse variance of a dynamic log F0 window that reaches an unvoiced
// frame or the edge: 1 + the first unvoiced run within its reach, forward
// first, as a variance of 0.002 per frame; -1 when the window stays on
// voiced frames.
static double _lf0_edge_ivar(const int32_t *voiced, int total, int f, int lo, int hi)
{
    // A gap of 5 unvoiced frames starting within reach gives a variance of 0.002 * 6 = 0.012, and
    // the utterance's end directly ahead gives 0.002. Longer gaps thus tie the two sides together
    // less. When both sides have a gap, the one ahead decides.
    for (int k = 1; k <= hi; k++) {
        int x = f + k;
        if (x >= total || !voiced[x]) {
            int run = 0;
            while (x < total && !voiced[x])
                run++, x++;
            return finv(0.002 * (1 + run));
        }
    }
    for (int k = -1; k >= lo; k--) {
        int x = f + k;
        // The bound must be tested first, or voiced would be read before its start.
        if (x < 0 || !voiced[x]) {
            int run = 0;
            while (x >= 0 && !voiced[x])
                run++, x--;
            return finv(0.002 * (1 + run));
        }
    }
    return -1.0;
}

// Writes the target means and inverse variances that mlpg and _greedpg work from. The streams must
// already be allocated, the spectral ones with total rows and log F0 with the count from _voicing,
// because f and l run over exactly that many.
static void _fill_streams(ZEVA_htsspurt *spt, const std::vector<Model *> &models, int total)
{
    const ModelSet *ms = spt->voice->ms;
    const int nstate = ms->nstate;
    const int np = (int)models.size();
    PStreamGV *mp = &spt->mceppst, *ap = &spt->appst, *lp = &spt->lf0pst;
    const DWin &ldw = lp->dw;
    const int mv = ms->mcepvsize, av = ms->apvsize;
    // One state's rows, made once and copied to each of its frames.
    std::vector<double> mmean((size_t)mv), mivar((size_t)mv), amean((size_t)av), aivar((size_t)av);
    int f = 0, l = 0;
    for (int i = 0; i < np; i++) {
        const Model *m = models[i];
        const bool edge = i == 0 || i == np - 1;
        for (int j = 2; j <= nstate + 1; j++) {
            const int L = spt->statedur[i * nstate + j - 2];
            if (L > 0) {
                for (int d = 0; d < mv; d++) {
                    // The first and last phones aim at zero in every mel-cepstrum value, static
                    // and dynamic, but keep their own variances, so they still weigh in the
                    // solution as any other phone does.
                    mmean[d] = edge ? 0.0 : m->mcepmean[j][d];
                    mivar[d] = finv(m->mcepvariance[j][d]);
                }
                for (int d = 0; av > 0 && m->apmean[j] && d < av; d++) {
                    amean[d] = m->apmean[j][d];
                    aivar[d] = finv(m->apvariance[j][d]);
                }
            }
            for (int k = 0; k < L; k++, f++) {
                memcpy(mp->mseq[f], mmean.data(), (size_t)mv * sizeof(double));
                memcpy(mp->ivseq[f], mivar.data(), (size_t)mv * sizeof(double));
                // A state without an aperiodicity mean leaves the rows as they were allocated.
                if (av > 0 && m->apmean[j]) {
                    memcpy(ap->mseq[f], amean.data(), (size_t)av * sizeof(double));
                    memcpy(ap->ivseq[f], aivar.data(), (size_t)av * sizeof(double));
                }
                if (!spt->voiced[f])
                    continue;
                for (int s = 0; s < ms->lf0stream; s++) {
                    // The model's log F0 arrays count streams from 1, the stream rows from 0,
                    // hence s + 1.
                    lp->mseq[l][s] = m->lf0mean[j][s + 1];
                    double iv = -1.0;
                    // The static value, s = 0, keeps the model's own variance. The gap is searched
                    // in utterance frames f, since the rows l have the unvoiced frames closed up.
                    if (s > 0)
                        iv = _lf0_edge_ivar(spt->voiced, total, f, ldw.width[s][0], ldw.width[s][1]);
                    // The voiced frames form one sequence, and a window row
                    // reaching past its ends would take the missing log F0
                    // as 0, far from neutral: such rows are left out.
                    if (s > 0 && (l + ldw.width[s][0] < 0 || l + ldw.width[s][1] >= lp->T))
                        iv = 0.0;
                    lp->ivseq[l][s] = iv >= 0.0 ? iv : finv(m->lf0variance[j][s + 1]);
                }
                l++;
            }
        }
    }
}

// ---- spline trajectories ----

// Cubic spline through knots at state centres for every dimension of pst;
// lengths are the state lengths behind pst's frames.
static void _greedpg(ZEVA_htsspurt *spt, PStreamGV *pst, const int32_t *lengths)
{
    // lengths must add up to T, one entry per state of the utterance: statedur for the spectral
    // streams, f0statedur for log F0.
    const int T = pst->T, n = spt->um->nState, order = pst->order;
    if (T < 1)
        return;
    const bool dyn = pst->dw.num > 1;
    std::vector<double> x, y, b, c, d;
    x.reserve(3 * (size_t)n + 2);
    y.reserve(3 * (size_t)n + 2);
    for (int m = 0; m <= order; m++) {
        x.clear();
        y.clear();
        // Knots must increase: a clamped centre or an empty state would
        // repeat a position, and is dropped.
        auto knot = [&](double kx, double ky) {
            if (x.empty() || kx > x.back()) {
                x.push_back(kx);
                y.push_back(ky);
            }
        };
        int64_t before = 0;
        for (int g = 0; g < n; g++) {
            const int L = lengths[g];
            // A state of 8 frames after 10 others has its centre at 14 and gives knots at 13.5, 14
            // and 14.5, the outer two offset by half the delta to fix the slope. One of 5 or 6
            // frames gives a single knot, and a shorter one none, so the curve passes over it.
            double centre = (double)before + L / 2.0;
            // An empty state at the very end has its centre at T, one row too far.
            if (centre >= T)
                centre = T - 1;
            const int r = (int)centre;
            const double mu = pst->mseq[r][m];
            // The first dynamic window's values follow the order + 1 static ones in a row.
            const double delta = dyn ? pst->mseq[r][m + order + 1] : 0.0;
            // The first state always pins frame 0, whatever its length, so the curve never has to
            // extend beyond its knots at the start.
            if (g == 0)
                knot(0.0, mu);
            if (L > 6 && g > 0)
                knot(centre - 0.5, mu - 0.5 * delta);
            if (L >= 5)
                knot(centre, mu);
            if (L > 6)
                knot(centre + 0.5, mu + 0.5 * delta);
            before += L;
        }
        if (n == 0)
            knot(0.0, pst->mseq[0][m]);
        knot(T - 1, pst->mseq[T - 1][m]);
        const int K = (int)x.size();
        // With one frame the start and end knots coincide and the second is dropped, which is too
        // few for a spline, so the value is held constant.
        if (K < 2) {
            for (int t = 0; t < T; t++)
                pst->c[t][m] = y[0];
            continue;
        }
        b.assign(K, 0.0);
        c.assign(K, 0.0);
        d.assign(K, 0.0);
        int iflag = 0;
        spline(K, 0, 0, 0.0, 0.0, x.data(), y.data(), b.data(), c.data(), d.data(), &iflag);
        int last = 0;
        for (int t = 0; t < T; t++)
            pst->c[t][m] = seval(K, t, x.data(), y.data(), b.data(), c.data(), d.data(), &last);
    }
}

// ---- generation ----

// Output frames of one phone, and where its F0 is sampled.
static void _phone_f0(ZEVA_htsspurt *spt, int i, int start, int P, int a)
{
    // a is the number of output frames up to the middle of the state _mid_state picks. Each sample
    // lies halfway through one of the two parts: start 100, P 40 and a 16 give frames 108 and 128.
    // An empty phone at the end would index past the last frame, hence the tests.
    int i1 = start + a / 2, i2 = start + a + (P - a) / 2;
    spt->f0h1[i] = i1 < spt->nframes ? spt->f0[i1] : 0.0f;
    spt->f0h2[i] = i2 < spt->nframes ? spt->f0[i2] : 0.0f;
}

// Frames a phone is lengthened by: the requested difference in whole frames,
// kept within the utterance limit (a huge or NaN set duration is no overflow).
static int _extra_frames(float diff, float F)
{
    const float n = diff / F;
    if (!(n == n))
        return 0;
    if (n > (float)_MAX_FRAMES)
        return (int)_MAX_FRAMES;
    if (n < -(float)_MAX_FRAMES)
        return -(int)_MAX_FRAMES;
    // Cuts towards zero: 0.052 s at 0.005 s per frame is 10.4 and gives 10. The tests above keep
    // the value within what an int holds.
    return (int)n;
}

static void _output(ZEVA_htsspurt *spt, const std::vector<Model *> &models, int total)
{
    const int nstate = _nstate(spt);
    const int np = (int)models.size();
    const float F = spt->params.framerate;
    const int mid = _mid_state(nstate);
    std::vector<int> extra((size_t)np, 0);
    int64_t nframes = total;
    for (int i = 0; i < np; i++) {
        int n = _extra_frames(spt->diff[i], F);
        // Extra frames are drawn from generated ones, so none without them.
        if (n > 5 && total > 0 && nstate >= 1 && nframes + n <= _MAX_FRAMES) {
            extra[i] = n;
            nframes += n;
        }
    }
    const PStreamGV *mp = &spt->mceppst, *ap = &spt->appst, *lp = &spt->lf0pst;
    const int mo = mp->order + 1, ao = ap->order + 1;
    spt->nframes = spt->f0sz = (int)nframes;
    spt->mcepsz = mo * (int)nframes;
    spt->apsz = ao > 0 ? ao * (int)nframes : 0;
    spt->f0 = fcalloc(spt->f0sz);
    spt->mcep = fcalloc(spt->mcepsz);
    spt->ap = fcalloc(spt->apsz);
    // F0 of every generated frame, and a 0 past the last.
    std::vector<float> f0src((size_t)total + 1, 0.0f);
    // The trajectory has rows for voiced frames only, so l moves on just at those. Unvoiced frames
    // keep 0.
    for (int f = 0, l = 0; f < total; f++)
        if (spt->voiced[f])
            f0src[f] = ZEVA_htsspurt_convlf0(spt, (float)lp->c[l++][0]);
    int f = 0, out = 0;
    for (int i = 0; i < np; i++) {
        const int start = out;
        int a = 0;
        for (int j = 2; j <= nstate + 1; j++) {
            const int L = spt->statedur[i * nstate + j - 2];
            if (j == mid && extra[i] > 0) {
                // The state's L generated frames are spread over N output frames. With L = 4 and
                // 12 extra frames, N is 16 and k = 5 falls at 1.25: three quarters of the state's
                // second frame and one quarter of its third. If L is 0, all N outputs repeat the
                // frame at f.
                const int N = L + extra[i];
                a += N / 2;
                for (int k = 0; k < N; k++, out++) {
                    float p = (float)(k * L) / (float)N;
                    int g = f + (int)p;
                    float q = p - (float)(int)p;
                    if (g > total - 1)
                        g = total - 1;
                    const int g1 = g + 1 < total ? g + 1 : g;
                    for (int d = 0; d < mo; d++)
                        spt->mcep[out * mo + d] =
                            (float)(mp->c[g][d] + q * (mp->c[g1][d] - mp->c[g][d]));
                    for (int d = 0; d < ao; d++)
                        spt->ap[out * ao + d] = (float)(ap->c[g][d] + q * (ap->c[g1][d] - ap->c[g][d]));
                    // Reading at g + 1 is in bounds even for the last frame, since both voiced and
                    // f0src have total + 1 entries.
                    const bool v0 = spt->voiced[g], v1 = spt->voiced[g + 1];
                    float v = 0.0f;
                    // Interpolates only between two voiced frames. Blending with an unvoiced one
                    // would pull F0 towards 0, so the voiced neighbour's value is used as it
                    // stands.
                    if (v0 && v1)
                        v = f0src[g] + q * (f0src[g + 1] - f0src[g]);
                    else if (v0)
                        v = f0src[g];
                    else if (v1)
                        v = f0src[g + 1];
                    spt->f0[out] = v;
                }
                // The source position moves on by the generated frames, while out has moved by the
                // longer N.
                f += L;
                continue;
            }
            if (j < mid)
                a += L;
            else if (j == mid)
                a += L / 2;
            for (int k = 0; k < L; k++, f++, out++) {
                spt->f0[out] = f0src[f];
                for (int d = 0; d < mo; d++)
                    spt->mcep[out * mo + d] = (float)mp->c[f][d];
                for (int d = 0; d < ao; d++)
                    spt->ap[out * ao + d] = (float)ap->c[f][d];
            }
        }
        const int P = out - start;
        _phone_f0(spt, i, start, P, a);
        // Replaces a requested duration with the length actually output, in seconds.
        spt->pdur[i] = (float)P * F;
        if (i == 0)
            spt->firstphone = P;
        if (i == np - 1)
            spt->lastphone = P;
    }
}

// Whether every generated value of pst is finite: a model value that is
// NaN or huge (a damaged pdf file) solves without a bad pivot and would
// reach the renderer.
static bool _finite(const PStreamGV *pst)
{
    // A stream without rows passes, so an utterance with no voiced frames is not rejected for its
    // log F0.
    for (int t = 0; t < pst->T; t++)
        for (int m = 0; m <= pst->order; m++)
            if (!std::isfinite(pst->c[t][m]))
                return false;
    return true;
}

extern "C" int ZEVA_htsspurt_pdf2speech(ZEVA_htsspurt *spt)
{
    // Runs once per set of labels: success ends in state 2. A failure leaves state 1 with the
    // reason in the error string, so the call can be repeated after changing parameters.
    if (!spt || spt->state != 1)
        return 0;
    const std::vector<Model *> models = _models(spt);
    int64_t t64 = _durations(spt, models, spt->params.framerate);
    if (t64 < 0) {
        fputs("htsspurt : the utterance is too long\n", stderr);
        return _fail(spt, "htsspurt : the utterance is too long\n");
    }
    const int total = (int)t64;
    spt->um->totalframe = total;
    // The order is fixed: durations give the frame count, voicing gives the number of log F0 rows,
    // and only then can the streams be allocated and filled.
    const int nvoiced = _voicing(spt, models, total);
    PStreamGV *mp = &spt->mceppst, *ap = &spt->appst, *lp = &spt->lf0pst;
    _stream_alloc(mp, total);
    _stream_alloc(ap, total);
    _stream_alloc(lp, nvoiced);
    _fill_streams(spt, models, total);
    const globalP &p = spt->params;
    // A system that is not positive definite (a band too narrow for its
    // windows, say) has no solution to hand on: fail, never pass NaN.
    GVRun run;
    run.threads = spt->threads > 0 ? spt->threads : 1;
    // Must follow the allocation, which resets width and has made at least two columns. It applies
    // to all three streams, whatever their own trajectory types.
    if (p.mceptrajtype == 2)
        mp->width = ap->width = lp->width = 2;
    // The streams are independent: with more than one thread the log F0
    // stream runs beside the other two, which share the rest.
    auto spectral = [&](const GVRun &run) -> const char * {
        if (p.mceptrajtype == 1) {
            _greedpg(spt, mp, spt->statedur);
        } else {
            // The refinement takes the normal equations mlpg makes.
            const bool gv = spt->gv && mp->gvmean;
            // Passed to mlpg only when the gv refinement is to follow. It is local to this stream,
            // so the two threads do not share one.
            GVNormal normal;
            if (!mlpg(mp, 3, -1, gv ? &normal : nullptr))
                return "mcep";
            // A trajectory that is not finite fails below; refining it
            // would only run every step.
            if (gv && _finite(mp)) {
                GVRun r = run;
                r.normal = &normal;
                mlpgGradNW(mp, 10000, 0.05, 0.01, -1.0, 1, 1, 3, -1, r);
            }
        }
        // Returns the stream's name on failure, for the error message, and null on success.
        if (p.aptrajtype == 1)
            _greedpg(spt, ap, spt->statedur);
        else if (!mlpg(ap))
            return "ap";
        return nullptr;
    };
    auto lf0 = [&](const GVRun &run) -> const char * {
        // An utterance with no voiced frames has no rows to solve and still succeeds, with every
        // F0 value 0.
        if (nvoiced == 0)
            return nullptr;
        if (p.f0trajtype == 1) {
            _greedpg(spt, lp, spt->f0statedur);
            return nullptr;
        }
        const bool gv = spt->gv && lp->gvmean;
        GVNormal normal;
        if (!mlpg(lp, 0, -1, gv ? &normal : nullptr))
            return "lf0";
        if (gv && _finite(lp)) {
            GVRun r = run;
            r.normal = &normal;
            mlpgGradNW(lp, 10000, 0.01, 0.01, -1.0, 1, 1, 0, -1, r);
        }
        return nullptr;
    };
    const char *unsolved = nullptr, *unsolved_lf0 = nullptr;
    if (run.threads > 1 && nvoiced > 0) {
        // Of 4 threads, log F0 takes 1 and the spectral streams 3. Each side writes only its own
        // streams and its own result variable, so no lock is needed. The join must come before
        // either result is used, and also keeps one and the lambdas alive for the side thread.
        GVRun one = run, rest = run;
        one.threads = 1;  // the log F0 stream has one dimension
        rest.threads = run.threads - 1;
        std::thread side([&] { unsolved_lf0 = lf0(one); });
        unsolved = spectral(rest);
        side.join();
    } else {
        unsolved = spectral(run);
        // Run in turn, log F0 is not attempted after a spectral failure. Either way a spectral
        // failure is the one reported.
        if (!unsolved)
            unsolved_lf0 = lf0(run);
    }
    if (!unsolved)
        unsolved = unsolved_lf0;
    // Done before the failure returns, so a failed run leaves no outputs from earlier that could
    // be mistaken for its own.
    _free_outputs(spt);
    if (unsolved)
        return _fail(spt, std::string("htsspurt : the ") + unsolved +
                              " trajectory has no solution (the normal equations are not "
                              "positive definite)\n");
    const char *bad = !_finite(mp) ? "mcep" : !_finite(ap) ? "ap" : !_finite(lp) ? "lf0" : nullptr;
    if (bad)
        return _fail(spt, std::string("htsspurt : the ") + bad +
                              " trajectory is not finite (a model value is not)\n");
    _output(spt, models, total);
    spt->state = 2;
    return 1;
}

// ---- state-mean outputs ----

extern "C" int ZEVA_htsspurt_loadavgmodel(ZEVA_htsspurt *spt)
{
    // Fills the per-phone F0 values from state means alone: no trajectories are solved and no
    // frame outputs are made. It consumes the labels just as ZEVA_htsspurt_pdf2speech does, so
    // only one of the two runs before a clear.
    if (!spt || spt->state != 1)
        return 0;
    const std::vector<Model *> models = _models(spt);
    // Model frames count as 5 ms here, whatever the frame rate.
    int64_t t64 = _durations(spt, models, 0.005f);
    if (t64 < 0) {
        fputs("htsspurt : the utterance is too long\n", stderr);
        return _fail(spt, "htsspurt : the utterance is too long\n");
    }
    const int total = (int)t64;
    spt->um->totalframe = total;
    _voicing(spt, models, total);
    const int nstate = _nstate(spt);
    const int mid = _mid_state(nstate);
    const float F = spt->params.framerate;
    const int np = (int)models.size();
    int64_t offset = 0;
    std::vector<int> L((size_t)nstate + 2, 0);
    for (int i = 0; i < np; i++) {
        const Model *m = models[i];
        const int n = _extra_frames(spt->diff[i], F);
        int P = 0;
        double h = 0.0;
        for (int j = 2; j <= nstate + 1; j++) {
            L[j] = spt->statedur[i * nstate + j - 2];
            if (j == mid && n > 5 && nstate >= 1)
                L[j] += n;
            P += L[j];
            if (j < mid)
                h += L[j];
            else if (j == mid)
                h += 0.5 * L[j];
        }
        // Rounded midpoints of the parts before and after the middle of the mid state. Lengths 4,
        // 6, 10, 6, 4 have mid 3, so h = 4 + 3 = 7 and P = 30, which gives p1 = 4 and p2 = 19.
        const int p1 = (int)(0.5 * h + 0.5), p2 = (int)(0.5 * (P - h) + h + 0.5);
        float v1 = 0.0f, v2 = 0.0f;
        int s = 0;
        for (int j = 2; j <= nstate + 1; j++) {
            const int e = s + L[j];
            const float v = ZEVA_htsspurt_convlf0(spt, m->lf0mean[j][1]);
            // Both ends are inclusive and later states overwrite earlier ones, so a point on a
            // boundary takes the later state. In the lengths above, p1 = 4 ends state 2 and starts
            // state 3, and state 3's mean is used.
            if (s <= p1 && p1 <= e)
                v1 = v;
            if (s <= p2 && p2 <= e)
                v2 = v;
            s = e;
        }
        // Flags exist for the unlengthened frames only; beyond them unvoiced.
        auto voiced = [&](int64_t x) { return x >= 0 && x < total && spt->voiced[x]; };
        spt->f0h1[i] = voiced(offset + p1) ? v1 : 0.0f;
        spt->f0h2[i] = voiced(offset + p2) ? v2 : 0.0f;
        spt->pdur[i] = (float)m->totaldur * F;
        if (i == 0)
            spt->firstphone = P;
        if (i == np - 1)
            spt->lastphone = P;
        offset += P;
    }
    spt->state = 2;
    return 1;
}
