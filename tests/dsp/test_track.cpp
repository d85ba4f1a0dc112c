/* Track records: life cycle, frame bookkeeping, labels, debug files and the
   pitch-mark loader. */
#include <gtest/gtest.h>

#include <math.h>

#include "audio/waveio.h"
#include "track_fixture.h"

using trkfix::frames;
using trkfix::floats;

namespace {

// Runs ZEVA_track operations on small hand-made tracks and compares the resulting frame ends,
// coefficient rows, samples and files with worked-out values. Frame ends are cumulative sample
// positions, so the last one matches the excitation size, and a row of coefficients belongs to
// each frame. Cutting, padding and copying therefore have to keep three arrays in step, which is
// what most of the tables check. The tests share no state: they build their own tracks, free them
// at the end, and write files in a temporary directory. Tables of cases replay one operation at
// its edges, such as empty ranges, whole tracks and arguments out of range.
TEST(Track, LifeCycleViewsAndCopies)
{
    ZEVA_track *own = ZEVA_track_new(1, ZEVA_TRACK_LSP), *view = ZEVA_track_new(0, ZEVA_TRACK_LSP);
    ASSERT_TRUE(own && view);
    EXPECT_TRUE(own->exc && own->frames && own->lsps && own->wav && own->history);
    EXPECT_FALSE(view->exc || view->frames || view->lsps);
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    ab->lpcsize = 10;
    // A track that has its own arrays is refused with 0. A track made with 0 as first argument has
    // null arrays and can take over the buffer's pointers, so view and buffer then share the same
    // excitation and frame arrays.
    EXPECT_EQ(0, ZEVA_track_abuf(ab, own));
    EXPECT_EQ(1, ZEVA_track_abuf(ab, view));
    EXPECT_EQ(ab->exc, view->exc);
    EXPECT_EQ(ab->framesizes, view->frames);
    EXPECT_EQ(10, view->lpcsize);
    EXPECT_EQ(8000, view->srate);
    // a view's arrays survive clearing and deleting the track
    ZUTA_floatarray_add(ab->exc, 1.0f);
    ZEVA_track_clear(view);
    EXPECT_EQ(1, ZUTA_floatarray_sz(ab->exc));
    ZEVA_track_delete(view);
    EXPECT_EQ(1, ZUTA_floatarray_sz(ab->exc));

    int16_t s[3] = {1, -2, 3};
    // The label is there to show that set_wav clears the track before it loads the samples; the
    // label count is 0 afterwards.
    ZEVA_track_label_add(own, "pm", 2);
    ZEVA_track_set_wav(own, 16000, s, 3);
    EXPECT_EQ((std::vector<float>{1, -2, 3}), floats(own->wav));
    EXPECT_EQ(16000, own->srate);
    EXPECT_EQ(0, ZEVA_track_label_sz(own)); // cleared first

    ZEVA_track *src = trkfix::make(2, 2, trkfix::ramp(10), {4, 10}, {1, 2, 3, 4});
    src->lead = 3;
    src->tail = 2;
    // The result, 2, matches src's two frames. The rate is left out of the copy, so own keeps the
    // 16000 that set_wav gave it.
    EXPECT_EQ(2, ZEVA_track_copy(own, src));
    EXPECT_EQ(frames(src), frames(own));
    EXPECT_EQ(floats(src->lsps), floats(own->lsps));
    EXPECT_EQ(floats(src->exc), floats(own->exc));
    EXPECT_EQ(2, own->domain);
    EXPECT_EQ(3, own->lead);
    EXPECT_EQ(2, own->tail);
    EXPECT_EQ(16000, own->srate); // not copied
    EXPECT_EQ(1, ZEVA_track_end_frame(own));
    ZEVA_track_delete(src);
    ZEVA_track_delete(own);
    ZEVA_track_delete(nullptr);
    ZEVA_track_clear(nullptr);
    // The buffer goes last because the view borrowed its arrays; the sizes read after the view's
    // deletion also need it alive.
    ZEVA_abuf_delete(ab);
}

TEST(Track, PadAndTruncate)
{
    ZEVA_track *t = trkfix::make(1, 3, trkfix::ramp(300), {100, 200, 300}, {1, 1, 1, 2, 2, 2, 3, 3, 3});
    // Zero and negative amounts add no frame at all, not even an empty one.
    ZEVA_track_pad(t, 0);
    ZEVA_track_pad(t, -5);
    EXPECT_EQ(3, ZUTA_intarray_sz(t->frames));
    // Padding appends one frame: its end is 300 + 80 = 380, the excitation grows by 80 zeros, and
    // one row of three coefficients is added. In domain 1 that row is filled with -1.
    ZEVA_track_pad(t, 80);
    EXPECT_EQ((std::vector<int>{100, 200, 300, 380}), frames(t));
    EXPECT_EQ(380, ZUTA_floatarray_sz(t->exc));
    EXPECT_EQ(0.0f, ZUTA_floatarray_idx(t->exc, 379));
    std::vector<float> rows = floats(t->lsps);
    EXPECT_EQ((std::vector<float>{-1, -1, -1}), std::vector<float>(rows.begin() + 9, rows.end()));
    ZEVA_track_delete(t);
    // other domains pad with 0.0
    t = trkfix::make(2, 2, {}, {}, {});
    // An empty track can be padded too; it gains its first row, here two coefficients wide.
    ZEVA_track_pad(t, 5);
    EXPECT_EQ((std::vector<float>{0, 0}), floats(t->lsps));
    ZEVA_track_delete(t);

    // n samples are cut from the end. Entries ending at or past the new size are removed, and the
    // new size is then put back as the last end. With n = 150 the size is 150, so 300 and 200 go
    // (removed = 2) and 150 is added, leaving {100, 150} with rows 1 and 2. Cutting everything
    // still leaves one frame, ending at 0, with its row.
    struct {
        int n, removed;
        std::vector<int> frames;
        std::vector<float> rows;
        int exc;
    } cases[] = {
        {0, 1, {100, 200, 300}, {1, 2, 3}, 300},    // last entry replaced by the size
        {50, 1, {100, 200, 250}, {1, 2, 3}, 250},   // last frame shortened
        {150, 2, {100, 150}, {1, 2}, 150},          // one frame gone
        {300, 3, {0}, {1}, 0},                      // everything
        {500, 3, {0}, {1}, 0},                      // clamped to the excitation
        {-4, 1, {100, 200, 300}, {1, 2, 3}, 300},   // negative counts as 0
    };
    for (auto &c : cases) {
        // Truncation changes the track in place, so the cases need a fresh one.
        t = trkfix::make(1, 1, trkfix::ramp(300), {100, 200, 300}, {1, 2, 3});
        EXPECT_EQ(c.removed, ZEVA_track_truncate(t, c.n)) << c.n;
        EXPECT_EQ(c.frames, frames(t)) << c.n;
        EXPECT_EQ(c.rows, floats(t->lsps)) << c.n;
        EXPECT_EQ(c.exc, ZUTA_floatarray_sz(t->exc)) << c.n;
        ZEVA_track_delete(t);
    }
}

TEST(Track, SubtrackKeepsEndsAscendingInsideTheRange)
{
    // The ramp gives sample i the value i, so the first excitation value of a cut tells where in
    // the source it began.
    ZEVA_track *src = trkfix::make(1, 1, trkfix::ramp(400), {100, 200, 300, 400}, {1, 2, 3, 4});
    // Ends are rebased to start, and the range's own end closes the last frame. For 150+100 the
    // end at 200 becomes 50, and the cut at 250, inside the third frame, becomes 100 with that
    // frame's row 3. A range of length 0 still yields one frame ending at 0, with the row of the
    // frame that holds start.
    struct {
        int start, len;
        std::vector<int> frames;
        std::vector<float> rows;
    } cases[] = {
        {150, 100, {50, 100}, {2, 3}},
        {100, 100, {100}, {2}},            // no end inside: the range only
        {0, 400, {100, 200, 300, 400}, {1, 2, 3, 4}},
        {250, 20, {20}, {3}},              // inside one frame
        {390, 10, {10}, {4}},
        {150, 0, {0}, {2}},
    };
    ZEVA_track *dst = ZEVA_track_new(1, 1);
    for (auto &c : cases) {
        // dst is reused between the cases, so a call has to replace what the one before left
        // there.
        ZEVA_track_subtrack(dst, src, c.start, c.len);
        EXPECT_EQ(c.frames, frames(dst)) << c.start << "+" << c.len;
        EXPECT_EQ(c.rows, floats(dst->lsps)) << c.start << "+" << c.len;
        ASSERT_EQ(c.len, ZUTA_floatarray_sz(dst->exc));
        // An empty range has no first sample to look at.
        if (c.len) {
            EXPECT_EQ((float)c.start, ZUTA_floatarray_idx(dst->exc, 0));
        }
    }
    // bad arguments leave dst as it was
    for (auto bad : {std::pair<int, int>{-1, 10}, {0, -1}, {350, 60}}) {
        ZEVA_track_subtrack(dst, src, bad.first, bad.second);
        // The last table case left dst with the single end 0, so finding it again shows that the
        // refused call wrote no frames. The third pair fails because 350 + 60 = 410 runs past the
        // 400 samples.
        EXPECT_EQ((std::vector<int>{0}), frames(dst));
    }
    ZEVA_track_delete(dst);
    ZEVA_track_delete(src);
}

TEST(Track, SubtrackFramesTakesWholeFrames)
{
    // The range is widened to whole frames; lead and tail report how much was added on either
    // side. For 150+100 in domain 1, frames 1 and 2 cover samples 100 to 300, so lead is 150 - 100
    // = 50 and tail is 300 - 250 = 50. Domain 2 begins a frame sooner, at sample 0, which raises
    // lead to 150. first is the returned index of the first source frame taken.
    struct {
        int domain, start, len, first;
        std::vector<int> frames;
        std::vector<float> rows;
        int lead, tail, exc0;
    } cases[] = {
        {1, 150, 100, 1, {100, 200}, {2, 3}, 50, 50, 100},
        {2, 150, 100, 0, {100, 200, 300}, {1, 2, 3}, 150, 50, 0}, // one frame earlier
        {1, 0, 100, 0, {100}, {1}, 0, 0, 0},
        {1, 100, 300, 1, {100, 200, 300}, {2, 3, 4}, 0, 0, 100},
        {1, 399, 1, 3, {100}, {4}, 99, 0, 300},
    };
    ZEVA_track *dst = ZEVA_track_new(1, 1);
    for (auto &c : cases) {
        ZEVA_track *src = trkfix::make(c.domain, 1, trkfix::ramp(400), {100, 200, 300, 400}, {1, 2, 3, 4});
        src->srate = 8000;
        EXPECT_EQ(c.first, ZEVA_track_subtrack_frames(dst, src, c.start, c.len)) << c.domain << " " << c.start;
        EXPECT_EQ(c.frames, frames(dst)) << c.domain << " " << c.start;
        EXPECT_EQ(c.rows, floats(dst->lsps)) << c.domain << " " << c.start;
        EXPECT_EQ(c.lead, dst->lead);
        EXPECT_EQ(c.tail, dst->tail);
        EXPECT_EQ(8000, dst->srate);
        // Ends are relative to the first sample taken, so the last one equals the number of
        // samples copied.
        EXPECT_EQ(c.frames.back(), ZUTA_floatarray_sz(dst->exc));
        EXPECT_EQ((float)c.exc0, ZUTA_floatarray_idx(dst->exc, 0));
        EXPECT_EQ(-1, ZEVA_track_subtrack_frames(dst, src, -1, 5));
        EXPECT_EQ(-1, ZEVA_track_subtrack_frames(dst, src, 0, -5));
        // 300 + 101 is one sample past the end of the source, the smallest overrun.
        EXPECT_EQ(-1, ZEVA_track_subtrack_frames(dst, src, 300, 101));
        ZEVA_track_delete(src);
    }
    ZEVA_track_delete(dst);
}

TEST(Track, UptoStaysThreeFramesShort)
{
    std::vector<int> ends;
    for (int k = 1; k <= 20; k++)
        ends.push_back(10 * k);
    ZEVA_track *t = trkfix::make(1, 1, trkfix::ramp(200), ends, {});
    // The target is the excitation size less n and the tail, and the result is the last frame
    // ending strictly below it, less 3. With n = 95 the target is 200 - 95 = 105, frame 9 ends at
    // 100, and 9 - 3 = 6. With n = 100 the target is 100 itself, so frame 8 counts and the result
    // is 5.
    struct { int n, tail, want; } cases[] = {
        {95, 0, 6},   // target 105 lies in frame 10
        {90, 0, 6},   // target 110 is frame 10's end: frame 9 is still the last below it
        {100, 0, 5},
        {85, 10, 6},  // the tail counts as held back
        {0, 0, 15},
        {190, 0, 0},
        {1000, 0, 0}, // never below 0
    };
    for (auto &c : cases) {
        t->tail = c.tail;
        EXPECT_EQ(c.want, ZEVA_track_upto(t, c.n)) << c.n;
    }
    ZEVA_track *e = ZEVA_track_new(1, 1);
    // With no frames the usable count is 0, while the index of the last frame is -1.
    EXPECT_EQ(0, ZEVA_track_upto(e, 0));
    EXPECT_EQ(-1, ZEVA_track_end_frame(e));
    ZEVA_track_delete(e);
    ZEVA_track_delete(t);
}

TEST(Track, Labels)
{
    ZEVA_track *t = ZEVA_track_new(1, 1);
    EXPECT_EQ(0, ZEVA_track_label_sz(t));
    EXPECT_EQ(nullptr, ZEVA_track_label_idx(t, 0));
    // Replacing needs an existing label: an index at or past the count returns 0 and adds nothing.
    EXPECT_EQ(0, ZEVA_track_label_replace(t, 0, "x", 1));
    EXPECT_EQ(1, ZEVA_track_label_add(t, "pm", 2));
    EXPECT_EQ(1, ZEVA_track_label_add(t, "uv", 2));
    EXPECT_EQ(1, ZEVA_track_label_add(t, "pm", 2));
    EXPECT_EQ(3, ZEVA_track_label_sz(t));
    EXPECT_STREQ("uv", ZEVA_track_label_idx(t, 1));
    // The new text is longer than the old one, and the label after it has to come through
    // unchanged.
    EXPECT_EQ(1, ZEVA_track_label_replace(t, 1, "sil", 3));
    EXPECT_STREQ("sil", ZEVA_track_label_idx(t, 1));
    EXPECT_STREQ("pm", ZEVA_track_label_idx(t, 2));
    EXPECT_EQ(nullptr, ZEVA_track_label_idx(t, 3));
    EXPECT_EQ(nullptr, ZEVA_track_label_idx(t, -1));
    EXPECT_EQ(0, ZEVA_track_label_replace(t, 3, "x", 1));
    ZEVA_track_clear(t);
    EXPECT_EQ(0, ZEVA_track_label_sz(t));
    // Clearing drops the labels but leaves the track ready to take new ones, starting again at
    // index 0.
    EXPECT_EQ(1, ZEVA_track_label_add(t, "again", 5));
    EXPECT_STREQ("again", ZEVA_track_label_idx(t, 0));
    ZEVA_track_delete(t);
}

TEST(Track, FloatArrayFileAndMean)
{
    trkfix::TempDir dir;
    ZUTA_floatarray *a = ZUTA_floatarray_new();
    // The mean of an empty array is defined as 0, so there is no division by the count.
    EXPECT_EQ(0.0f, ZUTA_floatarray_mean_fabs(a));
    for (float v : {1.0f, -2.0f, 3.0f, -6.0f})
        ZUTA_floatarray_add(a, v);
    // (1 + 2 + 3 + 6) / 4 = 3; signs are dropped before summing.
    EXPECT_FLOAT_EQ(3.0f, ZUTA_floatarray_mean_fabs(a));
    ASSERT_EQ(1, ZUTA_floatarray_write(a, (dir / "a.raw").c_str()));
    std::string bytes = trkfix::slurp(dir / "a.raw");
    // The file is bare 4-byte floats with no header, so four values make 16 bytes.
    ASSERT_EQ(16u, bytes.size());
    float back[4];
    memcpy(back, bytes.data(), 16);
    EXPECT_EQ(-6.0f, back[3]);
    EXPECT_EQ(0, ZUTA_floatarray_write(a, (dir / "no/such/dir").c_str()));
    ZUTA_floatarray_delete(a);
}

TEST(Track, SaveWritesEveryDebugFile)
{
    trkfix::TempDir dir;
    ZEVA_track *t = trkfix::make(1, 2, trkfix::ramp(400), {100, 250, 400}, {1, 2, 3, 4, 5, 6});
    t->srate = 8000;
    // The values test the conversion to 16 bits on saving: 100.4 rounds down to 100, 2.6 rounds up
    // to 3, and -40000 is clamped to -32768.
    trkfix::set_wav(t, {100.4f, -40000.0f, 2.6f});
    ZEVA_track_clear_history(t);
    std::string stem = dir / "t";
    ASSERT_EQ(1, ZEVA_track_save(t, stem.c_str()));
    EXPECT_EQ(400u * 4, trkfix::slurp(stem + ".exc").size());
    EXPECT_EQ(3u * 4, trkfix::slurp(stem + ".raw").size());
    // A line runs from the previous frame's end to its own, in seconds: 100 / 8000 = 0.0125 and
    // 250 / 8000 = 0.03125.
    EXPECT_EQ("0.000000 0.012500 B\n0.012500 0.031250 B\n0.031250 0.050000 B\n", trkfix::slurp(stem + ".dat"));
    EXPECT_EQ("1.000000 2.000000 \n3.000000 4.000000 \n5.000000 6.000000 \n", trkfix::slurp(stem + ".lsp"));
    // every 80 samples from 40: 40 -> frame 0, 120 and 200 -> 1, 280 and 360 -> 2
    EXPECT_EQ("1.000000 2.000000 \n3.000000 4.000000 \n3.000000 4.000000 \n5.000000 6.000000 \n"
              "5.000000 6.000000 \n",
              trkfix::slurp(stem + ".lsp_fix"));
    EXPECT_EQ("0.000000\n0.000000\n0.000000\n0.000000\n", trkfix::slurp(stem + ".mem"));
    ZEVA_abuf *w = ZEVA_riff_load((stem + ".wav").c_str());
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(3, w->wav_sz);
    EXPECT_EQ(100, w->wav[0]);
    EXPECT_EQ(-32768, w->wav[1]);
    EXPECT_EQ(3, w->wav[2]);
    ZEVA_abuf_delete(w);

    // labels where they exist, "B" past them; no rate: no 10 ms rows
    ZEVA_track_label_add(t, "pm", 2);
    t->srate = 0;
    ASSERT_EQ(1, ZEVA_track_save(t, stem.c_str()));
    // A rate of 0 writes times of 0 instead of dividing by it.
    EXPECT_EQ("0.000000 0.000000 pm\n0.000000 0.000000 B\n0.000000 0.000000 B\n", trkfix::slurp(stem + ".dat"));
    EXPECT_EQ("", trkfix::slurp(stem + ".lsp_fix"));
    t->srate = 99; // a step under one sample
    ASSERT_EQ(1, ZEVA_track_save(t, stem.c_str()));
    EXPECT_EQ("", trkfix::slurp(stem + ".lsp_fix"));
    EXPECT_EQ(0, ZEVA_track_save(t, (dir / "no/such/t").c_str()));
    ZEVA_track_delete(t);
}

TEST(Track, LoadWavAndPitchMarks)
{
    trkfix::TempDir dir;
    const int n = 1000;
    // At 1000 samples a second, milliseconds in the mark file equal sample positions.
    ZEVA_abuf *ab = ZEVA_abuf_new(1000);
    ZEVA_abuf_wav_extend(ab, n);
    for (int i = 0; i < n; i++)
        ab->wav[i] = (int16_t)(i % 50);
    ab->wav_sz = n;
    std::string wav = dir / "a.wav", pm = dir / "a.pm";
    ASSERT_EQ(1, ZEVA_riff_save(ab, wav.c_str()));
    ZEVA_abuf_delete(ab);
    // maxgap 50 samples, step 20; a mark that goes back and one past the end are passed over
    trkfix::put(pm, "x 0.200\nx 0.210\nx 0.220\nx 0.300\nx 0.250\nx 1.5\n");
    ZEVA_track *t = ZEVA_track_new(1, 1);
    ASSERT_EQ(1, ZEVA_track_load_wavpm(t, pm.c_str(), wav.c_str(), 0.05f, 0.02f));
    EXPECT_EQ(1000, t->srate);
    EXPECT_EQ(n, ZUTA_floatarray_sz(t->wav));
    EXPECT_EQ(49.0f, ZUTA_floatarray_idx(t->wav, 49));
    // Long gaps are filled in steps of 20, and the final stretch is halved. Before the mark at 200
    // the steps reach 140, then 170 splits the remaining 60. From 220 to 300 this gives 240 and
    // 270. The marks at 200, 210 and 220 are closer than maxgap, so nothing goes between them.
    // After the last mark the same filling runs to the end of the waveform.
    std::vector<int> want = {20, 40, 60, 80, 100, 120, 140, 170, 200, 210, 220, 240, 270, 300};
    for (int e = 320; e <= 940; e += 20)
        want.push_back(e);
    want.push_back(970);
    want.push_back(1000);
    EXPECT_EQ(want, frames(t));
    ASSERT_EQ((int)want.size(), ZEVA_track_label_sz(t));
    EXPECT_STREQ("uv", ZEVA_track_label_idx(t, 0));
    EXPECT_STREQ("uv", ZEVA_track_label_idx(t, 7));
    // Eight filled frames, 20 to 170, come before the first mark, so index 8 is the mark at 200
    // and index 13 the one at 300.
    EXPECT_STREQ("pm", ZEVA_track_label_idx(t, 8));
    EXPECT_STREQ("pm", ZEVA_track_label_idx(t, 13));
    EXPECT_STREQ("uv", ZEVA_track_label_idx(t, (int)want.size() - 1));

    // a line without a second field ends the marks; so does a mark at 0
    for (const char *text : {"x 0.5\nonly\nx 0.7\n", "x 0.5\nx 0\nx 0.7\n"}) {
        trkfix::put(pm, text);
        ZEVA_track_clear(t);
        // maxgap is now 1000 samples, the whole waveform, so no steps of 20 are laid. The stretch
        // before 500 stays one frame, and the one from the last mark to the end is halved at 750.
        // The mark at 0.7 is never reached.
        ASSERT_EQ(1, ZEVA_track_load_wavpm(t, pm.c_str(), wav.c_str(), 1.0f, 0.02f));
        EXPECT_EQ((std::vector<int>{500, 750, 1000}), frames(t)) << text;
    }
    // refusals: a step under one sample, missing files
    EXPECT_EQ(0, ZEVA_track_load_wavpm(t, pm.c_str(), wav.c_str(), 0.05f, 0.0004f));
    EXPECT_EQ(0, ZEVA_track_load_wavpm(t, (dir / "none").c_str(), wav.c_str(), 0.05f, 0.02f));
    EXPECT_EQ(0, ZEVA_track_load_wavpm(t, pm.c_str(), (dir / "none.wav").c_str(), 0.05f, 0.02f));
    ZEVA_track_delete(t);
}

} // namespace
