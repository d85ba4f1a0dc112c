/* Word lookups in a lexicon of 130,000 words, built in memory and read
   back in place from its block, and letter-to-sound searches of unknown
   words over a fragment rule set that also asks that lexicon for chunks. */
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "voice/lexicon.h"
#include "voice/lexmgr.h"
#include "voice/lts.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"

// Times word lookups and letter-to-sound searches on data made once per process. The first call of
// _fx builds the Fixture: random words fill a lexicon, which is written to a block and opened
// again from there, and a rule set is then derived from the same words. The lookup runs walk the
// stored words through either form of the lexicon, and the search run feeds a second random list
// to the rules together with the read-back lexicon. The seeds are fixed, so the words are the same
// on every run.
enum { _WORDS = 130000, _RULE_WORDS = 3000 };

// One linear congruential step on the caller's state. The low 8 bits of such a generator repeat
// with short periods, so they are dropped and 24 bits are returned.
static uint32_t _rnd(uint32_t &s) { return s = s * 1103515245u + 12345u, (s >> 8) & 0xffffff; }

static std::string _word(uint32_t &s, int minlen, int maxlen)
{
    std::string w;
    // Both ends are included: for 3 and 12 the modulus is 10, so n runs from 3 to 12.
    int n = minlen + (int)(_rnd(s) % (uint32_t)(maxlen - minlen + 1));
    for (int i = 0; i < n; i++)
        w += (char)('a' + _rnd(s) % 26);
    return w;
}

// Turns "cat" into "c a t": each letter doubles as the name of a phone, which Fixture registers
// for a to z.
static std::string _spelt(const std::string &w)
{
    std::string p;
    for (char c : w) {
        if (!p.empty())
            p += ' ';
        p += c;
    }
    return p;
}

struct Fixture {
    std::vector<std::string> words, unknown;
    ZEVA_lexmgr *built = ZEVA_lexmgr_new_empty(), *read = nullptr;
    // Backs read in place, so its storage must stay put for as long as read is used.
    std::vector<int32_t> block;
    ZEVA_voice *voice = ZEVA_voice_new_empty();
    ZEVA_ltsmgr *lts = ZEVA_ltsmgr_new_empty();

    Fixture()
    {
        uint32_t s = 1;
        ZEVA_lexicon *l = ZEVA_lexmgr_add_lexicon_back_in(built, "main", 4);
        ZEVA_lexmgr_set_system_in(built, "main", 4);
        while ((int)words.size() < _WORDS) {
            std::string w = _word(s, 3, 12), p = _spelt(w);
            // Random short words repeat. A word is kept only if the add succeeds and leaves the
            // lexicon one larger than the list, so a draw that adds no entry is skipped and
            // another is made.
            if (ZEVA_lexicon_add_entry(l, w.data(), (int32_t)w.size(), "n", 1, p.data(), (int32_t)p.size(), 1, 1) &&
                ZEVA_lexicon_sz(l) == (int32_t)words.size() + 1)
                words.push_back(w);
        }
        int32_t sz = ZEVA_lexmgr_data_sz(built);
        // int32_t elements give 4-byte alignment; the division expects a size that is a multiple
        // of 4.
        block.resize((size_t)sz / 4);
        ZEVA_lexmgr_fill_data(built, (char *)block.data());
        read = ZEVA_lexmgr_new_const_sz((const char *)block.data(), sz);

        ZEVA_ltsmgr_add_lts_in(lts, voice, "en", 2, 26, 10, 10, 12);
        for (char c = 'a'; c <= 'z'; c++) {
            ZEVA_voice_set_phone(voice, &c, 1, "c", 1, "", 0, "", 0, 0, strchr("aeiou", c) != nullptr, 0, 0, 0, 0, 0, 0);
            ZEVA_ltsmgr_add_backoff_in(lts, voice, "en", 2, &c, 1, &c, 1);
        }
        /* fragments: each trigram of some words with its contexts, and
           the bigrams without */
        for (int i = 0; i < _RULE_WORDS; i++) {
            const std::string &w = words[(size_t)i * 37 % words.size()];
            for (size_t k = 0; k + 3 <= w.size(); k++) {
                // "cats" gives ^_cat_s and c_ats_$, where ^ and $ mark the word's ends, and the
                // bigrams ?_ca_? and ?_at_?; its last bigram, ts, starts no trigram and is not
                // visited.
                std::string f = std::string(k ? w.substr(k - 1, 1) : "^") + "_" + w.substr(k, 3) + "_" +
                                (k + 3 < w.size() ? w.substr(k + 3, 1) : "$");
                std::string p = _spelt(w.substr(k, 3));
                ZEVA_ltsmgr_add_fragment_in(lts, voice, "en", 2, f.data(), (int32_t)f.size(), p.data(),
                                            (int32_t)p.size(), 1);
                std::string b = "?_" + w.substr(k, 2) + "_?";
                p = _spelt(w.substr(k, 2));
                ZEVA_ltsmgr_add_fragment_in(lts, voice, "en", 2, b.data(), (int32_t)b.size(), p.data(),
                                            (int32_t)p.size(), 1);
            }
        }
        uint32_t u = 99;
        for (int i = 0; i < 1000; i++)
            unknown.push_back(_word(u, 6, 10));
    }
};

static Fixture &_fx()
{
    static Fixture f;
    return f;
}

static void _lookups(benchmark::State &state, const ZEVA_lexmgr *m)
{
    Fixture &f = _fx();
    ZEVA_lexicon_search *r = ZEVA_lexicon_search_new();
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const std::string &w = f.words[i];
        found += ZEVA_lexmgr_lookup_in(m, r, w.data(), (int32_t)w.size(), NULL, 0);
        // 7919 shares no factor with 130,000, so the walk reaches every word before it repeats
        // one, in jumps away from insertion order. After 126704 comes 134623 - 130000 = 4623.
        i = i + 7919 < f.words.size() ? i + 7919 : (i + 7919) % f.words.size();
    }
    if (found != (int64_t)state.iterations())
        state.SkipWithError("a word was not found");
    state.SetItemsProcessed(state.iterations());
    ZEVA_lexicon_search_delete(r);
}

static void BM_LookupBuilt(benchmark::State &state) { _lookups(state, _fx().built); }
static void BM_LookupReadBack(benchmark::State &state) { _lookups(state, _fx().read); }

static void BM_LtsSearch(benchmark::State &state)
{
    Fixture &f = _fx();
    ZEVA_lexicon_search *r = ZEVA_lexicon_search_new();
    ZEVA_lts_search *ls = ZEVA_lts_search_new(0);
    size_t i = 0;
    for (auto _ : state) {
        const std::string &w = f.unknown[i];
        ZEVA_ltsmgr_search_in(f.lts, f.read, f.voice, "", 0, r, ls, w.data(), (int32_t)w.size());
        benchmark::DoNotOptimize(ls->pron);
        i = (i + 1) % f.unknown.size();
    }
    state.SetItemsProcessed(state.iterations());
    ZEVA_lts_search_delete(ls);
    ZEVA_lexicon_search_delete(r);
}

BENCHMARK(BM_LookupBuilt);
BENCHMARK(BM_LookupReadBack);
BENCHMARK(BM_LtsSearch);
