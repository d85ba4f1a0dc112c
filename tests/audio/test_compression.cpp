/*
 * Runs the Speex and CELT wrappers from samples to coded bytes and back, and checks frame counts,
 * delays, buffer sizes and signal quality. Both codecs share one stream layout, a length byte
 * followed by that many bytes, which the frame walker parses separately from the decoders under
 * test. Each fixture owns an encoder, a decoder and an output buffer; a test encodes, then decodes
 * the encoder's own output into the buffer. Decoders carry state and buffers are appended to, so a
 * test that needs a fresh start replaces the one and clears the other. The last tests cover
 * Speex's parameter output, where LSP rows and excitation stand in for samples.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <speex/speex.h>

#include <vector>

#include "audio/abuf.h"
#include "audio/compression.h"
#include "codec_fixture.h"
#include "dsp/dsputils.h"

using codecfix::snr;
using codecfix::voiced;

namespace {

/* Frame lengths of a coded stream; false when it does not end on a frame. */
bool frames(const unsigned char *p, int n, std::vector<int> *lens)
{
    // On failure lens keeps the frames found before the bad one. A zero length still advances by
    // its own byte, so the walk ends on any input.
    int pos = 0;
    while (pos < n) {
        int L = p[pos];
        if (pos + 1 + L > n)
            return false;
        lens->push_back(L);
        pos += 1 + L;
    }
    return true;
}

// Owns its three objects and frees whatever the pointers hold at the end, so a test may delete dec
// and put a new one in its place. A copy would free them twice.
struct Speex {
    ZEVA_speexenc *enc;
    ZEVA_speexdec *dec;
    ZEVA_abuf *ab;
    Speex(int codec, int srate)
        : enc(ZEVA_speexenc_new(10.0f, codec, srate)), dec(ZEVA_speexdec_new(codec, srate)),
          ab(ZEVA_abuf_new(srate))
    {
    }
    ~Speex()
    {
        ZEVA_speexenc_delete(enc);
        ZEVA_speexdec_delete(dec);
        ZEVA_abuf_delete(ab);
    }
    // Asked of the encoder at each use, since another encode can change the capacity of its
    // output.
    const unsigned char *out() const { return ZEVA_audmgr_speex_encode_compressed(enc); }
    int filled() const { return ZEVA_audmgr_speex_encode_compressed_filled(enc); }
    // Appends to ab and returns the signal position of the first sample this call adds: sample t
    // of the input is found t minus that value into the output. A whole decode returns minus the
    // delay, as the first samples come out before the signal starts.
    int decode(int offset, int len) { return ZEVA_audmgr_speex_decode(dec, out(), filled(), offset, len, ab); }
};

// Same ownership as the Speex fixture. At a rate CELT does not support, enc and dec are null, so a
// test must check them before use, and the destructor hands those nulls to the delete functions.
struct Celt {
    ZEVA_celtenc *enc;
    ZEVA_celtdec *dec;
    ZEVA_abuf *ab;
    explicit Celt(int srate)
        : enc(ZEVA_celtenc_new(10, 8, srate)), dec(ZEVA_celtdec_new(8, srate)), ab(ZEVA_abuf_new(srate))
    {
    }
    ~Celt()
    {
        ZEVA_celtenc_delete(enc);
        ZEVA_celtdec_delete(dec);
        ZEVA_abuf_delete(ab);
    }
    const unsigned char *out() const { return ZEVA_audmgr_celt_encode_compressed(enc); }
    int filled() const { return ZEVA_audmgr_celt_encode_compressed_filled(enc); }
    int decode(int offset, int len) { return ZEVA_audmgr_celt_decode(dec, out(), filled(), offset, len, ab); }
};

} // namespace

TEST(SpeexCodec, FramesAndDelaysPerMode)
{
    // Each mode's frame lasts 20 ms: 160 / 8000 = 320 / 16000 = 640 / 32000. Only the narrowband
    // mode reports subframes and an LPC order; the others give 0 for both.
    struct {
        int codec, srate, frame, delay, sub, order;
    } cases[] = {{2, 8000, 160, 80, 4, 10}, {1, 16000, 320, 223, 0, 0}, {3, 32000, 640, 509, 0, 0},
                 {7, 32000, 640, 509, 0, 0}};
    for (auto c : cases) {
        Speex s(c.codec, c.srate);
        ASSERT_NE(s.enc, nullptr);
        ASSERT_NE(s.dec, nullptr);
        EXPECT_EQ(s.enc->frame_size, c.frame) << c.codec;
        EXPECT_EQ(s.dec->frame_size, c.frame);
        EXPECT_EQ(ZEVA_speex_frame_size(c.codec), c.frame);
        EXPECT_EQ(ZEVA_speex_delay(c.codec), c.delay);
        EXPECT_EQ(ZEVA_speex_nbsubframes(s.dec), c.sub);
        EXPECT_EQ(ZEVA_speex_lpcsize(s.dec), c.order);
        // The output starts with 2 x srate bytes, the size of one second of 16-bit samples.
        EXPECT_EQ(s.enc->out_cap, 2 * c.srate);
    }
    EXPECT_EQ(ZEVA_speexenc_new(10, 2, 0), nullptr);
    EXPECT_EQ(ZEVA_speexdec_new(2, -1), nullptr);
    EXPECT_EQ(ZEVA_speexdec_new(2, 192001), nullptr); /* a damaged image's rate */
    // Twice this rate is 2^31, one more than a 32-bit int holds, so the starting capacity could
    // not be computed.
    EXPECT_EQ(ZEVA_speexenc_new(10, 1, 1 << 30), nullptr);
    /* parameter output is for narrowband only */
    Speex wb(1, 16000);
    EXPECT_EQ(ZEVA_set_lsp(wb.dec), nullptr);
}

TEST(SpeexCodec, EveryStreamEndsWithAPaddedFrame)
{
    /* n samples at N = 160: n / N + 1 frames */
    for (int n : {0, 1, 159, 160, 960, 1000}) {
        Speex s(2, 8000);
        std::vector<int16_t> x = voiced(n, 8000);
        // The encoder takes its length in bytes, hence 2 * n. With n = 0 the call still succeeds
        // and codes one frame.
        ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), 2 * n), 1);
        std::vector<int> lens;
        ASSERT_TRUE(frames(s.out(), s.filled(), &lens)) << n;
        // A whole number of frames still gets one more: 159 samples give 1 frame, 160 give 2, 960
        // give 7.
        EXPECT_EQ((int)lens.size(), n / 160 + 1) << n;
        for (int L : lens)
            EXPECT_GT(L, 0);
        EXPECT_EQ(TEMP_speex_decode_test(s.dec, s.enc, s.ab), -80);
        // The padding is decoded too, so the output is longer than the input: 1000 samples come
        // back as 1120.
        EXPECT_EQ(s.ab->wav_sz, (n / 160 + 1) * 160);
    }
    Speex s(2, 8000);
    EXPECT_EQ(ZEVA_audmgr_speex_encode(nullptr, nullptr, 0), 0);
    EXPECT_EQ(ZEVA_audmgr_speex_encode(s.enc, nullptr, 10), 0);
    EXPECT_EQ(ZEVA_audmgr_speex_encode(s.enc, nullptr, -2), 0);
}

TEST(SpeexCodec, DecodesBitExactlyAsTheLibrary)
{
    for (int codec : {1, 2, 3}) {
        int srate = codec == 2 ? 8000 : codec == 1 ? 16000 : 32000;
        Speex s(codec, srate);
        std::vector<int16_t> x = voiced(srate, srate);
        ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), (int)(2 * x.size())), 1);
        ASSERT_EQ(s.decode(0, 0), -ZEVA_speex_delay(codec));
        /* the same stream through the library by hand */
        void *st = speex_decoder_init(speex_lib_get_mode(codec == 2 ? 0 : codec == 1 ? 1 : 2));
        spx_int32_t v = 1;
        // A bit-exact match needs the reference decoder set up like the wrapper's, so the enhancer
        // is switched on before the first frame.
        speex_decoder_ctl(st, SPEEX_SET_ENH, &v);
        v = srate;
        speex_decoder_ctl(st, SPEEX_SET_SAMPLING_RATE, &v);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<int16_t> ref, fr((size_t)s.dec->frame_size);
        std::vector<int> lens;
        ASSERT_TRUE(frames(s.out(), s.filled(), &lens));
        int pos = 0;
        for (int L : lens) {
            // The + 1 steps over the length byte, which belongs to the stream layout and not to
            // the Speex data.
            speex_bits_read_from(&bits, (char *)s.out() + pos + 1, L);
            speex_decode_int(st, &bits, fr.data());
            ref.insert(ref.end(), fr.begin(), fr.end());
            pos += 1 + L;
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(st);
        ASSERT_EQ((int)ref.size(), s.ab->wav_sz);
        EXPECT_EQ(memcmp(ref.data(), s.ab->wav, 2 * ref.size()), 0) << codec;
        /* the codec is perceptual, not waveform-matching: the level holds */
        double ex = 0, ey = 0;
        // Total energies are compared, so the codec's delay needs no alignment. The padded frame
        // makes wav longer than x, which keeps the index in range.
        for (size_t i = 0; i < x.size(); i++) {
            ex += (double)x[i] * x[i];
            ey += (double)s.ab->wav[i] * s.ab->wav[i];
        }
        // The bounds allow the level to move by about 3 dB either way.
        EXPECT_GT(ey / ex, 0.5) << codec;
        EXPECT_LT(ey / ex, 2.0) << codec;
    }
}

TEST(SpeexCodec, RangeDecodingWarmsUpAndStopsAfterTheMargin)
{
    Speex s(2, 8000);
    std::vector<int16_t> x = voiced(24000, 8000);
    ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), (int)(2 * x.size())), 1);
    ASSERT_EQ(s.decode(0, 0), -80);
    std::vector<int16_t> whole(s.ab->wav, s.ab->wav + s.ab->wav_sz);

    /* offset 16000 skips 60 frames: the requested sample is at 6480 */
    ZEVA_abuf_clear(s.ab);
    // The old decoder still holds the state of the whole decode; only a new one shows what the
    // warm-up achieves.
    ZEVA_speexdec_delete(s.dec);
    s.dec = ZEVA_speexdec_new(2, 8000);
    // 16000 / 160 = 100 frames, less 40 of warm-up, leaves 60 skipped. The output then starts at
    // 60 x 160 - 80 = 9520, and 16000 - 9520 = 6480.
    EXPECT_EQ(s.decode(16000, 0), 9520);
    EXPECT_EQ(s.ab->wav_sz, (int)whole.size() - 9600);
    /* after the warm-up the fresh decoder gives what the whole decode gave */
    EXPECT_GT(snr(whole.data() + 16080, s.ab->wav + 6480, 1600), 20.0);

    /* len 1600 stops once more than 1600 + 41 x 160 = 8160 samples are in */
    ZEVA_abuf_clear(s.ab);
    ZEVA_speexdec_delete(s.dec);
    s.dec = ZEVA_speexdec_new(2, 8000);
    EXPECT_EQ(s.decode(0, 1600), -80);
    // The stop needs more than 8160 samples. 51 frames give exactly 8160, so a 52nd is decoded: 52
    // x 160 = 8320.
    EXPECT_EQ(s.ab->wav_sz, 8320);

    /* an offset past the stream skips every frame */
    ZEVA_abuf_clear(s.ab);
    // The origin still counts the skipped frames: 151 x 160 - 80 = 24080.
    EXPECT_EQ(s.decode(1000000, 0), 24000 + 160 - 80);
    EXPECT_EQ(s.ab->wav_sz, 0);
    /* an empty stream decodes nothing */
    EXPECT_EQ(ZEVA_audmgr_speex_decode(s.dec, s.out(), 0, 0, 0, s.ab), -80);
    // A null decoder returns 0, unlike an empty stream, which returns minus the delay.
    EXPECT_EQ(ZEVA_audmgr_speex_decode(nullptr, s.out(), 10, 0, 0, s.ab), 0);
}

TEST(SpeexCodec, BufferAtAnotherRateIsSwitchedAndCleared)
{
    Speex s(2, 8000);
    std::vector<int16_t> x = voiced(500, 8000);
    ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), 1000), 1);
    ZEVA_abuf *ab = ZEVA_abuf_new(22050);
    // Gives the buffer 100 samples at the wrong rate, which must be gone after the decode: 500
    // input samples make 4 frames, and the size expected below is exactly 640.
    ZEVA_abuf_wav_extend(ab, 100);
    ab->wav_sz = 100;
    EXPECT_EQ(ZEVA_audmgr_speex_decode(s.dec, s.out(), s.filled(), 0, 0, ab), -80);
    EXPECT_EQ(ab->srate, 8000);
    EXPECT_EQ(ab->wav_sz, 4 * 160);
    /* a buffer already at the rate is appended to */
    EXPECT_EQ(ZEVA_audmgr_speex_decode(s.dec, s.out(), s.filled(), 0, 0, ab), -80);
    // The return value describes the samples added by this call, not the start of the buffer, so
    // it is -80 again although 640 samples came before them.
    EXPECT_EQ(ab->wav_sz, 8 * 160);
    ZEVA_abuf_delete(ab);
}

TEST(SpeexCodec, FrameWalkStopsAtAFrameThatDoesNotFit)
{
    Speex s(2, 8000);
    std::vector<int16_t> x = voiced(1000, 8000);
    ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), 2000), 1);
    std::vector<int> lens;
    ASSERT_TRUE(frames(s.out(), s.filled(), &lens));
    std::vector<unsigned char> b(s.out(), s.out() + s.filled());
    /* cut inside the fourth frame: three decode */
    int cut = 3 * 1 + lens[0] + lens[1] + lens[2] + 2;
    EXPECT_EQ(ZEVA_audmgr_speex_decode(s.dec, b.data(), cut, 0, 0, s.ab), -80);
    EXPECT_EQ(s.ab->wav_sz, 3 * 160);
    /* a length byte above 127 is a length, not a negative number */
    ZEVA_abuf_clear(s.ab);
    std::vector<unsigned char> big(1 + 200, 0x5a);
    big[0] = 200;
    // Here the length fits exactly, 1 + 200 bytes. The data is filler, so the test only bounds the
    // output to one frame and leaves the return value unchecked.
    ZEVA_audmgr_speex_decode(s.dec, big.data(), (int)big.size(), 0, 0, s.ab);
    EXPECT_LE(s.ab->wav_sz, 160);
    ZEVA_abuf_clear(s.ab);
    big[0] = 201; /* one byte short */
    EXPECT_EQ(ZEVA_audmgr_speex_decode(s.dec, big.data(), (int)big.size(), 0, 0, s.ab), -80);
    EXPECT_EQ(s.ab->wav_sz, 0);
}

TEST(SpeexCodec, OutputGrowsForLongRecordingsAndShrinksBack)
{
    Speex s(2, 8000);
    std::vector<int16_t> x = voiced(8000 * 12, 8000);
    ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), (int)(2 * x.size())), 1);
    // 12 seconds need more than the starting 16000 bytes, so this encode must have grown the
    // output.
    EXPECT_GT(s.filled(), 16000);
    EXPECT_GT(s.enc->out_cap, s.filled());
    // Growth goes in whole steps of 2 x srate bytes.
    EXPECT_EQ(s.enc->out_cap % 16000, 0);
    std::vector<int> lens;
    EXPECT_TRUE(frames(s.out(), s.filled(), &lens));
    EXPECT_EQ((int)lens.size(), 601);
    // 200 bytes are 100 samples, a single frame; the capacity falls back to its starting size.
    ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), 200), 1);
    EXPECT_EQ(s.enc->out_cap, 16000);
}

TEST(SpeexCodec, OutputHoldsEveryFrameAtLowRates)
{
    /* at these rates one growth step (2 x srate bytes) is shorter than a
       coded frame: the output must still grow enough for it */
    std::vector<int16_t> x = voiced(1000, 8000);
    // At rate 1 a step is 2 bytes, so one frame takes several of them.
    for (int srate : {1, 20, 100}) {
        Speex s(2, srate);
        ASSERT_NE(s.enc, nullptr) << srate;
        ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), (int)(2 * x.size())), 1) << srate;
        EXPECT_LE(s.filled(), s.enc->out_cap) << srate;
        EXPECT_EQ(s.enc->out_cap % (2 * srate), 0) << srate;
        std::vector<int> lens;
        EXPECT_TRUE(frames(s.out(), s.filled(), &lens)) << srate;
        // The frame length comes from the codec and not from the rate: 1000 / 160 + 1 = 7 at each
        // of these rates.
        EXPECT_EQ((int)lens.size(), 7) << srate;
    }
}

TEST(CeltCodec, FramesDelaysAndSupportedRates)
{
    // The size and bitrate lookups answer for unsupported rates as well, so a plausible frame size
    // does not mean that the rate can be coded.
    struct {
        int srate, frame, kbps;
        bool ok;
    } cases[] = {{48000, 960, 64, true},  {44100, 864, 58, true},  {32000, 640, 48, true},
                 {22050, 480, 36, true},  {24000, 512, 48, true},  {16000, 320, 30, false},
                 {8000, 160, 24, false},  {11025, 512, 48, false}, {12000, 512, 48, false},
                 {96000, 512, 48, false}, {0, 512, 48, false}};
    for (auto c : cases) {
        EXPECT_EQ(ZEVA_celt_frame_size(c.srate), c.frame) << c.srate;
        EXPECT_EQ(ZEVA_celt_default_kbps(c.srate), c.kbps);
        EXPECT_EQ(ZEVA_celt_rate_supported(c.srate), c.ok ? 1 : 0);
        Celt k(c.srate);
        EXPECT_EQ(k.enc != nullptr, c.ok) << c.srate;
        EXPECT_EQ(k.dec != nullptr, c.ok);
        // The codec pointers are null for these rates and must not be read below.
        if (!c.ok)
            continue;
        EXPECT_EQ(k.enc->frame_size, c.frame);
        // At 48000 Hz: 960 x 64 x 1000 / 48000 = 1280 bits, and (1280 + 4) / 8 = 160 bytes. The +
        // 4 rounds to the nearest byte.
        EXPECT_EQ(k.enc->max_bytes, (c.frame * c.kbps * 1000 / c.srate + 4) / 8);
        EXPECT_EQ(k.dec->frame_size, c.frame);
        EXPECT_EQ(k.dec->delay, c.frame / 8);
    }
    /* another codec gives an empty object that codes nothing */
    ZEVA_celtenc *e = ZEVA_celtenc_new(10, 2, 48000);
    ZEVA_celtdec *d = ZEVA_celtdec_new(0, 48000);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(e->enc, nullptr);
    EXPECT_EQ(d->dec, nullptr);
    int16_t x[4] = {};
    EXPECT_EQ(ZEVA_audmgr_celt_encode(e, x, 8), 0);
    ZEVA_abuf *ab = ZEVA_abuf_new(48000);
    // A well-formed stream of one 1-byte frame, so the 0 returned below comes from the empty
    // decoder and not from the data.
    unsigned char b[2] = {1, 0};
    EXPECT_EQ(ZEVA_audmgr_celt_decode(d, b, 2, 0, 0, ab), 0);
    EXPECT_EQ(ab->wav_sz, 0);
    ZEVA_abuf_delete(ab);
    ZEVA_celtenc_delete(e);
    ZEVA_celtdec_delete(d);
}

TEST(CeltCodec, FrameBytesAreCappedAt255)
{
    /* (960 x kbps x 1000 / 48000 + 4) / 8 bytes: 255 at 102 kbit/s */
    ZEVA_celtenc *e = ZEVA_celtenc_new_bitrate(10, 8, 48000, 102);
    ASSERT_NE(e, nullptr);
    // 960 x 102 x 1000 / 48000 = 2040, and (2040 + 4) / 8 = 255, the largest value a length byte
    // can hold.
    EXPECT_EQ(e->max_bytes, 255);
    ZEVA_celtenc_delete(e);
    // 103 kbit/s would need 258 bytes. INT_MAX / 1000 still fits an int when multiplied by 1000
    // but not once the frame size is applied; INT_MAX overflows at the first product.
    for (int kbps : {103, INT_MAX / 1000, INT_MAX, 0, -5})
        EXPECT_EQ(ZEVA_celtenc_new_bitrate(10, 8, 48000, kbps), nullptr) << kbps;
}

TEST(CeltCodec, RoundTripAtEverySupportedRate)
{
    for (int srate : {22050, 24000, 32000, 44100, 48000}) {
        Celt k(srate);
        ASSERT_NE(k.enc, nullptr);
        std::vector<int16_t> x = voiced(srate, srate);
        ASSERT_EQ(ZEVA_audmgr_celt_encode(k.enc, x.data(), (int)(2 * x.size())), 1);
        std::vector<int> lens;
        ASSERT_TRUE(frames(k.out(), k.filled(), &lens));
        int N = k.dec->frame_size, D = k.dec->delay;
        EXPECT_EQ((int)lens.size(), srate / N + 1);
        for (int L : lens)
            EXPECT_LE(L, k.enc->max_bytes);
        EXPECT_EQ(TEMP_celt_decode_test(k.dec, k.enc, k.ab), -D) << srate;
        EXPECT_EQ(k.ab->wav_sz, (int)lens.size() * N);
        /* two signals, one near full scale: 32000 Hz saturated at higher
           complexities */
        EXPECT_GT(snr(x.data(), k.ab->wav + D, srate - D), 15.0) << srate;
        std::vector<int16_t> loud = voiced(srate / 2, srate, 11000, 5);
        ZEVA_abuf_clear(k.ab);
        // A new decoder keeps the first signal's state out of the second result. The encoder is
        // kept, so this also needs each encode to start its output afresh.
        ZEVA_celtdec_delete(k.dec);
        k.dec = ZEVA_celtdec_new(8, srate);
        ASSERT_EQ(ZEVA_audmgr_celt_encode(k.enc, loud.data(), (int)(2 * loud.size())), 1);
        TEMP_celt_decode_test(k.dec, k.enc, k.ab);
        EXPECT_GT(snr(loud.data(), k.ab->wav + D, srate / 2 - D), 12.0) << srate;
    }
}

TEST(CeltCodec, RangeDecodingAt48k)
{
    Celt k(48000);
    std::vector<int16_t> x = voiced(48000 * 3, 48000);
    ASSERT_EQ(ZEVA_audmgr_celt_encode(k.enc, x.data(), (int)(2 * x.size())), 1);
    ASSERT_EQ(k.decode(0, 0), -120);
    std::vector<int16_t> whole(k.ab->wav, k.ab->wav + k.ab->wav_sz);
    /* offset 96000: 100 frames, less 20 of warm-up, skipped */
    ZEVA_celtdec_delete(k.dec);
    k.dec = ZEVA_celtdec_new(8, 48000);
    ZEVA_abuf_clear(k.ab);
    int origin = k.decode(96000, 4800);
    // 96000 / 960 = 100 frames, less 20, gives 80 skipped: 80 x 960 - 120 = 76680. Sample 96000 is
    // then at 19320 in the output.
    EXPECT_EQ(origin, 80 * 960 - 120);
    /* stops past 4800 + 21 frames */
    EXPECT_EQ(k.ab->wav_sz, (4800 + 21 * 960) / 960 * 960 + 960);
    EXPECT_GT(snr(whole.data() + 96000 + 120, k.ab->wav + 96000 - origin, 4800), 20.0);
}

TEST(CeltCodec, DamagedStreamsEndDecoding)
{
    Celt k(48000);
    std::vector<int16_t> x = voiced(4800, 48000);
    ASSERT_EQ(ZEVA_audmgr_celt_encode(k.enc, x.data(), (int)(2 * x.size())), 1);
    std::vector<unsigned char> b(k.out(), k.out() + k.filled());
    /* cut short inside the last frame */
    EXPECT_EQ(ZEVA_audmgr_celt_decode(k.dec, b.data(), (int)b.size() - 1, 0, 0, k.ab), -120);
    // 4800 samples code to 5 + 1 frames; the last is one byte short and is dropped whole.
    EXPECT_EQ(k.ab->wav_sz, 5 * 960);
    /* frames of every length and content keep the decoder in bounds */
    ZEVA_abuf_clear(k.ab);
    std::vector<unsigned char> junk;
    // A fixed seed gives the same bytes on every run. The top byte is taken below because the low
    // bits of such a generator repeat after short periods.
    uint32_t seed = 9;
    // Covers each length the length byte can express, including a frame with no data.
    for (int L = 0; L < 256; L++) {
        junk.push_back((unsigned char)L);
        for (int i = 0; i < L; i++) {
            seed = seed * 1103515245u + 12345u;
            junk.push_back((unsigned char)(seed >> 24));
        }
    }
    ZEVA_audmgr_celt_decode(k.dec, junk.data(), (int)junk.size(), 0, 0, k.ab);
    // How many of these frames decode is left open; the output must only be whole frames and no
    // more than one per coded frame.
    EXPECT_LE(k.ab->wav_sz, 256 * 960);
    EXPECT_EQ(k.ab->wav_sz % 960, 0);
}

#include "audio/lsp_estimate.h"

TEST(SpeexLspMode, ResynthesisFromTheHandedOutLspsGivesTheDecodedSignal)
{
    Speex s(2, 8000);
    std::vector<int16_t> x = voiced(8000, 8000);
    for (size_t i = 4000; i < 4800; i++)
        x[i] = 0; /* a silent stretch too */
    ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), (int)(2 * x.size())), 1);
    // Switches the decoder to parameter output, so it has to come before the decode.
    ASSERT_NE(ZEVA_set_lsp(s.dec), nullptr);
    ASSERT_EQ(s.decode(0, 0), -80);
    // 51 frames of K = 4 subframes, each of S = 40 samples with a row of P = 10 LSPs: 204
    // subframes, 203 rows.
    const int F = 8000 / 160 + 1, K = 4, P = 10, S = 40;
    EXPECT_EQ(s.ab->wav_sz, 0); /* no samples in this mode */
    ASSERT_EQ(ZUTA_floatarray_sz(s.ab->exc), F * 160);
    /* one row per subframe, the last dropped */
    ASSERT_EQ(ZUTA_floatarray_sz(s.ab->lsps), (F * K - 1) * P);
    ASSERT_EQ(ZUTA_intarray_sz(s.ab->framesizes), F * K);
    // The entries are running end positions in samples, not lengths: 40, 80, up to 8160.
    for (int j = 0; j < F * K; j++)
        EXPECT_EQ(ZUTA_intarray_idx(s.ab->framesizes, j), (j + 1) * S) << j;
    const float *lsp = ZUTA_floatarray_idxptr(s.ab->lsps, 0);
    const float *exc = ZUTA_floatarray_idxptr(s.ab->exc, 0);
    /* the first row is the zeros before any subframe; the others ascend
       inside (0, pi) with the margin */
    for (int i = 0; i < P; i++)
        EXPECT_EQ(lsp[i], 0.0f);
    for (int r = 1; r < F * K - 1; r++)
        for (int i = 0; i < P; i++) {
            float lo = i ? lsp[r * P + i - 1] : 0.0f;
            // For the first LSP of a row the gap is measured from 0, so the margin holds at the
            // lower end too.
            ASSERT_GE(lsp[r * P + i] - lo, 0.0019f) << r << " " << i;
            ASSERT_LT(lsp[r * P + i], (float)M_PI);
        }

    /* the library's own decode with the high-pass off */
    void *st = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    spx_int32_t v = 1;
    speex_decoder_ctl(st, SPEEX_SET_ENH, &v);
    // The excitation and LSPs describe the signal before the output high-pass; left on, it would
    // make the reference differ from the resynthesis.
    v = 0;
    speex_decoder_ctl(st, SPEEX_SET_HIGHPASS, &v);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<float> ref;
    std::vector<float> fr(160);
    std::vector<int> lens;
    ASSERT_TRUE(frames(s.out(), s.filled(), &lens));
    int pos = 0;
    for (int L : lens) {
        speex_bits_read_from(&bits, (char *)s.out() + pos + 1, L);
        speex_decode(st, &bits, fr.data());
        ref.insert(ref.end(), fr.begin(), fr.end());
        pos += 1 + L;
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(st);

    /* subframe j through the engine's synthesis filter of row j + 1 (the
       rows lag by one), its memory carried on as the track renderer does */
    std::vector<float> y(S), y2(S);
    // Each of the two runs needs its own filter memory, carried from subframe to subframe; sharing
    // it would mix their outputs.
    float mem[10] = {}, a[10], mem2[10] = {}, a2[10];
    double err = 0, sig = 0, lagged_err = 0;
    // Stops at the last row, 202, which serves subframe 201. The final two subframes have no row
    // at j + 1 and are not compared.
    for (int j = 0; j + 1 < F * K - 1; j++) {
        ZEVA_lsp_to_lpc(lsp + (j + 1) * P, P, a);
        ZEVA_iir_mem(exc + j * S, a, y.data(), S, P, mem);
        /* the same with the rows taken without the lag */
        ZEVA_lsp_to_lpc(lsp + (j > 0 ? j : 1) * P, P, a2);
        ZEVA_iir_mem(exc + j * S, a2, y2.data(), S, P, mem2);
        for (int i = 0; i < S; i++) {
            double d = y[(size_t)i] - ref[(size_t)(j * S + i)];
            err += d * d;
            sig += (double)ref[(size_t)(j * S + i)] * ref[(size_t)(j * S + i)];
            double d2 = y2[i] - ref[(size_t)(j * S + i)];
            lagged_err += d2 * d2;
        }
    }
    EXPECT_LT(sqrt(err / sig), 1e-3);
    // Shows that the check above can tell the rows apart: taking row j for subframe j must give an
    // error at least ten times the limit allowed there.
    EXPECT_GT(sqrt(lagged_err / sig), 1e-2);
}

TEST(SpeexLspMode, EmptyStreamsNeverShrinkTheLspsBelowZero)
{
    Speex s(2, 8000);
    ASSERT_NE(ZEVA_set_lsp(s.dec), nullptr);
    EXPECT_EQ(s.ab->lsps != nullptr, true);
    unsigned char none[1] = {0};
    EXPECT_EQ(ZEVA_audmgr_speex_decode(s.dec, none, 0, 0, 0, s.ab), -80);
    EXPECT_EQ(ZUTA_floatarray_sz(s.ab->lsps), 0);
    // Ten values make one row. The empty stream adds none, so dropping the last row must stop at a
    // size of 0.
    for (int i = 0; i < 10; i++)
        ZUTA_floatarray_add(s.ab->lsps, -1.0f);
    EXPECT_EQ(ZEVA_audmgr_speex_decode(s.dec, none, 0, 0, 0, s.ab), -80);
    EXPECT_EQ(ZUTA_floatarray_sz(s.ab->lsps), 0);
    /* a buffer without lsps gets the excitation only */
    ZUTA_floatarray_delete(s.ab->lsps);
    // The pointer is cleared after the delete so that neither the decode nor the fixture's
    // destructor uses the freed array.
    s.ab->lsps = nullptr;
    std::vector<int16_t> x = voiced(800, 8000);
    ASSERT_EQ(ZEVA_audmgr_speex_encode(s.enc, x.data(), 1600), 1);
    EXPECT_EQ(s.decode(0, 0), -80);
    EXPECT_EQ(ZUTA_floatarray_sz(s.ab->exc), 6 * 160);
    // Frame positions go with the LSP rows: without an lsps array none are recorded, while the
    // excitation still has 800 / 160 + 1 = 6 frames.
    EXPECT_EQ(ZUTA_intarray_sz(s.ab->framesizes), 0);
}

TEST(SpeexLspMode, LpcLspConversionsInvertEachOther)
{
    /* a stable order-10 polynomial from a known signal, through the LSP
       search of the analysis and back */
    std::vector<int16_t> x = voiced(320, 8000);
    // Order 10 needs 11 autocorrelation lags, 0 to 10, but only 10 coefficients, since the leading
    // 1 of A(z) is not stored.
    float xs[320], r[11], a[10], l[10], back[10];
    for (int i = 0; i < 320; i++)
        xs[i] = x[(size_t)i];
    ZEVA_autocorr(xs, r, 11, 320);
    // Raising lag 0 by 0.01 % acts like a faint noise floor and keeps the recursion well
    // conditioned.
    r[0] *= 1.0001f;
    EXPECT_GT(ZEVA_levinson(a, r, 10), 0.0f);
    // The return value is the number of LSPs found; fewer than 10 would leave part of l unset for
    // the conversion back.
    ASSERT_EQ(ZEVA_lspest_lpc_to_lsp(a, 10, l), 10);
    for (int i = 1; i < 10; i++)
        EXPECT_GT(l[i], l[i - 1]);
    ZEVA_lsp_to_lpc(l, 10, back);
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(back[i], a[i], 1e-3) << i;
    /* A(z) = 1: the LSPs are k pi / 11 */
    float one[10] = {};
    // With A(z) = 1 the two LSP polynomials are 1 + z^-11 and 1 - z^-11, whose roots lie evenly on
    // the unit circle; the first LSP is pi / 11, about 0.2856.
    ASSERT_EQ(ZEVA_lspest_lpc_to_lsp(one, 10, l), 10);
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(l[i], M_PI * (i + 1) / 11, 1e-5);
    /* a zero signal leaves A(z) = 1 */
    float z[11] = {};
    // Lag 0 is the recursion's divisor, so zero energy needs its own path. a still holds the
    // earlier coefficients, so the zeros below must be written by this call.
    EXPECT_EQ(ZEVA_levinson(a, z, 10), 0.0f);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[5], 0.0f);
}
