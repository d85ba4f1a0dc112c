// Parsing one mark-up document of ordinary sentences (a few elements per
// sentence) into an utterance; bytes/s is the figure. Sizes 100 KB to 4 MB
// show whether the cost grows linearly with the input.
#include <benchmark/benchmark.h>

#include <string>

#include "front/xml.h"

static std::string _document(size_t bytes)
{
    static const char *const sentences[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "<usel pitch=\"1.1\" speed=\"0.9\">Please call me</usel> when you arrive at the station. ",
        "It was <lex phonemes=\"r i1 l i\">really</lex> a very pleasant evening, wasn't it? ",
        "We will meet at ten o'clock tomorrow morning.<break time=\"0.2\" type=\"2\"/> ",
        "<mark name=\"m\"/>Numbers such as 42 and 3.14 are read as words. ",
        "She said &quot;hello&quot; and walked on through the rain. ",
    };
    std::string d = "<spurt id=\"bench\">\n";
    for (size_t i = 0; d.size() < bytes; i++)
        d += sentences[i % (sizeof sentences / sizeof *sentences)];
    return d + "</spurt>\n";
}

static void BM_ParseMarkup(benchmark::State &state)
{
    std::string doc = _document((size_t)state.range(0));
    ZEVA_spurt *s = ZEVA_spurt_new(nullptr);
    int words = 0;
    for (auto _ : state) {
        ZEVA_spurt_clear(s);
        benchmark::DoNotOptimize(ZEVA_spurt_parse(s, doc.c_str(), (int)doc.size()));
        words = ZEVA_spurt_no_words(s);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
    state.counters["words"] = words;
    ZEVA_spurt_delete(s);
}
BENCHMARK(BM_ParseMarkup)->Arg(100 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
