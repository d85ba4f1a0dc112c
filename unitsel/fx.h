/* The phone extractors, one source file each (fx_<name>.cpp), called only
   through ZEVA_FX_FUNCTIONS; and the readers every extractor group shares. */
#ifndef ZEVA_FX_H
#define ZEVA_FX_H

#include <stdint.h>
#include <string.h>

#include "front/spurt.h"
#include "unitsel/features.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZEVA_FX_DECLARE(name) \
    void fx_##name(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag);

ZEVA_FX_DECLARE(p0)
ZEVA_FX_DECLARE(p1)
ZEVA_FX_DECLARE(p2)
ZEVA_FX_DECLARE(p3)
ZEVA_FX_DECLARE(p4)
ZEVA_FX_DECLARE(p0full)
ZEVA_FX_DECLARE(p3full)
ZEVA_FX_DECLARE(xphon)
ZEVA_FX_DECLARE(yphon)

#undef ZEVA_FX_DECLARE

/* Shared by pairs of extractors: a phone id and its parameters 0 and 1
   in three columns (0, 0, 0 for no phone), and the class of xphon. */
void ZEVA_fx_phone_full(ZEVA_spurt *spurt, int32_t *out, int32_t id, const ZEVA_feat *feat, ZEVA_diag *diag);
int32_t ZEVA_fx_xphon_value(const ZEVA_spurt *spurt, int32_t u);

/* The readers every extractor group shares. Each gives the missing-item
   value for an index outside the utterance's records, so a half-built
   utterance (phones without syllables or words) reads as one without
   them. */

/* Phone i's record; NULL outside 0 .. P - 1. */
static inline const ZEVA_spurt_phonerec *ZEVA_fx_phonerec(const ZEVA_spurt *spurt, int64_t i)
{
    return i >= 0 && i < spurt->no_phones ? &spurt->phones[i] : (const ZEVA_spurt_phonerec *)0;
}

/* Phone id of phone i of the utterance; 0 (no phone) outside 0 .. P - 1. */
static inline int32_t ZEVA_fx_phone(const ZEVA_spurt *spurt, int64_t i)
{
    return i >= 0 && i < spurt->no_phones ? spurt->phones[i].pidx : 0;
}

/* Syllable index of phone i; -1 when the phone is missing or its index
   names no syllable of the utterance (an utterance not syllabified yet
   has phones but no syllables). */
static inline int32_t ZEVA_fx_sidx(const ZEVA_spurt *spurt, int64_t i)
{
    if (i < 0 || i >= spurt->no_phones)
        return -1;
    int32_t j = spurt->phones[i].sidx;
    return j >= 0 && j < spurt->no_syls ? j : -1;
}

/* Word index of phone i; -1 when the phone or its word is missing. */
static inline int32_t ZEVA_fx_widx(const ZEVA_spurt *spurt, int64_t i)
{
    if (i < 0 || i >= spurt->no_phones)
        return -1;
    int32_t w = spurt->phones[i].widx;
    return w >= 0 && w < spurt->no_words ? w : -1;
}

/* Syllable and word records by index; NULL outside the utterance. */
static inline const ZEVA_spurt_sylrec *ZEVA_fx_syl(const ZEVA_spurt *spurt, int64_t j)
{
    return j >= 0 && j < spurt->no_syls ? &spurt->syls[j] : (const ZEVA_spurt_sylrec *)0;
}

static inline const ZEVA_spurt_wordrec *ZEVA_fx_word(const ZEVA_spurt *spurt, int64_t i)
{
    return i >= 0 && i < spurt->no_words ? &spurt->words[i] : (const ZEVA_spurt_wordrec *)0;
}

/* Writes one value and its diagnostic record. */
static inline void ZEVA_fx_put(int32_t *out, int k, const ZEVA_feat *feat, ZEVA_diag *diag, int32_t v)
{
    out[k] = v;
    if (diag)
        ZEVA_featmgr_set_diag(feat, diag + k, v);
}

/* Add-or-lookup of a NUL-terminated text in the entry's dictionary. */
static inline int32_t ZEVA_fx_text(const ZEVA_feat *feat, const char *text)
{
    return ZEVA_feat_dict_id(feat, text, (int32_t)strlen(text));
}

#ifdef __cplusplus
}
#endif

#endif
