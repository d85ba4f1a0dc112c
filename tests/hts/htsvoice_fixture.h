// Writes parametric voices for the tests and the benchmark: the files of a
// model directory and the same voice as the TPOBJ_HTSVOICE object of a
// tpdb file.
//
// The small voice (five states): questions C-a, C-b, C-pau; durations
// pdf 1 {2,2,2,2,2} (other phones), 2 {3,4,5,4,3} (a), 3 {2,0,2,2,2} (b);
// log F0 per state: pdf 1 unvoiced, pdf 2 (a, b) voiced with mean
// log(100 + 10 j) at state j (state 2 of a has voiced weight 0.4);
// mel-cepstrum (order 2) per state: pdf 1 other, 2 pau, 3 a / b, static
// means base + j with variance 1 and dynamic variance 1e20 (so that
// generation returns the static means); aperiodicity (order 1): one leaf
// per state, means {-10 - j, -20 - j}; windows {-0.5, 0, 0.5} and
// {1, -2, 1}; GV for all three streams.
#ifndef QUIL_TESTS_HTSVOICE_FIXTURE_H
#define QUIL_TESTS_HTSVOICE_FIXTURE_H

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace htsfix {

// Builds binary blocks by appending values as they lie in memory, so the bytes have the order of
// the machine that runs the test. Each appender returns the object, which lets a record be written
// as one chain. Nothing is padded and no count is added: the caller writes every length itself.
struct Bytes {
    std::string b;
    Bytes &i(int v)
    {
        b.append((const char *)&v, 4);
        return *this;
    }
    Bytes &f(float v)
    {
        b.append((const char *)&v, 4);
        return *this;
    }
    Bytes &fs(std::initializer_list<float> v)
    {
        for (float x : v)
            f(x);
        return *this;
    }
    Bytes &d(double v)
    {
        b.append((const char *)&v, 8);
        return *this;
    }
    // Adds the bytes alone, without terminator or length. Zero bytes inside t are kept, so
    // finished binary blocks can be nested this way.
    Bytes &s(const std::string &t)
    {
        b += t;
        return *this;
    }
};

// A fresh directory under /tmp, removed with its files.
struct TempDir {
    std::string path;
    explicit TempDir(const char *prefix = "quil_htsvoice")
    {
        // mkdtemp replaces the X's in place, so it needs a writable string and not a literal.
        std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
        path = mkdtemp(&tmpl[0]);
    }
    // Only plain files directly inside are removed. A subdirectory would survive unlink and then
    // make rmdir fail, so tests should keep the directory flat.
    ~TempDir()
    {
        if (DIR *d = opendir(path.c_str())) {
            while (struct dirent *e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                    unlink((path + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(path.c_str());
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline bool WriteFile(const std::string &path, const std::string &bytes)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may fail to reach the disk only at this point.
    return fclose(fp) == 0 && ok;
}

// Mean of mel-cepstrum pdf p (1 other, 2 pau, 3 a/b) at state j, dimension d.
inline float McepMean(int p, int j, int d)
{
    // Row 0 is a filler, which lets p be the leaf number used in the trees. McepMean(3, 2, 1) is
    // 20 + 2 = 22.
    static const float base[4][3] = {{0, 0, 0}, {1, 2, 3}, {-1, -2, -3}, {10, 20, 30}};
    return base[p][d] + (float)j;
}
// The state number is subtracted, so ApMean(3, 1) is -20 - 3 = -23.
inline float ApMean(int j, int d)
{
    return (d == 0 ? -10.0f : -20.0f) - (float)j;
}
// States are numbered from 2 here as in the trees: the first of five gives log(120), the last, j =
// 6, log(160).
inline float Lf0Mean(int j)
{
    return (float)std::log(100.0 + 10.0 * j);
}

// Holds a voice as ready-made tree texts and binary blocks. Call Small() or Big() first, since
// they set the sizes and fill the blocks together; WriteDir() and Object() then only copy them
// out. Changing an order afterwards would leave the blocks with the old vector size.
struct Voice {
    int nstate = 5;
    int mcep_order = 2;
    int ap_order = 1;
    float mcep_dyn_var = 1e20f;  // Small(): variance of the mel-cepstrum's dynamic features
    std::string tree[4];  // dur, lf0, mcep, ap
    std::string pdf[4];
    std::vector<float> win[3][2];  // lf0, mcep, ap: window 1 and 2
    std::string gv[3];             // lf0, mcep, ap
    // Small() and Big() leave config and fmap alone. A caller may set them, and only Object()
    // writes them out.
    std::string config;
    std::string fmap;

    // The static coefficients plus two sets of dynamic ones, one for each window: order 2 gives 3
    // * 3 = 9 floats, order 24 gives 75.
    int mcepvsize() const { return 3 * (mcep_order + 1); }
    int apvsize() const { return 3 * (ap_order + 1); }

    // Writes all order + 1 means before the variances, as doubles, unlike the floats of the other
    // pdfs. Order 2 makes 6 values, 48 bytes.
    static std::string Gv(int order, double mean, double var)
    {
        Bytes b;
        for (int k = 0; k <= order; k++)
            b.d(mean);
        for (int k = 0; k <= order; k++)
            b.d(var);
        return b.b;
    }

    void SetWindows()
    {
        for (auto &w : win) {
            w[0] = {-0.5f, 0.0f, 0.5f};
            w[1] = {1.0f, -2.0f, 1.0f};
        }
    }

    // The small voice described above.
    void Small()
    {
        nstate = 5;
        mcep_order = 2;
        ap_order = 1;
        const std::string qs = "QS \"C-a\" { \"*-a+*\" }\nQS \"C-b\" { \"*-b+*\" }\n"
                               "QS \"C-pau\" { \"*-pau+*\" }\n\n";
        // In a node line the first child is taken on "no", the second on "yes"; negative numbers
        // are further nodes. Phone b fails C-a, goes to node -1, passes C-b and ends at dur_s2_3.
        // The number after the last underscore is the pdf, counted from 1.
        tree[0] = qs + "{*}[2]\n{\n0 \"C-a\" -1 \"dur_s2_2\"\n-1 \"C-b\" \"dur_s2_1\" \"dur_s2_3\"\n}\n";
        tree[1] = qs;
        tree[2] = qs;
        tree[3] = qs;
        for (int j = 2; j <= nstate + 1; j++) {
            std::string s = std::to_string(j);
            // The leaf names of this stream are written without quotes, those of the others with
            // them, so a reader of these trees has to take both forms.
            tree[1] += "{*}[" + s + "]\n{\n0 \"C-a\" -1 lf0_s" + s + "_2\n-1 \"C-b\" lf0_s" + s +
                       "_1 lf0_s" + s + "_2\n}\n";
            // Both a and b end at pdf 3, by way of different nodes. The question for pau is asked
            // only when both have failed.
            tree[2] += "{*}[" + s + "]\n{\n0 \"C-a\" -1 \"mcep_s" + s + "_3\"\n-1 \"C-b\" -2 \"mcep_s" +
                       s + "_3\"\n-2 \"C-pau\" \"mcep_s" + s + "_1\" \"mcep_s" + s + "_2\"\n}\n";
            // With a single leaf there is no question to ask, so the leaf name stands directly
            // after the state, without braces.
            tree[3] += "{*}[" + s + "]\n\"ap_s" + s + "_1\"\n";
        }
        for (auto &t : tree)
            t += "HTSTREEEND\n";
        Bytes dur;
        // The header is the number of states, then the number of pdfs. Each pdf follows as nstate
        // means and nstate variances, 10 floats here, in the order of the leaf numbers.
        dur.i(nstate).i(3);
        const float dm[3][5] = {{2, 2, 2, 2, 2}, {3, 4, 5, 4, 3}, {2, 0, 2, 2, 2}};
        for (auto &row : dm) {
            for (float x : row)
                dur.f(x);
            for (int k = 0; k < nstate; k++)
                dur.f(1.0f);
        }
        pdf[0] = dur.b;
        Bytes lf0;
        // The header is the vector size, then one pdf count for each state. The pdfs must follow
        // state by state in that same order, as nothing marks where a state begins.
        lf0.i(3);
        for (int j = 0; j < nstate; j++)
            lf0.i(2);
        for (int j = 2; j <= nstate + 1; j++) {
            // Each of the three dimensions takes four floats: mean, variance, voiced weight,
            // unvoiced weight. The weights 0 and 1 make this pdf unvoiced although it carries a
            // real mean.
            for (int s = 0; s < 3; s++)  // unvoiced
                lf0.f(s == 0 ? Lf0Mean(j) : 0.0f).f(s == 0 ? 0.01f : 0.1f).f(0.0f).f(1.0f);
            // Phones a and b share pdf 2, so both get the weights 0.4 and 0.6 in state 2, and 1
            // and 0 in the later states.
            float vw = j == 2 ? 0.4f : 1.0f;
            for (int s = 0; s < 3; s++)
                lf0.f(s == 0 ? Lf0Mean(j) : 0.0f).f(s == 0 ? 0.01f : 0.1f).f(vw).f(1.0f - vw);
        }
        pdf[1] = lf0.b;
        const int L = mcep_order + 1;
        Bytes mc;
        mc.i(mcepvsize());
        for (int j = 0; j < nstate; j++)
            mc.i(3);
        for (int j = 2; j <= nstate + 1; j++)
            for (int p = 1; p <= 3; p++) {
                // All means come before all variances. With order 2, k = 0 to 2 are static values
                // and k = 3 to 8 dynamic ones with mean zero.
                for (int k = 0; k < 3 * L; k++)
                    mc.f(k < L ? McepMean(p, j, k) : 0.0f);
                for (int k = 0; k < 3 * L; k++)
                    mc.f(k < L ? 1.0f : mcep_dyn_var);
            }
        pdf[2] = mc.b;
        const int A = ap_order + 1;
        Bytes ap;
        ap.i(apvsize());
        for (int j = 0; j < nstate; j++)
            ap.i(1);
        for (int j = 2; j <= nstate + 1; j++) {
            for (int k = 0; k < 3 * A; k++)
                ap.f(k < A ? ApMean(j, k) : 0.0f);
            for (int k = 0; k < 3 * A; k++)
                ap.f(k < A ? 1.0f : 1e20f);
        }
        pdf[3] = ap.b;
        SetWindows();
        // Log F0 has one static value, hence order 0: one mean and one variance.
        gv[0] = Gv(0, 0.05, 0.01);
        gv[1] = Gv(mcep_order, 1.0, 1.0);
        gv[2] = Gv(ap_order, 1.0, 1.0);
    }

    // A voice of `leaves` leaves per stream (split over the states for the
    // state streams), balanced trees over nq questions on the centre phone
    // and its right neighbour; phones are "p0".."p{np-1}".
    void Big(int leaves, int nq, int np)
    {
        nstate = 5;
        mcep_order = 24;
        ap_order = 4;
        std::string qs;
        // The first np questions ask for the centre phone, later ones for the right neighbour.
        // With np = 20, question 5 matches "*-p5+*" and question 25 "*+p5=*".
        for (int q = 0; q < nq; q++) {
            int ph = q % np;
            if (q < np)
                qs += "QS \"C-" + std::to_string(q) + "\" { \"*-p" + std::to_string(ph) + "+*\" }\n";
            else
                qs += "QS \"C-" + std::to_string(q) + "\" { \"*+p" + std::to_string(ph) + "=*\" }\n";
        }
        // The remainder is dropped: 203 leaves give 40 in each of the five states, while the
        // duration tree still gets all 203.
        int per_state = leaves / nstate;
        // Needs at least two leaves. With one the loop below writes no node and the leaf is never
        // named, so leaves must be 10 or more to give every state two. q0 shifts the questions, so
        // that trees of different states and streams can start with different ones.
        auto balanced = [&](const std::string &name, int state, int nleaves, int q0) {
            std::string t = "{*}[" + std::to_string(state) + "]\n{\n";
            // heap order: internal nodes 0..nleaves-2, leaves after
            int ni = nleaves - 1;
            // Turns a heap index into a node or a leaf name. With 4 leaves there are 3 nodes: node
            // 1 has the children 3 and 4, which become leaves 1 and 2, and node 2 has leaves 3 and
            // 4.
            auto child = [&](int c) {
                if (c < ni)
                    return std::string("-") + std::to_string(c);
                return "\"" + name + "_s" + std::to_string(state) + "_" + std::to_string(c - ni + 1) + "\"";
            };
            // The root is written as 0, every other node with a minus sign, matching what child()
            // writes for it.
            for (int k = 0; k < ni; k++)
                t += (k == 0 ? std::string("0") : "-" + std::to_string(k)) + " \"C-" +
                     std::to_string((k + q0) % nq) + "\" " + child(2 * k + 1) + " " + child(2 * k + 2) +
                     "\n";
            return t + "}\n";
        };
        tree[0] = qs + balanced("dur", 2, leaves, 0) + "HTSTREEEND\n";
        const char *names[4] = {"dur", "lf0", "mcep", "ap"};
        for (int s = 1; s < 4; s++) {
            tree[s] = qs;
            for (int j = 2; j <= nstate + 1; j++)
                tree[s] += balanced(names[s], j, per_state, 7 * j + s);
            tree[s] += "HTSTREEEND\n";
        }
        Bytes dur;
        dur.i(nstate).i(leaves);
        for (int p = 0; p < leaves; p++) {
            // The means run through 2 to 6, shifted by one for each pdf, so neighbouring leaves
            // give different durations.
            for (int k = 0; k < nstate; k++)
                dur.f(2.0f + (float)((p + k) % 5));
            for (int k = 0; k < nstate; k++)
                dur.f(1.0f);
        }
        pdf[0] = dur.b;
        Bytes lf0;
        lf0.i(3);
        for (int j = 0; j < nstate; j++)
            lf0.i(per_state);
        for (int j = 0; j < nstate; j++)
            for (int p = 0; p < per_state; p++)
                for (int s = 0; s < 3; s++) {
                    // One pdf in four, p = 1, 5, 9 and so on, is mostly unvoiced, which mixes both
                    // kinds within a state.
                    float vw = (p % 4 == 1) ? 0.1f : 0.9f;
                    lf0.f(s == 0 ? 4.6f + 0.001f * (float)p : 0.0f).f(s == 0 ? 0.01f : 0.001f).f(vw).f(1.0f - vw);
                }
        pdf[1] = lf0.b;
        // Serves both vector streams, which share the layout: vector size, a pdf count for each
        // state, then means and variances of each pdf. The first third of a vector is static, 25
        // of 75 values for the mel-cepstrum.
        auto vectors = [&](int vsize) {
            Bytes b;
            b.i(vsize);
            for (int j = 0; j < nstate; j++)
                b.i(per_state);
            for (int j = 0; j < nstate; j++)
                for (int p = 0; p < per_state; p++) {
                    for (int k = 0; k < vsize; k++)
                        b.f(k < vsize / 3 ? (float)std::sin(0.1 * p + k) : 0.0f);
                    for (int k = 0; k < vsize; k++)
                        b.f(k < vsize / 3 ? 0.05f : 0.01f);
                }
            return b.b;
        };
        pdf[2] = vectors(mcepvsize());
        pdf[3] = vectors(apvsize());
        SetWindows();
        gv[0] = Gv(0, 0.02, 0.001);
        gv[1] = Gv(mcep_order, 0.01, 0.0001);
        gv[2] = Gv(ap_order, 0.01, 0.0001);
    }

    // Model directory; windows as logF0_d1.win ..., GV as gv-mcep<order>.pdf.
    bool WriteDir(const std::string &dir) const
    {
        // The directory must already exist. Once a write has failed, ok stops the later ones from
        // being tried, so a false result may leave part of the files behind.
        static const char *trees[4] = {"tree-duration.inf", "tree-logF0.inf", "tree-mcep.inf",
                                       "tree-bndap.inf"};
        static const char *pdfs[4] = {"duration.pdf", "logF0.pdf", "mcep.pdf", "bndap.pdf"};
        static const char *wins[3] = {"logF0_d", "mcep_d", "bndap_d"};
        bool ok = true;
        for (int k = 0; k < 4; k++) {
            ok = ok && WriteFile(dir + "/" + trees[k], tree[k]);
            ok = ok && WriteFile(dir + "/" + pdfs[k], pdf[k]);
        }
        for (int s = 0; s < 3; s++)
            for (int w = 0; w < 2; w++) {
                // A window file is just its three floats, with no count in front.
                Bytes b;
                for (float x : win[s][w])
                    b.f(x);
                ok = ok && WriteFile(dir + "/" + wins[s] + std::to_string(w + 1) + ".win", b.b);
            }
        ok = ok && WriteFile(dir + "/gv-lf0.pdf", gv[0]);
        ok = ok && WriteFile(dir + "/gv-mcep" + std::to_string(mcep_order) + ".pdf", gv[1]);
        ok = ok && WriteFile(dir + "/gv-bndap.pdf", gv[2]);
        return ok;
    }

    // The 17 blocks of the voice object.
    std::string Object() const
    {
        // Blocks carry no name, so their order alone tells what they are: four trees, four pdfs,
        // windows and GV of three streams each, then the last three.
        std::vector<std::string> blocks;
        for (int k = 0; k < 4; k++)
            blocks.push_back(tree[k]);
        for (int k = 0; k < 4; k++)
            blocks.push_back(pdf[k]);
        // Both windows of a stream share one block, window 1 first: 6 floats, 24 bytes.
        for (int s = 0; s < 3; s++) {
            Bytes b;
            for (int w = 0; w < 2; w++)
                for (float x : win[s][w])
                    b.f(x);
            blocks.push_back(b.b);
        }
        for (int s = 0; s < 3; s++)
            blocks.push_back(gv[s]);
        blocks.push_back(config);
        blocks.push_back(fmap);
        blocks.push_back("");
        return Blocks(blocks);
    }

    // Puts a four-byte length before each block and no padding after it. An empty block is still
    // written, as a length of zero, and so keeps the later ones in their places.
    static std::string Blocks(const std::vector<std::string> &blocks)
    {
        Bytes b;
        for (const std::string &x : blocks)
            b.i((int)x.size()).s(x);
        return b.b;
    }
};

// A tpdb file holding one object under key.
inline std::string Tpdb(const std::string &key, const std::string &object)
{
    std::string head = "CREATED = test\nMAINDB_SIZE = " + std::to_string(object.size() + 4) + "\n";
    // The head text starts at 33: 25 characters of signature and two four-byte integers. The
    // offset therefore points at the object's length word, not at its data. For an object of 100
    // bytes MAINDB_SIZE is 104, the head has 33 characters and the offset is 66.
    int off = 33 + (int)head.size();
    std::string index = key + " = " + std::to_string(off) + "\n1\n";
    Bytes b;
    b.s("TARNWICK TPDATABASE v 1.0").i(1).i((int)head.size()).s(head);
    b.i((int)object.size()).s(object);
    b.i((int)index.size()).s(index);
    return b.b;
}

}  // namespace htsfix

#endif
