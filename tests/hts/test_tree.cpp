#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "hts/tree.h"

using namespace quil;

namespace {

// A tree set whose stream `type` reads from an in-memory text.
struct MemTrees {
    TreeSet ts{};
    std::string text;
    int type;
    explicit MemTrees(std::string t, int ty = MCP) : text(std::move(t)), type(ty)
    {
        InitTreeSet(&ts);
        ts.fp[type] = fmemopen(text.empty() ? (void *)"" : &text[0], text.size(), "r");
    }
    bool load(std::string *err) { return TryLoadTreesFile(&ts, type, err); }
    ~MemTrees()
    {
        if (ts.fp[type])
            fclose(ts.fp[type]);
        FreeTreesFile(&ts, type);
    }
};

int TreeCount(const TreeSet &ts, int type)
{
    int n = 0;
    while (NthTree(&ts, type, n))
        n++;
    return n;
}

}  // namespace

TEST(HtsTreeMatch, Patterns)
{
    struct Case {
        const char *label, *pat;
        int want;
    } cases[] = {
        {"x^y-a+b=c", "*-a+*", 1},  // fast path: substring anywhere
        {"-a+", "*-a+*", 1},
        {"x^y-b+a=c", "*-a+*", 0},
        {"", "**", 1},  // empty middle matches everything
        {"abc", "**", 1},
        {"a", "a*", 1},  // a star after a matched character may absorb nothing
        {"a", "*a", 0},  // a leading star needs one character
        {"ba", "*a", 1},
        {"ab", "a?", 1},
        {"a", "a?", 0},
        {"abc", "a?", 0},
        {"abc", "a?c", 1},
        {"pau^x-y", "pau^*", 1},
        {"pau", "pau^*", 0},
        {"xa-b", "*a*b", 1},
        {"ab", "*", 1},
        {"", "*", 0},
        {"", "", 1},
        {"a", "", 0},
        {"aXbYc", "*a*b*c*", 0},  // the leading star needs a character before a
        {"_aXbYc_", "*a*b*c*", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PMatch(c.label, c.pat), c.want) << c.label << " ~ " << c.pat;
}

// PMatch answers many-star patterns without the recursion; both must agree.
TEST(HtsTreeMatch, AgreesWithRecursiveMatcher)
{
    std::mt19937 rng(7);
    const char alpha[] = "ab*?";
    for (int n = 0; n < 20000; n++) {
        std::string label, pat;
        int ll = rng() % 8, pl = rng() % 7;
        for (int i = 0; i < ll; i++)
            label += "ab"[rng() % 2];
        for (int i = 0; i < pl; i++)
            pat += alpha[rng() % 4];
        int nonstar = 0;
        for (char ch : pat)
            nonstar += ch != '*';
        if (pat.size() >= 2 && pat.front() == '*' && pat.back() == '*' && pat.size() - nonstar == 2 &&
            pat.find('?') == std::string::npos)
            continue;  // the substring fast path has its own answer for the empty label
        int want = DPMatch(label.c_str(), pat.c_str(), 0, (int)label.size() - nonstar);
        ASSERT_EQ(PMatch(label.c_str(), pat.c_str()), want) << label << " ~ " << pat;
    }
    // Many stars over a long label stay fast; a very long label does not
    // recurse once per character.
    std::string label(400, 'a');
    EXPECT_EQ(PMatch(label.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*b"), 0);
    std::string huge(1 << 20, 'x');
    huge += "-a";
    EXPECT_EQ(PMatch(huge.c_str(), "*-a"), 1);
    EXPECT_EQ(PMatch(huge.c_str(), "x*x"), 0);
}

// The indexed matcher gives PMatch's answers, also where a byte repeats
// often enough to fall back to one scan, and over long labels.
TEST(HtsTreeMatch, LabelMatcherAgreesWithPMatch)
{
    std::mt19937 rng(11);
    const char alpha[] = "ab-+*?";
    LabelMatcher lm;
    for (int n = 0; n < 30000; n++) {
        std::string label, pat;
        int ll = n % 100 == 0 ? 40 + rng() % 2000 : rng() % 12, pl = rng() % 7;
        for (int i = 0; i < ll; i++)
            label += "ab-+"[rng() % 4];
        for (int i = 0; i < pl; i++)
            pat += alpha[rng() % (n % 3 ? 4 : 6)];
        if (n % 2)
            pat = "*" + pat + "*";
        lm.set(label.c_str(), 0);
        ASSERT_EQ(lm.pmatch(pat.c_str()), PMatch(label.c_str(), pat.c_str())) << label << " ~ " << pat;
    }
}

// Questions get ids at load; a question asked again for the same label is
// answered from the first time, and the search reaches SearchTree's leaf.
TEST(HtsTreeMatch, LabelMatcherSearchesAsSearchTree)
{
    MemTrees m("QS \"C-a\" { \"*-a+*\",\"*-e+*\" }\nQS \"L-b\" { \"b^*\" }\n"
               "QS \"R-x\" { \"*+x=*\" }\n"
               "{*}[2]\n{\n0 \"C-a\" -1 -2\n-1 \"L-b\" \"m_1\" \"m_2\"\n-2 \"R-x\" \"m_3\" -3\n"
               "-3 \"L-b\" \"m_4\" \"m_5\"\n}\n"
               "{*}[3]\n{\n0 \"R-x\" \"m_1\" -1\n-1 \"C-a\" \"m_2\" \"m_3\"\n}\n");
    std::string err;
    ASSERT_TRUE(m.load(&err)) << err;
    EXPECT_EQ(m.ts.nquestions, 3);
    EXPECT_EQ(m.ts.qhead[MCP]->id, 1);
    EXPECT_EQ(m.ts.qhead[MCP]->next->next->id, 3);
    const char *labels[] = {"b^y-a+x=z", "c^y-e+x=z", "b^y-o+q=z", "x^y-a+q=z", "b^y-a+q=z", ""};
    LabelMatcher lm;
    for (const char *l : labels) {
        lm.set(l, m.ts.nquestions);
        for (int k = 0; k < 2; k++) {
            const Node *root = NthTree(&m.ts, MCP, k)->root;
            EXPECT_EQ(lm.search(root), SearchTree(l, root)) << l << " " << k;
            EXPECT_EQ(lm.search(root), SearchTree(l, root)) << l << " " << k;  // answered again
        }
    }
    // A question without an id (made after loading) is asked every time.
    Question q{};
    Pattern p{}, tail{};
    std::string pat = "*-a+*";
    p.pat = &pat[0];
    p.next = &tail;
    q.phead = &p;
    q.ptail = &tail;
    lm.set("x-a+y", m.ts.nquestions);
    EXPECT_EQ(lm.qmatch(&q), 1);
    pat = "*-o+*";
    EXPECT_EQ(lm.qmatch(&q), 0);
    EXPECT_EQ(lm.qmatch(nullptr), 0);
}

TEST(HtsTreeTokens, Readers)
{
    std::string text = "  'quoted tok' \"dq,x\" ,abc \t{*}[2]\n\x01 caf\xc3\xa9 x";
    FILE *fp = fmemopen(&text[0], text.size(), "r");
    char buf[HTS_MAXBUFLEN];
    ASSERT_EQ(GetToken(fp, buf), 1);
    EXPECT_STREQ(buf, "quoted tok");
    ASSERT_EQ(GetToken(fp, buf), 1);
    EXPECT_STREQ(buf, "dq,x");
    ASSERT_EQ(GetToken(fp, buf), 1);
    EXPECT_STREQ(buf, ",");
    ASSERT_EQ(GetToken(fp, buf), 1);
    EXPECT_STREQ(buf, "abc");
    ASSERT_EQ(GetToken(fp, buf), 1);
    EXPECT_STREQ(buf, "{*}[2]");
    EXPECT_TRUE(IsTree(buf));
    ASSERT_EQ(GetToken(fp, buf), 1);  // a control character ends an empty token
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(GetTokenJ(fp, buf), 1);  // keeps UTF-8 inside a name
    EXPECT_STREQ(buf, "caf\xc3\xa9");
    ASSERT_EQ(GetToken(fp, buf), 1);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(GetToken(fp, buf), 0);
    fclose(fp);

    std::string bad = "\"never closed";
    fp = fmemopen(&bad[0], bad.size(), "r");
    EXPECT_EQ(GetToken(fp, buf), -1);
    fclose(fp);
    std::string longtok(HTS_MAXBUFLEN, 'x');
    fp = fmemopen(&longtok[0], longtok.size(), "r");
    EXPECT_EQ(GetToken(fp, buf), -1);
    fclose(fp);

    EXPECT_TRUE(IsNum("-12"));
    EXPECT_FALSE(IsNum("mcep_s2_12"));
    EXPECT_EQ(name2num("mcep_s2_12"), 12);
    EXPECT_EQ(name2num("nounderscore"), 0);
    EXPECT_FALSE(IsTree("a]b["));
}

TEST(HtsTreeLoad, HandWrittenFile)
{
    TreeSet ts{};
    InitTreeSet(&ts);
    ts.fp[MCP] = fopen("hts/data/tree-mcep.inf", "r");
    ASSERT_NE(ts.fp[MCP], nullptr);
    LoadTreesFile(&ts, MCP);
    fclose(ts.fp[MCP]);
    ts.fp[MCP] = nullptr;
    ASSERT_EQ(TreeCount(ts, MCP), 3);
    // Placed by order: the second tree serves state 3 although it says [4].
    EXPECT_EQ(NthTree(&ts, MCP, 1)->state, 4);
    EXPECT_EQ(NthTree(&ts, MCP, 2)->state, 3);

    struct Case {
        const char *label;
        int pdf[3];
    } cases[] = {
        {"x^y-a+b=z@1_3", {2, 1, 1}},
        {"x^y-k+b=z@2_3", {4, 1, 1}},
        {"pau^y-i+d=z@1_3", {1, 1, 3}},
        {"pau^y-k+d=z@2_3", {3, 1, 2}},
    };
    for (const Case &c : cases)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(SearchTree(c.label, NthTree(&ts, MCP, k)->root), c.pdf[k]) << c.label << " state " << k + 2;

    Question *q = FindQuestion(&ts, MCP, "C-Vowel");
    int npat = 0;
    for (Pattern *p = q->phead; p != q->ptail; p = p->next)
        npat++;
    EXPECT_EQ(npat, 3);
    EXPECT_EQ(QMatch("x-u+y", q), 1);
    EXPECT_EQ(QMatch("x-o+y", q), 0);
    Node *n = FindNode(NthTree(&ts, MCP, 0)->root, -2);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->quest->qName, "C-a");
    EXPECT_EQ(FindNode(NthTree(&ts, MCP, 0)->root, -7), nullptr);
    FreeTreesFile(&ts, MCP);
    EXPECT_EQ(ts.qhead[MCP], nullptr);
}

TEST(HtsTreeLoad, Forms)
{
    {  // one leaf serves every label; the end token stops reading
        MemTrees t("{*}[2]\n\"dur_s2_7\"\nHTSTREEEND \x01\x02 garbage {", DUR);
        std::string err;
        ASSERT_TRUE(t.load(&err)) << err;
        EXPECT_EQ(TreeCount(t.ts, DUR), 1);
        EXPECT_EQ(SearchTree("anything", NthTree(&t.ts, DUR, 0)->root), 7);
        EXPECT_EQ(SearchTree("", NthTree(&t.ts, DUR, 0)->root), 7);
    }
    {  // negative inner node numbers and a quoted leaf ending in _12
        MemTrees t("QS q { \"a*\" }\n{*}[2] {\n0 q -3 \"x_12\"\n-3 q x_5 x_6\n}\n");
        std::string err;
        ASSERT_TRUE(t.load(&err)) << err;
        const Node *root = NthTree(&t.ts, MCP, 0)->root;
        EXPECT_EQ(root->no->idx, -3);
        EXPECT_EQ(root->yes->pdf, 12);
        EXPECT_EQ(SearchTree("abc", root), 12);
        EXPECT_EQ(SearchTree("bbc", root), 5);
    }
    {  // a question without a list keeps no patterns
        MemTrees t("QS q x\n{*}[2] { 0 q a_1 a_2 }");
        std::string err;
        ASSERT_TRUE(t.load(&err)) << err;
        EXPECT_EQ(SearchTree("abc", NthTree(&t.ts, MCP, 0)->root), 1);
    }
}

TEST(HtsTreeLoad, MalformedTextsFail)
{
    const std::string notree = "LoadTreesFile : there are no trees for mcep !\n";
    struct Case {
        const char *text, *msg;
    } cases[] = {
        {"", nullptr},
        {"QS q { \"a*\" }\n", nullptr},
        {"QS q { \"a*\" ,", nullptr},                      // end inside a pattern list
        {"QS q { \"a*\" }\n{*}[2] { 0 q x_1 -1", nullptr},  // end inside a tree
        {"QS q { \"a*\" }\n{*}[2] { 0 q x_1 -1 }", nullptr},  // node -1 never given
        {"QS q { \"a*\" }\n{*}[2] { 0 q x_1 x_2\n-5 q x_1 x_2 }", nullptr},  // unknown node
        {"QS q { \"a*\" }\n{*}[2] { 0 q -1 -1\n-1 q x_1 x_2 }", nullptr},  // number given twice
        {"QS q { \"a*\" }\n{*}[2] { 0 q x_1 x_2\n0 q x_1 x_2 }", nullptr},  // line given twice
        {"QS q { \"a*\" }\n{*}[2] { 0 q x_0 x_2 }", nullptr},  // leaf without a pdf
        {"QS q { \"a*\" }\n{*}[2] { 0 q 0 x_2 }", nullptr},    // inner child numbered 0
        {"{*}[2]", nullptr},
        {"{*}[2] \"unterminated", nullptr},
        {"{*}[2] { 0 r x_1 x_2 }", " Error ! Cannot find question r ! \n"},
    };
    for (const Case &c : cases) {
        MemTrees t(c.text);
        std::string err;
        EXPECT_FALSE(t.load(&err)) << c.text;
        EXPECT_EQ(err, c.msg ? c.msg : notree) << c.text;
        EXPECT_EQ(t.ts.thead[MCP], nullptr);
    }
}

TEST(HtsTreeLoadDeathTest, EndsProcess)
{
    MemTrees t("QS q { \"a*\" }\n", DUR);
    EXPECT_EXIT(LoadTreesFile(&t.ts, DUR), testing::ExitedWithCode(1),
                "LoadTreesFile : there are no trees for dur ! \n");
    MemTrees u("QS q { \"a*\" }\n", LF0);
    EXPECT_EXIT(LoadTreesFile(&u.ts, LF0), testing::ExitedWithCode(1),
                "LoadTreesFile : there are no trees for lf0 ! \n");
    MemTrees v("QS q { \"a*\" }\n", AP);
    EXPECT_EXIT(LoadTreesFile(&v.ts, AP), testing::ExitedWithCode(1),
                "LoadTreesFile : there are no trees for ap !\n");
}

TEST(HtsTreeLoad, LeavesAgainstModelSet)
{
    // Two emitting states: dur tree, two lf0 and two mcep trees; no ap.
    int nlf0[4] = {0, 0, 2, 2}, nmcep[4] = {0, 0, 4, 1};
    ModelSet ms{};
    ms.nstate = 2;
    ms.ndurpdf = 3;
    ms.nlf0pdf = nlf0;
    ms.nmceppdf = nmcep;

    auto check = [&](const char *dur, const char *lf0, const char *mcep, std::string *err) {
        MemTrees d(dur, DUR), l(lf0, LF0), m(mcep, MCP);
        EXPECT_TRUE(d.load(err) && l.load(err) && m.load(err)) << *err;
        TreeSet ts{};
        ts.thead[DUR] = d.ts.thead[DUR];
        ts.ttail[DUR] = d.ts.ttail[DUR];
        ts.thead[LF0] = l.ts.thead[LF0];
        ts.ttail[LF0] = l.ts.ttail[LF0];
        ts.thead[MCP] = m.ts.thead[MCP];
        ts.ttail[MCP] = m.ts.ttail[MCP];
        return TryCheckTreeLeaves(&ts, &ms, err);
    };
    std::string err;
    EXPECT_TRUE(check("{*}[2] d_3", "{*}[2] l_2 {*}[3] l_1", "{*}[2] m_4 {*}[3] m_1 {*}[4] m_9", &err))
        << err;
    EXPECT_FALSE(check("{*}[2] d_4", "{*}[2] l_2 {*}[3] l_1", "{*}[2] m_4 {*}[3] m_1", &err));
    EXPECT_EQ(err, "LoadModelFiles : the number of duration pdf is irregal !\n");
    EXPECT_FALSE(check("{*}[2] d_1", "{*}[2] l_2 {*}[3] l_1", "{*}[2] m_4 {*}[3] m_2", &err));
    EXPECT_EQ(err, "LoadModelFiles : the number of mcep pdf at state 3 is irregal !\n");
    EXPECT_FALSE(check("{*}[2] d_1", "{*}[2] l_2", "{*}[2] m_4 {*}[3] m_1", &err));
    EXPECT_EQ(err, "LoadTreesFile : there are no trees for lf0 ! \n");
}
