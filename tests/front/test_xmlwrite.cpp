#include <gtest/gtest.h>

#include <string>

#include "front/front_fixture.h"
#include "front/pron.h"
#include "front/prosody.h"
#include "front/syl.h"
#include "front/xml.h"
#include "front/xmlwrite.h"

using namespace front_fixture;

namespace {

struct V {
    ZEVA_voice *v = voice();
    V() { ZEVA_voice_buildfinished(v); }
    ~V() { ZEVA_voice_delete(v); }
};

std::string written(ZEVA_spurt *s)
{
    ZEVA_buf_clear(ZEVA_spurt_spurtxml(s));
    ZEVA_spurt_set_spurtxml(s);
    return ZEVA_buf_get(ZEVA_spurt_spurtxml(s));
}

const char *HEAD = "<spurt spurt_id=\"x1\" speaker_id=\"unknown\" paragraph_no=\"0000\" sentence_no=\"000\" genre=\"-\">\n";

} // namespace

TEST(ZevaXmlWrite, RightAfterParsing)
{
    V voice;
    ZEVA_spurt *s = ZEVA_spurt_new(voice.v);
    Builder b{s};
    b.tag("spurt", {{"spurt_id", "x1"}, {"genre", ""}});
    int lex = b.tag("lex", {{"phonemes", "h e"}, {"entry", "2"}});
    b.word("hello");
    b.ref(lex, ZEVA_XML_START_END);
    b.word("world");
    s->pst_pau = 0.2f;
    s->pst_break = 4;
    EXPECT_EQ(written(s), std::string(HEAD) +
                              "\t<pause>\n\t\t<break type=\"0\" time=\"0.000\"/>\n\t</pause>\n"
                              "\t<speech>\n"
                              "\t\t<usel>\n\t\t\t<lex entry=\"2\">hello</lex>\n\t\t</usel>\n"
                              "\t\t<usel>\n\t\t\t<lex>world</lex>\n\t\t</usel>\n"
                              "\t</speech>\n"
                              "\n\t<pause>\n\t\t<break type=\"4\" time=\"0.200\"/>\n\t</pause>\n"
                              "</spurt>\n");
    /* the writer appends; without a voice it writes nothing */
    ZEVA_spurt_set_spurtxml(s);
    std::string twice = ZEVA_buf_get(ZEVA_spurt_spurtxml(s));
    EXPECT_EQ(twice.size() % 2, 0u);
    EXPECT_EQ(twice.substr(0, twice.size() / 2), twice.substr(twice.size() / 2));
    ZEVA_spurt_delete(s);
    s = ZEVA_spurt_new(NULL);
    EXPECT_EQ(written(s), "");
    ZEVA_spurt_delete(s);
}

TEST(ZevaXmlWrite, PronunciationsSyllablesAndTargets)
{
    V voice;
    ZEVA_spurt *s = ZEVA_spurt_new(voice.v);
    Builder b{s};
    int usel = b.tag("usel", {{"dur_tgt", "0.1 0.2 0.1 0.2"}, {"variant", "say \"hi\""}, {"f0_usel", "1"}});
    b.word("hello");
    b.ref(usel, ZEVA_XML_START_END);
    ZEVA_set_pronunciation(s, 0, "h e1 l ou", -1, 0);
    std::string w = written(s);
    /* the writer's own attributes are written only once they are known */
    EXPECT_NE(w.find("\t\t<usel variant='say \"hi\"'>\n"), std::string::npos) << w;
    EXPECT_NE(w.find("\t\t\t<lex phonemes=\"h0 e1 l0 ou0\">hello</lex>\n"), std::string::npos) << w;
    ZEVA_syl_max_onset(s);
    EXPECT_NE(written(s).find("phonemes=\"h0 e1 . l0 ou0\""), std::string::npos);
    ZEVA_pros_raw(s);
    w = written(s);
    EXPECT_NE(w.find("\t\t<usel variant='say \"hi\"' dur_tgt=\"0.100 0.200 0.100 0.200\" f0_tgt=\""),
              std::string::npos)
        << w;
    EXPECT_NE(w.find("\" nrg_tgt=\"0.000 0.000 0.000 0.000\">\n"), std::string::npos) << w;
    /* the chosen units' values once the lattice is done */
    s->phones[1].usel_dur = 0.25f;
    s->phones[1].usel_f0h1 = 101.0f;
    s->phones[1].usel_f0h2 = 102.0f;
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_LTC_END);
    w = written(s);
    EXPECT_NE(w.find(" dur_usel=\"- 0.250 - -\" f0_usel=\"- - 101.000 102.000 - - - -\""), std::string::npos) << w;
    EXPECT_NE(w.find(" dur_dsp=\"- - - -\""), std::string::npos) << w;
    ZEVA_spurt_delete(s);

    /* a phone the voice lacks is written as "-" */
    s = words(voice.v, {"x"});
    ZEVA_set_pronunciation(s, 0, "h zz2", -1, 0);
    EXPECT_NE(written(s).find("<lex phonemes=\"h0 -2\">x</lex>"), std::string::npos);
    ZEVA_spurt_delete(s);
}

TEST(ZevaXmlWrite, PausesAndMarks)
{
    V voice;
    ZEVA_spurt *s = ZEVA_spurt_new(voice.v);
    Builder b{s};
    /* leading: mark a after 0.3 s of a 0.5 s pause */
    int ma = b.tag("mark", {{"name", "a"}, {"offset", "0.300"}});
    ZEVA_spurt_tagref *r = ZEVA_spurt_add_tagref(s);
    r->tag = ma;
    r->pos = ZEVA_XML_AFTER;
    s->lead_tags[0] = 0;
    s->lead_tags[1] = 1;
    s->pre_pau = 0.5f;
    s->pre_break = 2;
    int m0 = b.tag("mark", {{"name", "b"}, {"offset", "0.000"}});
    int m1 = b.tag("mark", {{"name", "c"}, {"offset", "0.100"}});
    int m2 = b.tag("mark", {{"name", "d"}, {"offset", "0.000"}});
    int m3 = b.tag("mark", {{"name", "e"}, {"offset", "0.200"}});
    int m4 = b.tag("mark", {{"name", ""}, {"offset", "0.000"}});
    b.word("one");
    b.ref(m0, ZEVA_XML_AFTER);
    b.ref(m1, ZEVA_XML_AFTER); /* not the last word: written after it */
    b.word("two");
    b.ref(m2, ZEVA_XML_AFTER);
    b.ref(m3, ZEVA_XML_AFTER); /* later in the trailing pause */
    b.ref(m4, ZEVA_XML_AFTER);
    s->pst_pau = 0.3f;
    s->pst_break = 3;
    std::string w = written(s);
    EXPECT_NE(w.find("\t<pause>\n\t\t<break type=\"2\" time=\"0.300\"/>\n\t\t<mark name=\"a\"/>\n"
                     "\t\t<break type=\"2\" time=\"0.200\"/>\n\t</pause>\n"),
              std::string::npos)
        << w;
    EXPECT_NE(w.find("<lex>one</lex><mark name=\"b\"/><mark name=\"c\"/>\n"), std::string::npos) << w;
    EXPECT_NE(w.find("<lex>two</lex><mark name=\"d\"/>\n"), std::string::npos) << w;
    EXPECT_NE(w.find("\n\t<pause>\n\t\t<break type=\"3\" time=\"0.200\"/>\n\t\t<mark name=\"e\"/>\n"
                     "\t\t<break type=\"3\" time=\"0.100\"/>\n\t</pause>\n</spurt>\n"),
              std::string::npos)
        << w;
    ZEVA_spurt_delete(s);
}

/* Sig elements open and close around their words, one at a time, and one
   left open in the mark-up is closed before the speech ends. */
TEST(ZevaXmlWrite, SigElements)
{
    V voice;
    ZEVA_spurt *s = ZEVA_spurt_new(voice.v);
    Builder b{s};
    int sig = b.tag("sig", {{"rate", "1.5"}});
    int sig2 = b.tag("sig", {{"f0", "2"}});
    b.word("a");
    b.ref(sig, ZEVA_XML_START);
    b.word("b");
    b.ref(sig, ZEVA_XML_END);
    b.word("c");
    b.ref(sig2, ZEVA_XML_START);
    b.word("d");
    b.ref(sig2, ZEVA_XML_WITHIN);
    std::string w = written(s);
    EXPECT_NE(w.find("\t<speech>\n\t\t<sig rate=\"1.5\">\n\t\t\t<usel>\n\t\t\t\t<lex>a</lex>\n\t\t\t</usel>\n"
                     "\t\t\t<usel>\n\t\t\t\t<lex>b</lex>\n\t\t\t</usel>\n\t\t</sig>\n"
                     "\t\t<sig f0=\"2\">\n\t\t\t<usel>\n\t\t\t\t<lex>c</lex>\n\t\t\t</usel>\n"
                     "\t\t\t<usel>\n\t\t\t\t<lex>d</lex>\n\t\t\t</usel>\n\t\t</sig>\n\t</speech>\n"),
              std::string::npos)
        << w;
    ZEVA_spurt_delete(s);
}

#include "unitsel/ltc_fixture.h"
#include "unitsel/nominee.h"

#if defined(ZEVA_VOICE_COST_MANAGERS) && defined(ZEVA_VOICE_FEATMGR)

TEST(ZevaXmlWrite, ChosenTokensOnceTheSearchEnds)
{
    ltcfix::Lattice L;
    ltcfix::build(L, {"a", "b", "e"}, 3);
    ZEVA_spurt *s = L.s;
    /* two words: a b | e */
    for (int w = 0; w < 2; w++) {
        ZEVA_spurt_wordrec *r = ZEVA_spurt_add_word(s);
        r->phone = w ? 2 : 0;
        r->no_phones = w ? 1 : 2;
    }
    s->phones[2].widx = 1;
    for (int t = 0; t < 4; t++) {
        ltcfix::step(s, t);
        if (t)
            ZEVA_ltcmgr_set_nominees(s, t);
    }
    ASSERT_EQ(ZEVA_spurt_status(s), ZEVA_SPURT_LTC_END);
    auto tk = [&](int t) { return std::to_string(ZEVA_ltcmgr_get_ltc(s, t)->nominee.tkid); };
    std::string w = written(s);
    /* the last word also lists the final time step */
    EXPECT_NE(w.find(" tkid=\"" + tk(0) + " " + tk(1) + "\">\n"), std::string::npos) << w;
    EXPECT_NE(w.find(" tkid=\"" + tk(2) + " " + tk(3) + "\">\n"), std::string::npos) << w;
    /* a time step without a nominee reads -1, which the tkid reader skips */
    ZEVA_ltcmgr_get_ltc(s, 1)->nominee.vec = nullptr;
    EXPECT_NE(written(s).find(" tkid=\"" + tk(0) + " -1\">\n"), std::string::npos);
    /* before the end there is no list */
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_LTC_START);
    EXPECT_EQ(written(s).find(" tkid="), std::string::npos);
}

#endif

#include "front/markup_roundtrip.h"

/* Text the parser keeps literally comes back as text, never as mark-up:
   each of these once gained a tag, lost words or swallowed the rest when
   its written form was read back. */
TEST(ZevaXmlWrite, TextAndValuesReadBackAsWritten)
{
    V voice;
    ZEVA_spurt *s = ZEVA_spurt_new(voice.v);
    const std::string cap(512, '<');
    const struct {
        std::string markup;
        std::vector<std::string> words;
        std::string tag; /* a tag record the second reading holds, or "" */
    } cases[] = {
        /* a '<' from a loose "<]]>", vertical tab as attribute separator */
        {"<spurt>hel<]]>mark\vname=\"evil\"/>lo world</spurt>", {"hel<mark\vname=\"evil\"/>lo", "world"}, ""},
        {"<spurt>a<]]>/lex>b c</spurt>", {"a</lex>b", "c"}, ""},
        {"<spurt>a<]]>/usel\f>b c</spurt>", {"a</usel\f>b", "c"}, ""},
        {"<spurt>a<]]>lex\vphonemes=\"z\">b c</spurt>", {"a<lex\vphonemes=\"z\">b", "c"}, ""},
        /* a loose '<' never starts a word */
        {"<spurt>a <]]>![CDATA[ b c</spurt>", {"a", "![CDATA[", "b", "c"}, ""},
        {"<spurt>a <]]>!-- b --<!---->> c</spurt>", {"a", "!--", "b", "-->", "c"}, ""},
        {"<spurt>a ]]<!---->> &amp;lt; &&amp;</spurt>", {"a", "]]>", "&lt;", "&&"}, ""},
        /* values: references decoded, quotes of both kinds, raw '<' '&' */
        {"<spurt><lex entry=\"a&quot;b'c&amp;d<e>&x\">w</lex></spurt>", {"w"}, "lex entry=a\"b'c&d<e>&x"},
        {"<spurt><usel v='say \"hi\" &amp; go'>w</usel></spurt>", {"w"}, "usel v=say \"hi\" & go"},
        {"<spurt>w<mark name=\"a&lt;b&quot;\"/> x</spurt>", {"w", "x"}, "mark name=a<b\" offset=0.000"},
        /* the value cap counts decoded bytes, so the escaped form reads
           back whole; a cut never splits a character */
        {"<spurt><lex entry=\"" + cap + "\">w</lex></spurt>", {"w"}, "lex entry=" + cap},
        {"<spurt><lex entry=\"" + std::string(511, 'v') + "\xc3\xa9\">w</lex></spurt>", {"w"},
         "lex entry=" + std::string(511, 'v')},
        {"<spurt><lex " + std::string(31, 'n') + "\xc3\xa9=\"1\">w</lex></spurt>", {"w"}, "lex " + std::string(31, 'n') + "=1"},
        /* a lead byte without its continuation ended a word, and the
           written document stopped there */
        {"<spurt>b\xe0\xc3\x8a peed</spurt>", {"b"}, ""},
    };
    for (const auto &c : cases) {
        roundtrip::Reading second;
        EXPECT_EQ(roundtrip::check(s, c.markup, &second), "") << c.markup;
        EXPECT_EQ(second.words, c.words) << c.markup;
        bool found = c.tag.empty();
        for (const std::string &t : second.tags)
            found = found || t == c.tag;
        EXPECT_TRUE(found) << c.markup << "\n" << second.written;
        /* nothing read back as a mark, nor as a pronunciation */
        for (const std::string &t : second.tags) {
            if (c.tag.empty()) {
                EXPECT_TRUE(t.compare(0, 4, "mark") != 0 && t.find(" phonemes=") == std::string::npos) << t;
            }
        }
    }
    ZEVA_spurt_delete(s);
}
