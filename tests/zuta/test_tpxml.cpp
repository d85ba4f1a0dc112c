#include <gtest/gtest.h>
#include <pcre.h>

#include <random>
#include <string>
#include <vector>

#include "zuta/misc.h"
#include "zuta/tpxml.h"

namespace {

// Every event as one line, so a case is one expected string.
struct Events {
    std::string log;
    static int start(void *u, const char *name, const char **atts)
    {
        std::string &l = static_cast<Events *>(u)->log;
        l += "S:" + std::string(name);
        for (int i = 0; atts[i]; i += 2)
            l += " " + std::string(atts[i]) + "=" + atts[i + 1];
        l += "|";
        return 1;
    }
    static int end(void *u, const char *name)
    {
        static_cast<Events *>(u)->log += "E:" + std::string(name) + "|";
        return 1;
    }
    static int text(void *u, const char *t, int len)
    {
        static_cast<Events *>(u)->log += "T:" + std::string(t, (size_t)len) + "|";
        return 1;
    }
    static int entity(void *u, const char *t, int len)
    {
        static_cast<Events *>(u)->log += "R:" + std::string(t, (size_t)len) + "|";
        return 1;
    }
    static int cdata_start(void *u)
    {
        static_cast<Events *>(u)->log += "C[|";
        return 1;
    }
    static int cdata_end(void *u)
    {
        static_cast<Events *>(u)->log += "]C|";
        return 1;
    }
};

struct Tok {
    ZUTA_tpxml *t = ZUTA_tpxml_new();
    Events ev;
    explicit Tok(bool entities = false, bool cdata = true)
    {
        ZUTA_tpxml_set_userdata(t, &ev);
        ZUTA_tpxml_set_element_handler(t, Events::start, Events::end);
        ZUTA_tpxml_set_character_data_handler(t, Events::text);
        if (entities)
            ZUTA_tpxml_set_entity_handler(t, Events::entity);
        if (cdata)
            ZUTA_tpxml_set_cdata_section_handler(t, Events::cdata_start, Events::cdata_end);
    }
    ~Tok() { ZUTA_tpxml_delete(t); }
    std::string all(const std::string &s)
    {
        ev.log.clear();
        EXPECT_EQ(1, ZUTA_tpxml_parse(t, s.data(), (int)s.size(), 1));
        return ev.log;
    }
};

TEST(Tpxml, TokenKindsAndTheirEvents)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"a<b>c</b>", "T:a|S:b|T:c|E:b|"},
        {"<x y=\"1\" z='2'/>", "S:x y=1 z=2|E:x|"},
        {"<x y=\"1\" z='2'>", "S:x y=1 z=2|"},
        {"<x\n y = \"a b\"\t>", "S:x y=a b|"},
        {"<x y=1>", ""},
        {"<x y>", ""},
        {"<x y='1\">", ""}, // mixed quotes: only the loose pattern takes it
        {"a &amp; b", "T:a|T: |T: |T:b|"},
        {"a & b", "T:a|T: |T:&|T: |T:b|"},
        {"<!-- <b> -->c", "T:c|"},
        {"<!-- open <b>c", ""},
        {"<![CDATA[<b>]]>", "C[|T:<b>|]C|"},
        {"</b  >", "E:b|"},
        {"< b>", "T:<|T: |T:b|T:>|"},
        {"<?xml version=\"1.0\"?>a", "T:a|"},
        {"<?a?\?>b", "T:<|T:?a?\?|T:>|T:b|"}, // "??" pairs up, so no "?>" closes it
        {"<!DOCTYPE spurt SYSTEM \"s.dtd\">a", "T:a|"},
        {"<!DOCTYPE spurt [<!ENTITY e \"a>b\">]>a", "T:a|"},
        {"]]>-->x", "]C|T:x|"}, // a close with nothing open is still reported
        {"<x a=\"1\"/ >", "S:x a=1|E:x|"},
        {"<caf\xc3\xa9 \xc3\xa9t\xc3\xa9=\"\xc3\xa9\">", "S:caf\xc3\xa9 \xc3\xa9t\xc3\xa9=\xc3\xa9|"},
        {"a\xc2\xa0" "b", "T:a|T:\xc2\xa0|T:b|"}, // no-break space is \h
        {"<\xc2\xb7x>", "T:<|T:\xc2\xb7x|T:>|"}, // U+00B7 does not start a name
    };
    for (const auto &c : cases) {
        Tok k;
        EXPECT_EQ(c.out, k.all(c.in)) << c.in;
    }
}

TEST(Tpxml, EntityHandlerGetsTheWholeReference)
{
    Tok k(true);
    EXPECT_EQ("T:a|T: |R:&amp;|T: |R:&#38;|", k.all("a &amp; &#38;"));
}

TEST(Tpxml, CommentClosedAtTheVeryEnd)
{
    // the close may be the last bytes of the input, even inside a longer token
    Tok k;
    EXPECT_EQ("", k.all("<!--<x-->"));
    EXPECT_EQ("T:y|", k.all("y"));
    EXPECT_EQ("C[|T:a|]C|", k.all("<![CDATA[a]]>"));
}

TEST(Tpxml, SectionsSpanFeedsUntilResetForANewDocument)
{
    Tok k;
    EXPECT_EQ("", k.all("<!-- a"));
    ZUTA_tpxml_reset(k.t);
    EXPECT_EQ("", k.all("b"));
    EXPECT_EQ("T:c|", k.all("-->c"));
    EXPECT_EQ("", k.all("<!-- a"));
    ZUTA_tpxml_reset_sections(k.t);
    EXPECT_EQ("T:b|", k.all("b"));
}

TEST(Tpxml, NamesAndValuesAreCut)
{
    Tok k;
    std::string name(40, 'n'), value(600, 'v');
    EXPECT_EQ("S:" + name.substr(0, 32) + " a=" + value.substr(0, 512) + "|",
              k.all("<" + name + " a=\"" + value + "\">"));
    std::string an(40, 'a');
    EXPECT_EQ("S:x " + an.substr(0, 32) + "=1|", k.all("<x " + an + "='1'>"));
    // a cut never splits a character: cut text must stay UTF-8
    std::string e = "\xc3\xa9";
    EXPECT_EQ("S:" + name.substr(0, 31) + " " + an.substr(0, 31) + "=" + value.substr(0, 511) + "|",
              k.all("<" + name.substr(0, 31) + e + " " + an.substr(0, 31) + e + "=\"" + value.substr(0, 511) + e +
                    "\">"));
}

TEST(Tpxml, ValuesDecodeThePredefinedReferencesWhenAsked)
{
    Tok k;
    const std::string in = "<x a=\"&lt;&gt;&amp;&quot;&apos;&nbsp;&#38;&amp\">";
    EXPECT_EQ("S:x a=&lt;&gt;&amp;&quot;&apos;&nbsp;&#38;&amp|", k.all(in));
    ZUTA_tpxml_set_value_entities(k.t, 1);
    EXPECT_EQ("S:x a=<>&\"'&nbsp;&#38;&amp|", k.all(in));
    // the cap counts decoded bytes
    std::string lt;
    for (int i = 0; i < 600; i++)
        lt += "&lt;";
    EXPECT_EQ("S:x a=" + std::string(512, '<') + "|", k.all("<x a='" + lt + "'>"));
    EXPECT_EQ(ZUTA_tpxml_predefined_entity("&apos;", 6), '\'');
    EXPECT_EQ(ZUTA_tpxml_predefined_entity("&apos;", 5), 0);
    EXPECT_EQ(ZUTA_tpxml_predefined_entity("&#60;", 5), 0);
}

TEST(Tpxml, ChunkedFeedKeepsTheLookAhead)
{
    Tok k;
    std::string s;
    while (s.size() < 1500)
        s += "ab <t k=\"v\"/> ";
    s.resize(1500);
    ZUTA_tpxml_parse(k.t, s.data(), (int)s.size(), 0);
    unsigned done = ZUTA_tpxml_bytes_consumed(k.t);
    EXPECT_GE(done, 476u);
    EXPECT_LT(done, 500u);
    ZUTA_tpxml_parse(k.t, "", 0, 1);
    EXPECT_EQ(1500u, ZUTA_tpxml_bytes_consumed(k.t));

    // any chunking gives the events of one feed, tokens that span chunks included
    std::string whole = s + "</t>";
    Tok one;
    std::string expect = one.all(whole);
    for (int chunk : {1, 7, 1024, 1100}) {
        Tok c;
        for (size_t i = 0; i < whole.size(); i += (size_t)chunk) {
            size_t n = std::min((size_t)chunk, whole.size() - i);
            ZUTA_tpxml_parse(c.t, whole.data() + i, (int)n, i + n == whole.size());
        }
        EXPECT_EQ(expect, c.ev.log) << chunk;
    }
}

TEST(Tpxml, InvalidUtf8StopsAtTheBadByte)
{
    const struct {
        std::string in;
        int bad;
        const char *out;
    } cases[] = {
        {"ab \xff cd", 3, "T:ab|T: |"},
        {std::string("ab\0cd", 5), 2, "T:ab|"},
        {"<x a=\"\xed\xa0\x80\">", 6, ""}, // a surrogate, in a tag: cut back to its '<'
        {"ab <x a=\">\" b=\"\xff\">", 15, "T:ab|T: |"}, // a '>' in a value does not close the tag
        {"a < b\xff", 5, "T:a|T: |T:<|T: |T:b|"},    // a loose '<' opens no tag
        {"x\xc3", 1, "T:x|"},              // cut by the end of the final feed
        {"\xc0\xaf", 0, ""},               // overlong
        // a lead whose continuation is missing goes with it: once kept, it
        // read two bytes past the cut as one character of the text
        {"b\xe0\xc3\x8a", 1, "T:b|"},
        {"ab\xc3\xa9\xf0\x9f\x90 c", 4, "T:ab\xc3\xa9|"},
        {"\xc3\xa9\x80", 2, "T:\xc3\xa9|"},   // a stray continuation after a whole character
    };
    for (const auto &c : cases) {
        Tok k;
        EXPECT_EQ(c.out, k.all(c.in));
        EXPECT_EQ(c.bad, ZUTA_tpxml_utf8_error(k.t));
        // nothing past the bad byte, not even from later feeds
        EXPECT_EQ("", k.all("later"));
        ZUTA_tpxml_reset(k.t);
        EXPECT_EQ(-1, ZUTA_tpxml_utf8_error(k.t));
        EXPECT_EQ("T:later|", k.all("later"));
    }
    // a character cut by a chunk boundary is completed by the next feed
    Tok k;
    ZUTA_tpxml_parse(k.t, "\xc3", 1, 0);
    ZUTA_tpxml_parse(k.t, "\xa9!", 2, 1);
    EXPECT_EQ(-1, ZUTA_tpxml_utf8_error(k.t));
    EXPECT_EQ("T:\xc3\xa9!|", k.ev.log);
    // so is one whose next byte, in the next feed, breaks it
    Tok j;
    ZUTA_tpxml_parse(j.t, "a\xe0", 2, 0);
    ZUTA_tpxml_parse(j.t, "\xc3\x8a", 2, 1);
    EXPECT_EQ(1, ZUTA_tpxml_utf8_error(j.t));
    EXPECT_EQ("T:a|", j.ev.log);
}

TEST(Tpxml, PathologicalInputsParseOrAreRefused)
{
    // a start tag with 50,000 attributes: one event, no deep recursion, and
    // not refused for being long
    std::string big = "<x";
    for (int i = 0; i < 50000; i++)
        big += " a" + std::to_string(i) + "=\"1\"";
    Tok k;
    std::string ev = k.all(big + ">");
    EXPECT_EQ(0u, ev.find("S:x a0=1 a1=1"));
    EXPECT_NE(std::string::npos, ev.find(" a49999=1|"));

    // a long processing instruction is one token however many "<?" it holds
    std::string pi;
    while (pi.size() < 300000)
        pi += "<?a";
    EXPECT_EQ("T:x|", k.all(pi + "?>x"));
    // a loose tag longer than the look-ahead is not one
    std::string loose = "<a";
    while (loose.size() < 2000)
        loose += " b=c";
    EXPECT_EQ("", k.all(loose.substr(0, 1000) + ">"));
    EXPECT_EQ(0u, k.all(loose + ">").find("T:<|T:a|T: |T:b=c|"));

    // loose "<?" with no end and a tag of double-spaced bare names: text
    EXPECT_EQ("T:<|T:?" + std::string(2048, 'a') + "|", k.all("<?" + std::string(2048, 'a')));
    std::string names = "<a";
    for (int i = 0; i < 40; i++)
        names += "  b";
    EXPECT_EQ(0u, k.all(names).find("T:<|T:a|T:  |T:b|"));
    EXPECT_EQ("", k.all(names + ">")); // loose pattern: dropped
}

TEST(Tpxml, KeyvalReadsOnePair)
{
    const char *name, *value;
    int nl, vl;
    const char *s = "  k = 'v\"w' rest";
    const char *next = ZUTA_get_keyval(s, (int)strlen(s), &name, &nl, &value, &vl);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ("k", std::string(name, (size_t)nl));
    EXPECT_EQ("v\"w", std::string(value, (size_t)vl));
    EXPECT_STREQ(" rest", next);
    EXPECT_EQ(nullptr, ZUTA_get_keyval("k=v", 3, &name, &nl, &value, &vl));
    EXPECT_EQ(nullptr, ZUTA_get_keyval("k='v", 4, &name, &nl, &value, &vl));
    EXPECT_EQ(nullptr, ZUTA_get_keyval("k='v'", 4, &name, &nl, &value, &vl)); // quote past len
    EXPECT_EQ(nullptr, ZUTA_get_keyval("abc", 3, &name, &nl, &value, &vl));
}

TEST(Tpxml, PatternTable)
{
    ZUTA_tpxml *t = ZUTA_tpxml_new();
    EXPECT_EQ(ZUTA_TPXML_NO_REGEXS, ZUTA_tpxml_get_no_compiled_regexs(t));
    void **re = ZUTA_tpxml_get_regexs(t);
    EXPECT_EQ(nullptr, re[ZUTA_TPXML_NO_REGEXS]);
    EXPECT_EQ(0, ZUTA_tpxml_get_compiled_regex_sz(t, -1));
    EXPECT_EQ(0, ZUTA_tpxml_get_compiled_regex_sz(t, ZUTA_TPXML_NO_REGEXS));
    int sz = ZUTA_tpxml_get_compiled_regex_sz(t, ZUTA_TPXML_START_TAG);
    ASSERT_GT(sz, 0);
    ZUTA_fixedbuf *b = ZUTA_fixedbuf_new((uint32_t)sz);
    ZUTA_tpxml_get_compiled_regex(t, ZUTA_TPXML_START_TAG, b);
    EXPECT_EQ(0, memcmp(b->bytes, re[ZUTA_TPXML_START_TAG], (size_t)sz));
    ZUTA_fixedbuf_delete(b);
    ZUTA_tpxml_delete(t);
    ZUTA_tpxml_delete(nullptr);
    EXPECT_EQ(0, ZUTA_tpxml_parse(nullptr, "a", 1, 1));
}

TEST(Tpxml, DiagnosticDriverPrintsEvents)
{
    std::string path = testing::TempDir() + "tpxml_driver.xml";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs("<a k=\"v\">x</a>", f);
    fclose(f);
    for (int chunk : {3, 4096}) {
        testing::internal::CaptureStdout();
        ZUTA_tpxml_test(path.c_str(), chunk);
        EXPECT_EQ("TAGOPEN:a\nKEY:k\nVAL:'v'\nDATA[x]\nTAGCLOSE:a\n", testing::internal::GetCapturedStdout());
    }
    remove(path.c_str());
    testing::internal::CaptureStdout();
    ZUTA_tpxml_test("/nonexistent/x.xml", 10);
    EXPECT_EQ("Can't find input file exiting : /nonexistent/x.xml\n", testing::internal::GetCapturedStdout());
}

// The tokenizer's patterns are possessive rewrites of plain backtracking
// ones; on inputs small enough for backtracking both must agree exactly.
#define U "\\x{C0}-\\x{D6}\\x{D8}-\\x{F6}\\x{F8}-\\x{2FF}\\x{370}-\\x{37D}\\x{37F}-\\x{1FFF}\\x{200C}-\\x{200D}" \
          "\\x{2070}-\\x{218F}\\x{2C00}-\\x{2FEF}\\x{3001}-\\x{D7FF}\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFFD}"    \
          "\\x{10000}-\\x{EFFFF}"
#define NS "[a-zA-Z_:" U "]"
#define NC "[-a-zA-Z0-9._:" U "]"
#define W "[\\n\\r\\s]"
static const char *const PLAIN[] = {
    "^(<\\?([^?]*(\\?[^>])?)*\\?>)",
    "^(<!DOCTYPE[\\n\\r\\s]+(" NS NC "*)[\\s\\n\\r]+(SYSTEM[\\s\\n\\r]+(\"[^\"]*\"|'[^']*')|PUBLIC[\\s\\n\\r]+"
    "(\"[-\\s\\r\\na-zA-Z0-9'()+,./:=?;!*#@$_%]*\"|'[-\\s\\r\\na-zA-Z0-9()+,./:=?;!*#@$_%]*'|)[\\s\\n\\r]+"
    "(\"[^\"]*\"|'[^']*'))?[\\s\\n\\r]*(\\[[\\s\\n\\r]*(<![^>]*(\"[^\"]*\"|'[^']*')?[\\s\\n\\r]*>[\\s\\n\\r]*|"
    "<\\?([^?]*(\\?[^>])?)*\\?>[\\s\\n\\r]*|%\\w+;[\\s\\n\\r]*)*\\])?[\\s\\n\\r]*>)",
    "(^<" NS NC "*(\\s+" NS NC "*" W "*=" W "*[\\\"][^\\\"]*[\\\"]|\\s+" NS NC "*" W "*=" W "*[\\'][^\\']*[\\'])*" W
    "*/\\s*>)",
    "(^</" NS NC "*" W "*>)",
    "(^<" NS NC "*(" W "+" NS NC "*" W "*=" W "*[\\\"][^\\\"]*[\\\"]|" W "+" NS NC "*" W "*=" W "*[\\'][^\\']*[\\'])*" W
    "*>)",
    "(^<[a-zA-Z_][-a-zA-Z0-9_]*(" W "+[a-zA-Z_][-a-zA-Z0-9_]*" W "*=" W "*[\\'\\\"][^\\'\\\"]*[\\'\\\"]|" W
    "+[a-zA-Z_][-a-zA-Z0-9_]*" W "*=[^\\n\\r\\s\\'\\\">]*|" W "+[a-zA-Z_][-a-zA-Z0-9_]*" W "*)*" W "*>)",
    "^&(\\#?\\w+);",
    "(^[\\h\\v]+)",
    "(^[^\\h\\v<>&\\]-]+)",
};
static const int SLOTS[] = {4, 5, 6, 7, 8, 9, 10, 11, 12};

static int _run(pcre *re, const std::string &s)
{
    int ov[30];
    pcre_extra x = {};
    x.flags = PCRE_EXTRA_MATCH_LIMIT;
    x.match_limit = 20000; // cases that need more are skipped
    int rc = pcre_exec(re, &x, s.data(), (int)s.size(), 0, PCRE_ANCHORED, ov, 30);
    return rc >= 0 ? ov[1] : rc == PCRE_ERROR_NOMATCH ? -1 : -2;
}

TEST(Tpxml, RewrittenPatternsMatchLikeThePlainOnes)
{
    ZUTA_tpxml *t = ZUTA_tpxml_new();
    pcre **mine = (pcre **)ZUTA_tpxml_get_regexs(t);
    const std::vector<std::string> pieces = {
        "<",  ">", "/",  "=",  "\"", "'", " ",  "  ", "\n", "a",  "b1", "-", "?", "!", "[",  "]",
        "&",  ";", "#",  "x",  "%",  ":", "\xc3\xa9", "\xc2\xb7", "\t", "<x", " y", "=\"", "<?", "?>",
        "<!", "<!DOCTYPE", "SYSTEM", "PUBLIC", "]>", "<a", "</", "/>", "&amp;", "_", ".", "(",
    };
    std::vector<pcre *> plain;
    for (const char *p : PLAIN) {
        const char *err;
        int off;
        plain.push_back(pcre_compile(p, PCRE_UTF8, &err, &off, nullptr));
        ASSERT_NE(nullptr, plain.back()) << p;
    }
    std::mt19937 rng(12345);
    int compared = 0;
    for (int n = 0; n < 30000; n++) {
        std::string s;
        int k = 1 + (int)(rng() % 14);
        if (rng() % 2)
            s = rng() % 3 ? "<" : rng() % 2 ? "<!DOCTYPE " : "<?";
        for (int i = 0; i < k; i++)
            s += pieces[rng() % pieces.size()];
        for (size_t i = 0; i < sizeof SLOTS / sizeof *SLOTS; i++) {
            int a = _run(plain[i], s), b = _run(mine[SLOTS[i]], s);
            if (a == -2)
                continue;
            compared++;
            EXPECT_EQ(a, b) << "slot " << SLOTS[i] << " on '" << s << "'";
        }
    }
    EXPECT_GT(compared, 200000);
    for (pcre *re : plain)
        pcre_free(re);
    ZUTA_tpxml_delete(t);
}

} // namespace
