/* Mark-up parser: the start, end and text handlers of the utterance's
   tokenizer. Invariant relied on throughout: the tag references of a word
   are contiguous, and the pending references (tags opened since the last
   word) are the last ones of the reference array, right after the last
   word's run (or after the leading tags before the first word). */
#include "front/xml.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "front/error.h"
#include "voice/voice.h"
#include "zuta/ZUTA_string.h"
#include "zuta/dict.h"
#include "zuta/dystr.h"
#include "zuta/tpxml.h"

// Keeps only the text of each list pair. The enums in xml.h expand the same lists, so index and
// text agree by construction: ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_LEX] is "lex". A new name goes into
// the list, never into these tables.
#define _ZEVA_XML_TEXT(name, text) text,
const char *const ZEVA_XML_TAGS_LBL[ZEVA_XML_NO_TAGS_LBL] = {ZEVA_XML_TAGS_LIST(_ZEVA_XML_TEXT)};
const char *const ZEVA_XML_ATTRIB_LBL[ZEVA_XML_NO_ATTRIB_LBL] = {ZEVA_XML_ATTRIB_LIST(_ZEVA_XML_TEXT)};
#undef _ZEVA_XML_TEXT
const char *const ZEVA_XML_BOOKMARK = "mark";
const char *const ZEVA_XML_NAME = "name";
const char *const ZEVA_XML_OFFSET = "offset";

static const char *_BREAK = "break";
static const char *_PAUSE = "pause";
static const char *_SPEECH = "speech";
static const char *_SPURT = "spurt";

static inline bool _is(const char *a, const char *b) { return strcmp(a, b) == 0; }

static inline int _len(const char *s) { return (int)strlen(s); }

/* Id of a name in the voice's dictionary, else in the utterance's; added
   there when add is set (the result then says whether it was unknown). */
static int32_t _name_id(ZUTA_dict *voice_dict, ZUTA_dict *local, const char *name, int len, bool add, bool *unknown)
{
    // An id of 0 means not found. Voice ids are 1 and up and utterance ids lie below 1, which is
    // how the name getters further down tell from the id alone which dictionary to ask.
    int32_t id = voice_dict ? ZUTA_dict_lookup_word(voice_dict, name, len) : 0;
    if (unknown)
        *unknown = false;
    if (id)
        return id;
    if (!add)
        return ZUTA_dict_lookup_word(local, name, len);
    // Unknown means unknown to the voice: it is set again when a name the utterance has already
    // stored comes back, and never when there is no voice to compare with.
    if (unknown)
        *unknown = voice_dict != NULL;
    return ZUTA_dict_add_entry(local, name, len);
}

/* Moves reference `from` down to index `to` (to <= from), shifting the
   ones between up by one. */
static void _move_tagref(ZEVA_spurt *s, int from, int to)
{
    // With references A B C D, moving 3 to 1 gives A D B C. Runs that start at or after `to` and
    // before `from` shift by one, and the callers correct their indices for it.
    if (to >= from)
        return;
    ZEVA_spurt_tagref r = s->tagrefs[from];
    memmove(&s->tagrefs[to + 1], &s->tagrefs[to], sizeof(ZEVA_spurt_tagref) * (size_t)(from - to));
    s->tagrefs[to] = r;
}

/* Inserts a reference at idx (moving later ones up); returns its index or
   -1 when memory ran out. */
static int _insert_tagref(ZEVA_spurt *s, int idx, int pos, int tag)
{
    ZEVA_spurt_tagref *r = ZEVA_spurt_add_tagref(s);
    if (!r)
        return -1;
    r->pos = pos;
    r->tag = tag;
    int last = s->no_tagrefs - 1;
    // The new reference is created at the end of the array, so any idx outside 0..last-1, such as
    // the -1 callers pass, simply leaves it there.
    if (idx >= 0 && idx < last)
        _move_tagref(s, last, idx);
    else
        idx = last;
    return idx;
}

// Turns the text gathered in wordtext into a word record; with no text it does nothing, so every
// handler may call it at a possible word end. The new word takes over the whole pending run as its
// own tag references, then gets the elements still open around the previous word.
static void _add_word(ZEVA_spurt *s)
{
    int len = ZUTA_dystr_sz(s->wordtext);
    if (len < 1)
        return;
    const char *text = ZUTA_dystr_cstr(s->wordtext);
    ZUTA_dict *wd = ZEVA_voice_wdict(s->voice);
    int32_t id = 0;
    // Only a voice being built learns new words. Otherwise the voice's dictionary is just
    // searched, and a word it lacks gets its id from the utterance's own dictionary.
    if (s->voice && ZEVA_voice_building(s->voice) == 1)
        id = ZUTA_dict_add_entry(wd, text, len);
    else if (wd)
        id = ZUTA_dict_lookup_word(wd, text, len);
    if (!id)
        id = ZUTA_dict_add_entry(s->wdict, text, len);
    // Cleared after the dictionaries have read the text and before the record is made, so if no
    // record can be had this word is lost but does not run into the next one. The pending tags
    // then wait for the next word.
    ZUTA_dystr_clear(s->wordtext);

    ZEVA_spurt_wordrec *w = ZEVA_spurt_add_word(s);
    if (!w)
        return;
    w->id = id;
    if (s->pending_tags[1] > 0) {
        w->tagref = s->pending_tags[0];
        w->no_tagrefs = s->pending_tags[1];
    }
    /* tags still open on the previous word enclose this one: their
       references go first, in the previous word's order */
    if (s->no_words > 1) {
        int widx = s->no_words - 1;
        const ZEVA_spurt_wordrec prev = s->words[widx - 1];
        bool pending = s->pending_tags[1] > 0;
        int at = pending ? s->pending_tags[0] : -1;
        int carried = 0;
        // For "<a><b>x</b> y", x holds a as START and b as START_END, so y inherits only a, as
        // WITHIN. A tag closed on the previous word has position END, START_END or AFTER and is
        // passed over, which is why _end must update positions before the next word is added.
        for (int i = 0; i < prev.no_tagrefs && carried < ZEVA_XML_MAX_ENCLOSING; i++) {
            ZEVA_spurt_tagref r = s->tagrefs[prev.tagref + i];
            if (r.pos != ZEVA_XML_START && r.pos != ZEVA_XML_WITHIN)
                continue;
            // With pending tags each insert lands in front of them and `at` moves on, keeping the
            // outer elements in order before the newly opened ones. Without pending tags `at`
            // stays -1 and the references are appended, which forms the word's run at the end of
            // the array.
            int idx = _insert_tagref(s, at, ZEVA_XML_WITHIN, r.tag);
            if (idx < 0)
                break;
            ZEVA_spurt_wordrec *cur = &s->words[widx];
            if (cur->no_tagrefs == 0 || idx < cur->tagref)
                cur->tagref = idx;
            cur->no_tagrefs++;
            carried++;
            if (pending)
                at = idx + 1;
        }
    }
    s->pending_tags[0] = s->pending_tags[1] = 0;
}

// Stores one name and value pair and returns the index of its name entry, or -1 when no pair could
// be added. The index counts single entries, not pairs: the value stands at idx + 1 and the tag's
// next pair at idx + 2, which the readers below rely on.
static int _add_att(ZEVA_spurt *s, const char *name, const char *value)
{
    bool unknown;
    int32_t nid = _name_id(ZEVA_voice_adict(s->voice), s->attrdict, name, _len(name), true, &unknown);
    if (unknown)
        ZEVA_error_log3(s->error, "Unknown XML Attribute:", name, "\n");
    int32_t vid = ZUTA_dict_add_entry(s->valdict, value, _len(value));
    int idx = s->no_attribs;
    ZEVA_spurt_attrib *a = ZEVA_spurt_add_attrib(s);
    if (!a)
        return -1;
    a->name = nid;
    a->value = vid;
    return idx;
}

/* strtod of a break time; absent, negative, not a number or infinite give
   0, more than the maximum gives the maximum. */
static float _break_time(const char *text)
{
    double t = strtod(text, NULL);
    // The negated comparison also catches NaN, which fails every comparison. "75" gives 60,
    // "1e999" overflows to infinity and gives 0, and "2s" gives 2 because strtod stops at the
    // first character that is not part of the number.
    if (!(t >= 0.0) || isinf(t))
        return 0.0f;
    return t > ZEVA_XML_MAX_BREAK ? ZEVA_XML_MAX_BREAK : (float)t;
}

// Each break is already limited, but their sum is not: 40 and 30 seconds give 60, not 70.
static float _add_pause(float sum, float t)
{
    float v = sum + t;
    return v > ZEVA_XML_MAX_BREAK ? ZEVA_XML_MAX_BREAK : v;
}

// A break leaves no tag record; it only adds to the pause before or after the words. The
// attributes come as alternating names and values ended by NULL.
static void _start_break(ZEVA_spurt *s, const char **atts)
{
    float time = 0.0f;
    int32_t type = 4;
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) {
        if (_is(atts[i], "time")) {
            time = _break_time(atts[i + 1]);
        } else if (_is(atts[i], "type")) {
            // long may be wider than 32 bits, so the value is clamped before the conversion.
            long v = strtol(atts[i + 1], NULL, 10);
            type = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
        }
    }
    // Times add up on both sides, but the types differ: before the first word the last break's
    // type stays, after it the first one stays, with -1 meaning that none is set yet.
    if (s->no_words == 0) {
        s->pre_pau = _add_pause(s->pre_pau, time);
        s->pre_break = type;
    } else {
        s->pst_pau = _add_pause(s->pst_pau, time);
        if (s->pst_break == -1)
            s->pst_break = type;
    }
}

// Opening a tag ends the word being gathered, so "a<b>c" yields the words a and c. pause and
// speech leave no record, a break goes into the pauses, and any other element gets a tag record
// with its attributes and, spurt excepted, a pending reference for the next word.
static int _start(void *userdata, const char *name, const char **atts)
{
    ZEVA_spurt *s = (ZEVA_spurt *)userdata;
    _add_word(s);
    if (_is(name, _PAUSE) || _is(name, _SPEECH))
        return 1;
    if (_is(name, _BREAK)) {
        _start_break(s, atts);
        return 1;
    }
    bool unknown;
    int32_t id = _name_id(ZEVA_voice_xdict(s->voice), s->tagdict, name, _len(name), true, &unknown);
    if (unknown)
        ZEVA_error_log3(s->error, "Unknown XML:", name, "\n");
    int tidx = s->no_tags;
    ZEVA_spurt_tagrec *tag = ZEVA_spurt_add_tag(s);
    if (!tag)
        return 1;
    tag->id = id;
    int first = -1, count = 0;
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) {
        int a = _add_att(s, atts[i], atts[i + 1]);
        if (a < 0)
            break;
        if (first < 0)
            first = a;
        count++;
    }
    if (_is(name, ZEVA_XML_BOOKMARK)) {
        char off[32];
        // Writes how much pause has been summed up when the mark is met, so a mark before the
        // first word and after breaks of 0.5 and 0.25 seconds gets offset "0.750". It is added
        // behind the attributes from the mark-up, and lookups return the first match, so an offset
        // given there wins.
        ZUTA_ftoa(off, sizeof off, 3, 'f', s->no_words ? s->pst_pau : s->pre_pau);
        int a = _add_att(s, ZEVA_XML_OFFSET, off);
        if (a >= 0) {
            if (first < 0)
                first = a;
            count++;
        }
    }
    s->tags[tidx].attrib = first < 0 ? 0 : first;
    s->tags[tidx].no_attribs = count;
    // The spurt element encloses everything and so gets no reference to a word. Its attributes are
    // found through the tag table, by a search with word index -1.
    if (_is(name, _SPURT))
        return 1;
    int ref = _insert_tagref(s, -1, ZEVA_XML_START, tidx);
    if (ref < 0)
        return 1;
    if (s->pending_tags[1] == 0)
        s->pending_tags[0] = ref;
    s->pending_tags[1]++;
    return 1;
}

static inline int32_t _ref_id(const ZEVA_spurt *s, int ref) { return s->tags[s->tagrefs[ref].tag].id; }

// Closes the innermost open element of that name. If it is the newest pending tag, no word came
// after its start, and its reference leaves the pending run as AFTER. Otherwise the position is
// changed on the last word, or on the pending references while there is no word yet: START becomes
// START_END and WITHIN becomes END.
static int _end(void *userdata, const char *name)
{
    ZEVA_spurt *s = (ZEVA_spurt *)userdata;
    _add_word(s);
    if (_is(name, _PAUSE) || _is(name, _SPEECH) || _is(name, _BREAK) || _is(name, _SPURT))
        return 1;
    // Looked up without adding: a name neither dictionary holds was never opened, so its end tag
    // is ignored.
    int32_t id = _name_id(ZEVA_voice_xdict(s->voice), s->tagdict, name, _len(name), false, NULL);
    if (!id)
        return 1;
    int32_t *pend = s->pending_tags;
    if (pend[1] > 0 && _ref_id(s, pend[0] + pend[1] - 1) == id) {
        /* closed with no word inside */
        int ref = pend[0] + pend[1] - 1;
        s->tagrefs[ref].pos = ZEVA_XML_AFTER;
        pend[1]--;
        if (s->no_words > 0) {
            /* it joins the end of the previous word's run, in front of the
               references still pending */
            ZEVA_spurt_wordrec *w = &s->words[s->no_words - 1];
            // In "x<a><b></b>y" x has no references, a is at 0 and b at 1. Closing b moves it to 0
            // as x's run, a shifts to 1, and the pending run becomes start 1, count 1. Without the
            // move a would sit inside x's run.
            int to = w->no_tagrefs > 0 ? w->tagref + w->no_tagrefs : pend[0];
            if (to > ref)
                to = ref;
            _move_tagref(s, ref, to);
            if (w->no_tagrefs == 0)
                w->tagref = to;
            w->no_tagrefs++;
            pend[0] = pend[1] > 0 ? to + 1 : 0;
        } else if (pend[1] == 0) {
            // Nothing else is open before the first word, so the reference joins the leading run,
            // which the writer reads for the marks of the opening pause.
            int32_t *lead = s->lead_tags;
            int to = lead[1] > 0 ? lead[0] + lead[1] : ref;
            if (to > ref)
                to = ref;
            _move_tagref(s, ref, to);
            if (lead[1] == 0)
                lead[0] = to;
            lead[1]++;
            pend[0] = 0;
        } else {
            /* the last reference of the array: dropped */
            memmove(&s->tagrefs[ref], &s->tagrefs[ref + 1], sizeof(ZEVA_spurt_tagref) * (size_t)(s->no_tagrefs - ref - 1));
            // An outer tag is still open before the first word, so the closed one can join neither
            // run. Its tag record stays, and a search with word index -1 still finds its
            // attributes.
            s->no_tagrefs--;
            memset(&s->tagrefs[s->no_tagrefs], 0, sizeof(ZEVA_spurt_tagref));
        }
        return 1;
    }
    if (s->no_words == 0) {
        // A tag closed out of order, as a in "<a><b></a>", stays in the pending run, so the first
        // word still receives it, marked START_END. All pending references of that name are
        // changed.
        for (int i = pend[0]; i < pend[0] + pend[1]; i++) {
            if (_ref_id(s, i) != id)
                continue;
            int32_t &pos = s->tagrefs[i].pos;
            if (pos == ZEVA_XML_START)
                pos = ZEVA_XML_START_END;
            else if (pos != ZEVA_XML_START_END)
                pos = ZEVA_XML_END;
        }
        return 1;
    }
    const ZEVA_spurt_wordrec *w = &s->words[s->no_words - 1];
    // Runs from the back because inner tags follow outer ones. In "<a><a>x</a></a>" the first end
    // tag closes the second reference; the next one finds that START_END, passes over it and
    // closes the first.
    for (int i = w->tagref + w->no_tagrefs - 1; i >= w->tagref && w->no_tagrefs > 0; i--) {
        if (_ref_id(s, i) != id)
            continue;
        int32_t &pos = s->tagrefs[i].pos;
        if (pos == ZEVA_XML_START) {
            pos = ZEVA_XML_START_END;
            break;
        }
        if (pos == ZEVA_XML_WITHIN) {
            pos = ZEVA_XML_END;
            break;
        }
    }
    return 1;
}

static inline bool _white(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Splits text at white space. A word grows in wordtext across calls and ends only at white space,
// a tag or the end of the parse, so "ab&amp;c" arrives in pieces and still becomes the one word
// "ab&c".
static int _chardata(void *userdata, const char *text, int len)
{
    ZEVA_spurt *s = (ZEVA_spurt *)userdata;
    /* CDATA sections contribute no text to an utterance */
    if (ZUTA_tpxml_in_cdata(s->tpxml))
        return 1;
    int i = 0;
    while (i < len) {
        int j = i;
        if (_white(text[i])) {
            while (j < len && _white(text[j]))
                j++;
            _add_word(s);
        } else {
            while (j < len && !_white(text[j]))
                j++;
            /* a '<' the tokenizer could not read as mark-up (a loose one,
               what is left of a broken tag) never starts a word, so that
               no mark-up is spoken */
            if (ZUTA_dystr_sz(s->wordtext) == 0)
                while (i < j && text[i] == '<')
                    i++;
            // A run made up of '<' alone is skipped whole and appends nothing. Within a word the
            // character is kept, and an escaped one comes through _entity, so it may also start a
            // word.
            ZUTA_dystr_append(s->wordtext, text + i, j - i);
        }
        i = j;
    }
    return 1;
}

/* The five predefined references are the writer's escapes and read back
   as their characters; any other reference contributes no text. */
static int _entity(void *userdata, const char *text, int len)
{
    ZEVA_spurt *s = (ZEVA_spurt *)userdata;
    char c = (char)ZUTA_tpxml_predefined_entity(text, len);
    if (c)
        ZUTA_dystr_append(s->wordtext, &c, 1);
    return 1;
}

// ZEVA_spurt_parse installs no handlers itself, so this must have run on the tokenizer before the
// first parse.
void ZEVA_spurt_xml_handlers(ZEVA_spurt *spurt)
{
    if (!spurt || !spurt->tpxml)
        return;
    ZUTA_tpxml_set_userdata(spurt->tpxml, spurt);
    ZUTA_tpxml_set_element_handler(spurt->tpxml, _start, _end);
    ZUTA_tpxml_set_character_data_handler(spurt->tpxml, _chardata);
    ZUTA_tpxml_set_entity_handler(spurt->tpxml, _entity);
    ZUTA_tpxml_set_value_entities(spurt->tpxml, 1);
}

/* "<spurt" followed by a blank, tab, line break or '>' within the first len
   bytes; NULL when there is none. */
static const char *_find_spurt(const char *buf, int len)
{
    const char *p = buf;
    const char *end = buf + len;
    // At least seven bytes must remain, and memchr leaves out the last six, so lt[6] always lies
    // within the buffer. The shortest match, "<spurt>", is exactly seven bytes; "<spurts>" fails
    // on the character after the name.
    while (p + 6 < end) {
        const char *lt = (const char *)memchr(p, '<', (size_t)(end - p - 6));
        if (!lt)
            return NULL;
        if (!memcmp(lt + 1, "spurt", 5)) {
            char c = lt[6];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>')
                return lt;
        }
        p = lt + 1;
    }
    return NULL;
}

const char *ZEVA_spurt_parse(ZEVA_spurt *spurt, const char *buf, int len)
{
    if (!buf || !spurt)
        return ZUTA_EMPTY_STRING;
    // A spurt takes one parse until it is cleared, which is why the synthesis driver calls
    // ZEVA_spurt_clear first.
    if (spurt->status != ZEVA_SPURT_EMPTY) {
        ZEVA_error_log(spurt->error, "XML_Parse: Spurt not empty\n");
        return ZUTA_EMPTY_STRING;
    }
    /* the search stops at a NUL as well as at len */
    int n = len < 0 ? (int)strlen(buf) : ZUTA_strnlen(buf, len);
    const char *at = _find_spurt(buf, n);
    // The status stays ZEVA_SPURT_EMPTY here, so text without a spurt element does not count as
    // parsed.
    if (!at || !spurt->tpxml)
        return ZUTA_EMPTY_STRING;
    spurt->status = ZEVA_SPURT_XML_START;
    ZUTA_dystr_clear(spurt->wordtext);
    ZUTA_tpxml_reset(spurt->tpxml);
    ZUTA_tpxml_reset_sections(spurt->tpxml);
    /* never past the NUL, whatever len says: the rest is not text */
    int feed = (int)(buf + n - at);
    /* a tag the text ends inside is not text either: no mark-up is spoken */
    int open = ZUTA_tpxml_open_tag(at, feed);
    // For "<spurt>hi <mar" the feed ends before "<mar", and "hi" is still spoken.
    if (open >= 0)
        feed = open;
    ZUTA_tpxml_parse(spurt->tpxml, at, feed, 1);
    /* the text may end in a word with nothing after it (also one just
       before a section the text ends in: the section's own text never
       reaches the word) */
    _add_word(spurt);
    int bad = ZUTA_tpxml_utf8_error(spurt->tpxml);
    if (bad >= 0) {
        char num[32];
        // The tokenizer counts from the spurt element, the message from the start of the caller's
        // buffer: with 3 bytes in front of the element, offset 10 is reported as 13.
        ZUTA_itoa((int32_t)(bad + (at - buf)), num, sizeof num);
        ZEVA_error_log3(spurt->error, "XML_Parse: invalid UTF-8 at byte ", num, ", rest not parsed\n");
        /* the text was cut: failure, not success */
        spurt->error_type = ZEVA_ERROR;
    }
    ZUTA_tpxml_reset(spurt->tpxml);
    // Set after a UTF-8 error too: the words read before the bad byte are kept, and error_type
    // alone carries the failure.
    spurt->status = ZEVA_SPURT_XML_END;
    return at;
}

const char *ZEVA_spurt_tag_name(const ZEVA_spurt *s, int id)
{
    if (!s)
        return ZUTA_EMPTY_STRING;
    return id < 1 ? ZUTA_dict_lookup_index(s->tagdict, id) : ZUTA_dict_lookup_index(ZEVA_voice_xdict(s->voice), id);
}

const char *ZEVA_spurt_attrib_name(const ZEVA_spurt *s, int id)
{
    if (!s)
        return ZUTA_EMPTY_STRING;
    return id < 1 ? ZUTA_dict_lookup_index(s->attrdict, id) : ZUTA_dict_lookup_index(ZEVA_voice_adict(s->voice), id);
}

// Unlike names, values are stored only in the utterance's dictionary, so no sign test is needed.
const char *ZEVA_spurt_attrib_value(const ZEVA_spurt *s, int id)
{
    return s ? ZUTA_dict_lookup_index(s->valdict, id) : ZUTA_EMPTY_STRING;
}

/* Value of attribute aid among the pairs of tag t, NULL when it has none. */
static const char *_tag_value(const ZEVA_spurt *s, const ZEVA_spurt_tagrec *t, int32_t aid)
{
    // An aid of 0, an attribute name nobody has stored, skips the loop and so counts as absent.
    // no_attribs of the tag counts pairs, that of the spurt single entries, hence the factor 2 and
    // the check on i + 1.
    for (int k = 0; aid && k < t->no_attribs; k++) {
        int i = t->attrib + 2 * k;
        if (i + 1 >= s->no_attribs)
            break;
        if (s->attribs[i] == aid)
            return ZEVA_spurt_attrib_value(s, s->attribs[i + 1]);
    }
    return NULL;
}

const char *ZEVA_spurt_search_tag_attrib_type(const ZEVA_spurt *s, int widx, const char *tagstr, int len_t,
                                              const char *attstr, int len_a, int *type)
{
    int dummy;
    if (!type)
        type = &dummy;
    *type = ZEVA_XML_AFTER;
    if (!s || !tagstr || !attstr || widx < -1 || widx >= s->no_words)
        return ZUTA_EMPTY_STRING;
    int32_t tid = _name_id(ZEVA_voice_xdict(s->voice), s->tagdict, tagstr, len_t, false, NULL);
    int32_t aid = _name_id(ZEVA_voice_adict(s->voice), s->attrdict, attstr, len_a, false, NULL);
    if (!tid)
        return ZUTA_EMPTY_STRING;
    // This form looks through the tags in document order and leaves the position at
    // ZEVA_XML_AFTER, since there is no word to relate it to.
    if (widx == -1) {
        for (int t = 0; t < s->no_tags; t++) {
            if (s->tags[t].id != tid)
                continue;
            const char *v = _tag_value(s, &s->tags[t], aid);
            if (v)
                return v;
        }
        return ZUTA_EMPTY_STRING;
    }
    const ZEVA_spurt_wordrec *w = &s->words[widx];
    // Enclosing tags come first in a word's run, so when nested elements of the same name both
    // carry the attribute, the outer value is returned. The position is set for every matching
    // element, even one without the attribute, so "" with a position other than AFTER means that
    // the element is there but the attribute is not.
    for (int k = 0; k < w->no_tagrefs; k++) {
        const ZEVA_spurt_tagref *r = &s->tagrefs[w->tagref + k];
        const ZEVA_spurt_tagrec *t = &s->tags[r->tag];
        if (t->id != tid)
            continue;
        *type = r->pos;
        const char *v = _tag_value(s, t, aid);
        if (v)
            return v;
    }
    return ZUTA_EMPTY_STRING;
}

const char *ZEVA_spurt_search_tag_attrib(const ZEVA_spurt *s, int widx, const char *tagstr, int len_t,
                                         const char *attstr, int len_a, int *closed)
{
    int type;
    const char *v = ZEVA_spurt_search_tag_attrib_type(s, widx, tagstr, len_t, attstr, len_a, &type);
    if (closed)
        *closed = type == ZEVA_XML_AFTER ? 1 : 0;
    return v;
}

int ZEVA_spurt_no_tags(const ZEVA_spurt *s) { return s ? s->no_tags : 0; }

static inline const ZEVA_spurt_tagrec *_tag(const ZEVA_spurt *s, int tidx)
{
    return s && tidx >= 0 && tidx < s->no_tags ? &s->tags[tidx] : NULL;
}

const char *ZEVA_spurt_tag(const ZEVA_spurt *s, int tidx)
{
    const ZEVA_spurt_tagrec *t = _tag(s, tidx);
    return t ? ZEVA_spurt_tag_name(s, t->id) : ZUTA_EMPTY_STRING;
}

int ZEVA_spurt_tag_no_attribs(const ZEVA_spurt *s, int tidx)
{
    const ZEVA_spurt_tagrec *t = _tag(s, tidx);
    return t ? t->no_attribs : 0;
}

// Gives the k-th pair of a tag as a pointer to its name id, with the value id right behind it, or
// NULL when any index is out of range.
static const int32_t *_pair(const ZEVA_spurt *s, int tidx, int k)
{
    const ZEVA_spurt_tagrec *t = _tag(s, tidx);
    if (!t || k < 0 || k >= t->no_attribs || t->attrib + 2 * k + 1 >= s->no_attribs)
        return NULL;
    return &s->attribs[t->attrib + 2 * k];
}

const char *ZEVA_spurt_tag_attrib_name(const ZEVA_spurt *s, int tidx, int k)
{
    const int32_t *p = _pair(s, tidx, k);
    return p ? ZEVA_spurt_attrib_name(s, p[0]) : ZUTA_EMPTY_STRING;
}

const char *ZEVA_spurt_tag_attrib_value(const ZEVA_spurt *s, int tidx, int k)
{
    const int32_t *p = _pair(s, tidx, k);
    return p ? ZEVA_spurt_attrib_value(s, p[1]) : ZUTA_EMPTY_STRING;
}

static const ZEVA_spurt_tagref *_word_ref(const ZEVA_spurt *s, int widx, int k)
{
    if (!s || widx < 0 || widx >= s->no_words)
        return NULL;
    const ZEVA_spurt_wordrec *w = &s->words[widx];
    if (k < 0 || k >= w->no_tagrefs || w->tagref + k >= s->no_tagrefs)
        return NULL;
    return &s->tagrefs[w->tagref + k];
}

int ZEVA_spurt_word_no_tagrefs(const ZEVA_spurt *s, int widx)
{
    return s && widx >= 0 && widx < s->no_words ? s->words[widx].no_tagrefs : 0;
}

int ZEVA_spurt_word_tagref_tag(const ZEVA_spurt *s, int widx, int k)
{
    const ZEVA_spurt_tagref *r = _word_ref(s, widx, k);
    return r ? r->tag : -1;
}

int ZEVA_spurt_word_tagref_pos(const ZEVA_spurt *s, int widx, int k)
{
    const ZEVA_spurt_tagref *r = _word_ref(s, widx, k);
    return r ? r->pos : -1;
}

// run holds a start index and a count, the form shared by lead_tags and pending_tags.
static int _run_tag(const ZEVA_spurt *s, const int32_t *run, int k)
{
    if (!s || k < 0 || k >= run[1] || run[0] + k >= s->no_tagrefs)
        return -1;
    return s->tagrefs[run[0] + k].tag;
}

int ZEVA_spurt_no_lead_tags(const ZEVA_spurt *s) { return s ? s->lead_tags[1] : 0; }
int ZEVA_spurt_lead_tag(const ZEVA_spurt *s, int k) { return s ? _run_tag(s, s->lead_tags, k) : -1; }
int ZEVA_spurt_no_pending_tags(const ZEVA_spurt *s) { return s ? s->pending_tags[1] : 0; }
int ZEVA_spurt_pending_tag(const ZEVA_spurt *s, int k) { return s ? _run_tag(s, s->pending_tags, k) : -1; }
int ZEVA_spurt_pre_break(const ZEVA_spurt *s) { return s ? s->pre_break : 0; }
