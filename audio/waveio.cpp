/* WAVE, G.711 RIFF and AIFF files and transcription side files. Headers
   are built and checked as byte blocks; every file read is outside input,
   so a reader checks the kind, the layout and the lengths before it trusts
   a count. */
#include "audio/waveio.h"

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "audio/ieee.h"
#include "zuta/ZUTA_string.h"
#include "zuta/array.h"
#include "zuta/oswrappers.h"

// Moves sample buffers to and from sound files, and their transcription entries to and from text
// files. Savers build the complete file image in memory through byte-order helpers and write it in
// one go. Appenders accept a file with exactly the layout the savers produce, add samples at its
// end and then overwrite the size fields in place. The WAVE loader splits or mixes channels into
// new buffers that the caller owns. Transcriptions go out as one file per entry type, and
// ZEVA_riff_load_trans merges such files back into one list ordered by time.
static const int _WAV_HDR = 44;
// 12 bytes of RIFF and WAVE, 8 + 18 of "fmt ", 8 + 4 of "fact" and 8 for the head of "data".
static const int _LAW_HDR = 58;
// 12 bytes of FORM and AIFF, 8 + 18 of COMM, and 16 of SSND: its head plus the offset and block
// size fields.
static const int _AIFF_HDR = 54;

static void _msg_open(const char *path) { printf("Could not open file : %s", path ? path : "(null)"); }

/* A file this reader will not take: says why, closes it, gives 0. */
__attribute__((format(printf, 2, 3))) static int _refuse(FILE *f, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    fclose(f);
    return 0;
}

// The writers return the position after what they wrote, so a header is built as a chain of calls
// in file order. Shifts rather than memory copies fix the byte order on any host: 0x1234 is stored
// as 34 12 here and as 12 34 by _be16.
static unsigned char *_le16(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    return p + 2;
}

static unsigned char *_le32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (8 * i));
    return p + 4;
}

static unsigned char *_be16(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
    return p + 2;
}

static unsigned char *_be32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (24 - 8 * i));
    return p + 4;
}

static unsigned char *_tag(unsigned char *p, const char *t)
{
    memcpy(p, t, 4);
    return p + 4;
}

static uint32_t _rle16(const unsigned char *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t _rle32(const unsigned char *p)
{
    // Each byte is widened before the shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static uint32_t _rbe16(const unsigned char *p) { return (uint32_t)p[0] << 8 | (uint32_t)p[1]; }
static uint32_t _rbe32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// Compares exactly four bytes; the tag in the file has no NUL.
static bool _is(const unsigned char *p, const char *t) { return memcmp(p, t, 4) == 0; }

/* Writes the whole block and closes the stream; 0 when any of it failed. */
static int _write_close(FILE *f, const void *bytes, size_t n)
{
    size_t w = n ? fwrite(bytes, 1, n, f) : 0;
    // The stream is closed even after a short write, and its result counts, because buffered bytes
    // may reach the disk only now and fail there.
    int closed = fclose(f);
    return w == n && closed == 0;
}

static int _write_file(const char *path, const void *bytes, size_t n)
{
    FILE *f = path ? fopen(path, "wb") : NULL;
    if (!f || !_write_close(f, bytes, n)) {
        _msg_open(path);
        return 0;
    }
    return 1;
}

/* WAVE header of a 16-bit PCM file. */
static void _wave_header(unsigned char *h, uint32_t data_bytes, int channels, int32_t srate)
{
    unsigned char *p = _tag(h, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 plus the samples.
    p = _le32(p, data_bytes + 36);
    p = _tag(p, "WAVE");
    p = _tag(p, "fmt ");
    p = _le32(p, 16);
    p = _le16(p, 1);
    p = _le16(p, (uint32_t)channels);
    p = _le32(p, (uint32_t)srate);
    // Bytes per second, then bytes per frame: 16000 Hz gives 32000 and 2 for mono, 64000 and 4 for
    // stereo.
    p = _le32(p, (uint32_t)srate * (uint32_t)channels * 2);
    p = _le16(p, (uint32_t)channels * 2);
    p = _le16(p, 16);
    p = _tag(p, "data");
    _le32(p, data_bytes);
}

ZUTA_fixedbuf *ZEVA_riff_buffer_stereo(const ZEVA_abuf *left, const ZEVA_abuf *right)
{
    if (!left) {
        printf("Must have at least one channel");
        return NULL;
    }
    if (right && right->srate != left->srate) {
        printf("Both buffers must have the same sample rate");
        return NULL;
    }
    int channels = right ? 2 : 1;
    int32_t nl = left->wav_sz > 0 ? left->wav_sz : 0;
    int32_t nr = right && right->wav_sz > 0 ? right->wav_sz : 0;
    // The longer channel sets the length and the shorter is filled with zeros. With 3 and 2
    // samples there are 3 frames, 12 data bytes and a block of 56.
    int64_t frames = nl > nr ? nl : nr;
    int64_t data = frames * channels * 2;
    // Computed in 64 bits because the size fields hold 32: a stereo frame takes 4 bytes, so a
    // sample count that fits int32 can still give too large a file.
    if (data + _WAV_HDR > UINT32_MAX)
        return NULL;
    ZUTA_fixedbuf *fb = ZUTA_fixedbuf_new((uint32_t)(data + _WAV_HDR));
    if (!fb)
        return NULL;
    unsigned char *h = (unsigned char *)fb->bytes;
    _wave_header(h, (uint32_t)data, channels, left->srate);
    unsigned char *p = h + _WAV_HDR;
    for (int64_t i = 0; i < frames; i++) {
        // The cast keeps the bit pattern of a negative sample: -2 becomes 0xFFFE and is stored as
        // FE FF.
        p = _le16(p, (uint16_t)(i < nl ? left->wav[i] : 0));
        if (right)
            p = _le16(p, (uint16_t)(i < nr ? right->wav[i] : 0));
    }
    return fb;
}

ZUTA_fixedbuf *ZEVA_riff_buffer(const ZEVA_abuf *ab) { return ZEVA_riff_buffer_stereo(ab, NULL); }

int ZEVA_riff_save_stereo(const ZEVA_abuf *left, const ZEVA_abuf *right, const char *path)
{
    ZUTA_fixedbuf *fb = ZEVA_riff_buffer_stereo(left, right);
    if (!fb) {
        _msg_open(path);
        return 0;
    }
    int ok = _write_file(path, fb->bytes, fb->size);
    // The block belongs to the caller of ZEVA_riff_buffer_stereo, so it is freed whether or not
    // the write worked.
    ZUTA_fixedbuf_delete(fb);
    return ok;
}

int ZEVA_riff_save(const ZEVA_abuf *ab, const char *path) { return ZEVA_riff_save_stereo(ab, NULL, path); }

int ZEVA_riff_law_save(const ZEVA_abuf *ab, const char *path, int ulaw)
{
    int32_t n = ab && ab->wav_sz > 0 ? ab->wav_sz : 0;
    if (!ab || (int64_t)n + _LAW_HDR > UINT32_MAX) {
        _msg_open(path);
        return 0;
    }
    std::vector<unsigned char> out((size_t)n + _LAW_HDR);
    unsigned char *p = _tag(out.data(), "RIFF");
    // 58 header bytes less the 8 that the RIFF size does not count; each sample adds one byte.
    p = _le32(p, (uint32_t)n + 50);
    p = _tag(p, "WAVE");
    p = _tag(p, "fmt ");
    p = _le32(p, 18);
    // The WAVE format codes: 7 for mu-law, 6 for A-law.
    p = _le16(p, ulaw ? 7 : 6);
    p = _le16(p, 1);
    p = _le32(p, (uint32_t)ab->srate);
    p = _le32(p, (uint32_t)ab->srate);
    p = _le16(p, 1);
    p = _le16(p, 8);
    // Size of the format extension, here none. This field is what makes the "fmt " body 18 bytes
    // instead of the 16 of the PCM header.
    p = _le16(p, 0);
    p = _tag(p, "fact");
    p = _le32(p, 4);
    // The "fact" chunk holds the number of samples, which equals the data size at one byte per
    // sample.
    p = _le32(p, (uint32_t)n);
    p = _tag(p, "data");
    p = _le32(p, (uint32_t)n);
    for (int32_t i = 0; i < n; i++)
        *p++ = ulaw ? ZEVA_abuf_ulaw_sample(ab->wav[i]) : ZEVA_abuf_alaw_sample(ab->wav[i]);
    return _write_file(path, out.data(), out.size());
}

static void _aiff_header(unsigned char *h, uint32_t frames, int32_t srate)
{
    unsigned char *p = _tag(h, "FORM");
    // 54 header bytes less the 8 of FORM and its size. The sum cannot wrap, as the caller has
    // checked the whole file against UINT32_MAX.
    p = _be32(p, 2 * frames + 46);
    p = _tag(p, "AIFF");
    p = _tag(p, "COMM");
    p = _be32(p, 18);
    p = _be16(p, 1);
    p = _be32(p, frames);
    p = _be16(p, 16);
    // AIFF keeps the rate as an 80-bit extended float, which is why p moves on by 10.
    ConvertToIeeeExtended(p, (double)srate);
    p += 10;
    p = _tag(p, "SSND");
    // The SSND size counts the two zero fields after it, 8 bytes, as well as the samples.
    p = _be32(p, 2 * frames + 8);
    p = _be32(p, 0);
    _be32(p, 0);
}

int ZEVA_aiff_save(const ZEVA_abuf *ab, const char *path)
{
    int32_t n = ab && ab->wav_sz > 0 ? ab->wav_sz : 0;
    // Two bytes per sample can pass 32 bits near the top of the int32 range, so the test is made
    // in 64 bits before the vector is sized.
    if (!ab || 2 * (int64_t)n + _AIFF_HDR > UINT32_MAX) {
        _msg_open(path);
        return 0;
    }
    std::vector<unsigned char> out(2 * (size_t)n + _AIFF_HDR);
    _aiff_header(out.data(), (uint32_t)n, ab->srate);
    unsigned char *p = out.data() + _AIFF_HDR;
    for (int32_t i = 0; i < n; i++)
        p = _be16(p, (uint16_t)ab->wav[i]);
    return _write_file(path, out.data(), out.size());
}

/* Appending: the file's header is checked against the layout this file
   writes before anything is changed; samples go at the end, then the
   header's counts are raised. */

static int _append_samples(FILE *f, const ZEVA_abuf *ab, bool big_endian)
{
    std::vector<unsigned char> out(2 * (size_t)ab->wav_sz);
    unsigned char *p = out.data();
    for (int32_t i = 0; i < ab->wav_sz; i++)
        p = big_endian ? _be16(p, (uint16_t)ab->wav[i]) : _le16(p, (uint16_t)ab->wav[i]);
    // Needed even if the header read happened to stop at the end: a stream open for update must be
    // repositioned between a read and a write.
    if (fseek(f, 0, SEEK_END) != 0)
        return 0;
    return out.empty() || fwrite(out.data(), 1, out.size(), f) == out.size();
}

static int _patch(FILE *f, long pos, const unsigned char *bytes)
{
    // Overwrites four bytes in place. This works because the file is opened as "r+b"; in an append
    // mode the write would go to the end.
    return fseek(f, pos, SEEK_SET) == 0 && fwrite(bytes, 1, 4, f) == 4;
}

static int _append_new(const ZEVA_abuf *ab, const char *path)
{
    return ZEVA_riff_save(ab, path) && ZUTA_fileexists(path);
}

int ZEVA_riff_append(const ZEVA_abuf *ab, const char *path)
{
    if (!ab || !path)
        return 0;
    FILE *f = fopen(path, "r+b");
    if (!f)
        return _append_new(ab, path);
    int size = ZUTA_filesize(f);
    unsigned char h[_WAV_HDR];
    size_t got = fread(h, 1, sizeof h, f);
    // The count is tested first, so bytes of h that were not read are never looked at.
    if (got < sizeof h || !_is(h, "RIFF") || !_is(h + 8, "WAVE") || !_is(h + 12, "fmt "))
        return _refuse(f, "Can only append to canonical files.");
    // These three have their own messages, so they are tested before the general layout check
    // further down.
    uint32_t channels = _rle16(h + 22), rate = _rle32(h + 24), bits = _rle16(h + 34);
    if (channels != 1)
        return _refuse(f, "Can only append to 1 channel waves.");
    if (rate != (uint32_t)ab->srate)
        return _refuse(f, "Sample rates differ file: %d buffer %d\n", (int)rate, ab->srate);
    if (bits != 16)
        return _refuse(f, "Can only append to 16 bit waves.");
    // With 1000 data bytes the RIFF size must be 1036 and the file 1044 bytes long. A chunk after
    // the samples breaks one of these equalities, and the file is refused, since new samples at
    // the end would not join the old ones.
    uint32_t riff = _rle32(h + 4), data = _rle32(h + 40);
    int64_t grow = 2 * (int64_t)(ab->wav_sz > 0 ? ab->wav_sz : 0);
    /* Only a file that is exactly header plus data can take samples at its end. */
    bool canonical = _rle32(h + 16) == 16 && _rle16(h + 20) == 1 && _rle16(h + 32) == 2 &&
                     rate >= 1 && rate <= INT32_MAX &&
                     _is(h + 36, "data") && (data & 1) == 0 && riff == data + 36 &&
                     size == (int64_t)data + _WAV_HDR && (int64_t)riff + grow <= UINT32_MAX;
    if (!canonical)
        return _refuse(f, "Can only append to canonical files.");
    unsigned char riff_b[4], data_b[4];
    /* (old / 2 + n) * 2: the old sizes are even here */
    _le32(riff_b, (uint32_t)(riff + grow));
    _le32(data_b, (uint32_t)(data + grow));
    // The order matters: the sizes are raised only after the samples were accepted, so a failed
    // sample write leaves the header's counts untouched. Adding 100 samples to 1000 data bytes
    // gives a RIFF size of 1236 and a data size of 1200.
    int ok = _append_samples(f, ab, false) && _patch(f, 4, riff_b) && _patch(f, 40, data_b);
    if (fclose(f) != 0)
        ok = 0;
    return ok;
}

int ZEVA_aiff_append(const ZEVA_abuf *ab, const char *path)
{
    if (!ab || !path)
        return 0;
    FILE *f = fopen(path, "r+b");
    if (!f) {
        int ok = ZEVA_aiff_save(ab, path);
        return ok && ZUTA_fileexists(path);
    }
    int size = ZUTA_filesize(f);
    unsigned char h[_AIFF_HDR];
    size_t got = fread(h, 1, sizeof h, f);
    if (got < sizeof h || !_is(h, "FORM") || !_is(h + 8, "AIFF") || !_is(h + 12, "COMM"))
        return _refuse(f, "Can only append to canonical files.");
    if (_rbe16(h + 20) != 1)
        return _refuse(f, "Can only append to 1 channel waves.");
    if (_rbe16(h + 26) != 16)
        return _refuse(f, "Can only append to 16 bit waves.");
    // The 80-bit rate can hold NaN, infinity or a value beyond int. Converting such a value would
    // be undefined, so fits is worked out first and the cast runs only when it holds.
    double r = ConvertFromIeeeExtended(h + 28);
    /* A rate that is no int32 cannot match; it is shown clamped. */
    bool fits = !isnan(r) && r > -2147483649.0 && r < 2147483648.0;
    int rate = fits ? (int)r : isnan(r) ? 0 : r > 0 ? INT32_MAX : INT32_MIN;
    if (!fits || rate != ab->srate)
        return _refuse(f, "Sample rates differ file: %d buffer %d\n", rate, ab->srate);
    // Three counts must agree with each other and with the file's length: 500 frames go with an
    // SSND size of 1008, a FORM size of 1046 and 1054 bytes in all.
    uint32_t form = _rbe32(h + 4), frames = _rbe32(h + 22), ssnd = _rbe32(h + 42);
    int64_t n = ab->wav_sz > 0 ? ab->wav_sz : 0;
    bool canonical = _rbe32(h + 16) == 18 && _is(h + 38, "SSND") && _rbe32(h + 46) == 0 &&
                     _rbe32(h + 50) == 0 && (int64_t)ssnd == 2 * (int64_t)frames + 8 &&
                     (int64_t)form == 2 * (int64_t)frames + 46 &&
                     size == 2 * (int64_t)frames + _AIFF_HDR && (int64_t)form + 2 * n <= UINT32_MAX;
    if (!canonical)
        return _refuse(f, "Can only append to canonical files.");
    unsigned char form_b[4], frames_b[4], ssnd_b[4];
    _be32(form_b, (uint32_t)(form + 2 * n));
    // The frame count rises by n, the two byte sizes by 2 * n: 100 more samples take 500 frames to
    // 600, 1008 to 1208 and 1046 to 1246.
    _be32(frames_b, (uint32_t)(frames + n));
    _be32(ssnd_b, (uint32_t)(ssnd + 2 * n));
    int ok = _append_samples(f, ab, true) && _patch(f, 4, form_b) && _patch(f, 22, frames_b) &&
             _patch(f, 42, ssnd_b);
    if (fclose(f) != 0)
        ok = 0;
    return ok;
}

/* Reading WAVE files. */

int ZEVA_riff_load_stereo(const char *path, ZEVA_abuf **left, ZEVA_abuf **right, int mix)
{
    // Cleared before anything can fail, so that a caller reads NULL after each refusal;
    // ZEVA_riff_load and its two siblings return that pointer without looking at the result.
    if (left)
        *left = NULL;
    if (right)
        *right = NULL;
    FILE *f = (left || right) && path ? fopen(path, "rb") : NULL;
    if (!f) {
        _msg_open(path);
        return 0;
    }
    int size = ZUTA_filesize(f);
    unsigned char h[_WAV_HDR];
    size_t got = fread(h, 1, sizeof h, f);
    if (got < sizeof h || !_is(h, "RIFF") || !_is(h + 8, "WAVE") || !_is(h + 12, "fmt "))
        return _refuse(f, "Can only load canonical PCM waves.");
    uint32_t channels = _rle16(h + 22);
    if (channels != 1 && channels != 2)
        return _refuse(f, "Can only load mono or stereo channel waves.");
    if (_rle16(h + 34) != 16)
        return _refuse(f, "Can only load 16 bit waves.");
    uint32_t rate = _rle32(h + 24), data = _rle32(h + 40);
    /* The data size must be backed by the file: a truncated or lying header
       is refused rather than read past. The rate sizes the growth of every
       buffer made at it, so it is held to what audio uses. */
    if (_rle16(h + 20) != 1 || !_is(h + 36, "data") || rate < ZEVA_WAVE_MIN_RATE || rate > ZEVA_WAVE_MAX_RATE ||
        (int64_t)data > (int64_t)size - _WAV_HDR)
        return _refuse(f, "Can only load canonical PCM waves.");
    // Rounds down to whole frames: 7 data bytes in stereo give 3 samples and so 1 frame, and the
    // rest is not read.
    uint32_t frames = data / 2 / channels;
    std::vector<unsigned char> bytes((size_t)frames * channels * 2);
    bool ok = bytes.empty() || fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    if (!ok) {
        printf("Can only load canonical PCM waves.");
        return 0;
    }
    // A buffer is made only for a side the caller asked for; the other stays NULL and is passed
    // over in the loops below.
    ZEVA_abuf *outs[2] = {left ? ZEVA_abuf_new((int)rate) : NULL, right ? ZEVA_abuf_new((int)rate) : NULL};
    /* Storage for exactly the frames: the file's rate is not trusted to
       size a ten-second growth step. */
    for (ZEVA_abuf *o : outs) {
        if (!o || !frames)
            continue;
        // The data size was held to the file's length, an int, so frames fits the int32_t cast. An
        // empty file skips the allocation and still gives a buffer with no samples.
        int16_t *w = (int16_t *)ZUTA_calloc(sizeof(int16_t), (int32_t)frames);
        if (w)
            ZEVA_abuf_wav_adopt(o, w, (int)frames);
        else
            ok = false;
    }
    // All or nothing: if one side could not be made, both are given up and the caller's pointers
    // stay NULL.
    if ((left && !outs[0]) || (right && !outs[1]) || !ok) {
        ZEVA_abuf_delete(outs[0]);
        ZEVA_abuf_delete(outs[1]);
        return 0;
    }
    const unsigned char *p = bytes.data();
    for (uint32_t i = 0; i < frames; i++) {
        // A mono file has c1 equal to c0, so a requested right buffer receives the same samples as
        // the left.
        int16_t c0 = (int16_t)_rle16(p), c1 = c0;
        p += 2;
        if (channels == 2) {
            c1 = (int16_t)_rle16(p);
            p += 2;
        }
        // The left buffer gets the average only for a stereo file with mix set and no right buffer
        // requested. The sum needs more than 16 bits: 30000 and 30000 add up to 60000 before the
        // halving gives 30000.
        if (outs[0])
            outs[0]->wav[i] = channels == 1 || outs[1] || !mix ? c0 : (int16_t)(((int32_t)c0 + c1) / 2);
        if (outs[1])
            outs[1]->wav[i] = c1;
    }
    for (ZEVA_abuf *o : outs)
        if (o)
            o->wav_sz = (int32_t)frames;
    // From here the caller owns the buffers.
    if (left)
        *left = outs[0];
    if (right)
        *right = outs[1];
    return 1;
}

ZEVA_abuf *ZEVA_riff_load(const char *path)
{
    ZEVA_abuf *ab = NULL;
    // Asks for the left side alone with mix set, so a stereo file comes back as the average of its
    // channels.
    ZEVA_riff_load_stereo(path, &ab, NULL, 1);
    return ab;
}

ZEVA_abuf *ZEVA_riff_load_left(const char *path)
{
    ZEVA_abuf *ab = NULL;
    ZEVA_riff_load_stereo(path, &ab, NULL, 0);
    return ab;
}

ZEVA_abuf *ZEVA_riff_load_right(const char *path)
{
    ZEVA_abuf *ab = NULL;
    // With no left buffer requested, this gives the second channel, or the single one of a mono
    // file.
    ZEVA_riff_load_stereo(path, NULL, &ab, 0);
    return ab;
}

/* Transcription side files. */

/* A label as it goes on its line: a line end in it (a mark's name is any
   attribute text) is written as the two characters "\n" or "\r", so that it
   cannot begin an entry of its own. */
static const std::string &_one_line(const char *label, std::string &out)
{
    // out is the caller's storage and is reused for each label; the returned reference holds the
    // text until the next call with it.
    out.clear();
    for (; *label; label++) {
        if (*label == '\n')
            out += "\\n";
        else if (*label == '\r')
            out += "\\r";
        else
            out += *label;
    }
    return out;
}

int ZEVA_riff_save_trans(const ZEVA_abuf *ab, const char *path)
{
    if (!ab) {
        printf("Wav is NULL");
        return 0;
    }
    size_t len = path ? strlen(path) : 0;
    // The test is case-sensitive, and a path of just ".wav" is refused because it leaves no base
    // name for the side files.
    if (len <= 4 || strcmp(path + len - 4, ".wav") != 0) {
        printf("Filename must end with a wav extension");
        return 0;
    }
    std::string base(path, len - 4), name;
    // The order has to follow the values of the entry types, because an entry's type is the index
    // of the file it is written to.
    static const char *ext[3] = {".lab", ".wrd", ".mrk"};
    FILE *f[3] = {NULL, NULL, NULL};
    bool ok = true;
    // The loop goes on after a failed open, so f holds a valid stream or NULL in each place and
    // the closing loop can treat all three alike.
    for (int k = 0; k < 3; k++) {
        f[k] = fopen((base + ext[k]).c_str(), "w");
        ok = ok && f[k];
    }
    for (int32_t i = 0; ok && i < ab->trans_sz; i++) {
        const ZEVA_abuf_trans *t = &ab->trans[i];
        if (t->type < ZEVA_ABUF_TRANS_PHONE || t->type > ZEVA_ABUF_TRANS_MARK)
            continue;
        const char *label = _one_line(ZEVA_abuf_trans_name(t), name).c_str();
        // Three decimals match what ZEVA_abuf_load_trans reads, so times survive a round trip to
        // the millisecond. A word that was never closed is written with its end of -1.000.
        if (fprintf(f[t->type], "%.3f %.3f %s\n", t->start, t->end, label) < 0)
            ok = false;
    }
    for (int k = 0; k < 3; k++)
        if (f[k] && fclose(f[k]) != 0)
            ok = false;
    if (!ok) {
        printf("Unable to save transcription files");
        return 0;
    }
    // The sound file comes last: when a side file fails, no new audio is written next to an
    // incomplete transcription.
    return ZEVA_riff_save(ab, path);
}

/* The whole file with a NUL after it; false when it cannot be read completely. */
static bool _read_all(const char *path, std::string &out)
{
    FILE *f = path ? fopen(path, "rb") : NULL;
    if (!f)
        return false;
    int size = ZUTA_filesize(f);
    bool ok = size >= 0;
    if (ok) {
        out.assign((size_t)size, '\0');
        // A short read counts as failure, so a partly read file is never parsed.
        ok = size == 0 || fread(&out[0], 1, (size_t)size, f) == (size_t)size;
    }
    fclose(f);
    return ok;
}

int ZEVA_abuf_load_trans(ZEVA_abuf *ab, const char *path)
{
    std::string text;
    if (!ab || !_read_all(path, text))
        return 0;
    const char *p = text.c_str();
    const char *end = p + text.size();
    p += ZUTA_strlen_ws(p, (int)(end - p));
    // Also stops at a NUL inside the file, so the text after one is ignored.
    while (p < end && *p) {
        int line = ZUTA_strlen_eol(p, (int)(end - p));
        const char *eol = p + line;
        int32_t s = 0, e = 0;
        int nod_s = 1, nod_e = 1;
        // Times are read as whole thousandths and divided below: "0.250 0.400 ae" gives 250 and
        // 400, then 0.25 and 0.4 with a mid time of 0.325.
        const char *q = ZUTA_unpack_noseq(p, line, 3, &s, &nod_s);
        q = ZUTA_unpack_noseq(q, (int)(eol - q), 3, &e, &nod_e);
        // Lines before the bad one have already been appended to ab. _load_side deletes its buffer
        // on this result; another caller has to expect the partial list.
        if (nod_s || nod_e)
            return 0;
        int label = ZUTA_strlen_nws(q, (int)(eol - q));
        float start = (float)s / 1000, stop = (float)e / 1000;
        // Every line becomes a PHONE entry, whichever side file it came from; _take sets the real
        // type during the merge.
        ZEVA_abuf_trans_append(ab, q, label, ZEVA_ABUF_TRANS_PHONE, start, stop, (start + stop) / 2);
        // Resumes from the line's end whatever the label took up, then skips white space and with
        // it any blank lines.
        p = eol;
        p += ZUTA_strlen_ws(p, (int)(end - p));
    }
    return 1;
}

static ZEVA_abuf *_load_side(const char *path)
{
    if (!path)
        return NULL;
    // Rate 0 will do, since this buffer carries entries and no samples. A missing path, an
    // unreadable file and a malformed line all end as NULL.
    ZEVA_abuf *ab = ZEVA_abuf_new(0);
    if (ab && !ZEVA_abuf_load_trans(ab, path)) {
        ZEVA_abuf_delete(ab);
        ab = NULL;
    }
    return ab;
}

static void _take(ZEVA_abuf *dst, const ZEVA_abuf_trans *t, int type)
{
    const char *name = t->phone ? t->phone : ZEVA_abuf_trans_name(t);
    // The caller's type replaces the PHONE type given by the parser, and the mid time is reset to
    // 0.
    ZEVA_abuf_trans_append(dst, name, (int)strlen(name), type, t->start, t->end, 0.0f);
}

ZEVA_abuf *ZEVA_riff_load_trans(const char *wavpath, const char *labpath, const char *wrdpath,
                                const char *mrkpath)
{
    ZEVA_abuf *ab = ZEVA_riff_load(wavpath);
    if (!ab)
        return NULL;
    ZEVA_abuf *lab = _load_side(labpath);
    // Phones drive the merge, so without them the audio is returned with no entries, even if words
    // or marks were given. Missing words or marks alone just count as empty lists.
    if (!lab)
        return ab;
    ZEVA_abuf *wrd = _load_side(wrdpath);
    ZEVA_abuf *mrk = _load_side(mrkpath);
    int32_t w = 0, m = 0;
    int32_t nw = wrd ? wrd->trans_sz : 0, nm = mrk ? mrk->trans_sz : 0;
    // Marks at 0 come before the first phone; the loop below places marks only at phone ends and
    // would not reach them.
    while (m < nm && mrk->trans[m].start == 0.0f)
        _take(ab, &mrk->trans[m++], ZEVA_ABUF_TRANS_MARK);
    for (int32_t i = 0; i < lab->trans_sz; i++) {
        const ZEVA_abuf_trans *ph = &lab->trans[i];
        // Exact comparison of floats works because equal times in two files pass through the same
        // integer and division. The cursors move only on a match, so the side files must be in
        // time order and each word must start where a phone starts.
        if (w < nw && wrd->trans[w].start == ph->start)
            _take(ab, &wrd->trans[w++], ZEVA_ABUF_TRANS_WORD);
        _take(ab, ph, ZEVA_ABUF_TRANS_PHONE);
        // A loop, since several marks may share one time. With phones 0 to 0.25 and 0.25 to 0.4
        // and both a mark and a word at 0.25, the order is phone, mark, word, phone, so a mark
        // comes before the word that starts at its time.
        while (m < nm && mrk->trans[m].start == ph->end)
            _take(ab, &mrk->trans[m++], ZEVA_ABUF_TRANS_MARK);
    }
    ZEVA_abuf_delete(lab);
    ZEVA_abuf_delete(wrd);
    ZEVA_abuf_delete(mrk);
    return ab;
}
