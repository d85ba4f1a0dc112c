import _quilhts as q

MARKUP = ('<spurt id="u1"><break time="0.3" type="2"/><mark name="a"/>Hello '
          '<usel pitch="1.1">big w\u00f6rld</usel>.<break time="0.2"/></spurt>')


def _parse(text):
    s = q.ZEVA_spurt_new(None)
    data = text.encode("utf-8")
    rest = q.ZEVA_spurt_parse(s, text, len(data))
    return s, rest


def _refs(s, w):
    return [(q.ZEVA_spurt_tag(s, q.ZEVA_spurt_word_tagref_tag(s, w, k)),
             q.ZEVA_spurt_word_tagref_pos(s, w, k))
            for k in range(q.ZEVA_spurt_word_no_tagrefs(s, w))]


def test_words_tags_and_attributes_read_back():
    s, rest = _parse("lead " + MARKUP)
    assert rest == MARKUP
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_XML_END
    words = [q.ZEVA_spurt_word(s, i) for i in range(q.ZEVA_spurt_no_words(s))]
    assert words == ["Hello", "big", "w\u00f6rld", "."]
    tags = [q.ZEVA_spurt_tag(s, t) for t in range(q.ZEVA_spurt_no_tags(s))]
    assert tags == ["spurt", "mark", "usel"]
    mark = q.ZEVA_spurt_lead_tag(s, 0)
    pairs = [(q.ZEVA_spurt_tag_attrib_name(s, mark, k), q.ZEVA_spurt_tag_attrib_value(s, mark, k))
             for k in range(q.ZEVA_spurt_tag_no_attribs(s, mark))]
    assert pairs == [("name", "a"), ("offset", "0.300")]
    assert _refs(s, 1) == [("usel", q.ZEVA_XML_START)]
    assert _refs(s, 2) == [("usel", q.ZEVA_XML_END)]
    assert _refs(s, 0) == [] and _refs(s, 3) == []
    assert abs(q.ZEVA_spurt_pre_pau(s) - 0.3) < 1e-6 and q.ZEVA_spurt_pre_break(s) == 2
    assert abs(q.ZEVA_spurt_pst_pau(s) - 0.2) < 1e-6 and q.ZEVA_spurt_pst_break(s) == 4

    assert q.ZEVA_spurt_search_tag_attrib(s, 2, "usel", 4, "pitch", 5) == ["1.1", 0]
    assert q.ZEVA_spurt_search_tag_attrib(s, 0, "usel", 4, "pitch", 5) == ["", 1]
    assert q.ZEVA_spurt_search_tag_attrib_type(s, 1, "usel", 4, "pitch", 5) == ["1.1", q.ZEVA_XML_START]
    assert q.ZEVA_spurt_search_tag_attrib_type(s, -1, "spurt", 5, "id", 2) == ["u1", q.ZEVA_XML_AFTER]
    q.ZEVA_spurt_delete(s)


def test_refusals_and_errors_come_back_as_results():
    s, rest = _parse("<spurt>one</spurt>")
    assert q.ZEVA_spurt_parse(s, "<spurt>two</spurt>", -1) == ""
    assert q.ZEVA_buf_get(q.ZEVA_spurt_error(s)) == "XML_Parse: Spurt not empty\n"
    q.ZEVA_spurt_clear(s)
    assert q.ZEVA_spurt_parse(s, "no utterance here", -1) == ""
    assert q.ZEVA_spurt_status(s) == q.ZEVA_SPURT_EMPTY
    assert q.ZEVA_spurt_parse(s, '<spurt><break time="1e999"/>x <break time="600"/></spurt>', -1) != ""
    assert q.ZEVA_spurt_pre_pau(s) == 0.0
    assert q.ZEVA_spurt_pst_pau(s) == 60.0
    assert q.ZEVA_spurt_tag(s, 99) == ""
    assert q.ZEVA_spurt_parse(None, "<spurt>", -1) == ""
    q.ZEVA_spurt_delete(s)
