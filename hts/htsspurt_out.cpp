// Accessors of a parametric utterance and its two output files. Every
// index is checked against the array it addresses.
#include "hts/htsspurt_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "zuta/ZUTA_string.h"

using namespace quil;

namespace {

// Names of files written aside; calls in several threads take their own.
std::atomic<unsigned> _counter{0};

const Model *_model(const ZEVA_htsspurt *spt, int idx)
{
    if (!spt || !spt->um || idx < 0)
        return nullptr;
    for (const Model *m = spt->um->mhead; m && m != spt->um->mtail; m = m->next, idx--)
        if (idx == 0)
            return m;
    return nullptr;
}

int _nstates(const ZEVA_htsspurt *spt)
{
    return spt && spt->um ? spt->um->nState : 0;
}

const PStreamGV *_stream(const ZEVA_htsspurt *spt, int param)
{
    if (!spt)
        return nullptr;
    switch (param) {
    case 0:
        return &spt->mceppst;
    case 1:
        return &spt->appst;
    case 2:
        return &spt->lf0pst;
    }
    return nullptr;
}

bool _silence(const char *label)
{
    return label && (strstr(label, "-pau+") || strstr(label, "-sil+"));
}

// Writes n floats to a fresh file beside path and gives its name in *tmp;
// false (nothing left behind) when it cannot be created or written.
bool _write_temp(const std::string &path, const float *v, int n, std::string *tmp)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        *tmp = path + ".tmp" + std::to_string((long)getpid()) + "_" + std::to_string(_counter++);
        fd = open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return false;
    const char *p = (const char *)v;
    size_t left = n > 0 && v ? (size_t)n * sizeof(float) : 0;
    bool ok = true;
    while (ok && left > 0) {
        ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        ok = w > 0;
        if (ok) {
            p += w;
            left -= (size_t)w;
        }
    }
    ok = close(fd) == 0 && ok;
    if (!ok)
        unlink(tmp->c_str());
    return ok;
}

// A second name beside path for the file now under it, left empty when
// there is none (or the file system links no files); false when no free
// name is found.
bool _keep_aside(const std::string &path, std::string *aside)
{
    aside->clear();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode))
        return true;  // not a file of an earlier save: its rename fails
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::string name = path + ".old" + std::to_string((long)getpid()) + "_" + std::to_string(_counter++);
        if (link(path.c_str(), name.c_str()) == 0) {
            *aside = name;
            return true;
        }
        if (errno != EEXIST)
            return true;  // no links here: the earlier file is not kept
    }
    return false;
}

void _add_time(ZEVA_buf *buf, double t)
{
    char num[64];
    ZUTA_ftoa(num, sizeof num, 3, 'f', (float)t);
    ZEVA_buf_add(buf, num);
}

}  // namespace

extern "C" {

const char *ZEVA_htsspurt_get_modelname(const ZEVA_htsspurt *spt, int idx)
{
    const Model *m = _model(spt, idx);
    return m ? m->name : nullptr;
}

int ZEVA_htsspurt_set_active(ZEVA_htsspurt *spt)
{
    if (spt)
        spt->active = 1;
    return 1;
}

int ZEVA_htsspurt_set_inactive(ZEVA_htsspurt *spt)
{
    if (spt)
        spt->active = 0;
    return 1;
}

int ZEVA_htsspurt_isactive(const ZEVA_htsspurt *spt)
{
    return spt ? spt->active : 0;
}

int ZEVA_htsspurt_getnophones(const ZEVA_htsspurt *spt)
{
    return spt ? spt->nphones : 0;
}

float *ZEVA_htsspurt_getf0h1(ZEVA_htsspurt *spt)
{
    return spt ? spt->f0h1 : nullptr;
}

float *ZEVA_htsspurt_getf0h2(ZEVA_htsspurt *spt)
{
    return spt ? spt->f0h2 : nullptr;
}

float *ZEVA_htsspurt_getpdur(ZEVA_htsspurt *spt)
{
    return spt ? spt->pdur : nullptr;
}

float ZEVA_htsspurt_getpduri(const ZEVA_htsspurt *spt, int idx)
{
    return spt && spt->pdur && idx >= 0 && idx < spt->nphones ? spt->pdur[idx] : 0.0f;
}

int ZEVA_htsspurt_setpdur(ZEVA_htsspurt *spt, int idx, float dur)
{
    if (!spt || !spt->pdur || idx < 0 || idx >= spt->nphones)
        return 0;
    // Also takes a NaN to the floor.
    spt->pdur[idx] = dur >= 0.025f ? dur : 0.025f;
    return 1;
}

void ZEVA_htsspurt_setmergepdur(ZEVA_htsspurt *spt, float merge_pdur)
{
    if (spt)
        spt->merge_pdur = merge_pdur;
}

int ZEVA_htsspurt_getstatesz(const ZEVA_htsspurt *spt, int idx)
{
    return spt && spt->statedur && idx >= 0 && idx < _nstates(spt) ? spt->statedur[idx] : 0;
}

int ZEVA_htsspurt_getf0statesz(const ZEVA_htsspurt *spt, int idx)
{
    return spt && spt->f0statedur && idx >= 0 && idx < _nstates(spt) ? spt->f0statedur[idx] : 0;
}

int ZEVA_htsspurt_logf0sz(const ZEVA_htsspurt *spt)
{
    return spt ? spt->f0sz : 0;
}

float ZEVA_htsspurt_getlogf0i(const ZEVA_htsspurt *spt, int idx)
{
    return spt && spt->f0 && idx >= 0 && idx < spt->f0sz ? spt->f0[idx] : 0.0f;
}

int ZEVA_htsspurt_setlogf0(ZEVA_htsspurt *spt, int idx, float f0)
{
    if (!spt || !spt->f0 || idx < 0 || idx >= spt->f0sz)
        return 0;
    spt->f0[idx] = f0;
    return 1;
}

int ZEVA_htsspurt_getframes(const ZEVA_htsspurt *spt, int param)
{
    const PStreamGV *pst = _stream(spt, param);
    return pst ? pst->T : 0;
}

int ZEVA_htsspurt_voiced_frame(const ZEVA_htsspurt *spt, int idx)
{
    return spt && spt->voiced && idx >= 0 && idx < spt->mceppst.T ? spt->voiced[idx] : 0;
}

float ZEVA_htsspurt_gettraj(const ZEVA_htsspurt *spt, int param, int coef, int frame)
{
    const PStreamGV *pst = _stream(spt, param);
    if (!pst || !pst->c || coef < 0 || coef > pst->order || frame < 0 || frame >= pst->T)
        return 0.0f;
    return (float)pst->c[frame][coef];
}

int ZEVA_htsspurt_set_params_out(ZEVA_htsspurt *spt, int param, int idx, int c, float val)
{
    if (!spt || param < 0 || param > 2 || idx < 0 || idx >= spt->nframes)
        return 0;
    // The F0 output holds one value per frame whatever the log F0 order.
    const int k = param == 2 ? 1 : ZEVA_htsspurt_getorder(spt, param);
    if (c < 0 || c >= k)
        return 0;
    float *out = param == 0 ? spt->mcep : param == 1 ? spt->ap : spt->f0;
    const int64_t size = param == 0 ? spt->mcepsz : param == 1 ? spt->apsz : spt->f0sz;
    const int64_t at = (int64_t)idx * k + c;
    if (!out || at >= size)
        return 0;
    out[at] = val;
    return 1;
}

int ZEVA_htsspurt_save_output(const ZEVA_htsspurt *spt, const char *dirname, int dirname_length,
                              const char *stem, int stem_length)
{
    if (!spt || spt->nframes == 0 || !dirname || !stem || dirname_length < 0 || stem_length < 0)
        return 0;
    const std::string base = std::string(dirname, (size_t)ZUTA_strnlen(dirname, dirname_length)) + "/" +
                             std::string(stem, (size_t)ZUTA_strnlen(stem, stem_length));
    const char *const suffix[3] = {"r.f0", "r.mcep", "r.apf"};
    const float *const data[3] = {spt->f0, spt->mcep, spt->ap};
    const int count[3] = {spt->f0sz, spt->mcepsz, spt->apsz};
    // All three are written aside first, so that a failure leaves none
    // of this call's files under a final name; files of an earlier save
    // under those names are linked aside too, and put back on a failure.
    std::string tmp[3], old[3];
    int made = 0;
    while (made < 3 && _write_temp(base + suffix[made], data[made], count[made], &tmp[made]))
        made++;
    bool ok = made == 3;
    for (int k = 0; ok && k < 3; k++)
        ok = _keep_aside(base + suffix[k], &old[k]);
    int renamed = 0;
    while (ok && renamed < 3 && rename(tmp[renamed].c_str(), (base + suffix[renamed]).c_str()) == 0)
        renamed++;
    ok = ok && renamed == 3;
    for (int k = 0; k < 3; k++) {
        if (!ok && k < renamed) {
            if (old[k].empty())
                unlink((base + suffix[k]).c_str());
            else
                rename(old[k].c_str(), (base + suffix[k]).c_str());
        } else if (!old[k].empty()) {
            unlink(old[k].c_str());
        }
        if (!ok && k >= renamed && k < made)
            unlink(tmp[k].c_str());
    }
    return ok ? 1 : 0;
}

int ZEVA_htsspurt_model_trans(const ZEVA_htsspurt *spt, int param, ZEVA_buf *buf, float offset)
{
    if (!buf || !spt || param < 0 || param > 3)
        return 0;
    const int nstate = spt->voice && spt->voice->ms ? spt->voice->ms->nstate : 0;
    const double F = spt->params.framerate;
    double t = offset;
    char num[32];
    for (const Model *m = spt->um ? spt->um->mhead : nullptr; m && m != spt->um->mtail; m = m->next) {
        if (_silence(m->name) || !m->dur)
            continue;
        const int N = nstate < m->nstates ? nstate : m->nstates;
        for (int j = 2; j <= N + 1; j++) {
            const double e = t + m->dur[j] * F;
            const int pdf = param == 0 ? m->durpdf : param == 1 ? m->lf0pdf[j] : param == 2 ? m->mceppdf[j] : m->appdf[j];
            _add_time(buf, t);
            ZEVA_buf_add(buf, " ");
            _add_time(buf, e);
            ZEVA_buf_add(buf, " n");
            ZUTA_itoa(pdf, num, sizeof num);
            ZEVA_buf_add(buf, num);
            ZEVA_buf_add(buf, "\n");
            t = e;
        }
    }
    return 1;
}

}  // extern "C"
