// Prosody requests onto a parametric utterance: natural values from the
// models, factors from the prosody-modification manager, and their use as
// target durations and F0 scales.
#include "hts/htspmod.h"

#include <vector>

#include "audio/pmod.h"

using namespace quil;

namespace {

// Applies prosody factors to a parametric utterance in two passes around generation. The first
// pass, at state 1, writes the models' own durations and F0 into the phone records, lets the
// prosody manager work out factors from them, and turns the rate factors into target durations.
// The second, at state 2, multiplies the generated F0 by the factors left in those same records,
// so it depends on the first having run.
std::vector<const Model *> _models(const ZEVA_htsspurt *hs)
{
    std::vector<const Model *> v;
    for (const Model *m = hs->um->mhead; m && m != hs->um->mtail; m = m->next)
        v.push_back(m);
    return v;
}

// Three phones need nphones of 5; without this match, index p + 1 would address the wrong phone.
bool _matches(const ZEVA_spurt *s, const ZEVA_htsspurt *hs)
{
    return s && hs && hs->um && hs->voice && s->no_phones > 0 && hs->nphones == s->no_phones + 2;
}

// Frame-weighted mean F0 of the voiced states over frames [a, b) of the
// model; 0 when none of them is voiced.
float _half_f0(const ZEVA_htsspurt *hs, const Model *m, int nstate, int a, int b)
{
    double sum = 0.0;
    int n = 0, f = 0;
    for (int j = 2; j <= nstate + 1 && j <= m->nstates + 1; j++) {
        // Clips the state's frames to the half. States of 4 and 6 frames split at 5 give the first
        // half 4 + 1 frames and the second 5.
        const int lo = f > a ? f : a, hi = f + m->dur[j] < b ? f + m->dur[j] : b;
        if (hi > lo && m->voiced[j] && m->lf0mean[j]) {
            sum += (double)ZEVA_htsspurt_convlf0(hs, m->lf0mean[j][1]) * (hi - lo);
            n += hi - lo;
        }
        f += m->dur[j];
    }
    return n > 0 ? (float)(sum / n) : 0.0f;
}

}  // namespace

extern "C" {

int ZEVA_htsspurt_pmod_durations(ZEVA_spurt *s, ZEVA_htsspurt *hs)
{
    if (!_matches(s, hs) || hs->state != 1 || !hs->pdur)
        return 0;
    const std::vector<const Model *> models = _models(hs);
    const int nstate = hs->voice->ms->nstate;
    const float F = hs->params.framerate;
    for (int p = 0; p < s->no_phones; p++) {
        const Model *m = models[(size_t)p + 1];
        ZEVA_spurt_phonerec *r = &s->phones[p];
        int frames = 0;
        for (int j = 2; j <= nstate + 1 && j <= m->nstates + 1; j++)
            frames += m->dur[j];
        // Despite its name, framerate is the seconds per frame: 40 frames at 0.005 give 0.2 s.
        r->usel_dur = (float)frames * F;
        r->usel_f0h1 = _half_f0(hs, m, nstate, 0, frames / 2);
        r->usel_f0h2 = _half_f0(hs, m, nstate, frames / 2, frames);
    }
    if (!ZEVA_pmdmgr_set_requests_hts(s, NULL))
        return 0;
    bool any = false;
    for (int p = 0; p < s->no_phones; p++) {
        const ZEVA_spurt_phonerec *r = &s->phones[p];
        if (r->dsp_dur > 0.0f && r->usel_dur > 0.0f) {
            // A natural 0.2 s with factor 2 becomes a target of 0.1 s. Phones without a positive
            // factor keep their entry.
            hs->pdur[p + 1] = r->usel_dur / r->dsp_dur;
            any = true;
        }
    }
    if (any && hs->merge_pdur == 0.0f)
        hs->merge_pdur = 1.0f;
    return 1;
}

int ZEVA_htsspurt_pmod_f0(const ZEVA_spurt *s, ZEVA_htsspurt *hs)
{
    if (!_matches(s, hs) || hs->state != 2 || !hs->f0 || !hs->pdur)
        return 0;
    const float F = hs->params.framerate;
    if (!(F > 0.0f))
        return 0;
    // Output frames of each phone, lengthening included, from the
    // generated phone durations.
    int64_t start = 0;
    for (int i = 0; i < hs->nphones && start < hs->f0sz; i++) {
        // Rounds to whole frames: 0.123 s at 0.005 is 24.6, hence 25. Silences also advance start,
        // though their F0 is not scaled.
        const int64_t P = (int64_t)(hs->pdur[i] / F + 0.5f);
        const int p = i - 1;
        if (p >= 0 && p < s->no_phones) {
            const float f[2] = {s->phones[p].dsp_f0h1, s->phones[p].dsp_f0h2};
            for (int64_t k = 0; k < P && start + k < hs->f0sz; k++) {
                // With 25 frames the first 12 take the first factor and the remaining 13 the
                // second, the same split as in the durations pass.
                const float x = f[k < P / 2 ? 0 : 1];
                if (x > 0.0f)
                    hs->f0[start + k] *= x;
            }
        }
        start += P;
    }
    return 1;
}

}  // extern "C"
