/* The catalog rows, written once: every parallel table below is derived
   from ZEVA_FX_LIST, so a row cannot reach one table and miss another.
   Columns: name, value type, width in columns, build feature, extractor
   (NULL until built). */
#include "unitsel/fx_catalog.h"

#include <stddef.h>

#include "unitsel/fx.h"
#include "unitsel/fx_strpros.h"
#include "unitsel/fx_hp.h"
#include "unitsel/fx_ctx.h"

// Builds the tables that let a feature be handled by number: its name, extractor, value type,
// column count and build flag all sit at the same index. The list macro takes the name of another
// macro and applies it to each row, so a pass with a different helper yields a different column of
// the same rows. Row position is the catalog number: bnd_w is row 3, flsfp1 row 12 and yphon row
// 160. An inserted row therefore renumbers all rows after it, must go at its sorted place, and
// needs ZEVA_FX_NCAT raised in the header.
#define ZEVA_FX_LIST(X) \
    X("acc_s0p2",      BOOLEAN,      1, 0, fx_acc_s0p2) \
    X("acc_s3p2",      BOOLEAN,      1, 0, fx_acc_s3p2) \
    X("acc_sp2",       BOOLEAN,      1, 0, fx_acc_sp2) \
    X("bnd_w",         BOOLEAN,      1, 0, fx_bnd_w) \
    X("durp1",         FIXED_POINT,  1, 0, fx_durp1) \
    X("durp2",         FIXED_POINT,  1, 0, fx_durp2) \
    X("endtone_fp2",   DICTIONARY,   1, 0, fx_endtone_fp2) \
    X("f0dh1",         FIXED_POINT,  1, 0, fx_f0dh1) \
    X("f0dh2",         FIXED_POINT,  1, 0, fx_f0dh2) \
    X("f0p1",          FIXED_POINT,  1, 1, fx_f0p1) \
    X("f0p2",          FIXED_POINT,  1, 1, fx_f0p2) \
    X("fin_fsp2",      INTEGER,      1, 0, fx_fin_fsp2) \
    X("flsfp1",        FIXED_POINT,  7, 1, fx_flsfp1) \
    X("flsfp2",        FIXED_POINT,  7, 1, fx_flsfp2) \
    X("genre_wp1",     DICTIONARY,   1, 0, fx_genre_wp1) \
    X("genre_wp2",     DICTIONARY,   1, 0, fx_genre_wp2) \
    X("hp_d",          DICTIONARY,   1, 0, fx_hp_d) \
    X("hp_dur",        FIXED_POINT,  1, 0, fx_hp_dur) \
    X("hp_f0",         FIXED_POINT,  1, 0, fx_hp_f0) \
    X("hp_fin_fsp1",   INTEGER,      1, 0, fx_hp_fin_fsp1) \
    X("hp_fin_w",      BOOLEAN,      1, 0, fx_hp_fin_w) \
    X("hp_ftype",      INTEGER,      1, 0, fx_hp_ftype) \
    X("hp_genre_wp1",  DICTIONARY,   1, 0, fx_hp_genre_wp1) \
    X("hp_h",          INTEGER,      1, 0, fx_hp_h) \
    X("hp_htscap1",    INTEGER,      1, 0, fx_hp_htscap1) \
    X("hp_htscap2",    INTEGER,      1, 0, fx_hp_htscap2) \
    X("hp_htscap3",    INTEGER,      1, 0, fx_hp_htscap3) \
    X("hp_htscdur",    INTEGER,      1, 0, fx_hp_htscdur) \
    X("hp_htscf01",    INTEGER,      1, 0, fx_hp_htscf01) \
    X("hp_htscf02",    INTEGER,      1, 0, fx_hp_htscf02) \
    X("hp_htscf03",    INTEGER,      1, 0, fx_hp_htscf03) \
    X("hp_htscmcep1",  INTEGER,      1, 0, fx_hp_htscmcep1) \
    X("hp_htscmcep2",  INTEGER,      1, 0, fx_hp_htscmcep2) \
    X("hp_htscmcep3",  INTEGER,      1, 0, fx_hp_htscmcep3) \
    X("hp_htscprvmcep", INTEGER,      1, 0, fx_hp_htscprvmcep) \
    X("hp_htscpstmcep", INTEGER,      1, 0, fx_hp_htscpstmcep) \
    X("hp_ini_fsp1",   INTEGER,      1, 0, fx_hp_ini_fsp1) \
    X("hp_ini_w",      BOOLEAN,      1, 0, fx_hp_ini_w) \
    X("hp_nrg",        FIXED_POINT,  1, 0, fx_hp_nrg) \
    X("hp_nsyl",       INTEGER,      1, 0, fx_hp_nsyl) \
    X("hp_p0",         DICTIONARY,   1, 0, fx_hp_p0) \
    X("hp_p1",         DICTIONARY,   1, 0, fx_hp_p1) \
    X("hp_p2",         DICTIONARY,   1, 0, fx_hp_p2) \
    X("hp_p3",         DICTIONARY,   1, 0, fx_hp_p3) \
    X("hp_pgrp",       INTEGER,      1, 0, fx_hp_pgrp) \
    X("hp_pp1",        DICTIONARY,   1, 0, fx_hp_pp1) \
    X("hp_ppos",       DICTIONARY,   1, 0, fx_hp_ppos) \
    X("hp_s0",         DICTIONARY,   1, 0, fx_hp_s0) \
    X("hp_s1",         DICTIONARY,   1, 0, fx_hp_s1) \
    X("hp_s2",         DICTIONARY,   1, 0, fx_hp_s2) \
    X("hp_scoda",      INTEGER,      1, 0, fx_hp_scoda) \
    X("hp_sonset",     INTEGER,      1, 0, fx_hp_sonset) \
    X("hp_spos",       DICTIONARY,   1, 0, fx_hp_spos) \
    X("hp_str",        INTEGER,      1, 0, fx_hp_str) \
    X("hp_strc_sp1",   DICTIONARY,   1, 0, fx_hp_strc_sp1) \
    X("hp_w0",         DICTIONARY,   1, 0, fx_hp_w0) \
    X("hp_w1",         DICTIONARY,   1, 0, fx_hp_w1) \
    X("hp_w1freq",     INTEGER,      1, 0, fx_hp_w1freq) \
    X("hp_w2",         DICTIONARY,   1, 0, fx_hp_w2) \
    X("hp_wpos",       DICTIONARY,   1, 0, fx_hp_wpos) \
    X("hp_xphon",      INTEGER,      1, 0, fx_hp_xphon) \
    X("htscapdh11",    INTEGER,      1, 0, fx_htscapdh11) \
    X("htscapdh12",    INTEGER,      1, 0, fx_htscapdh12) \
    X("htscapdh21",    INTEGER,      1, 0, fx_htscapdh21) \
    X("htscapdh22",    INTEGER,      1, 0, fx_htscapdh22) \
    X("htscapp1",      INTEGER,      1, 0, fx_htscapp1) \
    X("htscapp2",      INTEGER,      1, 0, fx_htscapp2) \
    X("htscdurp1",     INTEGER,      1, 0, fx_htscdurp1) \
    X("htscdurp2",     INTEGER,      1, 0, fx_htscdurp2) \
    X("htscf0dh11",    INTEGER,      1, 0, fx_htscf0dh11) \
    X("htscf0dh12",    INTEGER,      1, 0, fx_htscf0dh12) \
    X("htscf0dh21",    INTEGER,      1, 0, fx_htscf0dh21) \
    X("htscf0dh22",    INTEGER,      1, 0, fx_htscf0dh22) \
    X("htscf0p1",      INTEGER,      1, 0, fx_htscf0p1) \
    X("htscf0p2",      INTEGER,      1, 0, fx_htscf0p2) \
    X("htscmcepdh11",  INTEGER,      1, 0, fx_htscmcepdh11) \
    X("htscmcepdh12",  INTEGER,      1, 0, fx_htscmcepdh12) \
    X("htscmcepdh21",  INTEGER,      1, 0, fx_htscmcepdh21) \
    X("htscmcepdh22",  INTEGER,      1, 0, fx_htscmcepdh22) \
    X("htscmcepp1",    INTEGER,      1, 0, fx_htscmcepp1) \
    X("htscmcepp2",    INTEGER,      1, 0, fx_htscmcepp2) \
    X("ini_fsp1",      INTEGER,      1, 0, fx_ini_fsp1) \
    X("kijp1",         FIXED_POINT,  1, 1, fx_kijp1) \
    X("kijp2",         FIXED_POINT,  1, 1, fx_kijp2) \
    X("lsf12p1",       FIXED_POINT, 12, 1, fx_lsf12p1) \
    X("lsf12p2",       FIXED_POINT, 12, 1, fx_lsf12p2) \
    X("lsfp1",         FIXED_POINT,  6, 1, fx_lsfp1) \
    X("lsfp2",         FIXED_POINT,  6, 1, fx_lsfp2) \
    X("naccb_sp2",     INTEGER,      1, 0, fx_naccb_sp2) \
    X("naccf_sp2",     INTEGER,      1, 0, fx_naccf_sp2) \
    X("nconb_wp2",     INTEGER,      1, 0, fx_nconb_wp2) \
    X("nconf_wp2",     INTEGER,      1, 0, fx_nconf_wp2) \
    X("nnaccb_sp2",    INTEGER,      1, 0, fx_nnaccb_sp2) \
    X("nnaccf_sp2",    INTEGER,      1, 0, fx_nnaccf_sp2) \
    X("nnconb_wp2",    INTEGER,      1, 0, fx_nnconb_wp2) \
    X("nnconf_wp2",    INTEGER,      1, 0, fx_nnconf_wp2) \
    X("nnstrb_sp2",    INTEGER,      1, 0, fx_nnstrb_sp2) \
    X("nnstrf_sp2",    INTEGER,      1, 0, fx_nnstrf_sp2) \
    X("nphr_up2",      INTEGER,      1, 0, fx_nphr_up2) \
    X("nphr_up2nb",    INTEGER,      1, 0, fx_nphr_up2nb) \
    X("nphr_up2nf",    INTEGER,      1, 0, fx_nphr_up2nf) \
    X("nrgp1",         FIXED_POINT,  1, 0, fx_nrgp1) \
    X("nrgp2",         FIXED_POINT,  1, 0, fx_nrgp2) \
    X("nstrb_sp2",     INTEGER,      1, 0, fx_nstrb_sp2) \
    X("nstrf_sp2",     INTEGER,      1, 0, fx_nstrf_sp2) \
    X("nsyl_f0p2",     INTEGER,      1, 0, fx_nsyl_f0p2) \
    X("nsyl_f2p2",     INTEGER,      1, 0, fx_nsyl_f2p2) \
    X("nsyl_fp2",      INTEGER,      1, 0, fx_nsyl_fp2) \
    X("nsyl_up2",      INTEGER,      1, 0, fx_nsyl_up2) \
    X("nuc_sp2",       DICTIONARY,   1, 0, fx_nuc_sp2) \
    X("nwrd_f0p2",     INTEGER,      1, 0, fx_nwrd_f0p2) \
    X("nwrd_f2p2",     INTEGER,      1, 0, fx_nwrd_f2p2) \
    X("nwrd_fp2",      INTEGER,      1, 0, fx_nwrd_fp2) \
    X("nwrd_up2",      INTEGER,      1, 0, fx_nwrd_up2) \
    X("p0",            DICTIONARY,   1, 0, fx_p0) \
    X("p0full",        INTEGER,      3, 0, fx_p0full) \
    X("p1",            DICTIONARY,   1, 0, fx_p1) \
    X("p2",            DICTIONARY,   1, 0, fx_p2) \
    X("p3",            DICTIONARY,   1, 0, fx_p3) \
    X("p3full",        INTEGER,      3, 0, fx_p3full) \
    X("p4",            DICTIONARY,   1, 0, fx_p4) \
    X("pos_w0p2",      DICTIONARY,   1, 0, fx_pos_w0p2) \
    X("pos_w3p2",      DICTIONARY,   1, 0, fx_pos_w3p2) \
    X("pos_wp2",       DICTIONARY,   1, 0, fx_pos_wp2) \
    X("s0p1",          DICTIONARY,   1, 0, fx_s0p1) \
    X("s0p2n",         INTEGER,      1, 0, fx_s0p2n) \
    X("s3p2",          DICTIONARY,   1, 0, fx_s3p2) \
    X("s3p2n",         INTEGER,      1, 0, fx_s3p2n) \
    X("sp1",           DICTIONARY,   1, 0, fx_sp1) \
    X("sp2",           DICTIONARY,   1, 0, fx_sp2) \
    X("sp2fnb",        INTEGER,      1, 0, fx_sp2fnb) \
    X("sp2fnf",        INTEGER,      1, 0, fx_sp2fnf) \
    X("sp2n",          INTEGER,      1, 0, fx_sp2n) \
    X("sp2nb",         INTEGER,      1, 0, fx_sp2nb) \
    X("sp2nf",         INTEGER,      1, 0, fx_sp2nf) \
    X("sp2wn",         INTEGER,      1, 0, fx_sp2wn) \
    X("sp2wnb",        INTEGER,      1, 0, fx_sp2wnb) \
    X("sp2wnf",        INTEGER,      1, 0, fx_sp2wnf) \
    X("sptid",         DICTIONARY,   1, 1, fx_sptid) \
    X("srce",          FIXED_POINT,  1, 1, fx_srce) \
    X("srcm",          FIXED_POINT,  1, 1, fx_srcm) \
    X("srcs",          FIXED_POINT,  1, 1, fx_srcs) \
    X("statenp1",      INTEGER,      1, 1, fx_statenp1) \
    X("statenp2",      INTEGER,      1, 1, fx_statenp2) \
    X("str_s0p2",      BOOLEAN,      1, 0, fx_str_s0p2) \
    X("str_s3p2",      BOOLEAN,      1, 0, fx_str_s3p2) \
    X("str_sp1",       INTEGER,      1, 0, fx_str_sp1) \
    X("str_sp2",       INTEGER,      1, 0, fx_str_sp2) \
    X("strc_sp1",      DICTIONARY,   1, 0, fx_strc_sp1) \
    X("strc_sp2",      DICTIONARY,   1, 0, fx_strc_sp2) \
    X("vce_p1",        FIXED_POINT,  1, 1, fx_vce_p1) \
    X("vce_p2",        FIXED_POINT,  1, 1, fx_vce_p2) \
    X("w0p2n",         INTEGER,      1, 0, fx_w0p2n) \
    X("w3p2n",         INTEGER,      1, 0, fx_w3p2n) \
    X("wp1",           DICTIONARY,   1, 0, fx_wp1) \
    X("wp2",           DICTIONARY,   1, 0, fx_wp2) \
    X("wp2fnb",        INTEGER,      1, 0, fx_wp2fnb) \
    X("wp2fnf",        INTEGER,      1, 0, fx_wp2fnf) \
    X("wp2n",          INTEGER,      1, 0, fx_wp2n) \
    X("xphon",         INTEGER,      1, 0, fx_xphon) \
    X("yphon",         INTEGER,      1, 0, fx_yphon)

// Each helper takes all five columns and keeps one, since the list passes whole rows. The trailing
// comma separates the array elements, because the list itself puts nothing between rows; the comma
// left after the last row is allowed in a braced initializer.
#define _LBL(name, type, width, build, fn) name,
// Emits the bare function name, which becomes its address in the table. An extractor must be
// declared by one of the headers included above, or this pass does not compile. A row holding NULL
// here would still keep its number, name, type and width in the other tables.
#define _FN(name, type, width, build, fn) fn,
// Pastes the type column onto the ZEVA_FX_ prefix, so BOOLEAN becomes ZEVA_FX_BOOLEAN. An operand
// of ## is not macro-expanded first, so a macro called BOOLEAN or INTEGER in some header would not
// alter the result. A new type word in a row needs a constant of the matching prefixed name.
#define _TYPE(name, type, width, build, fn) ZEVA_FX_##type,
// The width has to agree with what the row's extractor writes: fx_flsfp1 passes 7 to its column
// helper and its row says 7, while p0full and p3full say 3.
#define _WIDTH(name, type, width, build, fn) width,
// The flag is copied as a plain 0 or 1; for instance f0p1 carries 1 and f0dh1 carries 0, although
// both are F0 values of fixed-point type.
#define _BUILD(name, type, width, build, fn) build,
// Ignores its arguments and adds one per row, so the list turns into a sum the compiler can
// evaluate.
#define _COUNT(name, type, width, build, fn) +1

// Expands to 0 +1 +1 ... == 161; addition binds tighter than the comparison, so the whole sum is
// formed first. Surplus rows would already be rejected as too many initializers, but a missing row
// would compile and leave a null or zero element at the end of every table, which this check turns
// into an error. It compares the count only, not the order of the names.
static_assert(0 ZEVA_FX_LIST(_COUNT) == ZEVA_FX_NCAT, "catalog size");

// A const object at namespace scope has internal linkage in C++ unless declared extern before; the
// extern "C" declarations in fx_catalog.h supply that, so the header must stay included here for
// other sources to link to these tables.
const char *const ZEVA_FX_LBL[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_LBL)};
// The element type forces one signature on all extractors: a function with other parameters fails
// to compile here. Callers go through the index, so entry 3 calls fx_bnd_w.
const ZEVA_fx_function ZEVA_FX_FUNCTIONS[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_FN)};
// Tells how the int32 values written by the same-numbered extractor are to be read: fx_f0dh1
// stores a float converted by ZEVA_feat_ext2int_float under FIXED_POINT, whereas fx_bnd_w stores a
// bare 0 or 1 under BOOLEAN.
const int32_t ZEVA_FX_TYPES[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_TYPE)};
// Number of int32 values, and of diag entries when diag is given, that one call fills, so the room
// behind out must be at least this large. Eight rows are wider than one column, with widths 3, 6,
// 7 and 12; one use of every row would take 153 + 56 = 209 columns.
const int32_t ZEVA_FX_WIDTH[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_WIDTH)};
// Set for 18 of the rows, among them the spectral, srce, srcm, srcs and statenp ones. The flag is
// separate from the function pointer: a build feature still has an extractor, and fx_flsfp1 gives
// 0 in each of its columns when there is no build data.
const int32_t ZEVA_FX_BUILD[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_BUILD)};
