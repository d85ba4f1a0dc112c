import pytest

import _quilhts as q


def test_audio_stages_refuse_missing_objects():
    ab = q.ZEVA_abuf_new(16000)
    assert q.ZEVA_audmgr_fill_abuf(None, 0, ab) == 0
    assert q.ZEVA_audmgr_silent_spurt(None, ab) == 0
    s = q.ZEVA_spurt_new(None)
    # an utterance without a voice has no audio store
    assert q.ZEVA_audmgr_fill_abuf(s, 0, ab) == 0
    assert q.ZEVA_audmgr_silent_spurt(s, ab) == 0
    assert q.ZEVA_abuf_wav_sz(ab) == 0
    q.ZEVA_spurt_delete(s)
    q.ZEVA_abuf_delete(ab)


def test_audio_stage_argument_types():
    with pytest.raises(TypeError, match="in method 'ZEVA_audmgr_fill_abuf', argument 2 of type 'int'"):
        q.ZEVA_audmgr_fill_abuf(None, "x", None)
    with pytest.raises(OverflowError):
        q.ZEVA_audmgr_fill_abuf(None, 2**40, None)
