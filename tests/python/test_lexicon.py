import _quilhts as q


def _add(lex, w, e, p, primary=1, freq=0):
    return q.ZEVA_lexicon_add_entry(lex, w, len(w.encode()), e, len(e.encode()), p, len(p.encode()), primary, freq)


def _lx(rec, *fields):
    """Fields of a ZEVA_lexicon_search through its accessors."""
    return tuple(getattr(q, "ZEVA_lexicon_search_%s_get" % f)(rec) for f in fields)


def _lt(rec, *fields):
    return tuple(getattr(q, "ZEVA_lts_search_%s_get" % f)(rec) for f in fields)


def _look(lex, rec, w, e=""):
    return q.ZEVA_lexicon_lookup(lex, rec, w, len(w.encode()), e, len(e.encode()))


def test_lookup_and_editing():
    lex = q.ZEVA_lexicon_new_empty("user", 4)
    rec = q.ZEVA_lexicon_search_new()
    try:
        assert q.ZEVA_lexicon_lexname(lex) == "user"
        assert _add(lex, "record", "noun", "r e1 k o d", 1, 7) == 1
        assert _add(lex, "record", "verb", "r i k o1 d", 0, 3) == 1
        assert q.ZEVA_lexicon_sz(lex) == 2
        assert _look(lex, rec, "record") == 1
        assert _lx(rec, "lexname", "name", "pron", "entry", "freq", "primary") == (
            "user", "record", "r e1 k o d", "noun", 7, 1)
        assert _look(lex, rec, "record", "verb") == 1
        assert q.ZEVA_lexicon_search_pron_get(rec) == "r i k o1 d" and q.ZEVA_lexicon_search_primary_get(rec) == 0
        assert _look(lex, rec, "record", "adj") == 0
        assert _lx(rec, "pron", "entry", "freq") == ("", "", 0)
        assert q.ZEVA_lexicon_delete_entry(lex, "record", 6, "noun", 4) == 1
        assert _look(lex, rec, "record") == 0
        assert _add(lex, "x", "", "x") == 0
        assert q.ZEVA_lexicon_next_lexicon(lex) is None
        assert q.ZEVA_lexicon_lookup(None, rec, "record", 6, "", 0) == 0
    finally:
        q.ZEVA_lexicon_search_delete(rec)
        q.ZEVA_lexicon_delete(lex)


def test_utf8_words():
    lex = q.ZEVA_lexicon_new_system("sys", 3)
    rec = q.ZEVA_lexicon_search_new()
    try:
        assert _add(lex, "\u00e9t\u00e9", "n", "e1 t e") == 1
        assert _look(lex, rec, "\u00e9t\u00e9") == 1
        assert q.ZEVA_lexicon_search_name_get(rec) == "\u00e9t\u00e9"
    finally:
        q.ZEVA_lexicon_search_delete(rec)
        q.ZEVA_lexicon_delete(lex)


def test_search_records():
    rec = q.ZEVA_lexicon_search_new()
    assert _lx(rec, "pron", "freq", "primary") == ("", 0, 0)
    q.ZEVA_lexicon_search_freq_set(rec, 5)
    assert q.ZEVA_lexicon_search_freq_get(rec) == 5
    q.ZEVA_lexicon_search_delete(rec)
    q.ZEVA_lexicon_search_delete(None)

    lts = q.ZEVA_lts_search_new(1)
    assert _lt(lts, "pron_sz", "pron") == (128, "")
    assert _lt(lts, "lts_frag_lex_min_len", "lts_frag_use_lex_freq", "lts_frag_use_frag_freq") == (5, 0, 0)
    q.ZEVA_lts_search_lts_frag_lex_min_len_set(lts, 3)
    q.ZEVA_lts_search_lts_frag_use_frag_freq_set(lts, 1)
    assert _lt(lts, "lts_frag_lex_min_len", "lts_frag_use_frag_freq") == (3, 1)
    assert q.ZEVA_ltsmgr_trace(lts) == ""
    q.ZEVA_lts_search_reset(lts)
    q.ZEVA_lts_search_delete(lts)
    untraced = q.ZEVA_lts_search_new(0)
    assert q.ZEVA_ltsmgr_trace(untraced) == ""
    q.ZEVA_lts_search_delete(untraced)


def test_voice_lexicons_survive_the_image():
    from test_voice import _image, _read
    v = q.ZEVA_voice_new_empty()
    for p in ("k", "a", "t"):
        assert q.ZEVA_voice_set_phone(v, p, 1, "c", 1, "", 0, "", 0, 0, int(p == "a"),
                                      0, 0, 0, 0, 0, 0) == 1
    assert q.ZEVA_lexmgr_add_lexmgr(v) is not None
    lex = q.ZEVA_lexmgr_add_lexicon_back(v, "main", 4)
    assert q.ZEVA_lexicon_add_entry(lex, "cat", 3, "n", 1, "k a1 t", 6, 1, 3) == 1
    assert q.ZEVA_lexmgr_set_system(v, "main", 4) == 1
    assert q.ZEVA_ltsmgr_add_lts(v, "en", 2, 10, 4, 10, 12) == 1
    for l, p in (("c", "k"), ("a", "a"), ("t", "t")):
        assert q.ZEVA_ltsmgr_add_backoff(v, "en", 2, l, 1, p, 1) == 1
    assert q.ZEVA_voice_finalise_model(v) == 1
    q.ZEVA_voice_buildfinished(v)
    r = _read(_image(v))
    assert r is not None
    lx, ls = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    assert q.ZEVA_lexmgr_lookup(r, lx, "cat", 3, "", 0) == 1
    assert q.ZEVA_lexicon_search_lexname_get(lx) == "main"
    assert q.ZEVA_lexicon_search_pron_get(lx) == "k a1 t"
    assert q.ZEVA_ltsmgr_search(r, "en", 2, lx, ls, "tac", 3) == 1
    # the only syllabic phone takes the primary stress
    assert q.ZEVA_lts_search_pron_get(ls) == "t a1 k"
    q.ZEVA_lts_search_delete(ls)
    q.ZEVA_lexicon_search_delete(lx)
    q.ZEVA_voice_delete(r)
    q.ZEVA_voice_delete(v)
