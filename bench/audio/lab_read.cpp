/* Reading a transcription (.lab) file of 30,000, 300,000 and 3,000,000
   lines into a buffer: the time per line must not grow with the file
   (items_per_second stays level across the sizes). */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "audio/abuf.h"
#include "audio/waveio.h"

static std::string _file(int lines)
{
    std::string path = "/tmp/bench_lab_read_" + std::to_string(lines) + ".lab";
    FILE *f = fopen(path.c_str(), "w");
    for (int i = 0; f && i < lines; i++)
        fprintf(f, "%d.%03d %d.%03d ph%d\n", i / 1000, i % 1000, (i + 1) / 1000, (i + 1) % 1000, i % 50);
    if (f)
        fclose(f);
    return path;
}

static void BM_LabRead(benchmark::State &state)
{
    const int lines = (int)state.range(0);
    std::string path = _file(lines);
    for (auto _ : state) {
        ZEVA_abuf *ab = ZEVA_abuf_new(16000);
        if (!ZEVA_abuf_load_trans(ab, path.c_str()) || ab->trans_sz != lines)
            state.SkipWithError("not read whole");
        ZEVA_abuf_delete(ab);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    unlink(path.c_str());
}
BENCHMARK(BM_LabRead)->Arg(30000)->Arg(300000)->Arg(3000000)->Unit(benchmark::kMillisecond);
