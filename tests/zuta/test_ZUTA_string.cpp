/*
 * Feeds fixed inputs to the ZUTA string routines and compares return values, output bytes and
 * untouched guard bytes with expected results. Most cases sit in local tables of text, bound and
 * wanted result, and a loop prints the failing row. The parsers take a pointer and an explicit
 * length, so a number or field can be cut in mid-text, while the formatters take a buffer size.
 * Round trips join the two sides: a value is formatted, then parsed back and compared. The tests
 * share no state, but inside a test the buffers and indexes often carry over from one check to the
 * next, so the order of those lines matters.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

TEST(ZutaString, EmptyStringIsSharedAndEmpty)
{
    ASSERT_NE(ZUTA_EMPTY_STRING, nullptr);
    EXPECT_EQ(ZUTA_EMPTY_STRING[0], '\0');
}

TEST(ZutaString, CharacterSetsAndTests)
{
    EXPECT_STREQ(ZUTA_WSPACE, " \n\t\r");
    EXPECT_STREQ(ZUTA_QUOTE, "\"'");
    for (int c : {(int)' ', (int)'\n', (int)'\t', (int)'\r'})
        EXPECT_EQ(ZUTA_is_whitespace(c), 1) << c;
    // The byte 0xA0 is passed both as 160 and through char, which gives -96 where char is signed.
    // Neither form may count as whitespace, so callers can pass a plain char without a cast.
    for (int c : {(int)'a', 0, (int)'\v', 0xA0, (int)(char)0xA0})
        EXPECT_EQ(ZUTA_is_whitespace(c), 0) << c;
    // The return value is the quote character itself, not 1, so a caller can keep it and search
    // for the closing quote. Anything else gives 0.
    EXPECT_EQ(ZUTA_is_matching_quote('\''), '\'');
    EXPECT_EQ(ZUTA_is_matching_quote('"'), '"');
    EXPECT_EQ(ZUTA_is_matching_quote('`'), 0);
    EXPECT_EQ(ZUTA_is_quote('\0'), 0);
    EXPECT_EQ(ZUTA_is_eol('\n'), 1);
    EXPECT_EQ(ZUTA_is_eol('\r'), 0);
}

TEST(ZutaString, LengthScanners)
{
    // The function pointer lets scanners with the same signature share one table. Each returns the
    // number of bytes before its stop character, or the bound or text length when none is found.
    struct Case {
        int (*f)(const char *, int);
        const char *text;
        int max;
        int want;
    };
    // A negative bound does not mean the same for each scanner. The end-of-line and quote scanners
    // then run to the NUL, so "abcd" with -1 gives 4, but the whitespace and equals scanners
    // return 0, so "ab=x" with -1 gives 0 and not 2. Check the scanner before passing -1.
    const Case cases[] = {
        {ZUTA_strlen_ws, " \t\nx", 10, 3},     {ZUTA_strlen_ws, "   ", 2, 2},
        {ZUTA_strlen_ws, "  ", -1, 0},          {ZUTA_strlen_nws, "abc def", 10, 3},
        {ZUTA_strlen_nws, "abc", 0, 0},         {ZUTA_strlen_eol, "ab\ncd", -1, 2},
        {ZUTA_strlen_eol, "abcd", -1, 4},       {ZUTA_strlen_eol, "abcd", 3, 3},
        {ZUTA_strlen_eol, "ab\ncd", 0, 0},      {ZUTA_strlen_equals, "=x", 5, 0},
        {ZUTA_strlen_equals, "ab=x", 5, 2},     {ZUTA_strlen_equals, "ab=x", -1, 0},
        {ZUTA_strlen_colon, "T:n", 9, 1},       {ZUTA_strlen_comma, "1,2", 9, 1},
        {ZUTA_strlen_quote, "ab'c", -1, 2},     {ZUTA_strlen_quote, "ab\"c", 9, 2},
        {ZUTA_strlen_digit, "ab12", 9, 2},      {ZUTA_strlen_nondigit, "123a", 9, 3},
        {ZUTA_strlen_nondigit, "123", 2, 2},    {ZUTA_strlen_digit, "", 9, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.f(c.text, c.max), c.want) << c.text << " max " << c.max;
    EXPECT_EQ(ZUTA_strlen_char("a/b/c", -1, '/'), 1);
    // Where char is signed, the stored byte reads as -23 while the argument is 233. The match at
    // index 1 holds only if both are brought to the same type before they are compared.
    EXPECT_EQ(ZUTA_strlen_char("a\xE9", -1, 0xE9), 1);
    EXPECT_EQ(ZUTA_strlen_char("abc", -1, 'z'), 3);
    // The NUL ends every scan, whatever the bound says.
    const char buf[] = {'a', 'b', '\0', 'c', '\n'};
    // A scan that trusted the bound would reach the newline at index 4 and return 4. The NUL at
    // index 2 must win.
    EXPECT_EQ(ZUTA_strlen_eol(buf, 5), 2);
    EXPECT_EQ(ZUTA_strlen_nws(buf, 5), 2);
}

TEST(ZutaString, TextHelpers)
{
    // A negative maximum means the whole string, while 0 really means no bytes.
    EXPECT_EQ(ZUTA_strnlen("abc", -1), 3);
    EXPECT_EQ(ZUTA_strnlen("abc", 0), 0);
    EXPECT_EQ(ZUTA_strnlen("abc", 2), 2);
    EXPECT_EQ(ZUTA_strnlen("abc", 10), 3);

    // The copy holds the shorter of the text and the limit plus a NUL, and it belongs to the
    // caller, who releases it with ZUTA_free.
    char *d = ZUTA_strndup("abc", 10);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d, "abc");
    ZUTA_free(d);
    d = ZUTA_strndup("abcdef", 2);
    EXPECT_STREQ(d, "ab");
    ZUTA_free(d);
    d = ZUTA_strndup("abcdef", -1);
    EXPECT_STREQ(d, "abcdef");
    ZUTA_free(d);

    const char bytes[] = {'a', '\0', 'b', 'c'};
    EXPECT_EQ(ZUTA_strnchr(bytes, 4, 'c'), bytes + 3); // the NUL is not special
    EXPECT_EQ(ZUTA_strnchr(bytes, 3, 'c'), nullptr);

    const char *hay = "hello world";
    // The whole match has to lie inside the given length. "world" covers indexes 6 to 10, so 11
    // bytes find it and 10 do not.
    EXPECT_EQ(ZUTA_strnstr(hay, 11, "world", -1), hay + 6);
    EXPECT_EQ(ZUTA_strnstr(hay, 10, "world", -1), nullptr);
    // A NULL needle or one of length zero matches at the start of the text, so a non-null result
    // does not prove that any text was compared.
    EXPECT_EQ(ZUTA_strnstr(hay, 11, NULL, 3), hay);
    EXPECT_EQ(ZUTA_strnstr(hay, 11, "x", 0), hay);
    EXPECT_EQ(ZUTA_strnstr(hay, 2, "hello", 5), nullptr);
    EXPECT_EQ(ZUTA_strnstr(hay, 11, "lo w", 4), hay + 3);

    char dst[8];
    // Copying ends at the first whitespace or at the limit, and a NUL follows, so the destination
    // needs one byte more than the limit. The case with limit 4 fills five of the eight bytes
    // here. Leading whitespace is not skipped: " abc" gives an empty copy.
    EXPECT_EQ(ZUTA_strcpy_ws(dst, "abc def", 7), 3);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(ZUTA_strcpy_ws(dst, "abcdef", 4), 4);
    EXPECT_STREQ(dst, "abcd");
    EXPECT_EQ(ZUTA_strcpy_ws(dst, "abc", 0), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(ZUTA_strcpy_ws(dst, " abc", 4), 0);
    EXPECT_STREQ(dst, "");

    // Equality is reported as 1 and a difference as 0, the reverse of strcmp. A prefix is not
    // equal, whichever side is shorter.
    EXPECT_EQ(ZUTA_strcmp_nocase("Hello", "hELLO"), 1);
    EXPECT_EQ(ZUTA_strcmp_nocase("Hello", "Hell"), 0);
    EXPECT_EQ(ZUTA_strcmp_nocase("Hell", "Hello"), 0);
    EXPECT_EQ(ZUTA_strcmp_nocase("ab", "ac"), 0);
    EXPECT_EQ(ZUTA_strcmp_nocase("", ""), 1);

    EXPECT_EQ(ZUTA_charcount("a-b-c", -1, '-'), 2);
    EXPECT_EQ(ZUTA_charcount("a-b-c", 3, '-'), 1);
    EXPECT_EQ(ZUTA_charcount(bytes, 4, 'c'), 0); // stops at the NUL

    char t[] = "Hello, World-1";
    // The three calls change the same buffer in place, so each expectation builds on the one
    // before. The replacement distinguishes case and finds 'L' only because the text was raised to
    // upper case first.
    ZUTA_asciilower(t);
    EXPECT_STREQ(t, "hello, world-1");
    ZUTA_asciiupper(t);
    EXPECT_STREQ(t, "HELLO, WORLD-1");
    ZUTA_asciireplace(t, 'L', '_');
    EXPECT_STREQ(t, "HE__O, WOR_D-1");
    char u[] = "\xC3\xA9";
    // Bytes above 0x7F must stay as they are, or the two-byte UTF-8 character would be broken.
    ZUTA_asciiupper(u);
    EXPECT_STREQ(u, "\xC3\xA9");
}

TEST(ZutaString, Fields)
{
    const char *t = "  ab  cd ";
    int fl = -1;
    // Fields are counted from 0 and separated by runs of whitespace. In this text "ab" starts at
    // index 2 and "cd" at index 6, so field 1 is t + 6 with length 2.
    const char *f = ZUTA_strfield(t, 9, 1, &fl);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, t + 6);
    EXPECT_EQ(fl, 2);
    // A missing field also resets the length to 0, so a stale length from an earlier call cannot
    // be taken for a result.
    EXPECT_EQ(ZUTA_strfield(t, 9, 2, &fl), nullptr);
    EXPECT_EQ(fl, 0);
    EXPECT_EQ(ZUTA_strfield_len(t, 9), 2);
    EXPECT_EQ(ZUTA_no_strings(t, 9), 2);
    EXPECT_EQ(ZUTA_no_strings(t, 4), 1);
    EXPECT_EQ(ZUTA_no_strings(t, 0), 0);
    EXPECT_EQ(ZUTA_strfield(t, 4, 0, &fl), t + 2); // the bound cuts the field
    EXPECT_EQ(fl, 2);

    // Walking the fields with strfield_next.
    std::vector<std::string> got;
    const char *line = "1 22\t333\n";
    int len = (int)strlen(line);
    const char *p = line;
    // The caller has to step over the field it was given. The search accepts a position inside a
    // field and returns the rest of it, as the "b" of "ab" shows below, so without the advance by
    // fl the loop would return the same field forever.
    while ((p = ZUTA_strfield_next(line, len, p, &fl)) != NULL) {
        got.emplace_back(p, fl);
        p += fl;
    }
    EXPECT_EQ(got, (std::vector<std::string>{"1", "22", "333"}));
    EXPECT_EQ(ZUTA_strfield_next(line, len, line + len, &fl), nullptr);
    const char *tail = "ab   ";
    EXPECT_EQ(ZUTA_strfield_next(tail, 5, tail + 2, &fl), nullptr); // only whitespace left
    EXPECT_EQ(ZUTA_strfield_next(tail, 5, tail + 1, &fl), tail + 1);
    EXPECT_EQ(fl, 1);

    // The 9 in the last slot is a guard. The text holds four numbers but three are asked for, so
    // the fourth slot must keep its value.
    float out[4] = {0, 0, 0, 9};
    EXPECT_EQ(ZUTA_strfield_floats("1.5 -2 3.25 4", -1, 3, out), 3);
    EXPECT_FLOAT_EQ(out[0], 1.5f);
    EXPECT_FLOAT_EQ(out[1], -2.0f);
    EXPECT_FLOAT_EQ(out[2], 3.25f);
    EXPECT_EQ(out[3], 9.0f);
}

TEST(ZutaStringNumbers, Atoi)
{
    struct Case {
        const char *text;
        int len;
        int32_t want;
    };
    // Leading whitespace is skipped and a minus may be followed by a plus, so "-+7" is -7, but
    // "+-5" ends before its digits and gives 0. The length cuts digits off: "123" with length 2 is
    // 12. 4294967297 is 2^32 + 1 and wraps to 1.
    const Case cases[] = {
        {"  -42x", 6, -42}, {"-+7", 3, -7},     {"+", 1, 0},
        {"x1", 2, 0},       {"123", 2, 12},     {"   ", 3, 0},
        {"+-5", 3, 0},      {"12", 0, 0},       {"2147483647", 10, 2147483647},
        {"-2147483648", 11, INT32_MIN},         {"4294967297", 10, 1}, // 32-bit wrap as stored data expect
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUTA_atoi(c.text, c.len), c.want) << c.text;
    EXPECT_EQ(ZUTA_atoisep("1,234", 5, ','), 1234);
    // Separators are ignored wherever they stand, even leading or doubled, and the first other
    // non-digit ends the number. Here the digits 1, 2 and 3 are joined to 123 before the x stops
    // the scan.
    EXPECT_EQ(ZUTA_atoisep(",1,2,,3x4", 9, ','), 123);
    EXPECT_EQ(ZUTA_atoisep("-1 000", 6, ' '), -1000);
    EXPECT_EQ(ZUTA_atoisep("x12", 3, ','), 0);
}

// The result is the number times ten to the power of ndec, with surplus decimals cut off and not
// rounded: "-1.239" with two decimals is -123.
TEST(ZutaStringNumbers, AtoifpFixedPoint)
{
    struct Case {
        const char *text;
        int ndec;
        int32_t want;
    };
    // Results outside the 32-bit range are pinned to plus or minus 999999999, not to INT32_MAX.
    // "100" with 8 decimals would be 10^10, so it is pinned, while "2147483647" with none still
    // fits and stays exact. Leading zeros do not use up digits: "0001.5" with 8 decimals is
    // 150000000. A negative count drops integer digits, so "123" with -1 gives 12.
    const Case cases[] = {
        {"1.23456", 2, 123},
        {"1.2", 3, 1200},
        {"12345678901", 0, 999999999},
        {"-12345678901", 0, -999999999},
        {"-1.239", 2, -123},
        {"  +7", 1, 70},
        {"5.", 2, 500}, // a final point ends the number
        {".5", 2, 50},
        {"1.2.3", 2, 120},
        {"12x", 1, 120},
        {"abc", 2, 0},
        {"0001.5", 8, 150000000},
        {"100", 8, 999999999}, // s + ndec >= 10
        {"123", -1, 12},
        {"2147483647", 0, 2147483647},
        {"-2147483648", 0, INT32_MIN},
        // These used to wrap in the 32-bit accumulator.
        {"0.33333333333", 3, 333},
        {"0.33333333333", 9, 333333333},
        {"9999999999", 0, 999999999},
        {"-9999999999", 0, -999999999},
        {"2.5", 9, 999999999},
        {"3000000000", 0, 999999999},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUTA_atoifp(c.text, (int)strlen(c.text), c.ndec), c.want) << c.text << " ndec " << c.ndec;
    EXPECT_EQ(ZUTA_atoifp("1.5", 2, 2), 100); // the point is the last byte of len
    // Absurd decimal counts neither overflow nor loop.
    const char *many = "0.1111111111111111111111111111111111111111";
    EXPECT_EQ(ZUTA_atoifp(many, (int)strlen(many), INT32_MAX), 999999999);
    EXPECT_EQ(ZUTA_atoifp(many, (int)strlen(many), INT32_MIN), 0);
    // Thirty digits with 25 of them dropped leave the first five, so the size of the written
    // number alone must not trigger the pinning.
    EXPECT_EQ(ZUTA_atoifp("123456789012345678901234567890", 30, -25), 12345);
    int32_t v;
    int nd;
    ZUTA_unpack_noseq("1.5", 3, INT32_MAX, &v, &nd);
    // With an absurd decimal count this parser returns 0, where ZUTA_atoifp above returns
    // 999999999. The two are not interchangeable at the limits.
    EXPECT_EQ(v, 0);
}

TEST(ZutaStringNumbers, UnpackNoseq)
{
    // Both outputs start at 7, a value no check expects, so an output that was not written shows
    // up.
    int32_t v = 7;
    int nd = 7;
    const char *t = " 1.25 x";
    // The return value points to the start of the next token, past the blanks: index 6 is the x.
    // The flag nd is 0 when a number was read and 1 when there was none.
    const char *next = ZUTA_unpack_noseq(t, 7, 3, &v, &nd);
    EXPECT_EQ(v, 1250);
    EXPECT_EQ(nd, 0);
    EXPECT_EQ(next, t + 6);
    ZUTA_unpack_noseq(t, 7, 1, &v, &nd);
    EXPECT_EQ(v, 12);
    ZUTA_unpack_noseq("-.5", 3, 2, &v, &nd);
    EXPECT_EQ(v, -50);
    // A minus after the first digit still negates the whole value, so "1-.5" is read as -1.5 and
    // scaled to -150.
    ZUTA_unpack_noseq("1-.5", 4, 2, &v, &nd);
    EXPECT_EQ(v, -150);
    next = ZUTA_unpack_noseq("abc", 3, 2, &v, &nd);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(nd, 1);
    const char *ws = "   ";
    // With nothing but blanks the result stops at the end given by the length, here ws + 2,
    // although a third blank follows.
    next = ZUTA_unpack_noseq(ws, 2, 2, &v, &nd);
    EXPECT_EQ(next, ws + 2);
    EXPECT_EQ(nd, 1);
    next = ZUTA_unpack_noseq(ws, 0, 2, &v, &nd);
    EXPECT_EQ(next, ws);

    // A list of values walked token by token.
    const char *list = "0.1 2 -3.5";
    std::vector<int32_t> vals;
    const char *p = list;
    const char *end = list + strlen(list);
    // The remaining length has to be computed again from p on each turn, since it counts from the
    // current token. The loop ends because the call after the last value returns the end of the
    // text.
    while (p < end) {
        p = ZUTA_unpack_noseq(p, (int)(end - p), 3, &v, &nd);
        vals.push_back(v);
    }
    EXPECT_EQ(vals, (std::vector<int32_t>{100, 2000, -3500}));
}

TEST(ZutaStringNumbers, Atof)
{
    struct Case {
        const char *text;
        float want;
    };
    // This parser is lenient. Letters are skipped, so "1e5" reads as 15 and exponents are not
    // understood. A later point replaces an earlier one, so "2.5.5" is 25.5. A blank ends the
    // number, so "12 34" is 12.
    const Case cases[] = {
        {"-1.5", -1.5f},   {"1-.5", -1.5f},   {"2.5.5", 25.5f}, {"1e5", 15.0f},
        {"2.3", 2.3f},     {"0", 0.0f},       {"abc", 0.0f},    {"12 34", 12.0f},
        {"2.25", 2.25f},   {"123456789", 123456789.0f},
        {"2147483647", 2147483647.0f},
        // These used to wrap the 32-bit mantissa.
        {"0.33333333333", 0.33333334f},
        {"9999999999", 1e10f},
        {"-12345678901.5", -12345678901.0f},
        {"3.14159265358979", 3.14159265f},
        // Digits dropped after a point that a later point turns into
        // integer digits keep their scale.
        {"1.2345678901.5", 12345678901.5f},
        {"-9.99999999999.25", -999999999999.25f},
        {"1.2345678901.23456789012", 12345678901.23f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(ZUTA_atof(c.text, (int)strlen(c.text)), c.want) << c.text;
    EXPECT_FLOAT_EQ(ZUTA_atof("1.25", 3), 1.2f);
    EXPECT_EQ(ZUTA_atof("1.25", 0), 0.0f);
    // The exact float that the division in double precision gives.
    EXPECT_EQ(ZUTA_atof("0.1", 3), (float)((double)1.0f / 10.0));
}

// Formats one value and returns the text up to its NUL. The default size of 64 is well above 29, a
// size the formatter still refuses, so a failure here concerns the value and not the buffer.
static std::string _ftoa(float v, int prec, char fmt, int size = 64)
{
    std::vector<char> buf((size_t)size, '#');
    int ok = ZUTA_ftoa(buf.data(), size, prec, fmt, v);
    EXPECT_EQ(ok, 1) << v;
    return std::string(buf.data());
}

TEST(ZutaStringNumbers, Ftoa)
{
    struct Case {
        float v;
        int prec;
        char fmt;
        const char *want;
    };
    // A precision of 0 means six decimals, so 5.0 prints as "5.000000", and a format letter such
    // as 'x' falls back to fixed notation. The exponent has no plus sign and no padding: 314.159
    // gives "3.14E2". When rounding 9.996 carries into a new digit, the exponent form moves the
    // point and prints "1.00E1".
    const Case cases[] = {
        {3.14159f, 2, 'f', "3.14"},   {0.0314f, 2, 'f', "0.03"}, {314.159f, 2, 'e', "3.14E2"},
        {0.0314f, 2, 'e', "3.14E-2"}, {0.0f, 2, 'f', "0.00"},    {0.25f, 3, 'f', "0.250"},
        {-1.5f, 1, 'F', "-1.5"},      {1234.5f, 3, 'f', "1234.500"}, {5.0f, 0, 'f', "5.000000"},
        {0.0001f, 2, 'f', "0.00"},    {2.0f, 3, 'x', "2.000"},   {0.5f, 3, 'f', "0.500"},
        // A rounding carry keeps the number of decimals.
        {9.996f, 2, 'f', "10.00"},    {0.0096f, 2, 'f', "0.01"}, {0.9996f, 3, 'f', "1.000"},
        {9.996f, 2, 'e', "1.00E1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_ftoa(c.v, c.prec, c.fmt), c.want) << c.v << " " << c.prec << c.fmt;
}

TEST(ZutaStringNumbers, FormatParseRoundTrip)
{
    char buf[32];
    // INT32_MIN is in the list because its positive counterpart does not fit in 32 bits, so a
    // formatter that simply negates the value would fail on it.
    for (int32_t v : {0, 1, -1, 42, -1000, 123456789, INT32_MAX, INT32_MIN}) {
        ASSERT_EQ(ZUTA_itoa(v, buf, sizeof buf), 1);
        EXPECT_EQ(std::to_string(v), buf);
        EXPECT_EQ(ZUTA_atoi(buf, (int)strlen(buf)), v);
    }
    // Three decimals, as the mark-up writer formats times, read back exactly.
    for (int ms = -3000; ms <= 3000; ms += 7) {
        float v = (float)ms / 1000.0f;
        ASSERT_EQ(ZUTA_ftoa(buf, sizeof buf, 3, 'f', v), 1);
        EXPECT_EQ(ZUTA_atoifp(buf, (int)strlen(buf), 3), ms) << buf;
        int32_t u;
        int nd;
        ZUTA_unpack_noseq(buf, (int)strlen(buf), 3, &u, &nd);
        EXPECT_EQ(u, ms) << buf;
        EXPECT_NEAR(ZUTA_atof(buf, (int)strlen(buf)), v, 1e-6) << buf;
    }
    for (float v : {1.5f, -2.25f, 1234.5f, 0.001f, 6.02e20f, -7.5e-9f}) {
        ASSERT_EQ(ZUTA_ftoa(buf, sizeof buf, 6, 'e', v), 1);
        // atof has no exponent syntax: check the mantissa and exponent by hand.
        const char *E = strchr(buf, 'E');
        // The text is split at the E: 6.02e20 gives a mantissa of about 6.02 and an exponent of
        // 20, which are multiplied again. If there is no E, the exponent counts as 0.
        int len = E ? (int)(E - buf) : (int)strlen(buf);
        int ex = E ? ZUTA_atoi(E + 1, (int)strlen(E + 1)) : 0;
        double back = ZUTA_atof(buf, len) * pow(10.0, ex);
        // The ratio is compared and not the difference, since the values run from about 1e-9 to
        // 1e20 and no single absolute tolerance would suit them.
        EXPECT_NEAR(back / v, 1.0, 1e-6) << buf;
    }
}

TEST(ZutaStringNumbers, FormattersStayInsideTheBuffer)
{
    // The sizes surround the limits. "TO_SHORT" needs 9 bytes with its NUL, so 8 gives an empty
    // string and 9 the message; 29 is still refused although "1.00" would fit. Size 0 must write
    // nothing at all. The eight extra bytes behind the stated size catch an overrun.
    for (int size : {0, 1, 5, 8, 9, 29}) {
        std::vector<char> buf((size_t)size + 8, '#');
        EXPECT_EQ(ZUTA_itoa(-5, buf.data(), size), 0);
        EXPECT_EQ(ZUTA_ftoa(buf.data(), size, 2, 'f', 1.0f), 0);
        for (size_t i = (size_t)size; i < buf.size(); i++)
            EXPECT_EQ(buf[i], '#') << "size " << size;
        if (size >= 9) {
            EXPECT_STREQ(buf.data(), "TO_SHORT");
        } else if (size > 0) {
            EXPECT_STREQ(buf.data(), "");
        }
    }
    // Large magnitudes in fixed format and high precisions outgrow 30 bytes.
    std::vector<char> buf(38, '#');
    // In fixed notation 3e30 has 31 integer digits, which is more than 30 bytes can hold.
    EXPECT_EQ(ZUTA_ftoa(buf.data(), 30, 2, 'f', 3e30f), 0);
    EXPECT_STREQ(buf.data(), "OVERFLOW");
    // The 40 decimals asked for are cut down: six digits, the point and 22 decimals make 29
    // characters, and the NUL fills the buffer. One more integer digit leaves no room for the NUL,
    // so the next call fails.
    EXPECT_EQ(ZUTA_ftoa(buf.data(), 30, 40, 'f', 123456.0f), 1); // 29 characters
    EXPECT_EQ(strlen(buf.data()), 29u);
    EXPECT_EQ(ZUTA_ftoa(buf.data(), 30, 40, 'f', 1234567.0f), 0);
    for (size_t i = 30; i < buf.size(); i++)
        EXPECT_EQ(buf[i], '#');
    // 3e20 has 21 integer digits, which with the point and two decimals make 24 characters.
    EXPECT_EQ(ZUTA_ftoa(buf.data(), 30, 2, 'f', 3e20f), 1);
    EXPECT_EQ(strlen(buf.data()), 24u);
    // Non-finite values end instead of looping.
    EXPECT_EQ(ZUTA_ftoa(buf.data(), 30, 2, 'f', INFINITY), 1);
    EXPECT_STREQ(buf.data(), "inf");
    EXPECT_EQ(ZUTA_ftoa(buf.data(), 30, 2, 'e', -INFINITY), 1);
    EXPECT_STREQ(buf.data(), "-inf");
    EXPECT_EQ(ZUTA_ftoa(buf.data(), 30, 2, 'f', NAN), 1);
    EXPECT_STREQ(buf.data(), "nan");
}

TEST(ZutaStringUtf8, Stepping)
{
    // The literal is split because a hex escape takes as many hex digits as follow, and 'a' is
    // one. The characters start at bytes 0, 2 and 3, and the text ends at 6.
    const char *t = "\xC3\xA9" "a\xE2\x82\xAC";
    EXPECT_EQ(ZUTA_u8_strlen("\xC3\xA9" "a"), 2);
    EXPECT_EQ(ZUTA_u8_bytelen("\xC3\xA9" "a", 1), 2);
    EXPECT_EQ(ZUTA_u8_bytelen("\xC3\xA9" "a", 2), 3);
    // Asking for more characters than the text has gives 0, the same as asking for none.
    // ZUTA_u8_at instead stops at the terminating NUL.
    EXPECT_EQ(ZUTA_u8_bytelen("\xC3\xA9" "a", 3), 0);
    EXPECT_EQ(ZUTA_u8_bytelen("\xC3\xA9" "a", 0), 0);
    EXPECT_EQ(ZUTA_u8_at(t, 2), t + 3);
    EXPECT_EQ(ZUTA_u8_at(t, 0), t);
    EXPECT_EQ(ZUTA_u8_at(t, 9), t + 6);
    // The length comes from the lead byte alone: a lone 0xE2 reports 3 although the NUL follows at
    // once. Check that the bytes are there before using it to step.
    EXPECT_EQ(ZUTA_u8_seqlen("\xE2"), 3);
    EXPECT_EQ(ZUTA_u8_seqlen("\xFC"), 6);
    EXPECT_EQ(ZUTA_u8_seqlen("\x80"), 1);

    int i = 0;
    ZUTA_u8_inc(t, &i);
    EXPECT_EQ(i, 2);
    ZUTA_u8_inc(t, &i);
    EXPECT_EQ(i, 3);
    ZUTA_u8_inc(t, &i);
    EXPECT_EQ(i, 6);
    ZUTA_u8_dec(t, &i, 6);
    EXPECT_EQ(i, 3);
    ZUTA_u8_dec(t, &i, 6);
    EXPECT_EQ(i, 2);
    ZUTA_u8_dec(t, &i, 6);
    EXPECT_EQ(i, 0);
    ZUTA_u8_dec(t, &i, 6);
    // Stepping back from 0 gives -1, so a backward loop can end on a negative index. It must not
    // use the index before testing it.
    EXPECT_EQ(i, -1);
    i = 9;
    ZUTA_u8_dec(t, &i, 6); // beyond len: one byte back, nothing read
    EXPECT_EQ(i, 8);
    // At most three continuation bytes are stepped over, either way.
    const char *run = "a\x80\x80\x80\x80\x80";
    i = 0;
    ZUTA_u8_inc(run, &i);
    // One byte plus three continuation bytes take the index from 0 to 4. Backwards from 6 it moves
    // to 5 and then over three more, to 2.
    EXPECT_EQ(i, 4);
    i = 6;
    ZUTA_u8_dec(run, &i, 6);
    EXPECT_EQ(i, 2);
}

TEST(ZutaStringUtf8, CodePoints)
{
    uint32_t cp = 99;
    EXPECT_EQ(ZUTA_utf82unicode(&cp, "A"), 1);
    EXPECT_EQ(cp, 0x41u);
    EXPECT_EQ(ZUTA_utf82unicode(&cp, "\xC3\xA9"), 1);
    EXPECT_EQ(cp, 0xE9u);
    EXPECT_EQ(ZUTA_utf82unicode(&cp, "\xE2\x82\xAC"), 1);
    EXPECT_EQ(cp, 0x20ACu);
    EXPECT_EQ(ZUTA_utf82unicode(&cp, "\xF0\x9F\x98\x80"), 1);
    EXPECT_EQ(cp, 0x1F600u);
    cp = 99;
    // On failure the output is not uniform: a stray continuation byte or a cut two-byte sequence
    // stores 0, while a cut three-byte sequence leaves the old 99. Test the return value, not the
    // code point.
    EXPECT_EQ(ZUTA_utf82unicode(&cp, "\x80"), 0);
    EXPECT_EQ(cp, 0u);
    cp = 99;
    EXPECT_EQ(ZUTA_utf82unicode(&cp, "\xC3"), 0); // cut off by the NUL
    EXPECT_EQ(cp, 0u);
    cp = 99;
    EXPECT_EQ(ZUTA_utf82unicode(&cp, "\xE2\x82"), 0);
    EXPECT_EQ(cp, 99u);
    EXPECT_EQ(ZUTA_utf82unicode(&cp, "\xF8\x80\x80\x80\x80"), 0);
    EXPECT_EQ(cp, 99u);

    char out[8];
    memset(out, '#', sizeof out);
    EXPECT_EQ(ZUTA_unicode2utf8(0x20AC, out), 1);
    // Five bytes are written whatever the length of the character, and this also holds on failure,
    // so the output buffer needs at least five. The sixth must keep its '#'.
    EXPECT_EQ(std::string(out, 5), std::string("\xE2\x82\xAC\0\0", 5));
    EXPECT_EQ(out[5], '#');
    EXPECT_EQ(ZUTA_unicode2utf8(0x110000, out), 0);
    EXPECT_EQ(std::string(out, 5), std::string(5, '\0'));
    // The values stand on both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and
    // 0x800, 0xFFFF and 0x10000. Code point 0 is a special case, since strlen of its encoding is 0
    // while its sequence length is 1.
    for (uint32_t c : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        ASSERT_EQ(ZUTA_unicode2utf8(c, out), 1);
        cp = 12345;
        EXPECT_EQ(ZUTA_utf82unicode(&cp, out), 1);
        EXPECT_EQ(cp, c);
        EXPECT_EQ(ZUTA_u8_seqlen(out), c == 0 ? 1 : (int)strlen(out));
    }

    // The conversion goes from a Latin-1 byte to UTF-8, and the return value tells whether two
    // bytes were needed. For 0xE9 the top two bits give 0xC3 and the low six give 0xA9.
    EXPECT_EQ(ZUTA_utf82ISO88591('a', out), 0);
    EXPECT_EQ(std::string(out, 3), std::string("a\0\0", 3));
    EXPECT_EQ(ZUTA_utf82ISO88591(0xE9, out), 1);
    EXPECT_EQ(std::string(out, 3), std::string("\xC3\xA9\0", 3));
    EXPECT_EQ(ZUTA_utf82ISO88591(0xA0, out), 1);
    EXPECT_EQ(std::string(out, 3), std::string("\xC2\xA0\0", 3));
}

TEST(ZutaStringUtf8, CopiesStopAtTheNul)
{
    char out[8];
    EXPECT_EQ(ZUTA_next_utf8_char("\xE2\x82\xAC" "x", out), 3);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
    EXPECT_EQ(ZUTA_next_utf8_char("ab", out), 1);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(ZUTA_next_utf8_char("\x80\x80", out), 1);
    // An empty text also returns 1, so the count cannot serve as the end test of a loop. The
    // caller has to look for the NUL itself.
    EXPECT_EQ(ZUTA_next_utf8_char("", out), 1);
    EXPECT_STREQ(out, "");

    // A cut-off sequence at the end of an exactly sized heap block: ASan
    // reports any read past the NUL.
    for (const char *s : {"\xE2\x82", "\xF0", "\xFC\x80\x80", "x\xC3"}) {
        // The block includes the NUL but nothing behind it. A routine that believed the lead byte
        // would read past the end.
        size_t n = strlen(s) + 1;
        char *heap = new char[n];
        memcpy(heap, s, n);
        int k = ZUTA_next_utf8_char(heap, out);
        EXPECT_GE(k, 1);
        // The count covers just the bytes that were there: a lone 0xF0 announces four but can
        // yield no more than one.
        EXPECT_LE((size_t)k, strlen(heap));
        EXPECT_EQ(out[k], '\0');
        char dst[16];
        memset(dst, '#', sizeof dst);
        int c = ZUTA_utf8_strncpy(dst, heap, 16);
        EXPECT_LT((size_t)c, n);
        EXPECT_EQ(dst[c], '\0');
        int i = 0;
        int chars = ZUTA_u8_strlen(heap);
        EXPECT_GE(chars, 1);
        ZUTA_u8_inc(heap, &i);
        uint32_t cp;
        ZUTA_utf82unicode(&cp, heap);
        delete[] heap;
    }

    char dst[8];
    memset(dst, '#', sizeof dst);
    // Characters are copied whole or not at all. With room for 2, the 'a' fits but the two-byte
    // character would need 3, so one byte is copied and a NUL follows.
    EXPECT_EQ(ZUTA_utf8_strncpy(dst, "a\xC3\xA9" "b", 2), 1); // é does not fit
    EXPECT_EQ(std::string(dst, 2), std::string("a\0", 2));
    memset(dst, '#', sizeof dst);
    // When the copy fills the room exactly, the text is not terminated and the '#' at index 3
    // survives. Callers who need a string must keep a byte back and add the NUL.
    EXPECT_EQ(ZUTA_utf8_strncpy(dst, "a\xC3\xA9" "b", 3), 3); // exactly n: no NUL
    EXPECT_EQ(std::string(dst, 4), std::string("a\xC3\xA9#"));
    memset(dst, '#', sizeof dst);
    EXPECT_EQ(ZUTA_utf8_strncpy(dst, "ab", 8), 2);
    EXPECT_STREQ(dst, "ab");
}

TEST(ZutaStringUtf8, CheckUtf8)
{
    struct Case {
        const char *text;
        int len; // -1: strlen + 1, so that the NUL is inside
        int off;
        int code;
    };
    // The result is the offset of the first error, or -1 for valid text. If the announced sequence
    // is longer than what is left, the offset is its lead byte and the code counts the bytes left:
    // "ab\xE2\x82" gives 2 and 2. If a continuation is missing inside the length, the offset is
    // that place and the code counts the continuations still due: "\xF0\x9F\x98\x41" gives 3 and
    // 1.
    const Case cases[] = {
        {"abc", 3, -1, -1},
        {"abc", 0, -1, -1},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 10, -1, -1},
        {"ab", -1, 2, 1},             // the NUL
        {"a\x80", 2, 1, 1},           // a continuation where a character starts
        {"\xC1\x81", 2, 0, 1},        // overlong lead
        {"x\xFF", 2, 1, 2},
        {"\xE0\x9F\x80", 3, 0, 2},
        {"\xED\xA0\x80", 3, 0, 2},    // surrogate
        {"\xF0\x8F\x80\x80", 4, 0, 3},
        {"\xF4\x90\x80\x80", 4, 0, 3},
        {"\xF5\x80\x80\x80", 4, 0, 3},
        {"\xF8\x80", 2, 0, 2},        // announced 4, two bytes remain
        {"\xFC\x80\x80\x80\x80\x80", 6, 0, 5},
        {"ab\xE2\x82", 4, 2, 2},      // cut off by len
        {"ab\xF0", 3, 2, 1},
        {"\xE2\x41\x41", 3, 1, 2},    // the first continuation missing
        {"\xF0\x9F\x41\x41", 4, 2, 2},
        {"\xF0\x9F\x98\x41", 4, 3, 1},
        {"\xC3", -1, 1, 1},           // the NUL where a continuation is due
    };
    for (const Case &c : cases) {
        int len = c.len < 0 ? (int)strlen(c.text) + 1 : c.len;
        std::vector<char> heap(c.text, c.text + len); // exact size for ASan
        // The value 77 is not an expected code, so the check also proves that the code is set for
        // valid and empty text.
        int code = 77;
        int off = ZUTA_check_utf8(heap.data(), len, &code);
        EXPECT_EQ(off, c.off) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}
