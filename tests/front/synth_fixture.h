/* The example voice and a request runner for the end-to-end tests of the
   unit-selection road: mark-up in, the buffer's entries out. */
#ifndef TESTS_FRONT_SYNTH_FIXTURE_H
#define TESTS_FRONT_SYNTH_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "front/spurt.h"
#include "front/synth.h"
#include "voice/lexicon.h"
#include "voice/lts.h"

namespace synthfix {

/* One voice for the whole program: building it is the slow part. */
inline ZEVA_voice *example()
{
    // The initialiser runs on the first call only and the voice is kept until the program ends.
    // Tests share it, so a setting changed on it must be put back.
    static ZEVA_voice *v = [] {
        std::string err;
        ZEVA_voice *r = example_voice_new(ExampleVoiceOptions(), &err, nullptr);
        // EXPECT_NE records the failure but goes on, so a failed build hands null to the caller.
        EXPECT_NE(r, nullptr) << err;
        return r;
    }();
    return v;
}

// Owns everything but the voice, which has to outlive it. Copying is deleted because two copies
// would free the same pointers.
struct Say {
    ZEVA_spurt *s;
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab;
    explicit Say(ZEVA_voice *v) : s(ZEVA_spurt_new(v)), ab(ZEVA_abuf_new(ZEVA_audmgr_samplerate(v))) {}
    Say(const Say &) = delete;
    Say &operator=(const Say &) = delete;
    ~Say()
    {
        ZEVA_abuf_delete(ab);
        ZEVA_lts_search_delete(lts);
        ZEVA_lexicon_search_delete(lx);
        ZEVA_spurt_delete(s);
    }
    // The same utterance and buffer serve each call; nothing is emptied here between calls.
    int synth(const std::string &m) { return ZEVA_spurt_synth(m.c_str(), s, lx, lts, ab); }
    std::string error() const { return ZEVA_buf_get(ZEVA_spurt_error(s)); }
    std::string info() const { return ZEVA_buf_get(ZEVA_spurt_info(s)); }
};

// The name is copied, but dsp is only a pointer taken from the buffer's entry, so use it while the
// Say that owns the buffer is alive.
struct Entry {
    std::string name;
    int type;
    float start, end;
    const ZEVA_abuf_dsp *dsp;
};

// Pass the earlier entry count as from to get only what a later request added.
inline std::vector<Entry> entries(const ZEVA_abuf *ab, int from = 0)
{
    std::vector<Entry> r;
    for (int i = from; i < ZEVA_abuf_trans_sz(ab); i++) {
        const ZEVA_abuf_trans *t = ZEVA_abuf_get_trans(ab, i);
        r.push_back({ZEVA_abuf_trans_name(t), ZEVA_abuf_trans_type(t), ZEVA_abuf_trans_start(t),
                     ZEVA_abuf_trans_end(t), t->dsp});
    }
    return r;
}

// Keeps the order of the entries. For h, sil, e of the wanted type it gives h, e, and with sil set
// all three.
inline std::vector<std::string> names(const std::vector<Entry> &es, int type, bool sil = false)
{
    std::vector<std::string> r;
    for (const Entry &e : es)
        if (e.type == type && (sil || e.name != "sil"))
            r.push_back(e.name);
    return r;
}

} // namespace synthfix

#endif
