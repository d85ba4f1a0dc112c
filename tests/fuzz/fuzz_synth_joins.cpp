// The unit-selection road with every join method: the first byte picks the
// method, the debug joiner and the voice (linear store, or narrowband
// Speex for the LPC and LSP domains), the rest is the mark-up. Every time
// step must reach AUDIO with samples reported final only when written.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "front/synth.h"

static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

static ZEVA_voice *_voice(bool nb)
{
    ExampleVoiceOptions o;
    if (nb) {
        o.codec = ZEVA_CODEC_SPEEX_NB;
        o.srate = 8000;
    }
    return example_voice_new(o, nullptr, nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    static ZEVA_voice *lin = _voice(false), *nb = _voice(true);
    static ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    static ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    (void)quiet;
    if (!lin || !nb || size < 1 || size > (1 << 14))
        return 0;
    int method = data[0] % 5;
    bool debug = (data[0] / 5) & 1, on_nb = method == 1 || method == 2 || ((data[0] / 10) & 1);
    ZEVA_voice *v = on_nb ? nb : lin;
    ZEVA_dspctrl *ctl = ZEVA_audmgr_dspctrl(v);
    ctl->join_method = method;
    ctl->debug = debug;
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    ZEVA_abuf *ab = ZEVA_abuf_new(ZEVA_audmgr_samplerate(v));
    std::string m((const char *)data + 1, size - 1);
    ZEVA_spurt_synth(m.c_str(), s, lx, lts, ab);
    _check(ab->wav_done <= ab->wav_sz);
    if (ZEVA_spurt_status(s) == ZEVA_SPURT_LTC_END && ZEVA_spurt_no_phones(s) > 0)
        _check(ab->wav_done == ab->wav_sz);
    for (int i = 0; i < ZEVA_abuf_trans_sz(ab); i++)
        ZEVA_abuf_trans_name(ZEVA_abuf_get_trans(ab, i));
    ZEVA_abuf_delete(ab);
    ZEVA_spurt_delete(s);
    ctl->join_method = 0;
    ctl->debug = 0;
    return 0;
}
