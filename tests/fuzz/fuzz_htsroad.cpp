// Arbitrary bytes as the mark-up of one request through the whole
// parametric road on the example voices: front end, label writer, models,
// parameter generation and the MLSA vocoder with its pause arithmetic. The
// first byte picks the renderer (STRAIGHT refuses until it exists).
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "apps/example/example_htsvoice.h"
#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "hts/htsspurt.h"
#include "hts/htsvoice.h"
#include "hts/synth.h"
#include "voice/voice.h"

static ZEVA_voice *_voice()
{
    ExampleVoiceOptions opt;
    opt.label_features = true;
    ZEVA_voice *v = example_voice_new(opt, nullptr, nullptr);
    if (v && !example_htsmgr_add(v)) {
        ZEVA_voice_delete(v);
        v = nullptr;
    }
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ZEVA_voice *v = _voice();
    static std::string err;
    static ZEVA_htsvoice *hv = example_htsvoice_new(ExampleHtsOptions(), &err);
    static ZEVA_htsspurt *hs = hv ? ZEVA_htsspurt_new(hv) : nullptr;
    static ZEVA_spurt *s = v ? ZEVA_spurt_new(v) : nullptr;
    static ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    static ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    static ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    // Long mark-up only makes long audio; a few kilobytes reach every path.
    if (!s || !hs || size < 1 || size > 1024)
        return 0;
    ZEVA_spurt_set_htsspurt(s, hs);
    std::string m((const char *)data + 1, size - 1);
    ZEVAHTS_spurt_synth(m.c_str(), s, lx, lts, ab, data[0] & 1 ? 1 : 0);
    return 0;
}
