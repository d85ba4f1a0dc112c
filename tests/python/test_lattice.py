"""The lattice search steps through the module. A voice made here has no
cost functions or tokens, so its utterances have no lattice: the steps are
driven on them for their refusals. The example voices that quil_say writes
have a lattice: one utterance is driven through them step by step, in the
synthesis driver's order, and must come out as ZEVA_spurt_synth makes it."""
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


# --- one utterance through a real lattice, step by step ---------------------------------------

MARKUP = ('<spurt><break time="0.2"/>hello <mark name="m"/>'
          '<lex phonemes="w e1 r l d">world</lex><break time="0.1"/></spurt>')
PHONES = ["h", "@", "l", "o", "w", "e", "r", "l", "d"]
VOICES = [(), ("--recordings", "40"), ("--half-phones",)]
VOICE_IDS = ["diphones", "diphones-40", "half-phones"]


@pytest.fixture
def run(example_voice, request):
    """An utterance, its two search records and an audio buffer on the voice of
    the options given by parametrisation (the default voice without)."""
    options = getattr(request, "param", ())
    v = example_voice(*options)
    s = q.ZEVA_spurt_new(v)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab = q.ZEVA_abuf_new(q.ZEVA_audmgr_samplerate(v))
    yield v, s, lx, lts, ab
    q.ZEVA_abuf_delete(ab)
    q.ZEVA_lts_search_delete(lts)
    q.ZEVA_lexicon_search_delete(lx)
    q.ZEVA_spurt_delete(s)


def _lex(s, w, name):
    value, _closed = q.ZEVA_spurt_search_tag_attrib(s, w, "lex", 3, name, len(name))
    return value


def _n(text):
    return len(text.encode())


def _front_end(s, markup, lx, lts, lattice=True):
    """The driver's stages up to the forced tokens (or, without lattice, up
    to raw prosody), each followed by the status it must leave."""
    q.ZEVA_spurt_clear(s)
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_EMPTY
    q.ZEVA_spurt_parse(s, markup, _n(markup))
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_XML_END
    nw = q.ZEVA_spurt_no_words(s)
    for w in range(nw):
        phonemes, entry, lexname, ltsname, lts_attr = (
            _lex(s, w, a) for a in ("phonemes", "entry", "lexname", "ltsname", "lts"))
        text = q.ZEVA_spurt_word(s, w)
        found = q.ZEVA_spurt_pron_multilts(s, lx, lts, text, _n(text), entry, _n(entry), lexname, _n(lexname),
                                           ltsname, _n(ltsname), 1 if lts_attr else 0)
        freq = q.ZEVA_lexicon_search_freq_get(lx) if found else -1
        pron = q.ZEVA_lexicon_search_pron_get(lx) if found else q.ZEVA_lts_search_pron_get(lts)
        if phonemes:
            q.ZEVA_buf_add(q.ZEVA_spurt_info(s), "pron '%s' set with xml '%s'\n" % (text, phonemes))
            pron = phonemes
        q.ZEVA_set_pronunciation(s, w, pron, _n(pron), freq)
        # the last word completes the pronunciation stage
        want = q.ZEVA_SPURT_PRON_END if w == nw - 1 else q.ZEVA_SPURT_PRON_END - 1
        assert q.ZEVA_spurt_status(s) == want
    q.ZEVA_voice_aphone_apply_all(s)
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_PRON_END
    stages = [(q.ZEVA_syl_max_onset, q.ZEVA_SPURT_SYL_END), (q.ZEVA_pros_raw, q.ZEVA_SPURT_PROS_END)]
    if lattice:
        stages += [(q.ZEVA_featmgr_fx, q.ZEVA_SPURT_FEAT_END), (q.ZEVA_ltcmgr_reset, LTC_START),
                   (q.ZEVA_ltcmgr_set_tkid, LTC_START)]
    for stage, status in stages:
        stage(s)
        assert q.ZEVA_spurt_status(s) == status, stage.__name__


def _fixed(s):
    """Time steps with a nominee: the rows of the result table."""
    return q.TEMP_lattice_result(s).count("\n") - 1


def _step(s, k, ab):
    """The driver's time step k >= 1; the result of the nominee step."""
    q.ZEVA_ltcmgr_rules(s, k)
    q.ZEVA_prnmgr_symprn(s, k)
    q.ZEVA_ltcmgr_calc_tgt(s, k)
    q.ZEVA_ltcmgr_calc_join(s, k)
    converged = q.ZEVA_ltcmgr_set_nominees(s, k)
    q.ZEVA_audmgr_fill_abuf(s, k, ab)
    return converged


def _search(s, ab):
    """The driver's time steps. With pipe breaks off a nominee step fixes
    time steps 0 .. k-1 when the lattice converged at k, nothing otherwise,
    and everything at the last time step, which ends the search."""
    T = q.ZEVA_spurt_no_units(s)
    q.ZEVA_ltcmgr_rules(s, 0)
    q.ZEVA_prnmgr_symprn(s, 0)
    q.ZEVA_ltcmgr_calc_tgt(s, 0)
    fixed = 0
    for k in range(1, T):
        converged = _step(s, k, ab)
        if k == T - 1:
            assert converged == 0 and _fixed(s) == T
            assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_LTC_END
        else:
            assert _fixed(s) == (k if converged else fixed), k
            assert q.ZEVA_spurt_status(s) == LTC_START
            # nothing is rendered before the last time step
            assert q.ZEVA_abuf_wav_sz(ab) == 0
        fixed = _fixed(s)
    return T


def _chosen(s):
    """Per time step: the nominee's tkid and the candidate tkids."""
    out = []
    for t in range(q.ZEVA_spurt_no_units(s)):
        ltc = q.ZEVA_ltcmgr_get_ltc(s, t)
        n = q.ZEVA_ltcmgr_no_slots(ltc)
        out.append((q.ZEVA_ltcmgr_nominee_tkid(ltc, 0), [q.ZEVA_ltcmgr_slot_tkid(ltc, i) for i in range(n)]))
    return out


def _audio(ab):
    wav = [q.ZEVA_abuf_wav(ab, i) for i in range(q.ZEVA_abuf_wav_sz(ab))]
    trans = []
    for i in range(q.ZEVA_abuf_trans_sz(ab)):
        t = q.ZEVA_abuf_get_trans(ab, i)
        trans.append((q.ZEVA_abuf_trans_type(t), q.ZEVA_abuf_trans_name(t), q.ZEVA_abuf_trans_start(t),
                      q.ZEVA_abuf_trans_end(t)))
    return wav, trans


def _synth(v, markup, symprn_pass=None):
    """What ZEVA_spurt_synth makes of the mark-up on a fresh utterance: the
    info text, the choices, the result table and the audio."""
    s = q.ZEVA_spurt_new(v)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab = q.ZEVA_abuf_new(q.ZEVA_audmgr_samplerate(v))
    try:
        if symprn_pass is not None:
            q.ZEVA_prnmgr_set_symprn_pass(s, symprn_pass)
        assert q.ZEVA_spurt_synth(markup, s, lx, lts, ab) == q.ZEVA_OK
        info = q.ZEVA_buf_get(q.ZEVA_spurt_info(s))
        return info, _chosen(s), q.TEMP_lattice_result(s), _audio(ab)
    finally:
        q.ZEVA_abuf_delete(ab)
        q.ZEVA_lts_search_delete(lts)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_spurt_delete(s)


@pytest.mark.parametrize("run", VOICES, ids=VOICE_IDS, indirect=True)
def test_step_by_step_search_chooses_what_synth_chooses(run):
    v, s, lx, lts, ab = run
    want_info, want_chosen, want_table, want_audio = _synth(v, MARKUP)
    assert want_audio[0]
    for again in range(2):  # the second utterance reuses the lattice of the first
        q.ZEVA_abuf_clear(ab)
        _front_end(s, MARKUP, lx, lts)
        # the result table replaces the info text: read it first
        assert q.ZEVA_buf_get(q.ZEVA_spurt_info(s)) == want_info
        T = _search(s, ab)
        k = q.ZEVA_voice_no_sunits(v) if q.ZEVA_voice_unittype(v) else 0
        assert T == (k * len(PHONES) + 2 if k else len(PHONES) + 1)
        assert q.ZEVA_buf_get(q.ZEVA_spurt_error(s)) == ""
        assert q.ZEVA_spurt_error_type(s) == q.ZEVA_OK
        assert _chosen(s) == want_chosen, again
        assert q.TEMP_lattice_result(s) == want_table
        assert _audio(ab) == want_audio


def _refused(s, fn, t, message):
    status = q.ZEVA_spurt_status(s)
    assert fn(s, t) in (None, 0)
    assert _errors(s) == message, (fn.__name__, t)
    assert q.ZEVA_spurt_error_type(s) == q.ZEVA_ERROR
    assert q.ZEVA_spurt_status(s) == status


RULES, PRUNE, TGT, JOIN, NOMINEE = (q.ZEVA_ltcmgr_rules, q.ZEVA_prnmgr_symprn, q.ZEVA_ltcmgr_calc_tgt,
                                    q.ZEVA_ltcmgr_calc_join, q.ZEVA_ltcmgr_set_nominees)


@pytest.mark.parametrize("run", VOICES[1:2], ids=VOICE_IDS[1:2], indirect=True)
def test_out_of_order_steps_on_a_real_lattice_are_refused(run):
    v, s, lx, lts, ab = run
    want_chosen, want_table, want_audio = _synth(v, MARKUP)[1:]
    _front_end(s, MARKUP, lx, lts, lattice=False)
    assert q.ZEVA_spurt_error_type(s) == q.ZEVA_OK
    _refused(s, lambda s, t: q.ZEVA_ltcmgr_reset(s), 0, "LTC: spurt status error, expects ZEVA_SPURT_FEAT_END\n")
    assert q.ZEVA_ltcmgr_get_ltc(s, 0) is None
    q.ZEVA_featmgr_fx(s)
    q.ZEVA_ltcmgr_reset(s)
    q.ZEVA_ltcmgr_set_tkid(s)
    T = q.ZEVA_spurt_no_units(s)
    assert q.ZEVA_ltcmgr_get_ltc(s, T - 1) is not None
    assert q.ZEVA_ltcmgr_get_ltc(s, T) is None and q.ZEVA_ltcmgr_get_ltc(s, -1) is None

    def status_error(fn, expect):
        return "%s: lattice status error, expect ZEVA_LTC_STATUS_%s\n" % (fn, expect)

    # every time step starts empty; steps outside the lattice are refused
    for fn, t, msg in [
            (TGT, 0, status_error("TGT", "PRN")), (PRUNE, 0, status_error("PRUNE", "RULES")),
            (JOIN, 1, status_error("JOIN", "TGT")), (NOMINEE, 1, status_error("NOMINEE", "JOIN")),
            (RULES, T, "RULES: lattice error, invalid timestep\n"),
            (RULES, -1, "RULES: lattice error, invalid timestep\n"),
            (PRUNE, T, "PRUNE: lattice error, invalid timestep\n"),
            (TGT, T, "TGT: lattice error, invalid timestep\n"),
            (JOIN, 0, "JOIN: lattice error, invalid timestep\n"),
            (JOIN, T, "JOIN: lattice error, invalid timestep\n"),
            (NOMINEE, T, "NOMINEE: lattice error, invalid timestep\n"),
            (NOMINEE, -1, "NOMINEE: lattice error, invalid timestep\n")]:
        _refused(s, fn, t, msg)
    # time step 0, each stage once and in order
    RULES(s, 0)
    _refused(s, RULES, 0, status_error("RULES", "EMPTY"))
    _refused(s, TGT, 0, status_error("TGT", "PRN"))
    PRUNE(s, 0)
    _refused(s, PRUNE, 0, status_error("PRUNE", "RULES"))
    TGT(s, 0)
    _refused(s, TGT, 0, status_error("TGT", "PRN"))
    # time step 0 gets its nominee only after the join pass of time step 1
    _refused(s, NOMINEE, 0, status_error("NOMINEE", "JOIN"))
    RULES(s, 1)
    PRUNE(s, 1)
    _refused(s, JOIN, 1, status_error("JOIN", "TGT"))  # join before target
    _refused(s, NOMINEE, 1, status_error("NOMINEE", "JOIN"))
    TGT(s, 1)
    JOIN(s, 1)
    _refused(s, JOIN, 1, status_error("JOIN", "TGT"))
    # the join pass of time step 1 lifted time step 0 too: its nominee step
    # runs now, finding nothing to fix
    assert NOMINEE(s, 0) == 0 and _errors(s) == "" and _fixed(s) == 0
    _refused(s, TGT, 2, status_error("TGT", "PRN"))
    assert _errors(s) == ""
    NOMINEE(s, 1)
    q.ZEVA_audmgr_fill_abuf(s, 1, ab)
    for k in range(2, T):
        _step(s, k, ab)
    assert _errors(s) == ""
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_LTC_END
    # the refusals left the lattice as it was
    assert _chosen(s) == want_chosen
    assert q.TEMP_lattice_result(s) == want_table
    assert _audio(ab) == want_audio

    # a search that has ended takes no more steps and no reset
    for fn, name in ((RULES, "RULES"), (PRUNE, "PRUNE"), (TGT, "TGT"), (JOIN, "JOIN"), (NOMINEE, "NOMINEE")):
        _refused(s, fn, T - 1, name + ": spurt status error, expects ZEVA_SPURT_LTC_START\n")
    _refused(s, lambda s, t: q.ZEVA_ltcmgr_reset(s), 0, "LTC: spurt status error, expects ZEVA_SPURT_FEAT_END\n")
    assert _chosen(s) == want_chosen


def _rows(s):
    lines = q.TEMP_lattice_result(s).splitlines(keepends=True)
    assert lines[0] == HEADER
    return [line.split() for line in lines[1:]]


@pytest.mark.parametrize("run", VOICES, ids=VOICE_IDS, indirect=True)
def test_result_table_has_a_row_per_time_step(run):
    v, s, lx, lts, ab = run
    _front_end(s, MARKUP, lx, lts)
    T = _search(s, ab)
    rows = _rows(s)
    assert len(rows) == T
    subunits = q.ZEVA_voice_unittype(v) != 0
    nph = q.ZEVA_spurt_no_phones(s)
    for t, row in enumerate(rows):
        assert len(row) == 14, row
        ltc = q.ZEVA_ltcmgr_get_ltc(s, t)
        p1, p2 = q.ZEVA_spurt_uidx_p1(s, t), q.ZEVA_spurt_uidx_p2(s, t)
        second = ("1" if p2 else "0") if subunits else q.ZEVA_voice_pidx2phone(v, p2)
        assert row[0] == q.ZEVA_voice_pidx2phone(v, p1) + "_" + second
        assert int(row[2]) == q.ZEVA_ltcmgr_nominee_tkid(ltc, 0)
        # every candidate of the unit type was a slot (no pruning, no forced token)
        assert int(row[11]) == q.ZEVA_ltcmgr_no_slots(ltc) == q.ZEVA_voice_no_tkns_nb(v, p1, p2)
        assert int(row[12]) == q.ZEVA_ltcmgr_pipe(ltc) == 0
        p = q.ZEVA_spurt_uidx_pidx(s, t)
        assert row[13] == (q.ZEVA_spurt_pidx_word(s, p) if 0 <= p < nph else "-")
    # the rows are the traced path: each cumulative cost is its predecessor's
    # plus its target cost, plus a join cost unless the two tokens are
    # neighbours in one recording
    tgt, cum = [float(r[9]) for r in rows], [float(r[10]) for r in rows]
    assert cum[0] == tgt[0]
    for t in range(1, T):
        step = cum[t] - cum[t - 1] - tgt[t]
        if rows[t][3] == rows[t - 1][3] and rows[t][4] == rows[t - 1][6]:
            assert step == pytest.approx(0, abs=2e-3), t
        else:
            assert step > -2e-3, t


WORLD = '<lex phonemes="w e1 r l d">world</lex>'


@pytest.mark.parametrize("run", VOICES[1:2], ids=VOICE_IDS[1:2], indirect=True)
def test_usel_markup_forces_tokens_and_moves_costs(run):
    v, s, lx, lts, ab = run
    plain = "<spurt>hello %s</spurt>" % WORLD
    base_chosen, base_table = _synth(v, plain)[1:3]
    # the tkid list starts at the time step of the word's first phone (4): a
    # number forces its time step, a non-number or a number beyond the
    # candidates leaves its time step free
    n4 = len(base_chosen[4][1])
    assert n4 > 1 and len(base_chosen[6][1]) < 9
    force = (base_chosen[4][0] + 1) % n4
    markups = ['<spurt>hello <usel tkid="%d x 9">%s</usel></spurt>' % (force, WORLD),
               '<spurt>hello <usel pitch="2">%s</usel></spurt>' % WORLD]
    for markup in markups:
        want_chosen, want_table, want_audio = _synth(v, markup)[1:]
        q.ZEVA_abuf_clear(ab)
        _front_end(s, markup, lx, lts)
        _search(s, ab)
        assert _errors(s) == ""
        assert _chosen(s) == want_chosen
        assert q.TEMP_lattice_result(s) == want_table
        assert _audio(ab) == want_audio
    forced, pitched = (_synth(v, m)[1:3] for m in markups)
    assert forced[0][4] == (force, [force])
    assert [len(c[1]) for c in forced[0][5:]] == [len(c[1]) for c in base_chosen[5:]]
    # pitch 2 doubles the f0 target of the word's units (time steps 4 on),
    # which moves their target costs and leaves the units before alone
    base_rows = base_table.splitlines()[1:]
    rows = pitched[1].splitlines()[1:]
    assert rows[:4] == base_rows[:4]
    assert all(a.split()[9] != b.split()[9] for a, b in zip(rows[4:], base_rows[4:]))


def test_symbolic_pruning_cuts_large_types(example_voice):
    v = example_voice("--recordings", "600")
    s = q.ZEVA_spurt_new(v)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab = q.ZEVA_abuf_new(q.ZEVA_audmgr_samplerate(v))
    try:
        q.ZEVA_prnmgr_set_symprn_pass(s, 3)
        want_chosen, want_table, want_audio = _synth(v, MARKUP, symprn_pass=3)[1:]
        _front_end(s, MARKUP, lx, lts)
        T = _search(s, ab)
        assert _errors(s) == ""
        chosen = _chosen(s)
        assert chosen == want_chosen
        assert q.TEMP_lattice_result(s) == want_table
        assert _audio(ab) == want_audio
        cut = 0
        for t in range(T):
            n = q.ZEVA_voice_no_tkns_nb(v, q.ZEVA_spurt_uidx_p1(s, t), q.ZEVA_spurt_uidx_p2(s, t))
            nominee, slots = chosen[t]
            assert nominee in slots and len(set(slots)) == len(slots) and all(0 <= k < n for k in slots)
            # types of at least pass + reserve (25) tokens keep the pass best
            # and the exact symbolic matches, smaller ones keep all
            if n >= 3 + 25:
                cut += 1
                assert 3 <= len(slots) < n, t
            else:
                assert len(slots) == n, t
        assert cut > 0
    finally:
        q.ZEVA_abuf_delete(ab)
        q.ZEVA_lts_search_delete(lts)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_spurt_delete(s)
