/* The mark-up parser: parse a mark-up string into an utterance, and read
   its words, tags, attribute pairs and tag positions back. */
%{
#include "front/xml.h"
%}
%include <typemaps.i>

const char *ZEVA_spurt_parse(ZEVA_spurt *spurt, const char *buf, int len);

/* type and closed come back beside the value: (value, type) */
%apply int *OUTPUT { int *type };
%apply int *OUTPUT { int *closed };
const char *ZEVA_spurt_search_tag_attrib_type(const ZEVA_spurt *spurt, int widx, const char *tagstr, int len_t,
                                              const char *attstr, int len_a, int *type);
const char *ZEVA_spurt_search_tag_attrib(const ZEVA_spurt *spurt, int widx, const char *tagstr, int len_t,
                                         const char *attstr, int len_a, int *closed);
%clear int *type;
%clear int *closed;

const char *ZEVA_spurt_tag_name(const ZEVA_spurt *spurt, int id);
const char *ZEVA_spurt_attrib_name(const ZEVA_spurt *spurt, int id);
const char *ZEVA_spurt_attrib_value(const ZEVA_spurt *spurt, int id);
int ZEVA_spurt_no_tags(const ZEVA_spurt *spurt);
const char *ZEVA_spurt_tag(const ZEVA_spurt *spurt, int tidx);
int ZEVA_spurt_tag_no_attribs(const ZEVA_spurt *spurt, int tidx);
const char *ZEVA_spurt_tag_attrib_name(const ZEVA_spurt *spurt, int tidx, int k);
const char *ZEVA_spurt_tag_attrib_value(const ZEVA_spurt *spurt, int tidx, int k);
int ZEVA_spurt_word_no_tagrefs(const ZEVA_spurt *spurt, int widx);
int ZEVA_spurt_word_tagref_tag(const ZEVA_spurt *spurt, int widx, int k);
int ZEVA_spurt_word_tagref_pos(const ZEVA_spurt *spurt, int widx, int k);
int ZEVA_spurt_no_lead_tags(const ZEVA_spurt *spurt);
int ZEVA_spurt_lead_tag(const ZEVA_spurt *spurt, int k);
int ZEVA_spurt_no_pending_tags(const ZEVA_spurt *spurt);
int ZEVA_spurt_pending_tag(const ZEVA_spurt *spurt, int k);
int ZEVA_spurt_pre_break(const ZEVA_spurt *spurt);
