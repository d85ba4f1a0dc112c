/* The parametric road: the label layout of a voice, the label writer, the
   voice and utterance attachments, the drivers and the MLSA renderer. */
%{
#include "hts/htsfeat.h"
#include "hts/synth.h"
%}

typedef struct ZEVA_htsmgr ZEVA_htsmgr;

enum { ZEVA_HTS_MODE_MONO = 0, ZEVA_HTS_MODE_FULL = 1, ZEVA_HTS_MODE_SYNTH = 2 };

ZEVA_htsmgr *ZEVA_htsmgr_add_htsmgr(ZEVA_voice *voice, int32_t no_feats);
int ZEVA_htsmgr_set_feat(ZEVA_voice *voice, const char *name, int32_t name_len, const char *delim,
                         int32_t delim_len, int32_t min, int32_t max);
int ZEVA_htsmgr_set_mapping(ZEVA_voice *voice, int32_t hidx, const char *fromstr, int32_t fromstr_len,
                            const char *tostr, int32_t tostr_len);
int ZEVA_htsmgr_no_feats(const ZEVA_voice *voice);
void ZEVA_voice_delete_htsmgr(ZEVA_voice *voice);
void TEMP_print_hts_architecture(const ZEVA_voice *voice);
int ZEVA_spurt_set_hts(ZEVA_spurt *spurt, int mode);

ZEVA_htsvoice *ZEVA_voice_get_htsvoice(const ZEVA_voice *voice);
int ZEVA_voice_set_htsvoice(ZEVA_voice *voice, ZEVA_htsvoice *hv);
ZEVA_htsspurt *ZEVA_spurt_get_htsspurt(const ZEVA_spurt *spurt);
void ZEVA_spurt_set_htsspurt(ZEVA_spurt *spurt, ZEVA_htsspurt *hspt);

int ZEVAHTS_spurt_synth(const char *spurtxml, ZEVA_spurt *spurt, ZEVA_lexicon_search *lxsrch,
                        ZEVA_lts_search *ltssrch, ZEVA_abuf *abuf, int mlsa);
int ZEVA_htsspurt_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau);
int ZEVA_htsspurt_mlsa_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau);
int ZEVA_htsspurt_straight_synth(ZEVA_htsspurt *spt, ZEVA_abuf *abuf, float pre_pau, float pst_pau);
