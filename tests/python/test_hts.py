import math
import os

import pytest

import _quilhts as q

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hts", "data")
VOICEDIR = os.path.join(DATA, "htsvoice")
TPDB = os.path.join(DATA, "htsvoice.tpdb")
THREE = "sil-pau+a pau-a+pau a-pau+sil"


@pytest.fixture
def voice():
    hv = q.ZEVA_htsvoice_new_empty()
    assert q.ZEVA_htsvoice_load(hv, VOICEDIR, len(VOICEDIR)) == 1
    yield hv
    q.ZEVA_htsvoice_delete(hv)


def test_directory_and_database_loads():
    hv = q.ZEVA_htsvoice_new_empty()
    assert q.ZEVA_htsvoice_load(hv, "/nonexistent", 12) == 0
    q.ZEVA_htsvoice_delete(hv)
    db = q.ZEVA_htsvoice_new_empty()
    assert q.ZEVA_htsvoice_load_tpdb_dim(db, TPDB, 0, 3, 3) == 0
    assert q.ZEVA_htsvoice_load_tpdb(db, TPDB) == 1
    assert q.ZEVA_htsvoice_srate(db) == 16000
    assert q.ZEVA_htsvoice_alpha(db) == pytest.approx(0.42)
    assert q.ZEVA_htsvoice_fmap(db) == ""
    q.ZEVA_htsvoice_delete(db)
    assert q.ZEVA_htsvoice_load(None, VOICEDIR, len(VOICEDIR)) == 0


def test_directory_voice_gives_defaults(voice):
    assert q.ZEVA_htsvoice_srate(voice) == -1
    assert q.ZEVA_htsvoice_gv(voice) == 1
    assert q.ZEVA_htsvoice_straight_fft(voice) == 512
    assert q.ZEVA_htsvoice_straight(voice) == 0
    assert q.ZEVA_htsvoice_f0transform(voice) == 0
    assert q.ZEVA_htsvoice_lambda(voice) == -1.0
    assert q.ZEVA_htsvoice_alpha(voice) == -1.0
    assert q.ZEVA_htsvoice_rho(voice) == 0.0
    assert q.ZEVA_htsvoice_f0mean(voice) == 0.0
    assert q.ZEVA_htsvoice_fmap(voice) is None


def test_utterance_labels_generation_and_params(voice):
    spt = q.ZEVA_htsspurt_new(voice)
    p = q.ZEVA_htsspurt_params(spt)
    # The option record: field get and set through the structure class.
    assert q.globalP_UV_get(p) == pytest.approx(0.5)
    assert q.globalP_framerate_get(p) == pytest.approx(0.005)
    assert q.globalP_BETA_get(p) == pytest.approx(0.1)
    assert q.globalP_srate_get(p) == -1
    assert q.globalP_mceptrajtype_get(p) == 0
    assert q.globalP__lambda_get(p) == -1.0
    q.globalP_F0_MEAN_set(p, 10.0)
    assert q.globalP_F0_MEAN_get(q.ZEVA_htsvoice_get_params(spt)) == 10.0
    assert q.ZEVA_htsspurt_convlf0(spt, math.log(100.0)) == pytest.approx(110.0)
    q.globalP_f0transform_set(p, 3)
    assert q.ZEVA_htsspurt_convlf0(spt, 1.0) == 0.0
    q.globalP_f0transform_set(p, 0)
    assert q.ZEVA_htsspurt_pdf2speech(spt) == 0
    assert q.ZEVA_htsspurt_set_labels(spt, THREE, len(THREE)) == 1
    assert q.ZEVA_htsspurt_set_labels(spt, THREE, len(THREE)) == 0
    q.globalP_mceptrajtype_set(p, 1)
    assert q.ZEVA_htsspurt_pdf2speech(spt) == 1
    assert q.ZEVA_htsspurt_error(spt) == ""
    assert q.ZEVA_htsspurt_getorder(spt, 0) == 3
    assert q.ZEVA_htsspurt_getorder(spt, 1) == 2
    assert q.ZEVA_htsspurt_getorder(spt, 2) == 1
    q.ZEVA_htsspurt_clear(spt)
    assert q.ZEVA_htsspurt_set_labels(spt, THREE, len(THREE)) == 1
    assert q.ZEVA_htsspurt_loadavgmodel(spt) == 1
    assert q.ZEVA_htsspurt_reset_params_out(spt, 4) == 1
    assert q.ZEVA_htsspurt_params(None) is None
    q.ZEVA_htsspurt_delete(spt)
    assert q.ZEVA_htsspurt_new(None) is None


def test_label_file(voice, tmp_path):
    lab = tmp_path / "x.lab"
    lab.write_text(THREE + "\n")
    spt = q.ZEVA_htsspurt_new(voice)
    assert q.ZEVA_htsspurt_set_labels_file(spt, str(tmp_path / "absent")) == 0
    assert q.ZEVA_htsspurt_set_labels_file(spt, str(lab)) == 1
    assert q.ZEVA_htsspurt_pdf2speech(spt) == 1
    q.ZEVA_htsspurt_delete(spt)
