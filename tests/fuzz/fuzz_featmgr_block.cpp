/* Bytes as the feature architecture's block of a voice image: the reader
   must stay inside them, and what it accepts must write a block that reads
   back to itself. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "unitsel/features.h"
#include "front/ZEVA_buf.h"
#include "voice/voice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ZEVA_voice *voice = ZEVA_voice_new_empty();
    /* messages of earlier inputs would pile up in the shared voice */
    ZEVA_buf_clear(ZEVA_voice_error(voice));
    /* an exact-size copy, 4-aligned, so that any overread is seen */
    std::vector<uint32_t> buf((size + 3) / 4);
    if (size)
        memcpy(buf.data(), data, size);
    ZEVA_featmgr *m = ZEVA_featmgr_new_const_sz(voice, buf.data(), (int64_t)size);
    if (!m)
        return 0;
    int32_t sz = ZEVA_featmgr_data_sz(m);
    if (sz > (int64_t)size)
        abort();
    std::vector<char> out((size_t)sz);
    if (ZEVA_featmgr_fill_data(m, out.data()) != out.data() + sz)
        abort();
    /* levels of non-dictionary features are normalised on the way, so
       compare the written block with its own rewrite */
    ZEVA_featmgr *m2 = ZEVA_featmgr_new_const_sz(voice, out.data(), sz);
    if (!m2 || ZEVA_featmgr_data_sz(m2) != sz || ZEVA_featmgr_width_mgr(m2) != ZEVA_featmgr_width_mgr(m))
        abort();
    std::vector<char> again((size_t)sz);
    ZEVA_featmgr_fill_data(m2, again.data());
    if (again != out)
        abort();
    ZEVA_featmgr_delete(m2);
    ZEVA_featmgr_delete(m);
    return 0;
}
