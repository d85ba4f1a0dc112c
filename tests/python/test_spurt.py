import pytest

import _quilhts as q


def test_buffer_grows_without_maximum_and_resets_with_one():
    b = q.ZEVA_buf_new(512, -1)
    q.ZEVA_buf_add(b, "a" * 600)
    assert q.ZEVA_buf_get(b) == "a" * 600
    assert q.ZEVA_buf_clear(b) == ""
    q.ZEVA_buf_delete(b)

    b = q.ZEVA_buf_new(512, 512)
    for _ in range(5):
        q.ZEVA_buf_add(b, "h" * 100)
    q.ZEVA_buf_add(b, "m" * 100)
    assert q.ZEVA_buf_get(b) == "Buffer Reset\n" + "m" * 100
    q.ZEVA_buf_delete(b)

    b = q.ZEVA_buf_new(64, 64)
    q.ZEVA_buf_add(b, "x" * 50)
    assert q.ZEVA_buf_get(b) == "Buf string too big for buffer\n"
    q.ZEVA_buf_delete(b)


def test_text_is_utf8_and_none_is_null():
    b = q.ZEVA_buf_new(64, -1)
    q.ZEVA_error_log3(b, "Lts: ", "caf\u00e9", "\n")
    assert q.ZEVA_error_get(b) == "Lts: caf\u00e9\n"
    assert q.ZEVA_error_clear(b) == ""
    q.ZEVA_error_log(None, "dropped")
    assert q.ZEVA_buf_get(None) == ""
    q.ZEVA_buf_delete(b)
    q.ZEVA_buf_delete(None)


def test_spurt_without_voice():
    s = q.ZEVA_spurt_new(None)
    assert q.ZEVA_spurt_voice(s) is None
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_EMPTY
    assert q.ZEVA_spurt_error_type(s) == q.ZEVA_OK
    assert (q.ZEVA_spurt_no_words(s), q.ZEVA_spurt_no_syls(s), q.ZEVA_spurt_no_phones(s)) == (0, 0, 0)
    assert q.ZEVA_spurt_no_units(s) == 1
    assert q.ZEVA_spurt_no_units(None) == 0
    assert q.ZEVA_spurt_pst_break(s) == -1
    assert q.ZEVA_spurt_pre_pau(s) == 0.0 and q.ZEVA_spurt_pst_pau(s) == 0.0
    assert q.ZEVA_spurt_word(s, 0) == ""
    assert q.ZEVA_spurt_phone_dur(s, 0) == -1.0
    assert q.ZEVA_spurt_phone_set_dur(s, 0, 0.1) == 0
    assert q.ZEVA_spurt_tgt(s, 0) is None
    assert q.ZEVA_spurt_fx(s) is None
    assert q.ZEVA_spurt_phone_htsc(s, -1) is not None
    assert q.ZEVA_spurt_phone_htsc(s, 0) is not None  # the trailing slot
    assert q.ZEVA_spurt_phone_htsc(s, 1) is None
    assert q.ZEVA_spurt_uidx_pidx(s, 0) == -1
    assert q.ZEVA_spurt_reset_voice(s, None) == 0

    q.ZEVA_buf_add(q.ZEVA_spurt_error(s), "SYL: spurt status error, expects ZEVA_SPURT_PRON_END\n")
    q.ZEVA_spurt_overide_status(s, q.ZEVA_SPURT_FEAT_END)
    assert q.ZEVA_spurt_status(s) == 10
    q.ZEVA_spurt_clear(s)
    assert q.ZEVA_buf_get(q.ZEVA_spurt_error(s)) == ""
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_EMPTY
    q.ZEVA_spurt_delete(s)


def test_wrong_arguments_raise_with_the_function_and_type():
    with pytest.raises(TypeError, match=r"in method 'ZEVA_spurt_new', argument 1 of type 'ZEVA_voice \*'"):
        q.ZEVA_spurt_new(5)
    b = q.ZEVA_buf_new(64, -1)
    with pytest.raises(TypeError, match=r"in method 'ZEVA_spurt_status', argument 1 of type 'ZEVA_spurt const \*'"):
        q.ZEVA_spurt_status(b)
    with pytest.raises(OverflowError, match=r"in method 'ZEVA_buf_new', argument 1 of type 'int32_t'"):
        q.ZEVA_buf_new(2 ** 40, -1)
    with pytest.raises(TypeError):
        q.ZEVA_buf_add(b, 5)
    q.ZEVA_buf_delete(b)


def test_containers_serve_in_process_callers_only():
    names = ["ZUTA_dict_new_empty", "ZUTA_dict_add_entry", "ZUTA_hash_new", "ZUTA_intarray_new",
             "ZUTA_dystr_new", "ZUTA_dystrarray_new", "ZUTA_array_new"]
    assert [n for n in names if hasattr(q, n)] == []
