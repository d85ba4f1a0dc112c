/* The synthesis driver. It keeps no state of its own: the utterance
   carries every stage's status, and each stage refuses to run out of
   order, so the driver simply calls them all in order. */
#include "front/synth.h"

#include <limits.h>
#include <string.h>

#include "audio/join.h"
#include "audio/pmod.h"
#include "audio/trans.h"
#include "front/error.h"
#include "front/pron.h"
#include "front/prosody.h"
#include "front/syl.h"
#include "front/xml.h"
#include "unitsel/features_voice.h"
#include "unitsel/lattice.h"
#include "unitsel/nominee.h"
#include "unitsel/prune.h"
#include "unitsel/rules.h"
#include "voice/aphone.h"
#include "voice/spurt_pron.h"

static const char *_lex_attrib(const ZEVA_spurt *spurt, int w, const char *name)
{
    int closed;
    return ZEVA_spurt_search_tag_attrib(spurt, w, "lex", 3, name, (int)strlen(name), &closed);
}

/* The word's pronunciation: the lookup chain always runs (its info lines
   and frequency are wanted also when the mark-up gives the phones). */
static void _word_pron(ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch, ZEVA_lts_search *ltssrch, int w)
{
    const char *phonemes = _lex_attrib(spurt, w, "phonemes");
    const char *entry = _lex_attrib(spurt, w, "entry");
    const char *lexname = _lex_attrib(spurt, w, "lexname");
    const char *ltsname = _lex_attrib(spurt, w, "ltsname");
    const char *lts = _lex_attrib(spurt, w, "lts");
    const char *text = ZEVA_spurt_word(spurt, w);
    int found = ZEVA_spurt_pron_multilts(spurt, lxsrch, ltssrch, text, (int32_t)strlen(text), entry,
                                         (int32_t)strlen(entry), lexname, (int32_t)strlen(lexname), ltsname,
                                         (int32_t)strlen(ltsname), *lts != '\0');
    int freq = found ? lxsrch->freq : -1;
    const char *pron = found ? lxsrch->pron : ltssrch->pron;
    if (*phonemes) {
        ZEVA_buf *info = ZEVA_spurt_info(spurt);
        ZEVA_error_log3(info, "pron '", text, "' set with xml '");
        ZEVA_error_log3(info, phonemes, "'\n", "");
        pron = phonemes;
    }
    ZEVA_set_pronunciation(spurt, w, pron, (int)strlen(pron), freq);
}

void ZEVA_spurt_synth_front(const char *spurtxml, ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch,
                            ZEVA_lts_search *ltssrch)
{
    if (!spurt || !lxsrch || !ltssrch)
        return;
    /* no mark-up parses as mark-up without a spurt element */
    const char *xml = spurtxml ? spurtxml : "";
    size_t len = strlen(xml);
    ZEVA_spurt_clear(spurt);
    ZEVA_spurt_parse(spurt, xml, len > INT_MAX ? INT_MAX : (int)len);
    for (int w = 0; w < ZEVA_spurt_no_words(spurt); w++)
        _word_pron(spurt, lxsrch, ltssrch, w);
    ZEVA_voice_aphone_apply_all(spurt);
    ZEVA_syl_max_onset(spurt);
    ZEVA_pros_raw(spurt);
    ZEVA_featmgr_fx(spurt);
}

int ZEVA_spurt_synth(const char *spurtxml, ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch,
                     ZEVA_lts_search *ltssrch, ZEVA_abuf *abuf)
{
    if (!spurt || !lxsrch || !ltssrch || !abuf)
        return ZEVA_ERROR;
    ZEVA_spurt_synth_front(spurtxml, spurt, lxsrch, ltssrch);
    /* without a voice every later stage logs its own refusal */
    if (ZEVA_spurt_voice(spurt))
        ZEVA_pmdmgr_set_sigtags(spurt);
    ZEVA_ltcmgr_reset(spurt);
    ZEVA_ltcmgr_set_tkid(spurt);
    int T = ZEVA_spurt_no_units(spurt);
    if (ZEVA_spurt_no_phones(spurt) == 0) {
        /* written here once, whatever the unit arithmetic of the voice */
        ZEVA_audmgr_silent_spurt(spurt, abuf);
        T = 1;
    }
    ZEVA_ltcmgr_rules(spurt, 0);
    ZEVA_prnmgr_symprn(spurt, 0);
    ZEVA_ltcmgr_calc_tgt(spurt, 0);
    /* time step 0 gets its nominee from the back-trace of a later step */
    for (int k = 1; k < T; k++) {
        ZEVA_ltcmgr_rules(spurt, k);
        ZEVA_prnmgr_symprn(spurt, k);
        ZEVA_ltcmgr_calc_tgt(spurt, k);
        ZEVA_ltcmgr_calc_join(spurt, k);
        ZEVA_ltcmgr_set_nominees(spurt, k);
        ZEVA_audmgr_fill_abuf(spurt, k, abuf);
        ZEVA_pmdmgr_set_requests(spurt, k, abuf);
    }
    return ZEVA_spurt_error_type(spurt);
}
