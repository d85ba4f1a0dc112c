/* Context extractors: where a unit's phones sit in their syllable, word and
   utterance (identities, sizes and positions counted from either end), and
   the utterance's place in a longer text, read from attributes of its
   "spurt" element. Unit u spans phone u - 1 (p1) and phone u (p2); 0 (or
   the member's own default) stands for a missing phone, syllable or word.
   Called only through ZEVA_FX_FUNCTIONS. */
#ifndef ZEVA_FX_CTX_H
#define ZEVA_FX_CTX_H

#include <stdint.h>

#include "front/spurt.h"
#include "unitsel/features.h"
#include "unitsel/fx.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZEVA_FX_DECLARE(name) \
    void fx_##name(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag);

/* syllable and word context */
ZEVA_FX_DECLARE(bnd_w)
ZEVA_FX_DECLARE(nuc_sp2)
ZEVA_FX_DECLARE(s0p1)
ZEVA_FX_DECLARE(s0p2n)
ZEVA_FX_DECLARE(s3p2)
ZEVA_FX_DECLARE(s3p2n)
ZEVA_FX_DECLARE(sp1)
ZEVA_FX_DECLARE(sp2)
ZEVA_FX_DECLARE(sp2fnb)
ZEVA_FX_DECLARE(sp2fnf)
ZEVA_FX_DECLARE(sp2n)
ZEVA_FX_DECLARE(sp2nb)
ZEVA_FX_DECLARE(sp2nf)
ZEVA_FX_DECLARE(sp2wn)
ZEVA_FX_DECLARE(sp2wnb)
ZEVA_FX_DECLARE(sp2wnf)
ZEVA_FX_DECLARE(w0p2n)
ZEVA_FX_DECLARE(w3p2n)
ZEVA_FX_DECLARE(wp1)
ZEVA_FX_DECLARE(wp2)
ZEVA_FX_DECLARE(wp2fnb)
ZEVA_FX_DECLARE(wp2fnf)
ZEVA_FX_DECLARE(wp2n)

/* utterance, phrase and counts */
ZEVA_FX_DECLARE(nphr_up2)
ZEVA_FX_DECLARE(nphr_up2nb)
ZEVA_FX_DECLARE(nphr_up2nf)
ZEVA_FX_DECLARE(nsyl_f0p2)
ZEVA_FX_DECLARE(nsyl_f2p2)
ZEVA_FX_DECLARE(nsyl_fp2)
ZEVA_FX_DECLARE(nsyl_up2)
ZEVA_FX_DECLARE(nwrd_f0p2)
ZEVA_FX_DECLARE(nwrd_f2p2)
ZEVA_FX_DECLARE(nwrd_fp2)
ZEVA_FX_DECLARE(nwrd_up2)

#undef ZEVA_FX_DECLARE

/* Value of attribute name of the utterance's "spurt" element through
   base-10 strtol, clamped to the int32 range; *present is 0 (and the
   result 0) when the element lacks it or its text is empty. */
int32_t ZEVA_fx_spurt_attrib(const ZEVA_spurt *spurt, const char *name, int32_t len, int *present);

#ifdef __cplusplus
}
#endif

#endif
