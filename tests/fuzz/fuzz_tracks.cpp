// Builds tracks, frame lists and parameter rows from bytes and runs the
// track bookkeeping, the LSP renderers, the buffer renderers and every join
// and warp over them. Frame ends may repeat, run past the excitation or
// come in any count against the rows; nothing may read outside an array.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "dsp/celttrack.h"
#include "dsp/dsputils.h"
#include "dsp/dsputils2.h"

namespace {

// Spends the input as a stream of small draws that first build two tracks and then pick up to
// twelve operations to run on them, each step working on what the earlier ones left. Track a is
// the main subject, c the usual partner, and d receives results. Once the bytes run out every draw
// gives its lowest value and the step loop stops, so short inputs still build valid objects.
struct Bytes {
    const uint8_t *p;
    size_t n;
    // Reads k bytes, most significant first, with zeros standing in after the end: 01 02 gives
    // 258.
    uint32_t u(int k)
    {
        uint32_t v = 0;
        for (int i = 0; i < k; i++) {
            v = v << 8 | (n ? *p : 0);
            if (n) {
                p++;
                n--;
            }
        }
        return v;
    }
    // Needs hi >= lo. Two bytes cover a span of up to 65536 values; in(-50, 2100) has 2151, so a
    // draw of 2151 wraps round to -50.
    int in(int lo, int hi) { return lo + (int)(u(2) % (uint32_t)(hi - lo + 1)); }
    // Maps 0 to -amp, 32768 to 0 and 65535 to just under amp.
    float f(float amp) { return ((float)u(2) / 32768.0f - 1.0f) * amp; }
};

void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

ZEVA_track *_track(Bytes &b)
{
    ZEVA_track *t = ZEVA_track_new(1, b.in(1, 2));
    t->lpcsize = b.in(0, 16);
    t->srate = b.in(0, 3) * 8000;
    int nexc = b.in(0, 2000), nfr = b.in(0, 40), nrows = b.in(0, 45);
    for (int i = 0; i < nexc; i++)
        ZUTA_floatarray_add(t->exc, b.f(20000.0f));
    int end = 0;
    for (int i = 0; i < nfr; i++) {
        // Ends never decrease but may repeat, and 40 steps of 120 reach 4800, well past the 2000
        // excitation samples allowed.
        end += b.in(0, 120);
        ZUTA_intarray_add(t->frames, end);
    }
    // Rows are drawn apart from frames, so either may outnumber the other. About one value in
    // eight is exactly -1, and an lpcsize of 0 leaves the array empty.
    for (int i = 0; i < nrows * t->lpcsize; i++)
        ZUTA_floatarray_add(t->lsps, b.in(0, 7) == 0 ? -1.0f : b.f(4.0f));
    int nwav = b.in(0, 1500);
    for (int i = 0; i < nwav; i++)
        ZUTA_floatarray_add(t->wav, b.f(30000.0f));
    t->lead = b.in(0, 100);
    t->tail = b.in(0, 100);
    return t;
}

ZEVA_tkctx _ctx(Bytes &b)
{
    ZEVA_tkctx c;
    // Fields not drawn below stay zero.
    memset(&c, 0, sizeof c);
    c.preper = b.in(0, 300);
    c.pstper = b.in(0, 300);
    for (int k = 0; k < 12; k++) {
        c.lsf1[k] = b.f(3.2f);
        c.lsf2[k] = b.f(3.2f);
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    Bytes b{data, size};
    // c is drawn from what a leaves over, so a short input can give a full first track and an
    // empty second one.
    ZEVA_track *a = _track(b), *c = _track(b), *d = ZEVA_track_new(1, 1);
    ZUTA_floatarray *scratch = ZUTA_floatarray_new();
    int steps = b.in(1, 12);
    for (int s = 0; s < steps && b.n; s++) {
        // Positions go below zero and past the longest excitation, so both out-of-range sides are
        // tried.
        int op = b.in(0, 25), x = b.in(-50, 2100), y = b.in(-50, 2100);
        switch (op) {
        case 0: ZEVA_track_pad(a, x); break;
        case 1: ZEVA_track_truncate(a, x); break;
        case 2: ZEVA_track_subtrack(d, a, x, y); break;
        case 3: {
            int k = ZEVA_track_subtrack_frames(d, a, x, y);
            _check(k >= -1);
            break;
        }
        case 4: _check(ZEVA_track_upto(a, x) >= 0); break;
        case 5: ZEVA_track_lsp_render_upto(a, b.in(-1, 40), b.in(0, 1)); break;
        case 6: ZEVA_track_lsp_history(a, b.in(-1, 40)); break;
        case 7: ZEVA_track_lsprender(a); break;
        case 8: ZEVA_interpolate_lsps(a, c, x, y); break;
        case 9: ZEVA_track_append(a, c, x, b.in(0, 1)); break;
        case 10: ZEVA_track_append_wav(a, c, x); break;
        case 11: ZEVA_track_append_hanning(a, c, x); break;
        case 12: ZEVA_track_append_nohanning(a, c, x); break;
        case 13: ZEVA_track_append_hanningpreonly(a, c, x); break;
        case 14: ZEVA_track_warp_wav(a, scratch, x, b.in(0, 1), b.f(2.0f)); break;
        case 15: ZEVA_track_warp(d, a, x, b.in(0, 1), b.f(2.0f)); break;
        case 16: {
            ZEVA_tkctx ca = _ctx(b), cb = _ctx(b);
            ZEVA_joinparams jp;
            memset(&jp, 0, sizeof jp);
            jp.type = b.in(0, 4);
            jp.prv_pa = b.f(2.0f);
            jp.cur_qa = b.f(2.0f);
            jp.cur_sratio = b.f(2.0f);
            jp.prv_eratio = b.f(2.0f);
            ZEVA_track_smooth_psync(a, c, &ca, &cb, &jp);
            break;
        }
        case 17: ZEVA_track_lsp(a); break;
        case 25: {
            std::vector<int16_t> s16((size_t)b.in(0, 3000));
            for (auto &v : s16)
                v = (int16_t)b.u(2);
            ZEVA_track_celt_analyse(d, s16.data(), (int)s16.size(), b.in(1, 6) * 8000);
            break;
        }
        case 18: ZEVA_track_copy(d, a); break;
        case 19: {
            // Only the pointers change places, so later steps work on the other track and the
            // deletes at the end still release each one once.
            std::swap(a, c);
            break;
        }
        case 20: {
            int n = ZUTA_floatarray_sz(a->wav), range = b.in(-2, 60), len = b.in(0, 200);
            // With len 100 and range 40, h is 20: the test asks for 141 samples and the pointers
            // sit at 99 and 119.
            int h = range / 2;
            // both sides need the window and the lag span
            if (n >= len + 2 * h + 1 && len >= 1)
                ZEVA_track_best_cc_position(ZUTA_floatarray_idxptr(a->wav, len - 1),
                                            ZUTA_floatarray_idxptr(a->wav, len - 1 + h), len, range);
            break;
        }
        case 22: ZEVA_track_celt_smooth(b.in(-1, 400), a, c, x, y); break;
        case 23: {
            // The new rate stays on the track for the steps that follow.
            a->srate = b.in(0, 2) * 8000;
            ZEVA_track_celt_render_upto(a, b.in(-1, 40), b.in(0, 1));
            break;
        }
        case 24: ZEVA_track_append_celt(a, c, x); break;
        // Reached by op 21 alone. The track's arrays are copied into a fresh buffer, so a itself
        // is unchanged by the renderers.
        default: {
            ZEVA_abuf *ab = ZEVA_abuf_new(8000);
            ab->lpcsize = a->lpcsize;
            ZUTA_array_append(ab->exc, a->exc->data, ZUTA_floatarray_sz(a->exc));
            ZUTA_array_append(ab->lsps, a->lsps->data, ZUTA_floatarray_sz(a->lsps));
            ZUTA_array_append(ab->framesizes, a->frames->data, ZUTA_intarray_sz(a->frames));
            ZEVA_lsp_render(ab);
            // The LSP renderer may stop short of the excitation but not pass it; after
            // ZEVA_exc_render the two lengths must match exactly.
            _check(ab->wav_sz <= ZUTA_floatarray_sz(ab->exc));
            ZEVA_exc_render(ab);
            _check(ab->wav_sz == ZUTA_floatarray_sz(ab->exc) && ab->wav_done <= ab->wav_sz);
            ZEVA_abuf_delete(ab);
            break;
        }
        }
        // the bookkeeping keeps what the renderers rely on
        _check(ZUTA_floatarray_sz(a->history) >= 0 && a->lead >= 0);
    }
    ZUTA_floatarray_delete(scratch);
    ZEVA_track_delete(a);
    ZEVA_track_delete(c);
    ZEVA_track_delete(d);
    return 0;
}
