// Feeds arbitrary bytes to the number parsers, formatters, scanners and
// UTF-8 helpers. The bounded functions get an exact-size copy without a NUL,
// so any read past the given length shows as a heap overflow.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Splits each input into two control bytes and a text, then runs the string library over that
// text: parsing, formatting, field scanning, copying and UTF-8. Besides provoking memory errors,
// it compares results that must agree, such as a number printed and parsed back or fields counted
// in different ways. A mismatch goes to _check, which traps so that the fuzzer records a crash.
// The numbers parsed first (a, fp and f) are the ones the formatters print later.
static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    const uint8_t sel = data[0];
    // Ranges from -2 (sel 0) to 10 (sel 12), so negative decimal counts are tried as well.
    int ndec = (int)(sel % 13) - 2;
    int bufsz = data[1] % 48;
    data += 2;
    size -= 2;
    int len = (int)size;
    std::vector<char> raw(data, data + size); // no NUL
    std::vector<char> str(data, data + size);
    str.push_back('\0');
    const char *t = raw.data();
    const char *z = str.data();

    int32_t a = ZUTA_atoi(t, len);
    ZUTA_atoisep(t, len, ',');
    int32_t fp = ZUTA_atoifp(t, len, ndec);
    // Lands within 255 of INT32_MAX or within 127 of INT32_MIN; sel moves the value inwards, so
    // this expression cannot overflow itself.
    const int wild = (sel & 0x80) ? INT32_MAX - sel : INT32_MIN + sel; // absurd decimals
    ZUTA_atoifp(t, len, wild);
    ZUTA_atoifp(t, len, 40);
    {
        int32_t v;
        int nd;
        ZUTA_unpack_noseq(t, len, wild, &v, &nd);
    }
    float f = ZUTA_atof(t, len);
    ZUTA_strfield_floats(t, len, 8, std::vector<float>(8).data());

    // Token by token through the whole text.
    const char *p = t;
    int guard = 0;
    while (p < t + len && guard++ <= len) {
        int32_t v;
        int nd;
        const char *q = ZUTA_unpack_noseq(p, (int)(t + len - p), ndec, &v, &nd);
        _check(q >= p && q <= t + len);
        // A call that consumes nothing would repeat for ever at the same place, so it ends the
        // walk.
        if (q == p)
            break;
        p = q;
    }

    // Formatting into a heap block of exactly bufsz bytes.
    char *out = (char *)malloc(bufsz ? (size_t)bufsz : 1);
    int ok = ZUTA_itoa(a, out, bufsz);
    if (ok) {
        _check(ZUTA_atoi(out, (int)strlen(out)) == a);
    }
    ZUTA_ftoa(out, bufsz, ndec * 2, (sel & 1) ? 'f' : 'e', f);
    ZUTA_ftoa(out, bufsz, 3, 'f', (float)fp / 1000.0f);
    free(out);
    char big[64];
    // Treats fp as thousandths: 1234 prints as 1.234 and must parse back to 1234, give or take 1
    // for rounding. The limits keep the value where a float still resolves thousandths.
    if (ZUTA_ftoa(big, sizeof big, 3, 'f', (float)fp / 1000.0f) && fp > -1000000 && fp < 1000000)
        _check(ZUTA_atoifp(big, (int)strlen(big), 3) - fp <= 1 && fp - ZUTA_atoifp(big, (int)strlen(big), 3) <= 1);

    // Scanners and fields.
    ZUTA_strlen_ws(t, len);
    ZUTA_strlen_nws(t, len);
    ZUTA_strlen_eol(t, len);
    ZUTA_strlen_equals(t, len);
    ZUTA_strlen_colon(t, len);
    ZUTA_strlen_comma(t, len);
    ZUTA_strlen_quote(t, len);
    ZUTA_strlen_char(t, len, sel);
    ZUTA_strlen_digit(t, len);
    ZUTA_strlen_nondigit(t, len);
    ZUTA_strnlen(t, len);
    ZUTA_strnchr(t, len, 'x');
    ZUTA_strnstr(t, len, "ab", 2);
    ZUTA_charcount(t, len, ' ');
    int nf = ZUTA_strfield_len(t, len);
    _check(nf == ZUTA_no_strings(t, len));
    int fl;
    int seen = 0;
    for (const char *s = ZUTA_strfield_next(t, len, t, &fl); s; s = ZUTA_strfield_next(t, len, s + fl, &fl))
        seen++;
    _check(seen == nf);
    // Fields count from zero, so nf - 1 is the last one and nf must already be absent.
    if (nf)
        _check(ZUTA_strfield(t, len, nf - 1, &fl) != NULL && ZUTA_strfield(t, len, nf, &fl) == NULL);
    char *d = ZUTA_strndup(t, len);
    ZUTA_free(d);
    std::vector<char> dst((size_t)len + 1);
    ZUTA_strcpy_ws(dst.data(), z, len);

    // UTF-8 over the NUL-terminated copy and over the bounded one.
    int code;
    int off = ZUTA_check_utf8(t, len, &code);
    _check(off >= -1 && off < len);
    int n8 = ZUTA_u8_strlen(z);
    ZUTA_u8_at(z, n8 / 2);
    ZUTA_u8_bytelen(z, n8);
    int i = (int)strlen(z);
    // Ends only if each call lowers i, so a decoder that stays put shows as a hang.
    while (i > 0)
        ZUTA_u8_dec(z, &i, (int)strlen(z));
    char ch[8];
    for (const char *s = z; *s; s += ZUTA_next_utf8_char(s, ch)) {
        uint32_t cp;
        char enc[5];
        if (ZUTA_utf82unicode(&cp, s) && cp && cp <= 0x10FFFF)
            _check(ZUTA_unicode2utf8(cp, enc) == 1);
    }
    std::vector<char> cp((size_t)bufsz + 1);
    int c = ZUTA_utf8_strncpy(cp.data(), z, bufsz);
    _check(c <= bufsz);
    ZUTA_strcmp_nocase(z, "Hello");
    return 0;
}
