/* Unit selection at scale: 1,000, 10,000 and 100,000 words of prose as one
   utterance through ZEVA_spurt_synth, on the small example voice and on an
   example voice of more than 100,000 tokens. The cost per word must not
   grow with the utterance. save:1 runs the search in save mode, which
   keeps only what is fixed once nominees are fixed. Counters: us_per_word,
   rtf (synthesis time / audio time), peak_mb (peak resident memory during
   the run, the voices included: about 420 MB once the big one is built). */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <string>
#include <thread>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "front/spurt.h"
#include "front/synth.h"
#include "unitsel/lattice.h"
#include "voice/lexicon.h"
#include "voice/lts.h"
#include "voice/voice.h"
#include "voice/voice_tdat.h"

namespace {

const char *const PROSE[] = {
    "hello world this is a small test", "the voice speaks", "this is a test of the example voice",
    "a small voice speaks to the world", "models of speech are tested here",
    "synthesis from a lattice of recorded units", "every diphone of the phone set is there",
    "the search keeps the best candidates", "joins are made at the middle of a phone",
    "the front end finds every pronunciation", "letters become sounds by rules",
};

ZEVA_voice *voice(int big)
{
    static ZEVA_voice *v[2] = {nullptr, nullptr};
    if (!v[big]) {
        ExampleVoiceOptions o;
        if (big)
            o.recordings = example_voice_recordings_for(100000);
        std::string err;
        v[big] = example_voice_new(o, &err, nullptr);
        if (!v[big])
            fprintf(stderr, "example voice: %s\n", err.c_str());
    }
    return v[big];
}

std::string prose(int words)
{
    std::string m = "<spurt>";
    int n = 0;
    for (size_t k = 0; n < words; k++) {
        const char *s = PROSE[k % (sizeof PROSE / sizeof PROSE[0])];
        for (const char *p = s; *p && n < words;) {
            const char *e = strchr(p, ' ');
            size_t len = e ? (size_t)(e - p) : strlen(p);
            m.append(p, len);
            m += ' ';
            n++;
            p += len + (e ? 1 : 0);
        }
    }
    return m + "</spurt>";
}

/* Resident memory now, in MB. */
double rss_mb()
{
    FILE *f = fopen("/proc/self/statm", "r");
    if (!f)
        return 0.0;
    long pages = 0, resident = 0;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    fclose(f);
    return (double)resident * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/* Samples the resident memory while a run lasts: the peak of this run
   alone, which the process-wide high-water mark is not. */
struct PeakWatch {
    std::atomic<bool> stop{false};
    double peak = 0.0;
    std::thread th;
    PeakWatch()
        : th([this] {
              while (!stop.load()) {
                  peak = std::max(peak, rss_mb());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    double end()
    {
        stop = true;
        th.join();
        return std::max(peak, rss_mb());
    }
};

void BM_ProseAsOneUtterance(benchmark::State &state)
{
    const int big = (int)state.range(0), words = (int)state.range(1), save = (int)state.range(2);
    ZEVA_voice *v = voice(big);
    if (!v) {
        state.SkipWithError("no voice");
        return;
    }
    const std::string m = prose(words);
    double secs = 0.0, audio = 0.0, peak = 0.0;
    for (auto _ : state) {
        PeakWatch watch;
        ZEVA_spurt *s = ZEVA_spurt_new(v);
        ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
        ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
        ZEVA_abuf *ab = ZEVA_abuf_new(ZEVA_audmgr_samplerate(v));
        if (ZEVA_ltcmgr_vtbctrl(s))
            ZEVA_ltcmgr_vtbctrl(s)->save = save;
        auto t0 = std::chrono::steady_clock::now();
        int r = ZEVA_spurt_synth(m.c_str(), s, lx, lts, ab);
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r != ZEVA_OK)
            state.SkipWithError("synthesis failed");
        audio += (double)ZEVA_abuf_wav_sz(ab) / ZEVA_abuf_wav_srate(ab);
        ZEVA_abuf_delete(ab);
        ZEVA_lts_search_delete(lts);
        ZEVA_lexicon_search_delete(lx);
        ZEVA_spurt_delete(s);
        peak = std::max(peak, watch.end());
    }
    const double runs = (double)state.iterations();
    state.counters["tokens"] = ZEVA_voice_no_tokens(v);
    state.counters["us_per_word"] = 1e6 * secs / runs / words;
    state.counters["rtf"] = audio > 0 ? secs / audio : 0.0;
    state.counters["audio_s"] = audio / runs;
    state.counters["peak_mb"] = peak;
}

BENCHMARK(BM_ProseAsOneUtterance)
    ->ArgNames({"big", "words", "save"})
    ->ArgsProduct({{0, 1}, {1000, 10000, 100000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
