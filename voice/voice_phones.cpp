/* Phone table of a voice: the builder's set_phone, phone properties by
   name, the dictionaries the builder adds to, and the table's block in the
   voice image. */
#include "voice/voice_phones.h"

#include <stdio.h>
#include <string.h>

#include "front/error.h"
#include "voice/voice_impl.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Keeps one record per phone, found through the phone dictionary: ids there count from 1, and id n
// owns record n - 1. ZEVA_voice_set_phone creates phones and their classes during building, and
// the other setters and getters then reach a record by name. Ids follow the order of adding, so
// real phones have to be added before archiphones. The records in memory are also the image
// format, which lets a read voice use them where they lie once its phone dictionary is loaded.
enum { _REC = (int)sizeof(ZEVA_voice_phonerec), _PHONES_INIT = 300 };
// Records are copied to the image and used from it as raw memory, so a change to the struct
// changes the image format.
static_assert(sizeof(ZEVA_voice_phonerec) == 72, "phone records are 18 int32 in the image");

// Gives NULL both for an unknown name and for an id beyond the table, so callers need to test only
// the pointer.
static ZEVA_voice_phonerec *_rec(const ZEVA_voice *v, const char *p, int len)
{
    if (!v || !p || !v->phones)
        return NULL;
    int32_t id = ZUTA_dict_lookup_word(v->dicts[ZEVA_VOICE_PDICT], p, len);
    return id >= 1 && id <= v->no_phones ? &v->phones[id - 1] : NULL;
}

// Class 0 means none. An unseen class name is added to the dictionary, so naming it in
// ZEVA_voice_set_phone is enough to create it.
static int32_t _class_id(ZEVA_voice *v, const char *name, int len)
{
    if (!name || len < 1)
        return 0;
    ZUTA_dict *m = v->dicts[ZEVA_VOICE_MDICT];
    int32_t id = ZUTA_dict_lookup_word(m, name, len);
    return id ? id : ZUTA_dict_add_entry(m, name, len);
}

// Makes room for record id: ids up to 299 fit the initial table, while 301 resizes it to 301
// records. Resizing may move the table, so record pointers obtained earlier must not be kept.
static int _grow_to(ZEVA_voice *v, int32_t id)
{
    if (id < _PHONES_INIT && id <= v->phones_cap)
        return 1;
    /* past the first 300 records the table holds exactly the phones */
    ZEVA_voice_phonerec *n = (ZEVA_voice_phonerec *)ZUTA_realloc(v->phones, sizeof(ZEVA_voice_phonerec) * (size_t)id);
    if (!n)
        return 0;
    // ZEVA_voice_set_phone does not write the duration, the SAPI numbers or the params, so a new
    // record must start at zero.
    if (id > v->phones_cap)
        memset(n + v->phones_cap, 0, sizeof(ZEVA_voice_phonerec) * (size_t)(id - v->phones_cap));
    v->phones = n;
    v->phones_cap = id;
    return 1;
}

int ZEVA_voice_set_phone(ZEVA_voice *voice, const char *name, int len, const char *class1, int len1,
                         const char *class2, int len2, const char *class3, int len3, int archi, int p1,
                         int p2, int p3, int p4, int p5, int p6, int p7)
{
    if (!voice || voice->type == ZEVA_VOICE_CONST || !name || len < 1)
        return 0;
    ZUTA_dict *pd = voice->dicts[ZEVA_VOICE_PDICT];
    int32_t id = ZUTA_dict_lookup_word(pd, name, len);
    archi = archi != 0;
    if (!id) {
        // With 40 real phones and 3 archiphones, ids 1 to 40 are real and 41 to 43 are
        // archiphones. A real phone added late would break that split, so it is logged and
        // refused.
        if (!archi && voice->no_aphones > 0) {
            ZEVA_error_log(voice->error, "Adding a real phone after an archi phone.");
            voice->error_flag = 1;
            return 0;
        }
        // A modifiable voice may change its phones but not gain any, so _grow_to is not asked to
        // reallocate a table lying inside an image.
        if (!voice->building || voice->type != ZEVA_VOICE_DYNAM)
            return 0;
        id = ZUTA_dict_add_entry(pd, name, len);
        if (id < 1 || !_grow_to(voice, id))
            return 0;
        voice->no_phones = id;
        if (archi)
            voice->no_aphones++;
        else
            voice->no_rphones++;
    } else if (id > voice->no_phones || voice->phones[id - 1].archi != archi) {
        /* a phone keeps its kind: real phones stay before archiphones */
        return 0;
    }
    // Setting a known phone again replaces its classes and props but keeps its duration, SAPI
    // numbers and params.
    ZEVA_voice_phonerec *r = &voice->phones[id - 1];
    r->classes[0] = _class_id(voice, class1, len1);
    r->classes[1] = _class_id(voice, class2, len2);
    r->classes[2] = _class_id(voice, class3, len3);
    r->archi = archi;
    const int props[7] = {p1, p2, p3, p4, p5, p6, p7};
    memcpy(r->props, props, sizeof props);
    // With diphone units the sub-unit count follows the real phones, so 40 of them give 41;
    // archiphones do not count.
    if (voice->unittype == 0)
        voice->no_sunits = voice->no_rphones + 1;
    return 1;
}

int ZEVA_voice_no_phones(const ZEVA_voice *voice) { return voice ? voice->no_phones : 0; }
int ZEVA_voice_no_aphones(const ZEVA_voice *voice) { return voice ? voice->no_aphones : 0; }

const ZEVA_voice_phonerec *ZEVA_voice_phonerec_get(const ZEVA_voice *voice, int pidx)
{
    return voice && voice->phones && pidx >= 1 && pidx <= voice->no_phones ? &voice->phones[pidx - 1] : NULL;
}

int ZEVA_voice_phone2pidx(const ZEVA_voice *voice, const char *p, int len)
{
    return voice && p ? ZUTA_dict_lookup_word(voice->dicts[ZEVA_VOICE_PDICT], p, len) : 0;
}

const char *ZEVA_voice_pidx2phone(const ZEVA_voice *voice, int pidx)
{
    if (!voice || pidx < 1 || pidx > ZUTA_dict_size(voice->dicts[ZEVA_VOICE_PDICT]))
        return ZUTA_HYPHEN;
    return ZUTA_dict_lookup_index(voice->dicts[ZEVA_VOICE_PDICT], pidx);
}

// Reads props[0], which is p1 of ZEVA_voice_set_phone. An unknown phone also gives 0.
int ZEVA_voice_phone_syllabic(const ZEVA_voice *voice, const char *p, int len)
{
    const ZEVA_voice_phonerec *r = _rec(voice, p, len);
    return r ? r->props[0] : 0;
}

/* Setters refuse a read-only voice and unknown phones. */
static ZEVA_voice_phonerec *_rec_w(ZEVA_voice *v, const char *p, int len)
{
    return v && v->type != ZEVA_VOICE_CONST ? _rec(v, p, len) : NULL;
}

int ZEVA_voice_set_phone_avg_dur(ZEVA_voice *voice, const char *p, int len, float seconds)
{
    ZEVA_voice_phonerec *r = _rec_w(voice, p, len);
    /* in double: 0.0845 s is 844.99.. units and truncates to 844, where the
       float product would round up to 845 first */
    double units = (double)seconds * 10000.0;
    // The form !(seconds >= 0) turns away NaN as well as negatives. The upper bound, about 214748
    // seconds, keeps the cast within int32.
    if (!r || !(seconds >= 0) || units > INT32_MAX)
        return 0;
    r->avg_dur = (int32_t)units;
    return 1;
}

// The record holds units of 1/10000 s, so 844 comes back as 0.0844. A built phone without a
// duration gives 0, an unknown phone -1.
float ZEVA_voice_get_phone_avg_dur(const ZEVA_voice *voice, const char *p, int len)
{
    const ZEVA_voice_phonerec *r = _rec(voice, p, len);
    return r ? (float)(r->avg_dur / 10000.0) : -1.0f;
}

int ZEVA_voice_set_phone_sapi(ZEVA_voice *voice, const char *p, int len, int sapi_phone, int sapi_viseme)
{
    ZEVA_voice_phonerec *r = _rec_w(voice, p, len);
    if (!r)
        return 0;
    r->sapi_phone = sapi_phone;
    r->sapi_viseme = sapi_viseme;
    return 1;
}

int ZEVA_voice_get_sapi_phone(const ZEVA_voice *voice, const char *p, int len)
{
    const ZEVA_voice_phonerec *r = _rec(voice, p, len);
    return r ? r->sapi_phone : -1;
}

int ZEVA_voice_get_sapi_viseme(const ZEVA_voice *voice, const char *p, int len)
{
    const ZEVA_voice_phonerec *r = _rec(voice, p, len);
    return r ? r->sapi_viseme : -1;
}

int ZEVA_voice_set_phone_param(ZEVA_voice *voice, const char *p, int len, int n, int val)
{
    ZEVA_voice_phonerec *r = _rec_w(voice, p, len);
    if (!r || n < 0 || n > 3)
        return 0;
    r->params[n] = val;
    return 1;
}

int ZEVA_voice_get_phone_param(const ZEVA_voice *voice, const char *p, int len, int n)
{
    const ZEVA_voice_phonerec *r = _rec(voice, p, len);
    return r && n >= 0 && n <= 3 ? r->params[n] : -1;
}

int ZEVA_voice_add_xml(ZEVA_voice *voice, const char *name, int len)
{
    return voice ? ZUTA_dict_add_entry(voice->dicts[ZEVA_VOICE_XDICT], name, len) : 0;
}

int ZEVA_voice_add_xmlatt(ZEVA_voice *voice, const char *name, int len)
{
    return voice ? ZUTA_dict_add_entry(voice->dicts[ZEVA_VOICE_ADICT], name, len) : 0;
}

int ZEVA_voice_set_onset(ZEVA_voice *voice, const char *onset, int len)
{
    if (!voice || voice->type != ZEVA_VOICE_DYNAM || !voice->building)
        return 0;
    return ZUTA_dict_add_entry(voice->dicts[ZEVA_VOICE_ODICT], onset, len);
}

void TEMP_print_voice(const ZEVA_voice *voice)
{
    if (!voice)
        return;
    // The phone dictionary is left out because the phones are listed with their records further
    // down.
    static const struct { int k; const char *lbl; } dicts[] = {
        {ZEVA_VOICE_WDICT, "WDICT"}, {ZEVA_VOICE_SDICT, "SDICT"}, {ZEVA_VOICE_XDICT, "XDICT"},
        {ZEVA_VOICE_ADICT, "ADICT"}, {ZEVA_VOICE_MDICT, "MDICT"}, {ZEVA_VOICE_ODICT, "ODICT"}};
    for (const auto &d : dicts) {
        printf("%s\n", d.lbl);
        const ZUTA_dict *dict = voice->dicts[d.k];
        if (!dict || !dict->hash)
            continue;
        for (uint32_t b = 0; b < dict->hash->nbuckets; b++)
            for (const ZUTA_hash_node *n = dict->hash->buckets[b]; n; n = n->next)
                printf("%s %d\n", n->key, n->value);
    }
    const ZUTA_dict *m = voice->dicts[ZEVA_VOICE_MDICT];
    for (int i = 1; i <= voice->no_phones; i++) {
        const ZEVA_voice_phonerec *r = &voice->phones[i - 1];
        printf("/%s/ %s %s %s %d %d %d %d %d %d %d %d %.3f\n", ZEVA_voice_pidx2phone(voice, i),
               ZUTA_dict_lookup_index(m, r->classes[0]), ZUTA_dict_lookup_index(m, r->classes[1]),
               ZUTA_dict_lookup_index(m, r->classes[2]), r->archi, r->props[0], r->props[1], r->props[2],
               r->props[3], r->props[4], r->props[5], r->props[6], r->avg_dur / 10000.0);
    }
}

/* ---- block: three counts, then one 72-byte record per phone ---- */

int32_t ZEVA_voice_phones_data_sz(const ZEVA_voice *voice) { return voice ? 12 + _REC * voice->no_phones : 0; }

// Counts and records form one int32 run: 43 phones give 43 * 18 + 3 = 777 ints, which matches the
// block's 12 + 72 * 43 = 3108 bytes.
ZEVA_voice_desc *ZEVA_voice_phones_fill_desc(const ZEVA_voice *voice, ZEVA_voice_desc *desc)
{
    desc->n = voice->no_phones * 18 + 3;
    desc->type = ZEVA_INT;
    return desc + 1;
}

char *ZEVA_voice_phones_fill_data(const ZEVA_voice *voice, char *out)
{
    uint32_t w[3] = {(uint32_t)voice->no_phones, (uint32_t)voice->no_rphones, (uint32_t)voice->no_aphones};
    memcpy(out, w, sizeof w);
    out += sizeof w;
    // The table may be NULL when there are no phones, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (voice->no_phones)
        memcpy(out, voice->phones, (size_t)_REC * voice->no_phones);
    return out + (size_t)_REC * voice->no_phones;
}

// The phone dictionary must be read first, as its size is checked here. Dividing the bytes left by
// the record size bounds the count before it is multiplied, and the 64-bit sum stops two huge
// counts from wrapping round to a small total.
int ZEVA_voice_phones_read(ZEVA_voice *voice, ZEVA_voice_cursor *c)
{
    const char *p = ZEVA_voice_cursor_take(c, 12);
    if (!p)
        return 0;
    uint32_t w[3];
    memcpy(w, p, sizeof w);
    /* every phone is real or an archiphone, and every phone id of the
       phone dictionary has its record */
    if (w[0] > (uint32_t)((c->end - c->p) / _REC) || (uint64_t)w[1] + w[2] != w[0] ||
        (uint32_t)ZUTA_dict_size(voice->dicts[ZEVA_VOICE_PDICT]) > w[0])
        return 0;
    const char *recs = ZEVA_voice_cursor_take(c, (int64_t)_REC * w[0]);
    if (!recs)
        return 0;
    voice->no_phones = (int32_t)w[0];
    voice->no_rphones = (int32_t)w[1];
    voice->no_aphones = (int32_t)w[2];
    // Nothing is copied: the table lies in the image, which must stay in memory as long as the
    // voice uses it.
    voice->phones = (ZEVA_voice_phonerec *)(void *)recs;
    voice->phones_cap = voice->no_phones;
    return 1;
}

// Meant for an allocated table; one set by ZEVA_voice_phones_read lies inside the image and is no
// block of its own. The counts are left as they were, and lookups by name then give NULL because
// phones is NULL.
void ZEVA_voice_phones_free(ZEVA_voice *voice)
{
    ZUTA_free(voice->phones);
    voice->phones = NULL;
    voice->phones_cap = 0;
}
