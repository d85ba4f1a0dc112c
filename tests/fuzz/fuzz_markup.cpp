// Arbitrary bytes as one utterance's mark-up: parsed whole by the parser,
// then fed to a bare tokenizer in chunks, then the results are read back.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "front/spurt.h"
#include "front/xml.h"
#include "voice/voice.h"
#include "zuta/tpxml.h"

static int _start(void *u, const char *name, const char **atts)
{
    size_t *n = (size_t *)u;
    *n += name[0] != 0;
    for (int i = 0; atts[i]; i += 2)
        *n += atts[i + 1][0] != 0;
    return 1;
}
static int _end(void *u, const char *name) { return *(size_t *)u += name[0] != 0, 1; }
static int _text(void *u, const char *t, int len) { return *(size_t *)u += len > 0 && t[0], 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    std::string m((const char *)data, size); // NUL-terminated copy
    ZEVA_voice *v = (size & 1) ? ZEVA_voice_new_empty() : nullptr;
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    ZEVA_spurt_parse(s, m.c_str(), (int)size);
    // no part of a tag is ever a word to be spoken; only an escaped '<'
    // ("&lt;", "&#60;") may start one
    bool escaped = m.find("&lt;") != std::string::npos || m.find("&#") != std::string::npos;
    if (!escaped)
        for (int w = 0; w < ZEVA_spurt_no_words(s); w++)
            if (ZEVA_spurt_word(s, w)[0] == '<')
                __builtin_trap();
    for (int w = -1; w <= ZEVA_spurt_no_words(s); w++) {
        int type;
        ZEVA_spurt_search_tag_attrib_type(s, w, "usel", 4, "pitch", 5, &type);
        for (int k = 0; k < ZEVA_spurt_word_no_tagrefs(s, w); k++)
            ZEVA_spurt_tag(s, ZEVA_spurt_word_tagref_tag(s, w, k));
    }
    for (int t = 0; t < ZEVA_spurt_no_tags(s); t++)
        for (int k = 0; k < ZEVA_spurt_tag_no_attribs(s, t); k++)
            ZEVA_spurt_tag_attrib_value(s, t, k);
    ZEVA_spurt_clear(s);
    ZEVA_spurt_parse(s, "<spurt>a</spurt>", -1);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);

    size_t n = 0;
    ZUTA_tpxml *t = ZUTA_tpxml_new();
    ZUTA_tpxml_set_userdata(t, &n);
    ZUTA_tpxml_set_element_handler(t, _start, _end);
    ZUTA_tpxml_set_character_data_handler(t, _text);
    ZUTA_tpxml_set_entity_handler(t, _text);
    size_t chunk = 1 + (size > 0 ? data[0] % 97 : 0) * 16;
    for (size_t i = 0; i < size; i += chunk) {
        size_t k = size - i < chunk ? size - i : chunk;
        ZUTA_tpxml_parse(t, (const char *)data + i, (int)k, i + k == size);
    }
    ZUTA_tpxml_delete(t);
    return 0;
}
