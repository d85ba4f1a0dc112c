// Arbitrary bytes as the seventeen files of a parametric model directory
// (pieces split at "\n@@\n": trees, distributions, windows, GV), loaded by
// the reporting form of the directory loader, which refuses rather than
// ends the process. A loaded voice must give a parametric utterance.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "hts/htsspurt.h"
#include "hts/htsvoice.h"

static const char *const _FILES[17] = {
    "tree-duration.inf", "tree-logF0.inf", "tree-mcep.inf", "tree-bndap.inf", "duration.pdf", "logF0.pdf",
    "mcep.pdf",          "bndap.pdf",      "logF0_d1.win",  "logF0_d2.win",   "mcep_d1.win",  "mcep_d2.win",
    "bndap_d1.win",      "bndap_d2.win",   "gv-lf0.pdf",    "gv-mcep.pdf",    "gv-bndap.pdf"};

static std::string _made;

static void _remove()
{
    for (const char *f : _FILES)
        unlink((_made + "/" + f).c_str());
    rmdir(_made.c_str());
}

static const std::string &_dir()
{
    static std::string d = [] {
        char t[] = "/tmp/fuzz_htsdir.XXXXXX";
        if (!mkdtemp(t))
            return std::string();
        _made = t;
        atexit(_remove);
        return _made;
    }();
    return d;
}

static void _put(const std::string &path, const char *p, size_t n)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (n && fwrite(p, 1, n, f) != n)
        abort();
    fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = _dir();
    if (dir.empty() || size > (1 << 16))
        return 0;
    std::string in((const char *)data, size);
    size_t at = 0;
    for (int k = 0; k < 17; k++) {
        size_t next = at <= in.size() ? in.find("\n@@\n", at) : std::string::npos;
        size_t end = next == std::string::npos ? in.size() : next;
        std::string path = dir + "/" + _FILES[k];
        if (at <= in.size())
            _put(path, in.data() + at, end - at);
        else
            unlink(path.c_str()); /* a file the input lacks is missing */
        at = next == std::string::npos ? in.size() + 1 : next + 4;
    }
    ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
    std::string err;
    if (quil::TryHtsvoiceLoad(hv, dir.c_str(), (int)dir.size(), &err) == 1) {
        ZEVA_htsspurt *hs = ZEVA_htsspurt_new(hv);
        if (!hs)
            __builtin_trap();
        ZEVA_htsspurt_delete(hs);
    }
    ZEVA_htsvoice_delete(hv);
    return 0;
}
