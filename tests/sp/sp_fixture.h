// Helpers shared by the signal-processing tests: vector records from and to
// std::vector, and a scratch directory under /tmp.
#ifndef TESTS_SP_FIXTURE_H
#define TESTS_SP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sp/vector.h"

typedef std::vector<double> dv;

// A record holding r, complex when i is given.
inline quil::DVECTOR make(const dv &r, const dv &i = {})
{
    quil::DVECTOR x = quil::xdvsetnew(r.data(), static_cast<long>(r.size()));
    if (!i.empty()) {
        quil::dvialloc(x);
        for (size_t k = 0; k < i.size(); k++)
            x->imag[k] = i[k];
    }
    return x;
}

inline dv re(quil::DVECTOR x)
{
    return dv(x->data, x->data + x->length);
}

// Empty for a real record.
inline dv im(quil::DVECTOR x)
{
    return x->imag ? dv(x->imag, x->imag + x->length) : dv();
}

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory under /tmp, removed with everything in it.
class SpTmpDir : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/sptestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

#endif
