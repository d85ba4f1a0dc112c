/* The catalog rows, written once: every parallel table below is derived
   from ZEVA_FX_LIST, so a row cannot reach one table and miss another.
   Columns: name, value type, width in columns, build feature, extractor
   (NULL until built). */
#include "unitsel/fx_catalog.h"

#include <stddef.h>

#include "unitsel/fx.h"

#define ZEVA_FX_LIST(X) \
    X("acc_s0p2",      BOOLEAN,      1, 0, NULL) \
    X("acc_s3p2",      BOOLEAN,      1, 0, NULL) \
    X("acc_sp2",       BOOLEAN,      1, 0, NULL) \
    X("bnd_w",         BOOLEAN,      1, 0, NULL) \
    X("durp1",         FIXED_POINT,  1, 0, NULL) \
    X("durp2",         FIXED_POINT,  1, 0, NULL) \
    X("endtone_fp2",   DICTIONARY,   1, 0, NULL) \
    X("f0dh1",         FIXED_POINT,  1, 0, NULL) \
    X("f0dh2",         FIXED_POINT,  1, 0, NULL) \
    X("f0p1",          FIXED_POINT,  1, 1, NULL) \
    X("f0p2",          FIXED_POINT,  1, 1, NULL) \
    X("fin_fsp2",      INTEGER,      1, 0, NULL) \
    X("flsfp1",        FIXED_POINT,  7, 1, NULL) \
    X("flsfp2",        FIXED_POINT,  7, 1, NULL) \
    X("genre_wp1",     DICTIONARY,   1, 0, NULL) \
    X("genre_wp2",     DICTIONARY,   1, 0, NULL) \
    X("hp_d",          DICTIONARY,   1, 0, NULL) \
    X("hp_dur",        FIXED_POINT,  1, 0, NULL) \
    X("hp_f0",         FIXED_POINT,  1, 0, NULL) \
    X("hp_fin_fsp1",   INTEGER,      1, 0, NULL) \
    X("hp_fin_w",      BOOLEAN,      1, 0, NULL) \
    X("hp_ftype",      INTEGER,      1, 0, NULL) \
    X("hp_genre_wp1",  DICTIONARY,   1, 0, NULL) \
    X("hp_h",          INTEGER,      1, 0, NULL) \
    X("hp_htscap1",    INTEGER,      1, 0, NULL) \
    X("hp_htscap2",    INTEGER,      1, 0, NULL) \
    X("hp_htscap3",    INTEGER,      1, 0, NULL) \
    X("hp_htscdur",    INTEGER,      1, 0, NULL) \
    X("hp_htscf01",    INTEGER,      1, 0, NULL) \
    X("hp_htscf02",    INTEGER,      1, 0, NULL) \
    X("hp_htscf03",    INTEGER,      1, 0, NULL) \
    X("hp_htscmcep1",  INTEGER,      1, 0, NULL) \
    X("hp_htscmcep2",  INTEGER,      1, 0, NULL) \
    X("hp_htscmcep3",  INTEGER,      1, 0, NULL) \
    X("hp_htscprvmcep", INTEGER,      1, 0, NULL) \
    X("hp_htscpstmcep", INTEGER,      1, 0, NULL) \
    X("hp_ini_fsp1",   INTEGER,      1, 0, NULL) \
    X("hp_ini_w",      BOOLEAN,      1, 0, NULL) \
    X("hp_nrg",        FIXED_POINT,  1, 0, NULL) \
    X("hp_nsyl",       INTEGER,      1, 0, NULL) \
    X("hp_p0",         DICTIONARY,   1, 0, NULL) \
    X("hp_p1",         DICTIONARY,   1, 0, NULL) \
    X("hp_p2",         DICTIONARY,   1, 0, NULL) \
    X("hp_p3",         DICTIONARY,   1, 0, NULL) \
    X("hp_pgrp",       INTEGER,      1, 0, NULL) \
    X("hp_pp1",        DICTIONARY,   1, 0, NULL) \
    X("hp_ppos",       DICTIONARY,   1, 0, NULL) \
    X("hp_s0",         DICTIONARY,   1, 0, NULL) \
    X("hp_s1",         DICTIONARY,   1, 0, NULL) \
    X("hp_s2",         DICTIONARY,   1, 0, NULL) \
    X("hp_scoda",      INTEGER,      1, 0, NULL) \
    X("hp_sonset",     INTEGER,      1, 0, NULL) \
    X("hp_spos",       DICTIONARY,   1, 0, NULL) \
    X("hp_str",        INTEGER,      1, 0, NULL) \
    X("hp_strc_sp1",   DICTIONARY,   1, 0, NULL) \
    X("hp_w0",         DICTIONARY,   1, 0, NULL) \
    X("hp_w1",         DICTIONARY,   1, 0, NULL) \
    X("hp_w1freq",     INTEGER,      1, 0, NULL) \
    X("hp_w2",         DICTIONARY,   1, 0, NULL) \
    X("hp_wpos",       DICTIONARY,   1, 0, NULL) \
    X("hp_xphon",      INTEGER,      1, 0, NULL) \
    X("htscapdh11",    INTEGER,      1, 0, NULL) \
    X("htscapdh12",    INTEGER,      1, 0, NULL) \
    X("htscapdh21",    INTEGER,      1, 0, NULL) \
    X("htscapdh22",    INTEGER,      1, 0, NULL) \
    X("htscapp1",      INTEGER,      1, 0, NULL) \
    X("htscapp2",      INTEGER,      1, 0, NULL) \
    X("htscdurp1",     INTEGER,      1, 0, NULL) \
    X("htscdurp2",     INTEGER,      1, 0, NULL) \
    X("htscf0dh11",    INTEGER,      1, 0, NULL) \
    X("htscf0dh12",    INTEGER,      1, 0, NULL) \
    X("htscf0dh21",    INTEGER,      1, 0, NULL) \
    X("htscf0dh22",    INTEGER,      1, 0, NULL) \
    X("htscf0p1",      INTEGER,      1, 0, NULL) \
    X("htscf0p2",      INTEGER,      1, 0, NULL) \
    X("htscmcepdh11",  INTEGER,      1, 0, NULL) \
    X("htscmcepdh12",  INTEGER,      1, 0, NULL) \
    X("htscmcepdh21",  INTEGER,      1, 0, NULL) \
    X("htscmcepdh22",  INTEGER,      1, 0, NULL) \
    X("htscmcepp1",    INTEGER,      1, 0, NULL) \
    X("htscmcepp2",    INTEGER,      1, 0, NULL) \
    X("ini_fsp1",      INTEGER,      1, 0, NULL) \
    X("kijp1",         FIXED_POINT,  1, 1, NULL) \
    X("kijp2",         FIXED_POINT,  1, 1, NULL) \
    X("lsf12p1",       FIXED_POINT, 12, 1, NULL) \
    X("lsf12p2",       FIXED_POINT, 12, 1, NULL) \
    X("lsfp1",         FIXED_POINT,  6, 1, NULL) \
    X("lsfp2",         FIXED_POINT,  6, 1, NULL) \
    X("naccb_sp2",     INTEGER,      1, 0, NULL) \
    X("naccf_sp2",     INTEGER,      1, 0, NULL) \
    X("nconb_wp2",     INTEGER,      1, 0, NULL) \
    X("nconf_wp2",     INTEGER,      1, 0, NULL) \
    X("nnaccb_sp2",    INTEGER,      1, 0, NULL) \
    X("nnaccf_sp2",    INTEGER,      1, 0, NULL) \
    X("nnconb_wp2",    INTEGER,      1, 0, NULL) \
    X("nnconf_wp2",    INTEGER,      1, 0, NULL) \
    X("nnstrb_sp2",    INTEGER,      1, 0, NULL) \
    X("nnstrf_sp2",    INTEGER,      1, 0, NULL) \
    X("nphr_up2",      INTEGER,      1, 0, NULL) \
    X("nphr_up2nb",    INTEGER,      1, 0, NULL) \
    X("nphr_up2nf",    INTEGER,      1, 0, NULL) \
    X("nrgp1",         FIXED_POINT,  1, 0, NULL) \
    X("nrgp2",         FIXED_POINT,  1, 0, NULL) \
    X("nstrb_sp2",     INTEGER,      1, 0, NULL) \
    X("nstrf_sp2",     INTEGER,      1, 0, NULL) \
    X("nsyl_f0p2",     INTEGER,      1, 0, NULL) \
    X("nsyl_f2p2",     INTEGER,      1, 0, NULL) \
    X("nsyl_fp2",      INTEGER,      1, 0, NULL) \
    X("nsyl_up2",      INTEGER,      1, 0, NULL) \
    X("nuc_sp2",       DICTIONARY,   1, 0, NULL) \
    X("nwrd_f0p2",     INTEGER,      1, 0, NULL) \
    X("nwrd_f2p2",     INTEGER,      1, 0, NULL) \
    X("nwrd_fp2",      INTEGER,      1, 0, NULL) \
    X("nwrd_up2",      INTEGER,      1, 0, NULL) \
    X("p0",            DICTIONARY,   1, 0, fx_p0) \
    X("p0full",        INTEGER,      3, 0, fx_p0full) \
    X("p1",            DICTIONARY,   1, 0, fx_p1) \
    X("p2",            DICTIONARY,   1, 0, fx_p2) \
    X("p3",            DICTIONARY,   1, 0, fx_p3) \
    X("p3full",        INTEGER,      3, 0, fx_p3full) \
    X("p4",            DICTIONARY,   1, 0, fx_p4) \
    X("pos_w0p2",      DICTIONARY,   1, 0, NULL) \
    X("pos_w3p2",      DICTIONARY,   1, 0, NULL) \
    X("pos_wp2",       DICTIONARY,   1, 0, NULL) \
    X("s0p1",          DICTIONARY,   1, 0, NULL) \
    X("s0p2n",         INTEGER,      1, 0, NULL) \
    X("s3p2",          DICTIONARY,   1, 0, NULL) \
    X("s3p2n",         INTEGER,      1, 0, NULL) \
    X("sp1",           DICTIONARY,   1, 0, NULL) \
    X("sp2",           DICTIONARY,   1, 0, NULL) \
    X("sp2fnb",        INTEGER,      1, 0, NULL) \
    X("sp2fnf",        INTEGER,      1, 0, NULL) \
    X("sp2n",          INTEGER,      1, 0, NULL) \
    X("sp2nb",         INTEGER,      1, 0, NULL) \
    X("sp2nf",         INTEGER,      1, 0, NULL) \
    X("sp2wn",         INTEGER,      1, 0, NULL) \
    X("sp2wnb",        INTEGER,      1, 0, NULL) \
    X("sp2wnf",        INTEGER,      1, 0, NULL) \
    X("sptid",         DICTIONARY,   1, 1, NULL) \
    X("srce",          FIXED_POINT,  1, 1, NULL) \
    X("srcm",          FIXED_POINT,  1, 1, NULL) \
    X("srcs",          FIXED_POINT,  1, 1, NULL) \
    X("statenp1",      INTEGER,      1, 1, NULL) \
    X("statenp2",      INTEGER,      1, 1, NULL) \
    X("str_s0p2",      BOOLEAN,      1, 0, NULL) \
    X("str_s3p2",      BOOLEAN,      1, 0, NULL) \
    X("str_sp1",       INTEGER,      1, 0, NULL) \
    X("str_sp2",       INTEGER,      1, 0, NULL) \
    X("strc_sp1",      DICTIONARY,   1, 0, NULL) \
    X("strc_sp2",      DICTIONARY,   1, 0, NULL) \
    X("vce_p1",        FIXED_POINT,  1, 1, NULL) \
    X("vce_p2",        FIXED_POINT,  1, 1, NULL) \
    X("w0p2n",         INTEGER,      1, 0, NULL) \
    X("w3p2n",         INTEGER,      1, 0, NULL) \
    X("wp1",           DICTIONARY,   1, 0, NULL) \
    X("wp2",           DICTIONARY,   1, 0, NULL) \
    X("wp2fnb",        INTEGER,      1, 0, NULL) \
    X("wp2fnf",        INTEGER,      1, 0, NULL) \
    X("wp2n",          INTEGER,      1, 0, NULL) \
    X("xphon",         INTEGER,      1, 0, fx_xphon) \
    X("yphon",         INTEGER,      1, 0, fx_yphon)

#define _LBL(name, type, width, build, fn) name,
#define _FN(name, type, width, build, fn) fn,
#define _TYPE(name, type, width, build, fn) ZEVA_FX_##type,
#define _WIDTH(name, type, width, build, fn) width,
#define _BUILD(name, type, width, build, fn) build,
#define _COUNT(name, type, width, build, fn) +1

static_assert(0 ZEVA_FX_LIST(_COUNT) == ZEVA_FX_NCAT, "catalog size");

const char *const ZEVA_FX_LBL[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_LBL)};
const ZEVA_fx_function ZEVA_FX_FUNCTIONS[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_FN)};
const int32_t ZEVA_FX_TYPES[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_TYPE)};
const int32_t ZEVA_FX_WIDTH[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_WIDTH)};
const int32_t ZEVA_FX_BUILD[ZEVA_FX_NCAT] = {ZEVA_FX_LIST(_BUILD)};
