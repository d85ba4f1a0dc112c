// Feeds arbitrary bytes as a tpdb file to the parametric voice loader
// (through its reporting form, since malformed trees and distributions end
// the process in the engine's own), and runs a short utterance over every
// voice that loads.
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "hts/htsspurt.h"
#include "hts/htsvoice.h"

static std::string _path()
{
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/fuzz_htsvoice_" + std::to_string(getpid()) + ".tpdb";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = _path();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    bool ok = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !ok)
        return 0;
    // The last byte picks the kept windows, so both readers get exercised.
    int dim = size ? 1 + data[size - 1] % 3 : 3;
    ZEVA_htsvoice *hv = ZEVA_htsvoice_new_empty();
    std::string err;
    if (quil::TryHtsvoiceLoadTpdb(hv, path.c_str(), dim, 4 - dim, dim, &err) == 1) {
        ZEVA_htsvoice_gv(hv);
        ZEVA_htsvoice_f0transform(hv);
        ZEVA_htsvoice_srate(hv);
        ZEVA_htsspurt *spt = ZEVA_htsspurt_new(hv);
        static const char labs[] = "sil-pau+a pau-a+b a-b+pau b-pau+sil";
        if (quil::TryHtsspurtSetLabels(spt, labs, sizeof labs - 1, &err) &&
            spt->um->totalframe < 2000)
            ZEVA_htsspurt_pdf2speech(spt);
        ZEVA_htsspurt_delete(spt);
    }
    ZEVA_htsvoice_delete(hv);
    unlink(path.c_str());
    return 0;
}
