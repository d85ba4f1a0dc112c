/*
 * Checks that sample buffers reach WAVE, G.711 and AIFF files in the right layout and come back
 * unchanged, together with their transcriptions. Most tests build a buffer from a sample list,
 * save it, look at the raw bytes at fixed header offsets and load the file again. Refusal tests
 * change a few bytes of a good file and compare the return value and the message. The messages go
 * to standard output, so capturing has to start before the call and end right after it. File tests
 * share a fixture that gives each one a fresh directory, so file names may repeat between tests.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio/abuf.h"
#include "audio/ieee.h"
#include "audio/waveio.h"
#include "zuta/array.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Deletes the buffer at the end of the scope, also when an ASSERT leaves the test early. It must
// not be copied, since both copies would delete the same buffer.
struct AbufPtr {
    ZEVA_abuf *p;
    explicit AbufPtr(ZEVA_abuf *q = nullptr) : p(q) {}
    ~AbufPtr() { ZEVA_abuf_delete(p); }
    ZEVA_abuf *operator->() const { return p; }
    // Lets the wrapper be passed straight to the library calls, which take a plain pointer.
    operator ZEVA_abuf *() const { return p; }
};

// Builds a buffer holding exactly the given samples. Extending only makes room, so the sample
// count is set by hand afterwards.
ZEVA_abuf *make(int srate, std::vector<int16_t> s)
{
    ZEVA_abuf *ab = ZEVA_abuf_new(srate);
    ZEVA_abuf_wav_extend(ab, (int)s.size());
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!s.empty())
        memcpy(ab->wav, s.data(), 2 * s.size());
    ab->wav_sz = (int)s.size();
    return ab;
}

// Repeatable samples that rise by 131 * k and wrap inside -30000 to 29999. Another k gives a
// distinguishable signal: ramp(3, 7) is -30000, -29083, -28166.
std::vector<int16_t> ramp(int n, int k = 1)
{
    std::vector<int16_t> v((size_t)n);
    for (int i = 0; i < n; i++)
        v[(size_t)i] = (int16_t)((i * 131 * k) % 60000 - 30000);
    return v;
}

// A missing file reads as empty, so a caller that must tell the two apart has to check separately.
Bytes slurp(const std::string &path)
{
    Bytes b;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return b;
    // An int, so that the byte 0xFF isn't taken for EOF.
    int c;
    while ((c = fgetc(f)) != EOF)
        b.push_back((unsigned char)c);
    fclose(f);
    return b;
}

// Replaces the whole file. It returns void because ASSERT_NE needs it.
void spit(const std::string &path, const Bytes &b)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty())
        fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

std::string slurp_text(const std::string &path)
{
    Bytes b = slurp(path);
    return std::string(b.begin(), b.end());
}

// The top byte is made unsigned before the shift, since 0x80 or more shifted by 24 doesn't fit an
// int. There is no bounds check: at + 3 must lie inside b.
uint32_t le32(const Bytes &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint32_t le16(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8; }
// Big-endian counterpart, for AIFF fields.
uint32_t be32(const Bytes &b, size_t at)
{
    return (uint32_t)b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Gives each test its own directory and removes it with its contents afterwards, also when the
// test fails.
class WaveFiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a literal pointer.
        char tmpl[] = "/tmp/quil_waveio_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // The negation uses the result of system, as a plain cast to void doesn't silence the
    // unused-result warning in some compilers.
    void TearDown() override { (void)!system(("rm -rf " + dir).c_str()); }
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

} // namespace

// Three samples make 44 header bytes + 6 = 50. The RIFF size leaves out its own first 8 bytes,
// which gives 42, or 0x2a.
TEST_F(WaveFiles, MonoHeaderAndRoundTrip)
{
    AbufPtr a(make(16000, {1, -2, 3}));
    ASSERT_EQ(ZEVA_riff_save(a, path("a.wav").c_str()), 1);
    Bytes f = slurp(path("a.wav"));
    ASSERT_EQ(f.size(), 50u);
    // The length is passed explicitly because the size field holds zero bytes that would end the
    // string early.
    EXPECT_EQ(std::string(f.begin(), f.begin() + 16), std::string("RIFF\x2a\0\0\0WAVEfmt ", 16));
    EXPECT_EQ(le32(f, 4), 42u);
    EXPECT_EQ(le32(f, 16), 16u);
    EXPECT_EQ(le16(f, 20), 1u);
    EXPECT_EQ(le16(f, 22), 1u);
    EXPECT_EQ(le32(f, 24), 16000u);
    // Bytes per second: 16000 samples of 2 bytes.
    EXPECT_EQ(le32(f, 28), 32000u);
    EXPECT_EQ(le16(f, 32), 2u);
    EXPECT_EQ(le16(f, 34), 16u);
    EXPECT_EQ(le32(f, 40), 6u);
    // The second sample starts at 44 + 2. -2 is 0xFFFE, stored with the low byte first.
    EXPECT_EQ(f[46], 0xFE);
    EXPECT_EQ(f[47], 0xFF);

    std::vector<int16_t> s = ramp(1001);
    AbufPtr b(make(22050, s));
    ASSERT_EQ(ZEVA_riff_save(b, path("b.wav").c_str()), 1);
    AbufPtr back(ZEVA_riff_load(path("b.wav").c_str()));
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(back->srate, 22050);
    ASSERT_EQ(back->wav_sz, 1001);
    EXPECT_EQ(memcmp(back->wav, s.data(), 2 * s.size()), 0);

    // an empty buffer is a valid, empty file
    AbufPtr e(ZEVA_abuf_new(8000));
    ASSERT_EQ(ZEVA_riff_save(e, path("e.wav").c_str()), 1);
    AbufPtr eb(ZEVA_riff_load(path("e.wav").c_str()));
    ASSERT_NE(eb.p, nullptr);
    EXPECT_EQ(eb->wav_sz, 0);
}

// The file has as many frames as the longer channel, and the shorter one is filled up with zeros.
// Five frames of two 2-byte samples make 20 data bytes, 4 to a frame and 64000 a second.
TEST_F(WaveFiles, StereoPadsTheShorterChannel)
{
    AbufPtr l(make(16000, {1, 2, 3}));
    AbufPtr r(make(16000, {-1, -2, -3, -4, -5}));
    ZUTA_fixedbuf *fb = ZEVA_riff_buffer_stereo(l, r);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->size, 44u + 20);
    // Copied out because the fixed buffer is freed on the next line.
    Bytes f(fb->bytes, fb->bytes + fb->size);
    ZUTA_fixedbuf_delete(fb);
    EXPECT_EQ(le16(f, 22), 2u);
    EXPECT_EQ(le32(f, 28), 64000u);
    EXPECT_EQ(le16(f, 32), 4u);
    EXPECT_EQ(le32(f, 40), 20u);
    spit(path("s.wav"), f);

    ZEVA_abuf *lb = nullptr, *rb = nullptr;
    ASSERT_EQ(ZEVA_riff_load_stereo(path("s.wav").c_str(), &lb, &rb, 0), 1);
    // The load hands over two buffers, so they are wrapped before a later ASSERT can return.
    AbufPtr lk(lb), rk(rb);
    ASSERT_EQ(lb->wav_sz, 5);
    ASSERT_EQ(rb->wav_sz, 5);
    EXPECT_EQ(std::vector<int16_t>(lb->wav, lb->wav + 5), (std::vector<int16_t>{1, 2, 3, 0, 0}));
    EXPECT_EQ(std::vector<int16_t>(rb->wav, rb->wav + 5), (std::vector<int16_t>{-1, -2, -3, -4, -5}));
    AbufPtr right(ZEVA_riff_load_right(path("s.wav").c_str()));
    EXPECT_EQ(ZEVA_abuf_wav(right, 4), -5);
    AbufPtr left(ZEVA_riff_load_left(path("s.wav").c_str()));
    EXPECT_EQ(ZEVA_abuf_wav(left, 1), 2);
    // The plain loader mixes stereo down to mono: sample 1 is (2 + -2) / 2 = 0, and sample 4 is (0
    // + -5) / 2.
    AbufPtr mixed(ZEVA_riff_load(path("s.wav").c_str()));
    EXPECT_EQ(ZEVA_abuf_wav(mixed, 1), 0);
    EXPECT_EQ(ZEVA_abuf_wav(mixed, 4), -2); // -5 / 2 rounds toward zero

    AbufPtr other(make(8000, {1}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZEVA_riff_buffer_stereo(l, other), nullptr);
    EXPECT_EQ(ZEVA_riff_buffer_stereo(nullptr, r), nullptr);
    EXPECT_EQ(ZEVA_riff_save_stereo(l, other, path("x.wav").c_str()), 0);
    // Three calls give four messages: when the stereo save cannot build its data, it reports the
    // rates and then also the file. The messages have no line ends, so they run together.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Both buffers must have the same sample rate"
              "Must have at least one channel"
              "Both buffers must have the same sample rate"
              "Could not open file : " + path("x.wav"));
    // slurp gives nothing for a missing file and for an empty one, so either outcome passes.
    EXPECT_TRUE(slurp(path("x.wav")).empty());
}

// 30000 + 30000 doesn't fit 16 bits. A sum wrapped to -5536 would give -2768 instead of 30000. The
// middle sample, -3 / 2, gives -1 because division drops the fraction.
TEST_F(WaveFiles, MixingAveragesInThirtyTwoBits)
{
    AbufPtr l(make(16000, {30000, -3, 32767}));
    AbufPtr r(make(16000, {30000, 0, 32767}));
    ASSERT_EQ(ZEVA_riff_save_stereo(l, r, path("m.wav").c_str()), 1);
    AbufPtr m(ZEVA_riff_load(path("m.wav").c_str()));
    ASSERT_NE(m.p, nullptr);
    EXPECT_EQ(ZEVA_abuf_wav(m, 0), 30000);
    EXPECT_EQ(ZEVA_abuf_wav(m, 1), -1);
    EXPECT_EQ(ZEVA_abuf_wav(m, 2), 32767);
}

// The format chunk is 18 bytes here and a fact chunk with the sample count follows, so the data
// starts at 12 + 26 + 12 + 8 = 58. Ten one-byte samples make 68 bytes in all and a RIFF size of
// 60.
TEST_F(WaveFiles, G711Files)
{
    std::vector<int16_t> s = ramp(10);
    AbufPtr a(make(8000, s));
    for (int ulaw = 0; ulaw < 2; ulaw++) {
        std::string p = path(ulaw ? "u.wav" : "a.wav");
        ASSERT_EQ(ZEVA_riff_law_save(a, p.c_str(), ulaw), 1);
        Bytes f = slurp(p);
        ASSERT_EQ(f.size(), 68u);
        EXPECT_EQ(le32(f, 4), 60u);
        EXPECT_EQ(le32(f, 16), 18u);
        // Format tags of the WAVE standard: 7 for mu-law, 6 for A-law.
        EXPECT_EQ(le16(f, 20), ulaw ? 7u : 6u);
        EXPECT_EQ(le32(f, 24), 8000u);
        EXPECT_EQ(le32(f, 28), 8000u);
        EXPECT_EQ(le16(f, 34), 8u);
        EXPECT_EQ(le16(f, 36), 0u);
        EXPECT_EQ(std::string(f.begin() + 38, f.begin() + 42), "fact");
        EXPECT_EQ(le32(f, 46), 10u);
        EXPECT_EQ(std::string(f.begin() + 50, f.begin() + 54), "data");
        EXPECT_EQ(le32(f, 54), 10u);
        // samples come back through the expansion tables
        int16_t *dec = ulaw ? ZEVA_abuf_ulaw2short(&f[58], 10) : ZEVA_abuf_alaw2short(&f[58], 10);
        for (int i = 0; i < 10; i++) {
            unsigned char c = ulaw ? ZEVA_abuf_ulaw_sample(s[(size_t)i]) : ZEVA_abuf_alaw_sample(s[(size_t)i]);
            EXPECT_EQ(f[58 + (size_t)i], c);
            // The companding steps grow with loudness, so a decoded sample is close to the
            // original but not equal to it.
            EXPECT_NEAR(dec[i], s[(size_t)i], 1024);
        }
        // The expanded samples belong to the caller.
        ZUTA_free(dec);
        // the 16-bit reader refuses them
        testing::internal::CaptureStdout();
        EXPECT_EQ(ZEVA_riff_load(p.c_str()), nullptr);
        // A refused file gives no buffer back, so there is nothing to delete here.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can only load 16 bit waves.");
    }
}

// These are the 80-bit numbers AIFF uses for its sample rate: a sign and 15 exponent bits, then 64
// mantissa bits with the leading 1 written out. 16000 is 1.953125 * 2^13, so the exponent is 16383
// + 13 = 0x400C and the mantissa starts with 0xFA.
TEST(WaveIeee, ExtendedNumbers)
{
    unsigned char b[10];
    ConvertToIeeeExtended(b, 16000);
    const unsigned char want[10] = {0x40, 0x0C, 0xFA, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(b, want, 10), 0);
    // A 64-bit mantissa holds the 53 bits of a double, so exact equality is right, even for
    // 4.9e-324, the smallest double above zero.
    for (double v : {16000.0, 44100.0, 8000.0, 0.5, 1.0, -3.25, 1e300, 4.9e-324, 123456789.125}) {
        ConvertToIeeeExtended(b, v);
        EXPECT_EQ(ConvertFromIeeeExtended(b), v) << v;
    }
    ConvertToIeeeExtended(b, 0.0);
    for (unsigned char c : b)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(ConvertFromIeeeExtended(b), 0.0);
    ConvertToIeeeExtended(b, -INFINITY);
    // The sign bit and the largest exponent with an empty mantissa.
    const unsigned char ninf[10] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(b, ninf, 10), 0);
    EXPECT_EQ(ConvertFromIeeeExtended(b), -INFINITY);
    ConvertToIeeeExtended(b, NAN);
    // NaN isn't preserved: it comes back as positive infinity.
    EXPECT_EQ(ConvertFromIeeeExtended(b), INFINITY);
    // beyond a double's range: infinity, not garbage
    const unsigned char big[10] = {0x7F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ConvertFromIeeeExtended(big), INFINITY);
}

// The header takes 54 bytes, so five samples make 64, and the FORM size leaves out the first 8.
// Numbers are big-endian, unlike in the WAVE tests.
TEST_F(WaveFiles, AiffFile)
{
    std::vector<int16_t> s = ramp(5);
    AbufPtr a(make(16000, s));
    ASSERT_EQ(ZEVA_aiff_save(a, path("a.aiff").c_str()), 1);
    Bytes f = slurp(path("a.aiff"));
    ASSERT_EQ(f.size(), 64u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "FORM");
    EXPECT_EQ(be32(f, 4), 56u);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "AIFFCOMM");
    EXPECT_EQ(be32(f, 16), 18u);
    EXPECT_EQ(be32(f, 22), 5u);
    const unsigned char rate[10] = {0x40, 0x0C, 0xFA, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(&f[28], rate, 10), 0);
    EXPECT_EQ(std::string(f.begin() + 38, f.begin() + 42), "SSND");
    // The sound chunk counts its 8 bytes of offset and block size as well as the 10 of samples.
    EXPECT_EQ(be32(f, 42), 18u);
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ((int16_t)(f[54 + 2 * i] << 8 | f[55 + 2 * i]), s[i]);

    // appending grows all three counts
    std::vector<int16_t> more = ramp(3, 7);
    AbufPtr m(make(16000, more));
    ASSERT_EQ(ZEVA_aiff_append(m, path("a.aiff").c_str()), 1);
    // Three more samples add 6 bytes to the FORM size and to the sound chunk, 56 to 62 and 18 to
    // 24, while the frame count goes from 5 to 8. A reader would miss the new samples if one of
    // these stayed behind.
    f = slurp(path("a.aiff"));
    ASSERT_EQ(f.size(), 70u);
    EXPECT_EQ(be32(f, 4), 62u);
    EXPECT_EQ(be32(f, 22), 8u);
    EXPECT_EQ(be32(f, 42), 24u);
    EXPECT_EQ((int16_t)(f[68] << 8 | f[69]), more[2]);

    // a missing file is written as new
    ASSERT_EQ(ZEVA_aiff_append(m, path("new.aiff").c_str()), 1);
    EXPECT_EQ(slurp(path("new.aiff")).size(), 60u);
}

// 44 + 400 + 200 bytes make 644, so the data size becomes 600 and the RIFF size 636.
TEST_F(WaveFiles, AppendToWave)
{
    AbufPtr a(make(16000, ramp(200)));
    ASSERT_EQ(ZEVA_riff_save(a, path("a.wav").c_str()), 1);
    std::vector<int16_t> s = ramp(100, 3);
    AbufPtr b(make(16000, s));
    ASSERT_EQ(ZEVA_riff_append(b, path("a.wav").c_str()), 1);
    Bytes f = slurp(path("a.wav"));
    EXPECT_EQ(f.size(), 644u);
    EXPECT_EQ(le32(f, 40), 600u);
    EXPECT_EQ(le32(f, 4), 636u);
    AbufPtr back(ZEVA_riff_load(path("a.wav").c_str()));
    ASSERT_EQ(back->wav_sz, 300);
    EXPECT_EQ(memcmp(back->wav, a->wav, 400), 0);
    // The pointer moves by 200 samples, while the last argument counts bytes: 200 bytes are the
    // 100 new samples.
    EXPECT_EQ(memcmp(back->wav + 200, s.data(), 200), 0);

    // a missing file is written as new
    ASSERT_EQ(ZEVA_riff_append(b, path("n.wav").c_str()), 1);
    AbufPtr n(ZEVA_riff_load(path("n.wav").c_str()));
    EXPECT_EQ(n->wav_sz, 100);
}

// Refusals leave the file as it was, byte for byte.
TEST_F(WaveFiles, AppendRefusesOtherFiles)
{
    AbufPtr mono(make(16000, ramp(20)));
    AbufPtr other_rate(make(8000, ramp(20)));
    ASSERT_EQ(ZEVA_riff_save(mono, path("mono.wav").c_str()), 1);
    ASSERT_EQ(ZEVA_riff_save_stereo(mono, mono, path("st.wav").c_str()), 1);
    Bytes wav = slurp(path("mono.wav"));

    Bytes eight = wav; // same layout, 8-bit samples
    eight[34] = 8;
    // The bytes per frame have to agree with 8-bit samples, so that the sample size is the one
    // thing being refused.
    eight[32] = 1;
    Bytes trailing = wav; // a chunk after the data
    for (char c : std::string("LIST\4\0\0\0abcd"))
        trailing.push_back((unsigned char)c);
    // The added chunk has an 8-byte header and 4 bytes of content. The RIFF size is raised with
    // it, so the file is consistent but the data is no longer at its end, where new samples would
    // have to go.
    trailing[4] += 12;
    Bytes lying = wav; // data size beyond the file
    // Claims 42 data bytes where the file holds 40.
    lying[40] += 2;
    lying[4] += 2;
    Bytes foreign(wav.size(), 'z');
    Bytes shortfile(wav.begin(), wav.begin() + 30);
    Bytes floatfmt = wav; // format tag 3
    floatfmt[20] = 3;

    struct Case {
        const char *name;
        Bytes bytes;
        // The buffer varies too, since a rate mismatch needs a good file and a different buffer.
        const ZEVA_abuf *ab;
        std::string msg;
    } cases[] = {
        {"st.wav", slurp(path("st.wav")), mono, "Can only append to 1 channel waves."},
        {"rate.wav", wav, other_rate, "Sample rates differ file: 16000 buffer 8000\n"},
        {"eight.wav", eight, mono, "Can only append to 16 bit waves."},
        {"trailing.wav", trailing, mono, "Can only append to canonical files."},
        {"lying.wav", lying, mono, "Can only append to canonical files."},
        {"foreign.wav", foreign, mono, "Can only append to canonical files."},
        {"short.wav", shortfile, mono, "Can only append to canonical files."},
        {"float.wav", floatfmt, mono, "Can only append to canonical files."},
    };
    for (const Case &c : cases) {
        // Writes the altered file, and the last check below compares it with the same bytes after
        // the refused append.
        spit(path(c.name), c.bytes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ZEVA_riff_append(c.ab, path(c.name).c_str()), 0) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.msg) << c.name;
        EXPECT_EQ(slurp(path(c.name)), c.bytes) << c.name;
    }

    ASSERT_EQ(ZEVA_aiff_save(mono, path("a.aiff").c_str()), 1);
    Bytes aiff = slurp(path("a.aiff"));
    Bytes stereo_aiff = aiff;
    // The low byte of the channel count; 27 below is that of the sample size and 53 that of the
    // block size.
    stereo_aiff[21] = 2;
    Bytes eight_aiff = aiff;
    eight_aiff[27] = 8;
    Bytes odd_aiff = aiff; // a block size is not this file's layout
    odd_aiff[53] = 4;
    Bytes inf_rate = aiff;
    // With the next line this sets the largest exponent, which reads as infinity. The message
    // shows the rate limited to 2147483647, the largest int.
    inf_rate[28] = 0x7F;
    inf_rate[29] = 0xFF;
    struct Case aiff_cases[] = {
        {"st.aiff", stereo_aiff, mono, "Can only append to 1 channel waves."},
        {"eight.aiff", eight_aiff, mono, "Can only append to 16 bit waves."},
        {"rate.aiff", aiff, other_rate, "Sample rates differ file: 16000 buffer 8000\n"},
        {"inf.aiff", inf_rate, mono, "Sample rates differ file: 2147483647 buffer 16000\n"},
        {"odd.aiff", odd_aiff, mono, "Can only append to canonical files."},
        {"wave.aiff", wav, mono, "Can only append to canonical files."},
        {"cut.aiff", Bytes(aiff.begin(), aiff.end() - 2), mono, "Can only append to canonical files."},
    };
    for (const Case &c : aiff_cases) {
        spit(path(c.name), c.bytes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ZEVA_aiff_append(c.ab, path(c.name).c_str()), 0) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.msg) << c.name;
        EXPECT_EQ(slurp(path(c.name)), c.bytes) << c.name;
    }
}

TEST_F(WaveFiles, LoadRefusesDamagedFiles)
{
    AbufPtr mono(make(16000, ramp(20)));
    ASSERT_EQ(ZEVA_riff_save(mono, path("mono.wav").c_str()), 1);
    Bytes wav = slurp(path("mono.wav"));
    Bytes cut(wav.begin(), wav.end() - 1);
    Bytes lying = wav;
    // The second byte of the data size: 40 becomes 40 + 0x7F00 = 32552 in a file of 84 bytes.
    lying[41] = 0x7F; // data size far beyond the file
    Bytes three = wav;
    three[22] = 3;
    Bytes zero_rate = wav;
    memset(&zero_rate[24], 0, 4);
    // one byte made a rate of 2^31 - 1, and buffers grow by seconds of it
    Bytes huge_rate = wav, low_rate = wav;
    huge_rate[27] = 0x7F;
    // 999 with the low byte first (0x03E7), a rate that is refused as too low.
    const unsigned char r999[4] = {0xE7, 0x03, 0, 0};
    memcpy(&low_rate[24], r999, 4);
    struct Case {
        const char *name;
        Bytes bytes;
        std::string msg;
    } cases[] = {
        {"cut.wav", cut, "Can only load canonical PCM waves."},
        {"lying.wav", lying, "Can only load canonical PCM waves."},
        {"hdr.wav", Bytes(wav.begin(), wav.begin() + 43), "Can only load canonical PCM waves."},
        {"empty.wav", Bytes(), "Can only load canonical PCM waves."},
        {"three.wav", three, "Can only load mono or stereo channel waves."},
        {"rate.wav", zero_rate, "Can only load canonical PCM waves."},
        {"huge.wav", huge_rate, "Can only load canonical PCM waves."},
        {"low.wav", low_rate, "Can only load canonical PCM waves."},
    };
    for (const Case &c : cases) {
        spit(path(c.name), c.bytes);
        // Both start out non-null so that the checks below can show that the failed load cleared
        // them. They only borrow mono's pointer.
        ZEVA_abuf *l = mono, *r = mono;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ZEVA_riff_load_stereo(path(c.name).c_str(), &l, &r, 0), 0) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.msg) << c.name;
        EXPECT_EQ(l, nullptr);
        EXPECT_EQ(r, nullptr);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZEVA_riff_load(path("none.wav").c_str()), nullptr);
    // The file exists here; what is missing is a place to put the channels, which is reported with
    // the same message as a file that cannot be opened.
    EXPECT_EQ(ZEVA_riff_load_stereo(path("mono.wav").c_str(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not open file : " + path("none.wav") + "Could not open file : " + path("mono.wav"));
}

// Saving splits the entries by type into .lab, .wrd and .mrk files, and loading merges them again
// by time.
TEST_F(WaveFiles, TranscriptionRoundTrip)
{
    AbufPtr a(make(16000, ramp(16000)));
    // The last argument is the middle of the entry.
    auto add = [&](const char *n, int type, float s, float e) {
        ZEVA_abuf_trans_append(a, n, (int)strlen(n), type, s, e, (s + e) / 2);
    };
    add("start", ZEVA_ABUF_TRANS_MARK, 0, 0);
    add("hello", ZEVA_ABUF_TRANS_WORD, 0, 0.3f);
    add("h 2", ZEVA_ABUF_TRANS_PHONE, 0, 0.1f);
    add("e11", ZEVA_ABUF_TRANS_PHONE, 0.1f, 0.3f);
    add("m1", ZEVA_ABUF_TRANS_MARK, 0.3f, 0.3f);
    add("m2", ZEVA_ABUF_TRANS_MARK, 0.3f, 0.3f);
    add("oops", ZEVA_ABUF_TRANS_ERROR, 0.3f, 0.3f);
    add("world", ZEVA_ABUF_TRANS_WORD, 0.3f, 1.0f);
    add("w", ZEVA_ABUF_TRANS_PHONE, 0.3f, 1.0f);

    std::string wav = path("utt.wav");
    ASSERT_EQ(ZEVA_riff_save_trans(a, wav.c_str()), 1);
    // Only the name is written: "h 2" and "e11" lose their stress and syllable marks. The error
    // entry goes into none of the three files.
    EXPECT_EQ(slurp_text(path("utt.lab")), "0.000 0.100 h\n0.100 0.300 e\n0.300 1.000 w\n");
    EXPECT_EQ(slurp_text(path("utt.wrd")), "0.000 0.300 hello\n0.300 1.000 world\n");
    EXPECT_EQ(slurp_text(path("utt.mrk")), "0.000 0.000 start\n0.300 0.300 m1\n0.300 0.300 m2\n");

    AbufPtr b(ZEVA_riff_load_trans(wav.c_str(), path("utt.lab").c_str(), path("utt.wrd").c_str(),
                                   path("utt.mrk").c_str()));
    ASSERT_NE(b.p, nullptr);
    EXPECT_EQ(b->srate, 16000);
    EXPECT_EQ(b->wav_sz, 16000);
    EXPECT_EQ(memcmp(b->wav, a->wav, 32000), 0);
    // everything but the error entry comes back in the original order
    const char *names[] = {"start", "hello", "h", "e", "m1", "m2", "world", "w"};
    // 2 is a mark, 1 a word and 0 a phone. Where starts are equal, marks come first, then the
    // word, then its phones, as at 0.3 s with m1, m2, world, w. m1 and m2 keep their order in the
    // file.
    int types[] = {2, 1, 0, 0, 2, 2, 1, 0};
    ASSERT_EQ(b->trans_sz, 8);
    for (int i = 0; i < 8; i++) {
        const ZEVA_abuf_trans *t = ZEVA_abuf_get_trans(b, i);
        EXPECT_STREQ(ZEVA_abuf_trans_name(t), names[i]) << i;
        EXPECT_EQ(ZEVA_abuf_trans_type(t), types[i]) << i;
    }
    EXPECT_FLOAT_EQ(b->trans[3].start, 0.1f);
    EXPECT_FLOAT_EQ(b->trans[3].end, 0.3f);
    // The files hold no midpoint, and this loader leaves it at 0.
    EXPECT_EQ(b->trans[3].dsp->usel_mid, 0.0f);

    // a line end in a mark's name cannot start an entry of its own
    AbufPtr m(make(16000, ramp(160)));
    const char evil[] = "m\n0.000 9.000 forged\r";
    ZEVA_abuf_trans_append(m, evil, (int)strlen(evil), ZEVA_ABUF_TRANS_MARK, 0.005f, 0.005f, 0.005f);
    ASSERT_EQ(ZEVA_riff_save_trans(m, path("evil.wav").c_str()), 1);
    // The line ends come out as a backslash and a letter, so the name stays on one line.
    EXPECT_EQ(slurp_text(path("evil.mrk")), "0.005 0.005 m\\n0.000 9.000 forged\\r\n");

    // phones only without the other files
    AbufPtr c(ZEVA_riff_load_trans(wav.c_str(), path("utt.lab").c_str(), nullptr, path("nofile.mrk").c_str()));
    ASSERT_NE(c.p, nullptr);
    // The three phones h, e and w. A mark file that cannot be found is left out and doesn't fail
    // the load.
    EXPECT_EQ(c->trans_sz, 3);
    // no phone file: samples only; no wave: nothing
    AbufPtr d(ZEVA_riff_load_trans(wav.c_str(), nullptr, path("utt.wrd").c_str(), nullptr));
    ASSERT_NE(d.p, nullptr);
    // Words are not loaded without phones, even though the word file exists.
    EXPECT_EQ(d->trans_sz, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZEVA_riff_load_trans(path("none.wav").c_str(), path("utt.lab").c_str(), nullptr, nullptr), nullptr);
    testing::internal::GetCapturedStdout();
}

// The extension check is case-sensitive, and a bare ".wav" with no name before it is refused as
// well.
TEST_F(WaveFiles, SaveTransRefusals)
{
    AbufPtr a(make(16000, ramp(10)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZEVA_riff_save_trans(nullptr, path("x.wav").c_str()), 0);
    EXPECT_EQ(ZEVA_riff_save_trans(a, path("out.WAV").c_str()), 0);
    EXPECT_EQ(ZEVA_riff_save_trans(a, ".wav"), 0);
    EXPECT_EQ(ZEVA_riff_save_trans(a, path("nodir/x.wav").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Wav is NULL"
              "Filename must end with a wav extension"
              "Filename must end with a wav extension"
              "Unable to save transcription files");
    // side files can be written but the wave cannot: a failure, not a success
    ASSERT_EQ(mkdir(path("d.wav").c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZEVA_riff_save_trans(a, path("d.wav").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open file : " + path("d.wav"));
}

// Blank lines are skipped, a missing label is accepted, and a line whose times cannot be read
// stops the load with 0.
TEST_F(WaveFiles, LoadTransLines)
{
    struct Case {
        const char *text;
        int result;
        // Entries read before the bad line stay in the buffer: the third case fails on "sil 0.2
        // 0.3" but keeps the first line's entry.
        int entries;
    } cases[] = {
        {"0.1 0.2 a\n\n   \t\n0.2 0.35 b\n", 1, 2},
        {"\n\n0.1 0.2 a", 1, 1},
        {"0.1 0.2 a\nsil 0.2 0.3\n0.3 0.4 c\n", 0, 1},
        {"0.1 x a\n", 0, 0},
        {"0.1\n0.2 0.3 a\n", 0, 0},
        {"", 1, 0},
        {"0.1 0.2\n", 1, 1},
        {"0.1234 0.2 lab extra words\r\n", 1, 1},
    };
    for (const Case &c : cases) {
        std::string p = path("t.lab");
        FILE *f = fopen(p.c_str(), "wb");
        fputs(c.text, f);
        fclose(f);
        AbufPtr a(ZEVA_abuf_new(16000));
        EXPECT_EQ(ZEVA_abuf_load_trans(a, p.c_str()), c.result) << c.text;
        EXPECT_EQ(a->trans_sz, c.entries) << c.text;
    }
    std::string p = path("t.lab");
    FILE *f = fopen(p.c_str(), "wb");
    fputs("0.1234 0.2 lab extra\n0.2 0.35 b\n", f);
    fclose(f);
    AbufPtr a(ZEVA_abuf_new(16000));
    ASSERT_EQ(ZEVA_abuf_load_trans(a, p.c_str()), 1);
    EXPECT_STREQ(a->trans[0].name, "lab");
    // Times are taken to three decimals, so 0.1234 becomes 0.123. The label ends at the first
    // blank, which drops "extra".
    EXPECT_FLOAT_EQ(a->trans[0].start, 0.123f);
    EXPECT_FLOAT_EQ(a->trans[1].end, 0.35f);
    // This loader does set the midpoint: (0.2 + 0.35) / 2.
    EXPECT_FLOAT_EQ(a->trans[1].dsp->usel_mid, 0.275f);
    EXPECT_EQ(a->trans[1].type, ZEVA_ABUF_TRANS_PHONE);
    EXPECT_EQ(ZEVA_abuf_load_trans(a, path("none.lab").c_str()), 0);
}

// What is written must be what an independent reader sees.
TEST_F(WaveFiles, SoxReadsWhatIsWritten)
{
    // The test needs the external soxi tool and is skipped without it.
    if (system("command -v soxi >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soxi is not installed";
    // Runs soxi with one option and returns its output without trailing blanks and line ends.
    // Error output is included, so a failure of the tool shows up in the comparison.
    auto soxi = [](const std::string &opt, const std::string &p) {
        std::string out;
        FILE *f = popen(("soxi " + opt + " '" + p + "' 2>&1").c_str(), "r");
        char buf[256];
        while (f && fgets(buf, sizeof buf, f))
            out += buf;
        if (f)
            pclose(f);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    };
    AbufPtr a(make(16000, ramp(1234)));
    AbufPtr b(make(16000, ramp(1000)));
    ASSERT_EQ(ZEVA_riff_save(a, path("m.wav").c_str()), 1);
    ASSERT_EQ(ZEVA_riff_save_stereo(a, b, path("s.wav").c_str()), 1);
    AbufPtr c(make(8000, ramp(777)));
    ASSERT_EQ(ZEVA_riff_law_save(c, path("u.wav").c_str(), 1), 1);
    ASSERT_EQ(ZEVA_riff_law_save(c, path("a.wav").c_str(), 0), 1);
    AbufPtr d(make(44100, ramp(999)));
    ASSERT_EQ(ZEVA_aiff_save(d, path("x.aiff").c_str()), 1);
    // Appends the buffer to its own file, which doubles 999 samples to 1998. The next line brings
    // m.wav to 1234 + 1000 = 2234.
    ASSERT_EQ(ZEVA_aiff_append(d, path("x.aiff").c_str()), 1);
    ASSERT_EQ(ZEVA_riff_append(b, path("m.wav").c_str()), 1);

    struct Case {
        // Held as text because they are compared with what soxi prints. For stereo the sample
        // count is per channel, that of the longer one.
        const char *file, *rate, *samples, *channels, *encoding;
    } cases[] = {
        {"m.wav", "16000", "2234", "1", "Signed Integer PCM"},
        {"s.wav", "16000", "1234", "2", "Signed Integer PCM"},
        {"u.wav", "8000", "777", "1", "u-law"},
        {"a.wav", "8000", "777", "1", "A-law"},
        {"x.aiff", "44100", "1998", "1", "Signed Integer PCM"},
    };
    for (const Case &k : cases) {
        std::string p = path(k.file);
        EXPECT_EQ(soxi("-r", p), k.rate) << k.file;
        EXPECT_EQ(soxi("-s", p), k.samples) << k.file;
        EXPECT_EQ(soxi("-c", p), k.channels) << k.file;
        EXPECT_EQ(soxi("-e", p), k.encoding) << k.file;
    }
    EXPECT_EQ(soxi("-b", path("m.wav")), "16");
    EXPECT_EQ(soxi("-b", path("x.aiff")), "16");

    // and sox's own 16-bit mono WAVE output loads here
    std::string made = path("sox.wav");
    ASSERT_EQ(system(("sox -n -r 11025 -b 16 -c 1 -e signed-integer '" + made + "' synth 0.1 sine 440").c_str()), 0);
    AbufPtr back(ZEVA_riff_load(made.c_str()));
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(back->srate, 11025);
    // 0.1 s at 11025 Hz is 1102.5 samples, so the count is asked from soxi and not written down
    // here.
    EXPECT_EQ(std::to_string(back->wav_sz), soxi("-s", made));
}
