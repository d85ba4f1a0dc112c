/* What the joiner and transcription tests share: the words of a parsed
   utterance given their phones by hand, as the front end would. */
#ifndef TESTS_AUDIO_AUDIO_FIXTURE_H
#define TESTS_AUDIO_AUDIO_FIXTURE_H

#include <vector>

#include "../unitsel/feat_fixture.h"
#include "front/spurt.h"

namespace audfix {

/* Word w gets the phones of phones[w] in order, each at syllable position
   1; lists past the utterance's words are passed over. */
inline void give_phones(ZEVA_spurt *s, ZEVA_voice *v, const std::vector<std::vector<const char *>> &phones)
{
    for (size_t w = 0; w < phones.size() && (int)w < s->no_words; w++)
        for (const char *p : phones[w]) {
            ZEVA_spurt_phonerec *r = ZEVA_spurt_add_phone(s);
            r->pidx = featfix::pid(v, p);
            r->widx = (int32_t)w;
            r->sylpos = 1;
            if (s->words[w].no_phones++ == 0)
                s->words[w].phone = s->no_phones - 1;
        }
}

} // namespace audfix

#endif
