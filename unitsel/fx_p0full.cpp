/* Window phone u - 2 with its two phone-table parameters. */
#include "unitsel/fx.h"

#include "voice/voice_phones.h"

void ZEVA_fx_phone_full(ZEVA_spurt *spurt, int32_t *out, int32_t id, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    int32_t a = 0, b = 0;
    if (id != 0) {
        /* a phone without a table record reads as the table's -1 */
        const ZEVA_voice_phonerec *r = ZEVA_voice_phonerec_get(spurt->voice, id);
        a = r ? r->params[0] : -1;
        b = r ? r->params[1] : -1;
    }
    ZEVA_fx_put(out, 0, feat, diag, id);
    ZEVA_fx_put(out, 1, feat, diag, a);
    ZEVA_fx_put(out, 2, feat, diag, b);
}

void fx_p0full(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    ZEVA_fx_phone_full(spurt, out, ZEVA_fx_phone(spurt, (int64_t)u - 2), feat, diag);
}
