/* Id of the source utterance's name (the utterance element's spurt_id)
   in the entry's dictionary (build feature). Only an editable dictionary
   gives one: there is no lookup, so a read-only dictionary and an empty
   name give 0. */
#include "unitsel/fx_strpros.h"

void fx_sptid(ZEVA_spurt *spurt, int32_t *out, int32_t u, const ZEVA_feat *feat, ZEVA_diag *diag)
{
    (void)u; /* one name for every unit */
    const char *name = ZEVA_spurt_search_tag_attrib(spurt, -1, "spurt", 5, "spurt_id", 8, NULL);
    int32_t v = feat->dictionary ? ZUTA_dict_add_entry(feat->dictionary, name, (int32_t)strlen(name)) : 0;
    ZEVA_fx_put(out, 0, feat, diag, v);
}
