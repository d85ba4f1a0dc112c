/* Extractors of stress, accent, word class and utterance edges, of the raw
   prosody targets, and of the build features a recorded token carries,
   one source file each (fx_<name>.cpp), called only through
   ZEVA_FX_FUNCTIONS; and the small readers they share.

   Unit u spans phone u - 1 (p1) and phone u (p2), u = 0 .. P; the label
   writer also asks for unit -1. The readers below give the missing-item
   value for every index outside the utterance's records, so a half-built
   utterance (phones without syllables or words) reads as one without them. */
#ifndef ZEVA_FX_STRPROS_H
#define ZEVA_FX_STRPROS_H

#include <stdint.h>
#include <string.h>

#include "front/spurt.h"
#include "front/xml.h"
#include "unitsel/ZEVA_array.h"
#include "unitsel/features.h"
#include "unitsel/fx.h"
#include "zuta/ZUTA_string.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZEVA_FX_DECLARE
#define ZEVA_FX_DECLARE(name) \
    void fx_##name(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag);
#define ZEVA_FX_STRPROS_OWN_DECLARE
#endif

/* stress, accent, word class and boundary */
ZEVA_FX_DECLARE(acc_s0p2)
ZEVA_FX_DECLARE(acc_s3p2)
ZEVA_FX_DECLARE(acc_sp2)
ZEVA_FX_DECLARE(endtone_fp2)
ZEVA_FX_DECLARE(fin_fsp2)
ZEVA_FX_DECLARE(genre_wp1)
ZEVA_FX_DECLARE(genre_wp2)
ZEVA_FX_DECLARE(ini_fsp1)
ZEVA_FX_DECLARE(naccb_sp2)
ZEVA_FX_DECLARE(naccf_sp2)
ZEVA_FX_DECLARE(nconb_wp2)
ZEVA_FX_DECLARE(nconf_wp2)
ZEVA_FX_DECLARE(nnaccb_sp2)
ZEVA_FX_DECLARE(nnaccf_sp2)
ZEVA_FX_DECLARE(nnconb_wp2)
ZEVA_FX_DECLARE(nnconf_wp2)
ZEVA_FX_DECLARE(nnstrb_sp2)
ZEVA_FX_DECLARE(nnstrf_sp2)
ZEVA_FX_DECLARE(nstrb_sp2)
ZEVA_FX_DECLARE(nstrf_sp2)
ZEVA_FX_DECLARE(pos_w0p2)
ZEVA_FX_DECLARE(pos_w3p2)
ZEVA_FX_DECLARE(pos_wp2)
ZEVA_FX_DECLARE(str_s0p2)
ZEVA_FX_DECLARE(str_s3p2)
ZEVA_FX_DECLARE(str_sp1)
ZEVA_FX_DECLARE(str_sp2)
ZEVA_FX_DECLARE(strc_sp1)
ZEVA_FX_DECLARE(strc_sp2)

/* raw prosody targets */
ZEVA_FX_DECLARE(durp1)
ZEVA_FX_DECLARE(durp2)
ZEVA_FX_DECLARE(f0dh1)
ZEVA_FX_DECLARE(f0dh2)
ZEVA_FX_DECLARE(nrgp1)
ZEVA_FX_DECLARE(nrgp2)

/* build features */
ZEVA_FX_DECLARE(f0p1)
ZEVA_FX_DECLARE(f0p2)
ZEVA_FX_DECLARE(flsfp1)
ZEVA_FX_DECLARE(flsfp2)
ZEVA_FX_DECLARE(kijp1)
ZEVA_FX_DECLARE(kijp2)
ZEVA_FX_DECLARE(lsf12p1)
ZEVA_FX_DECLARE(lsf12p2)
ZEVA_FX_DECLARE(lsfp1)
ZEVA_FX_DECLARE(lsfp2)
ZEVA_FX_DECLARE(sptid)
ZEVA_FX_DECLARE(srce)
ZEVA_FX_DECLARE(srcm)
ZEVA_FX_DECLARE(srcs)
ZEVA_FX_DECLARE(statenp1)
ZEVA_FX_DECLARE(statenp2)
ZEVA_FX_DECLARE(vce_p1)
ZEVA_FX_DECLARE(vce_p2)

#ifdef ZEVA_FX_STRPROS_OWN_DECLARE
#undef ZEVA_FX_DECLARE
#undef ZEVA_FX_STRPROS_OWN_DECLARE
#endif

/* Stress of syllable j; 0 when there is no such syllable. */
static inline int32_t ZEVA_fxsp_stress(const ZEVA_spurt *spurt, int64_t j)
{
    return j >= 0 && j < spurt->no_syls ? spurt->syls[j].stress : 0;
}

/* Build data row u from column bidx: width fixed-point values, 0 for each
   without build data; positions outside the matrix read the matrix's out
   value and are encoded like any other. */
static inline void ZEVA_fxsp_build_cols(const ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat,
                                        ZEVA_diag *diag, int width)
{
    for (int k = 0; k < width; k++) {
        float x = spurt->sup ? ZEVA_farray_val(spurt->sup, u, feat->bidx + k) : 0.0f;
        ZEVA_fx_put(out, k, feat, diag, ZEVA_feat_ext2int_float(feat, x));
    }
}

/* Class letter of a position flag: '-' none (and any flag out of range),
   'N' nucleus, 'O' onset, 'C' coda. */
static inline char ZEVA_fxsp_strc_class(int32_t flag)
{
    static const char classes[4] = {'-', 'N', 'O', 'C'}; /* no terminator */
    return flag >= 0 && flag < 4 ? classes[flag] : '-';
}

/* Whether phone i exists with this position flag and syllable. */
static inline int ZEVA_fxsp_same_place(const ZEVA_spurt *spurt, int64_t i, int32_t flag, int32_t sidx)
{
    const ZEVA_spurt_phonerec *p = ZEVA_fx_phonerec(spurt, i);
    return p && p->sylpos == flag && p->sidx == sidx;
}

/* Stress-class code of phone i (which must exist): its class, then '2'
   when the phone before or after shares its flag and syllable, else '1'. */
static inline void ZEVA_fxsp_strc(const ZEVA_spurt *spurt, int64_t i, char code[2])
{
    const ZEVA_spurt_phonerec *p = &spurt->phones[i];
    code[0] = ZEVA_fxsp_strc_class(p->sylpos);
    code[1] = ZEVA_fxsp_same_place(spurt, i - 1, p->sylpos, p->sidx) ||
                      ZEVA_fxsp_same_place(spurt, i + 1, p->sylpos, p->sidx)
                  ? '2'
                  : '1';
}

/* The "genre" of word i's usel element; "" for none and for i < 0 (which
   the search would take as the whole utterance). */
static inline const char *ZEVA_fxsp_genre(const ZEVA_spurt *spurt, int32_t i)
{
    return i < 0 ? ZUTA_EMPTY_STRING : ZEVA_spurt_search_tag_attrib(spurt, i, "usel", 4, "genre", 5, 0);
}

#ifdef __cplusplus
}
#endif

#endif
