/* Mark-up writer. Pieces go into the buffer one by one, as its growth
   rules expect small appends. Word text and attribute values are written
   with '<', '>' and '&' (and a value's own quote) as the predefined
   references the parser decodes, so no text of the utterance can read back
   as mark-up. A value holding a double quote and no single one is written
   between single quotes. */
#include "front/xmlwrite.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "front/xml.h"
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "zuta/ZUTA_string.h"

namespace {

struct _mark {
    bool is_mark;
    const char *name;   /* NULL without a name attribute */
    const char *offset; /* text, NULL when absent */
    float off;
};

struct _writer {
    ZEVA_spurt *s;
    ZEVA_buf *b;
    void put(const char *t) { ZEVA_buf_add(b, t); }
    /* t escaped; quote is the delimiter of the value t stands in, or 0 */
    void text(const char *t, char quote)
    {
        std::string e;
        for (; *t; t++) {
            if (*t == '<')
                e += "&lt;";
            else if (*t == '>')
                e += "&gt;";
            else if (*t == '&')
                e += "&amp;";
            else if (*t == quote)
                e += quote == '"' ? "&quot;" : "&apos;";
            else
                e += *t;
        }
        put(e.c_str());
    }
    void num3(float v)
    {
        char buf[40];
        ZUTA_ftoa(buf, sizeof buf, 3, 'f', v);
        put(buf);
    }
    void inum(int v)
    {
        char buf[40];
        ZUTA_itoa(v, buf, sizeof buf);
        put(buf);
    }
    void attr(const char *name, const char *value)
    {
        bool sq = strchr(value, '"') && !strchr(value, '\'');
        put(" ");
        put(name);
        put(sq ? "='" : "=\"");
        text(value, sq ? '\'' : '"');
        put(sq ? "'" : "\"");
    }
};

} // namespace

static const ZEVA_spurt_tagrec *_tag(const ZEVA_spurt *s, int t) { return t >= 0 && t < s->no_tags ? &s->tags[t] : NULL; }

static bool _is(const ZEVA_spurt *s, const ZEVA_spurt_tagrec *t, const char *name)
{
    return t && strcmp(ZEVA_spurt_tag_name(s, t->id), name) == 0;
}

static const ZEVA_spurt_tagref *_ref(const ZEVA_spurt *s, int r) { return r >= 0 && r < s->no_tagrefs ? &s->tagrefs[r] : NULL; }

/* The bookmark of a tag: its name and offset when it is a mark element. */
static _mark _bookmark(const ZEVA_spurt *s, int t)
{
    _mark m = {false, NULL, NULL, 0.0f};
    const ZEVA_spurt_tagrec *tr = _tag(s, t);
    if (!_is(s, tr, ZEVA_XML_BOOKMARK))
        return m;
    m.is_mark = true;
    for (int k = 0; k < tr->no_attribs; k++) {
        int i = tr->attrib + 2 * k;
        if (i + 1 >= s->no_attribs)
            break;
        const char *an = ZEVA_spurt_attrib_name(s, s->attribs[i]);
        const char *av = ZEVA_spurt_attrib_value(s, s->attribs[i + 1]);
        if (!m.name && strcmp(an, ZEVA_XML_NAME) == 0)
            m.name = av;
        else if (!m.offset && strcmp(an, ZEVA_XML_OFFSET) == 0)
            m.offset = av;
    }
    if (m.offset)
        m.off = (float)strtod(m.offset, NULL);
    return m;
}

static void _break(_writer &w, int type, float time)
{
    w.put("\t\t<break type=\"");
    w.inum(type);
    w.put("\" time=\"");
    w.num3(time);
    w.put("\"/>\n");
}

static void _pause_mark(_writer &w, const _mark &m)
{
    w.put("\t\t<mark");
    w.attr(ZEVA_XML_NAME, m.name ? m.name : "");
    w.put("/>\n");
}

/* Attributes of tag t except those the writer fills itself. */
static void _tag_attrs(_writer &w, const ZEVA_spurt_tagrec *t, const char *const *skip)
{
    const ZEVA_spurt *s = w.s;
    for (int k = 0; k < t->no_attribs; k++) {
        int i = t->attrib + 2 * k;
        if (i + 1 >= s->no_attribs)
            break;
        const char *an = ZEVA_spurt_attrib_name(s, s->attribs[i]);
        bool skipped = false;
        for (const char *const *x = skip; x && *x && !skipped; x++)
            skipped = strcmp(an, *x) == 0;
        if (!skipped)
            w.attr(an, ZEVA_spurt_attrib_value(s, s->attribs[i + 1]));
    }
}

static const char *const _USEL_OWN[] = {"dur_tgt", "f0_tgt", "nrg_tgt", "f0_usel", "dur_usel", "nrg_usel",
                                        "f0_dsp", "dur_dsp", "nrg_dsp", "tkid", NULL};
static const char *const _LEX_OWN[] = {"phonemes", NULL};

/* " name=\"v v ...\"" over the word's phones; two values per phone when
   second is set; with dash, values of 0 or less are written "-". */
static void _phone_list(_writer &w, const ZEVA_spurt_wordrec *wr, const char *name, size_t off1, size_t off2,
                        bool dash)
{
    const ZEVA_spurt *s = w.s;
    w.put(" ");
    w.put(name);
    w.put("=\"");
    for (int i = wr->phone; i < wr->phone + wr->no_phones && i < s->no_phones; i++) {
        const char *rec = (const char *)&s->phones[i];
        float a, b = 0.0f;
        memcpy(&a, rec + off1, sizeof a);
        if (off2)
            memcpy(&b, rec + off2, sizeof b);
        if (i > wr->phone)
            w.put(" ");
        if (dash && a <= 0.0f) {
            w.put(off2 ? "- -" : "-");
            continue;
        }
        w.num3(a);
        if (off2) {
            w.put(" ");
            if (dash && b <= 0.0f)
                w.put("-");
            else
                w.num3(b);
        }
    }
    w.put("\"");
}

/* " tkid=\"...\"": the nominee's token of time step p for each phone p of
   the word, and for the last word also of the final time step; -1 where a
   time step has none. A sub-unit voice lists the same time steps, which
   is what the tkid reader forces when the text is read back. */
static void _tkid_list(_writer &w, int widx)
{
    const ZEVA_spurt *s = w.s;
    const ZEVA_spurt_wordrec *wr = &s->words[widx];
    if (!s->ltc)
        return;
    int first = wr->phone, end = wr->phone + wr->no_phones;
    if (end > s->no_phones)
        end = s->no_phones;
    if (widx == s->no_words - 1)
        end = s->no_phones + 1;
    w.put(" tkid=\"");
    for (int t = first; t < end; t++) {
        ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, t);
        if (t > first)
            w.put(" ");
        w.inum(l && l->nominee.vec ? ZEVA_ltcmgr_nominee(l)->tkid : -1);
    }
    w.put("\"");
}

static void _word(_writer &w, int widx, bool &in_sig)
{
    ZEVA_spurt *s = w.s;
    const ZEVA_spurt_wordrec *wr = &s->words[widx];
    bool sig_start = false, sig_end = false;
    const ZEVA_spurt_tagrec *sig = NULL;
    for (int k = 0; k < wr->no_tagrefs; k++) {
        const ZEVA_spurt_tagref *r = _ref(s, wr->tagref + k);
        const ZEVA_spurt_tagrec *t = r ? _tag(s, r->tag) : NULL;
        if (!_is(s, t, ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_SIG]))
            continue;
        if (r->pos == ZEVA_XML_START || r->pos == ZEVA_XML_START_END) {
            sig_start = true;
            sig = t;
        }
        if (r->pos == ZEVA_XML_END || r->pos == ZEVA_XML_START_END)
            sig_end = true;
    }
    if (sig_start) {
        /* one sig element at a time: an open one closes first */
        if (in_sig)
            w.put("\t\t</sig>\n");
        w.put("\t\t<sig");
        _tag_attrs(w, sig, NULL);
        w.put(">\n");
        in_sig = true;
    }

    w.put(in_sig ? "\t\t\t<usel" : "\t\t<usel");
    for (int k = 0; k < wr->no_tagrefs; k++) {
        const ZEVA_spurt_tagref *r = _ref(s, wr->tagref + k);
        const ZEVA_spurt_tagrec *t = r ? _tag(s, r->tag) : NULL;
        if (_is(s, t, ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_USEL]))
            _tag_attrs(w, t, _USEL_OWN);
    }
    typedef ZEVA_spurt_phonerec P;
    if (s->status > ZEVA_SPURT_PROS_START) {
        _phone_list(w, wr, "dur_tgt", offsetof(P, dur), 0, false);
        _phone_list(w, wr, "f0_tgt", offsetof(P, f0h1), offsetof(P, f0h2), false);
        _phone_list(w, wr, "nrg_tgt", offsetof(P, lognrg), 0, false);
    }
    if (s->status == ZEVA_SPURT_LTC_END) {
        _phone_list(w, wr, "dur_usel", offsetof(P, usel_dur), 0, true);
        _phone_list(w, wr, "f0_usel", offsetof(P, usel_f0h1), offsetof(P, usel_f0h2), true);
        _phone_list(w, wr, "nrg_usel", offsetof(P, usel_nrg), 0, true);
        _phone_list(w, wr, "dur_dsp", offsetof(P, dsp_dur), 0, true);
        _phone_list(w, wr, "f0_dsp", offsetof(P, dsp_f0h1), offsetof(P, dsp_f0h2), true);
        _phone_list(w, wr, "nrg_dsp", offsetof(P, dsp_nrg), 0, true);
        _tkid_list(w, widx);
    }
    w.put(">\n");

    w.put(in_sig ? "\t\t\t\t<lex" : "\t\t\t<lex");
    for (int k = 0; k < wr->no_tagrefs; k++) {
        const ZEVA_spurt_tagref *r = _ref(s, wr->tagref + k);
        const ZEVA_spurt_tagrec *t = r ? _tag(s, r->tag) : NULL;
        if (_is(s, t, ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_LEX]))
            _tag_attrs(w, t, _LEX_OWN);
    }
    if (s->status > ZEVA_SPURT_PRON_START) {
        w.put(" phonemes=\"");
        int end = wr->phone + wr->no_phones;
        for (int i = wr->phone; i < end && i < s->no_phones; i++) {
            const ZEVA_spurt_phonerec *p = &s->phones[i];
            if (i > wr->phone)
                w.put(s->no_syls > 0 && p->sidx != s->phones[i - 1].sidx ? " . " : " ");
            /* "-" for a phone the voice lacks, never a bare stress digit;
               a phone name is the voice's text, escaped like any value */
            w.text(ZEVA_voice_pidx2phone(s->voice, p->pidx), '"');
            w.inum(p->stress & 0xff);
        }
        /* A syllable that ends with the word is marked too: read back, the
           given marks are the only syllable ends, so without it the next
           word's first syllable would swallow this one. */
        if (s->no_syls > 0 && end > wr->phone && end < s->no_phones &&
            s->phones[end].sidx != s->phones[end - 1].sidx)
            w.put(" .");
        w.put("\">");
    } else {
        w.put(">");
    }
    w.text(ZEVA_spurt_word(s, widx), 0);
    w.put("</lex>");

    /* Marks later in the trailing pause belong to the last word only; any
       other word keeps its marks right after it. */
    bool last = widx == s->no_words - 1;
    for (int k = 0; k < wr->no_tagrefs; k++) {
        const ZEVA_spurt_tagref *r = _ref(s, wr->tagref + k);
        if (!r)
            continue;
        _mark m = _bookmark(s, r->tag);
        if (!m.is_mark || !m.name || !*m.name)
            continue;
        if (last && m.offset && strcmp(m.offset, "0.000") != 0)
            continue;
        w.put("<mark");
        w.attr(ZEVA_XML_NAME, m.name);
        w.put("/>");
    }
    w.put("\n");
    w.put(in_sig ? "\t\t\t</usel>\n" : "\t\t</usel>\n");
    if (sig_end && in_sig) {
        w.put("\t\t</sig>\n");
        in_sig = false;
    }
}

void ZEVA_spurt_set_spurtxml(ZEVA_spurt *s)
{
    if (!s || !s->voice)
        return;
    _writer w = {s, s->spurtxml};

    static const char *const root[][2] = {{"spurt_id", "unknown"}, {"speaker_id", "unknown"}, {"paragraph_no", "0000"},
                                          {"sentence_no", "000"},   {"genre", "-"}};
    const char *spurt_tag = ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_SPURT];
    w.put("<spurt");
    for (const auto &a : root) {
        int closed;
        const char *v = ZEVA_spurt_search_tag_attrib(s, -1, spurt_tag, (int)strlen(spurt_tag), a[0],
                                                     (int)strlen(a[0]), &closed);
        w.attr(a[0], *v ? v : a[1]);
    }

    w.put(">\n\t<pause>\n");
    float last = 0.0f;
    for (int k = 0; k < s->lead_tags[1]; k++) {
        const ZEVA_spurt_tagref *r = _ref(s, s->lead_tags[0] + k);
        if (!r)
            continue;
        _mark m = _bookmark(s, r->tag);
        if (m.off > last) {
            _break(w, s->pre_break, m.off - last);
            last = m.off;
        }
        if (m.is_mark)
            _pause_mark(w, m);
    }
    if (s->pre_pau > last || s->lead_tags[1] == 0)
        _break(w, s->pre_break, s->pre_pau - last);
    w.put("\t</pause>\n");

    w.put("\t<speech>\n");
    bool in_sig = false;
    for (int i = 0; i < s->no_words; i++)
        _word(w, i, in_sig);
    if (in_sig) /* a sig element never closed in the mark-up */
        w.put("\t\t</sig>\n");
    w.put("\t</speech>\n");

    w.put("\n\t<pause>\n");
    last = 0.0f;
    int first, count;
    if (s->no_words > 0) {
        first = s->words[s->no_words - 1].tagref;
        count = s->words[s->no_words - 1].no_tagrefs;
    } else {
        first = s->pending_tags[0];
        count = s->pending_tags[1];
    }
    for (int k = 0; k < count; k++) {
        const ZEVA_spurt_tagref *r = _ref(s, first + k);
        if (!r)
            continue;
        _mark m = _bookmark(s, r->tag);
        if (!m.is_mark || (s->no_words > 0 && m.off <= 0.0f))
            continue;
        if (m.off > last) {
            _break(w, s->pst_break, m.off - last);
            last = m.off;
        }
        _pause_mark(w, m);
    }
    if (s->pst_pau > last || count == 0)
        _break(w, s->pst_break, s->pst_pau - last);
    w.put("\t</pause>\n");
    w.put("</spurt>\n");
}
