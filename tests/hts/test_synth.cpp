/*
 * Checks that parametric utterances become 16-bit audio with exact lengths, rates and error
 * reports. The tests go from the inside out: the resampler and F0 rounding alone, then rendering
 * from hand-filled frames, then generators that write to temporary files, and at last the road
 * from mark-up to buffer. Fixtures own their utterance and free it in the destructor, while the
 * voices behind them are shared by the tests. Rendering is driven by a state field: 2 means ready,
 * a successful render leaves 3, and a further render is refused until 2 is set again.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hts/vocoder.h"
#include "road_fixture.h"

using namespace roadfix;

namespace {

// A parametric utterance with T frames of a flat, gain-only spectrum at
// f0 Hz (0 unvoiced), ready to render; first/last phone frames fp, lp.
struct Frames {
    ZEVA_htsspurt *hs = ZEVA_htsspurt_new(HtsVoice());
    explicit Frames(int T, float f0 = 120.0f, int fp = 20, int lp = 20)
    {
        ZEVA_htsspurt_reset_params_out(hs, T);
        const int mo = ZEVA_htsspurt_getorder(hs, 0);
        for (int t = 0; t < T; t++) {
            hs->f0[t] = f0;
            // Only the first coefficient of each frame is set; frames lie one after another, mo
            // values apart.
            hs->mcep[t * mo] = 5.0f;
        }
        for (int k = 0; k < hs->apsz; k++)
            hs->ap[k] = -20.0f;
        // Phone lengths are counted in frames; the renderer turns them into samples, 80 per frame
        // at 16 kHz with 5 ms frames.
        hs->firstphone = fp;
        hs->lastphone = lp;
        hs->state = 2;
    }
    ~Frames() { ZEVA_htsspurt_delete(hs); }
    int Render(ZEVA_abuf *ab, float pre, float pst, std::string *err)
    {
        // Restarting the seed makes renders repeatable, which PauseArithmetic needs when it
        // compares two of them sample by sample.
        hs->seed = 1;
        return quil::TryHtsspurtMlsaSynth(hs, ab, pre, pst, err);
    }
};

std::vector<int16_t> Samples(const ZEVA_abuf *ab)
{
    return std::vector<int16_t>(ab->wav, ab->wav + ab->wav_sz);
}

TEST(HtsResample, StretchesWithinItsSourceAndSaturates)
{
    const double w[5] = {0.0, 10.0, 20.0, 40000.0, -40000.0};
    int16_t out[8];
    // The arguments are source, first index, source count, output and output count. Three values
    // over six outputs give a step of 0.5; the last position, 2.5, holds 20 and does not blend
    // towards the 40000 that lies outside the source.
    quil::htsspurt_resample(w, 0, 3, out, 6);  // 0, 10, 20 -> six samples
    EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{0, 5, 10, 15, 20, 20}));
    // Equal counts give a step of 1, so the values come through one by one and only the 16-bit
    // range changes them: 40000 becomes 32767.
    quil::htsspurt_resample(w, 2, 3, out, 3);  // saturated, never wrapped
    EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t>{20, 32767, -32768}));
    quil::htsspurt_resample(w, 4, 0, out, 4);  // empty source: zeros
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>(4, 0)));
}

TEST(HtsRender, PauseArithmetic)
{
    // At 16 kHz a first phone of 20 frames covers 1600 samples; a pause of
    // 0.3 s turns them into 4800.
    Frames f(200, 120.0f, 20, 30);
    // Made at 8000 Hz on purpose, so that the rate check below shows the render setting the
    // buffer's rate.
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    std::string err;
    ASSERT_EQ(f.Render(ab, 0.0f, 0.0f, &err), 1) << err;
    EXPECT_EQ(ZEVA_abuf_wav_srate(ab), 16000);  // the utterance's rate
    EXPECT_EQ(f.hs->state, 3);
    EXPECT_EQ(f.Render(ab, 0.0f, 0.0f, &err), 0);  // nothing new to render
    // Read after the refused render, so it also relies on a refusal leaving the earlier samples in
    // place.
    std::vector<int16_t> bare = Samples(ab);
    // Zero pauses drop the first and last phones entirely, so bare holds only the middle. Adding
    // 20 and 30 frames of 80 samples gives the full vocoder length.
    const long W = (long)bare.size() + 1600 + 2400;  // vocoder output
    f.hs->state = 2;
    ASSERT_EQ(f.Render(ab, 0.3f, 0.25f, &err), 1);
    std::vector<int16_t> paused = Samples(ab);
    // This must stop the test on a mismatch: the comparison below reads bare.size() samples from
    // offset 4800 without a bound of its own.
    ASSERT_EQ((long)paused.size(), 4800 + (W - 1600 - 2400) + 4000);
    EXPECT_EQ(ZEVA_abuf_wav_done(ab), ZEVA_abuf_wav_sz(ab));
    EXPECT_TRUE(std::equal(bare.begin(), bare.end(), paused.begin() + 4800));  // the middle is copied
    EXPECT_EQ(ZEVA_abuf_trans_sz(ab), 0);
    ZEVA_abuf_delete(ab);
}

TEST(HtsRender, NoFramesWritesOnlyThePauses)
{
    Frames f(0, 0.0f, 0, 0);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    std::string err;
    ASSERT_EQ(f.Render(ab, 0.1f, 0.05f, &err), 1) << err;
    // 0.1 s and 0.05 s at 16 kHz are 1600 and 800 zero samples.
    EXPECT_EQ(Samples(ab), std::vector<int16_t>(2400, 0));
    ZEVA_abuf_delete(ab);
}

TEST(HtsRender, PhonesLongerThanTheWaveformAreClamped)
{
    // Ten frames make roughly 800 samples, while 5000 frames per phone would claim 400000 at each
    // end. Without clamping, the length of the middle would go negative.
    Frames f(10, 120.0f, 5000, 5000);
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    std::string err;
    ASSERT_EQ(f.Render(ab, 0.01f, 0.01f, &err), 1) << err;
    EXPECT_EQ(ZEVA_abuf_wav_sz(ab), 320);  // both pauses, no middle
    ZEVA_abuf_delete(ab);
}

TEST(HtsRender, RefusesRatesAndStatesItCannotRender)
{
    // Rate times frame rate is the frame shift in samples. The last three cases give 0.16, 360 and
    // 1120, all refused, while 48000 Hz at 5 ms gives 240 and is accepted below.
    struct Case {
        int srate;
        float framerate;
    } cases[] = {{0, 0.005f}, {-16000, 0.005f}, {16000, 0.00001f}, {72000, 0.005f}, {16000, 0.07f}};
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    for (const Case &c : cases) {
        Frames f(20);
        f.hs->params.srate = c.srate;
        f.hs->params.framerate = c.framerate;
        std::string err;
        EXPECT_EQ(f.Render(ab, 0.1f, 0.1f, &err), 0) << c.srate;
        EXPECT_FALSE(err.empty());
        // A refusal must not use up the utterance. The state staying 2 also means that the next
        // call is refused for its parameters and not for its state.
        EXPECT_EQ(f.hs->state, 2);
        EXPECT_EQ(ZEVA_htsspurt_mlsa_synth(f.hs, ab, 0.1f, 0.1f), 0);
    }
    Frames f(20);
    f.hs->params.srate = 48000;  // the largest common rate still fits
    std::string err;
    EXPECT_EQ(f.Render(ab, 0.0f, 0.0f, &err), 1) << err;
    EXPECT_EQ(ZEVA_abuf_wav_srate(ab), 48000);
    EXPECT_EQ(ZEVA_htsspurt_mlsa_synth(nullptr, ab, 0, 0), 0);
    // The successful render left state 3; setting 2 makes the null buffer the only reason to
    // refuse. That refusal keeps the state, so the next call can render.
    f.hs->state = 2;
    EXPECT_EQ(ZEVA_htsspurt_mlsa_synth(f.hs, nullptr, 0, 0), 0);
    EXPECT_EQ(ZEVA_htsspurt_synth(f.hs, ab, 0, 0), 1);  // the voice asks for MLSA
    EXPECT_EQ(ZEVA_htsspurt_straight_synth(f.hs, ab, 0, 0), 0);  // rendered already
    ZEVA_abuf_delete(ab);
}

TEST(HtsRender, F0IsRoundedToThreeDecimalsInAnyLocale)
{
    // The results are compared exactly, so each must be the double nearest to the three-decimal
    // value; 99.9996 checks the carry into the whole part.
    const double cases[][2] = {{100.12345, 100.123}, {99.9996, 100.0}, {0.0, 0.0}, {-1.2345, -1.234}};
    for (const auto &c : cases)
        EXPECT_EQ(quil::htsspurt_round_f0(c[0]), c[1]) << c[0];
    // A caller's decimal comma does not change it.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        // Runs only where one of the two locales is installed; elsewhere this part is skipped
        // silently.
        EXPECT_EQ(quil::htsspurt_round_f0(100.12345), 100.123);
        // The locale belongs to the whole process, so it is put back for the tests that follow.
        setlocale(LC_NUMERIC, "C");
    }
}

// The file-driven generators over the models the example voice finds for
// a few labels.
struct FileDriven {
    ZEVA_htsspurt *hs = ZEVA_htsspurt_new(HtsVoice());
    // Files from tmpfile vanish when closed, so the destructor's fclose calls are the whole
    // clean-up.
    FILE *raw = tmpfile(), *f0 = tmpfile(), *mc = tmpfile();
    FileDriven()
    {
        const char *labs = "xx^xx-xx+h=@@xx/1|xx xx^xx-h+@=l@0/1|xx xx^h-@+l=o@0/0|xx h^@-l+xx=xx@xx/1|xx";
        EXPECT_EQ(ZEVA_htsspurt_set_labels(hs, labs, (int)strlen(labs)), 1);
        // Must come before a test reads um->totalframe, from which the expected file sizes are
        // computed.
        EXPECT_EQ(ZEVA_htsspurt_pdf2speech(hs), 1);  // finds the durations
    }
    ~FileDriven()
    {
        fclose(raw);
        fclose(f0);
        fclose(mc);
        ZEVA_htsspurt_delete(hs);
    }
    template <class S>
    void Stream(S *p, const quil::DWin *dw, int order)
    {
        *p = S{};
        // The caller keeps ownership of the window set: the same one is given to several streams
        // and runs, and the generators free only the storage they made.
        p->dw = *dw;
        p->order = order;
        // One value per window and coefficient: two windows at order 24 give 2 * 25 = 50, and at
        // order 0 they give 2.
        p->vSize = dw->num * (order + 1);
    }
    static long Size(FILE *fp)
    {
        // The position equals the size only while the file has just been written, so tests call
        // this before they rewind.
        fflush(fp);
        return ftell(fp);
    }
};

TEST(HtsFileDriven, PlainGeneratorWritesItsStreams)
{
    FileDriven d;
    ZEVA_htsvoice *hv = HtsVoice();
    quil::PStream mp, lp;
    d.Stream(&mp, hv->mcepdw, 24);
    d.Stream(&lp, hv->lf0dw, 0);
    quil::VocoderSetup vs;
    quil::init_vocoder(24, &vs);
    // The frame period in samples, 5 ms at 16000 Hz; it has to agree with the rate set next.
    vs.fprd = 80;
    vs.rate = 16000;
    globalP gp = d.hs->params;
    // gp is a copy, so the utterance keeps its own parameters. This run's F0 comes out as text, a
    // header and then one line per frame, which the loop below parses.
    gp.XIMERA = 1;
    const int T = d.hs->um->totalframe;
    ASSERT_GT(T, 10);
    EXPECT_EQ(quil::pdf2speech(d.raw, d.f0, d.mc, &mp, &lp, &gp, hv->ms, d.hs->um, &vs), 1);
    quil::free_vocoder(&vs);
    // Order 24 means 25 coefficients per frame, stored as 4-byte floats.
    EXPECT_EQ(FileDriven::Size(d.mc), (long)T * 25 * 4);
    EXPECT_EQ(FileDriven::Size(d.raw), (long)(T - 1) * 80 * 2);  // the first frame only loads
    rewind(d.f0);
    char line[64];
    ASSERT_TRUE(fgets(line, sizeof line, d.f0));
    EXPECT_STREQ(line, "# FrameShift=5ms\n");
    int lines = 0, voiced = 0;
    while (fgets(line, sizeof line, d.f0)) {
        lines++;
        // atof reads the number at the start of the line; unvoiced frames fall under the 50 Hz
        // threshold.
        voiced += atof(line) > 50.0;
        EXPECT_NE(strstr(line, " 1\n"), nullptr);
    }
    EXPECT_EQ(lines, T);
    EXPECT_GT(voiced, 0);
    EXPECT_EQ(mp.par, nullptr);  // storage given back
}

TEST(HtsFileDriven, GvGeneratorRendersAt48kHz)
{
    FileDriven d;
    ZEVA_htsvoice *hv = HtsVoice();
    quil::PStreamGV mp, lp, ap;
    d.Stream(&mp, hv->mcepdw, 24);
    d.Stream(&lp, hv->lf0dw, 0);
    d.Stream(&ap, hv->apdw, 4);
    globalP gp = d.hs->params;
    gp.srate = 48000;
    const int T = d.hs->um->totalframe;
    // The overload with GV streams also takes an aperiodicity stream and is given no vocoder
    // setup. Its F0 file is binary, 4 bytes per frame.
    EXPECT_EQ(quil::pdf2speech(d.raw, d.f0, d.mc, &mp, &lp, &ap, &gp, hv->ms, d.hs->um, nullptr), 1);
    EXPECT_EQ(FileDriven::Size(d.f0), (long)T * 4);
    EXPECT_EQ(FileDriven::Size(d.mc), (long)T * 25 * 4);
    const long n = FileDriven::Size(d.raw) / 2;
    // Pitch marks need not end on a frame border, so the length is bounded and not exact: two
    // frames may be missing, and the upper limit allows 242 samples per frame plus a tail.
    EXPECT_GE(n, (long)(T - 2) * 240);  // 5 ms frames at 48 kHz
    EXPECT_LE(n, (long)T * 242 + 1025);
    rewind(d.raw);
    std::vector<int16_t> s((size_t)n);
    ASSERT_EQ(fread(s.data(), 2, (size_t)n, d.raw), (size_t)n);
    for (int16_t v : s)
        ASSERT_LE(std::abs((int)v), 32766);
}

// A heavy window two frames wide in a band kept one frame wide: the
// truncated normal equations are not positive definite. Generation fails,
// writes nothing and frees the streams.
TEST(HtsFileDriven, StreamWithoutSolutionWritesNothing)
{
    ZEVA_htsvoice *hv = HtsVoice();
    quil::DWin narrow{};
    narrow.num = 2;
    quil::AllocDWin(&narrow);
    const float heavy[] = {100.0f, 0.0f, -200.0f, 0.0f, 100.0f};
    quil::SetDWinCoef(&narrow, 1, heavy, 5);
    quil::CalcDWinMaxL(&narrow);
    // Has to follow CalcDWinMaxL, which would otherwise put the true width back.
    narrow.max_L = 1;
    // One stream at a time gets the bad window. The plain generator has no aperiodicity stream, so
    // "ap" appears only with gv set.
    const struct {
        bool gv;
        const char *stream;
    } cases[] = {{false, "mcep"}, {false, "lf0"}, {true, "mcep"}, {true, "ap"}, {true, "lf0"}};
    for (const auto &c : cases) {
        FileDriven d;
        // strcmp gives 0 on a match, so the named stream gets the narrow window and the others
        // keep the voice's own.
        auto win = [&](const char *s, const quil::DWin *dw) { return strcmp(c.stream, s) ? dw : &narrow; };
        globalP gp = d.hs->params;
        // Capturing starts after the fixture is built, so the exact comparison below sees only
        // what the generator prints.
        testing::internal::CaptureStderr();
        int r;
        if (c.gv) {
            quil::PStreamGV mp, lp, ap;
            d.Stream(&mp, win("mcep", hv->mcepdw), 24);
            d.Stream(&lp, win("lf0", hv->lf0dw), 0);
            d.Stream(&ap, win("ap", hv->apdw), 4);
            r = quil::pdf2speech(d.raw, d.f0, d.mc, &mp, &lp, &ap, &gp, hv->ms, d.hs->um, nullptr);
            // Checked whichever stream failed: streams solved before the bad one must be freed
            // too.
            EXPECT_EQ(mp.c, nullptr);
            EXPECT_EQ(ap.c, nullptr);
        } else {
            quil::PStream mp, lp;
            d.Stream(&mp, win("mcep", hv->mcepdw), 24);
            d.Stream(&lp, win("lf0", hv->lf0dw), 0);
            quil::VocoderSetup vs;
            quil::init_vocoder(24, &vs);
            vs.fprd = 80;
            vs.rate = 16000;
            r = quil::pdf2speech(d.raw, d.f0, d.mc, &mp, &lp, &gp, hv->ms, d.hs->um, &vs);
            quil::free_vocoder(&vs);
            EXPECT_EQ(mp.par, nullptr);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, 0) << c.gv << c.stream;
        EXPECT_EQ(err, std::string("pdf2speech : the ") + c.stream +
                           " trajectory has no solution (the normal equations are not positive definite)\n");
        // A sum of zero means that not even a header reached a file before the failure was
        // noticed.
        EXPECT_EQ(FileDriven::Size(d.raw) + FileDriven::Size(d.f0) + FileDriven::Size(d.mc), 0) << c.stream;
    }
    quil::FreeDWin(&narrow);
}

// A NaN model mean solves without a bad pivot: the generators refuse the
// trajectory instead of writing it (and do not refine it).
TEST(HtsFileDriven, TrajectoryNotFiniteWritesNothing)
{
    ZEVA_htsvoice *hv = HtsVoice();
    const char *streams[] = {"mcep", "ap", "lf0"};
    for (bool gv : {false, true})
        for (const char *stream : streams) {
            if (!gv && !strcmp(stream, "ap"))
                continue;
            FileDriven d;
            // The first voiced state of the utterance carries the NaN.
            quil::Model *m = d.hs->um->mhead;
            // Emitting states are numbered from 2 to nstates + 1, so a model with 5 states is
            // searched from 2 to 6 before moving on. mtail is an end marker: the loop tests for it
            // before it reads voiced.
            int j = 2;
            while (m != d.hs->um->mtail && !m->voiced[j])
                if (++j > m->nstates + 1) {
                    m = m->next;
                    j = 2;
                }
            ASSERT_NE(m, d.hs->um->mtail);
            float *v = !strcmp(stream, "mcep") ? &m->mcepmean[j][0]
                       : !strcmp(stream, "ap") ? &m->apmean[j][0]
                                               : &m->lf0mean[j][1];
            // Kept so that the mean can be restored as soon as the generator returns, before any
            // check and while the model still exists.
            const float keep = *v;
            *v = NAN;
            globalP gp = d.hs->params;
            testing::internal::CaptureStderr();
            int r;
            if (gv) {
                quil::PStreamGV mp, lp, ap;
                d.Stream(&mp, hv->mcepdw, 24);
                d.Stream(&lp, hv->lf0dw, 0);
                d.Stream(&ap, hv->apdw, 4);
                r = quil::pdf2speech(d.raw, d.f0, d.mc, &mp, &lp, &ap, &gp, hv->ms, d.hs->um, nullptr);
                EXPECT_EQ(mp.c, nullptr);
            } else {
                quil::PStream mp, lp;
                d.Stream(&mp, hv->mcepdw, 24);
                d.Stream(&lp, hv->lf0dw, 0);
                quil::VocoderSetup vs;
                quil::init_vocoder(24, &vs);
                vs.fprd = 80;
                vs.rate = 16000;
                r = quil::pdf2speech(d.raw, d.f0, d.mc, &mp, &lp, &gp, hv->ms, d.hs->um, &vs);
                quil::free_vocoder(&vs);
                EXPECT_EQ(mp.par, nullptr);
            }
            *v = keep;
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(r, 0) << gv << stream;
            // The wording differs from the message for a failed pivot, so the two causes can be
            // told apart.
            EXPECT_EQ(err, std::string("pdf2speech : the ") + stream +
                               " trajectory is not finite (a model value is not)\n");
            EXPECT_EQ(FileDriven::Size(d.raw) + FileDriven::Size(d.f0) + FileDriven::Size(d.mc), 0) << stream;
        }
}

struct Road {
    Utt u{Voice()};
    ZEVA_htsspurt *hs = ZEVA_htsspurt_new(HtsVoice());
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    Road()
    {
        // Each Road adds the label manager to the shared voice again and expects success, so
        // adding must work whether or not one is present. This also repairs the voice after a test
        // that removed it.
        EXPECT_EQ(example_htsmgr_add(Voice()), 1);
        ZEVA_spurt_set_htsspurt(u.s, hs);
    }
    ~Road()
    {
        ZEVA_abuf_delete(ab);
        ZEVA_htsspurt_delete(hs);
    }
    // Passing 0 for mlsa selects the STRAIGHT vocoder.
    int Run(const char *xml, int mlsa = 1) { return ZEVAHTS_spurt_synth(xml, u.s, u.lx, u.lts, ab, mlsa); }
    std::string Errors() const { return ZEVA_buf_get(ZEVA_spurt_error(u.s)); }
};

TEST(HtsRoad, ExampleMarkupSpeaks)
{
    Road r;
    ASSERT_EQ(r.Run(EXAMPLE_MARKUP), ZEVA_OK) << r.Errors();
    const int R = 16000;
    EXPECT_EQ(ZEVA_abuf_wav_srate(r.ab), R);
    // Pauses of the mark-up: 0.3 s before, 0.2 s after, stretched from the
    // silences' frames; the middle is the vocoder's output.
    const long a = (long)r.hs->firstphone * R / 200, b = (long)r.hs->lastphone * R / 200;
    // Truncated to int, as the pause lengths are counted in whole samples; 0.3 s gives 4800 and
    // 0.2 s gives 3200.
    const long P = (long)(int)(0.3f * R), Q = (long)(int)(0.2f * R);
    const long N = ZEVA_abuf_wav_sz(r.ab);
    EXPECT_GT(N, P + Q + 8000);
    // W = N - P - Q + a + b: the last mark plus 1025 samples past the frames
    // at most.
    const long W = N - P - Q + a + b;
    EXPECT_LE(W, (long)r.hs->nframes * 82 + 1025);
    EXPECT_GE(W, (long)(r.hs->nframes - 2) * 80);
    int peak = 0;
    // Skips both pauses, so the peak has to come from the vocoder's speech.
    for (long k = P; k < N - Q; k++)
        peak = std::max(peak, std::abs((int)r.ab->wav[k]));
    EXPECT_GT(peak, 1000);
    EXPECT_EQ(r.hs->state, 3);
    // Again from the start gives the same samples (the seed restarts).
    std::vector<int16_t> first = Samples(r.ab);
    // Reuses the same objects without resetting state or seed by hand; the road itself must do
    // both.
    ASSERT_EQ(r.Run(EXAMPLE_MARKUP), ZEVA_OK);
    EXPECT_EQ(Samples(r.ab), first);
}

TEST(HtsRoad, FailuresSetTheFlagWithAMessage)
{
    EXPECT_EQ(ZEVAHTS_spurt_synth("<spurt>a</spurt>", nullptr, nullptr, nullptr, nullptr, 1), ZEVA_ERROR);
    {
        Road r;
        // Only the lexicon search is missing here, so the utterance can still carry the error
        // text.
        EXPECT_EQ(ZEVAHTS_spurt_synth("<spurt>hello</spurt>", r.u.s, nullptr, r.u.lts, r.ab, 1), ZEVA_ERROR);
        EXPECT_NE(r.Errors().find("HTS: "), std::string::npos);
    }
    {
        Road r;
        // Only detaches it; Road still holds the pointer and deletes it.
        ZEVA_spurt_set_htsspurt(r.u.s, nullptr);
        EXPECT_EQ(r.Run("<spurt>hello</spurt>"), ZEVA_ERROR);
        EXPECT_NE(r.Errors().find("no parametric utterance"), std::string::npos);
    }
    {
        Road r;
        // A good run first fills the buffer, so the zero size below proves that the failing run
        // cleared it.
        ASSERT_EQ(r.Run("<spurt>hello</spurt>"), ZEVA_OK);
        // This field matters to STRAIGHT, hence the run with mlsa 0.
        r.hs->params.straight_fft = 500;
        EXPECT_EQ(r.Run("<spurt>hello</spurt>", 0), ZEVA_ERROR);
        EXPECT_NE(r.Errors().find("straight_fft"), std::string::npos);
        EXPECT_EQ(ZEVA_abuf_wav_sz(r.ab), 0);  // cleared, not half written
    }
    {
        Road r;
        r.hs->params.srate = 0;
        EXPECT_EQ(r.Run("<spurt>hello</spurt>"), ZEVA_ERROR);
        EXPECT_NE(r.Errors().find("sample rate"), std::string::npos);
    }
    {
        Road r;
        ZEVA_voice_delete_htsmgr(Voice());
        EXPECT_EQ(r.Run("<spurt>hello</spurt>"), ZEVA_ERROR);
        EXPECT_NE(r.Errors().find("no labels"), std::string::npos);
    }
}

}  // namespace
