/* The stress, accent, word-class and boundary extractors, the prosody
   targets and the build features called directly over every unit of a
   100-phone utterance of 20 words and 40 syllables (every other word in a
   usel element with a genre, with build data of 30 columns). Reported as
   units per second for each group. */
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/ZEVA_array.h"
#include "unitsel/fx_catalog.h"
#include "unitsel/fx_strpros.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"

namespace {

/* the text-valued members apart: they go through the dictionary */
const ZEVA_fx_function NUMERIC[] = {fx_acc_s0p2,  fx_acc_s3p2,  fx_acc_sp2,   fx_fin_fsp2,  fx_ini_fsp1,
                                    fx_naccb_sp2, fx_naccf_sp2, fx_nconb_wp2, fx_nconf_wp2, fx_nnaccb_sp2,
                                    fx_nnaccf_sp2, fx_nnconb_wp2, fx_nnconf_wp2, fx_nnstrb_sp2, fx_nnstrf_sp2,
                                    fx_nstrb_sp2, fx_nstrf_sp2, fx_str_s0p2,  fx_str_s3p2,  fx_str_sp1,
                                    fx_str_sp2};
// Kept as a group of its own so that dictionary work does not blur the rate of the numeric
// extractors.
const ZEVA_fx_function TEXT[] = {fx_endtone_fp2, fx_pos_w0p2, fx_pos_w3p2, fx_pos_wp2, fx_strc_sp1, fx_strc_sp2};
const ZEVA_fx_function GENRE[] = {fx_genre_wp1, fx_genre_wp2};
const ZEVA_fx_function PROSODY[] = {fx_durp1, fx_durp2, fx_f0dh1, fx_f0dh2, fx_nrgp1, fx_nrgp2};
/* one column each; the wide members below */
const ZEVA_fx_function BUILD1[] = {fx_f0p1,  fx_f0p2,  fx_kijp1, fx_kijp2,     fx_srce,     fx_srcm,
                                   fx_srcs,  fx_vce_p1, fx_vce_p2, fx_statenp1, fx_statenp2};
// Run with a stride of 12 cells per function, whereas the other groups use one.
const ZEVA_fx_function BUILDW[] = {fx_lsf12p1, fx_lsf12p2, fx_flsfp1, fx_flsfp2, fx_lsfp1, fx_lsfp2};

// Owns the voice, the utterance and the build data. The words come from the mark-up, the syllables
// and phones from the loops, and the build data are attached last.
struct Utt {
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_spurt *s = nullptr;
    ZEVA_farray *sup = nullptr;
    Utt()
    {
        for (const char *p : {"a", "t"})
            ZEVA_voice_set_phone(v, p, 1, "c", 1, "", 0, "", 0, 0, p[0] == 'a', 0, 0, 0, 0, 0, 0);
        s = ZEVA_spurt_new(v);
        std::string m = "<spurt spurt_id=\"bench\">";
        // Even words are wrapped in an element with a genre and odd ones stand bare, so the genre
        // extractors meet both cases.
        for (int w = 0; w < 20; w++)
            m += w % 2 ? " w" : " <usel genre=\"news\">w</usel>";
        m += "</spurt>";
        ZEVA_spurt_parse(s, m.c_str(), (int)m.size());
        /* each word: two syllables "ta" and "tat", the second stressed */
        int a = ZEVA_voice_phone2pidx(v, "a", 1), t = ZEVA_voice_phone2pidx(v, "t", 1);
        for (int w = 0; w < s->no_words; w++) {
            // Words 2, 5, 8 and so on get 3 and the rest 0, which makes six of the twenty words
            // differ.
            s->words[w].freq = w % 3 == 2 ? 3 : 0;
            for (int n = 2; n <= 3; n++) {
                int j = s->no_syls;
                ZEVA_spurt_add_syl(s);
                // The last field is the stress: the comparison gives 1 for the three-phone
                // syllable and 0 for the two-phone one.
                s->syls[j] = {w, j + 1, s->no_phones, n, n == 3};
                for (int k = 0; k < n; k++) {
                    ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
                    p->widx = w, p->sidx = j, p->pidx = k == 1 ? a : t, p->sylpos = k == 1 ? 1 : k ? 3 : 2;
                    p->dur = 0.08f, p->f0h1 = 120.0f, p->f0h2 = 118.0f, p->lognrg = 4.5f;
                }
            }
        }
        s->pst_break = 4;
        // Allocated after the phones, because the number of rows is the number of units, which
        // depends on them.
        sup = ZEVA_farray_new(ZEVA_spurt_no_units(s), 30);
        ZEVA_spurt_set_sup(s, sup);
    }
    ~Utt()
    {
        // The spurt was given the build array but does not free it here, so the array is deleted
        // separately, after the spurt that refers to it.
        ZEVA_spurt_delete(s);
        ZEVA_farray_delete(sup);
        ZEVA_voice_delete(v);
    }
};

// The width is the number of output cells set aside for each function and has to cover the widest
// member of the table.
template <size_t N> void _run(benchmark::State &state, const ZEVA_fx_function (&fns)[N], int width)
{
    Utt utt;
    // One dictionary lasts for the whole run, so texts entered in an early iteration are still
    // there in later ones.
    ZUTA_dict *dict = ZUTA_dict_new_empty(64);
    // All functions of a group share this record; only some groups need the dictionary, but it is
    // set for every one.
    ZEVA_feat feat = {};
    feat.precision = 3;
    feat.bidx = 2;
    feat.dictionary = dict;
    // Sized for the largest stride in use, 12. With the six wide functions that is 72 cells, the
    // last function starting at cell 60. A larger width passed to _run would need a larger factor
    // here.
    int32_t out[N * 12];
    int units = ZEVA_spurt_no_units(utt.s);
    for (auto _ : state) {
        for (int u = 0; u < units; u++) {
            for (size_t k = 0; k < N; k++)
                fns[k](utt.s, &out[k * (size_t)width], u, &feat, nullptr);
            benchmark::DoNotOptimize(out);
        }
    }
    // The rate counts units, not calls, so groups with tables of different lengths cannot be
    // compared directly.
    state.counters["units/s"] =
        benchmark::Counter((double)units * (double)state.iterations(), benchmark::Counter::kIsRate);
    ZUTA_dict_delete(dict);
}

void BM_fx_strpros_numeric(benchmark::State &state) { _run(state, NUMERIC, 1); }
void BM_fx_strpros_text(benchmark::State &state) { _run(state, TEXT, 1); }
void BM_fx_strpros_genre(benchmark::State &state) { _run(state, GENRE, 1); }
void BM_fx_strpros_prosody(benchmark::State &state) { _run(state, PROSODY, 1); }
void BM_fx_strpros_build1(benchmark::State &state) { _run(state, BUILD1, 1); }
void BM_fx_strpros_buildwide(benchmark::State &state) { _run(state, BUILDW, 12); }

} // namespace

BENCHMARK(BM_fx_strpros_numeric);
BENCHMARK(BM_fx_strpros_text);
BENCHMARK(BM_fx_strpros_genre);
BENCHMARK(BM_fx_strpros_prosody);
BENCHMARK(BM_fx_strpros_build1);
BENCHMARK(BM_fx_strpros_buildwide);
