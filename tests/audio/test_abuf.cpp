/*
 * Checks an audio buffer that keeps 16-bit samples, timed transcription entries, a unit record for
 * phone entries and a shared pool of texts. The tests fill a buffer through put_samples and add,
 * then compare capacities, contents and pointers with figures worked out by hand. block_of writes
 * a buffer as one flat block, which the block tests read back as a view that points into those
 * bytes, so the bytes must outlive the view. Room for samples has to be reserved before they are
 * written, and the writer advances wav_sz itself. Clearing, appending, G.711 coding and the
 * printed dump are covered as well.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "audio/abuf.h"
#include "zuta/array.h"

namespace {

// Ties a buffer to the scope of a test, so it is deleted even when a failed ASSERT returns early.
// The conversion operator lets the holder be passed straight to the C functions.
struct AbufPtr {
    ZEVA_abuf *p;
    explicit AbufPtr(ZEVA_abuf *q) : p(q) {}
    ~AbufPtr() { ZEVA_abuf_delete(p); }
    ZEVA_abuf *operator->() const { return p; }
    operator ZEVA_abuf *() const { return p; }
};

// Appends n samples of a repeatable pattern from -1000 to 999; the seed shifts it so that two runs
// can be told apart. The extension leaves wav_sz alone, so the loop writes from the old end and
// wav_sz moves once the samples are in place.
void put_samples(ZEVA_abuf *ab, int n, int seed = 0)
{
    ZEVA_abuf_wav_extend(ab, n);
    for (int i = 0; i < n; i++)
        ab->wav[ab->wav_sz + i] = (int16_t)((i * 37 + seed) % 2000 - 1000);
    ab->wav_sz += n;
}

void add(ZEVA_abuf *ab, const std::string &name, int type, float s, float e)
{
    ZEVA_abuf_trans_append(ab, name.data(), (int)name.size(), type, s, e, (s + e) / 2);
}

// Writes the buffer into a block of exactly the size it reports. ZEVA_abuf_fill_data returns the
// position after its last byte, so a mismatch between sizing and writing shows here.
std::vector<char> block_of(const ZEVA_abuf *ab)
{
    // Filling with 'x' first makes a byte that was skipped while writing, such as padding, stand
    // out from a written zero.
    std::vector<char> b((size_t)ZEVA_abuf_data_sz(ab), 'x');
    char *end = ZEVA_abuf_fill_data(ab, b.data());
    EXPECT_EQ(end, b.data() + b.size());
    return b;
}

} // namespace

TEST(AbufGrowth, SamplesGrowByAtLeastTenSeconds)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    ZEVA_abuf_wav_extend(a, 100);
    EXPECT_EQ(a->wav_mem, 160000);
    for (int i = 0; i < a->wav_mem; i++)
        ASSERT_EQ(a->wav[i], 0);
    // exactly at the capacity counts as full
    ZEVA_abuf_wav_extend(a, 159999);
    // wav_sz is still 0, so 159999 stays below the capacity, whereas the 160000 that follows
    // reaches it and brings another ten-second step.
    EXPECT_EQ(a->wav_mem, 160000);
    ZEVA_abuf_wav_extend(a, 160000);
    EXPECT_EQ(a->wav_mem, 320000);

    AbufPtr b(ZEVA_abuf_new(16000));
    // A request longer than ten seconds is granted as it stands: the growth is the larger of
    // 200000 and 160000.
    ZEVA_abuf_wav_extend(b, 200000);
    EXPECT_EQ(b->wav_mem, 200000);
    EXPECT_EQ(b->wav_sz, 0);
}

TEST(AbufGrowth, ClearKeepsUpToOneMinute)
{
    // At 100 Hz a minute is 6000 samples and the ten-second step is 1000, so one request for 6000
    // sets the capacity to just that.
    AbufPtr a(ZEVA_abuf_new(100));
    put_samples(a, 6000); // capacity exactly 60 s
    a->wav_done = a->wav_mk = 5;
    add(a, "w", ZEVA_ABUF_TRANS_WORD, 0, 1);
    ZEVA_abuf_clear(a);
    EXPECT_EQ(a->wav_mem, 6000);
    EXPECT_EQ(a->wav_sz + a->wav_done + a->wav_mk + a->trans_sz, 0);
    // Sample 5 was 185 - 1000 = -815 before the clear, so a zero shows that storage which is kept
    // gets wiped too.
    EXPECT_EQ(a->wav[5], 0);
    EXPECT_EQ(a->trans_sz_type[ZEVA_ABUF_TRANS_WORD], 0);

    AbufPtr b(ZEVA_abuf_new(100));
    put_samples(b, 6001);
    ZEVA_abuf_clear(b);
    EXPECT_EQ(b->wav_mem, 0);
    EXPECT_EQ(b->wav, nullptr);
}

TEST(AbufGrowth, ClearBoundsEntriesRecordsAndPool)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    std::string longname(9000, 'n');
    add(a, longname, ZEVA_ABUF_TRANS_WORD, 0, 1);
    for (int i = 0; i < 1201; i++)
        add(a, "aa11", ZEVA_ABUF_TRANS_PHONE, 0, 1);
    // 1202 entries in steps of 300 need 1500. The 1201 phones have a record each, in steps of 200,
    // which makes 1400; the word takes none.
    EXPECT_EQ(a->trans_mem, 1500);
    EXPECT_EQ(a->dsps_mem, 1400);
    ZEVA_abuf_clear(a);
    EXPECT_EQ(a->trans_mem, 300);
    EXPECT_EQ(a->dsps_mem, 200);
    EXPECT_EQ(a->trans_char_mem, 2000);
    // refilled after a clear, the buffer is as good as new
    add(a, "b ", ZEVA_ABUF_TRANS_PHONE, 0.5f, 1);
    EXPECT_STREQ(ZEVA_abuf_trans_name(ZEVA_abuf_get_trans(a, 0)), "b ");
    EXPECT_EQ(a->trans[0].dsp, &a->dsps[0]);
}

TEST(AbufTrans, FullPhoneTextsAreSplit)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    // A phone text may end in a stress character and a syllable digit. Then name holds the part
    // before them and phone points to the text as given.
    EXPECT_EQ(ZEVA_abuf_trans_append(a, "ae11", 4, ZEVA_ABUF_TRANS_PHONE, 0.1f, 0.2f, 0.15f), 4);
    ZEVA_abuf_trans_append(a, "ae", 2, ZEVA_ABUF_TRANS_PHONE, 0.2f, 0.3f, 0.25f);
    ZEVA_abuf_trans_append(a, "t 3", 3, ZEVA_ABUF_TRANS_PHONE, 0.3f, 0.4f, 0.35f);
    ZEVA_abuf_trans_append(a, "hi12", 4, ZEVA_ABUF_TRANS_WORD, 0.3f, 0.4f, 0.35f);

    const ZEVA_abuf_trans *t0 = ZEVA_abuf_get_trans(a, 0);
    EXPECT_STREQ(t0->name, "ae");
    ASSERT_NE(t0->phone, nullptr);
    EXPECT_STREQ(t0->phone, "ae11");
    EXPECT_EQ(t0->phone, a->trans_char); // the full text lives in the pool
    // The accessors read the last two characters of the full text: stress comes back as the
    // character itself, the syllable value as the digit less one, so '1' gives 0 and '3' gives 2.
    EXPECT_EQ(ZEVA_abuf_trans_phone_stress(t0), '1');
    EXPECT_EQ(ZEVA_abuf_trans_phone_sylval(t0), 0);

    const ZEVA_abuf_trans *t1 = ZEVA_abuf_get_trans(a, 1);
    EXPECT_STREQ(t1->name, "ae");
    EXPECT_EQ(t1->phone, nullptr);
    EXPECT_EQ(ZEVA_abuf_trans_phone_stress(t1), 0);

    const ZEVA_abuf_trans *t2 = ZEVA_abuf_get_trans(a, 2);
    EXPECT_STREQ(t2->name, "t");
    EXPECT_EQ(ZEVA_abuf_trans_phone_stress(t2), ' ');
    EXPECT_EQ(ZEVA_abuf_trans_phone_sylval(t2), 2);

    // only phones are split
    EXPECT_STREQ(ZEVA_abuf_get_trans(a, 3)->name, "hi12");
    // Texts are pooled once, in full and with their NUL: ae11, ae, t 3 and hi12 take 17 bytes. The
    // shortened names add nothing.
    EXPECT_EQ(a->trans_char_sz, 5 + 3 + 4 + 5);
    EXPECT_EQ(a->trans_sz_type[ZEVA_ABUF_TRANS_PHONE], 3);
    EXPECT_EQ(a->trans_sz_type[ZEVA_ABUF_TRANS_WORD], 1);
}

TEST(AbufTrans, TimesRecordsAndOddInput)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    // A start before zero is raised to 0 both in the entry and in its record, while middle and end
    // stay as given.
    ZEVA_abuf_trans_append(a, "p", 1, ZEVA_ABUF_TRANS_PHONE, -0.5f, 0.2f, 0.1f);
    const ZEVA_abuf_trans *t = ZEVA_abuf_get_trans(a, 0);
    EXPECT_EQ(t->start, 0.0f);
    ASSERT_NE(t->dsp, nullptr);
    EXPECT_EQ(t->dsp->usel_start, 0.0f);
    EXPECT_EQ(t->dsp->usel_mid, 0.1f);
    EXPECT_EQ(t->dsp->usel_end, 0.2f);

    ZEVA_abuf_trans_append(a, "m", 1, ZEVA_ABUF_TRANS_MARK, 0, 0, 0);
    EXPECT_EQ(ZEVA_abuf_get_trans(a, 1)->dsp, nullptr);

    // A NUL inside the given length ends the text; the next text is not
    // run together with what followed the NUL.
    ZEVA_abuf_trans_append(a, "ab\0cdef", 7, ZEVA_ABUF_TRANS_WORD, 0, 0, 0);
    ZEVA_abuf_trans_append(a, "x", 1, ZEVA_ABUF_TRANS_WORD, 0, 0, 0);
    EXPECT_STREQ(ZEVA_abuf_get_trans(a, 2)->name, "ab");
    EXPECT_STREQ(ZEVA_abuf_get_trans(a, 3)->name, "x");

    // an unknown type is kept as an error entry, within the type counts
    ZEVA_abuf_trans_append(a, "e", 1, 9, 0, 0, 0);
    EXPECT_EQ(ZEVA_abuf_trans_type(ZEVA_abuf_get_trans(a, 4)), ZEVA_ABUF_TRANS_ERROR);
    EXPECT_EQ(a->trans_sz_type[ZEVA_ABUF_TRANS_ERROR], 1);
}

TEST(AbufTrans, GrowthKeepsEveryEntryAndRecord)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    // 301 entries and 201 phones are one more than a step of each, so both arrays must grow while
    // they hold data.
    for (int i = 0; i < 301; i++) {
        // The letters ab keep the number away from the end: a phone called p12 would be taken for
        // p with stress 1 and syllable digit 2. The odd-numbered phones get a real suffix.
        std::string n = "p" + std::to_string(i) + "ab" + (i % 2 && i < 201 ? "12" : "");
        add(a, n, i < 201 ? ZEVA_ABUF_TRANS_PHONE : ZEVA_ABUF_TRANS_WORD, (float)i, (float)i + 1);
    }
    EXPECT_EQ(a->trans_mem, 600);
    EXPECT_EQ(a->dsps_mem, 400);
    for (int i = 0; i < 301; i++) {
        const ZEVA_abuf_trans *t = ZEVA_abuf_get_trans(a, i);
        ASSERT_STREQ(t->name, ("p" + std::to_string(i) + "ab").c_str()) << i;
        if (i < 201) {
            // Phones come first here, so entry i owns record i. Comparing the address catches a
            // pointer still aimed at storage from before a growth.
            ASSERT_EQ(t->dsp, &a->dsps[i]);
            ASSERT_EQ(t->dsp->usel_start, (float)i);
            if (i % 2) {
                ASSERT_STREQ(t->phone, (std::string(t->name) + "12").c_str());
            }
        }
    }
}

TEST(AbufAppend, OffsetsEntriesByTheDestinationLength)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    // The destination is exactly one second long, so a start of 0.2 in the source becomes 1.2, and
    // the record's middle of 0.3 becomes 1.3.
    put_samples(a, 16000);
    AbufPtr b(ZEVA_abuf_new(16000));
    put_samples(b, 16000, 5);
    add(b, "ae11", ZEVA_ABUF_TRANS_PHONE, 0.2f, 0.4f);
    add(b, "w", ZEVA_ABUF_TRANS_WORD, 0.2f, 0.4f);
    b->trans[0].dsp->dsp_f0h1 = 3; // not carried over

    EXPECT_EQ(ZEVA_abuf_append(a, b), a.p);
    EXPECT_EQ(a->wav_sz, 32000);
    EXPECT_EQ(a->wav[16000], b->wav[0]);
    EXPECT_EQ(a->wav[31999], b->wav[15999]);
    const ZEVA_abuf_trans *t = ZEVA_abuf_get_trans(a, 0);
    EXPECT_FLOAT_EQ(t->start, 1.2f);
    EXPECT_FLOAT_EQ(t->end, 1.4f);
    EXPECT_FLOAT_EQ(t->dsp->usel_mid, 1.3f);
    EXPECT_EQ(t->dsp->dsp_f0h1, 0.0f);
    EXPECT_STREQ(t->name, "ae");
    EXPECT_STREQ(t->phone, "ae11");
    EXPECT_EQ(ZEVA_abuf_trans_type(ZEVA_abuf_get_trans(a, 1)), ZEVA_ABUF_TRANS_WORD);

    // Appending a buffer to itself reads entries that move while it appends.
    AbufPtr c(ZEVA_abuf_copy(b));
    for (int i = 0; i < 9; i++)
        ZEVA_abuf_append(c, c);
    EXPECT_EQ(c->wav_sz, 16000 * 512);
    ASSERT_EQ(c->trans_sz, 1024);
    // Nine doublings make 512 copies of one second and two entries. Entry 1022 is the phone of the
    // last copy, hence 511 + 0.2 seconds.
    EXPECT_STREQ(c->trans[1022].phone, "ae11");
    EXPECT_FLOAT_EQ(c->trans[1022].start, 511.2f);
    EXPECT_EQ(c->wav[16000 * 511 + 3], b->wav[3]);
}

TEST(AbufAccess, OutOfRangeGivesNeutralValues)
{
    AbufPtr a(ZEVA_abuf_new(8000));
    put_samples(a, 3);
    EXPECT_EQ(ZEVA_abuf_wav(a, -1), 0);
    EXPECT_EQ(ZEVA_abuf_wav(a, 3), 0);
    EXPECT_EQ(ZEVA_abuf_wav(a, 2), a->wav[2]);
    EXPECT_EQ(ZEVA_abuf_get_trans(a, 0), nullptr);
    EXPECT_STREQ(ZEVA_abuf_trans_name(nullptr), "");
    EXPECT_EQ(ZEVA_abuf_trans_type(nullptr), ZEVA_ABUF_TRANS_ERROR);
    EXPECT_EQ(ZEVA_abuf_trans_start(nullptr), -1.0f);
    EXPECT_EQ(ZEVA_abuf_trans_end(nullptr), -1.0f);
    EXPECT_EQ(ZEVA_abuf_wav_srate(a), 8000);
    EXPECT_EQ(ZEVA_abuf_wav_data(a), a->wav);
    // Deleting a null pointer is accepted, which AbufPtr needs when a constructor has refused its
    // block.
    ZEVA_abuf_delete(nullptr);

    // Five bytes make two whole samples and the odd last byte is dropped. The pairs are read low
    // byte first, giving 1 and 2.
    const char raw[6] = {1, 0, 2, 0, 3};
    AbufPtr p(ZEVA_abuf_new_pythonstr(raw, 5, 16000));
    EXPECT_EQ(ZEVA_abuf_wav_sz(p), 2);
    EXPECT_EQ(ZEVA_abuf_wav(p, 1), 2);
}

TEST(AbufG711, EncodersAndTables)
{
    // Zero and both ends of the 16-bit range pin down sign and bit inversion in the two codes.
    // -32768 matters because its magnitude does not fit in a signed 16-bit value.
    EXPECT_EQ(ZEVA_abuf_ulaw_sample(0), 0xFF);
    EXPECT_EQ(ZEVA_abuf_ulaw_sample(-32768), 0x00);
    EXPECT_EQ(ZEVA_abuf_alaw_sample(0), 0xD5);
    EXPECT_EQ(ZEVA_abuf_alaw_sample(-32768), 0x2A);
    EXPECT_EQ(ZEVA_abuf_ulaw_sample(32767), 0x80);
    EXPECT_EQ(ZEVA_abuf_alaw_sample(32767), 0xAA);

    // Every code word survives expansion and re-encoding (u-law's
    // negative zero 0x7F comes back as 0xFF).
    unsigned char all[256];
    for (int i = 0; i < 256; i++)
        all[i] = (unsigned char)i;
    int16_t *u = ZEVA_abuf_ulaw2short(all, 256);
    int16_t *a = ZEVA_abuf_alaw2short(all, 256);
    ASSERT_TRUE(u && a);
    for (int i = 0; i < 256; i++) {
        // 0x7F expands to 0, and 0 encodes as the positive zero 0xFF, so that one code cannot come
        // back.
        EXPECT_EQ(ZEVA_abuf_ulaw_sample(u[i]), i == 0x7F ? 0xFF : i) << i;
        EXPECT_EQ(ZEVA_abuf_alaw_sample(a[i]), i) << i;
    }
    EXPECT_EQ(u[0], -32124);
    // A-law has no code for zero: silence encodes as 0xD5 and expands to 8.
    EXPECT_EQ(a[0xD5], 8);
    ZUTA_free(u);
    ZUTA_free(a);

    // Quantisation error stays within half a step of the segment.
    AbufPtr ab(ZEVA_abuf_new(8000));
    put_samples(ab, 500);
    unsigned char *enc = ZEVA_abuf_ulaw(ab);
    int16_t *dec = ZEVA_abuf_ulaw2short(enc, 500);
    for (int i = 0; i < 500; i++) {
        int err = dec[i] - ab->wav[i];
        int mag = ab->wav[i] < 0 ? -ab->wav[i] : ab->wav[i];
        ASSERT_LE(err < 0 ? -err : err, mag / 16 + 8) << i;
    }
    ZUTA_free(enc);
    ZUTA_free(dec);
    EXPECT_EQ(ZEVA_abuf_ulaw2short(all, 0), nullptr);
}

TEST(AbufBlock, RoundTripThroughAView)
{
    AbufPtr a(ZEVA_abuf_new(22050));
    put_samples(a, 7); // odd: two padding bytes
    add(a, "ae11", ZEVA_ABUF_TRANS_PHONE, 0.1f, 0.2f);
    add(a, "hello", ZEVA_ABUF_TRANS_WORD, 0.1f, 0.3f);
    add(a, "b", ZEVA_ABUF_TRANS_PHONE, 0.2f, 0.3f);
    add(a, "m1", ZEVA_ABUF_TRANS_MARK, 0.3f, 0.3f);

    std::vector<char> blk = block_of(a);
    // 4 x (4 + 5) + 2 x 8 + 8 x 4 + round4(5 + 6 + 2 + 3)
    EXPECT_EQ(blk.size(), 36u + 16 + 32 + 16);
    // Five ints lead the block: samples, pool bytes, entries, phones and sampling rate. The four
    // entry types follow, which makes 36 bytes before the samples.
    int32_t head[5];
    memcpy(head, blk.data(), sizeof head);
    EXPECT_EQ(head[0], 7);
    EXPECT_EQ(head[1], 16);
    EXPECT_EQ(head[2], 4);
    EXPECT_EQ(head[3], 2);
    EXPECT_EQ(head[4], 22050);
    // Seven samples fill 14 bytes; two zero bytes after them bring the floats back to a multiple
    // of four.
    EXPECT_EQ(blk[36 + 14], 0);
    EXPECT_EQ(blk[36 + 15], 0);

    ZEVA_voice_desc d[4];
    EXPECT_EQ(ZEVA_abuf_desc_sz(a), 4);
    EXPECT_EQ(ZEVA_abuf_fill_desc(a, d), d + 4);
    // The descriptors list runs of one type in block order: 5 + 4 ints, 8 shorts counting the
    // padding as one, a start and an end for each of four entries, then the pool.
    int32_t want[4][2] = {{9, ZEVA_INT}, {8, ZEVA_SHORT}, {8, ZEVA_FLOAT}, {16, ZEVA_CHAR}};
    int32_t covered = 0, width[4] = {1, 4, 4, 2};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(d[k].n, want[k][0]);
        EXPECT_EQ(d[k].type, want[k][1]);
        covered += d[k].n * width[d[k].type];
    }
    EXPECT_EQ(covered, (int32_t)blk.size());

    AbufPtr v(ZEVA_abuf_new_const(blk.data()));
    ASSERT_NE(v.p, nullptr);
    EXPECT_EQ(v->wav_mem, 0);
    EXPECT_EQ(v->trans_char_mem, 0);
    EXPECT_EQ(v->srate, 22050);
    ASSERT_EQ(v->wav_sz, 7);
    EXPECT_EQ(memcmp(v->wav, a->wav, 14), 0);
    ASSERT_EQ(v->trans_sz, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(v->trans[i].name, a->trans[i].name);
        EXPECT_EQ(v->trans[i].type, a->trans[i].type);
        EXPECT_EQ(v->trans[i].start, a->trans[i].start);
        EXPECT_EQ(v->trans[i].end, a->trans[i].end);
        // The block carries no unit records, so even a phone entry of a view has a null dsp.
        EXPECT_EQ(v->trans[i].dsp, nullptr);
        EXPECT_EQ(v->trans[i].phone == nullptr, a->trans[i].phone == nullptr);
    }
    EXPECT_STREQ(v->trans[0].phone, "ae11");
    EXPECT_EQ(v->trans_sz_type[ZEVA_ABUF_TRANS_PHONE], 2);
    // and a view writes the same block again
    EXPECT_EQ(block_of(v), blk);

    AbufPtr e(ZEVA_abuf_new(8000));
    std::vector<char> empty = block_of(e);
    EXPECT_EQ(empty.size(), 20u);
    AbufPtr ve(ZEVA_abuf_new_const(empty.data()));
    ASSERT_NE(ve.p, nullptr);
    EXPECT_EQ(ve->trans_sz + ve->wav_sz, 0);
}

// A view owns none of the voice's bytes, yet may be appended to: its first
// growth must size the copy from what it holds, not from its zero capacity.
TEST(AbufBlock, GrowingAViewCopiesWhatItHolds)
{
    AbufPtr a(ZEVA_abuf_new(100)); // ten seconds are only 1000 samples
    // The 5000 samples, the 450 entries and the pool all exceed one growth step, so a copy sized
    // by a single step would be too small for them.
    put_samples(a, 5000);
    for (int i = 0; i < 450; i++)
        add(a, "ph" + std::to_string(i) + "11", ZEVA_ABUF_TRANS_PHONE, i * 0.1f, i * 0.1f + 0.1f);
    ASSERT_GT(a->trans_char_sz, 2000);
    std::vector<char> blk = block_of(a);
    const std::vector<char> pristine = blk;

    AbufPtr v(ZEVA_abuf_new_const(blk.data()));
    ASSERT_NE(v.p, nullptr);
    put_samples(v, 10, 1);
    EXPECT_GE(v->wav_mem, 5011);
    EXPECT_EQ(memcmp(v->wav, a->wav, 2 * 5000), 0);
    add(v, "zz12", ZEVA_ABUF_TRANS_PHONE, 50, 51);
    add(v, std::string(3000, 'w'), ZEVA_ABUF_TRANS_WORD, 50, 51);
    EXPECT_GT(v->trans_char_mem, 0);
    EXPECT_GE(v->dsps_mem, 451);
    ASSERT_EQ(v->trans_sz, 452);
    for (int i = 0; i < 450; i++)
        ASSERT_STREQ(v->trans[i].phone, a->trans[i].phone) << i;
    EXPECT_STREQ(v->trans[450].name, "zz");
    // The 450 phones read from the block keep their places in the record array, so the new phone
    // gets record 450 and not 0.
    EXPECT_EQ(v->trans[450].dsp, &v->dsps[450]);
    EXPECT_EQ(blk, pristine); // the voice data is never written
    ZEVA_abuf_clear(v);
    add(v, "q", ZEVA_ABUF_TRANS_PHONE, 0, 1);
    EXPECT_STREQ(v->trans[0].name, "q");
}

TEST(AbufBlock, DamagedBlocksAreRefused)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    put_samples(a, 4);
    add(a, "ab", ZEVA_ABUF_TRANS_PHONE, 0, 1);
    add(a, "cd", ZEVA_ABUF_TRANS_WORD, 0, 1);
    // Bytes 0 to 19 are the leading ints, 20 and 24 the two entry types; the samples start at 28,
    // the times at 36 and the pool at 52. The offsets in the cases below depend on this.
    const std::vector<char> good = block_of(a); // 28 + 8 + 16 + 8 bytes
    ASSERT_EQ(good.size(), 60u);
    {
        std::vector<char> b = good;
        AbufPtr ok(ZEVA_abuf_new_const_sz(b.data(), (int32_t)b.size()));
        EXPECT_NE(ok.p, nullptr);
        AbufPtr cut(ZEVA_abuf_new_const_sz(b.data(), (int32_t)b.size() - 1));
        EXPECT_EQ(cut.p, nullptr);
        // 19 bytes cannot hold the five leading ints, so the size has to be checked before those
        // are read.
        AbufPtr tiny(ZEVA_abuf_new_const_sz(b.data(), 19));
        EXPECT_EQ(tiny.p, nullptr);
    }
    struct Case {
        const char *what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"negative samples", 0, -1},
        {"samples beyond the block", 0, 1 << 20},
        {"negative entries", 8, -2},
        {"entries beyond the block", 8, 1000},
        {"negative pool", 4, -4},
        {"type out of range", 20, 7},
        {"negative type", 24, -1},
        {"pool too short for its texts", 4, 3},
        {"phone count that lies", 12, 2},
    };
    for (const Case &c : cases) {
        std::vector<char> b = good;
        memcpy(b.data() + c.at, &c.value, 4);
        AbufPtr v(ZEVA_abuf_new_const_sz(b.data(), (int32_t)b.size()));
        EXPECT_EQ(v.p, nullptr) << c.what;
    }
    // a pool whose last text lacks its NUL
    std::vector<char> b = good;
    // The pool reads ab, NUL, cd, NUL, so offset 5 is the final NUL.
    b[52 + 5] = 'x';
    AbufPtr v(ZEVA_abuf_new_const_sz(b.data(), (int32_t)b.size()));
    EXPECT_EQ(v.p, nullptr);
}

TEST(AbufPrint, TranscriptionDump)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    add(a, "hi", ZEVA_ABUF_TRANS_WORD, 0, 0.5f);
    ZEVA_abuf_trans_append(a, "h 1", 3, ZEVA_ABUF_TRANS_PHONE, 0, 0.25f, 0.125f);
    a->trans[1].dsp->dsp_dur = 1.5f;
    add(a, "m", ZEVA_ABUF_TRANS_MARK, 0.5f, 0.5f);
    testing::internal::CaptureStdout();
    TEMP_print_abuf_trans(a);
    // Words are indented by four blanks and marks by eight, and an entry's line ends in its type
    // number. A phone has a second line for its record: unit start, middle and end, then two
    // groups of four figures, the second led by dsp_dur.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "    hi 0.000 0.500 1\n"
              "h 0.000 0.250 0\n"
              "0.000 0.125 0.250 | 0.000 0.000 0.000 0.000 | 1.500 0.000 0.000 0.000\n"
              "        m 0.500 0.500 2\n");
}

/* A long utterance's worth of units: the capacities still report the fixed
   steps, the storage moves only now and then (geometric), and whatever was
   there before each growth is still there, with its pointers re-aimed. */
TEST(AbufGrowth, LongRunKeepsFiguresContentsAndPointers)
{
    AbufPtr a(ZEVA_abuf_new(16000));
    std::vector<int> units;
    int moves = 0;
    const int16_t *wav = NULL;
    for (int u = 0; u < 3000; u++) {
        int n = 700 + (u * 131) % 4000; /* unit lengths from 700 to 4699 samples */
        int32_t before = a->wav_mem;
        bool full = (int64_t)a->wav_sz + n >= a->wav_mem;
        put_samples(a, n, u);
        ASSERT_EQ(a->wav_mem, full ? (before ? before : 0) + std::max(n, 160000) : before) << u;
        if (a->wav != wav)
            moves++;
        wav = a->wav;
        units.push_back(n);
        // Multiples of 4 become words, and the suffix goes to numbers divisible by neither 3 nor
        // 4: p4hx is a word, p3hx a plain phone, p5hx10 a phone to be split.
        std::string name = "p" + std::to_string(u) + "hx" + (u % 3 && u % 4 ? "10" : "");
        add(a, name, u % 4 ? ZEVA_ABUF_TRANS_PHONE : ZEVA_ABUF_TRANS_WORD, (float)u, (float)u + 0.5f);
    }
    EXPECT_LT(moves, 20); /* 57 fixed steps of ten seconds, far fewer moves */
    for (int i = a->wav_sz; i < a->wav_mem; i++)
        ASSERT_EQ(a->wav[i], 0);
    int32_t at = 0;
    for (int u = 0; u < 3000; u++) {
        for (int i = 0; i < units[u]; i += 97)
            ASSERT_EQ(a->wav[at + i], (int16_t)((i * 37 + u) % 2000 - 1000)) << u;
        at += units[u];
    }
    // 3000 entries fill ten steps of 300 to the last place without starting another. The 2250
    // phones need twelve steps of 200.
    EXPECT_EQ(a->trans_mem, 3000);
    EXPECT_EQ(a->dsps_mem, 2400);
    EXPECT_EQ(a->trans_char_mem % 2000, 0);
    int phone = 0;
    for (int u = 0; u < 3000; u++) {
        const ZEVA_abuf_trans *t = ZEVA_abuf_get_trans(a, u);
        ASSERT_STREQ(t->name, ("p" + std::to_string(u) + "hx").c_str());
        if (u % 3 && u % 4) {
            ASSERT_STREQ(t->phone, ("p" + std::to_string(u) + "hx10").c_str());
        }
        if (u % 4) {
            // Records are numbered by phone, not by entry: units 1 to 3 have records 0 to 2, word
            // 4 has none, and unit 5 has record 3.
            ASSERT_EQ(t->dsp, &a->dsps[phone++]);
            ASSERT_EQ(t->dsp->usel_start, (float)u);
        }
    }
    /* the block holds exactly what was appended */
    std::vector<char> b = block_of(a);
    AbufPtr v(ZEVA_abuf_new_const(b.data()));
    ASSERT_EQ(v->wav_sz, a->wav_sz);
    EXPECT_EQ(memcmp(v->wav, a->wav, 2 * (size_t)a->wav_sz), 0);
    EXPECT_STREQ(ZEVA_abuf_get_trans(v, 2999)->name, "p2999hx");

    /* clearing after the long run frees what is past the keep limits */
    ZEVA_abuf_clear(a);
    EXPECT_EQ(a->wav_mem, 0);
    EXPECT_EQ(a->trans_mem, 300);
    EXPECT_EQ(a->dsps_mem, 200);
    EXPECT_EQ(a->trans_char_mem, 2000);
    put_samples(a, 10);
    EXPECT_EQ(a->wav_mem, 160000);
    add(a, "b12", ZEVA_ABUF_TRANS_PHONE, 0, 1);
    EXPECT_STREQ(ZEVA_abuf_get_trans(a, 0)->name, "b");
}

/* Samples a caller's cut left past wav_sz read as silence after the next
   growth within the storage, as they would in new storage. */
TEST(AbufGrowth, GrowthWithinStorageZeroesPastTheSamples)
{
    AbufPtr a(ZEVA_abuf_new(100));
    for (int k = 0; k < 8; k++)
        put_samples(a, 900, 5);
    // Growth comes in steps of 1000 here. The eighth run ends at 7200, past the capacity of 7000,
    // which takes it to 8000.
    ASSERT_EQ(a->wav_mem, 8000);
    const int16_t *held = a->wav;
    a->wav_sz = 7000; /* cut back, leaving samples in the storage */
    ZEVA_abuf_wav_extend(a, 1000);
    ASSERT_EQ(a->wav_mem, 9000);
    EXPECT_EQ(a->wav, held); /* the storage had room: nothing moved */
    // Samples 7000 to 7199 still held the pattern after the cut, so the growth has to wipe them as
    // well as the new room.
    for (int i = 7000; i < a->wav_mem; i++)
        ASSERT_EQ(a->wav[i], 0) << i;
}
