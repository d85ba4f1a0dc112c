import _quilhts as q


def _phone_dsps(ab, first=0):
    out = []
    for i in range(first, q.ZEVA_abuf_trans_sz(ab)):
        t = q.ZEVA_abuf_get_trans(ab, i)
        if q.ZEVA_abuf_trans_type(t) == q.ZEVA_ABUF_TRANS_PHONE and q.ZEVA_abuf_trans_name(t) != "sil":
            out.append(q.ZEVA_abuf_trans_dsp_get(t))
    return out


def test_sig_rate_reaches_the_covered_phones(voice):
    s = q.ZEVA_spurt_new(voice)
    lx, lts = q.ZEVA_lexicon_search_new(), q.ZEVA_lts_search_new(0)
    ab = q.ZEVA_abuf_new(q.ZEVA_audmgr_samplerate(voice))
    try:
        xml = '<spurt>a <sig rate="1.5" amplitude="2">small</sig> test</spurt>'
        assert q.ZEVA_spurt_synth(xml, s, lx, lts, ab) == q.ZEVA_OK
        dsps = _phone_dsps(ab)
        assert len(dsps) == q.ZEVA_spurt_no_phones(s)
        small = [i for i, d in enumerate(dsps) if q.ZEVA_abuf_dsp_status_get(d) == q.ZEVA_ABUF_TRANS_STATUS_DSPTODO]
        words = [q.ZEVA_spurt_pidx_word(s, i) for i in range(len(dsps))]
        assert small == [i for i, w in enumerate(words) if w == "small"] and small
        assert all(q.ZEVA_abuf_dsp_dsp_dur_get(dsps[i]) == 1.5 for i in small)
        assert all(q.ZEVA_abuf_dsp_dsp_lognrg_get(dsps[i]) == 2.0 for i in small)
        assert all(q.ZEVA_abuf_dsp_dsp_dur_get(d) == 0.0 for i, d in enumerate(dsps) if i not in small)
        # Everything is done: a further request has nothing to do.
        n = q.ZEVA_spurt_no_units(s)
        assert q.ZEVA_pmdmgr_set_requests(s, n - 1, ab) == 0
        # The parametric form recomputes all phones at once.
        assert q.ZEVA_pmdmgr_set_sigtags(s) == 1
        assert q.ZEVA_pmdmgr_set_requests_hts(s, None) == 1
        assert q.ZEVA_pmod_set_library(s, ab) == 1
        assert q.ZEVA_pmdmgr_set_requests(None, 1, ab) == 0
    finally:
        q.ZEVA_abuf_delete(ab)
        q.ZEVA_lts_search_delete(lts)
        q.ZEVA_lexicon_search_delete(lx)
        q.ZEVA_spurt_delete(s)
    pm = q.ZEVA_pmdmgr_new()
    q.ZEVA_pmdmgr_delete(pm)
