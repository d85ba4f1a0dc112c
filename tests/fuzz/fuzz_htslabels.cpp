// Arbitrary bytes as the label text of one parametric utterance on the
// example parametric voice (with right-context trees): labels to models
// through the reporting form, then durations and trajectories (the first
// byte picks parameter generation or the state means alone). Long labels
// only make long utterances; the state durations stay capped whatever
// the labels reach.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "apps/example/example_htsvoice.h"
#include "hts/htsspurt.h"
#include "hts/htsvoice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string err;
    static ZEVA_htsvoice *hv = [] {
        ExampleHtsOptions o;
        o.contexts = 1;
        return example_htsvoice_new(o, &err);
    }();
    static ZEVA_htsspurt *hs = hv ? ZEVA_htsspurt_new(hv) : nullptr;
    if (!hs || size < 1 || size > 4096)
        return 0;
    ZEVA_htsspurt_clear(hs);
    std::string why;
    if (!quil::TryHtsspurtSetLabels(hs, (const char *)data + 1, (int)size - 1, &why))
        return 0;
    if (data[0] & 1)
        ZEVA_htsspurt_pdf2speech(hs);
    else
        ZEVA_htsspurt_loadavgmodel(hs);
    return 0;
}
