// Arbitrary bytes as the mark-up of one request on the example voice: the
// whole unit-selection road, from the parser through the search to the
// joined audio, appended to a buffer that is emptied now and then.
#include <stddef.h>
#include <stdint.h>

#include <string>

// The example voice's builder is not in the engine library.
#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "front/synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ZEVA_voice *v = example_voice_new(ExampleVoiceOptions(), nullptr, nullptr);
    static ZEVA_spurt *s = ZEVA_spurt_new(v);
    static ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    static ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    static ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    if (!v || size > (1 << 16))
        return 0;
    std::string m((const char *)data, size); // NUL-terminated copy
    if (ab->wav_sz > 16000 * 30)
        ZEVA_abuf_clear(ab);
    ZEVA_spurt_synth(m.c_str(), s, lx, lts, ab);
    for (int i = 0; i < ZEVA_abuf_trans_sz(ab); i++)
        ZEVA_abuf_trans_name(ZEVA_abuf_get_trans(ab, i));
    return 0;
}
