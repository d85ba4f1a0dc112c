/* Unit-selection synthesis of 20 sentences on an example voice of more
   than 100,000 tokens. The whole road through ZEVA_spurt_synth, and the
   same road driven stage by stage in the driver's order to split its time
   between the front end (mark-up to the lattice reset), the search (rules,
   pruning, target and join passes, nominees) and the audio (joining).
   Counters: rtf = synthesis time / audio time; front, search, audio =
   shares of the synthesis time. */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/join.h"
#include "audio/trans.h"
#include "front/pron.h"
#include "front/prosody.h"
#include "front/spurt.h"
#include "front/syl.h"
#include "front/synth.h"
#include "front/xml.h"
#include "unitsel/features_voice.h"
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "unitsel/prune.h"
#include "unitsel/rules.h"
#include "voice/aphone.h"
#include "voice/lexicon.h"
#include "voice/lts.h"
#include "voice/spurt_pron.h"
#include "voice/voice.h"
#include "voice/voice_tdat.h"

namespace {

// The texts are pasted into mark-up as they stand, so they must hold no characters that mark-up
// reserves, such as an ampersand.
const char *const SENTENCES[] = {
    "hello world this is a small test",
    "the voice speaks",
    "this is a test of the example voice",
    "a small voice speaks to the world",
    "hello this voice is small",
    "the test is a test of the voice",
    "speaks the world to a small voice",
    "this small world is the test",
    "hello hello world",
    "a voice of the world speaks this test",
    "the example is small and the voice speaks",
    "models of speech are tested here",
    "synthesis from a lattice of recorded units",
    "every diphone of the phone set is there",
    "the search keeps the best candidates",
    "joins are made at the middle of a phone",
    "a pitch synchronous join warps the periods",
    "the front end finds every pronunciation",
    "letters become sounds by rules",
    "this is the last sentence of the test",
};

// Built on the first call and shared by both benchmarks, so the cost of building falls outside
// their timed loops. A failed build is remembered as null and not tried again, so callers must
// test the result. The voice is kept until the process ends.
ZEVA_voice *big_voice()
{
    static ZEVA_voice *v = [] {
        ExampleVoiceOptions o;
        o.recordings = example_voice_recordings_for(100000);
        std::string err;
        ZEVA_voice *r = example_voice_new(o, &err, nullptr);
        if (!r)
            fprintf(stderr, "example voice: %s\n", err.c_str());
        return r;
    }();
    return v;
}

// Sets a 0.1 s break before the sentence and a 0.2 s break after it; the text is not escaped.
std::string markup(const char *s)
{
    return std::string("<spurt><break time=\"0.1\"/>") + s + "<break time=\"0.2\"/></spurt>";
}

/* What one benchmark run works with: an utterance and searches over the
   big voice, an audio buffer and the sentences' mark-up. */
struct Tools {
    // Owned, like the searches and the buffer below, and reused for all sentences; the voice
    // behind it is only borrowed.
    ZEVA_spurt *s;
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab;
    std::vector<std::string> ms;
    explicit Tools(ZEVA_voice *v) : s(ZEVA_spurt_new(v)), ab(ZEVA_abuf_new(ZEVA_audmgr_samplerate(v)))
    {
        for (const char *m : SENTENCES)
            ms.push_back(markup(m));
    }
    // The members are raw owning pointers, so a copy would delete them a second time.
    Tools(const Tools &) = delete;
    Tools &operator=(const Tools &) = delete;
    // Leaves the voice alone, since the next benchmark uses it again.
    ~Tools()
    {
        ZEVA_abuf_delete(ab);
        ZEVA_lts_search_delete(lts);
        ZEVA_lexicon_search_delete(lx);
        ZEVA_spurt_delete(s);
    }
};

/* The tools over the big voice; none, and the run skipped, when the
   voice could not be built. */
std::unique_ptr<Tools> tools(benchmark::State &state)
{
    ZEVA_voice *v = big_voice();
    if (!v) {
        // The caller must still return on the null pointer, as SkipWithError only marks the run
        // and does not leave the function.
        state.SkipWithError("no voice");
        return nullptr;
    }
    return std::unique_ptr<Tools>(new Tools(v));
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Takes one sentence from mark-up to a lattice ready for search_step(). The order is fixed: words
// come from the parse, phones from the pronunciations, and the later stages work on those phones.
// The unit count that BM_SynthStages loops over is read only after this returns.
void front_end(Tools &k, const std::string &m)
{
    ZEVA_spurt *s = k.s;
    ZEVA_spurt_clear(s);
    ZEVA_spurt_parse(s, m.c_str(), (int)m.size());
    for (int w = 0; w < ZEVA_spurt_no_words(s); w++) {
        int closed;
        const char *ph = ZEVA_spurt_search_tag_attrib(s, w, "lex", 3, "phonemes", 8, &closed);
        const char *text = ZEVA_spurt_word(s, w);
        int found = ZEVA_spurt_pron_multilts(s, k.lx, k.lts, text, (int32_t)strlen(text), "", 0, "", 0, "", 0, 0);
        // A phonemes attribute in the mark-up wins, then the lexicon, then the letter-to-sound
        // result. The plain sentences here carry no lex element, so a word found in the lexicon
        // takes lx->pron and any other takes lts->pron.
        const char *pron = *ph ? ph : found ? k.lx->pron : k.lts->pron;
        // Passes the lexicon's frequency for a word that was found there, and -1 for one that was
        // not.
        ZEVA_set_pronunciation(s, w, pron, (int)strlen(pron), found ? k.lx->freq : -1);
    }
    ZEVA_voice_aphone_apply_all(s);
    ZEVA_syl_max_onset(s);
    ZEVA_pros_raw(s);
    ZEVA_featmgr_fx(s);
    // The reset comes before the token ids are set, and both come after the features, so that the
    // search starts on a lattice made for this sentence.
    ZEVA_ltcmgr_reset(s);
    ZEVA_ltcmgr_set_tkid(s);
}

// Runs the search for one time step. Steps must be taken in rising order from 0, because joins
// look back to the step before.
void search_step(ZEVA_spurt *s, int t)
{
    ZEVA_ltcmgr_rules(s, t);
    ZEVA_prnmgr_symprn(s, t);
    ZEVA_ltcmgr_calc_tgt(s, t);
    // Step 0 has no predecessor to join to, so it stops after the target costs and sets no
    // nominees.
    if (t > 0) {
        ZEVA_ltcmgr_calc_join(s, t);
        ZEVA_ltcmgr_set_nominees(s, t);
    }
}

void BM_SynthSentences(benchmark::State &state)
{
    std::unique_ptr<Tools> k = tools(state);
    if (!k)
        return;
    double audio = 0.0, busy = 0.0;
    for (auto _ : state) {
        for (const std::string &m : k->ms) {
            // Emptied for each sentence, so that wav_sz below counts this sentence alone; it stays
            // outside the timed span.
            ZEVA_abuf_clear(k->ab);
            Clock::time_point t0 = Clock::now();
            int r = ZEVA_spurt_synth(m.c_str(), k->s, k->lx, k->lts, k->ab);
            busy += since(t0);
            if (r != ZEVA_OK) {
                state.SkipWithError(ZEVA_buf_get(ZEVA_spurt_error(k->s)));
                // Leaves before any counter is set; the unique_ptr frees the tools.
                return;
            }
            // The cast keeps the fraction: 24000 samples at 16000 Hz give 1.5 s, not 1.
            audio += (double)k->ab->wav_sz / k->ab->srate;
        }
    }
    state.counters["tokens"] = ZEVA_voice_no_tokens(big_voice());
    state.counters["audio_s"] = audio / (double)state.iterations();
    // Both sums run over all iterations, so their ratio needs no division: 2 s of work for 40 s of
    // audio gives 0.05. audio_s above is divided, to give the audio of one pass over the
    // sentences.
    state.counters["rtf"] = busy / audio;
}
BENCHMARK(BM_SynthSentences)->Unit(benchmark::kMillisecond);

// Search and audio alternate step by step, as units can be joined once their nominees are set, so
// the two times are gathered in pieces inside the loop rather than measured as two blocks.
void BM_SynthStages(benchmark::State &state)
{
    std::unique_ptr<Tools> k = tools(state);
    if (!k)
        return;
    double audio = 0.0, tf = 0.0, ts = 0.0, ta = 0.0;
    for (auto _ : state) {
        for (const std::string &m : k->ms) {
            ZEVA_abuf_clear(k->ab);
            Clock::time_point t0 = Clock::now();
            front_end(*k, m);
            tf += since(t0);
            int T = ZEVA_spurt_no_units(k->s);
            for (int t = 0; t < T; t++) {
                Clock::time_point t1 = Clock::now();
                search_step(k->s, t);
                Clock::time_point t2 = Clock::now();
                ts += std::chrono::duration<double>(t2 - t1).count();
                // Nominees are first set at step 1, so step 0 has nothing to join and adds next to
                // nothing to ta.
                if (t > 0)
                    ZEVA_audmgr_fill_abuf(k->s, t, k->ab);
                ta += since(t2);
            }
            // The stage calls' results are not looked at one by one; an error recorded on the
            // utterance is picked up here, once the sentence is through.
            if (ZEVA_spurt_error_type(k->s) != ZEVA_OK) {
                state.SkipWithError(ZEVA_buf_get(ZEVA_spurt_error(k->s)));
                return;
            }
            audio += (double)k->ab->wav_sz / k->ab->srate;
        }
    }
    // The shares are taken of the timed parts only, so they add up to 1: 1 s, 6 s and 3 s give
    // 0.1, 0.6 and 0.3. Clearing the buffer and checking for errors are left out.
    double all = tf + ts + ta;
    state.counters["rtf"] = all / audio;
    state.counters["front"] = tf / all;
    state.counters["search"] = ts / all;
    state.counters["audio"] = ta / all;
}
BENCHMARK(BM_SynthStages)->Unit(benchmark::kMillisecond);

} // namespace
