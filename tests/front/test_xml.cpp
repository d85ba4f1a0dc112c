/*
 * Feeds small marked-up strings to ZEVA_spurt_parse and reads the resulting words, tags, pauses
 * and errors back through the ZEVA_spurt accessors. The cases share a fixture holding one spurt,
 * and a spurt takes one successful parse until ZEVA_spurt_clear empties it, so table loops build a
 * fresh fixture per row. Checks on tag references use a compact text form, which lets a whole row
 * of expectations sit beside its markup. Some cases look directly into the spurt's arrays to tell
 * voice dictionary ids, which are positive, from ids local to the spurt, which are negative.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "front/xml.h"
#include "voice/voice.h"
#include "zuta/dict.h"

namespace {

// Owns both the spurt and the voice passed in, so a test must not delete that voice itself. The
// spurt is made from the voice and is deleted before it. With no voice given, every name is local
// to the spurt.
struct Parsed {
    ZEVA_voice *voice;
    ZEVA_spurt *s;
    explicit Parsed(ZEVA_voice *v = nullptr) : voice(v), s(ZEVA_spurt_new(v)) {}
    ~Parsed()
    {
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(voice);
    }
    // The result points into m's own buffer, or is an empty string when nothing was parsed.
    // Callers that keep the pointer must keep m alive too; a string literal argument becomes a
    // temporary that dies at the end of the full expression.
    const char *parse(const std::string &m) { return ZEVA_spurt_parse(s, m.c_str(), (int)m.size()); }
    std::vector<std::string> words() const
    {
        std::vector<std::string> w;
        for (int i = 0; i < ZEVA_spurt_no_words(s); i++)
            w.push_back(ZEVA_spurt_word(s, i));
        return w;
    }
    // "tag:pos" per reference of word widx
    std::string refs(int widx) const
    {
        std::string r;
        for (int k = 0; k < ZEVA_spurt_word_no_tagrefs(s, widx); k++)
            r += std::string(k ? " " : "") + ZEVA_spurt_tag(s, ZEVA_spurt_word_tagref_tag(s, widx, k)) + ":" +
                 std::to_string(ZEVA_spurt_word_tagref_pos(s, widx, k));
        return r;
    }
    std::string error() const { return ZEVA_buf_get(ZEVA_spurt_error(s)); }
};

using W = std::vector<std::string>;

TEST(XmlParse, UtteranceWithBreaksMarkAndUsel)
{
    Parsed p;
    // The five bytes of "junk " come before the element, which is why the returned pointer is
    // expected at offset 5. The last break has no type, and the expected trailing break of 4 shows
    // the default.
    std::string m = "junk <spurt id=\"u1\"><break time=\"0.3\" type=\"2\"/><mark name=\"a\"/>Hello "
                    "<usel pitch=\"1.1\">big world</usel>.<break time=\"0.2\"/></spurt>";
    EXPECT_STREQ(m.c_str() + 5, p.parse(m));
    EXPECT_EQ(ZEVA_SPURT_XML_END, ZEVA_spurt_status(p.s));
    EXPECT_EQ((W{"Hello", "big", "world", "."}), p.words());
    EXPECT_FLOAT_EQ(0.3f, ZEVA_spurt_pre_pau(p.s));
    EXPECT_EQ(2, ZEVA_spurt_pre_break(p.s));
    EXPECT_FLOAT_EQ(0.2f, ZEVA_spurt_pst_pau(p.s));
    EXPECT_EQ(4, ZEVA_spurt_pst_break(p.s));

    // A mark before the first word has no word to hang on, so it is kept in the lead tags. The
    // parser adds an offset attribute after the mark's own: the pause seconds gathered before it,
    // here 0.3 written as "0.300".
    ASSERT_EQ(1, ZEVA_spurt_no_lead_tags(p.s));
    int mark = ZEVA_spurt_lead_tag(p.s, 0);
    EXPECT_STREQ("mark", ZEVA_spurt_tag(p.s, mark));
    ASSERT_EQ(2, ZEVA_spurt_tag_no_attribs(p.s, mark));
    EXPECT_STREQ("name", ZEVA_spurt_tag_attrib_name(p.s, mark, 0));
    EXPECT_STREQ("a", ZEVA_spurt_tag_attrib_value(p.s, mark, 0));
    EXPECT_STREQ("offset", ZEVA_spurt_tag_attrib_name(p.s, mark, 1));
    EXPECT_STREQ("0.300", ZEVA_spurt_tag_attrib_value(p.s, mark, 1));

    EXPECT_EQ("", p.refs(0));
    EXPECT_EQ("usel:0", p.refs(1));
    EXPECT_EQ("usel:1", p.refs(2));
    EXPECT_EQ("", p.refs(3));
    EXPECT_STREQ("spurt", ZEVA_spurt_tag(p.s, 0)); // a tag, but no word refers to it
    // The tags are spurt, mark and usel, at indexes 0, 1 and 2. Breaks leave no tag record; they
    // go into the pause and break fields.
    EXPECT_EQ(3, ZEVA_spurt_no_tags(p.s));

    int closed = -1, type = -1;
    // The number after the spurt is a word index, not a tag index: word 2 is "world", the last one
    // inside usel, and it still counts as open there. Word 0 comes before usel, so closed becomes
    // 1.
    EXPECT_STREQ("1.1", ZEVA_spurt_search_tag_attrib(p.s, 2, "usel", 4, "pitch", 5, &closed));
    EXPECT_EQ(0, closed);
    EXPECT_STREQ("", ZEVA_spurt_search_tag_attrib(p.s, 0, "usel", 4, "pitch", 5, &closed));
    EXPECT_EQ(1, closed);
    EXPECT_STREQ("1.1", ZEVA_spurt_search_tag_attrib_type(p.s, 1, "usel", 4, "pitch", 5, &type));
    EXPECT_EQ(ZEVA_XML_START, type);
    // Word index -1 reaches the spurt tag, which no word refers to, and its type comes back as
    // ZEVA_XML_AFTER.
    EXPECT_STREQ("u1", ZEVA_spurt_search_tag_attrib_type(p.s, -1, "spurt", 5, "id", 2, &type));
    EXPECT_EQ(ZEVA_XML_AFTER, type);
    EXPECT_STREQ("", ZEVA_spurt_search_tag_attrib_type(p.s, 4, "usel", 4, "pitch", 5, &type));
    EXPECT_STREQ("", ZEVA_spurt_search_tag_attrib_type(p.s, 1, "usel", 4, "speed", 5, &type));
    EXPECT_EQ(ZEVA_XML_START, type); // the tag was seen even though it lacks the attribute
}

TEST(XmlParse, TagPositionsOnWords)
{
    // How to read the numbers: 0 is the first word inside a tag, 2 a middle one, 1 the last, 3 a
    // tag around a single word, and 4 an empty tag following the word. So three words in usel give
    // 0, 2, 1. A tag left open gives its last word 2, since no end was met.
    const struct {
        const char *body;
        std::vector<std::string> refs;
    } cases[] = {
        {"<usel>one two three</usel>", {"usel:0", "usel:2", "usel:1"}},
        {"<usel>one</usel> two", {"usel:3", ""}},
        {"one <mark name=\"m\"/>two", {"mark:4", ""}},
        {"<usel><mark name=\"m\"/>one</usel>", {"usel:3"}}, // the mark's reference is dropped
        {"<a><b>one</b> two</a>", {"a:0 b:3", "a:1"}},
        {"<a>one <b>two</a> three", {"a:0", "a:1 b:0", "b:2"}},
        {"one <a><b/>two</a>", {"b:4", "a:3"}}, // b joins one's run in front of pending a
        {"<a>one two", {"a:0", "a:2"}},         // never closed: encloses what follows
        {"one </zz> two", {"", ""}},            // an end that matches nothing
        {"<pause>one</pause><speech>two</speech>", {"", ""}},
    };
    for (const auto &c : cases) {
        Parsed p;
        p.parse(std::string("<spurt>") + c.body + "</spurt>");
        ASSERT_EQ((int)c.refs.size(), ZEVA_spurt_no_words(p.s)) << c.body;
        for (int w = 0; w < (int)c.refs.size(); w++)
            EXPECT_EQ(c.refs[(size_t)w], p.refs(w)) << c.body << " word " << w;
    }
}

TEST(XmlParse, MarkOffsetsAndBreaks)
{
    Parsed p;
    // The mark sits after the first break only, so its offset is 0.250 while the trailing pause
    // sums both, 0.25 + 0.5 = 0.75. The first break has no type and so sets 4; the later type 3
    // does not replace it.
    p.parse("<spurt>one <break time=\"0.25\"/><mark name=\"m\"/><break time=\"0.5\" type=\"3\"/>two</spurt>");
    EXPECT_EQ("mark:4", p.refs(0));
    int mark = ZEVA_spurt_word_tagref_tag(p.s, 0, 0);
    EXPECT_STREQ("0.250", ZEVA_spurt_tag_attrib_value(p.s, mark, 1));
    EXPECT_FLOAT_EQ(0.75f, ZEVA_spurt_pst_pau(p.s));
    EXPECT_EQ(4, ZEVA_spurt_pst_break(p.s)); // the first break after a word gives the type

    // times that are not usable are ignored; long ones stop at 60 s, and so do the sums
    const struct {
        const char *time;
        float pre;
    } times[] = {{"-1", 0}, {"nan", 0}, {"inf", 0}, {"1e999", 0}, {"abc", 0}, {"100", 60}, {"2.5s", 2.5f}};
    for (const auto &t : times) {
        Parsed q;
        q.parse(std::string("<spurt><break time=\"") + t.time + "\" type=\"1\"/>x</spurt>");
        EXPECT_FLOAT_EQ(t.pre, ZEVA_spurt_pre_pau(q.s)) << t.time;
        // The type is kept even where the time was ignored.
        EXPECT_EQ(1, ZEVA_spurt_pre_break(q.s));
    }
    Parsed q;
    // Each 59 s break is under the limit by itself, so this exercises the cap on the sum: 59000 s
    // becomes 60.
    std::string m = "<spurt>x";
    for (int i = 0; i < 1000; i++)
        m += "<break time=\"59\"/>";
    q.parse(m + "</spurt>");
    EXPECT_FLOAT_EQ(60.0f, ZEVA_spurt_pst_pau(q.s));
}

TEST(XmlParse, WhereTheUtteranceStarts)
{
    // The name must end right after "spurt", at white space or '>', so "<spurtle>" does not start
    // an utterance. In the last row the search passes over the 8 bytes of "<spurtx>" and goes on.
    const struct {
        const char *in;
        int offset; // -1: nothing parsed
    } cases[] = {
        {"<spurt>a</spurt>", 0},         {"x<spurt\ta='1'>a</spurt>", 1}, {"<spurt\na='1'>a</spurt>", 0},
        {"<spurtle>a</spurtle>", -1},    {"no mark-up", -1},              {"<spurt", -1},
        {"<spurtx><spurt >a</spurt>", 8},
    };
    for (const auto &c : cases) {
        Parsed p;
        const char *r = ZEVA_spurt_parse(p.s, c.in, (int)strlen(c.in));
        if (c.offset < 0) {
            EXPECT_STREQ("", r) << c.in;
            EXPECT_EQ(ZEVA_SPURT_EMPTY, ZEVA_spurt_status(p.s)) << c.in;
        } else {
            // Compares addresses, not text: the result must point into the caller's buffer.
            EXPECT_EQ(c.in + c.offset, r) << c.in;
            EXPECT_EQ((W{"a"}), p.words()) << c.in;
        }
    }
    // len shorter than the offset of the element: nothing parsed
    Parsed p;
    const char *m = "abc <spurt >x</spurt>";
    // The first 4 bytes are just "abc ", and the element begins at offset 4. Because this attempt
    // leaves the spurt empty, the next parse needs no clear.
    EXPECT_STREQ("", ZEVA_spurt_parse(p.s, m, 4));
    EXPECT_EQ(ZEVA_SPURT_EMPTY, ZEVA_spurt_status(p.s));
    // len < 0 reads up to the NUL; text after the utterance is parsed too
    EXPECT_EQ(m + 4, ZEVA_spurt_parse(p.s, m, -1));
    EXPECT_EQ((W{"x"}), p.words());
    // nor past a NUL, whatever len says
    ZEVA_spurt_clear(p.s);
    const char nul[] = "<spurt>a b \0c d </spurt>";
    // Subtracting 1 drops the literal's own terminator, so len still reaches beyond the embedded
    // NUL. Stopping there is not an error, as the empty error text below confirms.
    ZEVA_spurt_parse(p.s, nul, (int)sizeof nul - 1);
    EXPECT_EQ((W{"a", "b"}), p.words());
    EXPECT_EQ("", p.error());
    EXPECT_STREQ("", ZEVA_spurt_parse(nullptr, m, -1));
    EXPECT_STREQ("", ZEVA_spurt_parse(p.s, nullptr, 3));
}

TEST(XmlParse, SecondParseNeedsClear)
{
    Parsed p;
    p.parse("<spurt>one</spurt>");
    // The refused parse returns "", logs a message and leaves the first words in place. Clearing
    // then removes the words and the error text together.
    EXPECT_STREQ("", p.parse("<spurt>two</spurt>"));
    EXPECT_EQ("XML_Parse: Spurt not empty\n", p.error());
    EXPECT_EQ((W{"one"}), p.words());
    ZEVA_spurt_clear(p.s);
    p.parse("<spurt>two</spurt>");
    EXPECT_EQ((W{"two"}), p.words());
    EXPECT_EQ("", p.error());
}

TEST(XmlParse, TextContributions)
{
    // White space separates words, but comments, CDATA and dropped references do not, so "a<!-- b
    // -->c" is the single word "ac". References are decoded once: "&amp;amp;" yields "&amp;" and
    // not "&".
    const struct {
        const char *body;
        W words;
    } cases[] = {
        {"a <![CDATA[b c]]> d", {"a", "d"}}, // CDATA contributes no text
        {"a &nbsp; b", {"a", "b"}},           // nor do references, but for
        {"a&nbsp;b&#60;", {"ab"}},
        {"a &amp; b", {"a", "&", "b"}},       // the five the writer escapes with
        {"&lt;x&gt;&quot;&apos;&amp;amp;", {"<x>\"'&amp;"}},
        {"a<!-- b -->c", {"ac"}},
        {"a<![CDATA[b]]>c", {"ac"}},
        {"  one\t\ntwo\r ", {"one", "two"}},
        {"x <y z=1> w", {"x", "w"}},     // loose tags vanish
        {"caf\xc3\xa9 na\xc3\xafve", {"caf\xc3\xa9", "na\xc3\xafve"}},
        {"a<b", {"a<b"}},
    };
    for (const auto &c : cases) {
        Parsed p;
        p.parse(std::string("<spurt>") + c.body + "</spurt>");
        EXPECT_EQ(c.words, p.words()) << c.body;
    }
    // an unclosed comment does not swallow the next utterance
    Parsed p;
    p.parse("<spurt>a <!-- b");
    ZEVA_spurt_clear(p.s);
    p.parse("<spurt>c</spurt>");
    EXPECT_EQ((W{"c"}), p.words());
}

TEST(XmlParse, InvalidUtf8IsReportedAndEndsTheParse)
{
    Parsed p;
    // The reported byte counts from the start of the input, including the text before the element:
    // 2 for "ab", 7 for "<spurt>" and 8 for "one two " put the bad byte at 17.
    std::string m = "ab<spurt>one two \xff three</spurt>";
    p.parse(m);
    EXPECT_EQ((W{"one", "two"}), p.words());
    EXPECT_EQ("XML_Parse: invalid UTF-8 at byte 17, rest not parsed\n", p.error());
    // The status reaches ZEVA_SPURT_XML_END even though text was lost, so a caller has to look at
    // the error type to notice the cut.
    EXPECT_EQ(ZEVA_SPURT_XML_END, ZEVA_spurt_status(p.s));
    EXPECT_EQ(ZEVA_ERROR, ZEVA_spurt_error_type(p.s)); /* the text was cut: not success */
    ZEVA_spurt_clear(p.s);
    p.parse("<spurt>fine </spurt>");
    EXPECT_EQ((W{"fine"}), p.words());
    EXPECT_EQ("", p.error());
    EXPECT_EQ(ZEVA_OK, ZEVA_spurt_error_type(p.s));
}

/* Where the text is cut (a bad byte, or the end of the text), no part of
   a tag is left to be spoken, and the last word is kept. */
TEST(XmlParse, CutsNeverSpeakMarkupAndKeepTheLastWord)
{
    // Running out of text, even inside a tag or CDATA, gives ZEVA_OK, while an invalid byte gives
    // ZEVA_ERROR. A '>' inside a quoted value does not end the tag, so the row with a=">" still
    // drops the whole tag.
    const struct {
        std::string markup;
        W words;
        int error;
    } cases[] = {
        {"<spurt>hello world", {"hello", "world"}, ZEVA_OK},
        {"<spurt><usel genre=\"news\">hello world", {"hello", "world"}, ZEVA_OK},
        {"<spurt>hello</spurt>world", {"hello", "world"}, ZEVA_OK},
        {"<spurt>a <usel pitch=\"1\xff\">b</usel></spurt>", {"a"}, ZEVA_ERROR},
        {"<spurt>a b\xff c</spurt>", {"a", "b"}, ZEVA_ERROR},
        {"<spurt>x <usel a=\">\" b=\"\xff\">y</usel></spurt>", {"x"}, ZEVA_ERROR},
        {"<spurt>a <b\xff</spurt>", {"a"}, ZEVA_ERROR},
        {"<spurt>a b <!-- c\xff --> d</spurt>", {"a", "b"}, ZEVA_ERROR},
        {"<spurt>a b <usel pitch=\"1", {"a", "b"}, ZEVA_OK},
        {"<spurt>a b<usel pitch=\"1", {"a", "b"}, ZEVA_OK},
        {"<spurt>a < b <]]> c</spurt>", {"a", "b", "c"}, ZEVA_OK}, /* loose '<' starts no word */
        {"<spurt>a <<b</spurt>", {"a", "b"}, ZEVA_OK},
        {"<spurt>a <![CDATA[b c", {"a"}, ZEVA_OK},
        {"<spurt>a<![CDATA[b c", {"a"}, ZEVA_OK},
        {"<spurt>a <x>b<![CDATA[c", {"a", "b"}, ZEVA_OK},
    };
    for (const auto &c : cases) {
        Parsed p;
        p.parse(c.markup);
        EXPECT_EQ(c.words, p.words()) << c.markup;
        EXPECT_EQ(c.error, ZEVA_spurt_error_type(p.s)) << c.markup;
    }
    /* the last word gets the references of the tags around it */
    Parsed p;
    p.parse("<spurt>a <usel genre=\"news\">b");
    // usel is never closed, so its single word gets the start position and not the one for a tag
    // around one word. The substr skips references listed ahead of usel.
    EXPECT_EQ("usel:" + std::to_string(ZEVA_XML_START), p.refs(1).substr(p.refs(1).find("usel")));
}

TEST(XmlParse, NamesFromTheVoiceOrLocal)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    int32_t usel = ZUTA_dict_add_entry(ZEVA_voice_xdict(v), "usel", 4);
    int32_t pitch = ZUTA_dict_add_entry(ZEVA_voice_adict(v), "pitch", 5);
    ZUTA_dict_add_entry(ZEVA_voice_wdict(v), "known", 5);
    // From here on the voice's dictionaries take no new names: those not found get negative ids
    // local to the spurt. Unknown tags and attributes are also reported, in text order, but
    // unknown words are not.
    ZEVA_voice_buildfinished(v);
    Parsed p(v);
    p.parse("<spurt><usel pitch=\"2\" odd=\"x\">known new</usel><foo/></spurt>");
    EXPECT_EQ("Unknown XML:spurt\nUnknown XML Attribute:odd\nUnknown XML:foo\n", p.error());
    EXPECT_EQ((W{"known", "new"}), p.words());
    EXPECT_GT(p.s->words[0].id, 0);
    EXPECT_LT(p.s->words[1].id, 0);
    EXPECT_EQ(usel, p.s->tags[1].id);
    // A tag's attrib field is an index into the attribs array shared by the tags, at the name id
    // of its first attribute.
    EXPECT_EQ(pitch, p.s->attribs[p.s->tags[1].attrib]);
    EXPECT_LT(p.s->tags[2].id, 0);
    EXPECT_STREQ("foo", ZEVA_spurt_tag_name(p.s, p.s->tags[2].id));
    EXPECT_STREQ("2", ZEVA_spurt_search_tag_attrib(p.s, 1, "usel", 4, "pitch", 5, nullptr));
    EXPECT_STREQ("x", ZEVA_spurt_search_tag_attrib(p.s, 0, "usel", 4, "odd", 3, nullptr));
    EXPECT_STREQ("", ZEVA_spurt_tag_name(p.s, 99));

    // a voice being built takes every word into its own dictionary
    ZEVA_voice *b = ZEVA_voice_new_empty();
    // ZEVA_voice_buildfinished is not called on this voice, so new words get its own ids, counting
    // from 1 in order of appearance.
    Parsed q(b);
    q.parse("<spurt>alpha beta</spurt>");
    EXPECT_EQ(1, q.s->words[0].id);
    EXPECT_EQ(2, q.s->words[1].id);
    EXPECT_EQ((W{"alpha", "beta"}), q.words());
}

TEST(XmlParse, DeepNestingIsBounded)
{
    Parsed p;
    std::string m = "<spurt>";
    for (int i = 0; i < 1000; i++)
        m += "<a>";
    for (int i = 0; i < 100; i++)
        m += "w ";
    p.parse(m);
    ASSERT_EQ(100, ZEVA_spurt_no_words(p.s));
    // The first word takes a reference for every one of the 1000 tags opened before it. By the
    // last word only ZEVA_XML_MAX_ENCLOSING remain, which keeps the reference table from growing
    // as tags times words.
    EXPECT_EQ(1000, ZEVA_spurt_word_no_tagrefs(p.s, 0));
    EXPECT_EQ(ZEVA_XML_MAX_ENCLOSING, ZEVA_spurt_word_no_tagrefs(p.s, 99));
}

TEST(XmlParse, AccessorsOutOfRange)
{
    Parsed p;
    // Leaves one word and one tag that has no attributes, and no references, so the lookups below
    // miss. Text accessors answer "", counts 0 and indexes -1.
    p.parse("<spurt>a</spurt>");
    EXPECT_STREQ("", ZEVA_spurt_tag(p.s, 5));
    EXPECT_EQ(0, ZEVA_spurt_tag_no_attribs(p.s, -1));
    EXPECT_STREQ("", ZEVA_spurt_tag_attrib_value(p.s, 0, 0));
    EXPECT_EQ(-1, ZEVA_spurt_word_tagref_tag(p.s, 0, 0));
    EXPECT_EQ(-1, ZEVA_spurt_word_tagref_pos(p.s, 3, 0));
    EXPECT_EQ(-1, ZEVA_spurt_lead_tag(p.s, 0));
    EXPECT_EQ(-1, ZEVA_spurt_pending_tag(p.s, 0));
    // Starts at a value other than ZEVA_XML_AFTER, so the last check proves that a failed search
    // still writes the type.
    int type = 0;
    EXPECT_STREQ("", ZEVA_spurt_search_tag_attrib_type(p.s, -2, "a", 1, "b", 1, &type));
    EXPECT_EQ(ZEVA_XML_AFTER, type);
}

TEST(XmlParse, TablesOfNames)
{
    // The label arrays are indexed by the constants, so both must keep the same order. Adding or
    // moving an entry shifts later ones, which the checks at indexes 0, 19, 20 and 27 of the 28
    // attribute names would show.
    EXPECT_STREQ("lex", ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_LEX]);
    EXPECT_STREQ("nzaudio", ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_NZAUDIO]);
    EXPECT_EQ(5, ZEVA_XML_NO_TAGS_LBL);
    EXPECT_EQ(28, ZEVA_XML_NO_ATTRIB_LBL);
    EXPECT_STREQ("phonemes", ZEVA_XML_ATTRIB_LBL[0]);
    EXPECT_STREQ("tkid", ZEVA_XML_ATTRIB_LBL[ZEVA_XML_ATT_TKID]);
    EXPECT_EQ(19, ZEVA_XML_ATT_TKID);
    EXPECT_STREQ("audio", ZEVA_XML_ATTRIB_LBL[20]);
    EXPECT_STREQ("overlap", ZEVA_XML_ATTRIB_LBL[27]);
    EXPECT_STREQ("mark", ZEVA_XML_BOOKMARK);
    EXPECT_STREQ("name", ZEVA_XML_NAME);
    EXPECT_STREQ("offset", ZEVA_XML_OFFSET);
}

} // namespace
