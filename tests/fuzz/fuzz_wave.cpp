// Feeds arbitrary bytes to the wave-file readers: the WAVE loader in all
// its channel modes, WAVE and AIFF appending (header checks), the
// transcription-file reader, and the audio-buffer and library blocks of a
// voice image. What loads must write and load back the same.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/abuf_library.h"
#include "audio/ieee.h"
#include "audio/waveio.h"

static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

static std::string _path(const char *what)
{
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/fuzz_wave_" + std::to_string(getpid()) + "_" + what;
}

static bool _put(const std::string &path, const void *p, size_t n)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = n == 0 || fwrite(p, 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

static long _size(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

static void _loaders(const std::string &in, size_t size)
{
    ZEVA_abuf *l = nullptr, *r = nullptr;
    if (ZEVA_riff_load_stereo(in.c_str(), &l, &r, 0)) {
        _check(l && r && l->wav_sz == r->wav_sz && l->srate == r->srate);
        _check(44 + 2 * (size_t)l->wav_sz <= size);
        // written as stereo and read again: the same samples
        std::string out = _path("out.wav");
        _check(ZEVA_riff_save_stereo(l, r, out.c_str()) == 1);
        ZEVA_abuf *l2 = nullptr, *r2 = nullptr;
        _check(ZEVA_riff_load_stereo(out.c_str(), &l2, &r2, 0) == 1);
        _check(l2->wav_sz == l->wav_sz && l2->srate == l->srate);
        _check(l->wav_sz == 0 || (memcmp(l2->wav, l->wav, 2 * (size_t)l->wav_sz) == 0 &&
                                  memcmp(r2->wav, r->wav, 2 * (size_t)r->wav_sz) == 0));
        ZEVA_abuf_delete(l2);
        ZEVA_abuf_delete(r2);
        unlink(out.c_str());
    } else {
        _check(!l && !r);
    }
    ZEVA_abuf *m = ZEVA_riff_load(in.c_str());
    _check((m != nullptr) == (l != nullptr));
    if (m && l)
        _check(m->wav_sz == l->wav_sz);
    ZEVA_abuf_delete(m);
    ZEVA_abuf_delete(ZEVA_riff_load_right(in.c_str()));
    ZEVA_abuf_delete(l);
    ZEVA_abuf_delete(r);
}

static void _appenders(const uint8_t *data, size_t size)
{
    std::string p = _path("app");
    int32_t wave_rate = 0;
    if (size >= 28)
        memcpy(&wave_rate, data + 24, 4);
    double aiff_rate = size >= 38 ? ConvertFromIeeeExtended(data + 28) : 0;
    const int16_t s[3] = {1, -2, 3};
    for (int kind = 0; kind < 2; kind++) {
        int rate = kind == 0 ? wave_rate : (aiff_rate > 0 && aiff_rate < 2e9 ? (int)aiff_rate : 16000);
        ZEVA_abuf *ab = ZEVA_abuf_new_pythonstr((const char *)s, sizeof s, rate);
        _check(_put(p, data, size));
        int ok = kind == 0 ? ZEVA_riff_append(ab, p.c_str()) : ZEVA_aiff_append(ab, p.c_str());
        long now = _size(p);
        // appended exactly the samples, or left the file as it was
        _check(ok ? now == (long)size + 6 : now == (long)size);
        if (ok && kind == 0) {
            // read back unless its rate is outside what the reader takes
            ZEVA_abuf *back = ZEVA_riff_load(p.c_str());
            bool takes = wave_rate >= ZEVA_WAVE_MIN_RATE && wave_rate <= ZEVA_WAVE_MAX_RATE;
            _check(takes ? back && back->wav_sz >= 3 && back->wav[back->wav_sz - 1] == 3 : !back);
            ZEVA_abuf_delete(back);
        }
        ZEVA_abuf_delete(ab);
    }
    unlink(p.c_str());
}

static void _blocks(const uint8_t *data, size_t size)
{
    // voice blocks are 4-aligned
    std::vector<int32_t> aligned(size / 4 + 1);
    memcpy(aligned.data(), data, size);
    const char *b = (const char *)aligned.data();
    ZEVA_abuf *ab = ZEVA_abuf_new_const_sz(b, (int32_t)size);
    if (ab) {
        _check(ZEVA_abuf_data_sz(ab) <= (int32_t)size);
        std::vector<char> again((size_t)ZEVA_abuf_data_sz(ab));
        _check(ZEVA_abuf_fill_data(ab, again.data()) == again.data() + again.size());
        // growing a view copies it; the block is never written (a growth
        // step is ten seconds at the buffer's rate, so keep that sane)
        if (ab->srate < 0 || ab->srate > 192000)
            ab->srate = 16000;
        ZEVA_abuf_trans_append(ab, "ph12", 4, ZEVA_ABUF_TRANS_PHONE, 0, 1, 0.5f);
        ZEVA_abuf_wav_extend(ab, 1);
        ab->wav[ab->wav_sz++] = 7;
        _check(memcmp(b, data, size) == 0);
        ZEVA_abuf_delete(ab);
    }
    ZEVA_abuf_library *lib = ZEVA_abuf_library_new_const_sz(b, (int64_t)size);
    if (lib) {
        _check(ZEVA_abuf_library_data_sz(lib) <= (int32_t)size);
        for (int i = 0; i < ZEVA_abuf_library_count(lib); i++) {
            const char *n = ZEVA_abuf_library_name(lib, i);
            // a dictionary image may hold an empty word, which no lookup finds
            _check(!*n || ZEVA_abuf_library_find(lib, n, (int)strlen(n)) == lib->buffers[i]);
        }
        ZEVA_abuf_library_delete(lib);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size > 1 << 16)
        return 0;
    std::string in = _path("in.wav");
    if (!_put(in, data, size))
        return 0;
    _loaders(in, size);

    ZEVA_abuf *t = ZEVA_abuf_new(16000);
    ZEVA_abuf_load_trans(t, in.c_str());
    for (int i = 0; i < t->trans_sz; i++)
        _check(t->trans[i].type == ZEVA_ABUF_TRANS_PHONE && t->trans[i].dsp == &t->dsps[i]);
    ZEVA_abuf_delete(t);
    unlink(in.c_str());

    _appenders(data, size);
    _blocks(data, size);
    return 0;
}
