/* Loading a voice image of 50 phones and 200,000 tokens (rows of 40
   features, a 32 MB token matrix) in place, whole and with the token matrix
   left in the voice file. Copying the image into its block and freeing it
   are outside the timing; the load must view the token matrix where it
   lies, not copy it. */
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "unitsel/features_voice.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"

// Measures how long a finished voice image takes to open. A synthetic voice is built once, written
// out as header followed by data, and kept for both benchmarks. The whole load hands over one
// block with everything in it; the split load hands over the bytes before and after the token
// matrix and describes the matrix itself by file name and length. Each pass prepares its blocks
// and deletes its voice while the timer is paused.
enum { _PHONES = 50, _TOKENS = 200000, _WIDTH = 40 };

static const std::vector<char> &_image()
{
    // The lambda runs on the first call only; later calls return the same bytes, and neither
    // benchmark writes to them.
    static std::vector<char> img = [] {
        ZEVA_voice *v = ZEVA_voice_new_empty();
        for (int i = 0; i < _PHONES; i++) {
            std::string p = "p" + std::to_string(i);
            // Odd-numbered phones get the flag that the lexicon benchmark gives to vowels.
            ZEVA_voice_set_phone(v, p.c_str(), (int)p.size(), "c", 1, "", 0, "", 0, 0, i % 2, 0, 0, 0, 0, 0, 0);
        }
        for (int i = 0; i < 5000; i++) {
            std::string w = "word" + std::to_string(i);
            ZUTA_dict_add_entry(ZEVA_voice_wdict(v), w.c_str(), (int32_t)w.size());
        }
        /* 20 run columns, then 20 build columns */
        ZEVA_featmgr_add_featmgr(v, _WIDTH);
        for (const char *f : {"p0", "p1", "p2", "p3", "p4", "xphon", "yphon", "wp1", "wp2", "sp1", "sp2", "s0p1",
                              "s3p2", "durp1", "durp2", "nrgp1", "nrgp2", "hp_p0", "hp_p1", "hp_p2", "lsf12p1",
                              "f0p1", "f0p2", "kijp1", "kijp2", "srce", "srcm", "srcs", "vce_p1"})
            ZEVA_featmgr_set_feat(v, f, (int32_t)strlen(f), "phone", 5, 0);
        ZEVA_voice_finalise_model(v);
        ZEVA_voice_finalise_features(v);
        // Read after the model is finalised; it bounds the random type of each token below and
        // must not be 0, being a modulus.
        int T = ZEVA_voice_no_unittypes(v);
        int32_t row[_WIDTH] = {};
        uint32_t x = 1;
        for (int k = 0; k < _TOKENS; k++) {
            x = x * 1103515245u + 12345u;
            // The first column alone tells the rows apart; the other 39 stay 0.
            row[0] = k;
            ZEVA_voice_add_tkn(v, (int)((x >> 8) % (uint32_t)T), row);
        }
        ZEVA_voice_finalise_tdat(v);
        ZEVA_voice_type_stats_set(v);
        ZEVA_voice_buildfinished(v);
        ZEVA_voice_header_finalise(v);
        ZEVA_voice_header *h = ZEVA_voice_get_header(v);
        size_t hs = (size_t)ZEVA_voice_header_data_sz(h), ds = (size_t)ZEVA_voice_data_sz(v);
        std::vector<char> out(hs + ds);
        // The header writer's return value is where the voice data goes, so out must hold both
        // sizes together.
        ZEVA_voice_fill_data(v, ZEVA_voice_header_fill_data(h, out.data()));
        ZEVA_voice_delete(v);
        return out;
    }();
    return img;
}

static void BM_VoiceLoadWhole(benchmark::State &state)
{
    const std::vector<char> &img = _image();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy for each pass, because deleting the voice also ends the life of its block.
        void *d = ZEVA_voice_data_new((int32_t)img.size());
        memcpy(d, img.data(), img.size());
        state.ResumeTiming();
        ZEVA_voice *v = ZEVA_voice_new_const(d, (int32_t)img.size());
        benchmark::DoNotOptimize(v);
        state.PauseTiming();
        const char *m = (const char *)ZEVA_voice_tdat(v);
        // A matrix that had been copied would lie outside d .. d + size. SkipWithError does not
        // leave the loop by itself, hence the break.
        if (!v || ZEVA_voice_no_tokens(v) != _TOKENS || m < (const char *)d || m >= (const char *)d + img.size()) {
            state.SkipWithError("the token matrix is not viewed in place");
            break;
        }
        ZEVA_voice_delete(v);
        state.ResumeTiming();
    }
    state.counters["image_MB"] = (double)img.size() / 1e6;
}
BENCHMARK(BM_VoiceLoadWhole)->Unit(benchmark::kMicrosecond);

static void BM_VoiceLoadSplit(benchmark::State &state)
{
    const std::vector<char> &img = _image();
    int32_t hs, ts, te;
    // The image opens with the header's size as a 32-bit value.
    memcpy(&hs, img.data(), 4);
    ZEVA_voice_header *h = ZEVA_voice_header_new_const(img.data());
    // The header counts matrix offsets from its own end, so its size is added to get positions in
    // the image. With hs 1000, a start of 500 and an end of 32000500, the matrix lies at 1500 ..
    // 32001500. Both strings are converted before the header is deleted.
    ts = hs + atoi(ZEVA_voice_header_keyval(h, "VOICE_TDAT_START", -1));
    te = hs + atoi(ZEVA_voice_header_keyval(h, "VOICE_TDAT_END", -1));
    ZEVA_voice_header_delete(h);
    size_t pst = img.size() - (size_t)te;
    for (auto _ : state) {
        state.PauseTiming();
        // d takes the image up to the matrix and p the pst bytes after it; the te - ts bytes
        // between them are never copied.
        void *d = ZEVA_voice_data_new(ts), *p = ZEVA_voice_data_new((int32_t)pst);
        memcpy(d, img.data(), (size_t)ts);
        memcpy(p, img.data() + te, pst);
        state.ResumeTiming();
        ZEVA_voice *v = ZEVA_voice_new_const_emb((int32_t)img.size(), d, ts, p, (int32_t)pst, NULL, 0, "voice.img", 1,
                                                 te - ts, 0, 0);
        benchmark::DoNotOptimize(v);
        state.PauseTiming();
        if (!v) {
            state.SkipWithError("split image refused");
            break;
        }
        ZEVA_voice_delete(v);
        state.ResumeTiming();
    }
    // Counts just the two blocks, so the difference from image_MB is the size of the matrix.
    state.counters["in_memory_MB"] = (double)(ts + pst) / 1e6;
}
BENCHMARK(BM_VoiceLoadSplit)->Unit(benchmark::kMicrosecond);
