// Repeated bounces of one session through a fresh BUS come out identical,
// whatever the host played before the render began.
//
// A host engine that runs in real time plays silence through its plug-ins
// until the user's export starts, and how many blocks that is depends on the
// wall clock. Ardour 7 prepares the BUS (VST3: for 1024-sample blocks, LV2:
// for up to 8192), plays some tens of silent 1024-sample blocks in real time,
// switches to offline rendering without preparing again, renders about two
// seconds of silent pre-roll and then the session.
//
// BUS ALIVE is off here: its 0.071 Hz movement runs on the time since
// preparation by design, so with it on two bounces differ by where the
// movement stood when the programme began.
#include "ProcessorTestSupport.h"
#include "support/ProcessorBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rezazu::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 1024;
constexpr int prerollBlocks = 96;

/** A programme that moves the BUS's activity: a sine mix whose level swells
    and falls and stops for a moment, as music does. */
juce::AudioBuffer<float> programme(int numSamples)
{
    auto out = sineMix(rate, numSamples, 2, 0.06f);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* d = out.getWritePointer(ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / rate;
            const double swell = 0.55 + 0.45 * std::sin(juce::MathConstants<double>::twoPi * 1.7 * t);
            const bool pause = t > 1.1 && t < 1.3;
            d[i] *= pause ? 0.0f : (float) swell;
        }
    }
    return out;
}

/** Blocks of digital silence, as a host plays while nothing is on the track. */
void silence(DuzavuRevAudioProcessor& p, int blocks)
{
    juce::AudioBuffer<float> block(2, hostBlock);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        block.clear();
        p.processBlock(block, midi);
    }
}

/** One export through a fresh BUS in the host's call pattern. */
juce::AudioBuffer<float> bounce(const juce::AudioBuffer<float>& input, int preparedBlock, int realtimeBlocks)
{
    auto p = makeProcessor();
    setParameter(*p, "alive", 0.0f);
    p->setNonRealtime(false);
    p->prepareToPlay(rate, preparedBlock);
    silence(*p, realtimeBlocks);
    p->setNonRealtime(true);
    silence(*p, prerollBlocks);
    return render(*p, input, {hostBlock});
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return worst;
}
} // namespace

TEST(BusBounce, RepeatedBouncesNullWhateverTheHostPlayedBefore)
{
    const auto input = programme((int) (2.0 * rate));
    for (const int preparedBlock : {hostBlock, 8192})
    {
        SCOPED_TRACE(preparedBlock);
        const auto first = bounce(input, preparedBlock, 49);
        EXPECT_GT(first.getMagnitude(0, first.getNumSamples()), 0.1f);
        for (const int realtimeBlocks : {50, 51, 63, 0})
        {
            SCOPED_TRACE(realtimeBlocks);
            EXPECT_EQ(largestDifference(first, bounce(input, preparedBlock, realtimeBlocks)), 0.0f);
        }
    }
}
