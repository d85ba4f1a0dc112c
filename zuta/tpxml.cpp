/* XML tokenizer: 17 anchored PCRE patterns tried in a fixed order decide
   what each piece of input becomes. The patterns use possessive and
   non-backtracking forms wherever the match is unique anyway, so matching
   costs time linear in the token (no nested-quantifier blow-up, no stack
   growth per attribute); the match and recursion limits catch the rest. */
#include "zuta/tpxml.h"

#include <pcre.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/dystr.h"
#include "zuta/dystrarray.h"
#include "zuta/voidparray.h"

enum { _NAME_MAX = 32, _VALUE_MAX = 512, _LOOKAHEAD = 1024, _OVECTOR = 30 };
/* Longest loose tag and document type declaration recognised. Both produce
   no events; their unquoted or nested forms could otherwise make every '<'
   inside a long unterminated one scan to its end again. */
enum { _LOOSE_MAX = _LOOKAHEAD, _DOCTYPE_MAX = _LOOKAHEAD };

struct ZUTA_tpxml {
    ZUTA_dystr *tagname;
    ZUTA_voidparray *atts;   /* name0, value0, ..., NULL */
    ZUTA_dystrarray *names;
    ZUTA_dystrarray *values;
    uint32_t compiled;
    pcre *regex[ZUTA_TPXML_NO_REGEXS + 1];
    pcre_extra limits[ZUTA_TPXML_NO_REGEXS];
    uint32_t in_comment;
    uint32_t in_cdata;
    ZUTA_dystr *input;
    void *userdata;
    ZUTA_tpxml_chardata_handler chardata;
    ZUTA_tpxml_chardata_handler entity;
    ZUTA_tpxml_start_handler start;
    ZUTA_tpxml_end_handler end;
    ZUTA_tpxml_cdata_handler cdata_start;
    ZUTA_tpxml_cdata_handler cdata_end;
    uint32_t bytes;
    uint32_t chars;
    /* bytes of input known to be valid UTF-8 (a character cut by a chunk
       boundary waits for the next feed) */
    int32_t checked;
    int32_t received; /* bytes received since reset, for error offsets */
    int32_t bad_utf8; /* -1 or offset among the received bytes */
    /* last search for a section close: from where, what was found (-1 none) */
    int32_t close_from, close_at;
    const char *close_seq;
    /* processing-instruction ends by start of body, from pi_base on (see
       _pi_end); empty until a "<?" is met */
    std::vector<int32_t> *pi_ends;
    int32_t pi_base;
    int32_t next_gt; /* a '>' at or after the last query; -1 none, -2 unknown */
    uint32_t value_entities;
    std::string *decoded; /* one value with its references decoded */
};

/* XML 1.0 name-start characters and name characters (without U+00B7,
   U+0300-036F and U+203F-2040). */
#define _U "\\x{C0}-\\x{D6}\\x{D8}-\\x{F6}\\x{F8}-\\x{2FF}\\x{370}-\\x{37D}\\x{37F}-\\x{1FFF}" \
           "\\x{200C}-\\x{200D}\\x{2070}-\\x{218F}\\x{2C00}-\\x{2FEF}\\x{3001}-\\x{D7FF}"     \
           "\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFFD}\\x{10000}-\\x{EFFFF}"
#define _NS "[a-zA-Z_:" _U "]"
#define _NC "[-a-zA-Z0-9._:" _U "]"
#define _NAME _NS _NC "*+"
#define _WS "[\\n\\r\\s]"
/* Processing instruction body: the '?' that does not end it takes the
   next character along, so the split into pieces is unique. */
#define _PI "<\\?(?:[^?]++|\\?[^>])*+\\?>"
#define _ATTR _WS "++" _NAME _WS "*+=" _WS "*+(?:\"[^\"]*+\"|'[^']*+')"

static const char *const _PATTERNS[ZUTA_TPXML_NO_REGEXS] = {
    "^(<!--)",
    "^(-->)",
    "^(<!\\[CDATA\\[)",
    "^(\\]\\]>)",
    "^(" _PI ")",
    "^(<!DOCTYPE" _WS "+(" _NS _NC "*)" _WS "++"
    "(SYSTEM" _WS "+(\"[^\"]*\"|'[^']*')|PUBLIC" _WS "+(\"[-\\s\\r\\na-zA-Z0-9'()+,./:=?;!*#@$_%]*\""
    "|'[-\\s\\r\\na-zA-Z0-9()+,./:=?;!*#@$_%]*'|)" _WS "+(\"[^\"]*\"|'[^']*'))?" _WS "*+"
    "(\\[" _WS "*(<![^>]*(\"[^\"]*\"|'[^']*')?" _WS "*>" _WS "*|" _PI _WS "*|%\\w+;" _WS "*)*\\])?"
    _WS "*>)",
    "(^<" _NAME "(?:" _ATTR ")*+" _WS "*+/\\s*+>)",
    "(^</" _NAME _WS "*+>)",
    "(^<" _NAME "(?:" _ATTR ")*+" _WS "*+>)",
    "(^<[a-zA-Z_][-a-zA-Z0-9_]*+(?:" _WS "++[a-zA-Z_][-a-zA-Z0-9_]*+(?:" _WS "*+=(?:" _WS
    "*+['\"][^'\"]*+['\"]|[^\\n\\r\\s'\">]*+))?)*+" _WS "*+>)",
    "^&(\\#?\\w++);",
    "(^[\\h\\v]++)",
    "(^[^\\h\\v<>&\\]-]++)",
    "^([<>&\\]-])",
    "^([\\v]+)",
    "^([\\h]+)",
    "^([-+=/@])",
};

/* PCRE's \s: the separators inside tags. */
static inline bool _space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int ZUTA_tpxml_setup_regex(ZUTA_tpxml *t)
{
    if (!t)
        return 0;
    int ok = 1;
    for (int i = 0; i < ZUTA_TPXML_NO_REGEXS; i++) {
        const char *err = NULL;
        int erroff = 0;
        int opt = PCRE_UTF8 | (i == ZUTA_TPXML_DOCTYPE ? PCRE_DOTALL : 0);
        if (!t->regex[i])
            t->regex[i] = pcre_compile(_PATTERNS[i], opt, &err, &erroff, NULL);
        if (!t->regex[i])
            ok = 0;
        pcre_extra *x = &t->limits[i];
        memset(x, 0, sizeof *x);
        x->flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        x->match_limit = ZUTA_TPXML_MATCH_LIMIT;
        x->match_limit_recursion = ZUTA_TPXML_RECURSION_LIMIT;
    }
    t->regex[ZUTA_TPXML_NO_REGEXS] = NULL;
    t->compiled = 1;
    return ok;
}

ZUTA_tpxml *ZUTA_tpxml_new(void)
{
    ZUTA_tpxml *t = (ZUTA_tpxml *)ZUTA_calloc(sizeof(ZUTA_tpxml), 1);
    if (!t)
        return NULL;
    t->tagname = ZUTA_dystr_newcustom(NULL, 32, 32, 32);
    t->atts = ZUTA_voidparray_newcustom(10, 8, 10);
    t->names = ZUTA_dystrarray_newcustom(0, 320, 32, 32, 320);
    t->values = ZUTA_dystrarray_newcustom(0, 5120, 512, 512, 5120);
    t->input = ZUTA_dystr_newcustom(NULL, 4096, 8, 4096);
    t->pi_ends = new (std::nothrow) std::vector<int32_t>();
    t->decoded = new (std::nothrow) std::string();
    t->bad_utf8 = -1;
    t->close_from = -1;
    if (!t->tagname || !t->atts || !t->names || !t->values || !t->input || !t->pi_ends || !t->decoded) {
        ZUTA_tpxml_delete(t);
        return NULL;
    }
    ZUTA_tpxml_setup_regex(t);
    return t;
}

void ZUTA_tpxml_delete(ZUTA_tpxml *t)
{
    if (!t)
        return;
    if (t->compiled)
        for (int i = 0; i < ZUTA_TPXML_NO_REGEXS; i++)
            if (t->regex[i])
                pcre_free(t->regex[i]);
    ZUTA_dystr_delete(t->tagname);
    ZUTA_voidparray_delete(t->atts);
    ZUTA_dystrarray_delete(t->names);
    ZUTA_dystrarray_delete(t->values);
    ZUTA_dystr_delete(t->input);
    delete t->pi_ends;
    delete t->decoded;
    ZUTA_free(t);
}

void ZUTA_tpxml_set_userdata(ZUTA_tpxml *t, void *userdata)
{
    if (t)
        t->userdata = userdata;
}

void ZUTA_tpxml_set_element_handler(ZUTA_tpxml *t, ZUTA_tpxml_start_handler start, ZUTA_tpxml_end_handler end)
{
    if (t) {
        t->start = start;
        t->end = end;
    }
}

void ZUTA_tpxml_set_character_data_handler(ZUTA_tpxml *t, ZUTA_tpxml_chardata_handler f)
{
    if (t)
        t->chardata = f;
}

void ZUTA_tpxml_set_entity_handler(ZUTA_tpxml *t, ZUTA_tpxml_chardata_handler f)
{
    if (t)
        t->entity = f;
}

void ZUTA_tpxml_set_cdata_section_handler(ZUTA_tpxml *t, ZUTA_tpxml_cdata_handler start, ZUTA_tpxml_cdata_handler end)
{
    if (t) {
        t->cdata_start = start;
        t->cdata_end = end;
    }
}

void ZUTA_tpxml_set_value_entities(ZUTA_tpxml *t, int on)
{
    if (t)
        t->value_entities = on != 0;
}

int ZUTA_tpxml_predefined_entity(const char *ref, int len)
{
    static const struct {
        const char *ref;
        char c;
    } known[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto &k : known)
        if (len == (int)strlen(k.ref) && memcmp(ref, k.ref, (size_t)len) == 0)
            return (unsigned char)k.c;
    return 0;
}

void ZUTA_tpxml_reset(ZUTA_tpxml *t)
{
    if (!t)
        return;
    ZUTA_dystr_clear(t->input);
    t->bytes = t->chars = 0;
    t->checked = t->received = 0;
    t->bad_utf8 = -1;
    t->close_from = -1;
}

void ZUTA_tpxml_reset_sections(ZUTA_tpxml *t)
{
    if (t)
        t->in_comment = t->in_cdata = 0;
}

int ZUTA_tpxml_utf8_error(const ZUTA_tpxml *t) { return t ? t->bad_utf8 : -1; }
int ZUTA_tpxml_in_comment(const ZUTA_tpxml *t) { return t ? (int)t->in_comment : 0; }
int ZUTA_tpxml_in_cdata(const ZUTA_tpxml *t) { return t ? (int)t->in_cdata : 0; }
unsigned int ZUTA_tpxml_bytes_consumed(const ZUTA_tpxml *t) { return t ? t->bytes : 0; }
unsigned int ZUTA_tpxml_chars_consumed(const ZUTA_tpxml *t) { return t ? t->chars : 0; }

void **ZUTA_tpxml_get_regexs(ZUTA_tpxml *t) { return t && t->compiled ? (void **)t->regex : NULL; }

int ZUTA_tpxml_get_no_compiled_regexs(const ZUTA_tpxml *t)
{
    if (!t || !t->compiled)
        return 0;
    int n = 0;
    while (t->regex[n])
        n++;
    return n;
}

int ZUTA_tpxml_get_compiled_regex_sz(const ZUTA_tpxml *t, int i)
{
    if (!t || !t->compiled || i < 0 || i >= ZUTA_tpxml_get_no_compiled_regexs(t))
        return 0;
    size_t sz = 0;
    if (pcre_fullinfo(t->regex[i], NULL, PCRE_INFO_SIZE, &sz) != 0)
        return 0;
    return (int)sz;
}

void ZUTA_tpxml_get_compiled_regex(const ZUTA_tpxml *t, int i, ZUTA_fixedbuf *buf)
{
    int sz = ZUTA_tpxml_get_compiled_regex_sz(t, i);
    if (sz > 0 && buf && buf->bytes && buf->size >= (uint32_t)sz)
        memcpy(buf->bytes, t->regex[i], (size_t)sz);
}

const char *ZUTA_get_keyval(const char *text, int len, const char **name, int *namelen, const char **value,
                            int *valuelen)
{
    if (!text || len < 1)
        return NULL;
    int i = 0;
    while (i < len && _space(text[i]))
        i++;
    const char *nm = text + i;
    int e = ZUTA_strlen_equals(nm, len - i);
    if (i + e >= len || nm[e] != '=')
        return NULL;
    int nl = 0;
    while (nl < e && !_space(nm[nl]))
        nl++;
    int j = i + e + 1;
    while (j < len && _space(text[j]))
        j++;
    if (j >= len || (text[j] != '"' && text[j] != '\''))
        return NULL;
    char q = text[j++];
    const char *close = (const char *)memchr(text + j, q, (size_t)(len - j));
    if (!close)
        return NULL;
    if (name)
        *name = nm;
    if (namelen)
        *namelen = nl;
    if (value)
        *value = text + j;
    if (valuelen)
        *valuelen = (int)(close - (text + j));
    return close + 1;
}

/* Bytes of s (len bytes of sound UTF-8) kept under a cap of max: a cut
   never splits a character, or the kept text would not read back. */
static int _cap(const char *s, int len, int max)
{
    if (len <= max)
        return len;
    int n = max;
    while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80)
        n--;
    return n;
}

/* The value with its five predefined references decoded; others stay. */
static const std::string &_decode(ZUTA_tpxml *t, const char *v, int len)
{
    std::string &d = *t->decoded;
    d.clear();
    for (int i = 0; i < len; i++) {
        int c = 0, k = i;
        if (v[i] == '&') {
            const void *semi = memchr(v + i, ';', (size_t)(len - i < 7 ? len - i : 7));
            if (semi) {
                k = (int)((const char *)semi - v);
                c = ZUTA_tpxml_predefined_entity(v + i, k - i + 1);
            }
        }
        if (c) {
            d += (char)c;
            i = k;
        } else {
            d += v[i];
        }
    }
    return d;
}

/* Name of a tag token: after '<' and '/', up to the first separator, then
   without a final '>' and '/'; at most 32 bytes kept. Returns the length of
   the name as it stands in the token. */
static int _read_tagname(ZUTA_tpxml *t, const char *tok, int len)
{
    int p = 0;
    if (p < len && tok[p] == '<')
        p++;
    if (p < len && tok[p] == '/')
        p++;
    int n = 0;
    while (p + n < len && !_space(tok[p + n]))
        n++;
    int keep = n;
    if (keep > 0 && tok[p + keep - 1] == '>')
        keep--;
    if (keep > 0 && tok[p + keep - 1] == '/')
        keep--;
    ZUTA_dystr_replace(t->tagname, tok + p, _cap(tok + p, keep, _NAME_MAX));
    return p + keep;
}

static void _read_attributes(ZUTA_tpxml *t, const char *tok, int len, int from)
{
    ZUTA_voidparray_clear(t->atts);
    ZUTA_dystrarray_clearcustom(t->names, 0, 32);
    ZUTA_dystrarray_clearcustom(t->values, 0, 512);
    int n = 0;
    const char *p = tok + from;
    const char *e = tok + len;
    while (p < e) {
        const char *nm, *val;
        int nl, vl;
        const char *next = ZUTA_get_keyval(p, (int)(e - p), &nm, &nl, &val, &vl);
        if (!next)
            break;
        ZUTA_dystrarray_add(t->names, nm, _cap(nm, nl, _NAME_MAX));
        if (t->value_entities) {
            /* the cap counts decoded bytes, so a value written back escaped
               reads back whole */
            try {
                const std::string &d = _decode(t, val, vl);
                ZUTA_dystrarray_add(t->values, d.data(), _cap(d.data(), (int)d.size(), _VALUE_MAX));
            } catch (...) {
                ZUTA_dystrarray_add(t->values, val, 0);
            }
        } else {
            ZUTA_dystrarray_add(t->values, val, _cap(val, vl, _VALUE_MAX));
        }
        n++;
        p = next;
    }
    /* pointers only once both arrays are complete: adding may move them */
    const char *nm = n ? ZUTA_dystrarray_idx(t->names, 0) : NULL;
    const char *val = n ? ZUTA_dystrarray_idx(t->values, 0) : NULL;
    for (int i = 0; i < n && nm && val; i++) {
        ZUTA_voidparray_add(t->atts, (void *)nm);
        ZUTA_voidparray_add(t->atts, (void *)val);
        nm = ZUTA_dystrarray_next(t->names, nm);
        val = ZUTA_dystrarray_next(t->values, val);
    }
    ZUTA_voidparray_add(t->atts, NULL);
}

/* Offset (from p) of the next closing sequence at or after p in the r bytes
   left, -1 when none; the last search is remembered, so a long unclosed
   section costs one scan rather than one per token. */
static int _find_close(ZUTA_tpxml *t, const char *buf, int p, int r, const char *seq)
{
    if (t->close_seq == seq && t->close_from >= 0 && t->close_from <= p &&
        (t->close_at < 0 || t->close_at >= p))
        return t->close_at < 0 ? -1 : t->close_at - p;
    const void *hit = r >= 3 ? memmem(buf + p, (size_t)r, seq, 3) : NULL;
    t->close_seq = seq;
    t->close_from = p;
    t->close_at = hit ? (int)((const char *)hit - buf) : -1;
    return t->close_at < 0 ? -1 : t->close_at - p;
}

/* End of the processing instruction whose body starts at b, -1 when it has
   none. A body is a run of characters other than '?' and of '?' followed by
   any character but '>', so from any start the scan is unique and its
   result depends only on where it stands: one backward pass gives every
   start at once, and unclosed "<?" cost nothing each. */
static int _pi_end(ZUTA_tpxml *t, const char *buf, int size, int b)
{
    std::vector<int32_t> &e = *t->pi_ends;
    if (e.empty() || b < t->pi_base) {
        t->pi_base = b;
        try {
            e.assign((size_t)(size - b) + 2, -1);
        } catch (...) {
            e.clear(); /* no memory: no processing instruction either */
            return -1;
        }
        for (int i = size - 1; i >= b; i--) {
            int32_t &v = e[(size_t)(i - b)];
            if (buf[i] != '?')
                v = e[(size_t)(i - b) + 1];
            else if (i + 1 < size && buf[i + 1] == '>')
                v = i + 2;
            else if (i + 1 < size)
                v = e[(size_t)(i - b) + 2];
        }
    }
    return b < size ? e[(size_t)(b - t->pi_base)] : -1;
}

/* Which pattern matches at p and how long the token is; -1 when none. */
static int _match(ZUTA_tpxml *t, const char *buf, int size, int p, int *len)
{
    int ov[_OVECTOR];
    const char *s = buf + p;
    int r = size - p;
    /* patterns 0-10 begin with one fixed byte: skip those that cannot match */
    int first = 0;
    char c = s[0];
    if (c != '<' && c != '-' && c != ']' && c != '&')
        first = ZUTA_TPXML_SPACE;
    for (int i = first; i <= ZUTA_TPXML_MARKUP_CHAR; i++) {
        if (!t->regex[i])
            continue;
        int sub = r;
        if (i == ZUTA_TPXML_LOOSE_TAG && sub > _LOOSE_MAX)
            sub = _LOOSE_MAX;
        if (i == ZUTA_TPXML_DOCTYPE) {
            if (sub > _DOCTYPE_MAX)
                sub = _DOCTYPE_MAX;
            /* it ends in '>': without one in reach it cannot match */
            if (t->next_gt == -2 || (t->next_gt >= 0 && t->next_gt < p)) {
                const void *gt = memchr(s, '>', (size_t)r);
                t->next_gt = gt ? (int)((const char *)gt - buf) : -1;
            }
            if (t->next_gt < 0 || t->next_gt >= p + sub)
                continue;
        }
        if (i == ZUTA_TPXML_PI) {
            if (r < 4 || s[1] != '?')
                continue;
            int e = _pi_end(t, buf, size, p + 2);
            if (e < 0)
                continue;
            sub = e - p; /* the pattern now only confirms the one candidate */
        }
        /* the possessive patterns cost a few steps per byte of the token,
           so a long one is never refused only for being long; the document
           type declaration keeps the fixed limit */
        unsigned long lim = ZUTA_TPXML_MATCH_LIMIT;
        if (i != ZUTA_TPXML_DOCTYPE && 8UL * (unsigned long)sub > lim)
            lim = 8UL * (unsigned long)sub;
        t->limits[i].match_limit = lim;
        int rc = pcre_exec(t->regex[i], &t->limits[i], s, sub, 0, PCRE_ANCHORED | PCRE_NO_UTF8_CHECK, ov, _OVECTOR);
        /* rc < 0 is no match, and so is any error (limits included) */
        if (rc >= 0 && ov[1] > 0) {
            *len = ov[1];
            return i;
        }
    }
    *len = 0;
    return -1;
}

static int _count_chars(const char *s, int len)
{
    int n = 0;
    for (int i = 0; i < len; i += ZUTA_u8_seqlen(s + i))
        n++;
    return n;
}

/* Tokenizes buf[0 .. size); stops once limit bytes are consumed (limit < 0:
   no limit). Returns the bytes consumed. */
static int _tokenize(ZUTA_tpxml *t, const char *buf, int size, int limit)
{
    int p = 0, r = size, c = 0;
    t->close_from = -1;
    t->pi_ends->clear();
    t->next_gt = -2; /* unknown until first needed */
    while (r >= 1) {
        int L;
        int kind = -1;
        /* inside a section only its close matters: the text up to it goes
           at once; with no close and no more input, all of the rest */
        const char *close = t->in_cdata ? "]]>" : t->in_comment ? "-->" : NULL;
        int k = close ? _find_close(t, buf, p, r, close) : -1;
        if (close && k > 0) {
            kind = ZUTA_TPXML_TEXT;
            L = k;
        } else if (close && k < 0 && limit < 0) {
            kind = ZUTA_TPXML_TEXT;
            L = r;
        } else {
            kind = _match(t, buf, size, p, &L);
        }
        if (kind < 0) {
            /* cannot happen for sound patterns; never stall on it */
            kind = ZUTA_TPXML_TEXT;
            L = ZUTA_u8_seqlen(buf + p);
            if (L > r)
                L = r;
        }
        const char *tok = buf + p;
        if (t->in_cdata && kind != ZUTA_TPXML_CDATA_CLOSE) {
            if (t->chardata)
                t->chardata(t->userdata, tok, L);
        } else if (t->in_comment) {
            if (kind == ZUTA_TPXML_COMMENT_CLOSE)
                t->in_comment = 0;
        } else {
            switch (kind) {
            case ZUTA_TPXML_REFERENCE:
                if (t->entity)
                    t->entity(t->userdata, tok, L);
                break;
            case ZUTA_TPXML_SPACE:
            case ZUTA_TPXML_TEXT:
            case ZUTA_TPXML_MARKUP_CHAR:
                if (t->chardata)
                    t->chardata(t->userdata, tok, L);
                break;
            case ZUTA_TPXML_COMMENT_OPEN:
                t->in_comment = 1;
                break;
            case ZUTA_TPXML_CDATA_OPEN:
                t->in_cdata = 1;
                if (t->cdata_start)
                    t->cdata_start(t->userdata);
                break;
            case ZUTA_TPXML_CDATA_CLOSE:
                t->in_cdata = 0;
                if (t->cdata_end)
                    t->cdata_end(t->userdata);
                break;
            case ZUTA_TPXML_START_TAG:
            case ZUTA_TPXML_EMPTY_TAG: {
                int from = _read_tagname(t, tok, L);
                _read_attributes(t, tok, L, from);
                if (t->start)
                    t->start(t->userdata, ZUTA_dystr_cstr(t->tagname),
                             (const char **)ZUTA_array_idx(t->atts, 0));
                if (kind == ZUTA_TPXML_EMPTY_TAG && t->end)
                    t->end(t->userdata, ZUTA_dystr_cstr(t->tagname));
                break;
            }
            case ZUTA_TPXML_END_TAG:
                _read_tagname(t, tok, L);
                if (t->end)
                    t->end(t->userdata, ZUTA_dystr_cstr(t->tagname));
                break;
            default: /* comment close outside a comment, PI, DOCTYPE, loose tag */
                break;
            }
        }
        r -= L;
        c += L;
        t->bytes += (uint32_t)L;
        t->chars += (uint32_t)_count_chars(tok, L);
        if (limit >= 0 && c >= limit)
            break;
        p += L;
    }
    if (t->pi_ends->capacity() > 4096)
        std::vector<int32_t>().swap(*t->pi_ends);
    return c;
}

/* A sequence begun at p whose missing bytes may still come: lead byte and
   the continuation bytes present are sound. */
static bool _cut_sequence(const unsigned char *p, int n)
{
    unsigned char c = p[0];
    if (c < 0xC2 || c > 0xF4)
        return false;
    int need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n >= need)
        return false;
    for (int k = 1; k < n; k++)
        if ((p[k] & 0xC0) != 0x80)
            return false;
    if (n >= 2) {
        unsigned char c2 = p[1];
        if ((c == 0xE0 && c2 < 0xA0) || (c == 0xED && c2 > 0x9F) || (c == 0xF0 && c2 < 0x90) ||
            (c == 0xF4 && c2 > 0x8F))
            return false;
    }
    return true;
}

static int _find_seq(const char *buf, int from, int n, const char *seq)
{
    int k = (int)strlen(seq);
    for (int i = from; i + k <= n; i++)
        if (buf[i] == seq[0] && !memcmp(buf + i, seq, (size_t)k))
            return i;
    return -1;
}

/* Where a tag left open at the end of buf[0..n) begins: the '<' that the
   end cuts short, or -1. Input that stops there (a bad byte, the final
   feed) would otherwise hand the unfinished tag on as text, to be spoken
   as words. A '<' that no name, '/', '!' or '?' follows is text, as the
   tokenizer has it; an open comment or CDATA section goes on into the
   next feed, and its text is never words. */
static int _open_tag_from(const char *buf, int p, int n)
{
    while (p < n) {
        const char *lt = (const char *)memchr(buf + p, '<', (size_t)(n - p));
        if (!lt)
            return -1;
        int a = (int)(lt - buf);
        if (a + 1 >= n)
            return a;
        unsigned char c = (unsigned char)buf[a + 1];
        const char *sect = n - a >= 4 && !memcmp(lt, "<!--", 4) ? "-->"
                           : n - a >= 9 && !memcmp(lt, "<![CDATA[", 9) ? "]]>" : NULL;
        if (sect) {
            int e = _find_seq(buf, a + 4, n, sect);
            if (e < 0)
                return -1;
            p = e + 3;
            continue;
        }
        bool opens = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c == '/' ||
                     c == '!' || c == '?' || c >= 0x80;
        if (!opens) {
            p = a + 1;
            continue;
        }
        char q = 0;
        int i = a + 1;
        for (; i < n; i++) {
            char ch = buf[i];
            if (q) {
                if (ch == q)
                    q = 0;
            } else if (ch == '"' || ch == '\'') {
                q = ch;
            } else if (ch == '>') {
                break;
            }
        }
        if (i >= n)
            return a;
        p = i + 1;
    }
    return -1;
}

static int _open_markup(const ZUTA_tpxml *t, const char *buf, int n)
{
    int p = 0;
    const char *close = t->in_cdata ? "]]>" : t->in_comment ? "-->" : NULL;
    if (close) {
        int e = _find_seq(buf, 0, n, close);
        if (e < 0)
            return -1; /* the section's own text: never words */
        p = e + 3;
    }
    return _open_tag_from(buf, p, n);
}

int ZUTA_tpxml_open_tag(const char *buf, int n) { return buf && n > 0 ? _open_tag_from(buf, 0, n) : -1; }

/* Validates the unchecked part of the input; at a bad byte the input is cut
   there and no later feed is taken. */
/* Where the character that at breaks begins: the check stops at a missing
   continuation byte, but the lead before it must not be kept (a pattern
   would then read the whole announced character, past the cut). */
static int _char_start(const char *buf, int from, int at)
{
    int p = at - 1;
    while (p >= from && p > at - 4 && ((unsigned char)buf[p] & 0xC0) == 0x80)
        p--;
    if (p < from)
        return at;
    unsigned char c = (unsigned char)buf[p];
    int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    return need > 1 && p + need > at ? p : at;
}

static void _check_input(ZUTA_tpxml *t, int final)
{
    int sz = ZUTA_dystr_sz(t->input);
    const char *buf = ZUTA_dystr_cstr(t->input);
    int n = sz - t->checked;
    if (n < 1)
        return;
    int code;
    int off = ZUTA_check_utf8(buf + t->checked, n, &code);
    if (off < 0) {
        t->checked = sz;
        return;
    }
    int at = _char_start(buf, t->checked, t->checked + off);
    if (!final && _cut_sequence((const unsigned char *)buf + at, sz - at)) {
        t->checked = at;
        return;
    }
    t->bad_utf8 = t->received - (sz - at);
    /* nothing comes after the bad byte: a tag it cut goes with it */
    int open = _open_markup(t, buf, at);
    if (open >= 0)
        at = open;
    ZUTA_dystr_truncate(t->input, at);
    t->checked = at;
}

int ZUTA_tpxml_parse(ZUTA_tpxml *t, const char *text, int len, int final)
{
    if (!t || !t->compiled)
        return 0;
    if (text && t->bad_utf8 < 0) {
        if (len < 0)
            len = (int)strlen(text);
        if (len > 0 && ZUTA_dystr_append(t->input, text, len)) {
            t->received += len;
            _check_input(t, final);
        }
    }
    if (final && t->bad_utf8 < 0 && t->checked < ZUTA_dystr_sz(t->input)) {
        /* a character still cut at the end is as bad as any */
        _check_input(t, 1);
    }
    const char *buf = ZUTA_dystr_cstr(t->input);
    if (final) {
        _tokenize(t, buf, t->checked, -1);
        ZUTA_dystr_clear(t->input);
        t->checked = 0;
        return 1;
    }
    int n = t->checked - _LOOKAHEAD;
    if (n < 1)
        return 1;
    int c = _tokenize(t, buf, t->checked, n);
    ZUTA_dystr_delete_upto(t->input, c);
    t->checked -= c;
    return 1;
}

static int _print_start(void *, const char *name, const char **atts)
{
    printf("TAGOPEN:%s\n", name);
    for (int i = 0; atts && atts[i]; i += 2) {
        printf("KEY:%s\n", atts[i]);
        printf("VAL:'%s'\n", atts[i + 1] ? atts[i + 1] : "");
    }
    return 1;
}

static int _print_end(void *, const char *name)
{
    printf("TAGCLOSE:%s\n", name);
    return 1;
}

static int _print_data(void *, const char *text, int len)
{
    printf("DATA[");
    fwrite(text, 1, (size_t)len, stdout);
    printf("]\n");
    return 1;
}

void ZUTA_tpxml_test(const char *path, int chunk)
{
    FILE *f = path ? fopen(path, "rb") : NULL;
    if (!f) {
        printf("Can't find input file exiting : %s\n", path ? path : "");
        return;
    }
    ZUTA_tpxml *t = ZUTA_tpxml_new();
    if (!t) {
        fclose(f);
        return;
    }
    ZUTA_tpxml_set_element_handler(t, _print_start, _print_end);
    ZUTA_tpxml_set_character_data_handler(t, _print_data);
    if (chunk < 1)
        chunk = 4096;
    std::string buf((size_t)chunk, '\0');
    for (;;) {
        size_t n = fread(&buf[0], 1, (size_t)chunk, f);
        bool last = n < (size_t)chunk;
        if (!last) {
            int c = fgetc(f); /* a full chunk is the last one when nothing follows */
            if (c == EOF)
                last = true;
            else
                ungetc(c, f);
        }
        ZUTA_tpxml_parse(t, buf.data(), (int)n, last);
        if (last)
            break;
    }
    fclose(f);
    ZUTA_tpxml_delete(t);
}
