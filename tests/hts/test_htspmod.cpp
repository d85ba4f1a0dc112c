// Prosody mark-up on the parametric road: sig elements reach the
// parametric utterance's target durations and its generated F0, for the
// phones they cover.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/pmod.h"
#include "hts/htspmod.h"
#include "road_fixture.h"

using namespace roadfix;

namespace {

struct Said {
    Utt u{Voice()};
    ZEVA_htsspurt *hs = ZEVA_htsspurt_new(HtsVoice());
    ZEVA_abuf *ab = ZEVA_abuf_new(8000);
    explicit Said(const std::string &xml)
    {
        EXPECT_EQ(example_htsmgr_add(Voice()), 1);
        ZEVA_spurt_set_htsspurt(u.s, hs);
        EXPECT_EQ(ZEVAHTS_spurt_synth(xml.c_str(), u.s, u.lx, u.lts, ab, 1), ZEVA_OK)
            << ZEVA_buf_get(ZEVA_spurt_error(u.s));
    }
    ~Said()
    {
        ZEVA_abuf_delete(ab);
        ZEVA_htsspurt_delete(hs);
    }
    // Output frames of model i, and the mean of its voiced F0 frames.
    std::vector<int> Frames() const
    {
        std::vector<int> v;
        for (int i = 0; i < hs->nphones; i++)
            v.push_back((int)(hs->pdur[i] / hs->params.framerate + 0.5f));
        return v;
    }
    std::vector<double> MeanF0() const
    {
        std::vector<double> v;
        int start = 0;
        for (int P : Frames()) {
            double sum = 0.0;
            int n = 0;
            for (int k = start; k < start + P && k < hs->f0sz; k++)
                if (hs->f0[k] > 0.0f)
                    sum += hs->f0[k], n++;
            v.push_back(n ? sum / n : 0.0);
            start += P;
        }
        return v;
    }
    // Models of the phones of word w (model i + 1 is phone i).
    std::vector<int> Models(int w) const
    {
        std::vector<int> v;
        for (int k = 0; k < u.s->words[w].no_phones; k++)
            v.push_back(u.s->words[w].phone + k + 1);
        return v;
    }
};

bool Has(const std::vector<int> &v, int x)
{
    for (int y : v)
        if (y == x)
            return true;
    return false;
}

const char *const PLAIN = "<spurt>hello world again</spurt>";

TEST(HtsPmod, RateLengthensOnlyTheCoveredPhones)
{
    Said plain(PLAIN), slow("<spurt>hello <sig rate=\"0.8\">world</sig> again</spurt>");
    ASSERT_EQ(plain.hs->nphones, slow.hs->nphones);
    ASSERT_EQ(plain.hs->nphones, ZEVA_spurt_no_phones(plain.u.s) + 2);
    const std::vector<int> a = plain.Frames(), b = slow.Frames(), in = slow.Models(1);
    ASSERT_FALSE(in.empty());
    int longer = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (Has(in, (int)i)) {
            // natural / 0.8, within a frame or so of rounding
            EXPECT_NEAR(b[i], a[i] / 0.8, 2.0) << i;
            longer += b[i] > a[i];
        } else {
            EXPECT_EQ(b[i], a[i]) << i;
        }
    }
    EXPECT_GT(longer, 0);
    EXPECT_GT(slow.hs->nframes, plain.hs->nframes);
}

TEST(HtsPmod, RelativeF0RaisesOnlyTheCoveredPhones)
{
    Said plain(PLAIN), high("<spurt>hello <sig f0=\"+50\">world</sig> again</spurt>");
    ASSERT_EQ(plain.Frames(), high.Frames());
    const std::vector<double> a = plain.MeanF0(), b = high.MeanF0();
    const std::vector<int> in = high.Models(1);
    int raised = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] == 0.0)
            continue;
        if (Has(in, (int)i)) {
            EXPECT_GT(b[i], a[i] * 1.1) << i;
            raised++;
        } else {
            EXPECT_NEAR(b[i], a[i], 1e-3 * a[i]) << i;
        }
    }
    EXPECT_GT(raised, 0);
    // The factors are in the phone records too.
    const ZEVA_spurt_phonerec &r = high.u.s->phones[in[0] - 1];
    EXPECT_GT(r.dsp_f0h1 + r.dsp_f0h2, 2.0f);
}

TEST(HtsPmod, RefusesMismatchedOrMissingUtterances)
{
    EXPECT_EQ(ZEVA_htsspurt_pmod_durations(nullptr, nullptr), 0);
    EXPECT_EQ(ZEVA_htsspurt_pmod_f0(nullptr, nullptr), 0);
    Said r(PLAIN);
    // After rendering the utterance is at state 3: neither step applies.
    EXPECT_EQ(ZEVA_htsspurt_pmod_durations(r.u.s, r.hs), 0);
    EXPECT_EQ(ZEVA_htsspurt_pmod_f0(r.u.s, r.hs), 0);
}

}  // namespace
