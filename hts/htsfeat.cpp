/* The label-field map and the label writer. Line -1 is the silence before
   the utterance, lines 0 .. P - 1 its phones, line P the silence after. */
#include "hts/htsfeat.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "unitsel/features_voice.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Keeps a table of label fields on the voice and turns an utterance's target rows into text: a
// line for the leading silence, one per phone and one for the trailing silence. The map has to be
// attached first, then fields appended, then mappings added by field index, since the later steps
// look the map up through the voice. The writer takes a field's number or word from the row,
// passes it through that field's mapping and appends it after the field's prefix, so field order
// decides the layout of a line.
const char *ZEVA_HTS_DUMMYVAL = "xx";

// Fixed text for positions outside the utterance; unlike ZEVA_HTS_DUMMYVAL it stays "xx" when a
// program points that variable elsewhere.
static const char *const _XX = "xx";

static void _free_field(ZEVA_htsmgr_field *f)
{
    ZUTA_free(f->name);
    ZUTA_free(f->prefix);
    if (f->replacements)
        for (int32_t k = 0; k < f->mapping_cap; k++)
            ZUTA_free(f->replacements[k]);
    ZUTA_free(f->replacements);
    ZUTA_dict_delete(f->mapping);
}

ZEVA_htsmgr *ZEVA_htsmgr_new_empty(ZEVA_featmgr *featmgr, int32_t capacity)
{
    if (capacity < 0)
        return NULL;
    ZEVA_htsmgr *m = (ZEVA_htsmgr *)ZUTA_calloc(sizeof *m, 1);
    if (!m)
        return NULL;
    // Capacity 0 still allocates one record, so a null result means failure; ZEVA_htsmgr_set_feat
    // compares with the stored capacity and refuses to use it.
    m->fields = (ZEVA_htsmgr_field *)ZUTA_calloc(sizeof *m->fields, capacity > 0 ? capacity : 1);
    if (!m->fields) {
        ZUTA_free(m);
        return NULL;
    }
    m->owns = 1;
    m->featmgr = featmgr;
    m->capacity = capacity;
    return m;
}

void ZEVA_htsmgr_delete(ZEVA_htsmgr *m)
{
    // A map whose owns flag is 0 is left untouched, record included. The feature manager is
    // borrowed and stays with its owner.
    if (!m || !m->owns)
        return;
    for (int32_t i = 0; i < m->count; i++)
        _free_field(&m->fields[i]);
    ZUTA_free(m->fields);
    ZUTA_free(m);
}

ZEVA_htsmgr *ZEVA_htsmgr_add_htsmgr(ZEVA_voice *voice, int32_t no_feats)
{
    if (!voice)
        return NULL;
    ZEVA_htsmgr *m = ZEVA_htsmgr_new_empty(ZEVA_voice_featmgr(voice), no_feats);
    // The voice receives the map together with its delete function, so the returned pointer is
    // borrowed. When the allocation fails, the voice keeps its earlier map.
    if (m)
        ZEVA_voice_set_htsmgr(voice, m, ZEVA_htsmgr_delete);
    return m;
}

void ZEVA_voice_delete_htsmgr(ZEVA_voice *voice) { ZEVA_voice_set_htsmgr(voice, NULL, NULL); }

int ZEVA_htsmgr_no_feats(const ZEVA_voice *voice)
{
    const ZEVA_htsmgr *m = ZEVA_voice_htsmgr(voice);
    return m ? m->count : 0;
}

int ZEVA_htsmgr_set_feat(ZEVA_voice *voice, const char *name, int32_t name_len, const char *delim,
                         int32_t delim_len, int32_t min, int32_t max)
{
    ZEVA_htsmgr *m = ZEVA_voice_htsmgr(voice);
    if (!m || m->count >= m->capacity || !name)
        return 0;
    ZEVA_htsmgr_field f;
    memset(&f, 0, sizeof f);
    // Tested before the architecture is searched, so a feature whose name starts with 'X' cannot
    // be reached here. Dummies keep feature 0 from the memset.
    if (name_len > 0 && name[0] == 'X') {
        f.kind = ZEVA_HTS_FIELD_DUMMY;
    } else {
        int32_t fidx = ZEVA_featmgr_fidx(voice, name, name_len);
        const ZEVA_feat *feat = fidx < 0 ? NULL : ZEVA_feat_feat(voice, fidx);
        if (!feat)
            return 0;
        switch (ZEVA_feat_gettype(feat)) {
        case ZEVA_FX_INTEGER:
        case ZEVA_FX_INDEX:
            f.kind = ZEVA_HTS_FIELD_NUMBER;
            f.min = min;
            f.max = max;
            break;
        case ZEVA_FX_BOOLEAN:
            f.kind = ZEVA_HTS_FIELD_BOOL;
            break;
        case ZEVA_FX_DICTIONARY:
            f.kind = ZEVA_HTS_FIELD_DICT;
            break;
        default: /* fixed point has no label text */
            return 0;
        }
        f.feature = fidx;
    }
    f.name = ZUTA_strndup(name, name_len);
    f.prefix = ZUTA_strndup(delim ? delim : "", delim ? delim_len : 0);
    if (!f.name || !f.prefix) {
        ZUTA_free(f.name);
        ZUTA_free(f.prefix);
        return 0;
    }
    // The record is stored last, so a failed call leaves the map unchanged. The slot number
    // becomes the index for ZEVA_htsmgr_set_mapping and the n that _value tests.
    m->fields[m->count++] = f;
    return 1;
}

int ZEVA_htsmgr_set_mapping(ZEVA_voice *voice, int32_t hidx, const char *fromstr, int32_t fromstr_len,
                            const char *tostr, int32_t tostr_len)
{
    ZEVA_htsmgr *m = ZEVA_voice_htsmgr(voice);
    if (!m || hidx < 0 || hidx >= m->count || !fromstr)
        return 0;
    ZEVA_htsmgr_field *f = &m->fields[hidx];
    if (!f->mapping) {
        f->mapping = ZUTA_dict_new_empty(16);
        f->replacements = (char **)ZUTA_calloc(sizeof(char *), 10);
        if (!f->mapping || !f->replacements) {
            ZUTA_dict_delete(f->mapping);
            ZUTA_free(f->replacements);
            f->mapping = NULL;
            f->replacements = NULL;
            return 0;
        }
        f->mapping_cap = 10;
    }
    const int32_t len = ZUTA_strnlen(fromstr, fromstr_len);
    int32_t k = ZUTA_dict_add_entry(f->mapping, fromstr, len);
    if (k < 1)
        return 0;
    // Word ids count from 1 and replacements from 0. With 10 slots, id 11 makes the array grow to
    // 20; the old pointers move over and the new slots stay null.
    if (k > f->mapping_cap) {
        int32_t cap = f->mapping_cap + 10;
        if (cap < k)
            cap = k;
        char **r = (char **)ZUTA_calloc(sizeof(char *), cap);
        if (!r)
            return 0;
        memcpy(r, f->replacements, sizeof(char *) * (size_t)f->mapping_cap);
        ZUTA_free(f->replacements);
        f->replacements = r;
        f->mapping_cap = cap;
    }
    char *to = ZUTA_strndup(tostr ? tostr : "", tostr ? tostr_len : 0);
    if (!to)
        return 0;
    // The new copy exists before the old text goes, so running out of memory keeps the earlier
    // replacement. A null tostr stores an empty string, which leaves just the prefix in the label.
    ZUTA_free(f->replacements[k - 1]);
    f->replacements[k - 1] = to;
    return 1;
}

void TEMP_print_hts_architecture(const ZEVA_voice *voice) { (void)voice; }

/* ---- writer ---- */

typedef struct _Line {
    // One row of feature values, indexed by the feature's offset and not by the field number.
    const int32_t *vec;
    int n;     /* line number, -1 .. P */
    int P;     /* phones */
    int halfp; /* half-phone voice */
} _Line;

/* The text of field n on a line, before mapping. */
static const char *_value(const ZEVA_htsmgr *m, const ZEVA_htsmgr_field *f, int n, const _Line *ln, char *num)
{
    const int edge = ln->n == -1 || ln->n == ln->P;
    const int trail = ln->n == ln->P;
    if (f->kind == ZEVA_HTS_FIELD_DUMMY)
        return ZEVA_HTS_DUMMYVAL;
    const ZEVA_feat *feat = ZEVA_feat_feat_mgr(m->featmgr, f->feature);
    if (!feat)
        return ZEVA_HTS_DUMMYVAL;
    const int32_t x = ln->vec[feat->offset];
    if (f->kind == ZEVA_HTS_FIELD_DICT) {
        const char *v;
        if (!ln->halfp && ((ln->n == -1 && (n == 0 || n == 1)) || (ln->n == 0 && n == 0) ||
                           (ln->n == ln->P - 1 && n == 4) || (ln->n == ln->P && (n == 3 || n == 4)))) {
            v = _XX;
        } else {
            v = ZEVA_feat_int2ext_dict(feat, x);
            if (!ln->halfp && edge && strcmp(v, "0") == 0)
                v = _XX;
        }
        if (strcmp(v, "-") == 0 || *v == '\0')
            v = ZEVA_HTS_DUMMYVAL;
        return v;
    }
    // Zero is a real value inside the utterance and prints as "0". It becomes "xx" on both silence
    // lines, but on a half-phone voice just on the trailing one.
    if (x == 0 && (ln->halfp ? trail : edge))
        return _XX;
    // Number and boolean fields both print as decimals. The result lives in the caller's buffer,
    // so it must be used before the next field is formatted.
    snprintf(num, 16, "%d", (int)x);
    return num;
}

static const char *_mapped(const ZEVA_htsmgr_field *f, const char *v)
{
    if (!f->mapping)
        return v;
    int32_t k = ZUTA_dict_lookup_word(f->mapping, v, (int32_t)strlen(v));
    // A word can have an id without a replacement when an allocation failed in
    // ZEVA_htsmgr_set_mapping; its value then passes through unchanged. Values of "xx" go through
    // the mapping as well.
    if (k < 1 || k > f->mapping_cap || !f->replacements[k - 1])
        return v;
    return f->replacements[k - 1];
}

// Label times in 100 ns units: past 214.7 s they leave int32, so they are
// written in 64 bits (NaN as 0, truncated toward zero like before).
static long long _htk_time(double s)
{
    const double v = s * 1e7;
    if (!(v == v))
        return 0;
    // Converting a double beyond the range of long long is undefined, so the value is clamped just
    // below 2^63, about 9.22e18.
    if (v >= 9.2e18)
        return 9200000000000000000LL;
    if (v <= -9.2e18)
        return -9200000000000000000LL;
    return (long long)v;
}

static void _times(std::string *out, double start, double end)
{
    char b[64];
    snprintf(b, sizeof b, "%lld %lld ", _htk_time(start), _htk_time(end));
    *out += b;
}

int ZEVA_spurt_set_hts(ZEVA_spurt *spurt, int mode)
{
    if (!spurt)
        return 0;
    ZEVA_buf *buf = ZEVA_spurt_hts(spurt);
    // Cleared before the checks, so a missing map or a bad mode leaves an empty buffer and not the
    // labels of an earlier call.
    ZEVA_buf_clear(buf);
    ZEVA_voice *voice = ZEVA_spurt_voice(spurt);
    const ZEVA_htsmgr *m = ZEVA_voice_htsmgr(voice);
    if (!m || m->count < 1 || mode < ZEVA_HTS_MODE_MONO || mode > ZEVA_HTS_MODE_SYNTH)
        return 0;
    const int P = ZEVA_spurt_no_phones(spurt);
    const int halfp = ZEVA_voice_unittype(voice) == 2;
    std::string text, line;
    char num[16];
    float start = 0.0f, end = 0.0f;
    for (int i = -1; i <= P; i++) {
        /* unit of the line and the phone whose times and name it takes */
        const int u = halfp ? (i < 0 ? 0 : 2 * i + 1) : i;
        const int k = halfp ? get_hp_pidx(u) : i;
        int32_t *own = NULL;
        const int32_t *vec;
        // The row before the first phone is made for this call and must be freed here; the other
        // rows belong to the utterance.
        if (!halfp && i == -1)
            vec = own = ZEVA_featmgr_fx_lidx(spurt, -1);
        else
            vec = ZEVA_spurt_tgt(spurt, u);
        if (!vec) {
            ZEVA_buf_add(buf, text.c_str());
            return 0;
        }
        // Lines join without gaps: a leading pause of 0.2 s and a first phone of 0.1 s give 0 to
        // 0.2, then 0.2 to 0.3.
        start = end;
        if (i == -1)
            end = ZEVA_spurt_pre_pau(spurt);
        else if (i == P)
            end = start + ZEVA_spurt_pst_pau(spurt);
        else
            end = start + ZEVA_spurt_phone_dur(spurt, k);
        line.clear();
        if (mode != ZEVA_HTS_MODE_SYNTH)
            _times(&line, start, end);
        if (mode == ZEVA_HTS_MODE_MONO) {
            const char *name = i < 0 || i >= P ? "sil" : ZEVA_voice_pidx2phone(voice, ZEVA_spurt_pidx(spurt, k));
            line += name ? name : "";
        } else {
            const _Line ln = {vec, i, P, halfp};
            for (int n = 0; n < m->count; n++) {
                const ZEVA_htsmgr_field *f = &m->fields[n];
                line += f->prefix;
                line += _mapped(f, _value(m, f, n, &ln, num));
            }
        }
        line += "\n";
        ZUTA_free(own);
        text += line;
    }
    ZEVA_buf_add(buf, text.c_str());
    return 1;
}
