"""The lattice search steps through the module. The module wraps no builder
of cost functions or tokens, so a voice made here has no lattice: the steps
are driven on such utterances for their refusals and messages."""
import pytest

import _quilhts as q

# odd statuses (stages under way) are not among the module's constants
LTC_START = q.ZEVA_SPURT_LTC_END - 1

HEADER = ("diphone next_best tkidx sptid srcs srcm srce vce_p1 vce_p2 tgt_cost cum_cost no_slots "
          "pipebreak p1_word\n")


@pytest.fixture
def spurt():
    v = q.ZEVA_voice_new_empty()
    q.ZEVA_voice_set_phone(v, "a", 1, "c", 1, "", 0, "", 0, 0, 1, 0, 0, 0, 0, 0, 0)
    s = q.ZEVA_spurt_new(v)
    yield s
    q.ZEVA_spurt_delete(s)
    q.ZEVA_voice_delete(v)


def _errors(s):
    text = q.ZEVA_buf_get(q.ZEVA_spurt_error(s))
    q.ZEVA_buf_clear(q.ZEVA_spurt_error(s))
    return text


def test_reset_needs_a_voice_and_a_lattice(spurt):
    s0 = q.ZEVA_spurt_new(None)
    q.ZEVA_ltcmgr_reset(s0)
    assert _errors(s0) == "Ltc: Cannot extract features without valid voice\n"
    assert q.ZEVA_spurt_error_type(s0) == q.ZEVA_ERROR
    q.ZEVA_spurt_delete(s0)
    # a voice without a cost architecture gives its utterances no lattice
    q.ZEVA_ltcmgr_reset(spurt)
    assert _errors(spurt) == "Ltc: Cannot extract features without valid ltcmgr\n"
    assert q.ZEVA_ltcmgr_get_ltc(spurt, 0) is None
    q.ZEVA_ltcmgr_set_tkid(spurt)
    assert _errors(spurt) == ""


@pytest.mark.parametrize("status", [q.ZEVA_SPURT_FEAT_END, LTC_START])
def test_every_step_refuses_without_a_search(spurt, status):
    q.ZEVA_spurt_overide_status(spurt, status)
    steps = [
        (q.ZEVA_ltcmgr_rules, "RULES: spurt status error, expects ZEVA_SPURT_LTC_START\n"),
        (q.ZEVA_prnmgr_symprn, "PRUNE: spurt status error, expects ZEVA_SPURT_LTC_START\n"),
        (q.ZEVA_ltcmgr_calc_tgt, "TGT: spurt status error, expects ZEVA_SPURT_LTC_START\n"),
        (q.ZEVA_ltcmgr_calc_join, "JOIN: spurt status error, expects ZEVA_SPURT_LTC_START\n"),
        (q.ZEVA_ltcmgr_set_nominees, "NOMINEE: spurt status error, expects ZEVA_SPURT_LTC_START\n"),
    ]
    for fn, msg in steps:
        result = fn(spurt, 1)
        assert result in (None, 0)
        # without a lattice the status is never that of a search
        assert _errors(spurt) == msg, fn.__name__
        assert q.ZEVA_spurt_error_type(spurt) == q.ZEVA_ERROR
    assert q.ZEVA_spurt_status(spurt) == status


def test_pruning_pass(spurt):
    assert q.ZEVA_prnmgr_get_symprn_pass(spurt) == 100
    q.ZEVA_prnmgr_set_symprn_pass(spurt, 40)
    assert q.ZEVA_prnmgr_get_symprn_pass(spurt) == 40
    s0 = q.ZEVA_spurt_new(None)
    q.ZEVA_prnmgr_set_symprn_pass(s0, 40)
    assert q.ZEVA_prnmgr_get_symprn_pass(s0) == 0
    assert q.ZEVA_prnmgr_get_symprn_pass(None) == 0
    q.ZEVA_spurt_delete(s0)


def test_time_step_accessors_without_a_time_step():
    assert q.ZEVA_ltcmgr_no_slots(None) == 0
    assert q.ZEVA_ltcmgr_slot_tkid(None, 0) == -1
    assert q.ZEVA_ltcmgr_nominee_tkid(None, 0) == -1
    assert q.ZEVA_ltcmgr_pipe(None) == 0
    assert q.ZEVA_ltcmgr_no_break(None) == 0
    assert q.ZEVA_ltcmgr_get_ltc(None, 0) is None


def test_result_table_replaces_the_info_text(spurt):
    q.ZEVA_buf_add(q.ZEVA_spurt_info(spurt), "earlier\n")
    assert q.TEMP_lattice_result(spurt) == HEADER
    assert q.ZEVA_buf_get(q.ZEVA_spurt_info(spurt)) == HEADER


def test_argument_errors_name_the_function():
    with pytest.raises(TypeError, match=r"in method 'ZEVA_ltcmgr_calc_tgt', argument 1 of type 'ZEVA_spurt \*'"):
        q.ZEVA_ltcmgr_calc_tgt("x", 0)
    with pytest.raises(TypeError, match=r"argument 2 of type 'int'"):
        q.ZEVA_ltcmgr_set_nominees(None, "1")
    with pytest.raises(OverflowError):
        q.ZEVA_ltcmgr_rules(None, 2**40)
