// The mark-up writer's round trip, shared by its test and its fuzz target:
// mark-up is parsed, written, parsed again and written again. The writer
// normalises (it merges tags, drops those it does not write, fills values
// of its own), so the first reading and the second need not hold the same
// tags. What must hold: the second reading has the same words; it holds
// exactly the tags the first document spells out (text never reads back as
// mark-up); every attribute it holds was read the first time; and a second
// round changes no word or tag.
#ifndef TESTS_FRONT_MARKUP_ROUNDTRIP_H
#define TESTS_FRONT_MARKUP_ROUNDTRIP_H

#include <string.h>

#include <string>
#include <vector>

#include "front/ZEVA_buf.h"
#include "front/xml.h"
#include "front/xmlwrite.h"

namespace roundtrip {

struct Reading {
    std::vector<std::string> words;
    std::vector<std::string> tags; // "name a=v ..." for every tag record
    std::string written;
};

// Parses markup into s (which keeps it) and writes it.
inline Reading read(ZEVA_spurt *s, const std::string &markup)
{
    Reading r;
    ZEVA_spurt_clear(s);
    ZEVA_spurt_parse(s, markup.c_str(), (int)markup.size());
    for (int i = 0; i < ZEVA_spurt_no_words(s); i++)
        r.words.push_back(ZEVA_spurt_word(s, i));
    for (int t = 0; t < ZEVA_spurt_no_tags(s); t++) {
        std::string d = ZEVA_spurt_tag(s, t);
        for (int k = 0; k < ZEVA_spurt_tag_no_attribs(s, t); k++)
            d += std::string(" ") + ZEVA_spurt_tag_attrib_name(s, t, k) + "=" + ZEVA_spurt_tag_attrib_value(s, t, k);
        r.tags.push_back(d);
    }
    ZEVA_buf_clear(ZEVA_spurt_spurtxml(s));
    ZEVA_spurt_set_spurtxml(s);
    r.written = ZEVA_buf_get(ZEVA_spurt_spurtxml(s));
    return r;
}

inline std::string _name(const std::string &tag) { return tag.substr(0, tag.find(' ')); }

// The attributes of a tag record, "n=v" each.
inline std::vector<std::string> _attribs(ZEVA_spurt *s, int t)
{
    std::vector<std::string> a;
    for (int k = 0; k < ZEVA_spurt_tag_no_attribs(s, t); k++)
        a.push_back(std::string(ZEVA_spurt_tag_attrib_name(s, t, k)) + "=" + ZEVA_spurt_tag_attrib_value(s, t, k));
    return a;
}

// Tags named n in a document the writer wrote: every '<' there opens one.
inline int _count(const std::string &doc, const std::string &n)
{
    int c = 0;
    for (size_t at = doc.find("<" + n); at != std::string::npos; at = doc.find("<" + n, at + 1)) {
        char e = at + 1 + n.size() < doc.size() ? doc[at + 1 + n.size()] : 0;
        c += e == ' ' || e == '>' || e == '/';
    }
    return c;
}

// Empty when the round trip holds, else what broke.
inline std::string check(ZEVA_spurt *s, const std::string &markup, Reading *second = nullptr)
{
    Reading a = read(s, markup);
    std::vector<std::string> seen; // attributes of the first reading
    for (int t = 0; t < ZEVA_spurt_no_tags(s); t++)
        for (const std::string &x : _attribs(s, t))
            seen.push_back(x);
    Reading b = read(s, a.written);
    // the writer's own values: root defaults, mark offsets, targets, phones
    static const char *const own[] = {"spurt_id", "speaker_id", "paragraph_no", "sentence_no", "genre", "offset",
                                      "dur_tgt", "f0_tgt", "nrg_tgt", "dur_usel", "f0_usel", "nrg_usel",
                                      "dur_dsp", "f0_dsp", "nrg_dsp", "tkid", "phonemes"};
    std::string unknown;
    for (int t = 0; t < ZEVA_spurt_no_tags(s); t++)
        for (const std::string &x : _attribs(s, t)) {
            bool ok = false;
            for (const char *o : own)
                ok = ok || x.compare(0, x.find('='), o) == 0;
            for (const std::string &y : seen)
                ok = ok || x == y;
            ok = ok || x == "name="; // a pause mark without a name is written with an empty one
            if (!ok)
                unknown = x;
        }
    Reading c = read(s, b.written);
    if (second)
        *second = b;
    if (a.words != b.words)
        return "words differ";
    static const char *const kept[] = {"sig", "usel", "lex", "mark"};
    for (const std::string &t : b.tags) {
        bool ok = _name(t) == "spurt";
        for (const char *k : kept)
            ok = ok || _name(t) == k;
        if (!ok)
            return "tag read back that the writer does not write: " + t;
    }
    for (const char *k : kept) {
        int n = 0;
        for (const std::string &t : b.tags)
            n += _name(t) == k;
        if (n != _count(a.written, k))
            return std::string("tags ") + k + " read back other than written:\n" + a.written;
    }
    if (!unknown.empty())
        return "attribute read back that was not read before: " + unknown;
    // (break types may still settle: with no words, both pauses are the
    // leading one for the parser)
    if (c.words != b.words || c.tags != b.tags)
        return "a second round differs:\n" + b.written + "\n---\n" + c.written;
    return "";
}

} // namespace roundtrip

#endif
