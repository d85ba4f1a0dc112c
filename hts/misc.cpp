// Allocation, copying and file helpers of the parametric models.
#include "hts/misc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quil {

void *memcalloc(size_t count, size_t size)
{
    // An empty request becomes one byte: calloc may return null for zero bytes, which would pass
    // for failure below, and the division needs a nonzero size.
    if (count == 0 || size == 0) {
        count = 1;
        size = 1;
    }
    void *p = nullptr;
    // A product that would overflow skips calloc, so p stays null and takes the failure exit.
    if (count <= SIZE_MAX / size)
        p = calloc(count, size);
    if (!p) {
        fputs("memcalloc : cannot allocate memory !\n", stderr);
        exit(1);
    }
    return p;
}

char *memdupn(const char *s, size_t n)
{
    // The extra byte, already zero, is the terminator.
    char *p = (char *)memcalloc(n + 1, 1);
    if (n)
        memcpy(p, s, n);
    return p;
}

void movem(const double *from, double *to, int n)
{
    // A negative n would convert to a huge size_t.
    if (n > 0)
        memmove(to, from, (size_t)n * sizeof(double));
}

size_t xfread(void *buf, size_t size, size_t n, FILE *fp)
{
    return fread(buf, size, n, fp);
}

int ByteSwap(void *p, size_t size, int n)
{
    if (n < 1)
        return 0;
    unsigned char *b = (unsigned char *)p;
    // With size 4, bytes 0 and 3 swap, then 1 and 2; an odd size keeps its middle byte.
    for (int i = 0; i < n; i++, b += size)
        for (size_t j = 0; j < size / 2; j++) {
            unsigned char t = b[j];
            b[j] = b[size - 1 - j];
            b[size - 1 - j] = t;
        }
    return n;
}

FILE *getfp(const char *path, const char *mode)
{
    FILE *fp = fopen(path, mode);
    if (!fp) {
        fprintf(stderr, "Can't open '%s'!\n", path);
        exit(2);
    }
    return fp;
}

bool readfile(const char *path, std::vector<unsigned char> *out)
{
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return false;
    unsigned char buf[4096];
    size_t k;
    // One-byte items make k a byte count, so a short last chunk is kept.
    while ((k = fread(buf, 1, sizeof buf, fp)) > 0)
        out->insert(out->end(), buf, buf + k);
    fclose(fp);
    return true;
}

void diewith(const std::string &msg)
{
    fputs(msg.c_str(), stderr);
    exit(1);
}

}  // namespace quil
