/*
 * Checks what can be read from, set in and saved from an utterance around synthesis. The fixture
 * loads a small five-state voice and makes an utterance on it; a test then sets labels, may adjust
 * durations, generates, and compares the accessors with the utterance's own arrays. The save tests
 * look at the directory afterwards, because a save must leave either the complete set of files or
 * the directory as it was.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hts/htsspurt_out.h"
#include "tests/hts/htsvoice_fixture.h"

using htsfix::TempDir;
using htsfix::Voice;

namespace {

// The utterance is made from hv, so it is deleted first and the voice after it. The constructor
// uses EXPECT because ASSERT returns from the function, which a constructor doesn't allow.
struct SpurtOut : ::testing::Test {
    TempDir td{"quil_htsspurt_out"};
    ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
    ZEVA_htsspurt *spt = nullptr;
    SpurtOut()
    {
        Voice v;
        v.Small();
        EXPECT_TRUE(v.WriteDir(td.path));
        EXPECT_EQ(ZEVA_htsvoice_load(hv, td.path.c_str(), (int)td.path.size()), 1);
        spt = ZEVA_htsspurt_new(hv);
    }
    ~SpurtOut() override
    {
        ZEVA_htsspurt_delete(spt);
        ZEVA_htsvoice_delete(hv);
    }
    // Passing false stops after the labels are set, so that a test can change durations before
    // generation reads them or work on labels alone.
    void Labels(const char *labs, bool generate = true)
    {
        ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, labs, (int)strlen(labs)), 1);
        if (generate) {
            ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
        }
    }
};

// Three phones of five states each, which is where the state count of 15 in the tests comes from.
const char *const THREE = "sil-pau+a pau-a+b a-b+sil";

// Returns every name in the directory, subdirectories included, so leftover temporary files show
// up in a comparison. A directory that can't be opened gives an empty set.
std::set<std::string> Entries(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

std::string ReadBytes(const std::string &path)
{
    std::string b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    char c[256];
    size_t n;
    while ((n = fread(c, 1, sizeof c, fp)) > 0)
        b.append(c, n);
    fclose(fp);
    return b;
}

// Reads floats in the machine's own byte order, as raw arrays are written. A missing file gives an
// empty vector, and an incomplete float at the end is dropped.
std::vector<float> ReadFloats(const std::string &path)
{
    std::vector<float> v;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return v;
    float x;
    while (fread(&x, 4, 1, fp) == 1)
        v.push_back(x);
    fclose(fp);
    return v;
}

TEST_F(SpurtOut, HugeSetDurationLengthensWithinTheLimit)
{
    // A set duration far past any utterance asks for more frames than an
    // int holds: the phone is not lengthened and the counts stay whole.
    Labels(THREE, false);
    ASSERT_EQ(ZEVA_htsspurt_setpdur(spt, 1, 1e30f), 1);
    ZEVA_htsspurt_setmergepdur(spt, 1.0f);
    ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    // Summing the states and comparing with the stream's frame count would expose a count that had
    // overflowed in one place and not in the other.
    int frames = 0;
    for (int k = 0; k < 15; k++)
        frames += ZEVA_htsspurt_getstatesz(spt, k);
    EXPECT_EQ(frames, ZEVA_htsspurt_getframes(spt, 0));
}

TEST_F(SpurtOut, PhonesStatesAndFlags)
{
    EXPECT_EQ(ZEVA_htsspurt_get_modelname(spt, 0), nullptr);
    Labels(THREE, false);
    EXPECT_STREQ(ZEVA_htsspurt_get_modelname(spt, 0), "sil-pau+a");
    EXPECT_STREQ(ZEVA_htsspurt_get_modelname(spt, 2), "a-b+sil");
    EXPECT_EQ(ZEVA_htsspurt_get_modelname(spt, 3), nullptr);
    EXPECT_EQ(ZEVA_htsspurt_get_modelname(spt, -1), nullptr);
    EXPECT_EQ(ZEVA_htsspurt_getnophones(spt), 3);

    EXPECT_EQ(ZEVA_htsspurt_isactive(spt), 0);
    EXPECT_EQ(ZEVA_htsspurt_set_active(spt), 1);
    EXPECT_EQ(ZEVA_htsspurt_isactive(spt), 1);
    EXPECT_EQ(ZEVA_htsspurt_set_inactive(spt), 1);
    EXPECT_EQ(ZEVA_htsspurt_isactive(spt), 0);

    // Durations are in seconds, with a floor of 0.025, which is one 5 ms frame for each of the
    // five states. Anything lower, negative or NaN is stored as the floor. An index outside the
    // three phones is refused and reads back as 0.
    struct { int idx; float dur, stored; int ok; } pdur[] = {
        {0, 0.01f, 0.025f, 1}, {1, 0.3f, 0.3f, 1}, {2, -1.0f, 0.025f, 1}, {2, NAN, 0.025f, 1},
        {3, 0.3f, 0.0f, 0},    {-1, 0.3f, 0.0f, 0}};
    for (auto &p : pdur) {
        EXPECT_EQ(ZEVA_htsspurt_setpdur(spt, p.idx, p.dur), p.ok) << p.idx;
        EXPECT_EQ(ZEVA_htsspurt_getpduri(spt, p.idx), p.stored) << p.idx;
    }
    EXPECT_EQ(ZEVA_htsspurt_getpdur(spt)[1], 0.3f);
    // The set durations take effect through this weight, which must be in place before generation.
    ZEVA_htsspurt_setmergepdur(spt, 1.0f);
    EXPECT_EQ(spt->merge_pdur, 1.0f);

    ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    // Merged durations went into the state counts; they add up to the
    // streams' frame counts.
    int frames = 0, voiced = 0;
    // Stream 2, log F0, has rows only for voiced frames, so its count matches the voiced state
    // sizes; streams 0 and 1 have a row for every frame.
    for (int k = 0; k < 15; k++) {
        frames += ZEVA_htsspurt_getstatesz(spt, k);
        voiced += ZEVA_htsspurt_getf0statesz(spt, k);
    }
    EXPECT_EQ(frames, ZEVA_htsspurt_getframes(spt, 0));
    EXPECT_EQ(frames, ZEVA_htsspurt_getframes(spt, 1));
    EXPECT_EQ(voiced, ZEVA_htsspurt_getframes(spt, 2));
    EXPECT_GT(voiced, 0);
    EXPECT_EQ(ZEVA_htsspurt_getframes(spt, 3), 0);
    for (int bad : {-1, 15}) {
        EXPECT_EQ(ZEVA_htsspurt_getstatesz(spt, bad), 0);
        EXPECT_EQ(ZEVA_htsspurt_getf0statesz(spt, bad), 0);
    }
    EXPECT_EQ(ZEVA_htsspurt_getf0h1(spt), spt->f0h1);
    EXPECT_EQ(ZEVA_htsspurt_getf0h2(spt), spt->f0h2);
    EXPECT_EQ(ZEVA_htsspurt_getnophones(nullptr), 0);
    EXPECT_EQ(ZEVA_htsspurt_getf0h1(nullptr), nullptr);
}

TEST_F(SpurtOut, TrajectoriesAndVoicedFrames)
{
    Labels(THREE);
    const int T = ZEVA_htsspurt_getframes(spt, 0);
    ASSERT_EQ(T, spt->nframes);  // nothing lengthened
    // The l-th log F0 row is the l-th voiced frame.
    int l = 0;
    // The counter l advances only on voiced frames, because the log F0 trajectory has no rows for
    // unvoiced ones. Despite its name, getlogf0i returns the exponential of the trajectory value,
    // and 0 where the frame is unvoiced.
    for (int f = 0; f < T; f++) {
        if (!ZEVA_htsspurt_voiced_frame(spt, f)) {
            EXPECT_EQ(ZEVA_htsspurt_getlogf0i(spt, f), 0.0f) << f;
            continue;
        }
        EXPECT_NEAR(std::exp(ZEVA_htsspurt_gettraj(spt, 2, 0, l)), ZEVA_htsspurt_getlogf0i(spt, f), 1e-2) << f;
        l++;
    }
    EXPECT_EQ(l, ZEVA_htsspurt_getframes(spt, 2));
    EXPECT_EQ(ZEVA_htsspurt_voiced_frame(spt, T), 0);
    EXPECT_EQ(ZEVA_htsspurt_voiced_frame(spt, -1), 0);
    // Mel-cepstrum rows are the output rows.
    for (int f = 0; f < T; f += 7)
        for (int c = 0; c < 3; c++)
            EXPECT_FLOAT_EQ(ZEVA_htsspurt_gettraj(spt, 0, c, f), spt->mcep[f * 3 + c]);
    // The frame limit depends on the stream: T for mel-cepstrum, but the voiced count l for log
    // F0. Coefficients stop at 3 for mel-cepstrum and at 2 for aperiodicity.
    struct { int param, coef, frame; } bad[] = {{0, 3, 0}, {0, -1, 0}, {0, 0, T}, {1, 2, 0}, {2, 0, l}, {3, 0, 0}};
    for (auto &b : bad)
        EXPECT_EQ(ZEVA_htsspurt_gettraj(spt, b.param, b.coef, b.frame), 0.0f) << b.param << " " << b.coef;
    EXPECT_EQ(ZEVA_htsspurt_logf0sz(spt), T);
    EXPECT_EQ(ZEVA_htsspurt_setlogf0(spt, T - 1, 99.0f), 1);
    EXPECT_EQ(ZEVA_htsspurt_getlogf0i(spt, T - 1), 99.0f);
    EXPECT_EQ(ZEVA_htsspurt_setlogf0(spt, T, 99.0f), 0);
    EXPECT_EQ(ZEVA_htsspurt_getlogf0i(spt, T), 0.0f);
}

TEST_F(SpurtOut, OutputValues)
{
    ASSERT_EQ(ZEVA_htsspurt_reset_params_out(spt, 4), 1);
    // (param, frame, c) -> written; the element is frame * (order + 1) + c
    struct { int param, idx, c, ok; } rows[] = {
        {2, 3, 0, 1}, {2, 3, 1, 0}, {0, 1, 2, 1}, {0, 1, 3, 0}, {1, 2, 1, 1}, {1, 2, 2, 0},
        {0, 4, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {3, 0, 0, 0}, {-1, 0, 0, 0}};
    for (auto &r : rows)
        EXPECT_EQ(ZEVA_htsspurt_set_params_out(spt, r.param, r.idx, r.c, 120.0f), r.ok)
            << r.param << " " << r.idx << " " << r.c;
    EXPECT_EQ(ZEVA_htsspurt_getlogf0i(spt, 3), 120.0f);
    EXPECT_EQ(spt->mcep[1 * 3 + 2], 120.0f);
    EXPECT_EQ(spt->ap[2 * 2 + 1], 120.0f);
    // Counts nonzero elements over all three arrays. Exactly three means that the reset cleared
    // everything and that no refused write landed elsewhere.
    int set = 0;
    for (int k = 0; k < spt->mcepsz; k++)
        set += spt->mcep[k] != 0.0f;
    for (int k = 0; k < spt->apsz; k++)
        set += spt->ap[k] != 0.0f;
    for (int k = 0; k < spt->f0sz; k++)
        set += spt->f0[k] != 0.0f;
    EXPECT_EQ(set, 3);
    EXPECT_EQ(ZEVA_htsspurt_set_params_out(nullptr, 0, 0, 0, 1.0f), 0);
}

TEST_F(SpurtOut, SavedFilesAreTheRawOutputArrays)
{
    TempDir out{"quil_htsspurt_save"};
    // Nothing to write yet.
    EXPECT_EQ(ZEVA_htsspurt_save_output(spt, out.path.c_str(), (int)out.path.size(), "utt1", 4), 0);
    Labels(THREE);
    // The lengths cut both texts.
    const std::string dir = out.path + "/ignored";
    // The directory length drops /ignored and the name length drops xyz, so the files go to the
    // temporary directory under utt1, with an r added before each extension.
    ASSERT_EQ(ZEVA_htsspurt_save_output(spt, dir.c_str(), (int)out.path.size(), "utt1xyz", 4), 1);
    EXPECT_EQ(Entries(out.path), (std::set<std::string>{"utt1r.f0", "utt1r.mcep", "utt1r.apf"}));
    EXPECT_EQ(ReadFloats(out / "utt1r.f0"), std::vector<float>(spt->f0, spt->f0 + spt->f0sz));
    EXPECT_EQ(ReadFloats(out / "utt1r.mcep"), std::vector<float>(spt->mcep, spt->mcep + spt->mcepsz));
    EXPECT_EQ(ReadFloats(out / "utt1r.apf"), std::vector<float>(spt->ap, spt->ap + spt->apsz));
    EXPECT_EQ((int)ReadFloats(out / "utt1r.mcep").size(), 3 * spt->nframes);
}

TEST_F(SpurtOut, FailedSaveLeavesNoFileBehind)
{
    Labels(THREE);
    const std::string missing = "/nonexistent/quil";
    EXPECT_EQ(ZEVA_htsspurt_save_output(spt, missing.c_str(), (int)missing.size(), "u", 1), 0);
    // The second file cannot take its final name: the first is taken back
    // and no temporary file stays.
    TempDir out{"quil_htsspurt_save"};
    // A directory already holding the name ur.mcep keeps a file from being moved onto it, so the
    // failure comes after ur.f0 has been dealt with.
    ASSERT_EQ(mkdir((out / "ur.mcep").c_str(), 0700), 0);
    ASSERT_TRUE(htsfix::WriteFile(out / "keep", "x"));
    EXPECT_EQ(ZEVA_htsspurt_save_output(spt, out.path.c_str(), (int)out.path.size(), "u", 1), 0);
    EXPECT_EQ(Entries(out.path), (std::set<std::string>{"ur.mcep", "keep"}));
    rmdir((out / "ur.mcep").c_str());
    EXPECT_EQ(ZEVA_htsspurt_save_output(nullptr, "/tmp", 4, "u", 1), 0);
    EXPECT_EQ(ZEVA_htsspurt_save_output(spt, nullptr, 0, "u", 1), 0);
}

TEST_F(SpurtOut, AFailedSaveKeepsTheEarlierFiles)
{
    Labels(THREE);
    // An earlier save's first two files; the third name cannot be taken.
    TempDir out{"quil_htsspurt_save"};
    ASSERT_TRUE(htsfix::WriteFile(out / "ur.f0", "old f0"));
    ASSERT_TRUE(htsfix::WriteFile(out / "ur.mcep", "old mcep"));
    // The files take their names in the order f0, mcep, apf, so blocking the last one means both
    // earlier files have already been replaced and have to be put back.
    ASSERT_EQ(mkdir((out / "ur.apf").c_str(), 0700), 0);
    EXPECT_EQ(ZEVA_htsspurt_save_output(spt, out.path.c_str(), (int)out.path.size(), "u", 1), 0);
    EXPECT_EQ(Entries(out.path), (std::set<std::string>{"ur.f0", "ur.mcep", "ur.apf"}));
    EXPECT_EQ(ReadBytes(out / "ur.f0"), "old f0");
    EXPECT_EQ(ReadBytes(out / "ur.mcep"), "old mcep");
    rmdir((out / "ur.apf").c_str());
    // Once the name is free the new set replaces the old, with nothing left aside.
    ASSERT_EQ(ZEVA_htsspurt_save_output(spt, out.path.c_str(), (int)out.path.size(), "u", 1), 1);
    EXPECT_EQ(Entries(out.path), (std::set<std::string>{"ur.f0", "ur.mcep", "ur.apf"}));
    EXPECT_EQ(ReadFloats(out / "ur.f0"), std::vector<float>(spt->f0, spt->f0 + spt->f0sz));
}

TEST_F(SpurtOut, StateTranscriptionSkipsPausesAndSilences)
{
    // dur pdf 2 (a) {3, 4, 5, 4, 3}, pdf 3 (b) {2, 0, 2, 2, 2}; 5 ms frames
    Labels("x-sil+a sil-a+b a-b+pau b-pau+y", false);
    // The numbers are the leaves of phones a and b in each stream: duration, log F0, mel-cepstrum
    // and aperiodicity. For mel-cepstrum that is 3 for both.
    struct { int param; const char *a, *b; } rows[] = {{0, "2", "3"}, {1, "2", "2"}, {2, "3", "3"}, {3, "1", "1"}};
    for (auto &r : rows) {
        ZEVA_buf *buf = ZEVA_buf_new(64, -1);
        ASSERT_EQ(ZEVA_htsspurt_model_trans(spt, r.param, buf, 0.1f), 1);
        const std::string a = std::string(" n") + r.a + "\n", b = std::string(" n") + r.b + "\n";
        // Time starts at the given 0.1 and skipped phones don't advance it, so a begins at once: 3
        // frames of 5 ms end its first state at 0.115. The second state of b has 0 frames and
        // still gets a line, from 0.205 to 0.205.
        EXPECT_EQ(std::string(ZEVA_buf_get(buf)),
                  "0.100 0.115" + a + "0.115 0.135" + a + "0.135 0.160" + a + "0.160 0.180" + a + "0.180 0.195" + a +
                      "0.195 0.205" + b + "0.205 0.205" + b + "0.205 0.215" + b + "0.215 0.225" + b +
                      "0.225 0.235" + b)
            << r.param;
        ZEVA_buf_delete(buf);
    }
    ZEVA_buf *buf = ZEVA_buf_new(64, -1);
    EXPECT_EQ(ZEVA_htsspurt_model_trans(spt, 4, buf, 0.0f), 0);
    EXPECT_EQ(ZEVA_htsspurt_model_trans(spt, 0, nullptr, 0.0f), 0);
    // An utterance without labels is not an error: it returns 1 with no text. The empty buffer
    // also shows that the refused stream 4 wrote nothing.
    ZEVA_htsspurt *empty = ZEVA_htsspurt_new(hv);
    EXPECT_EQ(ZEVA_htsspurt_model_trans(empty, 0, buf, 0.0f), 1);
    EXPECT_STREQ(ZEVA_buf_get(buf), "");
    ZEVA_htsspurt_delete(empty);
    ZEVA_buf_delete(buf);
}

}  // namespace
