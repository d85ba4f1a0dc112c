/* Archiphone rules: the builder, the image block and the utterance pass.
   Each archiphone keeps its rules grouped by type: the builder gives each
   type a fixed capacity, so a type's rules are a contiguous run from its
   start and the image holds the same gaps as the builder's array. */
#include "voice/aphone.h"

#include <stdio.h>
#include <string.h>

#include "front/error.h"
#include "front/pron.h"
#include "front/spurt.h"
#include "front/syl.h"
#include "voice/voice_impl.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Keeps a table of phone replacement rules per archiphone and rewrites an utterance with them. In
// an editable voice, records are made first, then given a capacity per rule type, then filled rule
// by rule; otherwise the records are read from an image block and their rules point into it. Both
// ways end in the same start and count fields, so the matcher need not know where a table came
// from. The utterance pass walks the phones from left to right, asks the matcher for a result and
// edits the phone list in place. The size, descriptor and fill functions must agree on the block's
// length.
const char *const ZEVA_APHONE_REGX[ZEVA_APHONE_NO_RULES] = {
    "\\S+ [A-Z]+ \\| \\S+", "\\S+ [A-Z]+ \\|", "[A-Z]+ \\| \\S+", "\\S+ \\| [A-Z]+ \\S+",
    "\\S+ \\| [A-Z]+",      "\\| [A-Z]+ \\S+", "[A-Z]+"};
// Returned when no rule applies. Its first id is 0, which the utterance pass takes as an empty
// result, so an unmatched archiphone is deleted.
const int32_t ZEVA_APHONE_NOMATCH[ZEVA_APHONE_RULE_SZ] = {0};

// Bounds one archiphone's table. At the limit the rules take 1048576 x 12 x 4 = 50331648 bytes,
// which still fits an int32.
enum { _MAX_RULES = 1 << 20 };

int ZEVA_voice_aphone_no_rules(void) { return ZEVA_APHONE_NO_RULES; }

const char *ZEVA_voice_aphone_regex(int k)
{
    return k >= 0 && k < ZEVA_APHONE_NO_RULES ? ZEVA_APHONE_REGX[k] : ZUTA_EMPTY_STRING;
}

ZEVA_voice_aphone *ZEVA_voice_aphone_new(int n)
{
    return n > 0 ? (ZEVA_voice_aphone *)ZUTA_calloc(sizeof(ZEVA_voice_aphone), (size_t)n) : NULL;
}

void ZEVA_voice_aphone_delete(ZEVA_voice *v)
{
    if (!v || !v->aphones)
        return;
    // Only an editable voice owns its rule arrays. In other voices they point into the image block
    // and must not be freed here.
    if (v->type == ZEVA_VOICE_DYNAM)
        for (int k = 0; k < v->aphones_n; k++)
            ZUTA_free(v->aphones[k].rules);
    ZUTA_free(v->aphones);
    v->aphones = NULL;
    v->aphones_n = 0;
}

/* Archiphones added after an earlier finalising get records too; the
   rules already set stay. */
int ZEVA_voice_aphone_make(ZEVA_voice *v)
{
    if (v->no_aphones <= v->aphones_n)
        return 1;
    ZEVA_voice_aphone *a =
        (ZEVA_voice_aphone *)ZUTA_realloc(v->aphones, sizeof(ZEVA_voice_aphone) * (size_t)v->no_aphones);
    if (!a)
        return 0;
    // The added records start zeroed: no rules and capacity 0, so adding a rule is refused until
    // ZEVA_voice_add_aphone has set the capacities.
    memset(a + v->aphones_n, 0, sizeof(ZEVA_voice_aphone) * (size_t)(v->no_aphones - v->aphones_n));
    // Archiphone ids follow the real phones, which end at no_rphones. With 40 real phones, record
    // 0 has id 41 and record 1 has id 42.
    for (int k = v->aphones_n; k < v->no_aphones; k++)
        a[k].pidx = v->no_rphones + 1 + k;
    v->aphones = a;
    v->aphones_n = v->no_aphones;
    return 1;
}

const ZEVA_voice_aphone *ZEVA_voice_aphone_get(const ZEVA_voice *v, int pidx)
{
    if (!v || !v->aphones)
        return NULL;
    // Reverses the numbering of ZEVA_voice_aphone_make: with 40 real phones, id 41 gives record 0,
    // while id 40 gives -1 and so NULL. The bound is the records held, not the archiphones
    // declared.
    int k = pidx - v->no_rphones - 1;
    return k >= 0 && k < v->aphones_n ? &v->aphones[k] : NULL;
}

/* The editable record of archiphone name, NULL when it is none. */
static ZEVA_voice_aphone *_record(ZEVA_voice *v, const char *name, int len)
{
    return (ZEVA_voice_aphone *)ZEVA_voice_aphone_get(v, ZEVA_voice_phone2pidx(v, name, len));
}

static void _log_name(ZEVA_voice *v, const char *what, const char *name, int len)
{
    // The name comes with a length and need not end there, so the log gets a terminated copy.
    char *n = ZUTA_strndup(name ? name : "", name ? len : 0);
    ZEVA_error_log3(v->error, what, n ? n : "", "\n");
    ZUTA_free(n);
}

int ZEVA_voice_add_aphone(ZEVA_voice *v, const char *name, int len, int c0, int c1, int c2, int c3, int c4,
                          int c5, int c6)
{
    if (!v || v->type != ZEVA_VOICE_DYNAM || !name)
        return 0;
    if (len < 0)
        len = (int)strlen(name);
    ZEVA_voice_aphone *a = _record(v, name, len);
    if (!a) {
        _log_name(v, "Aphones: not an archiphone: ", name, len);
        return 0;
    }
    const int caps[ZEVA_APHONE_NO_RULES] = {c0, c1, c2, c3, c4, c5, c6};
    // Summed in 64 bits, because seven large int capacities could overflow an int before the limit
    // is tested.
    int64_t total = 0;
    for (int c : caps) {
        if (c < 0)
            return 0;
        total += c;
    }
    if (total > _MAX_RULES)
        return 0;
    int32_t *rules = total ? (int32_t *)ZUTA_calloc(sizeof(int32_t), (size_t)total * ZEVA_APHONE_RULE_SZ) : NULL;
    if (total && !rules)
        return 0;
    // The old table goes only once the new one is allocated, so a failure above leaves the record
    // as it was. A second call for the same archiphone drops the rules added before.
    ZUTA_free(a->rules);
    a->rules = rules;
    a->total = (int32_t)total;
    // Each type starts where the capacities before it end: capacities 2, 0, 3 give starts 0, 2, 2
    // and the fourth type starts at 5.
    int32_t at = 0;
    for (int t = 0; t < ZEVA_APHONE_NO_RULES; t++) {
        a->start[t] = at;
        a->count[t] = 0;
        a->cap[t] = caps[t];
        at += caps[t];
    }
    return 1;
}

int ZEVA_voice_add_rule(ZEVA_voice *v, const char *name, int len, int type, const char *context, int clen,
                        const char *result, int rlen)
{
    if (!v || !v->aphones || !name)
        return 0;
    if (type < 0 || type >= ZEVA_APHONE_NO_RULES) {
        ZEVA_error_log(v->error, "Aphones add rule: rule id invalid\n");
        return 0;
    }
    if (len < 0)
        len = (int)strlen(name);
    ZEVA_voice_aphone *a = _record(v, name, len);
    if (!a) {
        _log_name(v, "Aphones add rule: not an archiphone: ", name, len);
        return 0;
    }
    // Records read from an image have capacity 0, so this test also keeps rules from being added
    // to them.
    if (a->count[type] >= a->cap[type] || !a->rules) {
        ZEVA_error_log(v->error, "Aphones add rule: rule type is full\n");
        return 0;
    }
    int32_t rule[ZEVA_APHONE_RULE_SZ] = {0};
    if (context) {
        if (clen < 0)
            clen = (int)strlen(context);
        const char *p;
        int n = 0;
        // Fields fill the slots in the order written and absent ones stay 0. For "X A | Y", slot 0
        // holds X, slot 2 holds -1 and slot 3 holds Y, which are the positions _match relies on.
        for (int k = 0; k < 4 && (p = ZUTA_strfield(context, clen, k, &n)) != NULL; k++)
            rule[k] = n == 1 && p[0] == '|' ? -1 : ZEVA_voice_phone2pidx(v, p, n);
    }
    if (result) {
        if (rlen < 0)
            rlen = (int)strlen(result);
        const char *p;
        int n = 0;
        for (int k = 0; k < 4 && (p = ZUTA_strfield(result, rlen, k, &n)) != NULL; k++) {
            int stress = 0, nl = n;
            // A final digit is the stress and is cut from the name before the id is looked up:
            // "A1" gives the id of "A" with stress 1. Without a digit the stress is 0.
            if (p[n - 1] >= '0' && p[n - 1] <= '9')
                stress = p[n - 1] - '0', nl--;
            rule[4 + 2 * k] = ZEVA_voice_phone2pidx(v, p, nl);
            rule[5 + 2 * k] = stress;
        }
    }
    // Appending at start plus count keeps the type's rules contiguous and in the order added,
    // which is also the order they are tried in.
    memcpy(a->rules + (size_t)(a->start[type] + a->count[type]) * ZEVA_APHONE_RULE_SZ, rule, sizeof rule);
    a->count[type]++;
    return 1;
}

/* ---- image block ---- */

int32_t ZEVA_voice_aphone_data_sz(const ZEVA_voice *v)
{
    if (!v)
        return 0;
    // Counts int32 values: an archiphone with total 3 takes 16 + 36 = 52 of them, or 208 bytes.
    // One without a record still takes its 16-value header. A block too large for an int32 size
    // gives 0.
    int64_t n = 0;
    for (int k = 0; k < v->no_aphones; k++)
        n += ZEVA_APHONE_HEAD_SZ + (int64_t)(k < v->aphones_n ? v->aphones[k].total : 0) * ZEVA_APHONE_RULE_SZ;
    return n * 4 > INT32_MAX ? 0 : (int32_t)(n * 4);
}

int32_t ZEVA_voice_aphone_desc_sz(const ZEVA_voice *) { return 1; }

ZEVA_voice_desc *ZEVA_voice_aphone_fill_desc(const ZEVA_voice *v, ZEVA_voice_desc *d)
{
    d->n = ZEVA_voice_aphone_data_sz(v) / 4;
    d->type = ZEVA_INT;
    return d + 1;
}

char *ZEVA_voice_aphone_fill_data(const ZEVA_voice *v, char *out)
{
    for (int k = 0; k < v->no_aphones; k++) {
        // Stands in for an archiphone that has no record yet, so the block still holds one header
        // per archiphone, as the size function counts and the reader expects.
        ZEVA_voice_aphone blank = {};
        blank.pidx = v->no_rphones + 1 + k;
        const ZEVA_voice_aphone *a = k < v->aphones_n ? &v->aphones[k] : &blank;
        int32_t head[ZEVA_APHONE_HEAD_SZ];
        head[0] = a->pidx;
        head[1] = a->total;
        memcpy(head + 2, a->start, sizeof a->start);
        memcpy(head + 9, a->count, sizeof a->count);
        memcpy(out, head, sizeof head);
        out += sizeof head;
        size_t rb = (size_t)a->total * ZEVA_APHONE_RULE_SZ * 4;
        if (rb) {
            // Space is filled even without a rule array, so the bytes written stay equal to the
            // size computed from total.
            if (a->rules)
                memcpy(out, a->rules, rb);
            else
                memset(out, 0, rb);
        }
        out += rb;
    }
    return out;
}

/* A rule read from an image may only name phones of the voice. */
static bool _rule_ok(const ZEVA_voice *v, const int32_t *r)
{
    for (int k = 0; k < 4; k++)
        if (r[k] < -1 || r[k] > v->no_phones)
            return false;
    for (int k = 0; k < 4; k++)
        if (r[4 + 2 * k] < 0 || r[4 + 2 * k] > v->no_phones)
            return false;
    return true;
}

int ZEVA_voice_aphone_read(ZEVA_voice *v, ZEVA_voice_cursor *c)
{
    if (v->no_aphones <= 0)
        return 1;
    v->aphones = ZEVA_voice_aphone_new(v->no_aphones);
    if (!v->aphones)
        return 0;
    // Set before the loop, so a failure part way leaves a record array that
    // ZEVA_voice_aphone_delete can release. The function does not clean up itself.
    v->aphones_n = v->no_aphones;
    for (int k = 0; k < v->no_aphones; k++) {
        const char *p = ZEVA_voice_cursor_take(c, ZEVA_APHONE_HEAD_SZ * 4);
        if (!p)
            return 0;
        int32_t head[ZEVA_APHONE_HEAD_SZ];
        memcpy(head, p, sizeof head);
        ZEVA_voice_aphone *a = &v->aphones[k];
        a->pidx = head[0];
        a->total = head[1];
        memcpy(a->start, head + 2, sizeof a->start);
        memcpy(a->count, head + 9, sizeof a->count);
        if (a->pidx != v->no_rphones + 1 + k || a->total < 0 || a->total > _MAX_RULES)
            return 0;
        // Compared by subtraction, since start plus count could overflow on bad input. With total
        // 5 and start 4, a count of 2 exceeds 1 and is refused; a start beyond total refuses even
        // a count of 0.
        for (int t = 0; t < ZEVA_APHONE_NO_RULES; t++)
            if (a->start[t] < 0 || a->count[t] < 0 || a->count[t] > a->total - a->start[t])
                return 0;
        const char *r = ZEVA_voice_cursor_take(c, (int64_t)a->total * ZEVA_APHONE_RULE_SZ * 4);
        if (!r)
            return 0;
        // The rules are not copied, so the image must stay in memory, unmoved, for as long as the
        // records are used.
        a->rules = a->total ? (int32_t *)(void *)r : NULL;
        // Checks just the counted rules. Gaps between the runs may hold anything, because _match
        // does not read them.
        for (int t = 0; t < ZEVA_APHONE_NO_RULES; t++)
            for (int i = 0; i < a->count[t]; i++)
                if (!_rule_ok(v, a->rules + (size_t)(a->start[t] + i) * ZEVA_APHONE_RULE_SZ))
                    return 0;
    }
    return 1;
}

/* The block's own counts give its extent: each record's header says how
   many rules follow it, up to the largest count a voice may hold. Only a
   block of this engine's writing (trusted input) may be read this way;
   the voice reader checks every count against the image's size. */
ZEVA_voice_aphone *ZEVA_voice_aphone_new_const(ZEVA_voice *v, const char *block)
{
    if (!v || !block || v->aphones || v->type == ZEVA_VOICE_DYNAM || v->no_aphones <= 0)
        return NULL;
    // Walks the headers to find the block's end before reading it; total is the second int32, at
    // byte 4. A first record with 2 rules takes 4 x (16 + 24) = 160 bytes, so the next header
    // starts at 160.
    int64_t extent = 0;
    for (int k = 0; k < v->no_aphones; k++) {
        int32_t total;
        memcpy(&total, block + extent + 4, 4);
        if (total < 0 || total > _MAX_RULES)
            return NULL;
        extent += 4 * (ZEVA_APHONE_HEAD_SZ + (int64_t)total * ZEVA_APHONE_RULE_SZ);
    }
    int64_t taken = 0;
    ZEVA_voice_cursor c = {block, block + extent, &taken};
    if (!ZEVA_voice_aphone_read(v, &c)) {
        ZEVA_voice_aphone_delete(v);
        return NULL;
    }
    return v->aphones;
}

/* ---- the utterance pass ---- */

enum { _FINAL, _INITIAL, _INTERNAL };

// Returns the result pairs of the first rule that fits. Types are tried in ascending order, so a
// rule with both neighbours beats one with a single neighbour, and the default comes last. An
// archiphone inside a word can reach only the default.
static const int32_t *_match(const ZEVA_voice_aphone *a, int where, int32_t prev, int32_t next)
{
    if (!a || !a->rules)
        return ZEVA_APHONE_NOMATCH;
    for (int t = 0; t < ZEVA_APHONE_NO_RULES; t++) {
        if ((t <= 2 && where != _FINAL) || (t >= 3 && t <= 5 && where != _INITIAL))
            continue;
        for (int i = 0; i < a->count[t]; i++) {
            const int32_t *r = a->rules + (size_t)(a->start[t] + i) * ZEVA_APHONE_RULE_SZ;
            bool ok;
            switch (t) {
            case 0:
            case 3: ok = r[0] == prev && r[3] == next; break;
            case 1:
            case 4: ok = r[0] == prev; break;
            case 2:
            case 5: ok = r[2] == next; break;
            default: ok = true; break;
            }
            // Skips the four context slots, so the caller sees the first result id at index 0, as
            // it does with ZEVA_APHONE_NOMATCH.
            if (ok)
                return r + 4;
        }
    }
    return ZEVA_APHONE_NOMATCH;
}

void ZEVA_voice_aphone_apply_all(ZEVA_spurt *s)
{
    if (!ZEVA_syl_ready(s))
        return;
    const ZEVA_voice *v = s->voice;
    int i = 0;
    while (i < s->no_phones) {
        int32_t id = s->phones[i].pidx;
        if (id <= v->no_rphones) {
            i++;
            continue;
        }
        // The previous phone is already in its replaced form, since the pass runs left to right,
        // but the next one may still be an archiphone. At either end of the utterance the missing
        // neighbour is 0.
        int32_t prev = i > 0 ? s->phones[i - 1].pidx : 0;
        int32_t next = i + 1 < s->no_phones ? s->phones[i + 1].pidx : 0;
        int w = s->phones[i].widx, where = _INTERNAL;
        if (w >= 0 && w < s->no_words) {
            const ZEVA_spurt_wordrec *wr = &s->words[w];
            // The final test comes first, so the phone of a one-phone word counts as final and the
            // word-initial rules are not tried for it.
            if (i == wr->phone + wr->no_phones - 1)
                where = _FINAL;
            else if (i == wr->phone)
                where = _INITIAL;
        }
        const int32_t *res = _match(ZEVA_voice_aphone_get(v, id), where, prev, next);
        if (res[0] == 0) {
            // The index stays put, because the following phone moves into this place.
            ZEVA_spurt_delete_phone(s, i);
            continue;
        }
        s->phones[i].pidx = res[0];
        s->phones[i].stress = res[1] & 0xff;
        // Tracks the last phone placed, so further results follow it in order. Three results at
        // index 5 fill 5, 6 and 7, and the pass goes on at 8 without examining the inserted phones
        // again. A failed insertion does not advance it.
        int at = i;
        for (int k = 1; k < 4 && res[2 * k] != 0; k++)
            if (ZEVA_spurt_insert_phone(s, at, res[2 * k], res[2 * k + 1], 1))
                at++;
        i = at + 1;
    }
}

void TEMP_aphone_print(const ZEVA_voice *v)
{
    if (!v || !v->aphones)
        return;
    for (int k = 0; k < v->aphones_n; k++) {
        const ZEVA_voice_aphone *a = &v->aphones[k];
        printf("Rules for: %s\n", ZEVA_voice_pidx2phone(v, a->pidx));
        for (int t = 0; t < ZEVA_APHONE_NO_RULES; t++) {
            printf("Rule: %s\n", ZEVA_APHONE_REGX[t]);
            // Lists the counted rules in the order _match tries them, type by type.
            for (int i = 0; a->rules && i < a->count[t]; i++) {
                const int32_t *r = a->rules + (size_t)(a->start[t] + i) * ZEVA_APHONE_RULE_SZ;
                for (int c = 0; c < 4; c++)
                    printf("%s ", r[c] == -1 ? "|" : ZEVA_voice_pidx2phone(v, r[c]));
                printf("-> ");
                for (int j = 0; j < 4 && r[4 + 2 * j] != 0; j++)
                    printf("%s%d ", ZEVA_voice_pidx2phone(v, r[4 + 2 * j]), r[5 + 2 * j]);
                printf("\n");
            }
        }
    }
}
