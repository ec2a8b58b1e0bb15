// The alignment delays give exactly the samples of JUCE's delay lines (no
// interpolation and linear) for the same calls: whole and fractional delays,
// the longest delay, both channels, many times round the ring, after reset,
// sample by sample and in blocks of any length. At whole-sample delays the
// whole-sample block form is the linear line's samples too, which is how the
// model host aligns its quality slots.

#include "host/AlignDelay.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
struct Case
{
    int maximum;
    float delay;
};

const Case cases[] = {{1024, 0.0f}, {1024, 61.0f}, {1024, 80.37f}, {1024, 1024.0f}, {2048, 59.0f},
                      {16, 15.5f},  {16, 16.0f},   {0, 0.0f},      {2, 1.75f},      {3, 2.0f}};

template <typename Delay, typename Reference>
void expectSameSamples(const Case& c)
{
    SCOPED_TRACE(std::to_string(c.maximum) + " " + std::to_string(c.delay));
    Reference reference(c.maximum);
    Delay delay(c.maximum);
    const juce::dsp::ProcessSpec setup{48000.0, 256, 2};
    reference.prepare(setup);
    delay.prepare(setup);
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

    // The block forms are the same pushes and pops, whatever the block
    // lengths (longer than the ring, single samples, in place or not).
    std::uniform_int_distribution<int> length(1, 3000);
    for (int block = 0; block < 40; ++block)
    {
        std::vector<float> in((size_t) (block % 7 == 0 ? 1 : length(random))), expected(in.size()), out(in.size());
        for (auto& x : in)
            x = noise(random);
        const int ch = block % 2;
        for (size_t i = 0; i < in.size(); ++i)
        {
            reference.pushSample(ch, in[i]);
            expected[i] = reference.popSample(ch);
        }
        if (block % 3 == 0)
            delay.process(ch, in.data(), (int) in.size());
        else
            delay.process(ch, in.data(), out.data(), (int) in.size());
        const auto& got = block % 3 == 0 ? in : out;
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "block " << block << " sample " << i;
    }
}
} // namespace

TEST(AlignDelay, SameSamplesAsTheLinearDelayLine)
{
    for (const auto& c : cases)
        expectSameSamples<rezazu::dsp::AlignDelay,
                          juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>>(c);
}

TEST(AlignDelay, SameSamplesAsTheWholeSampleDelayLine)
{
    for (const auto& c : cases)
        expectSameSamples<rezazu::dsp::WholeSampleDelay,
                          juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>>(c);
}

TEST(AlignDelay, WholeSampleBlocksAreTheLinearLineAtWholeDelays)
{
    using Linear = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    const juce::dsp::ProcessSpec setup{48000.0, 512, 2};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const int delaySamples : {0, 1, 53, 511, 1023, 1024})
        for (const int blockLength : {1, 37, 512})
        {
            SCOPED_TRACE("delay " + std::to_string(delaySamples) + " block " + std::to_string(blockLength));
            Linear reference(1024);
            rezazu::dsp::WholeSampleDelay delay(1024);
            reference.prepare(setup);
            delay.prepare(setup);
            reference.setDelay((float) delaySamples);
            delay.setDelay((float) delaySamples);
            std::vector<float> block((size_t) blockLength);
            // Enough blocks to go round the ring several times.
            for (int start = 0; start < 6000; start += blockLength)
                for (int ch = 0; ch < 2; ++ch)
                {
                    for (auto& x : block)
                        x = noise(random);
                    std::vector<float> expected(block.size());
                    for (size_t i = 0; i < block.size(); ++i)
                    {
                        reference.pushSample(ch, block[i]);
                        expected[i] = reference.popSample(ch);
                    }
                    delay.process(ch, block.data(), blockLength);
                    for (size_t i = 0; i < block.size(); ++i)
                        ASSERT_EQ(block[i], expected[i]) << "sample " << start + (int) i << " channel " << ch;
                }
        }
}
