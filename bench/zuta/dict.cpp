/* Dictionary insert and lookup of 100,000 distinct words. */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zuta/dict.h"

// Times a dictionary over one fixed list of 100,000 words, made on first use and shared by the
// benchmarks. One run fills and deletes a dictionary per pass; the others fill it before the timed
// loop and then ask for the words by text or by number. Rates are per word, as each pass handles
// the whole list.
static const std::vector<std::string> &_words()
{
    static std::vector<std::string> w = [] {
        std::vector<std::string> v;
        v.reserve(100000);
        uint32_t x = 12345;
        for (int i = 0; i < 100000; i++) {
            /* word-like keys: 3 to 12 letters, made unique by a suffix */
            x = x * 1103515245u + 12345u;
            std::string s;
            // The length comes from the draw just made, before the body moves x on: a remainder of
            // 7 gives 10 letters.
            for (int k = 0, n = 3 + (int)((x >> 16) % 10); k < n; k++) {
                x = x * 1103515245u + 12345u;
                s += (char)('a' + (x >> 16) % 26);
            }
            // The letters hold no digits, so equal letters still end in different numbers, as in
            // abc12 and abc13.
            v.push_back(s + std::to_string(i));
        }
        return v;
    }();
    return w;
}

// Creating and deleting the dictionary are part of the time. Of the two sizes passed in, 131072
// exceeds the number of words and 8192 is about a twelfth of it.
static void BM_DictInsert(benchmark::State &state)
{
    const auto &w = _words();
    for (auto _ : state) {
        ZUTA_dict *d = ZUTA_dict_new_empty((int32_t)state.range(0));
        for (const auto &s : w)
            benchmark::DoNotOptimize(ZUTA_dict_add_entry(d, s.data(), (int32_t)s.size()));
        ZUTA_dict_delete(d);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)w.size());
}
BENCHMARK(BM_DictInsert)->Arg(131072)->Arg(8192)->Unit(benchmark::kMillisecond);

static void BM_DictLookup(benchmark::State &state)
{
    const auto &w = _words();
    ZUTA_dict *d = ZUTA_dict_new_empty((int32_t)state.range(0));
    for (const auto &s : w)
        ZUTA_dict_add_entry(d, s.data(), (int32_t)s.size());
    // Every lookup asks for a word that was added, so misses are not measured.
    for (auto _ : state) {
        for (const auto &s : w)
            benchmark::DoNotOptimize(ZUTA_dict_lookup_word(d, s.data(), (int32_t)s.size()));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)w.size());
    ZUTA_dict_delete(d);
}
BENCHMARK(BM_DictLookup)->Arg(131072)->Arg(8192)->Unit(benchmark::kMillisecond);

static void BM_DictLookupIndex(benchmark::State &state)
{
    const auto &w = _words();
    ZUTA_dict *d = ZUTA_dict_new_empty(131072);
    for (const auto &s : w)
        ZUTA_dict_add_entry(d, s.data(), (int32_t)s.size());
    for (auto _ : state) {
        // Numbers run from 1 to the word count; 0 is not asked for.
        for (int32_t id = 1; id <= (int32_t)w.size(); id++)
            benchmark::DoNotOptimize(ZUTA_dict_lookup_index(d, id));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)w.size());
    ZUTA_dict_delete(d);
}
BENCHMARK(BM_DictLookupIndex)->Unit(benchmark::kMillisecond);
