/* The parametric synthesis drivers: the whole road, and the renderers that
   turn a parametric utterance's frames into the caller's audio buffer with
   the pause arithmetic. Model frames count as 5 ms in the pause
   arithmetic, whatever the frame rate. */
#include "hts/synth.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/pmod.h"
#include "front/synth.h"
#include "hts/htsfeat.h"
#include "hts/htspmod.h"
#include "hts/straight/straight_synth_tb06.h"
#include "hts/straight/straight_vconv_sub.h"
#include "hts/vocoder.h"

using namespace quil;

// Clips to the 16-bit range and drops the fraction toward zero, so 1.9 becomes 1. The first test
// is a negation so that NaN falls into it too and becomes 0; only values in range reach the cast.
static int16_t _s16(double v)
{
    if (!(v > -32768.0))
        return v != v ? 0 : -32768;
    if (v > 32767.0)
        return 32767;
    return (int16_t)(int)v;
}

// Linear interpolation of n samples from w[s] onto m outputs. Inputs 0 and 100 with m = 4 give a
// step of 0.5 and the outputs 0, 50, 100, 100: the last input has no right neighbour and is
// repeated. An empty source gives zeros without reading w, so w may be null then.
void quil::htsspurt_resample(const double *w, long s, long n, int16_t *out, long m)
{
    if (n < 1) {
        std::fill(out, out + std::max(m, 0L), (int16_t)0);
        return;
    }
    const float step = (float)n / (float)m;
    for (long k = 0; k < m; k++) {
        const float p = (float)k * step;
        long i = (long)p;
        // Positions are computed in float, and rounding may carry p up to n; the clamp keeps the
        // read inside the segment.
        if (i > n - 1)
            i = n - 1;
        if (i < n - 1) {
            const double v = _s16(w[s + i]);
            out[k] = _s16(v + (w[s + i + 1] - w[s + i]) * ((double)p - (double)i) + 0.5);
        } else {
            out[k] = _s16(w[s + i]);
        }
    }
}

/* F0 rounded to three decimals, printed and read back in the C locale. */
double quil::htsspurt_round_f0(double hz)
{
    // Made once and kept for the life of the process. uselocale switches the calling thread only,
    // so other threads are not disturbed, and the old locale is put back after the round trip.
    // 123.45678 comes out as 123.457.
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    char b[64];
    locale_t old = c ? uselocale(c) : (locale_t)0;
    snprintf(b, sizeof b, "%.3f", hz);
    double v = strtod(b, NULL);
    if (c)
        uselocale(old);
    return v;
}

/* Writes w (W samples) into abuf with the pauses, N samples in all: P
   stretched from the first a, the middle copied, Q stretched from the last
   b, then zeros up to N; nothing at or beyond N. */
static bool _write(ZEVA_abuf *abuf, int R, const double *w, long W, long a, long b, long P, long Q, int64_t N)
{
    abuf->srate = R;
    ZEVA_abuf_clear(abuf);
    // The buffer counts samples in 32 bits, so a longer total is refused before the cast to int.
    if (N > INT32_MAX || N < 0)
        return false;
    ZEVA_abuf_wav_extend(abuf, (int)N);
    if ((int64_t)abuf->wav_mem < N)
        return false;
    int16_t *out = abuf->wav;
    std::vector<int16_t> tmp;
    // Stretches n samples from s onto m outputs at position at and returns the next free position.
    // When fewer than m places are left before N, the full stretch is made in tmp and its
    // beginning copied; shrinking m instead would change the step and so the speed of the segment.
    auto stretch = [&](long s, long n, long m, long at) {
        if (m <= 0 || at >= N)
            return at;
        const long room = (long)std::min<int64_t>(m, N - at);
        if (room == m) {
            htsspurt_resample(w, s, n, out + at, m);
        } else {
            tmp.resize((size_t)m);
            htsspurt_resample(w, s, n, tmp.data(), m);
            std::copy(tmp.begin(), tmp.begin() + room, out + at);
        }
        return at + room;
    };
    long at = stretch(0, a, P, 0);
    for (long k = a; k < W - b && at < N; k++)
        out[at++] = _s16(w[k]);
    at = stretch(W - b, b, Q, at);
    while (at < N)
        out[at++] = 0;
    // at equals N here: no step above writes past N, and the last loop fills what is left.
    abuf->wav_sz = abuf->wav_done = (int32_t)at;
    return true;
}

// a, b, P and Q of the pause arithmetic for a waveform of W samples.
static void _pauses(const ZEVA_htsspurt *spt, int R, long W, float pre_pau, float pst_pau, long *a, long *b, long *P,
                    long *Q)
{
    *a = (long)((int64_t)spt->firstphone * R / 200);
    *b = (long)((int64_t)spt->lastphone * R / 200);
    *a = std::min(std::max(*a, 0L), W);
    *b = std::min(std::max(*b, 0L), W - *a);
    *P = std::max(0L, (long)(int)(pre_pau * (float)R));
    *Q = std::max(0L, (long)(int)(pst_pau * (float)R));
}

// Takes an utterance in state 2 and moves it to state 3, so a second call is refused until the
// state is set back. The flat float arrays are copied into double matrices for synthesis_body, and
// the edges of its waveform are then fitted to the pauses. Failures return 0 with a text in err;
// those before the vocoder leave abuf untouched, the later ones clear it.
int quil::TryHtsspurtMlsaSynth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau, std::string *err)
{
    err->clear();
    if (!spt || spt->state != 2 || !abuf) {
        *err = !spt ? "htsspurt : no utterance\n"
                    : !abuf ? "htsspurt : no audio buffer\n" : "htsspurt : no parameters to render\n";
        return 0;
    }
    const globalP *gp = &spt->params;
    const int R = gp->srate;
    const float fr = (float)R * gp->framerate;
    // The negated comparison also refuses a NaN frame period. At 48000 Hz and 0.005 s fr is 240
    // samples, and the shift below is 5 ms.
    if (R <= 0 || !(fr >= 1.0f)) {
        *err = "htsspurt : the sample rate " + std::to_string(R) + " or frame period does not make a frame\n";
        return 0;
    }
    const double shift = (double)fr * 1000.0 / R;
    if (vocoder_max_half(R, shift) > VOC_HALF_MAX) {
        *err = "htsspurt : the sample rate " + std::to_string(R) + " is beyond the vocoder's buffers\n";
        return 0;
    }
    const long T = spt->nframes;
    std::unique_ptr<DVECTOR_CLASS> w;
    // Having no frames is not an error: w stays null, W is 0, and the result is silence as long as
    // the two pauses.
    if (T > 0) {
        const long mo = spt->mcepsz / T, ao = spt->apsz / T;
        if (mo < 1) {
            *err = "htsspurt : no mel-cepstrum to render\n";
            return 0;
        }
        DVECTOR_CLASS f0(T);
        for (long t = 0; t < T; t++)
            f0.data[t] = htsspurt_round_f0(spt->f0[t]);
        DMATRIX_CLASS mc(T, mo);
        for (long t = 0; t < T; t++)
            for (long k = 0; k < mo; k++)
                mc.data[t][k] = spt->mcep[t * mo + k];
        std::unique_ptr<DMATRIX_CLASS> ap;
        if (ao > 0) {
            ap.reset(new DMATRIX_CLASS(T, ao));
            for (long t = 0; t < T; t++)
                for (long k = 0; k < ao; k++)
                    ap->data[t][k] = spt->ap[t * ao + k];
        }
        // The call below passes the address of the seed itself, so its size has to match a long.
        static_assert(sizeof(long) == sizeof spt->seed, "the noise seed is a long");
        w.reset(synthesis_body(&mc, ap.get(), &f0, R, shift, gp, nullptr, 1, 1, (long *)&spt->seed));
        if (!w) {
            ZEVA_abuf_clear(abuf);
            *err = "htsspurt : the vocoder refused the parameters\n";
            return 0;
        }
    }
    const long W = w ? w->length : 0;
    const double *x = w ? w->data : nullptr;
    long a, b, P, Q;
    // a and b are the edge frames at R / 200 samples each, limited to W; P and Q are the pauses in
    // samples. At 16000 Hz with W = 48000, 20 first and 30 last frames and pauses of 0.5 and 0.25
    // s, a = 1600, b = 2400, P = 8000 and Q = 4000, a total of 8000 + 44000 + 4000 = 56000.
    _pauses(spt, R, W, pre_pau, pst_pau, &a, &b, &P, &Q);
    if (!_write(abuf, R, x, W, a, b, P, Q, (int64_t)P + (W - a - b) + Q)) {
        ZEVA_abuf_clear(abuf);
        *err = "htsspurt : the audio buffer cannot hold the utterance\n";
        return 0;
    }
    spt->state = 3;
    return 1;
}

// Follows the same states as TryHtsspurtMlsaSynth, but the mel-cepstra are turned into a
// spectrogram here first, and the output length comes from the frame counts instead of the
// waveform.
int quil::TryHtsspurtStraightSynth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau,
                                   std::string *err)
{
    err->clear();
    if (!spt || spt->state != 2 || !abuf) {
        *err = !spt ? "htsspurt : no utterance\n"
                    : !abuf ? "htsspurt : no audio buffer\n" : "htsspurt : no parameters to render\n";
        return 0;
    }
    const globalP *gp = &spt->params;
    const int R = gp->srate, L = gp->straight_fft;
    const long T = spt->nframes;
    // Clears the buffer, so it can serve only the checks after the null test above.
    auto refuse = [&](const std::string &m) {
        ZEVA_abuf_clear(abuf);
        *err = m;
        return 0;
    };
    if (R <= 0)
        return refuse("htsspurt : the sample rate " + std::to_string(R) + " is not positive\n");
    // Buffers grow with the rate: a configured rate no recording has is
    // refused rather than gigabytes allocated for it.
    if (R > 192000)
        return refuse("htsspurt : the sample rate " + std::to_string(R) + " is beyond the limit of 192000\n");
    if (L < 2 || (L & (L - 1)) != 0)
        return refuse("htsspurt : straight_fft " + std::to_string(L) + " is not a power of two\n");
    // The spectrogram holds straight_fft / 2 + 1 values per frame: a
    // configuration asking for gigabytes of it is refused, not attempted.
    if (L > 65536)
        return refuse("htsspurt : straight_fft " + std::to_string(L) + " is beyond the limit of 65536\n");
    // Also keeps T from being zero in the divisions below.
    if (T < 2)
        return refuse("htsspurt : STRAIGHT needs at least two frames\n");
    const long mo = spt->mcepsz / T, ao = spt->apsz / T;
    if (mo < 1)
        return refuse("htsspurt : no mel-cepstrum to render\n");
    // The unwarping of a mel-cepstrum (xcep2mpmcep) is linear: its matrix
    // from the unit cepstra, then one product per frame.
    const long H = L / 2 + 1, mk = std::min(mo, H);
    // Row i, column j says how much mel coefficient j adds to linear coefficient i. Coefficients
    // from H on are left out, as _padded would drop them too.
    std::vector<double> warp((size_t)(H * mk));
    DVECTOR unit = xdvalloc(mk);
    for (long j = 0; j < mk; j++) {
        unit->data[j] = 1.0;
        DVECTOR col = xcep2mpmcep(unit, L / 2, L, 1, 1, gp->ALPHA);
        for (long i = 0; i < H; i++)
            warp[(size_t)(i * mk + j)] = col->data[i];
        xdvfree(col);
        // Back to zero, or the next column would hold the sum of several responses.
        unit->data[j] = 0.0;
    }
    xdvfree(unit);
    DMATRIX sg = xdmalloc(T, H);
    DVECTOR spc = xdvalloc(H);
    for (long t = 0; t < T; t++) {
        const float *mc = spt->mcep + t * mo;
        for (long i = 0; i < H; i++) {
            const double *w = &warp[(size_t)(i * mk)];
            double v = 0.0;
            for (long j = 0; j < mk; j++)
                v += w[j] * (double)mc[j];
            spc->data[i] = v;
        }
        DVECTOR row = xget_cep2vec(spc, L);
        dmpasterow(sg, t, row, 0, row->length, 0);
        xdvfree(row);
    }
    xdvfree(spc);
    // With ao = 0 this is a matrix of T rows without columns, so its row count still matches the
    // frames.
    DMATRIX ap = xdmalloc(T, ao);
    for (long t = 0; t < T; t++)
        for (long k = 0; k < ao; k++)
            ap->data[t][k] = spt->ap[t * ao + k];
    DVECTOR f0 = xdvalloc(T);
    for (long t = 0; t < T; t++)
        f0->data[t] = htsspurt_round_f0(spt->f0[t]);
    // The shift is fixed at 5 ms, the frame length the pause arithmetic counts with, and the time
    // scale of 1.0 keeps the two in step.
    DVECTOR w = straight_synth_tb06ca(sg, f0, R, 5.0, 1.2, 1.0, 1.0, 1.0, 70.0, 0.5, 3500.0, 0.2, ap, nullptr, 1, 0,
                                      1, 0);
    xdmfree(sg);
    xdmfree(ap);
    xdvfree(f0);
    if (!w)
        return refuse("htsspurt : the STRAIGHT synthesis refused the parameters\n");
    const long W = w->length;
    long a, b, P, Q;
    _pauses(spt, R, W, pre_pau, pst_pau, &a, &b, &P, &Q);
    // The middle is measured in frames: 600 frames less 20 and 30 at 16000 Hz give 550 * 80 =
    // 44000 samples. _write cuts the waveform or adds zeros to meet the total, which therefore
    // does not depend on how many samples the synthesis returned.
    const int64_t mid = std::max<int64_t>(0, ((int64_t)T - spt->firstphone - spt->lastphone) * R / 200);
    const bool ok = _write(abuf, R, w->data, W, a, b, P, Q, (int64_t)P + mid + Q);
    xdvfree(w);
    if (!ok)
        return refuse("htsspurt : the audio buffer cannot hold the utterance\n");
    spt->state = 3;
    return 1;
}

static int _report(int ok, const std::string &err)
{
    if (!ok && !err.empty())
        fputs(err.c_str(), stderr);
    return ok;
}

// ---- file-driven generators ----

namespace {

// The state of every frame of the models, in order.
struct _Frame {
    Model *m;
    int j;
};

// Entry t names the model and state behind frame t. States run from 2 to nstate + 1, each repeated
// for its duration: dur[2] = 3 and dur[3] = 2 give three entries of state 2, then two of state 3.
// The list stops before mtail. The entries point into um, which has to outlive them.
std::vector<_Frame> _frames(const ModelSet *ms, UttModel *um)
{
    std::vector<_Frame> f;
    for (Model *m = um->mhead; m && m != um->mtail; m = m->next)
        for (int j = 2; j <= ms->nstate + 1; j++)
            for (int k = 0; k < m->dur[j]; k++)
                f.push_back({m, j});
    return f;
}

// Means and inverse variances of one stream from the frames' states.
template <class S>
void _fill(S *pst, const std::vector<_Frame> &fr, float **(Model::*mean), float **(Model::*var))
{
    for (size_t t = 0; t < fr.size(); t++)
        for (int k = 0; k < pst->vSize; k++) {
            pst->mseq[t][k] = ((fr[t].m)->*mean)[fr[t].j][k];
            pst->ivseq[t][k] = finv(((fr[t].m)->*var)[fr[t].j][k]);
        }
}

// Log F0 over the voiced frames; a dynamic window that reaches an unvoiced
// or outside frame gets no weight.
template <class S>
int _fill_lf0(S *pst, const std::vector<_Frame> &fr)
{
    // Only voiced frames get a row, so l counts rows and t counts frames. Packing makes the ends
    // of separate voiced stretches neighbours; the zero weight keeps a dynamic window from tying
    // them together.
    const int T = (int)fr.size();
    std::vector<int> voiced((size_t)T);
    for (int t = 0; t < T; t++)
        voiced[t] = fr[t].m->voiced[fr[t].j];
    int l = 0;
    for (int t = 0; t < T; t++) {
        if (!voiced[t])
            continue;
        const Model *m = fr[t].m;
        for (int i = 0; i < pst->dw.num; i++) {
            bool edge = false;
            // Window 0 is exempt through i > 0, and zero coefficients do not count. For voicing 0
            // 1 1 1 0 and coefficients -0.5, 0, 0.5 the first and third voiced frames are edges
            // and the middle one keeps its weight. The range test must come before voiced[t + j].
            for (int j = pst->dw.width[i][0]; i > 0 && j <= pst->dw.width[i][1]; j++)
                if (pst->dw.coef[i][j] != 0.0f && (t + j < 0 || t + j >= T || !voiced[t + j]))
                    edge = true;
            pst->mseq[l][i] = m->lf0mean[fr[t].j][i + 1];
            pst->ivseq[l][i] = edge ? 0.0 : finv(m->lf0variance[fr[t].j][i + 1]);
        }
        l++;
    }
    return l;
}

// Must count by the same test as _fill_lf0, because lf0pst gets its length from this number before
// its rows are filled.
int _nvoiced(const std::vector<_Frame> &fr)
{
    int n = 0;
    for (const _Frame &f : fr)
        n += f.m->voiced[f.j] != 0;
    return n;
}

void _write_f0(FILE *fp, const globalP *gp, const std::vector<float> &f0)
{
    if (!fp)
        return;
    // XIMERA selects text with a header line and one decimal; otherwise the values go out as raw
    // floats in the machine's byte order.
    if (gp->XIMERA) {
        fprintf(fp, "# FrameShift=%dms\n", 5);
        for (float v : f0)
            fprintf(fp, "%.1f 1\n", (double)v);
    } else {
        fwrite(f0.data(), sizeof(float), f0.size(), fp);
    }
}

// A stream without a solution would hold NaN: the generators then write
// nothing and say which stream it was.
void _unsolved(const char *stream)
{
    fprintf(stderr,
            "pdf2speech : the %s trajectory has no solution (the normal equations are not positive definite)\n",
            stream);
}

// A NaN or infinite model value solves without a bad pivot: its trajectory
// must not reach the files either.
bool _finite(const PStream *p)
{
    for (int t = 0; t < p->T; t++)
        for (int k = 0; k <= p->order; k++)
            if (!std::isfinite(p->par[t][k]))
                return false;
    return true;
}

bool _finite(const PStreamGV *p)
{
    for (int t = 0; t < p->T; t++)
        for (int k = 0; k <= p->order; k++)
            if (!std::isfinite(p->c[t][k]))
                return false;
    return true;
}

void _not_finite(const char *stream)
{
    fprintf(stderr, "pdf2speech : the %s trajectory is not finite (a model value is not)\n", stream);
}

}  // namespace

// Solves both trajectories, then walks the frames once, running the vocoder and writing the
// cepstra frame by frame. Both streams are solved and tested before the first byte is written, so
// a refusal returns 0 and leaves the files untouched. Each of the three files may be null.
int quil::pdf2speech(FILE *rawfp, FILE *lf0fp, FILE *mcepfp, PStream *mceppst, PStream *lf0pst, globalP *gp,
                      ModelSet *ms, UttModel *um, VocoderSetup *vs)
{
    const std::vector<_Frame> fr = _frames(ms, um);
    const int T = (int)fr.size(), nv = _nvoiced(fr);
    mceppst->T = T;
    lf0pst->T = nv;
    InitPStream(mceppst);
    InitPStream(lf0pst);
    _fill(mceppst, fr, &Model::mcepmean, &Model::mcepvariance);
    _fill_lf0(lf0pst, fr);
    // Without voiced frames the lf0 solution is skipped; the empty stream then passes _finite, and
    // every F0 stays 0.
    const char *unsolved = !mlpg(mceppst) ? "mcep" : nv > 0 && !mlpg(lf0pst) ? "lf0" : nullptr;
    const char *bad = unsolved ? nullptr : !_finite(mceppst) ? "mcep" : !_finite(lf0pst) ? "lf0" : nullptr;
    if (unsolved || bad) {
        unsolved ? _unsolved(unsolved) : _not_finite(bad);
        FreePStream(mceppst);
        FreePStream(lf0pst);
        return 0;
    }
    std::vector<float> f0((size_t)T, 0.0f);
    // l advances on voiced frames only, in step with the packed rows of _fill_lf0. The solved
    // value is a natural logarithm, so exp comes before the scaling by F0_STD and the shift by
    // F0_MEAN.
    for (int t = 0, l = 0; t < T; t++) {
        if (fr[t].m->voiced[fr[t].j])
            f0[t] = (float)(std::exp((double)lf0pst->par[l++][0]) * gp->F0_STD + gp->F0_MEAN);
        if (rawfp)
            vocoder(f0[t], mceppst->par[t], mceppst->order, rawfp, gp, vs);
        if (mcepfp)
            fwrite(mceppst->par[t], sizeof(float), (size_t)mceppst->order + 1, mcepfp);
    }
    _write_f0(lf0fp, gp, f0);
    FreePStream(mceppst);
    FreePStream(lf0pst);
    return 1;
}

// Adds aperiodicity as a third stream and refines a trajectory when its gvmean is set. The order
// is mcep, ap, lf0, and the first failure ends it, so the message names one stream. The waveform
// is rendered in one call over all frames, not frame by frame, and the VocoderSetup is not used.
int quil::pdf2speech(FILE *rawfp, FILE *lf0fp, FILE *mcepfp, PStreamGV *mceppst, PStreamGV *lf0pst,
                      PStreamGV *appst, globalP *gp, ModelSet *ms, UttModel *um, VocoderSetup *)
{
    const std::vector<_Frame> fr = _frames(ms, um);
    const int T = (int)fr.size(), nv = _nvoiced(fr);
    // From here on null means that there is no aperiodicity stream. The pointer is a local copy,
    // so the caller's stream is then neither set up nor freed.
    if (ms->apvsize == 0)
        appst = nullptr;
    mceppst->T = T;
    lf0pst->T = nv;
    InitPStreamGV(mceppst);
    InitPStreamGV(lf0pst);
    if (appst) {
        appst->T = T;
        InitPStreamGV(appst);
        _fill(appst, fr, &Model::apmean, &Model::apvariance);
    }
    _fill(mceppst, fr, &Model::mcepmean, &Model::mcepvariance);
    _fill_lf0(lf0pst, fr);
    const char *unsolved = nullptr;
    const char *bad = nullptr;
    // A trajectory that is not finite is refused, not refined: the refinement
    // would only run every step on it.
    if (!mlpg(mceppst))
        unsolved = "mcep";
    else if (!_finite(mceppst))
        bad = "mcep";
    else if (mceppst->gvmean)
        mlpgGradNW(mceppst, 10000, 0.05, 0.01, -1.0, 1, 1, 0, -1);
    if (!unsolved && !bad && appst) {
        if (!mlpg(appst))
            unsolved = "ap";
        else if (!_finite(appst))
            bad = "ap";
        else if (appst->gvmean)
            mlpgGradNW(appst, 10000, 0.05, 0.01, -1.0, 1, 1, 0, -1);
    }
    if (!unsolved && !bad && nv > 0) {
        if (!mlpg(lf0pst))
            unsolved = "lf0";
        else if (!_finite(lf0pst))
            bad = "lf0";
        else if (lf0pst->gvmean)
            mlpgGradNW(lf0pst, 10000, 0.01, 0.01, -1.0, 1, 1, 0, -1);
    }
    if (unsolved || bad) {
        unsolved ? _unsolved(unsolved) : _not_finite(bad);
        FreePStreamGV(mceppst);
        FreePStreamGV(lf0pst);
        if (appst)
            FreePStreamGV(appst);
        return 0;
    }
    std::vector<float> f0((size_t)T, 0.0f);
    for (int t = 0, l = 0; t < T; t++)
        if (fr[t].m->voiced[fr[t].j])
            f0[t] = (float)(std::exp(lf0pst->c[l++][0]) * gp->F0_STD + gp->F0_MEAN);
    if (mcepfp)
        for (int t = 0; t < T; t++)
            for (int k = 0; k <= mceppst->order; k++) {
                const float v = (float)mceppst->c[t][k];
                fwrite(&v, sizeof v, 1, mcepfp);
            }
    _write_f0(lf0fp, gp, f0);
    if (rawfp && T > 0) {
        DMATRIX_CLASS mc(T, mceppst->order + 1);
        DVECTOR_CLASS f(T);
        for (int t = 0; t < T; t++) {
            f.data[t] = f0[t];
            for (int k = 0; k <= mceppst->order; k++)
                mc.data[t][k] = mceppst->c[t][k];
        }
        std::unique_ptr<DMATRIX_CLASS> ap;
        if (appst) {
            ap.reset(new DMATRIX_CLASS(T, appst->order + 1));
            for (int t = 0; t < T; t++)
                for (int k = 0; k <= appst->order; k++)
                    ap->data[t][k] = appst->c[t][k];
        }
        // Each call starts the noise from this same seed.
        long seed = 1;
        std::unique_ptr<DVECTOR_CLASS> w(synthesis_body(&mc, ap.get(), &f, 48000, 5.0, gp, nullptr, 1, 1, &seed));
        for (long k = 0; w && k < w->length; k++) {
            double x = w->data[k];
            // Clips to 32766 and -32766, not to the ends of the range as _s16 does.
            const int16_t s = x > 32767.0 ? 32766 : x < -32768.0 ? -32766 : (int16_t)(int)x;
            fwrite(&s, sizeof s, 1, rawfp);
        }
    }
    FreePStreamGV(mceppst);
    FreePStreamGV(lf0pst);
    if (appst)
        FreePStreamGV(appst);
    return 1;
}

extern "C" {

int ZEVA_htsspurt_mlsa_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau)
{
    std::string err;
    return _report(TryHtsspurtMlsaSynth(spt, abuf, pre_pau, pst_pau, &err), err);
}

int ZEVA_htsspurt_straight_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau)
{
    std::string err;
    return _report(TryHtsspurtStraightSynth(spt, abuf, pre_pau, pst_pau, &err), err);
}

// The voice decides which renderer runs. A null spt goes to the MLSA side, whose first check
// reports it.
int ZEVA_htsspurt_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau)
{
    if (spt && ZEVA_htsvoice_straight(spt->voice))
        return ZEVA_htsspurt_straight_synth(spt, abuf, pre_pau, pst_pau);
    return ZEVA_htsspurt_mlsa_synth(spt, abuf, pre_pau, pst_pau);
}

// Common exit for failures: the audio is cleared, and the spurt carries the reason behind an HTS:
// prefix.
static int _fail(ZEVA_spurt *spurt, ZEVA_abuf *abuf, const std::string &msg)
{
    ZEVA_abuf_clear(abuf);
    ZEVA_spurt_fail(spurt, ("HTS: " + msg).c_str());
    return ZEVA_ERROR;
}

// Runs text analysis, labels, durations, trajectories, F0 and rendering in that order, each stage
// working on what the one before left in spurt or hs. Here the mlsa argument picks the renderer,
// not the voice as in ZEVA_htsspurt_synth.
int ZEVAHTS_spurt_synth(const char *spurtxml, ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch,
                        ZEVA_lts_search *ltssrch, ZEVA_abuf *abuf, int mlsa)
{
    if (!spurt)
        return ZEVA_ERROR;
    if (!lxsrch || !ltssrch)
        return _fail(spurt, abuf, "no lexicon or letter-to-sound search record\n");
    if (!abuf)
        return _fail(spurt, abuf, "no audio buffer\n");
    ZEVA_spurt_synth_front(spurtxml, spurt, lxsrch, ltssrch);
    ZEVA_pmdmgr_set_sigtags(spurt);
    if (!ZEVA_spurt_set_hts(spurt, ZEVA_HTS_MODE_SYNTH))
        return _fail(spurt, abuf, "no labels written (no label layout, or a unit without features)\n");
    ZEVA_htsspurt *hs = ZEVA_spurt_get_htsspurt(spurt);
    if (!hs)
        return _fail(spurt, abuf, "no parametric utterance attached\n");
    const char *text = ZEVA_buf_get(ZEVA_spurt_hts(spurt));
    std::string err;
    ZEVA_htsspurt_clear(hs);
    const size_t len = strlen(text);
    if (len > INT32_MAX || !TryHtsspurtSetLabels(hs, text, (int)len, &err))
        return _fail(spurt, abuf, err.empty() ? "labels refused\n" : err);
    // Durations are adjusted before the trajectories are generated, because they set the number of
    // frames; F0 is adjusted afterwards, once there is a track to change.
    ZEVA_htsspurt_pmod_durations(spurt, hs);
    if (!ZEVA_htsspurt_pdf2speech(hs)) {
        const char *why = ZEVA_htsspurt_error(hs);  // why the trajectories failed
        return _fail(spurt, abuf, *why ? why : "parameter generation failed\n");
    }
    ZEVA_htsspurt_pmod_f0(spurt, hs);
    const float pre = ZEVA_spurt_pre_pau(spurt), pst = ZEVA_spurt_pst_pau(spurt);
    int ok = mlsa ? TryHtsspurtMlsaSynth(hs, abuf, pre, pst, &err) : TryHtsspurtStraightSynth(hs, abuf, pre, pst, &err);
    if (!ok)
        return _fail(spurt, abuf, err);
    // Returns the status held by the spurt instead of a fixed success value, so what an earlier
    // stage recorded there still reaches the caller.
    return ZEVA_spurt_error_type(spurt);
}

}  // extern "C"
