// A realistic-size parametric voice and its labels; see htsgen.h.
#include "bench/hts/support/htsgen.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace htsgen {

using htsfix::Bytes;

// Makes, from seeded random draws, a whole synthetic voice and the label text to drive it.
// MakeVoice first writes a question set, then trees that split on those questions, then the value
// tables, whose entry counts have to equal the leaf counts of the trees. The GV statistics come
// last, since they are computed from the means drawn for the tables. Sentence builds its labels
// from the same phone list and the same kFields table, so that the question patterns can match
// them. It also relies on "pau" being the last phone, to keep it out of random picks.
const std::vector<std::string> &Phones()
{
    static const std::vector<std::string> p = {
        "aa", "ae", "ah", "ao", "aw", "ax", "ay", "b",  "ch", "d",  "dh", "eh", "er", "ey",
        "f",  "g",  "hh", "ih", "iy", "jh", "k",  "l",  "m",  "n",  "ng", "ow", "oy", "p",
        "r",  "s",  "sh", "t",  "th", "uh", "uw", "v",  "w",  "y",  "z",  "zh", "pau"};
    return p;
}

namespace {

// The numeric fields of a label: the text before the value, the text after
// it, and the largest value. Questions and labels are both made from this.
struct Field {
    const char *before, *after;
    int max;
};
// Sentence takes the maxima by index, f[0] to f[16], so an entry added or moved here needs the
// same change there.
const Field kFields[] = {
    {"@", "_", 7},    {"_", "/A:", 7},  {"/A:", "_", 1}, {"/B:", "-", 1}, {"@", "-", 9},
    {"&", "-", 19},   {"-", "#", 19},   {"#", "-", 9},   {"$", "-", 9},   {"!", "-", 9},
    {";", "-", 9},    {"/C:", "+", 1},  {"+", "@", 9},   {"/G:", "_", 9}, {"/H:", "=", 19},
    {"/I:", "=", 19}, {"/J:", "+", 29},
};

// Quinphone positions: pattern text before and after the phone.
const char *const kPosBefore[5] = {"", "*^", "*-", "*+", "*="};
// The first position has no leading star and is thus tied to the start of the label: "aa^*" for
// LL, but "*-aa+*" for C.
const char *const kPosAfter[5] = {"^*", "-*", "+*", "=*", "@*"};
const char *const kPosName[5] = {"LL", "L", "C", "R", "RR"};

struct Question {
    std::string name;
    std::vector<std::string> pats;
};

// Trees pick from this list by random index, so its length and order shape the trees drawn later.
// It holds 205 identity questions (5 positions by 41 phones), 400 class questions and 284 numeric
// ones.
std::vector<Question> Questions(std::mt19937 *rng)
{
    const std::vector<std::string> &ph = Phones();
    std::vector<Question> qs;
    // Phone identity at each position, then phone classes.
    for (int p = 0; p < 5; p++)
        for (const std::string &x : ph)
            qs.push_back({std::string(kPosName[p]) + "-" + x,
                          {std::string(kPosBefore[p]) + x + kPosAfter[p]}});
    std::vector<std::vector<int>> classes;
    for (int c = 0; c < 80; c++) {
        std::vector<int> members;
        const int n = 2 + (int)((*rng)() % 14);
        for (int k = 0; k < n; k++)
            members.push_back((int)((*rng)() % ph.size()));
        classes.push_back(members);
    }
    for (int p = 0; p < 5; p++)
        for (size_t c = 0; c < classes.size(); c++) {
            Question q{std::string(kPosName[p]) + "-Class" + std::to_string(c), {}};
            for (int m : classes[c])
                q.pats.push_back(std::string(kPosBefore[p]) + ph[m] + kPosAfter[p]);
            qs.push_back(q);
        }
    // Numeric fields: equal to v, and at most v.
    for (size_t f = 0; f < sizeof kFields / sizeof kFields[0]; f++) {
        const Field &fd = kFields[f];
        // Stops at 9 even where max is higher. A value of 12 in the "&" field fits none of its
        // patterns, as both delimiters have to touch the one digit.
        for (int v = 0; v <= fd.max && v < 10; v++) {
            const std::string tag = "F" + std::to_string(f);
            qs.push_back({tag + "==" + std::to_string(v),
                          {std::string("*") + fd.before + std::to_string(v) + fd.after + "*"}});
            Question le{tag + "<=" + std::to_string(v), {}};
            for (int u = 0; u <= v; u++)
                le.pats.push_back(std::string("*") + fd.before + std::to_string(u) + fd.after + "*");
            qs.push_back(le);
        }
    }
    return qs;
}

std::string QuestionText(const std::vector<Question> &qs)
{
    std::string t;
    for (const Question &q : qs) {
        t += "QS \"" + q.name + "\" {";
        for (size_t i = 0; i < q.pats.size(); i++)
            t += (i ? "," : " ") + ("\"" + q.pats[i] + "\"");
        t += " }\n";
    }
    return t + "\n";
}

// One tree of `leaves` leaves "<name>_s<state>_<k>", k = 1..leaves, split
// at random questions with unbalanced proportions, as trained trees are.
std::string Tree(const std::vector<Question> &qs, const std::string &name, int state, int leaves,
                 std::mt19937 *rng)
{
    std::string t = "{*}[" + std::to_string(state) + "]\n";
    const std::string prefix = name + "_s" + std::to_string(state) + "_";
    // A single leaf needs no split: its name stands in place of the braces and no random number is
    // drawn.
    if (leaves <= 1)
        return t + "\"" + prefix + "1\"\n";
    t += "{\n";
    struct Open {
        int idx, leaves;
    };
    std::vector<Open> stack{{0, leaves}};
    int next_idx = 1, next_leaf = 1;
    std::uniform_real_distribution<double> split(0.15, 0.85);
    // Each pass writes one inner node and shares its leaves between two children, so n leaves take
    // n - 1 lines. With 3 leaves and 0.5 drawn twice, lround(1.5) = 2 gives 0 "q" -1 "dur_s2_1",
    // then -1 "q" "dur_s2_2" "dur_s2_3".
    while (!stack.empty()) {
        Open o = stack.back();
        stack.pop_back();
        int k1 = (int)std::lround(o.leaves * split(*rng));
        // Leaves at least one on either side: 2 leaves with 0.15 drawn round to 0, which is raised
        // to 1. A child of 0 leaves would be pushed again and again, and the loop would not end.
        k1 = k1 < 1 ? 1 : k1 > o.leaves - 1 ? o.leaves - 1 : k1;
        const int k[2] = {k1, o.leaves - k1};
        std::string child[2];
        for (int c = 0; c < 2; c++) {
            if (k[c] == 1) {
                child[c] = "\"" + prefix + std::to_string(next_leaf++) + "\"";
            } else {
                const int idx = next_idx++;
                child[c] = "-" + std::to_string(idx);
                // Stored negated, so that the node later prints under the same "-1" its parent has
                // just used.
                stack.push_back({-idx, k[c]});
            }
        }
        const Question &q = qs[(*rng)() % qs.size()];
        t += std::to_string(o.idx) + " \"" + q.name + "\" " + child[0] + " " + child[1] + "\n";
    }
    return t + "}\n";
}

}  // namespace

htsfix::Voice MakeVoice(const Shape &shape)
{
    // One generator serves questions, trees and tables in turn, so a draw added or moved changes
    // the values drawn after it, even with the same seed.
    std::mt19937 rng(shape.seed);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    htsfix::Voice v;
    v.nstate = shape.nstate;
    v.mcep_order = shape.mcep_order;
    v.ap_order = shape.ap_order;
    const int ns = shape.nstate;
    // 800 pdfs over 5 states give 160 for each; fewer pdfs than states would divide to 0, which is
    // raised to 1.
    const int per_state = shape.pdfs / ns > 0 ? shape.pdfs / ns : 1;
    const std::vector<Question> qs = Questions(&rng);
    const std::string qtext = QuestionText(qs);
    const char *names[4] = {"dur", "lf0", "mcep", "ap"};
    // Durations get one tree with all the leaves, because each entry holds the values of all ns
    // states. The other streams get a tree per state, numbered 2 to ns + 1.
    v.tree[0] = qtext + Tree(qs, "dur", 2, shape.pdfs, &rng) + "HTSTREEEND\n";
    for (int s = 1; s < 4; s++) {
        v.tree[s] = qtext;
        for (int j = 2; j <= ns + 1; j++)
            v.tree[s] += Tree(qs, names[s], j, per_state, &rng);
        v.tree[s] += "HTSTREEEND\n";
    }

    // The proportions below are those of a trained 32 kHz English voice
    // (medians over its pdfs), so that durations, voicing and the work of
    // the GV refinement come out alike.
    // Durations: state means around 2 frames, a few long ones (pauses).
    Bytes dur;
    dur.i(ns).i(shape.pdfs);
    for (int p = 0; p < shape.pdfs; p++) {
        std::vector<float> m(ns);
        // A shifted exponential: a draw of 0.5 gives 0.8 + 1.7 * 0.693 = 1.98 frames, and about 3
        // states in 100 get 15 more. u01 stays below 1, so the log is finite.
        for (int k = 0; k < ns; k++)
            m[k] = (float)(0.8 - 1.7 * std::log(1.0 - u01(rng)) + (u01(rng) < 0.03 ? 15.0 : 0.0));
        for (int k = 0; k < ns; k++)
            dur.f(m[k]);
        for (int k = 0; k < ns; k++)
            dur.f(0.6f * m[k]);
    }
    v.pdf[0] = dur.b;

    // Log F0: 90 % of the states voiced, one in ten in between; means
    // around 175 Hz; dynamic variances about 1 % of the static one.
    Bytes lf0;
    lf0.i(3);
    for (int j = 0; j < ns; j++)
        lf0.i(per_state);
    std::vector<double> voiced_means;
    for (int j = 0; j < ns; j++)
        for (int p = 0; p < per_state; p++) {
            const double r = u01(rng);
            // r = 0.85 lands in the middle tenth, where the weight can fall anywhere from 0 to 1.
            // About 85 % of the entries end above 0.5 and pass their mean on to the GV of log F0.
            const float vw = (float)(r < 0.8 ? 0.95 + 0.05 * u01(rng) : r < 0.9 ? u01(rng) : 0.05 * u01(rng));
            const double mean = 5.16 + 0.095 * gauss(rng);
            if (vw > 0.5f)
                voiced_means.push_back(mean);
            const double sv = 0.001 + 0.003 * u01(rng);
            const float m[3] = {(float)mean, (float)(0.004 * gauss(rng)), (float)(0.004 * gauss(rng))};
            const float var[3] = {(float)sv, (float)(0.008 * sv), (float)(0.011 * sv)};
            for (int s = 0; s < 3; s++)
                lf0.f(m[s]).f(var[s]).f(vw).f(1.0f - vw);
        }
    v.pdf[1] = lf0.b;

    // Mel-cepstrum and aperiodicity: static means spread by spread(k)
    // around centre(k); state standard deviations state_sd(k) (at high
    // orders larger than the spread of the means); delta variances
    // delta_var and delta-delta variances accel_var(k) times the static
    // one; dynamic means small. The GV mean of a dimension is a multiple of
    // the variance of its static means, rising from gv_low at order 0 to
    // gv_high at the top (generated trajectories are smoother than speech,
    // the more so the higher the order).
    auto vectors = [&](int order, auto spread, auto centre, auto state_sd, std::vector<double> *gvmean) {
        const int L = order + 1, vsize = 3 * L;
        Bytes b;
        b.i(vsize);
        for (int j = 0; j < ns; j++)
            b.i(per_state);
        std::vector<double> sum(L, 0.0), sum2(L, 0.0);
        const int n = per_state * ns;
        for (int j = 0; j < ns; j++)
            for (int p = 0; p < per_state; p++) {
                // Both vectors hold L static values, then L delta, then L delta-delta ones; an
                // entry is written as all its means followed by all its variances.
                std::vector<float> mean(vsize), var(vsize);
                for (int k = 0; k < L; k++) {
                    const double x = order > 0 ? (double)k / order : 0.0;
                    const double m = centre(k) + spread(k) * gauss(rng);
                    const double sv = state_sd(k) * (0.7 + 0.6 * u01(rng));
                    sum[k] += m;
                    sum2[k] += m * m;
                    mean[k] = (float)m;
                    mean[L + k] = (float)(0.15 * sv * gauss(rng));
                    mean[2 * L + k] = (float)(0.1 * sv * gauss(rng));
                    var[k] = (float)(sv * sv);
                    var[L + k] = (float)(shape.delta_var * sv * sv);
                    var[2 * L + k] = (float)((shape.accel_var + shape.accel_var_top * x) * sv * sv);
                }
                for (float x : mean)
                    b.f(x);
                for (float x : var)
                    b.f(x);
            }
        for (int k = 0; k < L; k++) {
            const double m = sum[k] / n, x = order > 0 ? (double)k / order : 0.0;
            // With the default 0.8 and 8.5, x = 0.5 gives 0.8 + 7.7 * 0.25 = 2.725 times the
            // variance of the static means, taken over the entries of all states together.
            const double f = shape.gv_low + (shape.gv_high - shape.gv_low) * x * x;
            gvmean->push_back(f * (sum2[k] / n - m * m));
        }
        return b.b;
    };
    std::vector<double> gvm_mcep, gvm_ap;
    // At coefficient 44 the means spread by about 0.04, while the state deviation is centred on
    // 0.11.
    v.pdf[2] = vectors(
        shape.mcep_order, [](int k) { return k == 0 ? 1.36 : 1.2 * std::pow((double)k, -0.9); },
        [](int k) { return k == 0 ? 0.5 : k == 1 ? 1.0 : 0.0; }, [](int k) { return 0.1 + 0.45 / (1.0 + k); },
        &gvm_mcep);
    v.pdf[3] = vectors(
        shape.ap_order, [](int) { return 4.0; }, [](int k) { return -8.0 - 4.0 * k; }, [](int) { return 3.0; },
        &gvm_ap);
    v.SetWindows();

    // Writes all the means, then rel * m * m for each; a rel of 0.05 puts the deviation at about
    // 22 % of the mean.
    auto gv = [](const std::vector<double> &mean, double rel) {
        Bytes b;
        for (double m : mean)
            b.d(m);
        for (double m : mean)
            b.d(rel * m * m);
        return b.b;
    };
    double lm = 0.0, lm2 = 0.0;
    for (double x : voiced_means)
        lm += x, lm2 += x * x;
    // Without a voiced entry the divisor becomes 1, which avoids 0 / 0 and gives lvar = 0. The
    // floor of 1e-4 then keeps the GV mean above zero, as it does for a single voiced entry.
    const size_t nv = voiced_means.size() ? voiced_means.size() : 1;
    const double lvar = lm2 / nv - (lm / nv) * (lm / nv);
    // Indices run one lower than in tree and pdf, because durations have no GV entry.
    v.gv[0] = gv({0.9 * (lvar > 1e-4 ? lvar : 1e-4)}, 0.1);
    v.gv[1] = gv(gvm_mcep, 0.05);
    v.gv[2] = gv(gvm_ap, 0.05);
    v.config = "SAMPLINGRATE = " + std::to_string(shape.srate) + "\nALPHA = " + std::to_string(shape.alpha) +
               "\ngv = 1\n";
    return v;
}

// The usual English full-context layout:
// p1^p2-p3+p4=p5@p6_p7/A:a1_a2_a3/B:b1-b2-b3@b4-b5&b6-b7#b8-b9$b10-b11!b12-b13;b14-b15|b16
// /C:c1+c2+c3/D:d1_d2/E:e1+e2@e3+e4&e5+e6#e7+e8/F:f1_f2/G:g1_g2/H:h1=h2^h3=h4|h5/I:i1=i2/J:j1+j2-j3
std::string Sentence(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    const std::vector<std::string> &ph = Phones();
    const int npau = (int)ph.size() - 1;  // "pau" is last
    std::vector<std::string> seq;
    seq.push_back("pau");
    // Inner pauses can fall only at i = 4 to n - 5, with a chance of 1 in 14, which keeps them
    // clear of the two end pauses.
    for (int i = 1; i < n - 1; i++)
        seq.push_back(i > 3 && i < n - 4 && rng() % 14 == 0 ? "pau" : ph[rng() % npau]);
    seq.push_back("pau");
    auto at = [&](int i) { return i < 0 || i >= n ? std::string("x") : seq[i]; };
    auto num = [&](int max) { return std::to_string(rng() % (max + 1)); };
    static const char *const pos[3] = {"content", "aux", "in"};
    auto gpos = [&]() { return std::string(pos[rng() % 3]); };
    std::string text;
    for (int i = 0; i < n; i++) {
        // The maxima from f belong to the fields that questions ask about; places filled by a
        // plain num(1) or num(9) have no question of their own.
        const Field *f = kFields;
        std::string l = at(i - 2) + "^" + at(i - 1) + "-" + at(i) + "+" + at(i + 1) + "=" + at(i + 2);
        l += "@" + num(f[0].max) + "_" + num(f[1].max);
        l += "/A:" + num(f[2].max) + "_" + num(1) + "_" + num(9);
        l += "/B:" + num(f[3].max) + "-" + num(1) + "-" + num(9) + "@" + num(f[4].max) + "-" + num(9) + "&" +
             num(f[5].max) + "-" + num(f[6].max) + "#" + num(f[7].max) + "-" + num(9) + "$" + num(f[8].max) +
             "-" + num(9) + "!" + num(f[9].max) + "-" + num(9) + ";" + num(f[10].max) + "-" + num(9) + "|" +
             ph[rng() % npau];
        l += "/C:" + num(f[11].max) + "+" + num(1) + "+" + num(9);
        l += "/D:" + gpos() + "_" + num(9) + "/E:" + gpos() + "+" + num(f[12].max) + "@" + num(9) + "+" +
             num(9) + "&" + num(9) + "+" + num(9) + "#" + num(9) + "+" + num(9);
        l += "/F:" + gpos() + "_" + num(9) + "/G:" + num(f[13].max) + "_" + num(9);
        l += "/H:" + num(f[14].max) + "=" + num(9) + "^" + num(9) + "=" + num(9) + "|L-L%";
        l += "/I:" + num(f[15].max) + "=" + num(9) + "/J:" + num(f[16].max) + "+" + num(9) + "-" + num(9);
        text += l + "\n";
    }
    return text;
}

std::vector<std::string> Sentences()
{
    std::vector<std::string> s;
    const int lengths[10] = {40, 47, 53, 58, 62, 67, 71, 77, 84, 90};
    // Fixed seeds 1000 to 1009 give the same ten texts on each call, 649 labels in all.
    for (int i = 0; i < 10; i++)
        s.push_back(Sentence(lengths[i], 1000u + (unsigned)i));
    return s;
}

}  // namespace htsgen
