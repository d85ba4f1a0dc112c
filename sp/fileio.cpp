// Signal and matrix files: raw element streams with optional byte reversal,
// whole-file readers and writers over the vector and matrix records, the
// logical-line and word readers under text files and setup files, and text
// dumps. Path-name decisions (standard streams, directories) come from
// option.cpp.
#include "sp/fileio.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sp/basic.h"
#include "sp/memory.h"
#include "sp/option.h"

namespace quil {

// ---- byte order ---------------------------------------------------------

template <class T>
static void _swap(T *data, long n)
{
    // A null array is left alone here, and a zero or negative n ends the loop below before its
    // first pass, so callers need not check either case.
    if (data == nullptr)
        return;
    for (long i = 0; i < n; i++) {
        // The reversal works on a byte copy, so a reversed pattern is never loaded as a T value;
        // for float and double such a load could alter a NaN pattern. A short stored as bytes 12
        // 34 becomes 34 12, and a second call restores it.
        unsigned char b[sizeof(T)];
        std::memcpy(b, &data[i], sizeof(T));
        std::reverse(b, b + sizeof(T));
        std::memcpy(&data[i], b, sizeof(T));
    }
}

void swapshort(short *data, long n) { _swap(data, n); }
// The element width is sizeof(long), which is 4 bytes on some platforms and 8 on others, so files
// of longs only carry over between platforms that agree on it.
void swaplong(long *data, long n) { _swap(data, n); }
void swapfloat(float *data, long n) { _swap(data, n); }
void swapdouble(double *data, long n) { _swap(data, n); }

// ---- element streams ----------------------------------------------------

// Swapped and converted elements go out through a small block so that the
// caller's data stays untouched.
static const long _chunk = 1024;

// Converts through a stack block of To, then swaps and writes that block. With n = 2500 the blocks
// hold 1024, 1024 and 452 elements. The return value counts elements, not bytes.
template <class From, class To, class Conv>
static long _fwrite_conv(const From *data, long n, int swap, FILE *fp, Conv conv)
{
    if (data == nullptr || fp == nullptr || n <= 0)
        return 0;
    To block[_chunk];
    long done = 0;
    while (done < n) {
        long m = std::min(_chunk, n - done);
        for (long i = 0; i < m; i++)
            block[i] = conv(data[done + i]);
        if (swap)
            _swap(block, m);
        // fwrite counts whole elements, so w below m means the stream failed. The elements that
        // did go out are added to done before the loop stops, which keeps the returned count
        // exact.
        long w = static_cast<long>(std::fwrite(block, sizeof(To), static_cast<size_t>(m), fp));
        done += w;
        if (w < m)
            break;
    }
    return done;
}

template <class T>
static long _fwrite(const T *data, long n, int swap, FILE *fp)
{
    if (data == nullptr || fp == nullptr || n <= 0)
        return 0;
    // Without swapping, the caller's array goes to fwrite directly. Only the swapped case needs
    // the block copy, for which the identity conversion is enough.
    if (!swap)
        return static_cast<long>(std::fwrite(data, sizeof(T), static_cast<size_t>(n), fp));
    return _fwrite_conv<T, T>(data, n, swap, fp, [](T v) { return v; });
}

// Reads straight into the caller's array and swaps there. Just the elements that arrived are
// swapped; those from the returned count onward keep their old content.
template <class T>
static long _fread(T *data, long n, int swap, FILE *fp)
{
    if (data == nullptr || fp == nullptr || n <= 0)
        return 0;
    long got = static_cast<long>(std::fread(data, sizeof(T), static_cast<size_t>(n), fp));
    if (swap)
        _swap(data, got);
    return got;
}

// Reads elements of the file's type From into a block and widens or narrows them into data, so
// data needs room for n elements of To whatever the width in the file. Swapping happens inside
// _fread, before the conversion, because the byte order belongs to the file's type.
template <class From, class To>
static long _fread_conv(To *data, long n, int swap, FILE *fp)
{
    if (data == nullptr || fp == nullptr || n <= 0)
        return 0;
    From block[_chunk];
    long done = 0;
    while (done < n) {
        long m = std::min(_chunk, n - done);
        long got = _fread(block, m, swap, fp);
        for (long i = 0; i < got; i++)
            data[done + i] = static_cast<To>(block[i]);
        done += got;
        // A short block means end of file or a read error; either way the count so far is the
        // result.
        if (got < m)
            break;
    }
    return done;
}

static short _dtos(double v)
{
    return sp_wrap16(sp_dtoi(v));
}

long fwritedouble(const double *data, long n, int swap, FILE *fp) { return _fwrite(data, n, swap, fp); }
long fwritefloat(const float *data, long n, int swap, FILE *fp) { return _fwrite(data, n, swap, fp); }
long fwritelong(const long *data, long n, int swap, FILE *fp) { return _fwrite(data, n, swap, fp); }
long fwriteshort(const short *data, long n, int swap, FILE *fp) { return _fwrite(data, n, swap, fp); }

long fwritedoubletos(const double *data, long n, int swap, FILE *fp)
{
    return _fwrite_conv<double, short>(data, n, swap, fp, _dtos);
}

long freaddouble(double *data, long n, int swap, FILE *fp) { return _fread(data, n, swap, fp); }
long freadfloat(float *data, long n, int swap, FILE *fp) { return _fread(data, n, swap, fp); }
long freadlong(long *data, long n, int swap, FILE *fp) { return _fread(data, n, swap, fp); }
long freadshort(short *data, long n, int swap, FILE *fp) { return _fread(data, n, swap, fp); }

long freadshorttod(double *data, long n, int swap, FILE *fp)
{
    return _fread_conv<short, double>(data, n, swap, fp);
}

// ---- opening files ------------------------------------------------------

static const char *_shown(const char *path)
{
    return path != nullptr ? path : "(null)";
}

// True when the last component of path is one of the two names.
static bool _is_std(const char *path, const char *other)
{
    // Only the last component is compared, so "out/stdout" selects the stream and not a file of
    // that name in out. A null result from getbasicname counts as an ordinary path.
    const char *b = getbasicname(path);
    return b != nullptr && (std::strcmp(b, "-") == 0 || std::strcmp(b, other) == 0);
}

// Output stream of a writer: stdout, or the file after its directories.
static FILE *_open_out(const char *path, const char *mode)
{
    if (_is_std(path, "stdout"))
        return stdout;
    FILE *fp = nullptr;
    if (path != nullptr && path[0] != '\0') {
        // This has to come before fopen, which does not create missing directories itself.
        check_dir(path);
        fp = std::fopen(path, mode);
    }
    if (fp == nullptr)
        std::fprintf(stderr, "can't open file: %s\n", _shown(path));
    return fp;
}

// Input counterpart of _open_out: "-" and "stdin" give the already open stream, on which mode has
// no effect. Streams from either function are to be closed with _close, never with fclose
// directly, or a standard stream would be lost to the rest of the program.
static FILE *_open_in(const char *path, const char *mode)
{
    if (_is_std(path, "stdin"))
        return stdin;
    FILE *fp = path != nullptr && path[0] != '\0' ? std::fopen(path, mode) : nullptr;
    if (fp == nullptr)
        std::fprintf(stderr, "can't open file: %s\n", _shown(path));
    return fp;
}

// The standard streams stay open; stdout is flushed so that output written
// through it is out before the caller goes on.
static void _close(FILE *fp)
{
    if (fp == stdout)
        std::fflush(fp);
    else if (fp != stdin)
        std::fclose(fp);
}

// Bytes after the header, or 0 when there are none or the stat fails, so a caller cannot tell
// these cases apart by the result. A file of 100 bytes gives 56 with header 44 and 0 with header
// 200; a negative header counts as 0.
long getfilesize(const char *path, long header)
{
    if (header < 0)
        header = 0;
    struct stat st;
    if (_is_std(path, "stdin")) {
        if (fstat(fileno(stdin), &st) != 0) {
            std::fprintf(stderr, "can't stat stdin\n");
            return 0;
        }
    } else if (path == nullptr || stat(path, &st) != 0) {
        std::fprintf(stderr, "can't stat file: %s\n", _shown(path));
        return 0;
    }
    long size = static_cast<long>(st.st_size);
    return size > header ? size - header : 0;
}

// ---- binary writers -----------------------------------------------------

template <class V, class Write>
static void _write_vector(const char *path, V x, Write write)
{
    // The null test precedes the open because mode "wb" truncates: a null vector leaves an
    // existing file as it was, while a vector of length 0 creates an empty one.
    if (x == nullptr)
        return;
    FILE *fp = _open_out(path, "wb");
    if (fp == nullptr)
        return;
    write(x->data, x->length, fp);
    _close(fp);
}

template <class M, class Write>
static void _write_matrix(const char *path, M m, Write write)
{
    if (m == nullptr)
        return;
    FILE *fp = _open_out(path, "wb");
    if (fp == nullptr)
        return;
    // Each row has its own pointer in m->data, so rows are written one call at a time, in order
    // and without padding. The file records no shape; a reader has to be given the same column
    // count.
    if (m->col > 0)
        for (long i = 0; i < m->row; i++)
            write(m->data[i], m->col, fp);
    _close(fp);
}

// Stores doubles as floats, so precision beyond float is lost. xreadf2dsignal and xreadf2dmatrix
// read this layout back into doubles.
static long _fwrite_d2f(const double *data, long n, int swap, FILE *fp)
{
    return _fwrite_conv<double, float>(data, n, swap, fp, [](double v) { return static_cast<float>(v); });
}

void writedsignal(const char *path, DVECTOR x, int swap)
{
    _write_vector(path, x, [swap](const double *d, long n, FILE *fp) { fwritedouble(d, n, swap, fp); });
}

void writed2fsignal(const char *path, DVECTOR x, int swap)
{
    _write_vector(path, x, [swap](const double *d, long n, FILE *fp) { _fwrite_d2f(d, n, swap, fp); });
}

// The samples are converted to shorts by _dtos inside fwritedoubletos; the vector itself is not
// changed.
void dvwritessignal(const char *path, DVECTOR x, int swap)
{
    _write_vector(path, x, [swap](const double *d, long n, FILE *fp) { fwritedoubletos(d, n, swap, fp); });
}

void writessignal(const char *path, SVECTOR x, int swap)
{
    _write_vector(path, x, [swap](const short *d, long n, FILE *fp) { fwriteshort(d, n, swap, fp); });
}

void writedmatrix(const char *path, DMATRIX m, int swap)
{
    _write_matrix(path, m, [swap](const double *d, long n, FILE *fp) { fwritedouble(d, n, swap, fp); });
}

void writed2fmatrix(const char *path, DMATRIX m, int swap)
{
    _write_matrix(path, m, [swap](const double *d, long n, FILE *fp) { _fwrite_d2f(d, n, swap, fp); });
}

void writelmatrix(const char *path, LMATRIX m, int swap)
{
    _write_matrix(path, m, [swap](const long *d, long n, FILE *fp) { fwritelong(d, n, swap, fp); });
}

// ---- binary readers -----------------------------------------------------

// Opens path at byte header; count = elements of elem bytes after it. Null
// when there are none or the file does not open.
static FILE *_open_elements(const char *path, long header, size_t elem, long *count)
{
    // The clamp is repeated here, although getfilesize has its own, because the seek below uses
    // header too. The count drops a partial element at the end: 103 bytes with header 3 and 8-byte
    // elements give 100 / 8 = 12, and 4 bytes are ignored.
    if (header < 0)
        header = 0;
    *count = getfilesize(path, header) / static_cast<long>(elem);
    // Stopping before the open means that an empty file gives null without a message, while a path
    // that cannot be examined has already been reported by getfilesize.
    if (*count < 1)
        return nullptr;
    FILE *fp = _open_in(path, "rb");
    if (fp == nullptr)
        return nullptr;
    if (header > 0 && std::fseek(fp, header, SEEK_SET) != 0) {
        // A stream that cannot seek (a pipe on stdin): skip by reading.
        for (long i = 0; i < header && std::getc(fp) != EOF; i++) {
        }
    }
    return fp;
}

// Keeps what could be read: a file that shrank or failed part-way gives
// the elements before that point, none at all gives null.
template <class V, class Read>
static V _read_vector(const char *path, long header, size_t elem, V (*alloc)(long), void (*vfree)(V), Read read)
{
    // elem is the element size in the file and may differ from that of the vector, as when floats
    // are read into doubles. alloc and vfree must belong to the same vector type, since a failed
    // read releases here what alloc returned.
    long count;
    FILE *fp = _open_elements(path, header, elem, &count);
    if (fp == nullptr)
        return nullptr;
    V x = alloc(count);
    long got = read(x->data, count, fp);
    _close(fp);
    if (got < 1) {
        std::fprintf(stderr, "can't open file: %s\n", _shown(path));
        vfree(x);
        return nullptr;
    }
    // The length is cut to what arrived, so that unread elements do not pass for samples: with
    // 1000 expected and 600 read, length becomes 600.
    x->length = got;
    return x;
}

template <class M, class Read>
static M _read_matrix(const char *path, long cols, size_t elem, M (*alloc)(long, long), void (*mfree)(M),
                      Read read)
{
    // The file stores no shape, so the caller supplies cols and the row count follows from the
    // size. This test also keeps the remainder and the division below from dividing by zero.
    if (cols < 1) {
        std::fprintf(stderr, "wrong data format: %s\n", _shown(path));
        return nullptr;
    }
    long count;
    FILE *fp = _open_elements(path, 0, elem, &count);
    if (fp == nullptr)
        return nullptr;
    // The elements must fill whole rows: 12 elements fit 4 columns as 3 rows, but are refused for
    // 5 columns. The stream is already open at this point and has to be closed on this path too.
    if (count % cols != 0) {
        std::fprintf(stderr, "wrong data format: %s\n", _shown(path));
        _close(fp);
        return nullptr;
    }
    long rows = count / cols;
    M m = alloc(rows, cols);
    long done = 0;
    for (long i = 0; i < rows; i++) {
        // Only complete rows count. If 4 rows were expected and the data ends inside the third,
        // done stays at 2 and the elements of the partial row fall outside m->row.
        if (read(m->data[i], cols, fp) < cols)
            break;
        done++;
    }
    _close(fp);
    if (done < 1) {
        std::fprintf(stderr, "can't open file: %s\n", _shown(path));
        mfree(m);
        return nullptr;
    }
    m->row = done;
    return m;
}

DVECTOR xreaddsignal(const char *path, long header, int swap)
{
    return _read_vector(path, header, sizeof(double), xdvalloc, xdvfree,
                        [swap](double *d, long n, FILE *fp) { return freaddouble(d, n, swap, fp); });
}

DVECTOR xreadf2dsignal(const char *path, long header, int swap)
{
    // sizeof(float) sizes the file while xdvalloc makes a vector of doubles; passing
    // sizeof(double) here would halve the count.
    return _read_vector(path, header, sizeof(float), xdvalloc, xdvfree,
                        [swap](double *d, long n, FILE *fp) { return _fread_conv<float, double>(d, n, swap, fp); });
}

DVECTOR xdvreadssignal(const char *path, long header, int swap)
{
    return _read_vector(path, header, sizeof(short), xdvalloc, xdvfree,
                        [swap](double *d, long n, FILE *fp) { return freadshorttod(d, n, swap, fp); });
}

FVECTOR xreadfsignal(const char *path, long header, int swap)
{
    return _read_vector(path, header, sizeof(float), xfvalloc, xfvfree,
                        [swap](float *d, long n, FILE *fp) { return freadfloat(d, n, swap, fp); });
}

SVECTOR xreadssignal(const char *path, long header, int swap)
{
    return _read_vector(path, header, sizeof(short), xsvalloc, xsvfree,
                        [swap](short *d, long n, FILE *fp) { return freadshort(d, n, swap, fp); });
}

DMATRIX xreaddmatrix(const char *path, long cols, int swap)
{
    return _read_matrix(path, cols, sizeof(double), xdmalloc, xdmfree,
                        [swap](double *d, long n, FILE *fp) { return freaddouble(d, n, swap, fp); });
}

DMATRIX xreadf2dmatrix(const char *path, long cols, int swap)
{
    return _read_matrix(path, cols, sizeof(float), xdmalloc, xdmfree, [swap](double *d, long n, FILE *fp) {
        return _fread_conv<float, double>(d, n, swap, fp);
    });
}

LMATRIX xreadlmatrix(const char *path, long cols, int swap)
{
    return _read_matrix(path, cols, sizeof(long), xlmalloc, xlmfree,
                        [swap](long *d, long n, FILE *fp) { return freadlong(d, n, swap, fp); });
}

// ---- logical lines and words --------------------------------------------

namespace {

// Character sources of the line reader, with one character of push-back.
struct _source {
    // A stream takes precedence over text. With both null, get reports EOF, which is how a null
    // string ends up as an empty input.
    FILE *fp = nullptr;
    const char *text = nullptr;
    bool held = false;
    int back = EOF;

    int get()
    {
        // The pushed-back value is delivered first, and it may be EOF itself, so an end of input
        // seen while looking ahead is seen again by the next get.
        if (held) {
            held = false;
            return back;
        }
        if (fp != nullptr)
            return std::getc(fp);
        if (text == nullptr || *text == '\0')
            return EOF;
        // The cast keeps bytes above 127 positive, as getc does; with a signed char, byte 255
        // would turn into -1 and look like EOF. The pointer never moves past the terminator, so
        // repeated calls go on giving EOF.
        return static_cast<unsigned char>(*text++);
    }
    // There is a single slot, so a second unget before a get would overwrite the first. _read_line
    // always reads again after an unget, so nothing is held when it returns; that is why callers
    // can make a new _source for every line of the same stream.
    void unget(int c)
    {
        held = true;
        back = c;
    }
};

} // namespace

static bool _blank(int c)
{
    // Newline and carriage return are not blanks, so a carriage return before a line end stays in
    // the text as part of a word.
    return c == ' ' || c == '\t';
}

// One logical line into line, whatever its length. every_end: each unescaped
// line end ends the line (getline). False when the input ended first: before
// any character with every_end, else before any non-blank character.
static bool _read_line(_source &src, std::string &line, bool every_end)
{
    line.clear();
    // any records that a character was read, content that a non-blank was stored, and word_blank
    // that a blank followed stored text. The last one decides whether a comment ends the line.
    bool any = false, content = false, word_blank = false;
    auto store = [&](int c) {
        if (_blank(c)) {
            if (!line.empty() && !_blank(static_cast<unsigned char>(line.back())))
                word_blank = true;
        } else {
            content = true;
        }
        line += static_cast<char>(c);
    };
    for (;;) {
        int c = src.get();
        // Byte 255 ends the input just as EOF does, so text holding that byte is read up to it.
        if (c == EOF || c == 255)
            break;
        any = true;
        if (c == '\\') {
            // A '\' before a line end joins two physical lines and leaves no trace: "ab\",
            // newline, "cd" gives "abcd". Otherwise the '\' is kept in the line, because _word and
            // _split_setup resolve escapes later and need to see it.
            int d = src.get();
            if (d == '\n')
                continue;
            store('\\');
            // An escaped '#' is stored at once so that it does not open a comment. Other
            // characters go back and pass through the normal tests, where EOF ends the loop on the
            // next pass.
            if (d == '#')
                store('#');
            else
                src.unget(d);
            continue;
        }
        if (c == '#') {
            do
                c = src.get();
            while (c != '\n' && c != EOF && c != 255);
            // The input ended inside the comment, so the return value follows from what was
            // gathered before it.
            if (c != '\n')
                break;
            // After "gain 3 # note" a blank has followed a word, so the line is complete. A line
            // holding only a comment is passed over. For "gain# note" no blank has been stored, so
            // reading goes on and the next line's text is appended directly to "gain".
            if (every_end || word_blank)
                return true;
            continue;
        }
        if (c == '\n') {
            // Lines of blanks alone are skipped unless every_end is set. Their blanks remain at
            // the front of line, which the word splitters pass over.
            if (every_end || content)
                return true;
            continue;
        }
        store(c);
    }
    // A last line without a line end still counts, provided it meets the condition for its mode.
    return every_end ? any : content;
}

static void _skip_blanks(const std::string &line, size_t &i)
{
    while (i < line.size() && _blank(static_cast<unsigned char>(line[i])))
        i++;
}

// The word at line[i], up to the next blank; '\' takes the next character
// literally (a trailing '\' is dropped).
static std::string _word(const std::string &line, size_t &i)
{
    std::string w;
    while (i < line.size() && !_blank(static_cast<unsigned char>(line[i]))) {
        if (line[i] == '\\') {
            if (++i < line.size())
                w += line[i++];
        } else {
            w += line[i++];
        }
    }
    return w;
}

// Words of a logical line: runs of blanks separate them.
static void _split(const std::string &line, std::vector<std::string> &words)
{
    words.clear();
    size_t i = 0;
    for (;;) {
        // Blanks are skipped before the end test so that trailing blanks add no empty word. _word
        // then starts on a non-blank and advances at least one character, which guarantees that
        // the loop ends.
        _skip_blanks(line, i);
        if (i >= line.size())
            return;
        words.push_back(_word(line, i));
    }
}

// Label and value of a setup line; the value keeps inner blanks and loses
// unescaped leading and trailing ones.
static int _split_setup(const std::string &line, std::string &label, std::string &value)
{
    // Returns 2 for label and value, 1 for a label alone and -1 for no label. Only the label ends
    // at a blank; the value runs to the end of the line, so "name two words" gives the value "two
    // words".
    value.clear();
    size_t i = 0, n = line.size();
    _skip_blanks(line, i);
    label = _word(line, i);
    if (label.empty())
        return -1;
    _skip_blanks(line, i);
    // keep is the length of value up to its last character that was escaped or non-blank. Trailing
    // plain blanks are appended but do not advance it, so the resize below removes them while an
    // escaped blank at the end survives.
    size_t keep = 0;
    while (i < n) {
        if (line[i] == '\\') {
            if (++i < n) {
                value += line[i++];
                keep = value.size();
            }
        } else {
            value += line[i];
            if (!_blank(static_cast<unsigned char>(line[i])))
                keep = value.size();
            i++;
        }
    }
    value.resize(keep);
    return value.empty() ? 1 : 2;
}

// Copies text into buf of size bytes, cut to size - 1; the bytes stored.
static size_t _put(char *buf, size_t size, const std::string &text)
{
    // Without room for the terminator nothing is written. Otherwise buf is always terminated:
    // "hello" with size 4 stores "hel" and returns 3. Callers pass an empty string to clear an
    // output before work that may fail.
    if (buf == nullptr || size == 0)
        return 0;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return n;
}

static int _len(size_t n)
{
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// Returns the number of bytes stored, or -1 when no further line with content exists. The whole
// logical line is consumed even when buf is too small, so the cut part is not delivered by the
// next call. Escapes other than joined line ends stay in the text.
int fgetline(char *buf, size_t size, FILE *fp)
{
    _put(buf, size, std::string());
    if (fp == nullptr)
        return -1;
    _source src;
    src.fp = fp;
    std::string line;
    if (!_read_line(src, line, false))
        return -1;
    return _len(_put(buf, size, line));
}

int getline(char *buf, size_t size)
{
    _put(buf, size, std::string());
    _source src;
    src.fp = stdin;
    std::string line;
    // With every_end set, an empty input line returns 0, which keeps it distinct from -1 at the
    // end of input.
    if (!_read_line(src, line, true))
        return -1;
    return _len(_put(buf, size, line));
}

// Reads a physical line with no treatment of comments or '\'. If the line does not fit in n - 1
// characters there is no newline to remove, and the rest stays on stdin for the next read.
char *gets0(char *buf, int n)
{
    if (buf == nullptr || n < 1)
        return nullptr;
    char *r = std::fgets(buf, n, stdin);
    if (r != nullptr) {
        size_t len = std::strlen(buf);
        if (len > 0 && buf[len - 1] == '\n')
            buf[len - 1] = '\0';
    }
    return r;
}

// col counts from 0 and the result is the number of words in the line, not the length of the one
// copied: "a b c" with col 1 stores "b" and returns 3. A column outside the line gives -1 and an
// empty buf, though the line has been consumed.
static int _column(_source &src, char *buf, size_t size, int col)
{
    _put(buf, size, std::string());
    std::string line;
    if (!_read_line(src, line, false))
        return -1;
    std::vector<std::string> words;
    _split(line, words);
    if (col < 0 || static_cast<size_t>(col) >= words.size())
        return -1;
    _put(buf, size, words[static_cast<size_t>(col)]);
    return _len(words.size());
}

int sgetcol(char *buf, size_t size, int col, const char *text)
{
    _source src;
    src.text = text;
    return _column(src, buf, size, col);
}

int fgetcol_txt(char *buf, size_t size, int col, FILE *fp)
{
    if (fp == nullptr) {
        _put(buf, size, std::string());
        return -1;
    }
    // Each call takes a new logical line, so several columns of one line cannot be had by calling
    // this repeatedly; fgetline followed by sgetcol on its text does that.
    _source src;
    src.fp = fp;
    return _column(src, buf, size, col);
}

int sscanf_setup(const char *text, char *label, size_t label_size, char *value, size_t value_size)
{
    _put(label, label_size, std::string());
    _put(value, value_size, std::string());
    _source src;
    src.text = text;
    std::string line, l, v;
    if (!_read_line(src, line, false))
        return -1;
    // parts describes the line itself, not what fitted in the buffers: a value cut by value_size
    // still gives 2. Both outputs were cleared above, so they are empty strings when no line is
    // found.
    int parts = _split_setup(line, l, v);
    _put(label, label_size, l);
    _put(value, value_size, v);
    return parts;
}

// ---- text files ---------------------------------------------------------

static FILE *_open_text(const char *path)
{
    // Unlike _open_in, this treats "-" as a plain file name. Callers may therefore close with
    // fclose, and xreaddvector_txt and xdvreadcol_txt can open the same path twice, once to count
    // and once to read.
    FILE *fp = path != nullptr && path[0] != '\0' ? std::fopen(path, "r") : nullptr;
    if (fp == nullptr)
        std::fprintf(stderr, "can't open file: %s\n", _shown(path));
    return fp;
}

// Calls each(words) for every logical line of fp.
template <class Each>
static void _each_line(FILE *fp, Each each)
{
    // One source serves the whole file. The words vector is refilled for every line, so a callback
    // must copy what it wants to keep; returning false stops the reading.
    _source src;
    src.fp = fp;
    std::string line;
    std::vector<std::string> words;
    while (_read_line(src, line, false)) {
        _split(line, words);
        if (!each(words))
            break;
    }
}

static bool _first_number(const std::vector<std::string> &words, double *v)
{
    // sscanf accepts a numeric prefix, so "3.5abc" counts as 3.5, while an empty word or "abc"
    // does not count.
    return !words.empty() && std::sscanf(words[0].c_str(), "%lf", v) == 1;
}

long getfilesize_txt(const char *path)
{
    FILE *fp = _open_text(path);
    if (fp == nullptr)
        return 0;
    long n = 0;
    double v;
    // Lines that do not start with a number are passed over, by the same test as in
    // readdvector_txt. The two must agree, because xreaddvector_txt sizes its vector from this
    // count.
    _each_line(fp, [&](const std::vector<std::string> &words) {
        if (_first_number(words, &v))
            n++;
        return true;
    });
    std::fclose(fp);
    return n;
}

int readdvector_txt(const char *path, DVECTOR v)
{
    if (v == nullptr)
        return 0;
    FILE *fp = _open_text(path);
    if (fp == nullptr)
        return 0;
    long k = 0;
    double d;
    // The callback stores before it compares k with the length, so a vector of length 0 has to be
    // kept out or the first number would land beyond its end.
    if (v->length > 0)
        _each_line(fp, [&](const std::vector<std::string> &words) {
            if (_first_number(words, &d))
                v->data[k++] = d;
            return k < v->length;
        });
    // A file with fewer numbers than elements leaves the rest 0: three numbers in a vector of
    // length 5 set elements 3 and 4 to 0. Extra numbers are ignored.
    for (; k < v->length; k++)
        v->data[k] = 0.0;
    std::fclose(fp);
    return 1;
}

DVECTOR xreaddvector_txt(const char *path)
{
    long n = getfilesize_txt(path);
    if (n < 1)
        return nullptr;
    DVECTOR v = xdvalloc(n);
    // The file is opened a second time here and that can fail even though the count succeeded, in
    // which case the new vector has to be released.
    if (!readdvector_txt(path, v)) {
        xdvfree(v);
        return nullptr;
    }
    return v;
}

int writedvector_txt(const char *path, DVECTOR v)
{
    if (v == nullptr)
        return 0;
    FILE *fp = _open_out(path, "w");
    if (fp == nullptr)
        return 0;
    // %f prints six decimals, so smaller detail is lost in the text: 0.0000001 is written as
    // 0.000000.
    for (long k = 0; k < v->length; k++)
        std::fprintf(fp, "%f\n", v->data[k]);
    _close(fp);
    return 1;
}

long getnumcol_txt(const char *path)
{
    FILE *fp = _open_text(path);
    if (fp == nullptr)
        return -1;
    long n = 0;
    _each_line(fp, [&](const std::vector<std::string> &words) {
        // The first logical line alone sets the result, and returning false ends the reading. The
        // function gives 0 for a file without content and -1 for one that does not open.
        n = static_cast<long>(words.size());
        return false;
    });
    std::fclose(fp);
    return n;
}

long getnumrow_txt(const char *path)
{
    FILE *fp = _open_text(path);
    if (fp == nullptr)
        return -1;
    long n = 0;
    // Each logical line counts, numeric or not, which differs from getfilesize_txt. Blank and
    // comment-only lines never reach the callback.
    _each_line(fp, [&](const std::vector<std::string> &) {
        n++;
        return true;
    });
    std::fclose(fp);
    return n;
}

int dvreadcol_txt(const char *path, int col, DVECTOR v)
{
    FILE *fp = _open_text(path);
    if (fp == nullptr)
        return 0;
    long k = 0;
    if (v != nullptr && v->length > 0)
        _each_line(fp, [&](const std::vector<std::string> &words) {
            double d;
            // k advances for every line, including those whose column is absent or not numeric;
            // such an element keeps its previous value. This keeps element k tied to row k instead
            // of closing the gaps.
            if (col >= 0 && static_cast<size_t>(col) < words.size() &&
                std::sscanf(words[static_cast<size_t>(col)].c_str(), "%lf", &d) == 1)
                v->data[k] = d;
            return ++k < v->length;
        });
    std::fclose(fp);
    return 1;
}

DVECTOR xdvreadcol_txt(const char *path, int col)
{
    // getnumrow_txt counts the same logical lines that dvreadcol_txt steps through, so the vector
    // gets one element per row. A failed open (-1) and an empty file (0) both end in null.
    long n = getnumrow_txt(path);
    if (n < 1)
        return nullptr;
    DVECTOR v = xdvalloc(n);
    dvreadcol_txt(path, col, v);
    return v;
}

// ---- dumps --------------------------------------------------------------

static void _put_elem(FILE *fp, double re, double im, const char *end)
{
    // The sign is printed as a separate operator and the imaginary part as a magnitude: 1 and -2
    // give "1.000000 - 2.000000i". A zero imaginary part is left out, so real data prints as plain
    // numbers.
    if (im > 0)
        std::fprintf(fp, "%f + %fi%s", re, im, end);
    else if (im < 0)
        std::fprintf(fp, "%f - %fi%s", re, -im, end);
    else
        std::fprintf(fp, "%f%s", re, end);
}

// Magnitude of a negative integer without overflowing at the type's minimum.
static unsigned long _mag(long v)
{
    // Unsigned subtraction wraps by definition: -5 gives 5, and the minimum of a 64-bit long gives
    // 2^63, which a long cannot hold. The caller therefore prints the result with %lu.
    return 0UL - static_cast<unsigned long>(v);
}

static void _put_elem(FILE *fp, long re, long im, const char *end)
{
    if (im > 0)
        std::fprintf(fp, "%ld + %ldi%s", re, im, end);
    else if (im < 0)
        std::fprintf(fp, "%ld - %lui%s", re, _mag(im), end);
    else
        std::fprintf(fp, "%ld%s", re, end);
}

static void _put_elem(FILE *fp, short re, short im, const char *end)
{
    if (im > 0)
        std::fprintf(fp, "%d + %di%s", re, im, end);
    else if (im < 0)
        std::fprintf(fp, "%d - %di%s", re, -static_cast<int>(im), end);
    else
        std::fprintf(fp, "%d%s", re, end);
}

// E selects the _put_elem overload and thereby the number format; float vectors use double. A null
// imag prints as real data. The dump ends with an empty line, which separates successive dumps on
// one stream.
template <class V, class E>
static void _vdump(FILE *fp, V x)
{
    if (fp == nullptr || x == nullptr)
        return;
    for (long k = 0; k < x->length; k++)
        _put_elem(fp, static_cast<E>(x->data[k]), x->imag != nullptr ? static_cast<E>(x->imag[k]) : E(0), "\n");
    std::fprintf(fp, "\n");
}

template <class M, class E>
static void _mdump(FILE *fp, M m)
{
    if (fp == nullptr || m == nullptr)
        return;
    for (long i = 0; i < m->row; i++) {
        // Two spaces follow every element, the last in a row included, and the line end comes from
        // the row loop.
        for (long j = 0; j < m->col; j++)
            _put_elem(fp, static_cast<E>(m->data[i][j]), m->imag != nullptr ? static_cast<E>(m->imag[i][j]) : E(0),
                      "  ");
        std::fprintf(fp, "\n");
    }
    std::fprintf(fp, "\n");
}

void dvfdump(FILE *fp, DVECTOR x) { _vdump<DVECTOR, double>(fp, x); }
void fvfdump(FILE *fp, FVECTOR x) { _vdump<FVECTOR, double>(fp, x); }
void lvfdump(FILE *fp, LVECTOR x) { _vdump<LVECTOR, long>(fp, x); }
void svfdump(FILE *fp, SVECTOR x) { _vdump<SVECTOR, short>(fp, x); }
void dvdump(DVECTOR x) { dvfdump(stdout, x); }
void fvdump(FVECTOR x) { fvfdump(stdout, x); }
void lvdump(LVECTOR x) { lvfdump(stdout, x); }
void svdump(SVECTOR x) { svfdump(stdout, x); }
void dmfdump(FILE *fp, DMATRIX m) { _mdump<DMATRIX, double>(fp, m); }
void lmfdump(FILE *fp, LMATRIX m) { _mdump<LMATRIX, long>(fp, m); }

void dvnfdump(FILE *fp, DVECTOR x, ...)
{
    std::vector<DVECTOR> xs;
    va_list ap;
    va_start(ap, x);
    // The argument list must end with a null DVECTOR, since nothing else marks its end. va_arg
    // reads each argument as that pointer type, so the terminator should be passed as a typed null
    // and not as a plain 0. If x itself is null, no further argument is read.
    for (DVECTOR v = x; v != nullptr; v = va_arg(ap, DVECTOR))
        xs.push_back(v);
    va_end(ap);
    if (fp == nullptr || xs.empty())
        return;
    // The shortest vector sets the number of rows, so that no vector is read past its end: lengths
    // 5 and 3 give 3 rows, each with one column per vector.
    long n = xs[0]->length;
    for (DVECTOR v : xs)
        n = std::min(n, v->length);
    for (long k = 0; k < n; k++) {
        for (DVECTOR v : xs)
            std::fprintf(fp, "%f ", v->data[k]);
        std::fprintf(fp, "\n");
    }
}

} // namespace quil
