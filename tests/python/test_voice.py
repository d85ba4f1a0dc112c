import os
import tempfile

import _quilhts as q
from quil_helpers import voice_image as _image


def _phone(v, name, archi=0, syl=0, cls="vowel"):
    n = len(name.encode())
    return q.ZEVA_voice_set_phone(v, name, n, cls, len(cls.encode()), "", 0, "", 0, archi,
                                  syl, 0, 0, 0, 0, 0, 0)


def _small_voice():
    v = q.ZEVA_voice_new_empty()
    h = q.ZEVA_voice_get_header(v)
    assert q.ZEVA_voice_header_set_value(h, "VOICE_NAME", -1, "py", 2) == 1
    for name, syl in (("a", 1), ("b", 0), ("\u00e9", 1)):
        assert _phone(v, name, syl=syl) == 1
    assert _phone(v, "A", archi=1) == 1
    assert q.ZEVA_voice_set_phone_avg_dur(v, "a", 1, 0.0845) == 1
    assert q.ZEVA_voice_set_phone_sapi(v, "b", 1, 5, 6) == 1
    assert q.ZEVA_featmgr_add_featmgr(v, 2) is not None
    assert q.ZEVA_featmgr_set_feat(v, "p0", 2, "phone", 5, 0) == 1
    assert q.ZEVA_featmgr_set_feat(v, "p1", 2, "phone", 5, 0) == 1
    assert q.ZEVA_voice_finalise_model(v) == 1
    assert q.ZEVA_voice_finalise_features(v) == 1
    assert q.ZEVA_voice_finalise_tdat(v) == 1
    assert q.ZEVA_voice_type_stats_set(v) == 1
    st = q.ZEVA_voice_type_stats_f0p1(v, 1, 2)
    q.ZEVA_voice_type_stats_vals_mean_set(st, 118.5)
    q.ZEVA_voice_buildfinished(v)
    return v


def _read(img):
    blk = q.ZEVAPy_data_from_bytes(img)
    r = q.ZEVA_voice_new_const(blk, len(img))
    if r is None:
        q.ZEVA_voice_data_delete(blk)
    return r


def test_voice_image_round_trip_through_bytes():
    v = _small_voice()
    img = _image(v)
    assert isinstance(img, bytes)
    assert img[12:28] == b"QUILLSONG HEADER"
    r = _read(img)
    assert r is not None
    assert q.ZEVA_voice_type(r) == q.ZEVA_VOICE_CONST
    h = q.ZEVA_voice_get_header(r)
    assert q.ZEVA_voice_header_keyval(h, "VOICE_NAME", -1) == "py"
    assert q.ZEVA_voice_header_keyval(h, "LOAD_VERSION", -1) == q.ZEVA_VOICE_LOAD_VERSION
    assert int(q.ZEVA_voice_header_keyval(h, "VOICE_DATA_SZ", -1)) == q.ZEVA_voice_data_sz(v)
    for voice in (v, r):
        assert q.ZEVA_voice_no_rphones(voice) == 3
        assert q.ZEVA_voice_no_sunits(voice) == 4
        assert q.ZEVA_voice_no_unittypes(voice) == 16
        assert q.ZEVA_voice_phone2pidx(voice, "\u00e9", 2) == 3
        assert q.ZEVA_voice_pidx2phone(voice, 3) == "\u00e9"
        assert q.ZEVA_voice_pidx2phone(voice, 9) == "-"
        assert q.ZEVA_voice_phone_syllabic(voice, "a", 1) == 1
        assert abs(q.ZEVA_voice_get_phone_avg_dur(voice, "a", 1) - 0.0844) < 1e-6
        assert q.ZEVA_voice_get_sapi_viseme(voice, "b", 1) == 6
        assert q.ZEVA_voice_get_phone_param(voice, "b", 1, 4) == -1
        assert q.ZEVA_voice_no_tkns(voice, 0, 0) == 0
        assert q.ZEVA_voice_no_tkns(voice, 9, 0) == -1
        st = q.ZEVA_voice_type_stats_f0p1(voice, 1, 2)
        assert q.ZEVA_voice_type_stats_vals_mean_get(st) == 118.5
    # read-only
    assert q.ZEVA_voice_set_phone_avg_dur(r, "a", 1, 0.5) == 0
    q.ZEVA_voice_delete(r)
    # a damaged image gives no voice
    assert _read(img[:-4]) is None
    assert _read(img[:100]) is None
    q.ZEVA_voice_delete(v)


def test_structure_classes():
    d = q.new_ZEVA_voice_desc()
    q.ZEVA_voice_desc_n_set(d, 12)
    q.ZEVA_voice_desc_type_set(d, q.ZEVA_FLOAT)
    assert q.ZEVA_voice_desc_n_get(d) == 12
    assert q.ZEVA_voice_desc_type_get(d) == q.ZEVA_FLOAT
    q.delete_ZEVA_voice_desc(d)

    s = q.new_ZEVA_voice_type_stats_vals()
    for i, f in enumerate(("mean", "sd", "max", "p95", "p80", "p65", "p50", "p35", "p20", "p05", "min")):
        getattr(q, "ZEVA_voice_type_stats_vals_%s_set" % f)(s, i + 0.5)
        assert getattr(q, "ZEVA_voice_type_stats_vals_%s_get" % f)(s) == i + 0.5
    q.delete_ZEVA_voice_type_stats_vals(s)

    v = _small_voice()
    n = q.ZEVA_voice_desc_sz(v)
    descs = q.ZEVA_voice_desc_new(n)
    q.ZEVA_voice_fill_desc(v, descs)
    assert q.ZEVA_voice_desc_type_get(descs) == q.ZEVA_INT
    assert q.ZEVA_voice_desc_n_get(descs) == 1
    q.ZEVA_voice_desc_delete(descs)
    q.ZEVA_voice_delete(v)


def test_header_limits_and_versions():
    v = q.ZEVA_voice_new_empty()
    h = q.ZEVA_voice_get_header(v)
    assert q.ZEVA_voice_header_data_sz(h) == 1088
    assert q.ZEVA_voice_header_set_value(h, "BUILD_ID", -1, "x" * 12000, 12000) == 0
    assert q.ZEVA_voice_header_keyval(h, "BUILD_ID", -1) == ""
    for ver, ok in (("2.25", 1), ("2.2", 1), ("3.0", 0)):
        q.ZEVA_voice_header_set_value(h, "LOAD_VERSION", -1, ver, len(ver))
        assert q.ZEVA_voice_check_load_version(h) == ok
    assert q.ZEVA_voice_header_index_key(h, 8) == "LANGUAGE_ID"
    q.ZEVA_voice_delete(v)


def test_compact_dictionary():
    v = _small_voice()
    c = q.ZUTA_cdict_new(q.ZEVA_voice_pdict(v))
    assert q.ZUTAPy_cdict_write(c, None) > 24
    assert q.ZUTA_cdict_sz(c) == 4
    assert q.ZUTA_cdict_word(c, "A", 1) == 4
    assert q.ZUTA_cdict_word(c, "\u00e9", 2) == 3
    assert q.ZUTA_cdict_idx(c, 3) == "\u00e9"
    assert q.ZUTA_cdict_idx(c, 5) == ""
    q.ZUTA_cdict_delete(c)
    with tempfile.TemporaryDirectory() as d:
        assert q.ZUTAPy_cdict_load(os.path.join(d, "missing")) is None
        path = os.path.join(d, "short")
        with open(path, "wb") as f:
            f.write(b"\x01\x00\x00\x00")
        assert q.ZUTAPy_cdict_load(path) is None
    q.ZEVA_voice_delete(v)
