/* Arbitrary bytes as a voice image, read in place by ZEVA_voice_new_const.
   The first byte picks whole or split reading (the token matrix left out,
   as the header's offsets say). Every accepted voice is asked every
   question its tables can answer, written out again, and the written
   image must read back. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "front/pron.h"
#include "front/spurt.h"
#include "unitsel/cf.h"
#include "voice/aphone.h"
#include "voice/voice.h"
#include "voice/voice_header.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"
#include "zuta/ZUTA_string.h"

static void _check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

static volatile uint32_t _sink;

/* Touches a value without arithmetic on it: the values are arbitrary. */
static void _use(uint32_t x) { _sink = _sink ^ x; }
static void _usef(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    _use(b);
}

static void _walk(ZEVA_voice *v)
{
    ZEVA_voice_header *h = ZEVA_voice_get_header(v);
    for (int i = 0; i < ZEVA_voice_header_no_values(h) + 1; i++)
        _use((uint32_t)strlen(ZEVA_voice_header_index_value(h, i)));
    ZUTA_dict *dicts[] = {ZEVA_voice_wdict(v), ZEVA_voice_sdict(v), ZEVA_voice_pdict(v), ZEVA_voice_xdict(v),
                          ZEVA_voice_adict(v), ZEVA_voice_mdict(v), ZEVA_voice_odict(v)};
    for (ZUTA_dict *d : dicts)
        for (int id = 0; id <= ZUTA_dict_size(d) + 1; id++) {
            const char *w = ZUTA_dict_lookup_index(d, id);
            _use((uint32_t)ZUTA_dict_lookup_word(d, w, (int32_t)strlen(w)));
        }
    for (int p = 0; p <= ZEVA_voice_no_phones(v) + 1; p++) {
        const char *n = ZEVA_voice_pidx2phone(v, p);
        int l = (int)strlen(n);
        _use((uint32_t)ZEVA_voice_phone_syllabic(v, n, l));
        _use((uint32_t)ZEVA_voice_get_phone_param(v, n, l, 3));
        _use((uint32_t)ZEVA_voice_get_sapi_viseme(v, n, l));
        _usef(ZEVA_voice_get_phone_avg_dur(v, n, l));
        const ZEVA_voice_phonerec *r = ZEVA_voice_phonerec_get(v, p);
        if (r)
            _use((uint32_t)strlen(ZUTA_dict_lookup_index(ZEVA_voice_mdict(v), r->classes[2])));
    }
    /* archiphone rules, and a pass of them over every phone in turn */
    std::string pron;
    for (int p = 0; p <= ZEVA_voice_no_phones(v) + 1 && p < 200; p++) {
        pron += ZEVA_voice_pidx2phone(v, p);
        pron += ' ';
        const ZEVA_voice_aphone *a = ZEVA_voice_aphone_get(v, p);
        for (int t = 0; a && t < ZEVA_APHONE_NO_RULES; t++)
            for (int i = 0; i < a->count[t]; i++)
                _use((uint32_t)a->rules[(a->start[t] + i) * ZEVA_APHONE_RULE_SZ + 11]);
    }
    /* an utterance's target rows grow with the sub-units and the width,
       which an image may set huge: only small shapes get one */
    ZEVA_spurt *s = ZEVA_voice_unittype(v) <= 8 && ZEVA_voice_feat_width(v) <= 256 ? ZEVA_spurt_new(v) : nullptr;
    if (s) {
        ZEVA_spurt_add_word(s);
        ZEVA_spurt_add_word(s);
        ZEVA_spurt_overide_status(s, ZEVA_SPURT_XML_END);
        ZEVA_set_pronunciation(s, 0, pron.c_str(), (int)pron.size(), 0);
        ZEVA_set_pronunciation(s, 1, pron.c_str(), (int)pron.size(), 0);
        ZEVA_voice_aphone_apply_all(s);
        _check(ZEVA_spurt_no_phones(s) <= 8 * (int)pron.size());
        ZEVA_spurt_delete(s);
    }
    _usef(ZEVA_get_raw_pros(v)[135]);
    int S = ZEVA_voice_no_sunits(v), W = ZEVA_voice_feat_width(v);
    int64_t asked = 0;
    const ZEVA_cfmgr *cf = ZEVA_voice_costs_finalised(v) ? ZEVA_voice_cfmgr(v) : nullptr;
    const int32_t *prev = nullptr;
    for (int p1 = 0; p1 <= ZEVA_voice_no_rphones(v) && asked < 100000; p1++)
        for (int p2 = 0; p2 < S && asked < 100000; p2++) {
            int n = ZEVA_voice_no_tkns_nb(v, p1, p2);
            for (int tk = 0; tk < n && asked < 100000; tk++, asked++) {
                int left = 0;
                int idx = ZEVA_voice_tknsidx_nb(v, p1, p2, tk, &left);
                _check(idx >= 0 && ZEVA_voice_tk_isnb(v, p1, p2, tk) >= 0);
                const int32_t *row = ZEVA_voice_tk(v, p1, p2, tk);
                if (row && W > 0)
                    _use((uint32_t)row[0] ^ (uint32_t)row[W - 1]);
                const int32_t *nb = ZEVA_voice_tk_nb(v, p1, p2, tk);
                if (nb && W > 0)
                    _use((uint32_t)nb[W - 1]);
                /* a finalised cost architecture reads only columns of the
                   feature vectors, whatever the stored values */
                if (cf && row && prev && W > 0) {
                    _usef(ZEVA_cfmgr_calc_tgtcost(cf, prev, row, cf->intw, cf->params));
                    _usef(ZEVA_cfmgr_calc_joincost(cf, prev, row, cf->intw, cf->params, 1e30f));
                }
                if (row)
                    prev = row;
            }
            const ZEVA_voice_type_stats_vals *s = ZEVA_voice_type_stats_durp2(v, p1, p2);
            if (s)
                _usef(s->min);
        }
}

/* The image's own header followed by the data block the voice writes. */
static std::vector<char> _rewrite(ZEVA_voice *v, const uint8_t *image)
{
    size_t hs = ZEVA_voice_header_header_sz(ZEVA_voice_get_header(v)), ds = (size_t)ZEVA_voice_data_sz(v);
    std::vector<char> img(hs + ds);
    memcpy(img.data(), image, hs);
    _check(ZEVA_voice_fill_data(v, img.data() + hs) == img.data() + img.size());
    return img;
}

static ZEVA_voice *_read(const uint8_t *p, size_t n)
{
    void *d = ZEVA_voice_data_new((int32_t)n);
    if (!d)
        return nullptr;
    memcpy(d, p, n);
    ZEVA_voice *v = ZEVA_voice_new_const(d, (int32_t)n);
    if (!v)
        ZEVA_voice_data_delete(d);
    return v;
}

/* Split at the token matrix: header and data up to it, what follows it. */
static ZEVA_voice *_read_split(const uint8_t *p, size_t n)
{
    ZEVA_voice_header *h = ZEVA_voice_header_new_const_sz(p, (int64_t)n);
    if (!h)
        return nullptr;
    int64_t hs = ZEVA_voice_header_header_sz(h);
    long a = strtol(ZEVA_voice_header_keyval(h, "VOICE_TDAT_START", -1), NULL, 10);
    long b = strtol(ZEVA_voice_header_keyval(h, "VOICE_TDAT_END", -1), NULL, 10);
    ZEVA_voice_header_delete(h);
    if (a < 0 || b < a || b > (long)n)
        return nullptr;
    int64_t ts = hs + a, te = hs + b;
    if (te > (int64_t)n)
        return nullptr;
    void *d = ZEVA_voice_data_new((int32_t)ts), *pst = ZEVA_voice_data_new((int32_t)(n - te));
    if (d)
        memcpy(d, p, (size_t)ts);
    if (pst)
        memcpy(pst, p + te, n - (size_t)te);
    ZEVA_voice *v = ZEVA_voice_new_const_emb((int32_t)n, d, (int32_t)ts, pst, (int32_t)(n - te), NULL, 0,
                                             "/nonexistent", 1, (int32_t)(te - ts), 0, 0);
    if (!v) {
        ZEVA_voice_data_delete(d);
        ZEVA_voice_data_delete(pst);
    }
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 24))
        return 0;
    int split = data[0] & 1;
    ZEVA_voice *v = split ? _read_split(data + 1, size - 1) : _read(data + 1, size - 1);
    if (!v)
        return 0;
    _walk(v);
    /* the writer writes the newest layout, which older headers misname */
    const char *ver = ZEVA_voice_header_keyval(ZEVA_voice_get_header(v), "LOAD_VERSION", -1);
    if (!split && ZUTA_atof(ver, (int)strlen(ver)) >= 2.25f) {
        std::vector<char> img = _rewrite(v, data + 1);
        ZEVA_voice *r = _read((const uint8_t *)img.data(), img.size());
        _check(r != nullptr);
        _check(ZEVA_voice_no_tokens(r) == ZEVA_voice_no_tokens(v));
        _check(ZEVA_voice_no_phones(r) == ZEVA_voice_no_phones(v));
        ZEVA_voice_delete(r);
    }
    ZEVA_voice_make_modifiable(v);
    ZEVA_voice_delete(v);
    return 0;
}
