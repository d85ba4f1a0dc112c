import math
import struct

import pytest

import _quilhts as q


def _pcm(samples):
    return struct.pack("<%dh" % len(samples), *samples)


def _tone(n, srate):
    return [int(6000 * math.sin(2 * math.pi * 200 * i / srate) + 2000 * math.sin(2 * math.pi * 1300 * i / srate))
            for i in range(n)]


def _frames(stream):
    lens, pos = [], 0
    while pos < len(stream):
        lens.append(stream[pos])
        pos += 1 + stream[pos]
    assert pos == len(stream)
    return lens


def _samples(ab):
    return [q.ZEVA_abuf_wav(ab, i) for i in range(q.ZEVA_abuf_wav_sz(ab))]


def test_speex_store_from_bytes_and_a_range_of_it():
    enc = q.ZEVA_speexenc_new(10.0, q.ZEVA_CODEC_SPEEX_NB, 8000)
    assert q.ZEVA_audmgr_speex_encode(enc, _pcm(_tone(1000, 8000)), 2000) == 1
    coded = q.ZEVA_audmgr_speex_encode_compressed(enc)
    assert len(coded) == q.ZEVA_audmgr_speex_encode_compressed_filled(enc)
    assert len(_frames(coded)) == 7
    # a long recording, stored coded by the store and given coded as well
    # (by an encoder as fresh as the store's)
    q.ZEVA_speexenc_delete(enc)
    enc = q.ZEVA_speexenc_new(10.0, q.ZEVA_CODEC_SPEEX_NB, 8000)
    x = _pcm(_tone(24000, 8000))
    assert q.ZEVA_audmgr_speex_encode(enc, x, len(x)) == 1
    long_coded = q.ZEVA_audmgr_speex_encode_compressed(enc)
    v = q.ZEVA_voice_new_empty()
    assert q.ZEVA_audmgr_add_audmgr(v, q.ZEVA_CODEC_SPEEX_NB, 4, 100000, 8000) is not None
    assert q.ZEVA_audmgr_addspt(v, "built", x, len(x), 0.0, 0.0) == 1
    assert q.ZEVA_audmgr_addspt_enc(v, q.ZEVA_CODEC_SPEEX_NB, "given", long_coded, len(long_coded), 0.0, 0.0) == 1
    whole = {}
    for name in ("built", "given"):
        ab = q.ZEVA_abuf_new(8000)
        assert q.ZEVA_audmgr_get_spt(None, v, ab, name) == 1
        whole[name] = _samples(ab)
        q.ZEVA_abuf_delete(ab)
    assert whole["built"] == whole["given"]
    assert len(whole["built"]) == 151 * 160 - 80
    # offset 16000: 60 frames skipped, the sample asked for at index 6480
    dec = q.ZEVA_speexdec_new(q.ZEVA_CODEC_SPEEX_NB, 8000)
    ab = q.ZEVA_abuf_new(8000)
    assert q.ZEVA_audmgr_speex_decode(dec, long_coded, len(long_coded), 16000, 1600, ab) == 9520
    assert 6480 + 1600 <= q.ZEVA_abuf_wav_sz(ab) <= 1600 + 42 * 160
    q.ZEVA_abuf_delete(ab)
    q.ZEVA_speexdec_delete(dec)
    q.ZEVA_speexenc_delete(enc)
    q.ZEVA_voice_delete(v)


def test_celt_round_trip_and_refusals():
    assert q.ZEVA_celt_rate_supported(48000) == 1
    assert q.ZEVA_celtenc_new(10, q.ZEVA_CODEC_CELT_0_11, 16000) is None
    enc = q.ZEVA_celtenc_new(10, q.ZEVA_CODEC_CELT_0_11, 48000)
    dec = q.ZEVA_celtdec_new(q.ZEVA_CODEC_CELT_0_11, 48000)
    x = _pcm(_tone(4800, 48000))
    assert q.ZEVA_audmgr_celt_encode(enc, x, len(x)) == 1
    coded = q.ZEVA_audmgr_celt_encode_compressed(enc)
    assert len(_frames(coded)) == 6
    ab = q.ZEVA_abuf_new(48000)
    assert q.ZEVA_audmgr_celt_decode(dec, coded, len(coded), 0, 0, ab) == -120
    assert q.ZEVA_abuf_wav_sz(ab) == 6 * 960
    with pytest.raises(ValueError, match="beyond the bytes"):
        q.ZEVA_audmgr_celt_decode(dec, coded, len(coded) + 1, 0, 0, ab)
    with pytest.raises(ValueError, match="beyond the bytes"):
        q.ZEVA_audmgr_celt_encode(enc, x, len(x) + 2)
    with pytest.raises(TypeError):
        q.ZEVA_audmgr_speex_decode(None, "text", 4, 0, 0, ab)
    q.ZEVA_abuf_delete(ab)
    q.ZEVA_celtenc_delete(enc)
    q.ZEVA_celtdec_delete(dec)


@pytest.mark.parametrize("codec,srate", [("speex-nb", 8000), ("speex-uwb", 32000), ("celt", 22050)])
def test_coded_example_voice_speaks(example_voice, codec, srate):
    v = example_voice("--codec", codec)
    assert q.ZEVA_audmgr_samplerate(v) == srate
    s = q.ZEVA_spurt_new(v)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab = q.ZEVA_abuf_new(srate)
    try:
        assert q.ZEVA_spurt_synth("<spurt>hello world</spurt>", s, lx, lts, ab) == q.ZEVA_OK
        n = q.ZEVA_abuf_wav_sz(ab)
        assert n > srate // 4
        assert max(abs(q.ZEVA_abuf_wav(ab, i)) for i in range(0, n, 7)) > 1000
    finally:
        q.ZEVA_abuf_delete(ab)
        q.ZEVA_lts_search_delete(lts)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_spurt_delete(s)
