// Distribution files of a parametric voice and the per-label models.
//
// The files are outside input: every count is checked against the data that
// actually follows it, and storage grows only as data is read, so a file
// that claims more than it holds fails with the message of that count
// instead of leaving zeros or allocating what the count says.
#include "hts/model.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quil {

// Reads duration, mel-cepstrum, log F0 and aperiodicity distributions into a ModelSet, then
// attaches the ones chosen for a label to a Model. The duration reader has to run first, because
// it stores nstate, by which the other readers size their per-state tables. The readers gather
// data in temporary storage and fill their tables in the set after the last check has passed. The
// Find functions turn pdf numbers held in a Model into durations, means and variances.
// Mel-cepstrum and aperiodicity results point into the set's blocks, so the set must outlive their
// use, whereas log F0 values are copies owned by the model.
static const char *const _MSG_NSTATE = "LoadModelFiles : the number of HMM states is irregal !\n";
static const char *const _MSG_NDUR = "LoadModelFiles : the number of duration pdf is irregal !\n";
static const char *const _MSG_DURMEAN = "LoadModelFiles : the state durations of duration pdf %d are irregal !\n";
static const char *const _MSG_MCEPSIZE = "LoadModelFiles : the vector size of mcep is irregal !\n";
static const char *const _MSG_MCEPPDF = "LoadModelFiles : the number of mcep pdf at state %d is irregal !\n";
static const char *const _MSG_LF0STREAM = "LoadModelFiles : the number of stream for lf0 is irregal !\n";
static const char *const _MSG_LF0PDF = "LoadModelFiles : the number of lf0 pdf at state %d is irregal !\n";
static const char *const _MSG_WEIGHT =
    "LoadModelFiles : voiced/unvoiced weights are irregal ! vw %f uvw %f \n";
static const char *const _MSG_APSIZE = "LoadModelFiles : the vector size of aperiodicity is irregal !\n";
static const char *const _MSG_APPDF =
    "LoadModelFiles : the number of aperiodicity pdf at state %d is irregal !\n";

// Returns false in every case, so a reader can store its message and leave in one return
// statement. A null err drops the message, and text beyond 255 characters is cut. The format
// attribute lets the compiler check the arguments against fmt.
static bool _fail(std::string *err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static bool _fail(std::string *err, const char *fmt, ...)
{
    if (err) {
        char buf[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        *err = buf;
    }
    return false;
}

// Takes the bytes in the machine's own order. A null file counts as a failed read, so the loaders
// need no separate test for an empty slot.
static bool _read_int(FILE *fp, int *v)
{
    return fp && fread(v, sizeof(int), 1, fp) == 1;
}

// Appends n items read from fp; false on a short read (the items read
// are kept). Storage grows in
// steps, so a wrong count costs no more than the data that is there.
template <typename T>
static bool _read_items(FILE *fp, uint64_t n, std::vector<T> *out)
{
    // With n = 70000 the reads are 65536 and then 4464 items; if the second delivers only 100, out
    // ends up 65636 items longer. n = 0 succeeds without touching fp.
    const uint64_t step = 1 << 16;
    while (n > 0) {
        size_t k = (size_t)(n < step ? n : step);
        size_t at = out->size();
        out->resize(at + k);
        size_t got = fp ? fread(out->data() + at, sizeof(T), k, fp) : 0;
        if (got != k) {
            out->resize(at + got);  // keeps what was there, for the message
            return false;
        }
        n -= k;
    }
    return true;
}

// The tables are released with free, which a vector's own buffer does not allow, hence the copy
// into a separate block.
template <typename T>
static T *_copy_block(const std::vector<T> &v)
{
    T *p = (T *)memcalloc(v.size(), sizeof(T));
    if (!v.empty())
        memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

// Accepts 0.7 with 0.3. Refuses 0.7 with 0.2, whose sum is too low, and 1.5 with -0.5, which add
// up to 1 but include a negative weight.
static bool _weights_ok(float vw, float uvw)
{
    float sum = vw + uvw;
    double s = sum;
    // Written so that a NaN weight fails too.
    return !(vw < 0 || uvw < 0) && s >= 0.99 && s <= 1.01;
}

// One stream of per-state pdf tables: counts [state] and rows [state][pdf]
// over one data block.
struct _Tables {
    int *counts = nullptr;
    float ***rows = nullptr;
    float *data = nullptr;
};

static void _free_tables(int nstate, int *counts, float ***rows, float *data)
{
    // Each state has its own array of row pointers, but the rows themselves lie inside data and
    // must not be freed one by one. A null rows means this stream was not loaded.
    if (rows)
        for (int s = 2; s < nstate + 2; s++)
            free(rows[s]);
    free(rows);
    free(counts);
    free(data);
}

// Reads nstate pdf counts (states 2..nstate+1) into a new per-state array.
// With rows of no numbers (rowlen 0) a positive count is refused too: such
// pdfs cannot be distributions, and nothing in the file would bound them.
static bool _read_counts(FILE *fp, int nstate, uint64_t rowlen, const char *msg, int **out,
                         std::string *err)
{
    std::vector<int> c;
    bool whole = _read_items(fp, (uint64_t)nstate, &c);
    // Values are checked before a short read is reported, so the message names the first offending
    // state. If three of five counts could be read and are valid, the missing one belongs to state
    // 3 + 2 = 5.
    for (size_t i = 0; i < c.size(); i++)
        if (c[i] < 0 || (rowlen == 0 && c[i] > 0))
            return _fail(err, msg, (int)i + 2);
    if (!whole)
        return _fail(err, msg, (int)c.size() + 2);
    // By now the file has delivered nstate counts, so this size no longer rests on the header's
    // word alone.
    int *counts = (int *)memcalloc((size_t)nstate + 2, sizeof(int));
    for (int i = 0; i < nstate; i++)
        counts[i + 2] = c[i];
    *out = counts;
    return true;
}

// Builds rows [state][pdf] of rowlen floats over a block.
static float ***_make_rows(int nstate, const int *counts, float *data, size_t rowlen)
{
    float ***rows = (float ***)memcalloc((size_t)nstate + 2, sizeof(float **));
    // The offset runs on across states, so data must be packed in state order, then pdf order.
    // With counts 2 and 3 and rowlen 100, state 2 gets offsets 0 and 100, and state 3 gets 200,
    // 300 and 400.
    size_t at = 0;
    for (int s = 2; s < nstate + 2; s++) {
        rows[s] = (float **)memcalloc((size_t)counts[s] + 1, sizeof(float *));
        for (int p = 1; p <= counts[s]; p++, at += rowlen)
            rows[s][p] = data + at;
    }
    return rows;
}

// Mel-cepstrum or aperiodicity file. Of each stored vector of vsize floats
// (three windows of vsize / 3) the first keep floats are kept; keep < 0
// keeps the whole vector.
static bool _load_vectors(FILE *fp, int nstate, int dim, const char *msg_size, const char *msg_pdf,
                          int *vsize_out, _Tables *t, std::string *err)
{
    int vsize;
    if (!_read_int(fp, &vsize) || vsize < 0)
        return _fail(err, "%s", msg_size);
    int keep = vsize;
    // dim counts windows here: vsize 75 with dim 2 keeps 2 * 25 = 50 floats. A dim of 0 or less
    // keeps the vector whole.
    if (dim > 0) {
        if (dim > 3)
            return _fail(err, "%s", msg_size);
        keep = dim * (vsize / 3);
    }
    int *counts = nullptr;
    if (!_read_counts(fp, nstate, (uint64_t)vsize, msg_pdf, &counts, err))
        return false;
    std::vector<float> data, row;
    for (int s = 2; s < nstate + 2; s++) {
        if (keep == vsize) {
            // Both factors are below 2^31, so the doubled product stays below 2^63 and cannot wrap
            // in 64 bits.
            if (!_read_items(fp, (uint64_t)counts[s] * 2 * (uint64_t)vsize, &data)) {
                free(counts);
                return _fail(err, msg_pdf, s);
            }
            continue;
        }
        for (int p = 0; p < counts[s]; p++) {
            row.clear();
            if (!_read_items(fp, 2 * (uint64_t)vsize, &row)) {
                free(counts);
                return _fail(err, msg_pdf, s);
            }
            // A stored row is vsize means followed by vsize variances. With vsize 75 and keep 50,
            // floats 0..49 and 75..124 are taken and packed into 100 floats, which is the row
            // length given to _make_rows below.
            data.insert(data.end(), row.begin(), row.begin() + keep);
            data.insert(data.end(), row.begin() + vsize, row.begin() + vsize + keep);
        }
    }
    // Ownership of counts passes to t only here, past the last failure exit, so after a failure
    // the caller has nothing to free.
    t->counts = counts;
    t->data = _copy_block(data);
    t->rows = _make_rows(nstate, counts, t->data, 2 * (size_t)keep);
    *vsize_out = keep;
    return true;
}

static bool _load_dur(ModelSet *ms, std::string *err)
{
    FILE *fp = ms->fp[DUR];
    int nstate, ndur;
    if (!_read_int(fp, &nstate) || nstate < 0)
        return _fail(err, "%s", _MSG_NSTATE);
    // Without states a duration pdf takes no bytes, so nothing in the file would bound ndur; a
    // positive count is therefore refused.
    if (!_read_int(fp, &ndur) || ndur < 0 || (nstate == 0 && ndur > 0))
        return _fail(err, "%s", _MSG_NDUR);
    std::vector<float> data;
    if (!_read_items(fp, (uint64_t)ndur * 2 * (uint64_t)nstate, &data))
        return _fail(err, "%s", _MSG_NDUR);
    // A mean beyond the cap (or not a number) is a damaged file: no voice
    // holds one state for minutes, and one such label would ask for
    // gigabytes of frames.
    for (int p = 0; p < ndur; p++)
        for (int j = 0; j < nstate; j++)
            if (!(data[(size_t)p * 2 * nstate + j] <= (float)HTS_MAX_STATE_FRAMES))
                return _fail(err, _MSG_DURMEAN, p + 1);
    // The fields are set after all checks, so a failed read leaves ms unchanged. Earlier pointers
    // are overwritten, not freed, so the set must hold no durations at this point.
    ms->nstate = nstate;
    ms->ndurpdf = ndur;
    ms->durdata = _copy_block(data);
    // Entry 0 stays unused because pdf numbers start at 1. With nstate 5, pdf 3 starts at float 2
    // * 2 * 5 = 20: means at 20..24, variances at 25..29.
    ms->durpdf = (float **)memcalloc((size_t)ndur + 1, sizeof(float *));
    for (int p = 1; p <= ndur; p++)
        ms->durpdf[p] = ms->durdata + (size_t)(p - 1) * 2 * nstate;
    return true;
}

static bool _load_mcep(ModelSet *ms, int dim, std::string *err)
{
    _Tables t;
    int vsize;
    if (!_load_vectors(ms->fp[MCP], ms->nstate, dim, _MSG_MCEPSIZE, _MSG_MCEPPDF, &vsize, &t, err))
        return false;
    ms->mcepvsize = vsize;
    ms->nmceppdf = t.counts;
    ms->mceppdf = t.rows;
    ms->mcepdata = t.data;
    return true;
}

static bool _load_ap(ModelSet *ms, int dim, std::string *err)
{
    // Aperiodicity is optional: an empty slot is a success, and in a zeroed set appdf stays null,
    // which makes FindApPDF return 0.
    if (!ms->fp[AP]) {
        ms->apvsize = 0;
        return true;
    }
    _Tables t;
    int vsize;
    if (!_load_vectors(ms->fp[AP], ms->nstate, dim, _MSG_APSIZE, _MSG_APPDF, &vsize, &t, err))
        return false;
    ms->apvsize = vsize;
    ms->nappdf = t.counts;
    ms->appdf = t.rows;
    ms->apdata = t.data;
    return true;
}

// dim <= 0 keeps every stream.
static bool _load_lf0(ModelSet *ms, int dim, std::string *err)
{
    FILE *fp = ms->fp[LF0];
    int nstate = ms->nstate;
    int nstream;
    if (!_read_int(fp, &nstream) || nstream < 0)
        return _fail(err, "%s", _MSG_LF0STREAM);
    int keep = nstream;
    // dim counts streams here, not windows, so its upper limit is the number the file declares.
    if (dim > 0) {
        if (dim > nstream)
            return _fail(err, "%s", _MSG_LF0STREAM);
        keep = dim;
    }
    int *counts = nullptr;
    if (!_read_counts(fp, nstate, (uint64_t)nstream, _MSG_LF0PDF, &counts, err))
        return false;
    std::vector<float> data, row;
    for (int s = 2; s < nstate + 2; s++)
        for (int p = 0; p < counts[s]; p++) {
            row.clear();
            // The whole row is read even when fewer streams are kept, so that the file position
            // lands on the next pdf.
            if (!_read_items(fp, 4 * (uint64_t)nstream, &row)) {
                free(counts);
                return _fail(err, _MSG_LF0PDF, s);
            }
            // Weights are checked for the kept streams alone; a bad pair in a dropped stream does
            // not fail the load.
            for (int k = 0; k < keep; k++)
                if (!_weights_ok(row[4 * k + 2], row[4 * k + 3])) {
                    free(counts);
                    return _fail(err, _MSG_WEIGHT, row[4 * k + 2], row[4 * k + 3]);
                }
            data.insert(data.end(), row.begin(), row.begin() + 4 * keep);
        }
    ms->lf0stream = keep;
    ms->nlf0pdf = counts;
    ms->lf0data = _copy_block(data);
    ms->lf0pdf = _make_rows(nstate, counts, ms->lf0data, 4 * (size_t)keep);
    return true;
}

static void _free_dur(ModelSet *ms)
{
    // The durpdf entries point into durdata, so two calls release everything. nstate is left alone
    // because FreeModelFiles still needs it for the other tables.
    free(ms->durpdf);
    free(ms->durdata);
    ms->durpdf = nullptr;
    ms->durdata = nullptr;
    ms->ndurpdf = 0;
}

void InitModelSet(ModelSet *ms)
{
    // Clears the file slots and nothing else. Counts and table pointers must already be zero,
    // since a failed TryLoadModelFiles frees whatever they hold.
    for (int i = 0; i < 4; i++)
        ms->fp[i] = nullptr;
}

bool TryLoadModelFiles(ModelSet *ms, std::string *err)
{
    // The chain stops at the first failure, and _load_dur leads because the others read nstate. A
    // dim of 0 asks for whole vectors and all streams.
    if (_load_dur(ms, err) && _load_mcep(ms, 0, err) && _load_lf0(ms, 0, err) && _load_ap(ms, 0, err))
        return true;
    // Parts loaded before the failure are released here, which also resets the counts and
    // pointers.
    FreeModelFiles(ms);
    return false;
}

void LoadModelFiles(ModelSet *ms)
{
    std::string err;
    if (!TryLoadModelFiles(ms, &err))
        diewith(err);
}

bool TryLoadModelFilesDur(ModelSet *ms, std::string *err)
{
    // Unlike TryLoadModelFiles, the single readers release nothing from ms on failure: parts
    // loaded by earlier calls stay until FreeModelFiles.
    return _load_dur(ms, err);
}

bool TryLoadModelFilesMcep(ModelSet *ms, int dim, std::string *err)
{
    // _load_mcep would take 0 or less as a request for the whole vector, so such a dim is stopped
    // here. Values above 3 are refused in _load_vectors.
    if (dim < 1)
        return _fail(err, "%s", _MSG_MCEPSIZE);
    return _load_mcep(ms, dim, err);
}

bool TryLoadModelFilesLf0(ModelSet *ms, int dim, std::string *err)
{
    if (dim < 1)
        return _fail(err, "%s", _MSG_LF0STREAM);
    return _load_lf0(ms, dim, err);
}

bool TryLoadModelFilesAp(ModelSet *ms, int dim, std::string *err)
{
    // With an empty slot there is nothing to cut, so dim does not matter and the call succeeds.
    if (dim < 1 && ms->fp[AP])
        return _fail(err, "%s", _MSG_APSIZE);
    return _load_ap(ms, dim, err);
}

extern "C" {
// Has to come before the three entry points below, which size their tables by the nstate stored
// here.
void ZEVA_LoadModelFilesDur(ModelSet *ms)
{
    std::string err;
    if (!TryLoadModelFilesDur(ms, &err))
        diewith(err);
}

void ZEVA_LoadModelFilesMcep(ModelSet *ms, int dim)
{
    std::string err;
    if (!TryLoadModelFilesMcep(ms, dim, &err))
        diewith(err);
}

void ZEVA_LoadModelFilesLf0(ModelSet *ms, int dim)
{
    std::string err;
    if (!TryLoadModelFilesLf0(ms, dim, &err))
        diewith(err);
}

void ZEVA_LoadModelFilesAp(ModelSet *ms, int dim)
{
    std::string err;
    if (!TryLoadModelFilesAp(ms, dim, &err))
        diewith(err);
}
}

void FreeModelFiles(ModelSet *ms)
{
    _free_dur(ms);
    _free_tables(ms->nstate, ms->nmceppdf, ms->mceppdf, ms->mcepdata);
    _free_tables(ms->nstate, ms->nlf0pdf, ms->lf0pdf, ms->lf0data);
    _free_tables(ms->nstate, ms->nappdf, ms->appdf, ms->apdata);
    ms->nmceppdf = ms->nlf0pdf = ms->nappdf = nullptr;
    ms->mceppdf = ms->lf0pdf = ms->appdf = nullptr;
    ms->mcepdata = ms->lf0data = ms->apdata = nullptr;
    // nstate is cleared last because _free_tables walks the per-state rows by it; zeroed earlier,
    // those row arrays would leak.
    ms->nstate = ms->lf0stream = ms->mcepvsize = ms->apvsize = 0;
}

void InitModel(Model *m, const ModelSet *ms)
{
    // dur doubles as the mark that the arrays exist, so the Find functions can call this each time
    // without losing pdf numbers already stored. The model must start zeroed for the test to mean
    // anything.
    if (m->dur)
        return;
    size_t n = (size_t)ms->nstate + 2;
    m->nstates = ms->nstate;
    m->lf0pdf = (int *)memcalloc(n, sizeof(int));
    m->mceppdf = (int *)memcalloc(n, sizeof(int));
    m->appdf = (int *)memcalloc(n, sizeof(int));
    m->dur = (int *)memcalloc(n, sizeof(int));
    m->lf0mean = (float **)memcalloc(n, sizeof(float *));
    m->lf0variance = (float **)memcalloc(n, sizeof(float *));
    m->mcepmean = (float **)memcalloc(n, sizeof(float *));
    m->mcepvariance = (float **)memcalloc(n, sizeof(float *));
    m->apmean = (float **)memcalloc(n, sizeof(float *));
    m->apvariance = (float **)memcalloc(n, sizeof(float *));
    m->voiced = (int *)memcalloc(n, sizeof(int));
    m->voicedweight = (float *)memcalloc(n, sizeof(float));
}

void InitUttModel(UttModel *um)
{
    // The list holds at least this one model from the start, and FreeUttModel relies on mtail to
    // know where to stop.
    um->mhead = um->mtail = (Model *)memcalloc(1, sizeof(Model));
    um->nModel = um->nState = um->totalframe = 0;
}

static bool _state_ok(int state, const Model *m, const ModelSet *ms)
{
    // Both limits count: a model keeps the arrays of its first InitModel call, even when it is
    // later used with a set of more states. Five states allow 2..6.
    return state >= 2 && state <= ms->nstate + 1 && state <= m->nstates + 1;
}

int FindDurPDF(Model *m, const ModelSet *ms, float rho, float *remainder)
{
    int pdf = m->durpdf;
    // Tested before InitModel, so a bad number leaves the model untouched.
    if (pdf < 1 || pdf > ms->ndurpdf)
        return 0;
    InitModel(m, ms);
    const float *mean = ms->durpdf[pdf];
    const float *var = mean + ms->nstate;
    m->totaldur = 0;
    for (int j = 2; j <= ms->nstate + 1; j++) {
        float x = mean[j - 2] + rho * var[j - 2];
        // Also catches NaN; a variance scaled by rho may still pass the
        // reader's bound on the means, so the cap holds here too.
        if (!(x > 0.0f))
            x = 0.0f;
        if (x > (float)HTS_MAX_STATE_FRAMES)
            x = (float)HTS_MAX_STATE_FRAMES;
        // Rounds to whole frames and hands the error on. With x = 3.4 twice and a remainder of 0,
        // the first state gets 3 frames and leaves 0.4; the second gets (int)(3.8 + 0.5) = 4 and
        // leaves -0.2. Without the carry both would get 3 and the speech would drift short.
        int d = (int)((double)(x + *remainder) + 0.5);
        m->dur[j] = d;
        m->totaldur += d;
        *remainder += x - (float)d;
    }
    return 1;
}

int FindLF0PDF(int state, Model *m, const ModelSet *ms, float uv)
{
    InitModel(m, ms);
    if (!_state_ok(state, m, ms))
        return 0;
    int pdf = m->lf0pdf[state];
    if (pdf < 1 || pdf > ms->nlf0pdf[state])
        return 0;
    const float *row = ms->lf0pdf[state][pdf];
    // A repeated call for the same state replaces the earlier copies, which would otherwise leak.
    free(m->lf0mean[state]);
    free(m->lf0variance[state]);
    m->lf0mean[state] = (float *)memcalloc((size_t)ms->lf0stream + 1, sizeof(float));
    m->lf0variance[state] = (float *)memcalloc((size_t)ms->lf0stream + 1, sizeof(float));
    // Means and variances are interleaved in the row, four floats per stream, so they are copied
    // out instead of pointed to.
    for (int s = 1; s <= ms->lf0stream; s++) {
        m->lf0mean[state][s] = row[4 * (s - 1)];
        m->lf0variance[state][s] = row[4 * (s - 1) + 1];
    }
    if (ms->lf0stream >= 1) {
        m->voicedweight[state] = row[2];
        // The first stream alone decides voicing, and the comparison is strict: a weight equal to
        // uv counts as unvoiced.
        m->voiced[state] = row[2] > uv ? 1 : 0;
    } else {
        m->voicedweight[state] = 0.0f;
        m->voiced[state] = 0;
    }
    return 1;
}

int FindMcpPDF(int state, Model *m, const ModelSet *ms)
{
    InitModel(m, ms);
    if (!_state_ok(state, m, ms))
        return 0;
    int pdf = m->mceppdf[state];
    // The table pointer is tested first because nmceppdf is null as well while no mel-cepstrum is
    // loaded.
    if (!ms->mceppdf || pdf < 1 || pdf > ms->nmceppdf[state])
        return 0;
    // These point into the model set and become invalid with FreeModelFiles. With mcepvsize 75 the
    // variances start 75 floats after the means.
    m->mcepmean[state] = ms->mceppdf[state][pdf];
    m->mcepvariance[state] = ms->mceppdf[state][pdf] + ms->mcepvsize;
    return 1;
}

int FindApPDF(int state, Model *m, const ModelSet *ms)
{
    InitModel(m, ms);
    if (!_state_ok(state, m, ms))
        return 0;
    int pdf = m->appdf[state];
    // A voice without aperiodicity has a null appdf and ends here with 0.
    if (!ms->appdf || pdf < 1 || pdf > ms->nappdf[state])
        return 0;
    m->apmean[state] = ms->appdf[state][pdf];
    m->apvariance[state] = ms->appdf[state][pdf] + ms->apvsize;
    return 1;
}

static void _free_model(Model *m)
{
    // Models that InitModel has not seen, such as an unused tail, have no per-state arrays to
    // walk.
    if (m->lf0mean)
        for (int s = 2; s < m->nstates + 2; s++) {
            free(m->lf0mean[s]);
            free(m->lf0variance[s]);
        }
    free(m->lf0mean);
    free(m->lf0variance);
    free(m->lf0pdf);
    free(m->mceppdf);
    free(m->appdf);
    free(m->dur);
    // Just the pointer arrays go; the vectors they refer to belong to the model set.
    free(m->mcepmean);
    free(m->mcepvariance);
    free(m->apmean);
    free(m->apvariance);
    free(m->voiced);
    free(m->voicedweight);
    // The name is owned by the model and must be null or come from the malloc family.
    free(m->name);
    free(m);
}

void FreeUttModel(UttModel *um, int nstate)
{
    (void)nstate;  // each model knows the states it was made for
    Model *m = um->mhead;
    while (m) {
        // next is read before the model is freed, and the walk ends at mtail whatever its next
        // field holds.
        Model *next = (m == um->mtail) ? nullptr : m->next;
        _free_model(m);
        m = next;
    }
    // With the head cleared, a second call finds nothing to free.
    um->mhead = um->mtail = nullptr;
    um->nModel = um->nState = um->totalframe = 0;
}

void FreeModel(Model *m)
{
    (void)m;
}

}  // namespace quil
