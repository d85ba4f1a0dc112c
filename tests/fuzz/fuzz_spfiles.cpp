// Feeds arbitrary bytes to the setup-file and text-matrix readers of the
// signal-processing library, and to the line and word readers under them
// with small exact-size buffers, so that any write past a given size shows
// as a heap overflow. The binary matrix readers get the same file with a
// column count taken from the input (zero and negative included).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sp/fileio.h"
#include "sp/option.h"

using namespace quil;

// Runs each input twice: _lines drives the line and column readers from memory, then the bytes go
// to a temporary file that _setup and the text and binary matrix readers open by name. The path is
// created once and reused, so each run overwrites the file of the one before. Apart from memory
// errors, the checks demand that row counts, column lengths and null results agree between
// readers.
static std::string _path()
{
    static std::string path;
    if (path.empty()) {
        char tmpl[] = "/tmp/fuzz_spfilesXXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0)
            abort();
        close(fd);
        path = tmpl;
        // Registered after path is constructed, so at exit it runs before path is destroyed and
        // can still read the name.
        atexit([] { unlink(path.c_str()); });
    }
    return path;
}

static void _setup(const std::string &path, size_t bufsize)
{
    int sw = 0, i = 0, hidden = 0;
    short s = 0;
    long l = 0;
    float f = 0;
    double d = 0;
    char *text = nullptr;
    std::vector<char> buf(bufsize);
    OPTION_STRUCT o[] = {
        {"-v", nullptr, "switch", "v", nullptr, TYPE_BOOLEAN, &sw, 0, 0},
        {"-i", nullptr, "int", "i", nullptr, TYPE_INT, &i, 0, 0},
        {"-s", nullptr, "short", "s", nullptr, TYPE_SHORT, &s, 0, 0},
        {"-l", nullptr, "long", "l", nullptr, TYPE_LONG, &l, 0, 0},
        {"-f", nullptr, "float", "f", nullptr, TYPE_FLOAT, &f, 0, 0},
        {"-d", nullptr, "double", "d", nullptr, TYPE_DOUBLE, &d, 0, 0},
        {"-t", nullptr, "text", "t", nullptr, TYPE_STRING, &text, 0, 0},
        {"-b", nullptr, "buffer", "b", nullptr, TYPE_STRING_S, buf.data(), 0, bufsize},
        {"", nullptr, "", "", nullptr, 9, &hidden, 0, 0},
        {"-g", nullptr, "given", "g", nullptr, TYPE_INT, &hidden, 1, 0}, // on the command line
    };
    OPTIONS_STRUCT table = {"fuzz", 0, 10, o, 0, nullptr};
    readsetup(path.c_str(), &table);
    // The unnamed row and the row marked as given both point at hidden, so a setup file that
    // changes it has written to an option it must leave alone. The text buffer must also hold a
    // NUL within bufsize, unless it has no room at all.
    if (hidden != 0 || (bufsize > 0 && strnlen(buf.data(), bufsize) >= bufsize))
        __builtin_trap();
    free(text);
}

static void _lines(const uint8_t *data, size_t size, size_t bufsize, int col)
{
    std::vector<char> buf(bufsize);
    std::vector<uint8_t> copy(data, data + size);
    // An empty input skips the stream part, since fmemopen may refuse a zero size.
    FILE *fp = size > 0 ? fmemopen(copy.data(), copy.size(), "r") : nullptr;
    for (int k = 0; fp != nullptr && k < 64; k++) {
        int n = k % 2 ? fgetline(buf.data(), bufsize, fp) : fgetcol_txt(buf.data(), bufsize, col, fp);
        // Odd rounds call fgetline, whose length must leave room for the NUL: with bufsize 8 at
        // most 7. A zero-size buffer may only report 0.
        if (n >= 0 && k % 2 && static_cast<size_t>(n) >= (bufsize > 0 ? bufsize : 1))
            __builtin_trap();
        if (n < 0 && feof(fp))
            break;
    }
    if (fp != nullptr)
        fclose(fp);

    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<char> label(bufsize), value(bufsize + 1);
    sgetcol(buf.data(), bufsize, col, text.c_str());
    sscanf_setup(text.c_str(), label.data(), bufsize, value.data(), bufsize + 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 8192)
        return 0;
    size_t bufsize = data[0] % 24;
    // The signed remainder gives -7 to 7: byte 0xFF is -1 and stays -1.
    int col = static_cast<int8_t>(data[1]) % 8;
    data += 2;
    size -= 2;

    _lines(data, size, bufsize, col);

    const std::string path = _path();
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return 0;
    fwrite(data, 1, size, fp);
    // Closing flushes the bytes to disk before the readers reopen the file by name.
    fclose(fp);

    _setup(path, bufsize);
    getnumcol_txt(path.c_str());
    long rows = getnumrow_txt(path.c_str());
    DVECTOR c = xdvreadcol_txt(path.c_str(), col);
    if (c != nullptr && c->length != rows)
        __builtin_trap();
    xdvfree(c);
    long n = getfilesize_txt(path.c_str());
    DVECTOR v = xreaddvector_txt(path.c_str());
    // A null vector and a count below 1 must come together: 3 values require a vector, 0 require
    // none.
    if ((v == nullptr) != (n < 1))
        __builtin_trap();
    xdvfree(v);

    DMATRIX m = xreaddmatrix(path.c_str(), col, 1);
    xdmfree(m);
    DMATRIX mf = xreadf2dmatrix(path.c_str(), col, 0);
    xdmfree(mf);
    LMATRIX ml = xreadlmatrix(path.c_str(), col, 0);
    xlmfree(ml);
    return 0;
}
