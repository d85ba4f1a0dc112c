/* The syllable and word context extractors and the utterance-count
   extractors called directly over every unit of a 100-phone utterance of
   20 words and 40 syllables whose "spurt" element carries the eight count
   attributes. Reported as units per second for each group. */
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/fx_catalog.h"
#include "unitsel/fx_ctx.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"

namespace {

// Each function gets a single output cell in _run, so only extractors of one column belong in this
// table and the next.
const ZEVA_fx_function SYLWORD[] = {fx_bnd_w,  fx_nuc_sp2, fx_s0p1,   fx_s0p2n,  fx_s3p2,  fx_s3p2n,
                                    fx_sp1,    fx_sp2,     fx_sp2fnb, fx_sp2fnf, fx_sp2n,  fx_sp2nb,
                                    fx_sp2nf,  fx_sp2wn,   fx_sp2wnb, fx_sp2wnf, fx_w0p2n, fx_w3p2n,
                                    fx_wp1,    fx_wp2,     fx_wp2fnb, fx_wp2fnf, fx_wp2n};
const ZEVA_fx_function COUNTS[] = {fx_nphr_up2,  fx_nphr_up2nb, fx_nphr_up2nf, fx_nsyl_f0p2,
                                   fx_nsyl_f2p2, fx_nsyl_fp2,   fx_nsyl_up2,   fx_nwrd_f0p2,
                                   fx_nwrd_f2p2, fx_nwrd_fp2,   fx_nwrd_up2};

// Owns a two-phone voice and the utterance over it. The mark-up creates the words, and the
// constructor then hangs syllables and phones on them.
struct Utt {
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_spurt *s = nullptr;
    Utt()
    {
        for (const char *p : {"a", "t"})
            ZEVA_voice_set_phone(v, p, 1, "c", 1, "", 0, "", 0, 0, p[0] == 'a', 0, 0, 0, 0, 0, 0);
        s = ZEVA_spurt_new(v);
        // The totals fit the utterance built below: 80 words less 30 before and 30 after leaves
        // 20, and 300 syllables less 120 and 140 leaves 40.
        std::string m = "<spurt phrases=\"4\" phrase=\"2\" utt_syls=\"300\" utt_words=\"80\" pre_syls=\"120\" "
                        "pre_words=\"30\" pst_syls=\"140\" pst_words=\"30\">";
        for (int w = 0; w < 20; w++)
            m += " w";
        m += "</spurt>";
        ZEVA_spurt_parse(s, m.c_str(), (int)m.size());
        /* each word: two syllables "ta" and "tat" */
        int a = ZEVA_voice_phone2pidx(v, "a", 1), t = ZEVA_voice_phone2pidx(v, "t", 1);
        for (int w = 0; w < s->no_words; w++) {
            s->words[w].syl = s->no_syls;
            s->words[w].no_syls = 2;
            // Here n is the number of phones in the syllable, so a word has 2 + 3 = 5 phones and
            // 20 words have 100.
            for (int n = 2; n <= 3; n++) {
                int j = s->no_syls;
                ZEVA_spurt_add_syl(s);
                // Filled by position, so the order of the record's fields matters: word index,
                // one-based id, first phone, number of phones, then zero. The second syllable of
                // word 0 becomes {0, 2, 2, 3, 0}.
                s->syls[j] = {w, j + 1, s->no_phones, n, 0};
                for (int k = 0; k < n; k++) {
                    ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
                    // Position 0 is "t" with sylpos 2, position 1 is "a" with sylpos 1, and
                    // position 2, present in "tat" only, is "t" with sylpos 3.
                    p->widx = w, p->sidx = j, p->pidx = k == 1 ? a : t, p->sylpos = k == 1 ? 1 : k ? 3 : 2;
                }
            }
        }
    }
    ~Utt()
    {
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
};

// N is deduced from the table, so a new entry enlarges the output array and the loop by itself.
template <size_t N> void _run(benchmark::State &state, const ZEVA_fx_function (&fns)[N])
{
    Utt utt;
    // One zeroed record serves all the functions, so they run without feature-specific settings.
    ZEVA_feat feat = {};
    int32_t out[N];
    int units = ZEVA_spurt_no_units(utt.s);
    for (auto _ : state) {
        for (int u = 0; u < units; u++) {
            for (size_t k = 0; k < N; k++)
                fns[k](utt.s, &out[k], u, &feat, nullptr);
            benchmark::DoNotOptimize(out);
        }
    }
    // A unit counts once however many functions ran on it: 23 calls in the first group and 11 in
    // the second. The two rates are therefore not costs per extractor.
    state.counters["units/s"] = benchmark::Counter((double)units * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FxSyllableWordContext(benchmark::State &state) { _run(state, SYLWORD); }
void BM_FxUtteranceCounts(benchmark::State &state) { _run(state, COUNTS); }

} // namespace

BENCHMARK(BM_FxSyllableWordContext);
BENCHMARK(BM_FxUtteranceCounts);
