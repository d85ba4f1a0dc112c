// Feeds arbitrary bytes to the F0 text reader and the WAV reader of the
// analysis routines through their non-fatal forms, and resamples whatever
// track comes out, so that a read or a resampling past a buffer shows.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "analysis/straight_body_sub.h"
#include "analysis/straight_sub.h"

using namespace quil;

static std::string _path()
{
    static std::string path;
    if (path.empty()) {
        char tmpl[] = "/tmp/fuzz_analysisXXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0)
            abort();
        close(fd);
        path = tmpl;
        atexit([] { unlink(path.c_str()); });
    }
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    const std::string path = _path();
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);

    double shift = 0;
    int e = -1;
    DVECTOR f = read_cf0file(path.c_str(), &shift, &e);
    if ((f == nullptr) != (e != CF0_OK))
        __builtin_trap();
    if (f != nullptr) {
        for (long k = 0; k < f->length; k++)
            if (!std::isfinite(f->data[k]) || f->data[k] < 0)
                __builtin_trap();
        // Bounded output lengths only: a huge one ends the process by design.
        double s = 5.0 / shift;
        if (shift > 0 && static_cast<double>(f->length) / s < 1e5) {
            DVECTOR y = xget_interp_f0(f, shift, 5.0);
            xdvfree(y);
        }
        if (f->length > 0)
            sb_extractf0(f, f->length / 2, 30, 30, shift);
        xdvfree(f);
    }

    double fs = 0;
    DVECTOR w = wav_read(path.c_str(), &fs, &e);
    if ((w == nullptr) != (e != WAV_OK))
        __builtin_trap();
    if (w != nullptr) {
        long bytes = size > 44 ? static_cast<long>(size) - 44 : 0;
        if (w->length > bytes / 2)
            __builtin_trap();
        for (long k = 0; k < w->length; k++)
            if (!std::isfinite(w->data[k]))
                __builtin_trap();
        xdvfree(w);
    }
    unsigned char *h = xreadheader_wav(path.c_str());
    if (h != nullptr) {
        int is_float = 0;
        wav_check_header(h, &fs, &is_float);
        free(h);
    }
    return 0;
}
