// Decision trees of a parametric voice: the tree text of each model stream
// (questions made of wildcard patterns, then trees), and the search that
// takes a full-context label to a leaf's pdf number.
//
// Lists end in an empty record (the tail); iteration runs from head up to,
// not including, the tail. An empty list has head == tail.
#ifndef QUIL_HTS_TREE_H
#define QUIL_HTS_TREE_H

#include <cstdio>
#include <string>
#include <vector>

#include "hts/misc.h"
#include "hts/model.h"

namespace quil {

// Longest token of a tree text, NUL included.
enum { HTS_MAXBUFLEN = 1024 };

struct _Pattern {
    char *pat;
    _Pattern *next;
};
typedef _Pattern Pattern;

struct _Question {
    char *qName;
    Pattern *phead;
    Pattern *ptail;
    _Question *next;
    int id;  // 1.. within its tree set, given by the loader; 0 for none
};
typedef _Question Question;

struct _Node {
    int idx;  // node number of the text; 0 for the root and for leaves
    int pdf;  // > 0 in a leaf, 0 in an inner node
    _Node *yes;
    _Node *no;
    Question *quest;
};
typedef _Node Node;

struct _Tree {
    int state;  // bracketed number of the tree's name (not used to place it)
    _Tree *next;
    Node *root;
};
typedef _Tree Tree;

struct _TreeSet {
    Question *qhead[4];
    Question *qtail[4];
    Tree *thead[4];
    Tree *ttail[4];
    FILE *fp[4];  // tree texts by Mtype during loading
    int nquestions;  // question ids given so far (over all streams)
};
typedef _TreeSet TreeSet;

void InitTreeSet(TreeSet *ts);

// Reads the stream's tree text from ts->fp[type]. A text without any tree,
// a truncated or malformed text, or a tree naming an undefined question ends
// the process (status 1) with its message.
void LoadTreesFile(TreeSet *ts, int type);
// The same, reporting failure: false with the message in *err and nothing
// of the stream kept.
bool TryLoadTreesFile(TreeSet *ts, int type, std::string *err);

// Leaves that the model set can serve: the first tree of dur and the first
// nstate trees of lf0, mcep and (when the set has one) ap must exist, and
// their leaves must name pdfs that exist. Trees past nstate are unused.
// CheckTreeLeaves ends the process (status 1) with the message of the
// count concerned.
void CheckTreeLeaves(const TreeSet *ts, const ModelSet *ms);
bool TryCheckTreeLeaves(const TreeSet *ts, const ModelSet *ms, std::string *err);

// The k-th tree of a stream (k from 0), null when there is none.
Tree *NthTree(const TreeSet *ts, int type, int k);

int SearchTree(const char *label, const Node *root);
int QMatch(const char *label, const Question *q);
int PMatch(const char *label, const char *pat);
// The recursive matcher as the trees define it; PMatch gives the same
// answers in time linear in label length times pattern length.
int DPMatch(const char *str, const char *pat, int pos, int max);

// One label against many trees: the label is indexed once (its length and
// where each byte occurs), so a pattern of the form "*text*" or "text*"
// is checked where its first byte occurs instead of by scanning the whole
// label, and each question is answered at most once per label. The
// answers are those of PMatch, QMatch and SearchTree.
class LabelMatcher {
public:
    // questions: the tree set's question count (ids above it are not kept).
    void set(const char *label, int questions);
    int pmatch(const char *pat) const;
    int qmatch(const Question *q);
    int search(const Node *root);

private:
    const char *label_ = nullptr;
    size_t len_ = 0;
    int first_[256], count_[256];
    std::vector<int> next_;
    std::vector<signed char> answer_;  // by question id: -1 not asked yet
};

Question *FindQuestion(const TreeSet *ts, int type, const char *name);
Node *FindNode(Node *node, int idx);

void FreeTreesFile(TreeSet *ts, int type);

// Token readers: 1 for a token in buf (HTS_MAXBUFLEN bytes), 0 at the end
// of the text, -1 for a malformed token (too long, unterminated quote).
int GetToken(FILE *fp, char *buf);
int GetTokenJ(FILE *fp, char *buf);
int IsTree(const char *token);
int IsNum(const char *token);
int name2num(const char *token);

}  // namespace quil

#endif
