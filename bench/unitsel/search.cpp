/* The whole lattice search over a 100-unit utterance on a voice of 200,000
   tokens (about 500 candidates per unit type), one time step after the
   other in the driver's order: rules, pruning, target pass, join pass,
   nominees. With pruning off (pass above every type's size) the join pass
   over all candidates dominates. */
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/cf.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features_voice.h"
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "unitsel/prune.h"
#include "unitsel/rules.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"

namespace {

// A recording of 1001 phones has 1000 neighbouring pairs, so 200 recordings give 200,000 tokens.
// The 99 phones make an utterance of 100 diphone units.
enum { RECORDINGS = 200, RECORDING_LEN = 1001, PHONES = 99, WORDS = 20 };

// Never returns, so callers can go on without handling the failed case, as col() does before it
// reads the offset.
[[noreturn]] void fail(const char *what)
{
    fprintf(stderr, "search benchmark: %s\n", what);
    abort();
}

// Finds the column of a feature in a token or target row by name, and stops the program if the
// voice lacks it.
int col(ZEVA_voice *v, const char *name)
{
    const ZEVA_feat *f = ZEVA_feat_featstr(v, name, (int32_t)strlen(name));
    if (!f)
        fail(name);
    return f->offset;
}

/* 19 phones and silence give 400 diphone types; 200 recordings of 1001
   random phones give 200,000 diphone tokens, neighbours in a recording
   continuing each other. Symbolic features take few values, so that some
   tokens match a target exactly; the costed ones spread widely. */
struct Voice {
    ZEVA_voice *v = nullptr;
    std::vector<int> pids;
    Voice()
    {
        v = ZEVA_voice_new_empty();
        static const char *names[] = {"a", "e", "i", "o", "u", "b", "d", "f", "g", "k",
                                      "l", "m", "n", "p", "r", "s", "t", "v", "z"};
        for (const char *n : names) {
            // Only the five vowels get the syllabic flag.
            int syl = strchr("aeiou", n[0]) != NULL;
            ZEVA_voice_set_phone(v, n, (int)strlen(n), "c", 1, "", 0, "", 0, 0, syl, 0, 0, 0, 0, 0, 0);
        }
        if (!ZEVA_featmgr_add_featmgr(v, 24))
            fail("features");
        static const char *run[] = {"xphon", "yphon", "fin_fsp2", "ini_fsp1", "bnd_w", "str_sp2", "str_sp1",
                                    "p3",    "p0",    "sp2",      "sp1",      "durp2", "durp1"};
        for (const char *n : run)
            if (ZEVA_featmgr_set_feat(v, n, (int32_t)strlen(n), "phone", 5, 0) != 1)
                fail(n);
        // The recording id is the one feature not set up as "phone"; the remaining names locate a
        // token inside its recording.
        for (const char *n : {"sptid", "srcs", "srcm", "srce", "vce_p1", "vce_p2"})
            if (ZEVA_featmgr_set_feat(v, n, (int32_t)strlen(n), strcmp(n, "sptid") ? "phone" : "other", 5, 0) != 1)
                fail(n);
        ZEVA_voice_finalise_model(v);
        ZEVA_voice_finalise_features(v);

        /* 10 target functions (one of them a prune function) and 5 join
           functions */
        if (!ZEVA_cfmgr_add_cfmgr(v, 16, 1, 1))
            fail("costs");
        // Entries with an empty post are target functions, and those naming a feature on each side
        // are join functions. The last number is the weight of the function.
        struct {
            const char *name, *dm, *pre, *post;
            float w;
        } fns[] = {
            {"t_d2", "abs", "durp2", "", 1.0f},       {"t_dur", "abs", "durp1", "", 1.0f},
            {"t_x", "abs", "xphon", "", 0.5f},       {"t_p0", "eqs", "p0", "", 20.0f},
            {"t_p3", "eqs", "p3", "", 20.0f},        {"t_sp1", "eqs", "sp1", "", 10.0f},
            {"t_sp2", "eqs", "sp2", "", 10.0f},      {"t_str", "eqs", "str_sp1", "", 15.0f},
            {"t_bnd", "eqs", "bnd_w", "", 25.0f},    {"t_fin", "eqs", "fin_fsp2", "", 5.0f},
            {"j_d2", "abs", "durp2", "durp2", 1.0f},   {"j_y", "abs", "yphon", "xphon", 0.5f},
            {"j_lax", "lax", "durp1", "durp1", 0.2f}, {"j_p", "eqs", "p3", "p0", 10.0f},
            {"j_s", "eqs", "sp2", "sp1", 10.0f},
        };
        for (const auto &f : fns) {
            if (ZEVA_cfmgr_add_cf(v, f.name, -1, f.dm, -1, f.pre, -1, f.post, -1, "", -1) != 1 ||
                ZEVA_cfmgr_set_weights(v, f.name, -1, f.w, 1.0f) != 1)
                fail(f.name);
        }
        ZEVA_cfmgr_set_params(v, "j_lax", -1, "lax=3", -1);
        // Marks one of the ten target functions for pruning. This, the parameters and the phone
        // values below are set before the costs are finalised.
        ZEVA_cfmgr_set_prn(v, "t_bnd", -1, 1);
        for (const char *n : names)
            ZEVA_cfmgr_set_tij(v, n, (int32_t)strlen(n), 5.0f);
        if (ZEVA_voice_finalise_cfs(v) != 1)
            fail("finalise costs");

        // Slot 0 holds index 0 for silence and slots 1 to 19 the named phones, so a draw over the
        // whole list can give silence and a draw from 1 on cannot.
        pids.push_back(0);
        for (const char *n : names)
            pids.push_back(ZEVA_voice_phone2pidx(v, n, (int)strlen(n)));
        const int W = ZEVA_voice_feat_width(v), S = ZEVA_voice_no_sunits(v);
        // Offsets are looked up once, after the features are finalised, to spare a search by name
        // for each of the 200,000 tokens.
        const int c_x = col(v, "xphon"), c_y = col(v, "yphon"), c_d2 = col(v, "durp2"), c_dur = col(v, "durp1");
        const int c_id = col(v, "sptid"), c_ss = col(v, "srcs"), c_se = col(v, "srce");
        std::vector<int> sym;
        for (const char *n : {"fin_fsp2", "ini_fsp1", "bnd_w", "str_sp2", "str_sp1", "p3", "p0", "sp2", "sp1"})
            sym.push_back(col(v, n));
        const ZEVA_feat *idf = ZEVA_feat_featstr(v, "sptid", 5);
        // The fixed seed makes every run build the same voice.
        std::mt19937 rng(7);
        std::vector<int32_t> row((size_t)W);
        for (int r = 0; r < RECORDINGS; r++) {
            char name[16];
            snprintf(name, sizeof name, "rec%03d", r);
            int32_t id = ZEVA_feat_dict_id(idf, name, (int32_t)strlen(name));
            // The first phone only opens the recording; each later one closes a token and opens
            // the next.
            int prev = pids[rng() % pids.size()];
            for (int j = 1; j < RECORDING_LEN; j++) {
                int cur = pids[rng() % pids.size()];
                // Clears the row left by the previous token, so columns that are not set below are
                // zero.
                std::fill(row.begin(), row.end(), 0);
                row[(size_t)c_x] = (int32_t)(rng() % 1000);
                row[(size_t)c_y] = (int32_t)(rng() % 1000);
                // Gives 80 to 279 here and 30 to 179 in the next line, the same ranges that
                // utterance() uses for its targets.
                row[(size_t)c_d2] = (int32_t)(80 + rng() % 200);
                row[(size_t)c_dur] = (int32_t)(30 + rng() % 150);
                for (int c : sym)
                    row[(size_t)c] = (int32_t)(rng() % 3);
                row[(size_t)c_id] = id;
                // The end of one token equals the start of the next, as with 4 to 5 followed by 5
                // to 6, which marks them as neighbours within the recording.
                row[(size_t)c_ss] = j - 1;
                row[(size_t)c_se] = j;
                // The unit type combines both phones: with 20 symbols, phone 3 followed by phone 7
                // is type 3 * 20 + 7 = 67.
                if (ZEVA_voice_add_tkn(v, prev * S + cur, row.data()) != 1)
                    fail("token");
                prev = cur;
            }
        }
        if (ZEVA_voice_finalise_tdat(v) != 1)
            fail("finalise tokens");
        ZEVA_voice_buildfinished(v);
        // Confirms that every token was kept, since the timings are quoted for a voice of this
        // size.
        if (ZEVA_voice_no_tokens(v) != RECORDINGS * (RECORDING_LEN - 1))
            fail("token count");
    }
    ~Voice() { ZEVA_voice_delete(v); }
};

Voice &voice()
{
    // Built on the first call and then shared by both benchmarks. The call comes before the timed
    // loop, so the build is not measured.
    static Voice V;
    return V;
}

/* 20 words of about 5 phones, random targets. */
ZEVA_spurt *utterance(const Voice &V)
{
    ZEVA_spurt *s = ZEVA_spurt_new(V.v);
    std::string xml = "<spurt>";
    for (int w = 0; w < WORDS; w++)
        xml += "w" + std::to_string(w) + " ";
    xml += "</spurt>";
    ZEVA_spurt_parse(s, xml.c_str(), -1);
    // The loop below indexes the word records up to WORDS - 1, so all of them have to exist.
    if (ZEVA_spurt_no_words(s) != WORDS)
        fail("words");
    std::mt19937 rng(11);
    for (int i = 0; i < PHONES; i++) {
        ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
        // Integer division spreads the phones evenly: phones 0 to 4 go to word 0, phone 5 to word
        // 1 (100 / 99) and phone 98 to word 19 (1960 / 99). A word gets four or five.
        int w = i * WORDS / PHONES;
        // Starts at slot 1, so silence is not drawn inside the utterance.
        p->pidx = V.pids[1 + rng() % (V.pids.size() - 1)];
        p->widx = w;
        // A count still at zero means that this is the word's first phone, so its position is
        // noted before the count goes up.
        if (s->words[w].no_phones == 0)
            s->words[w].phone = i;
        s->words[w].no_phones++;
    }
    const int W = s->fx_width;
    for (int u = 0; u < ZEVA_spurt_no_units(s); u++) {
        // Targets are written straight into the rows, with no extraction pass. All columns first
        // get 0 to 2, like the symbolic token features, and the widely spread ones are then
        // overwritten.
        int32_t *t = ZEVA_spurt_tgt(s, u);
        for (int k = 0; k < W; k++)
            t[k] = (int32_t)(rng() % 3);
        t[col(V.v, "xphon")] = (int32_t)(rng() % 1000);
        t[col(V.v, "durp2")] = (int32_t)(80 + rng() % 200);
        t[col(V.v, "durp1")] = (int32_t)(30 + rng() % 150);
    }
    return s;
}

void run_search(ZEVA_spurt *s)
{
    // The targets are already in place, so the status is forced to the end of extraction. This
    // also takes back the status that a previous search left behind.
    ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
    // Clears the lattice, so that an iteration does not build on the result of the one before.
    ZEVA_ltcmgr_reset(s);
    ZEVA_ltcmgr_set_tkid(s);
    const int n = ZEVA_spurt_no_units(s);
    // Each step completes unit t before the next begins, because the join pass at t + 1 works back
    // to the candidates of unit t.
    for (int t = 0; t < n; t++) {
        ZEVA_ltcmgr_rules(s, t);
        ZEVA_prnmgr_symprn(s, t);
        ZEVA_ltcmgr_calc_tgt(s, t);
        // The first unit has nothing before it to join to, so it gets target costs only.
        if (t >= 1) {
            ZEVA_ltcmgr_calc_join(s, t);
            ZEVA_ltcmgr_set_nominees(s, t);
        }
    }
}

// A negative pass leaves the pruning limit as the new spurt has it; any other value replaces it.
void search(benchmark::State &state, int pass)
{
    Voice &V = voice();
    ZEVA_spurt *s = utterance(V);
    if (pass >= 0)
        ZEVA_prnmgr_set_symprn_pass(s, pass);
    // An untimed first search: it shows whether the search succeeds and leaves a filled lattice
    // for the slot count below.
    run_search(s);
    if (ZEVA_spurt_error_type(s) != ZEVA_OK || ZEVA_spurt_status(s) != ZEVA_SPURT_LTC_END)
        fail(ZEVA_buf_get(ZEVA_spurt_error(s)));
    double slots = 0;
    const int n = ZEVA_spurt_no_units(s);
    // Adds up the candidate slots of all units, whose mean shows how much work pruning has left
    // for the join pass.
    for (int t = 0; t < n; t++)
        slots += ZEVA_ltcmgr_no_slots(ZEVA_ltcmgr_get_ltc(s, t));
    for (auto _ : state) {
        run_search(s);
        benchmark::DoNotOptimize(ZEVA_ltcmgr_get_ltc(s, n - 1)->nominee.cum);
    }
    state.counters["units"] = n;
    state.counters["slots/unit"] = slots / n;
    // The library multiplies n by the iteration count and inverts the rate, so an iteration of 50
    // ms over 100 units shows as 0.5 ms a unit.
    state.counters["time/unit"] =
        benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Only the utterance is released; the voice is shared and lives until the program ends.
    ZEVA_spurt_delete(s);
}

void BM_Search(benchmark::State &state) { search(state, -1); }
// The limit of 1,048,576 exceeds the 200,000 tokens of the whole voice, so no unit type can reach
// it.
void BM_SearchNoPruning(benchmark::State &state) { search(state, 1 << 20); }

} // namespace

BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNoPruning)->Unit(benchmark::kMillisecond);
