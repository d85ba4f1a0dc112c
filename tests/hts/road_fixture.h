// The example voice with label features and the generated parametric
// example voice, built once for the label-writer and road tests.
#ifndef QUIL_TESTS_ROAD_FIXTURE_H
#define QUIL_TESTS_ROAD_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "apps/example/example_htsvoice.h"
#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "front/spurt.h"
#include "front/synth.h"
#include "hts/htsfeat.h"
#include "hts/htsspurt.h"
#include "hts/htsvoice.h"
#include "hts/synth.h"
#include "voice/lexicon.h"
#include "voice/lts.h"
#include "voice/voice.h"

namespace roadfix {

// Keeps one voice for each value of halves, built on first use and shared by all callers, who must
// not delete it. Whatever a test sets on it, such as a label map, is still there for the next
// test. A failed build is reported and tried again at the next call.
inline ZEVA_voice *Voice(bool halves = false)
{
    static ZEVA_voice *v[2] = {nullptr, nullptr};
    if (!v[halves]) {
        ExampleVoiceOptions opt;
        opt.label_features = !halves;
        opt.subunits = halves ? 2 : 0;
        std::string err;
        v[halves] = example_voice_new(opt, &err, nullptr);
        EXPECT_TRUE(v[halves]) << err;
    }
    return v[halves];
}

// Shared and kept in the same way as Voice().
inline ZEVA_htsvoice *HtsVoice()
{
    static ZEVA_htsvoice *hv = nullptr;
    if (!hv) {
        std::string err;
        hv = example_htsvoice_new(ExampleHtsOptions(), &err);
        EXPECT_TRUE(hv) << err;
    }
    return hv;
}

// An utterance through the front end, with its searches.
struct Utt {
    ZEVA_spurt *s;
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    explicit Utt(ZEVA_voice *v) : s(ZEVA_spurt_new(v)) {}
    ~Utt()
    {
        ZEVA_spurt_delete(s);
        ZEVA_lexicon_search_delete(lx);
        ZEVA_lts_search_delete(lts);
    }
    // Must run before Labels(), which writes its lines from the phones this leaves in s.
    void Front(const std::string &xml) { ZEVA_spurt_synth_front(xml.c_str(), s, lx, lts); }
    std::string Labels(int mode)
    {
        EXPECT_EQ(ZEVA_spurt_set_hts(s, mode), 1);
        // The text is copied into the returned string, so callers can compare it with the result
        // of a later call.
        return ZEVA_buf_get(ZEVA_spurt_hts(s));
    }
};

}  // namespace roadfix

#endif
