// A few bytes patched anywhere in the example voice's image (each patch:
// four bytes of offset, one of value), then the example mark-up
// synthesised on whatever loads. The image's own sizes must bound the
// work: the samples stay within what the units' recordings and the pauses
// explain, and memory and time within the flags of fuzz_voice_patch.options.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "front/synth.h"
#include "front/xml.h"
#include "voice/voice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<char> image;
    static bool built = false;
    if (!built) {
        built = true;
        ZEVA_voice_delete(example_voice_new(ExampleVoiceOptions(), nullptr, &image));
    }
    if (image.empty() || size > 5 * 8)
        return 0;
    std::vector<char> img = image;
    for (size_t i = 0; i + 5 <= size; i += 5) {
        uint32_t at;
        memcpy(&at, data + i, 4);
        img[at % img.size()] = (char)data[i + 4];
    }
    void *d = ZEVA_voice_data_new((int32_t)img.size());
    if (!d)
        return 0;
    memcpy(d, img.data(), img.size());
    ZEVA_voice *v = ZEVA_voice_new_const(d, (int32_t)img.size());
    if (!v) {
        ZEVA_voice_data_delete(d);
        return 0;
    }
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    const ZEVA_audmgr *am = ZEVA_voice_audmgr(v);
    ZEVA_abuf *ab = ZEVA_abuf_new(am ? am->srate : 16000);
    ZEVA_spurt_synth(EXAMPLE_MARKUP, s, lx, lts, ab);
    /* each unit at most one whole store of audio (a unit lies in one
       recording), the pauses at most their cap each */
    if (am) {
        int64_t bound = (int64_t)(ZEVA_spurt_no_units(s) + 1) * am->audio_used * (am->codec ? 1024 : 1) +
                        (int64_t)(2 * ZEVA_XML_MAX_BREAK * am->srate) + am->srate;
        if (ab->wav_sz > bound) {
            fprintf(stderr, "%d samples beyond the bound %lld\n", ab->wav_sz, (long long)bound);
            __builtin_trap();
        }
    }
    ZEVA_abuf_delete(ab);
    ZEVA_lts_search_delete(lts);
    ZEVA_lexicon_search_delete(lx);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
    return 0;
}
