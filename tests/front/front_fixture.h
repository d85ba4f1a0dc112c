/* A small English-like voice for the front-end stages, and utterances
   filled straight through the record appenders (words, tags, attributes),
   so that the stages can be tested without the mark-up parser. */
#ifndef TESTS_FRONT_FIXTURE_H
#define TESTS_FRONT_FIXTURE_H

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "front/spurt.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"

namespace front_fixture {

/* Real phones with their syllabic flag and average duration; the voice
   adds the archiphones AA and EE after them. */
struct Phone {
    const char *name;
    int syllabic;
    float dur;
};
static const Phone PHONES[] = {{"h", 0, 0.05f}, {"e", 1, 0.1f},  {"l", 0, 0.06f}, {"ou", 1, 0.15f},
                               {"w", 0, 0.05f}, {"er", 1, 0.12f}, {"d", 0, 0.04f}, {"s", 0, 0.08f},
                               {"t", 0, 0.05f}, {"r", 0, 0.05f}, {"a", 1, 0.1f},  {"@", 1, 0.05f},
                               {"p", 0, 0.06f}, {"ax", 1, 0.05f}, {"ou1", 1, 0.15f}};

inline ZEVA_voice *voice(std::vector<const char *> onsets = {"l", "w"}, bool stats = false, int unittype = 0)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_voice_set_unittype(v, unittype);
    for (const Phone &p : PHONES)
        ZEVA_voice_set_phone(v, p.name, (int)strlen(p.name), "", 0, "", 0, "", 0, 0, p.syllabic, 0, 0, 0, 0, 0, 0);
    ZEVA_voice_set_phone(v, "AA", 2, "", 0, "", 0, "", 0, 1, 0, 0, 0, 0, 0, 0, 0);
    ZEVA_voice_set_phone(v, "EE", 2, "", 0, "", 0, "", 0, 1, 1, 0, 0, 0, 0, 0, 0);
    for (const Phone &p : PHONES)
        ZEVA_voice_set_phone_avg_dur(v, p.name, (int)strlen(p.name), p.dur);
    for (const char *o : onsets)
        ZEVA_voice_set_onset(v, o, (int)strlen(o));
    float *rp = ZEVA_get_raw_pros(v);
    rp[25] = rp[26] = 150.0f;
    rp[27] = 80.0f;
    rp[28] = 100.0f;
    rp[30] = 20.0f;
    rp[31] = 30.0f;
    rp[32] = 0.07f;
    rp[33] = 1.5f;
    rp[34] = 1.0f;
    ZEVA_voice_finalise_model(v);
    if (stats)
        ZEVA_voice_type_stats_set(v);
    return v;
}

inline int pid(ZEVA_voice *v, const char *name) { return ZEVA_voice_phone2pidx(v, name, (int)strlen(name)); }

/* Appends records to an utterance the way the parser would. */
struct Builder {
    ZEVA_spurt *s;
    int32_t local(ZUTA_dict *d, const std::string &w) { return ZUTA_dict_add_entry(d, w.c_str(), (int32_t)w.size()); }
    /* A tag with attributes; returns its index. */
    int tag(const std::string &name, std::vector<std::pair<std::string, std::string>> attrs = {})
    {
        int32_t id = local(s->tagdict, name);
        ZEVA_spurt_tagrec *t = ZEVA_spurt_add_tag(s);
        t->id = id;
        t->attrib = s->no_attribs;
        t->no_attribs = (int32_t)attrs.size();
        for (auto &a : attrs) {
            int32_t n = local(s->attrdict, a.first), val = local(s->valdict, a.second);
            ZEVA_spurt_attrib *p = ZEVA_spurt_add_attrib(s);
            p->name = n;
            p->value = val;
        }
        return s->no_tags - 1;
    }
    int word(const std::string &text)
    {
        int32_t id = local(s->wdict, text);
        ZEVA_spurt_wordrec *w = ZEVA_spurt_add_word(s);
        w->id = id;
        w->tagref = s->no_tagrefs;
        s->status = ZEVA_SPURT_XML_END;
        return s->no_words - 1;
    }
    /* Reference from the last word to tag t. */
    void ref(int t, int pos)
    {
        ZEVA_spurt_tagref *r = ZEVA_spurt_add_tagref(s);
        r->tag = t;
        r->pos = pos;
        s->words[s->no_words - 1].no_tagrefs++;
    }
};

/* A parsed-looking utterance of the given words. */
inline ZEVA_spurt *words(ZEVA_voice *v, std::vector<std::string> ws)
{
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    Builder b{s};
    for (auto &w : ws)
        b.word(w);
    s->status = ZEVA_SPURT_XML_END;
    return s;
}

inline std::string phones(const ZEVA_spurt *s)
{
    std::string r;
    for (int i = 0; i < s->no_phones; i++) {
        if (i)
            r += ' ';
        r += ZUTA_dict_lookup_index(s->pdict, s->phones[i].pidx);
    }
    return r;
}

} // namespace front_fixture

#endif
