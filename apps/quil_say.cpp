/* quil_say: runs the engine's main job on its built-in example, or on a
   mark-up file: for now the front end's first stage, the mark-up parse over
   an empty voice, and a listing of what the engine knows of the utterance.
   With --out DIR the listing is also written to DIR/markup.txt.
   Usage: quil_say [--out DIR] [markup-file]  */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "front/xml.h"
#include "voice/voice.h"

static const char *_example =
    "<spurt xml:lang=\"en\"><break time=\"0.3\" type=\"2\"/>Hello <mark name=\"greeting\"/>"
    "<usel pitch=\"1.1\"><lex phonemes=\"w 3r1 l d\">world</lex></usel>.<break time=\"0.2\"/></spurt>";

static const char *const _POS[] = {"start", "end", "within", "start-end", "after"};

static bool _read_file(const char *path, std::string &out)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

static void _add(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void _add(std::string &out, const char *fmt, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    out += line;
}

static std::string _tag_text(const ZEVA_spurt *s, int tidx)
{
    std::string t = ZEVA_spurt_tag(s, tidx);
    for (int k = 0; k < ZEVA_spurt_tag_no_attribs(s, tidx); k++)
        t += std::string(" ") + ZEVA_spurt_tag_attrib_name(s, tidx, k) + "=\"" +
             ZEVA_spurt_tag_attrib_value(s, tidx, k) + "\"";
    return t;
}

static std::string _listing(const ZEVA_spurt *s)
{
    std::string out;
    _add(out, "words: %d\n", ZEVA_spurt_no_words(s));
    for (int w = 0; w < ZEVA_spurt_no_words(s); w++) {
        _add(out, "  %d %s\n", w, ZEVA_spurt_word(s, w));
        for (int k = 0; k < ZEVA_spurt_word_no_tagrefs(s, w); k++) {
            int pos = ZEVA_spurt_word_tagref_pos(s, w, k);
            _add(out, "      %-9s <%s>\n", pos >= 0 && pos <= 4 ? _POS[pos] : "?",
                 _tag_text(s, ZEVA_spurt_word_tagref_tag(s, w, k)).c_str());
        }
    }
    _add(out, "tags: %d\n", ZEVA_spurt_no_tags(s));
    for (int t = 0; t < ZEVA_spurt_no_tags(s); t++)
        _add(out, "  %d <%s>\n", t, _tag_text(s, t).c_str());
    _add(out, "before the first word: pause %.3f s, break type %d\n", ZEVA_spurt_pre_pau(s),
         ZEVA_spurt_pre_break(s));
    for (int k = 0; k < ZEVA_spurt_no_lead_tags(s); k++)
        _add(out, "      %-9s <%s>\n", "after", _tag_text(s, ZEVA_spurt_lead_tag(s, k)).c_str());
    _add(out, "after the last word: pause %.3f s, break type %d\n", ZEVA_spurt_pst_pau(s),
         ZEVA_spurt_pst_break(s));
    for (int k = 0; k < ZEVA_spurt_no_pending_tags(s); k++)
        _add(out, "      %-9s <%s>\n", "open", _tag_text(s, ZEVA_spurt_pending_tag(s, k)).c_str());
    _add(out, "error buffer:\n%s", ZEVA_buf_get(ZEVA_spurt_error(s)));
    _add(out, "info buffer:\n%s", ZEVA_buf_get(ZEVA_spurt_info(s)));
    return out;
}

int main(int argc, char **argv)
{
    std::string markup = _example;
    const char *outdir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            outdir = argv[++i];
        } else if (!_read_file(argv[i], markup = std::string())) {
            std::fprintf(stderr, "quil_say: cannot read %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("mark-up: %s\n", markup.c_str());

    ZEVA_voice *voice = ZEVA_voice_new_empty();
    ZEVA_spurt *spurt = ZEVA_spurt_new(voice);
    const char *parsed = ZEVA_spurt_parse(spurt, markup.c_str(), (int)markup.size());
    std::string listing = *parsed ? _listing(spurt) : "no <spurt> element: nothing parsed\n";
    std::fputs(listing.c_str(), stdout);
    ZEVA_spurt_delete(spurt);
    ZEVA_voice_delete(voice);

    if (outdir) {
        std::string path = std::string(outdir) + "/markup.txt";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "quil_say: cannot write %s\n", path.c_str());
            return 2;
        }
        std::fputs(listing.c_str(), f);
        std::fclose(f);
    }
    return 0;
}
