/* A small voice built phone by phone, its image, and a transcript of every
   answer a voice gives, so that a built voice and the same voice read back
   from its image can be compared whole. */
#ifndef TESTS_VOICE_FIXTURE_H
#define TESTS_VOICE_FIXTURE_H

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "unitsel/features_voice.h"
#include "voice/voice.h"
#include "voice/voice_header.h"
#include "voice/voice_phones.h"
#include "voice/voice_tdat.h"

namespace fixture {

enum { WIDTH = 3 };

/* Phones a, b, c (real) and A (archiphone); diphone units, so 4 sub-units
   and 16 unit types; tokens in a few types, one type borrowing another's,
   statistics on. */
inline ZEVA_voice *build(int nrows = 2)
{
    ZEVA_voice *v = ZEVA_voice_new_empty();
    ZEVA_voice_header *h = ZEVA_voice_get_header(v);
    ZEVA_voice_header_set_value(h, "VOICE_NAME", -1, "tiny", 4);
    ZEVA_voice_set_language(v, "en-GB");
    struct { const char *name, *c1, *c2; int archi, syl; } ph[] = {
        {"a", "vowel", "front", 0, 1}, {"b", "stop", "voiced", 0, 0}, {"c", "stop", "", 0, 0}, {"A", "vowel", "", 1, 1}};
    for (auto &p : ph)
        ZEVA_voice_set_phone(v, p.name, (int)strlen(p.name), p.c1, (int)strlen(p.c1), p.c2, (int)strlen(p.c2), "",
                             0, p.archi, p.syl, 2, 3, 4, 5, 6, 7);
    ZEVA_voice_set_phone_avg_dur(v, "a", 1, 0.125f);
    ZEVA_voice_set_phone_sapi(v, "b", 1, 12, 13);
    ZEVA_voice_set_phone_param(v, "c", 1, 2, 99);
    ZUTA_dict_add_entry(ZEVA_voice_wdict(v), "hello", 5);
    ZUTA_dict_add_entry(ZEVA_voice_sdict(v), "hel", 3);
    ZEVA_voice_add_xml(v, "usel", 4);
    ZEVA_voice_add_xmlatt(v, "variant", 7);
    ZEVA_voice_set_onset(v, "bl", 2);
    float *rp = ZEVA_get_raw_pros(v);
    for (int i = 0; i < 136; i++)
        rp[i] = 1000.0f + (float)i;
    /* two run columns and one build column */
    ZEVA_featmgr_add_featmgr(v, 4);
    for (const char *f : {"p0", "p1", "f0p1"})
        ZEVA_featmgr_set_feat(v, f, (int32_t)strlen(f), "phone", 5, 0);
    ZEVA_voice_finalise_model(v);
    ZEVA_voice_finalise_features(v);
    int S = ZEVA_voice_no_sunits(v);
    for (int t : {1, 5, 6, 15})
        for (int r = 0; r < nrows + t % 3; r++) {
            int32_t row[WIDTH] = {t, r, t * 100 + r};
            ZEVA_voice_add_tkn(v, t, row);
        }
    ZEVA_voice_finalise_tdat(v);
    ZEVA_voice_set_nextbest(v, 2, 0, 1, 1); /* type 8 borrows type 5 */
    ZEVA_voice_type_stats_set(v);
    ZEVA_voice_type_stats_f0p1(v, 1, 1)->mean = 120.5f;
    ZEVA_voice_type_stats_durp2(v, 3, 3)->p05 = 0.25f;
    (void)S;
    ZEVA_voice_buildfinished(v);
    return v;
}

/* Header block followed by the data block. */
inline std::vector<char> image(ZEVA_voice *v)
{
    ZEVA_voice_header_finalise(v);
    ZEVA_voice_header *h = ZEVA_voice_get_header(v);
    size_t hs = (size_t)ZEVA_voice_header_data_sz(h), ds = (size_t)ZEVA_voice_data_sz(v);
    std::vector<char> img(hs + ds);
    char *e = (char *)ZEVA_voice_header_fill_data(h, img.data());
    if (e != img.data() + hs || (char *)ZEVA_voice_fill_data(v, e) != img.data() + img.size())
        img.clear();
    return img;
}

/* The voice over a copy of bytes in its own block; the block is freed
   when no voice takes it. */
inline ZEVA_voice *read(const char *bytes, size_t n)
{
    void *d = ZEVA_voice_data_new((int32_t)n);
    if (!d)
        return nullptr;
    memcpy(d, bytes, n);
    ZEVA_voice *v = ZEVA_voice_new_const(d, (int32_t)n);
    if (!v)
        ZEVA_voice_data_delete(d);
    return v;
}

inline ZEVA_voice *read(const std::vector<char> &img) { return read(img.data(), img.size()); }

/* Every answer of the voice, one per line. Rows of a token matrix left in
   the voice file are read from that file. */
inline std::string answers(ZEVA_voice *v)
{
    std::string s;
    char buf[256];
    auto add = [&](const char *fmt, auto... a) {
        snprintf(buf, sizeof buf, fmt, a...);
        s += buf;
        s += '\n';
    };
    ZEVA_voice_header *h = ZEVA_voice_get_header(v);
    for (int i = 0; i < 32; i++)
        add("hdr %s=%s", ZEVA_voice_header_index_key(h, i), ZEVA_voice_header_index_value(h, i));
    add("unittype %d rphones %d sunits %d phones %d aphones %d", ZEVA_voice_unittype(v), ZEVA_voice_no_rphones(v),
        ZEVA_voice_no_sunits(v), ZEVA_voice_no_phones(v), ZEVA_voice_no_aphones(v));
    add("lang %s", ZEVA_voice_language(v));
    ZUTA_dict *dicts[] = {ZEVA_voice_wdict(v), ZEVA_voice_sdict(v), ZEVA_voice_pdict(v), ZEVA_voice_xdict(v),
                          ZEVA_voice_adict(v), ZEVA_voice_mdict(v), ZEVA_voice_odict(v)};
    for (ZUTA_dict *d : dicts) {
        add("dict %d", ZUTA_dict_size(d));
        for (int id = 1; id <= ZUTA_dict_size(d) + 1; id++) {
            const char *w = ZUTA_dict_lookup_index(d, id);
            add(" %d %s %d", id, w, ZUTA_dict_lookup_word(d, w, (int32_t)strlen(w)));
        }
    }
    for (int p = 0; p <= ZEVA_voice_no_phones(v) + 1; p++) {
        const char *n = ZEVA_voice_pidx2phone(v, p);
        int l = (int)strlen(n);
        add("phone %d %s %d syl %d dur %.4f sapi %d %d par %d %d %d %d %d", p, n, ZEVA_voice_phone2pidx(v, n, l),
            ZEVA_voice_phone_syllabic(v, n, l), ZEVA_voice_get_phone_avg_dur(v, n, l),
            ZEVA_voice_get_sapi_phone(v, n, l), ZEVA_voice_get_sapi_viseme(v, n, l),
            ZEVA_voice_get_phone_param(v, n, l, -1), ZEVA_voice_get_phone_param(v, n, l, 0),
            ZEVA_voice_get_phone_param(v, n, l, 1), ZEVA_voice_get_phone_param(v, n, l, 2),
            ZEVA_voice_get_phone_param(v, n, l, 3));
        const ZEVA_voice_phonerec *r = ZEVA_voice_phonerec_get(v, p);
        if (r)
            add(" rec %d %d %d %d %d %d", r->classes[0], r->classes[1], r->classes[2], r->archi, r->props[1], r->props[6]);
    }
    const float *rp = ZEVA_get_raw_pros(v);
    add("rawpros %g %g %g", rp[0], rp[44], rp[135]);
    add("types %d tokens %d", ZEVA_voice_no_unittypes(v), ZEVA_voice_no_tokens(v));
    int d1, d2;
    ZEVA_voice_default_type(v, &d1, &d2);
    add("default %d %d", d1, d2);
    FILE *f = ZEVA_voice_tdat_on_disk(v) ? fopen(ZEVA_voice_file_name(v), "rb") : nullptr;
    int S = ZEVA_voice_no_sunits(v), W = ZEVA_voice_feat_width(v);
    for (int p1 = -1; p1 <= ZEVA_voice_no_rphones(v) + 1; p1++)
        for (int p2 = -1; p2 <= S; p2++) {
            int n = ZEVA_voice_no_tkns_nb(v, p1, p2);
            add("type %d %d: %d %d", p1, p2, ZEVA_voice_no_tkns(v, p1, p2), n);
            for (int tk = -1; tk <= n; tk++) {
                int left = -7, idx = ZEVA_voice_tknsidx_nb(v, p1, p2, tk, &left);
                std::string row;
                const int32_t *r = ZEVA_voice_tk(v, p1, p2, tk);
                std::vector<int32_t> disk(W);
                if (!r && f && idx >= 0) {
                    fseek(f, (long)(ZEVA_voice_tdat_file_offset(v) + 4 * (int64_t)idx), SEEK_SET);
                    if (fread(disk.data(), 4, (size_t)W, f) == (size_t)W)
                        r = disk.data();
                }
                for (int k = 0; r && k < W; k++)
                    row += " " + std::to_string(r[k]);
                int isnb = ZEVA_voice_tk_isnb(v, p1, p2, tk);
                /* without soft lists a borrowed candidate is exactly a row
                   of the next-best type, which only a matrix in memory shows */
                int nbrow = ZEVA_voice_tdat(v) ? ZEVA_voice_tk_nb(v, p1, p2, tk) != nullptr : isnb == 1;
                add(" tk %d idx %d left %d nb %d nbrow %d:%s", tk, idx, left, isnb, nbrow, row.c_str());
            }
            const ZEVA_voice_type_stats_vals *st[] = {
                ZEVA_voice_type_stats_f0p1(v, p1, p2), ZEVA_voice_type_stats_nrgp1(v, p1, p2),
                ZEVA_voice_type_stats_durp1(v, p1, p2), ZEVA_voice_type_stats_f0p2(v, p1, p2),
                ZEVA_voice_type_stats_nrgp2(v, p1, p2), ZEVA_voice_type_stats_durp2(v, p1, p2)};
            for (auto *x : st)
                if (x)
                    add(" st %g %g %g", x->mean, x->p05, x->min);
        }
    if (f)
        fclose(f);
    return s;
}

} // namespace fixture

#endif
