#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hts/htsspurt.h"
#include "hts/htsvoice.h"
#include "hts/spline.h"
#include "tests/hts/htsvoice_fixture.h"

using namespace quil;
using htsfix::Bytes;
using htsfix::TempDir;
using htsfix::Voice;

namespace {

struct Loaded {
    ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
    int r = 0;
    std::string err;
    ~Loaded() { ZEVA_htsvoice_delete(hv); }
};

void LoadDir(Loaded *l, const std::string &dir)
{
    l->r = TryHtsvoiceLoad(l->hv, dir.c_str(), (int)dir.size(), &l->err);
}

void LoadTpdb(Loaded *l, const std::string &path, int mcepdim = 3, int apdim = 3, int lf0dim = 3)
{
    l->r = TryHtsvoiceLoadTpdb(l->hv, path.c_str(), mcepdim, apdim, lf0dim, &l->err);
}

std::string WriteTpdb(const TempDir &td, const std::string &object, const char *name = "v.tpdb")
{
    std::string p = td / name;
    EXPECT_TRUE(htsfix::WriteFile(p, htsfix::Tpdb("TPOBJ_HTSVOICE:test", object)));
    return p;
}

void ExpectSameWindows(const DWin *a, const DWin *b)
{
    ASSERT_EQ(a->num, b->num);
    EXPECT_EQ(a->max_L, b->max_L);
    for (int i = 0; i < a->num; i++) {
        ASSERT_EQ(a->width[i][0], b->width[i][0]);
        ASSERT_EQ(a->width[i][1], b->width[i][1]);
        for (int j = a->width[i][0]; j <= a->width[i][1]; j++)
            EXPECT_EQ(a->coef[i][j], b->coef[i][j]);
    }
}

void ExpectSameGv(const _gvfiles *a, const _gvfiles *b)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a)
        return;
    ASSERT_EQ(a->order, b->order);
    for (int k = 0; k <= a->order; k++) {
        EXPECT_EQ(a->mean[k], b->mean[k]);
        EXPECT_EQ(a->var[k], b->var[k]);
    }
}

const char *const kThree = "sil-pau+a pau-a+pau a-pau+sil";

// Labels through generation; the utterance is the caller's to delete.
ZEVA_htsspurt *Generate(ZEVA_htsvoice *hv, const char *labels, int gv = 1)
{
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(hv);
    EXPECT_NE(spt, nullptr);
    spt->gv = gv;
    EXPECT_EQ(ZEVA_htsspurt_set_labels(spt, labels, (int)strlen(labels)), 1);
    EXPECT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    return spt;
}

class HtsVoiceTest : public ::testing::Test {
protected:
    TempDir td;
    Voice v;
    void SetUp() override
    {
        v.Small();
        ASSERT_TRUE(v.WriteDir(td.path));
    }
};

// ---- loading ----

TEST_F(HtsVoiceTest, DirectoryAndTpdbGiveTheSameVoiceAndSpeech)
{
    Loaded d, t;
    LoadDir(&d, td.path);
    ASSERT_EQ(d.r, 1) << d.err;
    LoadTpdb(&t, WriteTpdb(td, v.Object()));
    ASSERT_EQ(t.r, 1) << t.err;
    EXPECT_EQ(d.hv->loaded, 1);
    EXPECT_STREQ(d.hv->modeldir, td.path.c_str());
    EXPECT_EQ(t.hv->modeldir, nullptr);

    const ModelSet *a = d.hv->ms, *b = t.hv->ms;
    EXPECT_EQ(a->nstate, 5);
    EXPECT_EQ(a->nstate, b->nstate);
    EXPECT_EQ(a->lf0stream, 3);
    EXPECT_EQ(a->lf0stream, b->lf0stream);
    EXPECT_EQ(a->mcepvsize, 9);
    EXPECT_EQ(a->mcepvsize, b->mcepvsize);
    EXPECT_EQ(a->apvsize, 6);
    EXPECT_EQ(a->apvsize, b->apvsize);
    ExpectSameWindows(d.hv->lf0dw, t.hv->lf0dw);
    ExpectSameWindows(d.hv->mcepdw, t.hv->mcepdw);
    ExpectSameWindows(d.hv->apdw, t.hv->apdw);
    EXPECT_EQ(d.hv->mcepdw->num, 3);
    EXPECT_EQ(d.hv->mcepdw->coef[1][1], 0.5f);
    EXPECT_EQ(d.hv->mcepdw->coef[2][0], -2.0f);
    ASSERT_NE(d.hv->mcepgv, nullptr);
    EXPECT_EQ(d.hv->mcepgv->order, 2);
    ExpectSameGv(d.hv->lf0gv, t.hv->lf0gv);
    ExpectSameGv(d.hv->mcepgv, t.hv->mcepgv);
    ExpectSameGv(d.hv->apgv, t.hv->apgv);
    EXPECT_EQ(d.hv->lf0gv->var[0], 100.0);  // stored inverted

    const char *labels[] = {"sil-pau+a pau-a+pau a-pau+sil", "x-b+y", "pau-a+b a-b+pau b-pau+a"};
    for (const char *lab : labels) {
        ZEVA_htsspurt *x = Generate(d.hv, lab), *y = Generate(t.hv, lab);
        ASSERT_EQ(x->nframes, y->nframes);
        ASSERT_GT(x->nframes, 0);
        EXPECT_EQ(memcmp(x->f0, y->f0, sizeof(float) * x->f0sz), 0) << lab;
        EXPECT_EQ(memcmp(x->mcep, y->mcep, sizeof(float) * x->mcepsz), 0) << lab;
        EXPECT_EQ(memcmp(x->ap, y->ap, sizeof(float) * x->apsz), 0) << lab;
        ZEVA_htsspurt_delete(x);
        ZEVA_htsspurt_delete(y);
    }
}

TEST_F(HtsVoiceTest, DirectoryWindowsInNameOrderAndGvFallbacks)
{
    // Window 1 of mcep comes from the name that sorts first.
    Bytes accel, delta;
    accel.f(1).f(-2).f(1);
    delta.f(-0.5f).f(0).f(0.5f).f(0.25f);
    unlink((td / "mcep_d1.win").c_str());
    unlink((td / "mcep_d2.win").c_str());
    ASSERT_TRUE(htsfix::WriteFile(td / "mcep_d_b", delta.b));
    ASSERT_TRUE(htsfix::WriteFile(td / "mcep_d_a", accel.b));
    // No aperiodicity windows: one static window of all six values, whose
    // GV (order 5) the two-dimensional file cannot give.
    unlink((td / "bndap_d1.win").c_str());
    unlink((td / "bndap_d2.win").c_str());
    // gv-mcep2.pdf missing: gv-mcep.pdf serves; a zero variance drops lf0 GV.
    unlink((td / "gv-mcep2.pdf").c_str());
    ASSERT_TRUE(htsfix::WriteFile(td / "gv-mcep.pdf", Voice::Gv(2, 3.0, 0.5)));
    ASSERT_TRUE(htsfix::WriteFile(td / "gv-lf0.pdf", Voice::Gv(0, 0.05, 0.0)));
    Loaded l;
    LoadDir(&l, td.path);
    ASSERT_EQ(l.r, 1) << l.err;
    const DWin *m = l.hv->mcepdw;
    ASSERT_EQ(m->num, 3);
    EXPECT_EQ(m->width[1][0], -1);
    EXPECT_EQ(m->coef[1][-1], 1.0f);
    EXPECT_EQ(m->width[2][0], -2);  // four coefficients: -2..1
    EXPECT_EQ(m->width[2][1], 1);
    EXPECT_STREQ(l.hv->mcepdelta->fn[0], (td / "mcep_d_a").c_str());
    EXPECT_EQ(l.hv->apdw->num, 1);
    EXPECT_EQ(l.hv->apdelta->num, 0);
    EXPECT_EQ(l.hv->apgv, nullptr);
    EXPECT_EQ(l.hv->lf0gv, nullptr);
    ASSERT_NE(l.hv->mcepgv, nullptr);
    EXPECT_STREQ(l.hv->mcepgv->fn, (td / "gv-mcep.pdf").c_str());
    EXPECT_EQ(l.hv->mcepgv->mean[2], 3.0);
    EXPECT_EQ(l.hv->mcepgv->var[2], 2.0);
    // A directory voice has no configuration text: the defaults.
    EXPECT_EQ(l.hv->config, nullptr);
    EXPECT_EQ(ZEVA_htsvoice_gv(l.hv), 1);
    EXPECT_EQ(ZEVA_htsvoice_srate(l.hv), -1);
    EXPECT_EQ(ZEVA_htsvoice_straight_fft(l.hv), 512);
    EXPECT_EQ(ZEVA_htsvoice_lambda(l.hv), -1.0f);
    EXPECT_EQ(ZEVA_htsvoice_fmap(l.hv), nullptr);
    // The utterance's streams follow the voice.
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(l.hv);
    EXPECT_EQ(ZEVA_htsspurt_getorder(spt, 0), 3);
    EXPECT_EQ(ZEVA_htsspurt_getorder(spt, 1), 6);
    EXPECT_EQ(ZEVA_htsspurt_getorder(spt, 2), 1);
    EXPECT_EQ(ZEVA_htsspurt_getorder(spt, 3), 0);
    EXPECT_EQ(spt->mceppst.gvmean, l.hv->mcepgv->mean);
    EXPECT_EQ(spt->lf0pst.gvmean, nullptr);
    ZEVA_htsspurt_delete(spt);
}

TEST_F(HtsVoiceTest, DirectoryRefusals)
{
    struct Case {
        const char *what;
        std::string file, bytes;  // written (empty bytes: removed)
        int r;
        const char *msg;
    };
    Voice more = v;
    more.tree[1].insert(more.tree[1].find("HTSTREEEND"), "{*}[7]\n\"lf0_s6_1\"\n");
    Voice notree = v;
    notree.tree[2] = "QS \"C-a\" { \"*-a+*\" }\n";
    Voice bigleaf = v;
    bigleaf.tree[3] = "{*}[2]\n\"ap_s2_2\"\n";
    Bytes w;
    w.f(1);
    const Case cases[] = {
        {"missing file", "bndap.pdf", "", 0, ""},
        {"more trees than states", "tree-logF0.inf", more.tree[1], 0,
         "LoadTreesFile : more trees than states for lf0 !\n"},
        {"a fourth lf0 window", "logF0_d3.win", w.b, 0,
         "LoadWindows : the number of windows does not fit the vector size of lf0 !\n"},
        {"no trees", "tree-mcep.inf", notree.tree[2], -1, "LoadTreesFile : there are no trees for mcep !\n"},
        {"leaf past the pdfs", "tree-bndap.inf", bigleaf.tree[3], -1,
         "LoadModelFiles : the number of aperiodicity pdf at state 2 is irregal !\n"},
        {"empty window file", "mcep_d2.win", "", -1, nullptr},
        // GV means are variances; a bad one is refused, not dropped.
        {"GV mean 0", "gv-mcep2.pdf", Voice::Gv(2, 0.0, 1.0), 0,
         "LoadGV : a GV mean of mcep is not positive and finite !\n"},
        {"GV mean NaN", "gv-lf0.pdf", Voice::Gv(0, NAN, 1.0), 0,
         "LoadGV : a GV mean of lf0 is not positive and finite !\n"},
        {"GV mean infinite", "gv-bndap.pdf", Voice::Gv(1, INFINITY, 1.0), 0,
         "LoadGV : a GV mean of ap is not positive and finite !\n"},
        {"GV mean negative", "gv-mcep2.pdf", Voice::Gv(2, -1.0, 1.0), 0,
         "LoadGV : a GV mean of mcep is not positive and finite !\n"},
    };
    for (const Case &c : cases) {
        TempDir d;
        ASSERT_TRUE(v.WriteDir(d.path));
        if (c.bytes.empty() && c.r == 0)
            unlink((d / c.file).c_str());
        else
            ASSERT_TRUE(htsfix::WriteFile(d / c.file, c.bytes));
        Loaded l;
        LoadDir(&l, d.path);
        EXPECT_EQ(l.r, c.r) << c.what;
        if (c.msg) {
            EXPECT_EQ(l.err, c.msg) << c.what;
        }
        EXPECT_EQ(l.hv->loaded, 0);
        EXPECT_EQ(ZEVA_htsspurt_new(l.hv), nullptr);
    }
    {  // a window coefficient that is not finite
        TempDir d;
        ASSERT_TRUE(v.WriteDir(d.path));
        Bytes nan;
        nan.fs({-0.5f, NAN, 0.5f});
        ASSERT_TRUE(htsfix::WriteFile(d / "mcep_d1.win", nan.b));
        Loaded l;
        LoadDir(&l, d.path);
        EXPECT_EQ(l.r, -1);
        EXPECT_EQ(l.err, "LoadWindows : the window file " + (d / "mcep_d1.win") +
                             " holds a coefficient that is not finite !\n");
        EXPECT_EQ(l.hv->loaded, 0);
    }
    Loaded none;
    LoadDir(&none, td / "absent");
    EXPECT_EQ(none.r, 0);
    EXPECT_EQ(ZEVA_htsvoice_load(nullptr, "x", 1), 0);
    // dirname_length bounds the name; a loaded voice is not loaded again.
    Loaded l;
    std::string longer = td.path + "/extra";
    l.r = TryHtsvoiceLoad(l.hv, longer.c_str(), (int)td.path.size(), &l.err);
    EXPECT_EQ(l.r, 1) << l.err;
    EXPECT_EQ(ZEVA_htsvoice_load(l.hv, td.path.c_str(), (int)td.path.size()), 0);
    EXPECT_EQ(l.hv->loaded, 1);
}

TEST_F(HtsVoiceTest, TpdbKeptWindowsGvBlocksAndTexts)
{
    Voice c = v;
    c.config = "SAMPLINGRATE = 16000\nALPHA = 0.42\ntransform = genlog\nlambda = 0.5\ngv = 0";
    c.fmap = "fmap text";
    std::vector<std::string> blocks;
    {
        // Re-split the object to change single blocks.
        std::string obj = c.Object();
        size_t at = 0;
        while (at < obj.size()) {
            uint32_t n;
            memcpy(&n, obj.data() + at, 4);
            blocks.push_back(obj.substr(at + 4, n));
            at += 4 + n;
        }
    }
    ASSERT_EQ(blocks.size(), 17u);
    Bytes table;
    table.i(2).i(3);
    for (int k = 0; k < 6; k++)
        table.i(k);
    table.i(2).i(7).i(8);
    blocks[16] = table.b;
    blocks[11] += "x";  // an odd-sized GV block must not shift the next ones
    std::string path = WriteTpdb(td, Voice::Blocks(blocks));

    Loaded l;
    LoadTpdb(&l, path, 1, 2, 1);
    ASSERT_EQ(l.r, 1) << l.err;
    EXPECT_EQ(l.hv->mcepdw->num, 1);
    EXPECT_EQ(l.hv->apdw->num, 2);
    EXPECT_EQ(l.hv->lf0dw->num, 1);
    EXPECT_EQ(l.hv->ms->mcepvsize, 3);
    EXPECT_EQ(l.hv->ms->apvsize, 4);
    EXPECT_EQ(l.hv->ms->lf0stream, 1);
    ASSERT_NE(l.hv->lf0gv, nullptr);
    ASSERT_NE(l.hv->mcepgv, nullptr);
    EXPECT_EQ(l.hv->mcepgv->order, 2);
    EXPECT_EQ(l.hv->mcepgv->var[1], 1.0);
    ASSERT_NE(l.hv->apgv, nullptr);
    EXPECT_EQ(l.hv->apgv->order, 1);
    EXPECT_EQ(ZEVA_htsvoice_srate(l.hv), 16000);
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_alpha(l.hv), 0.42f);
    EXPECT_EQ(ZEVA_htsvoice_f0transform(l.hv), 1);
    EXPECT_EQ(ZEVA_htsvoice_gv(l.hv), 0);  // last line, no line feed
    EXPECT_STREQ(ZEVA_htsvoice_fmap(l.hv), "fmap text");
    EXPECT_EQ(l.hv->table_rows, 2);
    EXPECT_EQ(l.hv->table_cols, 3);
    EXPECT_EQ(l.hv->table_vals[5], 5);
    ASSERT_EQ(l.hv->table_count, 2);
    EXPECT_EQ(l.hv->table_list[1], 8);
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(l.hv);
    EXPECT_EQ(spt->gv, 0);
    EXPECT_EQ(spt->params.srate, 16000);
    EXPECT_FLOAT_EQ(spt->params._lambda, 0.5f);
    EXPECT_EQ(spt->params.f0transform, 1);
    ZEVA_htsspurt_delete(spt);

    // Short GV blocks leave their streams without GV; a zero variance too.
    blocks[11] = std::string(8, '\0');
    blocks[13] = Voice::Gv(1, 1.0, 0.0);
    Loaded s;
    LoadTpdb(&s, WriteTpdb(td, Voice::Blocks(blocks), "s.tpdb"));
    ASSERT_EQ(s.r, 1) << s.err;
    EXPECT_EQ(s.hv->lf0gv, nullptr);
    EXPECT_NE(s.hv->mcepgv, nullptr);
    EXPECT_EQ(s.hv->apgv, nullptr);
    // An object that lacks its trailing blocks is refused: it would load
    // without its configuration.
    blocks.resize(11);
    Loaded t;
    LoadTpdb(&t, WriteTpdb(td, Voice::Blocks(blocks), "t.tpdb"));
    EXPECT_EQ(t.r, 0);
    EXPECT_EQ(t.err, "htsvoice : block 11 of the voice object does not read back whole\n");
    EXPECT_EQ(t.hv->loaded, 0);
}

TEST_F(HtsVoiceTest, TpdbRefusals)
{
    std::string good = WriteTpdb(td, v.Object());
    const int dims[][3] = {{0, 3, 3}, {3, 4, 3}, {3, 3, -1}, {1, 1, 4}};
    for (auto &d : dims) {
        Loaded l;
        LoadTpdb(&l, good, d[0], d[1], d[2]);
        EXPECT_EQ(l.r, 0);
        EXPECT_EQ(l.err, "htsvoice : window counts must lie in 1..3\n");
    }
    struct Case {
        const char *what;
        std::string db;
        int r;
        const char *msg = nullptr;
    };
    std::string obj = v.Object();
    Voice badgv = v;
    badgv.gv[1] = Voice::Gv(2, NAN, 1.0);
    Voice badwin = v;
    badwin.win[0][1] = {1.0f, INFINITY, 1.0f};
    // The object's length field cut by 4: the (empty) table block is lost.
    std::string cut = htsfix::Tpdb("TPOBJ_HTSVOICE:test", obj);
    {
        size_t at = cut.find(obj) - 4;
        int32_t n = (int32_t)obj.size() - 4;
        memcpy(&cut[at], &n, 4);
    }
    Voice odd = v;
    odd.pdf[2][0] = 10;  // vector size 10: not three windows
    Voice nowin = v;
    nowin.win[1][0].clear();
    nowin.win[1][1].clear();
    const Case cases[] = {
        {"other key", htsfix::Tpdb("TPOBJ_OTHER:test", obj), 0},
        {"truncated object", htsfix::Tpdb("TPOBJ_HTSVOICE:test", obj.substr(0, obj.size() / 2)), 0},
        {"object past the file", htsfix::Tpdb("TPOBJ_HTSVOICE:test", obj).substr(0, 200), 0},
        {"vector size", htsfix::Tpdb("TPOBJ_HTSVOICE:test", odd.Object()), 0},
        {"no window coefficients", htsfix::Tpdb("TPOBJ_HTSVOICE:test", nowin.Object()), 0},
        {"not a database", "plain text", 0},
        {"GV mean NaN", htsfix::Tpdb("TPOBJ_HTSVOICE:test", badgv.Object()), 0,
         "LoadGV : a GV mean of mcep is not positive and finite !\n"},
        {"window coefficient infinite", htsfix::Tpdb("TPOBJ_HTSVOICE:test", badwin.Object()), 0,
         "LoadWindows : a window coefficient of lf0 is not finite !\n"},
        {"length field cut short", cut, 0, "htsvoice : block 16 of the voice object does not read back whole\n"},
    };
    for (const Case &c : cases) {
        std::string p = td / "bad.tpdb";
        ASSERT_TRUE(htsfix::WriteFile(p, c.db));
        Loaded l;
        LoadTpdb(&l, p);
        EXPECT_EQ(l.r, c.r) << c.what;
        EXPECT_EQ(l.hv->loaded, 0) << c.what;
        if (c.msg) {
            EXPECT_EQ(l.err, c.msg) << c.what;
        }
    }
    // The C form with the default windows.
    Loaded l;
    EXPECT_EQ(ZEVA_htsvoice_load_tpdb(l.hv, good.c_str()), 1);
    EXPECT_EQ(ZEVA_htsvoice_load_tpdb(nullptr, good.c_str()), 0);
    Loaded n;
    EXPECT_EQ(ZEVA_htsvoice_load_tpdb(n.hv, (td / "absent").c_str()), 0);
}

TEST(HtsVoiceConfig, ReadersFindKeysAnywhere)
{
    ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
    struct Case {
        const char *config;
        int transform;
        int srate;
        float lambda;
    };
    const Case cases[] = {
        {nullptr, 0, -1, -1.0f},
        {"f0transform = genlog\n", 1, -1, -1.0f},
        {"transform = vq\nSAMPLINGRATE = 48000\n", 3, 48000, -1.0f},
        {"transform = cubic\nlambda = 0.25\n", 0, -1, 0.25f},
        {"transform = \n", 0, -1, -1.0f},
        {"transform = ge\n", 1, -1, -1.0f},  // a leading part of a name
        {"transform = me", 2, -1, -1.0f},
        {"transform = logx\n", 0, -1, -1.0f},
    };
    for (const Case &c : cases) {
        free(hv->config);
        hv->config = c.config ? strdup(c.config) : nullptr;
        EXPECT_EQ(ZEVA_htsvoice_f0transform(hv), c.transform) << (c.config ? c.config : "none");
        EXPECT_EQ(ZEVA_htsvoice_srate(hv), c.srate);
        EXPECT_EQ(ZEVA_htsvoice_lambda(hv), c.lambda);
    }
    free(hv->config);
    hv->config = strdup("straight = 1\nstraight_fft = 1024\nf0mean = 2.5\nrho = -0.5\n");
    EXPECT_EQ(ZEVA_htsvoice_straight(hv), 1);
    EXPECT_EQ(ZEVA_htsvoice_straight_fft(hv), 1024);
    EXPECT_EQ(ZEVA_htsvoice_f0mean(hv), 2.5f);
    EXPECT_EQ(ZEVA_htsvoice_rho(hv), -0.5f);
    EXPECT_EQ(ZEVA_htsvoice_alpha(hv), -1.0f);
    EXPECT_EQ(ZEVA_htsvoice_gv(hv), 1);
    EXPECT_EQ(ZEVA_htsvoice_gv(nullptr), 1);
    EXPECT_EQ(ZEVA_htsvoice_srate(nullptr), -1);
    ZEVA_htsvoice_delete(hv);
    ZEVA_htsvoice_delete(nullptr);
}

// ---- the utterance ----

class HtsSpurtTest : public HtsVoiceTest {
protected:
    Loaded l;
    void SetUp() override
    {
        HtsVoiceTest::SetUp();
        LoadDir(&l, td.path);
        ASSERT_EQ(l.r, 1) << l.err;
    }
};

TEST_F(HtsSpurtTest, OneAndTwoPhones)
{
    ZEVA_htsspurt *one = Generate(l.hv, "sil-pau+sil");
    EXPECT_EQ(one->nphones, 1);
    EXPECT_EQ(one->nframes, 10);
    EXPECT_EQ(one->state, 2);
    for (int f = 0; f < 10; f++) {
        int j = 2 + f / 2;
        EXPECT_EQ(one->f0[f], 0.0f);
        for (int d = 0; d < 3; d++)
            EXPECT_EQ(one->mcep[f * 3 + d], 0.0f);  // edge phones have zero means
        EXPECT_EQ(one->ap[f * 2 + 0], htsfix::ApMean(j, 0));
        EXPECT_EQ(one->ap[f * 2 + 1], htsfix::ApMean(j, 1));
    }
    EXPECT_FLOAT_EQ(one->pdur[0], 0.05f);
    EXPECT_EQ(one->firstphone, 10);
    EXPECT_EQ(one->lastphone, 10);
    EXPECT_EQ(one->lf0pst.T, 0);
    ZEVA_htsspurt_delete(one);

    ZEVA_htsspurt *two = Generate(l.hv, "sil-a+b\na-b+sil");
    EXPECT_EQ(two->nphones, 2);
    const int dur[] = {3, 4, 5, 4, 3, 2, 0, 2, 2, 2};
    int total = 0;
    for (int s = 0; s < 10; s++) {
        EXPECT_EQ(two->statedur[s], dur[s]) << s;
        EXPECT_EQ(two->f0statedur[s], 0) << s;
        total += dur[s];
    }
    EXPECT_EQ(two->nframes, total);
    for (int f = 0; f < total; f++)
        EXPECT_EQ(two->f0[f], 0.0f);
    EXPECT_EQ(two->firstphone, 19);
    EXPECT_EQ(two->lastphone, 8);
    EXPECT_FLOAT_EQ(two->pdur[1], 0.04f);
    ZEVA_htsspurt_delete(two);
}

// Dense solution of the log F0 normal equations from the stream's own
// means and inverse variances. With whole_rows, a dynamic window row that
// reaches past the sequence is left out whatever its precision; without,
// it is cut at the ends (the missing neighbours taken as 0).
std::vector<double> DenseLf0(const PStreamGV *p, bool whole_rows = true)
{
    const int T = p->T;
    std::vector<std::vector<double>> A(T, std::vector<double>(T + 1, 0.0));
    for (int s = 0; s < T; s++)
        for (int i = 0; i < p->dw.num; i++) {
            std::vector<std::pair<int, double>> w;
            bool outside = false;
            for (int k = p->dw.width[i][0]; k <= p->dw.width[i][1]; k++) {
                if (s + k < 0 || s + k >= T)
                    outside = true;
                else if (p->dw.coef[i][k] != 0.0f)
                    w.push_back({s + k, p->dw.coef[i][k]});
            }
            if (whole_rows && outside && i > 0)
                continue;
            const double iv = p->ivseq[s][i], mu = p->mseq[s][i];
            for (auto &a : w) {
                A[a.first][T] += iv * mu * a.second;
                for (auto &b : w)
                    A[a.first][b.first] += iv * a.second * b.second;
            }
        }
    for (int c = 0; c < T; c++)
        for (int r = c + 1; r < T; r++) {
            double f = A[r][c] / A[c][c];
            for (int k = c; k <= T; k++)
                A[r][k] -= f * A[c][k];
        }
    std::vector<double> x(T);
    for (int r = T - 1; r >= 0; r--) {
        double s = A[r][T];
        for (int k = r + 1; k < T; k++)
            s -= A[r][k] * x[k];
        x[r] = s / A[r][r];
    }
    return x;
}

TEST_F(HtsSpurtTest, ThreePhonesVoicingAndTrajectories)
{
    ZEVA_htsspurt *spt = Generate(l.hv, kThree, 0);
    ASSERT_EQ(spt->nframes, 39);
    // Weights 0 | 0.4 x3, 1 x16 | 0 smoothed: frames 10 and 11 stay below 0.5.
    for (int f = 0; f < 39; f++)
        EXPECT_EQ(spt->voiced[f], f >= 12 && f <= 28 ? 1 : 0) << f;
    EXPECT_EQ(spt->voiced[39], 0);
    const int f0sd[] = {1, 4, 5, 4, 3};
    for (int s = 0; s < 5; s++)
        EXPECT_EQ(spt->f0statedur[5 + s], f0sd[s]);
    const PStreamGV *lp = &spt->lf0pst;
    ASSERT_EQ(lp->T, 17);
    // The dynamic rows of the voiced sequence's first and last frames reach
    // past it and are left out.
    EXPECT_EQ(lp->ivseq[0][1], 0.0);
    EXPECT_EQ(lp->ivseq[0][2], 0.0);
    EXPECT_EQ(lp->ivseq[16][1], 0.0);
    EXPECT_DOUBLE_EQ(lp->ivseq[1][1], 1.0 / 0.1f);
    EXPECT_DOUBLE_EQ(lp->ivseq[0][0], 1.0 / 0.01f);
    EXPECT_DOUBLE_EQ(lp->mseq[0][0], htsfix::Lf0Mean(2));
    EXPECT_DOUBLE_EQ(lp->mseq[1][0], htsfix::Lf0Mean(3));
    std::vector<double> x = DenseLf0(lp);
    for (int t = 0; t < 17; t++)
        EXPECT_NEAR(lp->c[t][0], x[t], 1e-9) << t;
    for (int f = 0, t = 0; f < 39; f++) {
        if (spt->voiced[f])
            EXPECT_FLOAT_EQ(spt->f0[f], (float)exp((float)lp->c[t++][0])) << f;
        else
            EXPECT_EQ(spt->f0[f], 0.0f);
    }
    // Mel-cepstrum: the static means (dynamic variances give no weight),
    // zero in the first and last phone.
    const int sd[] = {3, 4, 5, 4, 3};
    for (int f = 10, s = 0, k = 0; f < 29; f++) {
        for (int d = 0; d < 3; d++)
            EXPECT_EQ(spt->mcep[f * 3 + d], htsfix::McepMean(3, s + 2, d)) << f;
        if (++k == sd[s])
            s++, k = 0;
    }
    EXPECT_EQ(spt->mcep[9 * 3], 0.0f);
    EXPECT_EQ(spt->mcep[29 * 3 + 2], 0.0f);
    // F0 of each half: a = 3 + 4 / 2 frames into the phone.
    EXPECT_EQ(spt->f0h1[1], spt->f0[10 + 5 / 2]);
    EXPECT_EQ(spt->f0h2[1], spt->f0[10 + 5 + 14 / 2]);
    EXPECT_EQ(spt->f0h1[0], 0.0f);

    // With GV the log F0 variance moves from the plain trajectory's
    // towards the voice's 0.05.
    double mean, var0, var, sum;
    calc_varstats(spt->lf0pst.c, 0, spt->lf0pst.T, &mean, &var0, &sum);
    ZEVA_htsspurt_delete(spt);
    ZEVA_htsspurt *g = Generate(l.hv, kThree, 1);
    calc_varstats(g->lf0pst.c, 0, g->lf0pst.T, &mean, &var, &sum);
    EXPECT_GT(var, var0 * 1.2);
    EXPECT_LT(var, 0.05);
    // The mel-cepstrum GV starts at dimension 3, past this voice's order.
    EXPECT_EQ(g->mcep[18 * 3 + 1], htsfix::McepMean(3, 4, 1));
    ZEVA_htsspurt_delete(g);
}

// A pause inside the utterance is unvoiced in every state even when its
// models' weights say voiced; its neighbours' smoothing still reads those
// weights. The voiced frames then form two runs: where a run meets the
// pause its dynamic rows keep the boundary precision, but at the ends of
// the joined log F0 sequence they are left out, so the first and last
// voiced frames are not pulled towards a log F0 of 0.
TEST_F(HtsSpurtTest, PausesUnvoicedAndLogF0SequenceEnds)
{
    TempDir d;
    Voice w = v;
    for (int j = 2; j <= w.nstate + 1; j++) {  // pau takes the voiced lf0 pdf
        std::string from = "-1 \"C-b\" lf0_s" + std::to_string(j);
        size_t at = w.tree[1].find(from);
        ASSERT_NE(at, std::string::npos);
        w.tree[1].replace(at, from.size(), "-1 \"C-pau\" lf0_s" + std::to_string(j));
    }
    ASSERT_TRUE(w.WriteDir(d.path));
    Loaded vl;
    LoadDir(&vl, d.path);
    ASSERT_EQ(vl.r, 1) << vl.err;
    const char *labs = "sil-pau+a pau-a+pau a-pau+a pau-a+pau a-pau+sil";
    ZEVA_htsspurt *spt = Generate(vl.hv, labs, 0);
    ASSERT_EQ(spt->nframes, 10 + 19 + 10 + 19 + 10);
    for (int s = 0; s < 5; s++)
        EXPECT_EQ(spt->f0statedur[10 + s], 0) << s;
    // The pauses' frames (0..9 and 29..38) are unvoiced, but their weights
    // (0.4 then 1) still smooth their neighbours': frames 10 and 39 get
    // 0.25 + 0.5 * 0.4 + 0.25 * 0.4 = 0.55 and are voiced, frames 11 and 40
    // stay at 0.4. The voiced frames: 10, 12..28, 39, 41..57.
    for (int f = 0; f < 68; f++) {
        const bool on = f == 10 || (f >= 12 && f <= 28) || f == 39 || (f >= 41 && f <= 57);
        EXPECT_EQ(spt->voiced[f], on ? 1 : 0) << f;
        if (!spt->voiced[f]) {
            EXPECT_EQ(spt->f0[f], 0.0f) << f;
        }
    }
    PStreamGV *lp = &spt->lf0pst;
    ASSERT_EQ(lp->T, 36);
    // Inside the sequence the dynamic rows next to unvoiced frames keep the
    // boundary precision: frame 28 (row 17) faces the 10 frames 29..38,
    // frame 39 (row 18) the single frame 40.
    for (int s = 1; s < 3; s++) {
        EXPECT_DOUBLE_EQ(lp->ivseq[17][s], 1.0 / (0.002 * 11)) << s;
        EXPECT_DOUBLE_EQ(lp->ivseq[18][s], 1.0 / (0.002 * 2)) << s;
        EXPECT_EQ(lp->ivseq[0][s], 0.0) << s;
        EXPECT_EQ(lp->ivseq[35][s], 0.0) << s;
    }
    const std::vector<double> x = DenseLf0(lp);
    for (int t = 0; t < 36; t++)
        EXPECT_NEAR(lp->c[t][0], x[t], 1e-9) << t;
    // Rows cut at the ends instead, with the boundary precision of the
    // unvoiced frames next to them (frame 11; frames 58..67), pull the end
    // frames far down.
    for (int s = 1; s < 3; s++) {
        lp->ivseq[0][s] = 1.0 / (0.002 * 2);
        lp->ivseq[35][s] = 1.0 / (0.002 * 11);
    }
    const std::vector<double> cut = DenseLf0(lp, false);
    EXPECT_GT(x[0] - cut[0], 0.5);
    EXPECT_GT(x[35] - cut[35], 0.5);
    EXPECT_NEAR(x[0], htsfix::Lf0Mean(2), 0.05);
    ZEVA_htsspurt_delete(spt);
}

TEST_F(HtsSpurtTest, MergedDurationsAndLengthening)
{
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(l.hv);
    ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, kThree, (int)strlen(kThree)), 1);
    spt->merge_pdur = 1.0f;
    spt->pdur[1] = 0.1275f;  // model 0.095 s
    ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    const float r = 0.1275f / (19 * 0.005f);
    EXPECT_FLOAT_EQ(spt->ratio[1], r);
    EXPECT_FLOAT_EQ(spt->ratio[0], 1.0f);
    const int sd[] = {4, 5, 7, 5, 4};
    for (int s = 0; s < 5; s++)
        EXPECT_EQ(spt->statedur[5 + s], sd[s]);
    int n = (int)(spt->diff[1] / 0.005f);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(spt->nframes, 10 + 25 + 10 + 6);
    EXPECT_FLOAT_EQ(spt->pdur[1], 31 * 0.005f);
    // The middle state (state 3: 5 frames from frame 14) is drawn out to 11
    // frames; the last one interpolates towards state 4.
    const int start = 10 + 4;
    for (int k = 0; k < 11; k++) {
        float p = (float)(k * 5) / 11.0f;
        int g = (int)p;
        float q = p - (float)g;
        float m0 = htsfix::McepMean(3, 3, 0);
        float m1 = g + 1 < 5 ? m0 : htsfix::McepMean(3, 4, 0);
        EXPECT_FLOAT_EQ(spt->mcep[(start + k) * 3], m0 + q * (m1 - m0)) << k;
    }
    EXPECT_EQ(spt->mcep[(start + 11) * 3], htsfix::McepMean(3, 4, 0));
    EXPECT_EQ(spt->mcep[(10 + 31) * 3], 0.0f);  // last phone
    EXPECT_NE(spt->mcep[(10 + 30) * 3], 0.0f);
    ZEVA_htsspurt_delete(spt);

    // diff / F = 5.5 gives no extra frames; ratio clamps at 1.5.
    struct Case {
        float pdur;
        float ratio;
        bool extra;
    };
    const Case cases[] = {{0.1225f, 0.1225f / 0.095f, false}, {0.5f, 1.5f, true}, {0.02f, 0.5f, false}};
    for (const Case &c : cases) {
        ZEVA_htsspurt *x = ZEVA_htsspurt_new(l.hv);
        ASSERT_EQ(ZEVA_htsspurt_set_labels(x, kThree, (int)strlen(kThree)), 1);
        x->merge_pdur = 1.0f;
        x->pdur[1] = c.pdur;
        ASSERT_EQ(ZEVA_htsspurt_pdf2speech(x), 1);
        EXPECT_FLOAT_EQ(x->ratio[1], c.ratio);
        int total = 0;
        for (int s = 0; s < 15; s++)
            total += x->statedur[s];
        int extra = c.extra ? (int)(x->diff[1] / 0.005f) : 0;
        EXPECT_EQ(x->nframes, total + extra) << c.pdur;
        if (c.extra) {
            EXPECT_GT(extra, 70);
        }
        ZEVA_htsspurt_delete(x);
    }
}

TEST_F(HtsSpurtTest, EmptyMiddleStateIsLengthenedWithoutDividingByZero)
{
    const char *labs = "sil-pau+b pau-b+pau b-pau+sil";
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(l.hv);
    ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, labs, (int)strlen(labs)), 1);
    spt->merge_pdur = 1.0f;
    spt->pdur[1] = 0.2f;  // model 0.04 s
    ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    EXPECT_EQ(spt->statedur[6], 0);
    const int n = (int)(spt->diff[1] / 0.005f);
    EXPECT_GE(n, 31);
    EXPECT_EQ(spt->nframes, 10 + 12 + 10 + n);
    // The extra frames repeat the frame after the empty state.
    const int start = 10 + 3;
    for (int k = 0; k < n; k++) {
        EXPECT_EQ(spt->mcep[(start + k) * 3], htsfix::McepMean(3, 4, 0)) << k;
        EXPECT_TRUE(std::isfinite(spt->f0[start + k]));
        EXPECT_EQ(spt->f0[start + k], spt->f0[start]);
    }
    EXPECT_FLOAT_EQ(spt->pdur[1], (12 + n) * 0.005f);

    // The state-mean outputs take the same lengthening.
    ZEVA_htsspurt_clear(spt);
    ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, labs, (int)strlen(labs)), 1);
    spt->merge_pdur = 1.0f;
    spt->pdur[1] = 0.2f;
    ASSERT_EQ(ZEVA_htsspurt_loadavgmodel(spt), 1);
    EXPECT_EQ(spt->lastphone, 10);
    EXPECT_FLOAT_EQ(spt->pdur[1], 8 * 0.005f);  // the models' own frames
    ZEVA_htsspurt_delete(spt);
}

TEST_F(HtsSpurtTest, StatesAndRefusals)
{
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(l.hv);
    EXPECT_EQ(spt->seed, 1);
    EXPECT_EQ(spt->params.UV, 0.5f);
    EXPECT_EQ(spt->params.BETA, 0.1f);
    EXPECT_EQ(spt->params.framerate, 0.005f);
    EXPECT_EQ(spt->params.srate, -1);
    EXPECT_EQ(ZEVA_htsvoice_get_params(spt), &spt->params);
    EXPECT_EQ(ZEVA_htsspurt_params(nullptr), nullptr);
    EXPECT_EQ(ZEVA_htsspurt_pdf2speech(spt), 0);
    EXPECT_EQ(ZEVA_htsspurt_loadavgmodel(spt), 0);
    EXPECT_EQ(ZEVA_htsspurt_set_labels(spt, "", 0), 1);  // no labels, no models
    EXPECT_EQ(ZEVA_htsspurt_set_labels(spt, kThree, 5), 0);  // not after clear
    EXPECT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    EXPECT_EQ(spt->nframes, 0);
    EXPECT_EQ(spt->state, 2);
    ZEVA_htsspurt_clear(spt);
    EXPECT_EQ(spt->state, 0);
    // len bounds the text: only "sil-pau+a".
    ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, kThree, 9), 1);
    EXPECT_EQ(spt->nphones, 1);
    EXPECT_STREQ(spt->um->mhead->name, "sil-pau+a");
    ZEVA_htsspurt_clear(spt);
    // A label whose leaf names no pdf is refused, never looked up.
    Node *leaf = l.hv->ts->thead[MCP]->next->root->yes;
    int keep = leaf->pdf;
    leaf->pdf = 99;
    std::string err;
    EXPECT_FALSE(TryHtsspurtSetLabels(spt, kThree, (int)strlen(kThree), &err));
    EXPECT_EQ(err, "htsspurt : the label pau-a+pau reaches no mcep pdf !\n");
    EXPECT_EQ(spt->state, 0);
    EXPECT_EQ(spt->um->nModel, 0);
    leaf->pdf = keep;
    // Label files.
    std::string lab = td / "x.lab";
    ASSERT_TRUE(htsfix::WriteFile(lab, std::string(kThree) + "\n"));
    EXPECT_EQ(ZEVA_htsspurt_set_labels_file(spt, (td / "absent").c_str()), 0);
    ASSERT_EQ(ZEVA_htsspurt_set_labels_file(spt, lab.c_str()), 1);
    EXPECT_EQ(spt->nphones, 3);
    EXPECT_EQ(ZEVA_htsspurt_set_labels(nullptr, "a", 1), 0);
    ZEVA_htsspurt_delete(spt);
    ZEVA_htsspurt_delete(nullptr);
    EXPECT_EQ(ZEVA_htsspurt_new(nullptr), nullptr);
}

TEST_F(HtsSpurtTest, OutputsResetAndBandOfTwo)
{
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(l.hv);
    ASSERT_EQ(ZEVA_htsspurt_reset_params_out(spt, 7), 1);
    EXPECT_EQ(spt->nframes, 7);
    EXPECT_EQ(spt->f0sz, 7);
    EXPECT_EQ(spt->mcepsz, 21);
    EXPECT_EQ(spt->apsz, 14);
    EXPECT_EQ(spt->mcep[20], 0.0f);
    EXPECT_EQ(ZEVA_htsspurt_reset_params_out(spt, -1), 0);
    ZEVA_htsspurt_clear(spt);
    EXPECT_EQ(spt->nframes, 0);
    EXPECT_EQ(spt->f0, nullptr);
    spt->params.mceptrajtype = 2;
    ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, kThree, (int)strlen(kThree)), 1);
    ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    EXPECT_EQ(spt->mceppst.width, 2);
    EXPECT_EQ(spt->appst.width, 2);
    EXPECT_EQ(spt->lf0pst.width, 2);
    ZEVA_htsspurt_delete(spt);
}

// With 3-point windows and dynamic features that weigh more than the
// static ones, a band of 2 is not positive definite: generation fails with
// a message instead of handing on NaN.
TEST_F(HtsSpurtTest, BandOfTwoWithoutSolutionFails)
{
    TempDir d;
    Voice w;
    w.mcep_dyn_var = 0.01f;
    w.Small();
    ASSERT_TRUE(w.WriteDir(d.path));
    Loaded vl;
    LoadDir(&vl, d.path);
    ASSERT_EQ(vl.r, 1) << vl.err;
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(vl.hv);
    EXPECT_STREQ(ZEVA_htsspurt_error(spt), "");
    spt->params.mceptrajtype = 2;
    ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, kThree, (int)strlen(kThree)), 1);
    EXPECT_EQ(ZEVA_htsspurt_pdf2speech(spt), 0);
    EXPECT_STREQ(ZEVA_htsspurt_error(spt),
                 "htsspurt : the mcep trajectory has no solution (the normal equations are not "
                 "positive definite)\n");
    EXPECT_EQ(spt->state, 1);
    EXPECT_EQ(spt->nframes, 0);
    EXPECT_EQ(spt->f0, nullptr);
    EXPECT_EQ(spt->mcep, nullptr);
    // The full band solves the same models, every value finite.
    spt->params.mceptrajtype = 0;
    ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    for (int k = 0; k < spt->mcepsz; k++)
        ASSERT_TRUE(std::isfinite(spt->mcep[k])) << k;
    ZEVA_htsspurt_clear(spt);
    EXPECT_STREQ(ZEVA_htsspurt_error(spt), "");
    ZEVA_htsspurt_delete(spt);
    EXPECT_STREQ(ZEVA_htsspurt_error(nullptr), "");
}

// A NaN mean in a pdf (a damaged model file) solves without a bad pivot;
// generation fails with a message instead of handing NaN on.
TEST_F(HtsSpurtTest, ModelValueNotFiniteFails)
{
    struct Case {
        const char *stream;
        float value;
    } cases[] = {{"mcep", NAN}, {"mcep", INFINITY}, {"lf0", NAN}};
    for (const Case &c : cases) {
        Loaded vl;
        LoadDir(&vl, td.path);
        ASSERT_EQ(vl.r, 1) << vl.err;
        ModelSet *ms = vl.hv->ms;
        const bool mcep = strcmp(c.stream, "mcep") == 0;
        for (int j = 2; j <= ms->nstate + 1; j++)
            for (int k = 1; k <= (mcep ? ms->nmceppdf[j] : ms->nlf0pdf[j]); k++)
                (mcep ? ms->mceppdf : ms->lf0pdf)[j][k][0] = c.value;
        ZEVA_htsspurt *spt = ZEVA_htsspurt_new(vl.hv);
        ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, kThree, (int)strlen(kThree)), 1);
        EXPECT_EQ(ZEVA_htsspurt_pdf2speech(spt), 0) << c.stream;
        EXPECT_EQ(std::string(ZEVA_htsspurt_error(spt)),
                  std::string("htsspurt : the ") + c.stream + " trajectory is not finite (a model value is not)\n");
        EXPECT_EQ(spt->state, 1);
        EXPECT_EQ(spt->nframes, 0);
        EXPECT_EQ(spt->f0, nullptr);
        EXPECT_EQ(spt->mcep, nullptr);
        ZEVA_htsspurt_delete(spt);
    }
}

// Threads run the log F0 stream beside the others and share the GV
// dimensions; the outputs are the same as on the caller's thread alone.
TEST(HtsSpurtThreads, SameOutputs)
{
    TempDir d;
    Voice w;
    w.Big(100, 30, 10);
    ASSERT_TRUE(w.WriteDir(d.path));
    Loaded vl;
    LoadDir(&vl, d.path);
    ASSERT_EQ(vl.r, 1) << vl.err;
    std::string labs;
    for (int i = 0; i < 30; i++)
        labs += "x^y-p" + std::to_string(i * 7 % 10) + "+p" + std::to_string((i * 3 + 1) % 10) + "=z\n";
    std::vector<float> out[3];
    for (int k = 0; k < 2; k++) {
        ZEVA_htsspurt *spt = ZEVA_htsspurt_new(vl.hv);
        EXPECT_EQ(ZEVA_htsspurt_set_threads(spt, k ? 3 : 1), 1);
        ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, labs.data(), (int)labs.size()), 1);
        ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
        ASSERT_GT(spt->lf0pst.T, 0);
        if (k == 0) {
            out[0].assign(spt->mcep, spt->mcep + spt->mcepsz);
            out[1].assign(spt->f0, spt->f0 + spt->f0sz);
            out[2].assign(spt->ap, spt->ap + spt->apsz);
        } else {
            EXPECT_EQ(std::vector<float>(spt->mcep, spt->mcep + spt->mcepsz), out[0]);
            EXPECT_EQ(std::vector<float>(spt->f0, spt->f0 + spt->f0sz), out[1]);
            EXPECT_EQ(std::vector<float>(spt->ap, spt->ap + spt->apsz), out[2]);
        }
        EXPECT_EQ(ZEVA_htsspurt_set_threads(spt, 0), 0);
        ZEVA_htsspurt_delete(spt);
    }
    EXPECT_EQ(ZEVA_htsspurt_set_threads(nullptr, 2), 0);
}

TEST_F(HtsSpurtTest, SplineTrajectories)
{
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(l.hv);
    spt->params.mceptrajtype = 1;
    spt->params.f0trajtype = 1;
    ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, kThree, (int)strlen(kThree)), 1);
    ASSERT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
    // States of 2 frames add no knot; the 5-frame state one at its centre
    // (17 + 2.5), with the knots at 0 and at the last frame.
    double x[] = {0, 19.5, 38}, y[] = {0, htsfix::McepMean(3, 4, 0), 0}, b[3], c[3], d[3];
    int iflag;
    spline(3, 0, 0, 0, 0, x, y, b, c, d, &iflag);
    int last = 0;
    for (int t = 0; t < 39; t++)
        EXPECT_NEAR(spt->mceppst.c[t][0], seval(3, t, x, y, b, c, d, &last), 1e-12) << t;
    // Log F0 over the voiced state lengths {1, 4, 5, 4, 3}: one knot at the
    // centre of the 5-frame state (5 + 2.5).
    double lx[] = {0, 7.5, 16}, ly[] = {htsfix::Lf0Mean(2), htsfix::Lf0Mean(4), htsfix::Lf0Mean(6)};
    spline(3, 0, 0, 0, 0, lx, ly, b, c, d, &iflag);
    last = 0;
    for (int t = 0; t < 17; t++)
        EXPECT_NEAR(spt->lf0pst.c[t][0], seval(3, t, lx, ly, b, c, d, &last), 1e-6) << t;
    ZEVA_htsspurt_delete(spt);
}

TEST_F(HtsSpurtTest, StateMeanOutputs)
{
    ZEVA_htsspurt *spt = ZEVA_htsspurt_new(l.hv);
    ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, kThree, (int)strlen(kThree)), 1);
    ASSERT_EQ(ZEVA_htsspurt_loadavgmodel(spt), 1);
    EXPECT_EQ(spt->state, 2);
    EXPECT_EQ(spt->nframes, 0);
    EXPECT_EQ(spt->f0, nullptr);
    // h = 3 + 4 / 2: p1 = 3 on the boundary of states 2 and 3 (state 3
    // wins), p2 = 12 on that of states 4 and 5.
    EXPECT_FLOAT_EQ(spt->f0h1[1], 130.0f);
    EXPECT_FLOAT_EQ(spt->f0h2[1], 150.0f);
    EXPECT_EQ(spt->f0h1[0], 0.0f);  // unvoiced
    EXPECT_FLOAT_EQ(spt->pdur[1], 19 * 0.005f);
    EXPECT_EQ(spt->firstphone, 10);
    ZEVA_htsspurt_delete(spt);
}

TEST(HtsSpurtConv, F0Transforms)
{
    ZEVA_htsspurt spt{};
    spt.params.F0_STD = 2.0f;
    spt.params.F0_MEAN = 1.0f;
    spt.params._lambda = 0.5f;
    struct Case {
        int transform;
        float x;
        double want;
    };
    const Case cases[] = {
        {0, 1.0f, exp(1.0) * 2 + 1},
        {1, 2.0f, pow(2.0 * 0.5 + 1, 2.0) * 2 + 1},
        {2, 1127.0f, (exp(1.0) - 1) * 700 * 2 + 1},
        {3, 5.0f, 0.0},
        {7, 5.0f, 11.0},
    };
    for (const Case &c : cases) {
        spt.params.f0transform = c.transform;
        EXPECT_FLOAT_EQ(ZEVA_htsspurt_convlf0(&spt, c.x), (float)c.want) << c.transform;
    }
}

}  // namespace
