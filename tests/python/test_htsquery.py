import ctypes
import os

import pytest

import _quilhts as q

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hts", "data")
VOICEDIR = os.path.join(DATA, "htsvoice")
THREE = "sil-pau+a pau-a+pau a-pau+sil"


@pytest.fixture
def voice():
    hv = q.ZEVA_htsvoice_new_empty()
    assert q.ZEVA_htsvoice_load(hv, VOICEDIR, len(VOICEDIR)) == 1
    yield hv
    q.ZEVA_htsvoice_delete(hv)


def patterns(question):
    out, p = [], q.Question_phead_get(question)
    tail = q.Question_ptail_get(question)
    while p is not None and int(p) != int(tail):
        out.append(q.Pattern_pat_get(p))
        p = q.Pattern_next_get(p)
    return out


def walk(root, label):
    """The leaf a label reaches, following Node/Question/Pattern records and
    matching the patterns here; and the questions asked."""
    node, asked = root, []
    while q.Node_pdf_get(node) <= 0:
        quest = q.Node_quest_get(node)
        name = q.Question_qName_get(quest)
        pats = patterns(quest)
        assert pats, name
        # the voice's questions are star-text-star patterns
        assert all(p.startswith("*") and p.endswith("*") for p in pats), pats
        yes = any(p[1:-1] in label for p in pats)
        asked.append("%s %d" % (name, yes))
        node = q.Node_yes_get(node) if yes else q.Node_no_get(node)
    return q.Node_pdf_get(node), asked


@pytest.mark.parametrize("label", ["sil-pau+a", "pau-a+pau", "a-pau+sil", "x-b+y", "k-zz+q"])
def test_walk_from_root_reaches_the_searched_leaf(voice, label):
    for mtype, states in ((0, [2]), (1, range(2, 7)), (2, range(2, 7)), (3, range(2, 7))):
        for state in states:
            root = q.ZEVA_htsvoice_get_rootnode(voice, mtype, state)
            assert root is not None
            assert q.Node_idx_get(root) == 0
            leaf, asked = walk(root, label)
            assert leaf == q.ZEVA_htsvoice_get_pdfidx(voice, root, label)
            buf = q.ZEVA_buf_new(64, -1)
            m = q.ZEVA_htsvoice_get_model(voice, label, len(label), buf)
            trace = q.ZEVA_buf_get(buf)
            q.ZEVA_htsvoice_model_delete(voice, m)
            q.ZEVA_buf_delete(buf)
            heading = "DUR:\n" if mtype == 0 else "%s%d\n" % (("", "LF0-", "MCEP-", "AP-")[mtype], state)
            block = trace.split(heading, 1)[1]
            lines = [ln for ln in block.split("\n") if ln][: len(asked)]
            assert lines == asked
    assert q.ZEVA_htsvoice_get_rootnode(voice, 1, 7) is None


def test_records_are_classes_with_get_and_set(voice):
    pat = q.new_Pattern()
    q.Pattern_pat_set(pat, "*-a+*")
    assert q.Pattern_pat_get(pat) == "*-a+*"
    q.Pattern_pat_set(pat, None)
    assert q.Pattern_pat_get(pat) == ""
    q.delete_Pattern(pat)
    node = q.new_Node()
    q.Node_pdf_set(node, 7)
    assert q.ZEVA_htsvoice_get_pdfidx(voice, node, "any") == 7
    q.delete_Node(node)
    params = q.new_globalP()
    q.globalP_RHO_set(params, 0.25)
    assert q.globalP_RHO_get(params) == 0.25
    q.delete_globalP(params)
    # A question renamed through its class keeps a malloc'd name the voice frees.
    root = q.ZEVA_htsvoice_get_rootnode(voice, 2, 2)
    quest = q.Node_quest_get(root)
    q.Question_qName_set(quest, "renamed")
    assert q.Question_qName_get(quest) == "renamed"


class _Mallinfo2(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


def _heap_in_use():
    f = ctypes.CDLL(None).mallinfo2
    f.restype = _Mallinfo2
    m = f()
    return m.uordblks + m.hblkhd


def _make_pattern(text):
    p = q.new_Pattern()
    q.Pattern_pat_set(p, text)
    return p


def _make_question(text):
    quest = q.new_Question()
    q.Question_qName_set(quest, text)
    return quest


def _linked_question(text):
    # patterns linked into a question stay objects of their own
    quest, a, b = q.new_Question(), _make_pattern(text), _make_pattern(text)
    q.Question_qName_set(quest, text)
    q.Question_phead_set(quest, a)
    q.Pattern_next_set(a, b)
    q.Question_ptail_set(quest, b)
    q.delete_Question(quest)
    q.delete_Pattern(a)
    q.delete_Pattern(b)


def _proxy_pattern(text):
    import quilhts
    p = quilhts.Pattern()
    p.pat = text
    assert p.pat == text


def _proxy_question(text):
    import quilhts
    quest = quilhts.Question()
    quest.qName = text


@pytest.mark.parametrize("make", [
    lambda t: q.delete_Pattern(_make_pattern(t)),
    lambda t: q.delete_Question(_make_question(t)),
    _proxy_pattern,  # the classes' objects are freed when collected
    _proxy_question,
    _linked_question,
], ids=["pattern", "question", "pattern-class", "question-class", "linked"])
def test_records_made_from_python_free_their_texts(make):
    text = "x" * 50000
    make(text)
    before = _heap_in_use()
    for _ in range(400):
        make(text)
    # 400 lost texts would be 20 MB or more
    assert _heap_in_use() - before < 4_000_000


def test_clusters_values_and_scores(voice):
    out = q.new_ZEVAPy_ints(16)
    label = "pau-a+pau"
    assert q.ZEVA_htsvoice_get_clusters(voice, label, 0, out) == 1
    slot = [q.ZEVAPy_ints_getitem(out, k) for k in range(16)]
    q.delete_ZEVAPy_ints(out)
    assert slot[0] == q.ZEVA_htsvoice_get_pdfidx(voice, q.ZEVA_htsvoice_get_rootnode(voice, 0, 2), label)
    for k in range(5):
        for mtype in (1, 2, 3):
            root = q.ZEVA_htsvoice_get_rootnode(voice, mtype, k + 2)
            assert slot[1 + 5 * (mtype - 1) + k] == q.ZEVA_htsvoice_get_pdfidx(voice, root, label)
    assert q.ZEVA_htsvoice_getorder(voice, 4) == 0
    n = q.ZEVA_htsvoice_getorder(voice, 2)
    mean = [q.ZEVA_htsvoice_pdfval(voice, 1, 2, 0, 0, 2, c) for c in range(n)]
    x = q.ZUTA_floatarray_new()
    for v in mean:
        q.ZUTA_floatarray_add(x, v)
    assert q.ZEVA_htsvoice_blockdis(voice, 1, 2, 0, 2, x) == 0.0
    assert q.ZEVA_htsvoice_px(voice, 1, 2, 0, 2, x, 0, n) == pytest.approx(
        q.ZEVA_htsvoice_pxblock(voice, 1, 2, 0, 2, x), rel=1e-6)
    q.ZUTA_floatarray_delete(x)
    assert q.ZEVA_htsvoice_set_pdfval(voice, 1, 2, 0, 0, 2, 0, 3.5) == 1
    assert q.ZEVA_htsvoice_pdfval(voice, 1, 2, 0, 0, 2, 0) == 3.5
    assert q.ZEVA_htsvoice_set_pdfval(voice, 1, 2, 0, 0, 2, n, 3.5) == 0


def test_utterance_accessors_and_files(voice, tmp_path):
    spt = q.ZEVA_htsspurt_new(voice)
    assert q.ZEVA_htsspurt_set_labels(spt, THREE, len(THREE)) == 1
    assert q.ZEVA_htsspurt_setpdur(spt, 0, 0.01) == 1
    assert q.ZEVA_htsspurt_getpduri(spt, 0) == pytest.approx(0.025)
    assert q.ZEVA_htsspurt_setpdur(spt, 3, 0.1) == 0
    assert q.ZEVA_htsspurt_setpdur(spt, 0, 0.0) == 1
    assert q.ZEVA_htsspurt_pdf2speech(spt) == 1
    assert q.ZEVA_htsspurt_get_modelname(spt, 1) == "pau-a+pau"
    pdur = q.ZEVA_htsspurt_getpdur(spt)
    assert q.ZEVAPy_floats_getitem(pdur, 1) == q.ZEVA_htsspurt_getpduri(spt, 1)
    assert q.ZEVA_htsspurt_set_params_out(spt, 2, 0, 0, 120.0) == 1
    assert q.ZEVA_htsspurt_getlogf0i(spt, 0) == 120.0
    assert q.ZEVA_htsspurt_set_params_out(spt, 2, 0, 1, 120.0) == 0
    d = str(tmp_path)
    assert q.ZEVA_htsspurt_save_output(spt, d, len(d), "utt1", 4) == 1
    assert sorted(os.listdir(d)) == ["utt1r.apf", "utt1r.f0", "utt1r.mcep"]
    assert os.path.getsize(os.path.join(d, "utt1r.f0")) == 4 * q.ZEVA_htsspurt_logf0sz(spt)
    buf = q.ZEVA_buf_new(64, -1)
    assert q.ZEVA_htsspurt_model_trans(spt, 2, buf, 0.0) == 1
    lines = q.ZEVA_buf_get(buf).splitlines()
    assert len(lines) == 5 and lines[0].startswith("0.000 ")
    q.ZEVA_buf_delete(buf)
    q.ZEVA_htsspurt_delete(spt)
