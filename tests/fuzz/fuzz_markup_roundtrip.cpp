// Arbitrary bytes as mark-up, read back through the mark-up writer: once as
// parsed, once after a whole synthesis on the example voice (pronunciations,
// targets and chosen tokens written too). The second reading must hold the
// same words and exactly the tags the writer wrote.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "tests/front/markup_roundtrip.h"
#include "front/synth.h"

static void _check(const std::string &what, const std::string &markup)
{
    if (what.empty())
        return;
    fprintf(stderr, "round trip: %s\nmark-up: %s\n", what.c_str(), markup.c_str());
    __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ZEVA_voice *v = example_voice_new(ExampleVoiceOptions(), nullptr, nullptr);
    static ZEVA_spurt *s = ZEVA_spurt_new(v);
    static ZEVA_spurt *r = ZEVA_spurt_new(v);
    static ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    static ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    static ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    if (!v || size > (1 << 14))
        return 0;
    std::string m((const char *)data, size);
    _check(roundtrip::check(r, m), m);

    ZEVA_abuf_clear(ab);
    ZEVA_spurt_synth(m.c_str(), s, lx, lts, ab);
    ZEVA_buf_clear(ZEVA_spurt_spurtxml(s));
    ZEVA_spurt_set_spurtxml(s);
    std::string doc = ZEVA_buf_get(ZEVA_spurt_spurtxml(s));
    roundtrip::Reading second;
    _check(roundtrip::check(r, doc, &second), doc);
    for (int i = 0; i < ZEVA_spurt_no_words(s); i++)
        if (i >= (int)second.words.size() || second.words[i] != ZEVA_spurt_word(s, i))
            _check("words of the synthesised utterance differ", doc);
    return 0;
}
