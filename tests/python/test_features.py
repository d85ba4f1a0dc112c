import pytest

import _quilhts as q


def _rec(kind, rec, *fields):
    return tuple(getattr(q, "ZEVA_%s_%s_get" % (kind, f))(rec) for f in fields)


def _voice():
    v = q.ZEVA_voice_new_empty()
    for name, syl in (("a", 1), ("b", 0), ("ng", 0)):
        q.ZEVA_voice_set_phone(v, name, len(name), "c", 1, "", 0, "", 0, 0, syl, 0, 0, 0, 0, 0, 0)
    return v


def _add(v, m, name, level="phone", prec=0):
    return q.ZEVA_featmgr_set_feat_mgr(v, m, name, len(name), level, len(level), prec)


def test_catalog_rows():
    assert q.ZEVA_fx_lbl(0) == "acc_s0p2"
    assert q.ZEVA_fx_lbl(160) == "yphon"
    assert q.ZEVA_fx_lbl(161) is None
    assert (q.ZEVA_fx_type(115), q.ZEVA_fx_width(115), q.ZEVA_fx_build(115)) == (q.ZEVA_FX_INTEGER, 3, 0)
    assert q.ZEVA_fx_build(84) == 1 and q.ZEVA_fx_width(84) == 12
    assert sum(q.ZEVA_fx_build(i) for i in range(161)) == 18
    # every extractor of the catalog is built
    assert all(q.ZEVA_fx_built(i) for i in range(161))
    assert not q.ZEVA_fx_built(-1) and not q.ZEVA_fx_built(161)


def test_architecture_building_and_refusals():
    v = _voice()
    m = q.ZEVA_featmgr_new(4)
    assert _add(v, m, "p1") == 1
    assert _add(v, m, "p0f") == 1
    assert q.ZEVA_featmgr_featname_mgr(m, 1) == "p0full"
    assert q.ZEVA_featmgr_fidx_mgr(m, "p0full", 6) == 1
    assert (q.ZEVA_featmgr_width_mgr(m), q.ZEVA_featmgr_runwidth_mgr(m)) == (4, 4)
    f = q.ZEVA_feat_feat_mgr(m, 1)
    assert _rec("feat", f, "fidx", "aidx", "bidx", "offset") == (1, 115, -1, 1)
    assert q.ZEVA_feat_feat_mgr(m, 5) is None
    assert _add(v, m, "zzz") == 0
    assert _add(v, m, "") == 0
    assert q.ZEVA_buf_get(q.ZEVA_voice_error(v)) == (
        "Feat: Feature not in architecture: zzz"
        "Feat: Feature not in architecture: ")
    assert q.ZEVA_featmgr_no_feats_mgr(m) == 2
    assert [q.ZEVA_featmgr_level(t, len(t)) for t in ("ph", "w", "syl", "", "x")] == [1, 2, 3, 4, 4]
    assert q.ZEVA_featmgr_data_sz(m) == 4 + 16 + 3 + 7 + 2
    q.ZEVA_featmgr_delete(m)
    q.ZEVA_voice_delete(v)


def test_conversions_and_diagnostics():
    v = _voice()
    m = q.ZEVA_featmgr_new(4)
    assert _add(v, m, "p2") == 1
    assert _add(v, m, "xphon", "phone", 2) == 1
    p2 = q.ZEVA_feat_featstr_mgr(m, "p2", 2)
    x = q.ZEVA_feat_featstr_mgr(m, "xphon", 5)
    assert q.ZEVA_feat_ext2int_float(x, 1.239) == 123
    assert q.ZEVA_feat_ext2int_float(x, -1.239) == -123
    assert q.ZEVA_feat_int2ext_float(x, 123) == pytest.approx(1.23)
    assert q.ZEVA_feat_int2ext_dict(p2, 0) == "-"
    ng = q.ZEVA_voice_phone2pidx(v, "ng", 2)
    assert q.ZEVA_feat_int2ext_dict(p2, ng) == "ng"
    assert q.ZEVA_feat_ext2int_dict(p2, "ng") == ng
    d = q.ZEVA_diag_new(2)
    q.ZEVA_featmgr_set_diag(p2, q.ZEVA_diag_val(d, 0), ng)
    q.ZEVA_featmgr_set_diag(x, q.ZEVA_diag_val(d, 1), 4)
    r0, r1 = q.ZEVA_diag_val(d, 0), q.ZEVA_diag_val(d, 1)
    assert _rec("diag", r0, "label", "text", "type") == ("p2", "ng", q.ZEVA_FX_DICTIONARY)
    assert _rec("diag", r1, "label", "ival", "type") == ("xphon", 4, q.ZEVA_FX_INTEGER)
    q.ZEVA_diag_clear(d, 2)
    assert q.ZEVA_diag_label_get(q.ZEVA_diag_val(d, 1)) is None
    q.ZEVA_diag_delete(d)
    q.ZEVA_featmgr_delete(m)
    q.ZEVA_voice_delete(v)


def test_extraction_pass_and_its_checks():
    v = _voice()
    m = q.ZEVA_featmgr_new(4)
    assert _add(v, m, "p0full") == 1
    s = q.ZEVA_spurt_new(v)
    q.ZEVA_spurt_overide_status(s, q.ZEVA_SPURT_PROS_END)
    q.ZEVA_featmgr_fx_mgr(m, s)
    assert q.ZEVA_buf_get(q.ZEVA_spurt_error(s)) == "Fx: Cannot extract features without complete feature model\n"
    assert q.ZEVA_spurt_error_type(s) == 1
    q.ZEVA_spurt_delete(s)

    # the voice's own architecture: p0full again, diagnostics on
    assert q.ZEVA_featmgr_add_featmgr(v, 4) is not None
    assert q.ZEVA_featmgr_set_feat(v, "p0full", 6, "phone", 5, 0) == 1
    q.ZEVA_featmgr_set_diag_lvl(v, 1)
    assert (q.ZEVA_featmgr_width(v), q.ZEVA_featmgr_runwidth(v)) == (3, 3)
    assert q.ZEVA_featmgr_featname(v, 0) == "p0full"
    assert q.ZEVA_voice_finalise_features(v) == 1
    q.ZEVA_voice_buildfinished(v)
    s = q.ZEVA_spurt_new(v)
    q.ZEVA_featmgr_fx_mgr(m, s)
    assert q.ZEVA_buf_get(q.ZEVA_spurt_error(s)) == "Features: spurt status error, expects ZEVA_SPURT_PROS_END\n"
    q.ZEVA_spurt_clear(s)
    q.ZEVA_spurt_overide_status(s, q.ZEVA_SPURT_PROS_END)
    q.ZEVA_featmgr_fx_mgr(m, s)
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_FEAT_END
    a = q.ZEVA_iarray_from_spurt(s)
    assert (q.ZEVA_iarray_rows(a), q.ZEVA_iarray_cols(a)) == (1, 3)
    assert [q.ZEVA_iarray_val(a, 0, c) for c in range(4)] == [0, 0, 0, 999]
    q.ZEVA_iarray_delete_ptr(a)
    d = q.ZEVA_diag_new(3)
    q.ZEVA_featmgr_spurt_ext_mgr(m, s, 0, d)
    assert [q.ZEVA_diag_label_get(q.ZEVA_diag_val(d, k)) for k in range(3)] == ["p0full"] * 3
    q.ZEVA_diag_delete(d)
    q.ZEVA_spurt_delete(s)
    q.ZEVA_featmgr_delete(m)
    q.ZEVA_voice_delete(v)


def test_helpers_and_matrices():
    assert [q.get_feat_position(i, 3) for i in (-1, 0, 1, 2, 3)] == ["None", "Init", "Mid", "Final", "None"]
    assert q.get_feat_position(0, 1) == "Mono"
    assert [q.get_hp_pidx(u) for u in (0, 1, 2, 3)] == [-1, 0, 0, 1]
    assert q.ZEVA_hz2midi(2, 220.0) == 69.0
    assert q.ZEVA_hz2midi(1, 19.9) == 0.0
    s = q.ZEVA_spurt_new(None)
    assert q.get_end_tone(s) == "-"
    assert q.get_pos(s, -1) == "-"
    q.ZEVA_spurt_delete(s)
    assert q.ZEVA_farray_new(0, 5) is None
    f = q.ZEVA_farray_new(2, 3)
    assert q.ZEVA_farray_set(f, 1, 2, 2.5) == 1
    assert q.ZEVA_farray_set(f, 0, 3, 1.0) == 0
    assert q.ZEVA_farray_val(f, 1, 2) == 2.5
    assert q.ZEVA_farray_val(f, 2, 0) == pytest.approx(999.999)
    q.ZEVA_farray_delete(f)
