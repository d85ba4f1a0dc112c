/* Extractors of half-phone voices and of the parametric-model clusters,
   one source file each (fx_<name>.cpp), called only through
   ZEVA_FX_FUNCTIONS; and the small readers they share.

   Half-phone units: P phones give units 0 .. 2P + 1; unit 0 is the context
   before the first phone, unit u >= 1 half (u - 1) mod 2 of phone
   (u - 1) / 2, and the last unit 2P + 1 (odd, phone P) the context after
   the last phone. The label writer may also ask for unit -1: it reads as
   phone -1 like unit 0, but has no half, so members that depend on the
   half give their "none" value there.

   Cluster members read the 16-value slots of the phones (duration, then
   log F0, mel cepstrum and aperiodicity of states 1 .. 5), the leading
   slot before the first phone and the trailing slot after the last. The
   whole-phone members follow unit u = phone u - 1 (p1) to phone u (p2).

   The readers give the missing-item value for every index outside the
   utterance's records, so a half-built utterance (phones without
   syllables or words) reads as one without them. */
#ifndef ZEVA_FX_HP_H
#define ZEVA_FX_HP_H

#include <stdint.h>
#include <string.h>

#include "front/spurt.h"
#include "unitsel/features.h"
#include "unitsel/fx.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZEVA_FX_DECLARE
#define ZEVA_FX_DECLARE(name) \
    void fx_##name(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag);
#define ZEVA_FX_HP_OWN_DECLARE
#endif

/* half-phone units */
ZEVA_FX_DECLARE(hp_d)
ZEVA_FX_DECLARE(hp_dur)
ZEVA_FX_DECLARE(hp_f0)
ZEVA_FX_DECLARE(hp_fin_fsp1)
ZEVA_FX_DECLARE(hp_fin_w)
ZEVA_FX_DECLARE(hp_ftype)
ZEVA_FX_DECLARE(hp_genre_wp1)
ZEVA_FX_DECLARE(hp_h)
ZEVA_FX_DECLARE(hp_ini_fsp1)
ZEVA_FX_DECLARE(hp_ini_w)
ZEVA_FX_DECLARE(hp_nrg)
ZEVA_FX_DECLARE(hp_nsyl)
ZEVA_FX_DECLARE(hp_p0)
ZEVA_FX_DECLARE(hp_p1)
ZEVA_FX_DECLARE(hp_p2)
ZEVA_FX_DECLARE(hp_p3)
ZEVA_FX_DECLARE(hp_pgrp)
ZEVA_FX_DECLARE(hp_pp1)
ZEVA_FX_DECLARE(hp_ppos)
ZEVA_FX_DECLARE(hp_s0)
ZEVA_FX_DECLARE(hp_s1)
ZEVA_FX_DECLARE(hp_s2)
ZEVA_FX_DECLARE(hp_scoda)
ZEVA_FX_DECLARE(hp_sonset)
ZEVA_FX_DECLARE(hp_spos)
ZEVA_FX_DECLARE(hp_str)
ZEVA_FX_DECLARE(hp_strc_sp1)
ZEVA_FX_DECLARE(hp_w0)
ZEVA_FX_DECLARE(hp_w1)
ZEVA_FX_DECLARE(hp_w1freq)
ZEVA_FX_DECLARE(hp_w2)
ZEVA_FX_DECLARE(hp_wpos)
ZEVA_FX_DECLARE(hp_xphon)

/* half-phone clusters */
ZEVA_FX_DECLARE(hp_htscap1)
ZEVA_FX_DECLARE(hp_htscap2)
ZEVA_FX_DECLARE(hp_htscap3)
ZEVA_FX_DECLARE(hp_htscdur)
ZEVA_FX_DECLARE(hp_htscf01)
ZEVA_FX_DECLARE(hp_htscf02)
ZEVA_FX_DECLARE(hp_htscf03)
ZEVA_FX_DECLARE(hp_htscmcep1)
ZEVA_FX_DECLARE(hp_htscmcep2)
ZEVA_FX_DECLARE(hp_htscmcep3)
ZEVA_FX_DECLARE(hp_htscprvmcep)
ZEVA_FX_DECLARE(hp_htscpstmcep)

/* whole-phone clusters */
ZEVA_FX_DECLARE(htscapdh11)
ZEVA_FX_DECLARE(htscapdh12)
ZEVA_FX_DECLARE(htscapdh21)
ZEVA_FX_DECLARE(htscapdh22)
ZEVA_FX_DECLARE(htscapp1)
ZEVA_FX_DECLARE(htscapp2)
ZEVA_FX_DECLARE(htscdurp1)
ZEVA_FX_DECLARE(htscdurp2)
ZEVA_FX_DECLARE(htscf0dh11)
ZEVA_FX_DECLARE(htscf0dh12)
ZEVA_FX_DECLARE(htscf0dh21)
ZEVA_FX_DECLARE(htscf0dh22)
ZEVA_FX_DECLARE(htscf0p1)
ZEVA_FX_DECLARE(htscf0p2)
ZEVA_FX_DECLARE(htscmcepdh11)
ZEVA_FX_DECLARE(htscmcepdh12)
ZEVA_FX_DECLARE(htscmcepdh21)
ZEVA_FX_DECLARE(htscmcepdh22)
ZEVA_FX_DECLARE(htscmcepp1)
ZEVA_FX_DECLARE(htscmcepp2)

#ifdef ZEVA_FX_HP_OWN_DECLARE
#undef ZEVA_FX_DECLARE
#undef ZEVA_FX_HP_OWN_DECLARE
#endif

/* Phone of half-phone unit u, as get_hp_pidx; -1 for every u <= 0. */
static inline int32_t ZEVA_fxhp_pidx(int32_t u) { return u <= 0 ? -1 : (u - 1) / 2; }

/* Half of unit u: 0 a first half (and the last unit), 1 a second half
   (and unit 0), -1 for units below 0, which have none. */
static inline int ZEVA_fxhp_half(int32_t u) { return u < 0 ? -1 : u == 0 ? 1 : (u - 1) % 2; }

/* Position flag of phone i (1 nucleus, 2 onset, 3 coda); 0 for no phone
   and for any other value (-1, a syllable break not yet syllabified). */
static inline int32_t ZEVA_fxhp_flag(const ZEVA_spurt *spurt, int64_t i)
{
    const ZEVA_spurt_phonerec *p = ZEVA_fx_phonerec(spurt, i);
    return p && p->sylpos >= 0 && p->sylpos <= 3 ? p->sylpos : 0;
}

/* Phone k clamped to the utterance (0 before it, P - 1 after it); -1
   without phones. */
static inline int32_t ZEVA_fxhp_clamp(const ZEVA_spurt *spurt, int32_t k)
{
    return k < 0 ? (spurt->no_phones > 0 ? 0 : -1) : k >= spurt->no_phones ? spurt->no_phones - 1 : k;
}

/* Cluster slot of phone i: the leading slot before the first phone, the
   trailing slot from phone P on. */
static inline const int32_t *ZEVA_fxhp_slot(const ZEVA_spurt *spurt, int64_t i)
{
    return i < 0 ? spurt->htsc_lead : i < spurt->no_phones ? spurt->phones[i].htsc : spurt->htsc_trail;
}

/* Whole-phone p1 member at slot index idx: phone u - 1, the leading slot
   for u < 1. */
static inline int32_t ZEVA_fxhp_htsc_p1(const ZEVA_spurt *spurt, int32_t u, int idx)
{
    return ZEVA_fxhp_slot(spurt, u < 1 ? -1 : (int64_t)u - 1)[idx];
}

/* Whole-phone p2 member: phone u, the trailing slot for u < 0 and from
   u = P on. */
static inline int32_t ZEVA_fxhp_htsc_p2(const ZEVA_spurt *spurt, int32_t u, int idx)
{
    return (u < 0 ? spurt->htsc_trail : ZEVA_fxhp_slot(spurt, u))[idx];
}

/* Half-phone member: a first half covers states 1-3 of its phone (index
   first), a second half states 3-5 (index second); the leading slot is
   read at second-half indices, the trailing slot at first-half ones. */
static inline int32_t ZEVA_fxhp_htsc_half(const ZEVA_spurt *spurt, int32_t u, int first, int second)
{
    int32_t k = ZEVA_fxhp_pidx(u);
    if (k < 0)
        return spurt->htsc_lead[second];
    if (k >= spurt->no_phones)
        return spurt->htsc_trail[first];
    return spurt->phones[k].htsc[ZEVA_fxhp_half(u) == 0 ? first : second];
}

#ifdef __cplusplus
}
#endif

#endif
