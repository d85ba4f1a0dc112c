/* The track join methods on the example voice, driven step by step as the
   synthesis driver does: every unit reaches AUDIO, the transcription
   matches the samples, no join jumps more than the recordings themselves,
   and with pipe breaks the samples reported final never change. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/join_methods.h"
#include "front/spurt.h"
#include "front/synth.h"
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "unitsel/prune.h"
#include "unitsel/rules.h"
#include "voice/lexicon.h"
#include "voice/lts.h"
#include "voice/voice.h"
#include "zuta/dict.h"

namespace {

// Built once with the default options and shared by the tests below, so whatever they change in
// its dspctrl has to be set back.
ZEVA_voice *linear_voice()
{
    static ZEVA_voice *v = [] {
        std::string err;
        ZEVA_voice *r = example_voice_new(ExampleVoiceOptions(), &err, nullptr);
        EXPECT_NE(r, nullptr) << err;
        return r;
    }();
    return v;
}

// Holds copies only, so a result stays usable after synth has deleted the buffer and the
// utterance. The ends are in seconds: tests compare the last one with samples divided by srate.
struct Synth {
    std::vector<int16_t> wav;
    int srate = 0, done = 0, error = 0;
    std::vector<std::pair<std::vector<int16_t>, int>> snapshots; // samples and wav_done after each step
    std::vector<float> ends;                                    // phone entry ends
    bool all_audio = true;
};

// Runs EXAMPLE_MARKUP through the steps one unit at a time, so that the buffer can be inspected
// after each. With pre, another utterance is synthesised into the same buffer first.
Synth synth(ZEVA_voice *v, int method, bool pipe, const std::string &pre = "")
{
    ZEVA_dspctrl *ctl = ZEVA_audmgr_dspctrl(v);
    // The method is a setting of the shared voice, not of the utterance, so the old value is kept
    // and put back before returning.
    int keep = ctl->join_method;
    ctl->join_method = method;
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab = ZEVA_abuf_new(ZEVA_audmgr_samplerate(v));
    Synth r;
    if (!pre.empty()) {
        // audio already in the buffer stays final
        ZEVA_spurt_synth(pre.c_str(), s, lx, lts, ab);
    }
    // Set after pre has been spoken, so the pipe breaks apply to the example utterance and not to
    // the audio before it.
    ZEVA_ltc_vtbctrl *vc = ZEVA_ltcmgr_vtbctrl(s);
    if (pipe) {
        vc->pipe = 1;
        vc->start = 1;
        vc->len = 4;
    }
    ZEVA_spurt_synth_front(EXAMPLE_MARKUP, s, lx, lts);
    ZEVA_ltcmgr_reset(s);
    ZEVA_ltcmgr_set_tkid(s);
    int T = ZEVA_spurt_no_units(s);
    // Unit 0 has no unit before it, so it gets no join step; the loop then starts at 1.
    ZEVA_ltcmgr_rules(s, 0);
    ZEVA_prnmgr_symprn(s, 0);
    ZEVA_ltcmgr_calc_tgt(s, 0);
    for (int k = 1; k < T; k++) {
        ZEVA_ltcmgr_rules(s, k);
        ZEVA_prnmgr_symprn(s, k);
        ZEVA_ltcmgr_calc_tgt(s, k);
        ZEVA_ltcmgr_calc_join(s, k);
        // The nominees are set before the buffer is filled, since filling works from what has been
        // decided up to unit k.
        ZEVA_ltcmgr_set_nominees(s, k);
        ZEVA_audmgr_fill_abuf(s, k, ab);
        // The whole wave is copied, not just the final part: later steps may still rewrite samples
        // beyond wav_done, and the tests compare the states over time.
        r.snapshots.push_back({std::vector<int16_t>(ab->wav, ab->wav + ab->wav_sz), ab->wav_done});
    }
    // Checked after the last step, as a unit may reach AUDIO later than the step that handled it.
    // Status values are ordered, so a later status passes too.
    for (int k = 0; k < T; k++)
        r.all_audio = r.all_audio && ZEVA_ltcmgr_get_ltc(s, k)->status >= ZEVA_LTC_STATUS_AUDIO;
    r.error = ZEVA_spurt_error_type(s);
    r.wav.assign(ab->wav, ab->wav + ab->wav_sz);
    r.srate = ab->srate;
    r.done = ab->wav_done;
    // Entries of other types are left out, so the ends of two runs can be matched one to one by
    // phone.
    for (int i = 0; i < ZEVA_abuf_trans_sz(ab); i++)
        if (ZEVA_abuf_trans_type(ZEVA_abuf_get_trans(ab, i)) == ZEVA_ABUF_TRANS_PHONE)
            r.ends.push_back(ZEVA_abuf_trans_end(ZEVA_abuf_get_trans(ab, i)));
    ZEVA_abuf_delete(ab);
    ZEVA_lts_search_delete(lts);
    ZEVA_lexicon_search_delete(lx);
    ZEVA_spurt_delete(s);
    ctl->join_method = keep;
    return r;
}

// A Speex narrowband store at 8000 Hz, on which methods 1 and 2 can work from the decoder's
// parameters instead of samples.
ZEVA_voice *nb_voice()
{
    static ZEVA_voice *v = [] {
        std::string err;
        ExampleVoiceOptions o;
        o.codec = ZEVA_CODEC_SPEEX_NB;
        o.srate = 8000;
        ZEVA_voice *r = example_voice_new(o, &err, nullptr);
        EXPECT_NE(r, nullptr) << err;
        return r;
    }();
    return v;
}

ZEVA_voice *celt_voice()
{
    static ZEVA_voice *v = [] {
        std::string err;
        ExampleVoiceOptions o;
        // Codec and sample rate are looked up together by name, so that they fit each other.
        EXPECT_TRUE(example_voice_codec("celt", &o.codec, &o.srate));
        ZEVA_voice *r = example_voice_new(o, &err, nullptr);
        EXPECT_NE(r, nullptr) << err;
        return r;
    }();
    return v;
}

// The largest jump between neighbouring samples, used as a measure for clicks: 3, 10, -5 gives 15.
// The difference is taken as int because it can reach 65535, which int16_t cannot hold. Fewer than
// two samples give 0.
int max_step(const int16_t *w, size_t n)
{
    int m = 0;
    for (size_t i = 1; i < n; i++)
        m = std::max(m, abs((int)w[i] - (int)w[i - 1]));
    return m;
}

/* The largest step within any recording of the store, decoded. */
int recordings_step(ZEVA_voice *v)
{
    ZEVA_audmgr *m = ZEVA_voice_audmgr(v);
    int s = 0;
    // A linear store holds its samples directly, so they are measured in place without a buffer.
    if (m->codec == ZEVA_CODEC_LINEAR) {
        for (int k = 0; k < m->count; k++)
            s = std::max(s, max_step(m->samples + m->start[k], (size_t)m->length[k]));
        return s;
    }
    int keep = m->dspctrl.join_method;
    // Method 0 is set while decoding, so that the measure does not depend on the join method a
    // caller has chosen.
    m->dspctrl.join_method = 0;
    ZEVA_spurt *sp = ZEVA_spurt_new(v);
    // Name indices run from 1 to count, unlike start and length above, which are indexed from 0.
    for (int k = 1; k <= m->count; k++) {
        // A new buffer for each recording keeps the jump from one recording to the next out of the
        // measure.
        ZEVA_abuf *ab = ZEVA_abuf_new(m->srate);
        ZEVA_audmgr_get_spt(sp, v, ab, ZUTA_dict_lookup_index(m->names, k));
        s = std::max(s, max_step(ab->wav, (size_t)ab->wav_sz));
        ZEVA_abuf_delete(ab);
    }
    ZEVA_spurt_delete(sp);
    m->dspctrl.join_method = keep;
    return s;
}

// Method 4 is held against two references: method 0 for the number of phones, and the recordings
// themselves for the largest step.
TEST(JoinMethods, PitchSynchronousTracksOnALinearStore)
{
    ZEVA_voice *v = linear_voice();
    ASSERT_NE(v, nullptr);
    Synth ref = synth(v, 0, false), r = synth(v, 4, false);
    EXPECT_EQ(ZEVA_OK, r.error);
    EXPECT_TRUE(r.all_audio);
    ASSERT_GT(r.wav.size(), 1000u);
    EXPECT_EQ((int)r.wav.size(), r.done);
    // the same transcription, ending with the samples
    ASSERT_EQ(ref.ends.size(), r.ends.size());
    // At 16000 Hz the tolerance of 0.002 s is 32 samples.
    EXPECT_NEAR((double)r.wav.size() / r.srate, r.ends.back(), 0.002);
    // Ends may not run backwards; the 1e-4 only absorbs float rounding.
    for (size_t i = 1; i < r.ends.size(); i++)
        EXPECT_GE(r.ends[i] + 1e-4, r.ends[i - 1]) << i;
    // the whole utterance comes out at once; nothing is final before
    for (size_t k = 0; k + 1 < r.snapshots.size(); k++)
        EXPECT_EQ(0, r.snapshots[k].second) << k;
    // joins jump no more than the recordings do
    int worst = 0;
    // The position is kept beside the size of the step, so a failure tells where in the wave the
    // click is.
    size_t at = 0;
    for (size_t i = 1; i < r.wav.size(); i++)
        if (abs(r.wav[i] - r.wav[i - 1]) > worst)
            worst = abs(r.wav[i] - r.wav[i - 1]), at = i;
    EXPECT_LE(worst, recordings_step(v)) << "at " << at << " of " << r.wav.size() << "; method 0 "
                                         << max_step(ref.wav.data(), ref.wav.size());
    // Silence would pass the step check with ease. A mean square above 1e4, that is an RMS above
    // 100, shows that there is speech.
    double energy = 0;
    for (int16_t x : r.wav)
        energy += (double)x * x;
    EXPECT_GT(energy / r.wav.size(), 1e4);
}

TEST(JoinMethods, LpcAndLspDomainsOnANarrowbandStore)
{
    ZEVA_voice *v = nb_voice();
    ASSERT_NE(v, nullptr);
    Synth ref = synth(v, 0, false);
    int own = recordings_step(v);
    // A bound of 0 would mean that nothing was decoded, and the step checks below would then say
    // nothing about the joins.
    ASSERT_GT(own, 0);
    for (int method : {1, 2}) {
        Synth r = synth(v, method, false);
        EXPECT_EQ(ZEVA_OK, r.error) << method;
        EXPECT_TRUE(r.all_audio) << method;
        ASSERT_GT(r.wav.size(), 1000u) << method;
        EXPECT_EQ((int)r.wav.size(), r.done);
        ASSERT_EQ(ref.ends.size(), r.ends.size()) << method;
        // Looser than for the linear store: 0.01 s is 80 samples at 8000 Hz.
        EXPECT_NEAR((double)r.wav.size() / r.srate, r.ends.back(), 0.01) << method;
        for (size_t k = 0; k + 1 < r.snapshots.size(); k++)
            EXPECT_EQ(0, r.snapshots[k].second) << method << " " << k;
        // no join jumps more than the recordings do, and nothing reaches
        // full scale (where method 1's renderer would scale a frame down
        // and method 2's conversion clip): rows out of step with their
        // excitation, or an unbounded warp of it, overshoot
        EXPECT_LE(max_step(r.wav.data(), r.wav.size()), own) << method;
        // Widened to int before abs, so that -32768 counts as 32768 and fails as well.
        int peak = 0;
        for (int16_t x : r.wav)
            peak = std::max(peak, abs((int)x));
        EXPECT_LT(peak, 32767) << method;
        // The energies are divided by each run's own length below, because the two methods need
        // not give the same number of samples.
        double e = 0, e0 = 0;
        for (int16_t x : r.wav)
            e += (double)x * x;
        for (int16_t x : ref.wav)
            e0 += (double)x * x;
        // about as loud as the time-domain join
        EXPECT_GT(e / r.wav.size(), 0.25 * e0 / ref.wav.size()) << method;
        // Between a quarter and four times the mean square means between half and twice the
        // amplitude.
        EXPECT_LT(e / r.wav.size(), 4.0 * e0 / ref.wav.size()) << method;
    }
}

// Method 3 goes through the same checks as the other track methods: full length, nothing final
// before the last step, no step above the recordings' own, and loudness near method 0.
TEST(JoinMethods, BandDomainOnACeltStore)
{
    ZEVA_voice *v = celt_voice();
    ASSERT_NE(v, nullptr);
    Synth ref = synth(v, 0, false), r = synth(v, 3, false);
    int own = recordings_step(v);
    EXPECT_EQ(ZEVA_OK, r.error);
    EXPECT_TRUE(r.all_audio);
    ASSERT_GT(r.wav.size(), 1000u);
    EXPECT_EQ((int)r.wav.size(), r.done);
    ASSERT_EQ(ref.ends.size(), r.ends.size());
    EXPECT_NEAR((double)r.wav.size() / r.srate, r.ends.back(), 0.01);
    // The last snapshot is left out, since that is the step where everything becomes final.
    for (size_t k = 0; k + 1 < r.snapshots.size(); k++)
        EXPECT_EQ(0, r.snapshots[k].second) << k;
    EXPECT_LE(max_step(r.wav.data(), r.wav.size()), own);
    double e = 0, e0 = 0;
    for (int16_t x : r.wav)
        e += (double)x * x;
    // Method 0 on the same store is the measure for loudness, so the bounds need no fixed level
    // for this codec.
    for (int16_t x : ref.wav)
        e0 += (double)x * x;
    EXPECT_GT(e / r.wav.size(), 0.25 * e0 / ref.wav.size());
    EXPECT_LT(e / r.wav.size(), 4.0 * e0 / ref.wav.size());
}

// Fetching the wrong kind of decoder output would leave little or no sound, so comparing the
// energy is enough here.
TEST(JoinMethods, SampleMethodsOnANarrowbandStoreGetSamples)
{
    // only methods 1 and 2 fetch the decoder's parameter outputs; 3, 4 and
    // the debug joiner fetch samples
    ZEVA_voice *v = nb_voice();
    Synth ref = synth(v, 0, false);
    for (int method : {3, 4}) {
        Synth r = synth(v, method, false);
        double e = 0, e0 = 0;
        for (int16_t x : r.wav)
            e += (double)x * x;
        for (int16_t x : ref.wav)
            e0 += (double)x * x;
        // Total energy, not the mean, so a result that is far too short fails too.
        EXPECT_GT(e, 0.25 * e0) << method;
    }
}

// A player may already have taken the samples below wav_done, so no later step may touch them.
// Each method runs on a store it suits, with an empty buffer and with earlier audio in it.
TEST(JoinMethods, SamplesReportedFinalNeverChange)
{
    struct { ZEVA_voice *v; int method; } cases[] = {
        {linear_voice(), 0}, {linear_voice(), 4}, {nb_voice(), 1}, {nb_voice(), 2}, {celt_voice(), 3}};
    for (auto &c : cases)
        for (bool pre : {false, true}) {
            ZEVA_voice *v = c.v;
            int method = c.method;
            Synth r = synth(v, method, true, pre ? "<spurt>hello</spurt>" : "");
            ASSERT_EQ(ZEVA_OK, r.error) << method;
            EXPECT_TRUE(r.all_audio);
            // Each snapshot's final part is compared with the finished wave: if a step reported
            // 800 samples done, samples 0 to 799 of that snapshot must equal those of the result.
            for (size_t k = 0; k < r.snapshots.size(); k++) {
                int done = r.snapshots[k].second;
                // Stops before the loop could read past the end of the result.
                ASSERT_LE((size_t)done, r.wav.size());
                for (int i = 0; i < done; i++)
                    ASSERT_EQ(r.snapshots[k].first[(size_t)i], r.wav[(size_t)i])
                        << "method " << method << " step " << k << " sample " << i;
            }
            // After the last step nothing may be left unreported, with pipe breaks as without.
            EXPECT_EQ((int)r.wav.size(), r.done);
        }
}

// The methods round differently. Method 2 adds 0.5 and cuts toward zero, so -2.5 gives -2 and
// -32768 gives -32767. Method 4 rounds halves to even: 2.5 gives 2, 3.5 gives 4. Method 3 scales
// by 32768 first, so 0.5 gives 16384. All three clip to the 16-bit range and turn NaN into 0.
TEST(JoinMethods, FinalConversionsPerMethod)
{
    struct { int method; float v; int want; } cases[] = {
        {2, 2.5f, 3}, {2, -2.5f, -2}, {2, -0.7f, 0}, {2, 0.7f, 1}, {2, 40000.0f, 32767}, {2, -32768.0f, -32767},
        {2, -32768.5f, -32768},
        {4, 2.5f, 2}, {4, 3.5f, 4}, {4, -0.7f, -1}, {4, 32767.4f, 32767}, {4, -40000.0f, -32768},
        {3, 0.5f, 16384}, {3, 1.5f / 32768, 2}, {3, 1.0f, 32767}, {3, 0.99999f, 32767}, {3, 2.0f, 32767},
        {3, -1.0f, -32768}, {3, -1.5f, -32768},
        {2, NAN, 0}, {3, NAN, 0}, {4, NAN, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.want, ZEVA_join_method_sample(c.method, c.v)) << c.method << " " << c.v;
}

// Slashes and a leading dot become underscores, while later dots stay. The start is padded to at
// least 8 digits, so 7 gives 00000007, but 123456789 keeps all nine.
TEST(JoinMethods, DumpNamesStayInsideTheDumpDirectory)
{
    char out[64];
    struct { const char *name; int start; const char *want; } cases[] = {
        {"spt0001", 12345, "dump/spt0001_00012345.wav"},
        {"a/../../etc", 0, "dump/a_.._.._etc_00000000.wav"},
        {".hidden", 7, "dump/_hidden_00000007.wav"},
        {"", 123456789, "dump/_123456789.wav"},
    };
    for (auto &c : cases) {
        // The return value is the length of the name without its terminating zero.
        EXPECT_EQ((int)strlen(c.want), ZEVA_dump_name(c.name, c.start, out, sizeof out));
        EXPECT_STREQ(c.want, out);
    }
}

/* Runs in a fresh directory, so that dump/ is its own. */
struct InTempDir {
    char old[4096];
    std::string dir;
    InTempDir()
    {
        char tmpl[] = "/tmp/quil_dump_XXXXXX";
        dir = mkdtemp(tmpl);
        // The old directory is kept as a full path, so the way back does not depend on where the
        // process is by then.
        EXPECT_NE(getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(0, chdir(dir.c_str()));
    }
    ~InTempDir()
    {
        // The process leaves the directory before it is removed.
        EXPECT_EQ(0, chdir(old));
        // Removal has to be recursive, because dump/ is a directory with files of its own.
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
    }
};

// Only lines ended by a newline count: from "a\nb" it returns just a. Output that stops in the
// middle of a line thus loses that last piece.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> r;
    size_t p = 0, q;
    while ((q = text.find('\n', p)) != std::string::npos) {
        r.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    return r;
}

// Two runs are made with dumping on: one without the dump directory, which must only print a
// message, and one with it, which must write data.dat and the sources. Neither may alter the
// audio.
TEST(JoinMethods, DumpModeRecordsEveryUnitAndSource)
{
    ZEVA_voice *v = linear_voice();
    ZEVA_dspctrl *ctl = ZEVA_audmgr_dspctrl(v);
    // Made before dumping is switched on, as the audio that both later runs are compared with.
    Synth ref = synth(v, 0, false);
    InTempDir here;
    ctl->dump = 1;
    testing::internal::CaptureStdout();
    Synth none = synth(v, 0, false);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Error: no 'dump' dir to dump audio\n"), std::string::npos);
    EXPECT_EQ(ref.wav, none.wav); // the join itself is method 0's
    ASSERT_EQ(0, mkdir("dump", 0755));
    Synth r = synth(v, 0, false);
    // Switched off before the file is checked, because a failing ASSERT leaves the test at once
    // and the voice is shared.
    ctl->dump = 0;
    EXPECT_EQ(ref.wav, r.wav);
    FILE *f = fopen("dump/data.dat", "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    std::vector<std::string> ls = lines_of(text);
    // The START and END lines and at least two units.
    ASSERT_GE(ls.size(), 4u);
    EXPECT_EQ(0u, ls[0].find("START srate 16000 Padding "));
    EXPECT_EQ(0u, ls.back().find("END Padding "));
    // one line per unit between them: type, name, origin-relative start, start, mid, end, marks, phones
    for (size_t i = 1; i + 1 < ls.size(); i++) {
        int type, rel, st, mid, end, pm1, pm2;
        char name[128], ph[128];
        // The width 127 leaves room for the terminating zero in the 128-byte arrays.
        ASSERT_EQ(8, sscanf(ls[i].c_str(), "%d %127s %d %d %d %d %d %d", &type, name, &rel, &st, &mid, &end, &pm1, &pm2))
            << ls[i];
        EXPECT_LE(st, mid);
        EXPECT_LE(mid, end);
        // The phones are the ninth field. The starred fields are skipped and not counted, so a
        // successful scan returns 1.
        ASSERT_EQ(1, sscanf(ls[i].c_str(), "%*d %*s %*d %*d %*d %*d %*d %*d %127s", ph));
        std::string p = ph;
        // The first unit has nothing before it, and its phones field must begin with the two
        // characters checked here.
        if (i == 1) {
            EXPECT_EQ(0u, p.find("-_")) << p;
        }
        // The last line is END, so the last unit stands at size - 2; its field must close with the
        // mirrored pair.
        if (i + 2 == ls.size()) {
            EXPECT_EQ(p.size() - 2, p.rfind("_-")) << p;
        }
        // its source is in the directory, the start in 8 digits
        char wav[256];
        // The file is named after the start within the recording, st, not after the
        // origin-relative rel that precedes it on the line.
        snprintf(wav, sizeof wav, "dump/%s_%08d.wav", name, st);
        EXPECT_EQ(0, access(wav, R_OK)) << wav;
    }
}

// The debug joiner prints while it works, so the test checks both the printed text and the audio,
// then repeats the run with the fade variant.
TEST(JoinMethods, DebugModePrintsContextsAndJoinsByPeriods)
{
    ZEVA_voice *v = linear_voice();
    ZEVA_dspctrl *ctl = ZEVA_audmgr_dspctrl(v);
    ctl->debug = 1;
    testing::internal::CaptureStdout();
    Synth r = synth(v, 4, false); // the debug joiner replaces the method
    std::string said = testing::internal::GetCapturedStdout();
    // Reset right after the run, so that a failing ASSERT below does not leave the shared voice
    // printing.
    ctl->debug = 0;
    EXPECT_EQ(ZEVA_OK, r.error);
    EXPECT_TRUE(r.all_audio);
    ASSERT_GT(r.wav.size(), 1000u);
    EXPECT_EQ((int)r.wav.size(), r.done);
    EXPECT_NEAR((double)r.wav.size() / r.srate, r.ends.back(), 0.002);
    std::vector<std::string> ls = lines_of(said);
    ASSERT_GE(ls.size(), 4u);
    // The output comes in pairs of lines: a name with three numbers, then an INTS line that starts
    // with the same name.
    ASSERT_EQ(0u, ls.size() % 2);
    for (size_t i = 0; i < ls.size(); i += 2) {
        EXPECT_EQ(0u, ls[i + 1].find("\tINTS ")) << ls[i + 1];
        EXPECT_EQ(' ', ls[i + 1].back());
        float a, b, c;
        char name[128];
        ASSERT_EQ(4, sscanf(ls[i].c_str(), "%127s %f %f %f", name, &a, &b, &c)) << ls[i];
        // Only the first and third number are held in order; the middle one is merely required to
        // be there.
        EXPECT_LE(a, c);
        EXPECT_EQ(0u, ls[i + 1].find(std::string("\tINTS ") + name));
    }
    // no click: the joins stay within the recordings' own steps
    EXPECT_LE(max_step(r.wav.data(), r.wav.size()), recordings_step(v));
    // the fade variant: each period over its own length
    ctl->debug = 1;
    // The debug joiner stands in for whichever method is asked for, so passing 0 here instead of 4
    // is not what makes the result differ; the variant is.
    ctl->fade_variant = 1;
    testing::internal::CaptureStdout();
    Synth f = synth(v, 0, false);
    // The text is not needed this time, but the capture still has to be ended.
    testing::internal::GetCapturedStdout();
    ctl->debug = 0;
    ctl->fade_variant = 0;
    EXPECT_EQ(ZEVA_OK, f.error);
    EXPECT_NE(f.wav, r.wav);
    EXPECT_NEAR((double)f.wav.size() / f.srate, f.ends.back(), 0.002);
    EXPECT_LE(max_step(f.wav.data(), f.wav.size()), recordings_step(v));
}

// Looks for state that one method leaves in the utterance and the next would pick up. Methods
// return after others have run, as in 4, 3, 0, 4, 3.
TEST(JoinMethods, MethodMayChangeBetweenUtterances)
{
    // one utterance object, the method changed between requests: each
    // result is what a fresh utterance gives
    struct { ZEVA_voice *v; std::vector<int> methods; } cases[] = {
        {linear_voice(), {4, 3, 0, 4, 3}}, {nb_voice(), {1, 2, 1, 4, 2}}};
    for (auto &c : cases) {
        ZEVA_voice *v = c.v;
        ZEVA_dspctrl *ctl = ZEVA_audmgr_dspctrl(v);
        ZEVA_spurt *s = ZEVA_spurt_new(v);
        ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
        ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
        for (int method : c.methods) {
            Synth fresh = synth(v, method, false);
            // Set after the fresh run, because synth puts the old method back when it returns.
            ctl->join_method = method;
            // The buffer is new for each request while the utterance and the searches are reused,
            // so a difference can only come from those.
            ZEVA_abuf *ab = ZEVA_abuf_new(ZEVA_audmgr_samplerate(v));
            EXPECT_EQ(ZEVA_OK, ZEVA_spurt_synth(EXAMPLE_MARKUP, s, lx, lts, ab));
            EXPECT_EQ(fresh.wav, std::vector<int16_t>(ab->wav, ab->wav + ab->wav_sz)) << method;
            ZEVA_abuf_delete(ab);
        }
        ctl->join_method = 0;
        ZEVA_lts_search_delete(lts);
        ZEVA_lexicon_search_delete(lx);
        ZEVA_spurt_delete(s);
    }
}

// The ramps are checked on a constant wave of 8, where each result shows its factor directly.
TEST(JoinMethods, RampSilence)
{
    ZEVA_track *t = ZEVA_track_new(1, 1);
    ZEVA_tkctx c{};
    // A unit of 8 samples with a first half of 4, so each ramp moves in quarters.
    c.len = 8;
    c.h1len = 4;
    ZEVA_joinparams jp{};
    for (int i = 0; i < 10; i++)
        ZUTA_floatarray_add(t->wav, 8.0f);
    ZEVA_track_ramp_silence(0, &c, &jp, 0, t); // the unit is the last 8 values
    // The unit covers values 2 to 9. Its first half is multiplied by 0, 0.25, 0.5 and 0.75, giving
    // 0, 2, 4, 6; the two values before the unit and its second half stay at 8.
    std::vector<float> want = {8, 8, 0, 2, 4, 6, 8, 8, 8, 8};
    for (int i = 0; i < 10; i++)
        EXPECT_FLOAT_EQ(want[(size_t)i], ZUTA_floatarray_idx(t->wav, i)) << i;
    ZEVA_track_ramp_silence(2, &c, &jp, 2, t); // second half before 2 zeros
    // With two values behind it the unit covers 0 to 7, and its second half, now 4, 6, 8, 8, is
    // multiplied by 1, 0.75, 0.5 and 0.25. That gives 4, 4.5, 4, 2, on top of the first ramp.
    std::vector<float> want2 = {8, 8, 0, 2, 4, 4.5f, 4, 2, 8, 8};
    for (int i = 0; i < 10; i++)
        EXPECT_FLOAT_EQ(want2[(size_t)i], ZUTA_floatarray_idx(t->wav, i)) << i;
    ZEVA_track_ramp_silence(1, &c, &jp, 2, t);
    // With 1 as the first argument this value must stay as the previous call left it; another
    // fade-out would have made it 3.375.
    EXPECT_FLOAT_EQ(4.5f, ZUTA_floatarray_idx(t->wav, 5));
    ZEVA_track_delete(t);
}

} // namespace
