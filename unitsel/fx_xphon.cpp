/* Class of the phone after p2: after a syllabic phone 1 for a nasal ("n",
   "m", "ng"), 2 for "r" or "rr", 3 for "l", else 0; after any other phone
   4 when the next phone repeats it, else 0. 0 unless p2 exists and is not
   the last phone. */
#include "unitsel/fx.h"

#include <string.h>

#include "voice/voice_phones.h"

int32_t ZEVA_fx_xphon_value(const ZEVA_spurt *spurt, int32_t u)
{
    if (u < 0 || u >= spurt->no_phones - 1)
        return 0;
    int32_t id = spurt->phones[u].pidx, next = spurt->phones[u + 1].pidx;
    const ZEVA_voice_phonerec *r = ZEVA_voice_phonerec_get(spurt->voice, id);
    if (!r || !r->props[0])
        return next == id ? 4 : 0;
    const char *w = ZUTA_dict_lookup_index(spurt->pdict, next);
    if (!strcmp(w, "n") || !strcmp(w, "m") || !strcmp(w, "ng"))
        return 1;
    if (!strcmp(w, "r") || !strcmp(w, "rr"))
        return 2;
    return strcmp(w, "l") ? 0 : 3;
}

void fx_xphon(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_put(out, 0, feat, diag, ZEVA_fx_xphon_value(spurt, u));
}
