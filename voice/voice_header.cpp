/* Voice image header: reading in place, the builder's editable header and
   its block writer. */
#include "voice/voice_header.h"

#include <stdio.h>
#include <string.h>

#include "voice/voice.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/misc.h"

// Stores a fixed set of named text values as NUL-ended strings behind three int32 words; the names
// exist only in code and are matched by position. A read header points into the caller's image and
// refuses edits, while a built one owns its strings and recomputes its size whenever one is set.
// The sizes, the descriptors and the written block derive from the same size helpers, so they
// agree. Finalising belongs after the voice's data is complete and before the header is written,
// because it stores the data block's figures as values.
enum { _NSLOTS = 32, _MAXSZ = 12000, _RESERVED = 1022, _LEAD = 12 };

// The index is the value's position in the image, which holds no keys, so reordering would misread
// existing images. A key that begins other keys must come first, as LANGUAGE at 7 does before
// LANGUAGE_ID at 8, because _slot takes the first prefix match.
static const char *const _SLOT_LBL[_NSLOTS] = {
    "HEADER_ID", "LOAD_VERSION", "SYSTEM_NAME", "VOICE_NAME", "VOICE_TYPE", "VOICE_ID",
    "SEX", "LANGUAGE", "LANGUAGE_ID", "LANGUAGE_CODE", "COUNTRY", "COUNTRY_ID",
    "COUNTRY_CODE", "REGION", "ACCENT", "ACCENT_ID", "VOICE_UUID", "SYSTEM_UUID",
    "SAMPLE_RATE", "SAMPLE_BITS", "ENCODING", "VOICE_DATA_SZ", "VOICE_DESC_SZ",
    "VOICE_TDAT_START", "VOICE_TDAT_END", "VOICE_AUDIO_START", "VOICE_AUDIO_END",
    "LANGUAGE_CODE_ISO", "LANGUAGE_CODE_MICROSOFT", "COUNTRY_CODE_ISO", "BUILD_ID", "UNITTYPE"};

static int64_t _align4(int64_t x) { return (x + 3) & ~(int64_t)3; }

static int64_t _values_sz(const ZEVA_voice_header *h)
{
    int64_t s = 0;
    for (int i = 0; i < h->no_values; i++)
        s += (int64_t)strlen(h->values[i]) + 1;
    return s;
}

// Header bytes for s bytes of values, NULs included: 32 empty values give 12 + _align4(32 + 1022)
// = 1068.
static int64_t _size_for(int64_t s) { return _LEAD + _align4(s + _RESERVED); }

// The values point into data, so the image must outlive the header. Swapping touches only this
// function's copy of the lead words; text has no byte order.
ZEVA_voice_header *ZEVA_voice_header_new_const_sz(const void *data, int64_t avail)
{
    if (!data || avail < _LEAD)
        return NULL;
    const char *p = (const char *)data;
    uint32_t w[3];
    memcpy(w, p, sizeof w);
    int swapped = 0;
    // A valid size read in the other byte order always exceeds 12000: 1068 (0x042C) arrives as
    // 0x2C040000. An oversize first word is therefore swapped once and tested again below.
    if (w[0] > _MAXSZ) {
        for (int i = 0; i < 3; i++)
            ZUTA_swap_bytes((char *)&w[i], 4);
        swapped = 1;
    }
    int32_t n = (int32_t)w[1];
    // Each value needs at least its NUL, so the count cannot exceed the bytes after the lead
    // words; this also bounds the array allocated next.
    if (w[0] > _MAXSZ || w[0] < _LEAD || w[0] > avail || n < 0 || n > (int32_t)w[0] - _LEAD)
        return NULL;
    ZEVA_voice_header *h = (ZEVA_voice_header *)ZUTA_malloc(sizeof *h);
    if (!h)
        return NULL;
    h->values = (const char **)ZUTA_calloc(sizeof(char *), n > 0 ? n : 1);
    if (!h->values) {
        ZUTA_free(h);
        return NULL;
    }
    const char *s = p + _LEAD, *end = p + w[0];
    for (int i = 0; i < n; i++) {
        // The search stops at the header's end, so a value without its NUL rejects the header
        // instead of running on into the data block.
        const char *nul = (const char *)memchr(s, 0, (size_t)(end - s));
        if (!nul) {
            ZEVA_voice_header_delete(h);
            return NULL;
        }
        h->values[i] = s;
        s = nul + 1;
    }
    h->size = w[0];
    h->no_values = n;
    h->raw = data;
    h->swapped = swapped;
    return h;
}

ZEVA_voice_header *ZEVA_voice_header_new_const(const void *data)
{
    /* bounded by the header's own size word */
    return ZEVA_voice_header_new_const_sz(data, _MAXSZ);
}

ZEVA_voice_header *ZEVA_voice_header_new_empty(void)
{
    ZEVA_voice_header *h = (ZEVA_voice_header *)ZUTA_malloc(sizeof *h);
    if (!h)
        return NULL;
    h->dynamic = 1;
    h->values = (const char **)ZUTA_calloc(sizeof(char *), _NSLOTS);
    if (!h->values) {
        ZUTA_free(h);
        return NULL;
    }
    // no_values advances with each string made, so a failure part-way frees just those.
    for (int i = 0; i < _NSLOTS; i++)
        if (!(h->values[i] = (const char *)ZUTA_malloc(1))) {
            ZEVA_voice_header_delete(h);
            return NULL;
        } else
            h->no_values = i + 1;
    h->size = (uint32_t)_size_for(_NSLOTS);
    const char *id = ZEVA_voice_header_id(), *ver = ZEVA_voice_load_version();
    ZEVA_voice_header_set_value(h, "HEADER_ID", -1, id, (int)strlen(id));
    ZEVA_voice_header_set_value(h, "LOAD_VERSION", -1, ver, (int)strlen(ver));
    return h;
}

void ZEVA_voice_header_delete(ZEVA_voice_header *h)
{
    if (!h)
        return;
    if (h->dynamic)
        for (int i = 0; i < h->no_values; i++)
            ZUTA_free((void *)h->values[i]);
    if (h->delete_raw)
        ZUTA_free((void *)h->raw);
    ZUTA_free(h->values);
    ZUTA_free(h);
}

// Hands the image over: from here on deleting the header frees raw too, so the caller must not
// free it as well.
void ZEVA_voice_header_delete_vdata(ZEVA_voice_header *h)
{
    if (h)
        h->delete_raw = 1;
}

// Matches by prefix: VOICE with length 5 finds VOICE_NAME at slot 3. When an image holds fewer
// than 32 values, the keys past its count give -1.
static int _slot(const ZEVA_voice_header *h, const char *key, int len)
{
    if (!h || !key)
        return -1;
    if (len < 0)
        len = (int)strlen(key);
    int n = h->no_values < _NSLOTS ? h->no_values : _NSLOTS;
    for (int i = 0; i < n; i++)
        if (strlen(_SLOT_LBL[i]) >= (size_t)len && memcmp(_SLOT_LBL[i], key, (size_t)len) == 0)
            return i;
    return -1;
}

const char *ZEVA_voice_header_keyval(const ZEVA_voice_header *h, const char *key, int len)
{
    int i = _slot(h, key, len);
    return i < 0 ? ZUTA_EMPTY_STRING : h->values[i];
}

int ZEVA_voice_header_set_value(ZEVA_voice_header *h, const char *key, int keylen, const char *value, int len)
{
    if (!h || !h->dynamic || !h->values || !value)
        return 0;
    int i = _slot(h, key, keylen);
    if (i < 0)
        return 0;
    if (len < 0)
        len = (int)strlen(value);
    int nl = ZUTA_strnlen(value, len);
    // Exchanges the old length for the new one; the NUL is already counted. The 12000 limit leaves
    // at most 10966 bytes for all values with their NULs.
    int64_t s = _values_sz(h) - (int64_t)strlen(h->values[i]) + nl;
    if (_size_for(s) > _MAXSZ)
        return 0;
    // The copy is made before the old string is freed, so a failed allocation leaves the header
    // unchanged.
    char *copy = (char *)ZUTA_malloc((size_t)nl + 1);
    if (!copy)
        return 0;
    memcpy(copy, value, (size_t)nl);
    printf("%s %s\n", _SLOT_LBL[i], h->values[i]);
    ZUTA_free((void *)h->values[i]);
    h->values[i] = copy;
    h->size = (uint32_t)_size_for(s);
    return 1;
}

const char *ZEVA_voice_header_index_value(const ZEVA_voice_header *h, int i)
{
    return h && i >= 0 && i < h->no_values ? h->values[i] : ZUTA_EMPTY_STRING;
}

const char *ZEVA_voice_header_index_key(const ZEVA_voice_header *h, int i)
{
    (void)h;
    return i >= 0 && i < _NSLOTS ? _SLOT_LBL[i] : ZUTA_EMPTY_STRING;
}

uint32_t ZEVA_voice_header_header_sz(const ZEVA_voice_header *h) { return h ? h->size : 0; }
int ZEVA_voice_header_no_values(const ZEVA_voice_header *h) { return h ? h->no_values : 0; }
const void *ZEVA_voice_header_data(const ZEVA_voice_header *h) { return h ? h->raw : NULL; }
int ZEVA_voice_header_isdynam(const ZEVA_voice_header *h) { return h ? h->dynamic : 0; }
int ZEVA_voice_header_isswapped(const ZEVA_voice_header *h) { return h ? h->swapped : 0; }

const char *ZEVA_voice_header_id(void) { return "QUILLSONG HEADER"; }
const char *ZEVA_voice_load_version(void) { return "2.3"; }
int ZEVA_voice_header_max_sz(void) { return _MAXSZ; }
int ZEVA_voice_header_system_no_values(void) { return _NSLOTS; }

int ZEVA_voice_check_load_version(const ZEVA_voice_header *h)
{
    static const char *const ok[] = {"2.1", "2.2", "2.25", "2.3"};
    const char *v = ZEVA_voice_header_keyval(h, "LOAD_VERSION", -1);
    for (const char *o : ok)
        if (strcmp(v, o) == 0)
            return 1;
    return 0;
}

// Computed from the values rather than taken from size: it is what writing the header would take,
// which for a read header may differ from its bytes in the image.
int32_t ZEVA_voice_header_data_sz(const ZEVA_voice_header *h)
{
    return h ? (int32_t)_size_for(_values_sz(h)) : 0;
}

int32_t ZEVA_voice_header_desc_sz(const ZEVA_voice_header *h) { return h ? 2 : 0; }

ZEVA_voice_desc *ZEVA_voice_header_fill_desc(const ZEVA_voice_header *h, ZEVA_voice_desc *desc)
{
    if (!h || !desc)
        return desc;
    desc[0].n = 3;
    desc[0].type = ZEVA_INT;
    desc[1].n = (int32_t)_align4(_values_sz(h) + _RESERVED);
    desc[1].type = ZEVA_CHAR;
    return desc + 2;
}

void *ZEVA_voice_header_fill_data(const ZEVA_voice_header *h, void *out)
{
    if (!h || !out)
        return NULL;
    int64_t size = _size_for(_values_sz(h));
    if (size > _MAXSZ)
        return NULL;
    char *p = (char *)out;
    int32_t w[3] = {(int32_t)size, h->no_values, 0};
    memcpy(p, w, sizeof w);
    char *q = p + _LEAD;
    for (int i = 0; i < h->no_values; i++) {
        size_t l = strlen(h->values[i]) + 1;
        memcpy(q, h->values[i], l);
        q += l;
    }
    // Clears the reserved region and up to 3 padding bytes, so no stray memory reaches the image.
    memset(q, 0, (size_t)(p + size - q));
    return p + size;
}

int ZEVA_voice_header_finalise(ZEVA_voice *voice)
{
    ZEVA_voice_header *h = ZEVA_voice_get_header(voice);
    if (!h || !h->dynamic)
        return 0; /* a read header keeps what it says */
    int32_t ts = 0, te = 0, as = 0, ae = 0;
    int32_t sz = ZEVA_voice_data_sz_offsets(voice, &ts, &te, &as, &ae);
    const struct { const char *key; int32_t v; } vals[] = {
        {"VOICE_TDAT_END", te}, {"VOICE_AUDIO_START", as}, {"VOICE_AUDIO_END", ae},
        {"VOICE_TDAT_START", ts}, {"VOICE_DATA_SZ", sz}, {"VOICE_DESC_SZ", ZEVA_voice_desc_sz(voice)}};
    int ok = 1;
    // The offsets count from the start of the data block, so they stay right while these texts
    // make the header grow. A refused value clears ok, but the rest are still tried.
    for (const auto &kv : vals) {
        char buf[32];
        ZUTA_itoa(kv.v, buf, sizeof buf);
        ok &= ZEVA_voice_header_set_value(h, kv.key, -1, buf, (int)strlen(buf));
    }
    return ok;
}
