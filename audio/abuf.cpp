/* Audio buffer: samples, transcription pool and entries, prosody records,
   G.711 conversion and the buffer's voice-image block. The capacities grow
   in large fixed steps, the storage behind them geometrically; a capacity of 0 marks storage that is not owned (a
   view into voice data), which every growth copies into owned storage. */
#include "audio/abuf.h"

#include <stdio.h>
#include <string.h>

#include <array>
#include <string>

#include "zuta/ZUTA_string.h"
#include "zuta/array.h"

// Holds 16-bit samples together with timed text entries, joins and copies such buffers, converts
// samples to and from G.711 bytes, and packs a buffer into one block that can be read back.
// Appending an entry first grows the entry array, text pool and prosody records as needed, then
// fills the entry in and raises the counts. Entries point into the pool and the records, so the
// growth step that moves either one rebases those pointers. In a buffer read from a block, wav_mem
// and trans_char_mem are 0 while samples and text stay in the caller's memory, until growth copies
// them.
static constexpr int32_t _TRANS_STEP = 300;    /* entries per growth */
static constexpr int32_t _DSP_STEP = 200;      /* prosody records per growth */
static constexpr int32_t _POOL_STEP = 2000;    /* pool bytes per growth */
static constexpr int32_t _KEEP_TRANS = 1200;   /* clear keeps up to this many entries */
static constexpr int32_t _KEEP_DSPS = 800;
static constexpr int32_t _KEEP_POOL = 8000;
// The five are sample count, pool bytes, entry count, phone count and sample rate, in the order
// the block is written and read.
static constexpr int32_t _HEADER_INTS = 5;

// Bytes are stored inverted: sign in bit 7, segment in bits 4 to 6, step in the low four. Adding
// 0x84 before the shift and taking it off afterwards makes the segments join up. Byte 0xCE inverts
// to 0x31, segment 3 and step 1, giving ((8 + 132) << 3) - 132 = 988.
static constexpr std::array<int16_t, 256> _make_mulaw_expand()
{
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; i++) {
        int u = ~i & 0xFF;
        int e = (u >> 4) & 7;
        int m = ((((u & 0x0F) << 3) + 0x84) << e) - 0x84;
        t[i] = (int16_t)((u & 0x80) ? -m : m);
    }
    return t;
}

// XOR with 0x55 undoes the bit flipping of the stored byte, and here a set top bit means positive.
// Segment 0 is linear with steps of 16 and has no leading bit to restore, hence its own formula.
// Byte 0xFA becomes 0xAF, segment 2 and step 15, giving (240 + 264) << 1 = 1008.
static constexpr std::array<int16_t, 256> _make_alaw_expand()
{
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; i++) {
        int a = i ^ 0x55;
        int e = (a >> 4) & 7;
        int m = (a & 0x0F) << 4;
        m = e == 0 ? m + 8 : (m + 0x108) << (e - 1);
        t[i] = (int16_t)((a & 0x80) ? m : -m);
    }
    return t;
}

static constexpr int _floor_log2(int i)
{
    int e = 0;
    while (i > 1) {
        i >>= 1;
        e++;
    }
    return e;
}

// Entry i is the position of the highest set bit of i, which is the segment number the u-law
// encoder needs; entry 0 stays 0.
static constexpr std::array<unsigned char, 256> _make_mulaw_compress()
{
    std::array<unsigned char, 256> t{};
    for (int i = 1; i < 256; i++)
        t[i] = (unsigned char)_floor_log2(i);
    return t;
}

// Values are one higher than the bit position because segment 0 covers magnitudes below 256, which
// the A-law encoder handles without this table. Index 1, magnitudes 256 to 511, is therefore
// segment 1.
static constexpr std::array<unsigned char, 128> _make_alaw_compress()
{
    std::array<unsigned char, 128> t{};
    t[0] = t[1] = 1;
    for (int i = 2; i < 128; i++)
        t[i] = (unsigned char)(_floor_log2(i) + 1);
    return t;
}

static constexpr std::array<int16_t, 256> _MuLawDecompressTable = _make_mulaw_expand();
static constexpr std::array<int16_t, 256> _ALawDecompressTable = _make_alaw_expand();
static constexpr std::array<unsigned char, 256> _MuLawCompressTable = _make_mulaw_compress();
static constexpr std::array<unsigned char, 128> _ALawCompressTable = _make_alaw_compress();

static_assert(_MuLawDecompressTable[0xFF] == 0 && _MuLawDecompressTable[0] == -32124, "G.711 u-law");
static_assert(_ALawDecompressTable[0xD5] == 8 && _ALawDecompressTable[0] == -5504, "G.711 A-law");

/* A phone name followed by a stress character (digit or space) and a
   syllable digit. */
static bool _is_full_phone(const char *name, int n)
{
    // Three characters at least, so the bare name left after cutting two is never empty. "ah11"
    // passes and leaves "ah"; "ah1" fails because the character before its last is 'h'.
    if (n < 3)
        return false;
    char c = name[n - 2];
    return (c >= '0' && c <= '9') || c == ' ';
}

static int32_t _round_even(int32_t n) { return n + (n & 1); }
static int32_t _round4(int32_t n) { return (n + 3) & ~3; }

// The old storage is left alone, since it may be a view or may still be needed to rebase pointers;
// releasing it is up to the caller. NULL means nothing has changed.
template <class T> static T *_grow(T *old, int32_t old_n, int32_t new_n)
{
    T *p = (T *)ZUTA_calloc(sizeof(T), new_n);
    if (p && old && old_n > 0)
        memcpy(p, old, sizeof(T) * (size_t)old_n);
    return p;
}

/* Storage for at least need elements when cap no longer holds them: half
   as much again as before, so that growth copies each element a bounded
   number of times however long the buffer gets. */
static int32_t _geometric(int64_t cap, int64_t need)
{
    // Worked in 64 bits so that the half added on top cannot overflow. Capacity 300 with need 600
    // gives 600; capacity 1200 with need 1500 gives 1800. Callers have already limited need to
    // INT32_MAX, so the final clamp still satisfies it.
    int64_t c = cap + cap / 2;
    if (c < need)
        c = need;
    return c > INT32_MAX ? INT32_MAX : (int32_t)c;
}

/* Phone entries own a separate bare name exactly when they have a full
   phone text. */
static void _free_bare_names(ZEVA_abuf *ab)
{
    for (int32_t i = 0; i < ab->trans_sz; i++) {
        ZEVA_abuf_trans *t = &ab->trans[i];
        // Without a phone text the name points into the pool and must not be freed on its own.
        // This has to run while trans_sz and the entries are still intact, before either is reset
        // or released.
        if (t->phone) {
            ZUTA_free(t->name);
            t->name = NULL;
            t->phone = NULL;
        }
    }
}

// Raises the pool's limit by at least _POOL_STEP and moves the text only when the storage is too
// small. With 9000 bytes stored and a limit of 8000, the step to 10000 reallocates to 13500, and
// the step to 12000 then only changes trans_char_mem.
static int _grow_pool(ZEVA_abuf *ab, int32_t need)
{
    /* A view has capacity 0 but may hold many bytes: size from what it holds. */
    int64_t base = ab->trans_char_mem > ab->trans_char_sz ? ab->trans_char_mem : ab->trans_char_sz;
    int64_t cap = base + (need > _POOL_STEP ? need : _POOL_STEP);
    if (cap > INT32_MAX)
        return 0;
    // A view counts as holding no storage, which forces the copy into an owned pool.
    int32_t held = ab->trans_char_mem ? ab->trans_char_cap : 0;
    if (cap > held) {
        int32_t store = _geometric(held, cap);
        char *p = _grow(ab->trans_char, ab->trans_char_sz, store);
        if (!p)
            return 0;
        // Offsets are taken against the old pool, so this must come before it is freed. An entry
        // with a phone text has its name in a separate allocation, so only the phone pointer
        // moves.
        for (int32_t i = 0; i < ab->trans_sz; i++) {
            ZEVA_abuf_trans *t = &ab->trans[i];
            if (t->phone)
                t->phone = p + (t->phone - ab->trans_char);
            else if (t->name)
                t->name = p + (t->name - ab->trans_char);
        }
        if (ab->trans_char_mem)
            ZUTA_free(ab->trans_char);
        ab->trans_char = p;
        ab->trans_char_cap = store;
    }
    ab->trans_char_mem = (int32_t)cap;
    return 1;
}

// nphones is the number of records in use. A buffer read from a block has dsps_mem 0 but already
// counts phones, so the larger of the two is the base.
static int _grow_dsps(ZEVA_abuf *ab, int32_t nphones)
{
    int32_t base = ab->dsps_mem > nphones ? ab->dsps_mem : nphones;
    if (base > INT32_MAX - _DSP_STEP)
        return 0;
    int32_t cap = base + _DSP_STEP;
    if (cap > ab->dsps_cap) {
        int32_t held = ab->dsps_cap;
        int32_t store = _geometric(held, cap);
        ZEVA_abuf_dsp *p = _grow(ab->dsps, held, store);
        if (!p)
            return 0;
        // Entries that are no phones, and those read from a block, have no record and are skipped.
        for (int32_t i = 0; i < ab->trans_sz; i++)
            if (ab->trans[i].dsp)
                ab->trans[i].dsp = p + (ab->trans[i].dsp - ab->dsps);
        ZUTA_free(ab->dsps);
        ab->dsps = p;
        ab->dsps_cap = store;
    } else {
        /* records past the ones in use come out zeroed, as grown ones would */
        memset(ab->dsps + nphones, 0, sizeof(ZEVA_abuf_dsp) * (size_t)(cap - nphones));
    }
    ab->dsps_mem = cap;
    return 1;
}

// Called when trans_sz has reached trans_mem. Moving the array makes pointers handed out by
// ZEVA_abuf_get_trans stale; the text and record pointers inside the entries stay valid, as their
// targets do not move.
static int _grow_trans(ZEVA_abuf *ab)
{
    if (ab->trans_mem > INT32_MAX - _TRANS_STEP)
        return 0;
    int32_t cap = ab->trans_mem + _TRANS_STEP;
    if (cap > ab->trans_cap) {
        int32_t store = _geometric(ab->trans_cap, cap);
        ZEVA_abuf_trans *p = _grow(ab->trans, ab->trans_sz, store);
        if (!p)
            return 0;
        ZUTA_free(ab->trans);
        ab->trans = p;
        ab->trans_cap = store;
    } else {
        memset(ab->trans + ab->trans_sz, 0, sizeof(ZEVA_abuf_trans) * (size_t)(cap - ab->trans_sz));
    }
    ab->trans_mem = cap;
    return 1;
}

/* Samples the storage holds: none for a view. */
static int64_t _wav_room(const ZEVA_abuf *ab)
{
    if (!ab->wav_mem)
        return 0;
    // wav_cap describes wav_store only. If wav has been pointed at other memory, just wav_mem can
    // be relied on.
    return ab->wav == ab->wav_store && ab->wav_cap > ab->wav_mem ? ab->wav_cap : ab->wav_mem;
}

// Copying bytewise lets block fields be read at any alignment.
template <class T> static T _get(const char *p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <class T> static char *_put(char *p, T v)
{
    memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

// No sample, entry or pool storage is set up here; each comes with the first growth.
ZEVA_abuf *ZEVA_abuf_new(int srate)
{
    ZEVA_abuf *ab = (ZEVA_abuf *)ZUTA_calloc(sizeof *ab, 1);
    if (!ab)
        return NULL;
    ab->srate = srate;
    ab->lsps = ZUTA_floatarray_new();
    ab->framesizes = ZUTA_intarray_new();
    ab->exc = ZUTA_floatarray_new();
    return ab;
}

void ZEVA_abuf_delete(ZEVA_abuf *ab)
{
    if (!ab)
        return;
    // Bare names can only be found through the entries, so they go before the entry array does.
    if (ab->trans)
        _free_bare_names(ab);
    ZEVA_abuf_wav_adopt(ab, NULL, 0);
    // The pool may belong to a voice block, so it is freed only when owned. The entry and record
    // arrays are allocated even for a view and need no such test.
    if (ab->trans_char_mem)
        ZUTA_free(ab->trans_char);
    ZUTA_free(ab->trans);
    ZUTA_free(ab->dsps);
    ZUTA_floatarray_delete(ab->lsps);
    ZUTA_intarray_delete(ab->framesizes);
    ZUTA_floatarray_delete(ab->exc);
    ZUTA_free(ab);
}

// Empties the buffer for reuse. Modest storage is kept and zeroed, while large storage is given
// back so that one long utterance does not hold memory for good. Texts, entries and records handed
// out earlier are no longer valid.
void ZEVA_abuf_clear(ZEVA_abuf *ab)
{
    if (!ab)
        return;
    ab->wav_sz = ab->wav_done = ab->wav_mk = 0;
    // More than 60 seconds of room is released: above 960000 samples at 16000 Hz.
    if (ab->wav_mem && (int64_t)ab->wav_mem > 60 * (int64_t)ab->srate) {
        ZEVA_abuf_wav_adopt(ab, NULL, 0);
    } else if (ab->wav_mem) {
        memset(ab->wav, 0, sizeof(int16_t) * (size_t)ab->wav_mem);
    }

    // Must precede the reset of trans_sz, which bounds the loop over the names.
    if (ab->trans)
        _free_bare_names(ab);

    ab->trans_char_sz = 0;
    if (ab->trans_char_mem <= _KEEP_POOL) {
        if (ab->trans_char_mem)
            memset(ab->trans_char, 0, (size_t)ab->trans_char_mem);
    } else {
        char *p = (char *)ZUTA_calloc(1, _POOL_STEP);
        ZUTA_free(ab->trans_char);
        ab->trans_char = p;
        // If the allocation failed, a capacity of 0 sends the next append through _grow_pool,
        // which tries again.
        ab->trans_char_mem = ab->trans_char_cap = p ? _POOL_STEP : 0;
    }

    ab->trans_sz = 0;
    if (ab->trans_mem > _KEEP_TRANS) {
        ZUTA_free(ab->trans);
        ab->trans = (ZEVA_abuf_trans *)ZUTA_calloc(sizeof(ZEVA_abuf_trans), _TRANS_STEP);
        ab->trans_mem = ab->trans_cap = ab->trans ? _TRANS_STEP : 0;
    } else if (ab->trans_mem) {
        memset(ab->trans, 0, sizeof(ZEVA_abuf_trans) * (size_t)ab->trans_mem);
    }
    for (int k = 0; k < ZEVA_ABUF_TRANS_TYPES; k++)
        ab->trans_sz_type[k] = 0;

    if (ab->dsps_mem > _KEEP_DSPS) {
        ZUTA_free(ab->dsps);
        ab->dsps = (ZEVA_abuf_dsp *)ZUTA_calloc(sizeof(ZEVA_abuf_dsp), _DSP_STEP);
        ab->dsps_mem = ab->dsps_cap = ab->dsps ? _DSP_STEP : 0;
    } else if (ab->dsps_mem) {
        memset(ab->dsps, 0, sizeof(ZEVA_abuf_dsp) * (size_t)ab->dsps_mem);
    }

    // These three arrays are absent in a buffer read from a block.
    if (ab->exc)
        ZUTA_floatarray_clear(ab->exc);
    if (ab->lsps)
        ZUTA_floatarray_clear(ab->lsps);
    if (ab->framesizes)
        ZUTA_intarray_clear(ab->framesizes);
}

// Makes room behind the samples; wav_sz itself does not change. Overflow or a failed allocation
// leaves the buffer as it was and is not reported, so callers must look at wav_mem afterwards.
// Sample pointers taken earlier may be stale after the call.
void ZEVA_abuf_wav_extend(ZEVA_abuf *ab, int n)
{
    if (!ab || n < 0 || (int64_t)ab->wav_sz + n < ab->wav_mem)
        return;
    /* A view has wav_mem 0 but holds wav_sz samples: size from what it holds. */
    int64_t base = ab->wav_mem > ab->wav_sz ? ab->wav_mem : ab->wav_sz;
    // Growing by ten seconds keeps small requests from reallocating each time: at 16000 Hz an
    // empty buffer asked for 5000 samples gets room for 160000. The minimum of 1 covers a rate of
    // zero or less.
    int64_t step = 10 * (int64_t)ab->srate;
    if (step < n)
        step = n;
    if (step < 1)
        step = 1;
    int64_t cap = base + step;
    if (cap > INT32_MAX)
        return;
    if (cap > _wav_room(ab) && ab->wav_mem) {
        /* owned storage grows in place where the allocator can (a large
           block is remapped, not copied) */
        int32_t store = _geometric(_wav_room(ab), cap);
        int16_t *p = (int16_t *)ZUTA_realloc(ab->wav, sizeof(int16_t) * (size_t)store);
        if (!p)
            return;
        // Reallocation does not clear the new part. Only samples up to cap are zeroed; those
        // between cap and store are cleared by the last branch when wav_mem later reaches them.
        memset(p + ab->wav_sz, 0, sizeof(int16_t) * (size_t)(cap - ab->wav_sz));
        ab->wav = ab->wav_store = p;
        ab->wav_cap = store;
    } else if (cap > _wav_room(ab)) {
        int32_t store = _geometric(0, cap);
        int16_t *p = _grow(ab->wav, ab->wav_sz, store);
        if (!p)
            return;
        // For a view wav_mem is still 0 here, so the adopt call does not free the voice data that
        // was just copied.
        ZEVA_abuf_wav_adopt(ab, p, store);
    } else {
        /* what lies past the samples reads as silence, as in new storage */
        memset(ab->wav + ab->wav_sz, 0, sizeof(int16_t) * (size_t)(cap - ab->wav_sz));
    }
    ab->wav_mem = (int32_t)cap;
}

// Takes ownership of w when n is positive, so w must come from the ZUTA allocator; with n of 0 or
// less it is merely pointed at. Previously owned samples are freed unless w is the same block.
// wav_sz is left alone and is the caller's to set.
void ZEVA_abuf_wav_adopt(ZEVA_abuf *ab, int16_t *w, int n)
{
    if (!ab)
        return;
    if (ab->wav_mem && ab->wav != w)
        ZUTA_free(ab->wav);
    ab->wav = w;
    ab->wav_mem = w && n > 0 ? n : 0;
    ab->wav_store = w;
    ab->wav_cap = ab->wav_mem;
}

// Returns the stored text length, so 0 means either failure or an empty name. The name must not
// point into this buffer's own pool, because growing the pool may free it before the text is
// copied.
int ZEVA_abuf_trans_append(ZEVA_abuf *ab, const char *name, int len, int type,
                           float start, float end, float mid)
{
    if (!ab)
        return 0;
    if (!name || len < 0)
        len = 0;
    /* Only the bytes before a NUL are stored, so the pool stays packed. */
    int n = name ? ZUTA_strnlen(name, len) : 0;
    if (type < 0 || type >= ZEVA_ABUF_TRANS_TYPES)
        type = ZEVA_ABUF_TRANS_ERROR;
    if (start < 0)
        start = 0;

    // All allocation happens before the counts change, so a failure leaves the visible entries as
    // they were. It also has to precede taking addresses in the arrays, which may move.
    if (ab->trans_sz == ab->trans_mem && !_grow_trans(ab))
        return 0;
    if ((int64_t)ab->trans_char_sz + n + 1 >= ab->trans_char_mem && !_grow_pool(ab, n + 1))
        return 0;

    bool full = false;
    char *bare = NULL;
    ZEVA_abuf_dsp *dsp = NULL;
    if (type == ZEVA_ABUF_TRANS_PHONE) {
        // The n-th phone entry uses the n-th record, so the phone count is also the index of the
        // next free record.
        int32_t nphones = ab->trans_sz_type[ZEVA_ABUF_TRANS_PHONE];
        if (nphones >= ab->dsps_mem && !_grow_dsps(ab, nphones))
            return 0;
        dsp = &ab->dsps[nphones];
        dsp->usel_start = start;
        dsp->usel_mid = mid;
        dsp->usel_end = end;
        if (_is_full_phone(name, n)) {
            bare = ZUTA_strndup(name, n - 2);
            if (!bare)
                return 0;
            full = true;
        }
    }

    ZEVA_abuf_trans *t = &ab->trans[ab->trans_sz];
    t->start = start;
    t->end = end;
    t->type = type;
    t->dsp = dsp;
    char *text = ab->trans_char + ab->trans_char_sz;
    if (n)
        memcpy(text, name, (size_t)n);
    text[n] = '\0';
    // "ah11" puts five bytes in the pool with phone pointing at them and name at a separate "ah".
    // "sil" is stored once, with name pointing into the pool and phone NULL.
    if (full) {
        t->name = bare;
        t->phone = text;
    } else {
        t->name = text;
        t->phone = NULL;
    }
    ab->trans_sz_type[type]++;
    ab->trans_char_sz += n + 1;
    ab->trans_sz++;
    return n;
}

// Adds the samples of src unchanged, with no rate conversion, and its entries shifted by the
// duration dest had before. With 8000 samples at 16000 Hz in dest the shift is 0.5 s, so an entry
// from 0.1 to 0.3 s lands at 0.6 to 0.8 s.
ZEVA_abuf *ZEVA_abuf_append(ZEVA_abuf *dest, const ZEVA_abuf *src)
{
    if (!dest || !src)
        return dest;
    float t = dest->srate > 0 ? (float)dest->wav_sz / (float)dest->srate : 0.0f;
    // Both counts are fixed before anything is added; when src is dest the loop would otherwise
    // chase its own new entries without end.
    int32_t nsamples = src->wav_sz;
    int32_t nentries = src->trans_sz;
    if (nsamples > 0) {
        ZEVA_abuf_wav_extend(dest, nsamples);
        if ((int64_t)dest->wav_sz + nsamples >= dest->wav_mem)
            return dest;
        memcpy(dest->wav + dest->wav_sz, src->wav, sizeof(int16_t) * (size_t)nsamples);
        dest->wav_sz += nsamples;
    }
    /* Entries are re-read by index: appending to oneself moves the storage. */
    std::string text;
    for (int32_t i = 0; i < nentries; i++) {
        const ZEVA_abuf_trans *e = &src->trans[i];
        // The full phone text is preferred so that stress and syllable digit survive; the append
        // splits off the bare name again.
        const char *s = e->phone ? e->phone : e->name;
        text.assign(s ? s : "");
        float start = e->start, end = e->end;
        int type = e->type;
        ZEVA_abuf_trans_append(dest, text.c_str(), (int)text.size(), type, start + t, end + t,
                               (start + end) / 2 + t);
    }
    return dest;
}

// Goes through the append, so the prosody records of the copy get start, end and a computed
// midpoint, and their other fields stay zero.
ZEVA_abuf *ZEVA_abuf_copy(const ZEVA_abuf *ab)
{
    if (!ab)
        return NULL;
    ZEVA_abuf *c = ZEVA_abuf_new(ab->srate);
    return c ? ZEVA_abuf_append(c, ab) : NULL;
}

// Reads the bytes as 16-bit samples in the machine's byte order. An odd last byte is dropped: 5
// bytes give 2 samples. Empty or NULL input gives an empty buffer, not a failure.
ZEVA_abuf *ZEVA_abuf_new_pythonstr(const char *bytes, int nbytes, int srate)
{
    ZEVA_abuf *ab = ZEVA_abuf_new(srate);
    if (!ab)
        return NULL;
    int n = bytes && nbytes > 0 ? nbytes / 2 : 0;
    if (n > 0) {
        /* exactly what it holds: the rate may be anything the caller says */
        int16_t *w = (int16_t *)ZUTA_calloc(sizeof(int16_t), n);
        if (!w) {
            ZEVA_abuf_delete(ab);
            return NULL;
        }
        ZEVA_abuf_wav_adopt(ab, w, n);
        memcpy(ab->wav, bytes, sizeof(int16_t) * (size_t)n);
        ab->wav_sz = n;
    }
    return ab;
}

/* Reading. */

int ZEVA_abuf_wav_sz(const ZEVA_abuf *ab) { return ab ? ab->wav_sz : 0; }
int ZEVA_abuf_wav_srate(const ZEVA_abuf *ab) { return ab ? ab->srate : 0; }
// Still owned by the buffer, or part of the voice block for a view; it can go stale when the
// samples grow or are cleared.
int16_t *ZEVA_abuf_wav_data(const ZEVA_abuf *ab) { return ab ? ab->wav : NULL; }
int ZEVA_abuf_wav_mk(const ZEVA_abuf *ab) { return ab ? ab->wav_mk : 0; }
int ZEVA_abuf_wav_done(const ZEVA_abuf *ab) { return ab ? ab->wav_done : 0; }
int ZEVA_abuf_trans_sz(const ZEVA_abuf *ab) { return ab ? ab->trans_sz : 0; }

int16_t ZEVA_abuf_wav(const ZEVA_abuf *ab, int i)
{
    if (!ab || i < 0 || i >= ab->wav_sz)
        return 0;
    return ab->wav[i];
}

// The pointer holds until an append grows the entry array or the buffer is cleared or deleted.
ZEVA_abuf_trans *ZEVA_abuf_get_trans(const ZEVA_abuf *ab, int i)
{
    if (!ab || i < 0 || i >= ab->trans_sz)
        return NULL;
    return &ab->trans[i];
}

const char *ZEVA_abuf_trans_name(const ZEVA_abuf_trans *t)
{
    return t && t->name ? t->name : ZUTA_EMPTY_STRING;
}

int ZEVA_abuf_trans_type(const ZEVA_abuf_trans *t) { return t ? t->type : ZEVA_ABUF_TRANS_ERROR; }
float ZEVA_abuf_trans_start(const ZEVA_abuf_trans *t) { return t ? t->start : -1.0f; }
float ZEVA_abuf_trans_end(const ZEVA_abuf_trans *t) { return t ? t->end : -1.0f; }

// Gives the character code, not the digit's value: "ah12" yields '1', which is 49. Entries without
// a full phone text yield 0.
int ZEVA_abuf_trans_phone_stress(const ZEVA_abuf_trans *t)
{
    if (!t || !t->phone)
        return 0;
    size_t n = strlen(t->phone);
    return n >= 2 ? (unsigned char)t->phone[n - 2] : 0;
}

// Counts from zero: "ah12" yields 1. A result of 0 can mean syllable digit '1' or no full phone
// text.
int ZEVA_abuf_trans_phone_sylval(const ZEVA_abuf_trans *t)
{
    if (!t || !t->phone)
        return 0;
    size_t n = strlen(t->phone);
    return n >= 1 ? (unsigned char)t->phone[n - 1] - '1' : 0;
}

/* G.711. */

unsigned char ZEVA_abuf_ulaw_sample(int16_t s)
{
    int sign = s < 0 ? 0x80 : 0;
    // Widened to int first, since -32768 has no positive counterpart in 16 bits.
    int m = s < 0 ? -(int)s : s;
    if (m > 32635)
        m = 32635;
    m += 132;
    int e = _MuLawCompressTable[(m >> 7) & 0xFF];
    int mant = (m >> (e + 3)) & 0x0F;
    return (unsigned char)(~(sign | (e << 4) | mant) & 0xFF);
}

// For 1000 the index is 3, the segment 2 and the step 15, so r is 0x2F; XOR with 0xD5 gives 0xFA,
// which decodes to 1008. Below 256 the shifted magnitude already has segment 0 and the step in
// place.
unsigned char ZEVA_abuf_alaw_sample(int16_t s)
{
    int sign = s >= 0 ? 0x80 : 0;
    int m = s < 0 ? -(int)s : s;
    if (m > 32635)
        m = 32635;
    int r;
    if (m >= 256) {
        int e = _ALawCompressTable[(m >> 8) & 0x7F];
        r = (e << 4) | ((m >> (e + 3)) & 0x0F);
    } else {
        r = m >> 4;
    }
    return (unsigned char)((r ^ (sign ^ 0x55)) & 0xFF);
}

// One byte per sample, in a new allocation the caller owns; an empty buffer gives NULL.
static unsigned char *_encode(const ZEVA_abuf *ab, unsigned char (*f)(int16_t))
{
    if (!ab || ab->wav_sz < 1)
        return NULL;
    unsigned char *out = (unsigned char *)ZUTA_malloc((size_t)ab->wav_sz);
    if (!out)
        return NULL;
    for (int32_t i = 0; i < ab->wav_sz; i++)
        out[i] = f(ab->wav[i]);
    return out;
}

unsigned char *ZEVA_abuf_ulaw(const ZEVA_abuf *ab) { return _encode(ab, ZEVA_abuf_ulaw_sample); }
unsigned char *ZEVA_abuf_alaw(const ZEVA_abuf *ab) { return _encode(ab, ZEVA_abuf_alaw_sample); }

// The table has an entry for each possible byte value, so no input byte needs checking.
static int16_t *_decode(const unsigned char *bytes, int n, const std::array<int16_t, 256> &table)
{
    if (!bytes || n < 1)
        return NULL;
    int16_t *out = (int16_t *)ZUTA_calloc(sizeof(int16_t), n);
    if (!out)
        return NULL;
    for (int i = 0; i < n; i++)
        out[i] = table[bytes[i]];
    return out;
}

int16_t *ZEVA_abuf_ulaw2short(const unsigned char *bytes, int n) { return _decode(bytes, n, _MuLawDecompressTable); }
int16_t *ZEVA_abuf_alaw2short(const unsigned char *bytes, int n) { return _decode(bytes, n, _ALawDecompressTable); }

/* Voice image block: header, types, samples (padded to 4 bytes), times,
   pool (padded to 4 bytes). */

int ZEVA_abuf_desc_sz(const ZEVA_abuf *) { return 4; }

// The element counts and their order must match what ZEVA_abuf_fill_data writes and
// ZEVA_abuf_data_sz adds up. Returns the position after the four descriptors, for the next block.
ZEVA_voice_desc *ZEVA_abuf_fill_desc(const ZEVA_abuf *ab, ZEVA_voice_desc *desc)
{
    if (!ab || !desc)
        return desc;
    desc[0] = {ab->trans_sz + _HEADER_INTS, ZEVA_INT};
    desc[1] = {_round_even(ab->wav_sz), ZEVA_SHORT};
    desc[2] = {2 * ab->trans_sz, ZEVA_FLOAT};
    desc[3] = {_round4(ab->trans_char_sz), ZEVA_CHAR};
    return desc + 4;
}

// With 2 entries, 3 samples and 9 pool bytes this is 28 for header and types, 8 for samples, 16
// for times and 12 for the pool: 64 bytes.
int32_t ZEVA_abuf_data_sz(const ZEVA_abuf *ab)
{
    if (!ab)
        return 0;
    return 4 * (ab->trans_sz + _HEADER_INTS) + 2 * _round_even(ab->wav_sz) + 8 * ab->trans_sz +
           _round4(ab->trans_char_sz);
}

// dst needs room for ZEVA_abuf_data_sz bytes. Prosody records and bare names are not written; the
// reader makes names again from the pool. Returns the end of the written block.
char *ZEVA_abuf_fill_data(const ZEVA_abuf *ab, char *dst)
{
    if (!ab || !dst)
        return dst;
    char *p = dst;
    p = _put<int32_t>(p, ab->wav_sz);
    p = _put<int32_t>(p, ab->trans_char_sz);
    p = _put<int32_t>(p, ab->trans_sz);
    p = _put<int32_t>(p, ab->trans_sz_type[ZEVA_ABUF_TRANS_PHONE]);
    p = _put<int32_t>(p, ab->srate);
    for (int32_t i = 0; i < ab->trans_sz; i++)
        p = _put<int32_t>(p, ab->trans[i].type);
    if (ab->wav_sz > 0)
        memcpy(p, ab->wav, sizeof(int16_t) * (size_t)ab->wav_sz);
    p += 2 * ab->wav_sz;
    if (ab->wav_sz & 1)
        p = _put<int16_t>(p, 0);
    for (int32_t i = 0; i < ab->trans_sz; i++) {
        p = _put<float>(p, ab->trans[i].start);
        p = _put<float>(p, ab->trans[i].end);
    }
    if (ab->trans_char_sz > 0)
        memcpy(p, ab->trans_char, (size_t)ab->trans_char_sz);
    p += ab->trans_char_sz;
    for (int32_t k = ab->trans_char_sz; k < _round4(ab->trans_char_sz); k++)
        *p++ = 0;
    return p;
}

// Builds a buffer whose samples and texts stay inside the block, so the block must outlive it and
// be aligned for 16-bit access. Entries and bare names are allocated. NULL is returned when the
// sizes, types, texts or phone count do not agree.
ZEVA_abuf *ZEVA_abuf_new_const_sz(const char *block, int32_t bytes)
{
    if (!block || bytes < 4 * _HEADER_INTS)
        return NULL;
    int32_t wav_sz = _get<int32_t>(block);
    int32_t pool_sz = _get<int32_t>(block + 4);
    int32_t trans_sz = _get<int32_t>(block + 8);
    int32_t srate = _get<int32_t>(block + 16);
    // The upper limits keep the rounding to even and to 4 from overflowing; the total is then
    // summed in 64 bits.
    if (wav_sz < 0 || pool_sz < 0 || trans_sz < 0 || wav_sz > INT32_MAX - 1 || pool_sz > INT32_MAX - 3)
        return NULL;
    int64_t need = 4 * ((int64_t)trans_sz + _HEADER_INTS) + 2 * (int64_t)_round_even(wav_sz) +
                   8 * (int64_t)trans_sz + _round4(pool_sz);
    if (need > bytes)
        return NULL;

    const char *types = block + 4 * _HEADER_INTS;
    const char *samples = types + 4 * (size_t)trans_sz;
    const char *times = samples + 2 * (size_t)_round_even(wav_sz);
    const char *pool = times + 8 * (size_t)trans_sz;

    ZEVA_abuf *ab = (ZEVA_abuf *)ZUTA_calloc(sizeof *ab, 1);
    if (!ab)
        return NULL;
    // wav_mem and trans_char_mem stay 0, which marks both as not owned: they are never freed, and
    // growth copies them.
    ab->srate = srate;
    ab->wav_sz = wav_sz;
    ab->wav = wav_sz ? (int16_t *)samples : NULL;
    ab->trans_char_sz = pool_sz;
    ab->trans_char = pool_sz ? (char *)pool : NULL;
    if (trans_sz) {
        ab->trans = (ZEVA_abuf_trans *)ZUTA_calloc(sizeof(ZEVA_abuf_trans), trans_sz);
        if (!ab->trans) {
            ZUTA_free(ab);
            return NULL;
        }
    }
    ab->trans_mem = ab->trans_cap = trans_sz;

    bool ok = true;
    for (int32_t i = 0; i < trans_sz && ok; i++) {
        int32_t type = _get<int32_t>(types + 4 * (size_t)i);
        if (type < 0 || type >= ZEVA_ABUF_TRANS_TYPES) {
            ok = false;
            break;
        }
        ab->trans[i].type = type;
        ab->trans[i].start = _get<float>(times + 8 * (size_t)i);
        ab->trans[i].end = _get<float>(times + 8 * (size_t)i + 4);
        ab->trans_sz_type[type]++;
    }
    /* Entries are counted as they get their text, so a failure frees only
       the bare names made so far. */
    int32_t done = 0;
    // Texts lie back to back in entry order, so each length locates the next. In the 9 bytes of
    // "ah11" and "sil" with their NULs, the entries start at 0 and 5.
    int32_t off = 0;
    for (; ok && done < trans_sz; done++) {
        int n = ZUTA_strnlen(pool + off, pool_sz - off);
        if (off + n >= pool_sz) {
            ok = false; /* the text's NUL is missing from the pool */
            break;
        }
        ZEVA_abuf_trans *t = &ab->trans[done];
        char *text = (char *)pool + off;
        if (t->type == ZEVA_ABUF_TRANS_PHONE && _is_full_phone(text, n)) {
            t->name = ZUTA_strndup(text, n - 2);
            if (!t->name) {
                ok = false;
                break;
            }
            t->phone = text;
        } else {
            t->name = text;
        }
        off += n + 1;
    }
    int32_t nphones = ab->trans_sz_type[ZEVA_ABUF_TRANS_PHONE];
    if (nphones != _get<int32_t>(block + 12))
        ok = false; /* the header's phone count must match the types */
    if (ok && nphones) {
        // Zeroed records, one per phone, not linked to the entries. dsps_mem stays 0, so the next
        // phone appended goes through _grow_dsps, which sizes from the phone count.
        ab->dsps = (ZEVA_abuf_dsp *)ZUTA_calloc(sizeof(ZEVA_abuf_dsp), nphones);
        ok = ab->dsps != NULL;
        ab->dsps_cap = ok ? nphones : 0;
    }
    if (!ok) {
        // Until now trans_sz was 0; setting it to done lets the delete visit just the entries that
        // received their text.
        ab->trans_sz = done;
        ZEVA_abuf_delete(ab);
        return NULL;
    }
    ab->trans_sz = trans_sz;
    return ab;
}

// With no real length to check against, only the header's own consistency is tested, so the caller
// must pass a complete block.
ZEVA_abuf *ZEVA_abuf_new_const(const char *block) { return ZEVA_abuf_new_const_sz(block, INT32_MAX); }

void TEMP_print_abuf_trans(const ZEVA_abuf *ab)
{
    if (!ab)
        return;
    static const char *indent[ZEVA_ABUF_TRANS_TYPES] = {"", "    ", "        ", "            "};
    /* Types can be set from outside the engine; an unknown one gets no indent. */
    for (int32_t i = 0; i < ab->trans_sz; i++) {
        const ZEVA_abuf_trans *t = &ab->trans[i];
        bool known = t->type >= 0 && t->type < ZEVA_ABUF_TRANS_TYPES;
        printf("%s%s %.3f %.3f %d\n", known ? indent[t->type] : "", ZEVA_abuf_trans_name(t), t->start, t->end, t->type);
        // Phone entries read from a block have no linked record and print just the first line.
        if (t->type == ZEVA_ABUF_TRANS_PHONE && t->dsp) {
            const ZEVA_abuf_dsp *d = t->dsp;
            printf("%.3f %.3f %.3f | %.3f %.3f %.3f %.3f | %.3f %.3f %.3f %.3f\n", d->usel_start,
                   d->usel_mid, d->usel_end, d->usel_dur, d->usel_f0h1, d->usel_f0h2, d->usel_lognrg,
                   d->dsp_dur, d->dsp_f0h1, d->dsp_f0h2, d->dsp_lognrg);
        }
    }
}
