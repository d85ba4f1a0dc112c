// Tree texts of a parametric voice, the wildcard matcher and the tree search.
//
// The tree text is outside input: tokens are bounded, an end of text inside
// a question or a tree, a node line for a node that does not exist or was
// already given, and an inner node left without its line all refuse the
// text, so a loaded tree always has a question and two children at every
// inner node and a pdf > 0 at every leaf; the search relies on that.
#include "hts/tree.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quil {

static const char *const _MSG_NOTREE[4] = {
    "LoadTreesFile : there are no trees for dur ! \n",
    "LoadTreesFile : there are no trees for lf0 ! \n",
    "LoadTreesFile : there are no trees for mcep !\n",
    "LoadTreesFile : there are no trees for ap !\n",
};
static const char *const _MSG_NOQUEST = " Error ! Cannot find question %s ! \n";
// Pdf counts of the model set, for leaves past its distributions.
static const char *const _MSG_NDUR = "LoadModelFiles : the number of duration pdf is irregal !\n";
static const char *const _MSG_NPDF[4] = {
    nullptr,
    "LoadModelFiles : the number of lf0 pdf at state %d is irregal !\n",
    "LoadModelFiles : the number of mcep pdf at state %d is irregal !\n",
    "LoadModelFiles : the number of aperiodicity pdf at state %d is irregal !\n",
};

static bool _fail(std::string *err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static bool _fail(std::string *err, const char *fmt, ...)
{
    if (err) {
        char buf[HTS_MAXBUFLEN + 64];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        *err = buf;
    }
    return false;
}

// ---- tokens ----

// The C locale's classes, whatever locale the host has set: tree texts are
// ASCII, and the classification should not depend on the caller.
static inline bool _space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static inline bool _graph(int c)
{
    return c > ' ' && c < 0x7f;
}

// One reader per stream at a time, so the stream needs no locking per byte.
static int _get_token(FILE *fp, char *buf, bool japanese)
{
    buf[0] = '\0';
    int c;
    do
        c = getc_unlocked(fp);
    while (c != EOF && _space(c));
    if (c == EOF)
        return 0;
    bool sq = false, dq = false;
    if (c == '\'') {
        sq = true;
        c = getc_unlocked(fp);
    }
    if (c == '"') {
        dq = true;
        c = getc_unlocked(fp);
    }
    if (c == ',') {
        strcpy(buf, ",");
        return 1;
    }
    int i = 0;
    if (sq || dq) {
        const int close = dq ? '"' : '\'';
        while (c != close) {
            if (c == EOF || i >= HTS_MAXBUFLEN - 1)
                return -1;
            buf[i++] = (char)c;
            c = getc_unlocked(fp);
        }
        if (sq && dq) {
            int d = getc_unlocked(fp);
            if (d != '\'' && d != EOF)
                ungetc(d, fp);
        }
    } else {
        while (c != EOF && (japanese ? !_space(c) : _graph(c))) {
            if (i >= HTS_MAXBUFLEN - 1)
                return -1;
            buf[i++] = (char)c;
            c = getc_unlocked(fp);
        }
    }
    buf[i] = '\0';
    return 1;
}

int GetToken(FILE *fp, char *buf)
{
    return _get_token(fp, buf, false);
}

int GetTokenJ(FILE *fp, char *buf)
{
    return _get_token(fp, buf, true);
}

int IsTree(const char *token)
{
    const char *l = strchr(token, '[');
    return l && strchr(l + 1, ']') ? 1 : 0;
}

int IsNum(const char *token)
{
    for (const char *p = token; *p; p++)
        if (!isdigit((unsigned char)*p) && *p != '-')
            return 0;
    return 1;
}

static int _to_int(long v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

int name2num(const char *token)
{
    const char *u = strrchr(token, '_');
    if (!u)
        return 0;
    return _to_int(strtol(u + 1, nullptr, 10));
}

// ---- matching ----

int DPMatch(const char *str, const char *pat, int pos, int max)
{
    if (pos > max)
        return 0;
    if (*str == '\0' && *pat == '\0')
        return 1;
    if (*pat == '*') {
        if (DPMatch(str + 1, pat, pos + 1, max))
            return 1;
        return DPMatch(str + 1, pat + 1, pos + 1, max);
    }
    if (*str == *pat || *pat == '?') {
        if (DPMatch(str + 1, pat + 1, pos + 1, max + 1))
            return 1;
        if (pat[1] == '*')
            return DPMatch(str + 1, pat + 2, pos + 1, max + 1);
        return 0;
    }
    return 0;
}

// DPMatch(label + i, pat + j, i, max0 + nonstars in pat[0..j)) depends only
// on (i, j), so it is computed row by row from the label's end.
static int _dp_match(const char *label, size_t len, const char *pat, size_t plen, long max0)
{
    char sbuf[2 * 258];
    std::vector<char> hbuf;
    char *nxt = sbuf, *cur = sbuf + 258;
    if (plen + 2 > 258) {
        hbuf.assign(2 * (plen + 2), 0);
        nxt = hbuf.data();
        cur = nxt + plen + 2;
    }
    memset(nxt, 0, plen + 2);  // row len + 1: always past the budget
    for (size_t ii = len + 1; ii-- > 0;) {
        long i = (long)ii;
        char lc = label[ii];
        long ns = 0;
        for (size_t j = 0; j <= plen; j++) {
            char pc = pat[j];
            char r = 0;
            if (i > max0 + ns)
                r = 0;
            else if (lc == '\0' && pc == '\0')
                r = 1;
            else if (pc == '*')
                r = nxt[j] || nxt[j + 1];
            else if (pc != '\0' && (lc == pc || pc == '?'))
                r = nxt[j + 1] || (pat[j + 1] == '*' && nxt[j + 2]);
            cur[j] = r;
            if (pc != '*')
                ns++;
        }
        cur[plen + 1] = 0;
        char *t = nxt;
        nxt = cur;
        cur = t;
    }
    return nxt[0];
}

int PMatch(const char *label, const char *pat)
{
    size_t plen = 0;
    int nq = 0, nstar = 0, nonstar = 0;
    for (; pat[plen]; plen++) {
        if (pat[plen] == '?')
            nq++;
        if (pat[plen] == '*')
            nstar++;
        else
            nonstar++;
    }
    if (nq == 0 && nstar == 2 && pat[0] == '*' && pat[plen - 1] == '*') {
        size_t ml = plen - 2;
        return ml == 0 || memmem(label, strlen(label), pat + 1, ml) ? 1 : 0;
    }
    size_t len = strlen(label);
    long max0 = (long)len - nonstar;
    // The recursion goes one call deep per label character and, with many
    // stars, tries exponentially many splits: short labels with few stars only.
    if (nstar <= 2 && len <= 1024)
        return DPMatch(label, pat, 0, (int)max0);
    return _dp_match(label, len, pat, plen, max0);
}

int QMatch(const char *label, const Question *q)
{
    if (!q)
        return 0;
    for (const Pattern *p = q->phead; p && p != q->ptail; p = p->next)
        if (PMatch(label, p->pat))
            return 1;
    return 0;
}

void LabelMatcher::set(const char *label, int questions)
{
    label_ = label;
    len_ = strlen(label);
    for (int c = 0; c < 256; c++)
        first_[c] = -1, count_[c] = 0;
    next_.assign(len_, -1);
    // Chains of equal bytes, each in order of position.
    for (size_t i = len_; i-- > 0;) {
        const unsigned char c = (unsigned char)label[i];
        next_[i] = first_[c];
        first_[c] = (int)i;
        count_[c]++;
    }
    answer_.assign(questions > 0 ? (size_t)questions + 1 : 1, -1);
}

int LabelMatcher::pmatch(const char *pat) const
{
    size_t plen = 0, stars = 0, wild = 0;
    for (; pat[plen]; plen++) {
        if (pat[plen] == '*')
            stars++;
        if (pat[plen] == '?')
            wild++;
    }
    // "*text*": PMatch's own substring rule; "text*": a prefix.
    const bool sub = wild == 0 && stars == 2 && plen >= 2 && pat[0] == '*' && pat[plen - 1] == '*';
    const bool pre = wild == 0 && stars == 1 && plen >= 2 && pat[plen - 1] == '*';
    if (pre) {
        const size_t m = plen - 1;
        return len_ >= m && memcmp(label_, pat, m) == 0 ? 1 : 0;
    }
    if (!sub)
        return PMatch(label_, pat);
    const char *x = pat + 1;
    const size_t m = plen - 2;
    if (m == 0)
        return 1;
    if (m > len_)
        return 0;
    // The text's rarest byte in the label anchors the comparisons; a byte
    // that the label lacks settles it at once.
    size_t anchor = 0;
    for (size_t i = 0; i < m; i++) {
        const int n = count_[(unsigned char)x[i]];
        if (n == 0)
            return 0;
        if (n < count_[(unsigned char)x[anchor]])
            anchor = i;
    }
    // A byte that occurs often would cost more than one scan of the label.
    if (count_[(unsigned char)x[anchor]] > 16)
        return memmem(label_, len_, x, m) ? 1 : 0;
    for (int at = first_[(unsigned char)x[anchor]]; at >= 0; at = next_[at]) {
        if ((size_t)at < anchor)
            continue;
        const size_t from = (size_t)at - anchor;
        if (from + m > len_)
            break;
        size_t i = 0;
        while (i < m && label_[from + i] == x[i])
            i++;
        if (i == m)
            return 1;
    }
    return 0;
}

int LabelMatcher::qmatch(const Question *q)
{
    if (!q)
        return 0;
    const bool keep = q->id > 0 && (size_t)q->id < answer_.size();
    if (keep && answer_[q->id] >= 0)
        return answer_[q->id];
    int r = 0;
    for (const Pattern *p = q->phead; p && p != q->ptail; p = p->next)
        if (pmatch(p->pat)) {
            r = 1;
            break;
        }
    if (keep)
        answer_[q->id] = (signed char)r;
    return r;
}

int LabelMatcher::search(const Node *root)
{
    const Node *n = root;
    if (!n)
        return 0;
    while (n->pdf <= 0) {
        n = qmatch(n->quest) ? n->yes : n->no;
        if (!n)
            return 0;
    }
    return n->pdf;
}

int SearchTree(const char *label, const Node *root)
{
    const Node *n = root;
    if (!n)
        return 0;
    while (n->pdf <= 0) {
        n = QMatch(label, n->quest) ? n->yes : n->no;
        if (!n)
            return 0;
    }
    return n->pdf;
}

// ---- lists ----

static Question *_find_question(const TreeSet *ts, int type, const char *name)
{
    for (Question *q = ts->qhead[type]; q && q != ts->qtail[type]; q = q->next)
        if (q->qName && strcmp(q->qName, name) == 0)
            return q;
    return nullptr;
}

Question *FindQuestion(const TreeSet *ts, int type, const char *name)
{
    Question *q = _find_question(ts, type, name);
    if (!q) {
        fprintf(stderr, _MSG_NOQUEST, name);
        exit(1);
    }
    return q;
}

Node *FindNode(Node *node, int idx)
{
    std::vector<Node *> stack;
    if (node)
        stack.push_back(node);
    while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
        if (n->idx == idx)
            return n;
        // yes-subtree first
        if (n->no)
            stack.push_back(n->no);
        if (n->yes)
            stack.push_back(n->yes);
    }
    return nullptr;
}

static void _free_tree(Node *root)
{
    std::vector<Node *> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
        if (n->no)
            stack.push_back(n->no);
        if (n->yes)
            stack.push_back(n->yes);
        free(n);
    }
}

void InitTreeSet(TreeSet *ts)
{
    for (int i = 0; i < 4; i++)
        ts->fp[i] = nullptr;
}

void FreeTreesFile(TreeSet *ts, int type)
{
    for (Question *q = ts->qhead[type]; q;) {
        Question *next = q->next;
        for (Pattern *p = q->phead; p;) {
            Pattern *pn = p->next;
            free(p->pat);
            free(p);
            p = pn;
        }
        free(q->qName);
        free(q);
        q = next;
    }
    for (Tree *t = ts->thead[type]; t;) {
        Tree *next = t->next;
        _free_tree(t->root);
        free(t);
        t = next;
    }
    ts->qhead[type] = ts->qtail[type] = nullptr;
    ts->thead[type] = ts->ttail[type] = nullptr;
}

Tree *NthTree(const TreeSet *ts, int type, int k)
{
    for (Tree *t = ts->thead[type]; t && t != ts->ttail[type]; t = t->next, k--)
        if (k == 0)
            return t;
    return nullptr;
}

// ---- loading ----

namespace {
struct _Loader {
    TreeSet *ts;
    int type;
    FILE *fp;
    std::string *err;
    char buf[HTS_MAXBUFLEN];
    // Questions by name (the first of a name wins, as in the list).
    std::unordered_map<std::string, Question *> byname;

    bool malformed() { return _fail(err, "%s", _MSG_NOTREE[type]); }

    bool token(bool j = false) { return _get_token(fp, buf, j) == 1; }

    bool question()
    {
        Question *q = ts->qtail[type];
        q->phead = q->ptail = (Pattern *)memcalloc(1, sizeof(Pattern));
        if (!token(true))
            return malformed();
        q->qName = memdupn(buf, strlen(buf));
        q->id = ++ts->nquestions;
        byname.emplace(q->qName, q);
        if (!token())
            return malformed();
        if (strcmp(buf, "{") == 0) {
            do {
                if (!token())
                    return malformed();
                Pattern *p = q->ptail;
                p->pat = memdupn(buf, strlen(buf));
                p->next = (Pattern *)memcalloc(1, sizeof(Pattern));
                q->ptail = p->next;
                if (!token())
                    return malformed();
            } while (strcmp(buf, "}") != 0);
        }
        q->next = (Question *)memcalloc(1, sizeof(Question));
        ts->qtail[type] = q->next;
        return true;
    }

    // A child of a node line: an inner node (node number) or a leaf.
    bool child(Node **slot, std::unordered_map<int, Node *> *open, std::unordered_set<int> *seen)
    {
        Node *n = (Node *)memcalloc(1, sizeof(Node));
        *slot = n;
        if (IsNum(buf)) {
            long v = strtol(buf, nullptr, 10);
            // 0 is the root's and the leaves' number; a number given twice
            // would leave one of its nodes without a line.
            if (v == 0 || v > INT_MAX || v < INT_MIN || !seen->insert((int)v).second)
                return malformed();
            n->idx = (int)v;
            (*open)[n->idx] = n;
        } else {
            n->pdf = name2num(buf);
            if (n->pdf <= 0)
                return malformed();
        }
        return true;
    }

    bool tree()
    {
        Tree *t = ts->ttail[type];
        t->state = _to_int(strtol(strchr(buf, '[') + 1, nullptr, 10));
        t->root = (Node *)memcalloc(1, sizeof(Node));
        t->next = (Tree *)memcalloc(1, sizeof(Tree));
        ts->ttail[type] = t->next;
        if (!token())
            return malformed();
        if (strcmp(buf, "{") != 0) {
            t->root->pdf = name2num(buf);
            return t->root->pdf > 0 ? true : malformed();
        }
        std::unordered_map<int, Node *> open{{0, t->root}};
        std::unordered_set<int> seen{0};
        char name[HTS_MAXBUFLEN];
        for (;;) {
            if (!token())
                return malformed();
            if (strcmp(buf, "}") == 0)
                break;
            int idx = _to_int(strtol(buf, nullptr, 10));
            if (!token(true))
                return malformed();
            strcpy(name, buf);
            auto it = open.find(idx);
            if (it == open.end())
                return malformed();
            Node *n = it->second;
            open.erase(it);
            auto q = byname.find(name);
            n->quest = q == byname.end() ? nullptr : q->second;
            if (!n->quest)
                return _fail(err, _MSG_NOQUEST, name);
            if (!token() || !child(&n->no, &open, &seen))
                return malformed();
            if (!token() || !child(&n->yes, &open, &seen))
                return malformed();
        }
        return open.empty() ? true : malformed();
    }

    bool run()
    {
        ts->qhead[type] = ts->qtail[type] = (Question *)memcalloc(1, sizeof(Question));
        ts->thead[type] = ts->ttail[type] = (Tree *)memcalloc(1, sizeof(Tree));
        for (;;) {
            int r = _get_token(fp, buf, false);
            if (r == 0)
                break;
            if (r < 0)
                return malformed();
            if (strcmp(buf, "HTSTREEEND") == 0)
                break;
            if (strcmp(buf, "QS") == 0) {
                if (!question())
                    return false;
            } else if (IsTree(buf)) {
                if (!tree())
                    return false;
            }
        }
        if (ts->thead[type] == ts->ttail[type])
            return malformed();
        return true;
    }
};
}  // namespace

bool TryLoadTreesFile(TreeSet *ts, int type, std::string *err)
{
    if (type < 0 || type > 3)
        return false;
    _Loader ld{ts, type, ts->fp[type], err, {}, {}};
    if (ld.fp && ld.run())
        return true;
    if (!ld.fp)
        ld.malformed();
    FreeTreesFile(ts, type);
    return false;
}

void LoadTreesFile(TreeSet *ts, int type)
{
    std::string err;
    if (!TryLoadTreesFile(ts, type, &err))
        diewith(err);
}

// ---- leaves against the model set ----

static bool _leaves_within(const Node *root, int npdf)
{
    std::vector<const Node *> stack{root};
    while (!stack.empty()) {
        const Node *n = stack.back();
        stack.pop_back();
        if (!n)
            return false;
        if (n->pdf > 0) {
            if (n->pdf > npdf)
                return false;
            continue;
        }
        stack.push_back(n->no);
        stack.push_back(n->yes);
    }
    return true;
}

bool TryCheckTreeLeaves(const TreeSet *ts, const ModelSet *ms, std::string *err)
{
    Tree *t = NthTree(ts, DUR, 0);
    if (!t)
        return _fail(err, "%s", _MSG_NOTREE[DUR]);
    if (!_leaves_within(t->root, ms->ndurpdf))
        return _fail(err, "%s", _MSG_NDUR);
    const int *counts[4] = {nullptr, ms->nlf0pdf, ms->nmceppdf, ms->nappdf};
    for (int type = LF0; type <= AP; type++) {
        if (type == AP && !ms->nappdf)
            continue;
        for (int k = 0; k < ms->nstate; k++) {
            t = NthTree(ts, type, k);
            if (!t)
                return _fail(err, "%s", _MSG_NOTREE[type]);
            int npdf = counts[type] ? counts[type][k + 2] : 0;
            if (!_leaves_within(t->root, npdf))
                return _fail(err, _MSG_NPDF[type], k + 2);
        }
    }
    return true;
}

void CheckTreeLeaves(const TreeSet *ts, const ModelSet *ms)
{
    std::string err;
    if (!TryCheckTreeLeaves(ts, ms, &err))
        diewith(err);
}

}  // namespace quil
