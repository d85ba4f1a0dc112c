/* Character sets and text helpers shared by every scanner of the engine.
   Everything here works on bytes as unsigned values, stops at the first
   NUL and at the caller's bound, and allocates nothing but ZUTA_strndup. */
#include "zuta/ZUTA_string.h"

#include "zuta/array.h"

#include <math.h>
#include <string.h>

// Scans, splits, converts and copies byte text. The strlen variants share _run and differ in their
// stop test; the field functions share _next_field, each resuming at the start plus length of the
// field before. The number readers work on such a field and report no errors, so unusable text
// comes out as zero. The UTF-8 helpers step by lead and continuation bytes, and ZUTA_check_utf8 is
// the one that tests whether a sequence is well formed. What a negative length means differs
// between functions: some take it as no bound, others as empty.
const char *ZUTA_EMPTY_STRING = "";
const char *ZUTA_WSPACE = " \n\t\r";
const char *ZUTA_EOL = "\n";
const char *ZUTA_QUOTE = "\"'";
const char *ZUTA_HYPHEN = "-";

const unsigned char trailingBytesForUTF8[256] = {
#define R16(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
    R16(0), R16(0), R16(0), R16(0), R16(0), R16(0), R16(0), R16(0), /* 00-7F */
    R16(0), R16(0), R16(0), R16(0),                                 /* 80-BF */
    R16(1), R16(1),                                                 /* C0-DF */
    R16(2),                                                         /* E0-EF */
    3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5                  /* F0-FF */
#undef R16
};

static inline unsigned char _u(char c) { return (unsigned char)c; }

static inline bool _in_set(const char *set, int c)
{
    // Accepts a plain char that was sign-extended as well as its unsigned value. NUL is ruled out
    // first and so belongs to no set.
    c &= 0xFF;
    if (c == 0)
        return false;
    for (; *set; set++)
        if (_u(*set) == c)
            return true;
    return false;
}

// The same four characters as ZUTA_WSPACE, spelled out for the inner loops; the two must change
// together.
static inline bool _ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
static inline bool _digit(char c) { return c >= '0' && c <= '9'; }
// A continuation byte has the form 10xxxxxx. NUL does not, so loops that run on this test stop at
// the terminator.
static inline bool _cont(char c) { return (_u(c) & 0xC0) == 0x80; }

int ZUTA_is_whitespace(int c) { return _in_set(ZUTA_WSPACE, c) ? 1 : 0; }
int ZUTA_is_quote(int c) { return _in_set(ZUTA_QUOTE, c) ? 1 : 0; }
int ZUTA_is_eol(int c) { return _in_set(ZUTA_EOL, c) ? 1 : 0; }
// Hands back the quote itself, ready to be passed to ZUTA_strlen_char to find the closing one.
int ZUTA_is_matching_quote(int c) { return _in_set(ZUTA_QUOTE, c) ? c : 0; }

/* Leading run of bytes for which stop() is false, within max and the NUL. */
template <typename Stop>
static int _run(const char *text, int max, bool neg_unbounded, Stop stop)
{
    if (!text)
        return 0;
    // A max of 0 gives 0 in any case; a negative max gives 0 too unless the caller declared it
    // unbounded.
    if (max < 1 && !(neg_unbounded && max < 0))
        return 0;
    int n = 0;
    // The bound is tested before the byte is read, so text without a NUL is fine as long as max is
    // right.
    while ((max < 0 || n < max) && text[n] && !stop(text[n]))
        n++;
    return n;
}

int ZUTA_strlen_ws(const char *text, int max)
{
    // Length of the leading whitespace: " \tab" gives 2. The next function is its counterpart and
    // measures up to the first whitespace.
    return _run(text, max, false, [](char c) { return !_ws(c); });
}

int ZUTA_strlen_nws(const char *text, int max)
{
    return _run(text, max, false, [](char c) { return _ws(c); });
}

int ZUTA_strlen_eol(const char *text, int max)
{
    // A text without a newline gives its whole length, so the caller has to look at the byte there
    // to tell the cases apart. The same goes for the separator variants below.
    return _run(text, max, true, [](char c) { return c == '\n'; });
}

int ZUTA_strlen_equals(const char *text, int max)
{
    return _run(text, max, false, [](char c) { return c == '='; });
}

int ZUTA_strlen_colon(const char *text, int max)
{
    return _run(text, max, false, [](char c) { return c == ':'; });
}

int ZUTA_strlen_comma(const char *text, int max)
{
    return _run(text, max, false, [](char c) { return c == ','; });
}

int ZUTA_strlen_quote(const char *text, int max)
{
    // Stops at either kind of quote; use ZUTA_strlen_char when a string in one kind may contain
    // the other.
    return _run(text, max, true, [](char c) { return c == '"' || c == '\''; });
}

int ZUTA_strlen_char(const char *text, int max, int c)
{
    unsigned char b = (unsigned char)c;
    return _run(text, max, true, [b](char x) { return _u(x) == b; });
}

int ZUTA_strlen_digit(const char *text, int max)
{
    // Length up to the first digit, so "ab12" gives 2 and "12ab" gives 0.
    return _run(text, max, false, [](char c) { return _digit(c); });
}

int ZUTA_strlen_nondigit(const char *text, int max)
{
    // Length up to the first non-digit, that is the leading run of digits: "12ab" gives 2.
    return _run(text, max, false, [](char c) { return !_digit(c); });
}

int ZUTA_strnlen(const char *text, int max)
{
    if (!text)
        return 0;
    if (max < 0)
        return (int)strlen(text);
    int n = 0;
    while (n < max && text[n])
        n++;
    return n;
}

char *ZUTA_strndup(const char *text, int len)
{
    // NULL text is treated as length 0 and still gets an allocation; a negative len takes the
    // whole text. The caller owns the result.
    int n = text ? ZUTA_strnlen(text, len) : 0;
    char *s = (char *)ZUTA_malloc((size_t)n + 1);
    if (s && n)
        memcpy(s, text, (size_t)n);
    return s;
}

char *ZUTA_strnchr(const char *text, int len, int c)
{
    if (!text)
        return NULL;
    unsigned char b = (unsigned char)c;
    // Looks at exactly len bytes and does not stop at a NUL, so c may be 0 and len must not exceed
    // the readable bytes.
    for (int i = 0; i < len; i++)
        if (_u(text[i]) == b)
            return (char *)text + i;
    return NULL;
}

char *ZUTA_strnstr(const char *haystack, int haylen, const char *needle, int nlen)
{
    // A NULL or empty needle matches at the start, which returns NULL if the haystack is NULL.
    if (!needle)
        return (char *)haystack;
    if (nlen < 0)
        nlen = (int)strlen(needle);
    if (nlen == 0)
        return (char *)haystack;
    if (!haystack || haylen < nlen)
        return NULL;
    // The last start leaves room for the whole needle: with haylen 5 and nlen 2, p runs from 0 to
    // 3.
    for (int p = 0; p <= haylen - nlen; p++)
        if (strncmp(haystack + p, needle, (size_t)nlen) == 0)
            return (char *)haystack + p;
    return NULL;
}

int ZUTA_strcpy_ws(char *dst, const char *src, int max)
{
    if (!dst)
        return 0;
    int n = (src && max >= 1) ? ZUTA_strlen_nws(src, max) : 0;
    if (n)
        memcpy(dst, src, (size_t)n);
    // Written at dst[n] with n up to max, so dst needs max + 1 bytes.
    dst[n] = '\0';
    return n;
}

int ZUTA_strcmp_nocase(const char *a, const char *b)
{
    if (!a || !b)
        return 0;
    size_t i = 0;
    for (; a[i] && b[i]; i++) {
        int d = _u(a[i]) - _u(b[i]);
        // Bytes match when they are equal or 32 apart, the distance from 'A' (65) to 'a' (97). The
        // test is not limited to letters.
        if (d != 0 && d != 32 && d != -32)
            return 0;
    }
    // The loop ended because at least one text did; equality here means both did. The result is 1
    // for a match, unlike strcmp.
    return a[i] == b[i] ? 1 : 0;
}

int ZUTA_charcount(const char *text, int len, int c)
{
    if (!text)
        return 0;
    unsigned char b = (unsigned char)c;
    int n = 0;
    for (int i = 0; (len < 0 || i < len) && text[i]; i++)
        if (_u(text[i]) == b)
            n++;
    return n;
}

void ZUTA_asciilower(char *text)
{
    for (; text && *text; text++)
        if (*text >= 'A' && *text <= 'Z')
            *text = (char)(*text + 32);
}

void ZUTA_asciiupper(char *text)
{
    for (; text && *text; text++)
        if (*text >= 'a' && *text <= 'z')
            *text = (char)(*text - 32);
}

void ZUTA_asciireplace(char *text, int from, int to)
{
    unsigned char f = (unsigned char)from;
    for (; text && *text; text++)
        if (_u(*text) == f)
            *text = (char)to;
}

/* ---- fields ---- */

static inline int _bound(const char *text, int len)
{
    return len < 0 ? (int)strlen(text) : len;
}

/* Next field at or after byte i; returns its start or -1, sets its length. */
static int _next_field(const char *text, int len, int i, int *flen)
{
    // In "ab  cd" from byte 2 this skips to 4, and the result is start 4 with length 2. Callers
    // resume at start + length, where the next separator or the end is.
    while (i < len && text[i] && _ws(text[i]))
        i++;
    if (i >= len || !text[i]) {
        *flen = 0;
        return -1;
    }
    int s = i;
    while (i < len && text[i] && !_ws(text[i]))
        i++;
    *flen = i - s;
    return s;
}

int ZUTA_no_strings(const char *text, int len)
{
    // Here a negative len means no fields; ZUTA_strfield_len is the form that measures the text
    // first.
    if (!text || len < 1)
        return 0;
    int n = 0, flen = 0, i = 0, s;
    while ((s = _next_field(text, len, i, &flen)) >= 0) {
        n++;
        i = s + flen;
    }
    return n;
}

const char *ZUTA_strfield(const char *text, int len, int n, int *flen)
{
    int fl = 0;
    if (flen)
        *flen = 0;
    if (!text || n < 0)
        return NULL;
    len = _bound(text, len);
    int i = 0, s;
    while ((s = _next_field(text, len, i, &fl)) >= 0) {
        // Fields count from 0: in "a bb c", n 1 gives the field at byte 2 with length 2. Each call
        // scans from the beginning, so use ZUTA_strfield_next to walk a long text.
        if (n-- == 0) {
            if (flen)
                *flen = fl;
            return text + s;
        }
        i = s + fl;
    }
    return NULL;
}

const char *ZUTA_strfield_next(const char *text, int len, const char *p, int *flen)
{
    int fl = 0;
    if (flen)
        *flen = 0;
    if (!text)
        return NULL;
    len = _bound(text, len);
    // p is where to resume, normally the previous field plus its length. Passing the start of a
    // field returns that field again, and a p inside one returns the rest of it.
    long off = p ? (long)(p - text) : 0;
    if (off < 0)
        off = 0;
    if (off >= len)
        return NULL;
    int s = _next_field(text, len, (int)off, &fl);
    if (s < 0)
        return NULL;
    if (flen)
        *flen = fl;
    return text + s;
}

int ZUTA_strfield_len(const char *text, int len)
{
    if (!text)
        return 0;
    return ZUTA_no_strings(text, _bound(text, len));
}

int ZUTA_strfield_floats(const char *text, int len, int max, float *out)
{
    if (!text || !out)
        return 0;
    len = _bound(text, len);
    int n = 0, fl = 0, i = 0, s;
    while (n < max && (s = _next_field(text, len, i, &fl)) >= 0) {
        // A field without digits is stored as 0 and still counted, so the result tells how many
        // fields were read, not how many were numbers.
        out[n++] = ZUTA_atof(text + s, fl);
        i = s + fl;
    }
    return n;
}

/* ---- numbers ---- */

/* Whitespace, then '-' (optionally followed by '+') or '+'. */
static int _skip_ws_sign(const char *text, int len, int i, bool *neg)
{
    while (i < len && text[i] && _ws(text[i]))
        i++;
    *neg = false;
    if (i < len && text[i] == '-') {
        *neg = true;
        i++;
        // So "-+5" is read as -5, while in "+-5" the minus stays behind and ends the number before
        // its first digit.
        if (i < len && text[i] == '+')
            i++;
    } else if (i < len && text[i] == '+') {
        i++;
    }
    return i;
}

int32_t ZUTA_atoi(const char *text, int len)
{
    if (!text || len < 1)
        return 0;
    bool neg;
    int i = _skip_ws_sign(text, len, 0, &neg);
    // No digit right after the sign gives 0, which the caller cannot tell from a real zero.
    if (i >= len || !_digit(text[i]))
        return 0;
    uint32_t v = 0; /* the stored data rely on 32-bit wrap-around here */
    for (; i < len && _digit(text[i]); i++)
        v = v * 10u + (uint32_t)(text[i] - '0');
    // Negated as unsigned, so that INT32_MIN comes out without signed overflow.
    return (int32_t)(neg ? 0u - v : v);
}

int32_t ZUTA_atoisep(const char *text, int len, int sep)
{
    if (!text || len < 1)
        return 0;
    bool neg;
    int i = _skip_ws_sign(text, len, 0, &neg);
    unsigned char s = (unsigned char)sep;
    uint32_t v = 0;
    for (; i < len && text[i]; i++) {
        // The separator is skipped wherever it occurs, with no check of the grouping: "1,234,567"
        // with ',' gives 1234567.
        if (_u(text[i]) == s)
            continue;
        if (!_digit(text[i]))
            break;
        v = v * 10u + (uint32_t)(text[i] - '0');
    }
    return (int32_t)(neg ? 0u - v : v);
}

int32_t ZUTA_atoifp(const char *text, int len, int ndec)
{
    if (!text || len < 1)
        return 0;
    // The result is the number times 10^ndec, cut toward zero: "3.14159" with ndec 2 gives 314,
    // "-2.5" with ndec 3 gives -2500, and "12345" with ndec -2 gives 123.
    bool neg;
    int i = _skip_ws_sign(text, len, 0, &neg);
    /* Exact accumulation: decimals beyond ndec are dropped (the same as the
       truncating division), integer digits past 10^17 only counted. */
    const int64_t big = 100000000000000000LL;
    int64_t acc = 0;
    int kept = 0;  /* decimals taken */
    int s = 0;     /* integer digits after the first non-zero one */
    int extra = 0; /* integer digits not accumulated */
    bool nonzero = false, indec = false;
    for (; i < len && text[i]; i++) {
        char c = text[i];
        if (_digit(c)) {
            int dg = c - '0';
            if (!indec) {
                // Leading zeros do not count: "0012" gives s = 1, one less than its significant
                // integer digits.
                if (nonzero)
                    s++;
                if (dg)
                    nonzero = true;
                // Below 10^17 one more digit keeps acc under 10^18, well within 64 bits.
                if (acc < big)
                    acc = acc * 10 + dg;
                else
                    extra++;
            } else if (kept < ndec && acc < big) {
                acc = acc * 10 + dg;
                kept++;
            }
        } else if (c == '.' && !indec && i + 1 < len) {
            indec = true;
        } else {
            break;
        }
    }
    const int32_t clamp = neg ? -999999999 : 999999999;
    // The result would need more than ten digits: "12345" with ndec 6 has s = 4, and 4 + 6 reaches
    // the limit. This also bounds the multiplications that follow.
    if ((int64_t)s + ndec >= 10)
        return clamp;
    if (ndec >= 0) {
        for (int k = kept; k < ndec; k++)
            acc *= 10; /* < 10^10 here: s + ndec < 10 */
    } else {
        int64_t k = -(int64_t)ndec;
        // The digits that were only counted must be among those the division removes; otherwise
        // the true value cannot be formed from acc.
        if (k < extra)
            return clamp;
        for (k -= extra; k > 0 && acc; k--)
            acc /= 10;
    }
    if (acc > 2147483647LL) {
        // The one magnitude above INT32_MAX that still fits, and only with a minus sign. Other
        // values that pass it become the clamp of 999999999 with the sign of the input.
        if (neg && acc == 2147483648LL)
            return INT32_MIN;
        return clamp;
    }
    return (int32_t)(neg ? -acc : acc);
}

const char *ZUTA_unpack_noseq(const char *text, int len, int ndec, int32_t *value, int *nodigits)
{
    // Stand in for outputs the caller does not want, so the code below can write without testing.
    int32_t dummy_v;
    int dummy_n;
    if (!value)
        value = &dummy_v;
    if (!nodigits)
        nodigits = &dummy_n;
    *value = 0;
    *nodigits = 1;
    if (!text || len < 1)
        return text;
    int i = 0;
    while (i < len && text[i] && _ws(text[i]))
        i++;
    if (i >= len || !text[i])
        return text + i;
    uint32_t v = 0; /* wraps, as the converters always did */
    // 0 before the point, 1 at it, then one more for each decimal kept, so k <= ndec admits
    // exactly ndec decimals.
    int k = 0;
    bool neg = false;
    for (; i < len && text[i] && !_ws(text[i]); i++) {
        char c = text[i];
        if (c == '.') {
            k = 1;
        } else if (c == '-') {
            neg = true;
        } else if (_digit(c)) {
            // A digit past the wanted decimals leaves nodigits alone: ".5" with ndec 0 still
            // reports no digits. Bytes other than digits, point and minus are passed over.
            if (k <= ndec) {
                v = v * 10u + (uint32_t)(c - '0');
                *nodigits = 0;
                if (k >= 1)
                    k++;
            }
        }
    }
    if (neg)
        v = 0u - v;
    // Supplies the decimals the text did not have. With ndec 2, "1.5" ends with k = 2 and is
    // multiplied once to 150; "7" has k = 0 and is multiplied twice to 700.
    for (int j = k > 1 ? k : 1; j <= ndec && v; j++)
        v *= 10u;
    *value = (int32_t)v;
    while (i < len && text[i] && _ws(text[i]))
        i++;
    // Points at the next field or the end of the text, so the result can be passed straight into
    // the next call.
    return text + i;
}

float ZUTA_atof(const char *text, int len)
{
    if (!text || len < 1)
        return 0.0f;
    /* Digits that would overflow the 32-bit mantissa are dropped: after the
       point they no longer count as decimals, before it they scale by ten.
       Every text that fitted gives the value it always gave. */
    int32_t m = 0;
    int dec = 0, scale = 0, dropped = 0;
    bool neg = false, full = false;
    for (int i = 0; i < len && text[i] && !_ws(text[i]); i++) {
        char c = text[i];
        if (c == '.') {
            /* only the last point makes decimals: digits dropped after an
               earlier one were integer digits after all */
            scale += dropped;
            dropped = 0;
            // Starts at 1 to record that a point was seen; the number of decimals is therefore dec
            // - 1.
            dec = 1;
        } else if (c == '-') {
            neg = true;
        } else if (_digit(c)) {
            int dg = c - '0';
            // Tests that m * 10 + dg fits before computing it. Once a digit is refused, full keeps
            // later ones out too, or a small digit could slip in after a gap.
            if (!full && m <= (INT32_MAX - dg) / 10) {
                m = m * 10 + dg;
                if (dec)
                    dec++;
            } else {
                full = true;
                if (!dec)
                    scale++;
                else
                    dropped++;
            }
        }
    }
    int d = dec ? dec - 1 : 0;
    // The mantissa is rounded to float first and divided in double. Reordering these steps could
    // change the last bit of a result. "2.50" has m = 250 and d = 2.
    float fm = (float)(neg ? -m : m);
    double r = (double)fm / pow(10.0, (double)d);
    if (scale)
        r *= pow(10.0, (double)scale);
    return (float)r;
}

/* Writes "TO_SHORT" (or the given message) only where it fits whole. */
static int _refuse(char *buffer, int size, const char *msg)
{
    if (buffer && size > 0) {
        size_t n = strlen(msg);
        // The terminator has to fit too: the 8 characters of "TO_SHORT" need a size of at least 9.
        // Otherwise the buffer gets an empty string.
        if ((size_t)size > n)
            memcpy(buffer, msg, n + 1);
        else
            buffer[0] = '\0';
    }
    return 0;
}

int ZUTA_itoa(int32_t value, char *buffer, int size)
{
    // The 30 bytes are required whatever the value, so a call does not succeed or fail depending
    // on the number.
    if (!buffer || size < 30)
        return _refuse(buffer, size, "TO_SHORT");
    char tmp[16];
    int n = 0;
    // Negation in unsigned arithmetic gives INT32_MIN its magnitude 2147483648.
    uint32_t u = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    // Runs at least once, so 0 is written as "0". The digits come out lowest first and are
    // reversed below.
    do {
        tmp[n++] = (char)('0' + u % 10u);
        u /= 10u;
    } while (u);
    int o = 0;
    if (value < 0)
        buffer[o++] = '-';
    while (n)
        buffer[o++] = tmp[--n];
    buffer[o] = '\0';
    return 1;
}

int ZUTA_ftoa(char *buffer, int size, int precision, char format, float value)
{
    if (!buffer || size < 30)
        return _refuse(buffer, size, "TO_SHORT");
    /* Built in a local buffer first: fixed format of large magnitudes and
       high precisions can be longer than the caller's room. */
    char out[160];
    int o = 0;
    if (isnan(value)) {
        memcpy(buffer, "nan", 4);
        return 1;
    }
    if (isinf(value)) {
        memcpy(buffer, value < 0 ? "-inf" : "inf", value < 0 ? 5 : 4);
        return 1;
    }
    // Digits to print: one before the point plus precision, limited to 23, with 7 for a precision
    // below 1.
    int n = precision >= 22 ? 23 : precision >= 1 ? precision + 1 : 7;
    bool fixed = format == 'f' || format == 'F';
    float v = value;
    if (v < 0) {
        out[o++] = '-';
        v = -v;
    }
    int e = 0;
    // Zero must skip this, as multiplying it by ten would never reach 1. Otherwise v ends up in
    // [1, 10) with e as its decimal exponent.
    if (v > 0) {
        while (v < 1) {
            v *= 10;
            e--;
        }
        while (v >= 10) {
            v /= 10;
            e++;
        }
    }
    if (fixed)
        n += e;
    double r = (!fixed || n >= 2) ? pow(10.0, (double)-(n - 1)) : 1.0;
    // Adds half a unit of the last printed digit, since the digit loop only cuts off.
    v = (float)((double)v + r / 2);
    // Rounding carried into a new digit: 9.99 with precision 1 becomes 10.04, so v restarts at 1
    // with e raised by one.
    if (v >= 10) {
        v = 1;
        e++;
        if (fixed)
            n++; /* keep the asked number of decimals after a carry */
    }
    if (fixed && e < 0) {
        out[o++] = '0';
        out[o++] = '.';
        // Even the first significant digit lies beyond the asked decimals. Precision 2 with e = -5
        // gives n = -2, e becomes -3 and the text is "0.00".
        if (n < 0)
            e -= n;
        for (int z = 0; z < -e - 1; z++)
            out[o++] = '0';
    }
    for (int k = 0; k < n; k++) {
        int dg = (int)v;
        // Float error in the repeated multiplication can push v slightly out of range; without the
        // limits a character other than a digit could be written.
        if (dg < 0)
            dg = 0;
        if (dg > 9)
            dg = 9;
        out[o++] = (char)('0' + dg);
        v = (v - (float)dg) * 10;
        // In fixed format the point follows the digit of index e, the last integer digit;
        // otherwise it follows the first digit.
        if ((fixed && k == e) || (!fixed && k == 0))
            out[o++] = '.';
    }
    // An exponent of 0 is left out, so 1.5 has no "E" part.
    if (!fixed && e != 0) {
        out[o++] = 'E';
        if (e < 0)
            out[o++] = '-';
        char tmp[12];
        int t = 0;
        for (int a = e < 0 ? -e : e; a; a /= 10)
            tmp[t++] = (char)('0' + a % 10);
        while (t)
            out[o++] = tmp[--t];
    }
    if (o + 1 > size)
        return _refuse(buffer, size, "OVERFLOW");
    memcpy(buffer, out, (size_t)o);
    buffer[o] = '\0';
    return 1;
}

/* ---- UTF-8 ---- */

int ZUTA_u8_seqlen(const char *p)
{
    // The length the lead byte announces, not what is present: 0xE2 gives 3. A stray continuation
    // byte gives 1, so a caller moves on in any case.
    return p ? 1 + trailingBytesForUTF8[_u(*p)] : 1;
}

void ZUTA_u8_inc(const char *text, int *i)
{
    if (!text || !i)
        return;
    if (!text[*i]) {
        (*i)++; /* step over a NUL without looking beyond it */
        return;
    }
    (*i)++;
    // Goes by the bytes found rather than by the lead byte, so a sequence cut short does not
    // swallow the character after it.
    for (int k = 0; k < 3 && _cont(text[*i]); k++)
        (*i)++;
}

void ZUTA_u8_dec(const char *text, int *i, int len)
{
    if (!i)
        return;
    // At 0 this gives -1, which lets a backward loop end on a negative index.
    if (!text || *i < 1 || *i > len) {
        (*i)--;
        return;
    }
    // Goes back at most four bytes and not below 0, so a long run of continuation bytes is left in
    // steps.
    int lim = *i - 4 < 0 ? 0 : *i - 4;
    (*i)--;
    while (*i > lim && _cont(text[*i]))
        (*i)--;
}

int ZUTA_u8_strlen(const char *text)
{
    if (!text)
        return 0;
    int n = 0, i = 0;
    while (text[i]) {
        ZUTA_u8_inc(text, &i);
        n++;
    }
    return n;
}

const char *ZUTA_u8_at(const char *text, int n)
{
    if (!text)
        return NULL;
    int i = 0;
    // A text shorter than n characters gives a pointer to its terminator, not NULL.
    for (; n > 0 && text[i]; n--)
        ZUTA_u8_inc(text, &i);
    return text + i;
}

int ZUTA_u8_bytelen(const char *text, int n)
{
    if (!text || n < 1)
        return 0;
    int i = 0;
    for (; n > 0; n--) {
        // Unlike ZUTA_u8_at, too few characters give 0 here, not the length of what there is.
        if (!text[i])
            return 0;
        ZUTA_u8_inc(text, &i);
    }
    return i;
}

int ZUTA_utf82unicode(uint32_t *cp, const char *p)
{
    if (!cp || !p)
        return 0;
    unsigned char c = _u(p[0]);
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if (c < 0xC0) {
        *cp = 0;
        return 0;
    }
    int n = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : -1;
    // Lead bytes from 0xF8 on fail without touching *cp, so the return value has to be checked
    // before *cp is used.
    if (n < 0)
        return 0;
    // Keeps the payload bits of the lead byte, 5, 4 or 3 of them. For E2 82 AC v goes from 2 to
    // 0x82 and then to 0x20AC.
    uint32_t v = c & (0x3Fu >> n);
    for (int k = 1; k <= n; k++) {
        if (!_cont(p[k])) { /* also stops at the NUL */
            if (n == 1)
                *cp = 0;
            return 0;
        }
        v = (v << 6) | (_u(p[k]) & 0x3Fu);
    }
    *cp = v;
    return 1;
}

int ZUTA_unicode2utf8(uint32_t cp, char *out)
{
    if (!out)
        return 0;
    // out needs 5 bytes: up to four for the character, and the cleared rest ends it. A code point
    // above 0x10FFFF leaves it empty.
    memset(out, 0, 5);
    if (cp < 0x80) {
        out[0] = (char)cp;
    } else if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        out[0] = (char)(0xF0 | (cp >> 18));
        out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
        out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[3] = (char)(0x80 | (cp & 0x3F));
    } else {
        return 0;
    }
    return 1;
}

int ZUTA_utf82ISO88591(int byte, char *out)
{
    if (!out)
        return 0;
    memset(out, 0, 3);
    unsigned char b = (unsigned char)byte;
    if (b < 0x80) {
        out[0] = (char)b;
        // ASCII is stored but returns 0; 1 is returned when two bytes were made.
        return 0;
    }
    /* The UTF-8 form of the ISO-8859-1 character b. */
    out[0] = (char)(b < 0xC0 ? 0xC2 : 0xC3);
    // 0xE9 becomes C3 A9. The lower half keeps its value as the second byte, the upper half drops
    // 0x40.
    out[1] = (char)(b < 0xC0 ? b : b - 0x40);
    return 1;
}

int ZUTA_next_utf8_char(const char *text, char *out)
{
    if (!out)
        return 0;
    if (!text) {
        out[0] = '\0';
        return 0;
    }
    // Can be as much as 6, so out needs room for 7 bytes with the terminator.
    int want = ZUTA_u8_seqlen(text);
    int n = 1;
    out[0] = text[0];
    /* The announced bytes are taken unchecked, but never the NUL. */
    while (text[0] && n < want && text[n]) {
        out[n] = text[n];
        n++;
    }
    out[n] = '\0';
    return n;
}

int ZUTA_utf8_strncpy(char *dst, const char *src, int n)
{
    if (!dst || !src || n < 1)
        return 0;
    int i = 0;
    while (src[i]) {
        int l = ZUTA_u8_seqlen(src + i);
        // Stops before a character that does not fit whole. With n 4, "a" and two 2-byte
        // characters copy 3 bytes.
        if (i + l > n)
            break;
        int k = 1;
        while (k < l && src[i + k]) /* a sequence cut off by the NUL ends the copy */
            k++;
        if (k < l)
            break;
        memcpy(dst + i, src + i, (size_t)l);
        i += l;
    }
    // No terminator is written when the copied bytes fill n exactly, so the caller must go by the
    // returned length.
    if (i < n)
        dst[i] = '\0';
    return i;
}

int ZUTA_check_utf8(const char *text, int len, int *code)
{
    int dummy;
    if (!code)
        code = &dummy;
    *code = -1;
    if (!text || len < 1)
        return -1;
    int i = 0;
    // The result is the offset of the first bad byte, or -1 when the text is well formed. *code
    // then tells about how many bytes the fault covers.
    while (i < len) {
        unsigned char c = _u(text[i]);
        if (c < 0x80) {
            // A NUL inside the given length is an error here, not the end of the text.
            if (c == 0) {
                *code = 1;
                return i;
            }
            i++;
            continue;
        }
        // Covers stray continuation bytes as well as C0 and C1, which could only begin overlong
        // forms.
        if (c < 0xC2) {
            *code = 1;
            return i;
        }
        if (c == 0xFF) {
            *code = 2;
            return i;
        }
        int n = trailingBytesForUTF8[c];
        int remain = len - i;
        // The last byte of the sequence, at i + n, must lie before len. Testing this first makes
        // the reads below stay in bounds.
        if (c >= 0xF5 || i + n >= len) {
            *code = n < remain ? n : remain;
            return i;
        }
        unsigned char c2 = _u(text[i + 1]);
        // After E0 a small second byte would be an overlong form; after ED a large one would be a
        // surrogate.
        if ((c == 0xE0 && c2 < 0xA0) || (c == 0xED && c2 > 0x9F)) {
            *code = 2;
            return i;
        }
        // The same limits for four bytes: F0 must not be overlong, and F4 must not go above
        // 0x10FFFF.
        if ((c == 0xF0 && c2 < 0x90) || (c == 0xF4 && c2 > 0x8F)) {
            *code = 3;
            return i;
        }
        for (int k = 1; k <= n; k++) {
            // The offset returned is that of the offending byte, not of the lead. For E2 82 41 it
            // is i + 2 with code 1, the number of continuation bytes still expected.
            if (!_cont(text[i + k])) {
                *code = n - k + 1;
                return i + k;
            }
        }
        i += n + 1;
    }
    return -1;
}
