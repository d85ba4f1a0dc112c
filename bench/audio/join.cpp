/* Joining a 200-phone utterance (201 units, about 23 s of audio at 16 kHz)
   from a linear store: the audio manager's whole job at the last time step,
   with transcription. Voiced tokens with short periods make most joins
   pitch-synchronous; "fixed" turns the periods off so that every join is a
   fixed overlap. Reports the real-time factor (join time / audio time). */
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/join.h"
#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/cf_voice.h"
#include "unitsel/features.h"
#include "unitsel/features_voice.h"
#include "unitsel/lattice.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"

namespace {

// Setup builds a complete voice and utterance in memory, bypassing the unit search: it stores
// noisy sine recordings, parses a markup string, adds the phones by hand and gives each unit a
// randomly placed stretch of a recording as its nominee. run() then has the audio manager join the
// whole utterance into one buffer, and can be repeated on the same Setup. join() wraps this in a
// benchmark, and the small functions below it choose voicing, join method and length. Construction
// is outside the timing.
enum { SR = 16000, RECORDINGS = 20, REC_LEN = 2 * SR, WORDS = 40, PHONES_PER_WORD = 5 };

// Setup errors abort the program, since a benchmark on a half-built voice would report meaningless
// times.
[[noreturn]] void fail(const char *what)
{
    fprintf(stderr, "join benchmark: %s\n", what);
    abort();
}

// Owns the voice, the utterance and the output buffer. rows holds the feature rows that the
// nominees point into, so it has to live as long as the lattice is used.
struct Setup {
    ZEVA_voice *v = nullptr;
    ZEVA_spurt *s = nullptr;
    ZEVA_abuf *ab = nullptr;
    // A deque leaves existing elements in place when one is appended, so the stored row pointers
    // stay valid.
    std::deque<std::vector<int32_t>> rows;

    explicit Setup(bool voiced, int method = 0, int words = WORDS)
    {
        v = ZEVA_voice_new_empty();
        for (const char *p : {"a", "b", "n", "t"})
            ZEVA_voice_set_phone(v, p, 1, "c", 1, "", 0, "", 0, 0, p[0] == 'a', 0, 0, 0, 0, 0, 0);
        ZEVA_featmgr_add_featmgr(v, 16);
        struct { const char *name, *level; int prec; } feats[] = {
            {"xphon", "phone", 0}, {"sptid", "other", 0}, {"srcs", "phone", 4}, {"srcm", "phone", 4},
            {"srce", "phone", 4},  {"vce_p1", "phone", 4}, {"vce_p2", "phone", 4}};
        for (auto &f : feats)
            if (!ZEVA_featmgr_set_feat(v, f.name, (int32_t)strlen(f.name), f.level, (int32_t)strlen(f.level), f.prec))
                fail(f.name);
        ZEVA_voice_finalise_model(v);
        ZEVA_voice_finalise_features(v);
        if (!ZEVA_cfmgr_add_cfmgr(v, 2, 1, 1) ||
            !ZEVA_cfmgr_add_cf(v, "t_abs", -1, "abs", -1, "xphon", -1, "", -1, "", -1) ||
            !ZEVA_cfmgr_set_weights(v, "t_abs", -1, 1.0f, 1.0f) || !ZEVA_voice_finalise_cfs(v))
            fail("costs");
        const int W = ZEVA_voice_feat_width(v);
        std::vector<int32_t> row((size_t)W, 0);
        if (!ZEVA_voice_add_tkn(v, 0, row.data()) || !ZEVA_voice_finalise_tdat(v))
            fail("tokens");
        if (!ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_LINEAR, RECORDINGS, RECORDINGS * REC_LEN, SR))
            fail("store");
        const ZEVA_feat *idf = ZEVA_feat_featstr(v, "sptid", 5);
        std::mt19937 rng(7);
        std::vector<int16_t> w(REC_LEN);
        for (int r = 0; r < RECORDINGS; r++) {
            std::string name = "rec" + std::to_string(r);
            // Recording r is a sine of 120 + 10 * r Hz, from 120 to 310 Hz. Amplitude 8000 plus
            // noise of -1000 to 999 stays well within 16 bits.
            for (int i = 0; i < REC_LEN; i++)
                w[(size_t)i] = (int16_t)(8000.0 * sin(2 * M_PI * (120.0 + 10 * r) * i / SR) + (int)(rng() % 2000) - 1000);
            // The name is also entered in the dictionary of "sptid", because the unit rows below
            // refer to a recording by its dictionary number.
            if (!ZEVA_audmgr_addspt(v, name.c_str(), w.data(), REC_LEN * 2, 0, 0) ||
                !ZEVA_feat_dict_id(idf, name.c_str(), (int32_t)name.size()))
                fail("recording");
        }
        ZEVA_voice_buildfinished(v);
        ZEVA_audmgr_dspctrl(v)->join_method = method;

        std::string markup = "<spurt ><break time=\"0.2\"/>";
        for (int i = 0; i < words; i++)
            markup += "w" + std::to_string(i) + " ";
        markup += "<break time=\"0.3\"/></spurt>";
        s = ZEVA_spurt_new(v);
        ZEVA_spurt_parse(s, markup.c_str(), -1);
        const char *ph[] = {"a", "b", "n", "t"};
        for (int wd = 0; wd < s->no_words; wd++)
            for (int k = 0; k < PHONES_PER_WORD; k++) {
                ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
                // The phones cycle with the word number: word 0 is a b n t a, word 1 is b n t a b.
                p->pidx = ZEVA_voice_phone2pidx(v, ph[(wd + k) % 4], 1);
                p->widx = wd;
                // The post-increment is zero just for a word's first phone, whose index becomes
                // the start of the word's phone range.
                if (s->words[wd].no_phones++ == 0)
                    s->words[wd].phone = s->no_phones - 1;
            }
        // The phones were added directly, so the status is moved to the end of the feature stage
        // by hand before the lattice is reset. The check after it catches a reset that did not
        // reach the lattice stage.
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_FEAT_END);
        ZEVA_ltcmgr_reset(s);
        if (ZEVA_spurt_status(s) != ZEVA_SPURT_LTC_START)
            fail(ZEVA_buf_get(ZEVA_spurt_error(s)));

        auto col = [&](const char *n) { return ZEVA_feat_featstr(v, n, (int32_t)strlen(n))->offset; };
        const int c_id = col("sptid"), c_s = col("srcs"), c_m = col("srcm"), c_e = col("srce"), c_p1 = col("vce_p1"),
                  c_p2 = col("vce_p2");
        for (int u = 0; u < ZEVA_spurt_no_units(s); u++) {
            std::vector<int32_t> r((size_t)W, 0);
            std::string name = "rec" + std::to_string(rng() % RECORDINGS);
            // The latest possible end is 20999 + 2399 = 23398 samples, inside the 32000 of a
            // recording.
            int32_t st = 1000 + (int32_t)(rng() % 20000), len = 1200 + (int32_t)(rng() % 1200);
            // Samples to ten-thousandths of a second, matching the precision of 4 given to the
            // time features: 1000 samples become 625.
            auto fx = [](int32_t samples) { return (int32_t)((int64_t)samples * 10000 / SR); };
            r[(size_t)c_id] = ZEVA_feat_ext2int_dict(idf, name.c_str());
            r[(size_t)c_s] = fx(st);
            r[(size_t)c_m] = fx(st + len / 2);
            r[(size_t)c_e] = fx(st + len);
            // The two voicing times lie 100 to 159 samples before the unit's start and end, which
            // is a period of roughly 100 to 160 Hz. Without voicing they stay 0 and the joins fall
            // back to a fixed overlap.
            if (voiced) {
                r[(size_t)c_p1] = fx(st - 100 - (int32_t)(rng() % 60));
                r[(size_t)c_p2] = fx(st + len - 100 - (int32_t)(rng() % 60));
            }
            rows.push_back(r);
            ZEVA_ltc *l = ZEVA_ltcmgr_get_ltc(s, u);
            // The pointer is taken from the copy in rows, not from r, which is gone after this
            // pass.
            l->nominee.vec = rows.back().data();
        }
        ab = ZEVA_abuf_new(SR);
    }
    ~Setup()
    {
        // The utterance was created on the voice, so it is deleted before it.
        ZEVA_abuf_delete(ab);
        ZEVA_spurt_delete(s);
        ZEVA_voice_delete(v);
    }
    void run()
    {
        const int n = ZEVA_spurt_no_units(s);
        // Every unit is set back to the nominee state and the buffer is emptied, so each run joins
        // the full utterance again. Passing the last unit, n - 1, makes the manager do all of it
        // in one call.
        for (int u = 0; u < n; u++)
            ZEVA_ltcmgr_get_ltc(s, u)->status = ZEVA_LTC_STATUS_NOMINEE;
        ZEVA_abuf_clear(ab);
        if (!ZEVA_audmgr_fill_abuf(s, n - 1, ab))
            fail("fill");
    }
};

void join(benchmark::State &state, bool voiced, int method = 0, int words = WORDS)
{
    Setup b(voiced, method, words);
    // One untimed run comes first, because the audio length is known only after a join.
    b.run();
    const double seconds = (double)b.ab->wav_sz / SR;
    for (auto _ : state) {
        b.run();
        benchmark::DoNotOptimize(b.ab->wav);
    }
    state.counters["audio_s"] = seconds;
    // The rate flag divides the audio seconds joined by the elapsed time, and the invert flag
    // turns this into time per audio second. Joining 20 s of audio in 2 ms gives 0.0001; lower is
    // faster.
    state.counters["rtf"] = benchmark::Counter(seconds * (double)state.iterations(),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_join_psync(benchmark::State &state) { join(state, true); }
void BM_join_fixed(benchmark::State &state) { join(state, false); }
BENCHMARK(BM_join_psync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_join_fixed)->Unit(benchmark::kMicrosecond);

/* Join methods 3 (band-domain tracks) and 4 (float tracks) over 50, 100
   and 200 phones: the time per unit must not grow with the utterance. */
void BM_join_method3_fixed(benchmark::State &state) { join(state, false, 3, (int)state.range(0)); }
// The argument counts words; at five phones each, 10, 20 and 40 give the 50, 100 and 200 phones.
BENCHMARK(BM_join_method3_fixed)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);
void BM_join_method4_psync(benchmark::State &state) { join(state, true, 4, (int)state.range(0)); }
void BM_join_method4_fixed(benchmark::State &state) { join(state, false, 4, (int)state.range(0)); }
BENCHMARK(BM_join_method4_psync)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_join_method4_fixed)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

} // namespace
