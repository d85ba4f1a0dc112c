// Tree texts of parametric voices: the first byte picks the stream, the rest
// is the text. A loaded text is searched with a few labels (by the plain
// and the indexed matcher, which must agree) and checked against a small
// model set.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hts/tree.h"

using namespace quil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int type = data[0] % 4;
    std::string text((const char *)data + 1, size - 1);
    TreeSet ts{};
    InitTreeSet(&ts);
    ts.fp[type] = fmemopen(&text[0], text.size(), "r");
    if (!ts.fp[type])
        return 0;
    std::string err;
    bool ok = TryLoadTreesFile(&ts, type, &err);
    fclose(ts.fp[type]);
    ts.fp[type] = nullptr;
    if (!ok)
        return 0;
    std::string tail = text.substr(0, 64);
    const char *labels[] = {"", "x^y-a+b=z@1_3", "pau^y-i+d=z@1_3/A:1_2", tail.c_str()};
    // The indexed matcher must reach the leaves SearchTree reaches.
    LabelMatcher lm;
    for (const char *l : labels) {
        lm.set(l, ts.nquestions);
        for (int k = 0;; k++) {
            Tree *t = NthTree(&ts, type, k);
            if (!t || k > 8)
                break;
            if (lm.search(t->root) != SearchTree(l, t->root))
                __builtin_trap();
        }
    }
    int counts[5] = {0, 0, 3, 3, 3};
    ModelSet ms{};
    ms.nstate = 3;
    ms.ndurpdf = 3;
    ms.nlf0pdf = ms.nmceppdf = ms.nappdf = counts;
    (void)TryCheckTreeLeaves(&ts, &ms, &err);
    FreeTreesFile(&ts, type);
    return 0;
}
