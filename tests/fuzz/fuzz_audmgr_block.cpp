/* Arbitrary bytes as an audio-store block of a voice image, read in place
   whole or, by the first byte, split (the rows before the audio, the names
   after it, the audio left out). An accepted store must fetch every
   recording within its audio (coded ones through their decoders), and a
   whole one must write a block of its reported size that reads back the
   same. A split one also fetches from a voice file of the bytes after its
   rows, and its coded ranges must decode as those bytes in memory do. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/compression.h"
#include "front/spurt.h"
#include "zuta/dict.h"

static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

static volatile int32_t _sink;

static void _fetch_all(const ZEVA_audmgr *m, ZEVA_spurt *sp = nullptr)
{
    ZEVA_abuf *ab = ZEVA_abuf_new(16000);
    for (int32_t id = 1; id <= ZUTA_dict_size(m->names) + 1; id++) {
        const char *name = ZUTA_dict_lookup_index(m->names, id);
        if (!_audmgr_get_partialspt(sp, m, ab, name, 0, 0))
            continue;
        int32_t k = ZUTA_dict_lookup_word(m->names, name, (int32_t)strlen(name));
        _check(k >= 1 && k <= m->count && *name);
        if (m->codec == ZEVA_CODEC_LINEAR) {
            _check(ab->wav_sz == m->length[k - 1]);
        } else {
            /* whole frames, at most one per coded byte */
            int n = m->codec == ZEVA_CODEC_CELT_0_11 ? ZEVA_celt_frame_size(m->srate) : ZEVA_speex_frame_size(m->codec);
            _check(ab->wav_sz % n == 0 && (int64_t)ab->wav_sz <= (int64_t)m->length[k - 1] * n);
        }
        if (ab->wav_sz > 0)
            _sink = _sink ^ ab->wav[0] ^ ab->wav[ab->wav_sz - 1];
    }
    ZEVA_abuf_delete(ab);
}

/* The split store's audio read from a voice file of the bytes after its
   rows, the audio starting after the names: a coded range read from the
   file must decode as the same bytes in memory do. */
static void _fetch_file(const ZEVA_audmgr *split, const char *bytes, int64_t nbytes)
{
    int64_t at = (ZUTA_dict_data_sz(split->names) + 3) & ~(int64_t)3;
    if (nbytes <= 0 || at > nbytes)
        return;
    FILE *fp = fmemopen((void *)bytes, (size_t)nbytes, "rb");
    if (!fp)
        return;
    ZEVA_audmgr f = *split, *m = &f;
    f.file_offset = at;
    ZEVA_spurt *sp = ZEVA_spurt_new(nullptr);
    sp->audio_fp = fp;
    _fetch_all(m, sp);
    if (m->codec != ZEVA_CODEC_LINEAR && nbytes - at >= m->audio_used) {
        ZEVA_audmgr mem = *m;
        mem.coded = (unsigned char *)bytes + at;
        ZEVA_abuf *a = ZEVA_abuf_new(m->srate), *b = ZEVA_abuf_new(m->srate);
        /* ranges from the recording's frame count, varied by its values */
        for (int32_t j = 0; j < 2 * m->count && j < 8; j++) {
            int32_t i = j / 2;
            const char *name = ZUTA_dict_lookup_index(m->names, i + 1);
            uint32_t L = (uint32_t)m->length[i];
            int off = (int)(((uint32_t)m->start[i] * 37u + L * 3u) % (4u * L + 1u)), len = (int)(L % 700u);
            if (j & 1)
                off = len = 0;
            int ra = _audmgr_get_partialspt(sp, &mem, a, name, off, len);
            int32_t oa = sp->decode_offset;
            int rb = _audmgr_get_partialspt(sp, m, b, name, off, len);
            _check(ra == rb);
            if (ra) {
                _check(sp->decode_offset == oa && a->wav_sz == b->wav_sz);
                _check(a->wav_sz == 0 || memcmp(a->wav, b->wav, sizeof(int16_t) * (size_t)a->wav_sz) == 0);
            }
        }
        ZEVA_abuf_delete(a);
        ZEVA_abuf_delete(b);
    }
    sp->audio_fp = nullptr;
    fclose(fp);
    ZEVA_spurt_delete(sp);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 22))
        return 0;
    int split = data[0] & 1;
    size_t n = size - 1;
    std::vector<int32_t> words(n / 4 + 1);
    memcpy(words.data(), data + 1, n);
    const char *blk = (const char *)words.data();
    if (split) {
        /* rows before the audio, as the counts at the front say */
        uint32_t head[4] = {};
        if (n >= 16)
            memcpy(head, blk, 16);
        int64_t pre = 4 * (4 * (int64_t)head[0] + 4);
        if (pre > (int64_t)n)
            return 0;
        int64_t audio = head[3] == ZEVA_CODEC_LINEAR ? 2 * (int64_t)head[1] : (int64_t)head[1];
        audio = (audio + 3) & ~(int64_t)3;
        ZEVA_audmgr *m = ZEVA_audmgr_new_const_split(nullptr, blk, pre, audio, blk + pre, (int64_t)n - pre, 0);
        if (m) {
            _check(m->samples == nullptr && m->coded == nullptr);
            for (int32_t i = 0; i < m->count; i++)
                _check(m->start[i] >= 0 && m->length[i] >= 0 && (int64_t)m->start[i] + m->length[i] <= m->audio_used);
            _fetch_all(m);
            _fetch_file(m, blk + pre, (int64_t)n - pre);
            ZEVA_audmgr_delete(m);
        }
        return 0;
    }
    ZEVA_audmgr *m = ZEVA_audmgr_new_const_sz(nullptr, blk, (int64_t)n);
    if (!m)
        return 0;
    _fetch_all(m);
    int64_t sz = ZEVA_audmgr_data_sz(m, nullptr, nullptr);
    _check(sz >= 4 && sz <= (int64_t)n);
    std::vector<int32_t> out((size_t)(sz / 4));
    _check(ZEVA_audmgr_fill_data(m, (char *)out.data()) == (char *)out.data() + sz);
    ZEVA_audmgr *r = ZEVA_audmgr_new_const_sz(nullptr, (const char *)out.data(), sz);
    _check(r && r->count == m->count && r->audio_used == m->audio_used && r->codec == m->codec);
    _check(ZEVA_audmgr_data_sz(r, nullptr, nullptr) == sz);
    ZEVA_audmgr_delete(r);
    ZEVA_audmgr_delete(m);
    return 0;
}
