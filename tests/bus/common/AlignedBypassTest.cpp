/*
 * Tests the latency-aligned dry path and the wet/dry fade of AlignedBypass. Each test prepares its
 * own instance, passes input through cleanChunk() and then reads getDry() or lets applyFade()
 * blend the dry signal into a processed buffer. That order matters, because applyFade() mixes in
 * the dry samples that cleanChunk() produced for the same chunk.
 */
#include "bus/common/AlignedBypass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Samples count up from start + 1, so no sample is 0 and a zero in the output can only be the
// delay's initial silence. Other channels are negated to expose a channel mix-up.
juce::AudioBuffer<float> ramp(int channels, int n, int start)
{
    juce::AudioBuffer<float> b(channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample(ch, i, (float) (start + i + 1) * (ch == 0 ? 1.0f : -1.0f));
    return b;
}
} // namespace

TEST(AlignedBypass, DryIsTheInputDelayedByTheLatencyAcrossChunks)
{
    for (int latency : {0, 1, 7, 178})
    {
        rezazu::AlignedBypass bypass;
        bypass.prepare(48000.0, 64, 2, latency, true);
        int pos = 0;
        // The chunks add up to 192 samples, more than the longest latency of 178, so real input
        // comes out in every case. The values are small whole numbers, which floats hold exactly,
        // so exact comparison is fair.
        for (int chunk : {64, 13, 1, 64, 50})
        {
            auto b = ramp(2, chunk, pos);
            bypass.cleanChunk(b, 0, chunk, 2);
            for (int i = 0; i < chunk; ++i)
            {
                // With latency 7, position 10 must show input sample 3, whose value is 4; a
                // negative source lies before the first input and must be silent.
                const int source = pos + i - latency;
                const float expected = source < 0 ? 0.0f : (float) (source + 1);
                ASSERT_EQ(bypass.getDry(0)[i], expected) << "latency " << latency << " at " << pos + i;
                ASSERT_EQ(bypass.getDry(1)[i], -expected);
            }
            pos += chunk;
        }
    }
}

TEST(AlignedBypass, NonFiniteInputBecomesZeroInBufferAndDry)
{
    rezazu::AlignedBypass bypass;
    // Latency 0 lines the dry signal up with the input index for index.
    bypass.prepare(48000.0, 8, 2, 0, true);
    juce::AudioBuffer<float> b(2, 4);
    b.clear();
    b.setSample(0, 1, std::nanf(""));
    b.setSample(1, 2, INFINITY);
    b.setSample(1, 3, -INFINITY);
    b.setSample(0, 3, 0.5f);
    bypass.cleanChunk(b, 0, 4, 2);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE(std::isfinite(b.getSample(ch, i)));
            EXPECT_TRUE(std::isfinite(bypass.getDry(ch)[i]));
        }
    EXPECT_EQ(b.getSample(0, 3), 0.5f);
    EXPECT_EQ(bypass.getDry(0)[3], 0.5f);
}

TEST(AlignedBypass, FadeTakesTwentyMillisecondsAndIsLinear)
{
    rezazu::AlignedBypass bypass;
    bypass.prepare(48000.0, 100, 2, 0, true);
    EXPECT_TRUE(bypass.isSettledAt(true));
    // A new wish is not yet the output: not settled at it until the fade ran.
    EXPECT_FALSE(bypass.isSettledAt(false));
    bypass.setWanted(false);
    EXPECT_FALSE(bypass.isSettledAt(false));
    EXPECT_FALSE(bypass.isSettledAt(true)) << "the fade has steps left";
    int samples = 0;
    float previous = 1.0f;
    // The bound of 2000 ends the loop if the fade never reaches 0.
    while (bypass.currentFade() > 0.0f && samples < 2000)
    {
        juce::AudioBuffer<float> processed(2, 1), input(2, 1);
        input.setSample(0, 0, 0.0f);
        input.setSample(1, 0, 0.0f);
        bypass.cleanChunk(input, 0, 1, 2); // dry = 0
        // With processed at 1 and dry at 0, the output is the fade gain itself.
        processed.setSample(0, 0, 1.0f);
        processed.setSample(1, 0, 1.0f);
        bypass.applyFade(processed, 0, 1, 2);
        const float v = processed.getSample(0, 0);
        EXPECT_LE(v, previous);
        // 20 ms at 48 kHz are 960 samples, so each one must lower the gain by 1/960, about
        // 0.00104.
        EXPECT_NEAR(previous - v, 1.0f / 960.0f, 1.0e-5f);
        previous = v;
        ++samples;
    }
    EXPECT_EQ(samples, 960);
    EXPECT_TRUE(bypass.isSettledAt(false));
    EXPECT_FALSE(bypass.isSettledAt(true));
}

TEST(AlignedBypass, StartsDryWhenPreparedInOriginal)
{
    rezazu::AlignedBypass bypass;
    bypass.prepare(44100.0, 16, 2, 3, false);
    EXPECT_EQ(bypass.currentFade(), 0.0f);
    EXPECT_TRUE(bypass.isSettledAt(false)) << "dry from the start";
    auto b = ramp(2, 16, 0);
    bypass.cleanChunk(b, 0, 16, 2);
    // The gain makes wet and dry differ, so any leak of the processed signal would break the exact
    // comparison below.
    b.applyGain(5.0f); // "processed"
    bypass.applyFade(b, 0, 16, 2);
    // Latency 3 gives three silent samples, then the ramp from its start: i = 3 reads 1.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(b.getSample(0, i), i < 3 ? 0.0f : (float) (i - 2));
}
