// Helpers shared by the analysis tests: the vector helpers and scratch
// directory of the signal-processing tests, matrices from nested lists,
// files written from text, and a run of stderr capture.
#ifndef TESTS_ANALYSIS_FIXTURE_H
#define TESTS_ANALYSIS_FIXTURE_H

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sp/matrix.h"
#include "sp/sp_fixture.h"

inline quil::DMATRIX make_matrix(const std::vector<dv> &rows)
{
    long r = static_cast<long>(rows.size()), c = r ? static_cast<long>(rows[0].size()) : 0;
    quil::DMATRIX m = quil::xdmalloc(r, c);
    for (long i = 0; i < r; i++)
        for (long j = 0; j < c; j++)
            m->data[i][j] = rows[i][j];
    return m;
}

inline void write_text(const std::string &path, const std::string &text)
{
    FILE *fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(text.data(), 1, text.size(), fp);
    std::fclose(fp);
}

// What f writes to stderr.
inline std::string stderr_of(const std::function<void()> &f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

inline bool all_finite(quil::DVECTOR x)
{
    for (long k = 0; k < x->length; k++)
        if (!std::isfinite(x->data[k]))
            return false;
    return true;
}

#endif
