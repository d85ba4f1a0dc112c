// The front end on one 25-word sentence: mark-up parse, pronunciations
// (from the mark-up), archiphones, syllables and raw prosody, timed per
// utterance; the stages without the parse, the parse alone and the writer
// beside it for comparison.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "front/pron.h"
#include "front/prosody.h"
#include "front/syl.h"
#include "front/xml.h"
#include "front/xmlwrite.h"
#include "tests/front/front_fixture.h"
#include "voice/aphone.h"

// Each entry pairs a word with its phones, separated by spaces. AA, in "was" and "there", is the
// archiphone that _voice() declares, so those two words give the archiphone stage something to
// work on.
static const char *const _WORDS[][2] = {
    {"the", "d @"},      {"old", "ou1 l d"},    {"harbour", "h a1 . b @"}, {"was", "w @ AA"},     {"quiet", "w a1 . @ t"},
    {"when", "w e1 l"},  {"we", "w er1"},       {"arrived", "@ . r a1 d"}, {"at", "a t"},         {"last", "l a1 s t"},
    {"and", "a l d"},    {"the", "d @"},        {"water", "w er1 . t @"},  {"lay", "l e1"},       {"still", "s t e1 l"},
    {"under", "a1 l . d @"}, {"a", "@"},        {"pale", "p e1 l"},        {"grey", "t r e1"},    {"sky", "s t a1"},
    {"while", "w a1 l"}, {"two", "t ou1"},      {"boats", "p ou1 t s"},    {"slept", "s l e1 p t"}, {"there", "d e1 AA"},
};

// Puts each word in its own lex element with its phones as the phonemes attribute, so _stages()
// takes pronunciations from the mark-up and needs no lexicon or letter-to-sound search.
static std::string _sentence()
{
    std::string m = "<spurt spurt_id=\"bench\"><break time=\"0.2\" type=\"2\"/>";
    for (const auto &w : _WORDS)
        m += std::string("<lex phonemes=\"") + w[1] + "\">" + w[0] + "</lex> ";
    return m + ".<break time=\"0.3\"/></spurt>";
}

// The caller owns the voice and deletes it after the utterance made over it. AA is declared before
// the rules that name it, and ZEVA_voice_buildfinished follows the last addition.
static ZEVA_voice *_voice()
{
    ZEVA_voice *v = front_fixture::voice({"l", "w", "s_t", "t_r", "d"});
    ZEVA_voice_add_aphone(v, "AA", 2, 0, 1, 0, 0, 0, 0, 1);
    ZEVA_voice_add_rule(v, "AA", 2, 1, "@ AA |", -1, "r", -1);
    ZEVA_voice_add_rule(v, "AA", 2, 6, "AA", -1, "", -1);
    ZEVA_voice_buildfinished(v);
    return v;
}

// Clearing first lets one utterance serve all iterations without words piling up from the previous
// parse.
static void _parse(ZEVA_spurt *s, const std::string &m)
{
    ZEVA_spurt_clear(s);
    ZEVA_spurt_parse(s, m.c_str(), (int)m.size());
}

// Needs a freshly parsed utterance. The word loop must finish before the three calls below it,
// which take the whole utterance and build on the phones set here.
static void _stages(ZEVA_spurt *s)
{
    int n = ZEVA_spurt_no_words(s);
    for (int w = 0; w < n; w++) {
        int closed;
        // 3 and 8 are the lengths of "lex" and "phonemes".
        const char *p = ZEVA_spurt_search_tag_attrib(s, w, "lex", 3, "phonemes", 8, &closed);
        ZEVA_set_pronunciation(s, w, p, (int)strlen(p), 0);
    }
    ZEVA_voice_aphone_apply_all(s);
    ZEVA_syl_max_onset(s);
    ZEVA_pros_raw(s);
}

static void _front(ZEVA_spurt *s, const std::string &m)
{
    _parse(s, m);
    _stages(s);
}

static void BM_FrontEnd(benchmark::State &state)
{
    ZEVA_voice *v = _voice();
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    std::string m = _sentence();
    for (auto _ : state) {
        _front(s, m);
        benchmark::DoNotOptimize(s->phones[0].f0h1);
    }
    state.counters["words"] = ZEVA_spurt_no_words(s);
    state.counters["phones"] = ZEVA_spurt_no_phones(s);
    // _front() drops the return values of its calls, so this is where a failure shows: 1 if the
    // last iteration reached the end of prosody without an error, otherwise 0.
    state.counters["ok"] = ZEVA_spurt_status(s) == ZEVA_SPURT_PROS_END && !ZEVA_spurt_error_type(s);
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}
BENCHMARK(BM_FrontEnd)->Unit(benchmark::kMicrosecond);

/* Pronunciations to raw prosody, the parse kept out of the timing. */
static void BM_StagesOnly(benchmark::State &state)
{
    ZEVA_voice *v = _voice();
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    std::string m = _sentence();
    for (auto _ : state) {
        // The stages change the utterance, so each iteration needs a new parse. Pausing has a cost
        // of its own, which matters at microsecond scale.
        state.PauseTiming();
        _parse(s, m);
        state.ResumeTiming();
        _stages(s);
        benchmark::DoNotOptimize(s->phones[0].f0h1);
    }
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}
BENCHMARK(BM_StagesOnly)->Unit(benchmark::kMicrosecond);

// Repeats the body of _parse() so that the parser's return value can be kept alive; the clearing
// is timed too.
static void BM_ParseOnly(benchmark::State &state)
{
    ZEVA_voice *v = _voice();
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    std::string m = _sentence();
    for (auto _ : state) {
        ZEVA_spurt_clear(s);
        benchmark::DoNotOptimize(ZEVA_spurt_parse(s, m.c_str(), (int)m.size()));
    }
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

static void BM_WriteMarkup(benchmark::State &state)
{
    ZEVA_voice *v = _voice();
    ZEVA_spurt *s = ZEVA_spurt_new(v);
    _front(s, _sentence());
    for (auto _ : state) {
        // Empties the buffer so that each iteration writes the mark-up afresh; the byte count
        // below is then that of one document.
        ZEVA_buf_clear(ZEVA_spurt_spurtxml(s));
        ZEVA_spurt_set_spurtxml(s);
    }
    state.counters["bytes"] = (double)strlen(ZEVA_buf_get(ZEVA_spurt_spurtxml(s)));
    ZEVA_spurt_delete(s);
    ZEVA_voice_delete(v);
}
BENCHMARK(BM_WriteMarkup)->Unit(benchmark::kMicrosecond);
