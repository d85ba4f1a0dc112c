/* Arbitrary bytes as a coded recording, walked by the Speex and CELT range
   decoders. The first byte picks the codec and rate (and the Speex
   parameter-output mode), the next four the offset and length asked for;
   the rest is the frame stream. Decoding must stay within the stream, give
   whole frames and, in parameter mode, rows that match the frames. */
#include <stdint.h>
#include <string.h>

#include <vector>

#include "audio/abuf.h"
#include "audio/compression.h"

static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5 || size > (1u << 13))
        return 0;
    static const int celt_rates[] = {22050, 24000, 32000, 44100, 48000};
    int pick = data[0] % 12;
    int offset = (data[1] | data[2] << 8) * 16, len = (data[3] | data[4] << 8) * 4;
    std::vector<unsigned char> stream(data + 5, data + size);
    const unsigned char *in = stream.empty() ? nullptr : stream.data();
    int n = (int)stream.size();
    if (pick < 7) {
        static const int codecs[] = {1, 2, 3, 2, 2, 1, 3};
        int codec = codecs[pick], srate = codec == 2 ? 8000 : codec == 1 ? 16000 : 32000;
        bool lsp = pick == 3 || pick == 4;
        ZEVA_speexdec *d = ZEVA_speexdec_new(codec, srate);
        ZEVA_abuf *ab = ZEVA_abuf_new(pick == 4 ? 22050 : srate);
        if (lsp)
            _check(ZEVA_set_lsp(d) != nullptr);
        int r = ZEVA_audmgr_speex_decode(d, in, n, offset, pick == 5 ? 0 : len, ab);
        int N = d->frame_size;
        _check((r + ZEVA_speex_delay(codec)) % N == 0);
        if (lsp) {
            int e = ZUTA_floatarray_sz(ab->exc), l = ZUTA_floatarray_sz(ab->lsps);
            _check(ab->wav_sz == 0 && e % N == 0 && e / N <= n);
            _check(ZUTA_intarray_sz(ab->framesizes) == e / N * 4);
            _check(l == (e > 0 ? (e / N * 4 - 1) * 10 : 0));
            for (int i = 0; i < e; i++)
                _check(ZUTA_floatarray_idx(ab->exc, i) == ZUTA_floatarray_idx(ab->exc, i));
        } else {
            _check(ab->wav_sz % N == 0 && ab->wav_sz / N <= n);
        }
        ZEVA_abuf_delete(ab);
        ZEVA_speexdec_delete(d);
        return 0;
    }
    int srate = celt_rates[pick - 7];
    ZEVA_celtdec *d = ZEVA_celtdec_new(8, srate);
    _check(d != nullptr);
    ZEVA_abuf *ab = ZEVA_abuf_new(srate);
    int r = ZEVA_audmgr_celt_decode(d, in, n, offset, len, ab);
    int N = d->frame_size;
    _check((r + d->delay) % N == 0);
    _check(ab->wav_sz % N == 0 && ab->wav_sz / N <= n);
    ZEVA_abuf_delete(ab);
    ZEVA_celtdec_delete(d);
    return 0;
}
