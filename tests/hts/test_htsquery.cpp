/*
 * Checks the calls that look inside a loaded voice: finding tree roots and leaves, reading and
 * writing distribution values, tracing the questions asked about a label, and scoring observations
 * against a distribution. The fixture writes a synthetic voice to a temporary directory and loads
 * it, so expected numbers come from the fixture's formulas or from walking the loaded trees
 * directly. Later tests write a value through the query interface and then synthesise, which ties
 * the queries to what generation really uses. Writes stay in the loaded voice, so the order of
 * steps within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hts/htsquery.h"
#include "hts/htsspurt.h"
#include "tests/hts/htsvoice_fixture.h"
#include "unitsel/fx_catalog.h"
#include "unitsel/feat_fixture.h"

using namespace quil;
using htsfix::TempDir;
using htsfix::Voice;

namespace {

// Each test gets its own empty voice and must call Load or LoadSmall before querying it. The
// fixture owns hv and deletes it at the end, so a test that replaces hv has to delete the old one
// first.
struct Inspect : ::testing::Test {
    TempDir td{"quil_htsquery"};
    ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
    // The ASSERTs here return from this helper only. If a load fails, the calling test still runs
    // on with an empty voice.
    void Load(Voice &v)
    {
        ASSERT_TRUE(v.WriteDir(td.path));
        ASSERT_EQ(ZEVA_htsvoice_load(hv, td.path.c_str(), (int)td.path.size()), 1);
    }
    void LoadSmall()
    {
        Voice v;
        v.Small();
        Load(v);
    }
    ~Inspect() override { ZEVA_htsvoice_delete(hv); }
    // Returns the question trace that model building appends to a buffer: a heading per tree, then
    // a line per question with its answer, 0 or 1. The text is copied out before the buffer is
    // deleted, and the model is given back through the voice it came from.
    std::string Trace(const char *label)
    {
        ZEVA_buf *b = ZEVA_buf_new(64, -1);
        Model *m = ZEVA_htsvoice_get_model(hv, label, (int)strlen(label), b);
        std::string t = ZEVA_buf_get(b);
        ZEVA_htsvoice_model_delete(hv, m);
        ZEVA_buf_delete(b);
        return t;
    }
};

// Builds the expected trace of one stream: the heading with state numbers 2 to 6, each followed by
// the same lines. This only fits a voice whose trees ask the same questions in every state, as the
// small one does for the labels traced here.
std::string Repeat(const std::string &heading, const std::string &lines)
{
    std::string t;
    for (int j = 2; j <= 6; j++)
        t += heading + std::to_string(j) + "\n" + lines;
    return t;
}

TEST_F(Inspect, RootsLeavesDurationsAndLogF0)
{
    // A stream's trees are numbered from 0 while emitting states are numbered from 2, so state 4
    // is tree 2. Durations have a single tree, which is why the state given with parameter 0 is
    // ignored, even 99.
    LoadSmall();
    EXPECT_EQ(ZEVA_htsvoice_get_rootnode(hv, 0, 99), NthTree(hv->ts, DUR, 0)->root);
    EXPECT_EQ(ZEVA_htsvoice_get_rootnode(hv, 2, 4), NthTree(hv->ts, MCP, 2)->root);
    for (int bad : {1, 7})
        EXPECT_EQ(ZEVA_htsvoice_get_rootnode(hv, 1, bad), nullptr) << bad;
    EXPECT_EQ(ZEVA_htsvoice_get_rootnode(hv, 4, 2), nullptr);
    EXPECT_EQ(ZEVA_htsvoice_get_rootnode(nullptr, 0, 2), nullptr);

    // The duration query returns the sum over the five states of the chosen leaf. For x-b+y that
    // is 2 + 0 + 2 + 2 + 2 = 8 frames, so a state of zero frames is allowed in the voice.
    Node *root = ZEVA_htsvoice_get_rootnode(hv, 2, 3);
    struct { const char *label; int mcep, dur; } rows[] = {
        {"x-a+y", 3, 3 + 4 + 5 + 4 + 3}, {"x-b+y", 3, 2 + 0 + 2 + 2 + 2}, {"a-pau+b", 2, 10}, {"x-c+y", 1, 10}};
    for (auto &r : rows) {
        EXPECT_EQ(ZEVA_htsvoice_get_pdfidx(hv, root, r.label), r.mcep) << r.label;
        EXPECT_EQ(ZEVA_htsvoice_get_dur(hv, r.label, 0), r.dur) << r.label;
    }
    // From an inner node: the search starts below the root.
    EXPECT_EQ(ZEVA_htsvoice_get_pdfidx(hv, root->no, "a-pau+b"), 2);
    // Leaves are numbered from 1, so 0 can stand for no result when the node or the label is null.
    EXPECT_EQ(ZEVA_htsvoice_get_pdfidx(hv, nullptr, "x-a+y"), 0);
    EXPECT_EQ(ZEVA_htsvoice_get_pdfidx(hv, root, nullptr), 0);

    EXPECT_FLOAT_EQ(ZEVA_htsvoice_get_lf0(hv, "x-a+y", 0, 4), htsfix::Lf0Mean(4));
    for (int bad : {1, 7, -3})
        EXPECT_EQ(ZEVA_htsvoice_get_lf0(hv, "x-a+y", 0, bad), 0.0f) << bad;
    EXPECT_EQ(ZEVA_htsvoice_get_dur(nullptr, "x-a+y", 0), 0);
}

TEST_F(Inspect, ClustersFillTheSixteenIntSlot)
{
    // With five states the slot holds the duration leaf at 0, log F0 leaves at 1 to 5,
    // mel-cepstrum leaves at 6 to 10 and aperiodicity leaves at 11 to 15. For a-b+c this reads 3,
    // then five 2s, five 3s and five 1s.
    LoadSmall();
    struct { const char *label; std::vector<int32_t> slot; } rows[] = {
        {"sil-a+b", {2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1}},
        {"a-pau+b", {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1}},
        {"a-b+c", {3, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1}},
    };
    for (auto &r : rows) {
        // The buffer is longer than the slot and filled with -7, which is no leaf number, so a
        // write past the sixteenth int shows up.
        std::vector<int32_t> out(20, -7);
        // len is not used: the label ends at its NUL.
        ASSERT_EQ(ZEVA_htsvoice_get_clusters(hv, r.label, 2, out.data()), 1);
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 16), r.slot) << r.label;
        EXPECT_EQ(out[16], -7) << "wrote past the slot";
    }
    int32_t out[16];
    EXPECT_EQ(ZEVA_htsvoice_get_clusters(hv, nullptr, 0, out), 0);
    EXPECT_EQ(ZEVA_htsvoice_get_clusters(hv, "x", 1, nullptr), 0);
}

// A voice of nstate states whose trees are single leaves.
Voice OneLeaf(int nstate)
{
    // The distribution data and the trees have to agree: each stream has one tree per state, each
    // tree has one leaf, and each leaf names distribution 1 of its state. Changing nstate
    // therefore changes the counts, the trees and the values together.
    Voice v;
    v.nstate = nstate;
    v.mcep_order = 1;
    v.ap_order = 0;
    htsfix::Bytes dur, lf0, mc, ap;
    v.tree[0] = "{*}[2]\n\"dur_s2_1\"\nHTSTREEEND\n";
    // Duration is one distribution covering all states, hence nstate and a count of 1, followed by
    // 2 * nstate floats for the means and variances.
    dur.i(nstate).i(1);
    for (int k = 0; k < 2 * nstate; k++)
        dur.f(2.0f);
    lf0.i(3);
    mc.i(v.mcepvsize());
    ap.i(v.apvsize());
    // The per-state counts of a stream come before any of its values, so this loop must finish
    // before the values are appended below.
    for (int j = 0; j < nstate; j++)
        lf0.i(1), mc.i(1), ap.i(1);
    for (int s = 1; s < 4; s++)
        for (int j = 2; j <= nstate + 1; j++)
            v.tree[s] += "{*}[" + std::to_string(j) + "]\n\"x_s" + std::to_string(j) + "_1\"\n";
    for (int s = 1; s < 4; s++)
        v.tree[s] += "HTSTREEEND\n";
    // The static, delta and delta-delta parts of log F0 each take four floats: mean, variance,
    // voiced weight and unvoiced weight. The other two streams take a mean and a variance for each
    // element of the vector.
    for (int j = 2; j <= nstate + 1; j++) {
        for (int s = 0; s < 3; s++)
            lf0.fs({4.6f, 0.01f, 1.0f, 0.0f});
        for (int k = 0; k < 2 * v.mcepvsize(); k++)
            mc.f(1.0f);
        for (int k = 0; k < 2 * v.apvsize(); k++)
            ap.f(1.0f);
    }
    v.pdf[0] = dur.b;
    v.pdf[1] = lf0.b;
    v.pdf[2] = mc.b;
    v.pdf[3] = ap.b;
    v.SetWindows();
    v.gv[0] = Voice::Gv(0, 0.05, 0.01);
    v.gv[1] = Voice::Gv(v.mcep_order, 1.0, 1.0);
    v.gv[2] = Voice::Gv(v.ap_order, 1.0, 1.0);
    return v;
}

TEST_F(Inspect, ClustersOfFewerStatesAreZeroFilledAndMoreAreRefused)
{
    // The entries are packed without gaps: 1 + 3 * nstate ints are used. One state uses 4, three
    // states use 10 and five fill all 16. Six would need 19, so the call returns 0 and leaves the
    // slot zeroed rather than half written.
    struct { int nstate; int ok; std::vector<int32_t> slot; } rows[] = {
        {1, 1, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {6, 0, std::vector<int32_t>(16, 0)},
        {40, 0, std::vector<int32_t>(16, 0)},
    };
    for (auto &r : rows) {
        TempDir dir{"quil_htsquery_n"};
        Voice v = OneLeaf(r.nstate);
        ASSERT_TRUE(v.WriteDir(dir.path));
        ZEVA_htsvoice *h = ZEVA_htsvoice_new_empty();
        ASSERT_EQ(ZEVA_htsvoice_load(h, dir.path.c_str(), (int)dir.path.size()), 1) << r.nstate;
        std::vector<int32_t> out(24, -7);
        EXPECT_EQ(ZEVA_htsvoice_get_clusters(h, "x-a+y", 0, out.data()), r.ok) << r.nstate;
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 16), r.slot) << r.nstate;
        for (int k = 16; k < 24; k++)
            ASSERT_EQ(out[k], -7) << "wrote past the slot at " << k;
        ZEVA_htsvoice_delete(h);
    }
}

// The layout written here is the one the utterance's cluster extractors
// read: each extractor gives the leaf of its own stream and state.
TEST_F(Inspect, ClusterSlotsAreWhatTheExtractorsRead)
{
    // Large trees that differ by state are needed here. In the small voice many states share a
    // leaf number, and an extractor reading the wrong state could still give the expected answer.
    Voice v;
    v.Big(600, 24, 12);  // every state asks its own questions
    Load(v);
    const char *labels[] = {"x^p3-p5+p7=p2", "p5^p7-p2+p11=p0", "p7^p2-p9+p4=p1"};
    ZEVA_voice *uv = featfix::voice();
    // The rows use both phone-sized and half-phone extractors on the same utterance. The phone
    // names given to the utterance need not match the labels, because the slots are filled
    // directly from the labels.
    ZEVA_voice_set_unittype(uv, 2);
    ZEVA_spurt *s = featfix::spurt(uv, {"a", "b", "a"});
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(ZEVA_htsvoice_get_clusters(hv, labels[k], 0, ZEVA_spurt_phone_htsc(s, k)), 1);
    // The expected leaf comes from searching the tree itself, without going through the slot, so a
    // layout error shared by writer and reader would still be caught.
    auto leaf = [&](int phone, int type, int state) {
        return SearchTree(labels[phone], NthTree(hv->ts, type, type == DUR ? 0 : state - 2)->root);
    };
    // (extractor, unit, phone read, stream, emitting state)
    struct { const char *fx; int u, phone, type, state; } rows[] = {
        {"htscdurp2", 1, 1, DUR, 2},     {"htscdurp1", 2, 1, DUR, 2},     {"htscf0p1", 2, 1, LF0, 4},
        {"htscf0p2", 0, 0, LF0, 4},      {"htscf0dh11", 1, 0, LF0, 5},    {"htscf0dh12", 1, 0, LF0, 6},
        {"htscf0dh21", 2, 2, LF0, 2},    {"htscf0dh22", 2, 2, LF0, 3},    {"htscmcepp2", 1, 1, MCP, 4},
        {"htscmcepdh11", 2, 1, MCP, 5},  {"htscmcepdh22", 0, 0, MCP, 3},  {"htscapp1", 1, 0, AP, 4},
        {"htscapdh12", 1, 0, AP, 6},     {"htscapdh21", 2, 2, AP, 2},
        // half phones: unit 2k + 1 is the first half of phone k, 2k + 2 the second
        {"hp_htscf01", 3, 1, LF0, 2},    {"hp_htscf01", 4, 1, LF0, 4},    {"hp_htscmcep2", 5, 2, MCP, 3},
        {"hp_htscmcep2", 6, 2, MCP, 5},  {"hp_htscap3", 1, 0, AP, 4},     {"hp_htscap3", 2, 0, AP, 6},
        {"hp_htscdur", 4, 1, DUR, 2},
    };
    int distinct = 0;
    for (auto &r : rows) {
        // The extractor's number is looked up by name because the name table and the function
        // table share one index. A row naming an unknown extractor stops the test instead of
        // calling through a bad index.
        int aidx = -1;
        for (int i = 0; i < ZEVA_FX_NCAT; i++)
            if (!strcmp(ZEVA_FX_LBL[i], r.fx))
                aidx = i;
        ASSERT_GE(aidx, 0) << r.fx;
        ZEVA_feat f{};
        f.aidx = aidx;
        f.bidx = -1;
        int32_t out = -1;
        ZEVA_FX_FUNCTIONS[aidx](s, &out, r.u, &f, nullptr);
        const int want = leaf(r.phone, r.type, r.state);
        EXPECT_EQ(out, want) << r.fx << " unit " << r.u;
        // Counts the rows where another state of the same stream would give a different leaf.
        // Duration rows can't count, since their leaf doesn't depend on the state, so the three of
        // them never add to the total.
        distinct += want != leaf(r.phone, r.type, r.state == 2 ? 3 : 2);
    }
    EXPECT_GT(distinct, 10) << "the voice does not tell states apart";
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(uv);
}

TEST_F(Inspect, ModelTraceListsEveryQuestionInOrder)
{
    // A path ends as soon as it reaches a leaf. For x-b+y the mel-cepstrum search stops at the yes
    // to C-b, while a-pau+b goes on to ask C-pau.
    LoadSmall();
    // AP trees are single leaves: headings without lines.
    EXPECT_EQ(Trace("x-b+y"), "DUR:\nC-a 0\nC-b 1\n" + Repeat("LF0-", "C-a 0\nC-b 1\n") +
                                  Repeat("MCEP-", "C-a 0\nC-b 1\n") + Repeat("AP-", ""));
    EXPECT_EQ(Trace("a-pau+b"), "DUR:\nC-a 0\nC-b 0\n" + Repeat("LF0-", "C-a 0\nC-b 0\n") +
                                    Repeat("MCEP-", "C-a 0\nC-b 0\nC-pau 1\n") + Repeat("AP-", ""));
    // Without a buffer the model is the same.
    Model *m = ZEVA_htsvoice_get_model(hv, "x-b+y", 5, nullptr);
    ZEVA_buf *b = ZEVA_buf_new(64, -1);
    ZEVA_htsvoice_model_toascii(hv, m, b);
    EXPECT_STREQ(ZEVA_buf_get(b), "name=x-b+y\ndurc=3\nframes=8\nlf0c=2,2,2,2,2\nmcepc=3,3,3,3,3\napc=1,1,1,1,1\n");
    ZEVA_htsvoice_model_delete(hv, m);
    // len bytes are taken; a shorter len cuts the name and changes the leaves.
    ZEVA_buf_clear(b);
    // Two bytes leave the name x-, which matches none of the questions, so every stream falls to
    // leaf 1 and the duration becomes that leaf's 10 frames.
    m = ZEVA_htsvoice_get_model(hv, "x-b+y", 2, nullptr);
    ZEVA_htsvoice_model_toascii(hv, m, b);
    EXPECT_STREQ(ZEVA_buf_get(b), "name=x-\ndurc=1\nframes=10\nlf0c=1,1,1,1,1\nmcepc=1,1,1,1,1\napc=1,1,1,1,1\n");
    ZEVA_htsvoice_model_delete(hv, m);
    ZEVA_htsvoice_model_delete(hv, nullptr);
    ZEVA_buf_delete(b);
    EXPECT_EQ(ZEVA_htsvoice_get_model(nullptr, "x", 1, nullptr), nullptr);
}

TEST_F(Inspect, SilenceModelsAreUnvoicedAndModelValuesAreChecked)
{
    LoadSmall();
    // All three labels contain -a+, which alone gives four voiced states; state 2 is unvoiced
    // because its voiced weight is only 0.4. Having -sil+ or -pau+ further along the label turns
    // every state off. The voiced array is indexed by state number, from 2.
    struct { const char *label; std::vector<int> voiced; } rows[] = {
        {"k-a+z", {0, 1, 1, 1, 1}}, {"k-a+z-sil+q", {0, 0, 0, 0, 0}}, {"k-a+z-pau+q", {0, 0, 0, 0, 0}}};
    for (auto &r : rows) {
        Model *m = ZEVA_htsvoice_get_model(hv, r.label, (int)strlen(r.label), nullptr);
        std::vector<int> got;
        for (int j = 2; j <= 6; j++)
            got.push_back(m->voiced[j]);
        EXPECT_EQ(got, r.voiced) << r.label;
        ZEVA_htsvoice_model_delete(hv, m);
    }
    Model *m = ZEVA_htsvoice_get_model(hv, "x-a+y", 5, nullptr);
    // This call numbers things differently from the distribution calls: parameter 0 is
    // mel-cepstrum, 1 aperiodicity and 2 log F0, and states count from 0. The index c runs over
    // statics, deltas and delta-deltas together, so with three coefficients c = 3 is the first
    // delta, whose variance is 1e20, and c = 9 is out of range.
    struct { int param, mean, state, c; float want; } vals[] = {
        {0, 1, 0, 0, htsfix::McepMean(3, 2, 0)}, {0, 1, 4, 2, htsfix::McepMean(3, 6, 2)},
        {0, 0, 0, 0, 1.0f},   {0, 0, 0, 3, 1e20f},  {0, 1, 0, 8, 0.0f},    {0, 1, 0, 9, 0.0f},
        {1, 1, 2, 1, htsfix::ApMean(4, 1)},         {1, 1, 2, 6, 0.0f},
        {2, 1, 3, 0, htsfix::Lf0Mean(5)},           {2, 0, 3, 1, 0.1f},    {2, 1, 3, 3, 0.0f},
        {0, 1, 5, 0, 0.0f},   {0, 1, -1, 0, 0.0f},  {0, 1, 0, -1, 0.0f},   {3, 1, 0, 0, 0.0f},
    };
    for (auto &v : vals)
        EXPECT_FLOAT_EQ(ZEVA_htsvoice_model_val(hv, m, v.param, v.mean, v.state, v.c), v.want)
            << v.param << " " << v.mean << " " << v.state << " " << v.c;
    ZEVA_htsvoice_model_delete(hv, m);
}

TEST_F(Inspect, SizesAndDistributionAddresses)
{
    LoadSmall();
    // Here parameter 0 is duration, 1 log F0, 2 mel-cepstrum and 3 aperiodicity. The order doesn't
    // depend on the state, but the number of distributions does, except for duration, which has
    // one set for all states.
    struct { int param, state, order, pdfs; } sizes[] = {
        {0, 99, 1, 3}, {1, 2, 1, 2}, {2, 6, 3, 3}, {3, 4, 2, 1}, {2, 7, 3, 0}, {4, 2, 0, 0}, {-1, 2, 0, 0}};
    for (auto &s : sizes) {
        EXPECT_EQ(ZEVA_htsvoice_getorder(hv, s.param), s.order) << s.param;
        EXPECT_EQ(ZEVA_htsvoice_get_nopdfs(hv, s.param, s.state), s.pdfs) << s.param << " " << s.state;
    }
    EXPECT_EQ(ZEVA_htsvoice_get_htscmcep_n(hv, 2), 3);
    EXPECT_EQ(ZEVA_htsvoice_get_htscmcep_n(hv, 7), 0);
    EXPECT_EQ(ZEVA_htsvoice_get_htscmcep_n(nullptr, 2), 0);

    // (midx, param, deriv, stat, state, c) -> value; 0 where refused
    struct { int midx, param, deriv, stat, state, c; float want; bool ok; } rows[] = {
        {2, 0, 0, 0, 4, 0, 5.0f, true},   {2, 0, 2, 1, 4, 99, 1.0f, true},  {3, 0, 0, 0, 3, 0, 0.0f, true},
        {2, 0, 0, 0, 1, 0, 0, false},     {4, 0, 0, 0, 4, 0, 0, false},     {0, 0, 0, 0, 4, 0, 0, false},
        {2, 0, 0, 3, 4, 0, 0, false},     {2, 1, 0, 0, 3, 9, htsfix::Lf0Mean(3), true},
        {2, 1, 0, 1, 3, 0, 0.01f, true},  {2, 1, 0, 2, 2, 0, 0.4f, true},   {2, 1, 0, 3, 2, 0, 0.6f, true},
        {2, 1, 2, 1, 3, 0, 0.1f, true},   {2, 1, 3, 0, 3, 0, 0, false},     {2, 1, -1, 0, 3, 0, 0, false},
        {3, 1, 0, 0, 3, 0, 0, false},     {2, 1, 0, 4, 3, 0, 0, false},     {2, 1, 0, 0, 7, 0, 0, false},
        {3, 2, 0, 0, 2, 1, htsfix::McepMean(3, 2, 1), true},                {3, 2, 1, 1, 2, 0, 1e20f, true},
        {3, 2, 2, 0, 6, 2, 0.0f, true},   {3, 2, 0, 0, 2, 3, 0, false},     {3, 2, 3, 0, 2, 0, 0, false},
        {3, 2, 0, -1, 2, 0, 0, false},    {3, 2, 0, 0, 2, -1, 0, false},    {4, 2, 0, 0, 2, 0, 0, false},
        {1, 3, 0, 0, 4, 1, htsfix::ApMean(4, 1), true},                     {1, 3, 0, 0, 4, 2, 0, false},
        {1, 4, 0, 0, 4, 0, 0, false},
    };
    // A read returns 0 both for a stored zero and for a refused address, as duration distribution
    // 3 at state 3 shows; only the result of the write tells them apart. Writes persist from row
    // to row, so each accepted row needs an address of its own.
    for (auto &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.midx << " " << r.param << " " << r.deriv << " " << r.stat << " "
                                          << r.state << " " << r.c);
        EXPECT_FLOAT_EQ(ZEVA_htsvoice_pdfval(hv, r.midx, r.param, r.deriv, r.stat, r.state, r.c), r.want);
        EXPECT_EQ(ZEVA_htsvoice_set_pdfval(hv, r.midx, r.param, r.deriv, r.stat, r.state, r.c, 42.5f), r.ok);
        EXPECT_FLOAT_EQ(ZEVA_htsvoice_pdfval(hv, r.midx, r.param, r.deriv, r.stat, r.state, r.c), r.ok ? 42.5f : 0.0f);
    }
    EXPECT_EQ(ZEVA_htsvoice_set_pdfval(nullptr, 1, 0, 0, 0, 2, 0, 1.0f), 0);
}

TEST_F(Inspect, WrittenValueChangesTheNextSynthesis)
{
    LoadSmall();
    const char *labs = "sil-pau+a pau-a+pau a-pau+sil";
    // Makes a new utterance on each call so that nothing generated before the write is reused. It
    // returns the largest c0, the first of three coefficients in each output row.
    auto peak = [&] {
        ZEVA_htsspurt *spt = ZEVA_htsspurt_new(hv);
        EXPECT_EQ(ZEVA_htsspurt_set_labels(spt, labs, (int)strlen(labs)), 1);
        EXPECT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
        float top = -1e9f;
        for (int f = 0; f < spt->nframes; f++)
            top = std::max(top, spt->mcep[f * 3]);
        ZEVA_htsspurt_delete(spt);
        return top;
    };
    const float before = peak();
    EXPECT_LT(before, 50.0f);
    // mcep pdf 3 (phone a), state 4, static c0
    ASSERT_EQ(ZEVA_htsvoice_set_pdfval(hv, 3, 2, 0, 0, 4, 0, 500.0f), 1);
    // The bound is half the written mean, so the test shows that the write took effect without
    // depending on the exact smoothed trajectory.
    EXPECT_GT(peak(), 250.0f);
}

// Any float may be written, NaN and negative variances included; the road
// never hands such a value on: generation refuses it with a message, or
// the frames the renderers read stay finite (a NaN duration counts as 0,
// a NaN voicing weight as unvoiced).
TEST_F(Inspect, WrittenNanNeverReachesTheFrames)
{
    struct Row {
        int param, deriv, stat;
        float value;
        const char *fails; // the stream named in the refusal, or null
        const char *why;
    } rows[] = {
        {0, 0, 0, NAN, nullptr, ""},       {0, 0, 1, NAN, nullptr, ""},     {0, 0, 1, -1.0f, nullptr, ""},
        {1, 0, 0, NAN, "lf0", "is not finite"}, {1, 0, 1, NAN, "lf0", "has no solution"},
        {1, 0, 1, -1.0f, "lf0", "has no solution"}, {1, 1, 1, -1.0f, nullptr, ""},
        {1, 0, 2, NAN, nullptr, ""},       {1, 0, 3, NAN, nullptr, ""},
        {2, 0, 0, NAN, "mcep", "is not finite"}, {2, 0, 1, NAN, "mcep", "has no solution"},
        {2, 0, 1, -1.0f, "mcep", "has no solution"}, {2, 1, 1, -1.0f, nullptr, ""},
        {3, 0, 0, NAN, "ap", "is not finite"}, {3, 0, 1, -1.0f, "ap", "has no solution"},
    };
    const char *labs = "sil-pau+a pau-a+pau a-pau+sil";
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.param << " " << r.deriv << " " << r.stat << " " << r.value);
        // Every row starts from a newly loaded voice, because the previous row's bad values would
        // otherwise still be in it. The fixture deletes whichever voice is last.
        ZEVA_htsvoice_delete(hv);
        hv = ZEVA_htsvoice_new_empty();
        LoadSmall();
        int written = 0;
        // The value goes into every distribution of the stream, so the labels are sure to meet it.
        // For mel-cepstrum and aperiodicity the inner loop ends when c passes the order and the
        // write is refused. Duration and log F0 ignore c and would never refuse, hence the break.
        for (int state = 2; state <= 6; state++)
            for (int k = 1; k <= ZEVA_htsvoice_get_nopdfs(hv, r.param, state); k++)
                for (int c = 0; ZEVA_htsvoice_set_pdfval(hv, k, r.param, r.deriv, r.stat, state, c, r.value); c++) {
                    written++;
                    EXPECT_EQ(std::isnan(ZEVA_htsvoice_pdfval(hv, k, r.param, r.deriv, r.stat, state, c)),
                              std::isnan(r.value));
                    if (r.param < 2)
                        break; // one value per address
                }
        ASSERT_GT(written, 0);
        ZEVA_htsspurt *spt = ZEVA_htsspurt_new(hv);
        ASSERT_EQ(ZEVA_htsspurt_set_labels(spt, labs, (int)strlen(labs)), 1);
        const int ok = ZEVA_htsspurt_pdf2speech(spt);
        if (r.fails) {
            EXPECT_EQ(ok, 0);
            // A search limited to position 0 tests that the message begins with this text;
            // whatever follows the reason is left free.
            EXPECT_EQ(std::string(ZEVA_htsspurt_error(spt)).rfind(std::string("htsspurt : the ") + r.fails + " trajectory " + r.why, 0), 0u)
                << ZEVA_htsspurt_error(spt);
            EXPECT_EQ(spt->f0, nullptr);
        } else {
            EXPECT_EQ(ok, 1) << ZEVA_htsspurt_error(spt);
            int bad = 0;
            for (int f = 0; f < spt->nframes; f++) {
                bad += !std::isfinite(spt->f0[f]);
                for (int k = 0; k < ZEVA_htsspurt_getorder(spt, 0); k++)
                    bad += !std::isfinite(spt->mcep[f * ZEVA_htsspurt_getorder(spt, 0) + k]);
            }
            for (int k = 0; k < spt->apsz; k++)
                bad += !std::isfinite(spt->ap[k]);
            EXPECT_EQ(bad, 0);
        }
        ZEVA_htsspurt_delete(spt);
    }
}

TEST_F(Inspect, MelCepstrumDistances)
{
    // The mean gaps are 9, 18 and 27, which sum to 54. The divisor 9 is the full vector, three
    // coefficients times static, delta and delta-delta.
    LoadSmall();
    // pdf 1 at state 2: statics {3, 4, 5}; pdf 3: {12, 22, 32}; dynamics 0
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_get_htscmcep_dis(hv, 2, 1, 3, ZEVA_HTSVOICE_BLOCK), 54.0f / 9);
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_get_htscmcep_dis(hv, 2, 3, 3, ZEVA_HTSVOICE_NORM_BLOCK), 0.0f);
    // With this variance at 3 against 1 in distribution 3, the normalised form gains the gap of 2
    // and gives 56 / 9. The plain form looks at means only and stays at 54 / 9.
    ASSERT_EQ(ZEVA_htsvoice_set_pdfval(hv, 1, 2, 0, 1, 2, 0, 3.0f), 1);
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_get_htscmcep_dis(hv, 2, 1, 3, ZEVA_HTSVOICE_NORM_BLOCK), 56.0f / 9);
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_get_htscmcep_dis(hv, 2, 1, 3, ZEVA_HTSVOICE_BLOCK), 54.0f / 9);
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_get_htscmcep_dis(hv, 2, 1, 3, 2), 0.0f);
    // Refused states and distribution numbers give -1, because 0 is a real distance, that of a
    // distribution to itself.
    struct { int state, x, y; } bad[] = {{2, 0, 1}, {2, 1, 4}, {1, 1, 1}, {7, 1, 1}};
    for (auto &b : bad)
        EXPECT_EQ(ZEVA_htsvoice_get_htscmcep_dis(hv, b.state, b.x, b.y, 0), -1.0f);
    EXPECT_EQ(ZEVA_htsvoice_get_htscmcep_dis(nullptr, 2, 1, 1, 0), -1.0f);
}

TEST_F(Inspect, ObservationScores)
{
    LoadSmall();
    // mcep pdf 3, state 2, statics: means {12, 22, 32}; variance of c1 set
    // to e^2 so that the log-variance term shows.
    ASSERT_EQ(ZEVA_htsvoice_set_pdfval(hv, 3, 2, 0, 1, 2, 1, (float)std::exp(2.0)), 1);
    ZUTA_floatarray *x = ZUTA_floatarray_new();
    for (float v : {13.0f, 22.0f, 30.0f})
        ZUTA_floatarray_add(x, v);
    // The distance sums absolute differences over variances: 1 + 0 + 2 = 3. The score takes, for
    // each dimension, the constant h, half the log variance (1 for c1) and half the squared
    // difference over the variance (0.5, 0 and 2). L is twice h.
    const double h = 0.9191397424314739, L = 1.8382794848629478;
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_blockdis(hv, 3, 2, 0, 2, x), 3.0f);
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_pxblock(hv, 3, 2, 0, 2, x), (float)(-3 * h - 1.0 - 0.5 - 2.0));
    // The range is half open and clipped to the stream's three dimensions, so 2 to 10 covers c2
    // alone and -5 to 1 covers c0 alone. The constant stays at 1.5 * L whatever the width, except
    // that an empty range scores 0.
    struct { int from, to; double want; } px[] = {
        {0, 3, -1.5 * L - 1.0 - 2.5}, {1, 3, -1.5 * L - 1.0 - 2.0}, {2, 10, -1.5 * L - 2.0},
        {-5, 1, -1.5 * L - 0.5},      {2, 2, 0.0},                  {3, 9, 0.0}};
    for (auto &p : px)
        EXPECT_FLOAT_EQ(ZEVA_htsvoice_px(hv, 3, 2, 0, 2, x, p.from, p.to), (float)p.want) << p.from << ".." << p.to;
    // A shorter observation reads 0 past its end; an absent pdf, a
    // non-positive variance or a stream without dimensions scores 0.
    ZUTA_floatarray *y = ZUTA_floatarray_new();
    ZUTA_floatarray_add(y, 12.0f);
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_blockdis(hv, 3, 2, 0, 2, y), (float)(22.0 / std::exp(2.0) + 32.0));
    EXPECT_EQ(ZEVA_htsvoice_blockdis(hv, 9, 2, 0, 2, x), 0.0f);
    EXPECT_EQ(ZEVA_htsvoice_px(hv, 3, 4, 0, 2, x, 0, 3), 0.0f);
    ASSERT_EQ(ZEVA_htsvoice_set_pdfval(hv, 3, 2, 0, 1, 2, 2, 0.0f), 1);
    for (float s : {ZEVA_htsvoice_blockdis(hv, 3, 2, 0, 2, x), ZEVA_htsvoice_pxblock(hv, 3, 2, 0, 2, x),
                    ZEVA_htsvoice_px(hv, 3, 2, 0, 2, x, 0, 3)})
        EXPECT_EQ(s, 0.0f);
    // log F0 and duration have one dimension
    ZUTA_floatarray_clear(y);
    // The observation is 0.1 above the mean and the variance is 0.01, so the distance is 10. The
    // tolerance absorbs the float rounding of the sum.
    ZUTA_floatarray_add(y, htsfix::Lf0Mean(3) + 0.1f);
    EXPECT_NEAR(ZEVA_htsvoice_blockdis(hv, 2, 1, 0, 3, y), 10.0, 1e-3);
    ZUTA_floatarray_clear(y);
    ZUTA_floatarray_add(y, 5.5f);  // duration pdf 2, state 4: mean 5, variance 1
    // The squared difference 0.25 over twice the variance gives 0.125, and a log variance of 0
    // adds nothing.
    EXPECT_FLOAT_EQ(ZEVA_htsvoice_px(hv, 2, 0, 0, 4, y, 0, 1), (float)(-0.5 * L - 0.125));
    ZUTA_floatarray_delete(x);
    ZUTA_floatarray_delete(y);
}

}  // namespace

namespace {

// The same checks on a voice of realistic size: every trace line is a
// question on the search path, answered as the matcher answers it, and a
// written value is read back and reaches the next synthesis.
TEST_F(Inspect, RealisticVoiceTracesValuesAndSynthesis)
{
    Voice v;
    v.Big(1500, 60, 30);
    Load(v);
    const char *labels[] = {"p1^p2-p3+p4=p5", "p29^p0-p17+p8=p9", "x^y-p11+p11=p11"};
    static const char *const heading[4] = {"DUR:", "LF0-", "MCEP-", "AP-"};
    for (const char *label : labels) {
        // Rebuilds the expected trace by walking the loaded trees in the order duration, log F0,
        // mel-cepstrum, aperiodicity. Inner nodes have no positive pdf, so the walk stops at the
        // first node that has one.
        std::string want;
        for (int type = DUR; type <= AP; type++)
            for (int state = 2; state <= (type == DUR ? 2 : 6); state++) {
                want += type == DUR ? "DUR:\n" : heading[type] + std::to_string(state) + "\n";
                const Node *n = NthTree(hv->ts, type, state - 2)->root;
                while (n->pdf <= 0) {
                    const int yes = QMatch(label, n->quest);
                    want += std::string(n->quest->qName) + (yes ? " 1\n" : " 0\n");
                    n = yes ? n->yes : n->no;
                }
            }
        EXPECT_EQ(Trace(label), want) << label;
    }
    // One phone between two others; the written mean moves its frames.
    const std::string labs = std::string("x^x-p0+p0=p0 ") + labels[0] + " x^x-p0+p0=p0";
    // Collects c0 of every frame; rows of this voice are 25 coefficients long, so a different
    // mel-cepstrum order would need a different stride.
    auto c0 = [&] {
        ZEVA_htsspurt *spt = ZEVA_htsspurt_new(hv);
        EXPECT_EQ(ZEVA_htsspurt_set_labels(spt, labs.c_str(), (int)labs.size()), 1);
        EXPECT_EQ(ZEVA_htsspurt_pdf2speech(spt), 1);
        std::vector<float> v;
        for (int f = 0; f < spt->nframes; f++)
            v.push_back(spt->mcep[f * 25]);
        ZEVA_htsspurt_delete(spt);
        return v;
    };
    const std::vector<float> before = c0();
    // Looks up the leaf that the middle label really reaches at state 4. Writing to any other
    // distribution of that state could leave the utterance unchanged.
    const int pdf = ZEVA_htsvoice_get_pdfidx(hv, ZEVA_htsvoice_get_rootnode(hv, MCP, 4), labels[0]);
    ASSERT_GT(pdf, 0);
    ASSERT_EQ(ZEVA_htsvoice_set_pdfval(hv, pdf, MCP, 0, 0, 4, 0, 77.0f), 1);
    EXPECT_EQ(ZEVA_htsvoice_pdfval(hv, pdf, MCP, 0, 0, 4, 0), 77.0f);
    const std::vector<float> after = c0();
    // Changing a mel-cepstrum mean leaves the durations alone, so both runs have the same number
    // of frames and can be compared frame by frame.
    ASSERT_EQ(after.size(), before.size());
    float moved = 0.0f;
    for (size_t f = 0; f < after.size(); f++)
        moved = std::max(moved, after[f] - before[f]);
    EXPECT_GT(moved, 10.0f);
}

}  // namespace
