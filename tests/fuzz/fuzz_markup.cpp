// Arbitrary bytes as one utterance's mark-up: parsed whole by the parser,
// then fed to a bare tokenizer in chunks, then the results are read back.
// With a voice, the words get phones and the sig and usel elements go
// through the prosody-modification manager; an f0contour value may be
// replaced by the whole input, so that contours of any length reach it.
#include <stddef.h>
#include <stdint.h>

#include <string.h>

#include <string>

#include "audio/pmod.h"
#include "front/spurt.h"
#include "front/xml.h"
#include "voice/voice.h"
#include "zuta/dict.h"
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
    if (v) {
        // Phones by word from the input bytes (0 to 3), unit values from
        // the phone index.
        for (int w = 0; w < s->no_words; w++) {
            s->words[w].phone = s->no_phones;
            s->words[w].no_phones = size > 0 ? data[w % size] % 4 : 1;
            for (int k = 0; k < s->words[w].no_phones; k++) {
                ZEVA_spurt_phonerec *r = ZEVA_spurt_add_phone(s);
                r->widx = w;
                r->usel_dur = 0.05f * (float)(k + 1);
                r->usel_f0h1 = (float)(s->no_phones % 3) * 60.0f;
                r->usel_f0h2 = 100.0f;
                r->dur = 0.1f;
                r->f0h1 = r->f0h2 = 120.0f;
            }
        }
        if (size > 2 && data[1] == 'C')
            for (int i = 0; i + 1 < s->no_attribs; i += 2)
                if (!strcmp(ZEVA_spurt_attrib_name(s, s->attribs[i]), "f0contour"))
                    s->attribs[i + 1] = ZUTA_dict_add_entry(s->valdict, m.c_str(), (int32_t)size);
        ZEVA_pmdmgr_set_sigtags(s);
        ZEVA_pmdmgr_set_requests_hts(s, nullptr);
        ZEVA_pmdmgr_set_requests_hts(s, nullptr);
    }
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
