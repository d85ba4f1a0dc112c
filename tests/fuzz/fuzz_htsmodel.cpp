// Distribution files of parametric voices. Byte 0: bit 0 the reader that
// keeps every window or the one that keeps (bits 1-2) % 3 + 1 of them, bit 3
// an aperiodicity file. Bytes 1-8: little-endian 16-bit lengths of the
// duration, mel-cepstrum, log F0 and aperiodicity files that follow.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hts/model.h"

using namespace quil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9)
        return 0;
    const int mode = data[0];
    const bool keepall = !(mode & 1), withap = mode & 8;
    const int dim = ((mode >> 1) & 3) % 3 + 1;
    size_t at = 9;
    std::string part[4];
    for (int k = 0; k < 4; k++) {
        size_t len = data[1 + 2 * k] | (size_t)data[2 + 2 * k] << 8;
        if (len > size - at)
            len = size - at;
        part[k].assign((const char *)data + at, len);
        part[k] += '\0';  // a buffer even for an empty file
        at += len;
    }
    ModelSet ms{};
    InitModelSet(&ms);
    for (int k = 0; k < 4; k++)
        if (k != AP || withap)
            ms.fp[k] = fmemopen(&part[k][0], part[k].size() - 1, "r");
    std::string err;
    bool ok;
    if (keepall)
        ok = TryLoadModelFiles(&ms, &err);
    else
        ok = TryLoadModelFilesDur(&ms, &err) && TryLoadModelFilesMcep(&ms, dim, &err) &&
             TryLoadModelFilesLf0(&ms, dim, &err) && TryLoadModelFilesAp(&ms, dim, &err);
    for (FILE *fp : ms.fp)
        if (fp)
            fclose(fp);
    if (ok) {
        // Every pdf, and the numbers just outside, through the lookups.
        float rem = 0.0f;
        for (int p = 0; p <= ms.ndurpdf + 1 && p < 64; p++) {
            Model m{};
            InitModel(&m, &ms);
            m.durpdf = p;
            (void)FindDurPDF(&m, &ms, 0.5f, &rem);
            for (int s = 1; s <= ms.nstate + 2 && s < 16; s++) {
                if (s >= 2 && s <= ms.nstate + 1) {
                    m.lf0pdf[s] = p;
                    m.mceppdf[s] = p;
                    m.appdf[s] = p;
                }
                (void)FindLF0PDF(s, &m, &ms, 0.5f);
                (void)FindMcpPDF(s, &m, &ms);
                (void)FindApPDF(s, &m, &ms);
            }
            UttModel um{};
            Model *own = (Model *)memcalloc(1, sizeof(Model));
            *own = m;
            um.mhead = um.mtail = own;
            FreeUttModel(&um, ms.nstate);
        }
    }
    FreeModelFiles(&ms);
    return 0;
}
