/* Fetch-and-decode from coded audio stores: one 60 s recording per codec
   (and a 10 s one), fetched whole and by ranges of 0.1 s, 0.5 s and 2 s from
   its middle, each fetch with a fresh decoder as the joiner does. Reports
   decoded recording samples per second (samples asked for, not the
   warm-up); a range's cost should follow its length, not the recording's.
   Also: fetches from a voice file, and narrowband fetches with parameter
   outputs. */
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/compression.h"
#include "front/spurt.h"
#include "voice/voice.h"

namespace {

struct Codec {
    const char *name;
    int codec, srate;
};
const Codec CODECS[] = {{"speex-nb", 2, 8000},  {"speex-wb", 1, 16000}, {"speex-uwb", 3, 32000},
                        {"celt-22050", 8, 22050}, {"celt-48000", 8, 48000}};

std::vector<int16_t> voiced(int n, int srate)
{
    std::vector<int16_t> s((size_t)n);
    double phase = 0;
    for (int i = 0; i < n; i++) {
        double t = (double)i / srate, f0 = 120 + 40 * sin(2 * M_PI * 1.3 * t);
        phase += 2 * M_PI * f0 / srate;
        double v = 0;
        for (int h = 1; h * f0 < 0.45 * srate && h <= 30; h++)
            v += sin(h * phase) / h;
        s[(size_t)i] = (int16_t)(3000 * v);
    }
    return s;
}

/* A store per codec and recording length in seconds, built once. */
ZEVA_voice *store(int c, int seconds)
{
    static ZEVA_voice *made[5][2] = {};
    int k = seconds == 60 ? 1 : 0;
    if (made[c][k])
        return made[c][k];
    const Codec &cd = CODECS[c];
    ZEVA_voice *v = ZEVA_voice_new_empty();
    int n = seconds * cd.srate;
    if (!ZEVA_audmgr_add_audmgr(v, cd.codec, 1, 2 * n, cd.srate)) {
        fprintf(stderr, "codec benchmark: no %s store\n", cd.name);
        abort();
    }
    std::vector<int16_t> x = voiced(n, cd.srate);
    if (!ZEVA_audmgr_addspt(v, "r", x.data(), 2 * n, 0, 0)) {
        fprintf(stderr, "codec benchmark: %s recording not stored\n", cd.name);
        abort();
    }
    return made[c][k] = v;
}

/* args: codec, recording seconds, range in ms (0: the whole recording) */
void BM_Fetch(benchmark::State &st)
{
    int c = (int)st.range(0), seconds = (int)st.range(1), ms = (int)st.range(2);
    ZEVA_voice *v = store(c, seconds);
    const ZEVA_audmgr *m = ZEVA_voice_audmgr(v);
    int srate = CODECS[c].srate, len = (int)((int64_t)ms * srate / 1000);
    int offset = ms ? seconds * srate / 2 : 0;
    ZEVA_abuf *ab = ZEVA_abuf_new(srate);
    for (auto _ : st) {
        if (!_audmgr_get_partialspt(nullptr, m, ab, "r", offset, len))
            st.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(ab->wav);
    }
    st.SetItemsProcessed(st.iterations() * (int64_t)(ms ? len : seconds * srate));
    st.SetLabel(CODECS[c].name);
    ZEVA_abuf_delete(ab);
}

/* The same fetches with the coded bytes left in a voice file (a split
   image): args codec, range in ms (0: whole), from a 60 s recording. */
void BM_FetchFile(benchmark::State &st)
{
    int c = (int)st.range(0), ms = (int)st.range(1), seconds = 60;
    const ZEVA_audmgr *m = ZEVA_voice_audmgr(store(c, seconds));
    char path[] = "/tmp/quil_bench_codedXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, m->coded, (size_t)m->audio_used) != (ssize_t)m->audio_used) {
        st.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    ZEVA_audmgr split = *m;
    split.coded = nullptr;
    split.file_offset = 0;
    ZEVA_spurt *sp = ZEVA_spurt_new(nullptr);
    sp->audio_fp = fopen(path, "rb");
    int srate = CODECS[c].srate, len = (int)((int64_t)ms * srate / 1000);
    int offset = ms ? seconds * srate / 2 : 0;
    ZEVA_abuf *ab = ZEVA_abuf_new(srate);
    for (auto _ : st) {
        if (!_audmgr_get_partialspt(sp, &split, ab, "r", offset, len))
            st.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(ab->wav);
    }
    st.SetItemsProcessed(st.iterations() * (int64_t)(ms ? len : seconds * srate));
    st.SetLabel(CODECS[c].name);
    ZEVA_abuf_delete(ab);
    fclose(sp->audio_fp);
    sp->audio_fp = nullptr;
    ZEVA_spurt_delete(sp);
    unlink(path);
}

/* Narrowband fetches for the LSP-domain joins (parameter outputs): args
   recording seconds, range in ms (0: whole). */
void BM_FetchLsp(benchmark::State &st)
{
    int seconds = (int)st.range(0), ms = (int)st.range(1), srate = 8000;
    ZEVA_voice *v = store(0, seconds);
    ZEVA_audmgr *m = ZEVA_voice_audmgr(v);
    int len = (int)((int64_t)ms * srate / 1000), offset = ms ? seconds * srate / 2 : 0;
    ZEVA_abuf *ab = ZEVA_abuf_new(srate);
    m->dspctrl.join_method = 2;
    for (auto _ : st) {
        if (!_audmgr_get_partialspt(nullptr, m, ab, "r", offset, len))
            st.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(ab->exc);
    }
    m->dspctrl.join_method = 0;
    st.SetItemsProcessed(st.iterations() * (int64_t)(ms ? len : seconds * srate));
    ZEVA_abuf_delete(ab);
}

void file_args(benchmark::internal::Benchmark *b)
{
    for (int c : {0, 4})
        for (int ms : {0, 100, 2000})
            b->Args({c, ms});
}

void lsp_args(benchmark::internal::Benchmark *b)
{
    b->Args({60, 0});
    for (int seconds : {10, 60})
        for (int ms : {100, 500})
            b->Args({seconds, ms});
}

void args(benchmark::internal::Benchmark *b)
{
    for (int c = 0; c < 5; c++) {
        b->Args({c, 60, 0});
        for (int ms : {100, 500, 2000})
            b->Args({c, 60, ms});
        b->Args({c, 10, 500});
    }
}

} // namespace

BENCHMARK(BM_Fetch)->Apply(args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchFile)->Apply(file_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchLsp)->Apply(lsp_args)->Unit(benchmark::kMicrosecond);
