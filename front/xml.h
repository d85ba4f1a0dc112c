/* Mark-up parser: one utterance of XML mark-up becomes the words, tags,
   attribute pairs and tag references of a ZEVA_spurt, through the handlers
   of the utterance's XML tokenizer. Later stages ask for "attribute A of
   element T around word w" by the names of the two tables below. */
#ifndef ZEVA_XML_H
#define ZEVA_XML_H

#include "front/spurt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Element names the later stages look up, by index. */
#define ZEVA_XML_TAGS_LIST(X) X(LEX, "lex") X(USEL, "usel") X(SIG, "sig") X(SPURT, "spurt") X(NZAUDIO, "nzaudio")

/* Attribute names the later stages look up, by index. */
#define ZEVA_XML_ATTRIB_LIST(X)                                                                    \
    X(PHONEMES, "phonemes") X(DUR_TGT, "dur_tgt") X(F0_TGT, "f0_tgt") X(NRG_TGT, "nrg_tgt")        \
    X(DUR_FORCE, "dur_force") X(F0_FORCE, "f0_force") X(NRG_FORCE, "nrg_force") X(PITCH, "pitch")  \
    X(PITCHVAR, "pitchvar") X(SPEED, "speed") X(SPEEDVAR, "speedvar") X(LOUDNESS, "loudness")      \
    X(LOUDNESSVAR, "loudnessvar") X(AMPLITUDE, "amplitude") X(F0, "f0") X(F0RANGE, "f0range")      \
    X(F0CONTOUR, "f0contour") X(RATE, "rate") X(DURATION, "duration") X(TKID, "tkid")              \
    X(AUDIO, "audio") X(POS, "pos") X(ID, "id") X(PANNING, "panning") X(FADEOUT, "fadeout")        \
    X(LOOP, "loop") X(SEQ, "seq") X(OVERLAP, "overlap")

#define _ZEVA_XML_ENUM(name, text) ZEVA_XML_TAG_##name,
enum { ZEVA_XML_TAGS_LIST(_ZEVA_XML_ENUM) ZEVA_XML_NO_TAGS_LBL };
#undef _ZEVA_XML_ENUM
#define _ZEVA_XML_ENUM(name, text) ZEVA_XML_ATT_##name,
enum { ZEVA_XML_ATTRIB_LIST(_ZEVA_XML_ENUM) ZEVA_XML_NO_ATTRIB_LBL };
#undef _ZEVA_XML_ENUM

extern const char *const ZEVA_XML_TAGS_LBL[ZEVA_XML_NO_TAGS_LBL];
extern const char *const ZEVA_XML_ATTRIB_LBL[ZEVA_XML_NO_ATTRIB_LBL];
extern const char *const ZEVA_XML_BOOKMARK; /* "mark" */
extern const char *const ZEVA_XML_NAME;     /* "name" */
extern const char *const ZEVA_XML_OFFSET;   /* "offset" */

/* A break asks for at most this many seconds, and so do the pauses before
   and after the words. */
#define ZEVA_XML_MAX_BREAK 60.0f
/* Open tags carried into a word as enclosing references, at most. */
enum { ZEVA_XML_MAX_ENCLOSING = 64 };

/* Installs the parser's handlers on the utterance's tokenizer. */
void ZEVA_spurt_xml_handlers(ZEVA_spurt *spurt);

/* Parses the text from the first "<spurt" element (followed by a blank, a
   tab, a line break or '>') up to buf + len or the first NUL (len < 0: up
   to the NUL). Returns where that element starts, "" when nothing was
   parsed. Bytes that are not UTF-8 end the parse with a message in the
   error buffer. */
const char *ZEVA_spurt_parse(ZEVA_spurt *spurt, const char *buf, int len);

/* Value of attribute attstr of element tagstr around word widx (-1: any
   tag of the utterance), "" when absent; type gets the tag's position
   relative to the word, ZEVA_XML_AFTER when none matched. */
const char *ZEVA_spurt_search_tag_attrib_type(const ZEVA_spurt *spurt, int widx, const char *tagstr, int len_t,
                                              const char *attstr, int len_a, int *type);
/* The same; closed is 1 when the position is ZEVA_XML_AFTER, else 0. */
const char *ZEVA_spurt_search_tag_attrib(const ZEVA_spurt *spurt, int widx, const char *tagstr, int len_t,
                                         const char *attstr, int len_a, int *closed);

/* Names by id: ids below 1 from the utterance's dictionaries, others from
   the voice's; "" for an id that names nothing. */
const char *ZEVA_spurt_tag_name(const ZEVA_spurt *spurt, int id);
const char *ZEVA_spurt_attrib_name(const ZEVA_spurt *spurt, int id);
const char *ZEVA_spurt_attrib_value(const ZEVA_spurt *spurt, int id);

/* Reading the parse back. Out of range: 0, -1 or "". */
int ZEVA_spurt_no_tags(const ZEVA_spurt *spurt);
const char *ZEVA_spurt_tag(const ZEVA_spurt *spurt, int tidx);
int ZEVA_spurt_tag_no_attribs(const ZEVA_spurt *spurt, int tidx);
const char *ZEVA_spurt_tag_attrib_name(const ZEVA_spurt *spurt, int tidx, int k);
const char *ZEVA_spurt_tag_attrib_value(const ZEVA_spurt *spurt, int tidx, int k);
int ZEVA_spurt_word_no_tagrefs(const ZEVA_spurt *spurt, int widx);
int ZEVA_spurt_word_tagref_tag(const ZEVA_spurt *spurt, int widx, int k);
int ZEVA_spurt_word_tagref_pos(const ZEVA_spurt *spurt, int widx, int k);
/* Tags closed before the first word, and tags opened since the last word. */
int ZEVA_spurt_no_lead_tags(const ZEVA_spurt *spurt);
int ZEVA_spurt_lead_tag(const ZEVA_spurt *spurt, int k);
int ZEVA_spurt_no_pending_tags(const ZEVA_spurt *spurt);
int ZEVA_spurt_pending_tag(const ZEVA_spurt *spurt, int k);
int ZEVA_spurt_pre_break(const ZEVA_spurt *spurt);

#ifdef __cplusplus
}
#endif

#endif
