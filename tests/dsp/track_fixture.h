/* What the track tests share: tracks made from plain lists, a scratch
   directory, and small file readers. */
#ifndef TESTS_DSP_TRACK_FIXTURE_H
#define TESTS_DSP_TRACK_FIXTURE_H

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dsp/dsputils2.h"

namespace trkfix {

/* An owning track: excitation, frame ends and rows as given. */
inline ZEVA_track *make(int domain, int lpcsize, const std::vector<float> &exc, const std::vector<int> &frames,
                        const std::vector<float> &rows)
{
    // The caller frees the result with ZEVA_track_delete. wav is left as the new track has it;
    // set_wav fills it when a test needs samples.
    ZEVA_track *t = ZEVA_track_new(1, domain);
    t->lpcsize = lpcsize;
    for (float v : exc)
        ZUTA_floatarray_add(t->exc, v);
    // The lists go in flat and uncompared, so a test can also build a track whose rows and frame
    // ends do not match in number.
    for (int f : frames)
        ZUTA_intarray_add(t->frames, f);
    for (float v : rows)
        ZUTA_floatarray_add(t->lsps, v);
    return t;
}

// Values rise by one from the given start: ramp(4, 10) gives 10, 11, 12, 13, so a value tells
// which position it came from. With n of 0 the list is empty.
inline std::vector<float> ramp(int n, float from = 0.0f)
{
    std::vector<float> v((size_t)n);
    for (int i = 0; i < n; i++)
        v[(size_t)i] = from + (float)i;
    return v;
}

inline std::vector<int> frames(const ZEVA_track *t)
{
    std::vector<int> v;
    for (int i = 0; i < ZUTA_intarray_sz(t->frames); i++)
        v.push_back(ZUTA_intarray_idx(t->frames, i));
    return v;
}

// A copy, so a test can keep the values and compare them after the track has been changed or
// deleted.
inline std::vector<float> floats(const ZUTA_floatarray *a)
{
    std::vector<float> v;
    for (int i = 0; i < ZUTA_floatarray_sz(a); i++)
        v.push_back(ZUTA_floatarray_idx(a, i));
    return v;
}

inline void set_wav(ZEVA_track *t, const std::vector<float> &w)
{
    // Cleared first, so the samples replace what the track held instead of following it.
    ZUTA_floatarray_clear(t->wav);
    for (float v : w)
        ZUTA_floatarray_add(t->wav, v);
}

struct TempDir {
    std::string path;
    TempDir()
    {
        // A writable array, because mkdtemp puts the chosen name over the X characters in place.
        char tmpl[] = "/tmp/quil_track_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "/tmp";
    }
    ~TempDir()
    {
        if (DIR *d = opendir(path.c_str())) {
            // rmdir takes only an empty directory, so the files go first. unlink does not descend:
            // tests should put plain files here, not subdirectories.
            while (struct dirent *e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                    unlink((path + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(path.c_str());
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string slurp(const std::string &path)
{
    std::string s;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
    }
    return s;
}

inline void put(const std::string &path, const std::string &text)
{
    if (FILE *f = fopen(path.c_str(), "wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

} // namespace trkfix

#endif
