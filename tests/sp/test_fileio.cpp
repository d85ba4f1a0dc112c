/*
 * Exercises binary signals, matrices and text input and output through temporary files, memory
 * streams and redirected standard streams. The binary tests write with one routine, read back with
 * its counterpart and compare both values and raw bytes, in host order and swapped. The parsing
 * tests feed short strings and check the return code together with the buffer, since failures also
 * have a defined buffer content. Where the error text matters, the captured stderr is compared
 * whole, so the number and order of messages count. Vectors, matrices and names returned by the
 * library are freed by the test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sp/fileio.h"
#include "sp/option.h"
#include "sp/sp_fixture.h"

using namespace quil;

namespace {

// The base class supplies dir and path(), which the tests use to name their files.
class SpFileio : public SpTmpDir {};

void _spit(const std::string &path, const std::string &bytes)
{
    // Binary mode keeps the bytes unchanged, and the stream closes on return, so the file is
    // complete before it is read.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Each element of size bytes reversed.
std::string _reversed(const std::string &bytes, size_t size)
{
    std::string r = bytes;
    // A tail shorter than size is left in its order.
    for (size_t i = 0; i + size <= r.size(); i += size)
        std::reverse(r.begin() + static_cast<long>(i), r.begin() + static_cast<long>(i + size));
    return r;
}

std::vector<double> _dv(DVECTOR x)
{
    // Null becomes an empty vector, so a failed read shows up as a mismatch and not as a crash.
    return x == nullptr ? std::vector<double>() : std::vector<double>(x->data, x->data + x->length);
}

// Reads fp through a memory stream.
struct MemIn {
    FILE *fp;
    explicit MemIn(const std::string &s) : text(s)
    {
        fp = fmemopen(text.empty() ? nullptr : &text[0], text.size(), "r");
        // An empty text is served from a one-byte buffer whose single byte is consumed at once, so
        // the next read meets the end.
        if (text.empty())
            fp = fmemopen(empty, 1, "r"), std::fgetc(fp);
    }
    ~MemIn() { std::fclose(fp); }
    std::string text;
    char empty[1] = {0};
};

// Output of fn(fp) written to a memory stream.
template <class Fn>
std::string _dumped(Fn fn)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    fn(fp);
    // The buffer pointer and length are brought up to date when the stream is flushed or closed,
    // so closing must come before they are used. The buffer then belongs to the caller.
    std::fclose(fp);
    // The explicit length keeps any zero bytes in the output.
    std::string s(buf, len);
    std::free(buf);
    return s;
}

} // namespace

TEST_F(SpFileio, SignalsRoundTripInBothByteOrders)
{
    // A third is not exact in float, so the float files are compared after narrowing. 258 is
    // 0x0102, whose bytes differ, so an omitted swap would read 513.
    const double vals[] = {0.5, -1.25, 3e10, -7.0, 1.0 / 3.0};
    DVECTOR d = xdvsetnew(vals, 5);
    const short svals[] = {1, -2, 32767, -32768, 258};
    SVECTOR s = xsvsetnew(svals, 5);
    for (int swap = 0; swap < 2; swap++) {
        SCOPED_TRACE(swap);
        // The swap digit is part of each name, so both versions survive the loop and their bytes
        // can be compared after it.
        std::string pd = path("d" + std::to_string(swap)), pf = path("f" + std::to_string(swap)),
                    ps = path("s" + std::to_string(swap)), pds = path("ds" + std::to_string(swap));
        writedsignal(pd.c_str(), d, swap);
        writed2fsignal(pf.c_str(), d, swap);
        writessignal(ps.c_str(), s, swap);
        dvwritessignal(pds.c_str(), d, swap);

        DVECTOR rd = xreaddsignal(pd.c_str(), 0, swap);
        EXPECT_EQ(_dv(rd), _dv(d));
        DVECTOR rf = xreadf2dsignal(pf.c_str(), 0, swap);
        FVECTOR rff = xreadfsignal(pf.c_str(), 0, swap);
        ASSERT_NE(rf, nullptr);
        ASSERT_NE(rff, nullptr);
        ASSERT_EQ(rf->length, 5);
        ASSERT_EQ(rff->length, 5);
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(rf->data[k], static_cast<double>(static_cast<float>(vals[k])));
            EXPECT_EQ(rff->data[k], static_cast<float>(vals[k]));
        }
        SVECTOR rs = xreadssignal(ps.c_str(), 0, swap);
        ASSERT_NE(rs, nullptr);
        EXPECT_EQ(std::vector<short>(rs->data, rs->data + rs->length), std::vector<short>(svals, svals + 5));
        DVECTOR rsd = xdvreadssignal(ps.c_str(), 0, swap);
        // The same short file is read once as shorts and once widened to double.
        EXPECT_EQ(_dv(rsd), (std::vector<double>{1, -2, 32767, -32768, 258}));
        DVECTOR rds = xdvreadssignal(pds.c_str(), 0, swap);
        // 3e10 truncates to the largest 32-bit value, whose low 16 bits read -1.
        EXPECT_EQ(_dv(rds), (std::vector<double>{0, -1, -1, -7, 0}));
        xdvfree(rd);
        xdvfree(rf);
        xfvfree(rff);
        xsvfree(rs);
        xdvfree(rsd);
        xdvfree(rds);
    }
    // Swapped files hold each element's bytes reversed, nothing else.
    EXPECT_EQ(slurp(path("d0")).size(), 40u);
    EXPECT_EQ(slurp(path("d1")), _reversed(slurp(path("d0")), 8));
    EXPECT_EQ(slurp(path("f1")), _reversed(slurp(path("f0")), 4));
    EXPECT_EQ(slurp(path("s1")), _reversed(slurp(path("s0")), 2));
    EXPECT_NE(slurp(path("s1")), slurp(path("s0")));
    // The caller's data are not swapped in place.
    EXPECT_EQ(d->data[0], 0.5);
    EXPECT_EQ(s->data[4], 258);
    xdvfree(d);
    xsvfree(s);
}

TEST_F(SpFileio, MatricesRoundTripInBothByteOrders)
{
    DMATRIX m = xdmalloc(3, 2);
    LMATRIX l = xlmalloc(2, 3);
    // The doubles are multiples of a half and survive the float file exactly. The longs reach 2^40
    // with alternating signs, so the upper bytes matter as well.
    for (int i = 0; i < 6; i++) {
        m->data[i / 2][i % 2] = i * 1.5 - 2.0;
        l->data[i / 3][i % 3] = (i % 2 ? -1L : 1L) * (1L << (10 * i));
    }
    // This replaces the last element with the extreme value.
    l->data[1][2] = LONG_MIN;
    for (int swap = 0; swap < 2; swap++) {
        SCOPED_TRACE(swap);
        std::string pd = path("md" + std::to_string(swap)), pf = path("mf" + std::to_string(swap)),
                    pl = path("ml" + std::to_string(swap));
        writedmatrix(pd.c_str(), m, swap);
        writed2fmatrix(pf.c_str(), m, swap);
        writelmatrix(pl.c_str(), l, swap);
        // Both matrices are read before the first pass of the loop, and each is released in its
        // own pass.
        for (DMATRIX r : {xreaddmatrix(pd.c_str(), 2, swap), xreadf2dmatrix(pf.c_str(), 2, swap)}) {
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->row, 3);
            ASSERT_EQ(r->col, 2);
            for (int i = 0; i < 6; i++)
                EXPECT_EQ(r->data[i / 2][i % 2], m->data[i / 2][i % 2]);
            xdmfree(r);
        }
        LMATRIX rl = xreadlmatrix(pl.c_str(), 3, swap);
        ASSERT_NE(rl, nullptr);
        ASSERT_EQ(rl->row, 2);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(rl->data[i / 3][i % 3], l->data[i / 3][i % 3]);
        xlmfree(rl);
        // Another column count that divides the file reshapes it.
        DMATRIX wide = xreaddmatrix(pd.c_str(), 3, swap);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(wide->row, 2);
        // Elements are stored row by row, so with 3 columns the fourth element starts row 1; with
        // 2 columns it was at [1][1].
        EXPECT_EQ(wide->data[1][0], m->data[1][1]);
        xdmfree(wide);
    }
    EXPECT_EQ(slurp(path("md1")), _reversed(slurp(path("md0")), 8));
    EXPECT_EQ(slurp(path("ml1")), _reversed(slurp(path("ml0")), 8));
    EXPECT_EQ(slurp(path("mf1")), _reversed(slurp(path("mf0")), 4));
    xdmfree(m);
    xlmfree(l);
}

TEST_F(SpFileio, MatrixColumnsMustDivideTheFileAndBePositive)
{
    std::string p = path("f20");
    // Twenty bytes hold five floats, but two and a half doubles or longs.
    _spit(p, std::string(20, '\0'));
    // 3 does not divide the file evenly for either element size. LONG_MIN times an element size
    // does not fit a long, so it has to be rejected without relying on that product.
    for (long cols : {3L, 0L, -1L, LONG_MIN}) {
        SCOPED_TRACE(cols);
        testing::internal::CaptureStderr();
        EXPECT_EQ(xreadf2dmatrix(p.c_str(), cols, 0), nullptr);
        EXPECT_EQ(xreaddmatrix(p.c_str(), cols, 0), nullptr);
        EXPECT_EQ(xreadlmatrix(p.c_str(), cols, 0), nullptr);
        std::string msg = "wrong data format: " + p + "\n";
        // Each of the three readers reports once, with the same text.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), msg + msg + msg);
    }
    // Five floats of 4 bytes fill the file exactly and give one row.
    DMATRIX one = xreadf2dmatrix(p.c_str(), 5, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->row, 1);
    EXPECT_EQ(one->col, 5);
    xdmfree(one);
}

TEST_F(SpFileio, HeadersMissingAndEmptyFiles)
{
    std::string p = path("d40");
    const double vals[] = {1, 2, 3, 4, 5};
    DVECTOR d = xdvsetnew(vals, 5);
    writedsignal(p.c_str(), d, 0);
    EXPECT_EQ(getfilesize(p.c_str(), 0), 40);
    EXPECT_EQ(getfilesize(p.c_str(), 16), 24);
    // A header longer than the file leaves 0, not a negative size.
    EXPECT_EQ(getfilesize(p.c_str(), 100), 0);
    // Sixteen bytes skip two doubles, so reading starts at 3.
    DVECTOR r = xreaddsignal(p.c_str(), 16, 0);
    EXPECT_EQ(_dv(r), (std::vector<double>{3, 4, 5}));
    xdvfree(r);
    // A header that is not a whole number of elements starts mid-element.
    SVECTOR s = xreadssignal(p.c_str(), 39, 0);
    // After 39 bytes only one is left, less than a short, so the result is null; 38 bytes leave
    // exactly one element.
    EXPECT_EQ(s, nullptr);
    s = xreadssignal(p.c_str(), 38, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 1);
    xsvfree(s);
    // A header as long as the file leaves no element, which gives null and not an empty vector.
    EXPECT_EQ(xreaddsignal(p.c_str(), 40, 0), nullptr);
    // A negative header counts as none.
    r = xreaddsignal(p.c_str(), -8, 0);
    EXPECT_EQ(_dv(r), _dv(d));
    xdvfree(r);
    r = xreaddsignal(p.c_str(), LONG_MIN, 0);
    EXPECT_EQ(_dv(r), _dv(d));
    xdvfree(r);

    std::string none = path("none");
    testing::internal::CaptureStderr();
    EXPECT_EQ(xreaddsignal(none.c_str(), 0, 0), nullptr);
    EXPECT_EQ(xreaddmatrix(none.c_str(), 2, 0), nullptr);
    EXPECT_EQ(getfilesize(none.c_str(), 0), 0);
    std::string msg = "can't stat file: " + none + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), msg + msg + msg);

    std::string empty = path("empty");
    _spit(empty, "");
    EXPECT_EQ(xreaddsignal(empty.c_str(), 0, 0), nullptr);
    EXPECT_EQ(xreadlmatrix(empty.c_str(), 1, 0), nullptr);
    _spit(empty, "1234567");  // less than one double
    EXPECT_EQ(xreaddsignal(empty.c_str(), 0, 0), nullptr);

    // A directory stats but gives no data: null, not a vector of zeros.
    testing::internal::CaptureStderr();
    EXPECT_EQ(xreaddsignal(dir.c_str(), 0, 0), nullptr);
    EXPECT_EQ(xreaddmatrix(dir.c_str(), 1, 0), nullptr);
    testing::internal::GetCapturedStderr();
    xdvfree(d);
}

TEST_F(SpFileio, WritersCreateTheirDirectories)
{
    const double vals[] = {1, 2};
    DVECTOR d = xdvsetnew(vals, 2);
    // Neither out nor out/x exists yet; the last component is the file name and must not become a
    // directory.
    std::string p = path("out/x/data");
    writedsignal(p.c_str(), d, 0);
    EXPECT_EQ(slurp(p).size(), 16u);
    // Repeated slashes and several levels; the text reaches mkdir unquoted.
    std::string q = path("a//b;touch c/d $(e)/f");
    EXPECT_EQ(writedvector_txt(q.c_str(), d), 1);
    EXPECT_EQ(slurp(q), "1.000000\n2.000000\n");
    // The doubled slash counts as one, and the semicolon, space and dollar sign are ordinary
    // characters of the name.
    EXPECT_TRUE(std::filesystem::is_directory(path("a/b;touch c/d $(e)")));
    EXPECT_FALSE(std::filesystem::exists(path("c")));
    // With a trailing slash there is no file name left, so n is created as a directory too.
    check_dir(path("m/n/").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(path("m/n")));
    // The root, an empty path and null ask for no directory; the calls only have to return.
    check_dir("/");
    check_dir("");
    check_dir(nullptr);

    // A path that cannot be a file: message, no output, text writer gives 0.
    std::string bad = path("out/x/");
    testing::internal::CaptureStderr();
    writedsignal(bad.c_str(), d, 0);
    // The binary writer has no return value to check here, whereas the text writer reports failure
    // as 0.
    EXPECT_EQ(writedvector_txt(bad.c_str(), d), 0);
    std::string msg = "can't open file: " + bad + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), msg + msg);
    xdvfree(d);
}

TEST_F(SpFileio, StandardOutputByLastComponent)
{
    const double vals[] = {0.25, -2};
    DVECTOR d = xdvsetnew(vals, 2);
    // Only the last component decides, so a directory in front of "-" or "stdout" is ignored and
    // is not created either.
    for (std::string p : {std::string("-"), std::string("stdout"), path("-"), path("none/stdout")}) {
        SCOPED_TRACE(p);
        testing::internal::CaptureStdout();
        writedsignal(p.c_str(), d, 0);
        // The short output is swapped: 0.25 truncates to 0, and -2 is 0xfffe, written with its
        // high byte first on a little-endian host.
        dvwritessignal(p.c_str(), d, 1);
        EXPECT_EQ(writedvector_txt(p.c_str(), d), 1);
        std::string out = testing::internal::GetCapturedStdout();
        std::string want(reinterpret_cast<const char *>(vals), 16);
        // The length is given because the literal starts with zero bytes, where a plain C string
        // would end.
        want += std::string("\0\0\xff\xfe", 4);
        want += "0.250000\n-2.000000\n";
        EXPECT_EQ(out, want);
    }
    EXPECT_FALSE(std::filesystem::exists(path("none")));
    // stdout is still usable afterwards.
    EXPECT_NE(std::fprintf(stdout, "%s", ""), -1);
    xdvfree(d);
}

TEST_F(SpFileio, ShortConversionTruncatesAndWraps)
{
    // Values are truncated first and then reduced modulo 65536: 40000 becomes 40000 - 65536 =
    // -25536, and 70000.5 becomes 4464. -1e300 saturates at a lower limit whose low 16 bits are 0,
    // and NaN gives 0.
    const double vals[] = {1.9, -1.9, 32767.9, 32768, 40000, -40000.7, 70000.5, -1e300, std::nan("")};
    DVECTOR d = xdvsetnew(vals, 9);
    std::string p = path("s");
    dvwritessignal(p.c_str(), d, 0);
    SVECTOR s = xreadssignal(p.c_str(), 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::vector<short>(s->data, s->data + s->length),
              (std::vector<short>{1, -1, 32767, -32768, -25536, 25536, 4464, 0, 0}));
    xsvfree(s);
    short out[2] = {0, 0};
    FILE *fp = tmpfile();
    // A count of 0 and a null source both write nothing and report 0 elements.
    EXPECT_EQ(fwritedoubletos(vals, 0, 0, fp), 0);
    EXPECT_EQ(fwritedoubletos(nullptr, 2, 0, fp), 0);
    EXPECT_EQ(fwritedoubletos(vals, 2, 1, fp), 2);
    // C requires a repositioning between writing and reading on the same stream, and the data
    // start at its beginning.
    std::rewind(fp);
    EXPECT_EQ(freadshort(out, 2, 1, fp), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], -1);
    std::fclose(fp);
    xdvfree(d);
}

TEST_F(SpFileio, LongStreamsBeyondOneBlock)
{
    // More elements than the writers' conversion block, swapped.
    const long n = 5000;
    // The values run from -2500 to 2499, which both short and float hold exactly, so the round
    // trips can be compared with no tolerance.
    DVECTOR d = xdvalloc(n);
    for (long k = 0; k < n; k++)
        d->data[k] = k - 2500;
    std::string p = path("long");
    dvwritessignal(p.c_str(), d, 1);
    DVECTOR r = xdvreadssignal(p.c_str(), 0, 1);
    EXPECT_EQ(_dv(r), _dv(d));
    writed2fsignal(p.c_str(), d, 1);
    xdvfree(r);
    r = xreadf2dsignal(p.c_str(), 2, 1);  // header bytes shift the elements
    ASSERT_NE(r, nullptr);
    // Two header bytes leave 19998 of the 20000, which is 4999 whole floats and a half one that is
    // dropped.
    EXPECT_EQ(r->length, n - 1);
    xdvfree(r);
    xdvfree(d);
}

TEST_F(SpFileio, SwapHelpers)
{
    short s[2] = {0x0102, 0x0304};
    swapshort(s, 2);
    EXPECT_EQ(s[0], 0x0201);
    EXPECT_EQ(s[1], 0x0403);
    long l = 0x0102030405060708L;
    swaplong(&l, 1);
    EXPECT_EQ(l, 0x0807060504030201L);
    double d = 1.0, e = 1.0;
    // Two swaps must cancel out. The calls on e below use counts of 0 and -3, which must change
    // nothing.
    swapdouble(&d, 1);
    swapdouble(&d, 1);
    EXPECT_EQ(d, 1.0);
    swapdouble(&e, 0);
    swapdouble(&e, -3);
    EXPECT_EQ(e, 1.0);
    float f = 2.0f;
    swapfloat(&f, 1);
    // The swapped float is examined as bytes because its value no longer means anything. 2.0f is
    // 0x40000000, so on a little-endian host the 0x40 moves from last to first.
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    EXPECT_EQ(b[0], 0x40);
}

// One input text with the logical lines expected from it; the test appends the final end-of-input
// check itself.
struct LineCase {
    const char *in;
    std::vector<std::string> lines; // successive fgetline results, then -1
};

TEST(SpFileioLines, LogicalLines)
{
    // A backslash before a newline joins lines without adding a space. Blank lines are skipped,
    // but their blanks stay in front of the next text: three plus two give the five before x. An
    // escaped # keeps its backslash at this level, because only the word readers remove it. In the
    // case with two backslashes the second joins the lines and the first remains. A carriage
    // return is ordinary text, a backslash at the very end is kept, and the byte 0xff ends a line.
    const LineCase cases[] = {
        {"a b\\\nc\n", {"a bc"}},
        {"\n   \n  x\n", {"     x"}},
        {"# full comment\nvalue 1\n", {"value 1"}},
        {"n 7 # note\nnext\n", {"n 7 ", "next"}},
        // A comment after a bare word does not end the line.
        {"ab#c\nd\n", {"abd"}},
        {"a\\#b\n", {"a\\#b"}},
        {"a\\\\\nb\n", {"a\\b"}},
        {"tab\there\r\n", {"tab\there\r"}},
        {"abc", {"abc"}},
        {"x \\", {"x \\"}},
        {"", {}},
        {"  \n# c", {}},
        {"ab\xff" "cd\n", {"ab", "cd"}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.in);
        MemIn in(c.in);
        char buf[64];
        for (const std::string &want : c.lines) {
            // The return value is the length without the terminator.
            EXPECT_EQ(fgetline(buf, sizeof buf, in.fp), static_cast<int>(want.size()));
            EXPECT_EQ(std::string(buf), want);
        }
        // At the end the buffer is emptied as well, so no earlier line can be mistaken for a new
        // one.
        EXPECT_EQ(fgetline(buf, sizeof buf, in.fp), -1);
        EXPECT_STREQ(buf, "");
    }
}

TEST(SpFileioLines, LineReadersStayInsideTheirBuffer)
{
    MemIn in("abcdefgh\nxy\nlong line here\n");
    char buf[8];
    // The filler makes a write past the given size visible.
    std::memset(buf, '*', sizeof buf);
    // The size includes the terminator, so 4 leaves room for three characters.
    EXPECT_EQ(fgetline(buf, 4, in.fp), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], '*');
    EXPECT_EQ(fgetline(buf, 4, in.fp), 2);  // the cut line was consumed
    EXPECT_STREQ(buf, "xy");
    // A size of 1 holds only the terminator, yet a whole line is consumed. The y left from the
    // previous line shows that nothing else was written.
    EXPECT_EQ(fgetline(buf, 1, in.fp), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(buf[1], 'y');
    EXPECT_EQ(fgetline(buf, 0, in.fp), -1);
    // With size 0 neither the buffer nor the stream may be touched, so null is accepted for both.
    EXPECT_EQ(fgetline(nullptr, 0, nullptr), -1);

    char w[4];
    std::memset(w, '*', sizeof w);
    // The return value counts the words on the line, 3 here, whatever the column or the cut. It
    // does not tell that the word was shortened.
    EXPECT_EQ(sgetcol(w, 3, 1, "a bcdef g"), 3);
    EXPECT_STREQ(w, "bc");
    EXPECT_EQ(w[3], '*');
    MemIn cols("xxxxxx yyyyyy\nz\n");
    EXPECT_EQ(fgetcol_txt(w, 3, 0, cols.fp), 2);
    EXPECT_STREQ(w, "xx");
    // Size 0 stores nothing but still counts the one word of the line.
    EXPECT_EQ(fgetcol_txt(w, 0, 0, cols.fp), 1);
    EXPECT_EQ(fgetcol_txt(w, sizeof w, 0, cols.fp), -1);

    char label[3], value[5];
    EXPECT_EQ(sscanf_setup("labelword  a long value", label, sizeof label, value, sizeof value), 2);
    EXPECT_STREQ(label, "la");
    EXPECT_STREQ(value, "a lo");
    // Absent buffers of size 0 turn the call into a mere count of the parts found.
    EXPECT_EQ(sscanf_setup("x y", nullptr, 0, nullptr, 0), 2);
}

TEST(SpFileioLines, Words)
{
    // ret is the number of words on the first line that has content, or -1 when the column does
    // not exist. An escaped blank belongs to its word, an escaped # is text, and a joined line
    // counts as one, so "x" and "y" form the word "xy". A plain # ends the words, which is why
    // "a#b" and "c" make two.
    struct Case {
        const char *text;
        int col;
        const char *word;
        int ret;
    } cases[] = {
        {"  one two\\ three\tfour  ", 0, "one", 3},
        {"  one two\\ three\tfour  ", 1, "two three", 3},
        {"  one two\\ three\tfour  ", 2, "four", 3},
        {"  one two\\ three\tfour  ", 3, "", -1},
        {"one two", -1, "", -1},
        {"# comment\n\n a b\nc d", 1, "b", 2},
        {"a\\#b c # d e", 0, "a#b", 2},
        {"a\\#b c # d e", 2, "", -1},
        {"x\\\ny z", 0, "xy", 2},
        {"", 0, "", -1},
        {nullptr, 0, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        SCOPED_TRACE(c.col);
        char buf[32];
        EXPECT_EQ(sgetcol(buf, sizeof buf, c.col, c.text), c.ret);
        EXPECT_STREQ(buf, c.word);
    }
    MemIn in("1 2 3\n# c\n\n4\n");
    char buf[8];
    EXPECT_EQ(fgetcol_txt(buf, sizeof buf, 2, in.fp), 3);
    EXPECT_STREQ(buf, "3");
    // A line without the column is still consumed, and its -1 is the same as at the end of input,
    // so a caller cannot tell the two apart from the result alone.
    EXPECT_EQ(fgetcol_txt(buf, sizeof buf, 2, in.fp), -1);  // a line too short
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(fgetcol_txt(buf, sizeof buf, 0, in.fp), -1);  // the end
}

TEST(SpFileioLines, SetupLines)
{
    // The first word is the label and the rest of the line is the value. Blanks after the value
    // and the comment are dropped, inner blanks such as the tab stay, and escaped blanks at either
    // edge survive. ret is 2 with a value, 1 with a label alone and -1 when no line has content.
    struct Case {
        const char *text;
        int ret;
        const char *label, *value;
    } cases[] = {
        {"label  some value\there   # note", 2, "label", "some value\there"},
        {"  only  ", 1, "only", ""},
        {"# c\n\nk v\n", 2, "k", "v"},
        {"k \\ padded\\  ", 2, "k", " padded "},
        {"k C:\\\\dir\\#1", 2, "k", "C:\\dir#1"},
        {"k\\ ey v", 2, "k ey", "v"},
        {"", -1, "", ""},
        {"  # c", -1, "", ""},
        {nullptr, -1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        char label[32], value[32];
        EXPECT_EQ(sscanf_setup(c.text, label, sizeof label, value, sizeof value), c.ret);
        EXPECT_STREQ(label, c.label);
        EXPECT_STREQ(value, c.value);
    }
}

TEST_F(SpFileio, StandardInputLines)
{
    std::string p = path("stdin");
    _spit(p, "a\n\n# c\nb \\\nc\nlonger line\nlast");
    // This redirects stdin for the whole process, so it is pointed at /dev/null at the end, away
    // from the temporary file.
    ASSERT_NE(std::freopen(p.c_str(), "r", stdin), nullptr);
    char buf[8];
    // Unlike fgetline, this reader returns blank and comment lines as empty lines. It does join
    // continued lines, and it consumes the cut tail of "longer line", since the next result is
    // "last".
    const char *want[] = {"a", "", "", "b c", "longer "};
    for (const char *w : want) {
        EXPECT_EQ(getline(buf, sizeof buf), static_cast<int>(std::strlen(w)));
        EXPECT_STREQ(buf, w);
    }
    EXPECT_EQ(getline(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(getline(buf, sizeof buf), -1);

    _spit(p, "abcdef\nxy\n");
    ASSERT_NE(std::freopen(p.c_str(), "r", stdin), nullptr);
    // gets0 leaves the part that did not fit for the next call: "abcdef" comes out as "abc" and
    // "def", and then the bare newline gives an empty string.
    EXPECT_EQ(gets0(buf, 4), buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(gets0(buf, 4), buf);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(gets0(buf, 4), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(gets0(buf, 4), buf);
    EXPECT_STREQ(buf, "xy");
    EXPECT_EQ(gets0(buf, 4), nullptr);
    EXPECT_EQ(gets0(buf, 0), nullptr);

    // "-" reads the standard input, header and all.
    const double vals[] = {9, 8, 7};
    std::string bin = path("bin");
    _spit(bin, std::string(reinterpret_cast<const char *>(vals), sizeof vals));
    ASSERT_NE(std::freopen(bin.c_str(), "rb", stdin), nullptr);
    // The size of standard input is found without consuming it: the read that follows skips its
    // own 8 header bytes and still gets 8 and 7.
    EXPECT_EQ(getfilesize("-", 8), 16);
    DVECTOR r = xreaddsignal("-", 8, 0);
    EXPECT_EQ(_dv(r), (std::vector<double>{8, 7}));
    xdvfree(r);
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
}

TEST_F(SpFileio, TextVectorsAndColumns)
{
    std::string p = path("t");
    _spit(p, "1.5\n# a comment line\nabc\n2\n");
    // Only lines that start with a number count, so "abc" is passed over.
    EXPECT_EQ(getfilesize_txt(p.c_str()), 2);
    DVECTOR v = xreaddvector_txt(p.c_str());
    EXPECT_EQ(_dv(v), (std::vector<double>{1.5, 2}));
    xdvfree(v);
    v = xdvalloc(4);
    // The filler shows that the elements beyond the two numbers in the file are cleared, not left
    // alone.
    for (int k = 0; k < 4; k++)
        v->data[k] = 9;
    EXPECT_EQ(readdvector_txt(p.c_str(), v), 1);
    EXPECT_EQ(_dv(v), (std::vector<double>{1.5, 2, 0, 0}));
    xdvfree(v);
    // A vector shorter than the file takes the first numbers and ignores the rest.
    v = xdvalloc(1);
    EXPECT_EQ(readdvector_txt(p.c_str(), v), 1);
    EXPECT_EQ(_dv(v), (std::vector<double>{1.5}));
    xdvfree(v);

    // Text round trip, at the precision of "%f".
    const double vals[] = {0.125, -3, 1e6};
    DVECTOR d = xdvsetnew(vals, 3);
    std::string q = path("sub/v.txt");
    EXPECT_EQ(writedvector_txt(q.c_str(), d), 1);
    EXPECT_EQ(slurp(q), "0.125000\n-3.000000\n1000000.000000\n");
    v = xreaddvector_txt(q.c_str());
    EXPECT_EQ(_dv(v), _dv(d));
    xdvfree(v);
    xdvfree(d);

    std::string m = path("m");
    _spit(m, "1 2 3\n# c\n4 x\n\n7 8\\\n9 10 11\n");
    // The column count comes from the first line with data; the joined last line has four words.
    EXPECT_EQ(getnumcol_txt(m.c_str()), 3);
    EXPECT_EQ(getnumrow_txt(m.c_str()), 3);
    v = xdvreadcol_txt(m.c_str(), 1);
    EXPECT_EQ(_dv(v), (std::vector<double>{2, 0, 89}));  // the continued line reads "7 89 10 11"
    xdvfree(v);
    // The first two rows have no fourth column and give 0, so a column may be read that lies
    // beyond the reported count.
    v = xdvreadcol_txt(m.c_str(), 3);
    EXPECT_EQ(_dv(v), (std::vector<double>{0, 0, 11}));
    xdvfree(v);
    v = xdvalloc(2);
    v->data[1] = 5;
    EXPECT_EQ(dvreadcol_txt(m.c_str(), 1, v), 1);
    EXPECT_EQ(_dv(v), (std::vector<double>{2, 5}));  // "x" leaves the element alone
    xdvfree(v);

    std::string e = path("e");
    _spit(e, "# nothing\n\n");
    // 0 means the file was read but held no data; a file that cannot be opened gives -1 below.
    EXPECT_EQ(getnumcol_txt(e.c_str()), 0);
    EXPECT_EQ(getnumrow_txt(e.c_str()), 0);
    EXPECT_EQ(xdvreadcol_txt(e.c_str(), 0), nullptr);
    EXPECT_EQ(xreaddvector_txt(e.c_str()), nullptr);

    std::string none = path("none");
    testing::internal::CaptureStderr();
    EXPECT_EQ(getnumcol_txt(none.c_str()), -1);
    EXPECT_EQ(getnumrow_txt(none.c_str()), -1);
    EXPECT_EQ(xdvreadcol_txt(none.c_str(), 0), nullptr);
    EXPECT_EQ(xreaddvector_txt(none.c_str()), nullptr);
    v = xdvalloc(1);
    EXPECT_EQ(readdvector_txt(none.c_str(), v), 0);
    EXPECT_EQ(dvreadcol_txt(none.c_str(), 0, v), 0);
    xdvfree(v);
    std::string err = testing::internal::GetCapturedStderr();
    std::string msg = "can't open file: " + none + "\n";
    // Six calls tried the missing file, and each left one message.
    EXPECT_EQ(err, msg + msg + msg + msg + msg + msg);
}

TEST(SpFileioDump, VectorsAndMatrices)
{
    // An imaginary part of 0 is not printed, as in the first element. Otherwise its sign becomes
    // the operator and its magnitude follows.
    DVECTOR d = xdvrialloc(3);
    d->data[0] = 1;
    d->data[1] = 2;
    d->imag[1] = 0.5;
    d->data[2] = -3;
    d->imag[2] = -0.25;
    EXPECT_EQ(_dumped([&](FILE *fp) { dvfdump(fp, d); }),
              "1.000000\n2.000000 + 0.500000i\n-3.000000 - 0.250000i\n\n");
    FVECTOR f = xdvtof(d);
    EXPECT_EQ(_dumped([&](FILE *fp) { fvfdump(fp, f); }),
              "1.000000\n2.000000 + 0.500000i\n-3.000000 - 0.250000i\n\n");
    LVECTOR l = xlvrialloc(2);
    l->data[0] = 7;
    // The magnitude of LONG_MIN does not fit a long, so printing it cannot rest on negating the
    // value in that type.
    l->imag[0] = LONG_MIN;
    l->data[1] = -1;
    l->imag[1] = 4;
    EXPECT_EQ(_dumped([&](FILE *fp) { lvfdump(fp, l); }), "7 - 9223372036854775808i\n-1 + 4i\n\n");
    SVECTOR s = xsvalloc(2);
    s->data[0] = -32768;
    s->data[1] = 5;
    EXPECT_EQ(_dumped([&](FILE *fp) { svfdump(fp, s); }), "-32768\n5\n\n");
    // An imaginary part is added to the existing vector; its second element is 0 and so stays out
    // of the text.
    svialloc(s);
    s->imag[0] = -32768;
    EXPECT_EQ(_dumped([&](FILE *fp) { svfdump(fp, s); }), "-32768 - 32768i\n5\n\n");
    DVECTOR empty = xdvalloc(0);
    // An empty vector still gets the closing blank line, while null prints nothing at all.
    EXPECT_EQ(_dumped([&](FILE *fp) { dvfdump(fp, empty); }), "\n");
    EXPECT_EQ(_dumped([&](FILE *fp) { dvfdump(fp, nullptr); }), "");

    DMATRIX m = xdmrialloc(2, 2);
    m->data[0][0] = 1;
    m->data[0][1] = 2;
    m->imag[0][1] = -1;
    m->data[1][0] = 3;
    m->imag[1][0] = 1;
    // Two blanks follow each element, the last one included; a newline ends each row and one more
    // ends the matrix.
    EXPECT_EQ(_dumped([&](FILE *fp) { dmfdump(fp, m); }),
              "1.000000  2.000000 - 1.000000i  \n3.000000 + 1.000000i  0.000000  \n\n");
    LMATRIX lm = xlmalloc(1, 2);
    lm->data[0][1] = -9;
    EXPECT_EQ(_dumped([&](FILE *fp) { lmfdump(fp, lm); }), "0  -9  \n\n");

    testing::internal::CaptureStdout();
    dvdump(empty);
    svdump(s);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n-32768 - 32768i\n5\n\n");
    xdvfree(d);
    xfvfree(f);
    xlvfree(l);
    xsvfree(s);
    xdvfree(empty);
    xdmfree(m);
    xlmfree(lm);
}

TEST(SpFileioDump, SideBySideUpToTheShortest)
{
    const double a[] = {1, 2, 3}, b[] = {-1, -2}, c[] = {0.5, 0.25, 0.125, 4};
    // With lengths 3, 2 and 4 the output stops after two lines, where the shortest vector ends.
    DVECTOR va = xdvsetnew(a, 3), vb = xdvsetnew(b, 2), vc = xdvsetnew(c, 4);
    // The closing nullptr ends the argument list; variadic arguments carry no count, so it must
    // not be left out.
    EXPECT_EQ(_dumped([&](FILE *fp) { dvnfdump(fp, va, vb, vc, nullptr); }),
              "1.000000 -1.000000 0.500000 \n2.000000 -2.000000 0.250000 \n");
    EXPECT_EQ(_dumped([&](FILE *fp) { dvnfdump(fp, vc, nullptr); }),
              "0.500000 \n0.250000 \n0.125000 \n4.000000 \n");
    EXPECT_EQ(_dumped([&](FILE *fp) { dvnfdump(fp, nullptr); }), "");

    // Lines far beyond 256 bytes come out whole.
    const double big[] = {-1e300};
    DVECTOR vbig = xdvsetnew(big, 1);
    // One such number takes over 300 characters with "%f", so five on a line exceed 1500.
    std::string one = _dumped([&](FILE *fp) { dvnfdump(fp, vbig, nullptr); });
    std::string line = _dumped([&](FILE *fp) { dvnfdump(fp, vbig, vbig, vbig, vbig, vbig, nullptr); });
    ASSERT_GT(one.size(), 300u);
    // The trailing newline is stripped from the first four copies, leaving five numbers on one
    // line.
    EXPECT_EQ(line, one.substr(0, one.size() - 1) + one.substr(0, one.size() - 1) + one.substr(0, one.size() - 1) +
                        one.substr(0, one.size() - 1) + one);
    xdvfree(va);
    xdvfree(vb);
    xdvfree(vc);
    xdvfree(vbig);
}

TEST(SpFileioPath, Names)
{
    // A null basic means that nothing follows the last slash. The exact name falls back to "gomi"
    // and the directory to "/" when the path is empty, null, the root, a bare dot name or starts
    // with a tilde. "../x" has a real last component and is kept whole.
    struct Case {
        const char *path, *basic, *exact, *dir;
    } cases[] = {
        {"a/b/c", "c", "a/b/c", "a/b"},
        {"name", "name", "name", "/"},
        {"/abs", "abs", "/abs", "/"},
        {"dir/", nullptr, "dir/", "dir"},
        {"..", "..", "gomi", "/"},
        {"../", nullptr, "gomi", "/"},
        {".", ".", "gomi", "/"},
        {"./", nullptr, "gomi", "/"},
        {"/", nullptr, "gomi", "/"},
        {"~user/x", "x", "gomi", "/"},
        {"", nullptr, "gomi", "/"},
        {nullptr, nullptr, "gomi", "/"},
        {"../x", "x", "../x", ".."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        const char *b = getbasicname(c.path);
        if (c.basic == nullptr) {
            EXPECT_EQ(b, nullptr);
        } else {
            ASSERT_NE(b, nullptr);
            EXPECT_STREQ(b, c.basic);
            // The plain variant returns the tail of the given string, so its result lives only as
            // long as path and must not be freed. The variants starting with x return strings the
            // caller frees.
            EXPECT_EQ(b + std::strlen(b), c.path + std::strlen(c.path));  // points into path
        }
        char *xb = xgetbasicname(c.path);
        if (c.basic == nullptr)
            EXPECT_EQ(xb, nullptr);
        else
            EXPECT_STREQ(xb, c.basic);
        char *xe = xgetexactname(c.path), *xd = xgetdirname(c.path);
        EXPECT_STREQ(xe, c.exact);
        EXPECT_STREQ(xd, c.dir);
        std::free(xb);
        std::free(xe);
        std::free(xd);
    }
}
