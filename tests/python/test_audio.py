import struct

import pytest

import _quilhts as q
from quil_helpers import voice_image as _image


def _pcm(samples):
    return struct.pack("<%dh" % len(samples), *samples)


def _fetch(voice, name, srate=16000):
    ab = q.ZEVA_abuf_new(srate)
    ok = q.ZEVA_audmgr_get_spt(None, voice, ab, name)
    got = [q.ZEVA_abuf_wav(ab, i) for i in range(q.ZEVA_abuf_wav_sz(ab))]
    q.ZEVA_abuf_delete(ab)
    return ok, got


def test_linear_store_built_fetched_and_read_back():
    v = q.ZEVA_voice_new_empty()
    assert q.ZEVA_audmgr_samplerate(v) == 0
    assert q.ZEVA_audmgr_add_audmgr(v, q.ZEVA_CODEC_LINEAR, 4, 64, 22050) is not None
    assert q.ZEVA_audmgr_samplerate(v) == 22050
    one, two = [1, -2, 32767, -32768, 5], [7, 8, 9]
    assert q.ZEVA_audmgr_addspt(v, "one", _pcm(one), 10, 0.5, 1.5) == 1
    # the count may stop short of the bytes: an odd byte is dropped
    assert q.ZEVA_audmgr_addspt(v, "two", _pcm(two) + b"\x00", 7, 0.0, 0.0) == 1
    assert q.ZEVA_audmgr_addspt(v, "one", _pcm(two), 6, 0.0, 0.0) == 0
    assert _fetch(v, "one") == (1, one)
    assert _fetch(v, "two") == (1, two)
    assert _fetch(v, "three") == (0, [])
    # a recording over the audio capacity is refused with a message
    assert q.ZEVA_audmgr_addspt(v, "big", _pcm([0] * 60), 120, 0.0, 0.0) == 0
    assert q.ZEVA_buf_get(q.ZEVA_voice_error(v)) == "Audmgr: ran out of audio buffer: big not added\n"

    img = _image(v)
    blk = q.ZEVAPy_data_from_bytes(img)
    r = q.ZEVA_voice_new_const(blk, len(img))
    assert r is not None
    assert q.ZEVA_audmgr_samplerate(r) == 22050
    assert _fetch(r, "one") == (1, one)
    assert _fetch(r, "two") == (1, two)
    assert q.ZEVA_audmgr_addspt(r, "four", _pcm(two), 6, 0.0, 0.0) == 0
    q.ZEVA_voice_delete(r)
    q.ZEVA_voice_delete(v)


def test_codecs_and_arguments():
    v = q.ZEVA_voice_new_empty()
    # coded stores build; CELT not at 16000 Hz, unknown codecs never
    for codec in (q.ZEVA_CODEC_SPEEX_WB, q.ZEVA_CODEC_SPEEX_NB, q.ZEVA_CODEC_SPEEX_UWB):
        assert q.ZEVA_audmgr_add_audmgr(v, codec, 4, 64, 16000) is not None
    for codec in (q.ZEVA_CODEC_CELT_0_11, 5):
        assert q.ZEVA_audmgr_add_audmgr(v, codec, 4, 64, 16000) is None
    assert q.ZEVA_audmgr_add_audmgr(v, q.ZEVA_CODEC_LINEAR, 4, 64, 16000) is not None
    assert q.ZEVA_audmgr_addspt_enc(v, q.ZEVA_CODEC_SPEEX_NB, "x", b"\x01\x02", 2, 0.0, 0.0) == 0
    with pytest.raises(TypeError, match="ZEVA_audmgr_addspt"):
        q.ZEVA_audmgr_addspt(v, "s", "text", 4, 0.0, 0.0)
    with pytest.raises(ValueError, match="beyond the bytes"):
        q.ZEVA_audmgr_addspt(v, "s", _pcm([1, 2]), 6, 0.0, 0.0)
    with pytest.raises(ValueError, match="beyond the bytes"):
        q.ZEVA_audmgr_addspt_enc(v, 1, "s", b"ab", 3, 0.0, 0.0)
    with pytest.raises(TypeError, match="ZEVA_audmgr_get_spt"):
        q.ZEVA_audmgr_get_spt(None, v, 3, "s")
    assert q.ZEVA_audmgr_get_spt(None, None, None, "s") == 0
    q.ZEVA_voice_delete(v)
