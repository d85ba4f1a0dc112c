import struct

import pytest

import _quilhts as q


def _pcm(samples):
    return struct.pack("<%dh" % len(samples), *samples)


def test_buffer_from_bytes_and_sample_access():
    data = _pcm([1, -2, 32767, -32768]) + b"\x05"
    ab = q.ZEVA_abuf_new_pythonstr(data, len(data), 16000)
    assert q.ZEVA_abuf_wav_sz(ab) == 4
    assert q.ZEVA_abuf_wav_srate(ab) == 16000
    assert [q.ZEVA_abuf_wav(ab, i) for i in range(-1, 5)] == [0, 1, -2, 32767, -32768, 0]
    assert q.ZEVA_abuf_wav_data(ab) is not None
    assert q.ZEVA_abuf_wav_done(ab) == 0 and q.ZEVA_abuf_wav_mk(ab) == 0
    # part of the bytes only
    part = q.ZEVA_abuf_new_pythonstr(data, 4, 8000)
    assert q.ZEVA_abuf_wav_sz(part) == 2
    q.ZEVA_abuf_delete(part)
    q.ZEVA_abuf_delete(ab)


def test_bytes_argument_is_checked():
    with pytest.raises(TypeError, match="ZEVA_abuf_new_pythonstr"):
        q.ZEVA_abuf_new_pythonstr("text", 4, 16000)
    with pytest.raises(ValueError):
        q.ZEVA_abuf_new_pythonstr(b"\x00\x01", 4, 16000)
    with pytest.raises(ValueError):
        q.ZEVA_abuf_new_pythonstr(b"\x00\x01", -1, 16000)
    empty = q.ZEVA_abuf_new_pythonstr(b"", 0, 16000)
    assert q.ZEVA_abuf_wav_sz(empty) == 0
    q.ZEVA_abuf_delete(empty)


def test_transcription_accessors():
    ab = q.ZEVA_abuf_new(16000)
    assert q.ZEVA_abuf_trans_append(ab, "ae11", 4, q.ZEVA_ABUF_TRANS_PHONE, 0.25, 0.5, 0.375) == 4
    q.ZEVA_abuf_trans_append(ab, "caf\u00e9", 5, q.ZEVA_ABUF_TRANS_WORD, 0.25, 0.75, 0.5)
    assert q.ZEVA_abuf_trans_sz(ab) == 2
    t = q.ZEVA_abuf_get_trans(ab, 0)
    assert q.ZEVA_abuf_trans_name(t) == "ae"
    assert q.ZEVA_abuf_trans_type(t) == q.ZEVA_ABUF_TRANS_PHONE
    assert q.ZEVA_abuf_trans_start(t) == 0.25
    assert q.ZEVA_abuf_trans_end(t) == 0.5
    assert q.ZEVA_abuf_trans_phone_stress(t) == ord("1")
    assert q.ZEVA_abuf_trans_phone_sylval(t) == 0
    assert q.ZEVA_abuf_trans_phone_get(t) == "ae11"
    w = q.ZEVA_abuf_get_trans(ab, 1)
    assert q.ZEVA_abuf_trans_name(w) == "caf\u00e9"
    # out of range and None give the neutral values
    assert q.ZEVA_abuf_get_trans(ab, 2) is None
    assert q.ZEVA_abuf_trans_name(None) == ""
    assert q.ZEVA_abuf_trans_type(None) == q.ZEVA_ABUF_TRANS_ERROR
    assert q.ZEVA_abuf_trans_start(None) == -1.0
    assert q.ZEVA_abuf_trans_end(None) == -1.0

    # the record of the phone, through the structure class accessors
    d = q.ZEVA_abuf_trans_dsp_get(t)
    assert q.ZEVA_abuf_dsp_usel_mid_get(d) == 0.375
    q.ZEVA_abuf_dsp_dsp_f0h1_set(d, 1.5)
    assert q.ZEVA_abuf_dsp_dsp_f0h1_get(d) == 1.5
    assert q.ZEVA_abuf_wav_sz_get(ab) == 0
    assert q.ZEVA_abuf_trans_sz_get(ab) == 2
    assert q.ZEVA_abuf_srate_get(ab) == 16000

    c = q.ZEVA_abuf_copy(ab)
    q.ZEVA_abuf_append(c, ab)
    assert q.ZEVA_abuf_trans_sz(c) == 4
    q.ZEVA_abuf_clear(ab)
    assert q.ZEVA_abuf_trans_sz(ab) == 0
    q.ZEVA_abuf_delete(c)
    q.ZEVA_abuf_delete(ab)
    q.ZEVA_abuf_delete(None)


def test_structure_classes():
    ab = q.new_ZEVA_abuf()
    assert q.ZEVA_abuf_wav_sz_get(ab) == 0
    q.ZEVA_abuf_wav_sz_set(ab, 7)
    q.ZEVA_abuf_srate_set(ab, 22050)
    assert q.ZEVA_abuf_wav_sz_get(ab) == 7
    assert q.ZEVA_abuf_srate_get(ab) == 22050
    q.delete_ZEVA_abuf(ab)

    t = q.new_ZEVA_abuf_trans()
    q.ZEVA_abuf_trans_type_set(t, q.ZEVA_ABUF_TRANS_MARK)
    q.ZEVA_abuf_trans_start_set(t, 1.5)
    assert q.ZEVA_abuf_trans_type(t) == q.ZEVA_ABUF_TRANS_MARK
    assert q.ZEVA_abuf_trans_start_get(t) == 1.5
    assert q.ZEVA_abuf_trans_name(t) == ""
    q.delete_ZEVA_abuf_trans(t)

    d = q.new_ZEVA_abuf_dsp()
    q.ZEVA_abuf_dsp_status_set(d, q.ZEVA_ABUF_TRANS_STATUS_DSPTODO)
    assert q.ZEVA_abuf_dsp_status_get(d) == q.ZEVA_ABUF_TRANS_STATUS_DSPTODO
    q.delete_ZEVA_abuf_dsp(d)


def test_wrong_arguments_raise():
    with pytest.raises(TypeError, match="in method 'ZEVA_abuf_wav', argument 1 of type 'ZEVA_abuf const \\*'"):
        q.ZEVA_abuf_wav(5, 0)
    ab = q.ZEVA_abuf_new(16000)
    with pytest.raises(OverflowError):
        q.ZEVA_abuf_wav(ab, 2 ** 40)
    q.ZEVA_abuf_delete(ab)


def _voice_image(v):
    h = q.ZEVA_voice_get_header(v)
    assert q.ZEVA_voice_header_finalise(v) == 1
    hs, ds = q.ZEVA_voice_header_data_sz(h), q.ZEVA_voice_data_sz(v)
    blk = q.ZEVA_voice_data_new(hs + ds)
    assert q.ZEVA_voice_fill_data(v, q.ZEVA_voice_header_fill_data(h, blk)) is not None
    img = q.ZEVAPy_data_bytes(blk, hs + ds)
    q.ZEVA_voice_data_delete(blk)
    return img


def _library(v):
    n = q.ZEVA_abuf_library_size(v)
    return [(q.ZEVA_abuf_library_get_name(v, i), q.ZEVA_abuf_library_get_description(v, i)) for i in range(n)]


def test_voice_library_through_an_image():
    v = q.ZEVA_voice_new_empty()
    clips = [("door", "a door closing", [1, 2, 3]), ("caf\u00e9", "", [-5]), ("door", "slammed", [7, 8])]
    for name, desc, samples in clips:
        ab = q.ZEVA_abuf_new_pythonstr(_pcm(samples), 2 * len(samples), 22050)
        assert q.ZEVA_abuf_library_add(v, ab, name, len(name.encode()), desc, len(desc.encode())) == 1
        q.ZEVA_abuf_delete(ab)  # the library keeps its own copy
    want = [("door", "slammed"), ("caf\u00e9", "")]
    assert _library(v) == want
    ab = q.ZEVA_abuf_new(8000)
    assert q.ZEVA_abuf_library_add(v, ab, "", 0, "x", 1) == 0
    assert q.ZEVA_abuf_library_add(v, None, "gong", 4, "x", 1) == 0
    q.ZEVA_abuf_delete(ab)
    # out of range and absent names
    assert q.ZEVA_abuf_library_get_name(v, 2) == ""
    assert q.ZEVA_abuf_library_get_description(v, -1) == ""
    assert q.ZEVA_abuf_library_get(v, "gong", 4) is None

    img = _voice_image(v)
    blk = q.ZEVAPy_data_from_bytes(img)
    r = q.ZEVA_voice_new_const(blk, len(img))
    assert r is not None
    assert _library(r) == want
    for voice in (v, r):
        ab = q.ZEVA_abuf_library_get(voice, "door", 4)
        assert [q.ZEVA_abuf_wav(ab, i) for i in range(2)] == [7, 8]
        assert q.ZEVA_abuf_wav_srate(ab) == 22050
        assert q.ZEVA_abuf_wav(q.ZEVA_abuf_library_get(voice, "caf\u00e9", 5), 0) == -5
    # a voice read from an image takes no new entries
    ab = q.ZEVA_abuf_new(8000)
    assert q.ZEVA_abuf_library_add(r, ab, "gong", 4, "new", 3) == 0
    assert q.ZEVA_abuf_library_add(r, ab, "door", 4, "new", 3) == 0
    assert _library(r) == want
    q.ZEVA_abuf_delete(ab)
    q.ZEVA_voice_delete(r)
    q.ZEVA_voice_delete(v)
    assert q.ZEVA_abuf_library_size(None) == 0
    assert q.ZEVA_abuf_library_get(None, "door", 4) is None
