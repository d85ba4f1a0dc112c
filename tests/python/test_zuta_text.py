import _quilhts as q

# The utility library is exported to callers in the same process only; the
# module reaches tpdb files through the parametric voice loader.
IN_PROCESS_ONLY = [
    "ZUTA_atoi", "ZUTA_atof", "ZUTA_atoifp", "ZUTA_itoa", "ZUTA_ftoa",
    "ZUTA_unpack_noseq", "ZUTA_check_utf8", "ZUTA_u8_strlen",
    "ZUTA_int_write", "ZUTA_fixedbuf_new", "ZUTA_fgets", "ZUTA_date",
    "ZUTA_tpdb_io_search", "ZUTA_tpdb_io_fp", "ZUTA_tpdb_obj_extract",
    "ZUTA_tpdb_obj_modify",
]


def test_text_and_tpdb_helpers_are_not_wrapped():
    assert [n for n in IN_PROCESS_ONLY if hasattr(q, n)] == []
