/* Prosody modification on hand-made utterances: mark-up parsed over an
   empty voice, phones and unit values set directly, requests for all
   phones at once. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/pmod.h"
#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/lattice.h"
#include "voice/voice.h"
#include "zuta/dict.h"

namespace {

// One phone's input, copied by Utt into the usel_ fields (first three) and into dur, f0h1 and f0h2
// (targets). A row that writes {0.1f, 100, 100} gets a target duration of 0.1 s and F0 targets of
// 0.
struct Unit {
    float dur, f0h1, f0h2;
    float tdur = 0.1f, tf0h1 = 0.0f, tf0h2 = 0.0f;  // targets
};

/* Factors of one phone: rate, F0 halves, energy. */
struct F4 {
    // A factor of 0 stands for no request. dur is a speed, not a length: 1.5 asks for faster
    // speech, so a phone of 0.15 s forced to a target of 0.1 s gives 0.15 / 0.1 = 1.5.
    float dur, f0h1, f0h2, nrg;
};

// Owns a voice and an utterance made on it, and puts phones under the parsed words by hand, so
// that no unit selection has to run.
struct Utt {
    // Declared before s because members are initialised in this order and s is made from v.
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    /* per word its phone count; units in phone order */
    Utt(const std::string &xml, const std::vector<int> &phones, const std::vector<Unit> &units)
    {
        // Parsing has to come first: it creates the words that the loop below fills with phones.
        ZEVA_spurt_parse(s, xml.c_str(), (int)xml.size());
        // A constructor cannot use the ASSERT macros, so a wrong word count is only recorded. The
        // loop is therefore bounded by both counts.
        EXPECT_EQ(ZEVA_spurt_no_words(s), (int)phones.size()) << xml;
        size_t u = 0;
        for (int w = 0; w < ZEVA_spurt_no_words(s) && w < (int)phones.size(); w++) {
            // The word's first phone is the number of phones added so far: counts of 1, 2, 1, 1
            // put the words at phones 0, 1, 3 and 4. A count of 0 leaves an empty word.
            s->words[w].phone = s->no_phones;
            s->words[w].no_phones = phones[w];
            for (int k = 0; k < phones[w]; k++) {
                ZEVA_spurt_phonerec *r = ZEVA_spurt_add_phone(s);
                r->widx = w;
                // Phones beyond the unit list get 0.1 s and 100 Hz, so a row whose result doesn't
                // depend on the units can pass an empty list.
                const Unit x = u < units.size() ? units[u] : Unit{0.1f, 100.0f, 100.0f};
                u++;
                r->usel_dur = x.dur;
                r->usel_f0h1 = x.f0h1;
                r->usel_f0h2 = x.f0h2;
                r->dur = x.tdur;
                r->f0h1 = x.tf0h1;
                r->f0h2 = x.tf0h2;
            }
        }
    }
    // The utterance goes before the voice it was made from.
    ~Utt()
    {
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
    // Extracts the tags and then turns them into factors. The second call works on the tags left
    // by the first, so the order matters. The null buffer means that the results are read from the
    // phone records alone.
    std::vector<F4> run()
    {
        EXPECT_EQ(ZEVA_pmdmgr_set_sigtags(s), 1);
        EXPECT_EQ(ZEVA_pmdmgr_set_requests_hts(s, nullptr), 1);
        std::vector<F4> r;
        for (int p = 0; p < s->no_phones; p++)
            r.push_back({s->phones[p].dsp_dur, s->phones[p].dsp_f0h1, s->phones[p].dsp_f0h2, s->phones[p].dsp_nrg});
        return r;
    }
};

// Returns void because ASSERT_EQ needs it. A size mismatch ends this function but not the calling
// test.
void ExpectFactors(const std::vector<F4> &got, const std::vector<F4> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t p = 0; p < got.size(); p++) {
        SCOPED_TRACE(what + " phone " + std::to_string(p));
        EXPECT_NEAR(got[p].dur, want[p].dur, 1e-4);
        EXPECT_NEAR(got[p].f0h1, want[p].f0h1, 1e-4);
        EXPECT_NEAR(got[p].f0h2, want[p].f0h2, 1e-4);
        // Energy needs the tighter tolerance: the low clamp is 0.000001, and a tolerance of 1e-4
        // would accept 0 in its place.
        EXPECT_NEAR(got[p].nrg, want[p].nrg, 1e-7);
    }
}

const Unit U100 = {0.1f, 100.0f, 100.0f};

// F0 requests move or stretch the units around their mean. With halves of 80 and 120 Hz the mean
// is 100, so "+20", and equally a multiplier of 1.2, shifts both by 20 to 100/80 and 140/120. A
// range of "+100" widens 40 Hz to 140, which puts the halves at 30 and 170. "a80" sets the range
// to 80, which gives 60 and 140.
TEST(Pmod, WorkedValues)
{
    // Contour positions are percentages over the phone halves. "0 1.0 50 2.0" on three phones has
    // six halves: 50% is half 3, halves 0 to 3 climb 1, 4/3, 5/3, 2, and the rest ramps back
    // through 1.5 to 1.
    struct {
        const char *what, *xml;
        std::vector<int> phones;
        // Durations come from these units: 2.0 s requested over 0.5 + 0.5 s gives 1.0 / 2.0 = 0.5
        // on both phones, and the rate is dropped. A forced duration is combined with the rate
        // instead: 0.15 / 0.1 * 1.5 = 2.25.
        std::vector<Unit> units;
        // Limits show up here as well. A rate of 5 ends at 3.0 and 0.1 at 0.3, while a value
        // starting with s limits the ratio more tightly: dur_force "s" turns 0.2 / 0.1 = 2.0 into
        // 1.1.
        std::vector<F4> want;
    } rows[] = {
        {"rate in the dead band", "<spurt><sig rate=\"1.005\">a b</sig></spurt>", {1, 1}, {}, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"rate on the covered phones only", "<spurt>x <sig rate=\"1.5\">a b</sig> y</spurt>", {1, 2, 1, 1}, {},
         {{0, 0, 0, 0}, {1.5f, 0, 0, 0}, {1.5f, 0, 0, 0}, {1.5f, 0, 0, 0}, {0, 0, 0, 0}}},
        {"rate onto a forced duration", "<spurt><usel dur_force=\"1\"><sig rate=\"1.5\">a</sig></usel></spurt>", {1},
         {{0.15f, 100, 100, 0.1f}}, {{2.25f, 0, 0, 0}}},
        {"duration over 1.0 s of units, rate ignored", "<spurt><sig duration=\"2.0\" rate=\"1.5\">a b</sig></spurt>",
         {1, 1}, {{0.5f, 100, 100}, {0.5f, 100, 100}}, {{0.5f, 0, 0, 0}, {0.5f, 0, 0, 0}}},
        {"relative F0 on a 100 Hz mean", "<spurt><sig f0=\"+20\">a b</sig></spurt>", {1, 1},
         {{0.1f, 100, 100}, {0.1f, 80, 120}}, {{0, 1.2f, 1.2f, 0}, {0, 1.25f, 140.0f / 120.0f, 0}}},
        {"absolute F0", "<spurt><sig f0=\"a150\">a</sig></spurt>", {1}, {{0.1f, 100, 100}}, {{0, 1.5f, 1.5f, 0}}},
        {"multiplier F0", "<spurt><sig f0=\"1.2\">a</sig></spurt>", {1}, {{0.1f, 80, 120}},
         {{0, 100.0f / 80.0f, 140.0f / 120.0f, 0}}},
        {"relative range", "<spurt><sig f0range=\"+100\">a</sig></spurt>", {1}, {{0.1f, 80, 120}},
         {{0, 30.0f / 80.0f, 170.0f / 120.0f, 0}}},
        {"absolute range reads the number after a", "<spurt><sig f0range=\"a80\">a</sig></spurt>", {1},
         {{0.1f, 80, 120}}, {{0, 60.0f / 80.0f, 140.0f / 120.0f, 0}}},
        {"contour over one phone", "<spurt><sig f0contour=\"0 1.0 100 2.0\">a</sig></spurt>", {1}, {},
         {{0, 1.0f, 2.0f, 0}}},
        {"contour interpolated and ramped back", "<spurt><sig f0contour=\"0 1.0 50 2.0\">a b c</sig></spurt>",
         {1, 1, 1}, {},
         {{0, 1.0f, 4.0f / 3.0f, 0}, {0, 5.0f / 3.0f, 2.0f, 0}, {0, 1.5f, 1.0f, 0}}},
        {"relative contour point", "<spurt><sig f0contour=\"0 +50\">a</sig></spurt>", {1}, {}, {{0, 1.5f, 0, 0}}},
        {"contour tokens without digits keep their turn", "<spurt><sig f0contour=\"x 0 100 2.0\">a</sig></spurt>", {1},
         {}, {{0, 0, 2.0f, 0}}},
        {"f0_force s+ clamps to 1.1", "<spurt><usel f0_force=\"s+\">a</usel></spurt>", {1},
         {{0.1f, 100, 100, 0.1f, 150, 150}}, {{0, 1.1f, 1.1f, 0}}},
        {"f0_force s- limits to 1.0", "<spurt><usel f0_force=\"s-\">a</usel></spurt>", {1},
         {{0.1f, 100, 100, 0.1f, 150, 150}}, {{0, 1.0f, 1.0f, 0}}},
        {"f0_force plain ratio", "<spurt><usel f0_force=\"1\">a</usel></spurt>", {1},
         {{0.1f, 100, 100, 0.1f, 150, 0}}, {{0, 1.5f, 0, 0}}},
        {"f0_force starting with - is no request", "<spurt><usel f0_force=\"-s\">a</usel></spurt>", {1},
         {{0.1f, 100, 100, 0.1f, 150, 150}}, {{0, 0, 0, 0}}},
        {"empty f0_force is no request", "<spurt><usel f0_force=\"\" dur_force=\"\">a</usel></spurt>", {1},
         {{0.2f, 100, 100, 0.1f, 150, 150}}, {{0, 0, 0, 0}}},
        {"the last usel value wins", "<spurt><usel dur_force=\"-\"><usel dur_force=\"s\">a</usel></usel></spurt>",
         {1}, {{0.2f, 100, 100, 0.1f}}, {{1.1f, 0, 0, 0}}},
        {"clamps at 3.0 and 10", "<spurt><sig rate=\"5\" amplitude=\"20\">a</sig></spurt>", {1}, {},
         {{3.0f, 0, 0, 10.0f}}},
        {"low clamps", "<spurt><sig rate=\"0.1\" amplitude=\"0.0000001\">a</sig></spurt>", {1}, {},
         {{0.3f, 0, 0, 0.000001f}}},
        {"numbers that cannot be read", "<spurt><sig rate=\"fast\" amplitude=\"nan\" f0=\"\">a</sig></spurt>", {1},
         {}, {{0, 0, 0, 0}}},
        {"unit F0 of 0 counts as 99.99", "<spurt><sig f0=\"a199.98\">a</sig></spurt>", {1}, {{0.1f, 0, 0}},
         {{0, 2.0f, 2.0f, 0}}},
    };
    // Each row builds its own utterance, so no factor carries over, and r.what in the failure
    // trace tells which row went wrong.
    for (auto &r : rows) {
        Utt u(r.xml, r.phones, r.units);
        ExpectFactors(u.run(), r.want, r.what);
    }
}

// Ten tags is the limit for nesting, and the eleventh is dropped without failing the call.
TEST(Pmod, ElevenNestedTagsKeepTen)
{
    std::string xml = "<spurt>";
    for (int k = 0; k < 11; k++)
        xml += "<sig rate=\"1.1\">";
    xml += "a";
    for (int k = 0; k < 11; k++)
        xml += "</sig>";
    xml += " b</spurt>";
    Utt u(xml, {1, 1}, {});
    std::vector<F4> f = u.run();
    EXPECT_EQ(u.s->pmd->no_tags, 10);
    // first and last are phone indices, both inclusive. The word "a" is phone 0 alone, so both are
    // 0 in each tag.
    for (int i = 0; i < u.s->pmd->no_tags; i++) {
        EXPECT_EQ(u.s->pmd->tags[i].first, 0) << i;
        EXPECT_EQ(u.s->pmd->tags[i].last, 0) << i;
        EXPECT_FLOAT_EQ(u.s->pmd->tags[i].rate, 1.1f) << i;
    }
    // Nested rates multiply: 1.1 to the 10th is about 2.594. Eleven would give about 2.853, still
    // below the clamp of 3.0, so this check can tell the two apart.
    EXPECT_NEAR(f[0].dur, std::pow(1.1, 10), 1e-4);
    EXPECT_EQ(f[1].dur, 0.0f);
}

TEST(Pmod, BrokenNestingWordsWithoutPhonesAndNoVoice)
{
    {
        // A closing reference with nothing open is passed over.
        Utt u("<spurt><sig rate=\"1.5\">a</sig> b</spurt>", {1, 1}, {});
        // Turns each opening reference into one that doesn't open: START becomes WITHIN, and
        // START_END, used when a tag covers a single word, becomes a bare END.
        for (int k = 0; k < u.s->no_tagrefs; k++)
            if (u.s->tagrefs[k].pos == ZEVA_XML_START)
                u.s->tagrefs[k].pos = ZEVA_XML_WITHIN;
            else if (u.s->tagrefs[k].pos == ZEVA_XML_START_END)
                u.s->tagrefs[k].pos = ZEVA_XML_END;
        std::vector<F4> f = u.run();
        EXPECT_EQ(u.s->pmd->no_tags, 0);
        EXPECT_EQ(f[0].dur, 0.0f);
    }
    {
        // A tag over a word without phones: no contour points, no request.
        Utt u("<spurt>x <sig f0contour=\"0 2.0 100 3.0\" rate=\"2\">a</sig> y</spurt>", {1, 0, 1}, {});
        std::vector<F4> f = u.run();
        // The tag itself is kept although it covers no phones. Asserted because tags[0] is read
        // next.
        ASSERT_EQ(u.s->pmd->no_tags, 1);
        EXPECT_EQ(u.s->pmd->tags[0].no_points, 0);
        EXPECT_EQ(u.s->pmd->no_points, 0);
        // Neither the rate nor the contour spills over to the phones of x and y on either side.
        ExpectFactors(f, {{0, 0, 0, 0}, {0, 0, 0, 0}}, "empty word");
    }
    {
        // Unclosed: the tag never gets its phones.
        Utt u("<spurt>x <sig rate=\"2\">a b</spurt>", {1, 1, 1}, {});
        // The end of the tag is what fixes its phone range, so without it even the covered words a
        // and b get no factor.
        std::vector<F4> f = u.run();
        for (const F4 &x : f)
            EXPECT_EQ(x.dur, 0.0f);
    }
    // Without a voice the calls return 0, and the reason is kept in the utterance's own error
    // buffer.
    ZEVA_spurt *s = ZEVA_spurt_new(nullptr);
    EXPECT_EQ(ZEVA_pmdmgr_set_sigtags(s), 0);
    EXPECT_STREQ(ZEVA_buf_get(ZEVA_spurt_error(s)), "PMOD: Cannot extract sig tags without valid voice\n");
    EXPECT_EQ(ZEVA_spurt_error_type(s), ZEVA_ERROR);
    EXPECT_EQ(ZEVA_pmdmgr_set_requests_hts(s, nullptr), 0);
    EXPECT_EQ(ZEVA_pmdmgr_set_requests(s, 1, nullptr), 0);
    ZEVA_spurt_delete(s);
    EXPECT_EQ(ZEVA_pmdmgr_set_sigtags(nullptr), 0);
    // Deleting a null manager has to be harmless. The check is that the test gets past this line.
    ZEVA_pmdmgr_delete(nullptr);
}

// Factors must be computed afresh from the units and not multiplied onto earlier ones. The units
// last 0.2 s against a requested 0.4, so the speed is 0.5; compounding would give 0.25 on the
// second pass.
TEST(Pmod, RepeatedCallsDoNotCompound)
{
    Utt u("<spurt><sig f0=\"+20\" rate=\"1.5\" duration=\"0.4\" f0contour=\"\">a b</sig></spurt>", {1, 1},
          {{0.1f, 100, 100}, {0.1f, 80, 120}});
    const std::vector<F4> once = u.run();
    // A second pass (and a fresh tag extraction) gives the same factors.
    EXPECT_EQ(ZEVA_pmdmgr_set_requests_hts(u.s, nullptr), 1);
    ExpectFactors(u.run(), once, "again");
    ExpectFactors(once, {{0.5f, 1.2f, 1.2f, 0}, {0.5f, 1.25f, 140.0f / 120.0f, 0}}, "values");
    // The values as written stay in the tag.
    EXPECT_FLOAT_EQ(u.s->pmd->tags[0].f0, 20.0f);
    EXPECT_FLOAT_EQ(u.s->pmd->tags[0].duration, 0.4f);
}

// Factors go from the phone records to the phone entries of the buffer in order, skipping word
// entries. Here entry 0 is the word, so phones a and b are entries 1 and 2.
TEST(Pmod, CopiesIntoThePhoneEntriesAndLibraryPrompts)
{
    Utt u("<spurt><sig rate=\"1.5\" amplitude=\"2\">a</sig> b</spurt>", {1, 1}, {{0.2f, 110, 120}, U100});
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    ZEVA_abuf_trans_append(ab, "w", 1, ZEVA_ABUF_TRANS_WORD, 0, 1, 0.5f);
    ZEVA_abuf_trans_append(ab, "a", 1, ZEVA_ABUF_TRANS_PHONE, 0, 0.2f, 0.1f);
    ZEVA_abuf_trans_append(ab, "b", 1, ZEVA_ABUF_TRANS_PHONE, 0.2f, 0.3f, 0.25f);
    // Set by hand because Unit carries no energy. It has to arrive as usel_lognrg.
    u.s->phones[0].usel_nrg = 4.5f;
    ASSERT_EQ(ZEVA_pmdmgr_set_sigtags(u.s), 1);
    ASSERT_EQ(ZEVA_pmdmgr_set_requests_hts(u.s, ab), 1);
    const ZEVA_abuf_dsp *a = ab->trans[1].dsp, *b = ab->trans[2].dsp;
    EXPECT_EQ(a->status, ZEVA_ABUF_TRANS_STATUS_DSPTODO);
    // Compared exactly, since these values are copied and not computed.
    EXPECT_EQ(a->usel_dur, 0.2f);
    EXPECT_EQ(a->usel_f0h1, 110.0f);
    EXPECT_EQ(a->usel_f0h2, 120.0f);
    EXPECT_EQ(a->usel_lognrg, 4.5f);
    EXPECT_EQ(a->dsp_dur, 1.5f);
    EXPECT_EQ(a->dsp_lognrg, 2.0f);
    EXPECT_EQ(a->dsp_f0h1, 0.0f);
    // Phones without factors are passed over.
    EXPECT_EQ(b->status, ZEVA_ABUF_TRANS_STATUS_NODSP);
    EXPECT_EQ(b->dsp_dur, 0.0f);

    // A library prompt: nothing before the utterance marks its start, then
    // rate and amplitude onto the entries from the mark on.
    ZEVA_abuf *lib = ZEVA_abuf_new(16000);
    ZEVA_abuf_trans_append(lib, "p", 1, ZEVA_ABUF_TRANS_PHONE, 0, 0.1f, 0.05f);
    // The tags from above are dropped before being extracted again for the library prompt.
    ZEVA_pmdmgr_clear(u.s->pmd);
    ASSERT_EQ(ZEVA_pmdmgr_set_sigtags(u.s), 1);
    // Without a mark the call still succeeds but leaves the entries alone.
    EXPECT_EQ(ZEVA_pmod_set_library(u.s, lib), 1);
    EXPECT_EQ(lib->trans[0].dsp->status, ZEVA_ABUF_TRANS_STATUS_NODSP);
    // The mark is set after p and before q, so the next call reaches entry 1 and not entry 0.
    ZEVA_pmdmgr_mark_abuf(u.s, lib);
    ZEVA_abuf_trans_append(lib, "q", 1, ZEVA_ABUF_TRANS_PHONE, 0.1f, 0.2f, 0.15f);
    EXPECT_EQ(ZEVA_pmod_set_library(u.s, lib), 1);
    EXPECT_EQ(lib->trans[0].dsp->status, ZEVA_ABUF_TRANS_STATUS_NODSP);
    EXPECT_EQ(lib->trans[1].dsp->status, ZEVA_ABUF_TRANS_STATUS_DSPTODO);
    EXPECT_EQ(lib->trans[1].dsp->dsp_dur, 1.5f);
    EXPECT_EQ(lib->trans[1].dsp->dsp_lognrg, 2.0f);
    EXPECT_EQ(ZEVA_pmod_set_library(nullptr, lib), 0);
    ZEVA_abuf_delete(lib);
    ZEVA_abuf_delete(ab);
}

/* The pauses the audio manager writes around words are bare "sil" entries;
   a phone's own entry carries its full label (stress and syllable marks),
   also when the phone itself is a silence. */
TEST(Pmod, StepRequestsPassOverWrittenPausesOnly)
{
    Utt u("<spurt><sig rate=\"1.5\">x</sig> <sig amplitude=\"2\">a</sig></spurt>", {1, 1}, {});
    ZUTA_dict *pd = ZEVA_voice_pdict(u.v);
    ZUTA_dict_add_entry(pd, "sil", 3);
    ZUTA_dict_add_entry(pd, "a", 1);
    // Ties phone 0 to the name "sil", so the utterance has a silence of its own besides the
    // written pauses.
    u.s->phones[0].pidx = ZUTA_dict_lookup_word(pd, "sil", 3);
    u.s->phones[1].pidx = ZUTA_dict_lookup_word(pd, "a", 1);
    ASSERT_GT(u.s->phones[0].pidx, 0);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    ZEVA_abuf_trans_append(ab, "sil", 3, ZEVA_ABUF_TRANS_PHONE, 0, 0.1f, 0.0f);  // leading pause
    ZEVA_abuf_trans_append(ab, "x", 1, ZEVA_ABUF_TRANS_WORD, 0.1f, 0.2f, 0.0f);
    ZEVA_abuf_trans_append(ab, "sil 1", 5, ZEVA_ABUF_TRANS_PHONE, 0.1f, 0.2f, 0.15f);
    ZEVA_abuf_trans_append(ab, "a", 1, ZEVA_ABUF_TRANS_WORD, 0.2f, 0.3f, 0.0f);
    ZEVA_abuf_trans_append(ab, "a 1", 3, ZEVA_ABUF_TRANS_PHONE, 0.2f, 0.3f, 0.25f);
    ZEVA_abuf_trans_append(ab, "sil", 3, ZEVA_ABUF_TRANS_PHONE, 0.3f, 0.4f, 0.0f);  // trailing pause
    // A diphone lattice of three time steps, all rendered.
    ZEVA_ltcmgr *own = u.s->ltc, bare = {};
    // Two phones need three diphone steps: into the first, between the two, and out of the last.
    ZEVA_ltc ts[3] = {};
    for (ZEVA_ltc &l : ts)
        l.status = ZEVA_LTC_STATUS_AUDIO;
    bare.ts = ts;
    bare.n = 3;
    u.s->ltc = &bare;
    ZEVA_spurt_overide_status(u.s, ZEVA_SPURT_LTC_START);
    ASSERT_EQ(ZEVA_pmdmgr_set_sigtags(u.s), 1);
    EXPECT_EQ(ZEVA_pmdmgr_set_requests(u.s, 2, ab), 1);
    u.s->ltc = own;
    // Entries 1 and 3 are words and are left out. Entry 2, "sil 1", is phone 0 and takes the rate.
    // If the leading pause counted as a phone, the 1.5 would land on entry 0 and each later factor
    // one phone early.
    struct {
        int entry;
        float dur, nrg;
        int status;
    } rows[] = {
        {0, 0, 0, ZEVA_ABUF_TRANS_STATUS_NODSP},
        {2, 1.5f, 0, ZEVA_ABUF_TRANS_STATUS_DSPTODO},
        {4, 0, 2.0f, ZEVA_ABUF_TRANS_STATUS_DSPTODO},
        {5, 0, 0, ZEVA_ABUF_TRANS_STATUS_NODSP},
    };
    for (const auto &row : rows) {
        const ZEVA_abuf_dsp *d = ab->trans[row.entry].dsp;
        ASSERT_NE(d, nullptr) << row.entry;
        EXPECT_EQ(d->dsp_dur, row.dur) << row.entry;
        EXPECT_EQ(d->dsp_lognrg, row.nrg) << row.entry;
        EXPECT_EQ(d->status, row.status) << row.entry;
    }
    ZEVA_abuf_delete(ab);
}

TEST(Pmod, ManagerStorageAndDumps)
{
    // The mark-up reader cuts long values; a contour of 10,000 points is
    // put into the attribute directly.
    std::string contour;
    // Positions run from 0 to 100 and start over, so the points aren't in ascending order. Values
    // run from 1.0 to 1.6.
    for (int k = 0; k < 10000; k++)
        contour += std::to_string(k % 101) + " " + std::to_string(1.0 + (k % 7) * 0.1) + " ";
    Utt u("<spurt><sig f0contour=\"0 1\" rate=\"1.2\">a b</sig></spurt>", {2, 1}, {});
    bool replaced = false;
    // attribs is a flat list of pairs, a name index followed by a value index, hence the step of
    // 2.
    for (int i = 0; i + 1 < u.s->no_attribs; i += 2)
        if (!strcmp(ZEVA_spurt_attrib_name(u.s, u.s->attribs[i]), "f0contour")) {
            u.s->attribs[i + 1] = ZUTA_dict_add_entry(u.s->valdict, contour.c_str(), (int32_t)contour.size());
            replaced = true;
        }
    // If nothing was replaced, the short contour "0 1" would be tested instead.
    ASSERT_TRUE(replaced);
    u.run();
    EXPECT_EQ(u.s->pmd->no_points, 10000);
    for (int p = 0; p < 3; p++) {
        // With this many points only the limits are checked: a factor stays between the clamps 0.3
        // and 3.0.
        EXPECT_GE(u.s->phones[p].dsp_f0h1, 0.3f) << p;
        EXPECT_LE(u.s->phones[p].dsp_f0h1, 3.0f) << p;
        EXPECT_NEAR(u.s->phones[p].dsp_dur, 1.2f, 1e-6) << p;
    }
    testing::internal::CaptureStdout();
    Utt small("<spurt><sig rate=\"1.5\" f0=\"+10\" f0contour=\"0 1.2\">a</sig></spurt>", {1}, {U100});
    small.run();
    TEMP_print_pmdmgr(small.s);
    TEMP_print_pmod(small.s);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("S:0 E:0 Amp:0.000 F0:10.000 F0Rng:0.000 Dur:0.000 Rate:1.500\n"), std::string::npos) << out;
    EXPECT_NE(out.find("FO_type: Relative F0_range_type: Multiplier\n\tContour:0 1.200 Multiplier, \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("avf0:100.000 maxf0:100.000 minf0:100.000 duration:0.100\n"), std::string::npos) << out;
    EXPECT_NE(out.find("phone, start-end, targets, search, dsp\n"), std::string::npos) << out;
    // A contour takes the place of the f0 request: the first half gets 1.2 from the point, not the
    // +10, and the second half gets nothing. The last columns are the F0 times the factor, 100 *
    // 1.2 = 120 and 100 * 0.
    EXPECT_NE(out.find("| 1.500 1.200 0.000 0.000 | 120.000 0.000\n"), std::string::npos) << out;
    // Clearing gives back large storage.
    ZEVA_pmdmgr_clear(u.s->pmd);
    EXPECT_EQ(u.s->pmd->no_points, 0);
    // Capacity must shrink too, not just the count, or one huge contour would hold its memory for
    // the life of the manager.
    EXPECT_LE(u.s->pmd->cap_points, 20);
}

}  // namespace
