/* Archiphone rules: an archiphone stands for a choice among real phones
   that only its neighbours settle, mostly across word boundaries. After
   every word has its pronunciation, each archiphone of the utterance is
   replaced by zero to four real phones by the first rule that matches. */
#ifndef ZEVA_APHONE_H
#define ZEVA_APHONE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZEVA_voice ZEVA_voice;
typedef struct ZEVA_spurt ZEVA_spurt;
struct ZEVA_voice_desc;

/* Rule types in search order: word-final with both, previous or next
   context; word-initial the same; the default. */
enum { ZEVA_APHONE_NO_RULES = 7 };
/* A rule: four context slots (phone ids, -1 the word boundary "|"), then
   four result pairs (phone id, stress) ended by a phone id 0. */
enum { ZEVA_APHONE_RULE_SZ = 12, ZEVA_APHONE_HEAD_SZ = 16 };

extern const char *const ZEVA_APHONE_REGX[ZEVA_APHONE_NO_RULES];
extern const int32_t ZEVA_APHONE_NOMATCH[ZEVA_APHONE_RULE_SZ];

typedef struct ZEVA_voice_aphone {
    int32_t pidx;  /* the archiphone's phone id */
    int32_t total; /* rules held, gaps included */
    int32_t start[ZEVA_APHONE_NO_RULES];
    int32_t count[ZEVA_APHONE_NO_RULES];
    int32_t cap[ZEVA_APHONE_NO_RULES]; /* 0 in a voice read from an image */
    int32_t *rules;                    /* total x 12; in the image when read */
} ZEVA_voice_aphone;

/* The utterance pass: status ZEVA_SPURT_PRON_END, kept. */
void ZEVA_voice_aphone_apply_all(ZEVA_spurt *spurt);

/* Building, after ZEVA_voice_finalise_model made the records. */
int ZEVA_voice_add_aphone(ZEVA_voice *voice, const char *name, int len, int c0, int c1, int c2, int c3, int c4,
                          int c5, int c6);
int ZEVA_voice_add_rule(ZEVA_voice *voice, const char *name, int len, int type, const char *context, int clen,
                        const char *result, int rlen);
int ZEVA_voice_aphone_no_rules(void);
const char *ZEVA_voice_aphone_regex(int k);

/* The rules of archiphone phone id pidx, NULL when it has none. */
const ZEVA_voice_aphone *ZEVA_voice_aphone_get(const ZEVA_voice *voice, int pidx);

/* Records for the voice's archiphones, ids after the real phones. */
ZEVA_voice_aphone *ZEVA_voice_aphone_new(int n);
/* Records over an archiphone block of the voice's image, rules viewed in
   place; for the voice's archiphones (a loaded voice without records).
   Trusted input only: the extent comes from the block's own counts, not
   from a length (the voice reader bounds every count by the image). NULL
   when a count breaks the block's rules. */
ZEVA_voice_aphone *ZEVA_voice_aphone_new_const(ZEVA_voice *voice, const char *block);
void ZEVA_voice_aphone_delete(ZEVA_voice *voice);

/* Image block: per archiphone 16 int32 {id, total, 7 starts, 7 counts}
   and its rules. The reader checks every count against the block and
   every phone id against the phone table, and views the rules in place. */
int32_t ZEVA_voice_aphone_data_sz(const ZEVA_voice *voice);
int32_t ZEVA_voice_aphone_desc_sz(const ZEVA_voice *voice);
char *ZEVA_voice_aphone_fill_data(const ZEVA_voice *voice, char *out);
struct ZEVA_voice_desc *ZEVA_voice_aphone_fill_desc(const ZEVA_voice *voice, struct ZEVA_voice_desc *desc);

void TEMP_aphone_print(const ZEVA_voice *voice);

#ifdef __cplusplus
}
#endif

#endif
