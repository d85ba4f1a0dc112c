import pytest

import _quilhts as q

MARKUP = ('<spurt><break time="0.2"/>hello <mark name="m"/>'
          '<lex phonemes="w e1 r l d">world</lex><break time="0.1"/></spurt>')


def _entries(ab, first=0):
    out = []
    for i in range(first, q.ZEVA_abuf_trans_sz(ab)):
        t = q.ZEVA_abuf_get_trans(ab, i)
        out.append((q.ZEVA_abuf_trans_type(t), q.ZEVA_abuf_trans_name(t),
                    q.ZEVA_abuf_trans_start(t), q.ZEVA_abuf_trans_end(t)))
    return out


def test_markup_to_audio(voice):
    rate = q.ZEVA_audmgr_samplerate(voice)
    assert rate == 16000
    s = q.ZEVA_spurt_new(voice)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab = q.ZEVA_abuf_new(rate)
    try:
        assert q.ZEVA_spurt_synth(MARKUP, s, lx, lts, ab) == q.ZEVA_OK
        assert q.ZEVA_buf_get(q.ZEVA_spurt_error(s)) == ""
        assert q.ZEVA_buf_get(q.ZEVA_spurt_info(s)) == "pron 'world' set with xml 'w e1 r l d'\n"
        n = q.ZEVA_abuf_wav_sz(ab)
        assert q.ZEVA_abuf_wav_srate(ab) == rate and q.ZEVA_abuf_wav_done(ab) == n
        samples = [q.ZEVA_abuf_wav(ab, i) for i in range(n)]
        assert samples[:3000] == [0] * 3000  # the leading pause
        assert max(abs(x) for x in samples) > 1000
        es = _entries(ab)
        P, W, M = q.ZEVA_ABUF_TRANS_PHONE, q.ZEVA_ABUF_TRANS_WORD, q.ZEVA_ABUF_TRANS_MARK
        assert [e[1] for e in es if e[0] == P] == ["sil", "h", "@", "l", "o", "w", "e", "r", "l", "d", "sil"]
        assert [e[1] for e in es if e[0] == W] == ["hello", "world"]
        mark = [e for e in es if e[0] == M]
        hello = [e for e in es if e[0] == W][0]
        assert [m[1] for m in mark] == ["m"] and mark[0][2] == pytest.approx(hello[3])
        assert es[0][2:] == (0.0, pytest.approx(0.2, abs=1e-4))
        assert es[-1][3] == pytest.approx(n / rate, abs=1e-4)

        # a second utterance goes after the first in the same buffer
        k = q.ZEVA_abuf_trans_sz(ab)
        assert q.ZEVA_spurt_synth(MARKUP, s, lx, lts, ab) == q.ZEVA_OK
        assert q.ZEVA_abuf_wav_sz(ab) == 2 * n
        again = _entries(ab, k)
        assert [e[1] for e in again] == [e[1] for e in es]
        assert again[0][2] == pytest.approx(n / rate, abs=1e-4)
    finally:
        q.ZEVA_abuf_delete(ab)
        q.ZEVA_lts_search_delete(lts)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_spurt_delete(s)


def test_transcription_from_the_chosen_units(voice):
    s = q.ZEVA_spurt_new(voice)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab, tr = q.ZEVA_abuf_new(16000), q.ZEVA_abuf_new(16000)
    try:
        assert q.ZEVA_spurt_set_abuf_trans(s, tr) == 0  # no phones: nothing
        assert q.ZEVA_abuf_trans_sz(tr) == 0
        assert q.ZEVA_spurt_synth(MARKUP, s, lx, lts, ab) == q.ZEVA_OK
        assert q.ZEVA_spurt_set_abuf_trans(s, tr) == 9
        got, synth = _entries(tr), _entries(ab)
        P, W = q.ZEVA_ABUF_TRANS_PHONE, q.ZEVA_ABUF_TRANS_WORD
        phones = [e for e in got if e[0] == P and e[1] != "sil"]
        assert [e[1] for e in phones] == [e[1] for e in synth if e[0] == P and e[1] != "sil"]
        assert [e[1] for e in got if e[0] == W] == ["hello", "world"]
        assert phones[0][2] == pytest.approx(0.2)  # after the pre pause
        for a, b in zip(phones, phones[1:]):  # back to back, each as long as its unit
            assert b[2] == pytest.approx(a[3]) and a[3] > a[2]
    finally:
        q.ZEVA_abuf_delete(tr)
        q.ZEVA_abuf_delete(ab)
        q.ZEVA_lts_search_delete(lts)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_spurt_delete(s)


def test_missing_arguments(voice):
    s = q.ZEVA_spurt_new(voice)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab = q.ZEVA_abuf_new(16000)
    try:
        assert q.ZEVA_spurt_synth(MARKUP, None, lx, lts, ab) == q.ZEVA_ERROR
        assert q.ZEVA_spurt_synth(MARKUP, s, None, lts, ab) == q.ZEVA_ERROR
        assert q.ZEVA_spurt_synth(MARKUP, s, lx, None, ab) == q.ZEVA_ERROR
        assert q.ZEVA_spurt_synth(MARKUP, s, lx, lts, None) == q.ZEVA_ERROR
        assert q.ZEVA_abuf_wav_sz(ab) == 0
        # mark-up without words: silence for the pauses, and the error flag
        assert q.ZEVA_spurt_synth('<spurt><break time="0.25"/></spurt>', s, lx, lts, ab) == q.ZEVA_ERROR
        assert q.ZEVA_abuf_wav_sz(ab) == 4000
        with pytest.raises(TypeError, match="in method 'ZEVA_spurt_synth', argument 2 of type 'ZEVA_spurt \\*'"):
            q.ZEVA_spurt_synth(MARKUP, 5, lx, lts, ab)
    finally:
        q.ZEVA_abuf_delete(ab)
        q.ZEVA_lts_search_delete(lts)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_spurt_delete(s)
