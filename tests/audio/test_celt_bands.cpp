/* The CELT decoder's band-output mode: each decoded frame also analysed in
   the band domain, the outputs laid out as a band-domain track that
   renders back to the decoded samples. */
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "audio/abuf.h"
#include "audio/compression.h"
#include "dsp/celttrack.h"

namespace {

TEST(CeltBands, OutputsRenderBackToTheDecodedSamples)
{
    const int srate = 48000;
    ZEVA_celtenc *enc = ZEVA_celtenc_new(10, 8, srate);
    ZEVA_celtdec *dec = ZEVA_celtdec_new(8, srate);
    ASSERT_TRUE(enc && dec);
    std::vector<int16_t> x((size_t)srate / 4);
    for (size_t i = 0; i < x.size(); i++)
        x[i] = (int16_t)(8000 * sin(2 * M_PI * 220 * i / srate) + 3000 * sin(2 * M_PI * 1750 * i / srate));
    ASSERT_EQ(1, ZEVA_audmgr_celt_encode(enc, x.data(), (int)(2 * x.size())));

    EXPECT_EQ(ZEVA_celt_band_count(srate) + 1, ZEVA_celt_no_bands(dec));
    EXPECT_EQ(ZEVA_celt_overlap(srate), ZEVA_celt_get_overlap(dec));
    ASSERT_NE(nullptr, ZEVA_set_bands(dec));
    ASSERT_NE(nullptr, ZEVA_set_mdcts(dec, dec->frame_size));
    EXPECT_EQ(nullptr, ZEVA_set_mdcts(dec, 0));
    ZEVA_abuf *ab = ZEVA_abuf_new(srate);
    TEMP_celt_decode_test(dec, enc, ab);
    ASSERT_GT(ab->wav_sz, 0);
    const int F = ZEVA_celt_framesize(srate), w = ZEVA_celt_no_bands(dec);
    EXPECT_EQ(w, ab->lpcsize);
    const int nf = ZUTA_intarray_sz(ab->framesizes);
    EXPECT_EQ((ab->wav_sz + F - 1) / F + 1, nf);
    EXPECT_EQ(nf * w, ZUTA_floatarray_sz(ab->lsps));
    EXPECT_EQ(nf * F, ZUTA_floatarray_sz(ab->exc));
    // the last frame's values stay in the decoder's outputs
    for (int c = 0; c < w; c++)
        EXPECT_EQ(ZUTA_floatarray_idx(ab->lsps, (nf - 1) * w + c), dec->bands[c]);
    EXPECT_EQ(0.0f, dec->bands[w - 1]); // long blocks
    // viewed as a band-domain track and rendered past its silent frame
    ZEVA_track *t = ZEVA_track_new(0, ZEVA_TRACK_CELT);
    ASSERT_EQ(1, ZEVA_track_abuf(ab, t));
    t->lead = F;
    ASSERT_EQ(1, ZEVA_track_celt_render_upto(t, nf - 1, 0));
    ASSERT_GE(ZUTA_floatarray_sz(t->wav), ab->wav_sz);
    for (int i = 0; i < ab->wav_sz; i++)
        ASSERT_NEAR(ab->wav[i] / 32768.0, ZUTA_floatarray_idx(t->wav, i), 2e-5) << i;
    ZEVA_track_delete(t);
    ZEVA_abuf_delete(ab);

    // an empty object has no band outputs
    ZEVA_celtdec *none = ZEVA_celtdec_new(0, srate);
    EXPECT_EQ(0, ZEVA_celt_no_bands(none));
    EXPECT_EQ(nullptr, ZEVA_set_bands(none));
    EXPECT_EQ(0, ZEVA_celt_no_bands(nullptr));
    ZEVA_celtdec_delete(none);
    ZEVA_celtdec_delete(dec);
    ZEVA_celtenc_delete(enc);
}

} // namespace
