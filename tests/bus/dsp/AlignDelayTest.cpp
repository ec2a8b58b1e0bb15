// The BUS's alignment delay gives exactly the samples of JUCE's linearly
// interpolating delay line for the same calls: whole and fractional delays,
// the longest delay, both channels, many times round the ring, after reset.

#include "bus/dsp/AlignDelay.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
TEST(AlignDelay, SameSamplesAsTheLinearDelayLine)
{
    struct Case
    {
        int maximum;
        float delay;
    };
    for (const Case c : {Case {1024, 0.0f}, Case {1024, 61.0f}, Case {1024, 80.37f}, Case {1024, 1024.0f},
                         Case {16, 15.5f}, Case {0, 0.0f}, Case {2, 1.75f}})
    {
        SCOPED_TRACE(std::to_string(c.maximum) + " " + std::to_string(c.delay));
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference(c.maximum);
        rezazu::dsp::AlignDelay delay(c.maximum);
        const juce::dsp::ProcessSpec spec {48000.0, 256, 2};
        reference.prepare(spec);
        delay.prepare(spec);
        reference.setDelay(c.delay);
        delay.setDelay(c.delay);
        EXPECT_EQ(delay.getDelay(), reference.getDelay());
        EXPECT_EQ(delay.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int round = 0; round < 2; ++round)
        {
            for (int i = 0; i < 5000; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float x = noise(random);
                    reference.pushSample(ch, x);
                    delay.pushSample(ch, x);
                    ASSERT_EQ(delay.popSample(ch), reference.popSample(ch)) << "sample " << i << " channel " << ch;
                }
            reference.reset();
            delay.reset();
        }

        // The block form is the same push and pop.
        std::vector<float> a(700), b(700);
        for (auto& x : a)
            x = noise(random);
        for (size_t i = 0; i < a.size(); ++i)
        {
            reference.pushSample(1, a[i]);
            b[i] = reference.popSample(1);
        }
        delay.process(1, a.data(), (int) a.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << i;
    }
}
} // namespace
