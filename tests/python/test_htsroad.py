import os
import subprocess

import pytest

import _quilhts as q

MARKUP = '<spurt><break time="0.2"/>hello <lex phonemes="w e1 r l d">world</lex><break time="0.1"/></spurt>'
FIELDS = [("p0", ""), ("p1", "^"), ("p2", "-"), ("p3", "+"), ("p4", "="),
          ("str_sp2", "@"), ("bnd_w", "/"), ("X", "|")]


@pytest.fixture(scope="module")
def road(example_voice, tmp_path_factory):
    """The example voice with label features, the example parametric voice
    and the example label layout built through the binding."""
    exe = os.path.join(os.environ["QUIL_BUILD"], "quil_say")
    path = tmp_path_factory.mktemp("hts") / "example.tpdb"
    subprocess.run([exe, "--write-htsvoice", str(path)], check=True, stdout=subprocess.DEVNULL)
    v = example_voice("--parametric")
    hv = q.ZEVA_htsvoice_new_empty()
    assert q.ZEVA_htsvoice_load_tpdb(hv, str(path)) == 1
    assert q.ZEVA_htsmgr_add_htsmgr(v, len(FIELDS)) is not None
    for name, pre in FIELDS:
        assert q.ZEVA_htsmgr_set_feat(v, name, len(name), pre, len(pre), 0, 9) == 1
    assert q.ZEVA_htsmgr_set_feat(v, "durp1", 5, "", 0, 0, 0) == 0  # full, and fixed point
    assert q.ZEVA_voice_set_htsvoice(v, hv) == 1
    yield v, hv
    q.ZEVA_voice_delete_htsmgr(v)
    q.ZEVA_htsvoice_delete(hv)


def test_labels_and_mapping(road):
    v, hv = road
    s = q.ZEVA_spurt_new(v)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    try:
        ab = q.ZEVA_abuf_new(16000)
        assert q.ZEVAHTS_spurt_synth(MARKUP, s, lx, lts, ab, 1) == q.ZEVA_ERROR  # nothing attached
        assert "no parametric utterance" in q.ZEVA_buf_get(q.ZEVA_spurt_error(s))
        q.ZEVA_abuf_delete(ab)
        assert q.ZEVA_spurt_set_hts(s, q.ZEVA_HTS_MODE_SYNTH) == 1
        lines = q.ZEVA_buf_get(q.ZEVA_spurt_hts(s)).splitlines()
        assert len(lines) == 9 + 2  # h @ l o w e r l d and the silences
        assert lines[0] == "xx^xx-xx+h=@@xx/1|xx"
        assert q.ZEVA_htsmgr_set_mapping(v, 2, "h", 1, "H", 1) == 1
        assert q.ZEVA_htsmgr_set_mapping(v, 99, "h", 1, "H", 1) == 0
        assert q.ZEVA_spurt_set_hts(s, q.ZEVA_HTS_MODE_MONO) == 1
        mono = q.ZEVA_buf_get(q.ZEVA_spurt_hts(s)).splitlines()
        assert mono[0] == "0 2000000 sil" and mono[-1].endswith(" sil")
        assert q.ZEVA_spurt_set_hts(s, q.ZEVA_HTS_MODE_SYNTH) == 1
        assert q.ZEVA_buf_get(q.ZEVA_spurt_hts(s)).splitlines()[1].startswith("xx^xx-H+@")
        assert q.ZEVA_htsmgr_set_mapping(v, 2, "h", 1, "h", 1) == 1
    finally:
        q.ZEVA_spurt_delete(s)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_lts_search_delete(lts)


def test_markup_to_parametric_audio(road):
    v, hv = road
    s = q.ZEVA_spurt_new(v)
    hs = q.ZEVA_htsspurt_new(q.ZEVA_voice_get_htsvoice(v))
    q.ZEVA_spurt_set_htsspurt(s, hs)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab = q.ZEVA_abuf_new(8000)
    try:
        assert q.ZEVAHTS_spurt_synth(MARKUP, s, lx, lts, ab, 1) == q.ZEVA_OK
        assert q.ZEVA_buf_get(q.ZEVA_spurt_error(s)) == ""
        n = q.ZEVA_abuf_wav_sz(ab)
        assert q.ZEVA_abuf_wav_srate(ab) == 16000 and q.ZEVA_abuf_wav_done(ab) == n
        assert q.ZEVA_abuf_trans_sz(ab) == 0
        assert n > 3200 + 1600 + 4000
        samples = [q.ZEVA_abuf_wav(ab, i) for i in range(n)]
        assert max(abs(x) for x in samples[3200:n - 1600]) > 1000
        # Rendered once: a second render needs new parameters.
        assert q.ZEVA_htsspurt_mlsa_synth(hs, ab, 0.1, 0.1) == 0
        assert q.ZEVA_htsspurt_synth(hs, ab, 0.1, 0.1) == 0
        # The STRAIGHT road: its length follows the pause arithmetic.
        assert q.ZEVAHTS_spurt_synth(MARKUP, s, lx, lts, ab, 0) == q.ZEVA_OK
        assert q.ZEVA_buf_get(q.ZEVA_spurt_error(s)) == ""
        assert q.ZEVA_abuf_wav_srate(ab) == 16000 and q.ZEVA_abuf_wav_sz(ab) > 3200 + 1600 + 4000
        assert q.ZEVA_htsspurt_straight_synth(hs, ab, 0.1, 0.1) == 0  # rendered already
    finally:
        q.ZEVA_abuf_delete(ab)
        q.ZEVA_spurt_delete(s)
        q.ZEVA_htsspurt_delete(hs)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_lts_search_delete(lts)
