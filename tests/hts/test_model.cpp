/*
 * Checks how a voice's duration, mcep, lf0 and aperiodicity pdfs are loaded, looked up and
 * refused. Builders write each binary file as a byte string, a fixture opens the strings as memory
 * streams, and the loaders fill one ModelSet. Lookups then bring a chosen pdf row into a Model,
 * where a wrong offset shows up as a wrong number. The duration file has to be read first, because
 * it alone states how many states there are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hts/model.h"
#include "tests/hts/htsvoice_fixture.h"

using namespace quil;
using htsfix::Bytes;

namespace {

// Two states; durations of 2 pdfs; mcep vsize 6 (3 windows of 2) with 2 and
// 1 pdfs; lf0 with 3 streams and 1 pdf per state; ap vsize 3 with 1 pdf.
Bytes DurFile()
{
    // After the state and pdf counts, each row holds the two state means and then the two
    // variances, so pdf 2 has means -3 and 1 with variances of 1.
    return Bytes().i(2).i(2).fs({2.6f, 2.6f, 0.0f, 0.0f}).fs({-3.0f, 1.0f, 1.0f, 1.0f});
}
Bytes McepFile()
{
    Bytes b;
    b.i(6).i(2).i(1);
    // Rows p = 0 and 1 belong to state 2 and p = 2 to state 3, as states are numbered from 2. The
    // value tells its place: 203 is the fourth mean of state 2's second pdf.
    for (int p = 0; p < 3; p++)
        for (int k = 0; k < 12; k++)
            b.f(100.0f * (p + 1) + k);  // means k < 6, variances k >= 6
    return b;
}
Bytes Lf0File(float vw = 0.7f, float uvw = 0.3f)
{
    Bytes b;
    b.i(3).i(1).i(1);
    // Each stream is a group of mean, variance, voiced weight and unvoiced weight. Stream 3 of
    // state 3 gets the mean 5 + 1 + 0.2 = 6.2 and the variance 0.03.
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 3; k++)
            b.fs({5.0f + s + k / 10.0f, 0.01f * (k + 1), vw, uvw});
    return b;
}
Bytes ApFile()
{
    return Bytes().i(3).i(1).i(1).fs({1, 2, 3, 4, 5, 6}).fs({7, 8, 9, 10, 11, 12});
}

// Owns the file bytes, the streams over them and the loaded set. text is a member because fmemopen
// reads the strings in place, so they must outlive the streams.
struct MemSet {
    ModelSet ms{};
    std::string text[4];
    explicit MemSet(const Bytes &dur, const Bytes &mcep, const Bytes &lf0, const Bytes *ap)
    {
        InitModelSet(&ms);
        text[DUR] = dur.b;
        text[MCP] = mcep.b;
        text[LF0] = lf0.b;
        if (ap)
            text[AP] = ap->b;
        for (int k = 0; k < 4; k++)
            if (k != AP || ap)
                ms.fp[k] = fmemopen(text[k].empty() ? (void *)"" : &text[k][0], text[k].size(), "r");
    }
    ~MemSet()
    {
        for (FILE *fp : ms.fp)
            if (fp)
                fclose(fp);
        FreeModelFiles(&ms);
    }
};

}  // namespace

TEST(HtsModelSet, LoadsEveryStream)
{
    Bytes ap = ApFile();
    MemSet s(DurFile(), McepFile(), Lf0File(), &ap);
    std::string err;
    ASSERT_TRUE(TryLoadModelFiles(&s.ms, &err)) << err;
    const ModelSet &ms = s.ms;
    EXPECT_EQ(ms.nstate, 2);
    EXPECT_EQ(ms.ndurpdf, 2);
    EXPECT_EQ(ms.mcepvsize, 6);
    EXPECT_EQ(ms.lf0stream, 3);
    EXPECT_EQ(ms.apvsize, 3);
    EXPECT_EQ(ms.nmceppdf[2], 2);
    EXPECT_EQ(ms.nmceppdf[3], 1);
    EXPECT_FLOAT_EQ(ms.mceppdf[3][1][0], 300.0f);
    EXPECT_FLOAT_EQ(ms.appdf[3][1][5], 12.0f);

    Model m{};
    m.durpdf = 1;
    InitModel(&m, &ms);
    m.lf0pdf[3] = m.mceppdf[2] = m.appdf[2] = 1;
    m.mceppdf[3] = 1;
    m.mceppdf[2] = 2;
    EXPECT_EQ(FindLF0PDF(3, &m, &ms, 0.5f), 1);
    EXPECT_FLOAT_EQ(m.lf0mean[3][1], 6.0f);
    EXPECT_FLOAT_EQ(m.lf0mean[3][3], 6.2f);
    EXPECT_FLOAT_EQ(m.lf0variance[3][2], 0.02f);
    EXPECT_EQ(m.voiced[3], 1);
    EXPECT_FLOAT_EQ(m.voicedweight[3], 0.7f);
    EXPECT_EQ(FindLF0PDF(3, &m, &ms, 2.0f), 1);  // weights lie in [0, 1.01]
    // A threshold of 2.0 makes the state unvoiced, yet the call still returned 1, since the result
    // reports that the pdf was found and not the voicing.
    EXPECT_EQ(m.voiced[3], 0);
    EXPECT_EQ(FindMcpPDF(2, &m, &ms), 1);
    EXPECT_FLOAT_EQ(m.mcepmean[2][0], 200.0f);
    EXPECT_FLOAT_EQ(m.mcepvariance[2][0], 206.0f);
    EXPECT_EQ(FindApPDF(2, &m, &ms), 1);
    EXPECT_FLOAT_EQ(m.apvariance[2][0], 4.0f);

    // Numbers outside the set are refused, never read.
    m.mceppdf[3] = 2;
    // State 3 has a single mcep pdf, and two states end at number 3, so pdf 2 and state 4 are both
    // out of range.
    EXPECT_EQ(FindMcpPDF(3, &m, &ms), 0);
    EXPECT_EQ(FindMcpPDF(4, &m, &ms), 0);
    m.lf0pdf[2] = 0;
    EXPECT_EQ(FindLF0PDF(2, &m, &ms, 0.5f), 0);
    m.durpdf = 3;
    float rem = 0;
    EXPECT_EQ(FindDurPDF(&m, &ms, 0.0f, &rem), 0);

    UttModel um{};
    InitUttModel(&um);
    Model *first = um.mhead;
    *first = m;  // the list takes the model over
    first->next = um.mtail = (Model *)memcalloc(1, sizeof(Model));
    FreeUttModel(&um, ms.nstate);
    EXPECT_EQ(um.mhead, nullptr);
}

TEST(HtsModelSet, DurationsCarryTheRemainder)
{
    MemSet s(DurFile(), McepFile(), Lf0File(), nullptr);
    std::string err;
    ASSERT_TRUE(TryLoadModelFiles(&s.ms, &err)) << err;
    EXPECT_EQ(s.ms.apvsize, 0);
    EXPECT_EQ(s.ms.appdf, nullptr);
    Model m{};
    m.durpdf = 1;
    float rem = 0.0f;
    ASSERT_EQ(FindDurPDF(&m, &s.ms, 0.0f, &rem), 1);
    // 2.6 + 0.5 truncates to 3, which leaves 2.6 - 3 = -0.4 to carry. State 3 then has 2.2, is
    // given 2 frames, and passes 0.2 back in rem.
    EXPECT_EQ(m.dur[2], 3);
    EXPECT_EQ(m.dur[3], 2);  // (int)(2.6 - 0.4 + 0.5)
    EXPECT_EQ(m.totaldur, 5);
    EXPECT_NEAR(rem, 0.2f, 1e-6);
    // Mean + rho * variance below 0 counts as 0: -3 + 1 * 1 = -2.
    Model n{};
    n.durpdf = 2;
    rem = 0.0f;
    ASSERT_EQ(FindDurPDF(&n, &s.ms, 1.0f, &rem), 1);
    EXPECT_EQ(n.dur[2], 0);
    // State 3 gets 1 + 1 * 1 = 2 in full: the floored -2 is not carried over, which would have
    // brought it to 0.
    EXPECT_EQ(n.dur[3], 2);
    EXPECT_FLOAT_EQ(rem, 0.0f);
    UttModel um{nullptr, nullptr, 0, 0, 0};
    Model *a = (Model *)memcalloc(1, sizeof(Model)), *b = (Model *)memcalloc(1, sizeof(Model));
    *a = m;
    a->next = b;
    *b = n;
    b->next = nullptr;
    um.mhead = a;
    um.mtail = b;
    FreeUttModel(&um, 2);
}

TEST(HtsModelSet, KeepsFirstWindows)
{
    Bytes ap = ApFile();
    MemSet s(DurFile(), McepFile(), Lf0File(), &ap);
    std::string err;
    // The state count exists only in the duration file, so this step has to precede the other
    // three.
    ASSERT_TRUE(TryLoadModelFilesDur(&s.ms, &err));
    ASSERT_TRUE(TryLoadModelFilesMcep(&s.ms, 1, &err)) << err;
    ASSERT_TRUE(TryLoadModelFilesLf0(&s.ms, 1, &err)) << err;
    ASSERT_TRUE(TryLoadModelFilesAp(&s.ms, 2, &err)) << err;
    EXPECT_EQ(s.ms.mcepvsize, 2);
    EXPECT_EQ(s.ms.lf0stream, 1);
    EXPECT_EQ(s.ms.apvsize, 2);
    // The file row runs from 200 to 211. Keeping two means leaves 200, 201, 206, 207, so the
    // dropped values must still be read past for the next row to line up.
    const float *row = s.ms.mceppdf[2][2];
    EXPECT_FLOAT_EQ(row[0], 200.0f);
    EXPECT_FLOAT_EQ(row[1], 201.0f);
    EXPECT_FLOAT_EQ(row[2], 206.0f);  // variances follow the kept means
    EXPECT_FLOAT_EQ(row[3], 207.0f);
    EXPECT_FLOAT_EQ(s.ms.appdf[2][1][2], 4.0f);
    EXPECT_FLOAT_EQ(s.ms.lf0pdf[3][1][0], 6.0f);
    EXPECT_FLOAT_EQ(s.ms.lf0pdf[3][1][2], 0.7f);

    MemSet t(DurFile(), McepFile(), Lf0File(), nullptr);
    ASSERT_TRUE(TryLoadModelFilesDur(&t.ms, &err));
    EXPECT_FALSE(TryLoadModelFilesMcep(&t.ms, 4, &err));
    EXPECT_EQ(err, "LoadModelFiles : the vector size of mcep is irregal !\n");
    EXPECT_FALSE(TryLoadModelFilesLf0(&t.ms, 4, &err));
    EXPECT_EQ(err, "LoadModelFiles : the number of stream for lf0 is irregal !\n");
    EXPECT_TRUE(TryLoadModelFilesAp(&t.ms, 1, &err));
    EXPECT_EQ(t.ms.apvsize, 0);
}

// The longest state a voice may ask for: a mean at the bound loads, and a
// variance scaled by rho cannot go past it.
TEST(HtsModelSet, StateDurationsAreCapped)
{
    const float cap = (float)HTS_MAX_STATE_FRAMES;
    MemSet s(Bytes().i(2).i(1).fs({cap, 3.0f, 1e30f, 0.0f}), McepFile(), Lf0File(), nullptr);
    std::string err;
    ASSERT_TRUE(TryLoadModelFiles(&s.ms, &err)) << err;
    Model *m = (Model *)memcalloc(1, sizeof(Model));
    m->durpdf = 1;
    float rem = 0.0f;
    // State 2 asks for cap + 1 * 1e30 frames, which no int can hold, so the limit has to apply
    // before the conversion. State 3 keeps exactly 3, which shows that the cut-off excess is not
    // carried over.
    ASSERT_EQ(FindDurPDF(m, &s.ms, 1.0f, &rem), 1);
    EXPECT_EQ(m->dur[2], HTS_MAX_STATE_FRAMES);
    EXPECT_EQ(m->dur[3], 3);
    EXPECT_EQ(m->totaldur, HTS_MAX_STATE_FRAMES + 3);
    UttModel um{m, m, 1, 2, 0};
    FreeUttModel(&um, 2);
}

TEST(HtsModelSet, MalformedFilesFail)
{
    // b is taken by value, so the caller's file stays whole. Dropping a single byte is enough to
    // leave the last float incomplete, and that is reported as a wrong pdf count.
    auto cut = [](Bytes b, size_t drop) {
        b.b.resize(b.b.size() - drop);
        return b;
    };
    Bytes ap = ApFile();
    struct Case {
        Bytes dur, mcep, lf0;
        const Bytes *ap;
        // An empty msg means the load must succeed. For the weights, 0.5 + 0.505 = 1.005 is within
        // the tolerance, 0.5 + 0.52 = 1.02 is not, and -0.1 with 1.1 fails although the sum is 1.
        std::string msg;
    } cases[] = {
        {Bytes(), McepFile(), Lf0File(), nullptr, "LoadModelFiles : the number of HMM states is irregal !\n"},
        {Bytes().i(-1).i(0), McepFile(), Lf0File(), nullptr,
         "LoadModelFiles : the number of HMM states is irregal !\n"},
        {Bytes().i(2).i(-1), McepFile(), Lf0File(), nullptr,
         "LoadModelFiles : the number of duration pdf is irregal !\n"},
        {cut(DurFile(), 1), McepFile(), Lf0File(), nullptr,
         "LoadModelFiles : the number of duration pdf is irregal !\n"},
        {Bytes().i(2).i(2000000000), McepFile(), Lf0File(), nullptr,
         "LoadModelFiles : the number of duration pdf is irregal !\n"},
        // one label of means 1e7 frames once asked for 167 GB
        {Bytes().i(2).i(2).fs({2.6f, 2.6f, 0.0f, 0.0f}).fs({1e7f, 1.0f, 1.0f, 1.0f}), McepFile(), Lf0File(),
         nullptr, "LoadModelFiles : the state durations of duration pdf 2 are irregal !\n"},
        {Bytes().i(2).i(1).fs({2.0f, NAN, 0.0f, 0.0f}), McepFile(), Lf0File(), nullptr,
         "LoadModelFiles : the state durations of duration pdf 1 are irregal !\n"},
        {DurFile(), Bytes().i(-6), Lf0File(), nullptr, "LoadModelFiles : the vector size of mcep is irregal !\n"},
        {DurFile(), Bytes().i(6).i(1).i(-1), Lf0File(), nullptr,
         "LoadModelFiles : the number of mcep pdf at state 3 is irregal !\n"},
        {DurFile(), Bytes().i(6).i(1), Lf0File(), nullptr,
         "LoadModelFiles : the number of mcep pdf at state 3 is irregal !\n"},
        {DurFile(), cut(McepFile(), 4), Lf0File(), nullptr,
         "LoadModelFiles : the number of mcep pdf at state 3 is irregal !\n"},
        {DurFile(), Bytes().i(0).i(5).i(0), Lf0File(), nullptr,
         "LoadModelFiles : the number of mcep pdf at state 2 is irregal !\n"},
        {DurFile(), McepFile(), Bytes().i(-3), nullptr,
         "LoadModelFiles : the number of stream for lf0 is irregal !\n"},
        {DurFile(), McepFile(), cut(Lf0File(), 2), nullptr,
         "LoadModelFiles : the number of lf0 pdf at state 3 is irregal !\n"},
        {DurFile(), McepFile(), Lf0File(0.5f, 0.505f), nullptr, ""},
        {DurFile(), McepFile(), Lf0File(0.5f, 0.52f), nullptr,
         "LoadModelFiles : voiced/unvoiced weights are irregal ! vw 0.500000 uvw 0.520000 \n"},
        {DurFile(), McepFile(), Lf0File(-0.1f, 1.1f), nullptr,
         "LoadModelFiles : voiced/unvoiced weights are irregal ! vw -0.100000 uvw 1.100000 \n"},
        {DurFile(), McepFile(), Lf0File(), &ap, ""},
    };
    Bytes apbad = Bytes().i(-1), apshort = cut(ApFile(), 8);
    for (Case &c : cases) {
        MemSet s(c.dur, c.mcep, c.lf0, c.ap);
        std::string err;
        EXPECT_EQ(TryLoadModelFiles(&s.ms, &err), c.msg.empty()) << c.msg;
        EXPECT_EQ(err, c.msg);
        if (!c.msg.empty()) {
            // The duration pdfs must be gone even when they loaded well and a later file failed.
            EXPECT_EQ(s.ms.durpdf, nullptr);
        }
    }
    for (const Bytes *b : {&apbad, &apshort}) {
        MemSet s(DurFile(), McepFile(), Lf0File(), b);
        std::string err;
        EXPECT_FALSE(TryLoadModelFiles(&s.ms, &err));
        EXPECT_EQ(err, b == &apbad ? "LoadModelFiles : the vector size of aperiodicity is irregal !\n"
                                   : "LoadModelFiles : the number of aperiodicity pdf at state 3 is irregal !\n");
    }
}

TEST(HtsModelSetDeathTest, EndsProcess)
{
    MemSet s(DurFile(), McepFile(), Lf0File(0.5f, 0.52f), nullptr);
    // EXPECT_EXIT runs the call in a child process and matches the text against its stderr, so
    // this process goes on.
    EXPECT_EXIT(LoadModelFiles(&s.ms), testing::ExitedWithCode(1),
                "voiced/unvoiced weights are irregal ! vw 0.500000 uvw 0.520000 \n");
    MemSet t(Bytes().i(3), McepFile(), Lf0File(), nullptr);
    EXPECT_EXIT(ZEVA_LoadModelFilesDur(&t.ms), testing::ExitedWithCode(1),
                "the number of duration pdf is irregal !\n");
}

TEST(HtsMisc, Helpers)
{
    double v[6] = {1, 2, 3, 4, 5, 6};
    // The source comes first. Copying from the front would reread values already overwritten and
    // give 1, 2, 1, 2, 1, 2.
    movem(v, v + 2, 4);  // overlapping, destination after the source
    EXPECT_EQ(std::vector<double>(v, v + 6), (std::vector<double>{1, 2, 1, 2, 3, 4}));
    movem(v + 2, v, 4);
    EXPECT_EQ(std::vector<double>(v, v + 6), (std::vector<double>{1, 2, 3, 4, 3, 4}));
    unsigned char b[6] = {1, 2, 3, 4, 5, 6};
    // Bytes are reversed within each group of 3, and the return value is the number of groups, so
    // zero groups give 0.
    EXPECT_EQ(ByteSwap(b, 3, 2), 2);
    EXPECT_EQ(std::vector<unsigned char>(b, b + 6), (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(ByteSwap(b, 3, 0), 0);
    void *p = memcalloc(0, 8);
    EXPECT_NE(p, nullptr);
    free(p);
    EXPECT_EXIT(getfp("/nonexistent/x", "r"), testing::ExitedWithCode(2), "Can't open '/nonexistent/x'!\n");
}
