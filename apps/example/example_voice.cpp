/* The example voice, built the way a voice builder would: phones and
   lexical data first, then the feature and cost architectures, then every
   recording through the front end and the extraction pass in build mode
   (which collects its tokens), then statistics and the audio store. The
   recordings are generated here: their phone strings, their prosody (the
   voice's own targets with a deterministic jitter) and their audio. */
#include "apps/example/example_voice.h"

#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "audio/audio.h"
#include "front/prosody.h"
#include "front/pron.h"
#include "front/spurt.h"
#include "front/syl.h"
#include "front/xml.h"
#include "unitsel/ZEVA_array.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features_voice.h"
#include "voice/aphone.h"
#include "voice/lexicon.h"
#include "voice/lexmgr_voice.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"

// Generates a small synthetic voice and its recordings, and turns the built voice into a binary
// image that can be loaded again. Constant tables give phones, words, features and costs; _build
// loads them into an empty voice, and _record then takes each recording through markup, prosody
// and feature extraction. The Recording objects carry state between the two halves: _record stores
// jittered timings, F0 and gains in them, and _render later makes the audio from those numbers, so
// it cannot run first. Fixed seeds make the output repeatable. The example_voice_* functions at
// the end build, write, read and describe the result.
const char *const EXAMPLE_MARKUP =
    "<spurt xml:lang=\"en\"><break time=\"0.3\" type=\"2\"/>hello <mark name=\"greeting\"/>"
    "<usel pitch=\"1.1\"><lex phonemes=\"w e1 r l d\">world</lex></usel> this is a small test of "
    "the example voice<mark name=\"end\"/><break time=\"0.2\"/></spurt>";

namespace {

// Selects the sound source in _render: vowels, sonorants and voiced stops get harmonics, both stop
// kinds get a noise burst, and fricatives get continuous noise. _voiced lists the unvoiced kinds
// by name, so a new kind counts as voiced unless it is added there.
enum Kind { VOWEL, SONORANT, VSTOP, STOP, FRIC };

// One row drives both sides of the build: the name, classes and duration go into the voice, while
// the peaks, gain and pitch shape the generated recordings.
struct Phone {
    const char *name, *c1, *c2;
    Kind kind;
    float dur;    /* average, seconds */
    // Zero f1 means no harmonics at all: _harmonics then leaves the whole row of weights at zero.
    float f1, f2; /* spectral peaks of the harmonics, Hz */
    float gain;
    // Multiplies the F0 the prosody step gives, before the random jitter; 1.06 on a 100 Hz target
    // gives 106 Hz.
    float pitch; /* factor on the voice's F0 */
};

/* Phone id k is entry k-1; 0 is the silence outside the words. */
const Phone PHONES[] = {
    {"a", "vowel", "open", VOWEL, 0.11f, 750, 1200, 1.0f, 1.0f},
    {"e", "vowel", "front", VOWEL, 0.10f, 500, 1900, 0.9f, 1.02f},
    {"i", "vowel", "front", VOWEL, 0.09f, 300, 2300, 0.8f, 1.06f},
    {"o", "vowel", "back", VOWEL, 0.11f, 500, 900, 0.95f, 0.98f},
    {"u", "vowel", "back", VOWEL, 0.09f, 320, 800, 0.8f, 1.05f},
    {"@", "vowel", "central", VOWEL, 0.06f, 500, 1500, 0.6f, 0.97f},
    {"p", "stop", "voiceless", STOP, 0.07f, 0, 0, 0.5f, 1.0f},
    {"t", "stop", "voiceless", STOP, 0.07f, 0, 0, 0.55f, 1.0f},
    {"k", "stop", "voiceless", STOP, 0.08f, 0, 0, 0.5f, 1.0f},
    {"b", "stop", "voiced", VSTOP, 0.06f, 250, 800, 0.4f, 0.96f},
    {"d", "stop", "voiced", VSTOP, 0.06f, 250, 1600, 0.4f, 0.96f},
    {"g", "stop", "voiced", VSTOP, 0.06f, 250, 2000, 0.4f, 0.96f},
    {"m", "nasal", "voiced", SONORANT, 0.07f, 250, 1000, 0.6f, 0.97f},
    {"n", "nasal", "voiced", SONORANT, 0.07f, 250, 1400, 0.6f, 0.97f},
    {"l", "liquid", "voiced", SONORANT, 0.06f, 350, 1100, 0.7f, 0.99f},
    {"r", "liquid", "voiced", SONORANT, 0.06f, 400, 1300, 0.7f, 0.99f},
    {"w", "glide", "voiced", SONORANT, 0.05f, 300, 700, 0.7f, 1.0f},
    {"s", "fricative", "voiceless", FRIC, 0.09f, 0, 0, 0.35f, 1.0f},
    {"f", "fricative", "voiceless", FRIC, 0.08f, 0, 0, 0.25f, 1.0f},
    {"h", "fricative", "voiceless", FRIC, 0.06f, 0, 0, 0.2f, 1.0f},
};
// 20 rows: six vowels, then fourteen consonants. _recordings draws ids 1 to 6 as vowels and 7 to
// 20 as consonants, so a row added or moved needs those ranges changed too.
const int NPH = (int)(sizeof PHONES / sizeof PHONES[0]);
const int NHARM = 8;

// In pron the digit 1 after a vowel marks stress. Symbols must be names from PHONES or the
// archiphone T, which _phones adds separately.
struct Entry {
    const char *word, *pron;
    int freq;
};
// "test" ends in T, not t, so that the archiphone rules have a word to work on: d before a vowel
// in the next word, t elsewhere.
const Entry LEXICON[] = {
    {"hello", "h @ l o1", 2}, {"world", "w e1 r l d", 2}, {"this", "d i1 s", 3},  {"is", "i1 s", 3},
    {"a", "@", 3},             {"small", "s m a1 l", 2},  {"test", "t e1 s T", 2}, {"of", "o f", 3},
    {"the", "d @", 3},         {"voice", "f o1 i s", 2},  {"speaks", "s p i1 k s", 2},
};
/* Letter names for spelling; the rules' fallback phone of each letter. */
const char *const LETTERS[26][3] = {
    {"a", "e1 i", "a"}, {"b", "b i1", "b"}, {"c", "s i1", "k"}, {"d", "d i1", "d"}, {"e", "i1", "e"},
    {"f", "e1 f", "f"}, {"g", "d i1", "g"}, {"h", "e1 i t", "h"}, {"i", "a1 i", "i"}, {"j", "d e1 i", "d"},
    {"k", "k e1 i", "k"}, {"l", "e1 l", "l"}, {"m", "e1 m", "m"}, {"n", "e1 n", "n"}, {"o", "o1 u", "o"},
    {"p", "p i1", "p"}, {"q", "k u1", "k"}, {"r", "a1 r", "r"}, {"s", "e1 s", "s"}, {"t", "t i1", "t"},
    {"u", "u1", "u"}, {"v", "f i1", "f"}, {"w", "d a1 b @ l u", "w"}, {"x", "e1 k s", "k"},
    {"y", "w a1 i", "i"}, {"z", "s e1 d", "s"},
};
// Letter groups with a sound of their own. The single-letter fallbacks would turn "ph" into p h;
// the entry here gives f.
const char *const FRAGMENTS[][2] = {{"?_th_?", "d"}, {"?_ee_?", "i1"}, {"?_oo_?", "u1"}, {"?_ch_?", "t s"},
                                    {"?_sh_?", "s"}, {"?_ph_?", "f"},  {"?_x_?", "k s"}};

// Rows are registered in table order, and the table's length sizes the feature manager, so a new
// row needs no count changed elsewhere.
struct Feat {
    const char *name, *level;
    int prec;
};
/* Run features, then the build features the search and the joiner read. */
const std::vector<Feat> DIPHONE_FEATS = {
    {"p0", "phone", 0},     {"p3", "phone", 0},    {"str_sp1", "", 0}, {"str_sp2", "", 0},
    {"bnd_w", "", 0},       {"durp1", "", 3},      {"durp2", "", 3},   {"f0dh1", "", 1},
    {"f0dh2", "", 1},       {"nrgp1", "", 2},      {"nrgp2", "", 2},   {"sptid", "other", 0},
    {"srcs", "", 4},        {"srcm", "", 4},       {"srce", "", 4},    {"f0p1", "", 1},
    {"f0p2", "", 1},        {"vce_p1", "", 4},     {"vce_p2", "", 4},
};
// The build features srcs, srcm, srce, f0p1, f0p2, vce_p1 and vce_p2 must keep these names in both
// tables, because _record finds its columns by them.
const std::vector<Feat> HALFPHONE_FEATS = {
    {"hp_p0", "phone", 0}, {"hp_p2", "phone", 0}, {"hp_d", "phone", 0}, {"hp_str", "", 0},
    {"hp_dur", "", 3},     {"hp_f0", "", 1},      {"sptid", "other", 0}, {"srcs", "", 4},
    {"srcm", "", 4},       {"srce", "", 4},       {"f0p1", "", 1},    {"f0p2", "", 1},
    {"vce_p1", "", 4},     {"vce_p2", "", 4},
};

// pre and post are feature names and must occur in the feature table used with the same unit type.
// Target costs leave post empty; join costs set pre to a feature of the left unit's end and post
// to one of the right unit's start.
struct Cost {
    const char *name, *dm, *pre, *post, *params;
    float w, scale;
};
const std::vector<Cost> DIPHONE_COSTS = {
    {"tgtf0p1", "abs", "f0dh1", "", "", 1.0f, 20.0f},
    {"tgtf0p2", "abs", "f0dh2", "", "", 1.0f, 20.0f},
    {"tgtdurp1", "abs", "durp1", "", "", 1.0f, 0.02f},
    {"tgtdurp2", "abs", "durp2", "", "", 1.0f, 0.02f},
    {"tgtnrgp1", "abs", "nrgp1", "", "", 0.5f, 0.5f},
    {"tgtp0", "eqs", "p0", "", "", 1.0f, 1.0f},
    {"tgtp3", "eqs", "p3", "", "", 1.0f, 1.0f},
    {"tgtstr", "eqs", "str_sp2", "", "", 0.5f, 1.0f},
    {"tgtbnd", "eqs", "bnd_w", "", "", 0.5f, 1.0f},
    /* windows on the type statistics that usel pitch, speed and loudness open */
    {"tgtf0p1x", "tgtp", "f0dh1", "", "min=-20 max=20 mingrad=10 maxgrad=10", 1.0f, 1.0f},
    {"tgtf0p2x", "tgtp", "f0dh2", "", "min=-20 max=20 mingrad=10 maxgrad=10", 1.0f, 1.0f},
    {"tgtdurp1x", "tgtp", "durp1", "", "min=-0.02 max=0.02 mingrad=0.01 maxgrad=0.01", 1.0f, 1.0f},
    {"tgtdurp2x", "tgtp", "durp2", "", "min=-0.02 max=0.02 mingrad=0.01 maxgrad=0.01", 1.0f, 1.0f},
    {"tgtnrgp1x", "tgtp", "nrgp1", "", "min=-0.5 max=0.5 mingrad=0.2 maxgrad=0.2", 1.0f, 1.0f},
    {"tgtnrgp2x", "tgtp", "nrgp2", "", "min=-0.5 max=0.5 mingrad=0.2 maxgrad=0.2", 1.0f, 1.0f},
    {"joinf0", "abs", "f0p2", "f0p1", "", 1.0f, 10.0f},
    {"joinvce", "eqsz", "vce_p2", "vce_p1", "", 2.0f, 1.0f},
};
// Has no tgtp rows, so the windows described in the diphone table have no counterpart for
// half-phones.
const std::vector<Cost> HALFPHONE_COSTS = {
    {"tgtf0", "abs", "hp_f0", "", "", 1.0f, 20.0f},
    {"tgtdur", "abs", "hp_dur", "", "", 1.0f, 0.02f},
    {"tgtp0", "eqs", "hp_p0", "", "", 1.0f, 1.0f},
    {"tgtp2", "eqs", "hp_p2", "", "", 1.0f, 1.0f},
    {"tgtd", "eqs", "hp_d", "", "", 1.0f, 1.0f},
    {"tgtstr", "eqs", "hp_str", "", "", 0.5f, 1.0f},
    {"joinf0", "abs", "f0p2", "f0p1", "", 1.0f, 10.0f},
    {"joinvce", "eqsz", "vce_p2", "vce_p1", "", 2.0f, 1.0f},
};

// Written into the markup with three decimals, so anything finer than a millisecond is lost.
// _record reads the pauses back from the spurt instead of using these constants again.
const double LEAD = 0.08, TRAIL = 0.08; /* silence around each recording, s */

// A phone as it was "recorded", after jitter. Times count from the start of the recording, so the
// first phone starts after the leading silence.
struct PhoneT {
    int ph; /* phone id */
    double start, end;
    float f0a, f0b; /* F0 at a quarter and three quarters */
    // The table's gain after jitter, not the table value itself.
    float gain;
};

// _recordings fills name and words; phones and total stay empty until _record has run, and _render
// needs both.
struct Recording {
    std::string name;
    std::vector<std::vector<int>> words; /* phone ids */
    // Without gaps: each phone starts at exactly the value the one before it ends at, which
    // _render tests with ==.
    std::vector<PhoneT> phones;
    double total = 0.0; /* seconds */
};

// A linear congruential generator. The unsigned arithmetic wraps modulo 2^32 by definition, so a
// seed gives the same sequence on every platform.
struct Rng {
    uint32_t x;
    uint32_t next() { return x = x * 1664525u + 1013904223u; }
    // Uses the upper 24 bits, so the largest result is 16777215/16777216 and 1.0 is never reached.
    double unit() { return (double)(next() >> 8) / 16777216.0; } /* [0, 1) */
    /* 0 .. n-1 from the high bits: the low bits of the generator cycle */
    int below(int n) { return (int)((next() >> 16) % (uint32_t)n); }
};

// id must be from 1 to NPH; 0, the silence, would index in front of the table.
const Phone &_ph(int id) { return PHONES[id - 1]; }
// The test for id > 0 comes first so that silence counts as unvoiced without reaching _ph.
bool _voiced(int id) { return id > 0 && _ph(id).kind != STOP && _ph(id).kind != FRIC; }

// Returns false every time, so a caller can record the message and leave in a single return
// statement. error may be null when the caller wants no text.
bool _fail(std::string *error, const std::string &what)
{
    if (error)
        *error = what;
    return false;
}

/* Every ordered pair of the phone set once: a de Bruijn sequence of order
   2, made linear by repeating its first symbol. */
void _debruijn(int k, int t, int p, std::vector<int> &a, std::vector<int> &seq)
{
    // a[1..p] is the repeating part of the finished string; it is emitted when its length divides
    // the order 2. With k = 2 the recursion emits 0, then 0 1, then 1, which makes the cycle 0 0 1
    // 1 with the pairs 00, 01, 11 and 10.
    if (t > 2) {
        if (2 % p == 0)
            for (int j = 1; j <= p; j++)
                seq.push_back(a[(size_t)j]);
        return;
    }
    // Copying the symbol p places back keeps the period p. The loop below tries each larger
    // symbol, and a larger symbol makes the whole prefix of length t the new period.
    a[(size_t)t] = a[(size_t)(t - p)];
    _debruijn(k, t + 1, p, a, seq);
    for (int j = a[(size_t)(t - p)] + 1; j < k; j++) {
        a[(size_t)t] = j;
        _debruijn(k, t + 1, t, a, seq);
    }
}

void _words(Recording &r, const std::vector<int> &phones, Rng &rng)
{
    size_t i = 0;
    while (i < phones.size()) {
        // Words take 2 to 4 phones, but the last one takes whatever is left and can be a single
        // phone. A word may have no vowel, and _pron then writes no stress mark.
        size_t n = std::min(phones.size() - i, (size_t)(2 + rng.below(3)));
        r.words.emplace_back(phones.begin() + (long)i, phones.begin() + (long)(i + n));
        i += n;
    }
}

std::vector<Recording> _recordings(int extra)
{
    std::vector<Recording> recs;
    // The seed is fixed, so every call gives the same list. example_voice_recordings relies on
    // this to report what a build with the same options used. Extra recordings are drawn last and
    // leave the earlier ones unchanged.
    Rng rng{12345u};
    // Indices 0 to 2 are used; a[0] stays 0 and acts as the symbol before the string.
    std::vector<int> a(3, 0), seq;
    _debruijn(NPH, 1, 1, a, seq);
    // Closes the cycle: the pair of last and first symbol would be missing otherwise. 400 symbols
    // become 401, which the loop below cuts into 45 recordings, the last with 5 phones.
    seq.push_back(seq[0]);
    // Symbols run from 0 to 19 and phone ids from 1 to 20, because 0 is the silence.
    for (int &s : seq)
        s += 1;
    /* chunks of 10 that overlap by one phone keep every pair */
    for (size_t i = 0; i + 1 < seq.size(); i += 9) {
        Recording r;
        std::vector<int> ph(seq.begin() + (long)i, seq.begin() + (long)std::min(seq.size(), i + 10));
        _words(r, ph, rng);
        recs.push_back(r);
    }
    /* every phone after and before silence */
    for (int p = 1; p <= NPH; p++) {
        Recording r;
        // Phone 1 is the vowel "a", so a consonant is recorded with a vowel between its two
        // copies: t gives t a t.
        _words(r, {p, 1, p}, rng);
        recs.push_back(r);
    }
    for (int k = 0; k < extra; k++) {
        Recording r;
        // 8 to 12 phones. The lower limit of 8 is what example_voice_recordings_for counts on.
        std::vector<int> ph((size_t)(8 + rng.below(5)));
        // Odd positions are vowels, and even ones are vowels a quarter of the time and consonants
        // otherwise, so two consonants never meet within these recordings.
        for (size_t j = 0; j < ph.size(); j++)
            ph[j] = (j % 2 == 1 || rng.below(4) == 0) ? 1 + rng.below(6) : 7 + rng.below(14);
        _words(r, ph, rng);
        recs.push_back(r);
    }
    char name[32];
    for (size_t i = 0; i < recs.size(); i++) {
        snprintf(name, sizeof name, "rec%05zu", i + 1);
        recs[i].name = name;
    }
    return recs;
}

/* Pronunciation text of a word: its first vowel carries stress 1. */
std::string _pron(const std::vector<int> &w)
{
    std::string s;
    bool stressed = false;
    for (int id : w) {
        if (!s.empty())
            s += ' ';
        s += _ph(id).name;
        // Later vowels stay bare, and so does a word without vowels: p a i becomes "p a1 i", while
        // s t stays "s t".
        if (_ph(id).kind == VOWEL && !stressed) {
            s += '1';
            stressed = true;
        }
    }
    return s;
}

float _f0_at(const PhoneT &p, double t)
{
    // F0 holds at f0a for the first quarter, moves in a straight line, and holds at f0b from three
    // quarters on. With 120 and 100 Hz the middle of the phone gets 110. The phone must have a
    // duration above zero.
    double rel = (t - p.start) / (p.end - p.start);
    double w = std::min(1.0, std::max(0.0, (rel - 0.25) / 0.5));
    return (float)(p.f0a + (p.f0b - p.f0a) * w);
}

/* Weights of the harmonics of each phone: two spectral peaks and a tilt,
   at a nominal pitch, summing to 1. */
void _harmonics(float amp[NPH][NHARM])
{
    for (int p = 0; p < NPH; p++) {
        float sum = 0.0f;
        for (int k = 0; k < NHARM; k++) {
            // The nominal pitch is 130 Hz, so the eight weights sample the spectrum from 130 to
            // 1040 Hz. They are not recomputed when the real F0 differs.
            float f = 130.0f * (float)(k + 1);
            // For "a", harmonic 6 lies at 780 Hz, 30 Hz from the 750 Hz peak, and takes
            // exp(-(30/180)^2), about 0.97, from it. The last term falls with the harmonic number
            // and keeps some energy away from the peaks.
            float a = PHONES[p].f1 > 0 ? expf(-powf((f - PHONES[p].f1) / 180.0f, 2.0f)) +
                                             0.7f * expf(-powf((f - PHONES[p].f2) / 250.0f, 2.0f)) +
                                             0.2f / (float)(k + 1)
                                       : 0.0f;
            amp[p][k] = a;
            sum += a;
        }
        // The sum is zero for phones without peaks; the test keeps their rows at zero instead of
        // dividing by it.
        for (int k = 0; k < NHARM && sum > 0; k++)
            amp[p][k] /= sum;
    }
}

/* Runs a recording sample by sample: the F0 phase gives the pitch marks
   (kept in epochs) and, when out is given, the audio. */
void _render(const Recording &r, int srate, std::vector<int16_t> *out, std::vector<int> *epochs, uint32_t seed)
{
    float amp[NPH][NHARM];
    _harmonics(amp);
    // _build rounds in the same way when it adds up the sample counts for the audio store; keep
    // the two expressions alike.
    int n = (int)(r.total * srate + 0.5);
    if (out)
        out->assign((size_t)n, 0);
    // The phase is not reset between phones, so adjoining voiced phones connect without a jump in
    // the waveform. It stands still through unvoiced phones and pauses.
    double phase = 0.0, noise_prev = 0.0;
    Rng rng{seed};
    size_t i = 0;
    const double ramp = 0.01;
    for (int s = 0; s < n; s++) {
        double t = (double)s / srate;
        // Time only moves forward, so the index never has to go back and the whole recording is
        // covered in one sweep.
        while (i < r.phones.size() && t >= r.phones[i].end)
            i++;
        if (i >= r.phones.size() || t < r.phones[i].start)
            continue;
        const PhoneT &p = r.phones[i];
        const Phone &d = _ph(p.ph);
        bool voiced = _voiced(p.ph);
        double rel = (t - p.start) / (p.end - p.start);
        if (voiced) {
            // The phase advances by F0/srate of a cycle per sample; at 100 Hz and 16000 samples a
            // second a cycle takes 160 samples. This runs before the test of out, so the
            // marks-only pass and the audio pass go through identical phases and their pitch marks
            // agree.
            phase += 2.0 * M_PI * _f0_at(p, t) / srate;
            if (phase >= 2.0 * M_PI) {
                // Subtracting a cycle, not setting zero, keeps the fraction left over, so rounding
                // to whole samples does not add up to a pitch error. One subtraction is enough
                // because F0 is far below the sample rate.
                phase -= 2.0 * M_PI;
                if (epochs)
                    epochs->push_back(s);
            }
        }
        if (!out)
            continue;
        double v = 0.0;
        if (voiced) {
            /* harmonic weights blend into a voiced neighbour's at the
               boundary, else the voicing ramps */
            float h[NHARM];
            double g = p.gain;
            for (int k = 0; k < NHARM; k++)
                h[k] = amp[p.ph - 1][k];
            const PhoneT *nb = nullptr;
            double w = 1.0;
            // w is 0 at the phone's edge and reaches 1 ten milliseconds inside it; in the middle
            // it stays 1 and nothing is blended.
            if (t - p.start < ramp) {
                w = (t - p.start) / ramp;
                nb = i > 0 && r.phones[i - 1].end == p.start ? &r.phones[i - 1] : nullptr;
            } else if (p.end - t < ramp) {
                w = (p.end - t) / ramp;
                nb = i + 1 < r.phones.size() ? &r.phones[i + 1] : nullptr;
            }
            if (w < 1.0) {
                if (nb && _voiced(nb->ph)) {
                    // At the boundary w is 0 and m is 0.5 on both sides, so both phones arrive at
                    // the same half-and-half mixture and there is no step. Halfway through the
                    // ramp m is 0.75 in favour of the phone itself.
                    double m = 0.5 + 0.5 * w;
                    for (int k = 0; k < NHARM; k++)
                        h[k] = (float)(m * h[k] + (1.0 - m) * amp[nb->ph - 1][k]);
                    g = m * g + (1.0 - m) * nb->gain;
                } else {
                    // Next to silence or an unvoiced phone there is nothing to blend with, so the
                    // voicing fades to zero at the edge.
                    g *= w;
                }
            }
            // The first 60 percent of a voiced stop is its closure. The noise burst further down
            // starts at the same 0.6, so the two numbers belong together.
            if (d.kind == VSTOP && rel < 0.6)
                g *= 0.25; /* voice bar of the closure */
            /* sin(k phase) by the recurrence of the harmonics */
            double s1 = sin(phase), c2 = 2.0 * cos(phase), sk = s1, skm = 0.0, acc = 0.0;
            for (int k = 0; k < NHARM; k++) {
                acc += h[k] * sk;
                double nx = c2 * sk - skm;
                skm = sk;
                sk = nx;
            }
            v = g * acc * 2.5;
        }
        // Drawn for every sample inside a phone, needed or not, so noise_prev already holds a
        // neighbouring value when a fricative begins.
        double x = rng.unit() * 2.0 - 1.0;
        if (d.kind == FRIC) {
            /* s bright, the others dull */
            double y = d.name[0] == 's' ? x - 0.9 * noise_prev : 0.5 * (x + noise_prev);
            // Follows the distance to the nearer edge, so the noise fades in and out over 10 ms
            // and is 1 between.
            double e = std::min(1.0, std::min(t - p.start, p.end - t) / ramp);
            v += p.gain * y * e;
        } else if ((d.kind == STOP || d.kind == VSTOP) && rel >= 0.6) {
            // The burst is loudest at 0.6 of the phone and has decayed to exp(-4.8), under one
            // percent, at its end.
            v += p.gain * x * exp(-(rel - 0.6) * 12.0);
        }
        noise_prev = x;
        // The factor 9000 is also in the log energy _record computes from the gain; changing just
        // one of them makes the energy features disagree with the audio. The line below clips to
        // the 16-bit range.
        double q = v * 9000.0;
        (*out)[(size_t)s] = (int16_t)std::max(-32767.0, std::min(32767.0, q));
    }
}

/* Last pitch mark at or before time t (seconds) within a period of it, in
   seconds; 0 when t falls in an unvoiced phone or a pause. */
float _pitchmark(const Recording &r, const std::vector<int> &epochs, double t, int srate)
{
    // Stays 0 when t lies in no phone, which _voiced treats as unvoiced.
    int ph = 0;
    for (const PhoneT &p : r.phones)
        if (t >= p.start && t < p.end)
            ph = p.ph;
    if (!_voiced(ph))
        return 0.0f;
    int pos = (int)(t * srate);
    // Needs ascending marks, which _render delivers. It finds the first mark after pos, so the one
    // before it is the last at or before pos; when there is none before, the result is 0.
    auto it = std::upper_bound(epochs.begin(), epochs.end(), pos);
    if (it == epochs.begin())
        return 0.0f;
    int e = *(it - 1);
    // srate / 50 is 20 ms, 320 samples at 16000. The marks of the whole recording share one list,
    // so without this limit the first moments of a voiced phone could pick up a mark from before
    // an unvoiced stretch.
    if (pos - e >= srate / 50)
        return 0.0f;
    return (float)e / (float)srate;
}

// The second index is the unit type p1 * S + p2, with S the number of subunits. The order of the
// six lists must match vals in _record and the _fill_stats calls in _build.
struct Stats {
    std::vector<std::vector<float>> v[6]; /* f0p1 nrgp1 durp1 f0p2 nrgp2 durp2, by type */
};

void _fill_stats(ZEVA_voice_type_stats_vals *st, std::vector<float> &x)
{
    // A type without statistics in the voice or without values is skipped, and its record stays as
    // it was.
    if (!st || x.empty())
        return;
    // Reorders the caller's values for good; the percentiles, the minimum and the maximum are then
    // read off by position.
    std::sort(x.begin(), x.end());
    double m = 0.0, q = 0.0;
    for (float f : x)
        m += f;
    m /= (double)x.size();
    for (float f : x)
        q += (f - m) * (f - m);
    // Takes an existing value without interpolation and rounds the position down: of 11 values,
    // p50 is index 5 and p95 is index 9. With a single value every percentile is that value and sd
    // is 0.
    auto pc = [&](double p) { return x[(size_t)(p * (double)(x.size() - 1))]; };
    st->mean = (float)m;
    st->sd = (float)sqrt(q / (double)x.size());
    st->max = x.back();
    st->p95 = pc(0.95);
    st->p80 = pc(0.80);
    st->p65 = pc(0.65);
    st->p50 = pc(0.50);
    st->p35 = pc(0.35);
    st->p20 = pc(0.20);
    st->p05 = pc(0.05);
    st->min = x.front();
}

bool _phones(ZEVA_voice *v, int subunits, std::string *error)
{
    ZEVA_voice_header_set_value(ZEVA_voice_get_header(v), "VOICE_NAME", -1, "example", 7);
    ZEVA_voice_set_language(v, "en-GB");
    /* the mark-up names the voice knows, so that the parser does not log them */
    for (const char *t : ZEVA_XML_TAGS_LBL)
        ZEVA_voice_add_xml(v, t, (int)strlen(t));
    for (const char *t : {"mark", "break"})
        ZEVA_voice_add_xml(v, t, (int)strlen(t));
    for (const char *a : ZEVA_XML_ATTRIB_LBL)
        ZEVA_voice_add_xmlatt(v, a, (int)strlen(a));
    for (const char *a : {"name", "offset", "time", "type", "xml:lang", "entry", "lexname", "ltsname", "lts"})
        ZEVA_voice_add_xmlatt(v, a, (int)strlen(a));
    for (const Phone &p : PHONES) {
        // Vowels alone are marked as syllabic; sonorants are not, so a word without a vowel has no
        // syllabic phone.
        int syl = p.kind == VOWEL;
        if (!ZEVA_voice_set_phone(v, p.name, (int)strlen(p.name), p.c1, (int)strlen(p.c1), p.c2, (int)strlen(p.c2),
                                  "", 0, 0, syl, 1, 0, 0, 0, 0, 0) ||
            !ZEVA_voice_set_phone_avg_dur(v, p.name, (int)strlen(p.name), p.dur))
            return _fail(error, std::string("phone ") + p.name);
    }
    // Added after the table's phones, since _ph takes ids 1 to NPH as rows of PHONES and T has no
    // row there.
    if (!ZEVA_voice_set_phone(v, "T", 1, "stop", 4, "voiceless", 9, "", 0, 1, 0, 1, 0, 0, 0, 0, 0))
        return _fail(error, "archiphone T");
    // Holds each single consonant of the table as well as the clusters. A consonant added to
    // PHONES needs an entry here too.
    for (const char *o : {"p", "t", "k", "b", "d", "g", "m", "n", "l", "r", "w", "s", "f", "h", "s p", "s t", "s k",
                          "p l", "p r", "b l", "b r", "t r", "d r", "k l", "k r", "g l", "g r", "f l", "f r", "s m",
                          "s n", "s l"})
        ZEVA_voice_set_onset(v, o, (int)strlen(o));
    // The assignments below set the voice's prosody targets. _record takes the prosody made from
    // them and jitters it, so they also shape the recorded F0 and durations.
    float *rp = ZEVA_get_raw_pros(v);
    rp[ZEVA_PROS_F0_START_LONG] = 135.0f;
    rp[ZEVA_PROS_F0_START_SHORT] = 130.0f;
    rp[ZEVA_PROS_F0_END_BREAK4] = 95.0f;
    rp[ZEVA_PROS_F0_END] = 105.0f;
    rp[29] = 1.5f; /* sentence-final F0 weight */
    rp[ZEVA_PROS_ACCENT_RISE] = 20.0f;
    rp[ZEVA_PROS_ACCENT_FALL] = 30.0f;
    rp[ZEVA_PROS_DUR_UNKNOWN] = 0.07f;
    rp[ZEVA_PROS_DUR_FINAL] = 1.3f;
    rp[ZEVA_PROS_DUR_OTHER] = 1.0f;
    ZEVA_voice_set_unittype(v, subunits);
    if (!ZEVA_voice_finalise_model(v))
        return _fail(error, "model");
    /* T is d before a vowel across a word boundary, else t */
    if (!ZEVA_voice_add_aphone(v, "T", 1, 0, 0, 6, 0, 0, 0, 1))
        return _fail(error, "archiphone rules");
    // The vowels are listed by hand and must follow the VOWEL rows of PHONES; a vowel left out
    // would get the default t.
    for (const char *vw : {"a", "e", "i", "o", "u", "@"}) {
        std::string ctx = std::string("T | ") + vw;
        if (!ZEVA_voice_add_rule(v, "T", 1, 2, ctx.c_str(), -1, "d", -1))
            return _fail(error, "archiphone rule " + ctx);
    }
    if (!ZEVA_voice_add_rule(v, "T", 1, 6, "T", -1, "t", -1))
        return _fail(error, "archiphone default");
    return true;
}

bool _lexical(ZEVA_voice *v, std::string *error)
{
    if (!ZEVA_lexmgr_add_lexmgr(v))
        return _fail(error, "lexicon manager");
    ZEVA_lexicon *lex = ZEVA_lexmgr_add_lexicon_back(v, "main", 4);
    if (!lex)
        return _fail(error, "lexicon");
    /* lookups do not fold case: a sentence's first word is there too */
    for (const Entry &e : LEXICON)
        for (int cap = 0; cap < 2; cap++) {
            // Each word goes in twice, as "hello" and "Hello", with the same pronunciation.
            std::string w = e.word;
            if (cap)
                w[0] = (char)toupper((unsigned char)w[0]);
            if (!ZEVA_lexicon_add_entry(lex, w.c_str(), (int32_t)w.size(), "default", 7, e.pron,
                                        (int32_t)strlen(e.pron), 1, e.freq))
                return _fail(error, "lexicon entry " + w);
        }
    // The flag before the final 1 is 0 for "a" alone, which LEXICON already holds as a word with
    // that flag at 1.
    for (const auto &l : LETTERS)
        if (!ZEVA_lexicon_add_entry(lex, l[0], 1, "letter", 6, l[1], (int32_t)strlen(l[1]), l[0][0] != 'a', 1))
            return _fail(error, std::string("letter ") + l[0]);
    if (!ZEVA_lexmgr_set_system(v, "main", 4))
        return _fail(error, "system lexicon");
    if (!ZEVA_ltsmgr_add_lts(v, "en", 2, 64, 4, 8, 12))
        return _fail(error, "rule set");
    // Both cases are registered, 52 entries in all. The character is passed with length 1, so it
    // needs no terminator.
    for (const auto &l : LETTERS)
        for (char c : {l[0][0], (char)toupper((unsigned char)l[0][0])})
            if (!ZEVA_ltsmgr_add_backoff(v, "en", 2, &c, 1, l[2], (int32_t)strlen(l[2])))
                return _fail(error, std::string("letter backoff ") + c);
    for (const auto &f : FRAGMENTS)
        if (!ZEVA_ltsmgr_add_fragment(v, "en", 2, f[0], (int32_t)strlen(f[0]), f[1], (int32_t)strlen(f[1]), 1))
            return _fail(error, std::string("fragment ") + f[0]);
    return true;
}

/* The phone window the parametric label layout reads, beside p0 and p3. */
const std::vector<Feat> LABEL_FEATS = {{"p1", "phone", 0}, {"p2", "phone", 0}, {"p4", "phone", 0}};

bool _architectures(ZEVA_voice *v, bool halves, bool labels, std::string *error)
{
    // A copy, because the label features may be inserted and the shared tables are const.
    std::vector<Feat> feats = halves ? HALFPHONE_FEATS : DIPHONE_FEATS;
    // They go in straight after p0 and p3, ahead of the other features. For half-phones the labels
    // option has no effect.
    if (labels && !halves)
        feats.insert(feats.begin() + 2, LABEL_FEATS.begin(), LABEL_FEATS.end());
    const std::vector<Cost> &costs = halves ? HALFPHONE_COSTS : DIPHONE_COSTS;
    if (!ZEVA_featmgr_add_featmgr(v, (int32_t)feats.size()))
        return _fail(error, "feature architecture");
    for (const Feat &f : feats)
        if (!ZEVA_featmgr_set_feat(v, f.name, (int32_t)strlen(f.name), f.level, (int32_t)strlen(f.level), f.prec) ||
            ZEVA_featmgr_fidx(v, f.name, (int32_t)strlen(f.name)) < 0)
            return _fail(error, std::string("feature ") + f.name);
    // Comes before the cost functions are added, since those refer to features by name.
    if (!ZEVA_voice_finalise_features(v))
        return _fail(error, "features");
    if (!ZEVA_cfmgr_add_cfmgr(v, (int32_t)costs.size(), 1, 1))
        return _fail(error, "cost architecture");
    for (const Cost &c : costs) {
        if (!ZEVA_cfmgr_add_cf(v, c.name, -1, c.dm, -1, c.pre, -1, c.post, -1, "", -1) ||
            !ZEVA_cfmgr_set_weights(v, c.name, -1, c.w, c.scale) ||
            (*c.params && !ZEVA_cfmgr_set_params(v, c.name, -1, c.params, -1)))
            return _fail(error, std::string("cost function ") + c.name);
    }
    for (const Phone &p : PHONES)
        ZEVA_cfmgr_set_tij(v, p.name, (int32_t)strlen(p.name), p.kind == VOWEL ? 0.3f : 0.1f);
    if (!ZEVA_voice_finalise_cfs(v))
        return _fail(error, "costs");
    return true;
}

/* One recording through the front end and the extraction pass: its
   prosody becomes what was "recorded", its tokens are collected. */
bool _record(ZEVA_voice *v, ZEVA_spurt *s, Recording &r, Stats &st, int srate, uint32_t seed, std::string *error)
{
    char lead_tag[64], trail_tag[64];
    snprintf(lead_tag, sizeof lead_tag, "<break time=\"%.3f\"/>", LEAD);
    snprintf(trail_tag, sizeof trail_tag, "<break time=\"%.3f\"/>", TRAIL);
    std::string m = "<spurt spurt_id=\"" + r.name + "\">" + lead_tag;
    // The words are written as w0, w1 and so on, which the lexicon does not hold; the sound comes
    // from the phonemes attribute, and the loop below sets the same pronunciation explicitly.
    for (size_t w = 0; w < r.words.size(); w++)
        m += "<lex phonemes=\"" + _pron(r.words[w]) + "\">w" + std::to_string(w) + "</lex> ";
    m += std::string(trail_tag) + "</spurt>";
    ZEVA_spurt_clear(s);
    ZEVA_spurt_parse(s, m.c_str(), (int)m.size());
    // The loop that follows uses one index for both the spurt's words and r.words, so the counts
    // must be equal.
    if (ZEVA_spurt_no_words(s) != (int)r.words.size())
        return _fail(error, "recording " + r.name + ": words");
    for (size_t w = 0; w < r.words.size(); w++) {
        std::string p = _pron(r.words[w]);
        ZEVA_set_pronunciation(s, (int)w, p.c_str(), (int)p.size(), -1);
    }
    // Order matters: archiphones are resolved to real phones, then syllables are formed, then
    // prosody is computed. The status is tested once, after the last step.
    ZEVA_voice_aphone_apply_all(s);
    ZEVA_syl_max_onset(s);
    ZEVA_pros_raw(s);
    if (ZEVA_spurt_status(s) != ZEVA_SPURT_PROS_END)
        return _fail(error, "recording " + r.name + ": " + ZEVA_buf_get(ZEVA_spurt_error(s)));
    // Durations vary between 0.85 and 1.15 of the target, F0 between 0.92 and 1.08, and gain
    // between 0.8 and 1.2. Adding or reordering a draw in the loop changes all values after it.
    Rng rng{seed};
    double t = ZEVA_spurt_pre_pau(s);
    r.phones.clear();
    for (int i = 0; i < s->no_phones; i++) {
        ZEVA_spurt_phonerec *p = &s->phones[i];
        const Phone &d = _ph(p->pidx);
        p->dur = (float)(p->dur * (0.85 + 0.3 * rng.unit()));
        p->f0h1 = (float)(p->f0h1 * d.pitch * (0.92 + 0.16 * rng.unit()));
        p->f0h2 = (float)(p->f0h2 * d.pitch * (0.92 + 0.16 * rng.unit()));
        float gain = (float)(d.gain * (0.8 + 0.4 * rng.unit()));
        p->lognrg = logf(gain * 9000.0f);
        // Start and end come from the same running sum, cast in the same way, so a phone's start
        // equals the previous end exactly. The values go into the spurt and into r.phones, which
        // keeps features and audio in step.
        p->start = (float)t;
        t += p->dur;
        p->end = (float)t;
        r.phones.push_back({p->pidx, p->start, p->end, p->f0h1, p->f0h2, gain});
    }
    r.total = t + ZEVA_spurt_pst_pau(s);
    std::vector<int> epochs;
    // The marks are needed now for the vce columns, whereas the audio is made later by _build; a
    // null out skips the sample computation.
    _render(r, srate, nullptr, &epochs, seed);

    // bw counts the build features alone: the full width less the run features. The supplementary
    // array has one row for each unit and one column for each build feature.
    int P = s->no_phones, runw = ZEVA_voice_feat_runwidth(v), bw = ZEVA_voice_feat_width(v) - runw;
    ZEVA_farray *sup = ZEVA_farray_new(ZEVA_spurt_no_units(s), bw);
    auto col = [&](const char *name) {
        return ZEVA_featmgr_supidx(v, ZEVA_featmgr_fidx(v, name, (int32_t)strlen(name)));
    };
    const int cs = col("srcs"), cm = col("srcm"), ce = col("srce"), cf1 = col("f0p1"), cf2 = col("f0p2"),
              cv1 = col("vce_p1"), cv2 = col("vce_p2");
    double lead = ZEVA_spurt_pre_pau(s);
    // Gives the middle of phone i, or of the silence next to the words when i is -1 or P. With a
    // lead of 0.08 s mid(-1) is 0.04, where the first diphone starts.
    auto mid = [&](int i) {
        return i < 0 ? lead / 2.0 : i >= P ? r.phones.back().end + (r.total - r.phones.back().end) / 2.0
                                            : (r.phones[(size_t)i].start + r.phones[(size_t)i].end) / 2.0;
    };
    int S = ZEVA_voice_no_sunits(v), U = ZEVA_spurt_no_units(s);
    bool halves = s->sunit == 2;
    for (int u = 0; u < U; u++) {
        /* a diphone runs from the middle of phone u-1 to the middle of u; a
           half-phone is one half of its phone, the edge units the silences */
        double a, b, e;
        int i = halves ? ZEVA_spurt_uidx_pidx(s, u) : u;
        // Null for a unit whose phone index is outside the recording, meaning a silence; its F0
        // and energy values then stay 0.
        const PhoneT *ph = i >= 0 && i < P ? &r.phones[(size_t)i] : nullptr;
        float f1, f2, vals[6] = {0, 0, 0, 0, 0, 0};
        if (!halves) {
            a = mid(u - 1);
            e = mid(u);
            // The middle mark of a diphone is the boundary between its two phones; for the last
            // unit that is the end of the last phone.
            b = u < P ? r.phones[(size_t)u].start : r.phones.back().end;
            f1 = u > 0 ? r.phones[(size_t)u - 1].f0b : 0.0f;
            f2 = ph ? ph->f0a : 0.0f;
            // A diphone's first set of values comes from the left phone and its second from the
            // right one. At the edges the silent side keeps zeros.
            if (u > 0)
                vals[1] = s->phones[u - 1].lognrg, vals[2] = s->phones[u - 1].dur;
            if (ph)
                vals[4] = s->phones[u].lognrg, vals[5] = s->phones[u].dur;
        } else {
            // Unit 0 is the leading silence, so units 1 and 2 are the first and second half of
            // phone 0, and odd numbers are first halves.
            bool first = u % 2 == 1;
            // The silence units keep 10 ms away from the very start and end of the recording.
            a = !ph ? (u == 0 ? 0.01 : r.phones.back().end) : first ? ph->start : (ph->start + ph->end) / 2.0;
            e = !ph ? (u == 0 ? r.phones[0].start : r.total - 0.01) : first ? (ph->start + ph->end) / 2.0 : ph->end;
            b = (a + e) / 2.0;
            // The value in the middle of the phone is the mean of f0a and f0b. It ends the first
            // half and starts the second, so halves that were recorded together meet without an F0
            // difference.
            f1 = !ph ? 0.0f : first ? ph->f0a : (ph->f0a + ph->f0b) / 2.0f;
            f2 = !ph ? 0.0f : first ? (ph->f0a + ph->f0b) / 2.0f : ph->f0b;
            if (ph)
                vals[1] = vals[4] = s->phones[i].lognrg, vals[2] = vals[5] = s->phones[i].dur;
        }
        vals[0] = f1;
        vals[3] = f2;
        ZEVA_farray_set(sup, u, cs, (float)a);
        ZEVA_farray_set(sup, u, cm, (float)b);
        ZEVA_farray_set(sup, u, ce, (float)e);
        ZEVA_farray_set(sup, u, cf1, f1);
        ZEVA_farray_set(sup, u, cf2, f2);
        ZEVA_farray_set(sup, u, cv1, _pitchmark(r, epochs, (float)a, srate));
        ZEVA_farray_set(sup, u, cv2, _pitchmark(r, epochs, (float)e, srate));
        size_t type = (size_t)(ZEVA_spurt_uidx_p1(s, u) * S + ZEVA_spurt_uidx_p2(s, u));
        for (int k = 0; k < 6; k++) {
            // The first value sizes the list for all types at once; later passes find it large
            // enough. _build computes the same index when it reads the lists.
            if (st.v[k].size() <= type)
                st.v[k].resize((size_t)(S * (ZEVA_voice_no_rphones(v) + 1)));
            st.v[k][type].push_back(vals[k]);
        }
    }
    ZEVA_spurt_set_sup(s, sup);
    ZEVA_featmgr_fx(s);
    // Detached before the array is freed, because the spurt is used again for the next recording
    // and would keep a dangling pointer.
    ZEVA_spurt_set_sup(s, nullptr);
    ZEVA_farray_delete(sup);
    if (ZEVA_spurt_status(s) != ZEVA_SPURT_FEAT_END)
        return _fail(error, "recording " + r.name + ": " + ZEVA_buf_get(ZEVA_spurt_error(s)));
    return true;
}

bool _build(ZEVA_voice *v, const ExampleVoiceOptions &opt, std::string *error)
{
    if (opt.srate < 8000 || opt.recordings < 0 || (opt.subunits != 0 && opt.subunits != 2))
        return _fail(error, "options");
    // Phones come first since pronunciations and costs name them; && stops at the first failure
    // and keeps its message.
    if (!_phones(v, opt.subunits, error) || !_lexical(v, error) || !_architectures(v, opt.subunits == 2, opt.label_features, error))
        return false;
    std::vector<Recording> recs = _recordings(opt.recordings);
    Stats st;
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    bool ok = true;
    // The seed differs for each recording, and the unsigned product may wrap. One spurt serves all
    // recordings, and _record clears it before use.
    for (size_t i = 0; ok && i < recs.size(); i++)
        ok = _record(v, s, recs[i], st, opt.srate, 7919u * (uint32_t)(i + 1), error);
    ZEVA_spurt_delete(s);
    if (!ok)
        return false;
    // Runs after the last recording has added its tokens, and before the statistics records below
    // are asked for.
    if (!ZEVA_voice_finalise_tdat(v) || !ZEVA_voice_type_stats_set(v))
        return _fail(error, "token data");
    int S = ZEVA_voice_no_sunits(v);
    for (int p1 = 0; p1 <= ZEVA_voice_no_rphones(v); p1++)
        for (int p2 = 0; p2 < S; p2++) {
            size_t t = (size_t)(p1 * S + p2);
            if (st.v[0].size() <= t)
                continue;
            _fill_stats(ZEVA_voice_type_stats_f0p1(v, p1, p2), st.v[0][t]);
            _fill_stats(ZEVA_voice_type_stats_nrgp1(v, p1, p2), st.v[1][t]);
            _fill_stats(ZEVA_voice_type_stats_durp1(v, p1, p2), st.v[2][t]);
            _fill_stats(ZEVA_voice_type_stats_f0p2(v, p1, p2), st.v[3][t]);
            _fill_stats(ZEVA_voice_type_stats_nrgp2(v, p1, p2), st.v[4][t]);
            _fill_stats(ZEVA_voice_type_stats_durp2(v, p1, p2), st.v[5][t]);
        }
    // Summed in 64 bits so that the comparison with INT32_MAX can be made before the value is cast
    // to int.
    int64_t total = 0;
    for (const Recording &r : recs)
        total += (int64_t)(r.total * opt.srate + 0.5);
    if (total > INT32_MAX)
        return _fail(error, "audio too long");
    /* coded recordings take far fewer bytes than their samples */
    if (!ZEVA_audmgr_add_audmgr(v, opt.codec, (int)recs.size(), (int)total, opt.srate))
        return _fail(error, std::string("audio store: ") + ZEVA_buf_get(ZEVA_voice_error(v)));
    std::vector<int16_t> audio;
    for (size_t i = 0; i < recs.size(); i++) {
        // Phones and total are those _record stored, so the audio matches the marks and times in
        // the features. The seed affects nothing but the noise here.
        _render(recs[i], opt.srate, &audio, nullptr, 7919u * (uint32_t)(i + 1));
        if (!ZEVA_audmgr_addspt(v, recs[i].name.c_str(), audio.data(), (int)(2 * audio.size()), 0.0f, 0.0f))
            return _fail(error, "recording " + recs[i].name + " not stored");
    }
    // Text in the voice's error buffer fails the build even when each store call reported success.
    if (*ZEVA_buf_get(ZEVA_voice_error(v)))
        return _fail(error, ZEVA_buf_get(ZEVA_voice_error(v)));
    ZEVA_voice_buildfinished(v);
    return true;
}

} // namespace

// Entry i describes phone id i + 1. Neither the silence nor the archiphone T is in the list. The
// voiced flag must agree with _voiced.
std::vector<ExamplePhone> example_voice_phones()
{
    std::vector<ExamplePhone> out;
    for (const Phone &p : PHONES)
        out.push_back({p.name, p.c1, p.c2, p.kind == VOWEL || p.kind == SONORANT || p.kind == VSTOP, p.dur, p.f1,
                       p.f2, p.gain, p.pitch});
    return out;
}

// Returns the codec's number with the sample rate to use for it. For an unknown or null name the
// result is false and both outputs keep their old values.
bool example_voice_codec(const char *name, int *codec, int *srate)
{
    static const struct {
        const char *name;
        int codec, srate;
    } table[] = {{"linear", ZEVA_CODEC_LINEAR, 16000},  {"speex-nb", ZEVA_CODEC_SPEEX_NB, 8000},
                 {"speex-wb", ZEVA_CODEC_SPEEX_WB, 16000}, {"speex-uwb", ZEVA_CODEC_SPEEX_UWB, 32000},
                 {"celt", ZEVA_CODEC_CELT_0_11, 22050}};
    for (const auto &t : table)
        if (name && !strcmp(name, t.name)) {
            *codec = t.codec;
            *srate = t.srate;
            return true;
        }
    return false;
}

// The caller owns the returned voice. On failure the partly built voice is deleted, null is
// returned, and a message set by _build stays in *error.
ZEVA_voice *example_voice_build(const ExampleVoiceOptions &opt, std::string *error)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    if (!v || !_build(v, opt, error)) {
        ZEVA_voice_delete(v);
        return nullptr;
    }
    return v;
}

/* Header and data block into dst, which holds image_sz bytes. */
static bool _write(ZEVA_voice *v, char *dst, size_t image_sz)
{
    ZEVA_voice_header *h = ZEVA_voice_get_header(v);
    size_t hs = (size_t)ZEVA_voice_header_data_sz(h);
    char *e = (char *)ZEVA_voice_header_fill_data(h, dst);
    // The data block has to start where the header ends. Both end pointers are compared with the
    // announced sizes, so an image whose length disagrees with them is reported as failed.
    return e == dst + hs && (char *)ZEVA_voice_fill_data(v, e) == dst + image_sz;
}

static size_t _image_sz(ZEVA_voice *v)
{
    // The header is finalised before its size is asked for. 0 stands for every failure, including
    // an image over INT32_MAX bytes, because the loading calls take a 32-bit size.
    if (!v || !ZEVA_voice_header_finalise(v))
        return 0;
    int64_t n = (int64_t)ZEVA_voice_header_data_sz(ZEVA_voice_get_header(v)) + ZEVA_voice_data_sz(v);
    return n > 0 && n <= INT32_MAX ? (size_t)n : 0;
}

std::vector<char> example_voice_image(ZEVA_voice *v)
{
    std::vector<char> img(_image_sz(v));
    // An empty vector is the failure result, both for a size of 0 and for a failed write.
    if (!img.empty() && !_write(v, img.data(), img.size()))
        img.clear();
    return img;
}

ZEVA_voice *example_voice_read(const char *bytes, size_t n)
{
    if (!bytes || n == 0 || n > (size_t)INT32_MAX)
        return nullptr;
    void *d = ZEVA_voice_data_new((int32_t)n);
    if (!d)
        return nullptr;
    // The voice gets its own block, so the caller may release bytes afterwards. Once loading
    // succeeds the block is left to the voice; it is freed here just when loading fails.
    memcpy(d, bytes, n);
    ZEVA_voice *v = ZEVA_voice_new_const(d, (int32_t)n);
    if (!v)
        ZEVA_voice_data_delete(d);
    return v;
}

ZEVA_voice *example_voice_new(const ExampleVoiceOptions &opt, std::string *error, std::vector<char> *image)
{
    ZEVA_voice *built = example_voice_build(opt, error);
    if (!built)
        return nullptr;
    ZEVA_voice *v = nullptr;
    // With image the caller also receives the bytes. If writing failed the vector is empty, and
    // example_voice_read then returns null for the zero length.
    if (image) {
        *image = example_voice_image(built);
        ZEVA_voice_delete(built);
        v = example_voice_read(image->data(), image->size());
    } else {
        /* straight into the voice's own block: a large voice is not copied */
        size_t n = _image_sz(built);
        void *d = n ? ZEVA_voice_data_new((int32_t)n) : nullptr;
        bool ok = d && _write(built, (char *)d, n);
        // The built voice is no longer needed once its image is written, so it is released before
        // the image is opened.
        ZEVA_voice_delete(built);
        v = ok ? ZEVA_voice_new_const(d, (int32_t)n) : nullptr;
        if (!v)
            ZEVA_voice_data_delete(d);
    }
    // Covers the image stage alone; a failed build has already returned above with its own
    // message.
    if (!v && error)
        *error = "voice image not written or not read back";
    return v;
}

std::vector<ExampleRecording> example_voice_recordings(const ExampleVoiceOptions &opt)
{
    std::vector<ExampleRecording> out;
    // Generates the list afresh without building a voice. Of the options it reads the number of
    // extra recordings alone, and the names and order match those of a build.
    for (const Recording &r : _recordings(opt.recordings)) {
        out.push_back({r.name, {}});
        for (const std::vector<int> &w : r.words)
            out.back().prons.push_back(_pron(w));
    }
    return out;
}

int example_voice_recordings_for(int tokens)
{
    /* a random recording has at least 8 phones, so 9 tokens */
    return tokens > 0 ? (tokens + 8) / 9 : 0;
}
