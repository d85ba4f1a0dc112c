/* Writes the seeds of fuzz_voice_image from the small test voice of
   tests/voice (read whole: first byte 0, split at the token matrix: 1; with
   fewer tokens; with two library clips; with archiphone rules; with a
   cost architecture and a cost matrix; with a linear audio store; an empty
   voice), of fuzz_cdict the compact forms of that voice's phone and class
   dictionaries (plain: first byte 0, swapped: 1), and of fuzz_audmgr_block
   that voice's store block (whole: first byte 0, split: 1). Not part of the build; run once by hand from the source root:
     g++ -std=c++17 -I. -Itests tests/fuzz/gen_voice_image_seeds.cpp \
         -Lbuild -lquilhts -Wl,-rpath,$PWD/build -o /tmp/gen && /tmp/gen
   (without libquilhts, link the object files of CMakeFiles/quil_{zuta,
   voice,front,audio,unitsel,dsp}.dir of a build instead). */
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/abuf_library.h"
#include "audio/audio.h"
#include "unitsel/cf.h"
#include "voice/aphone.h"
#include "voice/voice_fixture.h"
#include "zuta/cdict.h"

static void _put(const std::string &name, char first, const std::vector<char> &img,
                 const char *dir = "tests/fuzz/corpus/fuzz_voice_image/")
{
    std::string path = dir + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fputc(first, f) == EOF || fwrite(img.data(), 1, img.size(), f) != img.size())
        perror(path.c_str());
    if (f)
        fclose(f);
}

int main()
{
    ZEVA_voice *v = fixture::build();
    std::vector<char> img = fixture::image(v);
    _put("small_whole.img", 0, img);
    _put("small_split.img", 1, img);
    const char *cd = "tests/fuzz/corpus/fuzz_cdict/";
    for (int swap : {0, 1}) {
        for (ZUTA_dict *d : {ZEVA_voice_pdict(v), ZEVA_voice_mdict(v)}) {
            ZUTA_cdict *c = ZUTA_cdict_new(d);
            std::vector<char> s((size_t)ZUTA_cdict_write_sz(c));
            ZUTA_cdict_write(c, s.data(), swap);
            _put(std::string(d == ZEVA_voice_pdict(v) ? "phones" : "classes") + (swap ? "_swapped" : "") + ".cdict",
                 (char)swap, s, cd);
            ZUTA_cdict_delete(c);
        }
    }
    ZEVA_voice_delete(v);
    /* the same voice with two short clips in its library */
    v = fixture::build();
    const char *clips[] = {"door", "bell"};
    for (int c = 0; c < 2; c++) {
        ZEVA_abuf *ab = ZEVA_abuf_new(16000);
        ZEVA_abuf_wav_extend(ab, 8 + 4 * c);
        for (int i = 0; i < ZEVA_abuf_wav_sz(ab); i++)
            ZEVA_abuf_wav_data(ab)[i] = (int16_t)(100 * (i + 1) * (c ? -1 : 1));
        ZEVA_abuf_library_insert(ZEVA_voice_abuf_library(v), ab, clips[c], 4, "", 0);
        ZEVA_abuf_delete(ab);
    }
    _put("with_library.img", 0, fixture::image(v));
    ZEVA_voice_delete(v);
    v = fixture::build();
    ZEVA_voice_add_aphone(v, "A", 1, 1, 0, 0, 0, 0, 0, 1);
    ZEVA_voice_add_rule(v, "A", 1, 0, "b A | c", -1, "a", -1);
    ZEVA_voice_add_rule(v, "A", 1, 6, "A", -1, "a1 b", -1);
    _put("with_rules.img", 0, fixture::image(v));
    ZEVA_voice_delete(v);
    /* two target functions over the run features, a join function over
       the build feature, one through a matrix */
    v = fixture::build();
    ZEVA_cfmgr *cf = ZEVA_cfmgr_new(4, 1, 1);
    const ZEVA_featmgr *fm = ZEVA_voice_featmgr(v);
    ZEVA_cfmgr_init_tij(cf, ZEVA_voice_no_phones(v));
    ZEVA_cmtxmgr_add_cmtx_in(cf->cmtxmgr, NULL, "m", 1, 4);
    ZEVA_cmtxmgr_set_cost_in(cf->cmtxmgr, NULL, "m", 0, 1, 2, 0.5f);
    ZEVA_cfmgr_add_cf_mgr(v, cf, fm, "t_p0", -1, "eqs", -1, "p0", -1, "", 0, "", 0);
    ZEVA_cfmgr_add_cf_mgr(v, cf, fm, "t_p1", -1, "abs", -1, "p1", -1, "", 0, "m", -1);
    ZEVA_cfmgr_add_cf_mgr(v, cf, fm, "j_f0", -1, "abs", -1, "f0p1", -1, "f0p1", -1, "", 0);
    ZEVA_cfmgr_set_weights_mgr(v, cf, fm, "t_p1", -1, 2.0f, 1.0f);
    ZEVA_voice_set_cfmgr(v, cf);
    if (!ZEVA_voice_finalise_cfs(v))
        fprintf(stderr, "cost architecture: %s", ZEVA_buf_get(ZEVA_voice_error(v)));
    _put("with_costs.img", 0, fixture::image(v));
    ZEVA_voice_delete(v);
    /* three short recordings in a linear store, one of an odd length */
    v = fixture::build();
    ZEVA_audmgr_add_audmgr(v, ZEVA_CODEC_LINEAR, 4, 64, 16000);
    const char *recs[] = {"utt1", "utt2", "utt3"};
    for (int k = 0; k < 3; k++) {
        std::vector<int16_t> x((size_t)(4 + 3 * k));
        for (size_t i = 0; i < x.size(); i++)
            x[i] = (int16_t)(500 * (k + 1) - (int)i);
        ZEVA_audmgr_addspt(v, recs[k], x.data(), (int)(2 * x.size()), (float)k, 0.5f);
    }
    _put("with_store.img", 0, fixture::image(v));
    {
        const ZEVA_audmgr *m = ZEVA_voice_audmgr(v);
        std::vector<char> blk((size_t)ZEVA_audmgr_data_sz(m, NULL, NULL));
        ZEVA_audmgr_fill_data(m, blk.data());
        const char *ad = "tests/fuzz/corpus/fuzz_audmgr_block/";
        _put("linear.blk", 0, blk, ad);
        _put("linear_split.blk", 1, blk, ad);
        /* the same rows over the audio's bytes as coded bytes */
        uint32_t used = 2 * (uint32_t)m->audio_used, codec = ZEVA_CODEC_SPEEX_WB;
        memcpy(blk.data() + 4, &used, 4);
        memcpy(blk.data() + 12, &codec, 4);
        _put("coded.blk", 0, blk, ad);
        _put("none.blk", 0, std::vector<char>(4, 0), ad);
    }
    ZEVA_voice_delete(v);
    v = fixture::build(0);
    _put("fewer_tokens.img", 0, fixture::image(v));
    ZEVA_voice_delete(v);
    v = ZEVA_voice_new_empty();
    _put("empty.img", 0, fixture::image(v));
    ZEVA_voice_delete(v);
    return 0;
}
