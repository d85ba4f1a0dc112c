/* The generated parametric example voice. Leaves: 1 is the silence (and
   any phone the trees do not name), then for each phone p one leaf, and
   one more per right neighbour it splits on. */
#include "apps/example/example_htsvoice.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "apps/example/example_voice.h"
#include "hts/htsfeat.h"
#include "hts/htsvoice.h"

namespace {

// Builds a complete parametric voice in memory from the example phone table and passes it to the
// voice loader through a temporary file. _layout numbers the leaves once; the trees name those
// numbers and the parameter tables store their records in the same order, so the two must change
// together. example_htsvoice_object joins trees, tables, windows, variances and settings in a
// fixed block order, _tpdb wraps them in a container, and example_htsvoice_new writes, loads and
// deletes the file.
const int NSTATE = 5;

// Appends raw bytes in the host's byte order, 4 for i and f and 8 for d. Returning the buffer
// allows chained calls.
struct Bytes {
    std::string b;
    Bytes &i(int32_t v)
    {
        b.append((const char *)&v, 4);
        return *this;
    }
    Bytes &f(float v)
    {
        b.append((const char *)&v, 4);
        return *this;
    }
    Bytes &d(double v)
    {
        b.append((const char *)&v, 8);
        return *this;
    }
};

/* One leaf: the centre phone (-1 silence) and the right neighbour (-1 any). */
struct Leaf {
    int p, r;
};

struct Layout {
    std::vector<ExamplePhone> ph;
    std::vector<Leaf> leaves; /* leaf k + 1 */
    std::vector<std::vector<int>> by_phone; /* leaf numbers of phone p: [0] any, then neighbours */
    int contexts;
};

// The size after each push is the new leaf's number. Two phones with one context give leaf 1 for
// silence, 2 and 3 for phone 0 (any neighbour, then phone 0), 4 and 5 for phone 1. Neighbours come
// from the start of the phone table.
Layout _layout(int contexts)
{
    Layout L;
    L.ph = example_voice_phones();
    L.contexts = contexts < 0 ? 0 : contexts;
    L.leaves.push_back({-1, -1});
    L.by_phone.resize(L.ph.size());
    for (int p = 0; p < (int)L.ph.size(); p++) {
        L.leaves.push_back({p, -1});
        L.by_phone[p].push_back((int)L.leaves.size());
        for (int c = 0; c < L.contexts; c++) {
            L.leaves.push_back({p, c % (int)L.ph.size()});
            L.by_phone[p].push_back((int)L.leaves.size());
        }
    }
    return L;
}

// The signs around each name must match the separators that example_htsmgr_add sets for p2, p3 and
// p4.
std::string _questions(const Layout &L)
{
    std::string q;
    for (const ExamplePhone &p : L.ph) {
        q += std::string("QS \"C-") + p.name + "\" { \"*-" + p.name + "+*\" }\n";
        q += std::string("QS \"R-") + p.name + "\" { \"*+" + p.name + "=*\" }\n";
    }
    q += "QS \"C-sil\" { \"*-xx+*\" }\n\n";
    return q;
}

/* A chain on the centre phone; a phone with neighbours chains on them. */
std::string _tree(const Layout &L, const char *stream, int state)
{
    // A node line holds number, question, no branch, yes branch. For phones a and b with one
    // context: 0 C-a leads to -1 or -2, -1 C-b to leaf 1 or -3, -2 R-a to leaf 2 or 3, -3 R-a to
    // leaf 4 or 5.
    const std::string s = std::to_string(state);
    auto leaf = [&](int k) { return std::string("\"") + stream + "_s" + s + "_" + std::to_string(k) + "\""; };
    const int np = (int)L.ph.size();
    std::string t = "{*}[" + s + "]\n{\n";
    int next = np; /* first free node number after the centre chain */
    std::string sub;
    for (int p = 0; p < np; p++) {
        std::string no = p + 1 < np ? "-" + std::to_string(p + 1) : leaf(1);
        std::string yes;
        if (L.contexts == 0) {
            yes = leaf(L.by_phone[p][0]);
        } else {
            // The centre chain uses the first np numbers, so each phone's neighbour chain takes
            // the next free run of contexts numbers. Appending sub last keeps the lines in number
            // order.
            yes = "-" + std::to_string(next);
            for (int c = 0; c < L.contexts; c++) {
                const int id = next + c;
                std::string cno = c + 1 < L.contexts ? "-" + std::to_string(id + 1) : leaf(L.by_phone[p][0]);
                sub += "-" + std::to_string(id) + " \"R-" + L.ph[L.leaves[L.by_phone[p][c + 1] - 1].r].name +
                       "\" " + cno + " " + leaf(L.by_phone[p][c + 1]) + "\n";
            }
            next += L.contexts;
        }
        t += (p == 0 ? std::string("0") : "-" + std::to_string(p)) + " \"C-" + L.ph[p].name + "\" " + no + " " +
             yes + "\n";
    }
    return t + sub + "}\n";
}

std::string _trees(const Layout &L, const char *stream, bool per_state)
{
    std::string t = _questions(L);
    // Emitting states count from 2, as in HTK. Durations need a single tree because one record
    // covers the five states.
    if (per_state)
        for (int j = 2; j <= NSTATE + 1; j++)
            t += _tree(L, stream, j);
    else
        t += _tree(L, stream, 2);
    return t + "HTSTREEEND\n";
}

/* Natural-log amplitude of phone p's spectral envelope at f Hz. */
double _envelope(const Layout &L, int p, double f)
{
    if (p < 0)
        return std::log(3.0);
    const ExamplePhone &x = L.ph[p];
    // A bump is 1 at c and falls to 1 / e at a distance of w Hz.
    auto bump = [&](double c, double w) { return std::exp(-std::pow((f - c) / w, 2.0)); };
    if (!x.voiced && x.f1 <= 0.0f) /* voiceless: high-frequency noise */
        return std::log(2500.0 * x.gain) + 2.0 * bump(5000.0, 1800.0) - 0.5;
    return std::log(5000.0 * x.gain) + 1.8 * (x.f1 > 0 ? bump(x.f1, 150.0) : 0.0) +
           1.3 * (x.f2 > 0 ? bump(x.f2, 220.0) : 0.0) + 0.8 * bump(2700.0, 300.0) - 0.45 * f / 1000.0;
}

/* Mel-cepstrum of an envelope: a cosine series over the warped frequency. */
std::vector<double> _mcep(const Layout &L, int p, int r, int order, double alpha, double fs)
{
    const int K = 512;
    std::vector<double> logs(K + 1);
    for (int k = 0; k <= K; k++) {
        const double b = M_PI * k / K;
        // Maps the evenly spaced warped frequency b back to a linear one, with 0 and pi fixed. For
        // alpha 0.42 and fs 16000, b = pi / 2 reads the envelope near 1975 Hz instead of 4000.
        const double w = b - 2.0 * std::atan(alpha * std::sin(b) / (1.0 + alpha * std::cos(b)));
        const double f = w * fs / (2.0 * M_PI);
        double v = _envelope(L, p, f);
        // A 15% share of the neighbour's log envelope sets a context leaf apart from the phone's
        // general one.
        if (r >= 0)
            v = 0.85 * v + 0.15 * _envelope(L, r, f);
        logs[k] = v;
    }
    std::vector<double> c(order + 1, 0.0);
    for (int m = 0; m <= order; m++) {
        double s = 0.0;
        for (int k = 0; k <= K; k++)
            s += (k == 0 || k == K ? 0.5 : 1.0) * logs[k] * std::cos(m * M_PI * k / K);
        // Trapezoid sum over 0 .. pi. A flat envelope of log 3 gives c[0] = log 3 and the others
        // about 0; doubling those others lets the plain cosine series rebuild the log envelope.
        c[m] = s / K * (m == 0 ? 1.0 : 2.0);
    }
    return c;
}

/* Frames of phone p per state. */
float _state_dur(const Layout &L, int p, int j)
{
    static const float share[NSTATE] = {0.15f, 0.2f, 0.3f, 0.2f, 0.15f};
    // Duration in seconds over 5 ms frames. A phone of 0.02 s has 4 frames, and the shares 0.6,
    // 0.8, 1.2, 0.8, 0.6 are raised to 1, 1, 1.2, 1, 1.
    const float total = p < 0 ? 20.0f : L.ph[p].dur / 0.005f;
    return std::max(1.0f, total * share[j]);
}

bool _voiced(const Layout &L, int p) { return p >= 0 && L.ph[p].voiced; }

// Writes order + 1 means, then as many variances, as doubles where the other tables use floats;
// mean must hold at least order + 1 values.
std::string _gv(int order, const std::vector<double> &mean, double var)
{
    Bytes b;
    for (int k = 0; k <= order; k++)
        b.d(mean[k]);
    for (int k = 0; k <= order; k++)
        b.d(var);
    return b.b;
}

// A block is its 4-byte length followed by its bytes. There are no names, so a block is identified
// by its position alone.
std::string _blocks(const std::vector<std::string> &blocks)
{
    Bytes b;
    for (const std::string &x : blocks) {
        b.i((int32_t)x.size());
        b.b += x;
    }
    return b.b;
}

std::string _tpdb(const std::string &object)
{
    const std::string key = "TPOBJ_HTSVOICE:example";
    std::string head = "CREATED = quil_say\nMAINDB_SIZE = " + std::to_string(object.size() + 4) + "\n";
    // 33 is the 25-byte signature plus two 4-byte integers, so off points at the length stored
    // before the object. Changing the signature's length means changing this number.
    const int off = 33 + (int)head.size();
    std::string index = key + " = " + std::to_string(off) + "\n1\n";
    Bytes b;
    b.b = "TARNWICK TPDATABASE v 1.0";
    b.i(1).i((int32_t)head.size());
    b.b += head;
    b.i((int32_t)object.size());
    b.b += object;
    b.i((int32_t)index.size());
    b.b += index;
    return b.b;
}

}  // namespace

int example_htsmgr_add(ZEVA_voice *voice)
{
    static const char *const fields[][2] = {{"p0", ""}, {"p1", "^"}, {"p2", "-"},      {"p3", "+"},
                                            {"p4", "="}, {"str_sp2", "@"}, {"bnd_w", "/"}, {"X", "|"}};
    const int n = (int)(sizeof fields / sizeof fields[0]);
    if (!ZEVA_htsmgr_add_htsmgr(voice, n))
        return 0;
    for (int k = 0; k < n; k++)
        if (!ZEVA_htsmgr_set_feat(voice, fields[k][0], (int32_t)strlen(fields[k][0]), fields[k][1],
                                  (int32_t)strlen(fields[k][1]), 0, 9))
            return 0;
    return 1;
}

std::string example_htsvoice_object(const ExampleHtsOptions &opt)
{
    const Layout L = _layout(opt.contexts);
    const int nl = (int)L.leaves.size();
    const int M = opt.mcep_order, A = opt.bands;
    const double fs = opt.srate;
    std::vector<std::string> blocks;
    // Trees come first, in the order of the tables that follow: duration, lf0, mcep, ap.
    blocks.push_back(_trees(L, "dur", false));
    blocks.push_back(_trees(L, "lf0", true));
    blocks.push_back(_trees(L, "mcep", true));
    blocks.push_back(_trees(L, "ap", true));

    Bytes dur;
    dur.i(NSTATE).i(nl);
    for (const Leaf &lf : L.leaves) {
        // Each leaf stores five means, then five variances. Leaves with a neighbour run 5%
        // shorter.
        for (int j = 0; j < NSTATE; j++)
            dur.f(_state_dur(L, lf.p, j) * (lf.r >= 0 ? 0.95f : 1.0f));
        for (int j = 0; j < NSTATE; j++)
            dur.f(1.0f);
    }
    blocks.push_back(dur.b);

    Bytes lf0;
    lf0.i(3);
    for (int j = 0; j < NSTATE; j++)
        lf0.i(nl);
    for (int j = 0; j < NSTATE; j++)
        for (const Leaf &lf : L.leaves) {
            const bool v = _voiced(L, lf.p);
            const float pitch = lf.p >= 0 ? L.ph[lf.p].pitch : 1.0f;
            // Pitch falls through the phone: with a pitch factor of 1 the states run from 124.8
            // down to 115.2 Hz. Silence also gets a finite mean, though its voiced weight is 0.
            const float mean = (float)std::log(120.0 * pitch * (1.04 - 0.02 * j));
            // Static value and two dynamic ones, each as mean, variance, voiced weight and
            // unvoiced weight.
            for (int s = 0; s < 3; s++)
                lf0.f(s == 0 ? mean : 0.0f).f(s == 0 ? 0.01f : 0.001f).f(v ? 1.0f : 0.0f).f(v ? 0.0f : 1.0f);
        }
    blocks.push_back(lf0.b);

    std::vector<std::vector<double>> mc(nl);
    std::vector<double> mean_mc(M + 1, 0.0), var_mc(M + 1, 0.0);
    for (int k = 0; k < nl; k++) {
        mc[k] = _mcep(L, L.leaves[k].p, L.leaves[k].r, M, opt.alpha, fs);
        for (int d = 0; d <= M; d++)
            mean_mc[d] += mc[k][d] / nl;
    }
    // A second pass, because the variance needs the finished mean over all leaves.
    for (int k = 0; k < nl; k++)
        for (int d = 0; d <= M; d++)
            var_mc[d] += std::pow(mc[k][d] - mean_mc[d], 2.0) / nl;
    Bytes mcep;
    mcep.i(3 * (M + 1));
    for (int j = 0; j < NSTATE; j++)
        mcep.i(nl);
    for (int j = 0; j < NSTATE; j++)
        for (int k = 0; k < nl; k++) {
            // The spectrum is the same in each state, so mc is reused; dynamic means are 0, and
            // the means precede the variances.
            for (int d = 0; d < 3 * (M + 1); d++)
                mcep.f(d <= M ? (float)mc[k][d] : 0.0f);
            for (int d = 0; d < 3 * (M + 1); d++)
                mcep.f(d <= M ? 0.02f : 0.002f);
        }
    blocks.push_back(mcep.b);

    Bytes ap;
    ap.i(3 * A);
    for (int j = 0; j < NSTATE; j++)
        ap.i(nl);
    for (int j = 0; j < NSTATE; j++)
        for (const Leaf &lf : L.leaves) {
            const bool v = _voiced(L, lf.p);
            for (int d = 0; d < 3 * A; d++) {
                // Voiced statics rise evenly over the bands: for A = 5 they are -30, -24, -18,
                // -12, -6. A single band would divide by zero and takes x = 0 instead.
                const double x = A > 1 ? (double)d / (A - 1) : 0.0;
                ap.f(d < A ? (float)(v ? -30.0 + 24.0 * x : -1.0) : 0.0f);
            }
            for (int d = 0; d < 3 * A; d++)
                ap.f(d < A ? 1.0f : 0.1f);
        }
    blocks.push_back(ap.b);

    Bytes win;
    // Two three-point windows, a central first difference and a second difference, repeated for
    // each of the three streams.
    for (float x : {-0.5f, 0.0f, 0.5f, 1.0f, -2.0f, 1.0f})
        win.f(x);
    for (int s = 0; s < 3; s++)
        blocks.push_back(win.b);
    std::vector<double> gv_lf0(1, 0.02), gv_ap(A, 4.0);
    // Keeps a coefficient that hardly differs between leaves from getting a variance of zero.
    for (double &v : var_mc)
        v = std::max(v, 1e-4);
    blocks.push_back(_gv(0, gv_lf0, 1e-4));
    blocks.push_back(_gv(M, var_mc, 1e-4));
    blocks.push_back(_gv(A - 1, gv_ap, 1.0));
    char conf[256];
    snprintf(conf, sizeof conf, "SAMPLINGRATE = %d\nALPHA = %.3f\ngv = %d\nstraight = %d\ntransform = log\n",
             opt.srate, (double)opt.alpha, opt.gv ? 1 : 0, opt.straight ? 1 : 0);
    blocks.push_back(conf);
    blocks.push_back("");
    blocks.push_back("");
    return _blocks(blocks);
}

bool example_htsvoice_write_tpdb(const ExampleHtsOptions &opt, const std::string &path)
{
    const std::string bytes = _tpdb(example_htsvoice_object(opt));
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and a failed flush
    // also counts as failure.
    return fclose(fp) == 0 && ok;
}

// On failure returns null with the reason in error, which must not be null; on success error is
// left untouched and the caller owns the voice.
ZEVA_htsvoice *example_htsvoice_new(const ExampleHtsOptions &opt, std::string *error)
{
    if (opt.srate < 8000 || opt.mcep_order < 1 || opt.bands < 1 || opt.contexts < 0) {
        *error = "parametric options";
        return nullptr;
    }
    // A writable array, since mkstemp puts the chosen name into it.
    char tmpl[] = "/tmp/quil_htsvoice_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) {
        *error = "no temporary file";
        return nullptr;
    }
    close(fd);
    ZEVA_htsvoice *hv = nullptr;
    if (example_htsvoice_write_tpdb(opt, tmpl)) {
        hv = ZEVA_htsvoice_new_empty();
        if (!ZEVA_htsvoice_load_tpdb(hv, tmpl)) {
            ZEVA_htsvoice_delete(hv);
            hv = nullptr;
            *error = "the parametric voice did not load";
        }
    } else {
        *error = "cannot write the parametric voice";
    }
    // Runs after loading and on failure too, so a partly written file does not stay behind.
    unlink(tmpl);
    return hv;
}
