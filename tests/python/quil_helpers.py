"""Helpers shared by the module's tests."""
import _quilhts as q


def voice_image(v):
    """The whole image of a voice being built, as bytes."""
    h = q.ZEVA_voice_get_header(v)
    assert q.ZEVA_voice_header_finalise(v) == 1
    hs, ds = q.ZEVA_voice_header_data_sz(h), q.ZEVA_voice_data_sz(v)
    blk = q.ZEVA_voice_data_new(hs + ds)
    end = q.ZEVA_voice_header_fill_data(h, blk)
    assert q.ZEVA_voice_fill_data(v, end) is not None
    img = q.ZEVAPy_data_bytes(blk, hs + ds)
    q.ZEVA_voice_data_delete(blk)
    return img
