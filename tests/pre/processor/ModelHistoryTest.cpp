// The PRE's neural models share history storage: only the playing
// character's models hold history. What users hear must be exactly what the
// PRE gives with every model kept prepared with storage of its own.

#include "PreTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace rezazu::test;

namespace
{
long firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample(ch, i), y = b.getSample(ch, i);
            if (std::memcmp(&x, &y, sizeof x) != 0)
                return i;
        }
    return -1;
}
} // namespace

TEST(PreModelHistory, SharedStorageSoundsExactlyAsEveryModelKeptPrepared)
{
    // Characters switched to and back (also while ECO rests the neural
    // path), quality crossfades in real time, offline quality switches with
    // their replay, a pause of the host bypass, at two rates.
    struct Change
    {
        int block;
        const char* id;
        float value;
    };
    const std::vector<Change> realtime{{30, "model", 2},
                                       {70, "model", 0},
                                       {100, "realtimeQuality", 1},
                                       {160, "realtimeQuality", 0},
                                       {190, "eco", 1},
                                       {210, "model", 5},
                                       {225, "model", 0},
                                       {240, "eco", 0},
                                       {260, "realtimeQuality", 1},
                                       {300, "model", 3},
                                       {330, "model", 0}};
    const std::vector<Change> offline{{20, "bounceQuality", 1},  {60, "model", 6},  {90, "model", 4},
                                      {110, "bounceQuality", 2}, {150, "model", 6}, {170, "bounceQuality", 1}};
    struct Case
    {
        double rate;
        int block;
        bool offline;
        const std::vector<Change>* changes;
    };
    for (const Case c : {Case{44100.0, 441, false, &realtime}, Case{48000.0, 512, true, &offline}})
    {
        SCOPED_TRACE(std::to_string((int) c.rate) + (c.offline ? " offline" : " real time"));
        const auto input = testSignal(c.rate, 370 * c.block, 2, 0.1f);
        juce::AudioBuffer<float> outputs[2];
        for (const bool shared : {true, false})
        {
            auto p = makePre();
            setParameter(*p, "headroom", 6.0f);
            p->getNeuralModels().setSharedHistory(shared);
            p->setNonRealtime(c.offline);
            p->prepareToPlay(c.rate, c.block);
            outputs[shared ? 0 : 1] = renderWithChanges(*p, input, c.block,
                                                        [&](int k)
                                                        {
                                                            for (const auto& change : *c.changes)
                                                                if (change.block == k)
                                                                    setParameter(*p, change.id, change.value);
                                                            if (k == 280)
                                                                p->getNeuralModels().restoreIdleState();
                                                        });
        }
        EXPECT_EQ(firstDifference(outputs[0], outputs[1]), -1);
    }
}
