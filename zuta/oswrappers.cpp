/* File and clock conveniences; the only place the library reads blocks. */
#include "zuta/oswrappers.h"

#include <string.h>
#include <time.h>

// Wraps stdio and the clock so that missing arguments and failed calls come back as plain return
// values. The functions share no state apart from the position of the stream they are given.
size_t ZUTA_fread(void *buf, size_t size, size_t n, FILE *stream)
{
    if (!buf || !stream)
        return 0;
    return fread(buf, size, n, stream);
}

char *ZUTA_fgets(char *buf, int size, FILE *stream)
{
    if (!buf || size < 1)
        return buf;
    buf[0] = '\0';
    if (!stream)
        return buf;
    size_t got = fread(buf, 1, (size_t)size - 1, stream);
    buf[got] = '\0';
    const char *nl = (const char *)memchr(buf, '\n', got);
    if (nl) {
        size_t keep = (size_t)(nl - buf) + 1;
        buf[keep] = '\0';
        // The block read may run past the line, so the surplus is handed back: with 100 bytes read
        // and '\n' at index 9, keep is 10 and the stream moves back 90. This needs a seekable
        // stream.
        if (keep < got)
            fseek(stream, -(long)(got - keep), SEEK_CUR);
    }
    return buf;
}

int ZUTA_fileexists(const char *path)
{
    if (!path)
        return 0;
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

int ZUTA_filesize(FILE *stream)
{
    if (!stream || fseek(stream, 0, SEEK_END) != 0)
        return -1;
    long n = ftell(stream);
    rewind(stream);
    if (n < 0 || n > 2147483647L)
        return -1;
    return (int)n;
}

int ZUTA_date(char *dst, int n)
{
    if (!dst || n < 1)
        return 0;
    memset(dst, 0, (size_t)n);
    char stamp[32];
    time_t now = time(NULL);
    struct tm tmv;
    if (!localtime_r(&now, &tmv))
        return 0;
    size_t len = strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tmv);
    if (len == 0)
        return 0;
    // Stopping at n - 1 leaves a cleared byte as terminator; n = 9 keeps just the eight digits of
    // the date.
    size_t c = len < (size_t)n - 1 ? len : (size_t)n - 1;
    memcpy(dst, stamp, c);
    return (int)len;
}
