/* Dynamic text: a byte array that always ends in a NUL. */
#include "zuta/dystr.h"

#include <string.h>

#include <string>

#include "zuta/ZUTA_string.h"

// Keeps text in a ZUTA_array of one-byte elements, where the text length is the element count less
// the closing NUL. The append calls turn their pieces into lengths with _piece and hand them to
// _append_n, which reserves once and then writes. Insert and delete clamp their positions to the
// text so that the NUL stays last, while clear and replace drop the NUL with the old text and must
// add a new one.
static inline uint32_t _len(const ZUTA_dystr *d) { return d->a->sz ? d->a->sz - 1 : 0; }

// NULL text counts as length 0 whatever len says, so a caller of the multi-piece appends can pass
// NULL for a piece it does not need.
static inline int _piece(const char *text, int len)
{
    if (!text)
        return 0;
    return len < 0 ? (int)strlen(text) : len;
}

/* Text that lies in our own storage would dangle when a growth moves it. */
static inline bool _inside(const ZUTA_dystr *d, const char *p)
{
    const ZUTA_array *a = d->a;
    // Tested against capacity, not size, because a growth moves the unused tail of the block too.
    return p && a->data && p >= a->data && p < a->data + a->capacity;
}

static int _terminate(ZUTA_array *a)
{
    if (a->sz)
        return 1;
    const char nul = 0;
    return ZUTA_array_append(a, &nul, 1);
}

ZUTA_dystr *ZUTA_dystr_newcustom(const char *text, int len, int step, int keep)
{
    ZUTA_dystr *d = (ZUTA_dystr *)ZUTA_malloc(sizeof *d);
    if (!d)
        return NULL;
    d->a = ZUTA_array_new(step < 1 ? 1 : (uint32_t)step, keep < 0 ? 0 : (uint32_t)keep, 1, 0);
    // A negative len is not measured here as it is in append: it gives an empty text.
    int room = len > 0 ? len : 0;
    int copied = text ? room : 0;
    const char nul = 0;
    // Room is kept for the copy, as much again, and the NUL: "abc" with len 3 reserves 7 bytes,
    // NULL with len 100 reserves 101 and stores just the NUL.
    if (!d->a || !ZUTA_array_extend(d->a, copied + room + 1) || !ZUTA_array_append(d->a, text, copied) ||
        !ZUTA_array_append(d->a, &nul, 1)) {
        ZUTA_array_delete(d->a);
        ZUTA_free(d);
        return NULL;
    }
    return d;
}

ZUTA_dystr *ZUTA_dystr_new(const char *text, int len) { return ZUTA_dystr_newcustom(text, len, 8, 256); }

void ZUTA_dystr_delete(ZUTA_dystr *d)
{
    if (!d)
        return;
    ZUTA_array_delete(d->a);
    ZUTA_free(d);
}

int ZUTA_dystr_sz(const ZUTA_dystr *d) { return d ? (int)_len(d) : 0; }

const char *ZUTA_dystr_cstr(const ZUTA_dystr *d) { return d ? d->a->data : NULL; }

/* Appends up to four pieces with one reservation: all or nothing. */
static int _append_n(ZUTA_dystr *d, int k, const char *const *t, const int *l)
{
    if (!d)
        return 0;
    std::string keep[4];
    const char *src[4];
    // 64 bits, since the sum of several int lengths can pass INT32_MAX before it is checked below.
    int64_t total = 0;
    for (int i = 0; i < k; i++) {
        src[i] = t[i];
        // The copy must be made before the reservation below, which may move the storage; keep[i]
        // then holds the bytes until the function returns.
        if (_inside(d, t[i])) {
            keep[i].assign(t[i], (size_t)l[i]);
            src[i] = keep[i].data();
        }
        total += l[i];
    }
    if (total > INT32_MAX || !ZUTA_array_extend(d->a, (int)total))
        return 0;
    for (int i = 0; i < k; i++)
        ZUTA_array_append_null(d->a, src[i], l[i]);
    return 1;
}

int ZUTA_dystr_append(ZUTA_dystr *d, const char *text, int len)
{
    const char *t[1] = {text};
    int l[1] = {_piece(text, len)};
    return _append_n(d, 1, t, l);
}

int ZUTA_dystr_append2(ZUTA_dystr *d, const char *t1, int l1, const char *t2, int l2)
{
    const char *t[2] = {t1, t2};
    int l[2] = {_piece(t1, l1), _piece(t2, l2)};
    return _append_n(d, 2, t, l);
}

int ZUTA_dystr_append3(ZUTA_dystr *d, const char *t1, int l1, const char *t2, int l2,
                       const char *t3, int l3)
{
    const char *t[3] = {t1, t2, t3};
    int l[3] = {_piece(t1, l1), _piece(t2, l2), _piece(t3, l3)};
    return _append_n(d, 3, t, l);
}

int ZUTA_dystr_append4(ZUTA_dystr *d, const char *t1, int l1, const char *t2, int l2,
                       const char *t3, int l3, const char *t4, int l4)
{
    const char *t[4] = {t1, t2, t3, t4};
    int l[4] = {_piece(t1, l1), _piece(t2, l2), _piece(t3, l3), _piece(t4, l4)};
    return _append_n(d, 4, t, l);
}

int ZUTA_dystr_appendint(ZUTA_dystr *d, int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and a NUL.
    char buf[31];
    if (!ZUTA_itoa(value, buf, sizeof buf))
        return 0;
    return ZUTA_dystr_append(d, buf, -1);
}

int ZUTA_dystr_append2intCR(ZUTA_dystr *d, const char *text, int len, int32_t value)
{
    int ok = ZUTA_dystr_append(d, text, len);
    // The steps run one after another even when an earlier one failed; the result is 1 only if all
    // three succeeded.
    ok &= ZUTA_dystr_appendint(d, value);
    ok &= ZUTA_dystr_append(d, "\n", 1);
    return ok;
}

int ZUTA_dystr_insert_range(ZUTA_dystr *d, const char *text, int len, int pos)
{
    if (!d || !text)
        return 0;
    // Unlike append, a given len is only an upper limit here: the piece ends at an earlier NUL.
    size_t n = len < 0 ? strlen(text) : strnlen(text, (size_t)len);
    std::string keep;
    if (_inside(d, text)) {
        keep.assign(text, n);
        text = keep.data();
    }
    // A negative pos turns into a huge unsigned value, so one comparison handles both ends: in
    // "hello", -1 and 9 both become 5, the index of the NUL.
    uint32_t p = (uint32_t)pos;
    if (p >= _len(d))
        p = _len(d);
    return ZUTA_array_insert_range(d->a, text, (int)n, (int)p);
}

int ZUTA_dystr_delete_range(ZUTA_dystr *d, int start, int n)
{
    if (!d)
        return 0;
    if (n < 1)
        return 1;
    // A negative start moves to 0 without shortening n, so start -2 with n 3 removes the first
    // three bytes.
    uint32_t s = start < 0 ? 0 : (uint32_t)start;
    if (s >= _len(d))
        return 1;
    uint32_t count = (uint32_t)n;
    // s is below the length here, so the subtraction cannot wrap, whereas s + count might. In
    // "hello", start 3 and n 10 give count 2, which leaves "hel" and its NUL.
    if (count > _len(d) - s)
        count = _len(d) - s;
    return ZUTA_array_delete_range(d->a, (int)s, (int)count);
}

int ZUTA_dystr_delete_upto(ZUTA_dystr *d, int n) { return ZUTA_dystr_delete_range(d, 0, n); }

int ZUTA_dystr_truncate(ZUTA_dystr *d, int n)
{
    if (!d)
        return 0;
    if (n < 0)
        n = 0;
    if ((uint32_t)n >= _len(d))
        return 1;
    if (n == 0)
        return ZUTA_dystr_clear(d);
    // Removes only text bytes, and the NUL slides down: "hello" cut to 2 deletes three bytes from
    // index 2.
    return ZUTA_array_delete_range(d->a, n, (int)(_len(d) - (uint32_t)n));
}

int ZUTA_dystr_clear(ZUTA_dystr *d)
{
    if (!d)
        return 0;
    ZUTA_array_clear(d->a);
    return _terminate(d->a);
}

int ZUTA_dystr_replace(ZUTA_dystr *d, const char *text, int len)
{
    if (!d)
        return 0;
    int n = _piece(text, len);
    if (!ZUTA_array_replace(d->a, text, n))
        return 0;
    const char nul = 0;
    return ZUTA_array_append(d->a, &nul, 1);
}

const char *ZUTA_dystr_readline(ZUTA_dystr *d, const char *text)
{
    if (!d || !text)
        return text;
    ZUTA_dystr_clear(d);
    int n = ZUTA_strlen_eol(text, -1);
    // Only a '\n' is stepped over. If n stops at the text's NUL, the returned pointer stays on it,
    // so a reading loop has to test for that NUL.
    if (text[n] == '\n')
        n++;
    ZUTA_dystr_append(d, text, n);
    return text + n;
}

int ZUTA_dystr_asciilower(ZUTA_dystr *d)
{
    if (!d)
        return 0;
    ZUTA_asciilower(d->a->data);
    return 1;
}

int ZUTA_dystr_asciiupper(ZUTA_dystr *d)
{
    if (!d)
        return 0;
    ZUTA_asciiupper(d->a->data);
    return 1;
}

int ZUTA_dystr_asciireplace(ZUTA_dystr *d, char from, char to)
{
    if (!d)
        return 0;
    // The casts keep bytes of 128 and above in the range 128 to 255 where char is signed.
    ZUTA_asciireplace(d->a->data, (unsigned char)from, (unsigned char)to);
    return 1;
}
