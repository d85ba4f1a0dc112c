/* The unit-selection road end to end, on the example voice built through
   the builder, written as an image and read back: mark-up in, samples,
   transcription, bookmarks and prosody records out. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "front/spurt.h"
#include "front/synth.h"
#include "front/xmlwrite.h"
#include "unitsel/lattice.h"
#include "voice/lexicon.h"
#include "voice/lts.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "tests/front/markup_roundtrip.h"
#include "tests/front/synth_fixture.h"

using namespace synthfix;

namespace {

std::string phones(const ZEVA_spurt *s)
{
    std::string r;
    for (int i = 0; i < s->no_phones; i++)
        r += (i ? " " : "") + std::string(ZUTA_dict_lookup_index(s->pdict, s->phones[i].pidx));
    return r;
}

// Root mean square of the samples from a to b seconds. The end is cut to the samples present and
// an empty span gives 0; a must not be negative.
double rms(const ZEVA_abuf *ab, float a, float b)
{
    int sr = ab->srate, i0 = (int)(a * sr), i1 = std::min((int)(b * sr), ab->wav_sz);
    double q = 0.0;
    for (int i = i0; i < i1; i++)
        q += (double)ab->wav[i] * ab->wav[i];
    return i1 > i0 ? sqrt(q / (i1 - i0)) : 0.0;
}

const float TICK = 1.0f / 16000.0f;

} // namespace

TEST(Synth, ExampleMarkupBecomesAudio)
{
    ZEVA_voice *v = example();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ZEVA_voice_type(v), ZEVA_VOICE_CONST);
    ASSERT_EQ(ZEVA_audmgr_samplerate(v), 16000);
    Say r(v);
    ASSERT_EQ(r.synth(EXAMPLE_MARKUP), ZEVA_OK) << r.error();
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(ZEVA_spurt_status(r.s), ZEVA_SPURT_LTC_END);
    const ZEVA_abuf *ab = r.ab;
    EXPECT_EQ(ab->srate, 16000);
    ASSERT_GT(ab->wav_sz, 0);
    EXPECT_EQ(ab->wav_done, ab->wav_sz);
    const float dur = (float)ab->wav_sz / 16000.0f;

    /* one time step per diphone, every one rendered and given its
       prosody requests */
    int P = ZEVA_spurt_no_phones(r.s);
    ASSERT_EQ(r.s->ltc->n, P + 1);
    for (int t = 0; t <= P; t++)
        EXPECT_EQ(ZEVA_ltcmgr_get_ltc(r.s, t)->status, ZEVA_LTC_STATUS_PMOD) << t;

    std::vector<Entry> es = entries(ab);
    // names leaves out the pause entries called sil unless its third argument asks for them, so
    // the list can be held against the phone records one to one.
    std::vector<std::string> ph = names(es, ZEVA_ABUF_TRANS_PHONE), want;
    for (int i = 0; i < P; i++)
        want.push_back(ZUTA_dict_lookup_index(r.s->pdict, r.s->phones[i].pidx));
    EXPECT_EQ(ph, want);
    EXPECT_EQ(phones(r.s), "h @ l o w e r l d d i s i s @ s m a l t e s d o f d @ e k a m p l e f o i s");
    std::vector<std::string> words;
    for (int w = 0; w < ZEVA_spurt_no_words(r.s); w++)
        words.push_back(ZEVA_spurt_word(r.s, w));
    EXPECT_EQ(names(es, ZEVA_ABUF_TRANS_WORD), words);
    EXPECT_EQ(names(es, ZEVA_ABUF_TRANS_MARK), (std::vector<std::string>{"greeting", "end"}));

    /* the pauses frame the phones, which tile the time between them */
    ASSERT_GE(es.size(), 3u);
    EXPECT_EQ(es.front().name, "sil");
    EXPECT_NEAR(es.front().start, 0.0f, 1e-6);
    EXPECT_NEAR(es.front().end, 0.3f, TICK);
    EXPECT_EQ(es.back().name, "sil");
    EXPECT_NEAR(es.back().end, dur, TICK);
    EXPECT_NEAR(es.back().end - es.back().start, 0.2f, TICK);
    // prev is the end of the last phone seen, starting with the leading pause. Entries come in
    // time order with a word before its phones, so both a word and its first phone must start at
    // prev; a gap or an overlap between phones fails here.
    float prev = es.front().end, last_word_end = 0.0f;
    int pi = 0;
    for (const Entry &e : es) {
        if (e.type == ZEVA_ABUF_TRANS_WORD) {
            EXPECT_NEAR(e.start, prev, 1e-5) << e.name;
            last_word_end = e.end;
        }
        if (e.type == ZEVA_ABUF_TRANS_MARK) {
            EXPECT_NEAR(e.start, last_word_end, 1e-5) << e.name; /* after the word it follows */
            EXPECT_EQ(e.start, e.end);
        }
        if (e.type != ZEVA_ABUF_TRANS_PHONE || e.name == "sil")
            continue;
        EXPECT_NEAR(e.start, prev, 1e-5) << pi;
        EXPECT_GT(e.end, e.start) << pi;
        prev = e.end;
        /* prosody records: the entry's start (its end moves when the next
           phone is joined), and the chosen unit's values written back
           into the phone records */
        ASSERT_NE(e.dsp, nullptr) << pi;
        EXPECT_EQ(e.dsp->usel_start, e.start);
        EXPECT_GT(e.dsp->usel_end, e.start);
        const ZEVA_spurt_phonerec &p = r.s->phones[pi];
        EXPECT_NEAR(p.usel_dur, e.end - e.start, 0.01) << pi;
        if (strchr("aeiou@", e.name[0])) {
            EXPECT_GT(p.usel_f0h1, 50.0f) << pi;
            EXPECT_GT(p.usel_f0h2, 50.0f) << pi;
        }
        if (strchr("aeiou", e.name[0])) {
            EXPECT_GT(rms(ab, e.start, e.end), 1000.0) << pi;
        }
        pi++;
    }
    EXPECT_EQ(pi, P);
    // The last phone ends where the trailing pause of 0.2 s begins. The loop below stops at 0.25 s
    // of the leading 0.3 s, short of the first speech.
    EXPECT_NEAR(prev, dur - 0.2f, TICK);
    /* the leading pause is silence */
    for (int i = 0; i < (int)(0.25f * 16000); i++)
        ASSERT_EQ(ab->wav[i], 0) << i;
}

TEST(Synth, SameMarkupSameSamples)
{
    Say a(example()), b(example());
    const std::string m = "<spurt>this voice speaks</spurt>";
    ASSERT_EQ(a.synth(m), ZEVA_OK) << a.error();
    // b speaks another sentence first, so state left in its spurt would change the result. The
    // audio buffer is then cleared because synthesis appends to it.
    ASSERT_EQ(b.synth("<spurt>hello world</spurt>"), ZEVA_OK);
    ZEVA_abuf_clear(b.ab);
    ASSERT_EQ(b.synth(m), ZEVA_OK) << b.error();
    ASSERT_EQ(a.ab->wav_sz, b.ab->wav_sz);
    EXPECT_EQ(memcmp(a.ab->wav, b.ab->wav, sizeof(int16_t) * (size_t)a.ab->wav_sz), 0);
}

TEST(Synth, SecondUtteranceIsTimedAfterTheFirst)
{
    Say r(example());
    const std::string m = "<spurt><break time=\"0.1\"/>hello<mark name=\"m\"/> world<break time=\"0.1\"/></spurt>";
    ASSERT_EQ(r.synth(m), ZEVA_OK) << r.error();
    // Samples and entries of the first utterance; the second is appended behind them, so these
    // counts are also where it starts.
    int n1 = r.ab->wav_sz, k1 = ZEVA_abuf_trans_sz(r.ab);
    std::vector<Entry> first = entries(r.ab);
    ASSERT_EQ(r.synth(m), ZEVA_OK) << r.error();
    EXPECT_EQ(r.ab->wav_sz, 2 * n1);
    EXPECT_EQ(r.ab->wav_done, r.ab->wav_sz);
    EXPECT_EQ(memcmp(r.ab->wav, r.ab->wav + n1, sizeof(int16_t) * (size_t)n1), 0);
    std::vector<Entry> second = entries(r.ab, k1);
    ASSERT_EQ(second.size(), first.size());
    float o = (float)n1 / 16000.0f;
    for (size_t i = 0; i < first.size(); i++) {
        EXPECT_EQ(second[i].name, first[i].name);
        EXPECT_NEAR(second[i].start, first[i].start + o, 1e-4) << i;
        EXPECT_NEAR(second[i].end, first[i].end + o, 1e-4) << i;
    }
}

TEST(Synth, BufferTakesTheVoiceRate)
{
    Say r(example());
    ZEVA_abuf_delete(r.ab);
    // A buffer at another rate with 100 samples in it: wav_extend makes the room and wav_sz is set
    // by hand. Synthesis must switch it to 16000 and drop the old samples, so its length equals
    // that of a fresh buffer.
    r.ab = ZEVA_abuf_new(8000);
    ZEVA_abuf_wav_extend(r.ab, 100);
    r.ab->wav_sz = 100;
    ASSERT_EQ(r.synth("<spurt>hello</spurt>"), ZEVA_OK) << r.error();
    Say q(example());
    ASSERT_EQ(q.synth("<spurt>hello</spurt>"), ZEVA_OK);
    EXPECT_EQ(r.ab->srate, 16000);
    EXPECT_EQ(r.ab->wav_sz, q.ab->wav_sz);
}

TEST(Synth, PronunciationLookupChain)
{
    struct Case {
        // info is the exact text of the log. It shows the order of the steps: the lexicon, then
        // letter-to-sound rules or spelling for a word not found, then a pronunciation from the
        // mark-up, which replaces the result of the others.
        const char *markup, *info, *phones;
        // freq is -1 for a word the lexicon does not have. A pronunciation from the mark-up does
        // not change it: hello keeps 2.
        int freq;
    } cases[] = {
        {"<spurt>hello</spurt>", "", "h @ l o", 2},
        {"<spurt>blorp</spurt>",
         "no pron for 'blorp' (entry '') in lexicon ''\nno pron for 'blorp', using internal LTS\n", "b l o r p", -1},
        {"<spurt><lex lts=\"1\">bad</lex></spurt>",
         "no pron for 'bad' (entry '') in lexicon ''\nno pron for 'bad', spelling word\n", "b i e i d i", -1},
        {"<spurt><lex phonemes=\"d o1 g\">zog</lex></spurt>",
         "no pron for 'zog' (entry '') in lexicon ''\nno pron for 'zog', using internal LTS\n"
         "pron 'zog' set with xml 'd o1 g'\n",
         "d o g", -1},
        {"<spurt><lex phonemes=\"h e1 l o\">hello</lex></spurt>", "pron 'hello' set with xml 'h e1 l o'\n",
         "h e l o", 2},
        {"<spurt><lex entry=\"letter\" lexname=\"main\">b</lex></spurt>", "", "b i", 1},
        {"<spurt><lex entry=\"letter\" lexname=\"other\">b</lex></spurt>",
         "no pron for 'b' (entry 'letter') in lexicon 'other'\nno pron for 'b' in lexicon 'other'\n", "b i", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markup);
        Say r(example());
        // A word missing from the lexicon is logged but is no error, so every case here must
        // return ZEVA_OK.
        EXPECT_EQ(r.synth(c.markup), ZEVA_OK) << r.error();
        EXPECT_EQ(r.info(), c.info);
        EXPECT_EQ(phones(r.s), c.phones);
        ASSERT_EQ(ZEVA_spurt_no_words(r.s), 1);
        EXPECT_EQ(r.s->words[0].freq, c.freq);
        EXPECT_GT(r.ab->wav_sz, 0);
    }
}

TEST(Synth, SpurtWithoutWordsIsSilentOnce)
{
    Say r(example());
    // The call reports an error since the stages after the mark-up need syllables, yet it still
    // writes the pauses and the bookmark.
    EXPECT_EQ(r.synth("<spurt><break time=\"0.3\"/><mark name=\"m\"/></spurt>"), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_spurt_status(r.s), ZEVA_SPURT_XML_END);
    EXPECT_NE(r.error().find("PROS: spurt status error, expects ZEVA_SPURT_SYL_END\n"), std::string::npos)
        << r.error();
    EXPECT_NE(r.error().find("TGT: spurt status error, expects ZEVA_SPURT_LTC_START\n"), std::string::npos);
    // The pauses add up to 0.3 s, and 0.3 * 16000 = 4800 samples. The exact count shows that the
    // silence is written once, not by more than one stage.
    int n = (int)(16000 * (ZEVA_spurt_pre_pau(r.s) + ZEVA_spurt_pst_pau(r.s)));
    EXPECT_EQ(n, 4800);
    ASSERT_EQ(r.ab->wav_sz, n);
    EXPECT_EQ(r.ab->wav_done, n);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(r.ab->wav[i], 0);
    std::vector<Entry> es = entries(r.ab);
    EXPECT_EQ(names(es, ZEVA_ABUF_TRANS_MARK), std::vector<std::string>{"m"});
    EXPECT_EQ(names(es, ZEVA_ABUF_TRANS_PHONE, true), std::vector<std::string>{"sil"});
    EXPECT_EQ(names(es, ZEVA_ABUF_TRANS_WORD), std::vector<std::string>{});

    /* without a spurt element nothing is parsed: no samples */
    ZEVA_abuf_clear(r.ab);
    // Text outside a spurt element leaves the status at ZEVA_SPURT_EMPTY, so not even pauses are
    // written.
    EXPECT_EQ(r.synth("hello world"), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_spurt_status(r.s), ZEVA_SPURT_EMPTY);
    EXPECT_EQ(r.ab->wav_sz, 0);
}

TEST(Synth, TimeStepsOfADiphoneVoice)
{
    // From the smallest case up: a is one phone and gives two steps, silence to a and a to
    // silence; hello has 4 phones and 5 steps.
    for (const char *m : {"<spurt>a</spurt>", "<spurt>hello</spurt>", "<spurt>a small test</spurt>"}) {
        SCOPED_TRACE(m);
        Say r(example());
        ASSERT_EQ(r.synth(m), ZEVA_OK) << r.error();
        int P = ZEVA_spurt_no_phones(r.s);
        ASSERT_EQ(ZEVA_spurt_no_units(r.s), P + 1);
        ASSERT_EQ(r.s->ltc->n, P + 1);
        for (int t = 0; t <= P; t++)
            EXPECT_EQ(ZEVA_ltcmgr_get_ltc(r.s, t)->status, ZEVA_LTC_STATUS_PMOD) << t;
        EXPECT_EQ((int)names(entries(r.ab), ZEVA_ABUF_TRANS_PHONE).size(), P);
    }
}

TEST(Synth, MissingArgumentsAreErrors)
{
    Say r(example());
    ASSERT_EQ(r.synth("<spurt>hello</spurt>"), ZEVA_OK);
    std::string info = r.info() + "x";
    // The x marks the log: had a refused call cleared or extended it, the comparison with info
    // would fail.
    ZEVA_buf_add(ZEVA_spurt_info(r.s), "x");
    int n = r.ab->wav_sz, k = ZEVA_abuf_trans_sz(r.ab), status = ZEVA_spurt_status(r.s);
    const char *m = "<spurt>world</spurt>";
    // The required pointers are left out one at a time. They must be checked before anything is
    // cleared, so that the state of the last utterance stays whole.
    EXPECT_EQ(ZEVA_spurt_synth(m, nullptr, r.lx, r.lts, r.ab), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_spurt_synth(m, r.s, nullptr, r.lts, r.ab), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_spurt_synth(m, r.s, r.lx, nullptr, r.ab), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_spurt_synth(m, r.s, r.lx, r.lts, nullptr), ZEVA_ERROR);
    /* nothing done, nothing logged */
    EXPECT_EQ(r.info(), info);
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(ZEVA_spurt_status(r.s), status);
    EXPECT_EQ(r.ab->wav_sz, n);
    EXPECT_EQ(ZEVA_abuf_trans_sz(r.ab), k);
    /* no mark-up reads as mark-up without a spurt element */
    EXPECT_EQ(ZEVA_spurt_synth(nullptr, r.s, r.lx, r.lts, r.ab), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_spurt_status(r.s), ZEVA_SPURT_EMPTY);
}

TEST(Synth, HalfPhoneVoice)
{
    /* two sub-units per phone: 2n + 2 time steps, the silent output once */
    ExampleVoiceOptions o;
    o.subunits = 2;
    std::string err;
    ZEVA_voice *v = example_voice_new(o, &err, nullptr);
    ASSERT_NE(v, nullptr) << err;
    {
        // The block ends r, and its spurt, before the voice it uses is deleted.
        Say r(v);
        ASSERT_EQ(r.synth("<spurt><break time=\"0.2\"/>hello <mark name=\"m\"/>world<break time=\"0.1\"/></spurt>"),
                  ZEVA_OK)
            << r.error();
        int P = ZEVA_spurt_no_phones(r.s);
        ASSERT_EQ(P, 9);
        // hello world has 4 + 5 = 9 phones, which makes 2 * 9 + 2 = 20 steps.
        ASSERT_EQ(r.s->ltc->n, 2 * P + 2);
        for (int t = 0; t < 2 * P + 2; t++)
            EXPECT_EQ(ZEVA_ltcmgr_get_ltc(r.s, t)->status, ZEVA_LTC_STATUS_PMOD) << t;
        std::vector<Entry> es = entries(r.ab);
        EXPECT_EQ(names(es, ZEVA_ABUF_TRANS_PHONE),
                  (std::vector<std::string>{"h", "@", "l", "o", "w", "e", "r", "l", "d"}));
        EXPECT_EQ(names(es, ZEVA_ABUF_TRANS_WORD), (std::vector<std::string>{"hello", "world"}));
        EXPECT_EQ(names(es, ZEVA_ABUF_TRANS_MARK), std::vector<std::string>{"m"});
        EXPECT_EQ(r.ab->wav_done, r.ab->wav_sz);
        ASSERT_FALSE(es.empty());
        EXPECT_NEAR(es.back().end, (float)r.ab->wav_sz / 16000.0f, 1e-4);

        ZEVA_abuf_clear(r.ab);
        EXPECT_EQ(r.synth("<spurt><break time=\"0.3\"/></spurt>"), ZEVA_ERROR);
        EXPECT_EQ(r.ab->wav_sz, 4800);
    }
    ZEVA_voice_delete(v);
}

TEST(Synth, VoiceWithoutSearchOrAudio)
{
    /* phones only: the front end runs, every later stage refuses */
    ZEVA_voice *v = ZEVA_voice_new_empty();
    for (const char *p : {"h", "e", "l", "o"})
        ZEVA_voice_set_phone(v, p, 1, "", 0, "", 0, "", 0, 0, *p == 'e' || *p == 'o', 0, 0, 0, 0, 0, 0);
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_buildfinished(v);
    {
        Say r(v);
        // The mark-up gives the pronunciation in phones this voice has, so the front end can
        // finish; the error comes from the stages behind it.
        EXPECT_EQ(r.synth("<spurt><lex phonemes=\"h e1 l o\">hello</lex></spurt>"), ZEVA_ERROR);
        EXPECT_EQ(phones(r.s), "h e l o");
        EXPECT_NE(r.error().find("Fx: "), std::string::npos) << r.error();
        EXPECT_EQ(r.ab->wav_sz, 0);
        EXPECT_EQ(ZEVA_abuf_trans_sz(r.ab), 0);
    }
    ZEVA_voice_delete(v);
}

TEST(Synth, ARecordedSentenceComesBackWhole)
{
    /* A coverage recording without the phone a holds every one of its
       diphones nowhere else, so the search must take all its inner units
       and the joiner must append them as one stretch of the recording. */
    ExampleRecording rec;
    // Lists the sentences of the default example voice. The options must match those of the voice
    // from example(), or the recording would not be found there by name.
    for (const ExampleRecording &r : example_voice_recordings(ExampleVoiceOptions())) {
        bool has_a = false;
        size_t phones = 0;
        for (const std::string &p : r.prons) {
            std::istringstream in(p);
            // Counts the phones over all words of the sentence. has_a is set by a plain a as well
            // as by the stressed a1.
            for (std::string ph; in >> ph; phones++)
                has_a |= ph == "a" || ph == "a1";
        }
        if (!has_a && phones == 10) {
            rec = r;
            break;
        }
    }
    ASSERT_FALSE(rec.name.empty());
    std::string m = "<spurt>";
    for (size_t w = 0; w < rec.prons.size(); w++)
        m += "<lex phonemes=\"" + rec.prons[w] + "\">w" + std::to_string(w) + "</lex> ";
    m += "</spurt>";
    Say r(example());
    ASSERT_EQ(r.synth(m), ZEVA_OK) << r.error();
    ZEVA_abuf *orig = ZEVA_abuf_new(16000);
    ASSERT_EQ(ZEVA_audmgr_get_spt(r.s, example(), orig, rec.name.c_str()), 1);
    /* from the middle of the second phone to the middle of the one before
       last: inside the first and the last unit's joins */
    std::vector<Entry> ph;
    for (const Entry &e : entries(r.ab))
        if (e.type == ZEVA_ABUF_TRANS_PHONE && e.name != "sil")
            ph.push_back(e);
    ASSERT_EQ(ph.size(), 10u);
    int a = (int)((ph[1].start + ph[1].end) / 2 * 16000), b = (int)((ph[8].start + ph[8].end) / 2 * 16000);
    ASSERT_LT(a + 1000, b);
    const int16_t *o = orig->wav, *x = r.ab->wav + a;
    size_t n = (size_t)(b - a);
    bool found = false;
    // Slides the stretch over the recording and stops at the first exact match; the bound keeps
    // memcmp inside the recording. Since the samples must be identical, a join inside the stretch
    // that altered any of them would make the search fail.
    for (int i = 0; !found && i + (int)n <= orig->wav_sz; i++)
        found = memcmp(o + i, x, n * sizeof(int16_t)) == 0;
    EXPECT_TRUE(found) << rec.name << " " << m;
    ZEVA_abuf_delete(orig);
}

TEST(Synth, UselPitchMovesTheChosenUnits)
{
    /* a voice with a choice of tokens per type: a lower or higher pitch
       asked in the mark-up selects lower or higher recorded units */
    ExampleVoiceOptions o;
    o.recordings = 600;
    std::string err;
    ZEVA_voice *v = example_voice_new(o, &err, nullptr);
    ASSERT_NE(v, nullptr) << err;
    // Returns the mean first pitch value of the chosen units. Phones without a positive value are
    // left out, and an utterance with no pitch at all gives 0 instead of a division by zero.
    auto chosen = [&](const char *pitch) {
        Say r(v);
        std::string m = std::string("<spurt><usel pitch=\"") + pitch + "\">hello this small voice speaks</usel></spurt>";
        EXPECT_EQ(r.synth(m), ZEVA_OK) << r.error();
        double f = 0.0;
        int n = 0;
        for (int i = 0; i < r.s->no_phones; i++)
            if (r.s->phones[i].usel_f0h1 > 0.0f)
                f += r.s->phones[i].usel_f0h1, n++;
        return n ? f / n : 0.0;
    };
    double lo = chosen("0.7"), mid = chosen("1"), hi = chosen("1.4");
    // The low request must bring the mean down by more than 5; for the high one any rise is
    // enough.
    EXPECT_LT(lo + 5.0, mid);
    EXPECT_LT(mid, hi);
    ZEVA_voice_delete(v);
}

TEST(Synth, CodedVoicesSoundLikeTheLinearOne)
{
    /* the same voice at the codec's rate with a linear store, then coded:
       unit selection does not see the codec, so the outputs line up */
    struct {
        const char *codec;
        double snr; /* dB, the least the coded output keeps */
    } cases[] = {{"speex-nb", 2.0}, {"speex-wb", 5.0}, {"speex-uwb", 5.0}, {"celt", 14.0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.codec);
        ExampleVoiceOptions lin, cod;
        ASSERT_TRUE(example_voice_codec(c.codec, &cod.codec, &cod.srate));
        // Both voices must have the codec's rate, or their outputs would differ in length and
        // could not be compared sample by sample.
        lin.srate = cod.srate;
        std::string err;
        ZEVA_voice *vl = example_voice_new(lin, &err, nullptr);
        ZEVA_voice *vc = example_voice_new(cod, &err, nullptr);
        ASSERT_NE(vl, nullptr) << err;
        ASSERT_NE(vc, nullptr) << err;
        std::vector<int16_t> out[2];
        ZEVA_voice *vs[2] = {vl, vc};
        for (int k = 0; k < 2; k++) {
            Say r(vs[k]);
            ASSERT_EQ(r.synth(EXAMPLE_MARKUP), ZEVA_OK) << r.error();
            out[k].assign(r.ab->wav, r.ab->wav + r.ab->wav_sz);
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        ASSERT_GT(out[0].size(), 1000u);
        double s = 0, e = 0;
        for (size_t i = 0; i < out[0].size(); i++) {
            double d = (double)out[0][i] - out[1][i];
            s += (double)out[0][i] * out[0][i];
            e += d * d;
        }
        // Signal to noise ratio in dB: an error energy of a hundredth of the signal's gives 10 *
        // log10(100) = 20. The 1e-9 keeps the division defined when both outputs are equal.
        double snr = 10 * log10(s / (e + 1e-9));
        EXPECT_GT(snr, c.snr);
        ZEVA_voice_delete(vl);
        ZEVA_voice_delete(vc);
    }
}

#include "unitsel/features.h"
#include "unitsel/features_voice.h"
#include "voice/voice_header.h"

namespace {

/* The example voice's image with patches (offset in the image, bytes). */
struct Patched {
    std::vector<char> image;
    // Byte offsets in the image: the end of the voice header, the token matrix and the start of
    // the audio store.
    size_t header = 0, tdat = 0, store = 0;
    // width is the number of 4-byte values in a token row; srcs and srce are the columns with the
    // token's start and end in its recording.
    int width = 0, srcs = 0, srce = 0;
    Patched()
    {
        std::string err;
        ZEVA_voice *v = example_voice_new(ExampleVoiceOptions(), &err, &image);
        EXPECT_NE(v, nullptr) << err;
        header = (size_t)ZEVA_voice_header_header_sz(ZEVA_voice_get_header(v));
        int32_t ts, te, as, ae;
        ZEVA_voice_data_sz_offsets(v, &ts, &te, &as, &ae);
        int64_t pre = 0, post = 0;
        ZEVA_audmgr_data_sz(ZEVA_voice_audmgr(v), &pre, &post);
        tdat = header + (size_t)ts;
        // The audio offset points behind the first pre bytes of the store, so going back by pre
        // reaches the store's own start, from which the rate is patched.
        store = header + (size_t)as - (size_t)pre;
        width = ZEVA_voice_feat_width(v);
        srcs = ZEVA_feat_featstr(v, "srcs", 4)->offset;
        srce = ZEVA_feat_featstr(v, "srce", 4)->offset;
        ZEVA_voice_delete(v);
    }
    // Rows lie one after another with 4 bytes per value: with a width of 10, column 2 of token 3
    // is at tdat + 4 * 32 = tdat + 128.
    size_t token(int t, int col) const { return tdat + 4 * ((size_t)t * (size_t)width + (size_t)col); }
    /* The voice read from the patched copy, or NULL when refused. */
    ZEVA_voice *read(std::initializer_list<std::pair<size_t, std::vector<unsigned char>>> patches) const
    {
        std::vector<char> img = image;
        // A patch overwrites bytes without changing the length, so the offsets stay right; it must
        // lie inside the image.
        for (const auto &p : patches)
            memcpy(&img[p.first], p.second.data(), p.second.size());
        void *d = ZEVA_voice_data_new((int32_t)img.size());
        memcpy(d, img.data(), img.size());
        ZEVA_voice *v = ZEVA_voice_new_const(d, (int32_t)img.size());
        // The voice takes over d when it loads; a refused image still belongs to this function and
        // is freed here.
        if (!v)
            ZEVA_voice_data_delete(d);
        return v;
    }
};

// Low byte first, as the image stores its values: 8000 is 0x1f40 and gives 40 1f 00 00.
std::vector<unsigned char> le32(uint32_t x)
{
    return {(unsigned char)x, (unsigned char)(x >> 8), (unsigned char)(x >> 16), (unsigned char)(x >> 24)};
}

} // namespace

/* What the image's own sizes cannot hold is refused at load: one byte of
   the token matrix once made the example mark-up ask for 1.93 G samples,
   and a store rate of 11 MHz was taken. */
TEST(Synth, DamagedImagesAreRefusedAtLoad)
{
    Patched p;
    ZEVA_voice *v = p.read({});
    ASSERT_NE(v, nullptr);
    ZEVA_voice_delete(v);
    const struct {
        const char *what;
        // Offset of the patch. For a token value, + 3 hits its highest byte: 0x40 there makes the
        // value at least 0x40000000, about 1.07 G, and 0xff makes it negative.
        size_t at;
        std::vector<unsigned char> bytes;
        // Rates from 8000 to 96000 are in range. The recordings are at 16000 Hz: read at 8000 they
        // last twice as long, so the tokens still fit; read at 96000 they last a sixth.
        bool loads;
    } cases[] = {
        {"end of token 0 far past its recording", p.token(0, p.srce) + 3, {0x40}, false},
        {"start of token 3 negative", p.token(3, p.srcs) + 3, {0xff}, false},
        {"start of token 2 after its end", p.token(2, p.srcs), le32(0x00ffffff), false},
        {"store rate 11 MHz", p.store + 8, le32(11025000), false},
        {"store rate 96001", p.store + 8, le32(96001), false},
        {"store rate 7999", p.store + 8, le32(7999), false},
        /* in range, but the recordings then hold fewer seconds than the
           tokens say */
        {"store rate 96000", p.store + 8, le32(96000), false},
        {"store rate 8000", p.store + 8, le32(8000), true},
    };
    for (const auto &c : cases) {
        ZEVA_voice *r = p.read({{c.at, c.bytes}});
        EXPECT_EQ(r != nullptr, c.loads) << c.what;
        ZEVA_voice_delete(r);
    }
}

/* Every byte of a token row changed: refused, or the example mark-up
   synthesised within what its units' recordings and pauses explain. */
TEST(Synth, PatchedTokensStayWithinTheirRecordings)
{
    Patched p;
    for (int t : {0, 7}) {
        for (int b = 0; b < 4 * p.width; b++) {
            // XOR with 0x80 flips the top bit and with 0xff all bits, so the byte changes in
            // either case; in the highest byte of a value both turn the sign.
            for (unsigned char x : {0x80, 0xff}) {
                size_t at = p.token(t, 0) + (size_t)b;
                ZEVA_voice *v = p.read({{at, {(unsigned char)(p.image[at] ^ x)}}});
                if (!v)
                    continue;
                {
                    Say r(v);
                    // The result is not looked at, as an error is allowed here; what counts is the
                    // number of samples.
                    r.synth(EXAMPLE_MARKUP);
                    const ZEVA_audmgr *am = ZEVA_voice_audmgr(v);
                    // Each unit is allowed the whole store, with one unit to spare, plus 120 s for
                    // pauses: 1920000 samples at 16000 Hz. The sum is made in 64 bits, as units
                    // times store can pass the range of an int.
                    int64_t bound = (int64_t)(ZEVA_spurt_no_units(r.s) + 1) * am->audio_used + 2 * 60 * am->srate;
                    EXPECT_LE(r.ab->wav_sz, bound) << t << " " << b;
                }
                ZEVA_voice_delete(v);
            }
        }
    }
}

/* A phone name is voice data, not mark-up: a voice whose phone set holds
   '"', '<' or '&' (one byte of the example's phone names changed) still
   writes a document that reads back with the same words and the same
   pronunciation. */
TEST(Synth, PhoneNamesAreWrittenEscaped)
{
    Patched p;
    // The names are stored with a zero byte between them. sizeof less 1 keeps these zeros and
    // drops the one the literal adds, which makes 7 bytes; strlen would stop after o.
    const char names[] = "o\0u\0@\0p"; /* '@' among the phone names */
    auto it = std::search(p.image.begin(), p.image.end(), names, names + sizeof names - 1);
    ASSERT_NE(it, p.image.end());
    // o, zero, u and zero stand before @, so it is 4 bytes into the match.
    const size_t at = (size_t)(it - p.image.begin()) + 4;
    const struct {
        unsigned char phone;
        // The new phone as mark-up has to write it, with the stress digit 1 behind it.
        const char *given;
    } cases[] = {{'"', "&quot;1"}, {'<', "&lt;1"}, {'&', "&amp;1"}};
    for (const auto &c : cases) {
        ZEVA_voice *v = p.read({{at, {c.phone}}});
        ASSERT_NE(v, nullptr) << c.phone;
        {
            Say r(v);
            r.synth(std::string("<spurt><lex phonemes=\"") + c.given + "\">a</lex> b</spurt>");
            // Emptied first so that the document holds just what ZEVA_spurt_set_spurtxml writes.
            ZEVA_buf_clear(ZEVA_spurt_spurtxml(r.s));
            ZEVA_spurt_set_spurtxml(r.s);
            const std::string doc = ZEVA_buf_get(ZEVA_spurt_spurtxml(r.s));
            ZEVA_spurt *back = ZEVA_spurt_new(v);
            roundtrip::Reading again = roundtrip::read(back, doc);
            EXPECT_EQ(again.words, (std::vector<std::string>{"a", "b"})) << doc;
            // The reader must give the bare character again: for & the tag reads lex phonemes=&1 .
            // although the document has to escape it.
            const std::string lex = std::string("lex phonemes=") + (char)c.phone + "1 .";
            EXPECT_NE(std::find(again.tags.begin(), again.tags.end(), lex), again.tags.end()) << doc;
            ZEVA_spurt_delete(back);
        }
        ZEVA_voice_delete(v);
    }
}
