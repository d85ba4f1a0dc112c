import _quilhts as q

MARKUP = ('<spurt spurt_id="p1"><lex phonemes="h e1 l ou">hello</lex> '
          '<usel dur_tgt="0.1 0.2 0.1"><lex phonemes="w er d">world</lex></usel></spurt>')


def _voice():
    v = q.ZEVA_voice_new_empty()
    for name, syl in (("h", 0), ("e", 1), ("l", 0), ("ou", 1), ("w", 0), ("er", 1), ("d", 0)):
        q.ZEVA_voice_set_phone(v, name, len(name), "", 0, "", 0, "", 0, 0, syl, 0, 0, 0, 0, 0, 0)
    q.ZEVA_voice_set_onset(v, "l", 1)
    q.ZEVA_voice_finalise_model(v)
    q.ZEVA_voice_buildfinished(v)
    return v


def _pronounced(v):
    s = q.ZEVA_spurt_new(v)
    q.ZEVA_spurt_parse(s, MARKUP, len(MARKUP))
    for w in range(q.ZEVA_spurt_no_words(s)):
        pron, _ = q.ZEVA_spurt_search_tag_attrib(s, w, "lex", 3, "phonemes", 8)
        assert q.ZEVA_set_pronunciation(s, w, pron, len(pron), 3) == 1
    return s


def test_each_stage_on_its_own():
    v = _voice()
    s = _pronounced(v)
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_PRON_END
    assert q.ZEVA_spurt_no_phones(s) == 7
    q.ZEVA_voice_aphone_apply_all(s)
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_PRON_END
    assert q.ZEVA_syl_max_onset(s) == 1
    assert q.ZEVA_spurt_no_syls(s) == 3
    assert q.ZEVA_spurt_words_no_syl(s, 0) == 2
    assert q.ZEVA_spurt_words_syl_stress(s, 0, 0) == 1
    q.ZEVA_pros_raw(s)
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_PROS_END
    assert abs(q.ZEVA_spurt_phone_dur(s, 5) - 0.2) < 1e-6
    assert q.ZEVA_spurt_phone_f0h1(s, 0) > 0
    q.ZEVA_spurt_set_spurtxml(s)
    doc = q.ZEVA_buf_get(q.ZEVA_spurt_spurtxml(s))
    assert doc.startswith('<spurt spurt_id="p1" speaker_id="unknown"')
    assert '<lex phonemes="h0 e1 . l0 ou0">hello</lex>' in doc
    assert 'dur_tgt="0.100 0.200 0.100"' in doc
    assert q.ZEVA_spurt_error_type(s) == q.ZEVA_OK
    q.ZEVA_spurt_delete(s)
    q.ZEVA_voice_delete(v)


def test_stages_refuse_out_of_order():
    v = _voice()
    s = q.ZEVA_spurt_new(v)
    q.ZEVA_spurt_parse(s, MARKUP, len(MARKUP))
    assert q.ZEVA_set_pronunciation(s, 1, "w", 1, 0) == 0
    assert q.ZEVA_spurt_words_set_freq(s, 5, 1) == 0
    assert q.ZEVA_syl_max_onset(s) == 0
    q.ZEVA_pros_raw(s)
    err = q.ZEVA_buf_get(q.ZEVA_spurt_error(s))
    assert "PRON: Attempt to alter pronunciation mid word\n" in err
    assert "SYL: spurt status error, expects ZEVA_SPURT_PRON_END\n" in err
    assert "PROS: spurt status error, expects ZEVA_SPURT_SYL_END\n" in err
    assert q.ZEVA_spurt_error_type(s) == q.ZEVA_ERROR
    q.ZEVA_spurt_delete(s)
    q.ZEVA_voice_delete(v)
